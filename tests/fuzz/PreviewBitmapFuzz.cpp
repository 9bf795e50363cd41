// Fuzz target: the picture slot of a laser-preview stream (LLaserPreviewBitmap): its archive form
// (Read, then Decode), or image bytes handed to LoadFile under a name of each format.
//
// Input: one byte of settings (bit 0: the data are image bytes; bits 1-2: the name's extension,
// png, jpg, bmp or dat), then the data.
// Checked: a decoded picture is sound, has 32 bits per pixel and is kept, and the slot's format
// is then one with a reader; a failed load leaves the slot empty; a slot read without error
// reads back from what it writes as the same slot.

#include "stream/LLaserPreviewBitmap.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

XAString<char> Written(const LLaserPreviewBitmap& slot) {
    MemoryArchive archive(0);
    slot.Write(archive);
    return archive.GetString();
}

// The slot as written and read again: a PNG's format is not stored (it is guessed from the name
// again), everything else is.
bool SameSlot(const LLaserPreviewBitmap& read, const LLaserPreviewBitmap& written) {
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    return read.GetImageBytes() == written.GetImageBytes() &&
           read.GetFileName() == written.GetFileName() &&
           (written.GetFormat() == LLaserPreviewBitmap::kFormatPng ||
            read.GetFormat() == written.GetFormat()) &&
           bits(read.GetSizeX()) == bits(written.GetSizeX()) &&
           bits(read.GetSizeY()) == bits(written.GetSizeY()) &&
           bits(read.GetPositionX()) == bits(written.GetPositionX()) &&
           bits(read.GetPositionY()) == bits(written.GetPositionY()) &&
           bits(read.GetIntensity()) == bits(written.GetIntensity());
}

void CheckDecoded(LLaserPreviewBitmap& slot) {
    const HBitmap picture = slot.Decode();
    if (picture.IsEmpty()) {
        return;
    }
    fuzz::Check(picture.IsSound());
    fuzz::Check((picture.GetFlags() & HBitmap::kRgb32) != 0);
    fuzz::Check(slot.GetFormat() >= LLaserPreviewBitmap::kFormatPng &&
                slot.GetFormat() <= LLaserPreviewBitmap::kFormatBmp);
    fuzz::Check(slot.Decode().GetHeader() == picture.GetHeader());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const auto length = static_cast<int32_t>(size - 1);
    LLaserPreviewBitmap slot;
    if ((data[0] & 1) != 0) {
        static const char* const kNames[] = {"picture.png", "picture.jpg", "picture.bmp",
                                             "picture.dat"};
        XAString<char> bytes;
        char* copy = bytes.GetBuffer(length);
        if (copy != nullptr) {
            std::memcpy(copy, data + 1, static_cast<size_t>(length));
        }
        const CError error = slot.LoadFile(kNames[(data[0] >> 1) & 3], &bytes, 1, 1, 0, 0, 1);
        if (error.IsError()) {
            fuzz::Check(!slot.HasData() && slot.GetFileName().IsEmpty());
            return 0;
        }
        fuzz::Check(!slot.Decode().IsEmpty());
        CheckDecoded(slot);
        return 0;
    }
    MemoryArchive archive(data + 1, length, false);
    slot.Read(archive);
    const bool failed = archive.HasError();
    CheckDecoded(slot);
    if (!failed) {
        const XAString<char> bytes = Written(slot);
        MemoryArchive in(bytes, -1);
        LLaserPreviewBitmap again;
        again.Read(in);
        fuzz::Check(!in.HasError() && SameSlot(again, slot));
    }
    return 0;
}
