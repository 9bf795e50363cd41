// The X11 backend of the window layer (VORPANE_UI=x11; chosen in platform/user/Backend.cpp):
// top-level client areas are X windows fed by XPutImage and the X server's events become input. X
// errors never end the program; a lost connection turns the backend off and the layer goes on
// headless.
//
// Under a window manager the windows are its clients: a managed window asks to stay where the
// layer put its client area (static gravity), is told apart from the menus, lists and tips that
// pass the manager by, says when it wants to be full screen or above the others, and hears
// (ConfigureNotify, WM_STATE) when the manager moves, resizes, minimises or restores it.

#include "platform/x11/X11Backend.h"

#include "platform/gdi/VirtualKeys.h"

// X11 comes after the layer's headers: its macros (None, Bool, Status, ...) must not reach them.
#include "platform/x11/X11Internal.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <unistd.h>

namespace ui::x11 {

X11& Get() {
    static auto* x11 = new X11; // Never destroyed: the layer outlives every static.
    return *x11;
}

bool Usable(X11& x11) {
    return x11.running && x11.display != nullptr;
}

bool IsOurs(const X11& x11, ::Window window) {
    return std::find(x11.windows.begin(), x11.windows.end(), window) != x11.windows.end();
}

} // namespace ui::x11

namespace {

using ui::x11::CardinalProperty;
using ui::x11::Geometry;
using ui::x11::Get;
using ui::x11::IsOurs;
using ui::x11::kAskedKept;
using ui::x11::NativeStateBits;
using ui::x11::Usable;
using ui::x11::WindowManagerRuns;
using ui::x11::X11;

// The bits of NativeStateBits.
constexpr NativeStateBits kFullScreenBit = 1u << 0;
constexpr NativeStateBits kAboveBit = 1u << 1;
constexpr NativeStateBits kFixedSizeBit = 1u << 2;
constexpr NativeStateBits kCaptionBit = 1u << 3;
constexpr NativeStateBits kBorderBit = 1u << 4;
constexpr NativeStateBits kNoFocusOnShowBit = 1u << 5;
constexpr NativeStateBits kMinimizeBit = 1u << 6;
constexpr NativeStateBits kMaximizeBit = 1u << 7;

// Whether VORPANE_X11_TRACE is set (and not "0"): the places the backend asks for its windows and
// the server's and the window manager's notices of them then go to stderr as they are made and
// read, each with the milliseconds since the first line, to show how a manager answered.
bool Tracing() {
    static const bool tracing = [] {
        const char* value = std::getenv("VORPANE_X11_TRACE");
        return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
    }();
    return tracing;
}

// One line of the trace, when tracing.
__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...) {
    if (!Tracing()) {
        return;
    }
    static const auto start = std::chrono::steady_clock::now();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    char line[256] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "vorpane x11 %6lld: %s\n", static_cast<long long>(since.count()), line);
}

int IgnoreError(Display*, XErrorEvent* error) {
    char text[128] = {};
    XGetErrorText(error->display, error->error_code, text, sizeof(text));
    std::fprintf(stderr, "vorpane: X error %d (%s) on request %d, ignored\n", error->error_code,
                 text, error->request_code);
    return 0;
}

// The I/O error handler of every connection of the process (the GL layer opens its own): marks
// the connection lost, says so once, and returns; the exit handler of each connection returns
// too, so that Xlib never ends the program from within a call, whatever lock the caller holds.
int NoteIoError(Display*) {
    X11& x11 = Get();
    x11.running = false;
    if (!x11.failed.exchange(true)) {
        std::fprintf(stderr, "vorpane: the connection to the X server was lost; windows stay in "
                             "the process from now on\n");
    }
    return 0;
}

// Called by Xlib in place of exit() after a lost connection: the program goes on headless.
void KeepRunning(Display*, void*) {
    Get().running = false;
}

// The X font cursor that stands in for a system cursor (IDC_*).
unsigned int FontCursorFor(uintptr_t id) {
    switch (id) {
    case 32513:
        return XC_xterm;
    case 32514:
        return XC_watch;
    case 32515:
        return XC_crosshair;
    case 32642:
    case 32643:
    case 32646:
        return XC_fleur;
    case 32644:
        return XC_sb_h_double_arrow;
    case 32645:
        return XC_sb_v_double_arrow;
    case 32648:
        return XC_X_cursor;
    case 32649:
        return XC_hand2;
    default:
        return XC_left_ptr;
    }
}

// The virtual key of an X key symbol; 0 for a key without one.
int VirtualKeyOf(KeySym symbol) {
    if (symbol >= XK_a && symbol <= XK_z) {
        return static_cast<int>('A' + (symbol - XK_a));
    }
    if (symbol >= XK_A && symbol <= XK_Z) {
        return static_cast<int>(symbol);
    }
    if (symbol >= XK_0 && symbol <= XK_9) {
        return static_cast<int>(symbol);
    }
    if (symbol >= XK_F1 && symbol <= XK_F24) {
        return static_cast<int>(VK_F1 + (symbol - XK_F1));
    }
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9) {
        return static_cast<int>(VK_NUMPAD0 + (symbol - XK_KP_0));
    }
    struct Pair {
        KeySym symbol;
        int key;
    };
    static constexpr Pair kKeys[] = {
        {XK_BackSpace, VK_BACK},
        {XK_Tab, VK_TAB},
        {XK_ISO_Left_Tab, VK_TAB},
        {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},
        {XK_Escape, VK_ESCAPE},
        {XK_space, VK_SPACE},
        {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},
        {XK_End, VK_END},
        {XK_Home, VK_HOME},
        {XK_Left, VK_LEFT},
        {XK_Up, VK_UP},
        {XK_Right, VK_RIGHT},
        {XK_Down, VK_DOWN},
        {XK_Insert, VK_INSERT},
        {XK_Delete, VK_DELETE},
        {XK_Shift_L, VK_SHIFT},
        {XK_Shift_R, VK_SHIFT},
        {XK_Control_L, VK_CONTROL},
        {XK_Control_R, VK_CONTROL},
        {XK_Alt_L, VK_MENU},
        {XK_Alt_R, VK_MENU},
        {XK_Meta_L, VK_MENU},
        {XK_Caps_Lock, VK_CAPITAL},
        {XK_Pause, VK_PAUSE},
        {XK_Num_Lock, VK_NUMLOCK},
        {XK_Scroll_Lock, VK_SCROLL},
        {XK_KP_Multiply, VK_MULTIPLY},
        {XK_KP_Add, VK_ADD},
        {XK_KP_Subtract, VK_SUBTRACT},
        {XK_KP_Decimal, VK_DECIMAL},
        {XK_KP_Divide, VK_DIVIDE},
        {XK_semicolon, VK_OEM_1},
        {XK_colon, VK_OEM_1},
        {XK_equal, VK_OEM_PLUS},
        {XK_plus, VK_OEM_PLUS},
        {XK_comma, VK_OEM_COMMA},
        {XK_less, VK_OEM_COMMA},
        {XK_minus, VK_OEM_MINUS},
        {XK_underscore, VK_OEM_MINUS},
        {XK_period, VK_OEM_PERIOD},
        {XK_greater, VK_OEM_PERIOD},
        {XK_slash, VK_OEM_2},
        {XK_question, VK_OEM_2},
        {XK_grave, VK_OEM_3},
        {XK_asciitilde, VK_OEM_3},
        {XK_bracketleft, VK_OEM_4},
        {XK_braceleft, VK_OEM_4},
        {XK_backslash, VK_OEM_5},
        {XK_bar, VK_OEM_5},
        {XK_bracketright, VK_OEM_6},
        {XK_braceright, VK_OEM_6},
        {XK_apostrophe, VK_OEM_7},
        {XK_quotedbl, VK_OEM_7},
    };
    for (const Pair& pair : kKeys) {
        if (pair.symbol == symbol) {
            return pair.key;
        }
    }
    return 0;
}

// Asks the window manager to add or remove a state of a mapped window (EWMH _NET_WM_STATE).
void SendNetWmState(X11& x11, ::Window window, bool add, Atom state) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x11.netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = static_cast<long>(state);
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(x11.display, x11.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// The size hints of a managed window: it stays where it was asked to be (static gravity: the
// client area, not the frame, is at the position), and keeps its size when it has no sizing
// frame, else the sizes it keeps to (its record's sizeLimits), also as the manager maximises it.
void SetSizeHints(X11& x11, ::Window window, const Geometry& at, bool fixedSize) {
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints.x = at.x;
    hints.y = at.y;
    hints.width = at.width;
    hints.height = at.height;
    hints.win_gravity = StaticGravity;
    if (fixedSize) {
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = at.width;
        hints.min_height = hints.max_height = at.height;
    } else if (const auto state = x11.states.find(window); state != x11.states.end()) {
        const auto [minWidth, minHeight, maxWidth, maxHeight] = state->second.sizeLimits;
        if (minWidth > 0 && minHeight > 0) {
            hints.flags |= PMinSize;
            hints.min_width = minWidth;
            hints.min_height = minHeight;
        }
        if (maxWidth > 0 && maxHeight > 0) {
            hints.flags |= PMaxSize;
            hints.max_width = maxWidth;
            hints.max_height = maxHeight;
        }
    }
    XSetWMNormalHints(x11.display, window, &hints);
    Trace("0x%lx hints at %d,%d %dx%d%s", window, at.x, at.y, at.width, at.height,
          fixedSize ? " fixed" : "");
}

// Where the window's client area is on the root window as `configure` says; false when the
// event says nothing of it. The manager's own notice gives root coordinates (ICCCM 4.1.5), and
// so does the server's for a window on the root window: both are read from the event, since the
// server may already be further on. The server's for a window in a manager's frame gives its
// place in the frame: at the same size it only follows the frame being made or moved (the
// manager's notice tells where to); resized, it is the echo of a size the layer asked for, or
// the manager's doing, whose place on the screen is asked of the server.
bool RootGeometry(X11& x11, const XConfigureEvent& configure, Geometry& at) {
    at = Geometry{configure.x, configure.y, configure.width, configure.height};
    if (configure.send_event || !x11.framed.contains(configure.window)) {
        return true;
    }
    const Geometry& known = x11.known[configure.window];
    if (known.width == at.width && known.height == at.height) {
        return false;
    }
    const std::vector<Geometry>& asked = x11.asked[configure.window];
    const auto sized = std::find_if(asked.begin(), asked.end(), [&at](const Geometry& ask) {
        return ask.width == at.width && ask.height == at.height;
    });
    if (sized != asked.end()) {
        at.x = sized->x;
        at.y = sized->y;
        return true;
    }
    ::Window child = 0;
    return XTranslateCoordinates(x11.display, configure.window, x11.root, 0, 0, &at.x, &at.y,
                                 &child) != 0;
}

// Asks the server, through the window manager, for the window's client area at `at`, kept as the
// newest rectangle asked (unless it already is); the mutex is held.
void AskPlace(X11& x11, ::Window window, const Geometry& at) {
    std::vector<Geometry>& asked = x11.asked[window];
    if (asked.empty() || asked.back() != at) {
        if (asked.size() >= kAskedKept) {
            asked.erase(asked.begin());
        }
        asked.push_back(at);
    }
    Trace("0x%lx asks %d,%d %dx%d", window, at.x, at.y, at.width, at.height);
    XMoveResizeWindow(x11.display, window, at.x, at.y, static_cast<unsigned>(at.width),
                      static_cast<unsigned>(at.height));
}

// Whether the window at `at`, with the frame the manager puts round it, lies whole on the work
// area the manager leaves (the screen when it names none). The mutex is held.
bool OnWorkArea(X11& x11, ::Window window, const Geometry& at) {
    RECT work{0, 0, DisplayWidth(x11.display, x11.screen), DisplayHeight(x11.display, x11.screen)};
    static_cast<void>(ui::x11::ManagersWorkArea(x11, work));
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    const std::vector<long> extents = CardinalProperty(x11, window, x11.netFrameExtents);
    const auto frame = [&extents](size_t side) { return extents.size() >= 4 ? extents[side] : 0; };
    return at.x - frame(0) >= work.left && at.y - frame(2) >= work.top &&
           at.x + at.width + frame(1) <= work.right && at.y + at.height + frame(3) <= work.bottom;
}

// Whether the notice of the window at `at` is the window manager's first word on a window it
// is taking on, elsewhere than the layer put it (see `placing`): the layer's place is then asked
// again, unless it did not lie whole on the work area (the manager has moved the window onto
// it, as a user would want). The mutex is held.
bool OverruleFirstPlacement(X11& x11, const XConfigureEvent& configure, const Geometry& at) {
    const ::Window window = configure.window;
    if (!x11.placing.contains(window)) {
        return false;
    }
    const std::vector<Geometry>& asked = x11.asked[window];
    if (!configure.send_event && std::find(asked.begin(), asked.end(), at) != asked.end()) {
        return false; // the server's answer to the layer's own request, before the manager's
    }
    x11.placing.erase(window);
    const Geometry newest = x11.known[window];
    if (at == newest || !OnWorkArea(x11, window, newest)) {
        return false;
    }
    Trace("0x%lx   the manager's first place %d,%d %dx%d overruled", window, at.x, at.y, at.width,
          at.height);
    AskPlace(x11, window, newest);
    XFlush(x11.display);
    return true;
}

// A window moved or changed size on the server: what the layer did not ask for itself (the
// window manager's doing) goes to the layer.
void HandleConfigure(X11& x11, const XConfigureEvent& configure) {
    Geometry at;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11) || !IsOurs(x11, configure.window)) {
            return;
        }
        Trace("0x%lx ConfigureNotify%s %d,%d %dx%d%s", configure.window,
              configure.send_event ? " (manager)" : "", configure.x, configure.y, configure.width,
              configure.height, x11.framed.contains(configure.window) ? " framed" : "");
        if (!RootGeometry(x11, configure, at) || OverruleFirstPlacement(x11, configure, at)) {
            return;
        }
        std::vector<Geometry>& asked = x11.asked[configure.window];
        const auto echo = std::find(asked.begin(), asked.end(), at);
        if (echo != asked.end()) {
            // The answer to a request of the layer's, perhaps an old one overtaken by later
            // requests: the layer already has the newest. An old one may be told twice (by the
            // server, and by the manager as it frames the window), so it is kept until a later
            // one is answered.
            const bool newest = echo + 1 == asked.end();
            asked.erase(asked.begin(), newest ? asked.end() : echo);
            Trace("0x%lx   the echo of %d,%d %dx%d", configure.window, at.x, at.y, at.width,
                  at.height);
            return;
        }
        if (x11.known[configure.window] == at) {
            return;
        }
        asked.clear();
        x11.known[configure.window] = at;
        Trace("0x%lx   placed at %d,%d %dx%d", configure.window, at.x, at.y, at.width, at.height);
    }
    x11.listener->Placed(static_cast<uintptr_t>(configure.window), at.x, at.y, at.width, at.height);
}

// A window manager put a window of ours into its frame, or gave it back to the root window.
void HandleReparent(X11& x11, const XReparentEvent& reparent) {
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || !IsOurs(x11, reparent.window)) {
        return;
    }
    Trace("0x%lx ReparentNotify into 0x%lx at %d,%d", reparent.window, reparent.parent, reparent.x,
          reparent.y);
    if (reparent.parent == x11.root) {
        x11.framed.erase(reparent.window);
        return;
    }
    try {
        x11.framed.insert(reparent.window);
    } catch (const std::bad_alloc&) {
        // Its place is then read from the server's notices as if it were on the root window.
    }
}

// A window of ours was mapped: one shown outside a frame has had its place from the manager by
// now, if the manager gave it one (a manager that does not reparent moves a window before it
// maps it).
void HandleMapped(X11& x11, const XMapEvent& map) {
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || !IsOurs(x11, map.window)) {
        return;
    }
    Trace("0x%lx MapNotify%s", map.window, x11.framed.contains(map.window) ? " framed" : "");
    if (!x11.framed.contains(map.window)) {
        x11.placing.erase(map.window);
    }
}

// The window manager minimised or restored a window (its WM_STATE changed).
void HandleWmState(X11& x11, const XPropertyEvent& property) {
    long state = -1;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11) || !IsOurs(x11, property.window)) {
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x11.display, property.window, x11.wmState, 0, 2, False, x11.wmState,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32 && count >= 1) {
            state = reinterpret_cast<long*>(data)[0];
        }
        if (data != nullptr) {
            XFree(data);
        }
    }
    constexpr long kNormalState = 1;
    constexpr long kIconicState = 3;
    if (state == kIconicState || state == kNormalState) {
        x11.listener->Minimised(static_cast<uintptr_t>(property.window), state == kIconicState);
    }
}

// Another connection made a subwindow in a window of ours (the GL layer's picture): its
// exposures are heard, since nothing else draws it again.
void HandleCreated(X11& x11, const XCreateWindowEvent& created) {
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || !IsOurs(x11, created.parent) || IsOurs(x11, created.window)) {
        return;
    }
    try {
        x11.subwindows[created.window] = created.parent;
    } catch (...) {
        return;
    }
    XSelectInput(x11.display, created.window, ExposureMask);
}

// Part of a window of ours or of a subwindow in one lost its picture.
void HandleExpose(X11& x11, const XExposeEvent& expose) {
    ::Window window = 0;
    int x = 0;
    int y = 0;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11)) {
            return;
        }
        const auto sub = x11.subwindows.find(expose.window);
        if (sub == x11.subwindows.end()) {
            window = expose.window;
        } else {
            ::Window child = 0;
            if (XTranslateCoordinates(x11.display, expose.window, sub->second, expose.x, expose.y,
                                      &x, &y, &child) == False) {
                return;
            }
            window = sub->second;
        }
    }
    if (window != expose.window) {
        x11.listener->ExposedBelow(static_cast<uintptr_t>(window), x, y, expose.width,
                                   expose.height);
    } else if (expose.count == 0) {
        x11.listener->Exposed(static_cast<uintptr_t>(window));
    }
}

// The time an input event carries; CurrentTime for others.
Time EventTime(const XEvent& event) {
    switch (event.type) {
    case MotionNotify:
        return event.xmotion.time;
    case ButtonPress:
    case ButtonRelease:
        return event.xbutton.time;
    case KeyPress:
    case KeyRelease:
        return event.xkey.time;
    case PropertyNotify:
        return event.xproperty.time;
    default:
        return CurrentTime;
    }
}

} // namespace

namespace ui::x11 {

bool ServerModifiers(X11& x11, unsigned& mask) {
    std::lock_guard lock(x11.mutex);
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    return Usable(x11) && XQueryPointer(x11.display, x11.root, &root, &child, &rootX, &rootY, &x,
                                        &y, &mask) != False;
}

bool WaitForEvent(X11& x11, const std::function<bool(const XEvent&)>& wanted, XEvent& event,
                  std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    struct Context {
        const std::function<bool(const XEvent&)>* wanted;
    } context{&wanted};
    auto predicate = [](Display*, XEvent* seen, XPointer data) -> Bool {
        const auto* c = reinterpret_cast<const Context*>(data);
        return (*c->wanted)(*seen) ? True : False;
    };
    while (true) {
        int fd = -1;
        {
            std::lock_guard lock(x11.mutex);
            if (!Usable(x11)) {
                return false;
            }
            if (XCheckIfEvent(x11.display, &event, predicate,
                              reinterpret_cast<XPointer>(&context))) {
                return true;
            }
            fd = ConnectionNumber(x11.display);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd news{fd, POLLIN, 0};
        static_cast<void>(poll(&news, 1, static_cast<int>(std::min<int64_t>(left.count(), 100))));
    }
}

bool ReadSelectionProperty(X11& x11, ::Window window, Atom property, Atom& type,
                           std::vector<uint8_t>& data, size_t maximum,
                           std::chrono::milliseconds limit) {
    // Reads the whole property and deletes it; the count of bytes in `read`.
    auto take = [&](std::vector<uint8_t>& read, Atom& kind) {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11)) {
            return false;
        }
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* bytes = nullptr;
        long offset = 0;
        read.clear();
        do {
            if (XGetWindowProperty(x11.display, window, property, offset, 65536, False,
                                   AnyPropertyType, &kind, &format, &count, &after,
                                   &bytes) != Success) {
                return false;
            }
            // Format 32 comes as longs of the client, each holding 32 bits.
            const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            if (bytes != nullptr && unit != 0) {
                if (format == 32) {
                    for (unsigned long i = 0; i < count; ++i) {
                        const auto value =
                            static_cast<uint32_t>(reinterpret_cast<unsigned long*>(bytes)[i]);
                        const auto* from = reinterpret_cast<const uint8_t*>(&value);
                        read.insert(read.end(), from, from + 4);
                    }
                } else {
                    read.insert(read.end(), bytes, bytes + count * unit);
                }
                offset += static_cast<long>(count * (format == 32 ? 4 : unit) / 4);
            }
            if (bytes != nullptr) {
                XFree(bytes);
                bytes = nullptr;
            }
            if (read.size() > maximum) {
                return false;
            }
        } while (after > 0);
        XDeleteProperty(x11.display, window, property);
        XFlush(x11.display);
        return true;
    };
    Atom incr = None;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11)) {
            return false;
        }
        incr = XInternAtom(x11.display, "INCR", False);
    }
    std::vector<uint8_t> chunk;
    try {
        if (!take(chunk, type)) {
            return false;
        }
        if (type != incr) {
            data = std::move(chunk);
            return true;
        }
        // In chunks: each one a new value of the property, the end an empty one.
        data.clear();
        while (true) {
            XEvent event{};
            const bool arrived = WaitForEvent(
                x11,
                [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == window &&
                           e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                },
                event, limit);
            if (!arrived || !take(chunk, type)) {
                return false;
            }
            if (chunk.empty()) {
                return true;
            }
            if (data.size() + chunk.size() > maximum) {
                return false;
            }
            data.insert(data.end(), chunk.begin(), chunk.end());
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ConvertSelection(X11& x11, Atom selection, Atom target, Time time, Atom& type,
                      std::vector<uint8_t>& data, size_t maximum, std::chrono::milliseconds limit) {
    Atom property = None;
    ::Window helper = 0;
    {
        std::lock_guard lock(x11.mutex);
        if (!Usable(x11) || x11.helper == 0) {
            return false;
        }
        helper = x11.helper;
        property = XInternAtom(x11.display, "VORPANE_SELECTION", False);
        XDeleteProperty(x11.display, helper, property);
        XConvertSelection(x11.display, selection, target, property, helper, time);
        XFlush(x11.display);
    }
    XEvent event{};
    if (!WaitForEvent(
            x11,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == helper &&
                       e.xselection.selection == selection;
            },
            event, limit) ||
        event.xselection.property == None) {
        return false;
    }
    return ReadSelectionProperty(x11, helper, property, type, data, maximum, limit);
}

} // namespace ui::x11

namespace ui::x11 {

backend::Backend& TheBackend() noexcept {
    // Never destroyed: windows may go in the destructors of other statics at exit.
    static backend::X11Backend* const backend = new backend::X11Backend;
    return *backend;
}

bool Start(int& screenWidth, int& screenHeight, Listener& listener) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    XInitThreads();
    x11.display = XOpenDisplay(nullptr);
    if (x11.display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "vorpane: VORPANE_UI=x11 but the X display \"%s\" cannot be opened; "
                     "windows stay in the process\n",
                     name != nullptr ? name : "");
        x11.failed = true;
        return false;
    }
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(NoteIoError);
    XSetIOErrorExitHandler(x11.display, KeepRunning, nullptr);
    x11.screen = DefaultScreen(x11.display);
    x11.root = RootWindow(x11.display, x11.screen);
    x11.deleteWindow = XInternAtom(x11.display, "WM_DELETE_WINDOW", False);
    x11.protocols = XInternAtom(x11.display, "WM_PROTOCOLS", False);
    x11.wmState = XInternAtom(x11.display, "WM_STATE", False);
    x11.netWmState = XInternAtom(x11.display, "_NET_WM_STATE", False);
    x11.netWmStateFullscreen = XInternAtom(x11.display, "_NET_WM_STATE_FULLSCREEN", False);
    x11.netWmStateAbove = XInternAtom(x11.display, "_NET_WM_STATE_ABOVE", False);
    x11.netWmIcon = XInternAtom(x11.display, "_NET_WM_ICON", False);
    x11.netWmPid = XInternAtom(x11.display, "_NET_WM_PID", False);
    x11.netWmName = XInternAtom(x11.display, "_NET_WM_NAME", False);
    x11.utf8String = XInternAtom(x11.display, "UTF8_STRING", False);
    x11.netWmUserTime = XInternAtom(x11.display, "_NET_WM_USER_TIME", False);
    x11.motifWmHints = XInternAtom(x11.display, "_MOTIF_WM_HINTS", False);
    x11.netWorkArea = XInternAtom(x11.display, "_NET_WORKAREA", False);
    x11.netCurrentDesktop = XInternAtom(x11.display, "_NET_CURRENT_DESKTOP", False);
    x11.netFrameExtents = XInternAtom(x11.display, "_NET_FRAME_EXTENTS", False);
    x11.netRequestFrameExtents = XInternAtom(x11.display, "_NET_REQUEST_FRAME_EXTENTS", False);
    // The helper: the clipboard's owner and the receiver of transfers, never shown.
    XSetWindowAttributes helper{};
    helper.event_mask = PropertyChangeMask;
    x11.helper = XCreateWindow(x11.display, x11.root, -10, -10, 1, 1, 0, 0, InputOnly,
                               CopyFromParent, CWEventMask, &helper);
    ui::x11::StartDragDrop(x11);
    ui::x11::StartClipboard(x11);
    // An empty cursor for ShowCursor's hidden pointer.
    static char empty[8] = {};
    Pixmap bits = XCreateBitmapFromData(x11.display, x11.root, empty, 8, 8);
    XColor black{};
    x11.blank = XCreatePixmapCursor(x11.display, bits, bits, &black, &black, 0, 0);
    XFreePixmap(x11.display, bits);
    screenWidth = DisplayWidth(x11.display, x11.screen);
    screenHeight = DisplayHeight(x11.display, x11.screen);
    x11.startWidth = screenWidth;
    x11.startHeight = screenHeight;
    x11.eventThread = std::this_thread::get_id();
    x11.listener = &listener;
    x11.running = true;
    return true;
}

bool Running() noexcept {
    return Get().running;
}

bool Failed() noexcept {
    return Get().failed;
}

bool IsEventThread() noexcept {
    X11& x11 = Get();
    return x11.running && x11.eventThread == std::this_thread::get_id();
}

} // namespace ui::x11

namespace ui::backend {

uintptr_t X11Backend::CreateNative(int x, int y, int width, int height) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return 0;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | ExposureMask | StructureNotifyMask |
                            SubstructureNotifyMask | VisibilityChangeMask | PropertyChangeMask |
                            FocusChangeMask;
    const ::Window window = XCreateWindow(
        x11.display, x11.root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (window == 0) {
        return 0;
    }
    Atom protocols[] = {x11.deleteWindow};
    XSetWMProtocols(x11.display, window, protocols, 1);
    if (x11.shown != 0) {
        XDefineCursor(x11.display, window, x11.shown);
    }
    // The window takes the keyboard from the window manager; it belongs to this process.
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(x11.display, window, &wmHints);
    char name[] = "vorpane";
    char kind[] = "Vorpane";
    XClassHint classHint{name, kind};
    XSetClassHint(x11.display, window, &classHint);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(x11.display, window, x11.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Geometry at{x, y, width, height};
    Trace("0x%lx made at %d,%d %dx%d", window, x, y, width, height);
    SetSizeHints(x11, window, at, false);
    try {
        x11.windows.push_back(window);
        x11.known[window] = at;
    } catch (...) {
        // Only the pointer's shape is not set on this window later.
    }
    return static_cast<uintptr_t>(window);
}

void X11Backend::DescribeNative(uintptr_t native, NativeKind kind, uintptr_t owner) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || native == 0) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    switch (kind) {
    case NativeKind::kPopup: {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(x11.display, window, CWOverrideRedirect, &attributes);
        break;
    }
    case NativeKind::kManaged:
        ui::x11::MakeDropTarget(x11, window);
        if (owner != 0) {
            XSetTransientForHint(x11.display, window, static_cast<::Window>(owner));
        }
        break;
    }
}

void X11Backend::StateNative(uintptr_t native, const NativeState& state) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || native == 0) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    const NativeStateBits wanted =
        (state.fullScreen ? kFullScreenBit : 0u) | (state.above ? kAboveBit : 0u) |
        (state.fixedSize ? kFixedSizeBit : 0u) | (state.caption ? kCaptionBit : 0u) |
        (state.border ? kBorderBit : 0u) | (state.focusOnShow ? 0u : kNoFocusOnShowBit) |
        (state.minimize ? kMinimizeBit : 0u) | (state.maximize ? kMaximizeBit : 0u);
    const ui::x11::NativeStateRecord record{
        wanted, {state.minWidth, state.minHeight, state.maxWidth, state.maxHeight}};
    const auto found = x11.states.find(window);
    const bool given = found != x11.states.end();
    const NativeStateBits before = given ? found->second.bits : 0u;
    const bool limitsChanged = given ? found->second.sizeLimits != record.sizeLimits
                                     : record.sizeLimits != std::array<int, 4>{};
    if (given && before == wanted && !limitsChanged) {
        return;
    }
    try {
        x11.states[window] = record;
    } catch (...) {
        return;
    }
    const NativeStateBits changed = given ? before ^ wanted : ~0u;
    if ((changed & kFixedSizeBit) != 0 || limitsChanged) {
        SetSizeHints(x11, window, x11.known[window], state.fixedSize);
    }
    if ((changed & (kCaptionBit | kBorderBit | kFixedSizeBit | kMinimizeBit | kMaximizeBit)) != 0) {
        // The window manager's functions and decorations (the Motif hints every manager reads):
        // a title bar with the window's menu for a caption, its minimise and maximise buttons
        // only when the window has them, a frame for a border, resizing only when not of a
        // fixed size; moving and closing always.
        constexpr long kFunctions = 1L << 0;
        constexpr long kDecorations = 1L << 1;
        constexpr long kFuncResize = 1L << 1;
        constexpr long kFuncMove = 1L << 2;
        constexpr long kFuncMinimize = 1L << 3;
        constexpr long kFuncMaximize = 1L << 4;
        constexpr long kFuncClose = 1L << 5;
        constexpr long kDecorBorder = 1L << 1;
        constexpr long kDecorResize = 1L << 2;
        constexpr long kDecorTitle = 1L << 3;
        constexpr long kDecorMenu = 1L << 4;
        constexpr long kDecorMinimize = 1L << 5;
        constexpr long kDecorMaximize = 1L << 6;
        const bool minimize = state.caption && state.minimize;
        const bool maximize = state.caption && state.maximize;
        long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose, 0, 0, 0};
        hints[1] |= (state.fixedSize ? 0 : kFuncResize) | (minimize ? kFuncMinimize : 0) |
                    (maximize ? kFuncMaximize : 0);
        if (state.caption) {
            hints[2] |= kDecorTitle | kDecorMenu | kDecorBorder | (minimize ? kDecorMinimize : 0) |
                        (maximize ? kDecorMaximize : 0);
        }
        if (state.border) {
            hints[2] |= kDecorBorder | (state.fixedSize ? 0 : kDecorResize);
        }
        XChangeProperty(x11.display, window, x11.motifWmHints, x11.motifWmHints, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
    }
    XWindowAttributes attributes{};
    const bool mapped = XGetWindowAttributes(x11.display, window, &attributes) != 0 &&
                        attributes.map_state != IsUnmapped;
    if (mapped) {
        // A mapped window's state belongs to the window manager: it is asked.
        if ((changed & kFullScreenBit) != 0) {
            SendNetWmState(x11, window, state.fullScreen, x11.netWmStateFullscreen);
        }
        if ((changed & kAboveBit) != 0) {
            SendNetWmState(x11, window, state.above, x11.netWmStateAbove);
        }
    } else {
        // An unmapped one says it in its property, which the manager reads as it maps it.
        Atom atoms[2];
        int count = 0;
        if (state.fullScreen) {
            atoms[count++] = x11.netWmStateFullscreen;
        }
        if (state.above) {
            atoms[count++] = x11.netWmStateAbove;
        }
        XChangeProperty(x11.display, window, x11.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms), count);
    }
    XFlush(x11.display);
}

void X11Backend::IconNative(uintptr_t native, const std::vector<uint32_t>& icons) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || native == 0) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    if (icons.empty()) {
        XDeleteProperty(x11.display, window, x11.netWmIcon);
        return;
    }
    // Format 32 travels as the client's longs.
    std::vector<unsigned long> data;
    try {
        data.assign(icons.begin(), icons.end());
    } catch (...) {
        return;
    }
    XChangeProperty(x11.display, window, x11.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(x11.display);
}

void X11Backend::DestroyNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    std::erase(x11.windows, window);
    std::erase(x11.focusAsked, window);
    std::erase(x11.mapping, window);
    std::erase(x11.mapped, window);
    std::erase_if(x11.subwindows, [window](const auto& sub) { return sub.second == window; });
    x11.framed.erase(window);
    x11.frameExtents.erase(window);
    x11.placing.erase(window);
    if (x11.focusPending == window) {
        x11.focusPending = 0;
    }
    if (x11.focusOnShow == window) {
        x11.focusOnShow = 0;
    }
    x11.known.erase(window);
    x11.asked.erase(window);
    x11.states.erase(window);
    XDestroyWindow(x11.display, window);
    XFlush(x11.display);
}

void X11Backend::PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || native == 0) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    const Geometry at{x, y, width, height};
    Geometry& known = x11.known[window];
    if (known == at) {
        return;
    }
    const bool sized = known.width != width || known.height != height;
    known = at;
    const auto state = x11.states.find(window);
    if (sized && state != x11.states.end() && (state->second.bits & kFixedSizeBit) != 0) {
        SetSizeHints(x11, window, at, true);
    }
    AskPlace(x11, window, at);
}

void X11Backend::MinimiseNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || native == 0) {
        return;
    }
    if (WindowManagerRuns(x11)) {
        XIconifyWindow(x11.display, static_cast<::Window>(native), x11.screen);
    } else {
        XUnmapWindow(x11.display, static_cast<::Window>(native));
    }
}

bool X11Backend::ScreenSizeOffered(int width, int height) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return false;
    }
    int event = 0;
    int error = 0;
    if (XRRQueryExtension(x11.display, &event, &error) == False) {
        return false;
    }
    int count = 0;
    const XRRScreenSize* sizes = XRRSizes(x11.display, x11.screen, &count);
    for (int i = 0; i < count; ++i) {
        if (sizes[i].width == width && sizes[i].height == height) {
            return true;
        }
    }
    return false;
}

bool X11Backend::SetScreenSize(int width, int height) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return false;
    }
    if (width == 0 && height == 0) {
        width = x11.startWidth;
        height = x11.startHeight;
    }
    int event = 0;
    int error = 0;
    if (XRRQueryExtension(x11.display, &event, &error) == False) {
        return false;
    }
    XRRScreenConfiguration* config = XRRGetScreenInfo(x11.display, x11.root);
    if (config == nullptr) {
        return false;
    }
    int count = 0;
    const XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    Rotation rotation = 0;
    const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    bool done = false;
    for (int i = 0; i < count && !done; ++i) {
        if (sizes[i].width == width && sizes[i].height == height) {
            done = i == current || XRRSetScreenConfig(x11.display, config, x11.root, i, rotation,
                                                      CurrentTime) == Success;
        }
    }
    XRRFreeScreenConfigInfo(config);
    XSync(x11.display, False);
    return done;
}

void X11Backend::ShowNative(uintptr_t native, bool show) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    const bool wasMapped =
        std::find(x11.mapped.begin(), x11.mapped.end(), window) != x11.mapped.end();
    if (show) {
        if (!wasMapped) {
            try {
                x11.mapped.push_back(window);
                x11.mapping.push_back(window);
                if (x11.focusOnShow == window) {
                    // Made active while hidden: it takes the focus as it becomes viewable.
                    x11.focusOnShow = 0;
                    x11.focusPending = window;
                }
            } catch (const std::bad_alloc&) {
                // It then takes the focus only when asked after it shows.
            }
        }
        if (!wasMapped) {
            // A user time of 0 asks the manager not to give the window the focus as it maps it
            // (EWMH _NET_WM_USER_TIME): one shown without activation leaves it where it is.
            const auto state = x11.states.find(window);
            if (state != x11.states.end() && (state->second.bits & kNoFocusOnShowBit) != 0) {
                const long never = 0;
                XChangeProperty(x11.display, window, x11.netWmUserTime, XA_CARDINAL, 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&never), 1);
            } else {
                XDeleteProperty(x11.display, window, x11.netWmUserTime);
            }
            // The manager reads the place the hints give as it takes the window on: the layer's
            // newest, though the window moved since the hints were set.
            SetSizeHints(x11, window, x11.known[window],
                         state != x11.states.end() && (state->second.bits & kFixedSizeBit) != 0);
            try {
                x11.placing.insert(window);
            } catch (const std::bad_alloc&) {
                // A manager's first place then reaches the layer as a move of its own.
            }
        }
        Trace("0x%lx maps", window);
        XMapWindow(x11.display, window);
    } else {
        std::erase(x11.mapped, window);
        std::erase(x11.mapping, window);
        x11.placing.erase(window);
        if (x11.focusPending == window) {
            x11.focusPending = 0;
        }
        Trace("0x%lx unmaps", window);
        XUnmapWindow(x11.display, window);
    }
}

void X11Backend::RaiseOnFocusNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || native == 0) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x11.display, &focus, &revert);
    if (focus == window) {
        XRaiseWindow(x11.display, window);
        x11.raiseOnFocus = 0;
    } else {
        x11.raiseOnFocus = window;
    }
}

void X11Backend::RaiseNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11)) {
        XRaiseWindow(x11.display, static_cast<::Window>(native));
    }
}

void X11Backend::TitleNative(uintptr_t native, const std::string& windows1252) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11) && native != 0) {
        // WM_NAME in Latin-1, X's string encoding, which Windows-1252 is but for 0x80-0x9F (a
        // '?' there), for managers of old; _NET_WM_NAME in UTF-8, every character as it is.
        const auto window = static_cast<::Window>(native);
        try {
            const std::string latin1 = ui::x11::Recode("ISO-8859-1", "WINDOWS-1252", windows1252);
            const std::string utf8 = ui::x11::Recode("UTF-8", "WINDOWS-1252", windows1252);
            XStoreName(x11.display, window, latin1.c_str());
            XChangeProperty(x11.display, window, x11.netWmName, x11.utf8String, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(utf8.data()),
                            static_cast<int>(utf8.size()));
        } catch (const std::bad_alloc&) {
            // The title stays as it was.
        }
        Trace("0x%lx title \"%.60s\"", static_cast<::Window>(native), windows1252.c_str());
    }
}

void X11Backend::Present(uintptr_t native, const uint8_t* pixels, int width, int height,
                         const RECT& area) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || pixels == nullptr) {
        return;
    }
    // The surface's rows (blue, green, red, filler) are the 32-bit ZPixmap of a 24-bit
    // TrueColor visual in the client's byte order, so the image points at them directly.
    Visual* visual = DefaultVisual(x11.display, x11.screen);
    XImage* image = XCreateImage(
        x11.display, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(const_cast<uint8_t*>(pixels)),
        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (image == nullptr) {
        return;
    }
    XPutImage(x11.display, static_cast<::Window>(native), DefaultGC(x11.display, x11.screen), image,
              area.left, area.top, area.left, area.top,
              static_cast<unsigned>(area.right - area.left),
              static_cast<unsigned>(area.bottom - area.top));
    image->data = nullptr; // The pixels stay the surface's.
    XDestroyImage(image);
}

void X11Backend::WarpPointer(int x, int y) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11)) {
        XWarpPointer(x11.display, None, x11.root, 0, 0, 0, 0, x, y);
        XFlush(x11.display);
    }
}

void X11Backend::SetPointer(uintptr_t cursorId, bool visible) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    ::Cursor cursor = x11.blank;
    if (visible) {
        auto it = x11.shapes.find(cursorId);
        if (it == x11.shapes.end()) {
            try {
                it = x11.shapes
                         .emplace(cursorId, XCreateFontCursor(x11.display, FontCursorFor(cursorId)))
                         .first;
            } catch (...) {
                return;
            }
        }
        cursor = it->second;
    }
    x11.shown = cursor;
    for (::Window window : x11.windows) {
        XDefineCursor(x11.display, window, cursor);
    }
}

int X11Backend::ConnectionFd() noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    return Usable(x11) ? ConnectionNumber(x11.display) : -1;
}

bool X11Backend::HasQueuedEvents() noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    return Usable(x11) && XEventsQueued(x11.display, QueuedAlready) > 0;
}

void X11Backend::Flush(bool wait) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    if (wait) {
        // Events that come with the round trip stay queued for ProcessEvents.
        XSync(x11.display, False);
    } else {
        XFlush(x11.display);
    }
}

void X11Backend::ProcessEvents() noexcept {
    X11& x11 = Get();
    while (true) {
        XEvent event{};
        {
            std::lock_guard lock(x11.mutex);
            if (!Usable(x11) || XPending(x11.display) == 0) {
                return;
            }
            XNextEvent(x11.display, &event);
            if (const Time time = EventTime(event); time != CurrentTime) {
                x11.lastTime = time;
            }
        }
        // The input goes to the window layer without the backend's mutex, which it may take.
        switch (event.type) {
        case MotionNotify:
            // Placed by the window the pointer is in, wherever the layer thought that was.
            x11.listener->PointerMoved(static_cast<uintptr_t>(event.xmotion.window),
                                       event.xmotion.x, event.xmotion.y,
                                       POINT{event.xmotion.x_root, event.xmotion.y_root});
            break;
        case ButtonPress:
        case ButtonRelease: {
            const auto native = static_cast<uintptr_t>(event.xbutton.window);
            const int x = event.xbutton.x;
            const int y = event.xbutton.y;
            const POINT root{event.xbutton.x_root, event.xbutton.y_root};
            const bool down = event.type == ButtonPress;
            switch (event.xbutton.button) {
            case Button1:
                x11.listener->PointerButton(native, x, y, root, MouseButton::kLeft, down);
                break;
            case Button2:
                x11.listener->PointerButton(native, x, y, root, MouseButton::kMiddle, down);
                break;
            case Button3:
                x11.listener->PointerButton(native, x, y, root, MouseButton::kRight, down);
                break;
            case Button4:
            case Button5:
                // The wheel: X presses and releases a button for each notch.
                if (down) {
                    x11.listener->PointerWheel(native, x, y, root,
                                               event.xbutton.button == Button4 ? WHEEL_DELTA
                                                                               : -WHEEL_DELTA);
                }
                break;
            default:
                break;
            }
            break;
        }
        case KeyPress:
        case KeyRelease: {
            char text[8] = {};
            KeySym symbol = NoSymbol;
            int length = 0;
            {
                std::lock_guard lock(x11.mutex);
                length = XLookupString(&event.xkey, text, sizeof(text), &symbol, nullptr);
            }
            const int key =
                VirtualKeyOf(symbol != NoSymbol ? XLookupKeysym(&event.xkey, 0) : NoSymbol);
            if (key == 0) {
                break;
            }
            // One Latin-1 byte is the Windows-1252 character (but for 0x80-0x9F, not given).
            const auto character = static_cast<uint8_t>(text[0]);
            const bool single = length == 1 && (character < 0x80 || character >= 0xA0);
            x11.listener->Key(key, event.type == KeyPress, single ? character : 0);
            break;
        }
        case Expose:
            HandleExpose(x11, event.xexpose);
            break;
        case MapNotify:
            HandleMapped(x11, event.xmap);
            ui::x11::HandleShown(x11, event.xmap.window, false);
            break;
        case VisibilityNotify:
            ui::x11::HandleShown(x11, event.xvisibility.window, true);
            break;
        case CreateNotify:
            HandleCreated(x11, event.xcreatewindow);
            break;
        case DestroyNotify: {
            std::lock_guard lock(x11.mutex);
            x11.subwindows.erase(event.xdestroywindow.window);
            break;
        }
        case ClientMessage:
            if (event.xclient.message_type == x11.protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == x11.deleteWindow) {
                x11.listener->Close(static_cast<uintptr_t>(event.xclient.window));
            } else {
                static_cast<void>(ui::x11::HandleDragDrop(x11, event));
            }
            break;
        case ConfigureNotify:
            HandleConfigure(x11, event.xconfigure);
            break;
        case ReparentNotify:
            HandleReparent(x11, event.xreparent);
            break;
        case PropertyNotify:
            if (event.xproperty.atom == x11.wmState) {
                HandleWmState(x11, event.xproperty);
            } else if (event.xproperty.atom == x11.netFrameExtents) {
                ui::x11::HandleFrameExtents(x11, event.xproperty);
            } else {
                static_cast<void>(ui::x11::HandleClipboard(x11, event));
            }
            break;
        case FocusIn:
            ui::x11::HandleFocusIn(x11, event.xfocus);
            break;
        case SelectionRequest:
        case SelectionClear:
            static_cast<void>(ui::x11::HandleClipboard(x11, event));
            break;
        default:
            break;
        }
    }
}

} // namespace ui::backend
