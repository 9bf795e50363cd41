// The process's clipboard as the X server's CLIPBOARD selection. A change of the clipboard
// takes the selection for the backend's helper window, which lives as long as the connection, so
// that what was copied stays available after the window it came from is gone. Other programs
// get a picture (CF_DIB) as "image/png" or "image/bmp" and text (CF_TEXT) as UTF-8 or Latin-1;
// data larger than one request travels in chunks (INCR). Reading another program's clipboard
// takes "image/png", "image/bmp" or "image/jpeg" as a picture and UTF-8 or Latin-1 as text.
//
// The serving side runs on the event thread (HandleClipboard); its conversions are made once per
// change of the clipboard and kept until the next.

#include "platform/gdi/ImageCodec.h"
#include "platform/x11/X11Backend.h"

// X11 comes after the layer's headers: its macros (None, Bool, Status, ...) must not reach them.
#include "platform/x11/X11Internal.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <new>
#include <string>

namespace {

using ui::x11::X11;

// Data larger than this travels in chunks of this size (a request of the core protocol holds
// up to 256 KiB).
constexpr size_t kChunk = 192 * 1024;
// How many transfers in chunks may wait for their requestors at once; the oldest goes first.
constexpr size_t kTransfersKept = 8;
// The most bytes taken from another program's clipboard.
constexpr size_t kMaximumFetch = size_t{256} << 20;
// How long another program may take to answer.
constexpr std::chrono::milliseconds kFetchLimit{3000};

struct Atoms {
    Atom clipboard = 0;
    Atom targets = 0;
    Atom timestamp = 0;
    Atom incr = 0;
    Atom png = 0;
    Atom bmp = 0;
    Atom xbmp = 0;
    Atom jpeg = 0;
    Atom utf8 = 0;
    Atom textUtf8 = 0;
    Atom text = 0;
    Atom atom = 0;
    Atom integer = 0;
};

// A transfer in chunks: the rest of `data` goes to the requestor's property each time it
// deletes the chunk before.
struct Transfer {
    ::Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::vector<uint8_t> data;
    size_t sent = 0;
};

// Guarded by the backend's mutex.
struct Served {
    Time since = CurrentTime; // when the selection was taken
    unsigned generation = 0;  // counts the changes of the clipboard
    unsigned converted = ~0u; // the generation `forms` hold
    std::map<Atom, std::vector<uint8_t>> forms;
    std::vector<Transfer> transfers;
};

Atoms g_atoms;
Served g_served;

// The clipboard's text (Windows-1252, up to its terminator).
bool ClipboardText(std::string& text) {
    std::vector<uint8_t> bytes;
    if (!ui::x11::Get().listener->ClipboardContents(ui::x11::kClipboardText, bytes)) {
        return false;
    }
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    text.assign(bytes.begin(), end);
    return true;
}

// Every form the clipboard's contents are served in, made from what it holds now.
std::map<Atom, std::vector<uint8_t>> MakeForms() {
    std::map<Atom, std::vector<uint8_t>> forms;
    std::vector<uint8_t> dib;
    if (ui::x11::Get().listener->ClipboardContents(ui::x11::kClipboardDib, dib)) {
        std::vector<uint8_t> file;
        if (ui::image::DibToBmpFile(dib.data(), dib.size(), file)) {
            forms[g_atoms.bmp] = file;
            forms[g_atoms.xbmp] = std::move(file);
        }
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> png;
        int width = 0;
        int height = 0;
        if (ui::image::DibPixels(dib.data(), dib.size(), width, height, pixels) &&
            ui::image::EncodePng(pixels.data(), width, height, png)) {
            forms[g_atoms.png] = std::move(png);
        }
    }
    std::string text;
    if (ClipboardText(text)) {
        const std::string utf8 = ui::x11::Recode("UTF-8", "WINDOWS-1252", text);
        const std::string latin1 = ui::x11::Recode("ISO-8859-1", "WINDOWS-1252", text);
        forms[g_atoms.utf8].assign(utf8.begin(), utf8.end());
        forms[g_atoms.textUtf8].assign(utf8.begin(), utf8.end());
        forms[g_atoms.text].assign(utf8.begin(), utf8.end());
        forms[XA_STRING].assign(latin1.begin(), latin1.end());
    }
    return forms;
}

void Notify(X11& x11, const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(x11.display, request.requestor, False, NoEventMask, &reply);
    XFlush(x11.display);
}

void Serve(X11& x11, const XSelectionRequestEvent& request) {
    // The forms are made outside the backend's mutex (the clipboard has a mutex of its own, and
    // a large picture takes a while); a change meanwhile makes them again next time.
    unsigned generation = 0;
    bool stale = false;
    {
        std::lock_guard lock(x11.mutex);
        generation = g_served.generation;
        stale = g_served.converted != generation;
    }
    if (stale) {
        std::map<Atom, std::vector<uint8_t>> forms;
        try {
            forms = MakeForms();
        } catch (const std::bad_alloc&) {
            forms.clear();
        }
        std::lock_guard lock(x11.mutex);
        if (g_served.generation == generation) {
            g_served.forms = std::move(forms);
            g_served.converted = generation;
        }
    }
    std::lock_guard lock(x11.mutex);
    if (!ui::x11::Usable(x11)) {
        return;
    }
    // An old requestor names no property: the target's name stands for it (ICCCM 2.2).
    const Atom property = request.property != None ? request.property : request.target;
    const bool owned = request.selection == g_atoms.clipboard && request.owner == x11.helper &&
                       XGetSelectionOwner(x11.display, g_atoms.clipboard) == x11.helper;
    if (!owned) {
        Notify(x11, request, None);
        return;
    }
    if (request.target == g_atoms.targets) {
        std::vector<Atom> targets{g_atoms.targets, g_atoms.timestamp};
        for (const auto& [form, bytes] : g_served.forms) {
            targets.push_back(form);
        }
        XChangeProperty(x11.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()),
                        static_cast<int>(targets.size()));
        Notify(x11, request, property);
        return;
    }
    if (request.target == g_atoms.timestamp) {
        const long since = static_cast<long>(g_served.since);
        XChangeProperty(x11.display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        Notify(x11, request, property);
        return;
    }
    const auto form = g_served.forms.find(request.target);
    if (form == g_served.forms.end()) {
        Notify(x11, request, None);
        return;
    }
    const std::vector<uint8_t>& data = form->second;
    if (data.size() <= kChunk) {
        XChangeProperty(x11.display, request.requestor, property, request.target, 8,
                        PropModeReplace, data.data(), static_cast<int>(data.size()));
        Notify(x11, request, property);
        return;
    }
    // In chunks: the size first, each chunk once the requestor deleted the one before.
    try {
        if (g_served.transfers.size() >= kTransfersKept) {
            g_served.transfers.erase(g_served.transfers.begin());
        }
        g_served.transfers.push_back(
            Transfer{request.requestor, property, request.target, data, 0});
    } catch (const std::bad_alloc&) {
        Notify(x11, request, None);
        return;
    }
    XSelectInput(x11.display, request.requestor, PropertyChangeMask);
    const long size = static_cast<long>(data.size());
    XChangeProperty(x11.display, request.requestor, property, g_atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    Notify(x11, request, property);
}

// A requestor deleted a property: the next chunk of its transfer, or the empty one that ends it.
void SendChunk(X11& x11, const XPropertyEvent& property) {
    std::lock_guard lock(x11.mutex);
    if (!ui::x11::Usable(x11) || property.state != PropertyDelete) {
        return;
    }
    auto transfer =
        std::find_if(g_served.transfers.begin(), g_served.transfers.end(), [&](const Transfer& t) {
            return t.requestor == property.window && t.property == property.atom;
        });
    if (transfer == g_served.transfers.end()) {
        return;
    }
    const size_t count = std::min(kChunk, transfer->data.size() - transfer->sent);
    XChangeProperty(x11.display, transfer->requestor, transfer->property, transfer->type, 8,
                    PropModeReplace, transfer->data.data() + transfer->sent,
                    static_cast<int>(count));
    transfer->sent += count;
    if (count == 0) {
        XSelectInput(x11.display, transfer->requestor, NoEventMask);
        g_served.transfers.erase(transfer);
    }
    XFlush(x11.display);
}

// The targets another program's clipboard offers; empty when it does not answer.
std::vector<Atom> ForeignTargets(X11& x11, Time time) {
    Atom type = None;
    std::vector<uint8_t> data;
    std::vector<Atom> targets;
    if (!ui::x11::ConvertSelection(x11, g_atoms.clipboard, g_atoms.targets, time, type, data,
                                   kMaximumFetch, kFetchLimit)) {
        return targets;
    }
    for (size_t at = 0; at + 4 <= data.size(); at += 4) {
        uint32_t value = 0;
        std::memcpy(&value, data.data() + at, 4);
        targets.push_back(static_cast<Atom>(value));
    }
    return targets;
}

// The first of `wanted` that the owner gives, converted by `take`; false when none.
template <class Take>
bool FetchFirst(X11& x11, Time time, const std::vector<Atom>& offered,
                std::initializer_list<Atom> wanted, Take&& take) {
    for (const Atom target : wanted) {
        if (std::find(offered.begin(), offered.end(), target) == offered.end()) {
            continue;
        }
        Atom type = None;
        std::vector<uint8_t> data;
        if (ui::x11::ConvertSelection(x11, g_atoms.clipboard, target, time, type, data,
                                      kMaximumFetch, kFetchLimit) &&
            take(target, data)) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace ui::x11 {

std::string Recode(const char* to, const char* from, std::string_view text) {
    std::string out;
    iconv_t convert = iconv_open(to, from);
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    std::string input(text);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* at = buffer;
        size_t room = sizeof buffer;
        const size_t done = iconv(convert, &in, &inLeft, &at, &room);
        out.append(buffer, static_cast<size_t>(at - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character without a form, or a broken sequence: one byte becomes '?'.
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(convert);
    return out;
}

void StartClipboard(X11& x11) {
    auto intern = [&](const char* name) { return XInternAtom(x11.display, name, False); };
    g_atoms.clipboard = intern("CLIPBOARD");
    g_atoms.targets = intern("TARGETS");
    g_atoms.timestamp = intern("TIMESTAMP");
    g_atoms.incr = intern("INCR");
    g_atoms.png = intern("image/png");
    g_atoms.bmp = intern("image/bmp");
    g_atoms.xbmp = intern("image/x-bmp");
    g_atoms.jpeg = intern("image/jpeg");
    g_atoms.utf8 = intern("UTF8_STRING");
    g_atoms.textUtf8 = intern("text/plain;charset=utf-8");
    g_atoms.text = intern("TEXT");
    g_atoms.atom = XA_ATOM;
    g_atoms.integer = XA_INTEGER;
}

bool HandleClipboard(X11& x11, const XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        Serve(x11, event.xselectionrequest);
        return true;
    case SelectionClear: {
        // Another program copied: the transfers still waiting end.
        std::lock_guard lock(x11.mutex);
        if (event.xselectionclear.selection == g_atoms.clipboard) {
            g_served.forms.clear();
            g_served.converted = ~0u;
        }
        return true;
    }
    case PropertyNotify:
        SendChunk(x11, event.xproperty);
        return true;
    default:
        return false;
    }
}

} // namespace ui::x11

namespace ui::backend {

void X11Backend::ClaimClipboard() noexcept {
    X11& x11 = ui::x11::Get();
    std::lock_guard lock(x11.mutex);
    if (!ui::x11::Usable(x11) || x11.helper == 0) {
        return;
    }
    ++g_served.generation;
    g_served.forms.clear();
    g_served.since = x11.lastTime;
    // The time of the last input may lie before another program took the selection, which
    // would make the server ignore the request: the server's own time is taken.
    XSetSelectionOwner(x11.display, g_atoms.clipboard, x11.helper, CurrentTime);
    XFlush(x11.display);
}

bool X11Backend::ClipboardIsForeign() noexcept {
    X11& x11 = ui::x11::Get();
    std::lock_guard lock(x11.mutex);
    if (!ui::x11::Usable(x11)) {
        return false;
    }
    const ::Window owner = XGetSelectionOwner(x11.display, g_atoms.clipboard);
    return owner != None && owner != x11.helper;
}

bool X11Backend::FetchClipboard(UINT format, std::vector<uint8_t>& data) noexcept {
    X11& x11 = ui::x11::Get();
    if (!ui::x11::IsEventThread()) {
        return false;
    }
    // The owner serves requests of any time since it took the selection.
    const Time time = CurrentTime;
    try {
        const std::vector<Atom> offered = ForeignTargets(x11, time);
        if (format == ui::x11::kClipboardDib) {
            return FetchFirst(
                x11, time, offered, {g_atoms.png, g_atoms.bmp, g_atoms.xbmp, g_atoms.jpeg},
                [&](Atom target, const std::vector<uint8_t>& bytes) {
                    return target == g_atoms.bmp || target == g_atoms.xbmp
                               ? ui::image::BmpFileToDib(bytes.data(), bytes.size(), data)
                               : ui::image::DecodeToDib(bytes.data(), bytes.size(), data);
                });
        }
        if (format == ui::x11::kClipboardText) {
            return FetchFirst(x11, time, offered, {g_atoms.utf8, g_atoms.textUtf8, XA_STRING},
                              [&](Atom target, const std::vector<uint8_t>& bytes) {
                                  const std::string_view text(
                                      reinterpret_cast<const char*>(bytes.data()), bytes.size());
                                  const std::string ansi = ui::x11::Recode(
                                      "WINDOWS-1252", target == XA_STRING ? "ISO-8859-1" : "UTF-8",
                                      text);
                                  data.assign(ansi.begin(), ansi.end());
                                  data.push_back(0);
                                  return true;
                              });
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return false;
}

} // namespace ui::backend
