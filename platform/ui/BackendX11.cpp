// The backends of the window layer, chosen in one place (Start): headless, where every call here
// does nothing, or X11 (VORPANE_UI=x11), where top-level client areas are X windows fed by
// XPutImage and the X server's events become input. X errors never end the program; a lost
// connection turns the backend off and the layer goes on headless.

#include "platform/ui/Input.h"
#include "platform/ui/InputInternal.h"
#include "platform/ui/UiBackend.h"

// X11 comes after the layer's headers: its macros (None, Bool, Status, ...) must not reach them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// The state of the one X connection. Start fills it, and the functions below lock the mutex around
// their Xlib calls.
struct X11 {
    std::mutex mutex; // Guards everything below but the flags.
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    ::Cursor blank = 0;
    // Font cursors already made, by system cursor id, so that SetPointer creates each shape once.
    std::unordered_map<uintptr_t, ::Cursor> shapes;
    // The live windows whose cursor SetPointer has to change.
    std::vector<::Window> windows;
    ::Cursor shown = 0;
    std::thread::id eventThread;
    // The flags are atomic because the I/O error handlers set them from inside an Xlib call, when
    // the calling thread already holds the mutex; locking there would deadlock.
    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};
};

X11& Get() {
    static auto* x11 = new X11; // Never destroyed: the layer outlives every static.
    return *x11;
}

// Replaces Xlib's default handler, which ends the process. It may not send requests to the server;
// XGetErrorText only looks up a text. Xlib ignores the result.
int IgnoreError(Display*, XErrorEvent* error) {
    char text[128] = {};
    XGetErrorText(error->display, error->error_code, text, sizeof(text));
    std::fprintf(stderr, "vorpane: X error %d (%s) on request %d, ignored\n", error->error_code,
                 text, error->request_code);
    return 0;
}

// Turns the backend off without closing the display: running becomes false, so Usable refuses
// later calls. Xlib would still exit after this returns, which is why Start also installs
// KeepRunning.
int NoteIoError(Display*) {
    X11& x11 = Get();
    x11.running = false;
    x11.failed = true;
    std::fprintf(stderr, "vorpane: the connection to the X server was lost; windows stay in the "
                         "process from now on\n");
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
    // Ids without a counterpart get the plain arrow, so SetPointer has a shape for whatever id it
    // is given.
    default:
        return XC_left_ptr;
    }
}

// The virtual key of an X key symbol; 0 for a key without one.
int VirtualKeyOf(KeySym symbol) {
    // Letter keys are named by their capital on Win32, so both cases give one key: XK_c is 2 past
    // XK_a and becomes 'A' + 2, which is 'C'.
    if (symbol >= XK_a && symbol <= XK_z) {
        return static_cast<int>('A' + (symbol - XK_a));
    }
    if (symbol >= XK_A && symbol <= XK_Z) {
        return static_cast<int>(symbol);
    }
    // For digits the key symbol, the ASCII code and the virtual key are the same number.
    if (symbol >= XK_0 && symbol <= XK_9) {
        return static_cast<int>(symbol);
    }
    // Both ranges are contiguous, so the offset carries over: XK_F5 is XK_F1 + 4 and gives VK_F5.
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
    // Several symbols may share a key: left and right modifiers fall together, and the shifted and
    // unshifted signs of a US key, such as semicolon and colon, give the same VK_OEM code.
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

// Whether the backend can be used now, with its mutex held by the caller.
bool Usable(X11& x11) {
    // The display stays set after a lost connection, so the flag has to be tested as well.
    return x11.running && x11.display != nullptr;
}

} // namespace

namespace ui::backend {

// Writes the screen size only when the display opens; otherwise the caller's values stay as they
// were. The calling thread becomes the event thread that IsEventThread compares with.
void Start(int& screenWidth, int& screenHeight) noexcept {
    const char* chosen = std::getenv("VORPANE_UI");
    if (chosen == nullptr || std::strcmp(chosen, "x11") != 0) {
        return;
    }
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    // Xlib wants this before its other calls, so it precedes XOpenDisplay.
    XInitThreads();
    x11.display = XOpenDisplay(nullptr);
    if (x11.display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "vorpane: VORPANE_UI=x11 but the X display \"%s\" cannot be opened; "
                     "windows stay in the process\n",
                     name != nullptr ? name : "");
        x11.failed = true;
        return;
    }
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(NoteIoError);
    // The two handlers above are process-wide, but the exit handler belongs to one display, so it
    // can only be set once the display is open.
    XSetIOErrorExitHandler(x11.display, KeepRunning, nullptr);
    x11.screen = DefaultScreen(x11.display);
    x11.root = RootWindow(x11.display, x11.screen);
    x11.deleteWindow = XInternAtom(x11.display, "WM_DELETE_WINDOW", False);
    x11.protocols = XInternAtom(x11.display, "WM_PROTOCOLS", False);
    // An empty cursor for ShowCursor's hidden pointer.
    static char empty[8] = {};
    // The same bitmap serves as shape and mask. A mask of zero bits draws no pixel, so the colour
    // does not matter, and the bitmap can be freed once the cursor exists.
    Pixmap bits = XCreateBitmapFromData(x11.display, x11.root, empty, 8, 8);
    XColor black{};
    x11.blank = XCreatePixmapCursor(x11.display, bits, bits, &black, &black, 0, 0);
    XFreePixmap(x11.display, bits);
    screenWidth = DisplayWidth(x11.display, x11.screen);
    screenHeight = DisplayHeight(x11.display, x11.screen);
    x11.eventThread = std::this_thread::get_id();
    // Set last: IsEventThread reads eventThread without the mutex, and does so only after it has
    // seen this flag true.
    x11.running = true;
}

bool IsX11() noexcept {
    return Get().running;
}

// Tells a failed start or a lost connection from headless by choice, where this stays false.
// Nothing here resets it.
bool X11Failed() noexcept {
    return Get().failed;
}

bool IsEventThread() noexcept {
    X11& x11 = Get();
    return x11.running && x11.eventThread == std::this_thread::get_id();
}

// Returns 0 when the backend is off. The position is in root coordinates, and the new window stays
// invisible until ShowNative maps it.
uintptr_t CreateNative(int x, int y, int width, int height) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return 0;
    }
    XSetWindowAttributes attributes{};
    // Without a background the server does not clear exposed areas first, which would flicker
    // before Present fills them.
    attributes.background_pixmap = None;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | ExposureMask | StructureNotifyMask;
    const ::Window window = XCreateWindow(
        x11.display, x11.root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (window == 0) {
        return 0;
    }
    Atom protocols[] = {x11.deleteWindow};
    // Asks the window manager to send a message when the user closes the window, instead of
    // cutting the connection. ProcessEvents turns that message into InjectClose.
    XSetWMProtocols(x11.display, window, protocols, 1);
    // Gives the window the shape chosen before it existed. Until the first SetPointer this is 0,
    // and the window inherits its parent's cursor.
    if (x11.shown != 0) {
        XDefineCursor(x11.display, window, x11.shown);
    }
    try {
        x11.windows.push_back(window);
    } catch (...) {
        // Only the pointer's shape is not set on this window later.
    }
    return static_cast<uintptr_t>(window);
}

// Takes the window off the list so that SetPointer no longer addresses it, and flushes so that it
// leaves the screen without waiting for the next request.
void DestroyNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    const auto window = static_cast<::Window>(native);
    std::erase(x11.windows, window);
    XDestroyWindow(x11.display, window);
    XFlush(x11.display);
}

// X wants a width and height of at least 1; it answers a zero with BadValue, which ends up in
// IgnoreError.
void PlaceNative(uintptr_t native, int x, int y, int width, int height) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11)) {
        XMoveResizeWindow(x11.display, static_cast<::Window>(native), x, y,
                          static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
}

// Xlib only buffers the request, so it takes effect after a flush. Once the window is visible, the
// server's Expose events ask for its content.
void ShowNative(uintptr_t native, bool show) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    if (show) {
        XMapWindow(x11.display, static_cast<::Window>(native));
    } else {
        XUnmapWindow(x11.display, static_cast<::Window>(native));
    }
}

void RaiseNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11)) {
        XRaiseWindow(x11.display, static_cast<::Window>(native));
    }
}

void FocusNative(uintptr_t native) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11)) {
        return;
    }
    // Only a mapped window takes the X focus; an unmapped one would raise BadMatch.
    XWindowAttributes attributes{};
    // This waits for the server's answer. IsViewable also demands that the ancestors are mapped; a
    // window unmapped between this check and the next call leads only to a reported X error.
    if (XGetWindowAttributes(x11.display, static_cast<::Window>(native), &attributes) != 0 &&
        attributes.map_state == IsViewable) {
        XSetInputFocus(x11.display, static_cast<::Window>(native), RevertToParent, CurrentTime);
    }
}

void TitleNative(uintptr_t native, const std::string& windows1252) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11) && native != 0) {
        // Windows-1252 is Latin-1, X's string encoding, but for 0x80-0x9F, which stay as bytes.
        XStoreName(x11.display, static_cast<::Window>(native), windows1252.c_str());
    }
}

// Sends one part of a surface to the same place in the window. The width and height describe the
// whole surface, while the right and bottom of the area are exclusive: {10, 20, 110, 70} sends 100
// by 50 pixels at (10, 20).
void Present(uintptr_t native, const uint8_t* pixels, int width, int height,
             const RECT& area) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (!Usable(x11) || pixels == nullptr) {
        return;
    }
    // The surface's rows (blue, green, red, filler) are the 32-bit ZPixmap of a 24-bit
    // TrueColor visual in the client's byte order, so the image points at them directly.
    Visual* visual = DefaultVisual(x11.display, x11.screen);
    // XCreateImage copies nothing. Rows are width * 4 bytes apart, so a surface with padding after
    // its rows would come out slanted.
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
    // XDestroyImage frees the data it finds in the image; with the pointer left in, it would free
    // the caller's surface.
    image->data = nullptr; // The pixels stay the surface's.
    XDestroyImage(image);
}

// Takes root coordinates. With None as the source window the move is unconditional, and the flush
// makes it happen at once.
void WarpPointer(int x, int y) noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    if (Usable(x11)) {
        XWarpPointer(x11.display, None, x11.root, 0, 0, 0, 0, x, y);
        XFlush(x11.display);
    }
}

// A hidden pointer uses the blank cursor and ignores the id. The choice is remembered in shown for
// windows made later. If a new shape cannot be stored, the previous pointer stays.
void SetPointer(uintptr_t cursorId, bool visible) noexcept {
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

// The descriptor to wait on for server traffic, or -1 when the backend is off. Events Xlib has
// already read no longer make it readable, so check HasQueuedEvents before waiting.
int ConnectionFd() noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    return Usable(x11) ? ConnectionNumber(x11.display) : -1;
}

// QueuedAlready counts what is in Xlib's queue, without reading from the connection or flushing.
bool HasQueuedEvents() noexcept {
    X11& x11 = Get();
    std::lock_guard lock(x11.mutex);
    return Usable(x11) && XEventsQueued(x11.display, QueuedAlready) > 0;
}

// Without wait the buffered requests are merely sent; with it the call returns after the server
// has handled them.
void Flush(bool wait) noexcept {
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

// Drains the queue, taking the mutex anew for each event, and stops when nothing is pending or the
// connection is gone.
void ProcessEvents() noexcept {
    X11& x11 = Get();
    while (true) {
        XEvent event{};
        {
            std::lock_guard lock(x11.mutex);
            // XPending flushes the output and reads what has arrived without blocking. The mutex
            // is held until XNextEvent, so the event counted here is still there and that call
            // does not wait.
            if (!Usable(x11) || XPending(x11.display) == 0) {
                return;
            }
            XNextEvent(x11.display, &event);
        }
        // The input goes to the window layer without the backend's mutex, which it may take.
        switch (event.type) {
        // Root coordinates are passed on without the event's window, so the position is relative
        // to the screen.
        case MotionNotify:
            InjectMouseMove(POINT{event.xmotion.x_root, event.xmotion.y_root});
            break;
        case ButtonPress:
        case ButtonRelease: {
            const POINT at{event.xbutton.x_root, event.xbutton.y_root};
            const bool down = event.type == ButtonPress;
            switch (event.xbutton.button) {
            case Button1:
                InjectMouseButton(MouseButton::kLeft, down, at);
                break;
            case Button2:
                InjectMouseButton(MouseButton::kMiddle, down, at);
                break;
            case Button3:
                InjectMouseButton(MouseButton::kRight, down, at);
                break;
            case Button4:
            case Button5:
                // The wheel: X presses and releases a button for each notch.
                if (down) {
                    // Button 4 is the wheel turned away from the user, positive on Win32: three
                    // notches give three calls with WHEEL_DELTA. The releases are skipped, or each
                    // notch would count twice.
                    InjectWheel(event.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA, at);
                }
                break;
            // Higher buttons, such as those of a horizontal wheel, are dropped.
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
                // Applies the modifiers: Shift+1 on a US keyboard gives the text "!". An arrow key
                // gives no text and a length of 0.
                length = XLookupString(&event.xkey, text, sizeof(text), &symbol, nullptr);
            }
            // Index 0 is the symbol without modifiers, so Shift+1 still gives the key '1' while
            // the text above holds the '!'.
            const int key =
                VirtualKeyOf(symbol != NoSymbol ? XLookupKeysym(&event.xkey, 0) : NoSymbol);
            if (key == 0) {
                break;
            }
            // One Latin-1 byte is the Windows-1252 character (but for 0x80-0x9F, not given).
            const auto character = static_cast<uint8_t>(text[0]);
            const bool single = length == 1 && (character < 0x80 || character >= 0xA0);
            InjectKey(key, event.type == KeyPress, single ? character : 0);
            break;
        }
        case Expose:
            // The count says how many Expose events of the same series follow. Waiting for 0 gives
            // one repaint per series instead of one per rectangle.
            if (event.xexpose.count == 0) {
                InjectExpose(static_cast<uintptr_t>(event.xexpose.window));
            }
            break;
        case ClientMessage:
            // The window stays open here; it goes when DestroyNative is called for it.
            if (static_cast<Atom>(event.xclient.data.l[0]) == x11.deleteWindow) {
                InjectClose(static_cast<uintptr_t>(event.xclient.window));
            }
            break;
        // StructureNotifyMask also brings events such as ConfigureNotify and MapNotify; they are
        // taken off the queue and dropped.
        default:
            break;
        }
    }
}

} // namespace ui::backend
