/*
 * Implements the Backend interface with answers that mean there is no server: no native window, no
 * descriptor, no queued events, no screen sizes and no foreign clipboard. Code that goes through
 * the interface can therefore run the same calls as with a real display. The class keeps no state,
 * and HeadlessBackend hands out its one instance.
 */
#include "platform/user/BackendInternal.h"

// The headless backend: surfaces stay in the process, input comes from the test driver, and every
// call here does nothing.

namespace ui::backend {

namespace {

class Headless final : public Backend {
public:
    // 0 is the number that stands for no native window, so a top-level window made here has none
    // to show.
    uintptr_t CreateNative(int, int, int, int) noexcept override { return 0; }
    void DescribeNative(uintptr_t, NativeKind, uintptr_t) noexcept override {}
    void StateNative(uintptr_t, const NativeState&) noexcept override {}
    void IconNative(uintptr_t, const std::vector<uint32_t>&) noexcept override {}
    void DestroyNative(uintptr_t) noexcept override {}
    void PlaceNative(uintptr_t, int, int, int, int) noexcept override {}
    void MinimiseNative(uintptr_t) noexcept override {}
    void ShowNative(uintptr_t, bool) noexcept override {}
    void RaiseNative(uintptr_t) noexcept override {}
    void RaiseOnFocusNative(uintptr_t) noexcept override {}
    void FocusNative(uintptr_t) noexcept override {}
    void TitleNative(uintptr_t, const std::string&) noexcept override {}
    void Present(uintptr_t, const uint8_t*, int, int, const RECT&) noexcept override {}
    void WarpPointer(int, int) noexcept override {}
    void SetPointer(uintptr_t, bool) noexcept override {}
    // -1 tells the event thread's wait that there is no connection to watch.
    int ConnectionFd() noexcept override { return -1; }
    bool HasQueuedEvents() noexcept override { return false; }
    void Flush(bool) noexcept override {}
    bool ScreenSizeOffered(int, int) noexcept override { return false; }
    bool SetScreenSize(int, int) noexcept override { return false; }
    // False leaves the argument as the caller passed it; the whole screen then counts as the work
    // area.
    bool WorkArea(ScreenArea&) noexcept override { return false; }
    bool TitleBarOf(TitleBar&) noexcept override { return false; }
    void ClaimClipboard() noexcept override {}
    bool ClipboardIsForeign() noexcept override { return false; }
    bool FetchClipboard(UINT, std::vector<uint8_t>&) noexcept override { return false; }
    void ProcessEvents() noexcept override {}
};

} // namespace

// The first call makes the instance, and the language lets only one thread do so.
Backend& HeadlessBackend() noexcept {
    // Never destroyed: windows may go in the destructors of other statics at exit.
    static Headless* const headless = new Headless;
    return *headless;
}

} // namespace ui::backend
