#include "dialogs/LCvtParsPages.h"

#include "dialogs/LCvtParsDialog.h"
#include "dialogs/LDialogManager.h"
#include "resources/CvtParsPages.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/conversion/CvtParsTesting.h"
#include "tests/dialogs/CvtParsPagesFixture.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/PrintffCapture.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The pages as the window lists them, with the counts they are built to.
struct PageCase {
    const char* title;
    const char* className;
    UINT templateId;
    short cx;
    short cy;
    int checkboxes;
    int pairs;
    int bound;
    int parameters;
};
const PageCase kPageCases[] = {
    {"Interactive Rendering", "LInteractiveRenderingDialog", 2176, 154, 106, 7, 0, 7, 7},
    {"General", "LGeneralDialogMax", 2148, 161, 154, 9, 2, 13, 11},
    {"Stereo 3D", "LStereo3dDialogMax", 2199, 146, 111, 5, 2, 9, 7},
    {"Preserve Z", "LPreserveZDialog", 2280, 136, 91, 3, 2, 7, 5},
    {"Anchor Detection", "LAnchorDetectionDialog", 2004, 190, 134, 6, 10, 26, 16},
    {"Advanced Optimization", "LOptimizationDialogMax", 2179, 164, 308, 13, 9, 31, 22},
    {"Overlap Closed Contours", "LClosedContoursDialog", 2005, 153, 99, 1, 5, 11, 6},
    {"Smart Interpolation", "LSmartInterpolationDialog", 2181, 153, 114, 4, 6, 16, 10},
    {"Softblank", "LSoftblankDialog", 2281, 126, 241, 3, 11, 25, 14},
    {"Display Parameters", "LDisplayEstimationDialog", 2155, 166, 191, 0, 12, 24, 12},
};

// The path of a parameter written out by the rule, independently of GetCvtParPath.
std::string PathByRule(std::string_view name) {
    std::string path = "Converter.";
    for (const char c : name.substr(name.starts_with("o_") ? 2 : 0)) {
        path += c == '_' ? '.' : c;
    }
    return path;
}

// The pixels of the check mark's colours (roles 11 and 13) in the box at the left of a check
// box's picture.
int CvtParsMarkPixels(HWND checkbox) {
    DriverPumpUntilIdle();
    CRect client;
    GetClientRect(checkbox, &client);
    HBITMAP picture = CaptureWindow(checkbox);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    int marks = 0;
    for (int y = 0; y < client.Height(); ++y) {
        for (int x = 0; x < 16 && x < client.Width(); ++x) {
            const COLORREF colour = GetPixel(dc, x, y);
            marks += colour == RoleColours::Of(11) || colour == RoleColours::Of(13) ? 1 : 0;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    return marks;
}

class LCvtParsPagesTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        ::SetWindowPos(host, nullptr, 0, 0, 420, 760, SWP_NOZORDER | SWP_NOACTIVATE);
        conversion = std::make_unique<PagesConversionGlobals>();
    }
    void TearDown() override {
        window.reset();
        if (manager.m_hWnd != nullptr) {
            manager.DestroyWindow();
        }
        DriverPumpUntilIdle();
        conversion.reset();
        DialogsFixture::TearDown();
    }

    // The page manager in the host window with the ten pages in the window's order, all
    // closed but `open` (-1: none).
    void OpenPages(int open = -1) { OpenCvtParsPages(manager, host, 420, 760, open); }
    // The whole "Conversion Parameters" window over the host, shown; its pages are the ones the
    // helpers below reach from then on.
    void OpenWindow() {
        window = std::make_unique<LCvtParsDialog>();
        ASSERT_TRUE(window->Create(CWnd::FromHandle(host), kCvtParsAllPages));
        window->SetWindowPos(nullptr, 40, 0, 0, 700, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(window->BringToFront());
        DriverPumpUntilIdle();
    }
    LDialogManager& Pages() { return window ? *window->GetDialogManager() : manager; }
    LCvtParsPage& Page(int index) { return *static_cast<LCvtParsPage*>(Pages().GetPage(index)); }

    // The committed value of `name` as a double.
    double Live(std::string_view name) {
        const LValue& value = conversion->HandlerOf(name).GetLiveValue();
        return CvtParsTable[RowOf(name)].kind == CvtParKind::Double
                   ? value.GetDoubleValue(kValueFieldCurrent)
                   : value.GetIntValue(kValueFieldCurrent);
    }
    // Sends `value` to `name` as a control does for the user (flags 0x10408).
    void SendAsUser(std::string_view name, double value) {
        LValueModifyMsgToReceiver to(&conversion->HandlerOf(name));
        static_cast<void>(
            CvtParsTable[RowOf(name)].kind == CvtParKind::Double
                ? to.SendDouble(kBoundClickFlags, value, kValueFieldCurrent)
                : to.SendInt(kBoundClickFlags, static_cast<int32_t>(value), kValueFieldCurrent));
        DriverPumpUntilIdle();
    }

    // What is wrong with the controls of every page against their values ("" when each check
    // box shows its value and each edit field its value's text).
    std::string ControlsOffTheirValues() {
        std::string wrong;
        for (int p = 0; p < kCvtParsPageCount; ++p) {
            LCvtParsPage& page = Page(p);
            for (const CvtParsPageRow& row : page.GetInfo().rows) {
                if (row.kind == CvtParsControlKind::Checkbox) {
                    const int32_t live = static_cast<int32_t>(Live(row.parameter));
                    if (page.FindCheckbox(row.id)->GetShownValue() != live) {
                        wrong += std::string(row.parameter) + " ";
                    }
                } else if (row.kind == CvtParsControlKind::EditSpin) {
                    const XAString<char> text = conversion->HandlerOf(row.parameter)
                                                    .GetLiveValue()
                                                    .GetTextValue(kValueFieldCurrent);
                    if (page.FindEdit(row.id)->GetWindowText() != text.CStr()) {
                        wrong += std::string(row.parameter) + " ";
                    }
                }
            }
        }
        return wrong;
    }

    // Clicks the upper half of the spinner `id` of page `index` (one step up, by the user), a
    // second after the last click, so that no two clicks make a double click.
    void StepUp(int index, int id) {
        ManualMilliseconds::Advance(1000);
        LSpin* spin = Page(index).FindSpin(id);
        ASSERT_NE(spin, nullptr);
        CRect client;
        spin->GetClientRect(&client);
        const POINT at = ScreenOf(spin->m_hWnd, client.Width() / 2, 2);
        DriverClick(VK_LBUTTON, at.x, at.y);
        DriverPumpUntilIdle();
    }
    // Clicks the check box `id` of page `index`, a second after the last click.
    void Click(int index, int id) {
        ManualMilliseconds::Advance(1000);
        const POINT at = CentreOf(Page(index).FindCheckbox(id)->m_hWnd);
        DriverClick(VK_LBUTTON, at.x, at.y);
        DriverPumpUntilIdle();
    }
    // The text of the edit field `id` of page `index`.
    std::string EditText(int index, int id) { return Page(index).FindEdit(id)->GetWindowText(); }

    std::unique_ptr<PagesConversionGlobals> conversion;
    LDialogManager manager;
    std::unique_ptr<LCvtParsDialog> window;
    ManualMilliseconds clock;
};

// Every page table: its counts, its template, each control at its id and at its parameter's
// path, and every control showing its value as soon as the pages exist, all of them folded.
TEST_F(LCvtParsPagesTest, EveryPageBindsItsTableAtOpening) {
    // Values away from the defaults first, so that showing the value means something.
    conversion->manager->PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
    OpenPages();
    ASSERT_EQ(manager.GetPageCount(), kCvtParsPageCount);
    int bound = 0;
    std::set<std::string> parameters;
    for (int p = 0; p < kCvtParsPageCount; ++p) {
        const PageCase& expected = kPageCases[p];
        SCOPED_TRACE(expected.title);
        LCvtParsPage& page = Page(p);
        const CvtParsPageInfo& info = page.GetInfo();
        EXPECT_STREQ(info.title, expected.title);
        EXPECT_STREQ(info.className, expected.className);
        EXPECT_EQ(info.templateId, expected.templateId);
        EXPECT_EQ(CountCvtParsRows(info, CvtParsControlKind::Checkbox), expected.checkboxes);
        EXPECT_EQ(CountCvtParsRows(info, CvtParsControlKind::EditSpin), expected.pairs);
        EXPECT_EQ(CountCvtParsBoundControls(info), expected.bound);
        EXPECT_FALSE(page.IsWindowVisible());
        EXPECT_EQ(page.GetUnpublishedCount(), 0);

        // The template: the page's size and style, and its items, which are the page's only
        // children.
        DWORD size = 0;
        const auto* dialog =
            static_cast<const DialogResource*>(FindPluginResource(5, expected.templateId, size));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->cx, expected.cx);
        EXPECT_EQ(dialog->cy, expected.cy);
        EXPECT_EQ(dialog->style, static_cast<DWORD>(WS_CHILD | DS_CONTROL | DS_SETFONT));
        EXPECT_STREQ(dialog->typeface, "MS Sans Serif");
        EXPECT_EQ(dialog->pointSize, 8);
        EXPECT_EQ(dialog->itemCount, CountCvtParsTemplateItems(info));
        int children = 0;
        for (HWND child = GetWindow(page.m_hWnd, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            ++children;
        }
        EXPECT_EQ(children, dialog->itemCount);

        int pageParameters = 0;
        for (const CvtParsPageRow& row : info.rows) {
            if (row.type == CvtParsValueType::None) {
                EXPECT_EQ(page.FindBound(row.id), nullptr);
                continue;
            }
            SCOPED_TRACE(row.parameter);
            ++pageParameters;
            EXPECT_TRUE(parameters.insert(row.parameter).second) << "bound on two pages";
            // The handler published at the path the rule gives.
            LValueHandlerBiRef atPath;
            ASSERT_TRUE(atPath.Connect(nullptr, PathByRule(row.parameter).c_str(), nullptr));
            LValueHandler* handler = atPath.GetHandler();
            EXPECT_EQ(handler, &conversion->HandlerOf(row.parameter));
            struct Member {
                int id;
                CWnd* window;
                LBoundControl* control;
            };
            std::vector<Member> members;
            if (row.kind == CvtParsControlKind::Checkbox) {
                members.push_back({row.id, page.FindCheckbox(row.id), page.FindCheckbox(row.id)});
            } else {
                members.push_back({row.id, page.FindEdit(row.id), page.FindEdit(row.id)});
                members.push_back(
                    {row.spinId, page.FindSpin(row.spinId), page.FindSpin(row.spinId)});
            }
            for (const Member& member : members) {
                SCOPED_TRACE(member.id);
                ASSERT_NE(member.control, nullptr);
                ++bound;
                EXPECT_EQ(member.control->GetValueRef().GetFoundHandler(), handler);
                EXPECT_NE(member.window->m_hWnd, nullptr);
                EXPECT_EQ(member.window->m_hWnd, ::GetDlgItem(page.m_hWnd, member.id));
                EXPECT_TRUE(member.window->IsWindowEnabled());
            }
        }
        EXPECT_EQ(pageParameters, expected.parameters);
    }
    EXPECT_EQ(bound, 169);
    EXPECT_EQ(parameters.size(), 110u);
    EXPECT_EQ(ControlsOffTheirValues(), "");
}

// The templates' items by kind: class, style and size; labels carry WS_GROUP on "General",
// "Preserve Z" and "Softblank" only. At run time the spinners have left the tab order.
TEST_F(LCvtParsPagesTest, TemplatesCarryTheControlStyles) {
    OpenPages();
    constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
    for (int p = 0; p < kCvtParsPageCount; ++p) {
        SCOPED_TRACE(kPageCases[p].title);
        const CvtParsPageInfo& info = Page(p).GetInfo();
        const bool grouped = p == kGeneralPage || p == kPreserveZPage || p == kSoftblankPage;
        DWORD size = 0;
        const auto* dialog =
            static_cast<const DialogResource*>(FindPluginResource(5, info.templateId, size));
        ASSERT_NE(dialog, nullptr);
        int item = 0;
        for (const CvtParsPageRow& row : info.rows) {
            const DialogItemResource& made = dialog->items[item++];
            SCOPED_TRACE(made.id);
            switch (row.kind) {
            case CvtParsControlKind::Checkbox:
                EXPECT_STREQ(made.className, "BUTTON");
                EXPECT_STREQ(made.text, row.text);
                EXPECT_EQ(made.style, kVisibleChild | WS_TABSTOP | BS_AUTOCHECKBOX);
                EXPECT_TRUE(made.cy == 10 || (made.cy == 8 && made.id == 2029));
                break;
            case CvtParsControlKind::EditSpin: {
                EXPECT_STREQ(made.className, "EDIT");
                EXPECT_EQ(made.style, kVisibleChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
                EXPECT_EQ(made.cx * 100 + made.cy, 4012);
                const DialogItemResource& spin = dialog->items[item++];
                EXPECT_STREQ(spin.className, "BUTTON");
                EXPECT_STREQ(spin.text, "");
                EXPECT_EQ(spin.style, kVisibleChild | WS_TABSTOP | BS_PUSHBUTTON);
                EXPECT_EQ(spin.cx * 100 + spin.cy, 812);
                EXPECT_EQ(spin.id, row.spinId);
                EXPECT_EQ(Page(p).FindSpin(spin.id)->GetStyle() & WS_TABSTOP, 0u);
                break;
            }
            case CvtParsControlKind::Label:
                EXPECT_STREQ(made.className, "STATIC");
                EXPECT_EQ(made.id, 0xFFFF);
                EXPECT_EQ(made.style, kVisibleChild | SS_LEFT | (grouped ? WS_GROUP : 0u));
                EXPECT_EQ(made.cy, 8);
                break;
            case CvtParsControlKind::Separator:
                EXPECT_STREQ(made.className, "STATIC");
                EXPECT_EQ(made.id, 0xFFFF);
                EXPECT_EQ(made.style, kVisibleChild | SS_ETCHEDHORZ);
                EXPECT_EQ(made.cy, 1);
                break;
            }
        }
        EXPECT_EQ(item, dialog->itemCount);
    }
    // A spinner one unit above its edit field, and an edit field one unit to the left.
    EXPECT_EQ(cvt_pars_rows::kSoftblank[4].y - cvt_pars_rows::kSoftblank[4].spinY, 1);
    EXPECT_EQ(cvt_pars_rows::kPreserveZ[4].x, 49);
}

// Pages opened before any parameter is published: every control bound but inert and enabled,
// each page says so once in the log and still opens; the controls take up the values once they
// are published.
TEST_F(LCvtParsPagesTest, PagesOverUnpublishedPathsOpenInert) {
    conversion.reset();
    PrintffCapture log;
    OpenPages(kAdvancedOptimizationPage);
    const std::string text = log.Text();
    for (int p = 0; p < kCvtParsPageCount; ++p) {
        SCOPED_TRACE(kPageCases[p].title);
        const std::string line = std::string("page \"") + kPageCases[p].title + "\"";
        const std::size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find(line, first + 1), std::string::npos);
        LCvtParsPage& page = Page(p);
        EXPECT_EQ(page.GetUnpublishedCount(), kPageCases[p].parameters);
        for (HWND child = GetWindow(page.m_hWnd, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            EXPECT_TRUE(IsWindowEnabled(child)) << GetDlgCtrlID(child);
        }
    }
    // An edit field shows nothing it could not read.
    EXPECT_EQ(EditText(kAdvancedOptimizationPage, 2070), "");
    conversion = std::make_unique<PagesConversionGlobals>();
    conversion->manager->PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
    DriverPumpUntilIdle();
    EXPECT_EQ(ControlsOffTheirValues(), "");
    StepUp(kAdvancedOptimizationPage, 2072);
    EXPECT_EQ(ControlsOffTheirValues(), "");
}

// A settings file loaded, the active set switched and a dependency rule each show at once in
// every bound control, folded pages included; a spinner step moves the edit field beside it.
TEST_F(LCvtParsPagesTest, ChangesFromOutsideShowAtOnce) {
    TempFolder folder;
    const std::string file = (folder.Path() / "changed.vps").string();
    conversion->manager->PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
    ASSERT_TRUE(conversion->manager->SaveSettingsFile(file.c_str()));
    conversion->manager->PublishRecord(LCvtPars());
    OpenPages(kGeneralPage);
    const std::string timeLimit = EditText(kGeneralPage, 2205);

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    LCvtParManager& parameters = *conversion->manager;
    const Step steps[] = {
        {"settings file loaded", [&] { EXPECT_TRUE(parameters.LoadSettingsFile(file.c_str())); }},
        {"render set active",
         [&] {
             EXPECT_EQ(parameters.SelectSet(LCvtParManager::kRenderSet),
                       LCvtParManager::kRealTimeSet);
         }},
        {"real-time set active again",
         [&] {
             EXPECT_EQ(parameters.SelectSet(LCvtParManager::kRealTimeSet),
                       LCvtParManager::kRenderSet);
         }},
        {"overlap master changed by the user", [&] { SendAsUser("o_overlap_master", 3.0); }},
        {"defaults published", [&] { parameters.PublishRecord(LCvtPars()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        DriverPumpUntilIdle();
        EXPECT_EQ(ControlsOffTheirValues(), "");
    }
    // The defaults again: the time limit as at opening.
    EXPECT_EQ(EditText(kGeneralPage, 2205), timeLimit);

    // A step on the spinner moves the edit field beside it, by the user's hand.
    SendAsUser("o_time_limit", 3.5);
    const std::string before = EditText(kGeneralPage, 2205);
    StepUp(kGeneralPage, 2206);
    EXPECT_GT(Live("o_time_limit"), 3.5);
    EXPECT_NE(EditText(kGeneralPage, 2205), before);
    EXPECT_EQ(EditText(kGeneralPage, 2205), conversion->HandlerOf("o_time_limit")
                                                .GetLiveValue()
                                                .GetTextValue(kValueFieldCurrent)
                                                .CStr());
    // The render set keeps its own time limit; switching shows each set's.
    const std::string realTime = EditText(kGeneralPage, 2205);
    conversion->manager->SelectSet(LCvtParManager::kRenderSet);
    DriverPumpUntilIdle();
    EXPECT_NE(EditText(kGeneralPage, 2205), realTime);
    conversion->manager->SelectSet(LCvtParManager::kRealTimeSet);
    DriverPumpUntilIdle();
    EXPECT_EQ(EditText(kGeneralPage, 2205), realTime);
}

// The active set switched in the middle of a gesture: a spinner drag and a typed text each end
// cleanly, every control then shows the new set's values, and a text typed into the real-time
// set's field but not committed before the switch enters neither set.
TEST_F(LCvtParsPagesTest, ASetSwitchInTheMiddleOfAGesture) {
    OpenPages(kGeneralPage);
    LCvtParManager& parameters = *conversion->manager;
    parameters.SelectSet(LCvtParManager::kRenderSet);
    const double renderLimit = Live("o_time_limit");
    parameters.SelectSet(LCvtParManager::kRealTimeSet);
    DriverPumpUntilIdle();
    const double realTimeLimit = Live("o_time_limit");
    ASSERT_NE(realTimeLimit, 7.0);

    // Typing: "7" goes out at once; the switch replaces the text; Enter commits what is shown.
    LEditString& limit = *Page(kGeneralPage).FindEdit(2205);
    limit.SetFocus();
    limit.SendMessage(EM_SETSEL, 0, -1);
    DriverKeyStroke('7');
    DriverPumpUntilIdle();
    EXPECT_TRUE(limit.IsLiveChangeOpen());
    EXPECT_EQ(Live("o_time_limit"), 7.0);
    parameters.SelectSet(LCvtParManager::kRenderSet);
    DriverPumpUntilIdle();
    DriverKeyStroke(VK_RETURN);
    DriverPumpUntilIdle();
    EXPECT_FALSE(limit.IsLiveChangeOpen());
    EXPECT_EQ(Live("o_time_limit"), renderLimit);
    EXPECT_EQ(ControlsOffTheirValues(), "");

    // A drag on the black threshold's spinner, the set switched back while the button is held.
    LSpin& spin = *Page(kGeneralPage).FindSpin(2208);
    CRect client;
    spin.GetClientRect(&client);
    const POINT band = ScreenOf(spin.m_hWnd, client.Width() / 2, client.Height() / 2);
    ManualMilliseconds::Advance(1000);
    DriverMouseButton(VK_LBUTTON, true, band.x, band.y);
    DriverPumpUntilIdle();
    DriverMoveMouse(band.x, band.y - 3);
    DriverPumpUntilIdle();
    EXPECT_TRUE(spin.IsDragging());
    parameters.SelectSet(LCvtParManager::kRealTimeSet);
    DriverPumpUntilIdle();
    DriverMouseButton(VK_LBUTTON, false, band.x, band.y);
    DriverPumpUntilIdle();
    EXPECT_FALSE(spin.IsDragging());
    // The real-time set never took the unfinished "7" in: it holds what it held before.
    EXPECT_EQ(Live("o_time_limit"), realTimeLimit);
    EXPECT_EQ(ControlsOffTheirValues(), "");
}

// Tab visits every page's check boxes and edit fields in template order and skips the
// spinners: on "Interactive Rendering" the shading switch, drawn second, comes last.
TEST_F(LCvtParsPagesTest, TabFollowsTemplateOrder) {
    std::vector<std::vector<int>> visitedByPage;
    for (int p = 0; p < kCvtParsPageCount; ++p) {
        SCOPED_TRACE(kPageCases[p].title);
        OpenPages(p);
        LCvtParsPage& page = Page(p);
        std::vector<int> expected;
        for (const CvtParsPageRow& row : page.GetInfo().rows) {
            if (row.id > 0) {
                expected.push_back(row.id);
            }
        }
        ::SetFocus(::GetDlgItem(page.m_hWnd, expected.front()));
        DriverPumpUntilIdle();
        std::vector<int> visited = {GetDlgCtrlID(GetFocus())};
        for (std::size_t i = 1; i < expected.size(); ++i) {
            DriverKeyStroke(VK_TAB);
            DriverPumpUntilIdle();
            visited.push_back(GetParent(GetFocus()) == page.m_hWnd ? GetDlgCtrlID(GetFocus()) : -1);
        }
        EXPECT_EQ(visited, expected);
        visitedByPage.push_back(visited);
        manager.DestroyWindow();
        DriverPumpUntilIdle();
    }
    ASSERT_EQ(visitedByPage.size(), static_cast<std::size_t>(kCvtParsPageCount));
    // Where the template order is not the order on the page.
    EXPECT_EQ(visitedByPage[kInteractiveRenderingPage],
              (std::vector<int>{2177, 2178, 2180, 2182, 2183, 2184, 2179}));
    EXPECT_EQ(visitedByPage[kStereo3dPage],
              (std::vector<int>{2255, 2256, 2258, 2260, 2261, 2262, 2263}));
    const std::vector<int>& display = visitedByPage[kDisplayParametersPage];
    EXPECT_EQ(std::vector<int>(display.end() - 3, display.end()),
              (std::vector<int>{2182, 2180, 2176}));
}

// The dependency rules as the pages show them: the pages add no rule of their own, the
// controls only follow their values.
TEST_F(LCvtParsPagesTest, RulesShowThroughThePages) {
    OpenPages(kStereo3dPage);
    // The stereo display choices, clicked: each of three clears the other two, "Anaglyph" (on
    // by default) takes no part.
    struct StereoCase {
        const char* name;
        int click;
        int zorlavan;
        int anaglyph;
        int left;
        int right;
    };
    const StereoCase stereoCases[] = {
        {"Zorlavan on", 2260, 1, 1, 0, 0},  {"Left Only on", 2262, 0, 1, 1, 0},
        {"Anaglyph off", 2261, 0, 0, 1, 0}, {"Right Only on", 2263, 0, 0, 0, 1},
        {"Anaglyph on", 2261, 0, 1, 0, 1},  {"Zorlavan on again", 2260, 1, 1, 0, 0},
        {"Zorlavan off", 2260, 0, 1, 0, 0},
    };
    LCvtParsPage& stereo = Page(kStereo3dPage);
    for (const StereoCase& c : stereoCases) {
        SCOPED_TRACE(c.name);
        Click(kStereo3dPage, c.click);
        EXPECT_EQ(stereo.FindCheckbox(2260)->GetShownValue(), c.zorlavan);
        EXPECT_EQ(stereo.FindCheckbox(2261)->GetShownValue(), c.anaglyph);
        EXPECT_EQ(stereo.FindCheckbox(2262)->GetShownValue(), c.left);
        EXPECT_EQ(stereo.FindCheckbox(2263)->GetShownValue(), c.right);
        // What the boxes show is what the server's picture has.
        const std::pair<int, int> shown[] = {
            {2260, c.zorlavan}, {2261, c.anaglyph}, {2262, c.left}, {2263, c.right}};
        for (const auto& [id, on] : shown) {
            EXPECT_EQ(CvtParsMarkPixels(stereo.FindCheckbox(id)->m_hWnd) > 0, on != 0) << id;
        }
        EXPECT_EQ(Live("o_max_3d_zorlavan"), c.zorlavan);
        EXPECT_EQ(Live("o_max_3d_left_only"), c.left);
    }

    // Steps on the spinners of masters and of the lines below them: a master changes what the
    // rules derive from it that a page shows, nothing else on its page; the derived value moves
    // no master.
    struct StepCase {
        const char* name;
        int page;
        int spin;
        std::vector<int> changed; // the edit fields of the page that change
    };
    const StepCase stepCases[] = {
        {"Overlap Removal moves Overlap Minlen", kAdvancedOptimizationPage, 2072, {2070, 2071}},
        {"Overlap Minlen leaves the master", kAdvancedOptimizationPage, 2073, {2071}},
        {"Recombine's epsilon alone", kAdvancedOptimizationPage, 2078, {2076}},
        {"Minimum Length leaves the angle lines", kAnchorDetectionPage, 2033, {2030}},
        {"Maximum Repeat leaves the angle lines", kAnchorDetectionPage, 2031, {2027}},
        {"angle class 0 alone", kAnchorDetectionPage, 2022, {2019}},
        {"angle class 3 alone", kAnchorDetectionPage, 2058, {2056}},
        {"repeat of class 1 alone", kAnchorDetectionPage, 2037, {2034}},
        {"VBon dist", kSoftblankPage, 2384, {2383}},
        {"VBoff dist", kSoftblankPage, 2376, {2375}},
    };
    manager.DestroyWindow();
    DriverPumpUntilIdle();
    int openPage = -1;
    for (const StepCase& c : stepCases) {
        SCOPED_TRACE(c.name);
        if (openPage != c.page) {
            if (manager.m_hWnd != nullptr) {
                manager.DestroyWindow();
                DriverPumpUntilIdle();
            }
            OpenPages(c.page);
            openPage = c.page;
        }
        LCvtParsPage& page = Page(c.page);
        std::vector<std::pair<int, std::string>> before;
        for (const CvtParsPageRow& row : page.GetInfo().rows) {
            if (row.kind == CvtParsControlKind::EditSpin) {
                before.emplace_back(row.id, EditText(c.page, row.id));
            }
        }
        StepUp(c.page, c.spin);
        for (const auto& [id, text] : before) {
            const bool expected =
                std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
            EXPECT_EQ(EditText(c.page, id) != text, expected) << id << " was " << text;
        }
        EXPECT_EQ(ControlsOffTheirValues(), "");
    }

    // Typing a new "Overlap Minlen" sets it alone; the master stays.
    manager.DestroyWindow();
    DriverPumpUntilIdle();
    OpenPages(kAdvancedOptimizationPage);
    const std::string master = EditText(kAdvancedOptimizationPage, 2070);
    LEditString& minlen = *Page(kAdvancedOptimizationPage).FindEdit(2071);
    minlen.SetFocus();
    minlen.SendMessage(EM_SETSEL, 0, -1);
    for (const int key : {int{'0'}, VK_OEM_PERIOD, int{'5'}, VK_RETURN}) {
        DriverKeyStroke(key);
        DriverPumpUntilIdle();
    }
    EXPECT_EQ(Live("o_overlap_minlen"), 0.5);
    EXPECT_EQ(EditText(kAdvancedOptimizationPage, 2070), master);
    EXPECT_EQ(ControlsOffTheirValues(), "");

    // Every value's switch off, then on: no control is ever disabled by a page.
    for (const bool on : {false, true}) {
        LCvtPars pars;
        for (const CvtParsPageInfo& info : kCvtParsPages) {
            for (const CvtParsPageRow& row : info.rows) {
                if (row.type == CvtParsValueType::Flag) {
                    pars.*CvtParFields[RowOf(row.parameter)].boolField = on;
                }
            }
        }
        conversion->manager->PublishRecord(pars);
        DriverPumpUntilIdle();
        for (int p = 0; p < kCvtParsPageCount; ++p) {
            for (HWND child = GetWindow(Page(p).m_hWnd, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                EXPECT_TRUE(IsWindowEnabled(child))
                    << kPageCases[p].title << " " << GetDlgCtrlID(child) << (on ? " on" : " off");
            }
        }
    }
}

// The same through the whole window: opened over values away from the defaults, its ten folded
// pages show every value at once; a settings file loaded, the set switched with the selector and
// from outside, and a dependency rule show at once; a step on the spinner of an unfolded page
// moves the edit field beside it.
TEST_F(LCvtParsPagesTest, TheWindowShowsEveryValueAndEveryChange) {
    TempFolder folder;
    const std::string file = (folder.Path() / "changed.vps").string();
    LCvtParManager& parameters = *conversion->manager;
    parameters.PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
    ASSERT_TRUE(parameters.SaveSettingsFile(file.c_str()));
    parameters.PublishRecord(MakeChangedPars(2, CvtParChange::InRange));
    OpenWindow();
    ASSERT_EQ(Pages().GetPageCount(), kCvtParsPageCount);
    for (int p = 0; p < kCvtParsPageCount; ++p) {
        EXPECT_FALSE(Pages().GetHeader(p)->IsOpen()) << kPageCases[p].title;
        EXPECT_FALSE(Page(p).IsWindowVisible()) << kPageCases[p].title;
    }
    EXPECT_EQ(ControlsOffTheirValues(), "");

    LComboboxInt& selector = window->GetToolBar()->GetSetSelector();
    // Opens the selector's list, moves by `key` and chooses, as the user does.
    const auto choose = [&selector](int key) {
        selector.SetFocus();
        DriverPumpUntilIdle();
        const int alt[] = {VK_MENU, 0};
        DriverKeyStroke(VK_DOWN, alt);
        DriverKeyStroke(key);
        DriverKeyStroke(VK_RETURN);
        DriverPumpUntilIdle();
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        int32_t active;
    };
    const Step steps[] = {
        {"settings file loaded", [&] { EXPECT_TRUE(parameters.LoadSettingsFile(file.c_str())); },
         LCvtParManager::kRealTimeSet},
        {"render set chosen", [&] { choose(VK_DOWN); }, LCvtParManager::kRenderSet},
        {"real-time set chosen", [&] { choose(VK_UP); }, LCvtParManager::kRealTimeSet},
        {"render set from outside", [&] { parameters.SelectSet(LCvtParManager::kRenderSet); },
         LCvtParManager::kRenderSet},
        {"overlap master changed by the user", [&] { SendAsUser("o_overlap_master", 3.0); },
         LCvtParManager::kRenderSet},
        {"defaults published", [&] { parameters.PublishRecord(LCvtPars()); },
         LCvtParManager::kRenderSet},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        DriverPumpUntilIdle();
        EXPECT_EQ(parameters.GetActiveSetIndex(), step.active);
        EXPECT_EQ(selector.SendMessage(CB_GETCURSEL), step.active);
        EXPECT_EQ(ControlsOffTheirValues(), "");
    }

    // "General" unfolded; a step up on the time limit's spinner.
    ManualMilliseconds::Advance(1000);
    const POINT header = CentreOf(Pages().GetHeader(kGeneralPage)->m_hWnd);
    DriverClick(VK_LBUTTON, header.x, header.y);
    DriverPumpUntilIdle();
    ASSERT_TRUE(Page(kGeneralPage).IsWindowVisible());
    const std::string before = EditText(kGeneralPage, 2205);
    StepUp(kGeneralPage, 2206);
    EXPECT_NE(EditText(kGeneralPage, 2205), before);
    EXPECT_EQ(ControlsOffTheirValues(), "");
}

} // namespace
