/*
 * Checks how a value message collects errors and what passes on when another message is built from
 * it. The first error stays and marks the message handled; a notice is recorded without that mark
 * and gives way to an error. A table of report sequences runs on newly built messages, and the
 * last test shows that flags and error are carried over while the handled mark and the sender
 * stamp are not.
 */
#include "system/values/LValueMsg.h"

#include "system/messages/LMsgSourceSR.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A record in any state, the file-system error (state 3) included.
class AnyError : public CError {
public:
    // Writes the inherited fields directly, so a row can combine any state, text and code.
    AnyError(int32_t state, const char* text, int32_t code) {
        m_state = state;
        m_text = text;
        m_code = code;
    }
};

TEST(LValueMsgTest, ReportErrorKeepsTheFirstError) {
    struct Report {
        int32_t state;
        const char* text;
        int32_t position;
    };
    struct Case {
        const char* name;
        // The message is built from another that holds an unhandled error "e0" at position 1.
        bool fromMessageWithError;
        std::vector<Report> reports;
        int32_t state;
        const char* text;
        int32_t position;
        bool handled;
    };
    // State 0 is no error, 1 a notice, and 2 and 3 are errors. Reporting state 0 changes nothing
    // at all: the position 3 given with it is dropped and -1 remains.
    const Case cases[] = {
        {"nothing into an empty message", false, {{0, "", 3}}, 0, "", -1, false},
        {"a notice is recorded without handling", false, {{1, "n1", 2}}, 1, "n1", 2, false},
        {"a later notice leaves the first", false, {{1, "n1", 2}, {1, "n2", 3}}, 1, "n1", 2, false},
        {"an error replaces a notice and handles",
         false,
         {{1, "n1", 2}, {2, "e1", 4}},
         2,
         "e1",
         4,
         true},
        {"an error after that is ignored",
         false,
         {{1, "n1", 2}, {2, "e1", 4}, {2, "e2", 5}},
         2,
         "e1",
         4,
         true},
        {"a notice into a handled message is ignored",
         false,
         {{2, "e1", 4}, {1, "n1", 2}},
         2,
         "e1",
         4,
         true},
        {"a file-system error is an error", false, {{3, "fs", 7}, {2, "e1", 4}}, 3, "fs", 7, true},
        {"an error into a message holding one keeps it and handles",
         true,
         {{2, "e1", 4}},
         2,
         "e0",
         1,
         true},
        {"a notice into a message holding an error", true, {{1, "n1", 2}}, 2, "e0", 1, false},
    };
    LValueMsg withError;
    // This marks `withError` itself as handled. Messages built from it start unhandled, so the
    // rows can show whether a further report sets the mark.
    withError.ReportErrorText("e0", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LValueMsg fresh;
        // Both kinds of row go through the same constructor and differ just in the message they
        // start from.
        LValueMsg message(c.fromMessageWithError ? withError : fresh);
        for (const Report& r : c.reports) {
            message.ReportError(AnyError(r.state, r.text, 9), r.position);
        }
        EXPECT_EQ(message.GetError().GetState(), c.state);
        EXPECT_STREQ(message.GetError().GetText().CStr(), c.text);
        EXPECT_EQ(message.GetErrorPosition(), c.position);
        EXPECT_EQ(message.IsHandled(), c.handled);
    }
}

TEST(LValueMsgTest, ReportErrorTextIsAnErrorWithCodeZero) {
    LValueMsg message;
    message.ReportErrorText("Maximum of 5 chars allowed!", -1);
    EXPECT_EQ(message.GetError().GetState(), CError::kError);
    EXPECT_EQ(message.GetError().GetCode(), 0);
    EXPECT_STREQ(message.GetError().GetText().CStr(), "Maximum of 5 chars allowed!");
    EXPECT_TRUE(message.IsHandled());
}

TEST(LValueMsgTest, AMessageBuiltFromAnotherStartsUnhandledAndUnstamped) {
    LMsgSourceSR source;
    LValueMsg from(LValueMsg::kFlagsProgrammatic | LValueMsg::kFlagByUser);
    from.ReportError(AnyError(CError::kError, "bad", 4), 6);
    // The original is both handled and stamped before the copy is built; otherwise the last two
    // checks would prove nothing.
    from.SetSenderStamp(&source);
    const LValueMsg built(from);
    EXPECT_EQ(built.GetFlags(), 0x10408u);
    EXPECT_EQ(built.GetError().GetState(), CError::kError);
    EXPECT_EQ(built.GetError().GetCode(), 4);
    EXPECT_STREQ(built.GetError().GetText().CStr(), "bad");
    EXPECT_EQ(built.GetErrorPosition(), 6);
    EXPECT_FALSE(built.IsHandled());
    EXPECT_EQ(built.GetSenderStamp(), nullptr);
}

} // namespace
