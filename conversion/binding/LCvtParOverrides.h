#pragma once

// The environment's overrides of the parameter sets a scene brings: a reset of the loaded sets to
// their defaults and five single parameters.
//
//     variable                     value (first character folded to upper case)
//     "vorPaneMaxReset"            absent, N or 0: keep; I: real-time defaults; R: render
//                                  defaults; anything else, the empty text too: defaults
//     "vorPaneMaxColorHsv"         Y, N or a whole integer (not 0: on)   o_color_hsv
//     "vorPaneMaxIldaPalette"      Y, N or a whole integer               o_ilda_palette
//     "vorPaneMaxPangolinPalette"  Y, N or a whole integer               o_pangolin_palette
//     "vorPaneMaxRainbowPalette"   Y, N or a whole integer               o_pangolin_palette too
//     "vorPaneMaxScpAdditional"    a whole integer, clamped to 0 .. 4096 o_scp_additional
//
// A whole integer is an optional sign and decimal digits, with blanks or tabs around them and
// nothing else; a value that is neither (such as "maybe" or "7abc") gives nothing. The rainbow
// switch has no field of its own: it sets the same field after the pangolin switch, so its value
// wins when both are given.
//
// Invariants:
// - The variables are read once, by the first ReadOnce; later changes of the environment have no
//   effect, and every later scene load gets the same overrides.
// - Before that read every override is absent and the reset mode is Keep.
// - Used on the user-interface thread only.

#include "system/base/XAString.h"

#include <cstdint>

class LCvtPars;
class LEnvironmentSourceInterface;

class LCvtParOverrides {
public:
    /// What "vorPaneMaxReset" does to each loaded record.
    enum class ResetMode : int32_t {
        /// The loaded records stay.
        Keep = 0,
        /// Each loaded record becomes the default set of its index; the index stays.
        Defaults = 1,
        /// Each loaded record becomes default set 0, and set 0 becomes active.
        RealTimeDefaults = 2,
        /// Set 1 becomes active, and each loaded record becomes the default set of its index.
        RenderDefaults = 3,
    };

    static constexpr const char* kResetVariable = "vorPaneMaxReset";
    static constexpr const char* kColorHsvVariable = "vorPaneMaxColorHsv";
    static constexpr const char* kIldaPaletteVariable = "vorPaneMaxIldaPalette";
    static constexpr const char* kPangolinPaletteVariable = "vorPaneMaxPangolinPalette";
    static constexpr const char* kRainbowPaletteVariable = "vorPaneMaxRainbowPalette";
    static constexpr const char* kScpAdditionalVariable = "vorPaneMaxScpAdditional";

    /// Reads the six variables from `source`, or from the process environment when it is null,
    /// unless they were read before.
    void ReadOnce(LEnvironmentSourceInterface* source);

    /// True once the variables have been read.
    [[nodiscard]] bool IsRead() const noexcept { return m_read; }

    /// The reset mode read; Keep before the read.
    [[nodiscard]] ResetMode GetResetMode() const noexcept { return m_resetMode; }

    /// Sets the fields of the given switches and of the additional repeats in `record`, in the
    /// order of the table above; fields whose variable gave nothing keep their values.
    void ApplyToFields(LCvtPars& record) const noexcept;

private:
    // One switch: whether its variable gave a value, and the value.
    struct Switch {
        bool given = false;
        bool value = false;
    };

    bool m_read = false;
    ResetMode m_resetMode = ResetMode::Keep;
    Switch m_colorHsv;
    Switch m_ildaPalette;
    Switch m_pangolinPalette;
    Switch m_rainbowPalette;
    bool m_scpAdditionalGiven = false;
    int32_t m_scpAdditional = 0;
};
