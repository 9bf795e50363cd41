#pragma once

// The toolbar of the "Conversion Parameters" window (resource 2151): a flat toolbar with a
// gripper and drop-down arrows along the top of the window.
//
//     [reset|v] [open] [save]   [ set selector (160 pixels)        ]
//      42000     42001  42002    42004: a separator holding an LComboboxInt
//
// The reset button's arrow part sends TBN_DROPDOWN to the window, which shows menu 2154. The set
// selector is a drop-down list bound to "vorPane.CvtSet" (0 "Real-time Parameters", 1 "Render
// Parameters"): choosing an item switches the active parameter set. Its notifications that the
// box does not keep for itself (CBN_SELENDOK, CBN_SELENDCANCEL) go on to the window, as the
// buttons' commands do, and the toolbar passes the keyboard focus on to the window whenever it
// gets it. User-interface thread only.

#include "dialogs/LCombobox.h"
#include "platform/classlib/ControlBars.h"

/// The toolbar resource, its buttons and the reset button's menu.
inline constexpr UINT kCvtParsToolbarId = 2151;
inline constexpr UINT kCvtParsResetMenuId = 2154;
inline constexpr UINT kCvtParsResetCommand = 42000;
inline constexpr UINT kCvtParsOpenCommand = 42001;
inline constexpr UINT kCvtParsSaveCommand = 42002;
inline constexpr UINT kCvtParsDefaultRealtimeCommand = 42003;
inline constexpr UINT kCvtParsSetSelectorId = 42004;
inline constexpr UINT kCvtParsDefaultRenderCommand = 42005;
/// The width of the selector's separator.
inline constexpr int kCvtParsSelectorWidth = 160;
/// The published value the selector is bound to.
inline constexpr const char* kCvtParsSetPath = "vorPane.CvtSet";

class LCvtParsToolbar : public CToolBar {
public:
    /// Creates the toolbar in `parent` and loads its buttons, gives the reset button its arrow,
    /// turns the selector's button into a 160-pixel separator and makes the selector there,
    /// bound to the active set and filled with the two sets' names. False when the toolbar,
    /// either button or the selector cannot be made (what was made stays for the owner to
    /// destroy).
    bool SetupSetSelector(CWnd* parent);

    /// The set selector (no window before SetupSetSelector).
    [[nodiscard]] LComboboxInt& GetSetSelector() noexcept { return m_setSelector; }

    /// The selector's notifications that it does not keep go on to the parent window.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    /// Passes the focus on to the parent window.
    void OnSetFocus(CWnd* old);

    DECLARE_MESSAGE_MAP()

private:
    LComboboxInt m_setSelector;
};
