#include "host/RenderSetupWindow.h"

#include "platform/classlib/Wnd.h"
#include "platform/controls/Dialog.h"
#include "platform/host/Renderer.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <cstring>

namespace host {

RenderSetupWindow::~RenderSetupWindow() {
    if (m_page != nullptr) {
        m_page->DeleteThis();
    }
}

bool RenderSetupWindow::Open(Renderer& renderer, HWND owner, bool progress) {
    if (m_rollup.Create(owner) == FALSE) {
        return false;
    }
    m_page = renderer.CreateParamDialog(&m_rollup, progress ? TRUE : FALSE);
    return true;
}

bool RenderSetupWindow::WaitsForTheUser() {
    return std::strcmp(UiBackendName(), "x11") == 0;
}

bool RenderSetupWindow::RunUntilClosed() {
    HWND window = m_rollup.Window();
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    const bool waits = WaitsForTheUser();
    MSG message{};
    while (!m_rollup.Closed() && IsWindow(window) != FALSE) {
        if (waits) {
            if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
                break;
            }
        } else if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) == FALSE) {
            return false;
        }
        if (CWnd::WalkPreTranslateTree(nullptr, &message) ||
            IsDialogMessageA(window, &message) != FALSE) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return m_rollup.Closed();
}

void RenderSetupWindow::Accept() {
    if (m_page != nullptr) {
        m_page->AcceptParams();
    }
}

} // namespace host
