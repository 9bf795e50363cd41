// Fuzz target: the archive primitives read from a transport that cannot seek and has no size
// (as a connection), handing out its bytes a few at a time, through read buffers of every size
// (none included) and with small read ceilings.
//
// Input: one byte of settings (bits 0-2 the read buffer, 3-5 the bytes per transport read, 6-7
// the read ceiling), then the data.

#include "system/archive/LArchiveBase.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/support/StreamArchive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kBufferSizes[] = {0, 1, 2, 3, 5, 8, 16, 1024};
constexpr int32_t kChunkSizes[] = {1, 2, 3, 4, 7, 8, 64, INT32_MAX};
constexpr int32_t kCeilings[] = {LArchiveBase::kDefaultReadCeiling, 0, 16, 300};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const uint8_t settings = data[0];
    StreamArchive archive(data + 1, static_cast<int32_t>(size - 1),
                          kChunkSizes[(settings >> 3) & 7]);
    std::vector<uint8_t> buffer(static_cast<size_t>(kBufferSizes[settings & 7]));
    archive.SetReadBuffer(buffer.empty() ? nullptr : buffer.data(),
                          static_cast<int32_t>(buffer.size()));
    archive.SetReadCeiling(kCeilings[settings >> 6]);
    static_cast<void>(fuzz::RunScript(archive));
    return 0;
}
