// Fuzz target: the video compression options of a preview settings file
// (LAviCompressOptions::Read) from a memory archive or from an archive that cannot seek.
//
// Input: one byte of settings (bit 0: through an archive without size), then the section.
// Checked: after an error the options are cleared; the parameter block is never larger than the
// data.

#include "stream/LAviCompressOptions.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/StreamPartsFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    LAviCompressOptions options;
    const bool failed = fuzz::ReadFrom(
        data + 1, size - 1, (data[0] & 1) != 0,
        [&](LArchiveBase& archive) { options.Read(archive); }, 3);
    fuzz::Check(static_cast<size_t>(options.GetParameters().GetLength()) < size);
    if (failed) {
        fuzz::Check(options.GetParameters().IsEmpty());
        for (int32_t i = 0; i < LAviCompressOptions::kRecordBytes; ++i) {
            fuzz::Check(options.GetRecord()[i] == 0);
        }
    }
    return 0;
}
