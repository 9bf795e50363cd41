// The Super Preview's playback bar and parameter window beside it: their placement against the
// preview and the screen's work area, and their hiding and showing with the preview.

#include "previewwindow/LPreviewOwnedWindows.h"

#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "previewwindow/LPreviewPlayback.h"
#include "previewwindow/PreviewWindowInternal.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// The window of `window`, null when it has none.
template <class T>
HWND HandleOf(const XRef<T>& window) {
    return window ? window->GetSafeHwnd() : nullptr;
}

// Places `window` (nothing when null) on `side` of `preview`, clear of `partner` (the other
// window the preview owns; null: none), and notes in `placedInFullScreen` whether the preview is
// full screen. Where the screen has no room for `window` beside the windowed preview and the
// shown partner as it stands, the two are placed anew, `window` first and the partner clear of
// it on `partnerSide`, when that gives both a free place; else the partner stays where it was.
void PlaceOwned(HWND window, HWND preview, SuperPreviewSide side, HWND partner,
                SuperPreviewSide partnerSide, bool fullScreen, bool& placedInFullScreen) {
    if (window == nullptr) {
        return;
    }
    placedInFullScreen = fullScreen;
    const bool partnerShown = partner != nullptr && ::IsWindowVisible(partner) != FALSE;
    RECT was{};
    if (PlaceBesidePreview(window, preview, side, partnerShown ? partner : nullptr, nullptr) ||
        fullScreen || !partnerShown || ::GetWindowRect(partner, &was) == FALSE) {
        return;
    }
    if (PlaceBesidePreview(window, preview, side, nullptr, partner) &&
        PlaceBesidePreview(partner, preview, partnerSide, window, nullptr)) {
        return;
    }
    ::SetWindowPos(partner, nullptr, was.left, was.top, was.right - was.left, was.bottom - was.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    static_cast<void>(PlaceBesidePreview(window, preview, side, partner, nullptr));
}

} // namespace

bool PlaceBesidePreview(HWND window, HWND beside, SuperPreviewSide side, HWND clearOf,
                        HWND ignore) noexcept {
    // Room between two frames, for a window manager's frames wider than the windows' own.
    constexpr int kGap = 8;
    // The least height a window of a height of its own is made to find a free place.
    constexpr int kLeastHeight = 160;
    // What stays in reach of a window another one covers where the screen has no room: its
    // title bar and the first rows of its client area, a toolbar's buttons and the first heading
    // below them (the parameter window's "Main", whose toggle opens and closes its first page).
    constexpr int kReachBelowCaption = 60;
    RECT near{};
    RECT own{};
    if (window == nullptr || beside == nullptr || ::GetWindowRect(beside, &near) == FALSE ||
        ::GetWindowRect(window, &own) == FALSE) {
        return false;
    }
    RECT other{};
    const bool avoid = clearOf != nullptr && ::GetWindowRect(clearOf, &other) != FALSE;
    if (!avoid) {
        other = near;
    }
    // What the window keeps clear of: the preview, `clearOf`, and the other windows with a
    // caption and a size of their own its owner shows (the "Conversion Parameters" window); with
    // each, the strip of it that stays in reach where nothing else is possible. A window of a
    // fixed size that comes and goes with a task (a render's progress window, which the window
    // manager's switcher reaches) is not kept clear of: a window placed again while it is up
    // keeps its size.
    struct Taken {
        RECT rect;
        RECT reach;
    };
    std::vector<Taken> taken;
    const auto take = [&taken](HWND shown, const RECT& rect) {
        POINT client{0, 0};
        const LONG bottom = ::ClientToScreen(shown, &client) != FALSE
                                ? std::min(rect.bottom, client.y + kReachBelowCaption)
                                : rect.bottom;
        taken.push_back(Taken{rect, RECT{rect.left, rect.top, rect.right, bottom}});
    };
    take(beside, near);
    if (avoid) {
        take(clearOf, other);
    }
    const HWND owner = ::GetWindow(window, GW_OWNER);
    for (HWND top = ::GetTopWindow(nullptr); top != nullptr; top = ::GetWindow(top, GW_HWNDNEXT)) {
        RECT rect{};
        if (top != window && top != beside && top != clearOf && top != ignore && owner != nullptr &&
            ::GetWindow(top, GW_OWNER) == owner && ::IsWindowVisible(top) != FALSE &&
            (::GetWindowLongPtrA(top, GWL_STYLE) & WS_CAPTION) == WS_CAPTION &&
            (::GetWindowLongPtrA(top, GWL_STYLE) & WS_THICKFRAME) != 0 &&
            ::GetWindowRect(top, &rect) != FALSE) {
            take(top, rect);
        }
    }
    const RECT work = WorkAreaNear(beside);
    const bool sizable = (::GetWindowLongPtrA(window, GWL_STYLE) & WS_THICKFRAME) != 0;
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // The preview and the other window as one block.
    const RECT both{std::min(near.left, other.left), std::min(near.top, other.top),
                    std::max(near.right, other.right), std::max(near.bottom, other.bottom)};
    const auto at = [width](int x, int y, int h) { return RECT{x, y, x + width, y + h}; };
    const auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const auto onWork = [&work](const RECT& r) {
        return r.left >= work.left && r.top >= work.top && r.right <= work.right &&
               r.bottom <= work.bottom;
    };
    const auto fits = [&](const RECT& r) {
        return onWork(r) && std::none_of(taken.begin(), taken.end(),
                                         [&](const Taken& t) { return overlap(r, t.rect); });
    };
    const auto move = [window](const RECT& r, bool sized) {
        ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       (sized ? 0U : SWP_NOSIZE) | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // The places tried in turn: the side asked for, the opposite side, then beyond the block;
    // below, where the screen has no room above or below (a preview as tall as the screen),
    // beside the preview at its bottom.
    std::vector<RECT> places;
    if (side == SuperPreviewSide::kBelow) {
        places = {at(near.left, near.bottom + kGap, height),
                  at(near.left, near.top - kGap - height, height),
                  at(both.left, both.bottom + kGap, height),
                  at(both.left, both.top - kGap - height, height),
                  at(both.right + kGap, near.bottom - height, height),
                  at(both.left - kGap - width, near.bottom - height, height)};
    } else {
        places = {at(both.right + kGap, near.top, height),
                  at(both.left - kGap - width, near.top, height),
                  at(both.left, both.bottom + kGap, height)};
    }
    const auto chosen = std::find_if(places.begin(), places.end(), fits);
    if (chosen != places.end()) {
        move(*chosen, false);
        return true;
    }
    // Elsewhere on the work area: every corner the screen's and the taken windows' edges make,
    // the one nearest the place asked for first.
    std::vector<int> xs{static_cast<int>(work.left), static_cast<int>(work.right) - width};
    std::vector<int> ys{static_cast<int>(work.top), static_cast<int>(work.bottom) - height,
                        static_cast<int>(near.top), static_cast<int>(near.bottom) - height};
    for (const Taken& t : taken) {
        xs.insert(xs.end(), {static_cast<int>(t.rect.right) + kGap,
                             static_cast<int>(t.rect.left) - kGap - width});
        ys.insert(ys.end(), {static_cast<int>(t.rect.bottom) + kGap,
                             static_cast<int>(t.rect.top) - kGap - height,
                             static_cast<int>(t.reach.bottom) + kGap});
    }
    const RECT wanted = places.front();
    const auto distance = [&wanted](const RECT& r) {
        return std::abs(r.left - wanted.left) + std::abs(r.top - wanted.top);
    };
    // The best of the corners by `better` among those `usable` takes (null: none).
    const auto best = [&](auto usable, auto better) {
        std::optional<RECT> found;
        for (const int x : xs) {
            for (const int y : ys) {
                const std::optional<RECT> place = usable(x, y);
                if (place && (!found || better(*place, *found))) {
                    found = place;
                }
            }
        }
        return found;
    };
    const auto nearer = [&](const RECT& a, const RECT& b) { return distance(a) < distance(b); };
    if (const std::optional<RECT> free = best(
            [&](int x, int y) {
                const RECT r = at(x, y, height);
                return fits(r) ? std::optional<RECT>(r) : std::nullopt;
            },
            nearer)) {
        move(*free, false);
        return true;
    }
    // A window of a height of its own on a screen too small for it at that height: the tallest
    // place that holds it shorter, down to the work area's bottom.
    if (sizable) {
        const auto shorter = [&](int x, int y) -> std::optional<RECT> {
            RECT r = at(x, y, std::min(height, static_cast<int>(work.bottom) - y));
            for (const Taken& t : taken) {
                if (overlap(r, t.rect)) {
                    r.bottom = std::min(r.bottom, static_cast<LONG>(t.rect.top - kGap));
                }
            }
            return r.bottom - r.top >= std::min(kLeastHeight, height) && fits(r)
                       ? std::optional<RECT>(r)
                       : std::nullopt;
        };
        const auto taller = [&](const RECT& a, const RECT& b) {
            const LONG ha = a.bottom - a.top;
            const LONG hb = b.bottom - b.top;
            return ha != hb ? ha > hb : distance(a) < distance(b);
        };
        if (const std::optional<RECT> held = best(shorter, taller)) {
            move(*held, true);
            return true;
        }
    }
    // The screen has no room: the window goes whole on the work area where it leaves every
    // other window's title bar (and the row below it) in reach, covering the least of them a
    // row; one of a height of its own ends above the windows below its top (no shorter than 160
    // pixels) and the work area's bottom. It comes on top of the ones it covers.
    const auto covered = [&](const RECT& r) {
        long area = 0;
        for (const Taken& t : taken) {
            const long w = std::min(r.right, t.rect.right) - std::max(r.left, t.rect.left);
            const long h = std::min(r.bottom, t.rect.bottom) - std::max(r.top, t.rect.top);
            area += w > 0 && h > 0 ? w * h : 0;
        }
        return area;
    };
    const int least = std::min(kLeastHeight, height);
    if (const std::optional<RECT> over = best(
            [&](int x, int y) -> std::optional<RECT> {
                RECT r = at(x, y, height);
                if (sizable) {
                    r.bottom = std::min(r.bottom, work.bottom);
                    for (const Taken& t : taken) {
                        if (t.rect.left < r.right && r.left < t.rect.right &&
                            t.rect.top >= r.top + least + kGap) {
                            r.bottom = std::min(r.bottom, static_cast<LONG>(t.rect.top - kGap));
                        }
                    }
                }
                const bool reach = std::none_of(taken.begin(), taken.end(), [&](const Taken& t) {
                    return overlap(r, t.reach);
                });
                return onWork(r) && reach && r.bottom - r.top >= least ? std::optional<RECT>(r)
                                                                       : std::nullopt;
            },
            [&](const RECT& a, const RECT& b) {
                // The least covered a row, so that a shorter window is not taken for covering
                // less; then the taller, then the nearer.
                const long ha = a.bottom - a.top;
                const long hb = b.bottom - b.top;
                const long ca = covered(a) * hb;
                const long cb = covered(b) * ha;
                return ca != cb ? ca < cb : ha != hb ? ha > hb : distance(a) < distance(b);
            })) {
        ::SetWindowPos(window, HWND_TOP, over->left, over->top, over->right - over->left,
                       over->bottom - over->top,
                       (over->bottom - over->top == height ? SWP_NOSIZE : 0U) | SWP_NOACTIVATE);
        return false;
    }
    // Where nothing does, the first place, kept on the work area.
    const int x =
        std::max(static_cast<int>(work.left),
                 std::min(static_cast<int>(wanted.left), static_cast<int>(work.right) - width));
    const int y =
        std::max(static_cast<int>(work.top),
                 std::min(static_cast<int>(wanted.top), static_cast<int>(work.bottom) - height));
    move(at(x, y, height), false);
    return false;
}

void LPreviewOwnedWindows::PlaceBar(HWND preview, bool fullScreen) {
    PlaceOwned(HandleOf(playbackBar), preview, SuperPreviewSide::kBelow, HandleOf(parameterWindow),
               SuperPreviewSide::kRight, fullScreen, m_bar.placedInFullScreen);
}

void LPreviewOwnedWindows::PlaceParameterWindow(HWND preview, bool fullScreen) {
    PlaceOwned(HandleOf(parameterWindow), preview, SuperPreviewSide::kRight, HandleOf(playbackBar),
               SuperPreviewSide::kBelow, fullScreen, m_parameters.placedInFullScreen);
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
    const bool bar = m_bar.placedInFullScreen || ::IsWindowVisible(HandleOf(playbackBar)) != FALSE;
    const bool parameters =
        m_parameters.placedInFullScreen || ::IsWindowVisible(HandleOf(parameterWindow)) != FALSE;
    // The bar first, as it was made, heedless of where the parameter window stood (over the
    // full-screen preview, or beside the preview at its earlier size); the parameter window then
    // keeps clear of it.
    if (bar && parameters) {
        m_bar.placedInFullScreen = false;
        static_cast<void>(PlaceBesidePreview(HandleOf(playbackBar), preview,
                                             SuperPreviewSide::kBelow, nullptr,
                                             HandleOf(parameterWindow)));
    } else if (bar) {
        PlaceBar(preview, false);
    }
    if (parameters) {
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
