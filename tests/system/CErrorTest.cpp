/*
 * Checks the error record: which message it keeps, how two records merge, which texts it gives
 * out, and how it is read from an archive or filled from a Win32 code. The state is 0 for empty, 1
 * for a notice, 2 for an error and 3 for a filesystem error. The setters and Merge let an error
 * replace a notice and otherwise keep what came first, while Read replaces the contents. Make
 * builds records through the setters, and ControllerError writes the fields directly for states
 * the setters do not give.
 */
#include "system/archive/CError.h"

#include "platform/win/LastError.h"
#include "system/archive/LArchiveXString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record with the given contents, for the tables below.
struct Contents {
    int32_t state;
    int32_t code;
    const char* text;
};

// The setters produce only a notice or an error, so a state of 3 passed here would come out as 2.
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
    // Each filled record has its own code and text, so a merge that took the code of one and the
    // text of the other would fail.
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
    // Bypasses the setters and their rule that the first error wins, so any state, code and text
    // can be combined.
    ControllerError(int32_t state, int32_t code, const char* text) {
        m_state = state;
        m_code = code;
        m_text = text;
    }
};

TEST(CErrorTest, Texts) {
    struct Case {
        const char* name;
        // A ControllerError stored here is sliced to its base. Nothing is lost, as it adds no
        // fields of its own.
        CError error;
        const char* errorText;
        const char* messageText;
    };
    // The code appears in the text only when a filesystem error has none of its own: code 5 gives
    // "Filesystem error (5)!", but "Disk full" stays as it is. The error text of a notice is
    // empty, and so is the message text of an error.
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
    // EXPECT_EQ on two char pointers compares addresses, not characters, so this holds only if
    // both records use one buffer.
    EXPECT_EQ(a.GetText().CStr(), b.GetText().CStr());
}

TEST(CErrorTest, ControllerTextsBecomePlainWindowsText) {
    // The markers $$c1 and $$c0 disappear, and the line break with the two spaces after it becomes
    // a single space.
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

TEST(CErrorTest, ReadsItsArchiveForm) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Contents expected;
        const char* archiveError;
    };
    // The form is state, code, text length, characters; state 0 is the single byte 0. A count
    // after 0xFE takes two bytes, high byte first, so 0xFE 0x01 0x00 is 256; after 0xFF it takes
    // four, and all ones give -1. An invalid state turns the record into an error and sets the
    // same text on the archive. A filesystem error read without a text gets its standard text
    // stored.
    const Case cases[] = {
        {"state 0", {0x00}, {0, 0, ""}, ""},
        {"a notice", {0x01, 0x04, 0x02, 'h', 'i'}, {1, 4, "hi"}, ""},
        {"an error", {0x02, 0xFE, 0x01, 0x00, 0x03, 'b', 'a', 'd'}, {2, 256, "bad"}, ""},
        {"a filesystem error without text",
         {0x03, 0x07, 0x00},
         {3, 7, "Filesystem error (7)!"},
         ""},
        {"state 7",
         {0x07, 0x01, 0x00},
         {2, 99, "CError::Read () invalid!"},
         "CError::Read () invalid!"},
        {"a negative state",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {2, 99, "CError::Read () invalid!"},
         "CError::Read () invalid!"},
        {"the end of the data", {}, {0, 0, ""}, "UnbufferedReadRaw: End of file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XAString<char> data;
        // Copied by length, because the bytes may contain zeros that would end a C string early.
        if (!c.bytes.empty()) {
            std::memcpy(data.GetBuffer(static_cast<int32_t>(c.bytes.size())), c.bytes.data(),
                        c.bytes.size());
        }
        LArchiveXString<XAString<char>> archive(data, -1);
        // A record that held something before: reading replaces it (an invalid state keeps the
        // code).
        ControllerError e(1, 99, "before");
        e.Read(archive);
        ExpectContents(e, c.expected);
        EXPECT_STREQ(archive.GetErrorText().CStr(), c.archiveError);
    }
}

TEST(CErrorTest, ReadKeepsTheWholeText) {
    // 300 characters are more than a one-byte length can express.
    const std::string text(300, 'w');
    LArchiveXString<XAString<char>> out(0);
    // Written in the order Read takes them: state, code, text.
    out.WriteCount(2);
    out.WriteCount(0);
    out.WriteCString(text.c_str());
    LArchiveXString<XAString<char>> in(out.GetString(), -1);
    CError e;
    e.Read(in);
    EXPECT_EQ(e.GetText().GetLength(), 300);
}

TEST(CErrorTest, Win32ErrorTexts) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    // The texts keep their closing line break, and message 317 keeps its %1 and %2 unfilled. The
    // Win32 number is not stored: the record's code stays 0. Code 0 still makes an error record,
    // and so does 12345, which has no text.
    const Case cases[] = {
        {0, "The operation completed successfully.\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {38, "Reached the end of the file.\r\n"},
        {112, "There is not enough space on the disk.\r\n"},
        {183, "Cannot create a file when that file already exists.\r\n"},
        {317, "The system cannot find message text for message number 0x%1 in the message file "
              "for %2.\r\n"},
        {12345, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CError e;
        e.SetWin32Error(c.code);
        ExpectContents(e, {2, 0, c.text});

        // Set directly before the record is made, since other calls in between could change the
        // last error.
        SetLastError(c.code);
        ExpectContents(MakeLastWin32Error(), {2, 0, c.text});
    }
    CError first("first", 0);
    // The rule that the first error wins holds for this setter too.
    first.SetWin32Error(5);
    EXPECT_STREQ(first.GetText().CStr(), "first");
}

} // namespace
