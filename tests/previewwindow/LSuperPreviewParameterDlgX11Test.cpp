// The "Super Preview Parameters" window on a real X server (tests/scripts/with-xvfb.sh): the
// user opens "Background 1" with a click on its header and ticks its mode through XTest; the
// window's picture is kept for review.

#include "dialogs/LDialogManager.h"
#include "dialogs/LSuperPreviewParamPages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringResource.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewParameterDlg.h"
#include "resources/PluginResources.h"
#include "resources/StringTable.h"
#include "tests/support/XTestInput.h"

#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>

#include <memory>

namespace {

HINSTANCE ParamDlgX11Module() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

POINT ParamDlgX11Centre(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The window's background mode of background 0, as the published values hold it.
int ParamDlgX11Mode() {
    LSuperPreviewPars pars;
    pars.ReadFromValues();
    return pars.o_bg0;
}

TEST(LSuperPreviewParameterDlgX11Test, AClickOpensBackgroundOneAndTicksItsMode) {
    ASSERT_STREQ(UiBackendName(), "x11") << "run under tests/scripts/with-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    SetModuleResources(ParamDlgX11Module(), &FindPluginResource);
    SetModuleStringTable(ParamDlgX11Module(), [](UINT id) { return FindStringResource(id); });
    AfxSetResourceHandle(ParamDlgX11Module());
    {
        LSuperPreviewParsGlobals globals;
        auto preview = std::make_unique<LSuperPreview>(false);
        preview->SetTitle("SuperPreview");
        ASSERT_TRUE(preview->OpenParameterWindow());
        LSuperPreviewParameterDlg& window = *preview->GetParameterWindow();
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        pars.o_bg0 = 0;
        pars.PushToValues(0xFFFF);

        // The header of "Background 1" scrolled to the top of the stack, then clicked.
        LDialogManager& manager = *window.GetDialogManager();
        LCaptionButton& header = *manager.GetHeader(3);
        RECT at{};
        header.GetWindowRect(&at);
        POINT top{at.left, at.top};
        ScreenToClient(manager.m_hWnd, &top);
        manager.ScrollBy(top.y - 5);
        DriverPumpUntilIdle();
        XSync(display, False);
        test_support::XTestClickAt(display, ParamDlgX11Centre(header.m_hWnd));
        ASSERT_TRUE(test_support::RunMessagesUntil([&] { return header.IsOpen(); }));
        auto& page = dynamic_cast<LSuperPreviewParamBgBitmapDialog&>(*manager.GetPage(3));
        EXPECT_TRUE(page.IsWindowVisible());

        // Its mode check box.
        HWND mode = GetDlgItem(page.m_hWnd, 2240);
        ASSERT_NE(mode, nullptr);
        XSync(display, False);
        test_support::XTestClickAt(display, ParamDlgX11Centre(mode));
        ASSERT_TRUE(test_support::RunMessagesUntil([] { return ParamDlgX11Mode() == 1; }));
        EXPECT_EQ(page.FindCheckbox(2240)->GetShownValue(), 1);

        DriverPumpUntilIdle();
        EXPECT_TRUE(CaptureWindowToPng(window.m_hWnd, "super-preview-parameters-x11.png"));
        preview.reset();
    }
    AfxSetResourceHandle(nullptr);
    SetModuleStringTable(ParamDlgX11Module(), nullptr);
    SetModuleResources(ParamDlgX11Module(), nullptr);
    XCloseDisplay(display);
}

} // namespace
