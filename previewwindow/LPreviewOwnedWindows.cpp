// The Super Preview's playback bar and parameter window beside it: their placement against the
// preview and the screen's work area, and their hiding and showing with the preview.

#include "previewwindow/LPreviewOwnedWindows.h"

#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "previewwindow/LPreviewPlayback.h"
#include "previewwindow/PreviewWindowInternal.h"

#include <algorithm>
#include <vector>

namespace {

// The window of `window`, null when it has none.
template <class T>
HWND HandleOf(const XRef<T>& window) {
    return window ? window->GetSafeHwnd() : nullptr;
}

// Places `window` (nothing when null) on `side` of `preview`, clear of `clearOf`, and notes in
// `placedInFullScreen` whether the preview is full screen.
void PlaceOwned(HWND window, HWND preview, SuperPreviewSide side, HWND clearOf, bool fullScreen,
                bool& placedInFullScreen) {
    if (window != nullptr) {
        PlaceBesidePreview(window, preview, side, clearOf);
        placedInFullScreen = fullScreen;
    }
}

} // namespace

void PlaceBesidePreview(HWND window, HWND beside, SuperPreviewSide side, HWND clearOf) noexcept {
    // Room between two frames, for a window manager's frames wider than the windows' own.
    constexpr int kGap = 8;
    // The least height a window of a height of its own is made to find a free place.
    constexpr int kLeastHeight = 160;
    RECT near{};
    RECT own{};
    if (window == nullptr || beside == nullptr || ::GetWindowRect(beside, &near) == FALSE ||
        ::GetWindowRect(window, &own) == FALSE) {
        return;
    }
    RECT other{};
    const bool avoid = clearOf != nullptr && ::IsWindowVisible(clearOf) != FALSE &&
                       ::GetWindowRect(clearOf, &other) != FALSE;
    if (!avoid) {
        other = near;
    }
    // What the window keeps clear of: the preview, `clearOf`, and the other windows with a
    // caption its owner shows (the "Conversion Parameters" window beside the main window).
    std::vector<RECT> taken{near, other};
    const HWND owner = ::GetWindow(window, GW_OWNER);
    for (HWND top = ::GetTopWindow(nullptr); top != nullptr; top = ::GetWindow(top, GW_HWNDNEXT)) {
        RECT rect{};
        if (top != window && top != beside && top != clearOf && owner != nullptr &&
            ::GetWindow(top, GW_OWNER) == owner && ::IsWindowVisible(top) != FALSE &&
            (::GetWindowLongPtrA(top, GWL_STYLE) & WS_CAPTION) == WS_CAPTION &&
            ::GetWindowRect(top, &rect) != FALSE) {
            taken.push_back(rect);
        }
    }
    const RECT work = WorkAreaNear(beside);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // The preview and the other window as one block.
    const RECT both{std::min(near.left, other.left), std::min(near.top, other.top),
                    std::max(near.right, other.right), std::max(near.bottom, other.bottom)};
    const auto at = [width, height](int x, int y) { return RECT{x, y, x + width, y + height}; };
    const auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const auto fits = [&](const RECT& r) {
        return r.left >= work.left && r.top >= work.top && r.right <= work.right &&
               r.bottom <= work.bottom &&
               std::none_of(taken.begin(), taken.end(),
                            [&](const RECT& t) { return overlap(r, t); });
    };
    // The places tried in turn: the side asked for, the opposite side, then beyond the block;
    // below, where the screen has no room above or below (a preview as tall as the screen),
    // beside the preview at its bottom.
    std::vector<RECT> places;
    if (side == SuperPreviewSide::kBelow) {
        places = {at(near.left, near.bottom + kGap),
                  at(near.left, near.top - kGap - height),
                  at(both.left, both.bottom + kGap),
                  at(both.left, both.top - kGap - height),
                  at(both.right + kGap, near.bottom - height),
                  at(both.left - kGap - width, near.bottom - height)};
    } else {
        places = {at(both.right + kGap, near.top), at(both.left - kGap - width, near.top),
                  at(both.left, both.bottom + kGap)};
    }
    const auto chosen = std::find_if(places.begin(), places.end(), fits);
    if (chosen != places.end()) {
        ::SetWindowPos(window, nullptr, chosen->left, chosen->top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // A window of a height of its own on a screen too small for it at that height: the first
    // place that holds it shorter, down to the work area's bottom.
    if ((::GetWindowLongPtrA(window, GWL_STYLE) & WS_THICKFRAME) != 0) {
        for (RECT place : places) {
            place.top = std::max(place.top, work.top);
            place.bottom = std::min(place.top + height, static_cast<LONG>(work.bottom));
            if (place.bottom - place.top >= std::min(kLeastHeight, height) && fits(place)) {
                ::SetWindowPos(window, nullptr, place.left, place.top, width,
                               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
                return;
            }
        }
    }
    // Where nothing fits, the first place, kept on the work area.
    const RECT first = places.front();
    const int x =
        std::max(static_cast<int>(work.left),
                 std::min(static_cast<int>(first.left), static_cast<int>(work.right) - width));
    const int y =
        std::max(static_cast<int>(work.top),
                 std::min(static_cast<int>(first.top), static_cast<int>(work.bottom) - height));
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LPreviewOwnedWindows::PlaceBar(HWND preview, bool fullScreen) {
    PlaceOwned(HandleOf(playbackBar), preview, SuperPreviewSide::kBelow, HandleOf(parameterWindow),
               fullScreen, m_bar.placedInFullScreen);
}

void LPreviewOwnedWindows::PlaceParameterWindow(HWND preview, bool fullScreen) {
    PlaceOwned(HandleOf(parameterWindow), preview, SuperPreviewSide::kRight, HandleOf(playbackBar),
               fullScreen, m_parameters.placedInFullScreen);
}

void LPreviewOwnedWindows::PlaceBesideWindowed(HWND preview) {
    // The bar first, as it was made: the parameter window then keeps clear of it.
    if (m_bar.placedInFullScreen) {
        PlaceBar(preview, false);
    }
    if (m_parameters.placedInFullScreen) {
        PlaceParameterWindow(preview, false);
    }
}

void LPreviewOwnedWindows::PlaceBesideAgain(HWND preview) {
    // The bar first, as it was made: the parameter window then keeps clear of it.
    if (m_bar.placedInFullScreen || ::IsWindowVisible(HandleOf(playbackBar)) != FALSE) {
        PlaceBar(preview, false);
    }
    if (m_parameters.placedInFullScreen || ::IsWindowVisible(HandleOf(parameterWindow)) != FALSE) {
        PlaceParameterWindow(preview, false);
    }
}

void LPreviewOwnedWindows::HideWithPreview() {
    m_bar.hiddenWithPreview = ::IsWindowVisible(HandleOf(playbackBar)) != FALSE;
    m_parameters.hiddenWithPreview = ::IsWindowVisible(HandleOf(parameterWindow)) != FALSE;
    if (m_bar.hiddenWithPreview) {
        ::ShowWindow(HandleOf(playbackBar), SW_HIDE);
    }
    if (parameterWindow) {
        parameterWindow->Hide();
    }
}

void LPreviewOwnedWindows::ShowWithPreview() {
    const HWND shown[] = {m_bar.hiddenWithPreview ? HandleOf(playbackBar) : nullptr,
                          m_parameters.hiddenWithPreview ? HandleOf(parameterWindow) : nullptr};
    m_bar.hiddenWithPreview = false;
    m_parameters.hiddenWithPreview = false;
    for (const HWND window : shown) {
        if (window != nullptr) {
            ::ShowWindow(window, SW_SHOWNOACTIVATE);
        }
    }
}

void LPreviewOwnedWindows::DropParameterWindow() {
    // One still held elsewhere no longer reaches the preview.
    if (parameterWindow) {
        parameterWindow->SetPreview(nullptr);
        parameterWindow.Reset();
    }
    m_parameters = Owned{};
}

void LPreviewOwnedWindows::DropBar(LPreviewPlayback& playback) {
    if (!playbackBar) {
        return;
    }
    if (playback.StatusCallback() == playbackBar.Get()) {
        playback.SetStatusCallback(nullptr);
    }
    playbackBar->SetCommandTarget(nullptr);
    if (playbackBar->GetSafeHwnd() != nullptr) {
        playbackBar->DestroyWindow();
    }
    playbackBar.Reset();
    m_bar = Owned{};
}
