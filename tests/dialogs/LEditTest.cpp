#include "dialogs/LEdit.h"

#include "platform/user/Input.h"
#include "system/values/LValueDouble.h"
#include "system/values/LValueString.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/TestPictures.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using LEditTest = DialogsFixture;
using Sent = std::vector<std::string>;

enum class EditValueKind { kInt, kDouble, kText };

// The value of a row, registered at "Test.edit": an int 7 from -1000 to 1000, a double 2.5 from
// -1000 to 1000, both moving by one a unit, or the text "abc"; all with reference marking.
std::unique_ptr<LValueHandler> MakeEditValue(EditValueKind kind, Sent& log) {
    std::unique_ptr<LValueHandler> handler;
    switch (kind) {
    case EditValueKind::kInt:
        handler = std::make_unique<EditRecorder<LValueInt>>(
            LValueInt(7, -1000, 1000, 1.0, 0.5, true, true), log);
        break;
    case EditValueKind::kDouble:
        handler = std::make_unique<EditRecorder<LValueDouble>>(
            LValueDouble(2.5, -1000, 1000, 1.0, 0.5, true, true), log);
        break;
    case EditValueKind::kText:
        handler =
            std::make_unique<EditRecorder<LValueString>>(LValueString("abc", 255, true, true), log);
        break;
    }
    handler->Register("Test.edit", nullptr);
    return handler;
}

// Gives the field the focus with all its text selected, so that typing replaces it.
void FocusAll(EditPage& page) {
    page.edit.SetFocus();
    page.edit.SendMessage(EM_SETSEL, 0, -1);
    DriverPumpUntilIdle();
}

// Types `text` (digits, lower-case letters, '.', '-') key by key.
void TypeText(const std::string& text) {
    for (const char c : text) {
        const int key = c == '.'   ? VK_OEM_PERIOD
                        : c == '-' ? VK_OEM_MINUS
                                   : std::toupper(static_cast<unsigned char>(c));
        DriverKeyStroke(key);
        DriverPumpUntilIdle();
    }
}

// A key stroke, with the control key held when `control`.
void PressKey(int key, bool control = false) {
    const int modifiers[] = {VK_CONTROL, 0};
    DriverKeyStroke(key, control ? modifiers : nullptr);
    DriverPumpUntilIdle();
}

// Typing, the keys that end it and the keys that step: the messages the value gets and the text
// the field shows afterwards.
TEST_F(LEditTest, TypingAndKeysSendTheirMessages) {
    constexpr int kFocusAway = -1; // In place of a key: the host window takes the focus.
    struct Row {
        const char* name;
        EditValueKind kind;
        const char* typed;
        std::vector<int> keys;
        bool control;
        Sent sent;
        const char* shown;
    };
    using K = EditValueKind;
    const Row rows[] = {
        {"typing then Enter",
         K::kInt,
         "12",
         {VK_RETURN},
         false,
         {"4:1030c:1", "4:1020c:12", "4:1040c:12"},
         "12"},
        {"beyond the range shows the clamped maximum",
         K::kInt,
         "5000",
         {VK_RETURN},
         false,
         {"4:1030c:5", "4:1020c:50", "4:1020c:500", "4:1020c:5000", "4:1040c:5000"},
         "1000"},
        {"not a number: the value stays",
         K::kInt,
         "x",
         {VK_RETURN},
         false,
         {"4:1030c:x", "4:1040c:x"},
         "7"},
        {"Esc after typing sends the old text",
         K::kInt,
         "3",
         {VK_ESCAPE},
         false,
         {"4:1030c:3", "4:1040c:7"},
         "7"},
        {"Esc without typing sends nothing", K::kInt, "", {VK_ESCAPE}, false, {}, "7"},
        {"focus loss without typing sends nothing", K::kInt, "", {kFocusAway}, false, {}, "7"},
        {"Tab without typing sends nothing", K::kInt, "", {VK_TAB}, false, {}, "7"},
        {"focus loss after typing commits",
         K::kInt,
         "9",
         {kFocusAway},
         false,
         {"4:1030c:9", "4:1040c:9"},
         "9"},
        {"Enter without typing commits the text",
         K::kInt,
         "",
         {VK_RETURN},
         false,
         {"4:1040c:7"},
         "7"},
        {"a text value takes the text",
         K::kText,
         "xy",
         {VK_RETURN},
         false,
         {"4:1030c:x", "4:1020c:xy", "4:1040c:xy"},
         "xy"},
        {"Page Up on an int", K::kInt, "", {VK_PRIOR}, false, {"6:1040c:100"}, "107"},
        {"Page Down on an int", K::kInt, "", {VK_NEXT}, false, {"6:1040c:-100"}, "-93"},
        {"Page Up on a double", K::kDouble, "", {VK_PRIOR}, false, {"6:1040c:100"}, "102.5"},
        {"Ctrl+Page Up is fine", K::kDouble, "", {VK_PRIOR}, true, {"6:1140c:100"}, "52.5"},
        {"Page Up on a text sends nothing", K::kText, "", {VK_PRIOR, VK_NEXT}, false, {}, "abc"},
        {"Ctrl+D resets", K::kInt, "", {'D'}, true, {"8:10708:"}, "7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sent sent;
        const std::unique_ptr<LValueHandler> handler = MakeEditValue(row.kind, sent);
        EditPage page;
        MakeEditPage(page);
        FocusAll(page);
        TypeText(row.typed);
        for (const int key : row.keys) {
            if (key == kFocusAway) {
                SetFocus(host);
                DriverPumpUntilIdle();
            } else {
                PressKey(key, row.control);
            }
        }
        EXPECT_EQ(sent, row.sent);
        EXPECT_EQ(page.edit.GetWindowText(), row.shown);
        EXPECT_FALSE(page.edit.IsLiveChangeOpen());
        EXPECT_EQ(std::string(page.edit.GetCapturedText().CStr()), page.edit.GetWindowText());
        EXPECT_TRUE(page.commands.empty());
        page.DestroyWindow();
    }
}

// The echo of the field's own change never replaces the text being typed; the reference look
// follows it. A change made elsewhere replaces the text and selects it when the field has the
// focus.
TEST_F(LEditTest, TheEchoOfItsOwnChangeLeavesTheTypedText) {
    Sent sent;
    EditRecorder<LValueInt> handler(LValueInt(7, 0, 50, 1.0, 0.5, true, true), sent);
    handler.Register("Test.edit", nullptr);
    EditPage page;
    MakeEditPage(page);
    FocusAll(page);
    TypeText("99");
    EXPECT_EQ(page.edit.GetWindowText(), "99");
    EXPECT_EQ(handler.GetLiveValue().GetIntValue(kValueFieldCurrent), 50);
    EXPECT_FALSE(page.edit.IsReferenceLook());
    EXPECT_TRUE(page.edit.IsLiveChangeOpen());

    LValueModifyMsgToReceiver to(&handler);
    static_cast<void>(to.SendInt(kProgrammatic, 7, kValueFieldCurrent));
    DriverPumpUntilIdle();
    EXPECT_EQ(page.edit.GetWindowText(), "7");
    EXPECT_TRUE(page.edit.IsReferenceLook());
    DWORD start = 1;
    DWORD end = 0;
    page.edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                          reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 1u);
    // Setting the text sent nothing.
    EXPECT_EQ(sent, (Sent{"4:1030c:9", "4:1020c:99", "2:10400:"}));
    page.DestroyWindow();
}

// Enter and Esc stay with the field: its dialog code wants them, so neither a page nor a plain
// dialog turns them into a command, and their characters never reach the text.
TEST_F(LEditTest, EnterAndEscStayWithTheField) {
    Sent sent;
    const std::unique_ptr<LValueHandler> handler = MakeEditValue(EditValueKind::kInt, sent);
    EditPage page;
    MakeEditPage(page);
    struct Row {
        UINT message;
        WPARAM key;
        LRESULT code;
    };
    const LRESULT platform = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    const Row rows[] = {
        {WM_KEYDOWN, VK_RETURN, DLGC_WANTALLKEYS},
        {WM_KEYDOWN, VK_ESCAPE, DLGC_WANTALLKEYS},
        {WM_KEYDOWN, VK_TAB, platform},
        {WM_KEYDOWN, 'A', platform},
        {WM_CHAR, '\r', platform},
    };
    for (const Row& row : rows) {
        MSG message{page.edit.m_hWnd, row.message, row.key, 0, 0, {0, 0}};
        EXPECT_EQ(page.edit.SendMessage(WM_GETDLGCODE, row.key, reinterpret_cast<LPARAM>(&message)),
                  row.code)
            << row.key;
    }
    EXPECT_EQ(page.edit.SendMessage(WM_GETDLGCODE), platform);

    // Through the dialog's key handling, as a plain dialog (not a page) gets them.
    FocusAll(page);
    for (const WPARAM key : {static_cast<WPARAM>(VK_RETURN), static_cast<WPARAM>(VK_ESCAPE)}) {
        MSG down{page.edit.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(IsDialogMessageA(page.m_hWnd, &down));
        MSG character{page.edit.m_hWnd,
                      WM_CHAR,
                      key == VK_RETURN ? WPARAM{'\r'} : WPARAM{0x1B},
                      0,
                      0,
                      {0, 0}};
        EXPECT_TRUE(IsDialogMessageA(page.m_hWnd, &character));
        DriverPumpUntilIdle();
    }
    EXPECT_TRUE(page.commands.empty());
    EXPECT_EQ(page.edit.GetWindowText(), "7");
    EXPECT_EQ(sent, Sent{"4:1040c:7"});
    page.DestroyWindow();
}

// The flick: a vertical movement of more than 10 px within 0.2 s drags, with the pointer hidden
// and held at the press point; slower movements select text and send nothing.
TEST_F(LEditTest, AFlickDragsAndASlowMoveSelects) {
    ManualMilliseconds clock;
    struct Step {
        enum Kind { kMove, kWait, kMiddle, kEscape, kRight, kFocusAway, kCaptureAway } kind;
        int value = 0; // kMove: dy from where the pointer is; kWait: milliseconds.
    };
    using S = Step;
    struct Row {
        const char* name;
        EditValueKind kind;
        std::vector<Step> steps;
        Sent sent;
        bool dragged;
    };
    using K = EditValueKind;
    const Sent flick{"6:10309:0", "6:10209:30", "6:10409:0"};
    const Row rows[] = {
        {"an 11 px flick up drags", K::kInt, {{S::kMove, -11}, {S::kMove, -3}}, flick, true},
        {"down as well",
         K::kInt,
         {{S::kMove, 11}, {S::kMove, 2}},
         {"6:10309:0", "6:10209:-20", "6:10409:0"},
         true},
        {"the movements after the first come from the press point",
         K::kInt,
         {{S::kMove, -12}, {S::kMove, -3}, {S::kMove, 5}},
         {"6:10309:0", "6:10209:30", "6:10209:-50", "6:10409:0"},
         true},
        {"10 px is no flick", K::kInt, {{S::kMove, -10}}, {}, false},
        {"a slow move selects",
         K::kInt,
         {{S::kMove, -6},
          {S::kWait, 210},
          {S::kMove, -1},
          {S::kMove, -6},
          {S::kWait, 210},
          {S::kMove, -1},
          {S::kMove, -6}},
         {},
         false},
        {"the middle button is fine",
         K::kInt,
         {{S::kMiddle}, {S::kMove, -11}, {S::kMove, -3}},
         {"6:11309:0", "6:11209:30", "6:10409:0"},
         true},
        {"Esc ends the drag",
         K::kInt,
         {{S::kMove, -11}, {S::kEscape}, {S::kMove, -5}},
         {"6:10309:0", "6:10409:0"},
         true},
        {"the right button ends the drag",
         K::kInt,
         {{S::kMove, -11}, {S::kRight}},
         {"6:10309:0", "6:10409:0"},
         true},
        {"focus loss ends the drag",
         K::kInt,
         {{S::kMove, -11}, {S::kFocusAway}},
         {"6:10309:0", "6:10409:0"},
         true},
        {"lost capture ends the drag",
         K::kInt,
         {{S::kMove, -11}, {S::kCaptureAway}},
         {"6:10309:0", "6:10409:0"},
         true},
        {"a text value drags without a step",
         K::kText,
         {{S::kMove, -11}, {S::kMove, -3}},
         {},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sent sent;
        const std::unique_ptr<LValueHandler> handler = MakeEditValue(row.kind, sent);
        EditPage page;
        MakeEditPage(page);
        const int shown = CursorDisplayCount();
        const POINT press = ScreenOf(page.edit, 4, 6);
        DriverMouseButton(VK_LBUTTON, true, press.x, press.y);
        DriverPumpUntilIdle();
        bool middle = false;
        bool dragged = false;
        // Whenever a drag ends the pointer is back at the press point and shown.
        auto checkEnd = [&] {
            if (!dragged || page.edit.IsDragging()) {
                return;
            }
            POINT at{};
            GetCursorPos(&at);
            EXPECT_EQ(at.x, press.x);
            EXPECT_EQ(at.y, press.y);
            EXPECT_EQ(CursorDisplayCount(), shown);
        };
        for (const Step& step : row.steps) {
            POINT at{};
            GetCursorPos(&at);
            const bool wasDragging = page.edit.IsDragging();
            switch (step.kind) {
            case S::kMove:
                DriverMoveMouse(at.x, at.y + step.value);
                break;
            case S::kWait:
                ManualMilliseconds::Advance(static_cast<uint32_t>(step.value));
                break;
            case S::kMiddle:
                DriverMouseButton(VK_LBUTTON, false, press.x, press.y);
                DriverMouseButton(VK_MBUTTON, true, press.x, press.y);
                middle = true;
                break;
            case S::kEscape:
                DriverKeyStroke(VK_ESCAPE);
                break;
            case S::kRight:
                DriverClick(VK_RBUTTON, at.x, at.y);
                break;
            case S::kFocusAway:
                SetFocus(host);
                break;
            case S::kCaptureAway:
                SetCapture(host);
                break;
            }
            DriverPumpUntilIdle();
            if (page.edit.IsDragging()) {
                dragged = true;
                EXPECT_EQ(CursorDisplayCount(), shown - 1);
                if (wasDragging && step.kind == S::kMove) {
                    // After a drag movement the pointer is back at the press point.
                    GetCursorPos(&at);
                    EXPECT_EQ(at.y, press.y);
                }
            } else if (wasDragging) {
                checkEnd();
            }
        }
        const bool dragging = page.edit.IsDragging();
        POINT at{};
        GetCursorPos(&at);
        DriverMouseButton(middle ? VK_MBUTTON : VK_LBUTTON, false, at.x, at.y);
        DriverPumpUntilIdle();
        if (dragging) {
            checkEnd();
        }
        if (GetCapture() == host) {
            ReleaseCapture();
        }
        EXPECT_EQ(sent, row.sent);
        EXPECT_EQ(dragged, row.dragged);
        EXPECT_FALSE(page.edit.IsDragging());
        EXPECT_EQ(CursorDisplayCount(), shown);
        EXPECT_NE(GetCapture(), page.edit.m_hWnd);
        page.DestroyWindow();
    }
}

// A value disabled in the middle of a drag leaves the field enabled until the drag ends; a
// window destroyed in the middle of typing or of a drag closes the change and shows the pointer.
TEST_F(LEditTest, DisabledOrDestroyedMidGesture) {
    ManualMilliseconds clock;
    {
        Sent sent;
        EditRecorder<LValueInt> handler(LValueInt(7, -1000, 1000, 1.0, 0.5, true, true), sent);
        handler.Register("Test.edit", nullptr);
        EditPage page;
        MakeEditPage(page);
        const POINT press = ScreenOf(page.edit, 4, 6);
        DriverMouseButton(VK_LBUTTON, true, press.x, press.y);
        DriverPumpUntilIdle();
        DriverMoveMouse(press.x, press.y - 11);
        DriverPumpUntilIdle();
        ASSERT_TRUE(page.edit.IsDragging());
        LValueModifyMsgToReceiver to(&handler);
        static_cast<void>(to.SendInt(kProgrammatic, 0, kValueFieldEnabled));
        DriverPumpUntilIdle();
        EXPECT_TRUE(page.edit.IsWindowEnabled());
        DriverMouseButton(VK_LBUTTON, false, press.x, press.y);
        DriverPumpUntilIdle();
        EXPECT_FALSE(page.edit.IsWindowEnabled());
        static_cast<void>(to.SendInt(kProgrammatic, 1, kValueFieldEnabled));
        EXPECT_TRUE(page.edit.IsWindowEnabled());
        page.DestroyWindow();
    }
    // Disabled while typing: the field loses the focus with its window, which closes the change.
    {
        Sent sent;
        EditRecorder<LValueInt> handler(LValueInt(7, -1000, 1000, 1.0, 0.5, true, true), sent);
        handler.Register("Test.edit", nullptr);
        EditPage page;
        MakeEditPage(page);
        FocusAll(page);
        TypeText("4");
        LValueModifyMsgToReceiver to(&handler);
        static_cast<void>(to.SendInt(kProgrammatic, 0, kValueFieldEnabled));
        DriverPumpUntilIdle();
        EXPECT_FALSE(page.edit.IsWindowEnabled());
        EXPECT_FALSE(page.edit.IsLiveChangeOpen());
        EXPECT_EQ(sent, (Sent{"4:1030c:4", "2:10400:", "4:1040c:4"}));
        EXPECT_EQ(page.edit.GetWindowText(), "4");
        page.DestroyWindow();
    }
    {
        Sent sent;
        const std::unique_ptr<LValueHandler> handler = MakeEditValue(EditValueKind::kInt, sent);
        EditPage page;
        MakeEditPage(page);
        FocusAll(page);
        TypeText("4");
        page.DestroyWindow();
        DriverPumpUntilIdle();
        EXPECT_EQ(sent, (Sent{"4:1030c:4", "4:1040c:4"}));
    }
    {
        Sent sent;
        const std::unique_ptr<LValueHandler> handler = MakeEditValue(EditValueKind::kInt, sent);
        EditPage page;
        MakeEditPage(page);
        const int shown = CursorDisplayCount();
        const POINT press = ScreenOf(page.edit, 4, 6);
        DriverMouseButton(VK_LBUTTON, true, press.x, press.y);
        DriverPumpUntilIdle();
        DriverMoveMouse(press.x, press.y - 11);
        DriverPumpUntilIdle();
        page.DestroyWindow();
        DriverPumpUntilIdle();
        EXPECT_EQ(sent, (Sent{"6:10309:0", "6:10409:0"}));
        EXPECT_EQ(CursorDisplayCount(), shown);
        DriverMouseButton(VK_LBUTTON, false, press.x, press.y);
        DriverPumpUntilIdle();
    }
}

// Bad values and bad text: the field always shows what the value holds after the final step.
TEST_F(LEditTest, BadInputLeavesTheValueAsItIs) {
    // 10,000 characters pasted in: one live message, and after Enter the field shows what the
    // value made of them. An int cannot hold the number and stays; a text is cut to its 255.
    struct Pasted {
        EditValueKind kind;
        char character;
        std::string shown;
    };
    for (const Pasted& row : {Pasted{EditValueKind::kInt, '9', "7"},
                              Pasted{EditValueKind::kText, 'q', std::string(255, 'q')}}) {
        SCOPED_TRACE(row.character);
        Sent sent;
        const std::unique_ptr<LValueHandler> handler = MakeEditValue(row.kind, sent);
        EditPage page;
        MakeEditPage(page);
        FocusAll(page);
        const std::string many(10000, row.character);
        page.edit.SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(many.c_str()));
        DriverPumpUntilIdle();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], "4:1030c:" + many);
        PressKey(VK_RETURN);
        EXPECT_EQ(sent.size(), 2u);
        EXPECT_EQ(page.edit.GetWindowText(), row.shown);
        page.DestroyWindow();
    }
    // A range of one number, steps of 0 and a value that refuses every change: 400 Page Ups go
    // out, the value does not move, the field shows it and the accumulator stays in range; a
    // typed text is clamped, taken or refused.
    struct Row {
        const char* name;
        bool refusing;
        LValueInt value;
        int32_t accumulator;
        const char* shown; // After typing "8" and Enter.
    };
    const Row rows[] = {
        {"single-number range", false, LValueInt(5, 5, 5, 1.0, 0.0, false, true), 0, "5"},
        {"steps of 0", false, LValueInt(5, 0, 10, 0.0, 0.0, false, true),
         std::numeric_limits<int32_t>::max(), "8"},
        {"refusing every change", true, LValueInt(5, 0, 10, 1.0, 0.0, false, true),
         std::numeric_limits<int32_t>::max(), "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sent sent;
        std::unique_ptr<LValueHandler> handler;
        if (row.refusing) {
            handler = std::make_unique<RefusingHandler>(row.value);
        } else {
            handler = std::make_unique<EditRecorder<LValueInt>>(row.value, sent);
        }
        handler->Register("Test.edit", nullptr);
        EditPage page;
        MakeEditPage(page);
        FocusAll(page);
        for (int i = 0; i < 400; ++i) {
            page.edit.SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
        }
        EXPECT_EQ(page.edit.GetAccumulator(), row.accumulator);
        EXPECT_EQ(page.edit.GetWindowText(), "5");
        TypeText("8");
        PressKey(VK_RETURN);
        EXPECT_EQ(page.edit.GetWindowText(), row.shown);
        page.DestroyWindow();
    }
    // A path that names nothing: the field keeps its text and stays enabled.
    {
        EditPage page;
        page.path = "Test.nothing";
        MakeEditPage(page);
        EXPECT_EQ(page.edit.GetWindowText(), "12");
        EXPECT_TRUE(page.edit.IsWindowEnabled());
        FocusAll(page);
        TypeText("3");
        PressKey(VK_RETURN);
        EXPECT_EQ(page.edit.GetWindowText(), "3");
        page.DestroyWindow();
    }
}

// Off its marked reference the field draws role 13 text on role 14 with a brush it keeps until
// role 14's colour changes; back at the reference the platform's field colours return.
TEST_F(LEditTest, TheReferenceColoursAndTheirPixels) {
    Sent sent;
    EditRecorder<LValueInt> handler(LValueInt(7, -1000, 1000, 1.0, 0.5, true, true), sent);
    handler.Register("Test.edit", nullptr);
    EditPage page;
    MakeEditPage(page);
    const HWND edit = page.edit.m_hWnd;
    RECT client{};
    GetClientRect(edit, &client);
    // The background right of the text, and whether a pixel of the text's colour shows.
    auto background = [&] { return PixelOf(edit, client.right - 3, client.bottom / 2); };
    auto hasInk = [&](COLORREF ink) {
        DriverPumpUntilIdle();
        for (int y = 0; y < client.bottom; ++y) {
            for (int x = 0; x < client.right / 2; ++x) {
                if (PictureAt(edit, x, y) == ink) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_EQ(background(), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(hasInk(GetSysColor(COLOR_WINDOWTEXT)));

    LValueModifyMsgToReceiver to(&handler);
    static_cast<void>(to.SendInt(kProgrammatic, 8, kValueFieldCurrent));
    EXPECT_EQ(page.edit.GetWindowText(), "8");
    EXPECT_EQ(background(), RoleColours::Of(kControlColorFieldOffRef));
    EXPECT_TRUE(hasInk(RoleColours::Of(kControlColorMarkOffRef)));
    const HBRUSH kept = page.edit.GetBackgroundBrush();
    page.edit.Invalidate();
    EXPECT_EQ(background(), RoleColours::Of(kControlColorFieldOffRef));
    EXPECT_EQ(page.edit.GetBackgroundBrush(), kept);

    // Another provider: a new brush of the new colour at the next repaint.
    LGlobalOverridesForControls::SetOverride(nullptr);
    page.edit.Invalidate();
    const COLORREF tinted = GetControlColor(kControlColorFieldOffRef);
    EXPECT_EQ(background(), tinted);
    EXPECT_EQ(page.edit.GetBackgroundColour(), tinted);
    LGlobalOverridesForControls::SetOverride(&m_roles);

    FocusAll(page);
    PressKey('D', true);
    EXPECT_EQ(page.edit.GetWindowText(), "7");
    EXPECT_TRUE(page.edit.IsReferenceLook());
    EXPECT_EQ(background(), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(
        CaptureWindowToPng(page.m_hWnd, test_support::TestPicturePath("dialogs-edit.png").c_str()));
    page.DestroyWindow();
}

// Focus reports, the sunken edge and the captured text.
TEST_F(LEditTest, FocusReportsAndTheSunkenEdge) {
    Sent sent;
    const std::unique_ptr<LValueHandler> handler = MakeEditValue(EditValueKind::kInt, sent);
    EditPage page;
    MakeEditPage(page);
    page.edit.SetFocus();
    DriverPumpUntilIdle();
    SetFocus(host);
    DriverPumpUntilIdle();
    EXPECT_EQ(page.focusReports, (Sent{"focus text edit", "kill text"}));

    // A field made without the edge gets it when the field takes the window over.
    const HWND plain = CreateWindowExA(0, "EDIT", "1", WS_CHILD | WS_VISIBLE, 10, 60, 60, 20,
                                       page.m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    LEditString field;
    ASSERT_TRUE(field.SubclassWindow(plain));
    EXPECT_NE(GetWindowLongPtrA(plain, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    RECT client{};
    GetClientRect(plain, &client);
    EXPECT_EQ(client.right, 56);
    EXPECT_EQ(client.bottom, 16);
    field.Bind("Test.edit", nullptr);
    EXPECT_EQ(field.GetWindowText(), "7");
    EXPECT_EQ(std::string(field.GetCapturedText().CStr()), "7");
    field.DestroyWindow();
    page.DestroyWindow();
}

// A path field shows the system's path in the Linux form (Windows-1252 in the window) and sends
// what is typed in the system's form; Esc brings the Linux form back and sends it as the value.
TEST_F(LEditTest, APathFieldShowsAndTakesTheLinuxForm) {
    Sent sent;
    EditRecorder<LValueString> handler(LValueString("\\shows\\caf\xE9 1.png", 255, true, true),
                                       sent);
    handler.Register("Test.edit", nullptr);
    EditPage page;
    page.edit.SetTextForm(LEditTextForm::kPath);
    MakeEditPage(page);
    EXPECT_EQ(page.edit.GetWindowText(), "/shows/caf\xE9 1.png");
    FocusAll(page);
    EXPECT_EQ(std::string(page.edit.GetCapturedText().CStr()), "/shows/caf\xE9 1.png");

    SetWindowTextA(page.edit.m_hWnd, "/home/you/sky.png");
    DriverPumpUntilIdle();
    PressKey(VK_RETURN);
    XAString<char> value;
    ASSERT_TRUE(handler.GetLiveValue().GetText(value, kValueFieldCurrent));
    EXPECT_EQ(std::string(value.CStr()), "\\home\\you\\sky.png");
    EXPECT_EQ(page.edit.GetWindowText(), "/home/you/sky.png");

    SetWindowTextA(page.edit.m_hWnd, "/elsewhere");
    DriverPumpUntilIdle();
    PressKey(VK_ESCAPE);
    EXPECT_EQ(page.edit.GetWindowText(), "/home/you/sky.png");
    EXPECT_EQ(sent, (Sent{"4:1030c:\\home\\you\\sky.png", "4:1040c:\\home\\you\\sky.png",
                          "4:1030c:\\elsewhere", "4:1040c:\\home\\you\\sky.png"}));
    page.DestroyWindow();
}

} // namespace
