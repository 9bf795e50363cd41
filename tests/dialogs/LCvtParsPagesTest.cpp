#include "dialogs/LCvtParsPages.h"

#include "conversion/LCvtPars.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "dialogs/LDialogManager.h"
#include "platform/win/RegistryBackend.h"
#include "resources/CvtParsPages.h"
#include "system/defines/LValueHandlerBiRef.h"
#include "system/defines/LValueModifyMsgTo.h"
#include "tests/conversion/CvtParsTesting.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/TableEnvironment.h"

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

// The plug-in's conversion globals in their start-up order (the manager, the reference record,
// the dependency checker, the handler set given the checker), registered, over a registry store
// in memory and an environment of the test's own; taken down in reverse.
class PagesConversionGlobals {
public:
    PagesConversionGlobals() {
        m_savedSuppress = ConversionSuppressCount;
        m_savedDefer = ConversionDeferCount;
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        manager = std::make_unique<LCvtParManager>();
        manager->SetEnvironmentSource(&m_environment);
        m_reference = std::make_unique<LCvtPars>();
        m_checker = std::make_unique<LCvtParsDependencyChecker>();
        handlers = std::make_unique<LCvtParHandlers>(*m_reference, m_checker.get());
        manager->EnsureRegistered();
    }
    ~PagesConversionGlobals() {
        handlers.reset();
        m_checker.reset();
        m_reference.reset();
        manager.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
        ConversionSuppressCount = m_savedSuppress;
        ConversionDeferCount = m_savedDefer;
    }
    PagesConversionGlobals(const PagesConversionGlobals&) = delete;
    PagesConversionGlobals& operator=(const PagesConversionGlobals&) = delete;

    LValueHandler& HandlerOf(std::string_view name) {
        return handlers->GetHandler(static_cast<int32_t>(RowOf(name)));
    }

    std::unique_ptr<LCvtParManager> manager;
    std::unique_ptr<LCvtParHandlers> handlers;

private:
    TableEnvironment m_environment;
    std::unique_ptr<LCvtPars> m_reference;
    std::unique_ptr<LCvtParsDependencyChecker> m_checker;
    std::unique_ptr<RegistryBackend> m_previousRegistry;
    int32_t m_savedSuppress = 0;
    int32_t m_savedDefer = 0;
};

class LCvtParsPagesTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        ::SetWindowPos(host, nullptr, 0, 0, 420, 760, SWP_NOZORDER | SWP_NOACTIVATE);
        conversion = std::make_unique<PagesConversionGlobals>();
    }
    void TearDown() override {
        if (manager.m_hWnd != nullptr) {
            manager.DestroyWindow();
        }
        DriverPumpUntilIdle();
        conversion.reset();
        DialogsFixture::TearDown();
    }

    // The page manager in the host window with the ten pages in the window's order, all
    // closed but `open` (-1: none).
    void OpenPages(int open = -1) {
        ASSERT_TRUE(manager.Create(kDialogManagerTemplateId, CWnd::FromHandle(host)));
        manager.MoveWindow(0, 0, 420, 760);
        for (int i = 0; i < kCvtParsPageCount; ++i) {
            XRef<LCvtParsPage> page = NewCvtParsPage(i);
            ASSERT_NE(page.Get(), nullptr);
            const CvtParsPageInfo& info = page.Get()->GetInfo();
            ASSERT_TRUE(manager.AddPage(page, info.templateId, info.title, i == open));
        }
        DriverPumpUntilIdle();
    }
    LCvtParsPage& Page(int index) { return *static_cast<LCvtParsPage*>(manager.GetPage(index)); }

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

    std::unique_ptr<PagesConversionGlobals> conversion;
    LDialogManager manager;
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

} // namespace
