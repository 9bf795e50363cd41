#include "dialogs/LCombobox.h"

#include "platform/user/Input.h"
#include "system/values/LValueString.h"
#include "tests/dialogs/DialogsFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Sent = std::vector<std::string>;

// The combo boxes' page: a drop-down list (the int box) and an editable box (the text box),
// 120 x 60 dialog units; the templates' heights are those with the list open.
constexpr UINT kComboPageTemplate = 9020;
constexpr int kTestComboIntId = 1020;
constexpr int kTestComboStringId = 1021;
const DialogItemResource kComboPageItems[] = {
    {"COMBOBOX", "", kTestComboIntId, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 7, 7,
     80, 60},
    {"COMBOBOX", "", kTestComboStringId, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 0, 7, 30,
     80, 60},
};
const DialogResource kComboPage = {
    kTestPageStyle, 0, 0, 0, 120, 60, "", nullptr, 8, "MS Sans Serif", kComboPageItems, 2};

const void* FindComboTestResource(UINT type, UINT id, DWORD& size) {
    if (type == 5 && id == kComboPageTemplate) {
        size = sizeof(DialogResource);
        return &kComboPage;
    }
    return FindDialogsTestResource(type, id, size);
}

// A value of type V that records the modify messages it gets as "op:flags:field:operand" (the
// text of op 4, else the int), and answers a message whose operand is `refused` with a record
// of state `refusal` (a notice or an error) without acting on it.
template <class V>
class ComboTestHandler : public LValueHandlerT<V> {
public:
    explicit ComboTestHandler(const V& value) : LValueHandlerT<V>(value) {}
    bool Receive(LMsg& message) override {
        auto* modify = dynamic_cast<LValueModifyMsg*>(&message);
        if (modify == nullptr || modify->op == LValueModifyMsg::kOpQueryTarget) {
            return LValueHandlerT<V>::Receive(message);
        }
        const std::string operand = modify->op == LValueModifyMsg::kOpSetText
                                        ? std::string(modify->GetText().CStr())
                                        : std::to_string(modify->intValue);
        sent.push_back(std::to_string(modify->op) + ":" + Hex(modify->GetFlags()) + ":" +
                       std::to_string(modify->field) + ":" + operand);
        if (refusal != CError::kNone && operand == refused) {
            CError answer;
            if (refusal == CError::kNotice) {
                answer.SetMessage("Not now", 0);
            } else {
                answer.SetError("Refused", 0);
            }
            modify->ReportError(answer, -1);
            return true;
        }
        return LValueHandlerT<V>::Receive(message);
    }
    [[nodiscard]] std::string Live() const {
        return this->GetLiveValue().GetTextValue(kValueFieldCurrent).CStr();
    }
    // Sets field `field` as a program would (quiet, final).
    void Set(int32_t field, int32_t value) {
        static_cast<void>(LValueModifyMsgToReceiver(this).SendInt(kProgrammatic, value, field));
        sent.clear();
    }
    void Set(const char* text) {
        static_cast<void>(
            LValueModifyMsgToReceiver(this).SendCString(kProgrammatic, text, kValueFieldCurrent));
        sent.clear();
    }

    Sent sent;
    int32_t refusal = CError::kNone;
    std::string refused;

private:
    static std::string Hex(uint32_t flags) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", flags);
        return text;
    }
};

using IntHandler = ComboTestHandler<LValueInt>;
using TextHandler = ComboTestHandler<LValueString>;

// An int value of 0 .. 100 (so that it can name items that are not there and -1).
LValueInt ComboIntValue(int32_t value, bool marking = false) {
    return LValueInt(value, -5, 100, 1, 0, marking, true);
}

XArray<XAString<char>> ComboItems(const std::vector<const char*>& texts) {
    XArray<XAString<char>> items;
    for (const char* text : texts) {
        EXPECT_TRUE(items.Append(XAString<char>(text)));
    }
    return items;
}

// The page, its boxes filled in its initialisation and bound to the paths given; it records the
// box notifications that reach it and the focus reports of its controls.
class ComboPage : public LDialog {
public:
    // The boxes' windows go before the records they report into.
    ~ComboPage() override { DestroyWindow(); }
    BOOL OnInitDialog() override {
        LDialog::OnInitDialog();
        static_cast<void>(intBox.FillItems(ComboItems(intItems)));
        static_cast<void>(textBox.FillItems(ComboItems(textItems)));
        if (!intPath.empty()) {
            intBox.Bind(intPath.c_str(), nullptr);
        }
        if (!textPath.empty()) {
            textBox.Bind(textPath.c_str(), nullptr);
        }
        return TRUE;
    }
    void DoDataExchange(CDataExchange* exchange) override {
        DDX_Control(exchange, kTestComboIntId, intBox);
        DDX_Control(exchange, kTestComboStringId, textBox);
    }
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        if (id == kTestComboIntId || id == kTestComboStringId) {
            notifications.push_back(code);
        }
        return LDialog::OnCmdMsg(id, code, extra, info);
    }
    void OnControlFocus(bool takesText, HWND control) override {
        focus.push_back(std::string("focus ") + (takesText ? "text " : "") +
                        (control == textBox.m_hWnd  ? "textBox"
                         : control == intBox.m_hWnd ? "intBox"
                                                    : "?"));
        LDialog::OnControlFocus(takesText, control);
    }
    void OnControlKillFocus(bool takesText) override {
        focus.push_back(takesText ? "kill text" : "kill");
        LDialog::OnControlKillFocus(takesText);
    }

    std::vector<const char*> intItems{"zero", "one", "two"};
    std::vector<const char*> textItems{"alpha", "beta"};
    std::string intPath;
    std::string textPath;
    LComboboxInt intBox;
    LComboboxString textBox;
    std::vector<int> notifications;
    std::vector<std::string> focus;
};

class LComboboxTest : public DialogsFixture {
protected:
    void SetUp() override {
        DialogsFixture::SetUp();
        SetModuleResources(DialogsTestModule(), &FindComboTestResource);
    }

    void MakeComboPage(ComboPage& page) {
        ASSERT_TRUE(page.Create(kComboPageTemplate, CWnd::FromHandle(host)));
        page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        page.ShowWindow(SW_SHOW);
        DriverPumpUntilIdle();
    }

    // Publishes `handler` at "Test.choice" and makes the page with its int box bound there and
    // focused.
    void MakeIntPage(ComboPage& page, IntHandler& handler) {
        handler.Register("Test.choice", nullptr);
        page.intPath = "Test.choice";
        MakeComboPage(page);
        page.intBox.SetFocus();
        DriverPumpUntilIdle();
    }

    static void Key(int key, bool control = false) {
        const int modifiers[] = {VK_CONTROL, 0};
        DriverKeyStroke(key, control ? modifiers : nullptr);
        DriverPumpUntilIdle();
    }

    static int Selected(const CWnd& box) { return static_cast<int>(box.SendMessage(CB_GETCURSEL)); }
};

// The item of the value: none for -1 and for every index past the items.
TEST_F(LComboboxTest, TheIntBoxSelectsTheItemOfItsValue) {
    IntHandler handler(ComboIntValue(0));
    ComboPage page;
    MakeIntPage(page, handler);
    struct Row {
        int32_t value;
        int selected;
        const char* shown;
    };
    const Row rows[] = {
        {3, -1, ""}, {1, 1, "one"}, {-1, -1, ""}, {2, 2, "two"}, {100, -1, ""}, {0, 0, "zero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        handler.Set(kValueFieldCurrent, row.value);
        EXPECT_EQ(Selected(page.intBox), row.selected);
        EXPECT_EQ(page.intBox.GetWindowText(), row.shown);
    }
    EXPECT_TRUE(handler.sent.empty());
}

// A choice sends its index with 0x10408; an error takes it back at once, a notice leaves the
// box as the user left it. The parent never hears of the selection change.
TEST_F(LComboboxTest, AChoiceSendsItsIndexAndAnErrorTakesItBack) {
    struct Row {
        const char* name;
        int32_t refusal;
        int selected;
        int32_t live;
    };
    const Row rows[] = {
        {"taken", CError::kNone, 2, 2},
        {"refused with an error", CError::kError, 1, 1},
        {"refused with a notice", CError::kNotice, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntHandler handler(ComboIntValue(1));
        handler.refusal = row.refusal;
        handler.refused = "2";
        ComboPage page;
        MakeIntPage(page, handler);
        // Open the list, move to the third item and take it.
        Key(VK_F4);
        Key(VK_DOWN);
        Key(VK_RETURN);
        EXPECT_EQ(handler.sent, Sent{"2:10408:1:2"});
        EXPECT_EQ(Selected(page.intBox), row.selected);
        EXPECT_EQ(handler.GetLiveValue().GetIntValue(kValueFieldCurrent), row.live);
        EXPECT_EQ(page.notifications,
                  (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));
        page.DestroyWindow();
    }
}

// The text box finds the value's item over the whole list, case ignored, item 0 last; a text
// that no item has is shown as typed text.
TEST_F(LComboboxTest, TheTextBoxFindsItsItemIgnoringCase) {
    struct Row {
        const char* name;
        std::vector<const char*> items;
        const char* value;
        int selected;
        const char* shown;
    };
    const Row rows[] = {
        {"another case", {"ABC", "def"}, "abc", 0, "ABC"},
        {"item 1 before item 0", {"abc", "ABC"}, "aBc", 1, "ABC"},
        {"from item 1 on, wrapping", {"Abc", "x", "ABC", "abc"}, "abc", 2, "ABC"},
        {"no item", {"one", "two"}, "zzz", -1, "zzz"},
        {"an empty list", {}, "abc", -1, "abc"},
        {"the empty item", {"x", ""}, "", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextHandler handler(LValueString(row.value, 255, false, true));
        handler.Register("Test.name", nullptr);
        ComboPage page;
        page.textItems = row.items;
        page.textPath = "Test.name";
        MakeComboPage(page);
        EXPECT_EQ(Selected(page.textBox), row.selected);
        EXPECT_EQ(page.textBox.GetWindowText(), row.shown);
        EXPECT_EQ(page.textBox.IsFromList(), row.selected >= 0);
        page.DestroyWindow();
    }
}

// Every change of the edit part sends the whole text; the value's own notification, arriving
// inside the send, leaves the text being typed alone. A refused text is taken back; picking an
// item afterwards sends the item's text.
TEST_F(LComboboxTest, TypingSendsTheWholeTextOnEveryChange) {
    TextHandler handler(LValueString("alpha", 255, true, true));
    handler.refusal = CError::kError;
    handler.refused = "xyz!";
    handler.Register("Test.name", nullptr);
    ComboPage page;
    page.textPath = "Test.name";
    MakeComboPage(page);
    ASSERT_TRUE(page.textBox.IsFromList());
    page.textBox.SetFocus();
    Key(VK_END);
    for (int i = 0; i < 5; ++i) {
        Key(VK_BACK);
    }
    handler.sent.clear();
    Key('X');
    Key('Y');
    Key('Z');
    EXPECT_EQ(handler.sent, (Sent{"4:10408:1:x", "4:10408:1:xy", "4:10408:1:xyz"}));
    EXPECT_EQ(page.textBox.GetWindowText(), "xyz");
    EXPECT_EQ(handler.Live(), "xyz");
    EXPECT_FALSE(page.textBox.IsFromList());
    EXPECT_FALSE(page.textBox.IsReferenceLook());
    const HWND edit = ::GetDlgItem(page.textBox, kComboEditId);
    RECT client{};
    ::GetClientRect(edit, &client);
    EXPECT_EQ(PixelOf(edit, client.right - 2, client.bottom / 2),
              RoleColours::Of(kControlColorFieldOffRef));

    const int shift[] = {VK_SHIFT, 0};
    DriverKeyStroke('1', shift);
    DriverPumpUntilIdle();
    EXPECT_EQ(handler.sent.back(), "4:10408:1:xyz!");
    EXPECT_EQ(page.textBox.GetWindowText(), "xyz");
    EXPECT_EQ(handler.Live(), "xyz");

    handler.sent.clear();
    Key(VK_DOWN);
    EXPECT_EQ(handler.sent, Sent{"4:10408:1:alpha"});
    EXPECT_TRUE(page.textBox.IsFromList());
    EXPECT_EQ(handler.Live(), "alpha");
    EXPECT_TRUE(page.textBox.IsReferenceLook());
    EXPECT_EQ(PixelOf(edit, client.right - 2, client.bottom / 2),
              RoleColours::Of(kControlColorFieldAtRef));
}

// A drop-down closed without a choice shows the value again; one closed with a choice leaves
// the box as the choice left it. The box first shows item 2 of a value of 1: a choice that the
// value answered with a notice.
TEST_F(LComboboxTest, ACancelledDropDownShowsTheValueAgain) {
    struct Row {
        const char* name;
        std::vector<int> keys; // after F4
        bool outside;          // then a press outside the list
        int selected;
    };
    const Row rows[] = {
        {"Esc", {VK_ESCAPE}, false, 1},
        {"a press outside", {}, true, 1},
        {"Down, Esc", {VK_DOWN, VK_ESCAPE}, false, 1},
        {"Enter", {VK_RETURN}, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntHandler handler(ComboIntValue(1));
        handler.refusal = CError::kNotice;
        handler.refused = "2";
        ComboPage page;
        MakeIntPage(page, handler);
        Key(VK_DOWN);
        ASSERT_EQ(Selected(page.intBox), 2);
        Key(VK_F4);
        ASSERT_NE(ComboDroppedList(page.intBox), nullptr);
        for (const int key : row.keys) {
            Key(key);
        }
        if (row.outside) {
            const POINT away = ScreenOf(host, 380, 280);
            DriverClick(VK_LBUTTON, away.x, away.y);
            DriverPumpUntilIdle();
        }
        EXPECT_EQ(ComboDroppedList(page.intBox), nullptr);
        EXPECT_FALSE(page.intBox.IsDropDownCancelled());
        EXPECT_EQ(Selected(page.intBox), row.selected);
        EXPECT_EQ(handler.GetLiveValue().GetIntValue(kValueFieldCurrent), 1);
        page.DestroyWindow();
    }
}

// Ctrl+D on the list box and in the text box's edit part resets a marked value; without marking
// the key goes to the default handling and nothing is sent.
TEST_F(LComboboxTest, CtrlDResetsOnlyAMarkedValue) {
    for (const bool marking : {true, false}) {
        SCOPED_TRACE(marking ? "marked" : "not marked");
        IntHandler number(ComboIntValue(0, marking));
        number.Register("Test.choice", nullptr);
        number.Set(kValueFieldCurrent, 2);
        TextHandler text(LValueString("beta", 255, marking, true));
        text.Register("Test.name", nullptr);
        text.Set("alpha");
        ComboPage page;
        page.intPath = "Test.choice";
        page.textPath = "Test.name";
        MakeComboPage(page);
        EXPECT_EQ(page.intBox.IsReferenceLook(), !marking);

        page.intBox.SetFocus();
        Key('D', true);
        page.textBox.SetFocus();
        Key('D', true);
        const Sent reset = marking ? Sent{"8:10708:1:0"} : Sent{};
        EXPECT_EQ(number.sent, reset);
        EXPECT_EQ(text.sent, reset);
        EXPECT_EQ(Selected(page.intBox), marking ? 0 : 2);
        EXPECT_EQ(Selected(page.textBox), marking ? 1 : 0);
        EXPECT_EQ(page.textBox.GetWindowText(), marking ? "beta" : "alpha");
        EXPECT_TRUE(page.intBox.IsReferenceLook());
        page.DestroyWindow();
    }
}

// Filling empties the list and shows the value; an item the list refuses ends the fill with the
// items before it and without showing the value.
TEST_F(LComboboxTest, FillItemsStopsAtTheFirstRefusedItem) {
    IntHandler handler(ComboIntValue(1));
    ComboPage page;
    MakeIntPage(page, handler);
    ASSERT_EQ(Selected(page.intBox), 1);

    EXPECT_TRUE(page.intBox.FillItems(ComboItems({"a", "b", "", "d"})));
    EXPECT_EQ(page.intBox.SendMessage(CB_GETCOUNT), 4);
    EXPECT_EQ(Selected(page.intBox), 1);
    EXPECT_EQ(page.intBox.GetWindowText(), "b");

    EXPECT_TRUE(page.intBox.FillItems(ComboItems({})));
    EXPECT_EQ(page.intBox.SendMessage(CB_GETCOUNT), 0);
    EXPECT_EQ(Selected(page.intBox), -1);
    EXPECT_EQ(page.intBox.GetWindowText(), "");

    DriverRefuseItemsAfter(2);
    EXPECT_FALSE(page.intBox.FillItems(ComboItems({"p", "q", "r", "s"})));
    DriverRefuseItemsAfter(-1);
    EXPECT_EQ(page.intBox.SendMessage(CB_GETCOUNT), 2);
    char second[8] = {};
    page.intBox.SendMessage(CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(second));
    EXPECT_STREQ(second, "q");
    EXPECT_EQ(Selected(page.intBox), -1); // The value 1 would select "q".
    EXPECT_TRUE(handler.sent.empty());

    // Without a window there is nothing to fill.
    LComboboxInt loose;
    EXPECT_FALSE(loose.FillItems(ComboItems({"a"})));
}

// The closed box and its edit part show the reference look in the field colours, or the face
// colour while disabled; the open list always shows the plain field colours.
TEST_F(LComboboxTest, ColoursFollowTheReferenceAndTheRequest) {
    struct Row {
        const char* name;
        int32_t current;
        bool enabled;
        int background;
    };
    const Row rows[] = {
        {"at reference", 0, true, kControlColorFieldAtRef},
        {"off reference", 1, true, kControlColorFieldOffRef},
        {"disabled at reference", 0, false, kControlColorFace},
        {"disabled off reference", 1, false, kControlColorFieldOffRef},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntHandler number(ComboIntValue(0, true));
        number.Register("Test.choice", nullptr);
        number.Set(kValueFieldCurrent, row.current);
        number.Set(8, row.enabled ? 1 : 0);
        TextHandler text(LValueString("alpha", 255, true, row.enabled));
        text.Register("Test.name", nullptr);
        text.Set(row.current == 0 ? "alpha" : "beta");
        ComboPage page;
        page.intPath = "Test.choice";
        page.textPath = "Test.name";
        MakeComboPage(page);
        EXPECT_EQ(page.intBox.IsWindowEnabled() != FALSE, row.enabled);
        EXPECT_EQ(PixelOf(page.intBox, 2, 2), RoleColours::Of(row.background));
        const HWND edit = ::GetDlgItem(page.textBox, kComboEditId);
        RECT client{};
        ::GetClientRect(edit, &client);
        EXPECT_EQ(PixelOf(edit, client.right - 2, client.bottom / 2),
                  RoleColours::Of(row.background));
        if (row.enabled) {
            page.intBox.SetFocus();
            Key(VK_F4);
            const HWND list = ComboDroppedList(page.intBox);
            ASSERT_NE(list, nullptr);
            RECT listClient{};
            ::GetClientRect(list, &listClient);
            EXPECT_EQ(PixelOf(list, listClient.right - 3, listClient.bottom - 3),
                      RoleColours::Of(kControlColorFieldAtRef));
            Key(VK_ESCAPE);
        }
        page.DestroyWindow();
    }
}

// The kinds of colour request: text and background colours on the context, the brush kept
// while the colour stays; the button, dialog and scroll bar kinds get the default.
TEST_F(LComboboxTest, CtlColorAnswersByKind) {
    IntHandler handler(ComboIntValue(0, true));
    handler.Register("Test.choice", nullptr);
    handler.Set(kValueFieldCurrent, 1);
    ComboPage page;
    page.intPath = "Test.choice";
    MakeComboPage(page);
    struct Row {
        UINT message;
        int text; // -1: not answered.
        int background;
    };
    const Row rows[] = {
        {WM_CTLCOLORMSGBOX, kControlColorMarkOffRef, kControlColorFieldOffRef},
        {WM_CTLCOLOREDIT, kControlColorMarkOffRef, kControlColorFieldOffRef},
        {WM_CTLCOLORLISTBOX, kControlColorMarkAtRef, kControlColorFieldAtRef},
        {WM_CTLCOLORSTATIC, kControlColorShadow, kControlColorFieldOffRef},
        {WM_CTLCOLORBTN, -1, 0},
        {WM_CTLCOLORDLG, -1, 0},
        {WM_CTLCOLORSCROLLBAR, -1, 0},
    };
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HBRUSH previous = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        SetTextColor(dc, RGB(1, 2, 3));
        const HBRUSH brush = page.intBox.CtlColor(dc, row.message);
        if (row.text < 0) {
            EXPECT_EQ(brush, nullptr);
            EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
            continue;
        }
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(GetTextColor(dc), RoleColours::Of(row.text));
        EXPECT_EQ(GetBkColor(dc), RoleColours::Of(row.background));
        const RECT pixel{0, 0, 1, 1};
        FillRect(dc, &pixel, brush);
        EXPECT_EQ(GetPixel(dc, 0, 0), RoleColours::Of(row.background));
        if (row.message == WM_CTLCOLOREDIT) {
            EXPECT_EQ(brush, previous); // Same colour as the message box kind: same brush.
        }
        previous = brush;
    }
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// The box tells its page of the focus (text box: also while its edit part has it) without
// taking text, and wants Enter and Esc.
TEST_F(LComboboxTest, FocusReportsAndDialogCodes) {
    ComboPage page;
    MakeComboPage(page);
    page.intBox.SetFocus();
    DriverPumpUntilIdle();
    page.textBox.SetFocus();
    DriverPumpUntilIdle();
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(page.textBox, kComboEditId));
    SetFocus(host);
    DriverPumpUntilIdle();
    EXPECT_EQ(page.focus,
              (std::vector<std::string>{"focus intBox", "kill", "focus textBox", "kill"}));

    for (const int key : {VK_RETURN, VK_ESCAPE, VK_TAB}) {
        SCOPED_TRACE(key);
        MSG tested{page.intBox.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(key), 0, 0, {0, 0}};
        const LRESULT code = page.intBox.SendMessage(WM_GETDLGCODE, static_cast<WPARAM>(key),
                                                     reinterpret_cast<LPARAM>(&tested));
        EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, key != VK_TAB);
    }
}

} // namespace
