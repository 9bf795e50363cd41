/*
 * Implements a software GDI of bitmaps, brushes, fonts and device contexts held in one
 * process-wide table. Calls lock the table, turn handles into pointers, check the object's kind
 * and then work on the memory directly; GetStockObject alone skips the lock. A context starts with
 * the stock bitmap and font, SelectObject swaps in the caller's objects, FillRect writes into the
 * selected bitmap, and GetDIBits copies a bitmap's pixels out. Selection counts tie these
 * together: an object can be deleted only after every context has let go of it.
 */
#include "platform/ui/Gdi.h"

#include "platform/ui/GdiInternal.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gdi {

namespace {

// Passed with each insert, lookup and removal, so that a context's handle is not accepted where an
// object is expected, or the reverse.
constexpr auto kObjectKind = static_cast<uint8_t>(HandleKind::kObject);
constexpr auto kDcKind = static_cast<uint8_t>(HandleKind::kDc);

} // namespace

Table::Table() {
    // The stock bitmap of a fresh context: one black pixel.
    stockBitmap.width = 1;
    stockBitmap.height = 1;
    stockBitmap.pixels.reset(new uint8_t[4]());
    HGDIOBJ* const stockHandles[] = {&stockBitmapHandle, &whiteBrushHandle, &blackBrushHandle,
                                     &systemFontHandle};
    Object* const stockObjects[] = {&stockBitmap, &whiteBrush, &blackBrush, &systemFont};
    // The two arrays run in parallel, so an entry added to one needs its partner at the same index
    // in the other. The `stock` flag is what keeps these members from being counted or deleted.
    for (size_t i = 0; i < std::size(stockObjects); ++i) {
        stockObjects[i]->stock = true;
        stockObjects[i]->handle = handles.Insert(stockObjects[i], kObjectKind);
        *stockHandles[i] = stockObjects[i]->handle;
    }
}

Table& GetTable() noexcept {
    static Table* table = new Table;
    return *table;
}

Object* FindObject(Table& table, const void* handle) noexcept {
    // The slot holds an untyped pointer, so the cast must name the type that was inserted. Objects
    // go in as Object*, not as Bitmap* or Font*, and contexts go in as Dc*.
    auto* object = static_cast<Object*>(table.handles.Find(const_cast<void*>(handle), kObjectKind));
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

Dc* FindDc(Table& table, HDC dc) noexcept {
    auto* context = static_cast<Dc*>(table.handles.Find(dc, kDcKind));
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return context;
}

void* AddObject(Table& table, std::unique_ptr<Object> object) noexcept {
    void* handle = table.handles.Insert(object.get(), kObjectKind);
    // On this path `object` still owns the allocation and destroys it on return.
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The table owns it from here on.
    object.release()->handle = handle;
    return handle;
}

} // namespace gdi

namespace {

using gdi::Bitmap;
using gdi::Dc;
using gdi::Object;
using gdi::ObjectKind;
using gdi::Table;

// The most pixels one bitmap may have (16384 x 16384, 1 GiB): a larger request fails as out of
// memory instead of exhausting the process.
constexpr int64_t kMaxGdiPixels = int64_t{1} << 28;

// A new bitmap of `width` x `height` pixels, cleared, entered into the table; its handle, or null
// with the last error set. The table's mutex is held.
HBITMAP NewBitmap(Table& table, int64_t width, int64_t height, bool bottomUp, Bitmap*& made) {
    // `made` is only for use when the returned handle is not null: it is left alone by the early
    // failures, and if the table refuses the bitmap it points to an object already destroyed.
    if (width < 1 || height < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Both sides come from 32-bit values, so the 64-bit product cannot overflow. The limit also
    // keeps the byte count at or below 1 GiB, which fits the DWORD image size in GetDIBits.
    if (width * height > kMaxGdiPixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
    const auto bytes = static_cast<size_t>(width * height * 4);
    if (bitmap != nullptr) {
        bitmap->pixels.reset(new (std::nothrow) uint8_t[bytes]());
    }
    if (bitmap == nullptr || bitmap->pixels == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->width = static_cast<int>(width);
    bitmap->height = static_cast<int>(height);
    bitmap->bottomUp = bottomUp;
    made = bitmap.get();
    return static_cast<HBITMAP>(gdi::AddObject(table, std::move(bitmap)));
}

// Takes `object` out of the context's selection count.
void Deselect(Object* object) {
    // Stock objects may sit in many contexts at once and are never deleted, so their count stays
    // at 0.
    if (!object->stock) {
        --object->selections;
    }
}

void Select(Object* object) {
    if (!object->stock) {
        ++object->selections;
    }
}

} // namespace

HDC CreateCompatibleDC(HDC reference) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    // The reference context is only checked for being live; nothing is copied from it.
    if (reference != nullptr && gdi::FindDc(table, reference) == nullptr) {
        return nullptr;
    }
    auto dc = std::unique_ptr<Dc>(new (std::nothrow) Dc);
    if (dc == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Set directly and not through Select, since stock objects are not counted.
    dc->bitmap = &table.stockBitmap;
    dc->font = &table.systemFont;
    auto* handle = static_cast<HDC>(table.handles.Insert(dc.get(), gdi::kDcKind));
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The table owns it from here on.
    static_cast<void>(dc.release());
    return handle;
}

BOOL DeleteDC(HDC dc) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    if (context == nullptr) {
        return FALSE;
    }
    // The counts must drop before the context goes, or the caller's bitmap and font would stay
    // busy and DeleteObject would refuse them from then on.
    Deselect(context->bitmap);
    Deselect(context->font);
    delete static_cast<Dc*>(table.handles.Remove(dc, gdi::kDcKind));
    return TRUE;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept {
    if (planes != 1 || bitsPerPixel != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Bitmap* bitmap = nullptr;
    HBITMAP handle = NewBitmap(table, width, height, false, bitmap);
    if (handle != nullptr && bits != nullptr) {
        // The copy reads width x height x 4 bytes from the caller, rows top row first and without
        // padding. The sizes were checked by NewBitmap, so the product is positive and bounded.
        std::memcpy(bitmap->pixels.get(), bits, static_cast<size_t>(width) * height * 4);
    }
    return handle;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) noexcept {
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || info->bmiHeader.biPlanes != 1 ||
        info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Widened to 64 bits before the sign is dropped, because the lowest 32-bit value has no
    // positive counterpart. A height of -20 makes 20 rows stored top row first, 20 makes them
    // bottom row first, and 0 is refused by NewBitmap.
    const int64_t height = info->bmiHeader.biHeight;
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Bitmap* bitmap = nullptr;
    HBITMAP handle = NewBitmap(table, info->bmiHeader.biWidth, height < 0 ? -height : height,
                               height > 0, bitmap);
    if (handle != nullptr && bits != nullptr) {
        *bits = bitmap->pixels.get();
    }
    return handle;
}

// Returns the handle of the object that was replaced, which callers keep to select it back later.
// On failure the result is null and the context is unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    Object* selected = context != nullptr ? gdi::FindObject(table, object) : nullptr;
    if (selected == nullptr) {
        return nullptr;
    }
    switch (selected->kind) {
    case ObjectKind::kBitmap: {
        Bitmap* previous = context->bitmap;
        if (selected != previous) {
            // A bitmap of the caller's can be in one context at a time. The test above lets a
            // context select the bitmap it already holds, which changes no count and returns that
            // same handle.
            if (!selected->stock && selected->selections > 0) {
                SetLastError(ERROR_BUSY);
                return nullptr;
            }
            Deselect(previous);
            Select(selected);
            context->bitmap = static_cast<Bitmap*>(selected);
        }
        return previous->handle;
    }
    case ObjectKind::kFont: {
        gdi::Font* previous = context->font;
        // Fonts may be shared between contexts, so there is no busy check. Selecting the current
        // font again takes one off its count and puts it back.
        Deselect(previous);
        Select(selected);
        context->font = static_cast<gdi::Font*>(selected);
        return previous->handle;
    }
    case ObjectKind::kBrush:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Object* found = gdi::FindObject(table, object);
    if (found == nullptr) {
        return FALSE;
    }
    // Deleting a stock object counts as success but does nothing, and its handle stays valid.
    if (found->stock) {
        return TRUE;
    }
    if (found->selections > 0) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Deletes through the virtual destructor, so a font also closes its face, here still under the
    // mutex.
    delete static_cast<Object*>(table.handles.Remove(object, gdi::kObjectKind));
    return TRUE;
}

HGDIOBJ GetStockObject(int kind) noexcept {
    // No lock is needed: the stock handles are written once, in the table's constructor, and not
    // changed afterwards.
    Table& table = gdi::GetTable();
    switch (kind) {
    case WHITE_BRUSH:
        return table.whiteBrushHandle;
    case BLACK_BRUSH:
        return table.blackBrushHandle;
    case SYSTEM_FONT:
        return table.systemFontHandle;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

int SetMapMode(HDC dc, int mode) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    if (context == nullptr) {
        return 0;
    }
    // MM_TEXT is the one mode accepted, so drawing code can take coordinates as pixels.
    if (mode != MM_TEXT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = context->mapMode;
    context->mapMode = mode;
    return previous;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    Object* object = context != nullptr ? gdi::FindObject(table, brush) : nullptr;
    if (object == nullptr) {
        return 0;
    }
    if (object->kind != ObjectKind::kBrush) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* fill = static_cast<const gdi::Brush*>(object);
    const Bitmap* bitmap = context->bitmap;
    // Clipping is what keeps the writes inside the pixels, as Row does no range check. On an 8 x 8
    // bitmap a rectangle from -5 to 10 becomes 0 to 8, and an empty or inverted one runs no loop
    // and still returns 1.
    const LONG left = std::max<LONG>(rect->left, 0);
    const LONG top = std::max<LONG>(rect->top, 0);
    const LONG right = std::min<LONG>(rect->right, bitmap->width);
    const LONG bottom = std::min<LONG>(rect->bottom, bitmap->height);
    // Bytes lie in memory as blue, green, red and an unused zero.
    const uint8_t pixel[4] = {fill->blue, fill->green, fill->red, 0};
    for (LONG y = top; y < bottom; ++y) {
        uint8_t* row = bitmap->Row(y);
        for (LONG x = left; x < right; ++x) {
            std::memcpy(row + 4 * x, pixel, 4);
        }
    }
    return 1;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Object* object = gdi::FindDc(table, dc) != nullptr ? gdi::FindObject(table, bitmap) : nullptr;
    if (object == nullptr) {
        return 0;
    }
    if (object->kind != ObjectKind::kBitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto* source = static_cast<const Bitmap*>(object);
    BITMAPINFOHEADER& header = info->bmiHeader;
    const auto imageSize = static_cast<DWORD>(int64_t{source->width} * source->height * 4);
    // A null buffer with a bit count of 0 asks for the format: the header is filled in and no
    // pixels move.
    if (bits == nullptr && header.biBitCount == 0) {
        header.biWidth = source->width;
        header.biHeight = source->height;
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        header.biSizeImage = imageSize;
        header.biXPelsPerMeter = 0;
        header.biYPelsPerMeter = 0;
        header.biClrUsed = 0;
        header.biClrImportant = 0;
        return source->height;
    }
    const bool topDown = header.biHeight < 0;
    const int64_t height = topDown ? -int64_t{header.biHeight} : header.biHeight;
    // No conversion or scaling is done, so the header must describe the bitmap exactly, apart from
    // the sign of its height.
    if (header.biBitCount != 32 || header.biCompression != BI_RGB ||
        header.biWidth != source->width || height != source->height || start >= height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    header.biSizeImage = imageSize;
    const int64_t end = std::min<int64_t>(int64_t{start} + lines, height);
    if (bits != nullptr) {
        const size_t rowBytes = static_cast<size_t>(source->width) * 4;
        auto* out = static_cast<uint8_t*>(bits);
        for (int64_t line = start; line < end; ++line) {
            const int64_t y = topDown ? line : height - 1 - line;
            std::memcpy(out, source->Row(static_cast<int>(y)), rowBytes);
            out += rowBytes;
        }
    }
    return static_cast<int>(end - start);
}
