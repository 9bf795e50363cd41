#include "host/RenderProgressWindow.h"

#include "host/HostSession.h"
#include "platform/classlib/Wnd.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Action.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/user/Accelerators.h"
#include "platform/user/BesideWindows.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace host {
namespace {

using namespace render_progress;

// The frame the render is at, the frames it makes, the renderer's step, and "Cancel".
constexpr DialogItemResource kProgressItems[] = {
    {"STATIC", "Starting the render", kFrameText, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 7, 7, 226,
     8},
    {"STATIC", "", kFramesText, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 7, 19, 226, 8},
    {"STATIC", "", kStepText, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 7, 31, 226, 8},
    {"BUTTON", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 95, 46, 50, 14},
};
// Over the main window it belongs to, stacked as the program's other windows are: the Super
// Preview's windows stay live during the render, and one the user works in, or a box of theirs
// that waits for an answer, comes above it (a topmost window would cover them). The render's own
// boxes and dialogs go over it (AnswerableOwner).
constexpr DialogResource kProgressTemplate = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                  DS_SETFONT | DS_CENTER,
                                              0,
                                              0,
                                              0,
                                              240,
                                              66,
                                              "",
                                              nullptr,
                                              8,
                                              "MS Sans Serif",
                                              kProgressItems,
                                              static_cast<int>(std::size(kProgressItems))};

// Widens the window to its caption, which names the frames of the render and must show whole:
// the texts grow with it, the button stays in the middle, and the window keeps its centre.
void WidenToCaption(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const int grow = CaptionClientWidth(window) - (client.right - client.left);
    if (grow <= 0) {
        return;
    }
    for (const int id : {kFrameText, kFramesText, kStepText, IDCANCEL}) {
        HWND control = GetDlgItem(window, id);
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        const bool text = id != IDCANCEL;
        MoveWindow(control, rect.left + (text ? 0 : grow / 2), rect.top,
                   rect.right - rect.left + (text ? grow : 0), rect.bottom - rect.top, FALSE);
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left + grow;
    const int left = std::clamp(static_cast<int>(frame.left) - grow / 2, 0,
                                std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
    SetWindowPos(window, nullptr, left, frame.top, width, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The timer that brings the minimised window back, and how long after the minimise it runs.
constexpr UINT_PTR kRestoreTimer = 1;
constexpr UINT kRestoreAfterMs = 100;

// The plug-in's command that shows its Super Preview (and hides it when shown).
constexpr int kSuperPreviewAction = 40023;

// Whether `message` presses the shortcut the plug-in's table gives that command, with exactly
// its modifiers held.
bool IsSuperPreviewKey(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    const ActionTable* table =
        GetCOREInterface()->GetActionManager()->FindTable(kPluginActionTable);
    HACCEL shortcuts = table != nullptr ? table->GetHAccel() : nullptr;
    const int count = shortcuts != nullptr ? CopyAcceleratorTableA(shortcuts, nullptr, 0) : 0;
    if (count <= 0) {
        return false;
    }
    std::vector<ACCEL> entries(static_cast<size_t>(count));
    entries.resize(static_cast<size_t>(CopyAcceleratorTableA(shortcuts, entries.data(), count)));
    const auto held = [](int key) { return GetKeyState(key) < 0; };
    return std::any_of(entries.begin(), entries.end(), [&](const ACCEL& entry) {
        return entry.cmd == kSuperPreviewAction && (entry.fVirt & FVIRTKEY) != 0 &&
               entry.key == message.wParam && ((entry.fVirt & FSHIFT) != 0) == held(VK_SHIFT) &&
               ((entry.fVirt & FCONTROL) != 0) == held(VK_CONTROL) &&
               ((entry.fVirt & FALT) != 0) == held(VK_MENU);
    });
}

// The window's keys, in the class library's pre-translation of whichever loop takes them: the
// plug-in's shortcut of the Super Preview (the host's shortcuts are off during the render, and
// the main window's viewports and menus take no input, yet a Super Preview closed meanwhile can
// be brought back from here), then the dialog keys (Esc).
class DialogKeys final : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* message) override {
        if (m_hWnd == nullptr) {
            return FALSE;
        }
        if ((message->hwnd == m_hWnd || IsChild(m_hWnd, message->hwnd) != FALSE) &&
            IsSuperPreviewKey(*message)) {
            if (ActionItem* show = GetCOREInterface()->GetActionManager()->FindAction(
                    kPluginActionTable, kSuperPreviewAction)) {
                static_cast<void>(show->ExecuteAction());
            }
            return TRUE;
        }
        return IsDialogMessageA(m_hWnd, message) != FALSE ? TRUE : FALSE;
    }
};

} // namespace

void LeaveMenuAndCapture() {
    static_cast<void>(EndMenu());
    if (GetCapture() != nullptr) {
        ReleaseCapture();
    }
}

RenderProgressWindow::RenderProgressWindow(HWND owner, const std::string& frames) : owner(owner) {
    if (owner != nullptr) {
        char text[1024] = {};
        GetWindowTextA(owner, text, sizeof text);
        ownerTitle = text;
    }
    cameFrom = GetActiveWindow();
    window = CreateDialogIndirectParamA(nullptr, &kProgressTemplate, owner, &Procedure,
                                        reinterpret_cast<LPARAM>(this));
    if (window != nullptr) {
        SetWindowTextA(window, ("Rendering " + frames).c_str());
        WidenToCaption(window);
        SetDlgItemTextA(window, kFramesText, ("The render makes " + frames + ".").c_str());
        keys = std::make_unique<DialogKeys>();
        keys->Attach(window);
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        SetFocus(GetDlgItem(window, IDCANCEL));
    }
    if (owner != nullptr) {
        // EnableWindow answers whether the window was disabled before.
        ownerWasEnabled = EnableWindow(owner, FALSE) == FALSE;
        // The user may still activate it, to look at it: the keys typed then go nowhere (an Esc
        // meant for the main window cancels nothing here).
        if (window != nullptr) {
            SetActivatedWhileHeldBy(owner, window);
        }
    }
    // The plug-in's shortcuts (which switch its parameter sets, its interactive rendering, open
    // its windows) wait for the render too, wherever the focus is.
    DisableAccelerators();
    Pump();
}

RenderProgressWindow::~RenderProgressWindow() {
    EnableAccelerators();
    if (owner != nullptr) {
        SetActivatedWhileHeldBy(owner, nullptr);
        if (ownerWasEnabled) {
            EnableWindow(owner, TRUE);
        }
        SetWindowTextA(owner, ownerTitle.c_str());
    }
    // A window the user works in meanwhile (one opened from the Super Preview) keeps the focus.
    const bool active = window == nullptr || GetActiveWindow() == window;
    if (keys != nullptr) {
        keys->Detach();
    }
    if (window != nullptr) {
        DestroyWindow(window);
    }
    // The focus goes back to the window the user came to this one from (a dialog of the Super
    // Preview's still waiting for its answer), when it still takes input; else to the owner.
    HWND back = cameFrom != nullptr && cameFrom != window && IsWindow(cameFrom) != FALSE &&
                        IsWindowVisible(cameFrom) != FALSE && IsWindowEnabled(cameFrom) != FALSE
                    ? cameFrom
                    : owner;
    if (back != nullptr && active) {
        SetForegroundWindow(back);
    } else if (owner != nullptr && GetActiveWindow() == owner && GetFocus() == nullptr) {
        // Activated while it took no input: its keys come back.
        SetFocus(owner);
    }
    FlushWindowSurfaces();
}

void RenderProgressWindow::FrameStarts(int64_t index, int64_t count, int frame) {
    framesStarted = index + 1;
    lastFrameStarted = frame;
    char progress[96];
    std::snprintf(progress, sizeof progress, "Rendering frame %d (%lld of %lld)", frame,
                  static_cast<long long>(index + 1), static_cast<long long>(count));
    if (window != nullptr && !cancelled) {
        SetDlgItemTextA(window, kFrameText, progress);
        SetDlgItemTextA(window, kStepText, "");
    }
    if (owner != nullptr) {
        SetWindowTextA(owner, (std::string(progress) + " - " + ownerTitle).c_str());
    }
    Pump();
}

void RenderProgressWindow::FrameDone() {
    framesDone = framesStarted;
    lastFrameDone = lastFrameStarted;
}

void RenderProgressWindow::StepNamed(const std::string& step) {
    if (window != nullptr && !cancelled) {
        SetDlgItemTextA(window, kStepText, step.c_str());
    }
}

std::chrono::steady_clock::duration RenderProgressWindow::TimeHeld() {
    const std::chrono::steady_clock::time_point since = heldSince;
    return held + (since != std::chrono::steady_clock::time_point()
                       ? std::chrono::steady_clock::now() - since
                       : std::chrono::steady_clock::duration());
}

bool RenderProgressWindow::StopAsked() {
    Pump();
    return cancelled;
}

void RenderProgressWindow::Pump() {
    if (ui::BesideWindows::Pause()) {
        return;
    }
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        if (message.message == WM_QUIT) {
            // The program ends: the render stops first, and the loop that ends it hears it too.
            PostQuitMessage(static_cast<int>(message.wParam));
            cancelled = true;
            // The render holds the thread until its next step: what was drawn goes to the
            // screen now (a pass that runs dry shows it itself).
            FlushWindowSurfaces();
            return;
        }
        if (owner != nullptr && message.hwnd == owner && message.message == WM_CLOSE) {
            // Closing the main window cancels the render first; the host closes it after.
            ownerClosed = true;
            Cancel();
            continue;
        }
        if (keys != nullptr && keys->PreTranslateMessage(&message) != FALSE) {
            continue;
        }
        DispatchHostMessage(message);
    }
}

INT_PTR RenderProgressWindow::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<RenderProgressWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    if (message == WM_SIZE && wParam == SIZE_MINIMIZED) {
        // The window has no minimise box, yet a window manager minimises it on request, and the
        // main window with it (it belongs to that one): nothing of the program would be left on
        // the screen, nor a way to cancel. Both come back once the manager is done.
        SetTimer(dialog, kRestoreTimer, kRestoreAfterMs, nullptr);
        return FALSE;
    }
    if (message == WM_TIMER && wParam == kRestoreTimer) {
        KillTimer(dialog, kRestoreTimer);
        // The window first (a manager restores the owner and its other windows with it), then
        // the owner where it is still minimised, without taking the focus: the window the user
        // minimised has it back (Esc cancels), whichever window of the program the manager
        // restored last (the Super Preview).
        if (IsIconic(dialog) != FALSE) {
            ShowWindow(dialog, SW_RESTORE);
        }
        if (self->owner != nullptr && IsIconic(self->owner) != FALSE) {
            ShowWindow(self->owner, SW_SHOWNOACTIVATE);
        }
        SetForegroundWindow(dialog);
        return TRUE;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        // Where the user came from, for the focus to go back there when the window goes.
        if (const auto from = reinterpret_cast<HWND>(lParam); from != nullptr && from != dialog) {
            self->cameFrom = from;
        }
        return FALSE;
    }
    if (message == WM_ENABLE) {
        // A box or dialog of the render's over the window takes its input while it waits.
        if (wParam == FALSE) {
            LeaveMenuAndCapture();
        }
        self->held = self->TimeHeld();
        self->heldSince = wParam == FALSE ? std::chrono::steady_clock::now()
                                          : std::chrono::steady_clock::time_point();
        return FALSE;
    }
    if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL) {
        return FALSE;
    }
    self->Cancel();
    return TRUE;
}

void RenderProgressWindow::Cancel() {
    if (cancelled) {
        return;
    }
    cancelled = true;
    if (window != nullptr) {
        SetDlgItemTextA(window, kFrameText, "Cancelling: the render stops before its next frame");
        EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
    }
}

} // namespace host
