#pragma once

// The BMP structures as raw little-endian bytes, shared by the BMP reader and writer and the DIB
// functions. BMP headers are never read through the archive's big-endian primitives.
//
//   file header (14 bytes):  "BM", file size (32), two reserved words, pixel-data offset (32)
//   information header (40): header size, width, height (32, signed; a negative height stores
//                            the top row first), planes, bit count (16), compression, image
//                            size, x and y pixels per metre, colours used, colours important
//                            (32)

#include "system/archive/LArchiveBase.h"

#include <cstdint>
#include <cstring>

namespace bmp {

inline constexpr uint16_t kMagic = 0x4D42; // "BM"
inline constexpr int32_t kFileHeaderSize = 14;
inline constexpr int32_t kInfoHeaderSize = 40;
inline constexpr int32_t kCoreHeaderSize = 12;
inline constexpr int32_t kFileAndInfoSize = kFileHeaderSize + kInfoHeaderSize;
// Headers up to this size carry 3-byte palette entries (the OS/2 forms).
inline constexpr uint32_t kLongestThreeByteEntryHeader = 64;
inline constexpr int32_t kPixelsPerMetre = 3779;

inline constexpr uint32_t kRgb = 0;
inline constexpr uint32_t kRle8 = 1;
inline constexpr uint32_t kRle4 = 2;
inline constexpr uint32_t kBitFields = 3;

// Records `text` as the archive's error and returns false.
inline bool Fail(LArchiveBase& archive, const char* text) {
    archive.SetError(text);
    return false;
}

inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void Put16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* p, uint32_t value) {
    Put16(p, value);
    Put16(p + 2, value >> 16);
}

// The fields of the 40-byte information header.
struct InfoHeader {
    uint32_t size = kInfoHeaderSize;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = kPixelsPerMetre;
    int32_t yPelsPerMeter = kPixelsPerMetre;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// Reads the 36 bytes after the header size.
inline void ParseInfoRest(const uint8_t* p, InfoHeader& h) {
    h.width = static_cast<int32_t>(Get32(p));
    h.height = static_cast<int32_t>(Get32(p + 4));
    h.planes = Get16(p + 8);
    h.bitCount = Get16(p + 10);
    h.compression = Get32(p + 12);
    h.sizeImage = Get32(p + 16);
    h.xPelsPerMeter = static_cast<int32_t>(Get32(p + 20));
    h.yPelsPerMeter = static_cast<int32_t>(Get32(p + 24));
    h.clrUsed = Get32(p + 28);
    h.clrImportant = Get32(p + 32);
}

inline void PutInfo(uint8_t* p, const InfoHeader& h) {
    Put32(p, h.size);
    Put32(p + 4, static_cast<uint32_t>(h.width));
    Put32(p + 8, static_cast<uint32_t>(h.height));
    Put16(p + 12, h.planes);
    Put16(p + 14, h.bitCount);
    Put32(p + 16, h.compression);
    Put32(p + 20, h.sizeImage);
    Put32(p + 24, static_cast<uint32_t>(h.xPelsPerMeter));
    Put32(p + 28, static_cast<uint32_t>(h.yPelsPerMeter));
    Put32(p + 32, h.clrUsed);
    Put32(p + 36, h.clrImportant);
}

inline void PutFileHeader(uint8_t* p, uint32_t fileSize, uint32_t offBits) {
    Put16(p, kMagic);
    Put32(p + 2, fileSize);
    Put32(p + 6, 0);
    Put32(p + 10, offBits);
}

// True when a width and height from a file or a DIB can describe an image: a positive width and
// a height other than 0 and INT32_MIN (whose magnitude does not fit).
inline bool IsValidSize(int32_t width, int32_t height) {
    return width > 0 && height != 0 && height != INT32_MIN;
}

} // namespace bmp
