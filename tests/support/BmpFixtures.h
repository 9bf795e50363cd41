#pragma once

// Small BMP files made in the tests, byte by byte in the BMP format's little-endian layout, and
// helpers that run them through memory archives.

#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/BmpFile.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void AppendLE(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

/// A BMP file: the file header, an information header of `headerSize` bytes (40, a longer one
/// padded with zeros, or the 12-byte core header), the palette bytes and the pixel bytes as
/// they stand in the file.
struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint32_t headerSize = 40;
    Bytes palette;
    Bytes pixels;
    std::optional<uint32_t> sizeImage; // default: the pixel bytes
    std::optional<uint32_t> offBits;   // default: right after the palette
    int32_t pixelsPerMetre = 3779;

    [[nodiscard]] Bytes Build() const {
        Bytes out = {'B', 'M'};
        const uint32_t dataOffset = 14 + headerSize + static_cast<uint32_t>(palette.size());
        AppendLE(out, dataOffset + static_cast<uint32_t>(pixels.size()), 4);
        AppendLE(out, 0, 4);
        AppendLE(out, offBits.value_or(dataOffset), 4);
        AppendLE(out, headerSize, 4);
        if (headerSize == 12) {
            AppendLE(out, static_cast<uint32_t>(width), 2);
            AppendLE(out, static_cast<uint32_t>(height), 2);
            AppendLE(out, 1, 2);
            AppendLE(out, bitCount, 2);
        } else {
            AppendLE(out, static_cast<uint32_t>(width), 4);
            AppendLE(out, static_cast<uint32_t>(height), 4);
            AppendLE(out, 1, 2);
            AppendLE(out, bitCount, 2);
            AppendLE(out, compression, 4);
            AppendLE(out, sizeImage.value_or(static_cast<uint32_t>(pixels.size())), 4);
            AppendLE(out, static_cast<uint32_t>(pixelsPerMetre), 4);
            AppendLE(out, static_cast<uint32_t>(pixelsPerMetre), 4);
            AppendLE(out, clrUsed, 4);
            AppendLE(out, 0, 4);
            out.resize(out.size() + headerSize - 40, 0);
        }
        out.insert(out.end(), palette.begin(), palette.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

/// A 146-byte run-length coded BMP (BI_RLE4, 16 colours) that declares 5 x 10,944,576 pixels,
/// within the pixel cap, and codes six rows of five pixels and the end of the bitmap: decoded it
/// takes over 200 MB, a texture of it 8 x 16,777,216 texels.
inline Bytes TallRle4Bmp() {
    BmpSpec spec;
    spec.width = 5;
    spec.height = 10'944'576;
    spec.bitCount = 4;
    spec.compression = 2;
    spec.clrUsed = 16;
    spec.pixelsPerMetre = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        AppendLE(spec.palette, i * 0x111111U, 4);
    }
    for (int row = 0; row < 6; ++row) {
        spec.pixels.insert(spec.pixels.end(), {0x05, 0x12, 0x00, 0x00});
    }
    spec.pixels.insert(spec.pixels.end(), {0x00, 0x01, 0x00, 0x00});
    return spec.Build();
}

/// LoadBMP over the bytes; returns the archive's error record (empty on success).
inline CError LoadBytes(const Bytes& file, HBitmap& target, bool trueColor, bool alpha,
                        const char* name = nullptr) {
    LArchiveXString<XAString<char>> archive(file.data(), static_cast<int32_t>(file.size()), false);
    static_cast<void>(LoadBMP(target, archive, name, trueColor, alpha));
    return archive.GetError();
}

/// WriteBMP into memory; the bytes written (empty when the write failed).
inline Bytes WriteBytes(const HBitmap& bitmap) {
    LArchiveXString<XAString<char>> archive(0);
    if (!bitmap.WriteBMP(archive)) {
        return {};
    }
    const XAString<char> text = archive.GetString();
    return Bytes(text.CStr(), text.CStr() + text.GetLength());
}

/// The bytes of row `row` of a bitmap, `count` of them.
inline Bytes RowBytes(const HBitmap& bitmap, int row, int count) {
    const uint8_t* p = bitmap.GetRow(row);
    return p != nullptr ? Bytes(p, p + count) : Bytes();
}
