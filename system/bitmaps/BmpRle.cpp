/*
 * Expands run-length coded pixels to one byte each, and packs 8-bit rows into the same coding.
 * Both decoders share one loop, which stops without reporting an error at the first piece that
 * would overrun the data or the output; bytes it never reaches keep what the caller put there. The
 * encoder takes one row per call and keeps no state between calls, so the caller passes rows in
 * file order and sets lastRow on the final one. It does not check the room in out, which the
 * caller must size beforehand.
 */
#include "system/bitmaps/BmpRle.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest run or literal piece one pair describes.
constexpr size_t kMaxPiece = 254;
constexpr uint8_t kEscape = 0;
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;

enum class PixelBits { Eight, Four };

// The shared decoder. Positions are 64-bit offsets into the output, which may lie beyond it
// after a delta; room = total - position is checked before anything is written.
void Decode(const uint8_t* data, size_t count, uint8_t* out, int stride, int rows, PixelBits bits) {
    if (data == nullptr || out == nullptr || stride <= 0 || rows <= 0) {
        return;
    }
    const int64_t total = int64_t{stride} * rows;
    int64_t position = 0;
    int64_t rowStart = 0;
    size_t i = 0;
    // i never passes count, so this unsigned difference cannot wrap; a lone trailing byte is
    // ignored.
    while (count - i >= 2) {
        const uint8_t n = data[i];
        const uint8_t value = data[i + 1];
        i += 2;
        if (n > 0) {
            // The limit is the end of the image, not of the row: a run longer than the rest of its
            // row carries on into the next.
            if (total - position < n) {
                return;
            }
            if (bits == PixelBits::Eight) {
                std::memset(out + position, value, n);
            } else {
                for (int k = 0; k < n; ++k) {
                    out[position + k] = (k & 1) == 0 ? value >> 4 : value & 0x0F;
                }
            }
            position += n;
            continue;
        }
        switch (value) {
        case kEndOfLine:
            rowStart += stride;
            position = rowStart;
            break;
        case kEndOfBitmap:
            return;
        case kDelta: {
            if (count - i < 2) {
                return;
            }
            const int64_t dx = data[i];
            const int64_t dy = data[i + 1];
            i += 2;
            // rowStart moves by whole rows and leaves out dx, so a later end of line still lands
            // on the first pixel of a row.
            rowStart += dy * stride;
            position += dy * stride + dx;
            break;
        }
        default: {
            // An absolute run of `value` pixels; its bytes are padded to an even count.
            const size_t pixels = value;
            // Five 4-bit pixels take (5 + 1) / 2 = 3 bytes, and i then moves on by 4 with the
            // padding.
            const size_t bytes = bits == PixelBits::Eight ? pixels : (pixels + 1) / 2;
            if (total - position < value || count - i < bytes) {
                return;
            }
            if (bits == PixelBits::Eight) {
                std::memcpy(out + position, data + i, pixels);
            } else {
                for (size_t k = 0; k < pixels; ++k) {
                    const uint8_t b = data[i + k / 2];
                    out[position + static_cast<int64_t>(k)] = (k & 1) == 0 ? b >> 4 : b & 0x0F;
                }
            }
            position += value;
            i += bytes + (bytes & 1);
            // Data may end without the padding byte; i would then be count + 1 and the loop's
            // count - i would wrap to a huge value.
            i = std::min(i, count);
            continue;
        }
        }
        if (total - position <= 0) {
            return;
        }
    }
}

// Writes the literal [p, q) in pieces; see EncodeRLE8.
uint8_t* WriteLiteral(const uint8_t* p, const uint8_t* q, uint8_t* out) {
    while (p < q) {
        const size_t piece = std::min(kMaxPiece, static_cast<size_t>(q - p));
        // Counts 0 to 2 after an escape mean end of line, end of bitmap and delta, so shorter
        // pieces must go out as runs.
        if (piece >= 3) {
            *out++ = kEscape;
            *out++ = static_cast<uint8_t>(piece);
            std::memcpy(out, p, piece);
            out += piece;
            p += piece;
            // A full piece of 254 is even, so just a final odd piece needs padding.
            if ((piece & 1) != 0) {
                *out++ = 0;
            }
        } else if (piece == 2 && p[0] == p[1]) {
            *out++ = 2;
            *out++ = p[0];
            p += 2;
        } else {
            *out++ = 1;
            *out++ = p[0];
            p += 1;
        }
    }
    return out;
}

// Writes `length` bytes of `value` as pairs of at most kMaxPiece.
uint8_t* WriteRun(uint8_t value, size_t length, uint8_t* out) {
    while (length > 0) {
        const size_t piece = std::min(kMaxPiece, length);
        *out++ = static_cast<uint8_t>(piece);
        *out++ = value;
        length -= piece;
    }
    return out;
}

} // namespace

void DecodeRLE8(const uint8_t* data, size_t count, uint8_t* out, int stride, int rows) noexcept {
    Decode(data, count, out, stride, rows, PixelBits::Eight);
}

void DecodeRLE4(const uint8_t* data, size_t count, uint8_t* out, int stride, int rows) noexcept {
    Decode(data, count, out, stride, rows, PixelBits::Four);
}

size_t EncodeRLE8(const uint8_t* row, int width, uint8_t* out, bool lastRow) noexcept {
    uint8_t* o = out;
    // A null row or a width below 1 gives an empty range, and just the two closing bytes are
    // written.
    const uint8_t* end = row + (row != nullptr && width > 0 ? width : 0);
    const uint8_t* p = row;
    const uint8_t* q = row;
    while (p < end) {
        // The run of equal bytes at q, never read beyond the row; 0 when q is at its end.
        size_t run = 0;
        if (q < end) {
            run = 1;
            while (q + run < end && q[run] == q[0]) {
                ++run;
            }
        }
        // p marks the start of the pending literal. A run of 2 or 3 inside a literal stays in it,
        // as breaking off would cost extra pairs. The row 1 2 3 3 4 5 5 5 5 becomes 0 5 1 2 3 3 4
        // 0, then 4 5.
        if (run > 3 || (run > 1 && q == p) || (run > 1 && q + run == end) || q == end) {
            o = WriteLiteral(p, q, o);
            if (run > 1) {
                o = WriteRun(q[0], run, o);
                q += run;
            }
            p = q;
            continue;
        }
        ++q;
    }
    *o++ = kEscape;
    *o++ = lastRow ? kEndOfBitmap : kEndOfLine;
    return static_cast<size_t>(o - out);
}
