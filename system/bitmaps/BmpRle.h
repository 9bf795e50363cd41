#pragma once

// The run-length codes of BMP files: BI_RLE8 (one byte per pixel) and BI_RLE4 (4 bits per
// pixel), decoded into one byte per pixel.
//
// Compressed data is a sequence of byte pairs (count, value):
// - count > 0: an encoded run of `count` pixels of `value` (RLE4: the two nibbles of `value`
//   alternating, high first);
// - (0, 0) end of line, (0, 1) end of bitmap, (0, 2, dx, dy) delta: move dx pixels right and dy
//   rows on in the order the rows are stored;
// - (0, n) with n >= 3: an absolute run of the n pixels that follow (RLE4: their nibbles, high
//   first), padded to an even number of bytes.

#include <cstddef>
#include <cstdint>

/// Decodes BI_RLE8 data (`count` bytes) into `out`, `rows` rows of `stride` bytes, one byte per
/// pixel, rows in the order of the data. The whole output counts as room, so runs may go on into
/// the next row. Decoding stops at the end of bitmap, at a run, end of line or delta that leaves
/// no room, and before any read of a byte the data does not have. Pixels not written keep their
/// value. Nothing for null buffers or sizes of 0 or less.
void DecodeRLE8(const uint8_t* data, size_t count, uint8_t* out, int stride, int rows) noexcept;

/// DecodeRLE8 for BI_RLE4 data: one 4-bit pixel per output byte.
void DecodeRLE4(const uint8_t* data, size_t count, uint8_t* out, int stride, int rows) noexcept;

/// The most bytes EncodeRLE8 writes for a row of `width` pixels.
[[nodiscard]] constexpr size_t RLE8EncodeBound(int width) noexcept {
    return 2 * static_cast<size_t>(width > 0 ? width : 0) + 4;
}

/// Encodes one row of `width` 8-bit pixels as BI_RLE8 into `out`, which holds at least
/// RLE8EncodeBound(width) bytes, ending it with end of line (0, 0), or with end of bitmap (0, 1)
/// when `lastRow`. Returns the number of bytes written.
///
/// The row is scanned with p at the start of the pending literal and q at the scan position.
/// At each q the run of equal bytes starting there is measured (within the row). When it is
/// longer than 3, or longer than 1 with no literal pending, or longer than 1 and reaching the
/// row's end, or when q has reached the end, the literal [p, q) is written in pieces of at most
/// 254 bytes (3 or more as an absolute run; 2 equal bytes as the pair (2, byte); otherwise
/// (1, byte) and the rest of the piece the same way), then the run, when longer than 1, as pairs
/// of at most 254; p and q move behind it. Otherwise q moves on by one.
[[nodiscard]] size_t EncodeRLE8(const uint8_t* row, int width, uint8_t* out, bool lastRow) noexcept;
