#pragma once

// The field of `LCvtPars` that holds each conversion parameter, as a member pointer per row of
// CvtParsTable.def: row i of `CvtParFields` is the field of row i of `CvtParsTable`. Code that
// works on the record parameter by parameter (defaults, comparison, assignment, merge, the
// tagged archive form, the published values) walks the two tables side by side.
//
// Invariant (checked at compile time in LCvtPars.cpp): exactly the member pointer of the row's kind
// is set, so `CvtParFields[i]` addresses a field of `CvtParsTable[i].kind`.

#include "conversion/record/CvtParsTable.h"
#include "conversion/record/LCvtPars.h"

#include <array>

/// The field of one parameter; the pointers of the other kinds are null.
struct CvtParField {
    bool LCvtPars::*boolField = nullptr;
    int32_t LCvtPars::*intField = nullptr;
    double LCvtPars::*doubleField = nullptr;
    XAString<char> LCvtPars::*stringField = nullptr;
};

/// The fields in record order.
inline constexpr std::array<CvtParField, CvtParCount> CvtParFields = {
#define CVT_BOOL(number, name, ...) CvtParField{.boolField = &LCvtPars::name},
#define CVT_INT(number, name, ...) CvtParField{.intField = &LCvtPars::name},
#define CVT_DOUBLE(number, name, ...) CvtParField{.doubleField = &LCvtPars::name},
#define CVT_STRING(number, name, ...) CvtParField{.stringField = &LCvtPars::name},
#include "conversion/record/CvtParsTable.def"
};
