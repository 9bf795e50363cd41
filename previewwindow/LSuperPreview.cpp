/*
 * Runs an OpenGL preview window as a popup, as a child or full screen, and turns its messages into
 * rendered frames. The opening functions pick a style, parent and rectangle and end in
 * CreateGlWindow, which destroys the present window and builds a new one with its pixel format and
 * GL context. A frame runs through BeginFrame, AdvanceFrame and EndFrame, which decides about the
 * timer and calls Render; OnPaint then swaps the buffers. Playback, clock, display mode, textures
 * and side windows are member objects coordinated here. The GL context has to go before the device
 * context, an order OnDestroy keeps.
 */
#include "previewwindow/LSuperPreview.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "dialogs/LCvtParsDialogCallbackInterface.h"
#include "platform/classlib/Dlg.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/CSuperPreviewPlaybackDlg.h"
#include "previewwindow/LPerlinMsgBox.h"
#include "previewwindow/PreviewTolerances.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "stream/LLaserPreviewImage.h"
#include "system/base/FormatText.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The class style of every mode: vertical and horizontal redraw, double clicks.
constexpr UINT kSuperPreviewClassStyle = 11;
// The pixel format the window asks for.
constexpr DWORD kSuperPreviewFormatFlags =
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
// The window's icon, large and small.
constexpr UINT kSuperPreviewIconId = 2199;
// ChoosePixelFormat is retried this many more times while it returns 0.
constexpr int kSuperPreviewChooseRetries = 10;
// The first erase in the process redraws at once.
bool g_superPreviewFirstErase = true;

// The window's class style, extended style, style and parent.
struct SuperPreviewWindowShape {
    // RecreateWindow fills these from the live window, because CreateGlWindow destroys that window
    // before it makes the next one.
    UINT classStyle = kSuperPreviewClassStyle;
    DWORD exStyle = 0;
    DWORD style = 0;
    HWND parent = nullptr;
};

// Adapter for SearchPreviewPixelFormat: the device context travels as an untyped pointer, and the
// zero that DescribePixelFormat returns on failure becomes false.
bool DescribeSuperPreviewFormat(void* context, int format, PIXELFORMATDESCRIPTOR& out) {
    return DescribePixelFormat(static_cast<HDC>(context), format, sizeof(out), &out) != 0;
}

} // namespace

// --- Construction ---

LSuperPreview::LSuperPreview(bool deviceSelection) noexcept : m_deviceSelection(deviceSelection) {}

LSuperPreview::~LSuperPreview() {
    // The parameter window and the playback bar go first.
    m_owned.DropParameterWindow();
    // ShowPlaybackControl registers the bar as the playback's status callback, so the bar is
    // dropped before the playback is closed.
    m_owned.DropBar(m_player.Playback());
    if (m_player.Playback().IsOpen() || !m_player.Playback().PlayList().IsEmpty()) {
        m_player.ClosePlayback(false);
    }
    // Destroying the window runs OnDestroy, which frees the GL context and device context while
    // the members are still alive. Virtual calls made on this path, such as OnGlRelease, reach
    // this class's version, since any derived part is already gone.
    DestroyOrHide(true);
}

// Accepts null and a window object without a handle. IsWindowVisible also looks at the parents, so
// a child preview inside a hidden host counts as not visible.
bool IsWndVisible(const CWnd* window) {
    return window != nullptr && window->GetSafeHwnd() != nullptr &&
           IsWindowVisible(window->GetSafeHwnd()) != FALSE;
}

// --- Own virtual operations ---

bool LSuperPreview::ReservedHook() {
    return false;
}
// An override that returns true is one of the reasons EndFrame hands to PreviewKeepsRunning for
// keeping the timer going.
bool LSuperPreview::WantsAnimation() {
    return false;
}
// ReleaseGl calls this while the context still exists, so an override can free its own GL objects
// here.
void LSuperPreview::OnGlRelease() {}

// --- The shell's calls ---

void LSuperPreview::SetTitle(const char* title) {
    // A null title counts as empty; the caption then consists of the playback part alone, if a
    // stream is open.
    m_baseTitle = title != nullptr ? title : "";
    UpdateCaption();
}

void LSuperPreview::SetDialogManagerCallback(LCvtParsDialogCallbackInterface* callback) {
    // The old callback hears that the focus is lost before it is replaced, so an announced focus
    // does not stay open there. The flag is cleared before the call, which keeps a nested call
    // from announcing the loss twice.
    if (m_focusAnnounced && m_callback != callback) {
        m_focusAnnounced = false;
        if (m_callback != nullptr) {
            m_callback->OnControlLostFocus(true);
        }
    }
    m_callback = callback;
    if (m_owned.parameterWindow) {
        m_owned.parameterWindow->SetCallback(callback);
    }
}

// --- Parameter window ---

void LSuperPreview::ToggleParameterWindow() {
    if (m_owned.parameterWindow && IsWndVisible(m_owned.parameterWindow.Get())) {
        // Hides without dropping, so the same window comes back on the next toggle.
        CloseParameterWindow(false);
    } else {
        static_cast<void>(OpenParameterWindow());
    }
}

bool LSuperPreview::OpenParameterWindow() {
    // One whose window went with its owner is made again.
    if (m_owned.parameterWindow && m_owned.parameterWindow->GetSafeHwnd() != nullptr) {
        if (!m_display.IsFullScreen()) {
            m_owned.PlaceBesideWindowed(m_hWnd);
        }
        return m_owned.parameterWindow->BringToFront();
    }
    const HWND parent = m_display.GetParent();
    return ShowParameterWindow(parent != nullptr ? parent : GetDesktopWindow());
}

bool LSuperPreview::ShowParameterWindow(HWND parent) {
    // Creating the dialog can process messages that lead back here. The flag makes such a nested
    // call fail instead of building a second window.
    if (m_owned.buildingParameterWindow) {
        return false;
    }
    // A top-level window made over the desktop has no owner.
    const HWND owner = parent == GetDesktopWindow() ? nullptr : parent;
    // For a top-level window ::GetParent gives the owner, or null without one, which is why the
    // desktop was turned into null above. A window with a different owner is not reused but
    // dropped and made again.
    if (m_owned.parameterWindow && m_owned.parameterWindow->GetSafeHwnd() != nullptr &&
        ::GetParent(m_owned.parameterWindow->GetSafeHwnd()) == owner) {
        return m_owned.parameterWindow->BringToFront();
    }
    m_owned.DropParameterWindow();
    m_owned.buildingParameterWindow = true;
    XRef<LSuperPreviewParameterDlg> made =
        CreateSuperPreviewParameterDlg(CWnd::FromHandle(parent), this, m_callback);
    // Cleared before the result is tested, so that a failed creation does not block later
    // attempts.
    m_owned.buildingParameterWindow = false;
    m_owned.parameterWindow = made;
    if (!m_owned.parameterWindow) {
        return false;
    }
    SetPropertiesTitle(m_owned.parameterWindow.Get(), m_baseTitle.c_str());
    // Beside the preview and its playback bar, covering neither.
    m_owned.PlaceParameterWindow(m_hWnd, m_display.IsFullScreen());
    return true;
}

// Picks the owner in order: the handle in m_dialogOwner if it is still a window, the parameter
// window if it is the active one, else the preview. FromHandle may return a temporary object, so
// the result should be used at once and not stored.
CWnd* LSuperPreview::DialogOwner() {
    if (m_dialogOwner != nullptr && ::IsWindow(m_dialogOwner) != FALSE) {
        return CWnd::FromHandle(m_dialogOwner);
    }
    const HWND active = ::GetActiveWindow();
    if (m_owned.parameterWindow && active != nullptr &&
        active == m_owned.parameterWindow->GetSafeHwnd()) {
        return m_owned.parameterWindow.Get();
    }
    return this;
}

void LSuperPreview::CloseParameterWindow(bool drop) {
    if (!m_owned.parameterWindow) {
        return;
    }
    if (drop) {
        m_owned.DropParameterWindow();
    } else {
        m_owned.parameterWindow->Hide();
    }
}

// Without a rectangle, a window already open in windowed mode for this parent is just shown again.
// A given rectangle leads to a new window in any case.
bool LSuperPreview::Open(HWND parent, const RECT* rectangle) {
    if (m_hWnd != nullptr && m_display.KeepsWindowed(parent) && rectangle == nullptr) {
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        // The playback bar and the parameter window hidden with it come back where they were.
        m_owned.ShowWithPreview();
        return true;
    }
    const DWORD style = WS_POPUP | WS_OVERLAPPEDWINDOW;
    RECT target = kPreviewFirstPlacement;
    if (rectangle != nullptr) {
        target = *rectangle;
    } else {
        // The first placement describes the client area. AdjustWindowRectEx grows it outwards, and
        // the code below moves it back to the original corner. Say (100, 100, 500, 400) grows to
        // (92, 69, 508, 408): the window becomes (100, 100, 516, 439), with the full client size
        // and the title bar not pushed upwards.
        AdjustWindowRectEx(&target, style, FALSE, 0);
        const LONG left = kPreviewFirstPlacement.left;
        const LONG top = kPreviewFirstPlacement.top;
        target =
            RECT{left, top, left + target.right - target.left, top + target.bottom - target.top};
    }
    return CreateGlWindow(kSuperPreviewClassStyle, 0, style, parent, target, false);
}

// Hiding keeps the window, its GL context and its side windows for a later Open. Destroying gives
// up the GL resources through OnDestroy. Without a window both do nothing, so repeated calls do no
// harm.
void LSuperPreview::DestroyOrHide(bool destroy) {
    if (m_hWnd == nullptr) {
        return;
    }
    if (destroy) {
        DestroyWindow();
    } else {
        m_owned.HideWithPreview();
        ShowWindow(SW_HIDE);
    }
}

HWND LSuperPreview::GetHandleCopy() const {
    return m_display.GetHandleCopy();
}

// --- Window modes ---

bool LSuperPreview::CreateGlWindow(UINT classStyle, DWORD exStyle, DWORD style, HWND parent,
                                   const RECT& rectangle, bool fullScreen) {
    AttachToValues();
    // The monitor is looked up before the old window is destroyed, while its position can still be
    // asked for. Without a window the primary monitor is taken.
    m_display.SetMonitor(m_hWnd != nullptr
                             ? MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    // OnDestroy runs inside this call and leaves the display mode, so the screen and monitor sizes
    // are read after that.
    DestroyOrHide(true);

    RECT target = rectangle;
    if (fullScreen) {
        target = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        const HMONITOR monitor = m_display.GetMonitor();
        if (monitor != nullptr && GetMonitorInfoA(monitor, &info) != FALSE) {
            target = info.rcMonitor;
        }
        // In full screen the rectangle carries just the wanted size; zero keeps the present mode.
        // For 800 x 600 on a 1920 x 1080 monitor a mode change is tried. If it works, the window
        // takes 800 x 600 at the monitor's corner; if not, it covers the whole monitor and
        // SetViewport fits the picture into it.
        const int w = rectangle.right - rectangle.left;
        const int h = rectangle.bottom - rectangle.top;
        if (w > 0 && h > 0 &&
            (w != target.right - target.left || h != target.bottom - target.top)) {
            const POINT corner{target.left, target.top};
            if (m_display.ChangeDisplayMode(w, h, 0, &corner)) {
                target = RECT{corner.x, corner.y, corner.x + w, corner.y + h};
            }
        }
        // The mode is recorded before CreateEx, because size and move messages arrive during
        // creation and RememberPlacement must already know whether the window is full screen.
        m_display.EnterFullScreen(parent, classStyle, w, h);
    } else {
        m_display.EnterWindowed(parent, classStyle, style, rectangle);
    }

    // CS_OWNDC gives the window one device context for its whole life, which the pixel format and
    // GL context are tied to. The null brush keeps Windows from painting a background under the
    // picture.
    LPCSTR className = AfxRegisterWndClass(classStyle | CS_OWNDC, LoadCursorA(nullptr, IDC_ARROW),
                                           nullptr, nullptr);
    // OpenGL windows need both clipping styles, so they are added here for every mode.
    if (className == nullptr ||
        CreateEx(exStyle, className, "Super Preview", style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                 target.left, target.top, target.right - target.left, target.bottom - target.top,
                 parent, nullptr) == FALSE) {
        return false;
    }
    m_display.PublishHandle(m_hWnd);
    m_gl.SetDeviceContext(::GetDC(m_hWnd));
    // The order matters: a GL context can be made only after the pixel format is set.
    // SetupPixelFormat may already have destroyed the window when it fails; DestroyOrHide then
    // finds no handle and returns.
    if (m_gl.GetDeviceContext() == nullptr || !SetupPixelFormat() || !CreateGlContext()) {
        DestroyOrHide(true);
        return false;
    }
    UpdateCaption();
    // Holds back the parent's drawing while the preview appears. Windows allows one locked window
    // at a time, so the lock is lifted only if this call obtained it.
    const bool lockParent = parent != nullptr && ::LockWindowUpdate(parent) != FALSE;
    ShowWindow(SW_SHOW);
    if (lockParent) {
        ::LockWindowUpdate(nullptr);
    }
    return true;
}

bool LSuperPreview::SetupPixelFormat() {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(request);
    request.nVersion = 1;
    request.dwFlags = kSuperPreviewFormatFlags;
    // PFD_GENERIC_FORMAT asks for the software renderer of GDI in place of the graphics driver.
    if (Pars().o_force_generic_opengl) {
        request.dwFlags |= PFD_GENERIC_FORMAT;
    }
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    const HDC dc = m_gl.GetDeviceContext();
    int format = ChoosePixelFormat(dc, &request);
    // Including the call above, this makes up to 11 attempts.
    for (int retry = 0; format == 0 && retry < kSuperPreviewChooseRetries; ++retry) {
        format = ChoosePixelFormat(dc, &request);
    }
    if (format == 0) {
        return false;
    }
    // ChoosePixelFormat returns the nearest match and may pass over the generic flag, so the
    // formats are searched again. DescribePixelFormat returns the highest format index, which
    // gives the search its upper limit.
    if (Pars().o_force_generic_opengl) {
        PIXELFORMATDESCRIPTOR chosen{};
        const int count = DescribePixelFormat(dc, format, sizeof(chosen), &chosen);
        format = SearchPreviewPixelFormat(request, format, chosen, count,
                                          &DescribeSuperPreviewFormat, dc);
    }
    // Windows lets a window's pixel format be set once, so another format needs a new window, as
    // RecreateWindow makes.
    if (SetPixelFormat(dc, format, &request) == FALSE) {
        // The window goes before the message box opens, since the box runs its own message loop
        // and would otherwise let a window without GL receive paint messages.
        DestroyOrHide(true);
        MessageBoxA(nullptr, "Unexpected OpenGL failure! (471)", "SuperPreview",
                    MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Opens the preview inside a host window, filling the host's client area when no rectangle is
// given. The rectangle is in the host's client coordinates, the same system RememberPlacement uses
// for a child.
bool LSuperPreview::OpenAsChild(HWND parent, const RECT* rectangle) {
    if (parent == nullptr) {
        return false;
    }
    if (m_hWnd != nullptr && m_display.KeepsWindowed(parent) && rectangle == nullptr) {
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        return true;
    }
    RECT target{};
    if (rectangle != nullptr) {
        target = *rectangle;
    } else {
        ::GetClientRect(parent, &target);
    }
    return CreateGlWindow(kSuperPreviewClassStyle, 0, WS_CHILD, parent, target, false);
}

// Width and height are the wanted display size, and zero for both keeps the monitor's present one.
// If the window is already full screen with the same parent and size, it is just raised.
bool LSuperPreview::OpenFullScreenAt(HWND parent, int width, int height) {
    if (m_hWnd != nullptr && m_display.KeepsFullScreen(parent, width, height)) {
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        return true;
    }
    return CreateGlWindow(kSuperPreviewClassStyle, 0, WS_POPUP, parent, RECT{0, 0, width, height},
                          true);
}

// Returns true at once if the window is already in the wanted mode. Otherwise the window is built
// anew, so its handle changes.
bool LSuperPreview::SetFullScreen(bool on) {
    if (on) {
        return m_display.IsFullScreen() ||
               OpenFullScreenAt(m_display.GetParent(), m_display.GetFullScreenWidth(),
                                m_display.GetFullScreenHeight());
    }
    if (!m_display.IsFullScreen()) {
        return true;
    }
    // The placement is copied because reopening updates m_display while this rectangle is still in
    // use.
    const RECT placement = m_display.GetPlacement();
    // A stored child parent means the preview lived inside a host before, so it returns there and
    // not as a popup.
    const bool windowed = m_display.GetChildParent() != nullptr
                              ? OpenAsChild(m_display.GetChildParent(), &placement)
                              : Open(m_display.GetParent(), &placement);
    if (windowed) {
        // The playback bar and the parameter window beside the window again, whether placed
        // against the full-screen one or beside the window as it was.
        m_owned.PlaceBesideAgain(m_hWnd);
    }
    return windowed;
}

bool LSuperPreview::ToggleFullScreen() {
    return SetFullScreen(!m_display.IsFullScreen());
}

// Builds the window again with the style and parent it has now, and fails if there is none.
// Everything is read from the old window first, as CreateGlWindow destroys it.
bool LSuperPreview::RecreateWindow(bool fullScreen) {
    if (m_hWnd == nullptr) {
        return false;
    }
    SuperPreviewWindowShape shape;
    shape.classStyle = m_display.GetClassStyle();
    shape.exStyle = GetExStyle();
    // WS_VISIBLE is removed so that the new window stays hidden until its GL context is ready.
    // CreateGlWindow adds the two clipping styles again itself.
    shape.style = GetStyle() & ~(WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    shape.parent = m_display.GetParent();
    RECT target{};
    // A child needs coordinates relative to its host, which the remembered placement holds; a
    // top-level window can use its screen rectangle. An iconic or zoomed child keeps its last
    // normal placement.
    if ((shape.style & WS_CHILD) != 0) {
        if (IsIconic() == FALSE && IsZoomed() == FALSE) {
            RememberPlacement();
        }
        target = m_display.GetPlacement();
    } else {
        ::GetWindowRect(m_hWnd, &target);
    }
    return CreateGlWindow(shape.classStyle, shape.exStyle, shape.style, shape.parent, target,
                          fullScreen);
}

bool LSuperPreview::RecreateWindowKeepMode() {
    return RecreateWindow(m_display.IsFullScreen());
}

// Climbs from the preview through its parents to the first window without WS_CHILD. For a popup
// preview that is the preview itself; without a window the result is null.
HWND LSuperPreview::TopLevelWindow() const {
    HWND top = GetHandleCopy();
    while (top != nullptr && (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD) != 0) {
        top = ::GetParent(top);
    }
    return top;
}

void LSuperPreview::SetClientSize(int width, int height) {
    const HWND self = GetHandleCopy();
    const HWND top = TopLevelWindow();
    if (self == nullptr || top == nullptr) {
        return;
    }
    RECT outer{};
    RECT client{};
    ::GetWindowRect(top, &outer);
    ::GetClientRect(self, &client);
    // Whatever surrounds the picture keeps its size. With an outer window of 816 x 639 and a
    // client area of 800 x 600, a request for 640 x 480 gives 656 x 519. For a child preview, the
    // host's own borders and controls are part of that difference.
    const int newWidth = width + ((outer.right - outer.left) - (client.right - client.left));
    const int newHeight = height + ((outer.bottom - outer.top) - (client.bottom - client.top));
    // If the window still stands where the last call had to shift it, the placing starts from the
    // corner it had before the shift. For example, one pushed from (900, 500) to (700, 300) to fit
    // can return to (900, 500) at a smaller size. If it was moved since, its present corner
    // counts.
    const bool moved = outer.left != m_sizedTo.left || outer.top != m_sizedTo.top;
    const POINT from = moved ? POINT{outer.left, outer.top} : m_sizedFrom;
    const RECT to = PlaceInWorkArea(top, from, newWidth, newHeight);
    ::SetWindowPos(top, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    m_sizedFrom = from;
    // When the corner was not shifted, the record is filled with -1, so the next call starts from
    // the window's actual corner.
    m_sizedTo = to.left != from.x || to.top != from.y ? to : RECT{-1, -1, -1, -1};
    // The playback bar and the parameter window stay beside the window, never over its picture.
    if (top == m_hWnd && !m_display.IsFullScreen()) {
        m_owned.PlaceBesideAgain(m_hWnd);
    }
}

// Steps through three frames: caption and sizing border, sizing border alone, no frame, then back
// to the first. A child window is left as it is.
void LSuperPreview::CycleFrameStyle() {
    if (m_hWnd == nullptr || (GetStyle() & WS_CHILD) != 0) {
        return;
    }
    Invalidate(FALSE);
    const DWORD style = GetStyle();
    // WS_CAPTION consists of two bits, one of them shared with WS_BORDER, so both must be
    // compared; a plain test for nonzero would take a border for a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        // SWP_FRAMECHANGED makes Windows work out the frame again; without it the old frame could
        // stay on screen after the style change.
        ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
    } else if ((style & WS_THICKFRAME) != 0) {
        ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    } else {
        ModifyStyle(0, WS_CAPTION | WS_THICKFRAME, SWP_FRAMECHANGED);
    }
    RedrawNow();
}

bool LSuperPreview::IsTopMost() const {
    const HWND top = TopLevelWindow();
    return top != nullptr && (GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Works on the top-level window, so for a child preview the host is what gets pinned or released.
bool LSuperPreview::ToggleTopMost() {
    const HWND top = TopLevelWindow();
    if (top == nullptr) {
        return false;
    }
    return ::SetWindowPos(top, IsTopMost() ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE) != FALSE;
}

// Joins title, file name and position in the list. With the title "Preview" and the second of five
// files, "show.ild", the result is "Preview - show.ild (2 of 5)". The caption is built even
// without a window, and CreateGlWindow calls this again for each new one.
void LSuperPreview::UpdateCaption() {
    m_caption = m_baseTitle;
    if (m_player.Playback().IsOpen()) {
        if (!m_caption.empty()) {
            m_caption += " - ";
        }
        const LPreviewPlayList& list = m_player.Playback().PlayList();
        m_caption += XAFsName<char>(list.CurrentPath()).GetFileName().CStr();
        if (list.GetCount() > 1) {
            char count[kFormatBufferSize];
            // CurrentIndex counts from zero, hence the added one.
            FormatText(count, " (%d of %d)", list.CurrentIndex() + 1, list.GetCount());
            m_caption += count;
        }
    }
    if (m_hWnd != nullptr) {
        SetWindowText(m_caption.c_str());
    }
    m_player.PostStatus(kPlaybackStatusTitle);
}

// Keeps the last normal rectangle for the return from full screen. Full-screen, iconic and zoomed
// states are skipped, as their rectangles would overwrite it.
void LSuperPreview::RememberPlacement() {
    if (m_hWnd == nullptr || m_display.IsFullScreen() || IsIconic() != FALSE ||
        IsZoomed() != FALSE) {
        return;
    }
    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    const HWND childParent = m_display.GetChildParent();
    if ((GetStyle() & WS_CHILD) != 0 && childParent != nullptr) {
        // The rectangle is converted as two points, from screen coordinates to the host's client
        // coordinates, which is what OpenAsChild expects back.
        MapWindowPoints(nullptr, childParent, reinterpret_cast<LPPOINT>(&rect), 2);
    }
    m_display.RememberPlacement(rect);
}

// --- OpenGL ---

bool LSuperPreview::MakeGlCurrent() {
    return m_gl.MakeCurrent();
}

// Drops any earlier context, makes a new one, and sets the view before the GL state and textures.
// If a step fails, whatever was made is released again.
bool LSuperPreview::CreateGlContext() {
    ReleaseGl();
    if (m_gl.CreateContext()) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        SetViewport(client.right - client.left, client.bottom - client.top);
        if (InitGl()) {
            return true;
        }
    }
    ReleaseGl();
    return false;
}

bool LSuperPreview::ReleaseGl() {
    // The timer stops first, so that no further tick asks for a frame once the context is gone.
    // This happens even when there is no context to release.
    StopTimer();
    if (!m_gl.HasContext()) {
        return true;
    }
    OnGlRelease();
    m_gl.Release();
    return true;
}

// Size messages also arrive before a context exists. The call then returns without effect, and
// CreateGlContext repeats it with the client size.
void LSuperPreview::SetViewport(int width, int height) {
    if (!MakeGlCurrent()) {
        return;
    }
    // A size change counts as an edit, so BuildEditInfoText can show the new size for a while.
    m_clock.MarkEdit();
    // Full screen at a size the display could not change to: the picture keeps that size in the
    // middle of the screen, black around it.
    int left = 0;
    int bottom = 0;
    // The four values are adjusted in place. GL measures the viewport from the bottom left corner,
    // hence bottom and not top.
    m_display.FitViewport(left, bottom, width, height);
    m_view = ComputePreviewView(width, height);
    glViewport(left, bottom, m_view.width, m_view.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(m_view.fieldOfView, m_view.halfWidth / m_view.halfHeight, kPreviewNearPlane,
                   kPreviewFarPlane);
    // Leaves the modelview matrix selected, so that later matrix calls do not change the
    // projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool LSuperPreview::InitGl() {
    const auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        // glGetString can return null, for instance without a current context; a std::string must
        // not be made from that, so it becomes empty.
        return std::string(value != nullptr ? value : "");
    };
    m_clock.SetDriverTexts(text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION),
                           text(GL_EXTENSIONS));
    m_gl.ReadDriverLimits();
    // The driver's defaults are applied before InitGlState, which reads its settings from Pars().
    // Once they are established, a new context does not load them again.
    if (!m_parameters.AreOpenGlDefaultsEstablished() && m_parameters.IsAttached()) {
        ApplyDriverOpenGlDefaults();
        static_cast<void>(LoadOpenGlDefaults(false));
    }
    InitGlState();
    m_gl.MarkReady();
    m_textures.BuildAllTextures();
    return true;
}

void LSuperPreview::InitGlState() {
    glClearColor(0.0F, 0.0F, 0.0F, 0.5F);
    // GL clamps the clear depth to the range 0 to 1, so this acts as 1.0. It has no effect on the
    // picture while the depth test is off and Render clears just the colour buffer.
    glClearDepth(10.0);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // With GL_ONE overlapping light adds up and grows brighter. With o_no_blending the new colour
    // covers the old one according to its alpha.
    glBlendFunc(GL_SRC_ALPHA, Pars().o_no_blending ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    glLineWidth(Pars().o_line_width);
    const auto toggle = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    toggle(GL_POINT_SMOOTH, Pars().o_point_smooth);
    toggle(GL_LINE_SMOOTH, Pars().o_line_smooth);
    toggle(GL_POLYGON_SMOOTH, Pars().o_polygon_smooth);
    // With the hints disabled, the choice between speed and quality stays at the GL default.
    if (Pars().o_enable_hints) {
        const auto hint = [](GLenum target, bool nicest) {
            glHint(target, nicest ? GL_NICEST : GL_FASTEST);
        };
        hint(GL_POINT_SMOOTH_HINT, Pars().o_point_smooth_nicest);
        hint(GL_LINE_SMOOTH_HINT, Pars().o_line_smooth_nicest);
        hint(GL_POLYGON_SMOOTH_HINT, Pars().o_polygon_smooth_nicest);
        hint(GL_PERSPECTIVE_CORRECTION_HINT, Pars().o_perspective_nicest);
    }
}

// --- Frame cycle ---

void LSuperPreview::StartTimer() {
    if (!m_clock.IsTimerRunning() && m_hWnd != nullptr) {
        m_clock.SetTimerId(SetTimer(kSuperPreviewTimerId, kSuperPreviewTimerPeriod, nullptr));
    }
}

void LSuperPreview::StopTimer() {
    if (m_clock.IsTimerRunning()) {
        // OnTimer normally delivers status changes, so those still waiting are handed out before
        // the ticks end.
        m_player.DeliverStatus();
        if (m_hWnd != nullptr) {
            KillTimer(m_clock.GetTimerId());
        }
        m_clock.SetTimerId(0);
    }
}

// Draws a frame now instead of waiting for the next paint message. Nothing happens without a GL
// context.
void LSuperPreview::RedrawNow() {
    if (!m_gl.HasContext()) {
        return;
    }
    AutoHideCursor();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    // With an update region, UpdateWindow sends the paint message directly and OnPaint draws and
    // swaps. A hidden or fully covered window has no such region; the frame steps then run here,
    // so the clock advances and EndFrame can still stop the timer.
    if (::GetUpdateRect(m_hWnd, nullptr, FALSE) != FALSE) {
        ::UpdateWindow(m_hWnd);
    } else {
        BeginFrame(-1);
        AdvanceFrame();
        EndFrame();
    }
}

// Starts the frame's clock and moves the fog. The two directions are given in degrees and turned
// into radians.
void LSuperPreview::BeginFrame(int time) {
    m_clock.BeginFrame(time);
    constexpr float kDegrees = 3.1415927F / 180.0F;
    float v = Pars().o_fog_speed;
    // A flat fog texture in slot 3 moves at half speed: a setting of 1.0 advances by 0.5.
    if (m_gl.Slot(3).valid && m_gl.Slot(3).target == GL_TEXTURE_2D) {
        v /= 2.0F;
    }
    m_clock.AdvanceFog(Pars().o_fog_dir * kDegrees, Pars().o_fog_dir2 * kDegrees, v);
}

void LSuperPreview::AdvanceFrame() {
    m_player.UpdateClock();
    m_clock.ExpireEdit();
}

void LSuperPreview::EndFrame() {
    // An aborted fog generation: the fog comes back as a slice, through the published values.
    if (IsFogGenerationAborted()) {
        // The flag is cleared before the changed values are published, so one abort is handled
        // once.
        SetFogGenerationAborted(false);
        if (Pars().o_fog_3d && LSuperPreviewParsGlobals::Exists()) {
            // A full copy of the parameters is published with o_fog_3d switched off, so the other
            // values go out unchanged.
            LSuperPreviewPars work;
            work.Assign(Pars(), kSuperPreviewAllGroups);
            work.o_fog_3d = false;
            work.PushToValues(kSuperPreviewAllGroups);
        }
    }
    // Collects every reason for drawing further frames. A cursor still waiting to be hidden is one
    // of them, because RedrawNow is what hides it.
    PreviewMovers movers;
    movers.cursorAutoHidePending = !m_pointer.IsCursorHidden() && IsPointerOverFocusedWindow();
    movers.displayInfos = m_clock.IsShown(LPreviewOverlayItem::Infos);
    movers.editTimeSet = m_clock.IsEditShown();
    movers.noticeShown = m_clock.IsNoticeShown();
    movers.wantsAnimation = WantsAnimation();
    movers.drawFromZdv = Pars().o_draw_from_zdv;
    movers.fogForce = Pars().o_fog_force;
    movers.fogIntensity = Pars().o_fog_intensity;
    movers.streamOpen = m_player.Playback().IsOpen();
    const bool visible = IsWndVisible(this);
    if (PreviewKeepsRunning(visible, m_gl.IsBuildingTexture(), movers)) {
        StartTimer();
    } else if (m_clock.IsTimerRunning()) {
        // When nothing moves any more, the sound is paused and the timer stopped, and the window
        // rests until a message or a call to RedrawNow starts another frame.
        m_player.Sound().PauseOutput(false);
        StopTimer();
    }
    if (visible) {
        Render();
    }
}

// Draws the whole picture into the back buffer and leaves the swap to OnPaint. The depth buffer is
// not cleared, since InitGlState turns the depth test off.
void LSuperPreview::Render() {
    if (!MakeGlCurrent()) {
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Moves the scene one unit away from the eye, so what is drawn at z = 0 lies in front of the
    // camera.
    glTranslatef(0.0F, 0.0F, -1.0F);
    // The info text is collected anew in each frame: emptied here, filled by the steps that follow
    // and read by DrawInfoOverlay, which therefore has to come last.
    m_clock.ClearInfo();
    if (m_clock.IsNoticeShown()) {
        m_clock.AppendInfoLine(WrappedNotice());
    }
    BuildEditInfoText();
    DrawScene();
    DrawInfoOverlay();
    // Set after the overlay, because DrawInfoOverlay tests this mark to decide whether to count
    // the laser rate.
    m_clock.MarkRendered();
}

std::string LSuperPreview::WrappedNotice() const {
    // The overlay's lines start 4 pixels in from the text position; 4 more stay at the right.
    const int left = static_cast<int>(Pars().o_draw_text_x * 1000.0F) + 4;
    return m_text.Wrapped(m_clock.GetNotice().c_str(), m_view.width - left - 4, true);
}

// Adds a pair such as "  Size: 0.500, 1.000" to the text; the leading spaces set it off from what
// stands before it. A result too long for the buffer is cut, not overrun.
void LSuperPreview::AppendInfoValues(const char* name, float a, float b) {
    char text[96];
    std::snprintf(text, sizeof(text), "  %s: %.3f, %.3f", name, static_cast<double>(a),
                  static_cast<double>(b));
    m_clock.AppendInfo(text);
}

// Lists the view size and the changed geometry for as long as an edit is being shown and the info
// display is on.
void LSuperPreview::BuildEditInfoText() {
    if (!m_clock.IsShown(LPreviewOverlayItem::Infos) || !m_clock.IsEditShown()) {
        return;
    }
    char size[32];
    std::snprintf(size, sizeof(size), "%d x %d", m_view.width, m_view.height);
    m_clock.AppendInfoLine(size);
    // Values are compared with their neutral setting, 1 for sizes and 0 for positions, within a
    // tolerance, so that rounding does not bring an unchanged pair onto the screen.
    const auto differs = [](float value, float from) {
        return std::fabs(value - from) > kPreviewInfoValueTolerance;
    };
    if (differs(Pars().o_graphics_size_x, 1.0F) || differs(Pars().o_graphics_size_y, 1.0F)) {
        AppendInfoValues("Size", Pars().o_graphics_size_x, Pars().o_graphics_size_y);
    }
    if (differs(Pars().o_graphics_pos_x, 0.0F) || differs(Pars().o_graphics_pos_y, 0.0F)) {
        AppendInfoValues("Pos", Pars().o_graphics_pos_x, Pars().o_graphics_pos_y);
    }
    if (differs(Pars().o_scanner_pos_x, 0.0F) || differs(Pars().o_scanner_pos_y, 0.0F)) {
        AppendInfoValues("ScanPos", Pars().o_scanner_pos_x, Pars().o_scanner_pos_y);
    }
}

// There is no depth test, so under ordinary alpha blending the order of the calls decides what
// lies on top: backgrounds first, the live picture last.
void LSuperPreview::DrawScene() {
    m_textures.DrawUserBackgrounds();
    m_beams.DrawTestPatterns();
    m_player.DrawStreamFrame();
    m_live.DrawPendingPicture();
}

void LSuperPreview::DrawInfoOverlay() {
    constexpr COLORREF kWhite = 0xFFFFFF;
    const int x0 = static_cast<int>(Pars().o_draw_text_x * 1000.0F);
    const int y0 = static_cast<int>(Pars().o_draw_text_y * 1000.0F);
    m_beams.DrawProjectorDots();
    if (!m_clock.IsShown(LPreviewOverlayItem::Infos)) {
        // A notice the user's own key asked for (where a screenshot went) shows all the same.
        if (m_clock.IsNoticeShown()) {
            m_text.DrawTextTopLeft(x0 + 4, y0 + 2, WrappedNotice().c_str(), kWhite, true);
        }
        return;
    }
    // The laser rate is accumulated while the frame is not yet marked as rendered, so drawing the
    // same frame again does not count twice.
    if (!m_clock.IsFrameRendered()) {
        m_clock.AccumulateLaserRate();
    }
    const bool pcFps = m_clock.IsShown(LPreviewOverlayItem::PcFps);
    const bool laserFps = m_clock.IsShown(LPreviewOverlayItem::LaserFps);
    const float laserRate = m_clock.GetLaserRate();
    char rate[32];
    if (pcFps) {
        std::snprintf(rate, sizeof(rate), "%5.1f",
                      static_cast<double>(m_clock.GetAveragedPcRate()));
        m_text.DrawTextBottomRight(x0 + 2, y0 + 4, rate, kWhite, true);
    }
    // A rate of zero means there is nothing to report, and the line is left out.
    if (laserFps && laserRate > 0.0F) {
        std::snprintf(rate, sizeof(rate), "%5.1f", static_cast<double>(laserRate));
        m_text.DrawTextBottomLeft(x0 + 4, y0 + 4, rate, kWhite, true);
    }
    // The levels build on each other: level 2 shows the GL line and the extension lines.
    if (m_clock.GetGlInfoLevel() >= 1) {
        m_clock.AppendInfoLine(m_clock.GetGlInfoLine());
    }
    if (m_clock.GetGlInfoLevel() >= 2) {
        m_clock.AppendInfoLine(m_clock.GetExtensionLines());
    }
    const std::string& info = m_clock.GetFrameInfoText();
    if (!info.empty()) {
        // The block keeps to the lines that fit whole between its place and the rate lines at the
        // bottom (the bottom edge when none is shown), so that it never covers them; a line wider
        // than the window is cut at the right edge by the view.
        const int lineHeight = m_gl.GetLineHeight();
        const bool rateShown = pcFps || (laserFps && laserRate > 0.0F);
        const int bottom = m_view.height - (rateShown ? y0 + 4 + lineHeight : 0);
        // With a view height of 600, y0 of 10, a line height of 16 and a rate shown, bottom is 600
        // - 30 = 570 and room is (570 - 12) / 16 = 34 lines. A line height of zero, as when no
        // glyph was measured, gives no room and avoids the division.
        const int room = lineHeight > 0 ? (bottom - (y0 + 2)) / lineHeight : 0;
        const std::string shown = info.substr(0, FirstTextLinesLength(info.c_str(), room));
        m_text.DrawTextTopLeft(x0 + 4, y0 + 2, shown.c_str(), kWhite, true);
    }
}

// --- Messages ---

BEGIN_MESSAGE_MAP(LSuperPreview, CWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_DROPFILES()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_NCHITTEST()
ON_MESSAGE(kSuperPreviewRedrawMessage, OnRedrawMessage)
ON_MESSAGE(kSuperPreviewPlaybackFailureMessage, OnPlaybackFailureMessage)
END_MESSAGE_MAP()

int LSuperPreview::OnCreate(LPCREATESTRUCTA create) {
    // Returning -1 cancels the creation, so CreateEx fails and CreateGlWindow returns false.
    if (CWnd::OnCreate(create) == -1) {
        return -1;
    }
    HINSTANCE module = AfxGetResourceHandle();
    // LR_SHARED leaves the icons in the system's ownership, so they must not be destroyed here.
    SetIcon(static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(kSuperPreviewIconId), IMAGE_ICON,
                                          0, 0, LR_DEFAULTSIZE | LR_SHARED)),
            TRUE);
    SetIcon(static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(kSuperPreviewIconId), IMAGE_ICON,
                                          16, 16, LR_SHARED)),
            FALSE);
    DragAcceptFiles(TRUE);
    return 0;
}

BOOL LSuperPreview::OnEraseBkgnd(CDC* dc) {
    if (g_superPreviewFirstErase) {
        // Cleared before the redraw, because UpdateWindow can send another erase message from
        // inside RedrawNow.
        g_superPreviewFirstErase = false;
        RedrawNow();
    }
    return CWnd::OnEraseBkgnd(dc);
}

void LSuperPreview::OnPaint() {
    // BeginPaint marks the window as up to date; without it Windows would go on sending paint
    // messages. The drawing itself uses the device context held by m_gl, not the one returned
    // here.
    PAINTSTRUCT paint{};
    ::BeginPaint(m_hWnd, &paint);
    BeginFrame(-1);
    AdvanceFrame();
    EndFrame();
    // Checked again after the frame, since the steps above can run without a context and there
    // would be nothing to swap.
    if (m_gl.HasContext() && MakeGlCurrent()) {
        SwapBuffers(m_gl.GetDeviceContext());
    }
    ::EndPaint(m_hWnd, &paint);
}

void LSuperPreview::OnSize(UINT kind, int cx, int cy) {
    CWnd::OnSize(kind, cx, cy);
    SetViewport(cx, cy);
    RememberPlacement();
}

void LSuperPreview::OnMove(int x, int y) {
    CWnd::OnMove(x, y);
    RememberPlacement();
}

void LSuperPreview::OnTimer(UINT_PTR id) {
    // Keeps a tick from starting work while an earlier one is still busy, which can happen when
    // drawing processes messages. LeaveTimer must follow each successful EnterTimer.
    if (m_clock.EnterTimer()) {
        // Ticks of other timers are ignored, and none draws while a texture is being built.
        if (id == m_clock.GetTimerId() && m_clock.IsTimerRunning() && !m_gl.IsBuildingTexture()) {
            RedrawNow();
            m_player.DeliverStatus();
        }
        m_clock.LeaveTimer();
    }
    CWnd::OnTimer(id);
}

void LSuperPreview::OnDestroy() {
    ShowWindow(SW_HIDE);
    // The callback is told about the lost focus while the window still exists; clearing the flag
    // keeps it from being told again.
    if (m_focusAnnounced) {
        m_focusAnnounced = false;
        if (m_callback != nullptr) {
            m_callback->OnControlLostFocus(true);
        }
    }
    m_pointer.SetCursorHidden(false);
    m_display.LeaveDisplayMode();
    // The GL context is tied to the device context, so it is released first. ReleaseDC needs the
    // window handle, which is valid until the window is gone.
    ReleaseGl();
    if (m_gl.GetDeviceContext() != nullptr) {
        ::ReleaseDC(m_hWnd, m_gl.GetDeviceContext());
        m_gl.SetDeviceContext(nullptr);
    }
    // From here on GetHandleCopy gives null, so TopLevelWindow and SetClientSize find no window to
    // act on.
    m_display.PublishHandle(nullptr);
    CWnd::OnDestroy();
}

void LSuperPreview::OnClose() {
    // The playback bar and the parameter window go with the window they serve.
    m_owned.HideWithPreview();
    // The base handler is not called, because it would destroy the window. Closing just hides it,
    // and Open can show it again with its GL context intact.
    ShowWindow(SW_HIDE);
}

void LSuperPreview::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    // Hiding a full-screen window takes it back to windowed mode. That builds a new window, so the
    // handle may be a different one after this message.
    if (show == FALSE && m_display.IsFullScreen()) {
        ToggleFullScreen();
    }
}

void LSuperPreview::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!OnKeyCommand(key, repeat, flags)) {
        CWnd::OnKeyDown(key, repeat, flags);
    }
}

void LSuperPreview::OnSysKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!OnSysKeyCommand(key, repeat, flags)) {
        CWnd::OnSysKeyDown(key, repeat, flags);
    }
}

BOOL LSuperPreview::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // TRUE tells Windows that the wheel message was handled here.
    return OnWheelCommand(flags, delta, point.x, point.y) ? TRUE : FALSE;
}

// The arrival is taken before the stream is looked at, so it is used up even when no stream is
// open. Closing the stream before the redraw keeps its frame out of the new picture.
LRESULT LSuperPreview::OnRedrawMessage(WPARAM, LPARAM) {
    // A live picture replaces a stream that plays.
    if (m_live.TakeArrived() && m_player.Playback().IsOpen()) {
        m_player.ClosePlayback(false);
    }
    RedrawNow();
    return 0;
}

// --- Stream playback: the bar's commands, forwarded to the player ---

void LSuperPreview::SeekFraction(float fraction) {
    m_player.SeekFraction(fraction);
}
void LSuperPreview::Play() {
    // The bar's commands return nothing, so the player's result is dropped on purpose, here and in
    // the commands below.
    static_cast<void>(m_player.PlayStream());
}
void LSuperPreview::Pause() {
    static_cast<void>(m_player.PauseStream());
}
void LSuperPreview::TogglePlayPause() {
    m_player.TogglePlayPause();
}
void LSuperPreview::Stop() {
    static_cast<void>(m_player.StopStream());
}
void LSuperPreview::StepBackward() {
    static_cast<void>(m_player.Step(kPlaybackStepBackward));
}
void LSuperPreview::StepForward() {
    static_cast<void>(m_player.Step(kPlaybackStepForward));
}
void LSuperPreview::PreviousFile() {
    m_player.PreviousFile();
}
void LSuperPreview::NextFile() {
    m_player.NextFile();
}
void LSuperPreview::ToggleMute() {
    m_player.ToggleMute();
}

void LSuperPreview::OnDropFiles(HDROP drop) {
    m_player.DropFiles(drop);
}

LRESULT LSuperPreview::OnPlaybackFailureMessage(WPARAM, LPARAM) {
    m_player.ShowPendingFailure();
    return 0;
}

// --- The live picture ---

void LSuperPreview::ShowPicture(const LCvtCtx& context, const XRef<LPic>& picture, float halfX,
                                float halfY) {
    // Hands the picture over without drawing it; DrawScene shows it through DrawPendingPicture in
    // a later frame.
    m_live.Show(context, picture, halfX, halfY);
}

// --- The playback bar ---

bool LSuperPreview::ShowPlaybackControl() {
    if (m_hWnd == nullptr) {
        return false;
    }
    // A bar whose window went with its owner is made again.
    if (m_owned.playbackBar && m_owned.playbackBar->GetSafeHwnd() == nullptr) {
        m_owned.DropBar(m_player.Playback());
    }
    if (!m_owned.playbackBar) {
        // The bar stays in a local reference until its window exists, so a failed creation leaves
        // no half-made bar in m_owned.
        XRef<CSuperPreviewPlaybackDlg> bar;
        if (bar.New() == nullptr) {
            return false;
        }
        // The parent is that of the preview and not the preview itself, so the bar's window can
        // outlive the preview window when CreateGlWindow replaces it.
        if (bar->Create(kPlaybackBarTemplateId, CWnd::FromHandle(m_display.GetParent())) == FALSE) {
            return false;
        }
        bar->SetCommandTarget(this);
        m_owned.playbackBar = bar;
        // Below the window it serves, clear of the window's title bar and picture, and of its
        // parameter window.
        m_owned.PlaceBar(m_hWnd, m_display.IsFullScreen());
        // The status goes out after the callback is set, so that a new bar starts with the
        // complete present state of the playback.
        m_player.Playback().SetStatusCallback(m_owned.playbackBar.Get());
        m_player.PostStatus(kPlaybackStatusAll);
    }
    if (!m_display.IsFullScreen()) {
        m_owned.PlaceBesideWindowed(m_hWnd);
    }
    // The keys stay with the picture; a click into the bar gives it the focus.
    m_owned.playbackBar->SetWindowPos(nullptr /* HWND_TOP */, 0, 0, 0, 0,
                                      SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return true;
}
