// The transfers between the conversion parameter record and its published values, and the
// cleaning of a record through the table before it is published.
//
// Each transfer is one loop over CvtParsTable and CvtParFields side by side, with row i of the
// record going to or coming from GetHandler(i) of the installed handler set and no other.

#include "conversion/CvtParFields.h"
#include "conversion/LCvtPars.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "system/values/LValue.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"

#include <cmath>
#include <cstddef>

namespace {

// The cleaning rule of each kind: what the published value of `par` accepts of `value`.
[[nodiscard]] int32_t CleanInt(const CvtParInfo& par, int32_t value) noexcept {
    // The table's int ranges are whole numbers within 32 bits (checked in CvtParsTable.cpp).
    const auto minimum = static_cast<int32_t>(par.minimum);
    const auto maximum = static_cast<int32_t>(par.maximum);
    return value < minimum ? minimum : value > maximum ? maximum : value;
}

[[nodiscard]] double CleanDouble(const CvtParInfo& par, double value) noexcept {
    // NaN has no nearer end and an infinity is no setting anybody made: both give the default.
    if (!std::isfinite(value)) {
        return par.defaultValue;
    }
    return value < par.minimum ? par.minimum : value > par.maximum ? par.maximum : value;
}

[[nodiscard]] XAString<char> CleanString(const CvtParInfo& par,
                                         const XAString<char>& value) noexcept {
    // Texts are 8-bit in the Windows code page, one character per byte.
    return value.GetLength() > par.maxLength ? value.SubString(0, par.maxLength) : value;
}

// Row `i` of `from`, cleaned, into row `i` of `to` (which may be `from`); true when the cleaned
// value differs from `from`'s.
bool CopyCleaned(LCvtPars& to, const LCvtPars& from, std::size_t i) noexcept {
    const CvtParInfo& par = CvtParsTable[i];
    const CvtParField& f = CvtParFields[i];
    switch (par.kind) {
    case CvtParKind::Bool:
        to.*f.boolField = from.*f.boolField;
        return false;
    case CvtParKind::Int: {
        const int32_t value = from.*f.intField;
        to.*f.intField = CleanInt(par, value);
        return to.*f.intField != value;
    }
    case CvtParKind::Double: {
        const double value = from.*f.doubleField;
        to.*f.doubleField = CleanDouble(par, value);
        // A NaN differs from its replacement though the comparison says otherwise.
        return to.*f.doubleField != value || std::isnan(value);
    }
    case CvtParKind::String: {
        const int32_t length = (from.*f.stringField).GetLength();
        to.*f.stringField = CleanString(par, from.*f.stringField);
        return (to.*f.stringField).GetLength() != length;
    }
    }
    return false;
}

// Sends row `i` of `pars`, cleaned, to value field `field` of `handler` with `flags`; the send's
// error record is dropped.
void SendCleaned(const LCvtPars& pars, std::size_t i, LValueHandler& handler, uint32_t flags,
                 int32_t field) {
    const CvtParInfo& par = CvtParsTable[i];
    const CvtParField& f = CvtParFields[i];
    LValueModifyMsgToReceiver to(&handler);
    switch (par.kind) {
    case CvtParKind::Bool:
        // Flags travel as the integers 0 and 1 (op 2), not with the set-flag operation.
        static_cast<void>(to.SendInt(flags, pars.*f.boolField ? 1 : 0, field));
        return;
    case CvtParKind::Int:
        static_cast<void>(to.SendInt(flags, CleanInt(par, pars.*f.intField), field));
        return;
    case CvtParKind::Double:
        static_cast<void>(to.SendDouble(flags, CleanDouble(par, pars.*f.doubleField), field));
        return;
    case CvtParKind::String:
        static_cast<void>(to.SendString(flags, CleanString(par, pars.*f.stringField), field));
        return;
    }
}

// Sends every row of `pars` that `mask` selects, cleaned, to value field `field` of its handler
// in `handlers`, in record order.
void SendAllCleaned(const LCvtPars& pars, LCvtParHandlers& handlers, uint32_t mask, uint32_t flags,
                    int32_t field) {
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask)) {
            SendCleaned(pars, i, handlers.GetHandler(static_cast<int32_t>(i)), flags, field);
        }
    }
}

} // namespace

bool LCvtPars::ReadFromHandlers(uint32_t mask) noexcept {
    const LCvtParHandlers* handlers = GetCvtParHandlers();
    if (handlers == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (!IsCvtParRowSelected(i, mask)) {
            continue;
        }
        const CvtParField& f = CvtParFields[i];
        const LValue& value = handlers->GetHandler(static_cast<int32_t>(i)).GetLiveValue();
        switch (CvtParsTable[i].kind) {
        case CvtParKind::Bool:
            this->*f.boolField = value.GetIntValue(kValueFieldCurrent) != 0;
            break;
        case CvtParKind::Int:
            this->*f.intField = value.GetIntValue(kValueFieldCurrent);
            break;
        case CvtParKind::Double:
            this->*f.doubleField = value.GetDoubleValue(kValueFieldCurrent);
            break;
        case CvtParKind::String:
            this->*f.stringField = value.GetTextValue(kValueFieldCurrent);
            break;
        }
    }
    return true;
}

bool LCvtPars::WriteToHandlers(uint32_t mask, uint32_t flags) const {
    LCvtParHandlers* handlers = GetCvtParHandlers();
    if (handlers == nullptr) {
        return false;
    }
    // Every send joins the batch's transaction; the handlers commit (or all roll back) and the
    // listeners hear the outcome when the batch ends.
    const LValueChangeBatch batch(flags);
    SendAllCleaned(*this, *handlers, mask, flags, kValueFieldCurrent);
    return true;
}

bool LCvtPars::SetAsReference(uint32_t mask, uint32_t flags) const {
    LCvtParHandlers* handlers = GetCvtParHandlers();
    if (handlers == nullptr) {
        return false;
    }
    const LValueChangeBatch batch(flags);
    // The reference record first, so that a listener that hears a reference value change (the
    // dependency rules read their ratios from it) finds the whole new reference in place.
    LCvtPars& reference = handlers->GetReference();
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask)) {
            static_cast<void>(CopyCleaned(reference, *this, i));
        }
    }
    SendAllCleaned(*this, *handlers, mask, flags, kValueFieldReference);
    return true;
}

int32_t LCvtPars::CleanToTable(uint32_t mask) noexcept {
    int32_t changed = 0;
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask) && CopyCleaned(*this, *this, i)) {
            ++changed;
        }
    }
    return changed;
}
