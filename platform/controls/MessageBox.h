#pragma once

// Message boxes. Where the calling thread's windows show on the X server, a box is a modal window
// of its own over its owner (MessageBoxWindow.cpp), answered by the user with the mouse and the
// keys. Anywhere else there is no screen to show it on, and the box is put to a responder, which
// answers with the button the user would have pressed: the host program installs the console
// responder when it runs at a terminal; the default responder answers the box's default button
// and writes the box to stderr, so that no question passes unseen. Tests install a responder that
// plays a script; it answers every box, also on the X server.

#include "platform/gdi/UiTypes.h"

#include <cstdio>

#pragma GCC visibility push(default)

// Button sets (the low four bits of the type).
inline constexpr UINT MB_OK = 0x00000000u;
inline constexpr UINT MB_OKCANCEL = 0x00000001u;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003u;
inline constexpr UINT MB_YESNO = 0x00000004u;
inline constexpr UINT MB_TYPEMASK = 0x0000000Fu;

// Icons: the window shows the system icon of each (IDI_ERROR, IDI_QUESTION, IDI_WARNING,
// IDI_INFORMATION); the console and default responders print a word for each.
inline constexpr UINT MB_ICONHAND = 0x00000010u;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020u;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040u;
inline constexpr UINT MB_ICONMASK = 0x000000F0u;

// The default button, counted from the left.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000u;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100u;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200u;
inline constexpr UINT MB_DEFMASK = 0x00000F00u;

// Modality; it changes nothing here (a box disables its owner, or the thread's active window).
inline constexpr UINT MB_TASKMODAL = 0x00002000u;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

/// Answers message boxes. `Answer` gets the box as MessageBoxA got it (texts never null) and
/// returns one of the buttons of the type's button set, or 0 for a box that could not be shown.
/// Responders are called on the thread that shows the box, possibly on several threads at once.
class MessageBoxResponder {
public:
    virtual int Answer(const char* text, const char* caption, UINT type) = 0;
    /// Whether the box goes on screen instead where the thread's windows show on the X server:
    /// true for the console responder and the default responder (which SetMessageBoxResponder
    /// hands back where none was installed), false (the responder answers every box) for the
    /// rest. A responder that passes boxes on to the one it replaced gives way when that one does.
    [[nodiscard]] virtual bool GivesWayToWindows() const noexcept { return false; }
    /// Hears a box that went on screen because this responder gave way to the window, with the
    /// button the user pressed (`answer`); texts never null. Nothing by default.
    virtual void ShownOnScreen(const char* /*text*/, const char* /*caption*/, UINT /*type*/,
                               int /*answer*/) {}

protected:
    ~MessageBoxResponder() = default;
};

/// Shows a box with `text` under `caption` (null texts count as empty) with the buttons and
/// icon of `type`, and returns the button pressed (IDOK, IDCANCEL, IDYES or IDNO). Fails with 0
/// and ERROR_INVALID_PARAMETER for a button set other than MB_OK, MB_OKCANCEL, MB_YESNO and
/// MB_YESNOCANCEL, or when the responder answers with a button the box does not have; with
/// ERROR_INVALID_WINDOW_HANDLE for an owner that names no window. On the X server (no responder,
/// or one that gives way to windows) the box is a modal window over the owner, or over the
/// thread's active window for a null owner (over the window that holds the owner's input for an
/// owner that takes none, as a dialog goes), centred on it and kept above it, and a responder that
/// gave way hears it (ShownOnScreen); a box whose window cannot be made goes to the responder that
/// gave way after all (the default one for none). Elsewhere a live owner is disabled while the
/// responder answers (as a modal box disables it) and enabled again afterwards.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) noexcept;

/// Makes `responder` answer every box from now on and returns the one it replaces (the default
/// responder for none); null, or the default responder given back, restores the default, so that
/// boxes show as windows again where the thread's windows show on the X server. The responder
/// must outlive its use.
MessageBoxResponder* SetMessageBoxResponder(MessageBoxResponder* responder) noexcept;

/// The responder that answers the boxes now (the default responder for none), as
/// SetMessageBoxResponder would give it back, without replacing it.
[[nodiscard]] MessageBoxResponder* GetMessageBoxResponder() noexcept;

/// The button a box of `type` answers when nobody presses one: its default button (MB_DEFBUTTON2
/// and MB_DEFBUTTON3 name the second and third; a box with fewer buttons takes the first); 0 for
/// a button set this layer does not show.
[[nodiscard]] int DefaultMessageBoxAnswer(UINT type) noexcept;

/// Puts a box on the clipboard as the system's boxes put themselves there at Ctrl+C: lines of
/// dashes round its caption, its text and the names of its `count` buttons (without their "&"),
/// each line ended by CR LF. FALSE when the clipboard takes nothing.
BOOL CopyMessageBoxToClipboard(const char* caption, const char* text, const char* const* buttons,
                               int count) noexcept;

/// Asks on a console where no window shows a box (see GivesWayToWindows): writes caption, text
/// (each '\r' a line break) and the buttons as
/// "[Y]es [N]o [C]ancel?" to `out`, reads lines from `in` until one starts with the first letter
/// of a button (either case), and answers that button. The end of the input answers the
/// default button.
class MessageBoxConsoleResponder final : public MessageBoxResponder {
public:
    MessageBoxConsoleResponder(FILE* in, FILE* out) noexcept : m_in(in), m_out(out) {}
    int Answer(const char* text, const char* caption, UINT type) override;
    [[nodiscard]] bool GivesWayToWindows() const noexcept override { return true; }

private:
    FILE* m_in;
    FILE* m_out;
};

#pragma GCC visibility pop
