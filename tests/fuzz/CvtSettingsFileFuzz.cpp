// Fuzz target: a settings file loaded into the published values (LCvtParManager::LoadSettingsFile).
//
// Input: the file's bytes.
// Checked: a file that fails shows one message box, changes nothing and publishes nothing; one
// that loads reaches no unstored parameter (device, viewport switches, output paths), keeps the
// active set and the reference, and publishes only values inside their ranges.

#include "tests/fuzz/CvtParManagerFuzz.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ManagerHarness& harness = fuzz::GetManagerHarness();
    const fuzz::ManagerSnapshot before(harness);
    const int shown = harness.boxes.shown;
    const std::string& path = fuzz::WriteInputFile(data, size, "settings.kfx");
    const bool loaded = harness.manager.LoadSettingsFile(path.c_str());
    fuzz::Check(harness.boxes.shown == shown + (loaded ? 0 : 1));
    fuzz::CheckAfter(harness, before, loaded, true);
    return 0;
}
