// The transfers between the conversion parameter record and its published values.
//
// Each transfer is one loop over CvtParsTable and CvtParFields side by side, with row i of the
// record going to or coming from GetHandler(i) of the installed handler set and no other. What
// is sent is first cleaned through the record's own rule (LCvtPars::CleanToTable) on a copy, so
// the published values never see a value their range refuses.

#include "conversion/binding/LCvtParsTransfer.h"

#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/record/CvtParFields.h"
#include "conversion/record/LCvtPars.h"
#include "system/values/LValue.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"

#include <cstddef>

namespace {

// Sends row `i` of `pars` to value field `field` of `handler` with `flags`; the send's error
// record is dropped.
void SendPar(const LCvtPars& pars, std::size_t i, LValueHandler& handler, uint32_t flags,
             int32_t field) {
    const CvtParField& f = CvtParFields[i];
    LValueModifyMsgToReceiver to(&handler);
    switch (CvtParsTable[i].kind) {
    case CvtParKind::Bool:
        // Flags travel as the integers 0 and 1 (op 2), not with the set-flag operation.
        static_cast<void>(to.SendInt(flags, pars.*f.boolField ? 1 : 0, field));
        return;
    case CvtParKind::Int:
        static_cast<void>(to.SendInt(flags, pars.*f.intField, field));
        return;
    case CvtParKind::Double:
        static_cast<void>(to.SendDouble(flags, pars.*f.doubleField, field));
        return;
    case CvtParKind::String:
        static_cast<void>(to.SendString(flags, pars.*f.stringField, field));
        return;
    }
}

// Sends every row of `cleaned` that `mask` selects to value field `field` of its handler in
// `handlers`, in record order.
void SendAll(const LCvtPars& cleaned, LCvtParHandlers& handlers, uint32_t mask, uint32_t flags,
             int32_t field) {
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask)) {
            SendPar(cleaned, i, handlers.GetHandler(static_cast<int32_t>(i)), flags, field);
        }
    }
}

// A copy of `pars` whose rows that `mask` selects are cleaned through the table.
[[nodiscard]] LCvtPars CleanedCopy(const LCvtPars& pars, uint32_t mask) noexcept {
    LCvtPars cleaned(pars);
    static_cast<void>(cleaned.CleanToTable(mask));
    return cleaned;
}

} // namespace

bool LCvtParsTransfer::ReadFromHandlers(LCvtPars& pars, uint32_t mask) noexcept {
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
            pars.*f.boolField = value.GetIntValue(kValueFieldCurrent) != 0;
            break;
        case CvtParKind::Int:
            pars.*f.intField = value.GetIntValue(kValueFieldCurrent);
            break;
        case CvtParKind::Double:
            pars.*f.doubleField = value.GetDoubleValue(kValueFieldCurrent);
            break;
        case CvtParKind::String:
            pars.*f.stringField = value.GetTextValue(kValueFieldCurrent);
            break;
        }
    }
    return true;
}

bool LCvtParsTransfer::WriteToHandlers(const LCvtPars& pars, uint32_t mask, uint32_t flags) {
    LCvtParHandlers* handlers = GetCvtParHandlers();
    if (handlers == nullptr) {
        return false;
    }
    const LCvtPars cleaned = CleanedCopy(pars, mask);
    // Every send joins the batch's transaction; the handlers commit (or all roll back) and the
    // listeners hear the outcome when the batch ends.
    const LValueChangeBatch batch(flags);
    SendAll(cleaned, *handlers, mask, flags, kValueFieldCurrent);
    return true;
}

bool LCvtParsTransfer::SetAsReference(const LCvtPars& pars, uint32_t mask, uint32_t flags) {
    LCvtParHandlers* handlers = GetCvtParHandlers();
    if (handlers == nullptr) {
        return false;
    }
    const LCvtPars cleaned = CleanedCopy(pars, mask);
    const LValueChangeBatch batch(flags);
    // The reference record first, so that a listener that hears a reference value change (the
    // dependency rules read their ratios from it) finds the whole new reference in place.
    handlers->GetReference().Assign(cleaned, mask);
    SendAll(cleaned, *handlers, mask, flags, kValueFieldReference);
    return true;
}
