#pragma once

// The field of `LSuperPreviewPars` that holds each preview parameter, as a member pointer per
// row of SuperPreviewParsTable.def: row i of `SuperPreviewParFields` is the field of row i of
// `SuperPreviewParsTable`. Code that works on the record parameter by parameter (defaults,
// comparison, assignment, merge, the transfer to and from the published values, the tagged
// parameter body) visits a row's field through VisitSuperPreviewParField.
//
// Invariant (checked at compile time in LSuperPreviewPars.cpp): exactly the member pointer of the
// row's kind is set, so `SuperPreviewParFields[i]` addresses a field of
// `SuperPreviewParsTable[i].kind`.

#include "preview/LSuperPreviewPars.h"
#include "preview/SuperPreviewParsTable.h"

#include <array>
#include <cstddef>

/// The field of one parameter; the pointers of the other kinds are null.
struct SuperPreviewParField {
    bool LSuperPreviewPars::*boolField = nullptr;
    int32_t LSuperPreviewPars::*intField = nullptr;
    float LSuperPreviewPars::*floatField = nullptr;
    XAString<char> LSuperPreviewPars::*stringField = nullptr;
};

/// The fields in record order.
inline constexpr std::array<SuperPreviewParField, SuperPreviewParCount> SuperPreviewParFields = {
#define SPP_BOOL(number, name, ...) SuperPreviewParField{.boolField = &LSuperPreviewPars::name},
#define SPP_INT(number, name, ...) SuperPreviewParField{.intField = &LSuperPreviewPars::name},
#define SPP_FLOAT(number, name, ...) SuperPreviewParField{.floatField = &LSuperPreviewPars::name},
#define SPP_STRING(number, name, ...) SuperPreviewParField{.stringField = &LSuperPreviewPars::name},
#include "preview/SuperPreviewParsTable.def"
};

/// Calls `visit` with the member pointer of row `i`'s field, typed by the row's kind (`bool
/// LSuperPreviewPars::*`, `int32_t ...`, `float ...` or `XAString<char> ...`), and returns what
/// it returns, which must be the same type for all four. `i` must be below SuperPreviewParCount.
template <class Visitor>
decltype(auto) VisitSuperPreviewParField(std::size_t i, Visitor&& visit) {
    const SuperPreviewParField& field = SuperPreviewParFields[i];
    switch (SuperPreviewParsTable[i].kind) {
    case SuperPreviewParKind::Bool:
        return visit(field.boolField);
    case SuperPreviewParKind::Int:
        return visit(field.intField);
    case SuperPreviewParKind::Float:
        return visit(field.floatField);
    case SuperPreviewParKind::String:
        break;
    }
    return visit(field.stringField);
}
