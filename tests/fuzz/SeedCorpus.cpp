/*
 * Builds small fixed inputs for the seed writers, the same on each run.
 */
#include "tests/fuzz/SeedCorpus.h"

namespace fuzz_seeds {

Bytes ToBytes(const XAString<char>& text) {
    return Bytes(text.CStr(), text.CStr() + text.GetLength());
}

PngSpec SmallRgbPng() {
    PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.rows = Bytes(3 * 3 * 2, 0x80);
    return spec;
}

HBitmap Rgb32(int width, int height, bool alpha) {
    HBitmap bitmap = HBitmap::CreateRGB32("seed", width, height, true, alpha);
    for (int y = 0; y < height && !bitmap.IsEmpty(); ++y) {
        uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < 4 * width; ++x) {
            // The cast keeps the low eight bits, so the pattern wraps: byte 7 of row 1 is 259 + 11
            // = 270, stored as 14.
            row[x] = static_cast<uint8_t>(x * 37 + y * 11);
        }
    }
    return bitmap;
}

} // namespace fuzz_seeds
