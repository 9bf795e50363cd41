#include "conversion/binding/LCvtParOverrides.h"

#include "conversion/CvtParsTable.h"
#include "conversion/LCvtPars.h"
#include "conversion/binding/LEnvironmentSourceInterface.h"
#include "system/base/CaseFolding.h"
#include "system/values/LSimpleParser.h"

#include <algorithm>
#include <cstddef>

namespace {

// The range o_scp_additional is clamped into, its published value's.
constexpr const CvtParInfo& kScpAdditionalRow =
    CvtParsTable[static_cast<std::size_t>(CvtParRow("o_scp_additional"))];

// Parses the whole of `text` as a signed 32-bit decimal integer, blanks and tabs around it
// allowed. False for anything else: no digits, characters after them, a value beyond 32 bits.
bool ParseWholeInt(const XAString<char>& text, int32_t& value) {
    LSimpleParser parser(text.CStr());
    static_cast<void>(parser.SkipSpaces());
    int32_t parsed = 0;
    if (!parser.ReadInt(parsed)) {
        return false;
    }
    static_cast<void>(parser.SkipSpaces());
    if (!parser.ExpectEnd()) {
        return false;
    }
    value = parsed;
    return true;
}

// The first character of `text` folded to upper case; 0 for the empty text.
char FirstFolded(const XAString<char>& text) {
    return FoldCase(text.CStr()[0]);
}

} // namespace

void LCvtParOverrides::ReadOnce(LEnvironmentSourceInterface* source) {
    if (m_read) {
        return;
    }
    m_read = true;

    XAString<char> text;
    if (ReadEnvironmentVariable(source, kResetVariable, text)) {
        switch (FirstFolded(text)) {
        case 'I':
            m_resetMode = ResetMode::RealTimeDefaults;
            break;
        case 'R':
            m_resetMode = ResetMode::RenderDefaults;
            break;
        case 'N':
        case '0':
            m_resetMode = ResetMode::Keep;
            break;
        default:
            m_resetMode = ResetMode::Defaults;
            break;
        }
    }

    const struct {
        const char* variable;
        Switch& target;
    } switches[] = {
        {kColorHsvVariable, m_colorHsv},
        {kIldaPaletteVariable, m_ildaPalette},
        {kPangolinPaletteVariable, m_pangolinPalette},
        {kRainbowPaletteVariable, m_rainbowPalette},
    };
    for (const auto& entry : switches) {
        text = XAString<char>();
        if (!ReadEnvironmentVariable(source, entry.variable, text)) {
            continue;
        }
        const char first = FirstFolded(text);
        int32_t number = 0;
        if (first == 'Y' || first == 'N') {
            entry.target = {true, first == 'Y'};
        } else if (ParseWholeInt(text, number)) {
            entry.target = {true, number != 0};
        }
    }

    text = XAString<char>();
    int32_t repeats = 0;
    if (ReadEnvironmentVariable(source, kScpAdditionalVariable, text) &&
        ParseWholeInt(text, repeats)) {
        m_scpAdditionalGiven = true;
        m_scpAdditional = std::clamp(repeats, static_cast<int32_t>(kScpAdditionalRow.minimum),
                                     static_cast<int32_t>(kScpAdditionalRow.maximum));
    }
}

void LCvtParOverrides::ApplyToFields(LCvtPars& record) const noexcept {
    if (m_colorHsv.given) {
        record.o_color_hsv = m_colorHsv.value;
    }
    if (m_ildaPalette.given) {
        record.o_ilda_palette = m_ildaPalette.value;
    }
    // The rainbow switch after the pangolin switch: the same field, and its value wins.
    if (m_pangolinPalette.given) {
        record.o_pangolin_palette = m_pangolinPalette.value;
    }
    if (m_rainbowPalette.given) {
        record.o_pangolin_palette = m_rainbowPalette.value;
    }
    if (m_scpAdditionalGiven) {
        record.o_scp_additional = m_scpAdditional;
    }
}
