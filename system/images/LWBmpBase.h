#pragma once

// A memory device context with a 32-bit bitmap selected into it, for drawing with the GDI and
// reading the pixels back into an HBitmap.
//
// Invariants:
// - Either nothing exists (context, bitmap and previous bitmap null) or the context exists with
//   the bitmap selected into it, `m_oldBitmap` being the one it replaced; a failed create leaves
//   nothing.
// - `m_pixels` is set only for a DIB section: its rows bottom row first, 4 x width bytes each.
// - `m_rect` is (0, 0, width, height) of the bitmap made last.

#include "platform/gdi/Gdi.h"
#include "system/bitmaps/HBitmap.h"

class LWBmpBase {
public:
    /// Nothing made.
    LWBmpBase() noexcept = default;

    /// LWBmpBase::Free.
    virtual ~LWBmpBase();

    LWBmpBase(const LWBmpBase&) = delete;
    LWBmpBase& operator=(const LWBmpBase&) = delete;

    /// Selects the previous bitmap back into the context, deletes the bitmap and the context.
    /// Every create calls it first.
    virtual void Free() noexcept = 0;

    /// A context compatible with `reference` (null: the screen) holding a DIB section of `width`
    /// x `height` pixels of `bitsPerPixel` bits, rows bottom row first, its pixels at
    /// GetPixels(); mapping mode MM_TEXT. Returns the context, or null with everything freed when
    /// the context or the bitmap cannot be made.
    [[nodiscard]] HDC CreateDIB(int width, int height, int bitsPerPixel, HDC reference) noexcept;

    /// A context compatible with the screen holding a 32-bit bitmap, filled black when `black`,
    /// else white. The size: while a side is above 0 and below its minimum, both sides are
    /// doubled (no further once a side would pass the largest int); then, while a side is above
    /// its maximum (maxima below 1 count as 1), both are halved. A device-dependent bitmap is
    /// made, or a DIB section when that cannot be selected. Returns the context, or null with
    /// everything freed when the context or the bitmap cannot be made.
    [[nodiscard]] HDC CreateSized(int width, int height, int maxWidth, int maxHeight, int minWidth,
                                  int minHeight, bool black) noexcept;

    /// Reads the bitmap's pixels (GetDIBits, top row first, 32 bits) into a new HBitmap with
    /// flags kRgb32, or kRgb32 | kAlpha when `alpha`, which replaces `target`. False, `target`
    /// unchanged, when nothing was made, the pixels cannot be read or memory is short.
    [[nodiscard]] bool ToBitmap(HBitmap& target, bool alpha) const noexcept;

    [[nodiscard]] HDC GetDC() const noexcept { return m_dc; }
    [[nodiscard]] HBITMAP GetBitmap() const noexcept { return m_bitmap; }
    /// The DIB section's pixels, or null for a device-dependent bitmap.
    [[nodiscard]] void* GetPixels() const noexcept { return m_pixels; }
    [[nodiscard]] int GetWidth() const noexcept { return m_width; }
    [[nodiscard]] int GetHeight() const noexcept { return m_height; }
    [[nodiscard]] int GetBitsPerPixel() const noexcept { return m_bitsPerPixel; }
    [[nodiscard]] const RECT& GetRect() const noexcept { return m_rect; }

private:
    // Selects the bitmap into the context, sets MM_TEXT and the rectangle; returns the context,
    // or null after Free when the bitmap cannot be selected.
    [[nodiscard]] HDC SelectBitmap() noexcept;

    // Free, then null.
    [[nodiscard]] HDC FreeAndFail() noexcept;

    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    void* m_pixels = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    RECT m_rect{};
};
