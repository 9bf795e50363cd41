#include "platform/controls/MessageBox.h"

#include "platform/win/LastError.h"
#include "tests/support/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The responder's answer reaches the caller only when the box has that button; a box of a
// button set the layer does not show, or with an owner that names no window, fails without
// asking.
TEST(MessageBoxTest, AnswersAreCheckedAgainstTheButtons) {
    struct Row {
        const char* name;
        HWND owner;
        UINT type;
        int answer;
        int result;
        DWORD error;
        size_t asked;
    };
    const Row rows[] = {
        {"yes of yes-no-cancel", nullptr, MB_YESNOCANCEL | MB_ICONERROR, IDYES, IDYES, 0, 1},
        {"cancel of yes-no-cancel", nullptr, MB_YESNOCANCEL, IDCANCEL, IDCANCEL, 0, 1},
        {"no of yes-no", nullptr, MB_YESNO | MB_ICONQUESTION, IDNO, IDNO, 0, 1},
        {"ok of ok", nullptr, MB_OK, IDOK, IDOK, 0, 1},
        {"cancel of ok-cancel", nullptr, MB_OKCANCEL, IDCANCEL, IDCANCEL, 0, 1},
        // Answers the box does not offer, and a box that could not be shown.
        {"cancel of yes-no", nullptr, MB_YESNO, IDCANCEL, 0, ERROR_INVALID_PARAMETER, 1},
        {"yes of ok", nullptr, MB_OK, IDYES, 0, ERROR_INVALID_PARAMETER, 1},
        {"failed box", nullptr, MB_YESNO, 0, 0, ERROR_INVALID_PARAMETER, 1},
        // Boxes the layer cannot show are never put to the responder.
        {"abort-retry-ignore", nullptr, 2, IDOK, 0, ERROR_INVALID_PARAMETER, 0},
        {"dead owner", reinterpret_cast<HWND>(16), MB_OK, IDOK, 0, ERROR_INVALID_WINDOW_HANDLE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedResponder responder{row.answer};
        ScopedResponder scope(responder);
        SetLastError(0);
        EXPECT_EQ(MessageBoxA(row.owner, "text", "caption", row.type), row.result);
        EXPECT_EQ(GetLastError(), row.error);
        const auto boxes = responder.Boxes();
        ASSERT_EQ(boxes.size(), row.asked);
        if (row.asked == 1) {
            EXPECT_EQ(boxes[0].text, "text");
            EXPECT_EQ(boxes[0].caption, "caption");
            EXPECT_EQ(boxes[0].type, row.type);
        }
    }
}

TEST(MessageBoxTest, NullTextsReachTheResponderAsEmpty) {
    ScriptedResponder responder{IDOK};
    ScopedResponder scope(responder);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    ASSERT_EQ(responder.Boxes().size(), 1u);
    EXPECT_EQ(responder.Boxes()[0].text, "");
    EXPECT_EQ(responder.Boxes()[0].caption, "");
}

TEST(MessageBoxTest, DefaultAnswerIsTheDefaultButton) {
    struct Row {
        UINT type;
        int answer;
    };
    const Row rows[] = {
        {MB_OK, IDOK},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        // A default button the box does not have falls back to the first.
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(DefaultMessageBoxAnswer(row.type), row.answer);
    }
}

// Without a responder of its own the layer answers the default button.
TEST(MessageBoxTest, DefaultResponderAnswersTheDefaultButton) {
    EXPECT_EQ(MessageBoxA(nullptr, "Continue?", "test", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
}

// Reads the whole of a temporary file.
std::string ReadAll(FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(MessageBoxTest, ConsoleResponderReadsUntilAButtonLetter) {
    struct Row {
        const char* input;
        UINT type;
        int answer;
    };
    const Row rows[] = {
        {"n\n", MB_YESNOCANCEL, IDNO},
        {"Cancel\n", MB_YESNOCANCEL, IDCANCEL},
        {"x\n\ny\n", MB_YESNO, IDYES},
        {"o\n", MB_OKCANCEL, IDOK},
        // The end of the input answers the default button.
        {"", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {"q\n", MB_YESNO, IDYES},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        FILE* in = std::tmpfile();
        FILE* out = std::tmpfile();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        std::fputs(row.input, in);
        std::rewind(in);
        MessageBoxConsoleResponder console(in, out);
        EXPECT_EQ(console.Answer("line one\rline two", "Caption", row.type), row.answer);
        const std::string shown = ReadAll(out);
        EXPECT_NE(shown.find("Caption\nline one\nline two\n"), std::string::npos) << shown;
        std::fclose(in);
        std::fclose(out);
    }
}

TEST(MessageBoxTest, ConsoleResponderNamesTheButtons) {
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    std::fputs("y\n", in);
    std::rewind(in);
    MessageBoxConsoleResponder console(in, out);
    EXPECT_EQ(console.Answer("Report?", "cDEBUG()", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(ReadAll(out), "[question] cDEBUG()\nReport?\n[Y]es [N]o [C]ancel? ");
    std::fclose(in);
    std::fclose(out);
}

} // namespace
