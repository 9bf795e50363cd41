#pragma once

// Other programs of the X server, as far as the tests need them: a client that owns the
// CLIPBOARD selection and serves it (in chunks, INCR, when large), one that reads it, and a drag
// source of the XDND protocol that drops files. Each runs on a thread of its own with a
// connection of its own, so that the program under test answers it while the test's thread runs
// the program's messages. Every wait has a deadline, so that a peer that gets no answer ends
// and says so instead of hanging the case.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

/// How long a peer waits for the program under test.
inline constexpr std::chrono::seconds kPeerWait{20};

/// Waits on `display` for an event `wanted` takes, until `deadline`; false when none came.
inline bool NextEventUntil(Display* display, const std::function<bool(const XEvent&)>& wanted,
                           XEvent& event, std::chrono::steady_clock::time_point deadline,
                           const std::function<void(const XEvent&)>& other = {}) {
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (wanted(event)) {
                return true;
            }
            if (other) {
                other(event);
            }
        }
        pollfd news{ConnectionNumber(display), POLLIN, 0};
        static_cast<void>(poll(&news, 1, 50));
    }
    return false;
}

/// Answers one selection request with `data` of type `target` when it asks for `target`, the
/// list of `target` and TARGETS for TARGETS, and refuses anything else. Data over `chunk` bytes
/// go in chunks (INCR), each sent once the requestor deleted the one before.
inline void AnswerSelection(Display* display, const XSelectionRequestEvent& request, Atom target,
                            const std::vector<uint8_t>& data, size_t chunk = 1u << 20) {
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    if (request.target == targets) {
        const Atom offered[] = {targets, target};
        XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
    } else if (request.target == target && data.size() <= chunk) {
        XChangeProperty(display, request.requestor, request.property, target, 8, PropModeReplace,
                        data.data(), static_cast<int>(data.size()));
    } else if (request.target == target) {
        XSelectInput(display, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(data.size());
        XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
        const auto deadline = std::chrono::steady_clock::now() + kPeerWait;
        size_t sent = 0;
        bool last = false;
        while (!last) {
            XEvent event{};
            if (!NextEventUntil(
                    display,
                    [&](const XEvent& e) {
                        return e.type == PropertyNotify &&
                               e.xproperty.window == request.requestor &&
                               e.xproperty.atom == request.property &&
                               e.xproperty.state == PropertyDelete;
                    },
                    event, deadline)) {
                return;
            }
            const size_t count = std::min(chunk, data.size() - sent);
            XChangeProperty(display, request.requestor, request.property, target, 8,
                            PropModeReplace, data.data() + sent, static_cast<int>(count));
            XFlush(display);
            sent += count;
            last = count == 0;
        }
        return;
    } else {
        reply.xselection.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

/// Another program that copied data: it owns CLIPBOARD from its start and serves it until it
/// ends or loses the selection.
class ClipboardOwner {
public:
    ClipboardOwner(const char* target, std::vector<uint8_t> data, size_t chunk = 1u << 20)
        : m_data(std::move(data)), m_chunk(chunk) {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            return;
        }
        m_target = XInternAtom(m_display, target, False);
        m_window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        XSetSelectionOwner(m_display, clipboard, m_window, CurrentTime);
        XSync(m_display, False);
        m_owns = XGetSelectionOwner(m_display, clipboard) == m_window;
        m_thread = std::thread([this] { Serve(); });
    }
    ~ClipboardOwner() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    [[nodiscard]] bool Owns() const { return m_owns; }
    /// How many requests for the data were answered.
    [[nodiscard]] int Served() const { return m_served; }

private:
    void Serve() {
        while (!m_stop) {
            XEvent event{};
            const bool got = NextEventUntil(
                m_display, [](const XEvent& e) { return e.type == SelectionRequest; }, event,
                std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
            if (got) {
                AnswerSelection(m_display, event.xselectionrequest, m_target, m_data, m_chunk);
                m_served += event.xselectionrequest.target == m_target ? 1 : 0;
            }
        }
    }

    Display* m_display = nullptr;
    ::Window m_window = 0;
    Atom m_target = 0;
    std::vector<uint8_t> m_data;
    size_t m_chunk;
    bool m_owns = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_served{0};
    std::thread m_thread;
};

/// What another program reads of CLIPBOARD as `target`: the data (put together from chunks
/// after an INCR) and its type. Runs on the calling thread with a connection of its own.
struct ClipboardRead {
    bool answered = false;
    bool incremental = false;
    Atom type = 0;
    std::vector<uint8_t> data;
    std::vector<std::string> targets; // what TARGETS listed
};

inline ClipboardRead ReadClipboard(const char* target) {
    ClipboardRead read;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return read;
    }
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom property = XInternAtom(display, "TEST_READ", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const auto deadline = std::chrono::steady_clock::now() + kPeerWait;
    // Reads the property whole and deletes it.
    auto take = [&](std::vector<uint8_t>& out, Atom& type) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* bytes = nullptr;
        out.clear();
        if (XGetWindowProperty(display, window, property, 0, 1L << 28, True, AnyPropertyType, &type,
                               &format, &count, &after, &bytes) != Success) {
            return false;
        }
        if (bytes != nullptr) {
            const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            out.assign(bytes, bytes + count * unit);
            XFree(bytes);
        }
        return true;
    };
    auto convert = [&](Atom what, std::vector<uint8_t>& out, Atom& type) {
        XConvertSelection(display, clipboard, what, property, window, CurrentTime);
        XFlush(display);
        XEvent event{};
        if (!NextEventUntil(
                display, [](const XEvent& e) { return e.type == SelectionNotify; }, event,
                deadline) ||
            event.xselection.property == None || !take(out, type)) {
            return false;
        }
        if (type != incr) {
            return true;
        }
        read.incremental = true;
        std::vector<uint8_t> whole;
        while (true) {
            if (!NextEventUntil(
                    display,
                    [&](const XEvent& e) {
                        return e.type == PropertyNotify && e.xproperty.atom == property &&
                               e.xproperty.state == PropertyNewValue;
                    },
                    event, deadline)) {
                return false;
            }
            std::vector<uint8_t> chunk;
            if (!take(chunk, type)) {
                return false;
            }
            if (chunk.empty()) {
                out = std::move(whole);
                return true;
            }
            whole.insert(whole.end(), chunk.begin(), chunk.end());
        }
    };
    std::vector<uint8_t> list;
    Atom type = 0;
    if (convert(XInternAtom(display, "TARGETS", False), list, type)) {
        for (size_t at = 0; at + sizeof(long) <= list.size(); at += sizeof(long)) {
            long atom = 0;
            std::memcpy(&atom, list.data() + at, sizeof(long));
            char* name = XGetAtomName(display, static_cast<Atom>(atom));
            if (name != nullptr) {
                read.targets.emplace_back(name);
                XFree(name);
            }
        }
    }
    read.answered = convert(XInternAtom(display, target, False), read.data, read.type);
    XCloseDisplay(display);
    return read;
}

/// A drag of files from another program: over the target X window's point (root coordinates)
/// and dropped there, serving the files' URIs ("text/uri-list") when the target asks. `accepted`
/// and `finished` tell what the target answered.
struct DragResult {
    bool accepted = false; // the last XdndStatus took the drop
    bool finished = false; // XdndFinished came
    bool succeeded = false;
};

inline DragResult DragFiles(::Window target, int rootX, int rootY, const std::string& uriList) {
    DragResult result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return result;
    }
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const ::Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = atom("XdndSelection");
    const Atom uriType = atom("text/uri-list");
    XSetSelectionOwner(display, selection, source, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    };
    const std::vector<uint8_t> data(uriList.begin(), uriList.end());
    const auto deadline = std::chrono::steady_clock::now() + kPeerWait;
    auto serve = [&](const XEvent& e) {
        if (e.type == SelectionRequest) {
            AnswerSelection(display, e.xselectionrequest, uriType, data);
        }
    };
    send("XdndEnter", 5L << 24, static_cast<long>(uriType), 0, 0);
    send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    XEvent event{};
    if (NextEventUntil(
            display,
            [&](const XEvent& e) {
                return e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus");
            },
            event, deadline, serve)) {
        result.accepted = (event.xclient.data.l[1] & 1) != 0;
    }
    if (!result.accepted) {
        send("XdndLeave", 0, 0, 0, 0);
        XCloseDisplay(display);
        return result;
    }
    send("XdndDrop", 0, CurrentTime, 0, 0);
    if (NextEventUntil(
            display,
            [&](const XEvent& e) {
                return e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished");
            },
            event, deadline, serve)) {
        result.finished = true;
        result.succeeded = (event.xclient.data.l[1] & 1) != 0;
    }
    XCloseDisplay(display);
    return result;
}

} // namespace test_support
