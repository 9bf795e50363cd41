#pragma once

// One set of display adjustments of a laser-preview channel: how the preview window shows the
// channel's graphics, fog, beam detection and beam tab. The fields follow, in order, the preview
// parameters from "graphics force" to "beam tab intensity", each force as a bool. The window
// combines an adjustment a with its own parameter p as a + (p - 1) when p is above 1, else a x p.
//
// Archive form (LArchiveBase primitives; floats as their 32-bit patterns):
//
//   bool enabled, bool has-data
//   has-data true:  version pair (0, 0), graphics force, intensity, size x, size y, position x,
//                   position y, fog force, fog intensity, fog minimum intensity, scanner
//                   position x, scanner position y, beam detect force, beam detect intensity,
//                   beam detect repeat (32 bits), beam tab force, beam tab intensity, beam tab
//                   symbol set (a count)
//
// A set equal to the default apart from `enabled`, and a disabled set written compactly, carry
// no data: a reader gives them the defaults.
//
// A plain record: every combination of values is valid (values from files are taken as read).

#include <cstdint>

class LArchiveBase;

class LLaserPreviewGfxPars {
public:
    /// Beam tab symbol sets: none, the selected set, the full set of vector symbols.
    static constexpr int32_t kSymbolSetNone = 0;
    static constexpr int32_t kSymbolSetSelected = 1;
    static constexpr int32_t kSymbolSetFull = 2;

    /// The defaults, enabled.
    constexpr LLaserPreviewGfxPars() noexcept = default;

    /// The defaults with `enabled` as given.
    constexpr explicit LLaserPreviewGfxPars(bool enable) noexcept : enabled(enable) {}

    /// Every field to its default, `enabled` as given.
    void SetDefaults(bool enable) noexcept { *this = LLaserPreviewGfxPars(enable); }

    /// True when every field but `enabled` equals the other's exactly (floats by value, so a NaN
    /// never equals).
    [[nodiscard]] bool EqualsIgnoringEnabled(const LLaserPreviewGfxPars& other) const noexcept;

    /// Writes the set (the form above). The data is left out when the set equals the default
    /// apart from `enabled`, or when it is disabled and `compact` is set.
    void Write(LArchiveBase& archive, bool compact) const noexcept;

    /// Reads a set written by Write: the defaults with `enabled` false, then `enabled`, and the
    /// fields when the data flag is set. A version the reader does not know records the
    /// archive's error and leaves the remaining fields at their defaults; errors of the data are
    /// the archive's.
    void Read(LArchiveBase& archive) noexcept;

    bool enabled = true;
    bool graphicsForce = true;
    float graphicsIntensity = 0.7F;
    float graphicsSizeX = 1.0F;
    float graphicsSizeY = 1.0F;
    float graphicsPositionX = 0.0F;
    float graphicsPositionY = 0.0F;
    bool fogForce = false;
    float fogIntensity = 0.7F;
    float fogMinimumIntensity = 0.7F;
    float scannerPositionX = 0.02F;
    float scannerPositionY = 0.02F;
    bool beamDetectForce = true;
    float beamDetectIntensity = 0.7F;
    int32_t beamDetectRepeat = 5;
    bool beamTabForce = true;
    float beamTabIntensity = 0.7F;
    int32_t beamTabSymbolSet = kSymbolSetSelected;

private:
    // Every field, floats by value.
    [[nodiscard]] bool operator==(const LLaserPreviewGfxPars& other) const noexcept = default;
};

/// The default set (enabled), the one the writer compares with; a constant, ready before any
/// code runs.
inline constexpr LLaserPreviewGfxPars kDefaultLaserPreviewGfxPars{true};
