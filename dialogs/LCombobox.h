#pragma once

// The bound combo boxes: a platform "COMBOBOX" (drop-down list or editable, sorted or not, as the
// owner made it) that picks a value from its items.
//
//     LCombobox          binding, echo guard, item filling, drop-down bookkeeping, colours
//       LComboboxInt     an int value: the item whose index is the value
//       LComboboxString  a text value: the item whose text is the value (case ignored), else
//                        the value's text in the edit part
//
// Every change goes out as one modify message to field 1 with flags 0x10408: the index (int
// box) or the text (text box) of the chosen item, or the whole typed text. A send answered with
// an error (state 2 or more) is taken back at once by showing the value again; a notice or no
// error leaves the box as the user left it until the committed notification arrives.
//
// The notifications of the box, reflected from its parent:
//
//     CBN_SELCHANGE       from list, send the selection (the parent does not see it)
//     CBN_EDITCHANGE      typed, send the edit part's text
//     CBN_DROPDOWN        drop-down cancelled := false
//     CBN_SELENDOK        drop-down cancelled := false
//     CBN_SELENDCANCEL    drop-down cancelled := true
//     CBN_CLOSEUP         a cancelled drop-down shows the value again
//     CBN_SETFOCUS        the page shows the box and hears of the focus
//     CBN_KILLFOCUS       the page hears of the loss
//
// Colours (the box's face, its edit part and its drop-down list all ask CtlColor):
//
//     request                              text         background
//     static, or any while disabled        3            1 at reference, 14 off
//     list box (the drop-down), enabled    11           12
//     edit or message box, enabled         11 / 13      12 at reference / 14 off
//
// Invariants:
// - Not sending is false only inside the box's own send; a committed notification arriving then
//   updates the reference look alone, so the selection or the text being typed stays as it is.
// - The background brush always has the background colour; it is remade only when a request
//   asks for another colour, and deleted with the box.
// User-interface thread only.

#include "dialogs/LBoundControl.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"

struct LValueModifyResult;

class LCombobox : public CWnd, public LBoundControl {
public:
    LCombobox() noexcept;
    /// Deletes the background brush; the reference disconnects itself.
    ~LCombobox() override;

    /// Empties the list and adds the items in array order (an empty string adds an empty item;
    /// a sorted box sorts them), then shows the value. When the list refuses an item it stops
    /// there, keeps the items added so far, shows nothing new and returns false; false also
    /// without a window.
    bool FillItems(const XArray<XAString<char>>& items);

    /// Shows the value: the reference look, the item (or text) of field 1, the enabled state.
    virtual void ShowValue() = 0;
    /// Sends what the user chose or typed.
    virtual void SendSelection() = 0;

    /// While not sending, ShowValue; inside the box's own send only the reference look.
    void OnValueNotify() override;

    /// Recomputes the reference look and repaints the box (and its edit part) without erasing
    /// when it changed.
    void UpdateReferenceLook();

    /// Answers a colour request `message` (WM_CTLCOLORMSGBOX, EDIT, LISTBOX or STATIC) by the
    /// table above: sets the text and background colours on `dc` and returns the background
    /// brush. Null for every other request (the platform's default answers it).
    HBRUSH CtlColor(HDC dc, UINT message);

    /// The current text comes from a list item (true) or from the edit part (false).
    [[nodiscard]] bool IsFromList() const noexcept { return m_fromList; }
    /// The open drop-down was closed without a choice and the close-up has not come yet.
    [[nodiscard]] bool IsDropDownCancelled() const noexcept { return m_dropDownCancelled; }

    /// Reflected notifications and colour requests (table above).
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    /// The colour requests of the edit part and the list; the rest as CWnd.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    /// Ctrl+D typed into the edit part resets the value as it does on the box.
    BOOL PreTranslateMessage(MSG* message) override;

protected:
    /// ShowValue when the send's answer is an error.
    void ShowValueOnError(const LValueModifyResult& result);
    /// The index of the selected item; -1 when none is.
    [[nodiscard]] int GetSelectedIndex() const;
    /// Selects the item `index` without a notification; -1 selects none.
    void SelectIndex(int index);
    /// Enables or disables the window from the value, then updates it at once.
    void ShowEnabled(const LValue& value);

    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    /// Enter and Esc key-downs are wanted by the box; other queries get the default.
    LRESULT OnGetDlgCodeQuery(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

    bool m_notSending = true;
    bool m_dropDownCancelled = false;
    bool m_fromList = true;

private:
    // Runs the user's change with the echo guard down.
    void SendGuarded(bool fromList);
    // Answers a colour request for the box or one of its parts; false leaves it to the default.
    bool AnswerColourRequest(UINT message, WPARAM wParam, LRESULT* result);
    // The notification `code` of the box; true when the parent must not see it.
    bool OnBoxNotification(UINT code);

    COLORREF m_backgroundColour;
    HBRUSH m_backgroundBrush;
};

/// A combo box bound to an int value: item i stands for the value i.
class LComboboxInt : public LCombobox {
public:
    /// The reference look; the item whose index is the value when 0 <= value < number of
    /// items, else none; the enabled state. An unreadable value keeps the selection.
    void ShowValue() override;
    /// Sends the selected index (nothing when no item is selected); an error shows the value.
    void SendSelection() override;
};

/// A combo box bound to a text value.
class LComboboxString : public LCombobox {
public:
    /// The reference look; the item whose text equals the value's text, case ignored (searched
    /// from item 1 on, wrapping round to item 0 last), else no item and the value's text in the
    /// edit part; the enabled state. An unreadable value keeps what is shown.
    void ShowValue() override;
    /// Sends the selected item's text (empty when none is) when the text comes from the list,
    /// else the edit part's text; an error shows the value.
    void SendSelection() override;
};
