/*
 * Connects window surfaces with a layer that draws client areas itself. Resize and destroy notices
 * go out through one installed watcher, while pictures come in by one of two routes.
 * WriteClientPicture lets the caller write straight into the surface but refuses unless the whole
 * picture lands there; PutClientPicture copies and clips, and so serves as the fallback. Both work
 * in the coordinates of the top-level window's surface, which child windows share, and hold the
 * GDI table's lock while they touch pixels.
 */
#include "platform/user/ClientWatch.h"

#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ui {

namespace {

std::atomic<const ClientWatcher*> g_watcher{nullptr};

/// Whether `inner` lies wholly inside `outer`.
bool PictureLiesIn(const RECT& outer, const RECT& inner) noexcept {
    // Shared edges count as inside, since right and bottom are exclusive.
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

void SetClientWatcher(const ClientWatcher* watcher) noexcept {
    g_watcher.store(watcher);
}

void NotifyResized(HWND window, int width, int height) noexcept {
    // Loaded once, so the null test and the call use the same watcher even if another thread
    // installs a different one in between.
    const ClientWatcher* watcher = g_watcher.load();
    if (watcher != nullptr && watcher->resized != nullptr) {
        watcher->resized(window, width, height);
    }
}

void NotifyDestroyed(HWND window) noexcept {
    const ClientWatcher* watcher = g_watcher.load();
    if (watcher != nullptr && watcher->destroyed != nullptr) {
        watcher->destroyed(window);
    }
}

// For a handle that names no window the result is 0 and the origin is left unwritten.
uintptr_t NativeClientOf(HWND handle, POINT& origin) noexcept {
    return WithWindow<uintptr_t>(handle, 0, [&](State& state, Window& window) -> uintptr_t {
        origin = SurfaceOrigin(state, window);
        return TopLevelOf(state, window).native;
    });
}

BOOL PutClientPicture(HWND handle, const uint8_t* pixels, int width, int height,
                      PictureShown shown) noexcept {
    // A zero width or height passes: the picture is then empty and nothing is copied.
    if (pixels == nullptr || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithWindow<BOOL>(handle, FALSE, [&](State& state, Window& window) -> BOOL {
        Window& top = TopLevelOf(state, window);
        const POINT origin = SurfaceOrigin(state, window);
        const RECT inside = ClientInWindow(window);
        // Client coordinates become surface coordinates here. With origin (20, 30), a 100 x 50
        // picture and a client 80 wide and 60 high, the rectangle is 20, 30, 100, 80.
        const RECT picture{origin.x, origin.y, origin.x + std::min(width, Width(inside)),
                           origin.y + std::min(height, Height(inside))};
        const std::vector<RECT> visible = VisibleRegion(state, window, false);
        gdi::Table& table = gdi::GetTable();
        std::lock_guard gdiLock(table.mutex);
        // Without a surface there is nothing to draw into, which counts as success.
        if (top.surface == nullptr || top.surface->pixels == nullptr) {
            return TRUE;
        }
        gdi::Bitmap& surface = *top.surface;
        for (const RECT& part : visible) {
            const RECT to = gdi::Intersect(gdi::Intersect(part, picture),
                                           RECT{0, 0, surface.width, surface.height});
            if (gdi::IsEmpty(to)) {
                continue;
            }
            // With a height of 4 and origin.y of 10, y = 10 reads source row 3, the last in
            // memory, and y = 13 reads row 0. The row length is the full width, not the clipped
            // one, so a cut picture still steps correctly.
            for (int y = to.top; y < to.bottom; ++y) {
                // The picture's rows run bottom-up; the surface's top-down.
                const uint8_t* from = pixels + (static_cast<size_t>(height - 1 - (y - origin.y)) *
                                                    static_cast<size_t>(width) +
                                                static_cast<size_t>(to.left - origin.x)) *
                                                   4;
                uint8_t* row = surface.Row(y) + 4 * to.left;
                // The surface keeps its fourth byte 0, as the GDI writes it.
                for (int x = 0; x < Width(to); ++x) {
                    uint32_t pixel = 0;
                    std::memcpy(&pixel, from + 4 * x, 4);
                    pixel &= 0x00FFFFFFu;
                    std::memcpy(row + 4 * x, &pixel, 4);
                }
            }
            if (shown == PictureShown::kBySurface) {
                surface.MarkDirty(to);
            }
        }
        return TRUE;
    });
}

bool WriteClientPicture(HWND handle, int width, int height, PictureShown shown,
                        ClientPictureWriter write, void* context) noexcept {
    if (write == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    return WithWindow<bool>(handle, false, [&](State& state, Window& window) -> bool {
        Window& top = TopLevelOf(state, window);
        const POINT origin = SurfaceOrigin(state, window);
        const RECT inside = ClientInWindow(window);
        // A picture larger than the client area is refused rather than clipped, because the writer
        // always produces every row in full.
        if (width > Width(inside) || height > Height(inside)) {
            return false;
        }
        const RECT picture{origin.x, origin.y, origin.x + width, origin.y + height};
        const std::vector<RECT> visible = VisibleRegion(state, window, false);
        // One visible rectangle must hold the whole picture. A picture 100 wide whose halves lie
        // in two adjoining rectangles is refused, although all of it is visible.
        const bool whole = std::any_of(visible.begin(), visible.end(), [&](const RECT& part) {
            return PictureLiesIn(part, picture);
        });
        gdi::Table& table = gdi::GetTable();
        std::lock_guard gdiLock(table.mutex);
        if (!whole || top.surface == nullptr || top.surface->pixels == nullptr ||
            !PictureLiesIn(RECT{0, 0, top.surface->width, top.surface->height}, picture)) {
            return false;
        }
        gdi::Bitmap& surface = *top.surface;
        // Rows run top-down in a top-down surface's memory, bottom-up in a bottom-up one.
        const int firstRow = surface.bottomUp ? picture.bottom - 1 : picture.top;
        uint8_t* first = surface.Row(firstRow) + 4 * static_cast<size_t>(picture.left);
        const int stride = surface.width * 4;
        // The writer runs with the GDI table's lock held. When it declines, the area is not marked
        // dirty.
        if (!write(first, stride, !surface.bottomUp, context)) {
            return false;
        }
        // The surface keeps its fourth byte 0, as the GDI writes it.
        for (int y = 0; y < height; ++y) {
            uint8_t* row = first + static_cast<size_t>(y) * static_cast<size_t>(stride);
            for (int x = 0; x < width; ++x) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, row + 4 * x, 4);
                pixel &= 0x00FFFFFFu;
                std::memcpy(row + 4 * x, &pixel, 4);
            }
        }
        if (shown == PictureShown::kBySurface) {
            surface.MarkDirty(picture);
        }
        return true;
    });
}

} // namespace ui
