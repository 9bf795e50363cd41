// Fuzz target: the archive primitives, counted strings, version pairs and error records read
// from a memory archive (LArchiveXString) over the input.

#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    LArchiveXString<XAString<char>> archive(data, static_cast<int32_t>(size), false);
    static_cast<void>(fuzz::RunScript(archive));
    static_cast<void>(archive.Close(false));

    // The whole content as one string.
    LArchiveXString<XAString<char>> whole(data, static_cast<int32_t>(size), true);
    const XAString<char> all = whole.ReadAllToString();
    fuzz::Check(all.GetLength() == static_cast<int32_t>(size));
    return 0;
}
