/*
 * Checks the colours that controls ask for by role number. A default provider takes a system
 * colour for the role and passes it through Tint, which changes roles 6 and 14. Callers go through
 * a global slot that forwards to the installed provider. The slot is shared by the tests, so one
 * that installs its own provider has to put the default back.
 */
#include "dialogs/LGlobalOverridesForControls.h"

#include "platform/user/Screen.h"
#include "tests/support/ControlColourContrast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tints of roles 6 and 14, channel by channel, truncated and clamped.
TEST(LGlobalOverridesForControlsTest, TintsRolesSixAndFourteen) {
    struct Row {
        const char* name;
        int role;
        COLORREF colour;
        COLORREF tinted;
    };
    // The fraction is dropped, not rounded: for role 14 blue is halved, so 255 gives 127 and 9
    // gives 4. For role 6 red 240 becomes 216, nine tenths of it, and 9 becomes 8 (from 8.1).
    const Row rows[] = {
        {"white window, role 14", 14, RGB(255, 255, 255), RGB(255, 229, 127)},
        {"face 240, role 6", 6, RGB(240, 240, 240), RGB(216, 255, 216)},
        {"red 240 clamps, role 14", 14, RGB(240, 0, 0), RGB(255, 0, 0)},
        {"truncated, role 14", 14, RGB(9, 9, 9), RGB(9, 8, 4)},
        {"truncated, role 6", 6, RGB(9, 9, 9), RGB(8, 9, 8)},
        {"other roles untouched", 12, RGB(1, 2, 3), RGB(1, 2, 3)},
    };
    LGlobalOverridesForControlsDefault& provider = GetDefaultOverridesForControls();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(provider.Tint(row.role, row.colour), row.tinted);
    }
}

// In the default colours every text and mark reads on its ground, the third state's too, and a
// changed value and the page headers show apart.
TEST(LGlobalOverridesForControlsTest, DefaultColoursReadEachOnItsGround) {
    LGlobalOverridesForControlsDefault& provider = GetDefaultOverridesForControls();
    EXPECT_EQ(
        test_support::ControlColourProblems([&](int role) { return provider.GetColor(role); }),
        std::vector<std::string>{});
}

TEST(LGlobalOverridesForControlsTest, DefaultRolesAreSystemColoursAndWhiteBeyond) {
    const int system[kControlColorRoleCount] = {
        COLOR_BTNTEXT,    COLOR_BTNFACE,    COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,  COLOR_3DLIGHT,
        COLOR_3DDKSHADOW, COLOR_BTNFACE,    COLOR_BTNTEXT,      COLOR_BTNTEXT,    COLOR_BTNTEXT,
        COLOR_BTNSHADOW,  COLOR_WINDOWTEXT, COLOR_WINDOW,       COLOR_WINDOWTEXT, COLOR_WINDOW};
    LGlobalOverridesForControls& slot = GetGlobalOverridesForControls();
    ASSERT_EQ(slot.GetOverride(), &GetDefaultOverridesForControls());
    // The expected value goes through Tint as well, so this loop checks which system colour a role
    // takes; the fixed values after it pin the tinted results.
    for (int role = 0; role < kControlColorRoleCount; ++role) {
        SCOPED_TRACE(role);
        EXPECT_EQ(slot.GetColor(role),
                  GetDefaultOverridesForControls().Tint(role, GetSysColor(system[role])));
    }
    // The system's face is 240 grey and its window white.
    EXPECT_EQ(slot.GetColor(6), RGB(216, 255, 216));
    EXPECT_EQ(slot.GetColor(14), RGB(255, 229, 127));
    // Roles past either end of the table, negative ones included, have to answer white.
    for (const int role : {15, 16, 255, -1}) {
        SCOPED_TRACE(role);
        EXPECT_EQ(slot.GetColor(role), RGB(255, 255, 255));
    }
}

// A provider of the host's replaces GetColor only; null brings the default back.
TEST(LGlobalOverridesForControlsTest, AnInstalledProviderAnswersUntilNullIsInstalled) {
    class Host final : public LGlobalOverridesForControlsDefault {
    public:
        COLORREF GetColor(int role) override {
            return role == 3 ? RGB(1, 2, 3) : LGlobalOverridesForControlsDefault::GetColor(role);
        }
    };
    // The slot is given the address of this local, so null must be installed before it goes out of
    // scope. The checks between are EXPECTs, which let the test run on to that line after a
    // failure.
    Host host;
    LGlobalOverridesForControls& slot = GetGlobalOverridesForControls();
    slot.SetOverride(&host);
    EXPECT_EQ(slot.GetColor(3), RGB(1, 2, 3));
    EXPECT_EQ(slot.GetColor(14), RGB(255, 229, 127));
    slot.SetOverride(nullptr);
    EXPECT_EQ(slot.GetOverride(), &GetDefaultOverridesForControls());
    EXPECT_EQ(slot.GetColor(3), GetSysColor(COLOR_BTNSHADOW));
}

} // namespace
