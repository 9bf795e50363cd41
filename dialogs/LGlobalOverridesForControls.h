#pragma once

// The colours of the bound controls and of the page container, asked by role number.
//
//     control paint --> GetGlobalOverridesForControls().GetColor(role)
//                          --> installed provider (the default one, or the host's)
//                                 --> LGlobalOverridesForControlsDefault::GetColor
//                                        = Tint(role, SystemColor(role))
//
// Roles 0 to 14 (kControlColor*) map to system colours; roles 6 (the page header's face) and 14
// (the background of a value off its reference) are tinted channel by channel; any other role is
// white. A host provider derives from the default one and replaces GetColor only.
//
// Invariants:
// - Both globals and the slot are constant-initialised (no constructor runs at start-up): the
//   default provider (trivially destructible: no destructor is registered), then the access
//   object, with the slot pointing at the default provider. The access object's destructor
//   clears the slot; a colour asked after that comes from the default provider.
// - The installed provider is never null while the program runs: installing null brings the
//   default provider back.
// - The controls ask at every paint, so a new provider shows at the next repaint. User-interface
//   thread only; nothing is locked.

#include "platform/gdi/UiTypes.h"

// The colour roles.
inline constexpr int kControlColorText = 0;         // Caption text of check box and button.
inline constexpr int kControlColorFace = 1;         // Control backgrounds.
inline constexpr int kControlColorHighlight = 2;    // Light 3-D edges, third state.
inline constexpr int kControlColorShadow = 3;       // Dark 3-D edges, disabled marks.
inline constexpr int kControlColorLight = 4;        // Inner light edge of the check box.
inline constexpr int kControlColorDarkShadow = 5;   // Inner dark edge of the check box.
inline constexpr int kControlColorHeaderFace = 6;   // Face of the page header (tinted).
inline constexpr int kControlColorHeaderText = 7;   // Header text and sign.
inline constexpr int kControlColorHeaderEdge = 8;   // Header top-left edge.
inline constexpr int kControlColorHeaderFrame = 9;  // Header frame.
inline constexpr int kControlColorSpare = 10;       // Drawn by no control.
inline constexpr int kControlColorMarkAtRef = 11;   // Check mark and field text at reference.
inline constexpr int kControlColorFieldAtRef = 12;  // Interior and field background at ref.
inline constexpr int kControlColorMarkOffRef = 13;  // Check mark and field text off reference.
inline constexpr int kControlColorFieldOffRef = 14; // Interior and field background off ref.
inline constexpr int kControlColorRoleCount = 15;

/// What the controls ask for their colours.
class LGlobalOverridesForControlsInterface {
public:
    constexpr LGlobalOverridesForControlsInterface() noexcept = default;
    LGlobalOverridesForControlsInterface(const LGlobalOverridesForControlsInterface&) = delete;
    LGlobalOverridesForControlsInterface&
    operator=(const LGlobalOverridesForControlsInterface&) = delete;

    /// The colour of `role` (red in the low byte, then green, then blue).
    [[nodiscard]] virtual COLORREF GetColor(int role) = 0;

protected:
    // Providers are globals or members of longer-lived objects, never deleted through this
    // interface; the destructor stays trivial, so the default provider registers none.
    ~LGlobalOverridesForControlsInterface() = default;
};

/// The default provider: the system colours of the roles, tinted for roles 6 and 14; white for
/// a role outside 0 to 14.
class LGlobalOverridesForControlsDefault : public LGlobalOverridesForControlsInterface {
public:
    constexpr LGlobalOverridesForControlsDefault() noexcept = default;
    ~LGlobalOverridesForControlsDefault() = default;

    /// Tint(role, SystemColor(role)).
    [[nodiscard]] COLORREF GetColor(int role) override;
    /// Role 6: red and blue x 90/100, green x 110/100; role 14: red x 110/100, green x 90/100,
    /// blue x 50/100; each channel in integer arithmetic, truncated, clamped to 255. Any other
    /// role: the colour unchanged.
    [[nodiscard]] virtual COLORREF Tint(int role, COLORREF colour);
    /// The system colour of the role; white (0xFFFFFF) outside 0 to 14.
    [[nodiscard]] virtual COLORREF SystemColor(int role);
};

/// The one access point of the controls: forwards to the installed provider. The slot itself
/// is a plain pointer of static storage, so installing and asking stay safe at unload, after
/// the access object's destructor has cleared it.
class LGlobalOverridesForControls : public LGlobalOverridesForControlsInterface {
public:
    constexpr LGlobalOverridesForControls() noexcept = default;
    /// Clears the slot (at program exit or unload).
    ~LGlobalOverridesForControls();

    /// The installed provider's colour of `role`: Color(role).
    [[nodiscard]] COLORREF GetColor(int role) override;

    /// The installed provider's colour of `role`; the default provider's once the slot is
    /// cleared.
    [[nodiscard]] static COLORREF Color(int role);
    /// Installs `provider`, which must outlive its installation; null reinstalls the default
    /// provider.
    static void SetOverride(LGlobalOverridesForControlsInterface* provider) noexcept;
    /// The provider installed now; null once the slot is cleared.
    [[nodiscard]] static LGlobalOverridesForControlsInterface* GetOverride() noexcept;
};

/// The program's access object.
[[nodiscard]] LGlobalOverridesForControls& GetGlobalOverridesForControls() noexcept;

/// The program's default provider (the one installed at start and after SetOverride(null)).
[[nodiscard]] LGlobalOverridesForControlsDefault& GetDefaultOverridesForControls() noexcept;

/// The colour of a role from the installed provider (LGlobalOverridesForControls::Color).
[[nodiscard]] inline COLORREF GetControlColor(int role) {
    return LGlobalOverridesForControls::Color(role);
}
