// The window's context menu and its commands: the menu adjusted to the window's state, the
// command routing (the ids from the table of commands and keys, SuperPreviewCommands.def), the
// overlay flags and the clipboard.

#include "dialogs/LFileDialog.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewModalScope.h"
#include "resources/SuperPreviewCommands.h"
#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/Dib.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr UINT kContextMenuId = 2195;

// With MF_BYCOMMAND the entry is looked up by its id in the submenus too, so it may be moved
// within the resource without a change here.
void CommandsCheck(HMENU menu, UINT id, bool on) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void CommandsGrey(HMENU menu, UINT id, bool grey) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

} // namespace

// Callers get a usable record either way: while the shared globals do not exist, a
// default-constructed one stands in for the reference.
LSuperPreviewPars SuperPreviewReference() {
    return LSuperPreviewParsGlobals::Exists() ? LSuperPreviewParsGlobals::Get().GetReference()
                                              : LSuperPreviewPars();
}

// --- The menu ---

void LSuperPreview::ShowContextMenu() {
    // The handle is kept in a local because the menu runs its own message loop, during which the
    // window may be destroyed. The IsWindow test after the menu needs this copy.
    const HWND window = GetHandleCopy();
    if (window == nullptr) {
        return;
    }
    POINT point{0, 0};
    GetCursorPos(&point);
    const HMENU resource =
        LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<WORD>(kContextMenuId)));
    if (resource == nullptr) {
        return;
    }
    // A menu loaded from a resource is a menu bar and cannot be tracked itself, so its first
    // submenu is shown. The submenu belongs to the resource and is freed with it.
    const HMENU popup = GetSubMenu(resource, 0);
    if (popup != nullptr && PrepareContextMenu(popup)) {
        LSuperPreviewModalScope scope(*this);
        // In full screen the window gives up the focus before the menu opens. That runs
        // OnKillFocus, which shows the cursor and reports the lost focus if it had been announced.
        if (m_display.IsFullScreen() && ::GetFocus() == window) {
            ::SetFocus(nullptr);
        }
        // Without TPM_RETURNCMD the choice comes back as a WM_COMMAND to the window, which MFC
        // routes to OnCmdMsg.
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, window,
                       nullptr);
        // The focus is taken back only when no window of this thread holds it, so one that took it
        // while the menu was open keeps it.
        if (::GetFocus() == nullptr && ::IsWindow(window)) {
            ::SetFocus(window);
        }
    }
    // A loaded menu that is attached to no window is not freed by the system, so this also runs
    // when the popup is missing or was not prepared.
    DestroyMenu(resource);
}

// Works on a menu loaded afresh for each opening, so deleted entries need not be put back. Check
// marks and greying follow the current state, and deletions come after them.
bool LSuperPreview::PrepareContextMenu(HMENU menu) {
    // Runs from the last entry to the first because a deletion moves the later entries down by
    // one. After entry 3 is deleted the old entry 4 stands at 3, but it has already been looked
    // at.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (std::string(text) == "Special") {
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
        }
    }
    CommandsCheck(menu, kSuperPreviewCmdFullScreen, m_display.IsFullScreen());
    CommandsCheck(menu, kSuperPreviewCmdAlwaysOnTop, IsTopMost());
    CommandsCheck(menu, kSuperPreviewCmdInfos, m_clock.IsShown(LPreviewOverlayItem::Infos));
    CommandsCheck(menu, kSuperPreviewCmdPcFps, m_clock.IsShown(LPreviewOverlayItem::PcFps));
    CommandsCheck(menu, kSuperPreviewCmdLaserFps, m_clock.IsShown(LPreviewOverlayItem::LaserFps));
    CommandsCheck(menu, kSuperPreviewCmdTimecode,
                  m_player.Playback().IsInfoShown(LPreviewStreamInfo::Timecode));
    CommandsCheck(menu, kSuperPreviewCmdZdvTimecode,
                  m_clock.IsShown(LPreviewOverlayItem::ZdvTimecode));
    // The check mark means that a stream is playing: it is off both for a paused stream and
    // without one.
    CommandsCheck(menu, kSuperPreviewCmdPlayPause,
                  m_player.Playback().IsOpen() && !m_player.Playback().IsPaused());
    CommandsCheck(menu, kSuperPreviewCmdMute, m_player.Playback().IsMuted());

    const bool noStream = !m_player.Playback().IsOpen();
    for (const UINT id :
         {kSuperPreviewCmdClose, kSuperPreviewCmdCloseAll, kSuperPreviewCmdPlayPause,
          kSuperPreviewCmdStop, kSuperPreviewCmdMute, kSuperPreviewCmdBeginning,
          kSuperPreviewCmdEnd, kSuperPreviewCmdForward, kSuperPreviewCmdBackward}) {
        CommandsGrey(menu, id, noStream);
    }
    // Stepping needs a second file to go to, so both entries are grey with a list of 0 or 1.
    // RunKeyCommand holds its file-stepping keys to the same limit.
    const bool single = m_player.GetPlayListCount() < 2;
    CommandsGrey(menu, kSuperPreviewCmdNextFile, single);
    CommandsGrey(menu, kSuperPreviewCmdPreviousFile, single);
    CommandsGrey(menu, kSuperPreviewCmdCut, !m_textures.HasBackgroundFile());

    // Only the menu entry goes. OnCmdMsg still handles the id when it comes from elsewhere.
    DeleteMenu(menu, kSuperPreviewCmdPlaybackControl, MF_BYCOMMAND);
    if (!m_deviceSelection) {
        DeleteMenu(menu, kSuperPreviewCmdSelectDevices, MF_BYCOMMAND);
    }
    if (m_live.Current().IsNull()) {
        DeleteMenu(menu, kSuperPreviewCmdClear, MF_BYCOMMAND);
    }
    DeleteMenu(menu, kSuperPreviewCmdManual, MF_BYCOMMAND);
    DeleteMenu(menu, kSuperPreviewCmdAbout, MF_BYCOMMAND);
    // Has to follow the last deletion, since a deletion can leave two separators side by side or
    // one at an end.
    RemoveExtraMenuSeparators(menu);
    return true;
}

// --- Command routing ---

BOOL LSuperPreview::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // The status callback is asked before everything else and for any code, so a command it
    // handles does not reach the switch below.
    LSuperPreviewStatusCallback* bar = m_player.Playback().StatusCallback();
    if (bar != nullptr && bar->HandleCommand(id, code, extra, handlerInfo)) {
        return TRUE;
    }
    // A handlerInfo means that MFC only asks who would handle the id, and a code other than 0 is a
    // UI update or a notification. Without this test such a query would carry out the command.
    if (handlerInfo != nullptr || code != 0) {
        return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
    }
    switch (id) {
    case kSuperPreviewCmdProperties:
        static_cast<void>(OpenParameterWindow());
        return TRUE;
    case kSuperPreviewCmdResetProperties:
        ResetParameters(true, 0x1);
        return TRUE;
    case kSuperPreviewCmdClose:
        m_player.CloseCurrentFile();
        return TRUE;
    case kSuperPreviewCmdFullScreen:
        static_cast<void>(ToggleFullScreen());
        return TRUE;
    case kSuperPreviewCmdCopy:
        CopyToClipboard();
        return TRUE;
    case kSuperPreviewCmdOpen:
        static_cast<void>(m_player.OpenFileDialog(false));
        return TRUE;
    case kSuperPreviewCmdCloseAll:
        m_player.CloseAllFiles();
        return TRUE;
    case kSuperPreviewCmdPlaybackControl:
        static_cast<void>(ShowPlaybackControl());
        return TRUE;
    case kSuperPreviewCmdInfos:
        SetDisplayInfos(!m_clock.IsShown(LPreviewOverlayItem::Infos));
        return TRUE;
    case kSuperPreviewCmdPlayPause:
        TogglePlayPause();
        return TRUE;
    case kSuperPreviewCmdPreviousFile:
        static_cast<void>(m_player.StepFile(false, false));
        return TRUE;
    case kSuperPreviewCmdNextFile:
        static_cast<void>(m_player.StepFile(true, false));
        return TRUE;
    // In full screen, Exit only leaves full screen; a further Exit hides the window, which is not
    // destroyed. A child window is not hidden. Outside full screen the command then goes on to
    // CWnd's routing, because the case ends with break.
    case kSuperPreviewCmdExit:
        if (m_display.IsFullScreen()) {
            static_cast<void>(ToggleFullScreen());
            return TRUE;
        }
        if (m_hWnd != nullptr && (GetStyle() & WS_CHILD) == 0) {
            m_owned.HideWithPreview();
            ShowWindow(SW_HIDE);
        }
        break;
    case kSuperPreviewCmdCaptionFrame:
        CycleFrameStyle();
        return TRUE;
    case kSuperPreviewCmdCut:
        CutToClipboard();
        return TRUE;
    case kSuperPreviewCmdPaste:
        PasteBackground();
        return TRUE;
    case kSuperPreviewCmdClear:
        m_live.ClearLivePicture();
        return TRUE;
    case kSuperPreviewCmdMute:
        static_cast<void>(m_player.SetMute(!m_player.Playback().IsMuted()));
        return TRUE;
    case kSuperPreviewCmdBeginning:
        static_cast<void>(m_player.Step(kPlaybackStepToStart));
        return TRUE;
    case kSuperPreviewCmdEnd:
        static_cast<void>(m_player.Step(kPlaybackStepNearEnd));
        return TRUE;
    case kSuperPreviewCmdForward:
        static_cast<void>(m_player.Step(kPlaybackStepForward | kPlaybackStepLong));
        return TRUE;
    case kSuperPreviewCmdBackward:
        static_cast<void>(m_player.Step(kPlaybackStepBackward | kPlaybackStepLong));
        return TRUE;
    case kSuperPreviewCmdStop:
        static_cast<void>(m_player.StopStream());
        return TRUE;
    case kSuperPreviewCmdPcFps:
        SetDisplayPcFps(!m_clock.IsShown(LPreviewOverlayItem::PcFps));
        return TRUE;
    case kSuperPreviewCmdLaserFps:
        SetDisplayLaserFps(!m_clock.IsShown(LPreviewOverlayItem::LaserFps));
        return TRUE;
    case kSuperPreviewCmdTimecode:
        SetDisplayTimecode(!m_player.Playback().IsInfoShown(LPreviewStreamInfo::Timecode));
        return TRUE;
    case kSuperPreviewCmdZdvTimecode:
        SetDisplayZdvTimecode(!m_clock.IsShown(LPreviewOverlayItem::ZdvTimecode));
        return TRUE;
    default:
        break;
    }
    return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

// --- Overlay flags ---

namespace {

// Redraws a window that exists, after an overlay flag changed.
void CommandsRedraw(LSuperPreview& window) {
    // An overlay flag may be set before the window is created: the setter has stored it by then,
    // and only the redraw is left out.
    if (window.GetSafeHwnd() != nullptr) {
        window.RedrawNow();
    }
}

} // namespace

void LSuperPreview::SetDisplayInfos(bool on) {
    m_clock.Show(LPreviewOverlayItem::Infos, on);
    CommandsRedraw(*this);
}

void LSuperPreview::SetDisplayTimecode(bool on) {
    // This flag and the audio format's are held by the playback, the other overlay flags by
    // m_clock. The menu's check marks read them from the same places, so a setter that wrote
    // elsewhere would leave its mark wrong.
    m_player.Playback().ShowInfo(LPreviewStreamInfo::Timecode, on);
    CommandsRedraw(*this);
}

void LSuperPreview::SetDisplayZdvTimecode(bool on) {
    m_clock.Show(LPreviewOverlayItem::ZdvTimecode, on);
    CommandsRedraw(*this);
}

void LSuperPreview::SetDisplayPcFps(bool on) {
    m_clock.Show(LPreviewOverlayItem::PcFps, on);
    CommandsRedraw(*this);
}

void LSuperPreview::SetDisplayLaserFps(bool on) {
    m_clock.Show(LPreviewOverlayItem::LaserFps, on);
    CommandsRedraw(*this);
}

void LSuperPreview::SetInfoSelect(bool on) {
    m_player.Playback().ShowInfo(LPreviewStreamInfo::AudioFormat, on);
    CommandsRedraw(*this);
}

// --- Clipboard ---

void LSuperPreview::CopyToClipboard() {
    if (m_hWnd == nullptr) {
        return;
    }
    const HBitmap picture = m_screenshots.ReadPixels(true);
    // When no picture could be read the clipboard keeps what it holds.
    if (picture.GetHeader() != nullptr) {
        static_cast<void>(picture.PutClipboardBitmap());
    }
}

void LSuperPreview::CutToClipboard() {
    // The copy is made before the background is cleared, so that the picture is read while the
    // background is still there.
    CopyToClipboard();
    static_cast<void>(ClearBackgroundImage(0));
}

void LSuperPreview::PasteBackground() {
    HBitmap bitmap;
    const CError error = GetClipboardBitmap(bitmap, nullptr, true, false);
    if (error.IsError() || bitmap.GetHeader() == nullptr) {
        return;
    }
    // The archive's first capacity, in 64 bits: a bitmap beyond the size limit is refused as an
    // unreadable clipboard is.
    const int64_t pixels = int64_t{bitmap.GetWidth()} * bitmap.GetHeight();
    // Four bytes a pixel and 1000 for the rest of the file: 1920 x 1080 gives 2,073,600 pixels and
    // a capacity of 8,295,400 bytes.
    const int64_t capacity = pixels * 4 + 1000;
    // The archive takes a 32-bit size, so the second test is what keeps the cast below from
    // cutting the capacity.
    if (pixels > kMaxBitmapPixels || capacity > std::numeric_limits<int32_t>::max()) {
        return;
    }
    LArchiveXString<XAString<char>> archive(static_cast<int32_t>(capacity));
    // The bitmap is turned into a BMP file in memory, which LoadBackgroundImage receives together
    // with a file name. The bytes are passed by address, so the string has to live until the call
    // returns.
    if (!bitmap.WriteBMP(archive)) {
        return;
    }
    const XAString<char> bytes = archive.GetString();
    static_cast<void>(LoadBackgroundImage("Clipboard.bmp", 0, &bytes));
}
