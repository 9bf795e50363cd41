// The preview window's input: the key table and its dispatch.

#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "platform/user/Input.h"
#include "platform/user/ShellLink.h"
#include "platform/user/Window.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewValueSteps.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "system/base/StrHelpers.h"
#include "system/files/CDirItor.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using InputKeyRow = LPreviewKeyRow;
using InputKeyAction = LPreviewKeyAction;

constexpr unsigned kInputShift = kPreviewKeyShift;
constexpr unsigned kInputCtrl = kPreviewKeyCtrl;
constexpr unsigned kInputAlt = kPreviewKeyAlt;
constexpr unsigned kInputAll = kInputShift | kInputCtrl | kInputAlt;

// The modifier names of the key rows.
constexpr unsigned None = 0;
constexpr unsigned Shift = kInputShift;
constexpr unsigned Ctrl = kInputCtrl;
constexpr unsigned Alt = kInputAlt;
constexpr unsigned All = kInputAll;

// The key table, from the table of commands and keys: the first row of a key whose modifier
// test holds decides; a key without one is passed on.
constexpr InputKeyRow kInputKeyTable[] = {
#define VP_PREVIEW_KEY(key, mask, value, action, argument, height)                                 \
    {key, mask, value, InputKeyAction::action, argument, height},
#include "resources/SuperPreviewCommands.def"
#undef VP_PREVIEW_KEY
};

// The modifiers held by the keyboard state of the message being handled.
unsigned InputHeldModifiers() noexcept {
    unsigned modifiers = 0;
    // GetKeyState is negative while the key is down; its lowest bit, the toggle state, plays no
    // part in this test.
    if (GetKeyState(VK_SHIFT) < 0) {
        modifiers |= kInputShift;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        modifiers |= kInputCtrl;
    }
    if (GetKeyState(VK_MENU) < 0) {
        modifiers |= kInputAlt;
    }
    return modifiers;
}

// The reset and the step of each value a key steps.
struct InputSteppedKey {
    InputKeyAction reset;
    InputKeyAction step;
    // Both functions take the record as const and return a changed one, so nothing is altered
    // until the caller pushes the result.
    LSuperPreviewPars (*resetValue)(const LSuperPreviewPars&);
    LSuperPreviewPars (*stepValue)(const LSuperPreviewPars&, float);
};
// RunKeyCommand lists the same actions as case labels. A new pair needs a row here and both labels
// there; with the labels alone the lookup would fall back to the first row, the fog.
constexpr InputSteppedKey kInputSteppedKeys[] = {
    {InputKeyAction::ResetFog, InputKeyAction::StepFog, &ResetFog, &StepFog},
    {InputKeyAction::ResetGraphics, InputKeyAction::StepGraphics, &ResetGraphics, &StepGraphics},
    {InputKeyAction::ResetLineWidth, InputKeyAction::StepLineWidth, &ResetLineWidth,
     &StepLineWidth},
    {InputKeyAction::ResetCloudMix, InputKeyAction::StepCloudMix, &ResetCloudMix, &StepCloudMix},
};

// The row of kInputSteppedKeys whose reset or step `action` is.
const InputSteppedKey& InputSteppedKeyOf(InputKeyAction action) noexcept {
    for (const InputSteppedKey& key : kInputSteppedKeys) {
        if (key.reset == action || key.step == action) {
            return key;
        }
    }
    // Only there to return a reference on every path: RunKeyCommand asks for actions that stand in
    // the table.
    return kInputSteppedKeys[0];
}

} // namespace

// The mask picks the modifiers that are tested, and the value says which of those must be held.
// Mask All with value Ctrl matches Ctrl alone and not Ctrl+Shift; mask Ctrl with value Ctrl
// matches both. A value with a bit outside its mask could never match. The pointer returned points
// into the constant table and stays valid.
const LPreviewKeyRow* FindPreviewKeyRow(UINT key, unsigned modifiers) noexcept {
    for (const InputKeyRow& row : kInputKeyTable) {
        if (row.key == key && (modifiers & row.mask) == row.value) {
            return &row;
        }
    }
    return nullptr;
}

// The repeat count is not used: each message of a held key runs the command once more.
bool LSuperPreview::OnKeyCommand(UINT key, UINT, UINT) {
    return RunKeyCommand(key, InputHeldModifiers());
}

bool LSuperPreview::OnSysKeyCommand(UINT key, UINT repeat, UINT flags) {
    // Alt+Enter switches either way; every other system key keeps its own meaning.
    if (key == VK_RETURN) {
        static_cast<void>(ToggleFullScreen());
        return true;
    }
    // With Alt held the key arrives as a system key. It is sent through the table like an ordinary
    // one, with Alt among its modifiers, so that combinations with Alt can be found there.
    if (key == 'I') {
        return OnKeyCommand(key, repeat, flags);
    }
    return false;
}

// Returns true when the key was used and false when it is to be passed on. Several actions refuse
// depending on the state, so a key can have a row and still be passed on.
bool LSuperPreview::RunKeyCommand(UINT key, unsigned modifiers) {
    const InputKeyRow* row = FindPreviewKeyRow(key, modifiers);
    if (row == nullptr) {
        return false;
    }
    const int entries = m_player.GetPlayListCount();
    switch (row->action) {
    case InputKeyAction::None:
        return false;
    case InputKeyAction::FullScreenOff:
        // Outside full screen the key is passed on, so this action can leave full screen but not
        // enter it.
        if (!m_display.IsFullScreen()) {
            return false;
        }
        static_cast<void>(ToggleFullScreen());
        return true;
    case InputKeyAction::TogglePlayPause:
        TogglePlayPause();
        return true;
    case InputKeyAction::FirstFile:
    case InputKeyAction::LastFile:
        // This pair and OpenFirst/OpenLast make the same call and differ only in the limit: with a
        // single file in the list this pair passes the key on, while the other opens that file.
        if (entries < 2) {
            return false;
        }
        // Index 0 asks for the first file and -1 for the last.
        static_cast<void>(
            m_player.OpenFileAt(row->action == InputKeyAction::FirstFile ? 0 : -1, false, true));
        return true;
    case InputKeyAction::PreviousFile:
    case InputKeyAction::NextFile:
        if (entries < 2) {
            return false;
        }
        static_cast<void>(m_player.StepFile(row->action == InputKeyAction::NextFile, false));
        return true;
    case InputKeyAction::OpenFirst:
    case InputKeyAction::OpenLast:
        if (entries < 1) {
            return false;
        }
        static_cast<void>(
            m_player.OpenFileAt(row->action == InputKeyAction::OpenFirst ? 0 : -1, false, true));
        return true;
    case InputKeyAction::Step:
        // The argument is a set of flags. Only the jumps to the start and near the end need a file
        // in the list; other steps are handed to the player even when it is empty.
        if ((row->argument & (kPlaybackStepToStart | kPlaybackStepNearEnd)) != 0 && entries < 1) {
            return false;
        }
        static_cast<void>(m_player.Step(row->argument));
        return true;
    case InputKeyAction::OpenFiles:
        static_cast<void>(m_player.OpenFileDialog((modifiers & kPreviewKeyCtrl) != 0));
        return true;
    case InputKeyAction::OpenFilesReplace:
        static_cast<void>(m_player.OpenFileDialog(false));
        return true;
    case InputKeyAction::CloseAll:
        m_player.CloseAllFiles();
        return true;
    case InputKeyAction::CloseCurrent:
        m_player.CloseCurrentFile();
        return true;
    case InputKeyAction::ScreenshotSeries:
        // The shots show the picture without the notice of the ones before.
        m_clock.EndNotice();
        // The notice is fetched and shown only after the series is saved, then the redraw brings
        // it onto the window.
        static_cast<void>(m_screenshots.SaveScreenshotSeries(row->argument != 0));
        m_clock.ShowNotice(m_screenshots.SeriesNotice());
        RedrawNow();
        return true;
    case InputKeyAction::ToggleDiagnostics:
        m_player.Playback().ShowInfo(
            LPreviewStreamInfo::Diagnostics,
            !m_player.Playback().IsInfoShown(LPreviewStreamInfo::Diagnostics));
        RedrawNow();
        return true;
    case InputKeyAction::HideWindow:
        // The plug-in's "Super Preview" shortcut, which the host runs in its own windows only:
        // here the window it would hide has the keys.
        if ((GetStyle() & WS_CHILD) != 0) {
            // A child window is not closed by this key, which then goes on to whoever else wants
            // it.
            return false;
        }
        OnClose();
        return true;
    case InputKeyAction::GlInfoRecreate:
        // The level is raised from 0 to 1 before the window is recreated; a level of 1 or 2 is
        // kept.
        if (m_clock.GetGlInfoLevel() == 0) {
            m_clock.SetGlInfoLevel(1);
        }
        static_cast<void>(RecreateWindowKeepMode());
        return true;
    case InputKeyAction::GlInfoStep:
        // The level goes round 0, 1, 2 and back to 0, since (2 + 1) % 3 is 0.
        m_clock.SetGlInfoLevel((m_clock.GetGlInfoLevel() + 1) % 3);
        RedrawNow();
        return true;
    case InputKeyAction::ContextMenu:
        ShowContextMenu();
        return true;
    case InputKeyAction::CycleFrameStyle:
        if (m_display.GetChildParent() != nullptr) {
            return false;
        }
        CycleFrameStyle();
        return true;
    case InputKeyAction::ToggleMute:
        ToggleMute();
        return true;
    case InputKeyAction::ParameterWindow:
        static_cast<void>(OpenParameterWindow());
        return true;
    case InputKeyAction::ResetParameters:
        // Alt turns the first argument to false; the menu command passes true, as the key does
        // without Alt.
        ResetParameters((modifiers & kPreviewKeyAlt) == 0, 0x1);
        return true;
    case InputKeyAction::TopMost:
        // The one action whose own result decides whether the key counts as used.
        return ToggleTopMost();
    case InputKeyAction::AudioFormatLine:
        SetInfoSelect(!m_player.Playback().IsInfoShown(LPreviewStreamInfo::AudioFormat));
        return true;
    case InputKeyAction::FullScreenAt:
        static_cast<void>(OpenFullScreenAt(m_display.GetParent(), row->argument, row->height));
        return true;
    case InputKeyAction::PlaybackControl:
        static_cast<void>(ShowPlaybackControl());
        return true;
    case InputKeyAction::InfoFlags:
        ToggleInfoFlags(modifiers);
        return true;
    case InputKeyAction::Copy:
        CopyToClipboard();
        return true;
    case InputKeyAction::Cut:
        CutToClipboard();
        return true;
    case InputKeyAction::Paste:
        PasteBackground();
        return true;
    case InputKeyAction::ResetFog:
    case InputKeyAction::ResetGraphics:
    case InputKeyAction::ResetLineWidth:
    case InputKeyAction::ResetCloudMix:
        // The result is pushed to the values directly, without the fallback to the window's own
        // record that SendViewRecord has for edits of the view.
        InputSteppedKeyOf(row->action).resetValue(Pars()).PushToValues(kSuperPreviewAllGroups);
        return true;
    case InputKeyAction::StepFog:
    case InputKeyAction::StepGraphics:
    case InputKeyAction::StepLineWidth:
    case InputKeyAction::StepCloudMix: {
        // The row's argument is in hundredths: 10 gives a step of 0.1, and -0.1 with Shift.
        const float step = static_cast<float>(row->argument) / 100.0F *
                           ((modifiers & kPreviewKeyShift) != 0 ? -1.0F : 1.0F);
        InputSteppedKeyOf(row->action).stepValue(Pars(), step).PushToValues(kSuperPreviewAllGroups);
        return true;
    }
    case InputKeyAction::ClientSize:
        SetClientSize(row->argument, row->height);
        return true;
    }
    return false;
}

void LSuperPreview::ToggleInfoFlags(unsigned modifiers) {
    // Each modifier held toggles its own line, so Ctrl+Shift switches both the PC rate and the
    // timecode. Alt+Shift is an exception: it toggles the ZDV timecode alone, and Ctrl is then
    // ignored.
    m_clock.MarkEdit();
    const bool shift = (modifiers & kPreviewKeyShift) != 0;
    const bool ctrl = (modifiers & kPreviewKeyCtrl) != 0;
    const bool alt = (modifiers & kPreviewKeyAlt) != 0;
    if (alt && shift) {
        SetDisplayZdvTimecode(!m_clock.IsShown(LPreviewOverlayItem::ZdvTimecode));
    } else {
        if (alt) {
            SetDisplayLaserFps(!m_clock.IsShown(LPreviewOverlayItem::LaserFps));
        }
        if (ctrl) {
            SetDisplayPcFps(!m_clock.IsShown(LPreviewOverlayItem::PcFps));
        }
        if (shift) {
            SetDisplayTimecode(!m_player.Playback().IsInfoShown(LPreviewStreamInfo::Timecode));
        }
    }
    // With a modifier held the infos are switched on or stay on, whichever way the line itself was
    // toggled; only the plain key can switch them off.
    SetDisplayInfos(shift || ctrl || alt ? true : !m_clock.IsShown(LPreviewOverlayItem::Infos));
}

// --- Wheel ---

namespace {

// One coordinate zoomed by `notches`: additive below kPreviewZoomFineBelow, else by 1.1 per
// notch; kept at kPreviewShortestLength or more with its sign.
float ZoomInputCoordinate(float x, float notches) {
    constexpr float kFloor = kPreviewShortestLength;
    const float original = x;
    // Close to zero a factor would hardly move the value, so a fixed step per notch is added
    // there.
    if (std::fabs(x) < kPreviewZoomFineBelow) {
        x += notches * kPreviewZoomFineStep;
    } else {
        // Two notches up give 1.1 x 1.1 = 1.21, one notch down about 0.909; fractions of a notch
        // work the same way.
        const float factor = std::pow(1.1F, notches);
        // A negative value is divided, so that a positive turn raises it towards zero just as the
        // additive branch does: -2.2 becomes -2.0 with one notch up.
        x = x >= 0.0F ? x * factor : x / factor;
    }
    // A value that came too near zero or crossed it is set to the floor with its old sign. Zooming
    // thus cannot flip the picture or bring a coordinate to zero; a start value of 0 counts as
    // positive.
    if (std::fabs(x) < kFloor || (original >= 0.0F) != (x >= 0.0F)) {
        x = original < 0.0F ? -kFloor : kFloor;
    }
    return x;
}

} // namespace

void ZoomPreviewSizePair(float& x, float& y, float notches) noexcept {
    // The longer side is zoomed and the shorter follows by their ratio, sign included: for x = 2
    // and y = -1 the ratio is -0.5, so an x of 2.2 gives a y of -1.1. Here x cannot be 0, because
    // its magnitude exceeds that of y.
    if (std::fabs(y) < std::fabs(x)) {
        const float ratio = y / x;
        x = ZoomInputCoordinate(x, notches);
        y = x * ratio;
    } else if (std::fabs(y) >= kPreviewShortestLength) {
        // Also taken for sides of equal length. The test against the shortest length keeps the
        // divisor y away from zero.
        const float ratio = x / y;
        y = ZoomInputCoordinate(y, notches);
        x = y * ratio;
    } else {
        // Both sides are too short for a meaningful ratio, so they restart as a square from x, and
        // the old y is dropped.
        x = y = x + notches * kPreviewZoomFineStep;
    }
}

// For changes by wheel and drag, which are marked as edits. The double-click resets call
// SendViewRecord directly and so set no mark.
void LSuperPreview::CommitViewEdit(const LSuperPreviewPars& work) {
    m_clock.MarkEdit();
    SendViewRecord(work);
}

void LSuperPreview::SendViewRecord(const LSuperPreviewPars& work) {
    // When the parameters are attached and the globals exist, the record goes to the shared values
    // and Pars() is not written here. Otherwise it goes straight into the window's own record, so
    // that the view can still be changed.
    if (m_parameters.IsAttached() && LSuperPreviewParsGlobals::Exists()) {
        work.PushToValues(kSuperPreviewAllGroups);
    } else {
        Pars().Assign(work, kSuperPreviewAllGroups);
    }
    RedrawNow();
}

bool LSuperPreview::OnWheelCommand(UINT, short delta, int x, int y) {
    // The wheel's position comes in screen coordinates and is converted before the test. Outside
    // the client area, whose right and bottom edges do not belong to it, the wheel is left to
    // others.
    POINT point{x, y};
    RECT client{};
    if (m_hWnd == nullptr || ::ScreenToClient(m_hWnd, &point) == FALSE ||
        ::GetClientRect(m_hWnd, &client) == FALSE || point.x < client.left ||
        point.x >= client.right || point.y < client.top || point.y >= client.bottom) {
        return false;
    }
    const unsigned modifiers = InputHeldModifiers();
    // A delta of 120 is one notch; a finer wheel may send 30, which makes 0.25. Shift and Ctrl
    // each reduce this to a tenth, together to a hundredth.
    float notches = static_cast<float>(delta) / 120.0F;
    if ((modifiers & kPreviewKeyShift) != 0) {
        notches *= 0.1F;
    }
    if ((modifiers & kPreviewKeyCtrl) != 0) {
        notches *= 0.1F;
    }
    // The change is worked out on a separate record filled from the current one, then committed as
    // a whole with a single redraw.
    LSuperPreviewPars work;
    work.Assign(Pars(), kSuperPreviewAllGroups);
    ZoomPreviewSizePair(work.o_graphics_size_x, work.o_graphics_size_y, notches);
    if ((modifiers & kPreviewKeyAlt) != 0) {
        for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
            // Every background is zoomed by its own proportions, so different shapes stay as they
            // are.
            ZoomPreviewSizePair(*work.bgSizeX[n], *work.bgSizeY[n], notches);
        }
    }
    CommitViewEdit(work);
    return true;
}

// --- The cursor ---

bool LSuperPreview::IsPointerOverFocusedWindow() const {
    return m_pointer.IsOverFocusedWindow(m_hWnd, m_display.IsFullScreen());
}

void LSuperPreview::ShowCursorForAWhile() {
    m_pointer.ShowForAWhile(m_clock.Now());
    // The timer is started only with the pointer over the focused window, the one case in which
    // AutoHideCursor hides the cursor instead of showing it.
    if (!m_clock.IsTimerRunning() && IsPointerOverFocusedWindow()) {
        StartTimer();
    }
}

void LSuperPreview::AutoHideCursor() {
    if (!IsPointerOverFocusedWindow()) {
        ShowCursorForAWhile();
    } else {
        m_pointer.HideWhenDue(m_clock.Now());
    }
}

void LSuperPreview::TrackCursor(CPoint point) {
    // m_pointer only decides what is to happen to the cursor; the window carries it out, because
    // that may take the frame timer.
    switch (m_pointer.TrackMove(point, m_clock.Now())) {
    case LPreviewCursorStep::None:
        break;
    case LPreviewCursorStep::ShowForAWhile:
        ShowCursorForAWhile();
        break;
    case LPreviewCursorStep::AutoHide:
        AutoHideCursor();
        break;
    }
}

// --- Mouse ---

void LSuperPreview::ButtonDown(int button, CPoint point) {
    // The capture keeps the moves of a drag coming after the pointer has left the window. The
    // question is put before Press records the button.
    if (m_pointer.PressTakesCapture(button) && m_hWnd != nullptr) {
        ::SetCapture(m_hWnd);
    }
    m_pointer.Press(button, point, GetMessageTime());
}

void LSuperPreview::ButtonUp(int button) {
    // The capture may have passed to another window since the press, and releasing it then would
    // take it away from that window.
    if (m_pointer.ReleaseEndsCapture(button) && ::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
    }
    // A release whose press the window never saw (it went down elsewhere) opens nothing.
    const bool pressed = m_pointer.Release(button);
    // The right button acts on its release: after a drag, which paused the stream, playback goes
    // on; without one the menu opens.
    if (button == kPreviewButtonRight && pressed) {
        if (m_pointer.IsDragStarted()) {
            Play(); // the end of a scrub
        } else {
            ShowContextMenu();
        }
    }
}

void LSuperPreview::OnLButtonDown(UINT flags, CPoint point) {
    ButtonDown(kPreviewButtonLeft, point);
    CWnd::OnLButtonDown(flags, point);
}

void LSuperPreview::OnMButtonDown(UINT flags, CPoint point) {
    ButtonDown(kPreviewButtonMiddle, point);
    CWnd::OnMButtonDown(flags, point);
}

void LSuperPreview::OnRButtonDown(UINT flags, CPoint point) {
    ButtonDown(kPreviewButtonRight, point);
    CWnd::OnRButtonDown(flags, point);
}

void LSuperPreview::OnLButtonUp(UINT flags, CPoint point) {
    ButtonUp(kPreviewButtonLeft);
    CWnd::OnLButtonUp(flags, point);
}

void LSuperPreview::OnMButtonUp(UINT flags, CPoint point) {
    ButtonUp(kPreviewButtonMiddle);
    CWnd::OnMButtonUp(flags, point);
}

void LSuperPreview::OnRButtonUp(UINT flags, CPoint point) {
    ButtonUp(kPreviewButtonRight);
    CWnd::OnRButtonUp(flags, point);
}

void LSuperPreview::OnLButtonDblClk(UINT flags, CPoint point) {
    // The picture's size and position back to the reference, with Alt every background's too.
    const LSuperPreviewPars reference = SuperPreviewReference();
    LSuperPreviewPars work;
    // Starting from the current values confines the reset to the fields assigned below; everything
    // else is sent back unchanged.
    work.Assign(Pars(), kSuperPreviewAllGroups);
    work.o_graphics_size_x = reference.o_graphics_size_x;
    work.o_graphics_size_y = reference.o_graphics_size_y;
    work.o_graphics_pos_x = reference.o_graphics_pos_x;
    work.o_graphics_pos_y = reference.o_graphics_pos_y;
    if ((InputHeldModifiers() & kPreviewKeyAlt) != 0) {
        for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
            *work.bgSizeX[n] = *reference.bgSizeX[n];
            *work.bgSizeY[n] = *reference.bgSizeY[n];
            *work.bgPosX[n] = *reference.bgPosX[n];
            *work.bgPosY[n] = *reference.bgPosY[n];
        }
    }
    SendViewRecord(work);
    // Windows sends the second press of a quick pair as a double-click instead of a button-down.
    // It is recorded as a press here, so that a drag can begin with it.
    ButtonDown(kPreviewButtonLeft, point);
    CWnd::OnLButtonDblClk(flags, point);
}

void LSuperPreview::OnMButtonDblClk(UINT flags, CPoint point) {
    // The scanner position back to the reference.
    const LSuperPreviewPars reference = SuperPreviewReference();
    LSuperPreviewPars work;
    work.Assign(Pars(), kSuperPreviewAllGroups);
    // Only the scanner's two coordinates are replaced; the size and position of the picture stay
    // as they are.
    work.o_scanner_pos_x = reference.o_scanner_pos_x;
    work.o_scanner_pos_y = reference.o_scanner_pos_y;
    SendViewRecord(work);
    ButtonDown(kPreviewButtonMiddle, point);
    CWnd::OnMButtonDblClk(flags, point);
}

void LSuperPreview::OnRButtonDblClk(UINT flags, CPoint point) {
    // Without this the release after a double-click would count as one without a press, and the
    // second of two quick right clicks would open no menu.
    ButtonDown(kPreviewButtonRight, point);
    CWnd::OnRButtonDblClk(flags, point);
}

void LSuperPreview::OnMouseMove(UINT flags, CPoint point) {
    // Comes before the early return below, so that the cursor is tracked on moves without a drag
    // as well.
    TrackCursor(point);
    m_pointer.KeepHeld(flags);
    POINT step{};
    // Without a held button, or while DragTo yields no step, the move changes nothing and only
    // goes to the base class.
    if (m_pointer.GetPressedButtons() == 0 || !m_pointer.DragTo(point, GetMessageTime(), step)) {
        CWnd::OnMouseMove(flags, point);
        return;
    }
    const int dx = step.x;
    const int dy = step.y;
    const int buttons = m_pointer.GetPressedButtons();
    // Shift and Ctrl each slow the drag to a tenth, together to a hundredth. This applies to the
    // left and middle buttons; scrubbing uses the unscaled dx.
    float factor = 1.0F;
    if ((flags & MK_SHIFT) != 0) {
        factor *= 0.1F;
    }
    if ((flags & MK_CONTROL) != 0) {
        factor *= 0.1F;
    }
    const float fx = factor * static_cast<float>(dx);
    const float fy = factor * static_cast<float>(dy);
    RECT client{};
    static_cast<void>(::GetClientRect(m_hWnd, &client));
    const float width = static_cast<float>(client.right - client.left);
    const float height = static_cast<float>(client.bottom - client.top);
    LSuperPreviewPars work;
    work.Assign(Pars(), kSuperPreviewAllGroups);
    if ((buttons & (kPreviewButtonLeft | kPreviewButtonMiddle)) != 0) {
        // One client width spans two view units; a client without area moves nothing.
        if (width > 0.0F && height > 0.0F) {
            // With left and middle held together the left one wins, and the scanner stays where it
            // is.
            if ((buttons & kPreviewButtonLeft) != 0) {
                // In a client 800 pixels wide a drag of 40 pixels moves the picture by 40 x 2 /
                // 800 = 0.1, or by 0.01 with Shift.
                work.o_graphics_pos_x += fx * 2.0F / width;
                // Subtracted because client coordinates grow downwards while the view's grow
                // upwards.
                work.o_graphics_pos_y -= fy * 2.0F / height;
                if ((InputHeldModifiers() & kPreviewKeyAlt) != 0) {
                    for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
                        float ux = 0.0F;
                        float uy = 0.0F;
                        // The shift of a background is worked out by m_textures and not from the
                        // client size; one for which it returns false stays in place.
                        if (m_textures.GetBackgroundDragScale(n, fx, fy, ux, uy)) {
                            *work.bgPosX[n] += ux;
                            *work.bgPosY[n] -= uy;
                        }
                    }
                }
            } else {
                work.o_scanner_pos_x += 2.0F * fx / width;
                work.o_scanner_pos_y -= 2.0F * fy / height;
            }
            CommitViewEdit(work);
        } else {
            // The drag still counts as an edit, though no values are sent and nothing is redrawn.
            m_clock.MarkEdit();
        }
    } else if ((buttons & kPreviewButtonRight) != 0) {
        // Scrubbing: 10 ms of stream time a pixel, not held to the stream's range.
        Pause();
        // A step of -25 pixels asks for 250 ms back. The widening to 64 bits comes before the
        // product, so that it cannot overflow an int.
        static_cast<void>(
            m_player.Seek(static_cast<int64_t>(dx) * kPreviewScrubPerPixel, false, false, false));
    }
    CWnd::OnMouseMove(flags, point);
}

// --- Focus and the frame ---

void LSuperPreview::OnSetFocus(CWnd* old) {
    CWnd::OnSetFocus(old);
    // The focus is reported in full screen only, and the flag remembers that it was, so that the
    // loss is reported exactly when a report went out before.
    if (m_display.IsFullScreen() && m_callback != nullptr) {
        m_focusAnnounced = true;
        m_callback->OnControlFocused(true);
    }
    AutoHideCursor();
}

void LSuperPreview::OnKillFocus(CWnd* next) {
    CWnd::OnKillFocus(next);
    // The cursor is shown again when the focus goes, so that it does not stay hidden while another
    // window is in use.
    ShowCursorForAWhile();
    // The flag is tested and not the full-screen mode, which may have ended since the report. It
    // is cleared before the call, so that a further loss of focus during the call reports nothing
    // twice.
    if (m_focusAnnounced) {
        m_focusAnnounced = false;
        if (m_callback != nullptr) {
            m_callback->OnControlLostFocus(true);
        }
    }
}

LRESULT LSuperPreview::OnNcHitTest(CPoint point) {
    const LRESULT hit = CWnd::OnNcHitTest(point);
    const DWORD style = GetStyle();
    // WS_CAPTION consists of two style bits, one of them the plain border, so the whole mask is
    // compared. A top-level window without a title bar can then be moved by its top edge, which in
    // return no longer resizes it.
    if (hit == HTTOP && (style & WS_CHILD) == 0 && (style & WS_CAPTION) != WS_CAPTION) {
        return HTCAPTION;
    }
    return hit;
}
