// Fuzz target: the markup line splitter (TextLayout) and StripTextMarkup over a marked-up text
// such as a controller's error text, with every option.
//
// Input: one byte of settings (bit 0: hot keys; bit 1: keep empty lines; bit 2: record colour
// runs; bit 3: no palette), one byte of maximum piece length, then the text.

#include "system/base/FormatNumber.h"
#include "system/base/TextLayout.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kSettings = 2;
    if (size < kSettings) {
        return 0;
    }
    const uint8_t settings = data[0];
    const int32_t maxLength = data[1];
    const std::string text(reinterpret_cast<const char*>(data + kSettings), size - kSettings);
    static constexpr int32_t kPalette[] = {3, 10, 20, 30};

    TextLayout layout;
    layout.Init(text.c_str(), (settings & 8) != 0 ? nullptr : kPalette,
                (settings & 1) != 0 ? HotKeyMarkup::On : HotKeyMarkup::Off,
                (settings & 2) != 0 ? EmptyLines::Keep : EmptyLines::Skip,
                (settings & 4) != 0 ? ColourChanges::RecordRuns : ColourChanges::EndPiece);
    std::vector<char> piece(static_cast<size_t>(maxLength) + 1);
    int32_t length = 0;
    int32_t column = 0;
    int32_t line = 0;
    int32_t colour = 0;
    // Every piece consumes at least one character, apart from a last empty one.
    size_t pieces = 0;
    while (layout.NextLine(piece.data(), maxLength, length, column, line, colour)) {
        fuzz::Check(++pieces <= text.size() + 2);
        fuzz::Check(length >= 0 && length <= maxLength && piece[static_cast<size_t>(length)] == 0);
        fuzz::Check(layout.runCount >= 0 && layout.runCount <= TextLayout::kMaxRuns);
    }

    char plain[kFormatBufferSize];
    fuzz::Check(StripTextMarkup(text.c_str(), plain) == plain);
    fuzz::Check(std::strlen(plain) <= static_cast<size_t>(kFormatMaxText));
    return 0;
}
