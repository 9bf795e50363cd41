#include "preview/LSuperPreviewPars.h"

#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewParFields.h"
#include "system/base/DoublesEqual.h"
#include "system/base/SaturatingCast.h"
#include "system/values/LValue.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"

#include <cstddef>

// Every bulk operation is one loop over SuperPreviewParsTable: the table says whether the mask
// selects a row and what its default is, and VisitSuperPreviewParField hands the row's field,
// typed, to an overload of the helpers below.

namespace {

// Each row's field is a member of the row's kind, and no other member pointer is set.
constexpr bool FieldsMatchKinds() {
    using Kind = SuperPreviewParKind;
    for (std::size_t i = 0; i < SuperPreviewParFields.size(); ++i) {
        const SuperPreviewParField& f = SuperPreviewParFields[i];
        const Kind kind = SuperPreviewParsTable[i].kind;
        if ((f.boolField != nullptr) != (kind == Kind::Bool) ||
            (f.intField != nullptr) != (kind == Kind::Int) ||
            (f.floatField != nullptr) != (kind == Kind::Float) ||
            (f.stringField != nullptr) != (kind == Kind::String)) {
            return false;
        }
    }
    return true;
}

static_assert(FieldsMatchKinds(), "a field's type differs from its row's kind");

[[nodiscard]] bool IsSelected(std::size_t i, uint32_t mask) noexcept {
    return IsSuperPreviewParSelected(SuperPreviewParsTable[i].group, mask);
}

// Field comparison: exact for bools, ints and texts (letter case counts, an empty text equals
// one never assigned); floats widened to double within DoublesEqual's tolerance.
template <class T>
[[nodiscard]] bool FieldEquals(const T& a, const T& b) noexcept {
    return a == b;
}
[[nodiscard]] bool FieldEquals(float a, float b) noexcept {
    return DoublesEqual(static_cast<double>(a), static_cast<double>(b));
}

void SetToDefault(bool& field, const SuperPreviewParInfo& par) noexcept {
    field = par.defaultValue != 0.0;
}
void SetToDefault(int32_t& field, const SuperPreviewParInfo& par) noexcept {
    field = SaturateToInt32(par.defaultValue);
}
void SetToDefault(float& field, const SuperPreviewParInfo& par) noexcept {
    field = NarrowToFloat(par.defaultValue);
}
void SetToDefault(XAString<char>& field, const SuperPreviewParInfo&) noexcept {
    field = XAString<char>();
}

// A field from the current value (field 1) of its value.
void ReadField(bool& field, const LValue& value) noexcept {
    field = value.GetIntValue(kValueFieldCurrent) != 0;
}
void ReadField(int32_t& field, const LValue& value) noexcept {
    field = value.GetIntValue(kValueFieldCurrent);
}
void ReadField(float& field, const LValue& value) noexcept {
    field = NarrowToFloat(value.GetDoubleValue(kValueFieldCurrent));
}
void ReadField(XAString<char>& field, const LValue& value) noexcept {
    field = value.GetTextValue(kValueFieldCurrent);
}

// A field to value field `valueField` of its handler, quiet and final. The result of the send
// is dropped: the value clamps what it gets and reports nothing under the quiet flag.
constexpr uint32_t kSendFlags = LValueMsg::kFlagsProgrammatic;

void SendField(LValueModifyMsgEncoder& to, bool field, int32_t valueField) noexcept {
    static_cast<void>(to.SendInt(kSendFlags, field ? 1 : 0, valueField));
}
void SendField(LValueModifyMsgEncoder& to, int32_t field, int32_t valueField) noexcept {
    static_cast<void>(to.SendInt(kSendFlags, field, valueField));
}
void SendField(LValueModifyMsgEncoder& to, float field, int32_t valueField) noexcept {
    static_cast<void>(to.SendDouble(kSendFlags, static_cast<double>(field), valueField));
}
void SendField(LValueModifyMsgEncoder& to, const XAString<char>& field,
               int32_t valueField) noexcept {
    static_cast<void>(to.SendString(kSendFlags, field, valueField));
}

// Which of a handler's values a record is read from.
enum class ValueState {
    // The committed value.
    Committed,
    // The working value: the pending copy during a transaction that touches the handler.
    Working,
};

void ReadRecord(LSuperPreviewPars& pars, ValueState state) noexcept {
    LSuperPreviewParsGlobals& globals = LSuperPreviewParsGlobals::Get();
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const LValueHandler& handler = globals.GetHandler(i);
        const LValue& value =
            state == ValueState::Committed ? handler.GetLiveValue() : handler.GetWorkingValue();
        VisitSuperPreviewParField(i, [&](auto member) { ReadField(pars.*member, value); });
    }
}

// Sends the fields that `mask` selects to value field `valueField` of their handlers, in one
// batch: the transaction, and with it every notification, ends when the batch goes.
void SendRecord(const LSuperPreviewPars& pars, uint32_t mask, int32_t valueField) noexcept {
    LSuperPreviewParsGlobals& globals = LSuperPreviewParsGlobals::Get();
    const LValueChangeBatch batch(kSendFlags);
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (!IsSelected(i, mask)) {
            continue;
        }
        LValueModifyMsgToReceiver to(&globals.GetHandler(i));
        VisitSuperPreviewParField(i, [&](auto member) { SendField(to, pars.*member, valueField); });
    }
}

} // namespace

LSuperPreviewPars::LSuperPreviewPars() noexcept {
    InitBackgroundFieldPointers();
    SetDefaults();
}

LSuperPreviewPars::LSuperPreviewPars(const LSuperPreviewPars& other) noexcept {
    InitBackgroundFieldPointers();
    Assign(other, AllGroups);
}

LSuperPreviewPars& LSuperPreviewPars::operator=(const LSuperPreviewPars& other) noexcept {
    Assign(other, AllGroups);
    return *this;
}

void LSuperPreviewPars::InitBackgroundFieldPointers() noexcept {
    bgMode[0] = &o_bg0;
    bgMode[1] = &o_bg1;
    bgMode[2] = &o_bg2;
    bgMode[3] = &o_bg3;
    bgLoad[0] = &o_bg0_load;
    bgLoad[1] = &o_bg1_load;
    bgLoad[2] = &o_bg2_load;
    bgLoad[3] = &o_bg3_load;
    bgFilename[0] = &o_bg0_filename;
    bgFilename[1] = &o_bg1_filename;
    bgFilename[2] = &o_bg2_filename;
    bgFilename[3] = &o_bg3_filename;
    bgIntensity[0] = &o_bg0_intensity;
    bgIntensity[1] = &o_bg1_intensity;
    bgIntensity[2] = &o_bg2_intensity;
    bgIntensity[3] = &o_bg3_intensity;
    bgSizeX[0] = &o_bg0_size_x;
    bgSizeX[1] = &o_bg1_size_x;
    bgSizeX[2] = &o_bg2_size_x;
    bgSizeX[3] = &o_bg3_size_x;
    bgSizeY[0] = &o_bg0_size_y;
    bgSizeY[1] = &o_bg1_size_y;
    bgSizeY[2] = &o_bg2_size_y;
    bgSizeY[3] = &o_bg3_size_y;
    bgPosX[0] = &o_bg0_pos_x;
    bgPosX[1] = &o_bg1_pos_x;
    bgPosX[2] = &o_bg2_pos_x;
    bgPosX[3] = &o_bg3_pos_x;
    bgPosY[0] = &o_bg0_pos_y;
    bgPosY[1] = &o_bg1_pos_y;
    bgPosY[2] = &o_bg2_pos_y;
    bgPosY[3] = &o_bg3_pos_y;
}

void LSuperPreviewPars::SetDefaults() noexcept {
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        VisitSuperPreviewParField(
            i, [&](auto member) { SetToDefault(this->*member, SuperPreviewParsTable[i]); });
    }
}

bool LSuperPreviewPars::Equals(const LSuperPreviewPars& other, uint32_t mask) const noexcept {
    if (&other == this) {
        return true;
    }
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (IsSelected(i, mask) && !VisitSuperPreviewParField(i, [&](auto member) {
                return FieldEquals(this->*member, other.*member);
            })) {
            return false;
        }
    }
    return true;
}

void LSuperPreviewPars::Assign(const LSuperPreviewPars& other, uint32_t mask) noexcept {
    if (&other == this) {
        return;
    }
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (IsSelected(i, mask)) {
            VisitSuperPreviewParField(i, [&](auto member) { this->*member = other.*member; });
        }
    }
}

void LSuperPreviewPars::Merge3(const LSuperPreviewPars& base, const LSuperPreviewPars& other,
                               uint32_t mask) noexcept {
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (!IsSelected(i, mask)) {
            continue;
        }
        VisitSuperPreviewParField(i, [&](auto member) {
            if (FieldEquals(this->*member, base.*member)) {
                this->*member = other.*member;
            }
        });
    }
}

void LSuperPreviewPars::ReadFromValues() noexcept {
    ReadRecord(*this, ValueState::Committed);
}

void LSuperPreviewPars::ReadFromValueSnapshots() noexcept {
    ReadRecord(*this, ValueState::Working);
}

void LSuperPreviewPars::PushToValues(uint32_t mask) const noexcept {
    SendRecord(*this, mask, kValueFieldCurrent);
}

void LSuperPreviewPars::SetAsReference() const noexcept {
    LSuperPreviewParsGlobals::Get().GetReference().Assign(*this, AllGroups);
    SendRecord(*this, AllGroups, kValueFieldReference);
}
