/*
 * Owns a preview window and its callback bridge as one block, forwards the shell's calls to it,
 * and sees that the block is destroyed on the thread that made it. The constructor records that
 * thread and obtains its hidden release window. The destructor deletes directly on the same
 * thread, or posts the block's address to the release window, whose procedure deletes it. If the
 * block could not be allocated, most calls do nothing and the queries report an absent, unpaused,
 * empty player.
 */
#include "previewwindow/LSuperPreviewWindowHolder.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Thread.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewCallbackBridge.h"

#include <new>

// Members are destroyed in reverse order, so `bridge` must stay declared before `preview`: the
// window can then still hold the bridge's address while it is being torn down.
struct LSuperPreviewParts {
    LSuperPreviewCallbackBridge bridge;
    LSuperPreview preview{false};
};

namespace {

// The release window's message: lParam is the window's parts to destroy.
constexpr UINT kSuperPreviewReleaseMessage = 0x0400 + 1001;

// Windows runs a window's procedure on the thread that created the window, which is what brings
// the delete to the right thread. The message owns the block in `lParam`, so nobody else may
// delete it.
LRESULT SuperPreviewReleaseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == kSuperPreviewReleaseMessage) {
        delete reinterpret_cast<LSuperPreviewParts*>(lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The calling thread's hidden release window, made on first use; null when it cannot be made.
HWND SuperPreviewReleaseWindow() {
    thread_local HWND window = nullptr;
    // The handle is kept per thread and can outlive its window, so a dead one is replaced here.
    if (window == nullptr || IsWindow(window) == FALSE) {
        // A window class is registered per process, not per thread; the static initialiser runs
        // once even when several threads arrive together.
        static const char* className = [] {
            WNDCLASSA registration{};
            registration.lpfnWndProc = &SuperPreviewReleaseProc;
            registration.lpszClassName = "SuperPreviewRelease";
            RegisterClassA(&registration);
            return "SuperPreviewRelease";
        }();
        window = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
    }
    return window;
}

} // namespace

// The release window is obtained here, not in the destructor, because the destructor may run on
// another thread and would then get that thread's window instead.
LSuperPreviewWindowHolder::LSuperPreviewWindowHolder() noexcept
    : m_parts(new (std::nothrow) LSuperPreviewParts), m_thread(GetCurrentThreadId()),
      m_releaseWindow(SuperPreviewReleaseWindow()) {}

LSuperPreviewWindowHolder::~LSuperPreviewWindowHolder() {
    if (m_parts == nullptr) {
        return;
    }
    if (GetCurrentThreadId() == m_thread) {
        delete m_parts;
        return;
    }
    // Nothing of the window is touched here: it goes whole to the thread that made it. When
    // that thread cannot be reached, the window stays rather than being torn down on a thread
    // that does not own it.
    if (m_releaseWindow != nullptr) {
        // Posting returns at once, so the releasing thread does not wait for the teardown. The
        // delete happens when the making thread next dispatches its messages.
        static_cast<void>(PostMessageA(m_releaseWindow, kSuperPreviewReleaseMessage, 0,
                                       reinterpret_cast<LPARAM>(m_parts)));
    }
}

LSuperPreview* LSuperPreviewWindowHolder::GetPreview() const noexcept {
    return m_parts != nullptr ? &m_parts->preview : nullptr;
}

void LSuperPreviewWindowHolder::Open(HWND parent, const RECT* rectangle) {
    if (m_parts != nullptr) {
        m_parts->preview.Open(parent, rectangle);
    }
}

void LSuperPreviewWindowHolder::DestroyOrHide(int how) {
    if (m_parts != nullptr) {
        m_parts->preview.DestroyOrHide(how != 0);
    }
}

bool LSuperPreviewWindowHolder::IsVisible() {
    return m_parts != nullptr && IsWndVisible(&m_parts->preview);
}

void LSuperPreviewWindowHolder::SetTitle(const char* title) {
    if (m_parts != nullptr) {
        m_parts->preview.SetTitle(title);
    }
}

void LSuperPreviewWindowHolder::SetDialogManagerCallback(
    LCvtParsDialogManagerCallbackInterface* callback) {
    if (m_parts == nullptr) {
        return;
    }
    // The window compares the objects it is given: a new target is a new object to it.
    if (callback != m_parts->bridge.GetTarget()) {
        // The window is given the same bridge address for every target, so a changed target would
        // look like no change. Passing null first makes the bridge count as new when it is set
        // again below.
        m_parts->preview.SetDialogManagerCallback(nullptr);
    }
    // The target changes while the window is detached from the bridge. With an unchanged target
    // the window was not detached, and the same bridge is simply passed again.
    m_parts->bridge.SetTarget(callback);
    m_parts->preview.SetDialogManagerCallback(callback != nullptr ? &m_parts->bridge : nullptr);
}

void LSuperPreviewWindowHolder::ToggleParameterWindow() {
    if (m_parts != nullptr) {
        m_parts->preview.ToggleParameterWindow();
    }
}

void LSuperPreviewWindowHolder::ShowPicture(const LCvtCtx& context, const XRef<LPic>& picture,
                                            float aspectX, float aspectY) {
    // Needs a holder whose window exists. `LSuperPreviewUi::NewSuperPreview` gives out only such
    // holders, and `m_parts` does not change after construction.
    GetPreview()->ShowPicture(context, picture, aspectX, aspectY);
}

void LSuperPreviewWindowHolder::SetLivePicturePending(bool pending) {
    GetPreview()->SetLivePicturePending(pending);
}

void LSuperPreviewWindowHolder::SeekAbsolute(int64_t microseconds, bool keepPause) {
    LSuperPreview* preview = GetPreview();
    if (preview != nullptr) {
        static_cast<void>(preview->Player().SeekAbsolute(microseconds, keepPause));
    }
}

void LSuperPreviewWindowHolder::TogglePlayPause() {
    LSuperPreview* preview = GetPreview();
    if (preview != nullptr) {
        preview->TogglePlayPause();
    }
}

int LSuperPreviewWindowHolder::GetPlayListCount() {
    const LSuperPreview* preview = GetPreview();
    // Without a window the play list counts as empty.
    return preview != nullptr ? preview->Player().GetPlayListCount() : 0;
}

bool LSuperPreviewWindowHolder::IsPaused() {
    const LSuperPreview* preview = GetPreview();
    return preview != nullptr && preview->Player().IsPaused();
}
