#include "dialogs/LCvtParsToolbar.h"

#include "platform/controls/Controls.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"

namespace {

// The selector sits 12 pixels into its separator and 1 pixel lower; its open list reaches 160
// pixels below the toolbar's items.
constexpr int kCvtParsSelectorIndent = 12;
constexpr int kCvtParsSelectorDrop = 160;

} // namespace

// clang-format off
BEGIN_MESSAGE_MAP(LCvtParsToolbar, CToolBar)
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()
// clang-format on

bool LCvtParsToolbar::SetupSetSelector(CWnd* parent) {
    if (!CreateEx(parent, TBSTYLE_FLAT,
                  WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS |
                      CBRS_GRIPPER,
                  RECT{}, AFX_IDW_TOOLBAR) ||
        !LoadToolBar(kCvtParsToolbarId)) {
        return false;
    }
    GetToolBarCtrl().SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    const int reset = CommandToIndex(kCvtParsResetCommand);
    if (reset < 0) {
        return false;
    }
    SetButtonStyle(reset, GetButtonStyle(reset) | TBSTYLE_DROPDOWN);
    const int selector = CommandToIndex(kCvtParsSetSelectorId);
    if (selector < 0) {
        return false;
    }
    SetButtonInfo(selector, kCvtParsSetSelectorId, TBBS_SEPARATOR, kCvtParsSelectorWidth);
    CRect place;
    GetItemRect(selector, &place);
    place.left += kCvtParsSelectorIndent;
    place.top += 1;
    place.bottom += kCvtParsSelectorDrop;
    if (!m_setSelector.Create("COMBOBOX", "", CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE, place, this,
                              kCvtParsSetSelectorId)) {
        return false;
    }
    // The toolbar draws its faces in the default GUI font when it has no font of its own.
    HFONT font = GetFont();
    m_setSelector.SetFont(
        font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // An active-set value that is not published leaves the selector inert, not the window.
    static_cast<void>(m_setSelector.Bind(kCvtParsSetPath, nullptr));
    XArray<XAString<char>> sets;
    if (!sets.Append(XAString<char>("Real-time Parameters")) ||
        !sets.Append(XAString<char>("Render Parameters"))) {
        return false;
    }
    return m_setSelector.FillItems(sets);
}

BOOL LCvtParsToolbar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CToolBar::OnCommand(wParam, lParam)) {
        return TRUE;
    }
    CWnd* parent = GetParent();
    if (parent == nullptr) {
        return FALSE;
    }
    parent->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

void LCvtParsToolbar::OnSetFocus(CWnd*) {
    if (CWnd* parent = GetParent(); parent != nullptr) {
        parent->SetFocus();
    }
}
