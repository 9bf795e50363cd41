#pragma once

// The part every bound control shares: a window control that shows one published value and
// changes it only by modify messages to the value's path.
//
//     page --Bind(path)--> LValueHandlerBiRef --resolves--> LValueHandler (live LValue)
//     user gesture --> m_ref.SendXxx(flags, ..., field 1) --> handler (one transaction)
//     handler --committed notification--> Receive --> decoder --> OnValueNotify (the refresh)
//
// The control never keeps the value as the truth: it shows what the last commit left. A path
// that names nothing resolves to the shared placeholder handler, whose every read fails, so the
// control keeps its initial value, shows the reference look and stays enabled.
//
// Invariants:
// - Every message sent and every read of the value's content uses field 1 (the current value).
// - The reference look is true when the value has no reference marking or is at its reference;
//   a control repaints for it only when it changes.
// - The reference is a member: destroying the control disconnects it from the registry and
//   sends nothing.
// User-interface thread only.

#include "platform/classlib/Wnd.h"
#include "system/messages/LMsgReceiverInterface.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueNotifyMsgDecoder.h"

#include <cstdint>

class LDialog;
class LMsgRegistryNode;
class LValue;

// The flag words the controls send (quiet, by the user, final step only, with the phase).
inline constexpr uint32_t kBoundClickFlags = 0x10408;
inline constexpr uint32_t kBoundResetFlags = 0x10708;

class LBoundControl : public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
    /// `window` is the control's own window object (the class that mixes this in).
    explicit LBoundControl(CWnd& window) noexcept : m_window(window) {}
    LBoundControl(const LBoundControl&) = delete;
    LBoundControl& operator=(const LBoundControl&) = delete;
    ~LBoundControl() override = default;

    /// Connects the control's reference to `path` below `node` (the root when null) with the
    /// control as its receiver, then refreshes the control at once. Returns whether a handler
    /// answers at the path (the control is connected either way and follows a handler
    /// registered later).
    bool Bind(const char* path, LMsgRegistryNode* node);

    /// ReceiveValueNotify: both the receiver's and the decoder's entry.
    bool Receive(LMsg& message) override { return ReceiveValueNotify(message); }
    /// Passes the message to the decoder: only an exact LValueNotifyMsg is taken.
    bool ReceiveValueNotify(LMsg& message) { return LValueNotifyMsgDecoder::Receive(message); }
    /// Committed: OnValueNotify. Changing and rolled back do nothing.
    void OnCommitted(LValueNotifyMsg& message) override;
    /// The control's refresh from the committed value.
    virtual void OnValueNotify() = 0;

    /// Operation 8 (current := reference) with 0x10708 to field 1; the result is ignored.
    void ResetBoundValue();

    /// The reference look: no reference marking, or at the reference.
    [[nodiscard]] bool IsReferenceLook() const noexcept { return m_referenceLook; }
    /// The reference through which the control reads and sends.
    [[nodiscard]] LValueHandlerBiRef& GetValueRef() noexcept { return m_ref; }

protected:
    /// The live value of the bound handler (the placeholder's when the path names nothing).
    [[nodiscard]] const LValue& GetLiveValue();
    /// Recomputes the reference look; true when it changed.
    bool UpdateReferenceLook(const LValue& value);
    /// The Ctrl+D rule: on key 'D' with Ctrl down and a value with reference marking, resets
    /// the value and answers true; false leaves the key to the default handling.
    bool HandleResetKey(UINT key);
    /// Asks the parent page (when the parent is an LDialog) to show the control's window
    /// rectangle, when `ensureVisible`, then reports the focus to it.
    void ReportFocus(bool takesText, bool ensureVisible);
    /// Reports the loss of focus to the parent page (when the parent is an LDialog).
    void ReportKillFocus(bool takesText);
    /// Enables or disables the window when its state differs.
    void EnableBoundWindow(bool enabled);
    /// The control's window exists (a window destroyed while its value notifies is not
    /// touched).
    [[nodiscard]] bool HasWindow() const;

    CWnd& m_window;
    bool m_referenceLook = true;
    LValueHandlerBiRef m_ref;
};

/// The parent of `window` as a page; null when the parent is no LDialog.
[[nodiscard]] LDialog* ParentPageOf(const CWnd& window);

/// The answer of a field that keeps Enter and Esc to the dialog-code query about `message` (the
/// query's MSG, null when none): want-all-keys for a key-down of Enter or Esc, else
/// `platformCode`.
[[nodiscard]] LRESULT WantEnterAndEscDlgCode(const MSG* message, LRESULT platformCode) noexcept;
