/*
 * Lets windows draw into the surface of their top-level window, and handles invalidation,
 * scrolling, pictures of windows and the showing of results. RedrawWindow records what needs
 * drawing and may send WM_PAINT; the handler draws between BeginPaint and EndPaint, and EndPaint
 * goes through ReleaseDC to FlushWindowSurfaces, which presents the dirty rectangle of a surface.
 * Window data is guarded by the state mutex, contexts and surfaces by the gdi table's mutex; where
 * both are held, the state mutex is taken first. Messages are sent with neither lock held, because
 * handlers call back into these functions.
 */
#include "platform/user/Paint.h"

#include "platform/gdi/ImageCodec.h"
#include "platform/user/BackendInternal.h"
#include "platform/user/Screen.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

using ui::State;
using ui::Window;

namespace {

// A new context of `kind` for the window (the calling thread's), entered into its list, with its
// origin and clip set; null with the last error set. The mutex is held.
HDC NewContext(State& state, Window& window, ui::DcKind kind, std::vector<RECT> paint = {}) {
    // A child has no context target of its own: the context is made on the top-level window's
    // surface, and RefreshContexts below confines it to the window's place there.
    Window& top = ui::TopLevelOf(state, window);
    HDC dc = nullptr;
    {
        gdi::Table& table = gdi::GetTable();
        std::lock_guard gdiLock(table.mutex);
        dc = gdi::AddDc(table, top.surface.get());
        if (dc == nullptr) {
            return nullptr;
        }
        // Ties the context to its window, which is what WindowFromDC reads back.
        gdi::FindDc(table, dc)->window = window.handle;
    }
    try {
        window.dcs.push_back(ui::DcRecord{dc, kind, std::move(paint)});
    } catch (const std::bad_alloc&) {
        // The context is in the gdi table but in no window's list, so nobody would release it
        // later; it has to go here.
        DeleteDC(dc);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Runs only after the record is in the list, since a context gets its origin and clip from its
    // record's kind and paint region.
    ui::RefreshContexts(state, top);
    return dc;
}

// Deletes one context of the window; false when the window has no such context or it is the
// window's own (CS_OWNDC) context, which stays. The mutex is held.
bool DropContext(Window& window, HDC dc) {
    const auto it = std::find_if(window.dcs.begin(), window.dcs.end(),
                                 [&](const ui::DcRecord& record) { return record.dc == dc; });
    if (it == window.dcs.end()) {
        return false;
    }
    // Counts as success, so ReleaseDC answers 1 for a CS_OWNDC context although nothing is
    // deleted.
    if (it->kind == ui::DcKind::kOwn) {
        return true;
    }
    // DropContexts works on a window's whole list, so the one record is copied into a temporary
    // window and dropped from there. The copy comes before the erase, which invalidates the
    // iterator.
    Window single;
    single.dcs.push_back(*it);
    window.dcs.erase(it);
    ui::DropContexts(single);
    return true;
}

// The windows of the tree below `window` (itself first) that need painting. The mutex is held.
void CollectPainting(State& state, const Window& window, bool children, std::vector<HWND>& out) {
    // A hidden window ends the walk for its whole subtree: its children are not looked at, even
    // when they have update regions of their own.
    if ((window.style & WS_VISIBLE) == 0) {
        return;
    }
    // Any of the three is reason enough: an update region, a paint asked for without one, or a
    // frame to redraw. The parent is entered before its children, so it paints first and they draw
    // over it.
    if (!window.update.empty() || window.internalPaint || window.frameDirty) {
        out.push_back(window.handle);
    }
    if (!children) {
        return;
    }
    for (HWND child : window.children) {
        const Window* next = ui::Find(state, child);
        if (next != nullptr) {
            CollectPainting(state, *next, true, out);
        }
    }
}

// The PNG of the window's client area as it is on its surface (8-bit RGB); false with the last
// error set when the window has no picture or memory is short.
bool WindowPng(HWND handle, std::vector<uint8_t>& r_png) noexcept {
    HBITMAP bitmap = CaptureWindow(handle);
    if (bitmap == nullptr) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    HDC dc = CreateCompatibleDC(nullptr);
    // With null for the pixels, GetDIBits only fills in the header, which gives the bitmap's size
    // and format for the second call.
    GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
    const int width = info.bmiHeader.biWidth;
    const int height = info.bmiHeader.biHeight;
    // A negative height asks for the top row first, the order in which the pixels go to EncodePng.
    // A 200 x 100 picture gets biHeight -100 and a buffer of 200 * 100 * 4 = 80000 bytes.
    info.bmiHeader.biHeight = -height;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        DeleteDC(dc);
        DeleteObject(bitmap);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    DeleteObject(bitmap);
    if (!ui::image::EncodePng(pixels.data(), width, height, r_png)) {
        SetLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

// Writes `png` through the save `save` begun for it and puts it in place; FALSE with the last
// error set from the failure.
BOOL CommitPng(SaveFile& save, const std::vector<uint8_t>& png) noexcept {
    // Commit is reached only after a complete write, so a picture that failed half way is not put
    // in place under the name.
    int error = save.Write(png.data(), png.size());
    if (error == 0) {
        error = save.Commit();
    }
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return FALSE;
    }
    return TRUE;
}

// Moves a rectangle between coordinate systems as well as by a scroll distance: adding a surface
// origin turns client into surface coordinates, and negative distances lead back from a target to
// its source. {0, 0, 10, 10} by (5, -2) becomes {5, -2, 15, 8}.
RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The context `open` makes (under the lock) for `handle`, a window of the calling thread; a
// memory context for the screen when `handle` is null; null for another thread's window.
template <class Open>
HDC OpenOwnWindowContext(HWND handle, Open&& open) noexcept {
    if (handle == nullptr) {
        return CreateCompatibleDC(nullptr);
    }
    return ui::WithOwnWindow(
        handle, HDC{}, [&](State& state, Window& window) -> HDC { return open(state, window); });
}

} // namespace

// Works in two phases: under the lock it updates the regions and collects the windows to paint,
// then without the lock it sends them WM_PAINT. A null handle means all top-level windows and
// returns after the first phase, whatever the flags ask.
BOOL RedrawWindow(HWND handle, const RECT* rect, void*, UINT flags) noexcept {
    std::vector<HWND> painting;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        if (handle == nullptr) {
            // Walks a copy of the list and looks each handle up again, so the loop does not depend
            // on the list or its windows staying unchanged.
            for (HWND top : std::vector<HWND>(state.topLevels)) {
                Window* window = ui::Find(state, top);
                if (window != nullptr) {
                    ui::InvalidateLocked(state, *window, rect, flags);
                }
            }
            return TRUE;
        }
        Window* window = ui::Find(state, handle);
        if (window == nullptr) {
            return FALSE;
        }
        try {
            ui::InvalidateLocked(state, *window, rect, flags);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) == 0) {
            return TRUE;
        }
        // Painting at once is only for the window's own thread. The regions were already changed
        // above, so the invalidation stands even when this returns FALSE.
        if (ui::FindOwn(state, handle) == nullptr) {
            return FALSE;
        }
        // RDW_ALLCHILDREN wins over everything; without it, children are included unless
        // RDW_NOCHILDREN or the window's WS_CLIPCHILDREN style keeps them out.
        const bool children =
            (flags & RDW_ALLCHILDREN) != 0 ||
            ((flags & RDW_NOCHILDREN) == 0 && (window->style & WS_CLIPCHILDREN) == 0);
        try {
            // RDW_UPDATENOW always takes the children along, so `children` decides only for
            // RDW_ERASENOW alone.
            CollectPainting(state, *window, children || (flags & RDW_UPDATENOW) != 0, painting);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    // The list holds handles rather than pointers, because one window's WM_PAINT handler may
    // destroy a window that comes later. The state mutex is free by now, as BeginPaint in the
    // handler needs it.
    for (HWND window : painting) {
        ui::Send(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// A null window reaches RedrawWindow's branch for all top-level windows, so it invalidates every
// one of them.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) noexcept {
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase != FALSE ? RDW_ERASE : 0));
}

// RDW_NOCHILDREN limits the call to this window; children keep what they still have to paint.
BOOL ValidateRect(HWND window, const RECT* rect) noexcept {
    return RedrawWindow(window, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

// Invalidates nothing itself: CollectPainting picks the windows with something pending, so a
// window that is up to date gets no WM_PAINT.
BOOL UpdateWindow(HWND window) noexcept {
    return RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Reads the update region without emptying it, so a later BeginPaint still gets it. The reading
// works for any thread's window, but the erase needs the calling thread's own.
BOOL GetUpdateRect(HWND handle, LPRECT rect, BOOL erase) noexcept {
    bool pending = false;
    bool empty = true;
    if (!ui::WithWindow(handle, false, [&](State&, Window& window) {
            if (rect != nullptr) {
                *rect = ui::RegionBounds(window.update);
            }
            empty = window.update.empty();
            // An erase is sent only when the caller wants it, the window has one pending and there
            // is something to paint.
            pending = erase != FALSE && window.erase && !empty;
            return true;
        })) {
        return FALSE;
    }
    if (pending) {
        HDC dc = nullptr;
        ui::WithOwnWindow(handle, false, [&](State& state, Window& window) {
            // Cleared before the message goes out, so that the next GetUpdateRect or BeginPaint
            // does not erase a second time. For another thread's window this block does not run:
            // the flag stays set, `dc` stays null and no message is sent.
            window.erase = false;
            dc = NewContext(state, window, ui::DcKind::kPaint, window.update);
            return true;
        });
        if (dc != nullptr) {
            ui::Send(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(handle, dc);
        }
    }
    return empty ? FALSE : TRUE;
}

// Takes the lock twice and sends messages in between and after: first it takes over the pending
// work, then sends WM_NCPAINT, then makes the context, then sends WM_ERASEBKGND.
HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) noexcept {
    std::vector<RECT> region;
    bool erase = false;
    bool frame = false;
    if (!ui::WithOwnWindow(handle, false, [&](State&, Window& window) {
            // Region and flags are taken and reset in one step under the lock, before any handler
            // runs. Whatever is invalidated from here on is therefore kept for the next WM_PAINT
            // instead of being wiped. The clear() is needed because a moved-from vector is not
            // guaranteed to be empty.
            region = std::move(window.update);
            window.update.clear();
            erase = window.erase;
            frame = window.frameDirty;
            window.erase = false;
            window.internalPaint = false;
            window.frameDirty = false;
            return true;
        })) {
        return nullptr;
    }
    if (frame) {
        ui::Send(handle, WM_NCPAINT, 1, 0);
    }
    // The window is looked up anew, since the WM_NCPAINT handler may have destroyed it; the result
    // is then null.
    HDC dc = ui::WithOwnWindow(handle, HDC{}, [&](State& state, Window& window) -> HDC {
        // Must be computed before the region is moved into the context. For the parts {0, 0, 10,
        // 10} and {20, 20, 30, 30} the bounds are {0, 0, 30, 30}, while the context stays clipped
        // to the two parts.
        const RECT bounds = ui::RegionBounds(region);
        HDC made = NewContext(state, window, ui::DcKind::kPaint, std::move(region));
        if (made != nullptr && paint != nullptr) {
            *paint = PAINTSTRUCT{};
            paint->hdc = made;
            paint->rcPaint = bounds;
        }
        return made;
    });
    if (dc == nullptr) {
        return nullptr;
    }
    if (erase) {
        // A nonzero answer means the handler erased the background. With no erase pending, fErase
        // keeps the FALSE it got when the structure was cleared.
        const bool erased = ui::Send(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
        if (paint != nullptr) {
            paint->fErase = erased ? FALSE : TRUE;
        }
    }
    return dc;
}

// The context must be the one BeginPaint left in `paint->hdc`; releasing it also shows the
// drawing. ReleaseDC's answer is not passed on.
BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) noexcept {
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ReleaseDC(handle, paint->hdc);
    return TRUE;
}

HDC GetDC(HWND handle) noexcept {
    return OpenOwnWindowContext(handle, [](State& state, Window& window) {
        for (const ui::DcRecord& record : window.dcs) {
            if (record.kind == ui::DcKind::kOwn) {
                // A CS_OWNDC context outlives moves and changes of the window, so its origin and
                // clip are brought up to date each time it is handed out.
                ui::RefreshContexts(state, ui::TopLevelOf(state, window));
                return record.dc;
            }
        }
        return NewContext(state, window, ui::DcKind::kClient);
    });
}

// Makes a new context on each call, even for a window with a CS_OWNDC context, so each one needs
// its ReleaseDC.
HDC GetWindowDC(HWND handle) noexcept {
    return OpenOwnWindowContext(handle, [](State& state, Window& window) {
        return NewContext(state, window, ui::DcKind::kWindow);
    });
}

// A null handle pairs with GetDC(nullptr), whose memory context is in no window's list and is
// simply deleted. Otherwise FlushWindowSurfaces runs after WithWindow has returned, because it
// takes the state mutex itself.
int ReleaseDC(HWND handle, HDC dc) noexcept {
    if (handle == nullptr) {
        return DeleteDC(dc) != FALSE ? 1 : 0;
    }
    if (!ui::WithWindow(handle, false,
                        [dc](State&, Window& window) { return DropContext(window, dc); })) {
        return 0;
    }
    FlushWindowSurfaces();
    return 1;
}

HWND WindowFromDC(HDC dc) noexcept {
    gdi::Table& table = gdi::GetTable();
    std::lock_guard gdiLock(table.mutex);
    const gdi::Dc* context = gdi::FindDc(table, dc);
    return context != nullptr ? context->window : nullptr;
}

// Moves the children first, without the lock, then under it copies the pixels, shifts the update
// region and invalidates what was uncovered. In surface coordinates `source` is what is read and
// `target` where it may land.
int ScrollWindowEx(HWND handle, int dx, int dy, const RECT* rect, const RECT* clip, void*,
                   LPRECT updated, UINT flags) noexcept {
    std::vector<std::pair<HWND, POINT>> moves;
    if (!ui::WithOwnWindow(handle, false, [&](State& state, Window& window) {
            if ((flags & SW_SCROLLCHILDREN) != 0) {
                for (HWND child : window.children) {
                    const Window* moved = ui::Find(state, child);
                    if (moved != nullptr) {
                        moves.emplace_back(child,
                                           POINT{moved->rect.left + dx, moved->rect.top + dy});
                    }
                }
            }
            return true;
        })) {
        return ERROR_REGION;
    }
    // SetWindowPos is called outside the lock, hence the positions collected beforehand.
    // SWP_NOREDRAW leaves the picture to the pixel copy below, and SWP_NOSIZE makes the zero size
    // count for nothing.
    for (const auto& [child, at] : moves) {
        SetWindowPos(child, nullptr, at.x, at.y, 0, 0,
                     SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    return ui::WithOwnWindow<int>(handle, ERROR_REGION, [&](State& state, Window& window) -> int {
        try {
            const RECT inside = ui::ClientInWindow(window);
            const RECT client{0, 0, ui::Width(inside), ui::Height(inside)};
            const RECT area = rect != nullptr ? gdi::Intersect(*rect, client) : client;
            const RECT limit = clip != nullptr ? gdi::Intersect(*clip, client) : client;
            // In a 100 x 100 client area scrolled by dy = -10 without `rect` or `clip`, the area
            // moves to {0, -10, 100, 90} and the target is cut to {0, 0, 100, 90}.
            const RECT target = gdi::Intersect(Offset(area, dx, dy), limit);
            // The pixels move within what the window shows; the rest of the area is uncovered.
            Window& top = ui::TopLevelOf(state, window);
            const POINT origin = ui::SurfaceOrigin(state, window);
            const std::vector<RECT> visible = ui::VisibleRegion(state, window, false, true);
            {
                gdi::Table& table = gdi::GetTable();
                std::lock_guard gdiLock(table.mutex);
                gdi::Bitmap& surface = *top.surface;
                const RECT source = gdi::Intersect(Offset(area, origin.x, origin.y),
                                                   RECT{0, 0, surface.width, surface.height});
                if (!gdi::IsEmpty(source)) {
                    const int width = ui::Width(source);
                    // Source and target usually overlap, and the target is written in several
                    // visible parts. Reading from a copy keeps one part from picking up pixels
                    // another has already overwritten.
                    std::vector<uint8_t> copy(static_cast<size_t>(width) * ui::Height(source) * 4);
                    for (int y = source.top; y < source.bottom; ++y) {
                        std::memcpy(copy.data() + static_cast<size_t>(y - source.top) * width * 4,
                                    surface.Row(y) + 4 * source.left,
                                    static_cast<size_t>(width) * 4);
                    }
                    for (const RECT& part : visible) {
                        // Works backwards from each visible piece of the target to the pixels that
                        // belong there, cut to what was copied. With dy = -10, target rows 0 to 89
                        // come from rows 10 to 99, and row 10 is written to row 0.
                        const RECT to = gdi::Intersect(part, Offset(target, origin.x, origin.y));
                        const RECT from = gdi::Intersect(Offset(to, -dx, -dy), source);
                        for (int y = from.top; y < from.bottom; ++y) {
                            std::memcpy(surface.Row(y + dy) + 4 * (from.left + dx),
                                        copy.data() + (static_cast<size_t>(y - source.top) * width +
                                                       (from.left - source.left)) *
                                                          4,
                                        static_cast<size_t>(ui::Width(from)) * 4);
                        }
                        surface.MarkDirty(to);
                    }
                }
            }
            // The update region moves with the pixels.
            std::vector<RECT> update;
            for (const RECT& part : window.update) {
                // A part still waiting at {0, 50, 100, 60} waits at {0, 40, 100, 50} after dy =
                // -10; what leaves the client area is dropped.
                const RECT moved = gdi::Intersect(Offset(part, dx, dy), client);
                if (!gdi::IsEmpty(moved)) {
                    update.push_back(moved);
                }
            }
            // Has to precede the InvalidateLocked calls, so that the newly uncovered parts are
            // added to the shifted region and are not shifted or replaced themselves.
            window.update = std::move(update);
            // What the target does not cover: {0, 90, 100, 100} for 100 x 100 and dy = -10, one
            // rectangle and so SIMPLEREGION. A diagonal scroll leaves an L shape, which takes more
            // than one and gives COMPLEXREGION.
            std::vector<RECT> uncovered{gdi::Intersect(area, limit)};
            ui::SubtractFromRegion(uncovered, target);
            if ((flags & (SW_INVALIDATE | SW_ERASE)) != 0) {
                const UINT redraw =
                    RDW_INVALIDATE | RDW_ALLCHILDREN | ((flags & SW_ERASE) != 0 ? RDW_ERASE : 0);
                for (const RECT& part : uncovered) {
                    ui::InvalidateLocked(state, window, &part, redraw);
                }
            }
            if (updated != nullptr) {
                *updated = ui::RegionBounds(uncovered);
            }
            return uncovered.empty()       ? NULLREGION
                   : uncovered.size() == 1 ? SIMPLEREGION
                                           : COMPLEXREGION;
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return ERROR_REGION;
        }
    });
}

// With a `rect` only pixels move and the children stay. A scroll that uncovers nothing is still a
// success, as NULLREGION differs from ERROR_REGION.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip) noexcept {
    const UINT flags = SW_INVALIDATE | SW_ERASE | (rect == nullptr ? SW_SCROLLCHILDREN : 0);
    return ScrollWindowEx(window, dx, dy, rect, clip, nullptr, nullptr, flags) != ERROR_REGION
               ? TRUE
               : FALSE;
}

// Copies the pixels under both locks and makes the bitmap after releasing them. The window may
// belong to any thread, and its children are in the picture, since they draw into the same
// surface.
HBITMAP CaptureWindow(HWND handle) noexcept {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        Window* window = ui::Find(state, handle);
        if (window == nullptr) {
            return nullptr;
        }
        const RECT inside = ui::ClientInWindow(*window);
        width = ui::Width(inside);
        height = ui::Height(inside);
        if (width < 1 || height < 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const POINT origin = ui::SurfaceOrigin(state, *window);
        Window& top = ui::TopLevelOf(state, *window);
        try {
            // Zeroed first, because parts of the client area that lie outside the surface are not
            // copied and stay zero.
            pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        gdi::Table& table = gdi::GetTable();
        std::lock_guard gdiLock(table.mutex);
        const gdi::Bitmap& surface = *top.surface;
        const RECT part =
            gdi::Intersect(RECT{origin.x, origin.y, origin.x + width, origin.y + height},
                           RECT{0, 0, surface.width, surface.height});
        for (int y = part.top; y < part.bottom; ++y) {
            // The target position is relative to the window, not the surface. With origin.x = -5
            // the copy starts at surface column 0, which is column 5 of the picture.
            std::memcpy(pixels.data() +
                            (static_cast<size_t>(y - origin.y) * width + (part.left - origin.x)) *
                                4,
                        surface.Row(y) + 4 * part.left, static_cast<size_t>(ui::Width(part)) * 4);
        }
    }
    return CreateBitmap(width, height, 1, 32, pixels.data());
}

BOOL CaptureWindowToPng(HWND handle, LPCSTR path) noexcept {
    std::vector<uint8_t> png;
    // The picture is finished before the path is looked at, so a failed capture leaves the file
    // system untouched.
    if (!WindowPng(handle, png)) {
        return FALSE;
    }
    std::string file;
    if (path == nullptr || !TranslatePath(path, file)) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : GetLastError());
        return FALSE;
    }
    // A file the caller names: its folder is opened, and the picture made there as every file
    // is, a new file renamed over the name (a link there is replaced, never written through).
    SaveFile save;
    if (const int error = save.Create(file); error != 0) {
        SetLastErrorFromErrno(error);
        return FALSE;
    }
    return CommitPng(save, png);
}

BOOL CaptureWindowToPngIn(HWND handle, const TakenFolder& folder, LPCSTR name) noexcept {
    std::vector<uint8_t> png;
    if (!WindowPng(handle, png)) {
        return FALSE;
    }
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SaveFile save;
    try {
        if (const int error = save.Create(folder, name); error != 0) {
            // EINVAL is how Create reports a name that is not a plain one, and it gets its own
            // error code; other errors are translated as usual.
            SetLastErrorFromErrno(error, error == EINVAL ? ERROR_INVALID_NAME
                                                         : Win32ErrorFromErrno(error));
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return CommitPng(save, png);
}

// Presents only windows of the calling thread's queue, so one thread does not show another's
// half-finished drawing. The final Flush runs with both locks released.
void FlushWindowSurfaces() noexcept {
    State& state = ui::GetState();
    {
        std::lock_guard lock(state.mutex);
        ui::ThreadQueue* queue = ui::CurrentQueue(state);
        gdi::Table& table = gdi::GetTable();
        std::lock_guard gdiLock(table.mutex);
        for (HWND top : state.topLevels) {
            Window* window = ui::Find(state, top);
            if (window == nullptr || window->surface == nullptr || window->queue.get() != queue) {
                continue;
            }
            gdi::Bitmap& surface = *window->surface;
            if (window->native != 0 && !gdi::IsEmpty(surface.dirty) && surface.pixels != nullptr) {
                ui::backend::Present(window->native, surface.pixels.get(), surface.width,
                                     surface.height, surface.dirty);
            }
            // Reset even when nothing was presented, for instance for a window without a native
            // one, so the rectangle covers only later drawing.
            surface.dirty = RECT{0, 0, 0, 0};
        }
    }
    // What was put and moved is on the screen when this returns (a reader of the server sees
    // it).
    ui::backend::Flush(true);
}

// Supplies the two embossing colours, highlight first and shadow second, and leaves the drawing to
// the gdi layer.
BOOL DrawStateA(HDC dc, HBRUSH, void*, LPARAM data, WPARAM length, int x, int y, int width,
                int height, UINT flags) noexcept {
    return gdi::DrawTextInState(dc, data, length, x, y, width, height, flags,
                                GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}
