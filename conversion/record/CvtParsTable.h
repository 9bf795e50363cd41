#pragma once

// The conversion parameters as constant data: one `CvtParInfo` per row of CvtParsTable.def, in
// record order, with the group rule and the size of the tagged archive form computed from them.
//
// Invariants of `CvtParsTable` (checked at compile time in CvtParsTable.cpp):
// - 356 rows: 160 bools, 76 ints, 110 doubles and 10 strings; row i has record number i + 1.
// - Every name starts with "o_"; the published paths derived from the names are distinct without
//   regard to case.
// - Every tag is distinct and lies in 0x10100 .. 0x50050.
// - Every group is one of the six membership classes; `AllGroups` selects all 356 rows and
//   `StoredGroups` 300 of them.
// - Every numeric default and LD2000 default lies inside its range; ints hold whole values.
// - 49 rows are session fields (1 Device, 12 Viewport, 1 ZdvColor, 35 Extended); every set
//   default that is not Record lies inside its row's range and holds a value of the row's kind,
//   and strings have none.

#include "system/archive/LArchiveBase.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// Kind of a conversion parameter. The values are the type codes of the parameter's item in the
/// tagged archive form.
enum class CvtParKind : std::uint8_t {
    Bool = 1,
    Int = 2,
    Double = 3,
    String = 4,
};

/// Group bits and masks of the conversion parameter record. A parameter's membership class is a
/// group bit, alone or with the exclusion bit that removes it from masks that carry that bit.
struct CvtParGroups {
    /// The conversion parameters proper: frame, colour model, every pass, display estimation.
    static constexpr std::uint32_t GroupConversion = 0x0001;
    /// Host scene and viewport settings: interactive rendering, stereo 3-D, preserved depth.
    static constexpr std::uint32_t GroupMax = 0x0010;
    /// Tolerances and debug values, recombination in 3-D, scanner simulation, soft blanking,
    /// controller, output and operating settings.
    static constexpr std::uint32_t GroupExpert = 0x1000;
    /// Removes vector import and bitmap tracing from `GroupConversion`.
    static constexpr std::uint32_t ExcludeImport = 0x10000;
    /// Removes the interactive viewport, controller, output, operating and debug settings from
    /// `GroupMax` and `GroupExpert`.
    static constexpr std::uint32_t ExcludeOutput = 0x20000;
    /// Selects every parameter.
    static constexpr std::uint32_t AllGroups = 0xffff;
    /// Selects the parameters stored with a parameter set (settings files, the scene).
    static constexpr std::uint32_t StoredGroups = 0x2ffff;
};

/// True when `mask` selects a parameter of membership class `group`: mask & group has a bit
/// among bits 0 to 15 and none among bits 16 to 31.
[[nodiscard]] constexpr bool IsCvtParSelected(std::uint32_t group, std::uint32_t mask) noexcept {
    const std::uint32_t m = mask & group;
    return (m & 0xffffu) != 0 && (m & 0xffff0000u) == 0;
}

/// Whether a conversion parameter belongs to the session rather than to a parameter set, and
/// which of the parameter manager's carries (LCvtParManager::CopySessionFields) take it along.
enum class CvtParSession : std::uint8_t {
    /// Belongs to the parameter sets; never carried.
    None,
    /// The controller device: always carried.
    Device,
    /// A viewport switch: carried unless only the device is.
    Viewport,
    /// The controller colour switch: carried like a viewport switch, unless it is kept.
    ZdvColor,
    /// An extended session field (colour model, stereo 3-D, preserved depth, soft blanking):
    /// carried only when the extended fields are.
    Extended,
};

/// A conversion parameter's defaults in the parameter manager's two sets, set 0 "Real-time
/// Parameters" and set 1 "Render Parameters". A set without its own value takes the record
/// default.
struct CvtParSetDefaults {
    /// Per set (index 0 or 1): whether it has its own default, and that default (bools 0 or 1).
    std::array<bool, 2> own;
    std::array<double, 2> value;

    /// Both sets take the record default.
    static const CvtParSetDefaults Record;
    /// Both sets take `v`.
    static constexpr CvtParSetDefaults Both(double v) { return {{true, true}, {v, v}}; }
    /// Set 0 takes `v`, set 1 the record default.
    static constexpr CvtParSetDefaults RealTime(double v) { return {{true, false}, {v, 0.0}}; }
    /// Set 0 takes `realTime`, set 1 `render`.
    static constexpr CvtParSetDefaults Sets(double realTime, double render) {
        return {{true, true}, {realTime, render}};
    }
};

inline constexpr CvtParSetDefaults CvtParSetDefaults::Record = {{false, false}, {0.0, 0.0}};

/// One conversion parameter. Columns that do not apply to a kind hold 0 (empty for `text`).
struct CvtParInfo {
    CvtParKind kind;
    /// Record number, 1 to 356.
    std::int32_t number;
    /// Field name, "o_" and words joined by "_".
    std::string_view name;
    /// Membership class (see `CvtParGroups`).
    std::uint32_t group;
    /// Tag of the parameter's item in the tagged archive form.
    std::uint32_t tag;
    /// Default for bools (0 or 1), ints (whole) and doubles.
    double defaultValue;
    /// Default for the LD2000 output; equals `defaultValue` where the parameter has none.
    double ld2000Value;
    /// Range of the published value; bools 0 .. 1.
    double minimum;
    double maximum;
    /// Change per full control step; the fine step is a hundredth of it.
    double step;
    /// Doubles: digits before and after the point in the text form.
    std::int32_t intDigits;
    std::int32_t decDigits;
    /// Strings: the default text (the literal is NUL-terminated) and the longest text kept.
    std::string_view text;
    std::int32_t maxLength;
    /// Whether and when the parameter manager carries it as a session field.
    CvtParSession session;
    /// Its defaults in the parameter manager's two sets.
    CvtParSetDefaults sets;

    /// The rows of each kind, as CvtParsTable.def writes them.
    static constexpr CvtParInfo Bool(std::int32_t number, std::string_view name,
                                     std::uint32_t group, std::uint32_t tag, bool def,
                                     CvtParSession session, CvtParSetDefaults sets) {
        const double value = def ? 1.0 : 0.0;
        return {
            CvtParKind::Bool, number, name, group, tag, value, value, 0.0, 1.0, 0.1, 0, 0, {}, 0,
            session,          sets};
    }
    static constexpr CvtParInfo Int(std::int32_t number, std::string_view name, std::uint32_t group,
                                    std::uint32_t tag, std::int32_t def, std::int32_t ld2000,
                                    std::int32_t minimum, std::int32_t maximum, double step,
                                    CvtParSession session, CvtParSetDefaults sets) {
        return {CvtParKind::Int,
                number,
                name,
                group,
                tag,
                static_cast<double>(def),
                static_cast<double>(ld2000),
                static_cast<double>(minimum),
                static_cast<double>(maximum),
                step,
                0,
                0,
                {},
                0,
                session,
                sets};
    }
    static constexpr CvtParInfo Double(std::int32_t number, std::string_view name,
                                       std::uint32_t group, std::uint32_t tag, double def,
                                       double minimum, double maximum, double step,
                                       std::int32_t intDigits, std::int32_t decDigits,
                                       CvtParSession session, CvtParSetDefaults sets) {
        return {
            CvtParKind::Double, number,    name, group, tag,     def, def, minimum, maximum, step,
            intDigits,          decDigits, {},   0,     session, sets};
    }
    static constexpr CvtParInfo String(std::int32_t number, std::string_view name,
                                       std::uint32_t group, std::uint32_t tag, std::string_view def,
                                       std::int32_t maxLength, CvtParSession session,
                                       CvtParSetDefaults sets) {
        return {CvtParKind::String, number,  name, group, tag, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, def,
                maxLength,          session, sets};
    }
};

/// Number of conversion parameters: the rows of CvtParsTable.def, counted.
inline constexpr std::int32_t CvtParCount = 0
#define CVT_BOOL(...) +1
#define CVT_INT(...) +1
#define CVT_DOUBLE(...) +1
#define CVT_STRING(...) +1
#include "conversion/record/CvtParsTable.def"
    ;

/// The conversion parameters in record order. Every value column is passed braced, so that a
/// value that its column's type cannot hold exactly (0.5 for an int) does not compile; the
/// session and sets columns name a `CvtParSession` and a `CvtParSetDefaults` form.
inline constexpr std::array<CvtParInfo, CvtParCount> CvtParsTable = {
#define CVT_BOOL(number, name, group, tag, def, session, sets)                                     \
    CvtParInfo::Bool({number}, #name, {group}, {tag}, {def}, CvtParSession::session,               \
                     CvtParSetDefaults::sets),
#define CVT_INT(number, name, group, tag, def, ld2000, minimum, maximum, step, session, sets)      \
    CvtParInfo::Int({number}, #name, {group}, {tag}, {def}, {ld2000}, {minimum}, {maximum},        \
                    {step}, CvtParSession::session, CvtParSetDefaults::sets),
#define CVT_DOUBLE(number, name, group, tag, def, minimum, maximum, step, intDigits, decDigits,    \
                   session, sets)                                                                  \
    CvtParInfo::Double({number}, #name, {group}, {tag}, {def}, {minimum}, {maximum}, {step},       \
                       {intDigits}, {decDigits}, CvtParSession::session, CvtParSetDefaults::sets),
#define CVT_STRING(number, name, group, tag, def, maxLength, session, sets)                        \
    CvtParInfo::String({number}, #name, {group}, {tag}, {def}, {maxLength},                        \
                       CvtParSession::session, CvtParSetDefaults::sets),
#include "conversion/record/CvtParsTable.def"
};

/// True when `mask` selects the parameter of row `row` (IsCvtParSelected of its group).
[[nodiscard]] constexpr bool IsCvtParRowSelected(std::size_t row, std::uint32_t mask) noexcept {
    return IsCvtParSelected(CvtParsTable[row].group, mask);
}

/// Number of parameters that `mask` selects.
[[nodiscard]] constexpr std::int32_t CountCvtParsSelected(std::uint32_t mask) noexcept {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        n += IsCvtParSelected(par.group, mask) ? 1 : 0;
    }
    return n;
}

/// Number of parameters of `kind` that `mask` selects.
[[nodiscard]] constexpr std::int32_t CountCvtParsOfKind(CvtParKind kind,
                                                        std::uint32_t mask) noexcept {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        n += par.kind == kind && IsCvtParSelected(par.group, mask) ? 1 : 0;
    }
    return n;
}

/// Bytes of the item that stores `par` at its default in the tagged archive form: a type code
/// (1 byte), the tag (4), then the value: a bool 1 byte, an int 4, a double 8, a string its
/// byte count as a compact count followed by the bytes.
[[nodiscard]] constexpr std::int32_t CvtParDefaultItemSize(const CvtParInfo& par) noexcept {
    constexpr std::int32_t head = 1 + 4;
    switch (par.kind) {
    case CvtParKind::Bool:
        return head + 1;
    case CvtParKind::Int:
        return head + 4;
    case CvtParKind::Double:
        return head + 8;
    case CvtParKind::String: {
        const auto n = static_cast<std::int32_t>(par.text.size());
        return head + LArchiveBase::CountSize(n) + n;
    }
    }
    return 0;
}

/// Bytes of the tagged archive form of a record at its defaults written with `mask`: the
/// version pair (2 bytes), one item per selected parameter, and the end marker (a type code 0
/// and four 32-bit zeros, 17 bytes).
[[nodiscard]] constexpr std::int32_t CvtParsDefaultStoredSize(std::uint32_t mask) noexcept {
    std::int32_t size = 2 + 17;
    for (const CvtParInfo& par : CvtParsTable) {
        if (IsCvtParSelected(par.group, mask)) {
            size += CvtParDefaultItemSize(par);
        }
    }
    return size;
}

/// Index in `CvtParsTable` (record number - 1) of the parameter named `name` ("o_" included), or
/// -1 when no parameter has that name.
[[nodiscard]] constexpr std::int32_t FindCvtParByName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        if (CvtParsTable[i].name == name) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

namespace cvt_pars_detail {
// Not constexpr: a constant evaluation that reaches it fails, which is the point.
inline void NoConversionParameterOfThatName() noexcept {}
} // namespace cvt_pars_detail

/// The row of the parameter `name`, for code that addresses parameters by name: evaluated while
/// compiling, so a name that no parameter has does not compile.
[[nodiscard]] consteval std::int32_t CvtParRow(std::string_view name) noexcept {
    const std::int32_t row = FindCvtParByName(name);
    if (row < 0) {
        cvt_pars_detail::NoConversionParameterOfThatName();
    }
    return row;
}

/// Index in `CvtParsTable` (record number - 1) of the parameter with archive tag `tag`, or -1
/// when no parameter has that tag.
[[nodiscard]] std::int32_t FindCvtParByTag(std::uint32_t tag) noexcept;
