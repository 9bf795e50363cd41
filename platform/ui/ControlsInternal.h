#pragma once

// Helpers shared by the dialog and control files (Dialog.cpp, Button.cpp, Static.cpp, Edit.cpp,
// Window.cpp for the class registration).
//
// Every control keeps its state in a record of its own, made at WM_NCCREATE and deleted at
// WM_NCDESTROY; a pointer to it sits in the window's first extra bytes. The records are touched
// only on the control's thread, inside its procedure.

#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

#include <new>
#include <string>

namespace ui {

/// Registers the system's window classes ("#32770", "BUTTON", "STATIC", "EDIT") once for the
/// process. Called before a class is looked up.
void EnsureSystemClasses() noexcept;

LRESULT ButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

/// The record of a control, kept in its first extra bytes; null before WM_NCCREATE made it.
template <class T>
T* ControlRecord(HWND window) noexcept {
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, 0));
}

/// Makes the control's record at WM_NCCREATE (FALSE when memory is short) and deletes it at
/// WM_NCDESTROY; true when the message was one of them (`result` is then the answer).
template <class T>
bool ManageControlRecord(HWND window, UINT message, LRESULT& result) noexcept {
    if (message == WM_NCCREATE) {
        T* record = new (std::nothrow) T();
        if (record == nullptr) {
            result = FALSE;
            return true;
        }
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
        return false; // The default stores the text.
    }
    if (message == WM_NCDESTROY) {
        delete ControlRecord<T>(window);
        SetWindowLongPtrA(window, 0, 0);
    }
    return false;
}

/// Sends the notification `code` to the control's parent as WM_COMMAND.
void NotifyParent(HWND control, UINT code) noexcept;

/// Asks the parent for the control's colours (`message` a WM_CTLCOLOR* kind) and sets them on
/// the context; returns the background brush (the system's default when the parent gives none).
HBRUSH ControlColours(HWND control, HDC dc, UINT message) noexcept;

/// The font a control draws with: the one WM_SETFONT gave it, else the GUI font.
HFONT ControlFont(HFONT set) noexcept;

/// The mnemonic of a text: the lower-case character after a single "&", 0 when there is none.
char MnemonicOf(const std::string& text) noexcept;

/// Draws a one-pixel frame inside the rectangle.
void FrameBox(HDC dc, const RECT& rect, HBRUSH brush) noexcept;

/// Draws a sunken (or raised) two-pixel 3-D border inside the rectangle, as client edges are.
void DrawSunkenBorder(HDC dc, const RECT& rect, bool raised) noexcept;

/// Asks the calling thread's modal idle hook for `window`'s modal loop; false when there is none
/// or it has nothing.
bool RunModalIdle(HWND window) noexcept;

} // namespace ui
