#pragma once

// A message box that does not block its caller: a caption, an icon, a text and up to three
// buttons. The caller creates it, carries on with long work and, from time to time, pumps the
// window messages (PumpMessages) so the box stays responsive and asks which button was pressed.
// The box sizes itself to its text: it grows right and down, never shrinks, and a text smaller
// than its area is centred vertically in it. It grows no further than the screen: a longer line
// is wrapped between words at the screen's width, and what still does not fit is cut.
//
//     constructed --Create--> shown --button--> closed (pressed button set, hook called)
//                               |
//                               +--DestroyWindow / destructor--> closed (pressed button -1)
//
// Templates by the number of buttons (resources/PluginResources.h): 2146 three, 2138 two,
// 2142 one, 2200 none. Controls: text 2159, icon 2161, buttons 2163 (the default one), 2165 and
// 2147.
//
// The close button (the one that Esc, the close box and Close of the system menu press) is the
// first button whose text, without "&", is "Cancel" or "Abort" (in any case); else a lone "OK"
// (any case); else there is none, and the box then has no system menu and no close box.
//
// Invariants: a box object serves one showing (Create refuses a second); a disabled owner is
// enabled again however the window goes. User-interface thread only.

#include "platform/classlib/Dlg.h"
#include "system/base/XAString.h"

#include <cstdint>

/// The dialog templates of the box by its number of buttons.
inline constexpr UINT kMessageBoxTemplate3 = 2146;
inline constexpr UINT kMessageBoxTemplate2 = 2138;
inline constexpr UINT kMessageBoxTemplate1 = 2142;
inline constexpr UINT kMessageBoxTemplate0 = 2200;

// The box's controls.
inline constexpr int kMessageBoxTextId = 2159;
inline constexpr int kMessageBoxIconId = 2161;
inline constexpr int kMessageBoxButton1Id = 2163;
inline constexpr int kMessageBoxButton2Id = 2165;
inline constexpr int kMessageBoxButton3Id = 2147;

/// The system's warning icon (IDI_WARNING), as the boxes of the renderer and of the fog ask.
inline constexpr int32_t kWarningIconId = 32515;

class LModelessMessageBox : public CDialog {
public:
    /// No window; no button pressed, no close button, the owner not disabled.
    LModelessMessageBox() noexcept;
    /// Destroys a remaining window as DestroyWindow does.
    ~LModelessMessageBox() override;

    /// Stores the texts (null counts as empty) and the icon id, chooses the close button and the
    /// template by the number of buttons, creates the box as a modeless dialog with no parent
    /// window given and shows it. False when the box has a window already, when a third button
    /// is given without a second or a second without a first (nothing is made then), and when
    /// the dialog cannot be made.
    bool Create(const char* caption, const char* message, const char* button1, const char* button2,
                const char* button3, int32_t iconId);

    /// Before Create: the window that raises the box (a window of the user's own, such as a
    /// preview window). The box goes over the application's main window while that takes input;
    /// while it takes none (a render's progress window holds it) it goes over the raising window
    /// instead, and belongs to it. Any box over a window that takes no input goes over the window
    /// that holds that input (AnswerableOwner), where it can be answered.
    void SetRaisedBy(HWND window) noexcept { m_raisedBy = window; }

    /// 0, 1 or 2 for the button that closed the box; -1 while none has.
    [[nodiscard]] int32_t GetPressedButton() const noexcept { return m_pressedButton; }
    /// 0, 1 or 2 for the button that Esc and the close box press; -1 when none does.
    [[nodiscard]] int32_t GetCloseButton() const noexcept { return m_closeButton; }
    /// The template the box was made from (0 before Create chose one).
    [[nodiscard]] UINT GetTemplateId() const noexcept { return m_templateId; }
    /// The box has disabled its owner window.
    [[nodiscard]] bool IsOwnerDisabled() const noexcept { return m_ownerDisabled; }

    /// Handles the waiting window messages: only those of the box and its controls with
    /// `onlyOwnMessages`, else all of the thread's; each goes to the box's dialog keys, then to
    /// the application's pre-translation (the class library's walk from the message's window
    /// up), then is dispatched. True at once when the box has no window (a button closed it);
    /// false for WM_QUIT, which is posted again so that the application's own loop ends too.
    bool PumpMessages(bool onlyOwnMessages);

    /// Disables (`enable` false) or enables again the owner window: the parent of the box, else
    /// the application's main window. Without a window only the wish is recorded; without an
    /// owner nothing is disabled. A disabled owner leaves the box itself enabled. Only an owner
    /// the box disabled is enabled again: one that was disabled already stays so.
    void EnableOwner(bool enable);

    /// Enables the owner again when the box disabled it, then destroys the window.
    BOOL DestroyWindow() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    /// Presses the close button; nothing when there is none.
    void OnCancel() override;
    /// The box's own buttons press them; the rest as a dialog.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    /// Enables the owner again on WM_DESTROY when the box disabled it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    /// Run after the first, second or third button closed the box; nothing here.
    virtual void OnButton1() {}
    virtual void OnButton2() {}
    virtual void OnButton3() {}

private:
    // Records `button` (0-2) as pressed, destroys the window, then runs the button's hook.
    void PressButton(int32_t button);
    // Grows the box and the text control to the message and moves the buttons with them.
    void FitToText();
    // The window whose enabled state the box changes: the parent, else the main window.
    [[nodiscard]] CWnd* FindOwner() const;
    // Enables the owner again when the box disabled it; clears the wish.
    void RestoreOwner();

    CWnd m_textControl;
    CWnd m_iconControl;
    CWnd m_buttons[3];
    XAString<char> m_caption;
    XAString<char> m_message;
    XAString<char> m_buttonTexts[3];
    int32_t m_iconId = 0;
    int32_t m_closeButton = -1;
    int32_t m_pressedButton = -1;
    bool m_ownerDisabled = false;
    // The box itself turned the owner from enabled to disabled.
    bool m_ownerHeld = false;
    UINT m_templateId = 0;
    // The window that raised the box (SetRaisedBy); null: the main window.
    HWND m_raisedBy = nullptr;
};
