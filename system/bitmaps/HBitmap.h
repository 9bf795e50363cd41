#pragma once

// The base library's bitmap: a header, a name, an optional palette and a pixel array, each a
// block of handle memory (hmem.h). BMP files and the clipboard (BmpFile.h, Dib.h), the PNG and
// JPEG readers and the GDI read-back produce them; the preview window draws, scales and saves
// them.
//
// Pixel formats (flags):
// - kIndexed8 (1): one byte per pixel, an index into the palette; kSmallPalette (0x10) is added
//   by Create when the palette has at most 64 entries and both sides are at most 256;
// - kRgb555 (2): 16-bit words, bits 10-14 red, 5-9 green, 0-4 blue, bit 15 clear;
// - kRgb32 (4): bytes blue, green, red and a fourth byte that is alpha with kAlpha (0x100),
//   else 0.
//
// Invariants of a bitmap this module builds:
// - rows run from the top row to the bottom row; row r starts r x units-per-line x 2 bytes into
//   the pixel array, and rows are padded to 4 bytes: units per line = 2 x ((width x bytes per
//   pixel + 3) / 4);
// - total units = height x units per line, the pixel array's size in 16-bit units;
// - width x height is at most kMaxBitmapPixels;
// - a palette entry is four bytes: byte 0 not interpreted, then red, green and blue; an indexed
//   bitmap has at most 256 entries.
// Copies of an HBitmap share the header; the header's destroy callback releases name, palette
// and pixels, which live on while another bitmap shares them (scaled copies share the palette).

#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/bitmaps/hmem.h"

#include <cstdint>

/// The most pixels a bitmap may have: 8192 x 8192, 256 MiB at 32 bits per pixel. Larger sizes
/// from files, the clipboard or scaling are refused as "Out of memory!" before anything is
/// allocated, so a hostile size cannot exhaust the process.
inline constexpr int64_t kMaxBitmapPixels = int64_t{8192} * 8192;

/// The fields of a bitmap's header block, in order.
struct HBitmapHeader {
    HMem own;         // this header's handle, stored without a reference
    HText name;       //
    int width;        // pixels
    int height;       // pixels
    int unitsPerLine; // row stride in 16-bit units
    int totalUnits;   // height x unitsPerLine
    int flags;        //
    int paletteCount; //
    HMem palette;     // HMemArray<int> of paletteCount entries, or -1
    HMem pixels;      // HMemArray<short> of totalUnits units
};

class LTmpFile;
class TakenFolder;

class HBitmap : public HMemRef {
public:
    static constexpr int kIndexed8 = 0x1;
    static constexpr int kRgb555 = 0x2;
    static constexpr int kRgb32 = 0x4;
    static constexpr int kSmallPalette = 0x10;
    static constexpr int kAlpha = 0x100;

    /// No bitmap.
    HBitmap() noexcept = default;

    /// A bitmap of the given blocks: the header is filled from the arguments (total units =
    /// height x units per line), name, palette and pixels are shared, kSmallPalette is added by
    /// its rule. Empty when the palette count is above 0 and the palette is -1, when the pixels
    /// are -1, when a size is negative, when the total does not fit an int, when width x height
    /// is beyond kMaxBitmapPixels, or when the header cannot be allocated.
    [[nodiscard]] static HBitmap Create(const HText& name, int width, int height, int unitsPerLine,
                                        int flags, int paletteCount, const HMem& palette,
                                        const HMem& pixels) noexcept;

    /// Create over copies: height x units per line units of `pixels` and paletteCount entries of
    /// `palette` (null for none) go into new blocks, `name` (null for none) into a text.
    [[nodiscard]] static HBitmap CreateFromData(const char* name, int width, int height,
                                                int unitsPerLine, int flags, int paletteCount,
                                                const int* palette, const short* pixels) noexcept;

    /// A new 32-bit bitmap without palette, units per line 2 x width, flags kRgb32 (with kAlpha
    /// when `alpha`); every pixel 0 when `clear`, else not initialised. Empty when the size is
    /// not above 0, beyond kMaxBitmapPixels or the pixels cannot be allocated.
    [[nodiscard]] static HBitmap CreateRGB32(const char* name, int width, int height, bool clear,
                                             bool alpha) noexcept;

    /// The header, or null for no bitmap.
    [[nodiscard]] const HBitmapHeader* GetHeader() const noexcept {
        return static_cast<const HBitmapHeader*>(m_data);
    }

    [[nodiscard]] XAString<char> GetName() const noexcept;
    [[nodiscard]] int GetWidth() const noexcept;
    [[nodiscard]] int GetHeight() const noexcept;
    [[nodiscard]] int GetUnitsPerLine() const noexcept;
    [[nodiscard]] int GetFlags() const noexcept;
    [[nodiscard]] int GetPaletteCount() const noexcept;

    /// True when the header's sizes fit its pixel array (every row and every pixel of the width
    /// can be read). Every bitmap this module builds is sound; the operations refuse others.
    [[nodiscard]] bool IsSound() const noexcept;

    /// The palette or pixel handle of the header (no reference added); -1 for no bitmap.
    [[nodiscard]] HMem GetPaletteHandle() const noexcept;
    [[nodiscard]] HMem GetPixelHandle() const noexcept;

    /// The palette entries (4 bytes each) or null; valid while the bitmap lives.
    [[nodiscard]] const uint8_t* GetPalette() const noexcept;

    /// The first byte of row `row` (0 = top) or null for no bitmap or a row outside it; valid
    /// while the bitmap lives.
    [[nodiscard]] uint8_t* GetRow(int row) const noexcept;

    /// Nearest-neighbour scaling in 16.16 fixed point to |width| x |height|; a negative width
    /// mirrors left and right, a negative height top and bottom. The same size gives a new view
    /// of the same header. Empty for no bitmap, a size of 0, a size beyond kMaxBitmapPixels or
    /// when the pixels cannot be allocated. Palette (shared), name and flags stay.
    [[nodiscard]] HBitmap Scale(int width, int height) const noexcept;

    /// Scales the source rectangle (x, y, sourceWidth, sourceHeight) to |width| x |height|; the
    /// rectangle may run past the edges, where the source repeats like a tiled texture.
    /// Mirroring and empty results as Scale; (0, 0, width, height) is Scale.
    [[nodiscard]] HBitmap ScaleRect(int width, int height, int x, int y, int sourceWidth,
                                    int sourceHeight) const noexcept;

    /// The bitmap as 32 bits per pixel: a 32-bit bitmap gives a new view of its header; an
    /// indexed pixel becomes its palette entry's blue, green, red and 0 (black for an index at
    /// or beyond the palette count); a 5-5-5 word v becomes (v x 8) & 0xF8, (v >> 2) & 0xF8,
    /// (v >> 7) & 0xF8 and 0. Empty when an allocation fails, when an indexed bitmap has no
    /// palette, or when the flags name none of the three formats.
    [[nodiscard]] HBitmap ToRGB32() const noexcept;

    /// Writes the bitmap as a BMP file at the archive's position: indexed bitmaps as 8 bits per
    /// pixel with a 256-entry palette, always BI_RLE8-compressed (the archive must be able to
    /// seek back to finish the headers); 32-bit bitmaps with alpha as 32 bits, without alpha as
    /// 24 bits; 5-5-5 bitmaps converted to 24 bits. Rows are stored bottom row first, both
    /// resolutions are 3779 pixels per metre. Returns true when the archive holds no error;
    /// records "Out of memory!" for no bitmap or when a buffer or the conversion fails.
    [[nodiscard]] bool WriteBMP(LArchiveBase& archive) const noexcept;

    /// Saves the bitmap as the BMP file `path` (WriteBMP). The file is written under a new
    /// temporary name beside it and renamed over `path` only when complete, so a failed save
    /// leaves an earlier file as it was and no partial file behind; where no temporary file can be
    /// made (a missing or read-only folder) the file is written directly and deleted again when
    /// the write fails. Returns the file archive's error: the open error when `path` cannot be
    /// opened, a write error, or the rename's system error; an empty record on success.
    [[nodiscard]] CError SaveBMPFile(const char* path) const noexcept;

    /// SaveBMPFile for the file `name` (a plain name) of the held folder `folder`
    /// (platform/win/TakenFolder.h): the new file is made there and renamed over the entry
    /// `name` through the folder's descriptor, so that a link at the name is replaced as a name,
    /// never written through.
    [[nodiscard]] CError SaveBMPFile(const TakenFolder& folder, const char* name) const noexcept;

    /// Writes the bitmap in the BMP format (WriteBMP) into a memory archive, makes a packed DIB
    /// of it in global memory and puts it on the clipboard as CF_DIB, in place of everything the
    /// clipboard held. Returns the error: the writer's, the reader's ("Invalid BMP file!",
    /// "Out of memory!"), "Cannot open Clipboard!" or "Cannot put bitmap to Clipboard!".
    [[nodiscard]] CError PutClipboardBitmap() const noexcept;

private:
    [[nodiscard]] const HBitmapHeader* Header() const noexcept { return GetHeader(); }
    // The end of both SaveBMPFile: the bitmap written into the new file `temporary` made for it
    // (through its handle), synced and put in its target's place.
    [[nodiscard]] CError SaveBMPInto(LTmpFile& temporary) const noexcept;
};

/// Bytes per pixel of a bitmap with `flags`: 1 (kIndexed8), 2 (kRgb555), else 4.
[[nodiscard]] constexpr int BitmapBytesPerPixel(int flags) noexcept {
    return (flags & HBitmap::kIndexed8) != 0 ? 1 : (flags & HBitmap::kRgb555) != 0 ? 2 : 4;
}

/// Units per line of a bitmap `width` pixels wide with `flags` (rows padded to 4 bytes); -1
/// when it would not fit an int.
[[nodiscard]] int BitmapUnitsPerLine(int width, int flags) noexcept;

/// The destroy callback of bitmap header blocks: for each of the `count` headers at `data`,
/// last first, releases pixels, palette and name.
void DestroyBitmapHeaders(void* data, int count);

/// A header block with own handle, name, palette and pixels -1 and name length 0; the other
/// fields are set by HBitmap::Create. Empty view when the heap refuses.
[[nodiscard]] HMemRef AllocBitmapHeader() noexcept;
