#pragma once

// Helpers of the preview record tests: fields addressed by row, records that differ from the
// defaults in every field (inside every range, so that they survive the published values
// unchanged), exact comparison row by row, and a fixture that builds the preview's globals.

#include "preview/LSuperPreviewPars.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewParFields.h"
#include "preview/SuperPreviewParsTable.h"
#include "system/base/SaturatingCast.h"
#include "system/values/LValue.h"
#include "system/values/LValueHandler.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// The row of the parameter `name`; fails the test and returns 0 when there is none.
inline std::size_t RowOf(std::string_view name) {
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (SuperPreviewParsTable[i].name == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

/// True when row `i` holds the same value in both records: floats bit for bit (NaN equal to
/// NaN), strings byte for byte.
inline bool SameValue(const LSuperPreviewPars& a, const LSuperPreviewPars& b, std::size_t i) {
    return VisitSuperPreviewParField(i, [&](auto member) {
        const auto& x = a.*member;
        const auto& y = b.*member;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, float>) {
            return std::signbit(x) == std::signbit(y) &&
                   (x == y || (std::isnan(x) && std::isnan(y)));
        } else {
            return x == y;
        }
    });
}

/// The rows in which the two records differ.
inline std::vector<std::size_t> DifferingRows(const LSuperPreviewPars& a,
                                              const LSuperPreviewPars& b) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (!SameValue(a, b, i)) {
            rows.push_back(i);
        }
    }
    return rows;
}

/// Number of rows that `mask` selects among `rows`.
inline std::size_t CountSelected(const std::vector<std::size_t>& rows, uint32_t mask) {
    std::size_t n = 0;
    for (const std::size_t i : rows) {
        n += IsSuperPreviewParSelected(SuperPreviewParsTable[i].group, mask) ? 1 : 0;
    }
    return n;
}

/// Gives row `i` a value inside its range that differs from its default; `salt` (1 or 2) varies
/// the value.
inline void ChangeRow(LSuperPreviewPars& pars, std::size_t i, int32_t salt = 1) {
    const SuperPreviewParInfo& par = SuperPreviewParsTable[i];
    // A step of a ninth or less of the range, away from the default toward the far end.
    const double delta = (par.maximum - par.minimum) / (8 + salt);
    const double value = par.defaultValue + delta <= par.maximum ? par.defaultValue + delta
                                                                 : par.defaultValue - delta;
    VisitSuperPreviewParField(i, [&](auto member) {
        auto& field = pars.*member;
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
            field = par.defaultValue == 0.0;
        } else if constexpr (std::is_same_v<T, int32_t>) {
            const int32_t def = SaturateToInt32(par.defaultValue);
            field = def + salt <= par.maximum ? def + salt : def - salt;
        } else if constexpr (std::is_same_v<T, float>) {
            field = NarrowToFloat(value);
        } else {
            field = XAString<char>(
                ("pictures\\bg " + std::to_string(i) + "-" + std::to_string(salt) + ".png")
                    .c_str());
        }
    });
}

/// A record in which every field differs from its default.
inline LSuperPreviewPars MakeChangedPars(int32_t salt = 1) {
    LSuperPreviewPars pars;
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        ChangeRow(pars, i, salt);
    }
    return pars;
}

/// True when value field `valueField` of `value` holds row `i` of `pars` exactly: bools as 0 or
/// 1, floats as the widened float, strings as the same text.
inline bool ValueHoldsRow(const LValue& value, int32_t valueField, const LSuperPreviewPars& pars,
                          std::size_t i) {
    return VisitSuperPreviewParField(i, [&](auto member) {
        const auto& field = pars.*member;
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
            return value.GetIntValue(valueField) == (field ? 1 : 0);
        } else if constexpr (std::is_same_v<T, int32_t>) {
            return value.GetIntValue(valueField) == field;
        } else if constexpr (std::is_same_v<T, float>) {
            return value.GetDoubleValue(valueField) == static_cast<double>(field);
        } else {
            return value.GetTextValue(valueField) == field;
        }
    });
}

/// Value field `valueField` of `value` as a number: integers and doubles as they are.
inline double NumberOf(const LValue& value, int32_t valueField) {
    return value.GetType(valueField) == kValueTypeInt ? value.GetIntValue(valueField)
                                                      : value.GetDoubleValue(valueField);
}

/// True when value field `valueField` of `value` holds row `i`'s default exactly as the table
/// gives it (a float's as the double, not as the record's float), a string's as the empty text.
inline bool ValueAtDefault(const LValue& value, int32_t valueField, std::size_t i) {
    if (SuperPreviewParsTable[i].kind == SuperPreviewParKind::String) {
        return value.GetTextValue(valueField).IsEmpty();
    }
    return NumberOf(value, valueField) == SuperPreviewParsTable[i].defaultValue;
}

/// Tests of the transfer: the preview's globals (reference record, base path, 132 handlers)
/// built afresh for each test, on top of the checks of ValueFixture.
class SuperPreviewValuesFixture : public ValueFixture {
protected:
    /// The committed value of row `i`'s handler.
    const LValue& Live(std::size_t i) { return m_globals.GetHandler(i).GetLiveValue(); }

    LSuperPreviewParsGlobals m_globals;
};
