#pragma once

// The renderer's retry box: a modeless box with the buttons "Retry" and "Cancel" that a final
// render shows when a frame keeps failing, and whose result the render polls between its
// attempts.
//
//     LModelessBoxBase   the modeless box as far as the renderer needs one: Create shows it,
//                        the button handlers are the derived class's, dropping the last
//                        reference closes it
//     LErrorMsgBox       keeps which button was pressed: 0 while open, 1 "Retry", 2 "Cancel"
//
// There is no screen here: Create puts the box to the window-system layer's message-box
// responder (MessageBoxA), which answers with the button the user presses. A box of two buttons
// goes as an OK/Cancel box (OK standing for the first button), one of three as a
// Yes/No/Cancel box, one of one as an OK box; the responder's answer presses that button at
// once. An answer of 0 (nobody pressed, as a scripted responder answers beyond its script)
// leaves the box open and its result 0. The second button is the default one, so the default
// responder of a program without a terminal cancels a box nobody answers instead of retrying
// for ever.
//
// Invariants: a box is created at most once; a button press runs its handler once and closes
// the box. Used on the user-interface thread only.

#include "system/defines/XAString.h"
#include "system/defines/XRef.h"

#include <cstdint>

class LModelessBoxBase {
public:
    LModelessBoxBase() noexcept = default;
    LModelessBoxBase(const LModelessBoxBase&) = delete;
    LModelessBoxBase& operator=(const LModelessBoxBase&) = delete;
    virtual ~LModelessBoxBase() = default;

    /// Shows the box with `caption`, `text` and the buttons that have a text (null or empty: no
    /// such button; at least the first must have one); `iconId` names the icon resource. The box
    /// stays open while the caller goes on unless the responder pressed a button. False when
    /// the box was created before or has no first button.
    bool Create(const char* caption, const char* text, const char* button1, const char* button2,
                const char* button3, int32_t iconId);

    /// Presses button `button` (1 to 3) of an open box: closes it and runs the handler. Nothing
    /// for a box that is not open or a button it does not have.
    void Press(int32_t button);

    /// Shown and no button pressed yet.
    [[nodiscard]] bool IsOpen() const noexcept { return m_open; }

    [[nodiscard]] const XAString<char>& GetCaption() const noexcept { return m_caption; }
    [[nodiscard]] const XAString<char>& GetText() const noexcept { return m_text; }
    /// The text of button `button` (1 to 3), empty when the box has no such button.
    [[nodiscard]] XAString<char> GetButtonText(int32_t button) const noexcept;
    [[nodiscard]] int32_t GetIconId() const noexcept { return m_iconId; }

protected:
    virtual void OnButton1() {}
    virtual void OnButton2() {}
    virtual void OnButton3() {}

private:
    bool m_created = false;
    bool m_open = false;
    XAString<char> m_caption;
    XAString<char> m_text;
    XAString<char> m_buttons[3];
    int32_t m_iconId = 0;
};

class LErrorMsgBox final : public LModelessBoxBase {
public:
    /// The box's icon resource: the warning icon.
    static constexpr int32_t kIconId = 0x7f03;

    /// 0 while the box is open, 1 after "Retry", 2 after "Cancel".
    [[nodiscard]] int32_t GetResult() const noexcept { return m_result; }

protected:
    void OnButton1() override { m_result = 1; }
    void OnButton2() override { m_result = 2; }

private:
    int32_t m_result = 0;
};

/// A new retry box in a shared block; null when memory runs out.
[[nodiscard]] XRef<LErrorMsgBox> NewErrorMsgBox() noexcept;
