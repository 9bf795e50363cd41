#pragma once

// The Super Preview parameters as constant data: one `SuperPreviewParInfo` per row of
// SuperPreviewParsTable.def, in record order, with the group rule and the count of the
// parameters a mask selects.
//
// Invariants of `SuperPreviewParsTable` (checked at compile time in SuperPreviewParsTable.cpp):
// - 132 rows; row i has record number i + 1.
// - Main holds 3 bools, 5 ints and 20 floats (rows 1 to 23 and 36 to 40); OpenGL 12 bools (24 to
//   35); Backgrounds 4 bools, 4 ints, 20 floats and the 4 strings (41 to 72, eight rows per
//   background); Advanced 25 bools, 6 ints and 29 floats (73 to 132).
// - Every tag is distinct.
// - Every default lies inside its range, for floats also after narrowing to single precision;
//   ints hold whole values; every step is positive; every string keeps at most 255 characters.

#include <array>
#include <cstdint>
#include <string_view>

/// Kind of a preview parameter: the type of its field in the record.
enum class SuperPreviewParKind : std::uint8_t {
    /// One byte, false or true; published as an integer value 0 .. 1.
    Bool,
    /// A signed 32-bit integer.
    Int,
    /// A single-precision float; published as a double.
    Float,
    /// An 8-bit text (the four background file names).
    String,
};

/// Group words and masks of the preview parameter record.
struct SuperPreviewParGroups {
    /// The settings the parameter pages show first: graphics, fog, beam detect and beam table,
    /// line width, fog drift, scanner simulation.
    static constexpr std::uint32_t Main = 0x11;
    /// The OpenGL setup and test switches.
    static constexpr std::uint32_t OpenGL = 0x22;
    /// The four background images.
    static constexpr std::uint32_t Backgrounds = 0x21;
    /// Drawing, fog and simulation constants that no page binds. The bits 0x10000 and 0x20000
    /// leave it out of every mask that carries either of them.
    static constexpr std::uint32_t Advanced = 0x30022;
    /// Selects all four groups.
    static constexpr std::uint32_t AllGroups = 0xffff;
    /// Selects Main and Backgrounds: what a settings file brings.
    static constexpr std::uint32_t MainAndBackgrounds = 0x1;
    /// Selects Main alone: what a stream file brings.
    static constexpr std::uint32_t MainOnly = 0x10;
};

/// True when `mask` selects the fields of the group with word `group`: mask & group has a bit
/// among bits 0 to 15 and none among bits 16 to 31.
[[nodiscard]] constexpr bool IsSuperPreviewParSelected(std::uint32_t group,
                                                       std::uint32_t mask) noexcept {
    const std::uint32_t m = mask & group;
    return (m & 0xffffu) != 0 && (m & 0xffff0000u) == 0;
}

/// One preview parameter. Columns that do not apply to a kind hold 0.
struct SuperPreviewParInfo {
    SuperPreviewParKind kind = SuperPreviewParKind::Bool;
    /// Record number, 1 to 132.
    std::int32_t number = 0;
    /// Field name, "o_" and words joined by "_".
    std::string_view name;
    /// Group word (see `SuperPreviewParGroups`).
    std::uint32_t group = 0;
    /// Tag of the field's item in the tagged parameter body.
    std::uint32_t tag = 0;
    /// Default for bools (0 or 1), ints (whole) and floats (the double the published value
    /// starts with; the record holds the nearest float).
    double defaultValue = 0.0;
    /// Range of the published value; bools 0 .. 1.
    double minimum = 0.0;
    double maximum = 0.0;
    /// Change per full control step; the fine step is a hundredth of it.
    double step = 0.0;
    /// Floats: digits before and after the point in the text form, and the fixed flag.
    std::int32_t intDigits = 0;
    std::int32_t decDigits = 0;
    std::int32_t fixed = 0;
    /// Strings: the longest text kept.
    std::int32_t maxLength = 0;

    /// The rows of each kind, as SuperPreviewParsTable.def writes them.
    static constexpr SuperPreviewParInfo Bool(std::int32_t number, std::string_view name,
                                              std::uint32_t group, std::uint32_t tag, bool def) {
        return {.kind = SuperPreviewParKind::Bool,
                .number = number,
                .name = name,
                .group = group,
                .tag = tag,
                .defaultValue = def ? 1.0 : 0.0,
                .maximum = 1.0,
                .step = 0.1};
    }
    static constexpr SuperPreviewParInfo Int(std::int32_t number, std::string_view name,
                                             std::uint32_t group, std::uint32_t tag,
                                             std::int32_t def, std::int32_t minimum,
                                             std::int32_t maximum, double step) {
        return {.kind = SuperPreviewParKind::Int,
                .number = number,
                .name = name,
                .group = group,
                .tag = tag,
                .defaultValue = static_cast<double>(def),
                .minimum = static_cast<double>(minimum),
                .maximum = static_cast<double>(maximum),
                .step = step};
    }
    static constexpr SuperPreviewParInfo Float(std::int32_t number, std::string_view name,
                                               std::uint32_t group, std::uint32_t tag, double def,
                                               double minimum, double maximum, double step,
                                               std::int32_t intDigits, std::int32_t decDigits,
                                               std::int32_t fixed) {
        return {.kind = SuperPreviewParKind::Float,
                .number = number,
                .name = name,
                .group = group,
                .tag = tag,
                .defaultValue = def,
                .minimum = minimum,
                .maximum = maximum,
                .step = step,
                .intDigits = intDigits,
                .decDigits = decDigits,
                .fixed = fixed};
    }
    static constexpr SuperPreviewParInfo String(std::int32_t number, std::string_view name,
                                                std::uint32_t group, std::uint32_t tag,
                                                std::int32_t maxLength) {
        return {.kind = SuperPreviewParKind::String,
                .number = number,
                .name = name,
                .group = group,
                .tag = tag,
                .maxLength = maxLength};
    }
};

/// Number of preview parameters.
inline constexpr std::int32_t SuperPreviewParCount = 132;

/// The preview parameters in record order. Every column is passed braced, so that a value that
/// its column's type cannot hold exactly (0.5 for an int) does not compile.
inline constexpr std::array<SuperPreviewParInfo, SuperPreviewParCount> SuperPreviewParsTable = {
#define SPP_BOOL(number, name, group, tag, def)                                                    \
    SuperPreviewParInfo::Bool({number}, #name, SuperPreviewParGroups::group, {tag}, {def}),
#define SPP_INT(number, name, group, tag, def, minimum, maximum, step)                             \
    SuperPreviewParInfo::Int({number}, #name, SuperPreviewParGroups::group, {tag}, {def},          \
                             {minimum}, {maximum}, {step}),
#define SPP_FLOAT(number, name, group, tag, def, minimum, maximum, step, intDigits, decDigits,     \
                  fixed)                                                                           \
    SuperPreviewParInfo::Float({number}, #name, SuperPreviewParGroups::group, {tag}, {def},        \
                               {minimum}, {maximum}, {step}, {intDigits}, {decDigits}, {fixed}),
#define SPP_STRING(number, name, group, tag, maxLength)                                            \
    SuperPreviewParInfo::String({number}, #name, SuperPreviewParGroups::group, {tag}, {maxLength}),
#include "preview/SuperPreviewParsTable.def"
};

/// Number of parameters that `mask` selects.
[[nodiscard]] constexpr std::int32_t CountSuperPreviewParsSelected(std::uint32_t mask) noexcept {
    std::int32_t n = 0;
    for (const SuperPreviewParInfo& par : SuperPreviewParsTable) {
        n += IsSuperPreviewParSelected(par.group, mask) ? 1 : 0;
    }
    return n;
}

/// The row (record number - 1) of the parameter with `tag`; -1 when no parameter has it.
[[nodiscard]] std::int32_t FindSuperPreviewParByTag(std::uint32_t tag) noexcept;
