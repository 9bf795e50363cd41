// The "Super Preview Parameters" window on a real X server (tests/scripts/with-xvfb.sh): the
// user opens "Background 1" with a click on its header and ticks its mode through XTest; the
// server shows the toolbar's images and, in the host's colours, pages of one background with a
// plain check mark; the window's picture is kept for review.

#include "dialogs/LCheckbox.h"
#include "dialogs/LDialogManager.h"
#include "dialogs/LGlobalOverridesForControls.h"
#include "dialogs/LSuperPreviewParamPages.h"
#include "platform/classlib/ControlBars.h"
#include "platform/host/ColorManager.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/user/StringResource.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewParameterDlg.h"
#include "resources/PluginResources.h"
#include "resources/StringTable.h"
#include "tests/support/ControlColourContrast.h"
#include "tests/support/TestPictures.h"
#include "tests/support/XServerControls.h"
#include "tests/support/XTestInput.h"

#include <gtest/gtest.h>

// After gtest: X11's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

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

// The host's colours for the controls, as the plug-in shell gives them: the host colour of each
// role, untinted.
constexpr int kHostColourOfRole[] = {1, 0, 5, 6, 16, 15, 29, 30, 31, 32, 15, 12, 7, 12, 4};

class HostColours final : public LGlobalOverridesForControlsDefault {
public:
    COLORREF GetColor(int role) override {
        return role >= 0 && role < 15 ? GetColorManager()->GetColor(kHostColourOfRole[role])
                                      : LGlobalOverridesForControlsDefault::GetColor(role);
    }
};

// The brightest and the darkest pixel inside a check box's 13-pixel box, within its 2-pixel
// border, as the server shows it.
std::pair<int, int> BoxInsideRange(Display* display, HWND checkbox) {
    RECT rect{};
    GetWindowRect(checkbox, &rect);
    const int top = rect.top + (rect.bottom - rect.top - 13) / 2;
    const test_support::ServerArea box =
        test_support::ServerAreaOf(display, RECT{rect.left + 2, top + 2, rect.left + 11, top + 11});
    int darkest = 255;
    int brightest = 0;
    for (const COLORREF colour : box.pixels) {
        darkest = std::min(darkest, test_support::ColourBrightness(colour));
        brightest = std::max(brightest, test_support::ColourBrightness(colour));
    }
    return {brightest, darkest};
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
    HostColours hostColours;
    LGlobalOverridesForControls::SetOverride(&hostColours);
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
        EXPECT_TRUE(CaptureWindowToPng(
            window.m_hWnd,
            test_support::TestPicturePath("super-preview-parameters-x11.png").c_str()));

        // The checked mode's tick stands out from its box.
        const auto [brightest, darkest] = BoxInsideRange(display, mode);
        EXPECT_GE(brightest - darkest, 128);
        // Every page shown has one colour around its controls, the dialogs' face, which is also
        // the ground of its check boxes (their top right corner, beyond box and caption).
        int checkboxes = 0;
        int pagesSeen = 0;
        for (int index = 0; index < manager.GetPageCount(); ++index) {
            CWnd* shown = manager.GetPage(index);
            if (shown == nullptr || shown->IsWindowVisible() == FALSE ||
                test_support::VisibleScreenRect(shown->m_hWnd).right == 0) {
                continue; // Closed, or scrolled out of the window.
            }
            ++pagesSeen;
            SCOPED_TRACE(index);
            std::set<COLORREF> around = test_support::ColoursAroundControls(display, shown->m_hWnd);
            for (HWND child = GetWindow(shown->m_hWnd, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                if (dynamic_cast<LCheckbox*>(CWnd::FromHandlePermanent(child)) == nullptr) {
                    continue;
                }
                RECT rect{};
                GetWindowRect(child, &rect);
                if (!test_support::ScreenPointIn(test_support::VisibleScreenRect(shown->m_hWnd),
                                                 POINT{rect.right - 1, rect.top})) {
                    continue; // Scrolled out of the window.
                }
                const test_support::ServerArea corner = test_support::ServerAreaOf(
                    display, RECT{rect.right - 1, rect.top, rect.right, rect.top + 1});
                ASSERT_EQ(corner.pixels.size(), 1u);
                around.insert(corner.pixels[0]);
                ++checkboxes;
            }
            EXPECT_EQ(around, std::set<COLORREF>{GetSysColor(COLOR_BTNFACE)});
        }
        EXPECT_GE(pagesSeen, 1);
        EXPECT_GT(checkboxes, 5);
        // The toolbar's buttons show the images of bitmap 2154, not letters.
        CToolBar* toolbar = window.GetToolBar();
        ASSERT_NE(toolbar, nullptr);
        DWORD size = 0;
        const auto* strip = static_cast<const ImageResource*>(FindPluginResource(2, 2154, size));
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(test_support::ToolbarPixelsDifferingFromImages(display, toolbar->m_hWnd, *strip,
                                                                 16, 15),
                  0);
        preview.reset();
    }
    LGlobalOverridesForControls::SetOverride(nullptr);
    AfxSetResourceHandle(nullptr);
    SetModuleStringTable(ParamDlgX11Module(), nullptr);
    SetModuleResources(ParamDlgX11Module(), nullptr);
    XCloseDisplay(display);
}

} // namespace
