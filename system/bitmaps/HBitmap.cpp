/*
 * Builds bitmaps from shared memory blocks, answers questions about them, and makes scaled or
 * 32-bit versions. The factories check sizes, fill a pixel block and end in Create, which fills a
 * header block that holds on to palette and pixels until DestroyBitmapHeaders lets them go. Scale
 * and ScaleRect only work out start, step and row mapping and leave the copying to ScaleRows,
 * while ToRGB32 converts pixel by pixel. Failure is reported as an empty bitmap, and a request
 * that changes nothing gives a view of the same header.
 */
#include "system/bitmaps/HBitmap.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int kSmallPaletteMaxEntries = 64;
constexpr int kSmallPaletteMaxSide = 256;
// 16.16 fixed point of the scaling positions.
constexpr int kFixedShift = 16;
constexpr int64_t kFixedOne = int64_t{1} << kFixedShift;

// |value| as 64 bits, so that INT_MIN does not overflow.
int64_t Magnitude(int value) {
    return value < 0 ? -int64_t{value} : int64_t{value};
}

// The non-negative remainder of value / modulus (modulus > 0).
int64_t Wrap(int64_t value, int64_t modulus) {
    // The remainder takes the sign of the value, so -1 % 4 is -1 and becomes 3, the last column of
    // a row of four.
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// Copies pixel `from` of `source` to pixel `to` of `target`, `bytes` bytes each.
inline void CopyPixel(const uint8_t* source, int64_t from, uint8_t* target, int64_t to, int bytes) {
    switch (bytes) {
    case 1:
        target[to] = source[from];
        break;
    case 2:
        std::memcpy(target + to * 2, source + from * 2, 2);
        break;
    default:
        std::memcpy(target + to * 4, source + from * 4, 4);
        break;
    }
}

// The geometry of one scaling: horizontal start and step in 16.16, and the source row of each
// target row.
struct ScalePlan {
    int targetWidth;
    int targetHeight;
    int64_t start;
    int64_t step;
    bool wrap; // positions wrap around the source's width (ScaleRect)
};

// Scales `source` by the plan; `sourceRow(i)` gives the source row of target row i. Empty when
// the pixels cannot be allocated.
template <class SourceRow>
HBitmap ScaleRows(const HBitmap& source, const ScalePlan& plan, SourceRow sourceRow) {
    // The callers make sure of two things: the source has passed IsSound, and sourceRow gives rows
    // within its height, so GetRow finds each row.
    const HBitmapHeader& h = *source.GetHeader();
    const int unitsPerLine = BitmapUnitsPerLine(plan.targetWidth, h.flags);
    if (unitsPerLine < 0 ||
        int64_t{unitsPerLine} * plan.targetHeight > std::numeric_limits<int>::max()) {
        return HBitmap();
    }
    HMemArray<short> pixels;
    auto* target = reinterpret_cast<uint8_t*>(pixels.Alloc(unitsPerLine * plan.targetHeight));
    if (target == nullptr) {
        return HBitmap();
    }
    const int bytes = BitmapBytesPerPixel(h.flags);
    const int64_t span = int64_t{h.width} * kFixedOne;
    const int64_t usedBytes = int64_t{plan.targetWidth} * bytes;
    for (int i = 0; i < plan.targetHeight; ++i) {
        const uint8_t* row = source.GetRow(sourceRow(i));
        uint8_t* out = target + int64_t{i} * unitsPerLine * 2;
        // Row padding is cleared, so that no stale heap bytes travel on with the bitmap.
        std::memset(out + usedBytes, 0, static_cast<size_t>(int64_t{unitsPerLine} * 2 - usedBytes));
        // Without wrap the positions read stay inside the row: the step is rounded down, so
        // targetWidth - 1 steps from one edge do not pass the other.
        int64_t position = plan.start;
        for (int x = 0; x < plan.targetWidth; ++x) {
            CopyPixel(row, position >> kFixedShift, out, x, bytes);
            position += plan.step;
            if (plan.wrap && (position < 0 || position >= span)) {
                position = Wrap(position, span);
            }
        }
    }
    return HBitmap::Create(h.name, plan.targetWidth, plan.targetHeight, unitsPerLine, h.flags,
                           h.paletteCount, h.palette, pixels.GetHandle());
}

// A new view of the bitmap's own header.
HBitmap SameHeader(const HBitmap& bitmap) {
    HBitmap view;
    view.Lock(bitmap.GetHeader()->own);
    return view;
}

// Target size of a scaling: |width| x |height|; false for 0, INT_MIN or beyond the cap.
bool TargetSize(int width, int height, int& targetWidth, int& targetHeight) {
    // INT_MIN has the magnitude 2^31, which an int cannot hold, so it is refused before the casts;
    // the product of two ints fits 64 bits.
    const int64_t w = Magnitude(width);
    const int64_t h = Magnitude(height);
    if (w == 0 || h == 0 || w > std::numeric_limits<int>::max() ||
        h > std::numeric_limits<int>::max() || w * h > kMaxBitmapPixels) {
        return false;
    }
    targetWidth = static_cast<int>(w);
    targetHeight = static_cast<int>(h);
    return true;
}

} // namespace

// Compares the header's fields with each other in 64 bits; the length of the pixel block is taken
// from totalUnits, so that field must match the real array. A row may be wider than needed but not
// narrower: 5 pixels of 8 bits need at least 3 units.
bool HBitmap::IsSound() const noexcept {
    const HBitmapHeader* h = Header();
    return h != nullptr && h->width > 0 && h->height > 0 && h->unitsPerLine >= 0 &&
           h->pixels.IsSet() &&
           int64_t{h->unitsPerLine} * 2 >= int64_t{h->width} * BitmapBytesPerPixel(h->flags) &&
           int64_t{h->totalUnits} >= int64_t{h->height} * h->unitsPerLine &&
           int64_t{h->width} * h->height <= kMaxBitmapPixels;
}

// Rounds the row up to a multiple of 4 bytes, then halves it into 16-bit units: 3 pixels of 5-5-5
// are 6 bytes, padded to 8, so 4 units. At 4 bytes per pixel, widths from 2^30 on no longer fit
// and give -1.
int BitmapUnitsPerLine(int width, int flags) noexcept {
    const int64_t rowBytes = (int64_t{width} * BitmapBytesPerPixel(flags) + 3) / 4 * 4;
    if (width < 0 || rowBytes / 2 > std::numeric_limits<int>::max()) {
        return -1;
    }
    return static_cast<int>(rowBytes / 2);
}

// The blocks are released rather than freed, so pixels or a palette that another bitmap holds
// stay. The own handle is not released, since it was stored without a reference. The explicit
// destructor call answers the placement new in AllocBitmapHeader.
void DestroyBitmapHeaders(void* data, int count) {
    auto* headers = static_cast<HBitmapHeader*>(data);
    for (int i = count - 1; i >= 0; --i) {
        headers[i].pixels.ReleaseIfSet();
        headers[i].palette.ReleaseIfSet();
        headers[i].name.Clear();
        headers[i].~HBitmapHeader();
    }
}

// Registers the destroy callback with the block and builds an empty header in it at once, so that
// the callback finds valid fields even if the header is dropped before Create fills it.
HMemRef AllocBitmapHeader() noexcept {
    HMemRef view;
    void* data = view.Alloc(sizeof(HBitmapHeader), &DestroyBitmapHeaders, 1);
    if (data != nullptr) {
        // Own handle, name, palette and pixels start as -1 (their default), the sizes as 0.
        new (data) HBitmapHeader{};
    }
    return view;
}

// Checks numbers and handles without looking into the blocks: that the pixels really hold height x
// unitsPerLine units is up to the caller, and whether a row is wide enough is tested only by
// IsSound.
HBitmap HBitmap::Create(const HText& name, int width, int height, int unitsPerLine, int flags,
                        int paletteCount, const HMem& palette, const HMem& pixels) noexcept {
    const int64_t total = int64_t{height} * unitsPerLine;
    if ((paletteCount > 0 && !palette.IsSet()) || !pixels.IsSet() || width < 0 || height < 0 ||
        unitsPerLine < 0 || paletteCount < 0 || total > std::numeric_limits<int>::max() ||
        int64_t{width} * height > kMaxBitmapPixels) {
        return HBitmap();
    }
    HMemRef view = AllocBitmapHeader();
    auto* header = static_cast<HBitmapHeader*>(view.GetData());
    if (header == nullptr) {
        return HBitmap();
    }
    // A bare handle value: a counted reference to itself would keep the header from ever being
    // destroyed.
    header->own = view.GetHandle().GetValue();
    header->name = name;
    header->width = width;
    header->height = height;
    header->unitsPerLine = unitsPerLine;
    header->totalUnits = static_cast<int>(total);
    header->flags = flags;
    if ((flags & kIndexed8) != 0 && paletteCount <= kSmallPaletteMaxEntries &&
        width <= kSmallPaletteMaxSide && height <= kSmallPaletteMaxSide) {
        header->flags |= kSmallPalette;
    }
    header->paletteCount = paletteCount;
    header->palette.Assign(palette);
    header->pixels.Assign(pixels);
    HBitmap bitmap;
    static_cast<HMemRef&>(bitmap) = std::move(view);
    return bitmap;
}

HBitmap HBitmap::CreateFromData(const char* name, int width, int height, int unitsPerLine,
                                int flags, int paletteCount, const int* palette,
                                const short* pixels) noexcept {
    // Tested here although Create does it again, because the product is the number of units copied
    // before Create is reached; the remaining tests are left to Create.
    const int64_t total = int64_t{height} * unitsPerLine;
    if (height < 0 || unitsPerLine < 0 || total > std::numeric_limits<int>::max()) {
        return HBitmap();
    }
    const auto pixelCopy = HMemArray<short>::FromShorts(pixels, static_cast<int>(total));
    const auto paletteCopy = HMemArray<int>::FromInts(palette, paletteCount);
    return Create(HText(name), width, height, unitsPerLine, flags, paletteCount,
                  paletteCopy.GetHandle(), pixelCopy.GetHandle());
}

HBitmap HBitmap::CreateRGB32(const char* name, int width, int height, bool clear,
                             bool alpha) noexcept {
    // The limit of 2^26 pixels also keeps 2 * width * height within an int. Rows of 32-bit pixels
    // are multiples of 4 bytes by themselves, so 2 * width needs no padding.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxBitmapPixels) {
        return HBitmap();
    }
    HMemArray<short> pixels;
    short* data = pixels.Alloc(2 * width * height);
    if (data == nullptr) {
        return HBitmap();
    }
    if (clear) {
        std::memset(data, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    return Create(HText(name), width, height, 2 * width, alpha ? kRgb32 | kAlpha : kRgb32, 0,
                  HMem(), pixels.GetHandle());
}

XAString<char> HBitmap::GetName() const noexcept {
    return Header() != nullptr ? FromHText(Header()->name) : XAString<char>();
}

int HBitmap::GetWidth() const noexcept {
    return Header() != nullptr ? Header()->width : 0;
}

int HBitmap::GetHeight() const noexcept {
    return Header() != nullptr ? Header()->height : 0;
}

int HBitmap::GetUnitsPerLine() const noexcept {
    return Header() != nullptr ? Header()->unitsPerLine : 0;
}

int HBitmap::GetFlags() const noexcept {
    return Header() != nullptr ? Header()->flags : 0;
}

int HBitmap::GetPaletteCount() const noexcept {
    return Header() != nullptr ? Header()->paletteCount : 0;
}

HMem HBitmap::GetPaletteHandle() const noexcept {
    return Header() != nullptr ? Header()->palette : HMem();
}

HMem HBitmap::GetPixelHandle() const noexcept {
    return Header() != nullptr ? Header()->pixels : HMem();
}

const uint8_t* HBitmap::GetPalette() const noexcept {
    return Header() != nullptr ? static_cast<const uint8_t*>(Header()->palette.GetData()) : nullptr;
}

// The offset is in bytes: row 2 with 4 units per line starts at 2 * 4 * 2 = 16. The pointer is
// writable even from a const bitmap, and a write shows in every bitmap sharing the pixels.
uint8_t* HBitmap::GetRow(int row) const noexcept {
    const HBitmapHeader* h = Header();
    if (h == nullptr || row < 0 || row >= h->height) {
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(h->pixels.GetData());
    return pixels != nullptr ? pixels + int64_t{row} * h->unitsPerLine * 2 : nullptr;
}

HBitmap HBitmap::Scale(int width, int height) const noexcept {
    const HBitmapHeader* h = Header();
    if (!IsSound()) {
        return HBitmap();
    }
    if (width == h->width && height == h->height) {
        return SameHeader(*this);
    }
    ScalePlan plan{};
    if (!TargetSize(width, height, plan.targetWidth, plan.targetHeight)) {
        return HBitmap();
    }
    // From 3 pixels to 2 the step is 196608 / 2 = 98304, or 1.5 pixels, so source pixels 0 and 1
    // are taken.
    plan.step = int64_t{h->width} * kFixedOne / plan.targetWidth;
    plan.start = 0;
    if (width < 0) {
        plan.step = -plan.step;
        // One unit below the row's end, which itself would already be outside: from 4 pixels to 2
        // the start is 262143 and the step -131072, which picks pixels 3 and 1.
        plan.start = int64_t{h->width} * kFixedOne - 1;
    }
    const int64_t sourceHeight = h->height;
    const int64_t targetHeight = plan.targetHeight;
    const bool mirrored = height < 0;
    return ScaleRows(*this, plan, [&](int i) {
        // Dividing after the product spreads the rows evenly: 4 rows to 2 take 0 and 2, or 3 and 1
        // when mirrored.
        const int64_t row = i * sourceHeight / targetHeight;
        return static_cast<int>(mirrored ? sourceHeight - 1 - row : row);
    });
}

HBitmap HBitmap::ScaleRect(int width, int height, int x, int y, int sourceWidth,
                           int sourceHeight) const noexcept {
    const HBitmapHeader* h = Header();
    if (!IsSound()) {
        return HBitmap();
    }
    if (x == 0 && y == 0 && sourceWidth == h->width && sourceHeight == h->height) {
        return Scale(width, height);
    }
    ScalePlan plan{};
    if (!TargetSize(width, height, plan.targetWidth, plan.targetHeight)) {
        return HBitmap();
    }
    plan.wrap = true;
    const int64_t step = int64_t{sourceWidth} * kFixedOne / plan.targetWidth;
    if (width < 0) {
        plan.start = (int64_t{x} + sourceWidth) * kFixedOne - 1;
        plan.step = -step;
    } else {
        plan.start = int64_t{x} * kFixedOne;
        plan.step = step;
    }
    // ScaleRows wraps only after a step, so the first position has to be brought into the row
    // here: x = -1 in a row of 4 becomes 196608, pixel 3.
    plan.start = Wrap(plan.start, int64_t{h->width} * kFixedOne);
    const int64_t rows = sourceHeight;
    const int64_t targetHeight = plan.targetHeight;
    const bool mirrored = height < 0;
    return ScaleRows(*this, plan, [&](int i) {
        const int64_t row = mirrored ? rows - rows * i / targetHeight - 1 : rows * i / targetHeight;
        // Row 2 of a rectangle with y = 3 is row 5, which in a bitmap of 4 rows wraps to 1.
        return static_cast<int>(Wrap(row + y, h->height));
    });
}

HBitmap HBitmap::ToRGB32() const noexcept {
    const HBitmapHeader* h = Header();
    if (h == nullptr) {
        return HBitmap();
    }
    // Tested before IsSound, so a 32-bit bitmap is handed on as it is, kAlpha included; converted
    // bitmaps get kRgb32 alone.
    if ((h->flags & kRgb32) != 0) {
        return SameHeader(*this);
    }
    const bool indexed = (h->flags & kIndexed8) != 0;
    if (!IsSound() || (!indexed && (h->flags & kRgb555) == 0) || (indexed && !h->palette.IsSet())) {
        return HBitmap();
    }
    HMemArray<short> pixels;
    auto* target = reinterpret_cast<uint8_t*>(pixels.Alloc(2 * h->width * h->height));
    if (target == nullptr) {
        return HBitmap();
    }
    const auto* palette = static_cast<const uint8_t*>(h->palette.GetData());
    for (int r = 0; r < h->height; ++r) {
        const uint8_t* row = GetRow(r);
        uint8_t* out = target + int64_t{r} * h->width * 4;
        for (int x = 0; x < h->width; ++x, out += 4) {
            if (indexed) {
                const int index = row[x];
                if (index < h->paletteCount) {
                    // The colour order is reversed on the way: entry bytes 0, 10, 20, 30 come out
                    // as 30, 20, 10.
                    const uint8_t* entry = palette + 4 * index;
                    out[0] = entry[3];
                    out[1] = entry[2];
                    out[2] = entry[1];
                } else {
                    out[0] = out[1] = out[2] = 0;
                }
            } else {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                // Each 5-bit channel lands in the upper bits with the lower three left 0, so full
                // intensity becomes 248, not 255: 0x7C00 gives blue 0, green 0 and red 248.
                out[0] = static_cast<uint8_t>((v * 8) & 0xF8);
                out[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
                out[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
            }
            out[3] = 0;
        }
    }
    return Create(h->name, h->width, h->height, 2 * h->width, kRgb32, 0, HMem(),
                  pixels.GetHandle());
}
