/*
 * Holds the shared table of windows and the queue of each thread, and works out where windows lie,
 * which parts show and what must be repainted. Positions come from climbing the parents, either to
 * screen coordinates or to the surface, whose (0,0) is the top-level window's client corner.
 * Regions are lists of rectangles that do not overlap; a window's visible region becomes the clip
 * of its device contexts, while its update region stays in its own client coordinates. State has
 * its own mutex and the GDI table another, and hit testing releases the first before it asks a
 * window.
 */
#include "platform/user/BackendInternal.h"
#include "platform/user/Screen.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ui {

namespace {

// The largest surface a top-level window may have (as the GDI's bitmaps: 2^28 pixels, and at
// most 16384 on a side).
constexpr int kMaxSurfaceSide = 16384;
// At the four bytes a pixel that ResizeSurface allocates this is 1 GiB. 16384 x 16384 is exactly
// 2^28, so the largest square still passes.
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 28;

// Deletes the calling thread's queue when the thread ends.
struct QueueOwner {
    ~QueueOwner() {
        // Zero means CurrentQueue never made a queue on this thread, so there is nothing to remove
        // and State is not touched.
        if (threadId == 0) {
            return;
        }
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        auto it = state.queues.find(threadId);
        if (it != state.queues.end()) {
            // The map holds a shared_ptr, so another holder may keep the queue past the erase. The
            // flag tells it that the thread has ended.
            it->second->alive = false;
            state.queues.erase(it);
        }
    }
    DWORD threadId = 0;
};

thread_local QueueOwner t_queueOwner;

} // namespace

ThreadQueue::ThreadQueue(DWORD id) : threadId(id) {
    // A failed eventfd leaves a negative descriptor here; CurrentQueue checks for it, as a
    // constructor has no result to return.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ThreadQueue::~ThreadQueue() {
    if (wakeFd >= 0) {
        close(wakeFd);
    }
}

State::State() {
    // This must run before the lines below, which copy the native size into the screen size and
    // the desktop's rectangle.
    backend::Start(nativeWidth, nativeHeight);
    screenWidth = nativeWidth;
    screenHeight = nativeHeight;
    auto desktopWindow = std::make_unique<Window>();
    desktopWindow->procedure = DefWindowProcA;
    desktopWindow->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    desktopWindow->rect = RECT{0, 0, screenWidth, screenHeight};
    desktop = static_cast<HWND>(
        handles.Insert(desktopWindow.get(), static_cast<uint8_t>(HandleKind::kWindow)));
    desktopWindow->handle = desktop;
    static_cast<void>(desktopWindow.release()); // Lives as long as the table.
    // The one monitor is a slot of its own, so its handle is checked like any other.
    static int monitorRecord = 0;
    monitor = static_cast<HMONITOR>(
        handles.Insert(&monitorRecord, static_cast<uint8_t>(HandleKind::kMonitor)));
}

State& GetState() noexcept {
    // The first call builds State and with it starts the backend; other threads calling meanwhile
    // wait for that. The constructor must therefore not call GetState itself.
    static State* state = new State; // Never destroyed: threads may run during exit.
    return *state;
}

Window* Find(State& state, HWND handle) noexcept {
    auto* window =
        static_cast<Window*>(state.handles.Find(handle, static_cast<uint8_t>(HandleKind::kWindow)));
    if (window == nullptr) {
        // Loops that merely skip a stale handle set this error too, so a caller that reports its
        // own error must set it afterwards.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

// Fails in two ways: Find's error for a bad handle, and ERROR_ACCESS_DENIED for a window of
// another thread or one without a queue.
Window* FindOwn(State& state, HWND handle) noexcept {
    Window* window = Find(state, handle);
    if (window != nullptr &&
        (window->queue == nullptr || window->queue->threadId != GetCurrentThreadId())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return window;
}

bool IsOwnWindow(HWND handle) {
    return WithWindow(handle, false, [](State&, const Window& window) {
        return window.queue != nullptr && window.queue->threadId == GetCurrentThreadId();
    });
}

// Makes the queue on the thread's first call and finds it again later. The caller must hold the
// state's mutex, since ending threads erase from the same map under it.
ThreadQueue* CurrentQueue(State& state) noexcept {
    const DWORD id = GetCurrentThreadId();
    auto it = state.queues.find(id);
    if (it != state.queues.end()) {
        return it->second.get();
    }
    try {
        auto queue = std::make_shared<ThreadQueue>(id);
        // Checked before the queue enters the map, so a queue that cannot be woken is never found
        // by a later call.
        if (queue->wakeFd < 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        state.queues.emplace(id, queue);
        // Arms QueueOwner's destructor for this thread. It follows the emplace, so if that throws
        // the id stays zero and nothing is erased at the thread's end.
        t_queueOwner.threadId = id;
        return queue.get();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

void Wake(ThreadQueue& queue) noexcept {
    const uint64_t one = 1;
    if (queue.wakeFd >= 0) {
        // Writes add up in the eventfd's counter, so several wakes before a read merge into one.
        // If the counter is full the write fails instead of blocking, and the descriptor is
        // readable already.
        static_cast<void>(write(queue.wakeFd, &one, sizeof(one)));
    }
}

// The procedure is copied out and called only after WithOwnWindow has returned, so nothing that
// call holds is held while window code runs. A refused window gives 0, which a caller cannot tell
// from a procedure's own 0.
LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    WNDPROC procedure = nullptr;
    if (!WithOwnWindow(handle, false, [&](State&, const Window& window) {
            procedure = window.procedure;
            return true;
        })) {
        return 0;
    }
    return procedure(handle, message, wParam, lParam);
}

// Only the first matching border style counts, while the two extended edges add to it. WS_BORDER
// with WS_EX_CLIENTEDGE, at metrics of 1 and 2, gives 3 on each side.
RECT FrameInsets(DWORD style, DWORD exStyle) noexcept {
    int edge = 0;
    if ((style & WS_THICKFRAME) != 0) {
        edge = GetSystemMetrics(SM_CXFRAME);
    } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) != 0 ||
               (exStyle & WS_EX_DLGMODALFRAME) != 0) {
        edge = GetSystemMetrics(SM_CXDLGFRAME);
    } else if ((style & WS_BORDER) != 0) {
        edge = GetSystemMetrics(SM_CXBORDER);
    }
    if ((exStyle & WS_EX_CLIENTEDGE) != 0) {
        edge += GetSystemMetrics(SM_CXEDGE);
    }
    if ((exStyle & WS_EX_STATICEDGE) != 0) {
        edge += GetSystemMetrics(SM_CXBORDER);
    }
    RECT insets{edge, edge, edge, edge};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a nonzero
    // test would give a merely bordered window a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        insets.top += (exStyle & WS_EX_TOOLWINDOW) != 0 ? GetSystemMetrics(SM_CYSMCAPTION)
                                                        : GetSystemMetrics(SM_CYCAPTION);
    }
    return insets;
}

// The result is relative to the window's own top-left corner. A 200 x 100 window with insets of 4,
// a top inset of 24 and a 16 pixel vertical scroll bar gives {4, 24, 180, 96}.
RECT ClientInWindow(const Window& window) noexcept {
    const RECT insets = FrameInsets(window.style, window.exStyle);
    RECT client{insets.left, insets.top, Width(window.rect) - insets.right,
                Height(window.rect) - insets.bottom};
    if ((window.style & WS_VSCROLL) != 0) {
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    }
    if ((window.style & WS_HSCROLL) != 0) {
        client.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    }
    // A window smaller than its frame gets an empty client area, not a negative one: 6 wide with
    // insets of 4 gives left 4 and right 2, raised to 4.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

Window* FindNative(State& state, uintptr_t native) noexcept {
    // Turned away first, so that zero cannot match a top-level window whose native field is zero.
    if (native == 0) {
        return nullptr;
    }
    for (HWND top : state.topLevels) {
        Window* window = Find(state, top);
        if (window != nullptr && window->native == native) {
            return window;
        }
    }
    return nullptr;
}

Window& TopLevelOf(State& state, Window& window) noexcept {
    Window* current = &window;
    while (current->parent != nullptr) {
        Window* parent = Find(state, current->parent);
        if (parent == nullptr) {
            // With a parent handle that no longer resolves, the last window reached stands as the
            // top.
            break;
        }
        current = parent;
    }
    return *current;
}

// Works in turn with ClientOrigin, because a child's rectangle is relative to its parent's client
// area. With a top-level window at (100, 50) and client insets of 4 and 24, a child at (10, 10)
// lies at (114, 84) on the screen.
POINT WindowOrigin(State& state, const Window& window) noexcept {
    if (window.parent == nullptr) {
        return POINT{window.rect.left, window.rect.top};
    }
    const Window* parent = Find(state, window.parent);
    const POINT base = parent != nullptr ? ClientOrigin(state, *parent) : POINT{0, 0};
    return POINT{base.x + window.rect.left, base.y + window.rect.top};
}

POINT ClientOrigin(State& state, const Window& window) noexcept {
    const POINT origin = WindowOrigin(state, window);
    const RECT client = ClientInWindow(window);
    return POINT{origin.x + client.left, origin.y + client.top};
}

// Gives the client corner, not the window's. A child at (10, 10) with a 1 pixel border yields (11,
// 11), and a borderless grandchild at (5, 5) yields (16, 16).
POINT SurfaceOrigin(State& state, const Window& window) noexcept {
    if (window.parent == nullptr) {
        return POINT{0, 0};
    }
    const Window* parent = Find(state, window.parent);
    const POINT base = parent != nullptr ? SurfaceOrigin(state, *parent) : POINT{0, 0};
    const RECT client = ClientInWindow(window);
    return POINT{base.x + window.rect.left + client.left, base.y + window.rect.top + client.top};
}

bool IsVisibleChain(State& state, const Window& window) noexcept {
    const Window* current = &window;
    while (current != nullptr) {
        if ((current->style & WS_VISIBLE) == 0) {
            return false;
        }
        // A parent that does not resolve ends the walk as the top would; VisibleRegion handles
        // that case itself by clearing its region.
        current = current->parent != nullptr ? Find(state, current->parent) : nullptr;
    }
    return true;
}

namespace {

RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The window's rectangle in surface coordinates.
RECT WindowOnSurface(State& state, const Window& window) {
    const POINT client = SurfaceOrigin(state, window);
    const RECT inside = ClientInWindow(window);
    // Steps back from the client corner to the frame's. A top-level window with insets of 4 and 24
    // therefore starts at (-4, -24), outside its surface.
    const int left = client.x - inside.left;
    const int top = client.y - inside.top;
    return RECT{left, top, left + Width(window.rect), top + Height(window.rect)};
}

// The siblings above `window` (the earlier entries of its parent's list) that are visible.
template <class Fn>
void ForEachSiblingAbove(State& state, const Window& window, Fn&& fn) {
    const Window* parent = window.parent != nullptr ? Find(state, window.parent) : nullptr;
    if (parent == nullptr) {
        return;
    }
    for (HWND sibling : parent->children) {
        // Entries from here on lie below the window and cannot cover it.
        if (sibling == window.handle) {
            return;
        }
        const Window* above = Find(state, sibling);
        if (above != nullptr && (above->style & WS_VISIBLE) != 0) {
            fn(*above);
        }
    }
}

} // namespace

// Starts from one rectangle in surface coordinates and cuts it while climbing. A hidden window or
// ancestor gives an empty region; `withChildren` keeps the area under the children even with
// WS_CLIPCHILDREN.
std::vector<RECT> VisibleRegion(State& state, const Window& window, bool wholeWindow,
                                bool withChildren) {
    std::vector<RECT> region;
    if (!IsVisibleChain(state, window)) {
        return region;
    }
    const POINT origin = SurfaceOrigin(state, window);
    const RECT client = ClientInWindow(window);
    region.push_back(wholeWindow ? WindowOnSurface(state, window)
                                 : RECT{origin.x, origin.y, origin.x + Width(client),
                                        origin.y + Height(client)});
    // Cut to every parent's client area, and take out the siblings that lie above a window of
    // the chain with WS_CLIPSIBLINGS.
    const Window* current = &window;
    while (current->parent != nullptr) {
        if ((current->style & WS_CLIPSIBLINGS) != 0) {
            ForEachSiblingAbove(state, *current, [&](const Window& above) {
                SubtractFromRegion(region, WindowOnSurface(state, above));
            });
        }
        const Window* parent = Find(state, current->parent);
        if (parent == nullptr) {
            region.clear();
            return region;
        }
        const POINT parentOrigin = SurfaceOrigin(state, *parent);
        const RECT parentClient = ClientInWindow(*parent);
        IntersectRegion(region,
                        RECT{parentOrigin.x, parentOrigin.y, parentOrigin.x + Width(parentClient),
                             parentOrigin.y + Height(parentClient)});
        current = parent;
    }
    // Only direct children are cut out: a grandchild shows only within its parent's client area,
    // which goes with the child.
    if ((window.style & WS_CLIPCHILDREN) != 0 && !withChildren) {
        for (HWND child : window.children) {
            const Window* below = Find(state, child);
            if (below != nullptr && (below->style & WS_VISIBLE) != 0) {
                SubtractFromRegion(region, WindowOnSurface(state, *below));
            }
        }
    }
    return region;
}

namespace {

// Calls `fn(window)` for `window` and every descendant, parents first.
template <class Fn>
void ForEachInTree(State& state, Window& window, Fn&& fn) {
    fn(window);
    // A copy, so that a change to the child list during the walk cannot invalidate the loop; each
    // handle is looked up anew for the same reason.
    const std::vector<HWND> children = window.children;
    for (HWND child : children) {
        Window* next = Find(state, child);
        if (next != nullptr) {
            ForEachInTree(state, *next, fn);
        }
    }
}

// Gives the surface the client size: a new buffer with the old pixels where both lie, black
// elsewhere. False when the size is beyond a surface's or the heap refuses.
bool ResizeSurface(gdi::Bitmap& surface, int width, int height) {
    if (surface.width == width && surface.height == height) {
        return true;
    }
    // The product is taken in 64 bits, as two large int sides could overflow before the
    // comparison.
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
        int64_t{width} * height > kMaxSurfacePixels) {
        return false;
    }
    std::unique_ptr<uint8_t[]> pixels;
    if (width > 0 && height > 0) {
        // The trailing parentheses zero the buffer, which makes the uncovered part black. A size
        // with a zero side skips this and leaves the surface without pixels.
        pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]());
        if (pixels == nullptr) {
            return false;
        }
        const int rows = std::min(height, surface.height);
        const int columns = std::min(width, surface.width);
        // Copied row by row because the row length changes. Growing 100 x 50 to 120 x 60 copies 50
        // rows of 400 bytes to offsets 480 apart.
        for (int y = 0; y < rows; ++y) {
            std::memcpy(pixels.get() + static_cast<size_t>(y) * width * 4, surface.Row(y),
                        static_cast<size_t>(columns) * 4);
        }
    }
    // Nothing of the surface changes before this point, so a refused size leaves the old pixels
    // and dimensions in place.
    surface.pixels = std::move(pixels);
    surface.width = width;
    surface.height = height;
    surface.dirty = RECT{0, 0, width, height};
    return true;
}

} // namespace

// Brings the contexts of a whole window tree in line with its present layout. When only the resize
// is refused, they are still updated, against the old surface, and the result is false.
bool RefreshContexts(State& state, Window& top) noexcept {
    try {
        bool sized = true;
        gdi::Table& table = gdi::GetTable();
        // Held over both the resize and the walk, so code drawing under this lock never meets the
        // new buffer with the old clips.
        std::lock_guard gdiLock(table.mutex);
        if (top.surface != nullptr) {
            const RECT client = ClientInWindow(top);
            sized = ResizeSurface(*top.surface, Width(client), Height(client));
        }
        ForEachInTree(state, top, [&](Window& window) {
            for (DcRecord& record : window.dcs) {
                gdi::Dc* dc = gdi::FindDc(table, record.dc);
                if (dc == nullptr) {
                    continue;
                }
                dc->bitmap = top.surface.get();
                const bool whole = record.kind == DcKind::kWindow;
                POINT origin = SurfaceOrigin(state, window);
                // A whole-window context has its origin at the frame's corner, so the insets
                // SurfaceOrigin added are taken off again.
                if (whole) {
                    const RECT inside = ClientInWindow(window);
                    origin.x -= inside.left;
                    origin.y -= inside.top;
                }
                dc->origin = origin;
                dc->clipped = true;
                dc->clip = VisibleRegion(state, window, whole);
                // A paint context is narrowed further to the rectangles recorded for it, which are
                // in client coordinates. With origin (10, 20), {0, 0, 50, 50} becomes {10, 20, 60,
                // 70}, and a visible {0, 0, 40, 40} leaves {10, 20, 40, 40}.
                if (record.kind == DcKind::kPaint) {
                    std::vector<RECT> paint;
                    for (const RECT& part : record.paint) {
                        paint.push_back(Offset(part, origin.x, origin.y));
                    }
                    std::vector<RECT> clip;
                    for (const RECT& visible : dc->clip) {
                        for (const RECT& part : paint) {
                            const RECT piece = gdi::Intersect(visible, part);
                            if (!gdi::IsEmpty(piece)) {
                                clip.push_back(piece);
                            }
                        }
                    }
                    dc->clip = std::move(clip);
                }
            }
        });
        return sized;
    } catch (const std::bad_alloc&) {
        // Unlike a refused resize, this may leave some contexts updated and others not.
        return false;
    }
}

// Destroys the contexts recorded for the window. A record whose context is already gone is
// skipped, and the list is emptied at the end so that no dead handle stays.
void DropContexts(Window& window) noexcept {
    gdi::Table& table = gdi::GetTable();
    std::lock_guard gdiLock(table.mutex);
    for (const DcRecord& record : window.dcs) {
        gdi::Dc* dc = gdi::FindDc(table, record.dc);
        if (dc == nullptr) {
            continue;
        }
        // Its selections go as DeleteDC's would.
        for (gdi::Object* object :
             {static_cast<gdi::Object*>(dc->font), static_cast<gdi::Object*>(dc->brush),
              static_cast<gdi::Object*>(dc->pen)}) {
            // Stock objects are left uncounted; for others the count must drop before the context,
            // which holds the pointers, is deleted.
            if (!object->stock) {
                --object->selections;
            }
        }
        delete static_cast<gdi::Dc*>(
            table.handles.Remove(record.dc, static_cast<uint8_t>(gdi::HandleKind::kDc)));
    }
    window.dcs.clear();
}

// Splits each rectangle the cut touches into up to four. {0, 0, 100, 100} less {20, 30, 60, 70}
// leaves {0, 0, 100, 30}, {0, 70, 100, 100}, {0, 30, 20, 70} and {60, 30, 100, 70}.
void SubtractFromRegion(std::vector<RECT>& region, const RECT& cut) {
    if (gdi::IsEmpty(cut)) {
        return;
    }
    std::vector<RECT> result;
    result.reserve(region.size() + 4);
    for (const RECT& r : region) {
        if (gdi::IsEmpty(gdi::Intersect(r, cut))) {
            result.push_back(r);
            continue;
        }
        if (r.top < cut.top) {
            result.push_back(RECT{r.left, r.top, r.right, cut.top});
        }
        if (cut.bottom < r.bottom) {
            result.push_back(RECT{r.left, cut.bottom, r.right, r.bottom});
        }
        // The strips above and below take the full width, so the side pieces are held to the rows
        // shared with the cut; otherwise the corners would be listed twice.
        const LONG top = std::max(r.top, cut.top);
        const LONG bottom = std::min(r.bottom, cut.bottom);
        if (r.left < cut.left) {
            result.push_back(RECT{r.left, top, cut.left, bottom});
        }
        if (cut.right < r.right) {
            result.push_back(RECT{cut.right, top, r.right, bottom});
        }
    }
    region = std::move(result);
}

void AddToRegion(std::vector<RECT>& region, const RECT& rect) {
    if (gdi::IsEmpty(rect)) {
        return;
    }
    // Cutting the new area out first keeps the rectangles apart. Adding {5, 0, 15, 10} to {0, 0,
    // 10, 10} leaves {0, 0, 5, 10} and the new one.
    SubtractFromRegion(region, rect);
    region.push_back(rect);
}

void IntersectRegion(std::vector<RECT>& region, const RECT& rect) {
    std::vector<RECT> result;
    for (const RECT& r : region) {
        const RECT piece = gdi::Intersect(r, rect);
        // Empty pieces are dropped, so an empty list keeps meaning that no area is left.
        if (!gdi::IsEmpty(piece)) {
            result.push_back(piece);
        }
    }
    region = std::move(result);
}

RECT RegionBounds(const std::vector<RECT>& region) noexcept {
    if (region.empty()) {
        return RECT{0, 0, 0, 0};
    }
    // Starts from a real member; starting from zeros would always draw the origin into the bounds.
    RECT bounds = region.front();
    for (const RECT& r : region) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

// `rect` is in the window's client coordinates, and null means the whole client area. The same
// flags then go down to the visible children, with the rectangle moved into each child's
// coordinates.
void InvalidateLocked(State& state, Window& window, const RECT* rect, UINT flags) {
    const RECT inside = ClientInWindow(window);
    const RECT client{0, 0, Width(inside), Height(inside)};
    const RECT area = rect != nullptr ? gdi::Intersect(*rect, client) : client;
    bool woke = false;
    if ((flags & RDW_INVALIDATE) != 0) {
        if (!gdi::IsEmpty(area)) {
            AddToRegion(window.update, area);
            // Only ever sets the flag, so an invalidation without RDW_ERASE does not cancel an
            // earlier request to erase.
            if ((flags & RDW_ERASE) != 0) {
                window.erase = true;
            }
            woke = true;
        }
        if ((flags & RDW_INTERNALPAINT) != 0) {
            window.internalPaint = true;
            woke = true;
        }
        if ((flags & RDW_FRAME) != 0) {
            // Set for child windows only, whose frames lie on the surface; a top-level window's
            // frame lies outside it.
            window.frameDirty = window.parent != nullptr;
            woke = true;
        }
    }
    if ((flags & RDW_VALIDATE) != 0) {
        if (rect != nullptr) {
            SubtractFromRegion(window.update, *rect);
        } else {
            window.update.clear();
        }
        // A partial validation keeps the erase request for the area that remains.
        if (window.update.empty()) {
            window.erase = false;
        }
        if ((flags & RDW_NOINTERNALPAINT) != 0) {
            window.internalPaint = false;
        }
    }
    // One wake serves all that was marked above; validating alone wakes nobody.
    if (woke && window.queue != nullptr) {
        Wake(*window.queue);
    }
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, the children are included unless the
    // window has WS_CLIPCHILDREN.
    const bool children = (flags & RDW_ALLCHILDREN) != 0 ||
                          ((flags & RDW_NOCHILDREN) == 0 && (window.style & WS_CLIPCHILDREN) == 0);
    if (!children) {
        return;
    }
    const std::vector<HWND> list = window.children;
    for (HWND handle : list) {
        Window* child = Find(state, handle);
        if (child == nullptr || (child->style & WS_VISIBLE) == 0) {
            continue;
        }
        const RECT childInside = ClientInWindow(*child);
        // The child's client corner in this window's client coordinates. For a child at 10 with a
        // 1 pixel border dx is 11, so an area starting at 15 starts at 4 in the child.
        const int dx = child->rect.left + childInside.left;
        const int dy = child->rect.top + childInside.top;
        UINT childFlags = flags;
        // The child's frame lies in the parent's client area: it is painted again too.
        if ((flags & RDW_INVALIDATE) != 0 && !gdi::IsEmpty(gdi::Intersect(area, child->rect)) &&
            (childInside.left > 0 || childInside.top > 0 ||
             childInside.right < Width(child->rect) || childInside.bottom < Height(child->rect))) {
            childFlags |= RDW_FRAME;
        }
        // Null is passed on as null, so each child is covered whole, even where it reaches beyond
        // this client area.
        if (rect == nullptr) {
            InvalidateLocked(state, *child, nullptr, childFlags);
        } else {
            const RECT moved = Offset(area, -dx, -dy);
            InvalidateLocked(state, *child, &moved, childFlags);
        }
    }
}

bool IsSelfOrAncestor(State& state, const Window& window, HWND ancestor) noexcept {
    const Window* current = &window;
    while (current != nullptr) {
        // Tested before climbing, so a window counts as its own ancestor here.
        if (current->handle == ancestor) {
            return true;
        }
        current = current->parent != nullptr ? Find(state, current->parent) : nullptr;
    }
    return false;
}

namespace {

// The deepest visible, enabled window under the screen point that is not in `skipped`, or null.
// The mutex is held.
HWND DeepestAt(State& state, POINT screen, const std::vector<HWND>& skipped) {
    auto holds = [&](const Window& window) {
        if ((window.style & WS_VISIBLE) == 0 ||
            std::find(skipped.begin(), skipped.end(), window.handle) != skipped.end()) {
            return false;
        }
        const POINT origin = WindowOrigin(state, window);
        // Right and bottom edges are excluded: a window at 50 that is 100 wide holds 50 to 149,
        // and a neighbour starting at 150 does not share a point with it.
        return screen.x >= origin.x && screen.x < origin.x + Width(window.rect) &&
               screen.y >= origin.y && screen.y < origin.y + Height(window.rect);
    };
    // Used for children only: a disabled child is passed over, and the point goes to a sibling
    // below it or to the parent.
    auto takes = [&](const Window& window) {
        return (window.style & WS_DISABLED) == 0 && holds(window);
    };
    const Window* found = nullptr;
    // The window the server says the pointer is in comes first, wherever the layer stacks it.
    if (const HWND arrival = ArrivalWindow(); arrival != nullptr) {
        const Window* window = Find(state, arrival);
        if (window != nullptr && holds(*window)) {
            found = window;
        }
    }
    for (auto top = state.topLevels.begin(); found == nullptr && top != state.topLevels.end();
         ++top) {
        const Window* window = Find(state, *top);
        if (window != nullptr && window->parent == nullptr && holds(*window)) {
            found = window;
        }
    }
    // A disabled top-level window (the owner of a modal box) takes the point from the windows
    // under it, and nothing gets it.
    if (found == nullptr || (found->style & WS_DISABLED) != 0) {
        return nullptr;
    }
    // Down through the children that hold the point within their parent's client area.
    while (true) {
        const POINT client = ClientOrigin(state, *found);
        const RECT inside = ClientInWindow(*found);
        // A point on the frame or a scroll bar belongs to the window itself, and no child is
        // tried.
        if (screen.x < client.x || screen.y < client.y || screen.x >= client.x + Width(inside) ||
            screen.y >= client.y + Height(inside)) {
            return found->handle;
        }
        const Window* next = nullptr;
        // The list runs from top to bottom, so the first child that takes the point is the
        // uppermost.
        for (HWND child : found->children) {
            const Window* window = Find(state, child);
            if (window != nullptr && takes(*window)) {
                next = window;
                break;
            }
        }
        if (next == nullptr) {
            return found->handle;
        }
        found = next;
    }
}

} // namespace

// Asks the deepest window what lies at the point and, on HTTRANSPARENT, searches again without it.
// A skipped window's children are not reached either, and as each round skips one more window the
// loop ends.
HWND HitTest(POINT screen, LRESULT& hit) noexcept {
    std::vector<HWND> skipped;
    State& state = GetState();
    while (true) {
        HWND candidate = nullptr;
        bool own = false;
        {
            // The lock covers only the search and the ownership check, and is released before the
            // window procedure runs.
            std::lock_guard lock(state.mutex);
            candidate = DeepestAt(state, screen, skipped);
            const Window* window = candidate != nullptr ? Find(state, candidate) : nullptr;
            own = window != nullptr && window->queue != nullptr &&
                  window->queue->threadId == GetCurrentThreadId();
        }
        if (candidate == nullptr) {
            hit = HTNOWHERE;
            return nullptr;
        }
        // The casts keep the low 16 bits, so a negative coordinate survives as a signed word: -4
        // is sent as 0xFFFC.
        const LPARAM where = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
        // Another thread's window procedure is not run from here; the default procedure answers
        // for it.
        hit = own ? Send(candidate, WM_NCHITTEST, 0, where)
                  : DefWindowProcA(candidate, WM_NCHITTEST, 0, where);
        if (hit != HTTRANSPARENT) {
            return candidate;
        }
        try {
            skipped.push_back(candidate);
        } catch (const std::bad_alloc&) {
            // Without room to remember the window the search would find it again for ever, so it
            // is returned with `hit` still HTTRANSPARENT.
            return candidate;
        }
    }
}

} // namespace ui
