#include "platform/host/HostWindows.h"

#include "platform/classlib/Wnd.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/host/HostMenuBar.h"
#include "platform/host/Interface.h"
#include "platform/host/Node.h"
#include "platform/host/ViewportScene.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr const char* kMainClass = "VorpaneHostMain";
constexpr const char* kViewportClass = "VorpaneHostViewport";

// A viewport window's size: the graphics windows' own.
constexpr int kViewportWidth = 640;
constexpr int kViewportHeight = 480;
constexpr COLORREF kViewportBackground = RGB(125, 125, 125);
constexpr COLORREF kActiveFrame = RGB(255, 255, 0);

HWND g_main = nullptr;
std::array<HWND, 4> g_viewports = {};
// The main window's close is held (HoldHostClose), and a close waits for the hold's end.
bool g_closeHeld = false;
bool g_closeWaits = false;
// The corner of a viewport where its name stands.
constexpr int kLabelMargin = 6;

BYTE ColourByte(float value) {
    return static_cast<BYTE>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

COLORREF ColourOf(const Point3& colour) {
    return RGB(ColourByte(colour.x), ColourByte(colour.y), ColourByte(colour.z));
}

// The name a viewport shows: its view's, or the node a camera or spot view looks through.
std::string ViewName(const ViewExp& view) {
    if (const INode* node =
            view.GetViewCamera() != nullptr ? view.GetViewCamera() : view.GetViewSpot()) {
        return node->GetName();
    }
    switch (view.GetViewType()) {
    case VIEW_LEFT:
        return "Left";
    case VIEW_RIGHT:
        return "Right";
    case VIEW_TOP:
        return "Top";
    case VIEW_BOTTOM:
        return "Bottom";
    case VIEW_FRONT:
        return "Front";
    case VIEW_BACK:
        return "Back";
    case VIEW_ISO_USER:
        return "User";
    case VIEW_CAMERA:
        return "Camera";
    case VIEW_SPOT:
        return "Spot";
    default:
        return "Perspective";
    }
}

// The index of a viewport window, or -1.
int IndexOf(HWND window) {
    for (size_t i = 0; i < g_viewports.size(); ++i) {
        if (g_viewports[i] == window) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Draws the scene's wireframe as the viewport shows it, in its graphics window's size.
void PaintWireframe(HDC dc, const ViewExp& view, const GraphicsWindow& gw) {
    Interface* core = GetCOREInterface();
    const std::vector<WireLine> lines = ViewportWireframe(
        core->GetRootNode(), view, core->GetTime(), gw.getWinSizeX(), gw.getWinSizeY());
    HPEN pen = nullptr;
    COLORREF penColour = 0;
    HGDIOBJ old = nullptr;
    for (const WireLine& line : lines) {
        if (pen == nullptr || line.colour != penColour) {
            HPEN next = CreatePen(PS_SOLID, 0, line.colour);
            if (next == nullptr) {
                continue;
            }
            HGDIOBJ replaced = SelectObject(dc, next);
            if (old == nullptr) {
                old = replaced;
            }
            if (pen != nullptr) {
                DeleteObject(pen);
            }
            pen = next;
            penColour = line.colour;
        }
        MoveToEx(dc, line.from.x, line.from.y, nullptr);
        LineTo(dc, line.to.x, line.to.y);
        SetPixel(dc, line.to.x, line.to.y, line.colour);
    }
    if (pen != nullptr) {
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

// Paints the viewport the window shows: the scene, the graphics-window record over it, the
// view's name.
void PaintViewport(HWND window, HDC dc) {
    Interface* core = GetCOREInterface();
    ViewExp* view = core->GetViewExp(IndexOf(window));
    RECT client{};
    GetClientRect(window, &client);
    CDC cdc(dc);
    cdc.FillSolidRect(&client, kViewportBackground);
    if (view == nullptr) {
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    PaintWireframe(dc, *view, *view->getGW());
    for (const GraphicsWindow::Call& call : view->getGW()->Calls()) {
        switch (call.kind) {
        case GraphicsWindow::Call::Kind::Clear:
            if (call.points.size() == 2) {
                // The record's rectangles include their right and bottom pixels.
                cdc.FillSolidRect(call.points[0].x, call.points[0].y,
                                  call.points[1].x - call.points[0].x + 1,
                                  call.points[1].y - call.points[0].y + 1, ColourOf(call.colour));
            }
            break;
        case GraphicsWindow::Call::Kind::Polyline: {
            HPEN pen = CreatePen(PS_SOLID, 0, ColourOf(call.colour));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, call.points[0].x, call.points[0].y, nullptr);
            for (size_t i = 1; i < call.points.size(); ++i) {
                LineTo(dc, call.points[i].x, call.points[i].y);
            }
            if (call.closed) {
                LineTo(dc, call.points[0].x, call.points[0].y);
            } else {
                // The record's lines end on their last point.
                SetPixel(dc, call.points.back().x, call.points.back().y, ColourOf(call.colour));
            }
            SelectObject(dc, old);
            DeleteObject(pen);
            break;
        }
        case GraphicsWindow::Call::Kind::Text:
            SetTextColor(dc, ColourOf(call.colour));
            TextOutA(dc, call.points[0].x, call.points[0].y, call.text.c_str(),
                     static_cast<int>(call.text.size()));
            break;
        case GraphicsWindow::Call::Kind::Limits:
        case GraphicsWindow::Call::Kind::Material:
            break;
        }
    }
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, RGB(255, 255, 255));
    const std::string name = ViewName(*view);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    TextOutA(dc, kLabelMargin, client.bottom - kLabelMargin - metrics.tmHeight, name.c_str(),
             static_cast<int>(name.size()));
    if (view->IsActive()) {
        cdc.Draw3dRect(&client, kActiveFrame, kActiveFrame);
    }
}

// Lays the bar and the viewports out in the main window's client area; a shown viewport whose
// graphics window is not of its window's size gives it that size, and with `redraw` the views are
// then redrawn.
void LayOut(bool redraw) {
    if (g_main == nullptr) {
        return;
    }
    Interface* core = GetCOREInterface();
    RECT client{};
    GetClientRect(g_main, &client);
    const int barHeight = HostMenuBarHeight();
    if (HWND bar = HostMenuBarWindow()) {
        SetWindowPos(bar, nullptr, 0, 0, client.right, barHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int areaWidth = std::max(2, static_cast<int>(client.right));
    const int areaHeight = std::max(2, static_cast<int>(client.bottom) - barHeight);
    const bool single = (core->GetViewportLayout() & 0xF) <= 1;
    bool resized = false;
    for (int i = 0; i < static_cast<int>(g_viewports.size()); ++i) {
        HWND window = g_viewports[static_cast<size_t>(i)];
        if (window == nullptr) {
            continue;
        }
        const bool shown = !single || i == core->GetActiveViewportIndex();
        const int column = i % 2;
        const int row = i / 2;
        const int x = single || column == 0 ? 0 : areaWidth / 2;
        const int y = barHeight + (single || row == 0 ? 0 : areaHeight / 2);
        const int width =
            single ? areaWidth : (column == 0 ? areaWidth / 2 : areaWidth - areaWidth / 2);
        const int height =
            single ? areaHeight : (row == 0 ? areaHeight / 2 : areaHeight - areaHeight / 2);
        SetWindowPos(window, nullptr, x, y, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        // The graphics window's own size is compared, not the size last given: a scene reset
        // makes the views anew at their default size.
        ViewExp* view = core->GetViewExp(i);
        GraphicsWindow* gw = view != nullptr ? view->getGW() : nullptr;
        if (shown && gw != nullptr && (gw->getWinSizeX() != width || gw->getWinSizeY() != height)) {
            gw->SetSize(width, height);
            resized = true;
        }
        InvalidateRect(window, nullptr, FALSE);
    }
    if (redraw && resized) {
        core->RedrawViews(core->GetTime());
    }
}

// Makes viewport `index` the active one and gives its window the focus.
void Activate(int index) {
    Interface* core = GetCOREInterface();
    if (index < 0) {
        return;
    }
    SetFocus(g_viewports[static_cast<size_t>(index)]);
    if (core->GetActiveViewportIndex() != index && core->SetActiveViewport(index) != FALSE) {
        core->RedrawViews(core->GetTime());
    }
}

LRESULT ViewportProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCHAR && OpenHostMenuOfKey(wParam)) {
        // Alt and a title's letter where the loop ran no host keys (a dialog of the Super
        // Preview's up): the bar's menu opens all the same.
        return 0;
    }
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        Activate(IndexOf(window));
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) {
            PaintViewport(window, dc);
            EndPaint(window, &paint);
        }
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        return 1; // The paint covers every pixel.
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The host's windows stay until the host ends; closing asks the loop to end, once a box
        // that holds the close is answered.
        if (g_closeHeld) {
            g_closeWaits = true;
            return 0;
        }
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        LayOut(true);
        return 0;
    case WM_SYSCHAR:
        // As a viewport's: the bar's menu of the letter, else the default.
        if (OpenHostMenuOfKey(wParam)) {
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
        // However the window goes, the class library no longer names it.
        if (const CWnd* named = AfxGetMainWnd(); named != nullptr && named->m_hWnd == window) {
            AfxSetMainWnd(nullptr);
        }
        return 0;
    case WM_SETFOCUS: {
        // The keys go to the active viewport.
        HWND active = g_viewports[static_cast<size_t>(
            std::clamp(GetCOREInterface()->GetActiveViewportIndex(), 0, 3))];
        if (active != nullptr) {
            SetFocus(active);
        }
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool RegisterClasses() {
    static const bool registered = [] {
        WNDCLASSA main{};
        main.lpfnWndProc = MainProcedure;
        main.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        main.hbrBackground =
            reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
        main.lpszClassName = kMainClass;
        WNDCLASSA viewport{};
        viewport.style = CS_DBLCLKS;
        viewport.lpfnWndProc = ViewportProcedure;
        viewport.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        viewport.lpszClassName = kViewportClass;
        return RegisterClassA(&main) != 0 && RegisterClassA(&viewport) != 0;
    }();
    return registered;
}

} // namespace

void HoldHostClose(bool held) {
    g_closeHeld = held;
    if (!held && std::exchange(g_closeWaits, false) && g_main != nullptr) {
        PostMessageA(g_main, WM_CLOSE, 0, 0);
    }
}

bool CreateHostWindows(const char* title) {
    if (g_main != nullptr) {
        return true;
    }
    if (!RegisterClasses()) {
        std::fprintf(stderr, "vorpane: the host's window classes cannot be registered\n");
        return false;
    }
    // The client area of the main window holds the bar and the 2 x 2 grid of the graphics
    // windows' size; the window with its frame is centred on the screen's work area. Shown on a
    // screen, it is made smaller (its viewports with it) where the work area cannot hold it
    // whole; headless, where no one sees it, it keeps its size, its client area from the
    // screen's left edge where the screen is too narrow for the frame.
    RECT rect{0, 0, 2 * kViewportWidth, 2 * kViewportHeight + HostMenuBarHeight()};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        work = monitor.rcWork;
    }
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (std::strcmp(UiBackendName(), "x11") == 0) {
        width = std::min(width, workWidth);
        height = std::min(height, workHeight);
    }
    const int x = width > workWidth
                      ? std::max(static_cast<int>(work.left + rect.left),
                                 static_cast<int>(work.left) + (workWidth - width) / 2)
                      : static_cast<int>(work.left) + (workWidth - width) / 2;
    const int y = static_cast<int>(work.top) + std::max(0, (workHeight - height) / 2);
    g_main = CreateWindowExA(0, kMainClass, title != nullptr ? title : "vorPane max host", style, x,
                             y, width, height, nullptr, nullptr, nullptr, nullptr);
    if (g_main == nullptr) {
        std::fprintf(stderr, "vorpane: the host's main window cannot be made\n");
        return false;
    }
    if (CreateHostMenuBar(g_main) == nullptr) {
        std::fprintf(stderr, "vorpane: the host's menu bar cannot be made\n");
        DestroyHostWindows();
        return false;
    }
    for (size_t i = 0; i < g_viewports.size(); ++i) {
        g_viewports[i] = CreateWindowExA(0, kViewportClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                         kViewportWidth, kViewportHeight, g_main,
                                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(i + 1)),
                                         nullptr, nullptr);
        if (g_viewports[i] == nullptr) {
            std::fprintf(stderr, "vorpane: the host's viewport windows cannot be made\n");
            DestroyHostWindows();
            return false;
        }
    }
    UpdateHostViewports();
    // The plug-in's boxes and dialogs made without an owner belong to the main window, as in the
    // host they were written for. The object is the window's own, gone with it.
    AfxSetMainWnd(CWnd::FromHandle(g_main));
    return true;
}

void DestroyHostWindows() {
    if (g_main != nullptr) {
        DestroyWindow(g_main);
    }
    g_main = nullptr;
    g_viewports = {};
}

HWND HostMainWindow() {
    return g_main;
}

HWND HostViewportWindow(int index) {
    return index >= 0 && index < static_cast<int>(g_viewports.size())
               ? g_viewports[static_cast<size_t>(index)]
               : nullptr;
}

void UpdateHostViewports() {
    LayOut(false);
}

void RepaintHostViewports() {
    for (HWND window : g_viewports) {
        if (window != nullptr) {
            InvalidateRect(window, nullptr, FALSE);
        }
    }
}

void DispatchHostMessage(MSG& message) {
    if (TranslateHostKeys(message) || CWnd::WalkPreTranslateTree(nullptr, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void ShowHostWindows() {
    if (g_main != nullptr) {
        ShowWindow(g_main, SW_SHOW);
        PumpHostWindows();
    }
}

void PumpHostWindows() {
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchHostMessage(message);
    }
}

void RunHostWindowsUntilClosed() {
    RunHostWindowsWhile([] { return g_main != nullptr; });
}

void RunHostWindowsWhile(const std::function<bool()>& keepGoing) {
    MSG message{};
    while (keepGoing() && !MessageLoopsEnded()) {
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
            return;
        }
        DispatchHostMessage(message);
    }
}
