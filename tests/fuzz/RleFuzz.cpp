// Fuzz target: the run-length decoders (DecodeRLE8, DecodeRLE4) into an output of exactly the
// size they are given, so any write beyond it shows; and the encoder's bound on rows of the input.
//
// Input: one byte of settings (bit 0: 4 bits per pixel), the row stride (12 bits, little-endian)
// and the row count (1 byte), then the coded data.

#include "system/bitmaps/BmpRle.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kSettings = 4;
    if (size < kSettings) {
        return 0;
    }
    const bool four = (data[0] & 1) != 0;
    const int stride = data[1] | ((data[2] & 0x0F) << 8);
    const int rows = data[3];
    const uint8_t* coded = data + kSettings;
    const size_t count = size - kSettings;

    std::vector<uint8_t> out(static_cast<size_t>(stride) * static_cast<size_t>(rows));
    (four ? DecodeRLE4 : DecodeRLE8)(coded, count, out.data(), stride, rows);

    // The encoder stays within its bound for any row.
    const int width = static_cast<int>(count);
    std::vector<uint8_t> encoded(RLE8EncodeBound(width));
    const size_t n = EncodeRLE8(coded, width, encoded.data(), (data[0] & 2) != 0);
    fuzz::Check(n <= encoded.size());

    // What the encoder writes decodes to the row again.
    std::vector<uint8_t> row(static_cast<size_t>(width) + 1, 0xAA);
    DecodeRLE8(encoded.data(), n, row.data(), width + 1, 1);
    for (int i = 0; i < width; ++i) {
        fuzz::Check(row[static_cast<size_t>(i)] == coded[i]);
    }
    return 0;
}
