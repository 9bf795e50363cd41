#include "dialogs/LCheckbox.h"

#include "conversion/binding/CvtParPath.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/record/CvtParsTable.h"
#include "conversion/record/LCvtPars.h"
#include "platform/user/Input.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueString.h"
#include "tests/dialogs/DialogsFixture.h"

#include <memory>

namespace {

using LCheckboxTest = DialogsFixture;

// The interior's top-left corner of a check box (client coordinates).
POINT CheckboxInterior(HWND box) {
    RECT client{};
    GetClientRect(box, &client);
    return POINT{2, (client.bottom - 13) / 2 + 2};
}

// The interior colour (its top-left pixel, which the mark never covers) and the mark's colour
// (the middle vertex of the first polyline).
COLORREF InteriorOf(HWND box) {
    const POINT p = CheckboxInterior(box);
    return DialogsFixture::PixelOf(box, p.x, p.y);
}
COLORREF MarkOf(HWND box) {
    const POINT p = CheckboxInterior(box);
    return DialogsFixture::PixelOf(box, p.x + 3, p.y + 5);
}

TEST_F(LCheckboxTest, AClickSendsOneCycleAndTheMarkFollowsTheCommit) {
    RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, false, true));
    handler.Register("Test.flag", nullptr);
    TraceListener listener("L", &m_trace);
    ASSERT_TRUE(handler.Connect(&listener, 0));
    TestPage page;
    page.checkboxPath = "Test.flag";
    MakePage(page);
    // Subclassing made the box owner-drawn.
    EXPECT_EQ(page.checkbox.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(InteriorOf(page.checkbox), RoleColours::Of(kControlColorFieldAtRef));
    EXPECT_EQ(MarkOf(page.checkbox), RoleColours::Of(kControlColorFieldAtRef));

    int shownWhileChanging = -1;
    listener.onChanging = [&](LValueNotifyMsg&) {
        shownWhileChanging = page.checkbox.GetShownValue();
    };
    const POINT centre = CentreOf(page.checkbox);
    DriverClick(VK_LBUTTON, centre.x, centre.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(handler.sent, std::vector<std::string>{"7:10408:1:0"});
    EXPECT_EQ(shownWhileChanging, 0);
    EXPECT_EQ(page.checkbox.GetShownValue(), 1);
    EXPECT_EQ(MarkOf(page.checkbox), RoleColours::Of(kControlColorMarkAtRef));

    // A middle click toggles as a left one; nothing of the pointer's position is needed.
    DriverClick(VK_MBUTTON, centre.x, centre.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(handler.sent, (std::vector<std::string>{"7:10408:1:0", "7:10408:1:0"}));
    EXPECT_EQ(page.checkbox.GetShownValue(), 0);
    EXPECT_EQ(handler.Live(), 0);
    handler.Disconnect(&listener);
}

// The interior and the mark in every state: at and off the reference, enabled and disabled,
// the third state.
TEST_F(LCheckboxTest, InteriorAndMarkFollowTheStateOfTheValue) {
    struct Row {
        const char* name;
        int32_t reference;
        int32_t current;
        bool marking;
        bool enabled;
        int interior;
        int mark; // -1: no mark.
    };
    const Row rows[] = {
        {"at reference", 1, 1, true, true, kControlColorFieldAtRef, kControlColorMarkAtRef},
        {"off reference", 0, 1, true, true, kControlColorFieldOffRef, kControlColorMarkOffRef},
        {"no marking", 0, 1, false, true, kControlColorFieldAtRef, kControlColorMarkAtRef},
        {"unchecked", 0, 0, true, true, kControlColorFieldAtRef, -1},
        {"third state", 0, 2, true, true, kControlColorHighlight, kControlColorShadow},
        {"disabled at reference", 1, 1, true, false, kControlColorFace, kControlColorShadow},
        {"disabled off reference", 0, 1, true, false, kControlColorFieldOffRef,
         kControlColorShadow},
        {"disabled third state", 0, 2, true, false, kControlColorFace, kControlColorShadow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHandler handler(LValueInt(row.reference, 0, 2, 1, 0, row.marking, true));
        handler.Register("Test.flag", nullptr);
        LValueModifyMsgToReceiver to(&handler);
        static_cast<void>(to.SendInt(kProgrammatic, row.current, kValueFieldCurrent));
        static_cast<void>(to.SendInt(kProgrammatic, row.enabled ? 1 : 0, 8));
        TestPage page;
        page.checkboxPath = "Test.flag";
        MakePage(page);
        EXPECT_EQ(page.checkbox.IsReferenceLook(), !row.marking || row.reference == row.current);
        EXPECT_EQ(page.checkbox.IsWindowEnabled() != FALSE, row.enabled);
        EXPECT_EQ(InteriorOf(page.checkbox), RoleColours::Of(row.interior));
        EXPECT_EQ(MarkOf(page.checkbox), RoleColours::Of(row.mark >= 0 ? row.mark : row.interior));
        page.DestroyWindow();
    }
}

TEST_F(LCheckboxTest, CtrlDResetsOnlyAValueWithReferenceMarking) {
    struct Row {
        const char* name;
        bool marking;
        bool control;
        std::vector<std::string> sent;
        int32_t after;
    };
    const Row rows[] = {
        {"marked, Ctrl+D", true, true, {"8:10708:1:0"}, 0},
        {"marked, D alone", true, false, {}, 1},
        {"not marked, Ctrl+D", false, true, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, row.marking, true));
        handler.Register("Test.flag", nullptr);
        static_cast<void>(
            LValueModifyMsgToReceiver(&handler).SendInt(kProgrammatic, 1, kValueFieldCurrent));
        handler.sent.clear();
        TestPage page;
        page.checkboxPath = "Test.flag";
        MakePage(page);
        page.checkbox.SetFocus();
        const int control[] = {VK_CONTROL, 0};
        DriverKeyStroke('D', row.control ? control : nullptr);
        DriverPumpUntilIdle();
        EXPECT_EQ(handler.sent, row.sent);
        EXPECT_EQ(handler.Live(), row.after);
        EXPECT_EQ(page.checkbox.GetShownValue(), row.after);
        page.DestroyWindow();
    }
}

// The focus rectangle hugs the caption, one pixel out, and goes with the focus.
TEST_F(LCheckboxTest, TheFocusRectangleFollowsTheFocus) {
    TestPage page;
    MakePage(page);
    const RECT ring = page.checkbox.GetFocusRect();
    ASSERT_GT(ring.left, 15);
    // Inverted pixels are those whose x + y is even.
    const int x = (ring.left + ring.top) % 2 == 0 ? ring.left : ring.left + 1;
    const COLORREF face = RoleColours::Of(kControlColorFace);
    EXPECT_EQ(PixelOf(page.checkbox, x, ring.top), face);
    page.checkbox.SetFocus();
    EXPECT_EQ(PixelOf(page.checkbox, x, ring.top), face ^ 0xFFFFFFu);
    page.push.SetFocus();
    EXPECT_EQ(PixelOf(page.checkbox, x, ring.top), face);
}

TEST_F(LCheckboxTest, ANullProviderBringsTheDefaultColoursBack) {
    RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, true, true));
    handler.Register("Test.flag", nullptr);
    static_cast<void>(
        LValueModifyMsgToReceiver(&handler).SendInt(kProgrammatic, 1, kValueFieldCurrent));
    TestPage page;
    page.checkboxPath = "Test.flag";
    MakePage(page);
    EXPECT_EQ(InteriorOf(page.checkbox), RoleColours::Of(kControlColorFieldOffRef));
    LGlobalOverridesForControls::SetOverride(nullptr);
    page.checkbox.Invalidate(FALSE);
    // The default role 14 on a white window colour.
    EXPECT_EQ(InteriorOf(page.checkbox), RGB(255, 229, 127));
    EXPECT_EQ(MarkOf(page.checkbox), GetSysColor(COLOR_WINDOWTEXT));
}

// Values that do not take the control's changes, or cannot be read as an int, or are missing.
TEST_F(LCheckboxTest, BadValuesLeaveTheControlAsTheValueIs) {
    // A path that names nothing: initial value, reference look, enabled; a click goes nowhere.
    {
        TestPage page;
        page.checkboxPath = "Test.nothing";
        MakePage(page);
        EXPECT_EQ(page.checkbox.GetShownValue(), 0);
        EXPECT_TRUE(page.checkbox.IsReferenceLook());
        EXPECT_TRUE(page.checkbox.IsWindowEnabled());
        const POINT centre = CentreOf(page.checkbox);
        DriverClick(VK_LBUTTON, centre.x, centre.y);
        DriverPumpUntilIdle();
        EXPECT_EQ(page.checkbox.GetShownValue(), 0);
        page.DestroyWindow();
    }
    // A value that refuses every change: the click is sent, nothing changes.
    {
        RefusingHandler handler(LValueInt(1, 0, 1, 1, 0, false, true));
        handler.Register("Test.flag", nullptr);
        TestPage page;
        page.checkboxPath = "Test.flag";
        MakePage(page);
        EXPECT_EQ(page.checkbox.GetShownValue(), 1);
        const POINT centre = CentreOf(page.checkbox);
        DriverClick(VK_LBUTTON, centre.x, centre.y);
        DriverPumpUntilIdle();
        EXPECT_EQ(page.checkbox.GetShownValue(), 1);
        EXPECT_EQ(handler.GetLiveValue().GetIntValue(kValueFieldCurrent), 1);
        page.DestroyWindow();
    }
    // A text value: unreadable as an int, so the box keeps its value; marking still counts.
    {
        LValueHandlerT<LValueString> handler(LValueString("on", 16, true, true));
        handler.Register("Test.flag", nullptr);
        static_cast<void>(LValueModifyMsgToReceiver(&handler).SendCString(kProgrammatic, "off", 1));
        TestPage page;
        page.checkboxPath = "Test.flag";
        MakePage(page);
        EXPECT_EQ(page.checkbox.GetShownValue(), 0);
        EXPECT_FALSE(page.checkbox.IsReferenceLook());
        const POINT centre = CentreOf(page.checkbox);
        DriverClick(VK_LBUTTON, centre.x, centre.y);
        DriverPumpUntilIdle();
        EXPECT_EQ(page.checkbox.GetShownValue(), 0);
        page.DestroyWindow();
    }
}

// A listener of the value destroys the other page's window while the commit is told: the
// control without a window takes the value and touches nothing.
TEST_F(LCheckboxTest, AWindowDestroyedWhileItsValueNotifies) {
    RecordingHandler handler(LValueInt(0, 0, 1, 1, 0, false, true));
    handler.Register("Test.flag", nullptr);
    TraceListener listener("L", &m_trace);
    ASSERT_TRUE(handler.Connect(&listener, 0));
    TestPage first;
    TestPage second;
    first.checkboxPath = "Test.flag";
    second.checkboxPath = "Test.flag";
    MakePage(first);
    MakePage(second, 0, 120);
    listener.onCommitted = [&](LValueNotifyMsg&) { second.DestroyWindow(); };
    const POINT centre = CentreOf(first.checkbox);
    DriverClick(VK_LBUTTON, centre.x, centre.y);
    DriverPumpUntilIdle();
    EXPECT_EQ(first.checkbox.GetShownValue(), 1);
    EXPECT_EQ(second.checkbox.GetShownValue(), 1);
    EXPECT_EQ(second.m_hWnd, nullptr);
    handler.Disconnect(&listener);
}

// A check box that counts its paints.
class CountingCheckbox : public LCheckbox {
public:
    void Paint(HDC dc, const RECT& rect, UINT state) override {
        ++paints;
        LCheckbox::Paint(dc, rect, state);
    }
    int paints = 0;
};

// The published conversion parameters, registered at their "Converter." paths.
class ConverterValues {
public:
    ConverterValues() : m_handlers(m_reference) { m_handlers.Register(nullptr); }
    [[nodiscard]] LValueHandler& Handler(int row) { return m_handlers.GetHandler(row); }
    static std::string PathOf(int row) {
        const CvtParInfo& info = CvtParsTable[static_cast<std::size_t>(row)];
        return GetCvtParPath(XAString<char>(std::string(info.name).c_str()), XAString<char>())
            .CStr();
    }

private:
    LCvtPars m_reference;
    LCvtParHandlers m_handlers;
};

// Every conversion parameter through one check box: the box shows each value that reads as an
// int and keeps its value for the texts.
TEST_F(LCheckboxTest, BindsToEveryConverterValue) {
    ConverterValues values;
    TestPage page;
    MakePage(page);
    int32_t shown = 0;
    for (int row = 0; row < CvtParCount; ++row) {
        SCOPED_TRACE(ConverterValues::PathOf(row));
        EXPECT_TRUE(page.checkbox.Bind(ConverterValues::PathOf(row).c_str(), nullptr));
        EXPECT_EQ(page.checkbox.GetValueRef().GetFoundHandler(), &values.Handler(row));
        int32_t read = 0;
        if (values.Handler(row).GetLiveValue().GetInt(read, kValueFieldCurrent)) {
            shown = read;
        }
        EXPECT_EQ(page.checkbox.GetShownValue(), shown);
        EXPECT_TRUE(page.checkbox.IsReferenceLook());
    }
}

// The default of a conversion flag.
int32_t DefaultOf(int row) {
    return CvtParsTable[static_cast<std::size_t>(row)].defaultValue != 0.0 ? 1 : 0;
}

// 110 changes in one batch over 22 conversion flags: each box repaints once, at the commit.
TEST_F(LCheckboxTest, ABatchOfChangesRepaintsEachControlOnce) {
    ConverterValues values;
    TestPage page;
    MakePage(page);
    std::vector<int> flagRows;
    for (int row = 0; row < CvtParCount && flagRows.size() < 22; ++row) {
        if (CvtParsTable[static_cast<std::size_t>(row)].kind == CvtParKind::Bool) {
            flagRows.push_back(row);
        }
    }
    std::vector<std::unique_ptr<CountingCheckbox>> boxes;
    for (std::size_t i = 0; i < flagRows.size(); ++i) {
        HWND window =
            CreateWindowExA(0, "BUTTON", "flag", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 120,
                            static_cast<int>(i) * 4, 60, 4, page.m_hWnd, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        auto box = std::make_unique<CountingCheckbox>();
        ASSERT_TRUE(box->SubclassWindow(window));
        box->Bind(ConverterValues::PathOf(flagRows[i]).c_str(), nullptr);
        boxes.push_back(std::move(box));
    }
    DriverPumpUntilIdle();
    for (auto& box : boxes) {
        box->paints = 0;
    }
    {
        LValueChangeBatch batch(kProgrammatic);
        // Each flag ends the batch at the opposite of its default.
        for (int change = 0; change < 5; ++change) {
            for (const int row : flagRows) {
                const int32_t flipped = DefaultOf(row) != 0 ? 0 : 1;
                static_cast<void>(LValueModifyMsgToReceiver(&values.Handler(row))
                                      .SendInt(kProgrammatic,
                                               change % 2 == 0 ? flipped : 1 - flipped,
                                               kValueFieldCurrent));
            }
        }
    }
    DriverPumpUntilIdle();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i]->paints, 1);
        EXPECT_EQ(boxes[i]->GetShownValue(), DefaultOf(flagRows[i]) != 0 ? 0 : 1);
    }
    for (auto& box : boxes) {
        box->DestroyWindow();
    }
}

} // namespace
