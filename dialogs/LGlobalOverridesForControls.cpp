/*
 * Supplies control colours by role number through one replaceable provider pointer. A request goes
 * from Color to the provider in that pointer; the default one looks up the role's system colour,
 * then tints it. The access object holds no state of its own: the pointer is shared by its static
 * methods, and its destructor clears it. Color therefore tests the pointer on each request and
 * falls back on the default provider.
 */
#include "dialogs/LGlobalOverridesForControls.h"

#include "platform/user/Screen.h"

#include <algorithm>
#include <iterator>

namespace {

// The system colour of each role 0 to 14.
constexpr int kControlColorSystemIndex[kControlColorRoleCount] = {
    COLOR_BTNTEXT,    COLOR_BTNFACE,    COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,  COLOR_3DLIGHT,
    COLOR_3DDKSHADOW, COLOR_BTNFACE,    COLOR_BTNTEXT,      COLOR_BTNTEXT,    COLOR_BTNTEXT,
    COLOR_BTNSHADOW,  COLOR_WINDOWTEXT, COLOR_WINDOW,       COLOR_WINDOWTEXT, COLOR_WINDOW,
};
static_assert(std::size(kControlColorSystemIndex) == kControlColorRoleCount);

constexpr COLORREF kControlColorWhite = 0xFFFFFFu;

// One 8-bit channel times percent / 100, truncated and clamped to 255.
constexpr COLORREF ScaleControlChannel(COLORREF colour, int shift, int percent) {
    const int channel = static_cast<int>((colour >> shift) & 0xFFu);
    // Multiplying before dividing keeps the precision: 212 at 90 percent is 19080 / 100 = 190. At
    // 110 percent 240 becomes 264, which without the clamp would spill into the next channel's
    // byte.
    return static_cast<COLORREF>(std::min(channel * percent / 100, 255)) << shift;
}

constexpr COLORREF ScaleControlColour(COLORREF colour, int red, int green, int blue) {
    return ScaleControlChannel(colour, 0, red) | ScaleControlChannel(colour, 8, green) |
           ScaleControlChannel(colour, 16, blue);
}

constinit LGlobalOverridesForControlsDefault g_defaultOverridesForControls;
constinit LGlobalOverridesForControls g_globalOverridesForControls;
// The installed provider; null once the access object is destroyed.
constinit LGlobalOverridesForControlsInterface* g_controlColorProvider =
    &g_defaultOverridesForControls;

} // namespace

COLORREF LGlobalOverridesForControlsDefault::GetColor(int role) {
    // Both calls are virtual, so a derived provider can replace either step alone. White from an
    // unknown role passes through Tint unchanged.
    return Tint(role, SystemColor(role));
}

COLORREF LGlobalOverridesForControlsDefault::Tint(int role, COLORREF colour) {
    switch (role) {
    case kControlColorHeaderFace:
        return ScaleControlColour(colour, 90, 110, 90);
    case kControlColorFieldOffRef:
        // White becomes red 255 (280 clamped), green 229 and blue 127.
        return ScaleControlColour(colour, 110, 90, 50);
    default:
        return colour;
    }
}

COLORREF LGlobalOverridesForControlsDefault::SystemColor(int role) {
    // Tested before the table is indexed, since a negative role would read outside it too.
    if (role < 0 || role >= kControlColorRoleCount) {
        return kControlColorWhite;
    }
    return GetSysColor(kControlColorSystemIndex[role]);
}

LGlobalOverridesForControls::~LGlobalOverridesForControls() {
    g_controlColorProvider = nullptr;
}

COLORREF LGlobalOverridesForControls::GetColor(int role) {
    return Color(role);
}

COLORREF LGlobalOverridesForControls::Color(int role) {
    LGlobalOverridesForControlsInterface* provider =
        g_controlColorProvider != nullptr ? g_controlColorProvider : &g_defaultOverridesForControls;
    return provider->GetColor(role);
}

void LGlobalOverridesForControls::SetOverride(
    LGlobalOverridesForControlsInterface* provider) noexcept {
    // The access object itself must not be installed: its GetColor calls Color, which would call
    // it again without end.
    g_controlColorProvider = provider != nullptr ? provider : &g_defaultOverridesForControls;
}

LGlobalOverridesForControlsInterface* LGlobalOverridesForControls::GetOverride() noexcept {
    return g_controlColorProvider;
}

LGlobalOverridesForControls& GetGlobalOverridesForControls() noexcept {
    return g_globalOverridesForControls;
}

LGlobalOverridesForControlsDefault& GetDefaultOverridesForControls() noexcept {
    return g_defaultOverridesForControls;
}
