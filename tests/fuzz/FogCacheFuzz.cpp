// Fuzz target: the fog's cache file, read whole from memory (LPerlinNoiseUChar::Read), read for a
// texture of a size from memory (LPerlinNoiseUChar::ReadServing) and as a file on disk for that
// size (ReadFogCacheFile).
//
// Input: a size byte, then the file's bytes. Size byte bits 0-1: the texture's width and height
// (1, 2, 64 or 256); bits 2-3: its depth (1, 2, 64 or 256).
//
// Checked: a volume read whole has the byte count of its sizes and reads back as it was from what
// it writes; one read for a size has that width and height and the size's depth, and its bytes
// are the first of the whole volume's (which must have read); whatever fails leaves the volume
// empty; the file on disk reads exactly when the memory read for the size did and the file holds
// nothing after the volume.

#include "preview/LPerlinNoise.h"
#include "previewwindow/LPerlinMsgBox.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

constexpr int kFogSides[] = {1, 2, 64, 256};

int64_t CellsOf(const LPerlinNoiseUChar& volume) {
    return int64_t{volume.GetSizeX()} * volume.GetSizeY() * volume.GetSizeZ();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int side = kFogSides[data[0] & 3];
    const int depth = kFogSides[(data[0] >> 2) & 3];
    const auto length = static_cast<int32_t>(size - 1);
    XAString<char> file;
    char* copy = file.GetBuffer(length);
    if (copy != nullptr && length > 0) {
        std::memcpy(copy, data + 1, static_cast<size_t>(length));
    }

    MemoryArchive wholeIn(file, -1);
    LPerlinNoiseUChar whole;
    whole.Read(wholeIn);
    const bool wholeRead = !wholeIn.HasError();
    if (wholeRead) {
        fuzz::Check(whole.GetSizeX() >= 0 && whole.GetSizeY() >= 0 && whole.GetSizeZ() >= 0);
        fuzz::Check(whole.HasData() == (CellsOf(whole) > 0));
        MemoryArchive out(0);
        whole.Write(out);
        MemoryArchive backIn(out.GetString(), -1);
        LPerlinNoiseUChar back;
        back.Read(backIn);
        fuzz::Check(!backIn.HasError() && backIn.Tell() == out.GetString().GetLength());
        fuzz::Check(back.GetSizeX() == whole.GetSizeX() && back.GetSizeY() == whole.GetSizeY() &&
                    back.GetSizeZ() == whole.GetSizeZ());
        fuzz::Check(!whole.HasData() || std::memcmp(back.GetData(), whole.GetData(),
                                                    static_cast<size_t>(CellsOf(whole))) == 0);
    } else {
        fuzz::Check(!whole.HasData() && whole.GetSizeX() == 0 && whole.GetSizeZ() == 0);
    }

    MemoryArchive servedIn(file, -1);
    LPerlinNoiseUChar served;
    served.ReadServing(servedIn, side, side, depth);
    if (!servedIn.HasError()) {
        fuzz::Check(wholeRead && whole.GetSizeX() == side && whole.GetSizeY() == side &&
                    whole.GetSizeZ() >= depth);
        fuzz::Check(served.GetSizeX() == side && served.GetSizeY() == side &&
                    served.GetSizeZ() == depth && served.HasData());
        fuzz::Check(std::memcmp(served.GetData(), whole.GetData(),
                                static_cast<size_t>(CellsOf(served))) == 0);
        fuzz::Check(servedIn.Tell() == wholeIn.Tell());
    } else {
        fuzz::Check(!served.HasData() && served.GetSizeX() == 0 && served.GetSizeZ() == 0);
    }

    const std::string& path = fuzz::WriteInputFile(data + 1, size - 1, "F.dat");
    LPerlinNoiseUChar cache;
    const bool fromFile = ReadFogCacheFile(path.c_str(), cache, side, side, depth);
    fuzz::Check(fromFile == (!servedIn.HasError() && servedIn.Tell() == file.GetLength()));
    fuzz::Check(fromFile == cache.HasData());
    if (fromFile) {
        fuzz::Check(std::memcmp(cache.GetData(), served.GetData(),
                                static_cast<size_t>(CellsOf(served))) == 0);
    }
    return 0;
}
