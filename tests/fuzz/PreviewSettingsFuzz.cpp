// Fuzz target: a settings file of the Super Preview window (".lpp") loaded by a window object that
// is not opened (LSuperPreview::LoadSettings), with the published values of the preview in place.
//
// Input: the file's bytes.
//
// Checked: a file that fails shows one box, "Load failed!" with the path, and changes neither the
// window's eight backgrounds nor the published values; one that loads shows no box, and loading
// it a second time changes nothing more (what the file holds replaces what it lists; what it
// lacks keeps the values the first load left).

#include "platform/controls/MessageBox.h"
#include "preview/LSuperPreviewPars.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// Answers every box and remembers the last.
class SettingsBoxes final : public MessageBoxResponder {
public:
    int Answer(const char* text, const char* caption, UINT /*type*/) override {
        ++shown;
        lastText = text;
        lastCaption = caption;
        return IDOK;
    }
    int shown = 0;
    std::string lastText;
    std::string lastCaption;
};

// What a load may change: the published values (every group) and the backgrounds' bytes.
struct SettingsState {
    XAString<char> values;
    std::array<XAString<char>, 8> backgrounds;

    explicit SettingsState(LSuperPreview& window) {
        LSuperPreviewPars published;
        published.ReadFromValues();
        MemoryArchive archive(0);
        published.Write(archive, LSuperPreviewPars::AllGroups);
        values = archive.GetString();
        for (int n = 0; n < 8; ++n) {
            backgrounds[static_cast<size_t>(n)] =
                window.Textures().UserBackground(n).GetImageBytes();
        }
    }
    bool operator==(const SettingsState& other) const {
        return values == other.values && backgrounds == other.backgrounds;
    }
};

struct SettingsHarness {
    LSuperPreviewParsGlobals globals;
    SettingsBoxes boxes;
    std::unique_ptr<LSuperPreview> window;

    SettingsHarness() : window(std::make_unique<LSuperPreview>(false)) {
        static_cast<void>(SetMessageBoxResponder(&boxes));
    }
};

SettingsHarness& Harness() {
    static SettingsHarness harness;
    return harness;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SettingsHarness& harness = Harness();
    LSuperPreview& window = *harness.window;
    const std::string& path = fuzz::WriteInputFile(data, size, "settings.lpp");
    const SettingsState before(window);
    const int shown = harness.boxes.shown;
    const bool loaded = window.LoadSettings(path.c_str());
    fuzz::Check(!window.IsFileDialogBusy());
    if (!loaded) {
        fuzz::Check(harness.boxes.shown == shown + 1);
        fuzz::Check(harness.boxes.lastCaption == "Load failed!");
        fuzz::Check(harness.boxes.lastText.rfind(path + "\n\n", 0) == 0);
        fuzz::Check(SettingsState(window) == before);
        return 0;
    }
    fuzz::Check(harness.boxes.shown == shown);
    const SettingsState after(window);
    fuzz::Check(window.LoadSettings(path.c_str()));
    fuzz::Check(harness.boxes.shown == shown);
    fuzz::Check(SettingsState(window) == after);
    return 0;
}
