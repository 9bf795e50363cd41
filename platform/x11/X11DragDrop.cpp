// Files dropped by other programs of the X server (the XDND protocol, version 5, target side):
// every managed top-level window says it takes drops; while a drag passes over it, the window
// under the pointer, or its nearest ancestor with WS_EX_ACCEPTFILES, decides whether the drop is
// taken; a drop asks the source for its "text/uri-list", turns each local file URI into a name
// of the system and posts WM_DROPFILES, as a drop from the system's own shell does. The keys the
// user holds at the drop (Shift, Ctrl) are the server's, which the layer's key state takes over.
//
// Event thread only: the drag's state lives in this file and is touched by HandleDragDrop alone.

#include "platform/win/HexDigit.h"
#include "platform/win/Path.h"
#include "platform/x11/X11Backend.h"

// X11 comes after the layer's headers: its macros (None, Bool, Status, ...) must not reach them.
#include "platform/x11/X11Internal.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unistd.h>

namespace {

using ui::x11::X11;

// The protocol version this target speaks.
constexpr long kXdndVersion = 5;
// How long a source may take to hand the dropped names over.
constexpr std::chrono::milliseconds kTransferLimit{5000};
// The most bytes of names a drop may bring.
constexpr size_t kMaximumNames = 16u << 20;

struct Atoms {
    Atom aware = 0;
    Atom enter = 0;
    Atom position = 0;
    Atom status = 0;
    Atom leave = 0;
    Atom drop = 0;
    Atom finished = 0;
    Atom selection = 0;
    Atom typeList = 0;
    Atom actionCopy = 0;
    Atom uriList = 0;
};

// The drag that passes over one of the windows now.
struct Drag {
    ::Window source = 0;
    ::Window target = 0;
    bool offersFiles = false;
    bool accepted = false;
    int x = 0; // the pointer in the target's client area
    int y = 0;
};

Atoms g_atoms;
Drag g_drag;

// Sends a protocol message to the drag's source.
void SendToSource(X11& x11, Atom type, const long (&data)[5]) {
    std::lock_guard lock(x11.mutex);
    if (!ui::x11::Usable(x11)) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = g_drag.source;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    XSendEvent(x11.display, g_drag.source, False, NoEventMask, &event);
    XFlush(x11.display);
}

// Whether the source offers "text/uri-list": among the three types of its message, or in its
// XdndTypeList when it has more.
bool OffersFiles(X11& x11, const XClientMessageEvent& enter) {
    for (int i = 2; i < 5; ++i) {
        if (static_cast<Atom>(enter.data.l[i]) == g_atoms.uriList) {
            return true;
        }
    }
    if ((enter.data.l[1] & 1) == 0) {
        return false;
    }
    std::lock_guard lock(x11.mutex);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x11.display, static_cast<::Window>(enter.data.l[0]), g_atoms.typeList, 0,
                           1024, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
        const auto* types = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = types[i] == g_atoms.uriList;
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// The local path of a "file:" URI ("file:///a/b%20c", "file://localhost/a" or "file://<this
// host>/a"); false for another scheme or host, a bad escape or an escaped NUL.
bool LocalPathOf(std::string_view uri, std::string& path) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) {
        return false;
    }
    uri.remove_prefix(kScheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || host != name) {
            return false;
        }
    }
    uri.remove_prefix(slash);
    path.clear();
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        const int high = i + 2 < uri.size() ? HexDigitValue(uri[i + 1]) : -1;
        const int low = i + 2 < uri.size() ? HexDigitValue(uri[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return false;
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The names of the system for the URI list: one URI a line, lines of '#' comments skipped, a
// URI that names no local file or has no name in the system's code page left out with a line on
// stderr.
std::vector<std::string> NamesOf(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string path;
        std::string name;
        if (!LocalPathOf(line, path) || !WindowsPathOf(path.c_str(), name)) {
            std::fprintf(stderr, "vorpane: a dropped \"%.*s\" is not a local file; left out\n",
                         static_cast<int>(line.size()), line.data());
            continue;
        }
        names.push_back(std::move(name));
    }
    return names;
}

void OnEnter(X11& x11, const XClientMessageEvent& message) {
    g_drag = Drag{};
    g_drag.source = static_cast<::Window>(message.data.l[0]);
    g_drag.target = message.window;
    g_drag.offersFiles = (message.data.l[1] >> 24) >= 2 && OffersFiles(x11, message);
}

void OnPosition(X11& x11, const XClientMessageEvent& message) {
    if (g_drag.source != static_cast<::Window>(message.data.l[0])) {
        return;
    }
    const int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xFFFF);
    const int rootY = static_cast<int>(message.data.l[2] & 0xFFFF);
    {
        std::lock_guard lock(x11.mutex);
        ::Window child = 0;
        if (!ui::x11::Usable(x11) ||
            XTranslateCoordinates(x11.display, x11.root, message.window, rootX, rootY, &g_drag.x,
                                  &g_drag.y, &child) == 0) {
            return;
        }
    }
    POINT client{};
    g_drag.accepted =
        g_drag.offersFiles && x11.listener->DropTargetAt(static_cast<uintptr_t>(message.window),
                                                         g_drag.x, g_drag.y, client) != nullptr;
    // Accepted or not, every move is to be told again (no rectangle of silence).
    const long status[5] = {static_cast<long>(message.window), (g_drag.accepted ? 1L : 0L) | 2L, 0,
                            0, g_drag.accepted ? static_cast<long>(g_atoms.actionCopy) : 0L};
    SendToSource(x11, g_atoms.status, status);
}

// The held modifier keys as the server has them now.
void SyncModifiers(X11& x11) {
    unsigned mask = 0;
    if (ui::x11::ServerModifiers(x11, mask)) {
        x11.listener->Modifiers((mask & ShiftMask) != 0, (mask & ControlMask) != 0,
                                (mask & Mod1Mask) != 0, ui::KeySync::kHeldAndReleased);
    }
}

void OnDrop(X11& x11, const XClientMessageEvent& message) {
    if (g_drag.source != static_cast<::Window>(message.data.l[0])) {
        return;
    }
    bool taken = false;
    if (g_drag.accepted) {
        Atom type = None;
        std::vector<uint8_t> data;
        const auto time = static_cast<Time>(message.data.l[2]);
        if (ui::x11::ConvertSelection(x11, g_atoms.selection, g_atoms.uriList, time, type, data,
                                      kMaximumNames, kTransferLimit)) {
            try {
                const std::vector<std::string> names = NamesOf(
                    std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
                POINT client{};
                const HWND target = x11.listener->DropTargetAt(
                    static_cast<uintptr_t>(message.window), g_drag.x, g_drag.y, client);
                if (!names.empty() && target != nullptr) {
                    SyncModifiers(x11);
                    taken = x11.listener->Drop(target, names, client);
                }
            } catch (const std::bad_alloc&) {
                taken = false;
            }
        } else {
            std::fprintf(stderr, "vorpane: the program that dropped files did not hand their "
                                 "names over; nothing taken\n");
        }
    }
    const long finished[5] = {static_cast<long>(message.window), taken ? 1L : 0L,
                              taken ? static_cast<long>(g_atoms.actionCopy) : 0L, 0, 0};
    SendToSource(x11, g_atoms.finished, finished);
    g_drag = Drag{};
}

} // namespace

namespace ui::x11 {

void StartDragDrop(X11& x11) {
    auto intern = [&](const char* name) { return XInternAtom(x11.display, name, False); };
    g_atoms.aware = intern("XdndAware");
    g_atoms.enter = intern("XdndEnter");
    g_atoms.position = intern("XdndPosition");
    g_atoms.status = intern("XdndStatus");
    g_atoms.leave = intern("XdndLeave");
    g_atoms.drop = intern("XdndDrop");
    g_atoms.finished = intern("XdndFinished");
    g_atoms.selection = intern("XdndSelection");
    g_atoms.typeList = intern("XdndTypeList");
    g_atoms.actionCopy = intern("XdndActionCopy");
    g_atoms.uriList = intern("text/uri-list");
}

void MakeDropTarget(X11& x11, ::Window window) {
    const long version = kXdndVersion;
    XChangeProperty(x11.display, window, g_atoms.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
}

bool HandleDragDrop(X11& x11, const XEvent& event) {
    if (event.type != ClientMessage || event.xclient.format != 32) {
        return false;
    }
    const XClientMessageEvent& message = event.xclient;
    if (message.message_type == g_atoms.enter) {
        OnEnter(x11, message);
    } else if (message.message_type == g_atoms.position) {
        OnPosition(x11, message);
    } else if (message.message_type == g_atoms.drop) {
        OnDrop(x11, message);
    } else if (message.message_type == g_atoms.leave) {
        if (g_drag.source == static_cast<::Window>(message.data.l[0])) {
            g_drag = Drag{};
        }
    } else {
        return false;
    }
    return true;
}

} // namespace ui::x11
