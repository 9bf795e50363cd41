#pragma once

// Pictures in the forms other programs exchange (PNG, JPEG, BMP files) and the packed
// device-independent bitmap of the clipboard (CF_DIB: a BITMAPINFOHEADER, its colour masks or
// table, then the rows, bottom row first unless the height is negative). Shared by the window
// captures (Paint.cpp) and the X server's clipboard (X11Clipboard.cpp). libpng and libjpeg do
// the coding; nothing here throws.

#include <cstddef>
#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)

namespace ui::image {

/// The most pixels a picture taken from outside may have (larger ones are refused before any
/// memory is taken for them).
inline constexpr int64_t kMaxPixels = int64_t{1} << 26;

/// Encodes 32-bit pixels (blue, green, red, filler; rows top first, `width` x `height`) as an
/// 8-bit RGB PNG into `png` (replacing what it held). False when libpng fails or memory is short.
[[nodiscard]] bool EncodePng(const uint8_t* pixels, int width, int height,
                             std::vector<uint8_t>& png) noexcept;

/// The rows of a packed bitmap of 24 or 32 bits without compression (BI_RGB, or BI_BITFIELDS
/// with the masks of blue, green and red in their usual bytes) as 32-bit pixels (blue, green,
/// red, 0), rows top first. False for another kind of bitmap, sizes over kMaxPixels, or a block
/// shorter than its header says.
[[nodiscard]] bool DibPixels(const uint8_t* dib, size_t size, int& width, int& height,
                             std::vector<uint8_t>& pixels) noexcept;

/// A packed bitmap of 32-bit pixels (blue, green, red, filler; rows top first): a
/// BITMAPINFOHEADER of 40 bytes, BI_RGB, bottom row first.
[[nodiscard]] bool PixelsToDib(const uint8_t* pixels, int width, int height,
                               std::vector<uint8_t>& dib) noexcept;

/// The BMP file of a packed bitmap: the 14-byte file header ("BM", the file's size, the offset
/// of the rows past the header, the masks and the colour table) and the bitmap. False when the
/// bitmap's header is shorter than 40 bytes or than the block, or its rows lie past its end.
[[nodiscard]] bool DibToBmpFile(const uint8_t* dib, size_t size,
                                std::vector<uint8_t>& file) noexcept;

/// The packed bitmap of a BMP file (the file without its file header); false for data that does
/// not start with "BM" and a header of at least 40 bytes.
[[nodiscard]] bool BmpFileToDib(const uint8_t* file, size_t size,
                                std::vector<uint8_t>& dib) noexcept;

/// The packed 32-bit bitmap (PixelsToDib) of a PNG or JPEG file image; false for other data, a
/// damaged file or one over kMaxPixels.
[[nodiscard]] bool DecodeToDib(const uint8_t* data, size_t size,
                               std::vector<uint8_t>& dib) noexcept;

} // namespace ui::image

#pragma GCC visibility pop
