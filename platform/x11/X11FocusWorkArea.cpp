// The X11 backend's keyboard focus and work area: which window of ours has the focus, the focus
// asked for a window the window manager has yet to show, and the screen's room left by the
// manager's panels with the frame it puts round a window. The event loop (X11Backend.cpp) hands
// this file the focus and mapping events, and the frames the manager tells.

#include "platform/x11/X11Backend.h"

// X11 comes after the layer's headers: its macros (None, Bool, Status, ...) must not reach them.
#include "platform/x11/X11Internal.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using ui::x11::CardinalProperty;
using ui::x11::FrameAsk;
using ui::x11::Get;
using ui::x11::IsOurs;
using ui::x11::kAskedKept;
using ui::x11::Usable;
using ui::x11::X11;

// Gives the viewable window the keyboard focus, and awaits the FocusIn of the request unless the
// server did not give it (the window had it already, or went meanwhile). The mutex is held.
void AskFocus(X11& x11, ::Window window) {
    ::Window current = 0;
    int revert = 0;
    XGetInputFocus(x11.display, &current, &revert);
    XSetInputFocus(x11.display, window, RevertToParent, CurrentTime);
    if (current == window) {
        return; // No FocusIn comes back.
    }
    // A round trip: the request is done, and its FocusIn queued, when the answer comes.
    XGetInputFocus(x11.display, &current, &revert);
    if (current != window) {
        return;
    }
    if (x11.focusAsked.size() >= kAskedKept) {
        x11.focusAsked.erase(x11.focusAsked.begin());
    }
    try {
        x11.focusAsked.push_back(window);
    } catch (const std::bad_alloc&) {
        // Its FocusIn then reads as the window manager's: the window is active already.
    }
}

// Whether the focus moved to another window of ours since `window` became viewable: a change the
// window manager made (a click on another window, a window switch, a task bar) once the user
// could see `window`, which a focus still pending for it must not undo. The events in the queue
// are as the server made them up to the last round trip, after the event just taken from it: the
// VisibilityNotify that made `window` viewable (`visible`), or its MapNotify, after which it
// became viewable at its first VisibilityNotify among them (else before them). The FocusIn of a
// request of the layer's own is no such change. The mutex is held.
bool FocusMovedSinceShown(X11& x11, ::Window window, bool visible) {
    struct Scan {
        X11* x11;
        ::Window window;
        bool viewable; // `window` viewable at the event looked at
        bool before;   // another's FocusIn before its VisibilityNotify (the user's without one)
        bool after;    // another's FocusIn after it
    } scan{&x11, window, visible, false, false};
    auto look = [](Display*, XEvent* queued, XPointer data) -> Bool {
        auto* s = reinterpret_cast<Scan*>(data);
        if (queued->type == VisibilityNotify && queued->xvisibility.window == s->window) {
            s->viewable = true;
            return False;
        }
        if (queued->type != FocusIn) {
            return False;
        }
        const XFocusChangeEvent& focus = queued->xfocus;
        const auto& asked = s->x11->focusAsked;
        const bool moved = focus.mode == NotifyNormal && focus.detail != NotifyInferior &&
                           focus.detail != NotifyPointer && focus.window != s->window &&
                           IsOurs(*s->x11, focus.window) &&
                           std::find(asked.begin(), asked.end(), focus.window) == asked.end();
        (s->viewable ? s->after : s->before) |= moved;
        return False; // Every event stays queued.
    };
    XEvent unused{};
    static_cast<void>(XCheckIfEvent(x11.display, &unused, look, reinterpret_cast<XPointer>(&scan)));
    return scan.after || (!scan.viewable && scan.before);
}

// Asks the window manager for the frame it would put round a window with a title bar and a
// sizing frame (EWMH _NET_REQUEST_FRAME_EXTENTS) for the probe, a window of the backend's own
// never shown (made on the first request); the answer comes as the probe's _NET_FRAME_EXTENTS,
// from which an earlier answer is deleted first. Does not wait. The mutex is held.
void AskFrame(X11& x11) {
    if (x11.frameProbe == 0) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        x11.frameProbe = XCreateWindow(x11.display, x11.root, 0, 0, 100, 100, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWEventMask, &attributes);
    }
    XDeleteProperty(x11.display, x11.frameProbe, x11.netFrameExtents);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = x11.frameProbe;
    request.xclient.message_type = x11.netRequestFrameExtents;
    request.xclient.format = 32;
    XSendEvent(x11.display, x11.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(x11.display);
    x11.frameAsk = FrameAsk::kAsked;
}

// Takes the window manager's answer from the probe when it is there: the frame is known from
// then on. Nothing when it has not come. The mutex is held.
void TakeFrame(X11& x11) {
    if (x11.frameProbe == 0) {
        return;
    }
    const std::vector<long> frame = CardinalProperty(x11, x11.frameProbe, x11.netFrameExtents);
    if (frame.size() < 4) {
        return;
    }
    // _NET_FRAME_EXTENTS is left, right, top, bottom.
    x11.frame = RECT{static_cast<LONG>(frame[0]), static_cast<LONG>(frame[2]),
                     static_cast<LONG>(frame[1]), static_cast<LONG>(frame[3])};
    x11.frameAsk = FrameAsk::kAnswered;
}

// The viewable child of `parent` of the largest area among those `fits` takes, with its
// geometry in `at`; 0 when none. The mutex is held.
template <typename Fits>
::Window LargestChild(X11& x11, ::Window parent, Fits fits, XWindowAttributes& at) {
    ::Window root = 0;
    ::Window up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x11.display, parent, &root, &up, &children, &count) == 0) {
        return 0;
    }
    ::Window largest = 0;
    long area = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes child{};
        if (XGetWindowAttributes(x11.display, children[i], &child) == 0 ||
            child.map_state != IsViewable || !fits(child)) {
            continue;
        }
        if (const long size = static_cast<long>(child.width) * child.height; size > area) {
            area = size;
            largest = children[i];
            at = child;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return largest;
}

// The width of the title bar round `client` that its caption's label does not get: the bar is
// the largest of the frame's windows above the client, the label the largest of the bar's own
// as tall as half the bar at least (a manager that reparents draws them so; one that draws the
// whole bar in one window shows no label); 0 when there is none. The mutex is held.
int TitleMargin(X11& x11, ::Window client) {
    ::Window root = 0;
    ::Window frame = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x11.display, client, &root, &frame, &children, &count) == 0) {
        return 0;
    }
    if (children != nullptr) {
        XFree(children);
    }
    XWindowAttributes inFrame{};
    if (frame == root || XGetWindowAttributes(x11.display, client, &inFrame) == 0) {
        return 0;
    }
    XWindowAttributes bar{};
    const ::Window barWindow = LargestChild(
        x11, frame,
        [&inFrame](const XWindowAttributes& at) { return at.y + at.height <= inFrame.y; }, bar);
    XWindowAttributes label{};
    if (barWindow == 0 ||
        LargestChild(
            x11, barWindow,
            [&bar](const XWindowAttributes& at) { return 2 * at.height >= bar.height; },
            label) == 0) {
        return 0;
    }
    return std::max(0, bar.width - label.width);
}

// The resolution the window manager's font library draws at: the Xft.dpi resource where the
// session sets one, else the screen's own (its pixels over its millimetres). The mutex is held.
int FontDpi(X11& x11) {
    // A resolution outside this range is a mistake of the resource's, not a screen's.
    constexpr double kLeast = 24.0;
    constexpr double kMost = 960.0;
    if (const char* resources = XResourceManagerString(x11.display); resources != nullptr) {
        for (const char* at = std::strstr(resources, "Xft.dpi:"); at != nullptr;
             at = std::strstr(at + 1, "Xft.dpi:")) {
            if (at != resources && at[-1] != '\n') {
                continue;
            }
            const double dpi = std::strtod(at + std::strlen("Xft.dpi:"), nullptr);
            if (dpi >= kLeast && dpi <= kMost) {
                return static_cast<int>(std::lround(dpi));
            }
        }
    }
    const int millimetres = DisplayHeightMM(x11.display, x11.screen);
    if (millimetres <= 0) {
        return 0;
    }
    const double dpi = DisplayHeight(x11.display, x11.screen) * 25.4 / millimetres;
    return dpi >= kLeast && dpi <= kMost ? static_cast<int>(std::lround(dpi)) : 0;
}

} // namespace

namespace ui::x11 {

::Window ScreenManager(X11& x11) {
    char name[16];
    std::snprintf(name, sizeof name, "WM_S%d", x11.screen);
    return XGetSelectionOwner(x11.display, XInternAtom(x11.display, name, False));
}

bool WindowManagerRuns(X11& x11) {
    return ScreenManager(x11) != None;
}

bool ManagersWorkArea(X11& x11, RECT& work) {
    const std::vector<long> desktop = CardinalProperty(x11, x11.root, x11.netCurrentDesktop);
    const std::vector<long> areas = CardinalProperty(x11, x11.root, x11.netWorkArea);
    // Four numbers (x, y, width, height) for each desktop.
    size_t at = desktop.empty() || desktop[0] < 0 ? 0 : static_cast<size_t>(desktop[0]) * 4;
    if (at + 4 > areas.size()) {
        at = 0;
    }
    if (areas.size() < 4 || areas[at + 2] <= 0 || areas[at + 3] <= 0) {
        return false;
    }
    work = RECT{static_cast<LONG>(areas[at]), static_cast<LONG>(areas[at + 1]),
                static_cast<LONG>(areas[at] + areas[at + 2]),
                static_cast<LONG>(areas[at + 1] + areas[at + 3])};
    return true;
}

std::vector<long> CardinalProperty(X11& x11, ::Window window, Atom property) {
    std::vector<long> numbers;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x11.display, window, property, 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands 32-bit items as longs.
        const auto* items = reinterpret_cast<const long*>(data);
        numbers.assign(items, items + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return numbers;
}

void HandleFocusIn(X11& x11, const XFocusChangeEvent& focus) {
    // The server's answer to a request of the layer's is a FocusIn of the window of mode
    // NotifyWhileGrabbed while another client holds the keyboard (a window manager in a grab of
    // its own), and of detail NotifyInferior while the focus was in a window within it: such a
    // FocusIn only ends the wait for its answer, and is no focus change of the layer's.
    if ((focus.mode != NotifyNormal && focus.mode != NotifyWhileGrabbed) ||
        focus.detail == NotifyPointer) {
        return;
    }
    const bool moved = focus.mode == NotifyNormal && focus.detail != NotifyInferior;
    bool echo = false;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11) || !IsOurs(x11, focus.window)) {
            return;
        }
        if (focus.window == x11.raiseOnFocus) {
            // After the manager's own restacking for the focus (RaiseOnFocusNative).
            x11.raiseOnFocus = 0;
            XRaiseWindow(x11.display, focus.window);
        }
        const auto asked = std::find(x11.focusAsked.begin(), x11.focusAsked.end(), focus.window);
        if (asked != x11.focusAsked.end()) {
            // The server's answer to the layer's own request, perhaps one overtaken by later ones.
            x11.focusAsked.erase(x11.focusAsked.begin(), asked + 1);
            echo = true;
        } else if (!x11.focusAsked.empty() || x11.focusPending != 0) {
            // The focus moved before the layer's request still on its way (the manager handing
            // it on as a window of ours went): the request overtakes it.
            echo = true;
        }
    }
    if (!moved) {
        return;
    }
    unsigned mask = 0;
    if (ui::x11::ServerModifiers(x11, mask)) {
        x11.listener->Modifiers((mask & ShiftMask) != 0, (mask & ControlMask) != 0,
                                (mask & Mod1Mask) != 0, ui::KeySync::kReleasedOnly);
    }
    if (!echo) {
        x11.listener->Activated(static_cast<uintptr_t>(focus.window));
    }
}

void HandleFrameExtents(X11& x11, const XPropertyEvent& property) {
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    if (property.window == x11.frameProbe) {
        TakeFrame(x11);
        return;
    }
    if (!IsOurs(x11, property.window)) {
        return;
    }
    const std::vector<long> extents = CardinalProperty(x11, property.window, x11.netFrameExtents);
    if (extents.size() < 4) {
        return; // No frame now (the manager let the window go): nothing to compare.
    }
    const std::array<long, 4> now{extents[0], extents[1], extents[2], extents[3]};
    bool changed = false;
    try {
        const auto [had, first] = x11.frameExtents.try_emplace(property.window, now);
        changed = !first && had->second != now;
        had->second = now;
    } catch (const std::bad_alloc&) {
        return; // This window's frame is then compared from its next change on.
    }
    if (changed && x11.frameAsk == FrameAsk::kAnswered) {
        AskFrame(x11);
    }
}

void HandleShown(X11& x11, ::Window window, bool visible) {
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    const bool awaited =
        std::find(x11.mapping.begin(), x11.mapping.end(), window) != x11.mapping.end();
    if (!awaited && window != x11.focusPending) {
        return;
    }
    // A reparenting manager maps the window before its frame: until the frame shows too the
    // window is mapped but not viewable, and still counts as mapping, so that a focus asked for
    // it meanwhile waits for it.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x11.display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return;
    }
    std::erase(x11.mapping, window);
    if (window == x11.focusPending) {
        x11.focusPending = 0;
        if (!FocusMovedSinceShown(x11, window, visible)) {
            AskFocus(x11, window);
        }
    }
}

} // namespace ui::x11

namespace ui::backend {

using ui::x11::FrameAsk;

bool X11Backend::WorkArea(ScreenArea& area) noexcept {
    X11& x11 = Get();
    ::Window probe = 0;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11)) {
            return false;
        }
        const ::Window manager = ui::x11::ScreenManager(x11);
        if (manager == None || !ui::x11::ManagersWorkArea(x11, area.work)) {
            return false;
        }
        if (manager != x11.frameManager) {
            // Another manager (one started since, or in place of the last): its frame is asked.
            x11.frameManager = manager;
            x11.frameAsk = FrameAsk::kUnasked;
            x11.frame = RECT{0, 0, 0, 0};
        }
        if (x11.frameAsk == FrameAsk::kAsked) {
            // An answer that came after the wait below, which the event loop has not read yet.
            TakeFrame(x11);
        }
        if (x11.frameAsk != FrameAsk::kUnasked || x11.eventThread != std::this_thread::get_id()) {
            area.frame = x11.frame;
            return true;
        }
        AskFrame(x11);
        probe = x11.frameProbe;
    }
    // A manager answers at once unless it is starved of time: the first asking waits a while,
    // and an answer that comes later is taken when it comes (HandleFrameExtents).
    XEvent answer{};
    const Atom extents = x11.netFrameExtents;
    static_cast<void>(ui::x11::WaitForEvent(
        x11,
        [probe, extents](const XEvent& event) {
            return event.type == PropertyNotify && event.xproperty.window == probe &&
                   event.xproperty.atom == extents && event.xproperty.state == PropertyNewValue;
        },
        answer, std::chrono::milliseconds(1000)));
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return false;
    }
    TakeFrame(x11);
    area.frame = x11.frame;
    return true;
}

bool X11Backend::TitleBarOf(TitleBar& bar) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return false;
    }
    bar.dpi = FontDpi(x11);
    bar.margin = 0;
    for (const ::Window client : x11.framed) {
        bar.margin = std::max(bar.margin, TitleMargin(x11, client));
    }
    return true;
}

void X11Backend::FocusNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    // Only a viewable window takes the X focus (another would raise BadMatch); one the window
    // manager has yet to show takes it as it shows.
    const auto window = static_cast<::Window>(native);
    x11.focusPending = 0;
    x11.focusOnShow = 0;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x11.display, window, &attributes) == 0) {
        return;
    }
    if (attributes.map_state == IsViewable) {
        AskFocus(x11, window);
    } else if (std::find(x11.mapping.begin(), x11.mapping.end(), window) != x11.mapping.end()) {
        x11.focusPending = window;
    } else if (std::find(x11.mapped.begin(), x11.mapped.end(), window) == x11.mapped.end()) {
        x11.focusOnShow = window;
    }
}

} // namespace ui::backend
