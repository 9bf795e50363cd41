// Fuzz target: the PNG reader (LPngReader) from a memory archive or a file. Chunks carry a
// CRC-32 that libpng checks, so random changes rarely reach what follows it; with bit 2 the
// target first writes the right CRC into every chunk.
//
// Input: one byte of settings (bit 0: keep alpha; bit 1: through a file; bit 2: correct the
// chunks' CRCs), then the PNG file.

#include "system/archive/LArchiveXString.h"
#include "system/base/BigEndian.h"
#include "system/files/Crc32.h"
#include "system/images/LPngReader.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kSignatureBytes = 8;

// Writes the CRC-32 of type and data after every whole chunk (length, type, data, CRC).
void CorrectCrcs(std::vector<uint8_t>& png) {
    size_t at = kSignatureBytes;
    while (at + 12 <= png.size()) {
        const size_t length = LoadBigEndian32(png.data() + at);
        if (length > png.size() - at - 12) {
            break;
        }
        const uint32_t crc = Crc32(png.data() + at + 4, static_cast<int32_t>(4 + length));
        const size_t crcAt = at + 8 + length;
        StoreBigEndian32(png.data() + crcAt, crc);
        at = crcAt + 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    std::vector<uint8_t> png(data + 1, data + size);
    if ((data[0] & 4) != 0) {
        CorrectCrcs(png);
    }
    LPngReader reader((data[0] & 1) != 0);
    HBitmap bitmap;
    CError error;
    if ((data[0] & 2) != 0) {
        const std::string& path = fuzz::WriteInputFile(png.data(), png.size(), "input.png");
        error = reader.Read(bitmap, path.c_str(), nullptr);
    } else {
        LArchiveXString<XAString<char>> archive(png.data(), static_cast<int32_t>(png.size()),
                                                false);
        error = reader.Read(bitmap, nullptr, &archive);
        fuzz::Check(error.IsError() == archive.HasError());
    }
    if (!error.IsError()) {
        fuzz::Check(bitmap.IsSound());
    }
    return 0;
}
