#pragma once

// Reading BMP files into bitmaps. The writer is HBitmap::WriteBMP; packed DIBs and the clipboard
// are in Dib.h.

#include "system/bitmaps/HBitmap.h"

class LArchiveBase;

/// Reads a BMP file at the archive's position into `target` (freed first): the 14-byte file
/// header, a 40-byte (or longer) information header or a 12-byte core header, the palette and
/// the pixels, uncompressed (1, 4, 8, 15/16, 24 and 32 bits per pixel, BI_RGB or BI_BITFIELDS)
/// or run-length coded (BI_RLE8, BI_RLE4). Bitmaps come out top row first:
/// - 1 to 8 bits: indexed, with 2^bits palette entries or the colours-used count when smaller;
/// - 24 and 32 bits with `trueColor`: 32 bits, keeping a 32-bit file's fourth byte as alpha
///   when `alpha`; otherwise, and for 15 and 16 bits, 5-5-5 words (16 bits are 5-6-5 only with
///   BI_BITFIELDS and bit 15 of the red mask as stored in the file).
/// `name` (null for none) becomes the bitmap's name. Returns true when the bitmap was read.
/// Errors go into the archive's record and leave the target empty: "Not a valid BMP/DIB file!"
/// (not "BM", or a width or height that cannot be), "%d bit/pixel not supported!", "Unsupported
/// format (BI_RLE4/8)!", "Unknown/unsupported format (biCompression)!", "Out of memory!" (also
/// for more than kMaxBitmapPixels pixels) or the archive's own read error.
[[nodiscard]] bool LoadBMP(HBitmap& target, LArchiveBase& archive, const char* name, bool trueColor,
                           bool alpha) noexcept;

/// Reads only the headers of a BMP file at the archive's position (as LoadBMP does) and gives
/// the width and height they declare, the height as a count of rows; nothing is allocated for
/// the pixels. False, with the archive's error as LoadBMP records it, when the headers are not
/// a BMP file's or end early.
[[nodiscard]] bool ReadBMPSize(LArchiveBase& archive, int& width, int& height) noexcept;
