/*
 * Maps two field indices to stored truth values and tells the caller by the return value whether
 * the index was a flag.
 */
#include "system/values/LValueFlags.h"

#include "system/values/LValueModifyMsg.h"

bool LValueFlags::Get(int32_t& out, int32_t field) const noexcept {
    switch (field) {
    case kValueFieldReferenceMarking:
        out = referenceMarking ? 1 : 0;
        return true;
    case kValueFieldEnabled:
        out = enabled ? 1 : 0;
        return true;
    default:
        // The field is a plain index from a message; other indices are not flags.
        out = 0;
        return false;
    }
}

bool LValueFlags::Set(int32_t field, int32_t value) noexcept {
    switch (field) {
    case kValueFieldReferenceMarking:
        // Any nonzero number counts as true: writing 5 stores true, and Get then gives 1.
        referenceMarking = value != 0;
        return true;
    case kValueFieldEnabled:
        enabled = value != 0;
        return true;
    default:
        return false;
    }
}
