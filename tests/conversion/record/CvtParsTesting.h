#pragma once

// Helpers of the conversion record tests: parameters addressed by row, records that differ from
// the defaults in every parameter, and exact comparison row by row.

#include "conversion/record/CvtParFields.h"
#include "conversion/record/CvtParsTable.h"
#include "conversion/record/LCvtPars.h"
#include "tests/conversion/record/CvtParsCompare.h"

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
