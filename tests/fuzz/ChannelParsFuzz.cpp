// Fuzz target: the display record of a laser-preview channel (LLaserPreviewChannelPars::Read)
// from a memory archive or from an archive that cannot seek.
//
// Input: one byte of settings (bit 0: through an archive without size), then the record.
// Checked: the frame rate read lies in 5..100; a record read without error, written compactly
// and in full, reads back from either form without error and writes the same bytes again.

#include "stream/LLaserPreviewChannelPars.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/StreamPartsFuzz.h"

#include <cstddef>
#include <cstdint>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

XAString<char> Written(const LLaserPreviewChannelPars& record, bool compact) {
    MemoryArchive archive(0);
    record.Write(archive, compact);
    return archive.GetString();
}

void CheckRate(const LLaserPreviewChannelPars& record) {
    fuzz::Check(record.referenceFrameRate >= LLaserPreviewChannelPars::kMinFrameRate &&
                record.referenceFrameRate <= LLaserPreviewChannelPars::kMaxFrameRate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    LLaserPreviewChannelPars record;
    const bool failed = fuzz::ReadFrom(data + 1, size - 1, (data[0] & 1) != 0,
                                       [&](LArchiveBase& archive) { record.Read(archive); });
    CheckRate(record);
    if (failed) {
        return 0;
    }
    for (const bool compact : {true, false}) {
        const XAString<char> bytes = Written(record, compact);
        MemoryArchive archive(bytes, -1);
        LLaserPreviewChannelPars again;
        again.Read(archive);
        fuzz::Check(!archive.HasError() && archive.Tell() == bytes.GetLength());
        CheckRate(again);
        fuzz::Check(Written(again, compact) == bytes);
    }
    return 0;
}
