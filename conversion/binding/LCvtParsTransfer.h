#pragma once

// The transfers between a conversion parameter record (LCvtPars) and its published values
// (LCvtParHandlers). Each walks the parameters in record order, acts on those that `mask`
// selects (IsCvtParRowSelected) and addresses each parameter's handler in the installed set
// directly, row i to GetHandler(i) and no other, never through the registry, so it works whether
// or not the handlers are registered. Each returns false, having done nothing, when no handler
// set is installed (GetCvtParHandlers); otherwise true. The errors of the single sends are
// dropped; under flags without 0x10000 an error rolls the whole transaction back.
//
// The transfers keep no state; they run on the user-interface thread, like the handlers.

#include <cstdint>

class LCvtPars;

class LCvtParsTransfer {
public:
    LCvtParsTransfer() = delete;

    /// Sets every selected parameter of `pars` from the live (last committed) current value of
    /// its handler: a flag becomes true for a non-zero value, a text is the value's 16-bit text
    /// in the Windows code page. Sends no message and opens no transaction; during a running
    /// transaction it reads the values as they were before it.
    static bool ReadFromHandlers(LCvtPars& pars, uint32_t mask) noexcept;

    /// Sends every selected parameter of `pars`, cleaned through the table
    /// (LCvtPars::CleanToTable; `pars` itself is not changed), to the current value (field 1) of
    /// its handler with `flags`, all inside one LValueChangeBatch of `flags`: flags and integers
    /// with op 2 (a flag as 0 or 1), doubles with op 3, texts with op 4. The listeners hear the
    /// batch as one transaction, or as part of the transaction that is running when it is called
    /// (which then commits it). The parameter manager publishes a record with AllGroups and
    /// 0x10400.
    static bool WriteToHandlers(const LCvtPars& pars, uint32_t mask, uint32_t flags);

    /// Makes `pars` the reference, inside one LValueChangeBatch of `flags`: first copies every
    /// selected parameter, cleaned through the table, into the handler set's reference record
    /// (`CvtParsReference`; strings shared), then sends the same values to the reference value
    /// (field 2) of the handlers with `flags`. Afterwards the selected parameters of the
    /// reference record equal their handlers' reference values; the current values are
    /// unchanged. Unselected parameters keep their old reference in both.
    static bool SetAsReference(const LCvtPars& pars, uint32_t mask, uint32_t flags);
};
