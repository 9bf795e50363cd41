// Fuzz target: the parameter manager's scene block (LCvtParManager::Load) from a memory archive.
//
// Input: the block's bytes.
// Checked: a block the archive rejects changes nothing and publishes nothing; an accepted one
// reaches no unstored parameter of the working record or the user sets, keeps only values inside
// their published ranges, and leaves the handlers, the working record and the reference in step.

#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/CvtParManagerFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    fuzz::ManagerHarness& harness = fuzz::GetManagerHarness();
    const fuzz::ManagerSnapshot before(harness);
    LArchiveXString<XAString<char>> archive(data, static_cast<int32_t>(size), false);
    harness.manager.Load(archive);
    fuzz::CheckAfter(harness, before, !archive.HasError(), false);
    return 0;
}
