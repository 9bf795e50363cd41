/*
 * Keeps the life and record of windows: class registration, creation, destruction, default message
 * handling, and the calls that read or change a window's place, style, text and relations. A
 * window is a record in the handle table, reached by its handle under the mutex of the shared
 * state. Code that runs window procedures or hooks first copies what it needs out of the record,
 * leaves the mutex, sends, and then looks the handle up again, because a handler may have
 * destroyed the window. Creation puts the record in the table before the first message;
 * destruction frees it after WM_NCDESTROY.
 */
#include "platform/user/Window.h"

#include "platform/gdi/GdiDraw.h"
#include "platform/user/BackendInternal.h"
#include "platform/user/ClientWatch.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/UserHooks.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

using ui::State;
using ui::Window;

namespace {

constexpr auto kWindowKind = static_cast<uint8_t>(ui::HandleKind::kWindow);

// The smallest size a window with a sizing frame may have, and where new top-level windows with
// CW_USEDEFAULT go (one step further down and right for each).
constexpr POINT kMinTrackSize{112, 27};
constexpr int kDefaultStep = 26;

// Compares lengths first and then folds only the letters a to z, so "Button" equals "BUTTON" ('u'
// is 117, less 32 gives 85, 'U'), while bytes outside that range must match exactly. `b` must be a
// real string, since it goes straight to strlen; FindClass therefore sorts out atoms before
// calling here.
bool SameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// The class named `name` (an atom made by MAKEINTATOM is also taken). The mutex is held.
const ui::WindowClass* FindClass(State& state, LPCSTR name) {
    // A value below 0x10000 is an atom and is compared as a number, never followed as a pointer.
    // The result points into a record held by unique_ptr, so it stays good when the class list
    // grows; windows keep such a pointer in `windowClass`.
    const auto value = reinterpret_cast<uintptr_t>(name);
    for (const auto& windowClass : state.classes) {
        if (value < 0x10000 ? windowClass->atom == value : SameName(windowClass->name, name)) {
            return windowClass.get();
        }
    }
    return nullptr;
}

// Fills a MINMAXINFO with the screen's defaults.
MINMAXINFO DefaultMinMax(const Window& window) {
    // The left inset serves both axes, because the top one also covers the caption. With a 4 pixel
    // side frame on a 1024 by 768 screen, the maximised size is 1032 by 776 at (-4, -4), and
    // tracking may reach 1036 by 780.
    const RECT insets = ui::FrameInsets(window.style, window.exStyle);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // As Win32: maximised, the frame lies just outside the screen; tracking reaches a little
    // beyond it.
    MINMAXINFO info{};
    info.ptMaxSize = POINT{width + 2 * insets.left, height + 2 * insets.left};
    info.ptMaxPosition = POINT{-insets.left, -insets.left};
    info.ptMinTrackSize = kMinTrackSize;
    info.ptMaxTrackSize = POINT{width + 12, height + 12};
    return info;
}

// The tracking sizes the window answers to WM_GETMINMAXINFO, asked with `info` (the defaults),
// kept in its record for what the window manager is asked to hold it to.
MINMAXINFO AskTrackingSizes(HWND handle, MINMAXINFO info) {
    // Sent without the mutex, since the window's procedure runs here and may change `info` in
    // place. The record is looked up only afterwards: if the handler destroyed the window nothing
    // is stored, and the caller still gets the sizes that were answered.
    ui::Send(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    ui::WithWindow(handle, false, [&](State&, Window& window) {
        window.minTrack = info.ptMinTrackSize;
        window.maxTrack = info.ptMaxTrackSize;
        return true;
    });
    return info;
}

// `size` held between the tracking sizes `least` and `most` (`least` where they cross).
int TrackedSize(int size, LONG least, LONG most) {
    // std::clamp requires its lower bound not to exceed the upper one, so the upper bound is
    // raised to `least` first. With 112 and 1036 a size of 50 becomes 112; with the crossed bounds
    // 200 and 100 each size becomes 200.
    return std::clamp(size, static_cast<int>(least),
                      std::max(static_cast<int>(least), static_cast<int>(most)));
}

// Removes the window from its parent's list or the top-level list. The mutex is held.
void Unlink(State& state, Window& window) {
    // The list is chosen by `window.parent` as it stands, so a caller that moves a window must
    // unlink it before storing the new parent, as SetParent does. When the parent's record is
    // already gone there is no list left to edit.
    std::vector<HWND>* list = &state.topLevels;
    if (window.parent != nullptr) {
        Window* parent = ui::Find(state, window.parent);
        if (parent == nullptr) {
            return;
        }
        list = &parent->children;
    }
    list->erase(std::remove(list->begin(), list->end(), window.handle), list->end());
}

// Takes a window whose WM_NCDESTROY has run out of the table and frees what it holds. The mutex
// is held.
void FreeWindow(State& state, Window* window) {
    // The handle is copied out because the record is deleted at the end while the handle is still
    // needed on the way. Timers, posted messages and input that name the window are dropped from
    // its queue, and the queue's focus, active, capture and click slots are cleared, so nothing
    // later is delivered to a handle without a window.
    const HWND handle = window->handle;
    if (window->queue != nullptr) {
        ui::ThreadQueue& queue = *window->queue;
        auto& timers = queue.timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [&](const ui::Timer& t) { return t.window == handle; }),
                     timers.end());
        auto& posted = queue.posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [&](const MSG& m) { return m.hwnd == handle; }),
                     posted.end());
        auto& input = queue.input;
        input.erase(
            std::remove_if(input.begin(), input.end(),
                           [&](const ui::InputMessage& m) { return m.message.hwnd == handle; }),
            input.end());
        for (HWND* held : {&queue.focus, &queue.active, &queue.capture, &queue.clickWindow}) {
            if (*held == handle) {
                *held = nullptr;
            }
        }
    }
    if (state.locked == handle) {
        state.locked = nullptr;
    }
    // Unlinking needs the record's parent, and the contexts and native window hang on the record,
    // so all of these go first. The handle leaves the table before the delete, so that no lookup
    // can reach a freed record.
    Unlink(state, *window);
    ui::DropContexts(*window);
    if (window->native != 0) {
        ui::backend::DestroyNative(window->native);
    }
    state.handles.Remove(handle, kWindowKind);
    ui::ReleaseTemporaryObject(window->temporary);
    delete window;
}

// WM_DESTROY to the window and then to its children, parents first.
void SendDestroy(HWND handle) {
    // The children are read after the message, so those the handler destroyed or added are
    // accounted for. They are copied because each further WM_DESTROY may change the list, and the
    // mutex cannot be held while procedures run.
    ui::Send(handle, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    if (!ui::WithWindow(handle, false, [&](State&, const Window& window) {
            children = window.children;
            return true;
        })) {
        return;
    }
    for (HWND child : children) {
        SendDestroy(child);
    }
}

// WM_NCDESTROY to the children first, then to the window, each freed after its message.
void SendNcDestroy(HWND handle) {
    // Marking the window here matters for the children: DestroyWindow marks only the window it was
    // called for, and a handler that calls it on a child already being taken down must get the
    // early TRUE instead of starting a second teardown.
    std::vector<HWND> children;
    if (!ui::WithWindow(handle, false, [&](State&, Window& window) {
            children = window.children;
            window.destroying = true;
            return true;
        })) {
        return;
    }
    for (HWND child : children) {
        SendNcDestroy(child);
    }
    // The record is still in the table during WM_NCDESTROY, so the handler can read the window's
    // user data and extra bytes one last time. The window is then looked up afresh before it is
    // freed, in case the handler already caused it to go.
    ui::NotifyDestroyed(handle);
    ui::Send(handle, WM_NCDESTROY, 0, 0);
    ui::WithWindow(handle, false, [](State& state, Window& window) {
        FreeWindow(state, &window);
        return true;
    });
}

// The answer of WM_NCHITTEST for a screen point, from the frame model. The mutex is held.
LRESULT HitFrame(State& state, const Window& window, POINT screen) {
    // Works in coordinates relative to the window's outer corner and goes from the inside out:
    // client area, scroll bars, sizing edges, caption, and what is left is plain border. The order
    // counts, since each test relies on the earlier ones having returned. The square where two
    // scroll bars meet belongs to neither and ends as HTBORDER.
    const POINT origin = ui::WindowOrigin(state, window);
    const int x = screen.x - origin.x;
    const int y = screen.y - origin.y;
    const int width = ui::Width(window.rect);
    const int height = ui::Height(window.rect);
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return HTNOWHERE;
    }
    const RECT client = ui::ClientInWindow(window);
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) {
        return HTCLIENT;
    }
    const RECT insets = ui::FrameInsets(window.style, window.exStyle);
    if ((window.style & WS_VSCROLL) != 0 && x >= client.right && x < width - insets.right &&
        y >= client.top && y < client.bottom) {
        return HTVSCROLL;
    }
    if ((window.style & WS_HSCROLL) != 0 && y >= client.bottom && y < height - insets.bottom &&
        x >= client.left && x < client.right) {
        return HTHSCROLL;
    }
    const int edge = insets.left;
    if ((window.style & WS_THICKFRAME) != 0 && (window.style & WS_MINIMIZE) == 0) {
        // Corners reach along the sides as far as a caption button is wide.
        const int corner = GetSystemMetrics(SM_CXSIZE);
        const bool left = x < edge;
        const bool right = x >= width - edge;
        const bool top = y < edge;
        const bool bottom = y >= height - edge;
        // A point must lie on an edge before the corner reach is considered. With a 4 pixel edge,
        // an 18 pixel button and a width of 200, (10, 2) is on the top edge and within 18 of the
        // left side, so it gives HTTOPLEFT; (100, 2) gives HTTOP, and (2, 10) on the left edge
        // gives HTTOPLEFT again.
        if (top || bottom || left || right) {
            const bool nearLeft = x < corner;
            const bool nearRight = x >= width - corner;
            const bool nearTop = y < corner;
            const bool nearBottom = y >= height - corner;
            if (top) {
                return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
            }
            if (bottom) {
                return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
            }
            if (left) {
                return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
            }
            return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
        }
    }
    // WS_CAPTION is two bits, one of them WS_BORDER, so the whole mask is compared; a bare
    // non-zero test would take a window with just a border for one with a caption. With a system
    // menu, one button's width at the left is the menu and one at the right the close button.
    if ((window.style & WS_CAPTION) == WS_CAPTION && y >= edge && y < insets.top) {
        const int button = GetSystemMetrics(SM_CXSIZE);
        if ((window.style & WS_SYSMENU) != 0) {
            if (x < edge + button) {
                return HTSYSMENU;
            }
            if (x >= width - edge - button) {
                return HTCLOSE;
            }
        }
        return HTCAPTION;
    }
    return HTBORDER;
}

// Draws a child's frame on its parent's surface: a border line, sunken client edges and the
// scroll bars' space.
void PaintFrame(HWND handle) {
    // Copies style and geometry out of the record and draws after the mutex is released, which the
    // scroll bar hook requires. For a top-level window the lookup answers false and nothing is
    // drawn.
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT whole{};
    RECT client{};
    if (!ui::WithWindow(handle, false, [&](State&, const Window& window) {
            if (window.parent == nullptr) {
                return false;
            }
            style = window.style;
            exStyle = window.exStyle;
            whole = RECT{0, 0, ui::Width(window.rect), ui::Height(window.rect)};
            client = ui::ClientInWindow(window);
            return true;
        })) {
        return;
    }
    HDC dc = GetWindowDC(handle);
    if (dc == nullptr) {
        return;
    }
    // LineTo leaves out its end point, and the two paths are laid so that each pixel of the ring
    // is drawn once. In a 10 by 10 rectangle the first path covers the left column and top row, 19
    // pixels, and the second the remaining 17 of the right column and bottom row, 36 in all. The
    // rectangle then shrinks by one on each side, so the next ring nests inside.
    auto frame = [&](RECT& r, COLORREF topLeft, COLORREF bottomRight) {
        HPEN light = CreatePen(PS_SOLID, 0, topLeft);
        HPEN dark = CreatePen(PS_SOLID, 0, bottomRight);
        HGDIOBJ previous = SelectObject(dc, light);
        MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        LineTo(dc, r.left, r.top);
        LineTo(dc, r.right, r.top);
        SelectObject(dc, dark);
        MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
        LineTo(dc, r.right - 1, r.bottom - 1);
        LineTo(dc, r.left, r.bottom - 1);
        // The pens must be out of the context before they are deleted, since GDI does not delete
        // an object that is still selected.
        SelectObject(dc, previous);
        DeleteObject(light);
        DeleteObject(dark);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    };
    RECT r = whole;
    // WS_CAPTION contains the WS_BORDER bit, so windows with a caption are ruled out here;
    // otherwise they would get the thin line as well.
    if ((style & WS_BORDER) != 0 && (style & WS_CAPTION) != WS_CAPTION) {
        const COLORREF line = GetSysColor(COLOR_WINDOWFRAME);
        frame(r, line, line);
    }
    if ((exStyle & WS_EX_CLIENTEDGE) != 0) {
        frame(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        frame(r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
    if ((exStyle & WS_EX_STATICEDGE) != 0) {
        frame(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    if ((style & (WS_VSCROLL | WS_HSCROLL)) != 0) {
        // By now `r` has shrunk by one pixel per ring drawn, so it is the inside of the frame that
        // the hook expects as its `inner` rectangle.
        ui::PaintScrollBars(handle, dc, client, r);
    }
    ReleaseDC(handle, dc);
}

} // namespace

namespace {

// Kept per thread, so that a window created by another thread between SetCreationHook and the
// intended CreateWindowExA cannot use up the hook.
thread_local ui::CreationHook t_creationHook = nullptr;
thread_local void* t_creationData = nullptr;

} // namespace

namespace ui {

void SetCreationHook(CreationHook hook, void* data) noexcept {
    t_creationHook = hook;
    t_creationData = data;
}

} // namespace ui

// Refuses a class without a name or procedure, one with negative extra sizes, and a name already
// taken in any letter case. Allocation failures are caught and turned into a last error, because
// an exception leaving a noexcept function would end the process.
ATOM RegisterClassA(const WNDCLASSA* windowClass) noexcept {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || windowClass->cbClsExtra < 0 ||
        windowClass->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    if (FindClass(state, windowClass->lpszClassName) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    try {
        auto made = std::make_unique<ui::WindowClass>();
        made->name = windowClass->lpszClassName;
        // A menu name below 0x10000 is a resource number in pointer form, not an address, and must
        // not be read as a string.
        if (windowClass->lpszMenuName != nullptr &&
            reinterpret_cast<uintptr_t>(windowClass->lpszMenuName) >= 0x10000) {
            made->menuName = windowClass->lpszMenuName;
        }
        // The registration is copied, but the caller's string pointers are cleared, as they may
        // not outlive the call. GetClassInfoA fills them in from the record's own copies.
        made->registration = *windowClass;
        made->registration.lpszClassName = nullptr;
        made->registration.lpszMenuName = nullptr;
        // Atoms of registered classes start where Win32's do.
        made->atom = static_cast<ATOM>(0xC000 + state.classes.size());
        state.classes.push_back(std::move(made));
        return state.classes.back()->atom;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

// The instance is not used in the lookup. A null `windowClass` makes the call a mere test of
// existence. The name pointers handed out lead into the class record itself, so the caller must
// neither free nor change them.
BOOL GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* windowClass) noexcept {
    ui::EnsureSystemClasses();
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const ui::WindowClass* found = name != nullptr ? FindClass(state, name) : nullptr;
    if (found == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (windowClass != nullptr) {
        *windowClass = found->registration;
        windowClass->lpszClassName = found->name.c_str();
        windowClass->lpszMenuName = found->menuName.empty() ? nullptr : found->menuName.c_str();
    }
    return TRUE;
}

// Runs in two parts. Under the mutex it finds the class, checks parent or owner, fills the record,
// enters it in the handle table and its sibling list, and sets up contexts and the native window.
// Without the mutex it then runs the creation hook and sends WM_GETMINMAXINFO (where sizes are
// tracked), WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, notifies the parent and shows the window.
// The handle is therefore valid before the first message, and any handler may end the window
// early.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) noexcept {
    ui::EnsureSystemClasses();
    HWND handle = nullptr;
    CREATESTRUCTA create{};
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        const ui::WindowClass* windowClass =
            className != nullptr ? FindClass(state, className) : nullptr;
        if (windowClass == nullptr) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        const bool child = (style & WS_CHILD) != 0;
        HWND owner = nullptr;
        if (child) {
            if (parent == nullptr || parent == state.desktop) {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            if (ui::FindOwn(state, parent) == nullptr) {
                return nullptr;
            }
        } else if (parent != nullptr && parent != state.desktop) {
            Window* ownerWindow = ui::Find(state, parent);
            if (ownerWindow == nullptr) {
                return nullptr;
            }
            // Any window may be passed as the owner, but ownership is kept between top-level
            // windows: naming a button makes the window that contains it the owner. GetAncestor
            // relies on this when it climbs from owner to owner without looking at parents.
            const Window& ownerTop = ui::TopLevelOf(state, *ownerWindow);
            owner = ownerTop.handle;
            // An owned window stays above its owner: one owned by a topmost window is topmost.
            if ((ownerTop.exStyle & WS_EX_TOPMOST) != 0) {
                exStyle |= WS_EX_TOPMOST;
            }
        }
        ui::ThreadQueue* queue = ui::CurrentQueue(state);
        if (queue == nullptr) {
            return nullptr;
        }
        try {
            auto window = std::make_unique<Window>();
            window->windowClass = windowClass;
            window->procedure = windowClass->registration.lpfnWndProc;
            // The window starts hidden whatever the caller asked; ShowWindow at the end makes it
            // visible once creation has succeeded. The CREATESTRUCTA still carries the caller's
            // style with WS_VISIBLE in it.
            window->style = style & ~WS_VISIBLE;
            window->exStyle = exStyle;
            window->parent = child ? parent : nullptr;
            window->owner = owner;
            // For a child the menu argument is its identifier, the number that GetDlgItem looks
            // for.
            window->id = child ? reinterpret_cast<UINT_PTR>(menu) : 0;
            window->extra.assign(static_cast<size_t>(windowClass->registration.cbWndExtra), 0);
            // The record shares ownership of the queue. `at` throws when the table has no entry
            // for the thread, which is why out_of_range is caught below.
            window->queue = state.queues.at(queue->threadId);
            if (!child) {
                // Default places step down the screen; default sizes take three quarters of it.
                static int placed = 0;
                // With the step of 26 the places run 26, 52 and so on up to 208, and the ninth
                // window starts at 26 again. A default x also replaces whatever y was given. The
                // counter serves all threads and is guarded by the mutex held here.
                if (x == CW_USEDEFAULT) {
                    x = kDefaultStep * (placed % 8 + 1);
                    y = x;
                    ++placed;
                }
                if (width == CW_USEDEFAULT) {
                    // A default width likewise decides the height: on a 1024 by 768 screen the
                    // window becomes 768 by 576.
                    width = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
                    height = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
                }
            } else {
                x = x == CW_USEDEFAULT ? 0 : x;
                y = y == CW_USEDEFAULT ? 0 : y;
                width = width == CW_USEDEFAULT ? 0 : width;
                height = height == CW_USEDEFAULT ? 0 : height;
            }
            // Negative sizes count as zero, so the rectangle is never inside out.
            window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
            window->restore = window->rect;
            window->frameDirty = window->parent != nullptr;
            // Only top-level windows get a surface. Children draw on the one of the top-level
            // window above them, which is why contexts are always refreshed from that window.
            if (!child) {
                window->surface = std::make_unique<gdi::Bitmap>();
                window->surface->surface = true;
                window->surface->stock = true;
            }
            handle = static_cast<HWND>(state.handles.Insert(window.get(), kWindowKind));
            if (handle == nullptr) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            window->handle = handle;
            // Until this point the unique_ptr frees the record on failure; from here on only
            // FreeWindow may delete it, as it also takes the handle out of the table.
            Window& made = *window.release(); // The table owns it from here on.
            // The front of a list is the top of the stacking order, which GetTopWindow, GetWindow
            // and ChildWindowFromPoint rely on.
            if (child) {
                ui::Find(state, parent)
                    ->children.insert(ui::Find(state, parent)->children.begin(), handle);
            } else {
                // New top-level windows go above the others of their kind.
                auto at = state.topLevels.begin();
                // With the list T1, T2, A, where the first two are topmost, an ordinary window
                // goes in before A and a topmost one before T1. The lookup is not tested for null
                // because FreeWindow unlinks a window before its handle leaves the table.
                if ((exStyle & WS_EX_TOPMOST) == 0) {
                    while (at != state.topLevels.end() &&
                           (ui::Find(state, *at)->exStyle & WS_EX_TOPMOST) != 0) {
                        ++at;
                    }
                }
                state.topLevels.insert(at, handle);
            }
            // The GDI table's mutex is taken while the window layer's is held. Code that needs
            // both must keep this order, or two threads could block each other.
            if ((windowClass->registration.style & CS_OWNDC) != 0) {
                gdi::Table& table = gdi::GetTable();
                std::lock_guard gdiLock(table.mutex);
                ui::Window& top = ui::TopLevelOf(state, made);
                HDC own = gdi::AddDc(table, top.surface.get());
                if (own != nullptr) {
                    gdi::FindDc(table, own)->window = handle;
                    made.dcs.push_back(ui::DcRecord{own, ui::DcKind::kOwn, {}});
                }
            }
            Window& top = ui::TopLevelOf(state, made);
            if (!ui::RefreshContexts(state, top)) {
                // The surface cannot be made: the window goes before anyone heard of it.
                FreeWindow(state, &made);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            if (!child && ui::backend::IsX11() && ui::backend::IsEventThread()) {
                const POINT origin = ui::ClientOrigin(state, made);
                const RECT client = ui::ClientInWindow(made);
                // The native window covers only the client area, leaving the frame to the window
                // manager. X11 rejects windows of zero width or height, hence the minimum of one
                // pixel.
                made.native =
                    ui::backend::CreateNative(origin.x, origin.y, std::max(1, ui::Width(client)),
                                              std::max(1, ui::Height(client)));
                if (windowName != nullptr) {
                    ui::backend::TitleNative(made.native, windowName);
                }
                // Menus, drop-down lists and tips (captionless tool or topmost pop-ups) pass the
                // window manager by; the rest are its clients, kept above their owner.
                const bool popup = (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION &&
                                   (style & WS_THICKFRAME) == 0 &&
                                   (exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) != 0;
                const Window* owner = made.owner != nullptr ? ui::Find(state, made.owner) : nullptr;
                ui::backend::DescribeNative(made.native,
                                            popup ? ui::backend::NativeKind::kPopup
                                                  : ui::backend::NativeKind::kManaged,
                                            owner != nullptr ? owner->native : 0);
            }
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        } catch (const std::out_of_range&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Position and size are those after the default values were resolved, and the extended
        // style includes a WS_EX_TOPMOST taken over from the owner. The name and class pointers
        // are the caller's own, so handlers may use them only during the message.
        create.lpCreateParams = parameter;
        create.hInstance = instance;
        create.hMenu = menu;
        create.hwndParent = parent;
        create.x = x;
        create.y = y;
        create.cx = width;
        create.cy = height;
        create.style = static_cast<LONG>(style);
        create.lpszName = windowName;
        create.lpszClass = className;
        create.dwExStyle = exStyle;
    }
    // The slot is emptied before the hook is called, so a window that the hook itself creates does
    // not run it again.
    if (t_creationHook != nullptr) {
        const ui::CreationHook hook = std::exchange(t_creationHook, nullptr);
        hook(handle, std::exchange(t_creationData, nullptr));
    }
    // A window with a sizing frame, or an overlapped one, is held to its tracking sizes.
    if ((style & WS_THICKFRAME) != 0 || (style & (WS_POPUP | WS_CHILD)) == 0) {
        MINMAXINFO info{};
        // Asked before WM_NCCREATE, as Win32 does, so a window procedure must expect
        // WM_GETMINMAXINFO before it has set up its own data.
        ui::WithWindow(handle, false, [&](State&, const Window& window) {
            info = DefaultMinMax(window);
            return true;
        });
        info = AskTrackingSizes(handle, info);
        const int cx = TrackedSize(create.cx, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
        const int cy = TrackedSize(create.cy, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
        if (cx != create.cx || cy != create.cy) {
            ui::WithWindow(handle, false, [&](State& state, Window& window) {
                window.rect.right = window.rect.left + cx;
                window.rect.bottom = window.rect.top + cy;
                window.restore = window.rect;
                ui::RefreshContexts(state, ui::TopLevelOf(state, window));
                return true;
            });
        }
    }
    // A refusal by either creation message goes through DestroyWindow, so the window still
    // receives its destroy messages and everything entered so far is undone.
    if (ui::Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == FALSE) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (ui::Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    RECT client{};
    POINT at{};
    // The geometry is read only now because the creation handlers may have moved or resized the
    // window. If they destroyed it, the lookup fails and creation returns null.
    if (!ui::WithWindow(handle, false, [&](State&, const Window& window) {
            client = ui::ClientInWindow(window);
            at = POINT{window.rect.left + client.left, window.rect.top + client.top};
            return true;
        })) {
        return nullptr;
    }
    ui::NotifyResized(handle, ui::Width(client), ui::Height(client));
    ui::Send(
        handle, WM_SIZE, SIZE_RESTORED,
        MAKELPARAM(static_cast<WORD>(ui::Width(client)), static_cast<WORD>(ui::Height(client))));
    ui::Send(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    if ((style & WS_CHILD) != 0 && (exStyle & WS_EX_NOPARENTNOTIFY) == 0 && IsWindow(handle)) {
        ui::Send(parent, WM_PARENTNOTIFY,
                 MAKEWPARAM(WM_CREATE, static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu))),
                 reinterpret_cast<LPARAM>(handle));
    }
    if ((style & WS_VISIBLE) != 0 && IsWindow(handle)) {
        ShowWindow(handle, SW_SHOW);
    }
    // The size, move, notification and show messages ran foreign code once more, so the handle is
    // returned only if it still names a window.
    return IsWindow(handle) ? handle : nullptr;
}

namespace ui {

HWND NextActiveWindow(HWND leaving) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const Window* window = FindOwn(state, leaving);
    if (window == nullptr) {
        return nullptr;
    }
    // The window active before (the one that had the focus), else the owner, else the topmost.
    const std::shared_ptr<ThreadQueue> queue = window->queue;
    std::vector<HWND> order;
    try {
        if (queue != nullptr) {
            order.assign(queue->activated.rbegin(), queue->activated.rend());
        }
        if (window->owner != nullptr) {
            order.push_back(window->owner);
        }
        order.insert(order.end(), state.topLevels.begin(), state.topLevels.end());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Entries may be repeated or name windows that are gone; the lookup and the tests deal with
    // both. Only another visible, enabled top-level window of the same queue qualifies, and one
    // owned by the leaving window does not, since it goes down together with it.
    for (HWND top : order) {
        const Window* other = Find(state, top);
        // Menus, drop-down lists and tips (captionless tool or topmost pop-ups) never activate.
        const bool passing = other != nullptr && (other->style & WS_POPUP) != 0 &&
                             (other->style & WS_CAPTION) != WS_CAPTION &&
                             (other->exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) != 0;
        if (other != nullptr && other->handle != leaving && !other->destroying &&
            other->parent == nullptr && IsVisibleChain(state, *other) &&
            (other->style & WS_DISABLED) == 0 && !passing && other->queue == queue &&
            other->owner != leaving) {
            return other->handle;
        }
    }
    return nullptr;
}

// Gives the window that last had the focus in `top`, provided it still exists, still lies inside
// `top` and is visible. A single disabled window on the way up from it, even a container, sends
// the focus to `top` itself, since input could not reach it.
HWND FocusOnActivation(HWND top) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const Window* window = FindOwn(state, top);
    const Window* last = window != nullptr && window->lastFocus != nullptr
                             ? Find(state, window->lastFocus)
                             : nullptr;
    if (last == nullptr || last->destroying || !IsSelfOrAncestor(state, *last, top) ||
        !IsVisibleChain(state, *last)) {
        return top;
    }
    for (const Window* w = last; w != nullptr;
         w = w->parent != nullptr ? Find(state, w->parent) : nullptr) {
        if ((w->style & WS_DISABLED) != 0) {
            return top;
        }
    }
    return last->handle;
}

} // namespace ui

// Takes a window down in a fixed order: owned windows, notice to the parent, hiding, focus,
// capture and activation, then the two destroy passes. The mutex is held only while the facts are
// collected, because each later step can run window procedures.
BOOL DestroyWindow(HWND handle) noexcept {
    HWND parent = nullptr;
    bool notify = false;
    UINT_PTR id = 0;
    bool visible = false;
    std::vector<HWND> owned;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        Window* window = ui::FindOwn(state, handle);
        if (window == nullptr) {
            return FALSE;
        }
        // A handler that calls DestroyWindow again for the same window, say from WM_DESTROY, gets
        // TRUE here and the teardown already under way goes on.
        if (window->destroying) {
            return TRUE;
        }
        window->destroying = true;
        parent = window->parent;
        notify = parent != nullptr && (window->exStyle & WS_EX_NOPARENTNOTIFY) == 0;
        id = window->id;
        visible = (window->style & WS_VISIBLE) != 0;
        if (window->parent == nullptr) {
            // Collected first and destroyed later, because each DestroyWindow takes entries out of
            // the very list walked here.
            for (HWND top : state.topLevels) {
                const Window* other = ui::Find(state, top);
                if (other != nullptr && other->owner == handle) {
                    owned.push_back(top);
                }
            }
        }
    }
    for (HWND window : owned) {
        DestroyWindow(window);
    }
    if (notify) {
        ui::Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(id)),
                 reinterpret_cast<LPARAM>(handle));
    }
    if (visible) {
        SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    // The focus, capture and activation leave the window and its children.
    HWND focus = GetFocus();
    HWND capture = GetCapture();
    // A child hands the focus to its parent; for a top-level window `parent` is null and the focus
    // is simply given up.
    if (focus != nullptr && (focus == handle || IsChild(handle, focus))) {
        SetFocus(parent);
    }
    if (capture != nullptr && (capture == handle || IsChild(handle, capture))) {
        ReleaseCapture();
    }
    // Must come before the window is freed: NextActiveWindow looks up the leaving window to learn
    // its queue and owner.
    if (GetActiveWindow() == handle) {
        SetActiveWindow(ui::NextActiveWindow(handle));
    }
    // The first pass goes through the whole tree before the second frees anything, so during
    // WM_DESTROY a parent can still read its children.
    SendDestroy(handle);
    SendNcDestroy(handle);
    return TRUE;
}

// Calls the procedure directly. A subclass uses it to pass messages on to the procedure that
// SetWindowLongPtrA returned when it was replaced.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) noexcept {
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

// The answer for what a window procedure does not handle itself. Several messages are produced
// only here, so a procedure that keeps WM_WINDOWPOSCHANGED to itself gets no WM_MOVE or WM_SIZE
// from it, and one that keeps WM_NCCREATE must store its title on its own.
LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (create != nullptr && create->lpszName != nullptr) {
            // Calls itself rather than sending, so the text is stored without the window's own
            // procedure seeing a WM_SETTEXT during creation.
            DefWindowProcA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(create->lpszName));
        }
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
            ui::TrackScrollBar(handle, static_cast<LRESULT>(wParam),
                               POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = nullptr;
        if (!ui::WithWindow(handle, false, [&](State&, const Window& window) {
                if (window.windowClass == nullptr) {
                    return false;
                }
                brush = window.windowClass->registration.hbrBackground;
                return true;
            })) {
            return 0;
        }
        // Zero tells the sender that the background was not erased, so a class without a brush has
        // to paint it in WM_PAINT.
        if (brush == nullptr) {
            return 0;
        }
        // A small value names a system colour plus one.
        const auto value = reinterpret_cast<uintptr_t>(brush);
        // For example, COLOR_WINDOW is 5, so a class registered with 6 gets the brush of colour 5.
        // Larger values are real brush handles and are used as they are.
        if (value <= COLOR_MENUBAR + 1) {
            brush = GetSysColorBrush(static_cast<int>(value) - 1);
        }
        RECT client{};
        GetClientRect(handle, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // The empty pair still has a purpose: BeginPaint validates the update region, without
        // which WM_PAINT would keep coming back.
        if (BeginPaint(handle, &paint) != nullptr) {
            EndPaint(handle, &paint);
        }
        return 0;
    }
    case WM_NCPAINT:
        PaintFrame(handle);
        return 0;
    case WM_NCHITTEST: {
        return ui::WithWindow(
            handle, LRESULT{HTNOWHERE}, [&](State& state, const Window& window) -> LRESULT {
                // The macros read each half as a signed 16-bit number, which screen points left of
                // or above the origin need: 0xFFFE means -2, not 65534.
                return HitFrame(state, window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            });
    }
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char*>(lParam);
        return ui::WithWindow(handle, LRESULT{FALSE}, [&](State&, Window& window) -> LRESULT {
            try {
                // Null counts as empty text. The exception is caught inside the lambda, as it must
                // not leave this noexcept function.
                window.text = text != nullptr ? text : "";
            } catch (const std::bad_alloc&) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return FALSE;
            }
            if (window.native != 0) {
                ui::backend::TitleNative(window.native, window.text);
            }
            return TRUE;
        });
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0) {
            return 0;
        }
        // `wParam` is the buffer size including the terminator: "Hello" with a size of 4 yields
        // "Hel" and returns 3. The starting value of -1 tells a missing window apart from an empty
        // text, so that the buffer can still be terminated.
        const LRESULT copied =
            ui::WithWindow(handle, LRESULT{-1}, [&](State&, const Window& window) {
                const size_t length = std::min(window.text.size(), static_cast<size_t>(wParam - 1));
                std::memcpy(buffer, window.text.data(), length);
                buffer[length] = '\0';
                return static_cast<LRESULT>(length);
            });
        if (copied < 0) {
            buffer[0] = '\0';
            return 0;
        }
        return copied;
    }
    case WM_GETTEXTLENGTH: {
        return ui::WithWindow(handle, LRESULT{0}, [](State&, const Window& window) {
            return static_cast<LRESULT>(window.text.size());
        });
    }
    case WM_WINDOWPOSCHANGING: {
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        DWORD style = 0;
        MINMAXINFO info{};
        if (position == nullptr ||
            !ui::WithWindow(handle, false, [&](State&, const Window& window) {
                style = window.style;
                info = DefaultMinMax(window);
                return true;
            })) {
            return 0;
        }
        // The sender reads the structure back, so the size is corrected in place. It is left alone
        // when it is not being changed, or while the window is minimised or maximised, when the
        // tracking sizes do not apply.
        if ((position->flags & SWP_NOSIZE) == 0 &&
            ((style & WS_THICKFRAME) != 0 || (style & (WS_POPUP | WS_CHILD)) == 0) &&
            (style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0) {
            info = AskTrackingSizes(handle, info);
            position->cx = TrackedSize(position->cx, info.ptMinTrackSize.x, info.ptMaxTrackSize.x);
            position->cy = TrackedSize(position->cy, info.ptMinTrackSize.y, info.ptMaxTrackSize.y);
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (position == nullptr) {
            return 0;
        }
        RECT client{};
        POINT at{};
        DWORD style = 0;
        if (!ui::WithWindow(handle, false, [&](State&, const Window& window) {
                client = ui::ClientInWindow(window);
                at = POINT{window.rect.left + client.left, window.rect.top + client.top};
                style = window.style;
                return true;
            })) {
            return 0;
        }
        constexpr UINT kNoClientMove = 0x1000;
        constexpr UINT kNoClientSize = 0x0800;
        // Each flag says that the client area did not move or did not change size, and suppresses
        // the matching message. Position and size were copied beforehand, so a WM_MOVE handler
        // that resizes the window does not alter the values sent below.
        if ((position->flags & kNoClientMove) == 0) {
            ui::Send(handle, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
        }
        if ((position->flags & kNoClientSize) == 0) {
            const WPARAM kind = (style & WS_MINIMIZE) != 0   ? SIZE_MINIMIZED
                                : (style & WS_MAXIMIZE) != 0 ? SIZE_MAXIMIZED
                                                             : SIZE_RESTORED;
            ui::NotifyResized(handle, ui::Width(client), ui::Height(client));
            ui::Send(handle, WM_SIZE, kind,
                     MAKELPARAM(static_cast<WORD>(ui::Width(client)),
                                static_cast<WORD>(ui::Height(client))));
        }
        return 0;
    }
    case WM_ACTIVATE:
        // The focus goes back where it was in the window when it was last active.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(handle)) {
            SetFocus(ui::FocusOnActivation(handle));
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // GetParent answers with the owner for a top-level window, so WS_CHILD is tested first;
        // the wheel then climbs from child to parent and stops at the top-level window instead of
        // crossing to its owner.
        HWND parent =
            (GetWindowLongPtrA(handle, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(handle) : nullptr;
        return parent != nullptr ? ui::Send(parent, message, wParam, lParam) : 0;
    }
    case WM_SETCURSOR: {
        // A child's parent may set the cursor first.
        HWND parent =
            (GetWindowLongPtrA(handle, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(handle) : nullptr;
        if (parent != nullptr && ui::Send(parent, WM_SETCURSOR, wParam, lParam) != FALSE) {
            return TRUE;
        }
        if (LOWORD(static_cast<uintptr_t>(lParam)) != HTCLIENT) {
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return FALSE;
        }
        HCURSOR cursor = nullptr;
        ui::WithWindow(handle, false, [&](State&, const Window& window) {
            if (window.windowClass != nullptr) {
                cursor = window.windowClass->registration.hCursor;
            }
            return true;
        });
        if (cursor != nullptr) {
            SetCursor(cursor);
            return TRUE;
        }
        return FALSE;
    }
    case WM_MOUSEACTIVATE: {
        HWND parent =
            (GetWindowLongPtrA(handle, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(handle) : nullptr;
        if (parent != nullptr) {
            const LRESULT answer = ui::Send(parent, message, wParam, lParam);
            // A non-zero answer from the parent settles the matter; zero leaves the decision to
            // this window, which lets itself be activated.
            if (answer != 0) {
                return answer;
            }
        }
        return 1; // MA_ACTIVATE
    }
    case WM_NCACTIVATE:
        return TRUE;
    case WM_SETICON:
    case WM_GETICON: {
        return ui::WithWindow(handle, LRESULT{0}, [&](State& state, Window& window) -> LRESULT {
            // A reference to the slot, so that WM_SETICON writes through it. Any kind other than
            // ICON_SMALL means the big icon, and both messages return what the slot held before.
            HICON& icon = wParam == ICON_SMALL ? window.smallIcon : window.bigIcon;
            const HICON previous = icon;
            if (message == WM_SETICON) {
                icon = reinterpret_cast<HICON>(lParam);
                if (window.native != 0) {
                    // The window manager shows the icons as the server has them.
                    std::vector<uint32_t> icons;
                    try {
                        // Both icons are passed on together each time, even though only one has
                        // changed.
                        ui::AppendIconPixels(state, window.bigIcon, icons);
                        ui::AppendIconPixels(state, window.smallIcon, icons);
                        ui::backend::IconNative(window.native, icons);
                    } catch (const std::bad_alloc&) {
                        // The server keeps the icons it had.
                    }
                }
            }
            return reinterpret_cast<LRESULT>(previous);
        });
    }
    case WM_SYSKEYDOWN:
        // VK_F1 + 3 is F4, and bit 29 of `lParam` says that Alt is held. WM_CLOSE is posted to the
        // top-level window, so the window is not destroyed while this key message is still being
        // handled.
        if (wParam == VK_F1 + 3 && (lParam & (1 << 29)) != 0) {
            PostMessageA(GetAncestor(handle, GA_ROOT), WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        auto* dc = reinterpret_cast<HDC>(wParam);
        // Edit and list boxes take the window colours, the other controls those of a button face.
        // The returned brush matches the background colour set on the context, so text and
        // surroundings blend.
        const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    default:
        return 0;
    }
}

BOOL IsWindow(HWND handle) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return state.handles.Find(handle, kWindowKind) != nullptr ? TRUE : FALSE;
}

HWND GetDesktopWindow() noexcept {
    return ui::GetState().desktop;
}

HWND GetParent(HWND handle) noexcept {
    return ui::WithWindow(handle, HWND{}, [](State&, const Window& window) {
        return window.parent != nullptr ? window.parent : window.owner;
    });
}

// Moves a child below another parent and returns the old one. Top-level windows and a null parent
// are refused, as is a new parent that is the window itself or lies inside it, which would close
// the tree into a ring.
HWND SetParent(HWND handle, HWND parent) noexcept {
    return ui::WithOwnWindow<HWND>(handle, nullptr, [&](State& state, Window& window) -> HWND {
        Window* newParent = parent != nullptr ? ui::FindOwn(state, parent) : nullptr;
        if (parent != nullptr && newParent == nullptr) {
            return nullptr;
        }
        if (window.parent == nullptr || newParent == nullptr ||
            ui::IsSelfOrAncestor(state, *newParent, handle)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const HWND old = window.parent;
        Window* oldParent = ui::Find(state, old);
        // The old top-level window has to be found before `parent` changes. The area left behind
        // is invalidated in the old parent, while `rect` still refers to it, and afterwards the
        // contexts under both top-level windows are refreshed.
        Window& oldTop = ui::TopLevelOf(state, window);
        if (oldParent != nullptr) {
            ui::InvalidateLocked(state, *oldParent, &window.rect, RDW_INVALIDATE | RDW_ERASE);
        }
        Unlink(state, window);
        window.parent = parent;
        try {
            newParent->children.insert(newParent->children.begin(), handle);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        ui::RefreshContexts(state, oldTop);
        ui::RefreshContexts(state, ui::TopLevelOf(state, window));
        ui::InvalidateLocked(state, window, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        return old;
    });
}

HWND GetWindow(HWND handle, UINT relation) noexcept {
    return ui::WithWindow<HWND>(handle, nullptr, [&](State& state, const Window& window) -> HWND {
        if (relation == GW_OWNER) {
            return window.owner;
        }
        if (relation == GW_CHILD) {
            return window.children.empty() ? nullptr : window.children.front();
        }
        const std::vector<HWND>* list = &state.topLevels;
        if (window.parent != nullptr) {
            const Window* parent = ui::Find(state, window.parent);
            if (parent == nullptr) {
                return nullptr;
            }
            list = &parent->children;
        }
        // The owner and the first child need no sibling list and were answered above. If the
        // handle is not in its list, `at` is the end, and next and previous both answer null
        // rather than step outside the list.
        const auto at = std::find(list->begin(), list->end(), handle);
        switch (relation) {
        case GW_HWNDFIRST:
            return list->empty() ? nullptr : list->front();
        case GW_HWNDLAST:
            return list->empty() ? nullptr : list->back();
        case GW_HWNDNEXT:
            return at == list->end() || at + 1 == list->end() ? nullptr : *(at + 1);
        case GW_HWNDPREV:
            return at == list->begin() || at == list->end() ? nullptr : *(at - 1);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    });
}

HWND GetTopWindow(HWND handle) noexcept {
    if (handle == nullptr) {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        return state.topLevels.empty() ? nullptr : state.topLevels.front();
    }
    return GetWindow(handle, GW_CHILD);
}

HWND GetAncestor(HWND handle, UINT flags) noexcept {
    return ui::WithWindow<HWND>(handle, nullptr, [&](State& state, Window& window) -> HWND {
        switch (flags) {
        case GA_PARENT:
            // The desktop stands in as the parent of a top-level window here, whereas GetParent
            // gives the owner or null.
            return window.parent != nullptr ? window.parent : state.desktop;
        case GA_ROOT:
            return ui::TopLevelOf(state, window).handle;
        case GA_ROOTOWNER: {
            Window* top = &ui::TopLevelOf(state, window);
            // A dialog owned by another dialog that the main window owns leads to the main window.
            // An owner that no longer exists ends the climb at the last window found.
            while (top->owner != nullptr) {
                Window* owner = ui::Find(state, top->owner);
                if (owner == nullptr) {
                    break;
                }
                top = owner;
            }
            return top->handle;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    });
}

BOOL IsChild(HWND parent, HWND child) noexcept {
    return ui::WithWindow(child, FALSE, [parent](State& state, const Window& window) -> BOOL {
        // The search starts at the parent, so a window is not its own child; from there any depth
        // counts, not only direct children.
        if (window.parent == nullptr) {
            return FALSE;
        }
        const Window* above = ui::Find(state, window.parent);
        return above != nullptr && ui::IsSelfOrAncestor(state, *above, parent) ? TRUE : FALSE;
    });
}

HWND GetDlgItem(HWND handle, int id) noexcept {
    return ui::WithWindow(handle, HWND{}, [id](State& state, const Window& window) {
        // Looks at direct children only and, where an identifier is used twice, returns the one
        // nearest the top. Narrowing to int lets an identifier of -1 match although it is stored
        // as a wide unsigned value.
        for (HWND child : window.children) {
            const Window* found = ui::Find(state, child);
            if (found != nullptr && static_cast<int>(found->id) == id) {
                return child;
            }
        }
        return HWND{};
    });
}

int GetDlgCtrlID(HWND handle) noexcept {
    return static_cast<int>(GetWindowLongPtrA(handle, GWLP_ID));
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index) noexcept {
    return ui::WithWindow<LONG_PTR>(handle, 0, [&](State&, const Window& window) -> LONG_PTR {
        switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window.procedure);
        case GWLP_HINSTANCE:
            return window.windowClass != nullptr
                       ? reinterpret_cast<LONG_PTR>(window.windowClass->registration.hInstance)
                       : 0;
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(window.parent != nullptr ? window.parent
                                                                       : window.owner);
        case GWL_STYLE:
            return static_cast<LONG_PTR>(window.style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(window.exStyle);
        case GWLP_USERDATA:
            return window.userData;
        case GWLP_ID:
            return static_cast<LONG_PTR>(window.id);
        default:
            break;
        }
        // The whole value must fit into the extra bytes: with an 8-byte LONG_PTR and 16 extra
        // bytes, index 8 is the last one accepted, as 9 + 8 is 17. The value is copied with memcpy
        // because the index need not be aligned.
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window.extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG_PTR value = 0;
        std::memcpy(&value, window.extra.data() + index, sizeof(value));
        return value;
    });
}

// Returns the previous value. Zero can mean an error or simply that the old value was zero, so the
// result alone does not show which.
LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) noexcept {
    return ui::WithOwnWindow<LONG_PTR>(handle, 0, [&](State& state, Window& window) -> LONG_PTR {
        LONG_PTR previous = 0;
        switch (index) {
        case GWLP_WNDPROC:
            if (value == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            previous = reinterpret_cast<LONG_PTR>(window.procedure);
            window.procedure = reinterpret_cast<WNDPROC>(value);
            return previous;
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(window.style);
            window.style = static_cast<DWORD>(value);
            // The style decides how much room the frame and scroll bars take from the client area,
            // so the contexts of the whole top-level window are brought up to date.
            ui::RefreshContexts(state, ui::TopLevelOf(state, window));
            return previous;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(window.exStyle);
            window.exStyle = static_cast<DWORD>(value);
            return previous;
        case GWLP_USERDATA:
            return std::exchange(window.userData, value);
        case GWLP_ID:
            return static_cast<LONG_PTR>(std::exchange(window.id, static_cast<UINT_PTR>(value)));
        case GWLP_HINSTANCE:
        case GWLP_HWNDPARENT:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        default:
            break;
        }
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window.extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(&previous, window.extra.data() + index, sizeof(previous));
        std::memcpy(window.extra.data() + index, &value, sizeof(value));
        return previous;
    });
}

namespace {

// The window's rectangle on the screen (`whole`) or its client rectangle.
BOOL RectangleOf(HWND handle, LPRECT rect, bool whole) {
    return ui::WithWindow(handle, FALSE, [&](State& state, const Window& window) {
        if (rect == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (whole) {
            const POINT origin = ui::WindowOrigin(state, window);
            *rect = RECT{origin.x, origin.y, origin.x + ui::Width(window.rect),
                         origin.y + ui::Height(window.rect)};
        } else {
            const RECT client = ui::ClientInWindow(window);
            *rect = RECT{0, 0, ui::Width(client), ui::Height(client)};
        }
        return TRUE;
    });
}

} // namespace

BOOL GetWindowRect(HWND handle, LPRECT rect) noexcept {
    return RectangleOf(handle, rect, true);
}

BOOL GetClientRect(HWND handle, LPRECT rect) noexcept {
    return RectangleOf(handle, rect, false);
}

namespace {

// The screen position of the client origin of `handle` (null: the screen); false with the last
// error set for a handle that names no window. The mutex is held.
bool ClientOriginOf(State& state, HWND handle, POINT& origin) {
    if (handle == nullptr) {
        origin = POINT{0, 0};
        return true;
    }
    const Window* window = ui::Find(state, handle);
    if (window == nullptr) {
        return false;
    }
    origin = ui::ClientOrigin(state, *window);
    return true;
}

} // namespace

// MapWindowPoints returns the packed offset, which is 0 when the client origin lies at the
// screen's origin. The last error separates that from failure: it is set to ERROR_SUCCESS only
// after both windows were found. ScreenToClient works in the same way.
BOOL ClientToScreen(HWND handle, LPPOINT point) noexcept {
    return MapWindowPoints(handle, nullptr, point, 1) != 0 || GetLastError() == ERROR_SUCCESS
               ? IsWindow(handle)
               : FALSE;
}

BOOL ScreenToClient(HWND handle, LPPOINT point) noexcept {
    return MapWindowPoints(nullptr, handle, point, 1) != 0 || GetLastError() == ERROR_SUCCESS
               ? IsWindow(handle)
               : FALSE;
}

// Moves points by the difference of two client origins, null standing for the screen. From origin
// (100, 50) to (30, 20) the offset is (70, 30), so (5, 5) becomes (75, 35). The result holds the
// horizontal offset in its low and the vertical one in its high 16 bits, and is also given when
// `points` is null.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    POINT source{};
    POINT target{};
    if (!ClientOriginOf(state, from, source) || !ClientOriginOf(state, to, target)) {
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    const int dx = source.x - target.x;
    const int dy = source.y - target.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELPARAM(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL IsWindowVisible(HWND handle) noexcept {
    return ui::WithWindow(handle, FALSE, [](State& state, const Window& window) {
        return ui::IsVisibleChain(state, window) ? TRUE : FALSE;
    });
}

BOOL IsIconic(HWND handle) noexcept {
    return (GetWindowLongPtrA(handle, GWL_STYLE) & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL IsZoomed(HWND handle) noexcept {
    return (GetWindowLongPtrA(handle, GWL_STYLE) & WS_MAXIMIZE) != 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND handle, BOOL enable) noexcept {
    bool wasDisabled = false;
    bool changed = false;
    if (!ui::WithWindow(handle, false, [&](State&, Window& window) {
            wasDisabled = (window.style & WS_DISABLED) != 0;
            // True when disabled and asked to enable, or enabled and asked to disable. Only a real
            // change moves the focus and sends WM_ENABLE; the return value reports the earlier
            // state either way.
            changed = wasDisabled == (enable != FALSE);
            if (enable != FALSE) {
                window.style &= ~WS_DISABLED;
            } else {
                window.style |= WS_DISABLED;
            }
            return true;
        })) {
        return FALSE;
    }
    if (changed && enable == FALSE) {
        // The focus is taken away before WM_ENABLE is sent, also when it sits in a child, so keys
        // do not go on reaching a disabled part of the tree.
        HWND focus = GetFocus();
        if (focus != nullptr && (focus == handle || IsChild(handle, focus))) {
            SetFocus(nullptr);
        }
    }
    if (changed) {
        ui::Send(handle, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL SetActivatedWhileHeldBy(HWND handle, HWND holder) noexcept {
    return ui::WithWindow(handle, FALSE, [holder](State&, Window& window) {
        window.heldBy = holder;
        return TRUE;
    });
}

BOOL IsWindowEnabled(HWND handle) noexcept {
    return ui::WithWindow(handle, FALSE, [](State&, const Window& window) {
        return (window.style & WS_DISABLED) == 0 ? TRUE : FALSE;
    });
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) noexcept {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Sent as a message instead of writing to the record, so that a window procedure can keep the
    // text in its own way.
    return ui::Send(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != FALSE ? TRUE : FALSE;
}

int GetWindowTextA(HWND handle, LPSTR buffer, int size) noexcept {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // Terminated before anything can fail, so the caller finds an empty string even when the
    // handle names no window.
    buffer[0] = '\0';
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // An own window is asked by message, so its procedure may supply the text. For others the text
    // kept in the record is read through DefWindowProcA, without running their procedure.
    // GetWindowTextLengthA makes the same choice, so that both agree.
    if (ui::IsOwnWindow(handle)) {
        return static_cast<int>(ui::Send(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
    }
    return static_cast<int>(DefWindowProcA(handle, WM_GETTEXT, static_cast<WPARAM>(size),
                                           reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND handle) noexcept {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(ui::IsOwnWindow(handle)
                                ? ui::Send(handle, WM_GETTEXTLENGTH, 0, 0)
                                : DefWindowProcA(handle, WM_GETTEXTLENGTH, 0, 0));
}

HWND WindowFromPoint(POINT point) noexcept {
    LRESULT hit = HTNOWHERE;
    return ui::HitTest(point, hit);
}

// The point is in the parent's client coordinates, and right and bottom edges lie outside. Hidden
// children are passed over, disabled ones are not, and the search does not go into grandchildren.
// A point in the client area that hits no child gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) noexcept {
    return ui::WithWindow<HWND>(parent, nullptr, [&](State& state, const Window& window) -> HWND {
        const RECT client = ui::ClientInWindow(window);
        if (point.x < 0 || point.y < 0 || point.x >= ui::Width(client) ||
            point.y >= ui::Height(client)) {
            return nullptr;
        }
        for (HWND handle : window.children) {
            const Window* child = ui::Find(state, handle);
            if (child != nullptr && (child->style & WS_VISIBLE) != 0 &&
                point.x >= child->rect.left && point.x < child->rect.right &&
                point.y >= child->rect.top && point.y < child->rect.bottom) {
                return handle;
            }
        }
        return parent;
    });
}

// Only one window can be locked at a time. Locking the same one again succeeds, another is refused
// until null releases the lock, and FreeWindow releases it when the locked window goes.
BOOL LockWindowUpdate(HWND handle) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    if (handle == nullptr) {
        state.locked = nullptr;
        return TRUE;
    }
    if (ui::Find(state, handle) == nullptr) {
        return FALSE;
    }
    if (state.locked != nullptr && state.locked != handle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    state.locked = handle;
    return TRUE;
}

HWND LockedWindow() noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    return state.locked;
}

uint32_t LiveWindowCount() noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    // The desktop and the monitor hold slots of their own.
    return state.handles.GetLiveCount() - 2;
}
