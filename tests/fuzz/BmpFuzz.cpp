// Fuzz target: the BMP reader (LoadBMP) and the reader of BMP files into packed DIBs
// (ReadBMPToHDIB), from memory, from a file or from an archive without size (a connection); a
// bitmap that was read is written and read again.
//
// Input: one byte of settings (bit 0: true colour; bit 1: alpha; bit 2: through a file; bit 3:
// through an archive without size), then the BMP file.

#include "platform/user/GlobalMemory.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/BmpFile.h"
#include "system/bitmaps/Dib.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"
#include "tests/support/StreamArchive.h"

#include <cstddef>
#include <cstdint>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// Bitmaps up to this size also go through writing and reading; larger ones would slow the
// fuzzer down without reaching other code.
constexpr int64_t kMaxRoundTripPixels = 65536;

// A bitmap that was read must be whole and must survive writing and reading.
void CheckBitmap(const HBitmap& bitmap, bool trueColor, bool alpha) {
    fuzz::Check(bitmap.IsSound());
    if (int64_t{bitmap.GetWidth()} * bitmap.GetHeight() > kMaxRoundTripPixels) {
        return;
    }
    MemoryArchive out(0);
    fuzz::Check(bitmap.WriteBMP(out));
    const XAString<char> file = out.GetString();
    MemoryArchive in(file, -1);
    HBitmap again;
    fuzz::Check(LoadBMP(again, in, nullptr, trueColor, alpha));
    fuzz::Check(again.GetWidth() == bitmap.GetWidth() && again.GetHeight() == bitmap.GetHeight());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const bool trueColor = (data[0] & 1) != 0;
    const bool alpha = (data[0] & 2) != 0;
    const bool viaFile = (data[0] & 4) != 0;
    const bool viaStream = (data[0] & 8) != 0;
    const uint8_t* file = data + 1;
    const auto length = static_cast<int32_t>(size - 1);

    HBitmap bitmap;
    HGLOBAL dib = nullptr;
    if (viaFile) {
        const std::string& path = fuzz::WriteInputFile(file, size - 1, "input.bmp");
        LArchiveFile archive;
        if (archive.Open(path.c_str(), LArchiveFile::kModeRead, true) &&
            LoadBMP(bitmap, archive, "fuzz", trueColor, alpha)) {
            fuzz::Check(!archive.HasError());
        }
        static_cast<void>(archive.Close(false));
        LArchiveFile again;
        if (again.Open(path.c_str(), LArchiveFile::kModeRead, true)) {
            static_cast<void>(ReadBMPToHDIB(again, dib));
        }
        static_cast<void>(again.Close(false));
    } else if (viaStream) {
        StreamArchive archive(file, length, 7);
        if (LoadBMP(bitmap, archive, "fuzz", trueColor, alpha)) {
            fuzz::Check(!archive.HasError());
        }
        StreamArchive again(file, length, 7);
        static_cast<void>(ReadBMPToHDIB(again, dib));
    } else {
        MemoryArchive archive(file, length, false);
        if (LoadBMP(bitmap, archive, "fuzz", trueColor, alpha)) {
            fuzz::Check(!archive.HasError());
        }
        MemoryArchive again(file, length, false);
        static_cast<void>(ReadBMPToHDIB(again, dib));
    }
    if (!bitmap.IsEmpty()) {
        CheckBitmap(bitmap, trueColor, alpha);
    }
    if (dib != nullptr) {
        fuzz::Check(GlobalSize(dib) > 0);
        GlobalFree(dib);
    }
    return 0;
}
