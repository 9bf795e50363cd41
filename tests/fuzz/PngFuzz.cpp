// Fuzz target: the PNG reader (LPngReader) from a memory archive or a file.
//
// Input: one byte of settings (bit 0: keep alpha; bit 1: through a file), then the PNG file.

#include <cstddef>
#include <cstdint>

#include "system/defines/LArchiveXString.h"
#include "system/defines/LPngReader.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    LPngReader reader((data[0] & 1) != 0);
    HBitmap bitmap;
    CError error;
    if ((data[0] & 2) != 0) {
        const std::string& path = fuzz::WriteInputFile(data + 1, size - 1, "input.png");
        error = reader.Read(bitmap, path.c_str(), nullptr);
    } else {
        LArchiveXString<XAString<char>> archive(data + 1, static_cast<int32_t>(size - 1), false);
        error = reader.Read(bitmap, nullptr, &archive);
        fuzz::Check(error.IsError() == archive.HasError());
    }
    if (!error.IsError()) {
        fuzz::Check(bitmap.IsSound());
    }
    return 0;
}
