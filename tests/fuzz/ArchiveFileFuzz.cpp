// Fuzz target: the archive primitives read from a file archive (LArchiveFile) over the input,
// and the whole file read into a string.

#include "system/archive/LArchiveFile.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInputFile(data, size);
    LArchiveFile archive;
    if (archive.Open(path.c_str(), LArchiveFile::kModeRead, true)) {
        static_cast<void>(fuzz::RunScript(archive, fuzz::Positions::kPastEndAllowed));
    }
    static_cast<void>(archive.Close(false));

    const XAString<char> all = ReadFileToString(path.c_str());
    fuzz::Check(all.GetLength() == static_cast<int32_t>(size));
    return 0;
}
