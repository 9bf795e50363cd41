#pragma once

// Helpers of the conversion record tests: parameters addressed by row, records that differ from
// the defaults in every parameter, and exact comparison row by row.

#include "conversion/record/CvtParFields.h"
#include "conversion/record/CvtParsTable.h"
#include "conversion/record/LCvtPars.h"
#include "tests/conversion/record/CvtParsCompare.h"
#include "tests/support/NonFinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The row of the parameter `name`; fails the test and returns 0 when there is none.
inline std::size_t RowOf(std::string_view name) {
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        if (CvtParsTable[i].name == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

/// The value of the flag, integer or double parameter `name` in `pars` as a double.
inline double NumberOf(const LCvtPars& pars, std::string_view name) {
    const std::size_t i = RowOf(name);
    const CvtParField& f = CvtParFields[i];
    switch (CvtParsTable[i].kind) {
    case CvtParKind::Bool:
        return pars.*f.boolField ? 1.0 : 0.0;
    case CvtParKind::Int:
        return pars.*f.intField;
    case CvtParKind::Double:
        return pars.*f.doubleField;
    case CvtParKind::String:
        break;
    }
    ADD_FAILURE() << name << " is a text";
    return 0.0;
}

/// Sets the flag, integer or double parameter `name` of `pars` to `value` (a flag to whether it
/// is non-zero, an integer to its truncation).
inline void SetNumber(LCvtPars& pars, std::string_view name, double value) {
    const std::size_t i = RowOf(name);
    const CvtParField& f = CvtParFields[i];
    switch (CvtParsTable[i].kind) {
    case CvtParKind::Bool:
        pars.*f.boolField = value != 0.0;
        return;
    case CvtParKind::Int:
        pars.*f.intField = static_cast<int32_t>(value);
        return;
    case CvtParKind::Double:
        pars.*f.doubleField = value;
        return;
    case CvtParKind::String:
        break;
    }
    ADD_FAILURE() << name << " is a text";
}

/// What a changed row may hold: any value of its type, or only what its published value accepts
/// (so that it comes back unchanged from the published values).
enum class CvtParChange { Any, InRange };

/// Gives row `i` a value that differs from its default; `salt` (1 or 2 for InRange) varies the
/// value.
inline void ChangeRow(LCvtPars& pars, std::size_t i, int32_t salt = 1,
                      CvtParChange change = CvtParChange::Any) {
    const CvtParInfo& par = CvtParsTable[i];
    const CvtParField& f = CvtParFields[i];
    const bool inRange = change == CvtParChange::InRange;
    switch (par.kind) {
    case CvtParKind::Bool:
        pars.*f.boolField = par.defaultValue == 0.0;
        break;
    case CvtParKind::Int: {
        const auto def = static_cast<int32_t>(par.defaultValue);
        const bool up = !inRange || def + salt <= static_cast<int32_t>(par.maximum);
        pars.*f.intField = !inRange ? def + 7 * salt : up ? def + salt : def - salt;
        break;
    }
    case CvtParKind::Double: {
        // In range: a point between the default and the farther end of the range.
        const double end = par.maximum - par.defaultValue > par.defaultValue - par.minimum
                               ? par.maximum
                               : par.minimum;
        pars.*f.doubleField = !inRange ? par.defaultValue + 0.25 * salt
                                       : par.defaultValue + (end - par.defaultValue) / (salt + 2.0);
        break;
    }
    case CvtParKind::String:
        pars.*f.stringField =
            XAString<char>(("text " + std::to_string(i) + "/" + std::to_string(salt)).c_str());
        break;
    }
}

/// A record in which every parameter differs from its default.
inline LCvtPars MakeChangedPars(int32_t salt = 1, CvtParChange change = CvtParChange::Any) {
    LCvtPars pars;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        ChangeRow(pars, i, salt, change);
    }
    return pars;
}

/// Number of rows that `mask` selects among `rows`.
inline std::size_t CountSelected(const std::vector<std::size_t>& rows, uint32_t mask) {
    std::size_t n = 0;
    for (const std::size_t i : rows) {
        n += IsCvtParSelected(CvtParsTable[i].group, mask) ? 1 : 0;
    }
    return n;
}

/// A number parameter given a value its published value refuses (or, for the last of each kind,
/// one it accepts), and what cleaning through the table makes of it.
struct CvtParOutsideValue {
    const char* name;
    double given;
    double cleaned;
};

/// Doubles: non-finite ones take their defaults, the others outside their range the nearer end.
inline constexpr CvtParOutsideValue kCvtParOutsideDoubles[] = {
    {"o_time_limit", kNaN, 10.0},      {"o_scale", kInf, 1.0},
    {"o_clip_xmin", -kInf, -1.0},      {"o_max_3d_plane_dist", 0.0, 1e-6},
    {"o_max_debug_dbl1", 1e300, 1e99}, {"o_overlap_close", 0.5, 0.5},
};

/// Integers outside their range take the nearer end.
inline constexpr CvtParOutsideValue kCvtParOutsideInts[] = {
    {"o_scsim_oversample", 0, 1},
    {"o_ld2000_no", 1e6, 99999},
    {"o_ilda_frame", -5, 0},
    {"o_smoothing_steps", 7, 7},
};

/// A record holding the values of kCvtParOutsideDoubles and kCvtParOutsideInts, a 300-character
/// `o_dest_dir` (its maximum is 255) and a 255-character `o_ilda_info`; nine parameters in all
/// lie outside what the published values accept.
inline LCvtPars MakeParsOutsideTheTable() {
    LCvtPars outside;
    for (const CvtParOutsideValue& c : kCvtParOutsideDoubles) {
        outside.*CvtParFields[RowOf(c.name)].doubleField = c.given;
    }
    for (const CvtParOutsideValue& c : kCvtParOutsideInts) {
        outside.*CvtParFields[RowOf(c.name)].intField = static_cast<int32_t>(c.given);
    }
    outside.o_dest_dir = std::string(300, 'd').c_str();
    outside.o_ilda_info = std::string(255, 'i').c_str();
    return outside;
}
