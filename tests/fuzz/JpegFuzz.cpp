// Fuzz target: the JPEG reader (LJPegReader) from a memory archive or a file, scaled to maxima
// from the input; the same reader reads the data twice, as a reader used again does.
//
// Input: one byte of settings (bit 0: through a file), the maxima (1 byte each, times 16),
// then the JPEG file.

#include "system/archive/LArchiveXString.h"
#include "system/images/LJPegReader.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kSettings = 3;
    if (size < kSettings || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const int maxWidth = data[1] * 16;
    const int maxHeight = data[2] * 16;
    const uint8_t* file = data + kSettings;
    const size_t length = size - kSettings;
    LJPegReader reader;
    for (int pass = 0; pass < 2; ++pass) {
        HBitmap bitmap;
        CError error;
        if ((data[0] & 1) != 0) {
            const std::string& path = fuzz::WriteInputFile(file, length, "input.jpg");
            error = reader.Read(bitmap, path.c_str(), nullptr, maxWidth, maxHeight);
        } else {
            LArchiveXString<XAString<char>> archive(file, static_cast<int32_t>(length), false);
            error = reader.Read(bitmap, nullptr, &archive, maxWidth, maxHeight);
        }
        fuzz::Check(error.IsError() == bitmap.IsEmpty());
        if (!bitmap.IsEmpty()) {
            fuzz::Check(bitmap.IsSound());
        }
    }
    return 0;
}
