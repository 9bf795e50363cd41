#pragma once

// The top-level windows an X server shows, as a program outside the one that made them sees
// them: their names and places, and a wait for the server's news (their pixels:
// XServerPng.h).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

namespace test_support {

/// A mapped top-level window: its id and place on the screen.
struct ServerWindow {
    ::Window id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The mapped children of the root window, bottom to top, as they stand at one moment.
inline std::vector<ServerWindow> MappedTopLevelWindows(Display* display) {
    std::vector<ServerWindow> shown;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // The server serves no other client between the list and the attributes: a window the
    // manager takes into its frame meanwhile would be listed as a child of the root with the
    // place and the map state it has in the frame.
    XGrabServer(display);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                shown.push_back(ServerWindow{children[i], attributes.x, attributes.y,
                                             attributes.width, attributes.height});
            }
        }
    }
    XUngrabServer(display);
    XFlush(display);
    if (children != nullptr) {
        XFree(children);
    }
    return shown;
}

/// The window's name (WM_NAME) as the server holds it; empty when it has none.
inline std::string ServerWindowName(Display* display, ::Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        text = name;
        XFree(name);
    }
    return text;
}

/// The mapped top-level window named `name` (with `prefix`, whose name starts with it); an id of
/// 0 when none is.
inline ServerWindow MappedWindowNamed(Display* display, const std::string& name,
                                      bool prefix = false) {
    for (const ServerWindow& window : MappedTopLevelWindows(display)) {
        const std::string shown = ServerWindowName(display, window.id);
        if (prefix ? shown.starts_with(name) : shown == name) {
            return window;
        }
    }
    return ServerWindow{};
}

/// The topmost mapped top-level window that `before` does not hold (a menu opens on top of
/// every window) and for which `accept` (when given) holds; an id of 0 when none.
inline ServerWindow NewTopWindow(Display* display, const std::vector<ServerWindow>& before,
                                 const std::function<bool(const ServerWindow&)>& accept = {}) {
    ServerWindow topmost;
    for (const ServerWindow& window : MappedTopLevelWindows(display)) {
        bool old = false;
        for (const ServerWindow& was : before) {
            old = old || was.id == window.id;
        }
        if (!old && (!accept || accept(window))) {
            topmost = window;
        }
    }
    return topmost;
}

/// The parent of `window`, with `top` set when that is the root window; 0 when the window is gone.
inline ::Window ParentOf(Display* display, ::Window window, bool& top) {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    if (children != nullptr) {
        XFree(children);
    }
    top = parent == root;
    return parent;
}

/// The window manager's frame round the client window `client` (its ancestor that is a child of
/// the root window; the client itself without a manager) with its place on the screen; an id of
/// 0 when the window is gone.
inline ServerWindow FrameOf(Display* display, ::Window client) {
    ::Window at = client;
    for (bool top = false; at != 0 && !top;) {
        const ::Window parent = ParentOf(display, at, top);
        if (parent == 0) {
            return ServerWindow{};
        }
        at = top ? at : parent;
    }
    XWindowAttributes attributes{};
    if (at == 0 || XGetWindowAttributes(display, at, &attributes) == 0) {
        return ServerWindow{};
    }
    return ServerWindow{at, attributes.x, attributes.y, attributes.width, attributes.height};
}

/// Whether the window of the server's keyboard focus is `client` or one of its children.
inline bool FocusWithin(Display* display, ::Window client) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    while (focus != 0 && focus != PointerRoot && focus != client) {
        bool top = false;
        const ::Window parent = ParentOf(display, focus, top);
        focus = top ? 0 : parent;
    }
    return focus == client;
}

/// Where the server's keyboard focus is, for a failure's message: the window and the name of the
/// nearest window up from it that has one.
inline std::string FocusDescription(Display* display) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == 0 || focus == PointerRoot) {
        return focus == 0 ? "the focus is on no window" : "the focus follows the pointer";
    }
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", focus);
    for (::Window at = focus; at != 0;) {
        const std::string name = ServerWindowName(display, at);
        if (!name.empty()) {
            return std::string("the focus is on ") + id + " in \"" + name + "\"";
        }
        bool top = false;
        const ::Window parent = ParentOf(display, at, top);
        at = top ? 0 : parent;
    }
    return std::string("the focus is on ") + id + ", in no named window";
}

/// Whether two areas of the screen overlap.
inline bool Overlap(const ServerWindow& a, const ServerWindow& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

/// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
inline void SendCloseRequest(Display* display, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

/// The mapped windows named `name` (with `prefix`, whose names start with it) anywhere below the
/// root window, as a window manager's frames hold their clients, with their places on the root
/// window, in the order the tree is walked.
inline std::vector<ServerWindow> ClientWindowsNamed(Display* display, const std::string& name,
                                                    bool prefix = false) {
    std::vector<ServerWindow> found;
    std::vector<::Window> pending{DefaultRootWindow(display)};
    while (!pending.empty()) {
        const ::Window at = pending.back();
        pending.pop_back();
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, at, &root, &parent, &children, &count) == 0) {
            continue;
        }
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            const std::string shown = ServerWindowName(display, children[i]);
            if (!shown.empty() && (prefix ? shown.starts_with(name) : shown == name)) {
                ServerWindow window{children[i], 0, 0, attributes.width, attributes.height};
                ::Window child = 0;
                XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0,
                                      &window.x, &window.y, &child);
                found.push_back(window);
                continue;
            }
            pending.push_back(children[i]);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

/// The first mapped window named `name` (with `prefix`, whose name starts with it) anywhere
/// below the root window (ClientWindowsNamed); an id of 0 when none is.
inline ServerWindow ClientWindowNamed(Display* display, const std::string& name,
                                      bool prefix = false) {
    const std::vector<ServerWindow> found = ClientWindowsNamed(display, name, prefix);
    return found.empty() ? ServerWindow{} : found.front();
}

/// The window `client` is transient for (WM_TRANSIENT_FOR); 0 when it names none.
inline ::Window TransientFor(Display* display, ::Window client) {
    ::Window owner = 0;
    return XGetTransientForHint(display, client, &owner) != 0 ? owner : 0;
}

/// The client window a manager's frame `frame` holds (the first window at or below it, breadth
/// first, that has a WM_STATE, as the manager sets on the windows it manages; else the first that
/// has a name); 0 when none does.
inline ::Window ClientOf(Display* display, ::Window frame) {
    const Atom state = XInternAtom(display, "WM_STATE", False);
    ::Window named = 0;
    std::vector<::Window> level{frame};
    while (!level.empty()) {
        std::vector<::Window> next;
        for (const ::Window at : level) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool managed =
                XGetWindowProperty(display, at, state, 0, 0, False, AnyPropertyType, &type, &format,
                                   &items, &after, &data) == Success &&
                type != None;
            if (data != nullptr) {
                XFree(data);
            }
            if (managed) {
                return at;
            }
            if (named == 0 && !ServerWindowName(display, at).empty()) {
                named = at;
            }
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, at, &root, &parent, &children, &count) != 0) {
                next.insert(next.end(), children, children + count);
                if (children != nullptr) {
                    XFree(children);
                }
            }
        }
        level = std::move(next);
    }
    return named;
}

/// Every mapped top-level window, bottom to top, one a line, for a failure's message: its id,
/// place and size, whether it is override-redirect, and the client it holds (ClientOf) with the
/// client's name, class (WM_CLASS), WM_TRANSIENT_FOR and size.
inline std::string DescribeTopLevelWindows(Display* display) {
    std::string text;
    char line[512];
    for (const ServerWindow& window : MappedTopLevelWindows(display)) {
        XWindowAttributes attributes{};
        const bool redirect = XGetWindowAttributes(display, window.id, &attributes) != 0 &&
                              attributes.override_redirect != False;
        std::snprintf(line, sizeof line, "0x%lx at %d,%d %dx%d%s", window.id, window.x, window.y,
                      window.width, window.height, redirect ? " override-redirect" : "");
        text += line;
        const ::Window client = ClientOf(display, window.id);
        if (client != 0) {
            XClassHint hint{};
            std::string kind;
            if (XGetClassHint(display, client, &hint) != 0) {
                kind = std::string(hint.res_name != nullptr ? hint.res_name : "") + "/" +
                       (hint.res_class != nullptr ? hint.res_class : "");
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            XWindowAttributes inside{};
            static_cast<void>(XGetWindowAttributes(display, client, &inside));
            std::snprintf(line, sizeof line, ": client 0x%lx \"%s\" class \"%s\" %dx%d", client,
                          ServerWindowName(display, client).c_str(), kind.c_str(), inside.width,
                          inside.height);
            text += line;
            const ::Window owner = TransientFor(display, client);
            if (owner != 0) {
                std::snprintf(line, sizeof line, " transient for 0x%lx", owner);
                text += line;
            }
        }
        text += "\n";
    }
    return text;
}

/// Waits until `done` holds, looking again at each event from the server (the events the test
/// selected) and at least every 50 ms; false when it does not hold within `limit`.
inline bool WaitForServer(Display* display, const std::function<bool()>& done,
                          std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    XSync(display, False);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        pollfd news{ConnectionNumber(display), POLLIN, 0};
        static_cast<void>(poll(&news, 1, 50));
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
        }
    }
    return true;
}

/// Waits for the mapped window named `name` (with `prefix`, whose name starts with it) anywhere
/// below the root window and, with it, for `ready` (when given) to hold; the window, or an id of 0
/// when they do not within `limit`.
inline ServerWindow WaitForClientWindow(Display* display, const std::string& name, bool prefix,
                                        std::chrono::seconds limit,
                                        const std::function<bool()>& ready = {}) {
    ServerWindow found;
    const bool shown = WaitForServer(
        display,
        [&] {
            found = ClientWindowNamed(display, name, prefix);
            return found.id != 0 && (!ready || ready());
        },
        limit);
    return shown ? found : ServerWindow{};
}

/// Waits for a top-level window that `before` does not hold for which `accept` (when given)
/// holds, the topmost of them (NewTopWindow); the window, or an id of 0 when none comes within
/// `limit`.
inline ServerWindow
WaitForNewTopWindow(Display* display, const std::vector<ServerWindow>& before,
                    std::chrono::seconds limit,
                    const std::function<bool(const ServerWindow&)>& accept = {}) {
    ServerWindow found;
    const bool shown = WaitForServer(
        display,
        [&] {
            found = NewTopWindow(display, before, accept);
            return found.id != 0;
        },
        limit);
    return shown ? found : ServerWindow{};
}

} // namespace test_support
