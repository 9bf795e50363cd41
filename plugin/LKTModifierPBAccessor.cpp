/*
 * Writes the counterpart of a changed colour or palette parameter back into the block that
 * reported the change. Set first turns away nested calls, animate mode and a missing owner or
 * block, then settles the palette once and branches on the changed id. One branch matches a colour
 * to its nearest entry; the other looks an entry up and stores its colour.
 */
#include "plugin/LKTModifierPBAccessor.h"

#include "conversion/binding/LCvtParManager.h"
#include "faces/LFaceLaserParams.h"
#include "platform/host/Interface.h"
#include "plugin/ModifierParams.h"
#include "system/colours/LZdvXColor.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

/// Whether the output palette is the 65-entry table (o_pangolin_palette of the working record;
/// off when there is no parameter manager).
bool UsesPalette65() {
    const LCvtParManager* manager = GetCvtParManager();
    return manager != nullptr && manager->GetWorkingRecord().o_pangolin_palette;
}

/// Sets the flag for the life of the guard and clears it on every way out.
class BusyGuard {
public:
    // The body sets the parameter, which hides the member; both refer to the caller's bool.
    explicit BusyGuard(bool& flag) : flag(flag) { flag = true; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    ~BusyGuard() { flag = false; }

private:
    bool& flag;
};

// Reverses the split by 16 in Set: palette 3, index 5 gives 53. The sum is formed in 64 bits
// because palette * 16 can overflow an int; palette 200000000 gives 3200000000, clamped to
// 2147483647.
int32_t Entry(int palette, int index) {
    const int64_t entry = int64_t{palette} * 16 + index;
    return static_cast<int32_t>(std::clamp<int64_t>(entry, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

void LKTModifierPBAccessor::Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue t) {
    // Without this return, storing the palette entry of a picked colour would re-enter as a
    // palette change and switch the source back to the palette.
    if (busy) {
        return;
    }
    const BusyGuard guard(busy);
    if (Animating() || owner == nullptr) {
        return;
    }
    IParamBlock2* block = owner->GetParamBlockByID(kModifierBlockID);
    if (block == nullptr) {
        return;
    }
    const bool palette65 = paletteQuery != nullptr ? paletteQuery() : UsesPalette65();
    switch (id) {
    case ModParam::CustomColor: {
        if (block->GetInt(ModParam::ColorSource, t) != kColorCustom) {
            block->SetValue(ModParam::ColorSource, t, kColorCustom);
        }
        // A null v.p falls back to the colour the block holds at t.
        const Point3 color = v.p != nullptr ? *v.p : block->GetPoint3(ModParam::CustomColor, t);
        LZdvXColor nearest;
        nearest.SetRGBFloat(color.x, color.y, color.z);
        if (palette65) {
            nearest.SetNearestPalette65(false);
        } else {
            nearest.SetNearestPalette16(false, false);
        }
        block->SetValue(ModParam::ZdvPalette, t, static_cast<int>(nearest.paletteIndex / 16));
        block->SetValue(ModParam::ZdvIndex, t, static_cast<int>(nearest.paletteIndex % 16));
        break;
    }
    case ModParam::ZdvPalette:
    case ModParam::ZdvIndex: {
        if (block->GetInt(ModParam::ColorSource, t) != kColorPalette) {
            block->SetValue(ModParam::ColorSource, t, kColorPalette);
        }
        // v carries just the half that changed, so the other comes from the block: new palette 2
        // with stored index 7 gives entry 39.
        const int palette =
            id == ModParam::ZdvPalette ? v.i : block->GetInt(ModParam::ZdvPalette, t);
        const int index = id == ModParam::ZdvIndex ? v.i : block->GetInt(ModParam::ZdvIndex, t);
        LZdvXColor color;
        if (palette65) {
            color.SetPaletteIndex65(Entry(palette, index));
        } else {
            color.SetPaletteIndex64(Entry(palette, index));
        }
        block->SetValue(ModParam::CustomColor, t,
                        Point3(static_cast<float>(color.r) / 255.0f,
                               static_cast<float>(color.g) / 255.0f,
                               static_cast<float>(color.b) / 255.0f));
        break;
    }
    default:
        break;
    }
}
