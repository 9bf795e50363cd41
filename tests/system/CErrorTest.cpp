#include "system/defines/CError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A record with the given contents, for the tables below.
struct Contents {
    int32_t state;
    int32_t code;
    const char* text;
};

CError Make(const Contents& c) {
    CError e;
    if (c.state == CError::kNotice) {
        e.SetMessage(c.text, c.code);
    } else if (c.state != CError::kNone) {
        e.SetError(c.text, c.code);
    }
    return e;
}

void ExpectContents(const CError& e, const Contents& c) {
    EXPECT_EQ(e.GetState(), c.state);
    EXPECT_EQ(e.GetCode(), c.code);
    EXPECT_STREQ(e.GetText().CStr(), c.text);
}

TEST(CErrorTest, FirstErrorWins) {
    struct Step {
        bool error;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Contents expected;
    };
    const Case cases[] = {
        {"a notice gives way to an error", {{false, "a"}, {true, "b"}}, {2, 0, "b"}},
        {"an error is not replaced by a notice", {{true, "b"}, {false, "a"}}, {2, 0, "b"}},
        {"two errors keep the first", {{true, "first"}, {true, "second"}}, {2, 0, "first"}},
        {"two notices keep the first", {{false, "first"}, {false, "second"}}, {1, 0, "first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CError e;
        for (const Step& s : c.steps) {
            if (s.error) {
                e.SetError(s.text, 0);
            } else {
                e.SetMessage(s.text, 0);
            }
        }
        ExpectContents(e, c.expected);
    }
}

TEST(CErrorTest, Merge) {
    const Contents none{0, 0, ""};
    const Contents notice{1, 4, "note"};
    const Contents otherNotice{1, 5, "other note"};
    const Contents error{2, 6, "err"};
    const Contents otherError{2, 7, "other err"};
    struct Case {
        const char* name;
        Contents into;
        Contents from;
        Contents expected;
    };
    const Case cases[] = {
        {"a notice into an empty record", none, notice, notice},
        {"nothing into an empty record", none, none, none},
        {"a notice into a notice keeps the first", notice, otherNotice, notice},
        {"an error into a notice", notice, error, error},
        {"an error into an error changes nothing", error, otherError, error},
        {"a notice into an error changes nothing", error, notice, error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CError e = Make(c.into);
        const CError from = Make(c.from);
        e.Merge(from);
        ExpectContents(e, c.expected);
    }
}

// The filesystem state only arrives from the controller; a derived record sets it directly.
struct ControllerError : CError {
    ControllerError(int32_t state, int32_t code, const char* text) {
        m_state = state;
        m_code = code;
        m_text = text;
    }
};

TEST(CErrorTest, Texts) {
    struct Case {
        const char* name;
        CError error;
        const char* errorText;
        const char* messageText;
    };
    const Case cases[] = {
        {"filesystem error without text", ControllerError(3, 5, ""), "Filesystem error (5)!", ""},
        {"filesystem error with text", ControllerError(3, 5, "Disk full"), "Disk full", ""},
        {"notice", Make({1, 0, "note"}), "", "note"},
        {"error", Make({2, 0, "bad"}), "bad", ""},
        {"empty", CError(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.error.GetErrorText().CStr(), c.errorText);
        EXPECT_STREQ(c.error.GetMessageText().CStr(), c.messageText);
        EXPECT_STREQ(c.error.Text().CStr(), c.error.IsError() ? c.errorText : c.messageText);
    }
    EXPECT_STREQ(MakeOutOfMemoryError().ErrorText().CStr(), "Out of memory!");
    EXPECT_STREQ(CError("Oops!", 3).ErrorText().CStr(), "Oops!");
}

TEST(CErrorTest, CopiesShareTheText) {
    const CError a("shared text", 0);
    const CError b(a);
    EXPECT_EQ(a.GetText().CStr(), b.GetText().CStr());
}

TEST(CErrorTest, ControllerTextsBecomePlainWindowsText) {
    ControllerError e(2, 12, "$$c1Line one$$c0\n  line two");
    e.StripMarkup();
    EXPECT_STREQ(e.GetText().CStr(), "Line one line two");
    ControllerError empty(2, 1, "");
    empty.StripMarkup();
    EXPECT_STREQ(empty.GetErrorText().CStr(), "");

    ControllerError oem(2, 1, "\x81"); // u with diaeresis in the base character set
    oem.TextToAnsi();
    EXPECT_STREQ(oem.GetText().CStr(), "\xFC");
    EXPECT_EQ(oem.GetCode(), 1);
}

} // namespace
