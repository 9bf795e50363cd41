// Fuzz target: enciphered containers with crafted headers that carry a correct CRC-32, so that
// the header's fields (seed, payload length, format words) reach the archive's checks and the
// reads, writes and seeks that follow them, which random raw bytes almost never do.
//
// Input: the seed (8 bytes, big-endian), the payload length (8), the three format words (4
// each), a byte of settings (bit 0: append to the container instead of reading it; bits 1-3:
// bytes cut from the end of the raw archive), then the payload's plaintext (whole blocks).

#include "system/archive/LArchiveXString.h"
#include "system/base/BigEndian.h"
#include "system/crypt/LArchiveCrypt.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/CryptKeys.h"
#include "tests/support/CryptFixtures.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr size_t kFieldBytes = 29;

using MemoryArchive = LArchiveXString<XAString<char>>;

// A memory archive written over `bytes` from offset 0, keeping what it holds when the container
// closes it.
class KeptArchive : public MemoryArchive {
public:
    explicit KeptArchive(const std::string& bytes) {
        static_cast<void>(OpenWrite(0));
        WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
        static_cast<void>(Seek(0));
    }

    bool Close(bool force) noexcept override {
        const XAString<char> text = GetString();
        kept.assign(text.CStr(), static_cast<size_t>(text.GetLength()));
        return MemoryArchive::Close(force);
    }

    std::string kept;
};

// Reads the container in `raw` and runs the archive script over its payload.
void ReadContainer(const std::string& raw) {
    MemoryArchive in(raw.data(), static_cast<int32_t>(raw.size()), false);
    LArchiveCrypt archive(fuzz::FuzzKey());
    if (archive.Attach(&in, false)) {
        fuzz::Check(archive.GetSize() >= 0 &&
                    archive.GetSize() <= static_cast<int32_t>(raw.size()));
        static_cast<void>(fuzz::RunScript(archive));
    }
    static_cast<void>(archive.Close(false));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kFieldBytes || size > (1u << 20)) {
        return 0;
    }
    const uint8_t* cursor = data;
    const uint64_t seed = GetBE64(cursor);
    const uint64_t length = GetBE64(cursor);
    const uint32_t first = GetBE32(cursor);
    const uint32_t second = GetBE32(cursor);
    const uint32_t third = GetBE32(cursor);
    const uint8_t settings = *cursor++;
    const std::string payload(reinterpret_cast<const char*>(cursor), size - kFieldBytes);

    const Transform transform(fuzz::FuzzKey());
    std::string raw = std::string(64, 'h') +
                      transform.Encipher(PlainHeader(length, first, second, third), 0, seed) +
                      transform.Encipher(payload, 32, seed);
    // Cut blocks or bytes from the end: the payload length may then reach past the data.
    raw.resize(raw.size() - std::min<size_t>(raw.size(), (settings >> 1) & 7));

    if ((settings & 1) == 0) {
        ReadContainer(raw);
        return 0;
    }
    // Append to the container: the writes start at its payload length and may have to complete
    // its last block; then the result must read back.
    KeptArchive out(raw);
    LArchiveCrypt archive(fuzz::FuzzKey());
    if (archive.Attach(&out, true)) {
        const int32_t end = archive.Tell();
        archive.WriteRaw(payload.data(), static_cast<int32_t>(payload.size() % 23));
        static_cast<void>(archive.Seek(end / 2));
        archive.WriteRaw(payload.data(), static_cast<int32_t>(payload.size() % 11));
    }
    static_cast<void>(archive.Close(false));
    ReadContainer(out.kept);
    return 0;
}
