#include "dialogs/LSuperPreviewParamPages.h"

#include "dialogs/LDialogManager.h"
#include "preview/LSuperPreviewPars.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewParsTable.h"
#include "preview/SuperPreviewValues.h"
#include "resources/SuperPreviewPages.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueModifyMsgTo.h"
#include "system/values/LValueMsg.h"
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
        DragBy(CentreOf(spinner->m_hWnd), dx, dy);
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

// The templates' items by kind: class, style and size; the background file name is the only
// read-only field.
TEST_F(LSuperPreviewParamPagesTest, TemplatesCarryTheControlStyles) {
    constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;
    struct KindCase {
        SuperPreviewControlKind kind;
        const char* className;
        DWORD style;
        int cx;
        int cy;
    };
    const KindCase kinds[] = {
        {SuperPreviewControlKind::Checkbox, "BUTTON", kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
         10},
        {SuperPreviewControlKind::Button, "BUTTON", kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0, 14},
        {SuperPreviewControlKind::Edit, "EDIT", kVisible | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
         40, 12},
        {SuperPreviewControlKind::FileName, "EDIT",
         kVisible | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, 130, 12},
        {SuperPreviewControlKind::Spin, "BUTTON", kVisible | WS_TABSTOP | BS_PUSHBUTTON, 8, 12},
        {SuperPreviewControlKind::SpinXY, "BUTTON", kVisible | WS_TABSTOP | BS_PUSHBUTTON, 13, 12},
        {SuperPreviewControlKind::Label, "STATIC", kVisible | SS_LEFT, 0, 8},
    };
    int readOnly = 0;
    for (const SuperPreviewPageInfo& info : kSuperPreviewPages) {
        SCOPED_TRACE(info.title);
        DWORD size = 0;
        const auto* dialog =
            static_cast<const DialogResource*>(FindPluginResource(5, info.templateId, size));
        ASSERT_NE(dialog, nullptr);
        for (std::size_t i = 0; i < info.rows.size(); ++i) {
            const SuperPreviewPageRow& row = info.rows[i];
            const DialogItemResource& made = dialog->items[i];
            const KindCase& kind = kinds[static_cast<int>(row.kind)];
            ASSERT_EQ(kind.kind, row.kind);
            SCOPED_TRACE(made.id);
            EXPECT_STREQ(made.className, kind.className);
            EXPECT_EQ(made.style, kind.style);
            EXPECT_STREQ(made.text, row.text);
            EXPECT_EQ(made.id, row.id > 0 ? row.id : 0xFFFF);
            EXPECT_TRUE(kind.cx == 0 || made.cx == kind.cx);
            // The background mode's check box is a bare 8 x 8 box.
            EXPECT_EQ(made.cy, made.id == 2240 ? 8 : kind.cy);
            EXPECT_LE(made.x + made.cx, dialog->cx);
            EXPECT_LE(made.y + made.cy, dialog->cy);
            readOnly += (made.style & ES_READONLY) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(readOnly, 1);
    DWORD size = 0;
    EXPECT_EQ(FindSuperPreviewPageResource(5, 2199, size), nullptr);
    EXPECT_EQ(FindSuperPreviewPageResource(4, 2196, size), nullptr);
}

// A background page takes the indices 0 to 3 and keeps its own for any other.
TEST(LSuperPreviewParamBgBitmapDialogTest, BackgroundIndexNamesThePrefix) {
    struct Case {
        int index;
        bool taken;
        int kept;
        const char* prefix;
    };
    const Case cases[] = {
        {2, true, 2, "o_bg2_"},  {0, true, 0, "o_bg0_"},   {3, true, 3, "o_bg3_"},
        {4, false, 3, "o_bg3_"}, {-1, false, 3, "o_bg3_"}, {1, true, 1, "o_bg1_"},
    };
    LSuperPreviewParamBgBitmapDialog page;
    EXPECT_EQ(page.GetBackgroundIndex(), 0);
    EXPECT_STREQ(page.GetPrefix().CStr(), "o_bg0_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(page.SetBackgroundIndex(c.index), c.taken);
        EXPECT_EQ(page.GetBackgroundIndex(), c.kept);
        EXPECT_STREQ(page.GetPrefix().CStr(), c.prefix);
    }
    EXPECT_EQ(LSuperPreviewParamBgBitmapDialog(7).GetBackgroundIndex(), 0);
}

// The mode check box of "Background 1" shows the third state for mode 2 (the default), the
// mark for 1 and nothing for 0; a click advances the mode, 2 wrapping to 0, by the user.
TEST_F(LSuperPreviewParamPagesTest, BackgroundModeShowsItsThreeStates) {
    OpenPages({false, false, false, true});
    LCheckbox* mode = Page(kPreviewBackground1).FindCheckbox(2240);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetShownValue(), 2);
    for (const int value : {1, 0, 2}) {
        SendByProgram("o_bg0", value);
        EXPECT_EQ(mode->GetShownValue(), value);
    }
    // The other backgrounds keep their own mode.
    EXPECT_EQ(Page(kPreviewBackground1 + 1).FindCheckbox(2240)->GetShownValue(), 2);
    const int clicked[] = {0, 1, 2};
    for (const int expected : clicked) {
        ClickOn(mode);
        EXPECT_EQ(Live("o_bg0"), expected);
        EXPECT_EQ(mode->GetShownValue(), expected);
    }
    EXPECT_EQ(Live("o_bg1"), 2);
}

// "True 3D Fog" stands on "Fog" and on "OpenGL Setup": a click on one shows on the other at
// once, both ways.
TEST_F(LSuperPreviewParamPagesTest, True3dFogShowsOnBothPagesAtOnce) {
    OpenPages({false, true, true});
    LCheckbox* fog = Page(kPreviewFog).FindCheckbox(2210);
    LCheckbox* openGl = Page(kPreviewOpenGl).FindCheckbox(2210);
    ASSERT_NE(fog, nullptr);
    ASSERT_NE(openGl, nullptr);
    const int before = static_cast<int>(Live("o_fog_3d"));
    ClickOn(fog);
    EXPECT_EQ(Live("o_fog_3d"), 1 - before);
    EXPECT_EQ(openGl->GetShownValue(), 1 - before);
    ClickOn(openGl);
    EXPECT_EQ(Live("o_fog_3d"), before);
    EXPECT_EQ(fog->GetShownValue(), before);
}

// The size two-axis spinner of "Main" keeps the ratio of the two sizes; the position spinner
// moves X alone with a sideways drag; on a background page likewise.
TEST_F(LSuperPreviewParamPagesTest, SizeSpinnersKeepTheRatioPositionSpinnersDoNot) {
    OpenPages({true, false, false, true});
    struct Case {
        int page;
        int spinner;
        const char* x;
        const char* y;
        int dx;
        int dy;
        bool linked;
    };
    const Case cases[] = {
        {kPreviewMain, 2218, "o_graphics_size_x", "o_graphics_size_y", 0, -3, true},
        {kPreviewMain, 2218, "o_graphics_size_x", "o_graphics_size_y", 4, 2, true},
        {kPreviewMain, 2219, "o_graphics_pos_x", "o_graphics_pos_y", 3, 0, false},
        {kPreviewMain, 2237, "o_scanner_pos_x", "o_scanner_pos_y", 0, -2, false},
        {kPreviewBackground1, 2249, "o_bg0_size_x", "o_bg0_size_y", 0, -3, true},
        {kPreviewBackground1, 2254, "o_bg0_pos_x", "o_bg0_pos_y", -2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.dx * 100 + c.dy);
        SendByProgram(c.x, 0.8);
        SendByProgram(c.y, 0.4);
        Drag(Page(c.page).FindSpinXY(c.spinner), c.dx, c.dy);
        const double x = Live(c.x);
        const double y = Live(c.y);
        if (c.linked) {
            EXPECT_NE(x, 0.8);
            EXPECT_NEAR(y / x, 0.5, 1e-3);
        } else {
            EXPECT_EQ(y == 0.4, c.dy == 0);
            EXPECT_EQ(x == 0.8, c.dx == 0);
        }
        // The edit fields beside the spinner follow.
        const std::vector<int> ids = c.spinner == 2218   ? std::vector<int>{2212, 2214}
                                     : c.spinner == 2219 ? std::vector<int>{2216, 2220}
                                     : c.spinner == 2237 ? std::vector<int>{2226, 2228}
                                     : c.spinner == 2249 ? std::vector<int>{2245, 2247}
                                                         : std::vector<int>{2250, 2252};
        EXPECT_EQ(Page(c.page).FindEdit(ids[0])->GetWindowText(), LiveText(c.x));
        EXPECT_EQ(Page(c.page).FindEdit(ids[1])->GetWindowText(), LiveText(c.y));
    }
}

// The background file name field takes no typing; it follows the name when an image is loaded
// (the name set), cleared and when a settings file brings one (a record pushed).
TEST_F(LSuperPreviewParamPagesTest, FileNameFieldTakesNoTypingAndFollowsItsValue) {
    OpenPages({false, false, false, true, true});
    LEditString* name = Page(kPreviewBackground1).FindEdit(2242);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->GetStyle() & ES_READONLY, 0u);
    const auto setName = [](const char* text) {
        static_cast<void>(
            LValueModifyMsgToReceiver(PreviewHandlerOf("o_bg0_filename"))
                .SendCString(LValueMsg::kFlagsProgrammatic, text, kValueFieldCurrent));
        DriverPumpUntilIdle();
    };
    setName("/images/stage.png");
    EXPECT_EQ(name->GetWindowText(), "/images/stage.png");

    ClickOn(name);
    const int keys[] = {'A', 'B', VK_BACK, VK_DELETE, VK_RETURN};
    for (const int key : keys) {
        DriverKeyStroke(key);
        DriverPumpUntilIdle();
    }
    SetFocus(host);
    DriverPumpUntilIdle();
    EXPECT_EQ(name->GetWindowText(), "/images/stage.png");
    EXPECT_EQ(LiveText("o_bg0_filename"), "/images/stage.png");

    // The system's form of a name reads in the Linux form; the value keeps its own.
    setName("\\images\\caf\xE9 1.png");
    EXPECT_EQ(name->GetWindowText(), "/images/caf\xE9 1.png");
    EXPECT_EQ(LiveText("o_bg0_filename"), "\\images\\caf\xE9 1.png");

    setName("");
    EXPECT_EQ(name->GetWindowText(), "");

    LSuperPreviewPars settings;
    settings.o_bg0_filename = XAString<char>("/shows/sky.jpg");
    settings.o_bg1_filename = XAString<char>("/shows/sea.jpg");
    settings.PushToValues(SuperPreviewParGroups::MainAndBackgrounds);
    DriverPumpUntilIdle();
    EXPECT_EQ(name->GetWindowText(), "/shows/sky.jpg");
    EXPECT_EQ(Page(kPreviewBackground1 + 1).FindEdit(2242)->GetWindowText(), "/shows/sea.jpg");
}

// The push buttons advance their request values by the user's hand (what the preview window
// acts on), one step per click: the OpenGL Setup page's three and each background's "Load".
TEST_F(LSuperPreviewParamPagesTest, PushButtonsAdvanceTheirRequestsByTheUser) {
    OpenPages({false, false, true, false, false, true});
    struct Case {
        int page;
        int id;
        const char* request;
    };
    const Case cases[] = {
        {kPreviewOpenGl, 2202, "o_opengl_save_as_default"},
        {kPreviewOpenGl, 2203, "o_opengl_reset"},
        {kPreviewOpenGl, 2204, "o_opengl_default"},
        {kPreviewBackground1 + 2, 2241, "o_bg2_load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        TraceListener listener("L", &m_trace);
        m_trace.names[PreviewHandlerOf(c.request)] = c.request;
        LMsgRegistryFromRef ref;
        ASSERT_TRUE(ref.Connect(&listener, PreviewPathByRule(c.request).c_str(), nullptr));
        m_trace.text.clear();
        const double before = Live(c.request);
        ClickOn(Page(c.page).FindButton(c.id));
        EXPECT_EQ(Live(c.request), 1 - before);
        EXPECT_NE(m_trace.text.find(std::string("L:committed:") + c.request + ":"),
                  std::string::npos)
            << m_trace.text;
        // The committed notification carries the user's flag.
        const std::size_t at = m_trace.text.rfind(':');
        const uint32_t flags =
            static_cast<uint32_t>(std::stoul(m_trace.text.substr(at + 1), nullptr, 16));
        EXPECT_NE(flags & LValueMsg::kFlagByUser, 0u);
        m_trace.names.erase(PreviewHandlerOf(c.request));
    }
    EXPECT_EQ(Live("o_bg0_load"), 0);
}

// Pages opened before the preview values are published keep each control as it stands,
// enabled, and log that once per page; published later, the values show.
TEST_F(LSuperPreviewParamPagesTest, PagesOverUnpublishedPathsStayEnabled) {
    globals.reset();
    PrintffCapture log;
    OpenPages({true, true, true, true});
    const std::string text = log.Text();
    for (int p = 0; p < kPreviewPageTotal; ++p) {
        SCOPED_TRACE(kPreviewPageCases[p].caption);
        LSuperPreviewParamPage& page = Page(p);
        int bound = 0;
        for (const SuperPreviewPageRow& row : page.GetInfo().rows) {
            bound += row.kind != SuperPreviewControlKind::Label ? 1 : 0;
        }
        EXPECT_EQ(page.GetUnpublishedCount(), bound);
        for (HWND child = GetWindow(page.m_hWnd, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            EXPECT_TRUE(IsWindowEnabled(child)) << GetDlgCtrlID(child);
        }
    }
    for (const char* title : {"\"Main\"", "\"Fog\"", "\"OpenGL Setup\"", "\"Background\""}) {
        const std::size_t first = text.find(std::string("page ") + title);
        EXPECT_NE(first, std::string::npos) << title;
    }
    EXPECT_EQ(Page(kPreviewMain).FindEdit(2234)->GetWindowText(), "");
    EXPECT_EQ(Page(kPreviewMain).FindCheckbox(2204)->GetShownValue(), 0);

    globals.emplace();
    RegisterSuperPreviewValues(nullptr);
    SendByProgram("o_line_width", 4.25);
    SendByProgram("o_graphics_force", 1);
    EXPECT_EQ(Page(kPreviewMain).FindEdit(2234)->GetWindowText(), LiveText("o_line_width"));
    EXPECT_EQ(Page(kPreviewMain).FindCheckbox(2204)->GetShownValue(), 1);
}

} // namespace
