#include "platform/host/HostWindows.h"

#include "platform/host/Interface.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <array>
#include <cstdio>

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

BYTE ColourByte(float value) {
    return static_cast<BYTE>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

COLORREF ColourOf(const Point3& colour) {
    return RGB(ColourByte(colour.x), ColourByte(colour.y), ColourByte(colour.z));
}

const char* ViewName(int type) {
    switch (type) {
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

// Paints the graphics-window record of the viewport the window shows.
void PaintViewport(HWND window, HDC dc) {
    int index = -1;
    for (int i = 0; i < 4; ++i) {
        if (g_viewports[static_cast<size_t>(i)] == window) {
            index = i;
        }
    }
    Interface* core = GetCOREInterface();
    ViewExp* view = core->GetViewExp(index);
    RECT client{};
    GetClientRect(window, &client);
    CDC cdc(dc);
    cdc.FillSolidRect(&client, kViewportBackground);
    if (view == nullptr) {
        return;
    }
    SetBkMode(dc, TRANSPARENT);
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
    const char* name = ViewName(view->GetViewType());
    TextOutA(dc, 6, 4, name, static_cast<int>(std::char_traits<char>::length(name)));
    if (view->IsActive()) {
        cdc.Draw3dRect(&client, kActiveFrame, kActiveFrame);
    }
}

LRESULT ViewportProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
    if (message == WM_CLOSE) {
        // The host's windows stay until the host ends; closing asks the loop to end.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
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

bool CreateHostWindows(const char* title) {
    if (g_main != nullptr) {
        return true;
    }
    if (!RegisterClasses()) {
        std::fprintf(stderr, "vorpane: the host's window classes cannot be registered\n");
        return false;
    }
    // The client area of the main window holds the 2 x 2 grid, its top-left corner on the
    // screen's.
    RECT rect{0, 0, 2 * kViewportWidth, 2 * kViewportHeight};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    g_main = CreateWindowExA(0, kMainClass, title != nullptr ? title : "vorPane max host", style,
                             rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             nullptr, nullptr, nullptr, nullptr);
    if (g_main == nullptr) {
        std::fprintf(stderr, "vorpane: the host's main window cannot be made\n");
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
    if (g_main == nullptr) {
        return;
    }
    Interface* core = GetCOREInterface();
    const bool single = (core->GetViewportLayout() & 0xF) <= 1;
    for (int i = 0; i < static_cast<int>(g_viewports.size()); ++i) {
        HWND window = g_viewports[static_cast<size_t>(i)];
        const bool shown = !single || i == core->GetActiveViewportIndex();
        const int x = single ? 0 : (i % 2) * kViewportWidth;
        const int y = single ? 0 : (i / 2) * kViewportHeight;
        SetWindowPos(window, nullptr, x, y, kViewportWidth, kViewportHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        InvalidateRect(window, nullptr, FALSE);
    }
}

void ShowHostWindows() {
    if (g_main != nullptr) {
        ShowWindow(g_main, SW_SHOW);
        PumpHostWindows();
    }
}

void PumpHostWindows() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!CWnd::WalkPreTranslateTree(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void RunHostWindowsUntilClosed() {
    MSG message{};
    while (g_main != nullptr && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!CWnd::WalkPreTranslateTree(nullptr, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}
