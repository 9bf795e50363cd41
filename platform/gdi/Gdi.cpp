/*
 * Implements the core of a software GDI: drawing contexts, bitmaps and the stock objects, all
 * reached through handles held in one process-wide table. An API call takes the table's mutex,
 * turns its handles into objects, then changes a context or writes 32-bit pixels; reading a stock
 * handle needs no lock. New objects enter the table through AddObject and new contexts through
 * AddDc, and the table owns them until DeleteObject or DeleteDC removes them. Selecting an object
 * into a context raises its selection count, and DeleteObject refuses an object while that count
 * is above zero. Stock objects are exempt from counting and deletion because the contexts share
 * them.
 */
#include "platform/gdi/Gdi.h"

#include "platform/gdi/GdiTable.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gdi {

namespace {

// Contexts and objects share one handle table; the kind passed to each lookup keeps a context's
// handle from being accepted as an object's, and the reverse.
constexpr auto kObjectKind = static_cast<uint8_t>(HandleKind::kObject);
constexpr auto kDcKind = static_cast<uint8_t>(HandleKind::kDc);

} // namespace

Table::Table() {
    // The stock bitmap of a fresh context: one black pixel.
    stockBitmap.width = 1;
    stockBitmap.height = 1;
    // The trailing parentheses zero the four bytes, which is what makes the pixel black.
    stockBitmap.pixels.reset(new uint8_t[4]());
    nullBrush.style = BrushStyle::kNull;
    // The height is set twice because the two fields serve different readers: `height` is what
    // SizedFace sizes by (negative, so an em of 11 pixels), `logical` is what GetObjectA copies
    // out.
    guiFont.height = -11;
    guiFont.weight = FW_NORMAL;
    guiFont.logical.lfHeight = -11;
    guiFont.logical.lfWeight = FW_NORMAL;
    // The length counts the terminator: 12 characters and the null make 13.
    std::memcpy(guiFont.logical.lfFaceName, "MS Shell Dlg", 13);
    systemFont.logical.lfWeight = FW_BOLD;
    std::memcpy(systemFont.logical.lfFaceName, "System", 7);
    struct Stock {
        int kind;
        Object* object;
    };
    const Stock stocks[] = {
        {WHITE_BRUSH, &whiteBrush},   {LTGRAY_BRUSH, &ltGrayBrush}, {GRAY_BRUSH, &grayBrush},
        {DKGRAY_BRUSH, &dkGrayBrush}, {BLACK_BRUSH, &blackBrush},   {NULL_BRUSH, &nullBrush},
        {WHITE_PEN, &whitePen},       {BLACK_PEN, &blackPen},       {NULL_PEN, &nullPen},
        {SYSTEM_FONT, &systemFont},   {DEFAULT_GUI_FONT, &guiFont},
    };
    // The loop below indexes stockHandles by stock number, so the array must reach
    // DEFAULT_GUI_FONT, the highest number in the list.
    static_assert(DEFAULT_GUI_FONT < static_cast<int>(std::size(decltype(stockHandles){})));
    // This bitmap has no stock number, so it is entered apart from the list. It still needs a
    // handle, since SelectObject returns it when the first real bitmap replaces it in a context.
    stockBitmap.stock = true;
    stockBitmap.handle = handles.Insert(&stockBitmap, kObjectKind);
    for (const Stock& stock : stocks) {
        stock.object->stock = true;
        stock.object->handle = handles.Insert(stock.object, kObjectKind);
        stockHandles[stock.kind] = stock.object->handle;
    }
}

// The table is created on first use and never destroyed, so it remains usable by code that runs
// during static destruction at exit.
Table& GetTable() noexcept {
    static Table* table = new Table;
    return *table;
}

// Sets ERROR_INVALID_HANDLE on a miss, so callers simply return their failure value. The pointer
// stays valid only while the table's mutex is held, as another thread could delete the object
// afterwards.
Object* FindObject(Table& table, const void* handle) noexcept {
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

// Builds a context over `bitmap` with the stock font, brush and pen. Nothing is counted as
// selected here: stock objects carry no count, and Deselect passes over a surface bitmap for the
// same reason. If the table refuses the entry, the unique_ptr frees the context.
HDC AddDc(Table& table, Bitmap* bitmap) noexcept {
    auto dc = std::unique_ptr<Dc>(new (std::nothrow) Dc);
    if (dc == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    dc->bitmap = bitmap;
    dc->font = &table.systemFont;
    dc->brush = &table.whiteBrush;
    dc->pen = &table.blackPen;
    auto* handle = static_cast<HDC>(table.handles.Insert(dc.get(), kDcKind));
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The table owns it from here on.
    static_cast<void>(dc.release());
    return handle;
}

// Grows one bounding rectangle instead of keeping a list: (0,0)-(10,10) followed by
// (20,20)-(30,30) leaves (0,0)-(30,30). Bitmaps that are not surfaces record nothing.
void Bitmap::MarkDirty(const RECT& area) noexcept {
    if (!surface || IsEmpty(area)) {
        return;
    }
    // An empty `dirty` must be replaced, not merged, or its old coordinates would stretch the
    // result.
    if (IsEmpty(dirty)) {
        dirty = area;
        return;
    }
    dirty.left = std::min(dirty.left, area.left);
    dirty.top = std::min(dirty.top, area.top);
    dirty.right = std::max(dirty.right, area.right);
    dirty.bottom = std::max(dirty.bottom, area.bottom);
}

RECT Intersect(const RECT& a, const RECT& b) noexcept {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Disjoint inputs give crossed edges, such as left 20 and right 10 for the spans 0-10 and
    // 20-30; they become the zero rectangle so that callers get one form of empty.
    if (IsEmpty(r)) {
        r = RECT{0, 0, 0, 0};
    }
    return r;
}

// Takes `x` and `y` in bitmap pixels, with the context's origin already added. Right and bottom
// edges are exclusive, and a clipped context with an empty clip list shows nothing.
bool IsVisible(const Dc& dc, int x, int y) noexcept {
    if (x < 0 || y < 0 || x >= dc.bitmap->width || y >= dc.bitmap->height) {
        return false;
    }
    if (!dc.clipped) {
        return true;
    }
    for (const RECT& part : dc.clip) {
        if (x >= part.left && x < part.right && y >= part.top && y < part.bottom) {
            return true;
        }
    }
    return false;
}

void FillWithBrush(Dc& dc, const RECT& area, const Brush& brush) noexcept {
    if (brush.style == BrushStyle::kNull) {
        return;
    }
    // `area` is in the context's coordinates; adding the origin moves it to bitmap pixels, which
    // is what clipping, dirty marking and Row work in.
    const RECT onSurface{area.left + dc.origin.x, area.top + dc.origin.y, area.right + dc.origin.x,
                         area.bottom + dc.origin.y};
    Bitmap& bitmap = *dc.bitmap;
    ForEachVisible(dc, onSurface, [&](const RECT& part) {
        bitmap.MarkDirty(part);
        if (brush.style == BrushStyle::kSolid) {
            const uint8_t pixel[4] = {brush.blue, brush.green, brush.red, 0};
            for (LONG y = part.top; y < part.bottom; ++y) {
                uint8_t* row = bitmap.Row(y);
                for (LONG x = part.left; x < part.right; ++x) {
                    std::memcpy(row + 4 * x, pixel, 4);
                }
            }
            // Ends the lambda for this part only, not the whole fill.
            return;
        }
        // A pattern repeats from the context's (0, 0); a monochrome one takes the context's text
        // colour for its black pixels and its background colour for its white ones.
        const uint32_t fore = (GetRValue(dc.textColour) << 16) | (GetGValue(dc.textColour) << 8) |
                              GetBValue(dc.textColour);
        const uint32_t back =
            (GetRValue(dc.bkColour) << 16) | (GetGValue(dc.bkColour) << 8) | GetBValue(dc.bkColour);
        for (LONG y = part.top; y < part.bottom; ++y) {
            uint8_t* row = bitmap.Row(y);
            // The remainder of a negative number is negative in C++, so the height is added and
            // the remainder taken again: 3 rows above the origin with a pattern 8 high gives -3,
            // then 5, a valid row.
            const int py =
                static_cast<int>(((y - dc.origin.y) % brush.patternHeight + brush.patternHeight) %
                                 brush.patternHeight);
            for (LONG x = part.left; x < part.right; ++x) {
                const int px =
                    static_cast<int>(((x - dc.origin.x) % brush.patternWidth + brush.patternWidth) %
                                     brush.patternWidth);
                uint32_t value = brush.pattern[static_cast<size_t>(py) * brush.patternWidth + px];
                if (brush.monochromePattern) {
                    // Any colour other than pure black counts as white here.
                    value = (value & 0xFFFFFF) != 0 ? back : fore;
                }
                value &= 0xFFFFFF;
                // The value is 0x00RRGGBB, which little-endian memory stores as blue, green, red,
                // 0, the same order as the solid branch writes.
                std::memcpy(row + 4 * x, &value, 4);
            }
        }
    });
}

// Takes ownership whatever the outcome: if the table has no room, `object` is destroyed on return.
// The handle is also stored in the object so that SelectObject can return it later. The caller
// holds the table's mutex.
void* AddObject(Table& table, std::unique_ptr<Object> object) noexcept {
    void* handle = table.handles.Insert(object.get(), kObjectKind);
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
    if (width < 1 || height < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Both sides come from 32-bit values, so the 64-bit product cannot overflow. Passing this test
    // also bounds the byte count below to 1 GiB and lets both sides fit in an int.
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
    // Set before ownership moves to the table. If AddObject fails the bitmap is already gone, so
    // `made` may be used only when the returned handle is not null.
    made = bitmap.get();
    return static_cast<HBITMAP>(gdi::AddObject(table, std::move(bitmap)));
}

// Takes `object` out of the context's selection count.
void Deselect(Object* object) {
    // Must mirror what was counted: stock objects never are, and a surface bitmap is put into its
    // context by AddDc without a count.
    if (!object->stock &&
        !(object->kind == ObjectKind::kBitmap && static_cast<Bitmap*>(object)->surface)) {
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
    // The reference is only checked for validity; nothing is copied from it, and null is accepted.
    if (reference != nullptr && gdi::FindDc(table, reference) == nullptr) {
        return nullptr;
    }
    return gdi::AddDc(table, &table.stockBitmap);
}

BOOL DeleteDC(HDC dc) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    if (context == nullptr) {
        return FALSE;
    }
    // The selections are given back before the context goes, otherwise DeleteObject would report
    // these objects as busy for good.
    Deselect(context->bitmap);
    Deselect(context->font);
    Deselect(context->brush);
    Deselect(context->pen);
    delete static_cast<Dc*>(table.handles.Remove(dc, gdi::kDcKind));
    return TRUE;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept {
    if (planes != 1 || (bitsPerPixel != 32 && bitsPerPixel != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Bitmap* bitmap = nullptr;
    HBITMAP handle = NewBitmap(table, width, height, false, bitmap);
    if (handle == nullptr) {
        return nullptr;
    }
    if (bitsPerPixel == 32) {
        if (bits != nullptr) {
            // Source rows are taken as top-down and tightly packed. NewBitmap has already rejected
            // sizes below 1, so the product is positive and bounded.
            std::memcpy(bitmap->pixels.get(), bits, static_cast<size_t>(width) * height * 4);
        }
        return handle;
    }
    // Monochrome rows are whole 16-bit words, the highest bit the leftmost pixel, 1 white.
    bitmap->monochrome = true;
    // Rounds up to whole words: 16 pixels take 2 bytes, 17 take 4.
    const size_t rowBytes = (static_cast<size_t>(width) + 15) / 16 * 2;
    const auto* source = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->Row(y);
        for (int x = 0; x < width; ++x) {
            // Pixel 10 is in byte 1 under mask 0x20. Without source bits every pixel is black.
            const bool white =
                source != nullptr && (source[y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
            const uint8_t level = white ? 255 : 0;
            gdi::PutPixel(*bitmap, x, y, level, level, level);
            static_cast<void>(row);
        }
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
    // Widened before the sign is flipped, since the most negative 32-bit height has no positive
    // counterpart in 32 bits. A positive height means bottom-up rows, a negative one top-down.
    const int64_t height = info->bmiHeader.biHeight;
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Bitmap* bitmap = nullptr;
    HBITMAP handle = NewBitmap(table, info->bmiHeader.biWidth, height < 0 ? -height : height,
                               height > 0, bitmap);
    // The caller gets a direct pointer to the pixels, but the bitmap keeps ownership, so it must
    // not be used after DeleteObject.
    if (handle != nullptr && bits != nullptr) {
        *bits = bitmap->pixels.get();
    }
    return handle;
}

namespace {

// Replaces `current` by `selected` in the context's slot and returns the replaced handle.
template <class T>
HGDIOBJ Replace(T*& current, Object* selected) {
    T* previous = current;
    // Selecting the object already in the slot changes no count and returns its own handle. The
    // cast below relies on SelectObject having matched the kind to the slot.
    if (selected != previous) {
        Deselect(previous);
        Select(selected);
        current = static_cast<T*>(selected);
    }
    return previous->handle;
}

} // namespace

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    // The object is looked up only once the context is found, so the last error belongs to the
    // first handle that failed.
    Object* selected = context != nullptr ? gdi::FindObject(table, object) : nullptr;
    if (selected == nullptr) {
        return nullptr;
    }
    switch (selected->kind) {
    case ObjectKind::kBitmap:
        // A window's context keeps its own bitmap; only memory contexts can change theirs.
        if (context->window != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A bitmap can be in one context at a time, while fonts, brushes and pens may be in
        // several. Reselecting it into the same context is allowed.
        if (selected != context->bitmap && !selected->stock && selected->selections > 0) {
            SetLastError(ERROR_BUSY);
            return nullptr;
        }
        return Replace(context->bitmap, selected);
    case ObjectKind::kFont:
        return Replace(context->font, selected);
    case ObjectKind::kBrush:
        return Replace(context->brush, selected);
    case ObjectKind::kPen:
        return Replace(context->pen, selected);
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
    // Stock objects are members of the table and must never be passed to delete, so the call
    // reports success and leaves them in place.
    if (found->stock) {
        return TRUE;
    }
    if (found->selections > 0) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    delete static_cast<Object*>(table.handles.Remove(object, gdi::kObjectKind));
    return TRUE;
}

HGDIOBJ GetStockObject(int kind) noexcept {
    Table& table = gdi::GetTable();
    // The null test catches numbers inside the array that no stock object uses.
    if (kind < 0 || kind >= static_cast<int>(std::size(table.stockHandles)) ||
        table.stockHandles[kind] == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return table.stockHandles[kind];
}

int SetMapMode(HDC dc, int mode) noexcept {
    Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    if (context == nullptr) {
        return 0;
    }
    // Only MM_TEXT is accepted, so one logical unit is one pixel and drawing needs no scaling,
    // just the origin. Zero is the failure value.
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
    // A valid handle of another kind is reported as an invalid handle, since the cast below
    // requires a brush.
    if (object->kind != ObjectKind::kBrush) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    gdi::FillWithBrush(*context, *rect, *static_cast<const gdi::Brush*>(object));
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
    // Query mode: no buffer and a zero bit count ask for the bitmap's description. The positive
    // height announces bottom-up rows.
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
    // There is no scaling or colour conversion, so the caller's header must match the bitmap's
    // size in 32-bit form; the height's sign only selects the row order.
    if (header.biBitCount != 32 || header.biCompression != BI_RGB ||
        header.biWidth != source->width || height != source->height || start >= height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    header.biSizeImage = imageSize;
    // Added in 64 bits so that a huge `lines` cannot wrap. For height 100, `start` 90 and `lines`
    // 20 the end is 100, and 10 lines are returned.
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
    // With no buffer but a matching header, this still returns the number of lines that would be
    // copied.
    return static_cast<int>(end - start);
}
