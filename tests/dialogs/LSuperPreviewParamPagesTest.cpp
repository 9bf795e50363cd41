#include "dialogs/LSuperPreviewParamPages.h"

#include "dialogs/LDialogManager.h"
#include "preview/LSuperPreviewPars.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewParsTable.h"
#include "preview/SuperPreviewValues.h"
#include "resources/SuperPreviewPages.h"
#include "system/defines/LValueHandlerBiRef.h"
#include "system/defines/LValueModifyMsgTo.h"
#include "system/defines/LValueMsg.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/PrintffCapture.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The seven pages in the window's order: page kind, background index, caption.
struct PreviewPageCase {
    int kind;
    int background;
    const char* caption;
};
const PreviewPageCase kPreviewPageCases[] = {
    {kSuperPreviewMainPage, -1, "Main"},
    {kSuperPreviewFogPage, -1, "Fog"},
    {kSuperPreviewOpenGlPage, -1, "OpenGL Setup"},
    {kSuperPreviewBackgroundPage, 0, "Background 1"},
    {kSuperPreviewBackgroundPage, 1, "Background 2"},
    {kSuperPreviewBackgroundPage, 2, "Background 3"},
    {kSuperPreviewBackgroundPage, 3, "Background 4"},
};
constexpr int kPreviewPageTotal = 7;
constexpr int kPreviewMain = 0;
constexpr int kPreviewFog = 1;
constexpr int kPreviewOpenGl = 2;
constexpr int kPreviewBackground1 = 3;

// A page kind's template as built: size and member counts.
struct PreviewKindCase {
    const char* className;
    UINT templateId;
    short cx;
    short cy;
    int checkboxes;
    int buttons;
    int edits;
    int spins;
    int spinXYs;
};
const PreviewKindCase kPreviewKindCases[] = {
    {"LSuperPreviewParamMainDialog", 2196, 181, 226, 5, 0, 13, 13, 3},
    {"LSuperPreviewParamFogDialog", 2197, 161, 101, 1, 0, 6, 6, 0},
    {"LSuperPreviewParamOpenGlDialog", 2193, 136, 136, 6, 3, 0, 0, 0},
    {"LSuperPreviewParamBgBitmapDialog", 2198, 201, 81, 1, 1, 6, 5, 2},
};

// The registry path of a parameter written out by the rule, apart from GetSuperPreviewParPath.
std::string PreviewPathByRule(std::string_view name) {
    std::string path = "SuperPreview.";
    for (const char c : name.substr(2)) {
        path += c == '_' ? '.' : c;
    }
    return path;
}

// The handler published for the preview parameter `name` (by its row); null when none.
LValueHandler* PreviewHandlerOf(std::string_view name) {
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        if (SuperPreviewParsTable[i].name == name) {
            return &LSuperPreviewParsGlobals::Get().GetHandler(i);
        }
    }
    ADD_FAILURE() << "no preview parameter " << name;
    return nullptr;
}

template <class Page>
XRef<LSuperPreviewParamPage> NewPreviewPage() {
    XRef<Page> page;
    EXPECT_NE(page.New(), nullptr);
    return page;
}

class LSuperPreviewParamPagesTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        ::SetWindowPos(host, nullptr, 0, 0, 420, 900, SWP_NOZORDER | SWP_NOACTIVATE);
        globals.emplace();
        RegisterSuperPreviewValues(nullptr);
    }
    void TearDown() override {
        if (manager.m_hWnd != nullptr) {
            manager.DestroyWindow();
        }
        DriverPumpUntilIdle();
        globals.reset();
        DialogsFixture::TearDown();
    }

    // The page manager in the host window with the seven pages in the window's order, open
    // where `open` says (one flag per page).
    void OpenPages(std::vector<bool> open) {
        open.resize(kPreviewPageTotal, false);
        ASSERT_TRUE(manager.Create(kDialogManagerTemplateId, CWnd::FromHandle(host)));
        manager.MoveWindow(0, 0, 420, 900);
        for (int p = 0; p < kPreviewPageTotal; ++p) {
            const PreviewPageCase& c = kPreviewPageCases[p];
            XRef<LSuperPreviewParamPage> page;
            switch (c.kind) {
            case kSuperPreviewMainPage:
                page = NewPreviewPage<LSuperPreviewParamMainDialog>();
                break;
            case kSuperPreviewFogPage:
                page = NewPreviewPage<LSuperPreviewParamFogDialog>();
                break;
            case kSuperPreviewOpenGlPage:
                page = NewPreviewPage<LSuperPreviewParamOpenGlDialog>();
                break;
            default: {
                XRef<LSuperPreviewParamBgBitmapDialog> background;
                ASSERT_NE(background.New(), nullptr);
                ASSERT_TRUE(background.Get()->SetBackgroundIndex(c.background));
                page = background;
                break;
            }
            }
            ASSERT_NE(page.Get(), nullptr);
            ASSERT_TRUE(manager.AddPage(page, page.Get()->GetInfo().templateId, c.caption,
                                        open[static_cast<std::size_t>(p)]));
        }
        DriverPumpUntilIdle();
    }
    LSuperPreviewParamPage& Page(int index) {
        return *static_cast<LSuperPreviewParamPage*>(manager.GetPage(index));
    }

    // Sends `value` to the parameter `name` as a program does (flags 0x10400).
    static void SendByProgram(std::string_view name, double value) {
        LValueModifyMsgToReceiver to(PreviewHandlerOf(name));
        const bool isFloat =
            SuperPreviewParsTable[RowIndex(name)].kind == SuperPreviewParKind::Float;
        static_cast<void>(
            isFloat ? to.SendDouble(LValueMsg::kFlagsProgrammatic, value, kValueFieldCurrent)
                    : to.SendInt(LValueMsg::kFlagsProgrammatic, static_cast<int32_t>(value),
                                 kValueFieldCurrent));
        DriverPumpUntilIdle();
    }
    static std::size_t RowIndex(std::string_view name) {
        std::size_t i = 0;
        while (i + 1 < SuperPreviewParsTable.size() && SuperPreviewParsTable[i].name != name) {
            ++i;
        }
        return i;
    }
    // The committed value of `name` as a double, and as a text.
    static double Live(std::string_view name) {
        const LValue& value = PreviewHandlerOf(name)->GetLiveValue();
        return SuperPreviewParsTable[RowIndex(name)].kind == SuperPreviewParKind::Float
                   ? value.GetDoubleValue(kValueFieldCurrent)
                   : value.GetIntValue(kValueFieldCurrent);
    }
    static std::string LiveText(std::string_view name) {
        return PreviewHandlerOf(name)->GetLiveValue().GetTextValue(kValueFieldCurrent).CStr();
    }

    // A click at the centre of `window`, a second after the last one.
    void ClickOn(CWnd* window) {
        ASSERT_NE(window, nullptr);
        clock.Advance(1000);
        const POINT at = CentreOf(window->m_hWnd);
        DriverClick(VK_LBUTTON, at.x, at.y);
        DriverPumpUntilIdle();
    }
    // A press at the centre of the two-axis spinner, one movement, a release.
    void Drag(LSpinXY* spinner, int dx, int dy) {
        ASSERT_NE(spinner, nullptr);
        clock.Advance(1000);
        const POINT centre = CentreOf(spinner->m_hWnd);
        DriverMouseButton(VK_LBUTTON, true, centre.x, centre.y);
        DriverPumpUntilIdle();
        DriverMoveMouse(centre.x + dx, centre.y + dy);
        DriverPumpUntilIdle();
        POINT at{};
        GetCursorPos(&at);
        DriverMouseButton(VK_LBUTTON, false, at.x, at.y);
        DriverPumpUntilIdle();
    }

    std::optional<LSuperPreviewParsGlobals> globals;
    LDialogManager manager;
    ManualMilliseconds clock;
};

// Every page of the window, each row of its table: the member at its template id, bound to the
// value at the path the rule gives (on the background pages bg0 to bg3 in the order the pages
// are added, the mode through "SuperPreview.bgN." with its final point), every control enabled
// and showing its value from the start, the template's size and items.
TEST_F(LSuperPreviewParamPagesTest, EveryPageBindsItsRowsAtOpening) {
    // Values away from the defaults first, so that showing the value means something.
    SendByProgram("o_line_width", 3.5);
    SendByProgram("o_bg2_intensity", 0.25);
    OpenPages({});
    ASSERT_EQ(manager.GetPageCount(), kPreviewPageTotal);
    std::set<std::string> boundPaths;
    for (int p = 0; p < kPreviewPageTotal; ++p) {
        const PreviewPageCase& c = kPreviewPageCases[p];
        const PreviewKindCase& kind = kPreviewKindCases[c.kind];
        SCOPED_TRACE(c.caption);
        LSuperPreviewParamPage& page = Page(p);
        const SuperPreviewPageInfo& info = page.GetInfo();
        EXPECT_STREQ(info.className, kind.className);
        EXPECT_EQ(info.templateId, kind.templateId);
        EXPECT_EQ(page.GetUnpublishedCount(), 0);
        EXPECT_FALSE(page.IsWindowVisible());

        DWORD size = 0;
        const auto* dialog =
            static_cast<const DialogResource*>(FindPluginResource(5, kind.templateId, size));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cx * 1000 + dialog->cy, kind.cx * 1000 + kind.cy);
        EXPECT_EQ(dialog->style, static_cast<DWORD>(WS_CHILD | DS_CONTROL | DS_SETFONT));
        EXPECT_STREQ(dialog->typeface, "MS Sans Serif");
        EXPECT_EQ(dialog->itemCount, static_cast<int>(info.rows.size()));
        int children = 0;
        for (HWND child = GetWindow(page.m_hWnd, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            ++children;
        }
        EXPECT_EQ(children, dialog->itemCount);

        int counts[5] = {};
        for (const SuperPreviewPageRow& row : info.rows) {
            if (row.kind == SuperPreviewControlKind::Label) {
                EXPECT_EQ(row.id, -1);
                continue;
            }
            SCOPED_TRACE(row.id);
            // The names this row binds on this page, written out apart from the page; the
            // mode binds the prefix alone, whose path ends in a point.
            std::string name = row.name;
            std::string name2 = row.name2;
            if (c.background >= 0) {
                const std::string prefix = "o_bg" + std::to_string(c.background) + "_";
                name = prefix + name;
                name2 = name2.empty() ? "" : prefix + name2;
            }
            EXPECT_EQ(page.GetParameterName(row).CStr(), name);
            EXPECT_EQ(page.GetParameterName(row, true).CStr(), name2);
            const std::string parameter =
                name.ends_with('_') ? name.substr(0, name.size() - 1) : name;
            CWnd* window = nullptr;
            LValueHandlerBiRef* refs[2] = {};
            switch (row.kind) {
            case SuperPreviewControlKind::Checkbox:
                ++counts[0];
                window = page.FindCheckbox(row.id);
                refs[0] = &page.FindCheckbox(row.id)->GetValueRef();
                EXPECT_EQ(page.FindCheckbox(row.id)->GetShownValue(),
                          static_cast<int>(Live(parameter)));
                break;
            case SuperPreviewControlKind::Button:
                ++counts[1];
                window = page.FindButton(row.id);
                refs[0] = &page.FindButton(row.id)->GetValueRef();
                break;
            case SuperPreviewControlKind::Edit:
            case SuperPreviewControlKind::FileName:
                ++counts[2];
                window = page.FindEdit(row.id);
                refs[0] = &page.FindEdit(row.id)->GetValueRef();
                EXPECT_EQ(page.FindEdit(row.id)->GetWindowText(), LiveText(parameter));
                break;
            case SuperPreviewControlKind::Spin:
                ++counts[3];
                window = page.FindSpin(row.id);
                refs[0] = &page.FindSpin(row.id)->GetValueRef();
                break;
            case SuperPreviewControlKind::SpinXY:
                ++counts[4];
                window = page.FindSpinXY(row.id);
                refs[0] = &page.FindSpinXY(row.id)->GetValueRef();
                refs[1] = &page.FindSpinXY(row.id)->GetYRef();
                EXPECT_EQ(page.FindSpinXY(row.id)->GetMode(), row.mode);
                EXPECT_EQ(row.mode, name.ends_with("size_x") ? 1 : 0);
                break;
            case SuperPreviewControlKind::Label:
                break;
            }
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->m_hWnd, ::GetDlgItem(page.m_hWnd, row.id));
            EXPECT_TRUE(window->IsWindowEnabled());
            const std::string names[2] = {name, name2};
            const std::string parameters[2] = {parameter, name2};
            for (int n = 0; n < (refs[1] != nullptr ? 2 : 1); ++n) {
                LValueHandlerBiRef atPath;
                ASSERT_TRUE(atPath.Connect(nullptr, PreviewPathByRule(names[n]).c_str(), nullptr));
                EXPECT_EQ(atPath.GetHandler(), PreviewHandlerOf(parameters[n]));
                EXPECT_EQ(refs[n]->GetFoundHandler(), atPath.GetHandler()) << names[n];
                boundPaths.insert(PreviewPathByRule(parameters[n]));
            }
        }
        const int expected[5] = {kind.checkboxes, kind.buttons, kind.edits, kind.spins,
                                 kind.spinXYs};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(counts[k], expected[k]) << "member kind " << k;
        }
    }
    // Main 18, Fog 7, OpenGL Setup 9 ("True 3D Fog" twice), each background 8.
    EXPECT_EQ(boundPaths.size(), 18u + 7u + 8u + 4u * 8u);
    EXPECT_EQ(Page(kPreviewBackground1).FindEdit(2243)->GetWindowText(),
              LiveText("o_bg0_intensity"));
    EXPECT_EQ(Page(kPreviewBackground1 + 2).FindEdit(2243)->GetWindowText(), "0.2500");
    EXPECT_EQ(Page(kPreviewMain).FindEdit(2234)->GetWindowText(), LiveText("o_line_width"));
}

} // namespace
