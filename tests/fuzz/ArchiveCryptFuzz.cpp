// Fuzz target: the enciphered archive (LArchiveCrypt) reading a raw archive that holds the
// input, then the archive primitives on what it deciphers.

#include "system/archive/LArchiveXString.h"
#include "system/crypt/LArchiveCrypt.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/CryptKeys.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    LArchiveXString<XAString<char>> raw(data, static_cast<int32_t>(size), false);
    LArchiveCrypt archive(fuzz::FuzzKey());
    if (archive.Attach(&raw, false)) {
        fuzz::Check(archive.GetSize() >= 0);
        static_cast<void>(fuzz::RunScript(archive));
    }
    static_cast<void>(archive.Close(false));
    return 0;
}
