#include "conversion/record/LCvtPars.h"

#include "conversion/record/CvtParFields.h"
#include "system/base/DoublesEqual.h"
#include "system/base/StrHelpers.h"

#include <cmath>
#include <cstddef>

// The bulk operations walk CvtParsTable and CvtParFields side by side: the table says whether
// the mask selects a row and what its default is, the field table where the row's value lives.

namespace {

constexpr bool FieldsMatchKinds() {
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        const CvtParField& f = CvtParFields[i];
        const int set = (f.boolField != nullptr ? 1 : 0) + (f.intField != nullptr ? 1 : 0) +
                        (f.doubleField != nullptr ? 1 : 0) + (f.stringField != nullptr ? 1 : 0);
        bool ofKind = false;
        switch (CvtParsTable[i].kind) {
        case CvtParKind::Bool:
            ofKind = f.boolField != nullptr;
            break;
        case CvtParKind::Int:
            ofKind = f.intField != nullptr;
            break;
        case CvtParKind::Double:
            ofKind = f.doubleField != nullptr;
            break;
        case CvtParKind::String:
            ofKind = f.stringField != nullptr;
            break;
        }
        if (set != 1 || !ofKind) {
            return false;
        }
    }
    return true;
}

static_assert(FieldsMatchKinds(), "a field's type differs from its row's kind");

// True when parameter `i` of `a` equals that of `b`: bools and ints exactly, doubles within the
// fine relative tolerance, strings byte for byte.
[[nodiscard]] bool ParEquals(const LCvtPars& a, const LCvtPars& b, std::size_t i) noexcept {
    const CvtParField& f = CvtParFields[i];
    switch (CvtParsTable[i].kind) {
    case CvtParKind::Bool:
        return a.*f.boolField == b.*f.boolField;
    case CvtParKind::Int:
        return a.*f.intField == b.*f.intField;
    case CvtParKind::Double:
        return DoublesEqualFine(a.*f.doubleField, b.*f.doubleField);
    case CvtParKind::String:
        return a.*f.stringField == b.*f.stringField;
    }
    return false;
}

// Parameter `i` of `to` takes the value of `from` (a string shares its block).
void CopyPar(LCvtPars& to, const LCvtPars& from, std::size_t i) noexcept {
    const CvtParField& f = CvtParFields[i];
    switch (CvtParsTable[i].kind) {
    case CvtParKind::Bool:
        to.*f.boolField = from.*f.boolField;
        return;
    case CvtParKind::Int:
        to.*f.intField = from.*f.intField;
        return;
    case CvtParKind::Double:
        to.*f.doubleField = from.*f.doubleField;
        return;
    case CvtParKind::String:
        to.*f.stringField = from.*f.stringField;
        return;
    }
}

// Brings parameter `i` of `pars` into what its published value accepts; true when that changed
// it. Flags are always valid.
bool CleanPar(LCvtPars& pars, std::size_t i) noexcept {
    const CvtParInfo& par = CvtParsTable[i];
    const CvtParField& f = CvtParFields[i];
    switch (par.kind) {
    case CvtParKind::Bool:
        return false;
    case CvtParKind::Int: {
        // The table's int ranges are whole numbers within 32 bits (checked in CvtParsTable.cpp).
        const auto minimum = static_cast<int32_t>(par.minimum);
        const auto maximum = static_cast<int32_t>(par.maximum);
        int32_t& value = pars.*f.intField;
        const int32_t cleaned = value < minimum ? minimum : value > maximum ? maximum : value;
        const bool changed = cleaned != value;
        value = cleaned;
        return changed;
    }
    case CvtParKind::Double: {
        double& value = pars.*f.doubleField;
        // NaN has no nearer end and an infinity is no setting anybody made: both give the
        // default. A NaN differs from its replacement though the comparison says otherwise.
        if (!std::isfinite(value)) {
            value = par.defaultValue;
            return true;
        }
        const double cleaned = value < par.minimum   ? par.minimum
                               : value > par.maximum ? par.maximum
                                                     : value;
        const bool changed = cleaned != value;
        value = cleaned;
        return changed;
    }
    case CvtParKind::String: {
        // Texts are 8-bit in the Windows code page, one character per byte.
        XAString<char>& value = pars.*f.stringField;
        if (value.GetLength() <= par.maxLength) {
            return false;
        }
        value = value.SubString(0, par.maxLength);
        return true;
    }
    }
    return false;
}

} // namespace

LCvtPars::LCvtPars() noexcept {
    SetupAnchorPointers();
    SetDefaults(AllGroups, 0);
}

LCvtPars::LCvtPars(const LCvtPars& other) noexcept {
    SetupAnchorPointers();
    Assign(other, AllGroups);
}

LCvtPars& LCvtPars::operator=(const LCvtPars& other) noexcept {
    Assign(other, AllGroups);
    return *this;
}

void LCvtPars::SetupAnchorPointers() noexcept {
    anchor_s_scale[0] = &o_anchor_s0_scale;
    anchor_s_scale[1] = &o_anchor_s1_scale;
    anchor_s_h[0] = &o_anchor_s0_h;
    anchor_s_h[1] = &o_anchor_s1_h;
    anchor_s_l[0] = &o_anchor_s0_l;
    anchor_s_l[1] = &o_anchor_s1_l;
    anchor_s_r[0] = &o_anchor_s0_r;
    anchor_s_r[1] = &o_anchor_s1_r;

    anchor_a_en[0] = &o_anchor_a0_en;
    anchor_a_en[1] = &o_anchor_a1_en;
    anchor_a_en[2] = &o_anchor_a2_en;
    anchor_a_en[3] = &o_anchor_a3_en;
    anchor_a_angle[0] = &o_anchor_a0_angle;
    anchor_a_angle[1] = &o_anchor_a1_angle;
    anchor_a_angle[2] = &o_anchor_a2_angle;
    anchor_a_angle[3] = &o_anchor_a3_angle;
    anchor_a_minlen[0] = &o_anchor_a0_minlen;
    anchor_a_minlen[1] = &o_anchor_a1_minlen;
    anchor_a_minlen[2] = &o_anchor_a2_minlen;
    anchor_a_minlen[3] = &o_anchor_a3_minlen;
    anchor_a_repeat[0] = &o_anchor_a0_repeat;
    anchor_a_repeat[1] = &o_anchor_a1_repeat;
    anchor_a_repeat[2] = &o_anchor_a2_repeat;
    anchor_a_repeat[3] = &o_anchor_a3_repeat;
}

void LCvtPars::SetDefaults(uint32_t mask, int32_t ld2000) noexcept {
    // The LD2000 defaults differ from the others only in display-estimation ints of the
    // conversion group (CvtParsTable.cpp checks it), so taking the row's LD2000 column for a
    // selected row is the same as applying the alternatives when that group is selected.
    const bool useLd2000 = ld2000 == 1;
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (!IsCvtParRowSelected(i, mask)) {
            continue;
        }
        const CvtParInfo& par = CvtParsTable[i];
        const CvtParField& f = CvtParFields[i];
        switch (par.kind) {
        case CvtParKind::Bool:
            this->*f.boolField = par.defaultValue != 0.0;
            break;
        case CvtParKind::Int:
            this->*f.intField =
                static_cast<int32_t>(useLd2000 ? par.ld2000Value : par.defaultValue);
            break;
        case CvtParKind::Double:
            this->*f.doubleField = par.defaultValue;
            break;
        case CvtParKind::String:
            this->*f.stringField =
                XAString<char>(par.text.data(), static_cast<int32_t>(par.text.size()));
            break;
        }
    }
}

bool LCvtPars::Equals(const LCvtPars& other, uint32_t mask) const noexcept {
    if (&other == this) {
        return true;
    }
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask) && !ParEquals(*this, other, i)) {
            return false;
        }
    }
    return true;
}

void LCvtPars::Assign(const LCvtPars& source, uint32_t mask) noexcept {
    if (&source == this) {
        return;
    }
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask)) {
            CopyPar(*this, source, i);
        }
    }
}

void LCvtPars::AssignPar(const LCvtPars& source, int32_t index) noexcept {
    if (index >= 0 && index < CvtParCount && &source != this) {
        CopyPar(*this, source, static_cast<std::size_t>(index));
    }
}

void LCvtPars::Merge(const LCvtPars& base, const LCvtPars& other, uint32_t mask) noexcept {
    if (&other == this) {
        return;
    }
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask) && ParEquals(*this, base, i)) {
            CopyPar(*this, other, i);
        }
    }
}

int32_t LCvtPars::CleanToTable(uint32_t mask) noexcept {
    int32_t changed = 0;
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        if (IsCvtParRowSelected(i, mask) && CleanPar(*this, i)) {
            ++changed;
        }
    }
    return changed;
}

int32_t LCvtPars::IsLD2000() const noexcept {
    return IsLD2000DeviceName(o_zdv_addr_or_name.CStr()) ? 1 : 0;
}

const char* GetLD2000DeviceName() noexcept {
    return "LD2000";
}

bool IsLD2000DeviceName(const char* name) noexcept {
    return StrEqualNoCase(name != nullptr ? name : "", GetLD2000DeviceName());
}
