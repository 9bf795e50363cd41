/*
 * Runs the connection class against a scripted fake controller on the loopback address and checks
 * three things: the bytes of its requests, its reading of sound and broken replies, and its
 * handshake. A test connects, queues a reply with the fake, sends one request, then compares the
 * result with what the fake recorded. The reply has to be queued before the request that is to
 * read it. Where the link should survive, a further value query with a number of its own follows,
 * so bytes left over from the earlier reply would show. Tests that need short waits install their
 * link context before connecting, because a connection keeps the context it was made with.
 */
#include "controller/LZdvDllConnectionToServer.h"

#include "controller/LZdvLinkContext.h"
#include "conversion/picture/PicRecord.h"
#include "tests/controller/ControllerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reply = FakeZdvController::Reply;
using Connection = XRef<LZdvDllConnectionToServer>;

// The frame of the wire tables: one record {1, 0x7FFF, 0x8001, 0} with the colour value
// 00 FF 80 01.
const PicRecord kRecord{1, 0x7FFF, static_cast<int16_t>(0x8001), 0};
// The first byte is not sent: the frames below carry this colour as FF 80 01, three bytes after
// the colour count.
const PicColorValue kColor{0x00, 0xFF, 0x80, 0x01};

// Sends the one-record frame of the wire tables. Count, colours and estimate vary from row to row
// and everything else is fixed, so the ends of the expected byte strings are the same.
CError SendTableFrame(LZdvDllConnectionToServer& connection, int32_t count,
                      const PicColorValue* colors, int32_t estimate) {
    // The tag goes out high byte first as 7F 00 00 01. The fixed tail reads 01 00 01 for the three
    // flags, 01 "C" 01 "P" for the names, 00 for the null list and 01 for noWait. With noWait set
    // the call does not read a reply, so the tests using it need not queue one.
    return connection.SendFrame(0x7F000001, &kRecord, colors, count, estimate, nullptr, 0, 0, true,
                                false, true, "C", "P", nullptr, true);
}

// Builds a name list in the order given. An empty name is kept as an entry of its own and goes out
// as the single length byte 00.
XArray<XAString<char>> Names(std::initializer_list<const char*> names) {
    XArray<XAString<char>> list;
    for (const char* name : names) {
        EXPECT_TRUE(list.Append(XAString<char>(name)));
    }
    return list;
}

// A reply of the bytes `wire` (Wire's notation) in place of the encoded one.
Reply Raw(const char* wire) {
    // The state fields of this Reply keep their defaults; the fake sends the raw bytes, which may
    // be cut off or malformed in ways the encoded fields cannot express.
    Reply reply;
    reply.raw = Wire(wire);
    return reply;
}

// Fixture for the tests below. The fake controller and the link context come from the base class;
// this class adds connecting and the two value-query helpers.
class ConnectionTest : public FakeControllerTest {
protected:
    // A connection to the fake whose handshake succeeded.
    Connection Connect() {
        // Create() gives back an object even when the handshake fails, with the reason in
        // GetError(), so the pointer and the connected state are checked separately. ASSERT macros
        // cannot be used in a function that returns a value; a caller that dereferences the result
        // has to assert on it itself.
        Connection connection = LZdvDllConnectionToServer::Create(FakeZdvController::kLoopback);
        EXPECT_TRUE(connection);
        if (connection) {
            EXPECT_TRUE(connection->IsConnected()) << connection->GetError().GetText().CStr();
        }
        return connection;
    }

    // Request 11 with the time-out `timeout`; the result, and value and number in `value` and
    // `number`.
    CError ValueQuery(LZdvDllConnectionToServer& connection, uint32_t& value, double& number,
                      int32_t timeout = LZdvDllConnectionToServer::kDefaultRequestTimeout) {
        // The null text pointer makes this the value query, opcode 0B; passing a text would send
        // opcode 0D and expect a string at the end of the reply.
        return connection.Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr, timeout);
    }

    // A value query that must come back sound with the value `expected`: the link is in step.
    void ExpectSoundQuery(LZdvDllConnectionToServer& connection, uint32_t expected) {
        // Each caller passes a value that differs from those in the reply before it. If that reply
        // had left bytes unread, they would be taken for this one and the value would not match.
        Reply reply;
        reply.value = expected;
        fake.QueueReply(reply);
        uint32_t value = 0;
        double number = 0;
        const CError result = ValueQuery(connection, value, number);
        EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
        EXPECT_EQ(value, expected);
        EXPECT_TRUE(connection.IsConnected());
    }
};

// ---------------------------------------------------------------------------------------------
// Requests on the wire, byte for byte, as the fake received them.

struct WireRow {
    const char* name;
    // Announced by the fake in the handshake; it decides the frame format, for instance whether
    // the estimate is sent.
    int32_t serverVersion;
    std::function<CError(LZdvDllConnectionToServer&)> send;
    // The expected request in Wire's notation: hex bytes, with quoted text standing for its
    // characters.
    const char* wire;
};

// Numbers of variable size take one byte when small and a prefix FE with two bytes when larger, so
// the default time-out of 1000 appears as FE 03 E8 and 3000 as FE 0B B8. Colours or an estimate
// put a kind byte before the tag: 01 for colours alone, 02 once an estimate is sent. A negative
// count is sent as 0 records and 0 colours.
TEST_F(ConnectionTest, RequestsGoOutByteForByte) {
    // The empty second name checks that it is sent as length 00 and not dropped: the list goes out
    // as 02, then 02 "F1", then 00.
    const XArray<XAString<char>> files = Names({"F1", ""});
    // An empty second list has to look like no second list at all: the byte after the time-out
    // stays 00, whereas a filled one sets it to 01.
    const XArray<XAString<char>> none;
    const WireRow rows[] = {
        {"value query", 1,
         [](LZdvDllConnectionToServer& c) {
             uint32_t value = 0;
             double number = 0;
             return c.Query("ZdvInfo", 0, 0, 0, 0, value, number, nullptr);
         },
         "0B FE 03 E8 07 \"ZdvInfo\" 00 00 00 00"},
        {"text query", 1,
         [](LZdvDllConnectionToServer& c) {
             uint32_t value = 0;
             double number = 0;
             XAString<char> text;
             return c.Query("ZdvInfo", 1, 0, 0, 0, value, number, &text, 3000);
         },
         "0D FE 0B B8 01 07 \"ZdvInfo\" 01 00 00 00"},
        {"frame to version 1", 1,
         [](LZdvDllConnectionToServer& c) { return SendTableFrame(c, 1, &kColor, 500); },
         "0C FE 03 E8 02 00 7F 00 00 01 01 00 01 7F FF 80 01 00 00 01 FF 80 01 00 00 01 F4 "
         "00 00 00 00 00 00 00 00 01 00 01 01 \"C\" 01 \"P\" 00 01"},
        {"frame to version 0: no estimate", 0,
         [](LZdvDllConnectionToServer& c) { return SendTableFrame(c, 1, &kColor, 500); },
         "0C FE 03 E8 01 00 7F 00 00 01 01 00 01 7F FF 80 01 00 00 01 FF 80 01 "
         "00 00 00 00 00 00 00 00 01 00 01 01 \"C\" 01 \"P\" 00 01"},
        {"frame with count -3", 1,
         [](LZdvDllConnectionToServer& c) { return SendTableFrame(c, -3, &kColor, 500); },
         "0C FE 03 E8 02 00 7F 00 00 01 00 00 00 00 01 F4 "
         "00 00 00 00 00 00 00 00 01 00 01 01 \"C\" 01 \"P\" 00 01"},
        {"frame without colours to version 1: an empty colour array", 1,
         [](LZdvDllConnectionToServer& c) { return SendTableFrame(c, 1, nullptr, 500); },
         "0C FE 03 E8 02 00 7F 00 00 01 01 00 01 7F FF 80 01 00 00 00 00 00 01 F4 "
         "00 00 00 00 00 00 00 00 01 00 01 01 \"C\" 01 \"P\" 00 01"},
        {"frame without colours or estimate", 1,
         [](LZdvDllConnectionToServer& c) { return SendTableFrame(c, 1, nullptr, 0); },
         "0C FE 03 E8 00 7F 00 00 01 01 00 01 7F FF 80 01 00 00 "
         "00 00 00 00 00 00 00 00 01 00 01 01 \"C\" 01 \"P\" 00 01"},
        {"load files", 1,
         [&](LZdvDllConnectionToServer& c) { return c.LoadFiles("CAT", "ANI", nullptr, &files); },
         "11 FE 03 E8 00 03 \"CAT\" 03 \"ANI\" 02 02 \"F1\" 00 00 00"},
        {"load files with a second list and no file list", 1,
         [&](LZdvDllConnectionToServer& c) {
             return c.LoadFiles(nullptr, "A", &files, nullptr, 300);
         },
         "11 FE 01 2C 01 00 01 \"A\" 00 02 02 \"F1\" 00 00 00"},
        {"load files with an empty second list", 1,
         [&](LZdvDllConnectionToServer& c) { return c.LoadFiles("C", "A", &none, &files); },
         "11 FE 03 E8 00 01 \"C\" 01 \"A\" 02 02 \"F1\" 00 00 00"},
    };
    // Counts over all rows, because the fake keeps the requests of earlier connections too.
    size_t received = 0;
    for (const WireRow& row : rows) {
        SCOPED_TRACE(row.name);
        fake.SetVersion(row.serverVersion, 0);
        // A new connection for each row, since the server version is learnt in the handshake and
        // has to be set before it.
        Connection connection = Connect();
        ASSERT_TRUE(connection && connection->IsConnected());
        EXPECT_EQ(connection->GetServerVersion(), row.serverVersion);
        const CError result = row.send(*connection);
        EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
        // Frames sent with noWait return before the fake has received them, so the test waits for
        // the request to arrive before it looks at the last one.
        ASSERT_TRUE(fake.WaitForRequests(++received));
        EXPECT_EQ(fake.GetRequests().back().bytes, Wire(row.wire));
    }
}

// A frame of 32,767 points with colours: counts in their 16-bit form, and the records and
// colour bytes in order.
TEST_F(ConnectionTest, AFullFrameCarriesEveryRecordAndColour) {
    // Every field depends on the index, so a record or colour that is shifted, skipped or swapped
    // shows up. The products wrap in their narrow types, which is harmless because the checks
    // apply the same casts.
    std::vector<PicRecord> records(kMaxPicRecords);
    std::vector<PicColorValue> colors(kMaxPicRecords);
    for (int32_t i = 0; i < kMaxPicRecords; ++i) {
        records[static_cast<size_t>(i)] = {static_cast<uint16_t>(i), static_cast<int16_t>(-i),
                                           static_cast<int16_t>(i * 3), 7};
        colors[static_cast<size_t>(i)] = {0, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                          static_cast<uint8_t>(i * 5)};
    }
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    const CError result =
        connection->SendFrame(9, records.data(), colors.data(), kMaxPicRecords, 0, nullptr, 0, 0,
                              false, false, false, nullptr, nullptr, nullptr, false);
    EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
    ASSERT_TRUE(fake.WaitForRequests(1));
    const std::vector<uint8_t> bytes = fake.GetRequests().back().bytes;
    // opcode, time-out, kind 1, 0, tag, then the record count 32767.
    const std::vector<uint8_t> head = Wire("0C FE 03 E8 01 00 00 00 00 09 FE 7F FF");
    // An assertion rather than an expectation, because the code below indexes into the bytes. The
    // head is 13 bytes, the records take 8 bytes each and the colours 3, so the request must
    // exceed 13 + 11 * 32767 bytes.
    ASSERT_GT(bytes.size(), head.size() + 8u * kMaxPicRecords + 3u * kMaxPicRecords);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The colour count follows the last record: 13 + 8 * 32767 = 262149.
    const size_t colorsAt = head.size() + 8u * kMaxPicRecords;
    // Steps of 4099 sample eight points, from 0 to 28693, and reach indexes whose high byte is not
    // zero.
    for (int32_t i = 0; i < kMaxPicRecords; i += 4099) {
        SCOPED_TRACE(i);
        const uint8_t* record = &bytes[head.size() + 8u * static_cast<size_t>(i)];
        EXPECT_EQ(record[0] << 8 | record[1], i);
        // The cast restores the sign. For i = 4099 the two bytes are EF FD, which is 61437 as an
        // int and -4099 as an int16_t.
        EXPECT_EQ(static_cast<int16_t>(record[2] << 8 | record[3]), -i);
        // The 3 skips the colour count FE 7F FF. As the first byte of a colour is not sent,
        // color[0] is the second member, the low byte of i, and color[2] is the last: for i = 4099
        // they are 3 and 15.
        const uint8_t* color = &bytes[colorsAt + 3 + 3u * static_cast<size_t>(i)];
        EXPECT_EQ(color[0], static_cast<uint8_t>(i));
        EXPECT_EQ(color[2], static_cast<uint8_t>(i * 5));
    }
    EXPECT_EQ(bytes[colorsAt], 0xFE); // the colour count, 32767
}

// ---------------------------------------------------------------------------------------------
// Replies.

TEST_F(ConnectionTest, QueriesReturnTheFieldsOfTheReply) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    Reply reply;
    reply.value = 0xDEADBEEF;
    // Exactly representable in binary, so the comparison below can ask for equality.
    reply.number = -2.5;
    reply.queryText = "Merovantis";
    fake.QueueReply(reply);
    uint32_t value = 0;
    double number = 0;
    XAString<char> text;
    CError result = connection->Query("ZdvInfo", 1, 0, 0, 0, value, number, &text);
    EXPECT_EQ(result.GetState(), CError::kNone);
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(number, -2.5);
    EXPECT_STREQ(text.CStr(), "Merovantis");

    // A notice is passed on and keeps the fields.
    reply.state = CError::kNotice;
    reply.code = 3;
    reply.text = "Warm-up";
    fake.QueueReply(reply);
    result = ValueQuery(*connection, value, number);
    EXPECT_EQ(result.GetState(), CError::kNotice);
    EXPECT_STREQ(result.GetMessageText().CStr(), "Warm-up");
    EXPECT_EQ(value, 0xDEADBEEFu);
}

// An error sent by the controller is passed on and keeps the link, whether the controller sends
// the request's trailing fields after the record or ends the reply there (which the connection
// learns at the first such reply, after waiting the rest of the reply's bound for them): the next
// reply is in step on the same data connection.
TEST_F(ConnectionTest, AnErrorSentByTheControllerIsPassedOnAndKeepsTheLink) {
    // The values 5 and "dropped" must not reach the caller: after an error the outputs are cleared
    // even though the controller sent fields.
    Reply withFields;
    withFields.state = CError::kError;
    withFields.code = 7;
    withFields.text = "Busy";
    withFields.value = 5;
    withFields.queryText = "dropped";
    const struct {
        const char* name;
        Reply reply;
    } rows[] = {
        {"the trailing fields follow the record", withFields},
        {"the reply ends at the record", Raw("02 07 04 \"Busy\"")},
        {"a file-system error ends it too", Raw("03 07 04 \"Busy\"")},
    };
    // The reply's bound, waited for the fields that do not come, is the short link's.
    ScopedZdvLinkContext shortLink(TestLinkSettings(fake.GetControlPort(), kTestShortLinkTimeout));
    // Connected after the short context is in place, because the connection goes on using the
    // context that was current when it was made.
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    // Goes from 41 to 46 over the three rows, each run with and without a text.
    uint32_t expected = 40;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool withText : {false, true}) {
            fake.QueueReply(row.reply);
            // Starts at 1, like the number, so that the zeros expected below prove the outputs
            // were written.
            uint32_t value = 1;
            double number = 1;
            XAString<char> text = "old";
            const CError result =
                connection->Query("ZdvInfo", 1, 0, 0, 0, value, number, withText ? &text : nullptr);
            EXPECT_TRUE(result.IsError());
            EXPECT_EQ(result.GetCode(), 7);
            EXPECT_STREQ(result.GetErrorText().CStr(), "Busy");
            EXPECT_EQ(value, 0u);
            EXPECT_EQ(number, 0.0);
            // With a text passed in, the error clears it; without one, the local "old" was not
            // handed over and has to be unchanged.
            EXPECT_EQ(text.IsEmpty(), withText);
            EXPECT_TRUE(connection->IsConnected());
            EXPECT_FALSE(connection->GetError().IsError())
                << connection->GetError().GetText().CStr();
            ExpectSoundQuery(*connection, ++expected);
        }
    }
    // Six errors and six sound queries went over one data connection, so no error made the link
    // start again.
    EXPECT_EQ(fake.GetDataConnectionCount(), 1);
}

// A controller that sends its error record, and the fields of the reply a moment later: they are
// read with their reply, which passes the error on, and are never taken for the next reply. The
// moment ends when the test releases the fields, once the record has gone out.
TEST_F(ConnectionTest, FieldsThatFollowAnErrorRecordLateStayWithTheirReply) {
    const struct {
        const char* name;
        std::function<CError(LZdvDllConnectionToServer&)> request;
    } rows[] = {
        {"value query",
         [](LZdvDllConnectionToServer& c) {
             // Nonzero at the start, so that the zeros checked afterwards show that the late 2000
             // and 2000.5 were read and discarded.
             uint32_t value = 1;
             double number = 1;
             const CError result = c.Query("ZdvInfo", 2, 0, 0, 0, value, number, nullptr);
             EXPECT_EQ(value, 0u);
             EXPECT_EQ(number, 0.0);
             return result;
         }},
        {"text query",
         [](LZdvDllConnectionToServer& c) {
             uint32_t value = 1;
             double number = 1;
             XAString<char> text = "old";
             const CError result = c.Query("ZdvInfo", 1, 0, 0, 0, value, number, &text);
             EXPECT_TRUE(text.IsEmpty());
             return result;
         }},
        {"frame with an answer",
         [](LZdvDllConnectionToServer& c) {
             // A non-null answer makes the frame wait for its reply; the late answer is read but
             // not handed on.
             XAString<char> answer = "old";
             const CError result = c.SendFrame(1, &kRecord, nullptr, 1, 0, &answer, 100, 0, false,
                                               false, false, nullptr, nullptr, nullptr, false);
             EXPECT_TRUE(answer.IsEmpty());
             return result;
         }},
    };
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    uint32_t expected = 60;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Reply late = ErrorReply("Busy");
        late.value = 2000;
        late.number = 2000.5;
        late.queryText = "late";
        late.answer = "late";
        // Seven bytes: state 02, code 07, length 04 and the four letters. The fake pauses there,
        // which puts the break exactly between the record and its fields.
        late.holdAfter = Wire("02 07 04 \"Busy\"").size();
        fake.QueueReply(late);
        // Set before the fields are let go, so a request that has read them is bound to find it
        // true.
        std::atomic<bool> released = false;
        std::thread releaser([&] {
            if (fake.WaitForHold()) {
                released = true;
                fake.ReleaseHeld();
            }
        });
        const CError result = row.request(*connection);
        // Read before the join. Afterwards the releaser has run in any case, and the flag would no
        // longer tell whether the request had waited.
        const bool fieldsCame = released;
        releaser.join();
        EXPECT_TRUE(fieldsCame) << "the reply ended before its fields came";
        EXPECT_TRUE(result.IsError());
        EXPECT_EQ(result.GetCode(), 7);
        EXPECT_STREQ(result.GetErrorText().CStr(), "Busy");
        EXPECT_TRUE(connection->IsConnected());
        ExpectSoundQuery(*connection, ++expected);
    }
    EXPECT_EQ(fake.GetDataConnectionCount(), 1);
}

// An error record whose fields do not come before the exchange's limit, which cuts the wait for
// them short: the fields may still come, so the link ends, and the controller's error is passed
// on.
TEST_F(ConnectionTest, AnExchangeLimitBeforeTheFieldsEndsTheLinkWithTheControllersError) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    // Half a second. The same bytes keep the link in the test of errors passed on, where the full
    // wait runs out; here the limit cuts the wait, and later fields could be mistaken for the next
    // reply.
    connection->SetLimit(LZdvDeadline::In(kTestShortLinkTimeout / 2));
    fake.QueueReply(Raw("02 07 04 \"Busy\""));
    uint32_t value = 1;
    double number = 1;
    const CError result = ValueQuery(*connection, value, number);
    EXPECT_EQ(result.GetCode(), 7);
    EXPECT_STREQ(result.GetErrorText().CStr(), "Busy");
    // Cleared although the reply ended before its value field.
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(connection->IsConnected());
}

// What a broken or hostile reply leaves: the error, and an aborted connection whose later
// requests fail at once with the same error.
struct BrokenReplyRow {
    const char* name;
    // What the fake plays for the one request that breaks the connection.
    Reply reply;
    int32_t timeout; // The time-out the request gives the controller.
    // Expected from the broken request and again from the one after it.
    const char* error;
};

// A sound reply with the value 77, held back by delayMs or sent with dripMs between its bytes, so
// that timing alone decides whether the request succeeds.
Reply Paced(int delayMs, int dripMs) {
    Reply reply;
    reply.value = 77;
    reply.delayMs = delayMs;
    reply.dripMs = dripMs;
    return reply;
}

// The fake takes the request and sends nothing back.
Reply Silent() {
    Reply reply;
    reply.silent = true;
    return reply;
}

// A time-out of 0 leaves the link's 1 s as the wait for the first byte. In the drip row the 4-byte
// value and the 8-byte number take about 3 s at 250 ms a byte, over the 1 s bound. The two
// announced error texts end in a time-out and not in a limit error, because an overlong error text
// is skipped, and the skipping waits for bytes that do not come.
TEST_F(ConnectionTest, ABrokenReplyAbortsTheConnection) {
    // The drip's bytes come well within each wait (kTestShortLinkTimeout, 1 s), but not within
    // the bound of the reply as a whole.
    const BrokenReplyRow rows[] = {
        {"state 5", Raw("05 00 00 00 00"), 0, "CError::Read () invalid!"},
        {"silence", Silent(), 0, "UnbufferedReadRaw: Timeout!"},
        {"a drip after the error record", Paced(0, 250), 0, "UnbufferedReadRaw: Timeout!"},
        {"a delay past the controller's time-out", Paced(1500, 0), 0,
         "UnbufferedReadRaw: Timeout!"},
        {"a close mid-reply", Ended(FakeZdvController::End::Close, 3), 1000,
         "Socket error: Connection shutdown!"},
        {"a reset mid-reply", Ended(FakeZdvController::End::Reset, 2), 1000,
         "Socket error: Connection reset!"},
        {"an error text that never comes", Raw("02 00 FF 00 01 00 01"), 0,
         "UnbufferedReadRaw: Timeout!"},
        {"an error text announcing 2 GiB that never comes", Raw("02 00 FF 7F FF FF FF"), 0,
         "UnbufferedReadRaw: Timeout!"},
    };
    ScopedZdvLinkContext shortLink(TestLinkSettings(fake.GetControlPort(), kTestShortLinkTimeout));
    for (const BrokenReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        Connection connection = Connect();
        ASSERT_TRUE(connection);
        fake.QueueReply(row.reply);
        uint32_t value = 1;
        double number = 1;
        const CError result = ValueQuery(*connection, value, number, row.timeout);
        EXPECT_STREQ(result.GetErrorText().CStr(), row.error);
        EXPECT_EQ(value, 0u);
        EXPECT_FALSE(connection->IsConnected());
        // The version from the handshake is forgotten when the connection is aborted.
        EXPECT_EQ(connection->GetServerVersion(), 0);

        // Dead for good: the next request fails in the archive, without waiting for anything.
        const size_t sent = fake.GetRequests().size();
        const CError again = ValueQuery(*connection, value, number);
        EXPECT_STREQ(again.GetErrorText().CStr(), row.error);
        EXPECT_EQ(fake.GetRequests().size(), sent);
    }
}

TEST_F(ConnectionTest, TheControllersTimeoutLengthensTheWaitForTheErrorRecordOnly) {
    ScopedZdvLinkContext shortLink(TestLinkSettings(fake.GetControlPort(), kTestShortLinkTimeout));
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    // Longer than the link's time-out, well within the 3 s the request gives the controller.
    fake.QueueReply(Paced(1500, 0));
    uint32_t value = 0;
    double number = 0;
    // The time-out counts in hundredths of a second: 300 gives the controller 3 s, and the reply
    // comes after 1.5 s. With 0, the same delay is a time-out in the test of broken replies.
    const CError result = ValueQuery(*connection, value, number, 300);
    EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(connection->IsConnected());
}

TEST_F(ConnectionTest, TextsAreBoundedByTheContext) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    // Exactly at the limits.
    Reply reply;
    reply.state = CError::kError;
    reply.text.assign(LZdvLinkContext::kDefaultErrorTextMax, 'e');
    fake.QueueReply(reply);
    uint32_t value = 0;
    double number = 0;
    XAString<char> text;
    CError result = ValueQuery(*connection, value, number);
    EXPECT_EQ(result.GetErrorText().GetLength(), LZdvLinkContext::kDefaultErrorTextMax);
    EXPECT_TRUE(connection->IsConnected());

    // An error text past its limit is still the controller's error: it keeps the limit's bytes,
    // the rest is skipped, and the link stays in step.
    for (const size_t over : {size_t{1}, size_t{3} << 20}) {
        // One byte over is the smallest excess; 3 << 20 is 3 MiB, which has to be read and thrown
        // away before the next reply begins.
        SCOPED_TRACE(over);
        reply.text.assign(LZdvLinkContext::kDefaultErrorTextMax, 'e');
        reply.text.append(over, 'X');
        fake.QueueReply(reply);
        result = ValueQuery(*connection, value, number);
        EXPECT_EQ(result.GetState(), CError::kError);
        // The X bytes past the limit must not appear: the kept text is the front of what was sent.
        EXPECT_EQ(std::string(result.GetErrorText().CStr()),
                  std::string(LZdvLinkContext::kDefaultErrorTextMax, 'e'));
        EXPECT_TRUE(connection->IsConnected());
        // Proves that the skipped bytes were consumed; an X left over would be read as the state
        // of this reply.
        ExpectSoundQuery(*connection, 8);
    }

    // Drops the error state and text, which would otherwise go out with the next reply as well.
    reply = Reply();
    reply.queryText.assign(LZdvLinkContext::kDefaultQueryTextMax, 't');
    fake.QueueReply(reply);
    result = connection->Query("ZdvInfo", 1, 0, 0, 0, value, number, &text);
    EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
    // A text of exactly 1048576 bytes is accepted.
    EXPECT_EQ(text.GetLength(), LZdvLinkContext::kDefaultQueryTextMax);

    // One byte over the text query's limit.
    fake.QueueReply(Raw("00 00 00 00 00 00 00 00 00 00 00 00 00 FF 00 10 00 01"));
    // The raw reply is state 00, twelve zero bytes for value and number, then the length FF 00 10
    // 00 01 = 1048577. Unlike an error text, a query text over its limit is refused outright, and
    // that ends the link.
    result = connection->Query("ZdvInfo", 1, 0, 0, 0, value, number, &text);
    EXPECT_STREQ(result.GetErrorText().CStr(),
                 "LArchiveBase: 1048577 bytes announced, over the limit of 1048576!");
    // The full-length text of the query before is cleared, not left in place.
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(connection->IsConnected());
}

// The reply carries six letters and the caller takes three: "abc" is kept, and "def" has to be
// read off the link all the same, or the next reply would start in the middle of it.
TEST_F(ConnectionTest, AFrameAnswerKeepsAnswerMaxBytesAndSkipsTheRest) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    Reply reply;
    reply.answer = "abcdef";
    fake.QueueReply(reply);
    XAString<char> answer = "old";
    // An answer wanted: noWait is overridden.
    CError result = connection->SendFrame(1, &kRecord, nullptr, 1, 0, &answer, 3, 0, false, false,
                                          false, nullptr, nullptr, nullptr, true);
    EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
    EXPECT_STREQ(answer.CStr(), "abc");
    ASSERT_TRUE(fake.WaitForRequests(1));
    // The request itself must say that a reply is wanted, since the fake does not answer a frame
    // sent with noWait.
    EXPECT_FALSE(fake.GetRequests().back().noWait);
    ExpectSoundQuery(*connection, 1);

    // An answer announced but not wanted by the caller is skipped; an error clears the answer.
    fake.QueueReply(reply);
    result = connection->SendFrame(1, &kRecord, nullptr, 1, 0, nullptr, 10, 0, false, false, false,
                                   nullptr, nullptr, nullptr, false);
    EXPECT_FALSE(result.IsError()) << result.GetText().CStr();
    reply.state = CError::kError;
    reply.text = "No room";
    fake.QueueReply(reply);
    // The answer still holds "abc" from the first frame, so finding it empty afterwards shows that
    // the error cleared it.
    result = connection->SendFrame(1, &kRecord, nullptr, 1, 0, &answer, 10, 0, false, false, false,
                                   nullptr, nullptr, nullptr, false);
    EXPECT_STREQ(result.GetErrorText().CStr(), "No room");
    EXPECT_TRUE(answer.IsEmpty());
    ExpectSoundQuery(*connection, 2);
}

TEST_F(ConnectionTest, NoWaitSendsWithoutReadingAReply) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    // Would the frame wait for a reply, it would take this one.
    Reply reply;
    reply.value = 9;
    fake.QueueReply(reply);
    const CError result = SendTableFrame(*connection, 1, &kColor, 0);
    EXPECT_EQ(result.GetState(), CError::kNone);
    // The poll task sends it; the fake answers nothing to a frame sent with noWait.
    ASSERT_TRUE(fake.WaitForRequests(1));
    EXPECT_TRUE(fake.GetRequests().back().noWait);
    // This query takes the 9 queued before the frame, which shows that the frame left the reply
    // alone.
    uint32_t value = 0;
    double number = 0;
    EXPECT_FALSE(ValueQuery(*connection, value, number).IsError());
    EXPECT_EQ(value, 9u);
}

// ---------------------------------------------------------------------------------------------
// The handshake.

TEST_F(ConnectionTest, TheHandshakeLeavesOnlyTheDataConnection) {
    // The first number is the version that the connection reports, the second the lowest reader
    // version the controller accepts. The client is version 1, so 3 with 1 connects, while 2 with
    // 2 is refused in the table of failed handshakes.
    fake.SetVersion(3, 1);
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->GetServerVersion(), 3);
    EXPECT_EQ(connection->GetPeerAddress(), FakeZdvController::kLoopback);
    // The archive of the data connection takes over the link context's time-out.
    EXPECT_EQ(connection->GetArchive().GetTimeout(), kTestLinkTimeout);
    EXPECT_EQ(fake.GetClientVersionBytes(), Wire("01 00"));
    EXPECT_EQ(fake.GetHandshakeCount(), 1);
    EXPECT_TRUE(fake.WaitForDataConnections(1));
    // The control connection serves the handshake and is closed once the data connection stands.
    EXPECT_TRUE(fake.WaitForControlClosed(1));
    ExpectSoundQuery(*connection, 3);

    // Destroying the connection ends the data connection.
    connection.Reset();
    EXPECT_TRUE(fake.WaitForDataClosed(1));
}

struct HandshakeRow {
    const char* name;
    // Sets up the fake before the connection is made.
    std::function<void(FakeZdvController&)> script;
    uint32_t address;
    const char* error;
    // False when no control connection is opened, so there is none whose closing could be awaited.
    bool reachesTheController;
};

// Port 70000 cut to 16 bits would be 4464 and -1 would be 65535, both possible ports; the expected
// "(2)" shows that such values are refused and not truncated. The error without "(2)" means that
// the control connection was not made.
TEST_F(ConnectionTest, AFailedHandshakeRecordsWhyAndClosesTheControlConnection) {
    const HandshakeRow rows[] = {
        {"a controller needing a newer reader", [](FakeZdvController& f) { f.SetVersion(2, 2); },
         FakeZdvController::kLoopback, "Cannot handle incompatible (newer) format!", true},
        {"address 0", [](FakeZdvController&) {}, 0, "Cannot connect to ZDV!", false},
        {"a data port that refuses",
         [](FakeZdvController& f) { f.AnnounceDataPort(f.GetRefusedPort()); },
         FakeZdvController::kLoopback, "Cannot connect to ZDV! (2)", true},
        {"data port 0", [](FakeZdvController& f) { f.AnnounceDataPort(0); },
         FakeZdvController::kLoopback, "Cannot connect to ZDV! (2)", true},
        {"data port 70000", [](FakeZdvController& f) { f.AnnounceDataPort(70000); },
         FakeZdvController::kLoopback, "Cannot connect to ZDV! (2)", true},
        {"data port -1", [](FakeZdvController& f) { f.AnnounceDataPort(-1); },
         FakeZdvController::kLoopback, "Cannot connect to ZDV! (2)", true},
    };
    int announced = 0;
    int closed = 0;
    for (const HandshakeRow& row : rows) {
        SCOPED_TRACE(row.name);
        row.script(fake);
        // Calls Create() directly, because Connect() of the fixture expects a handshake that
        // succeeds.
        Connection connection = LZdvDllConnectionToServer::Create(row.address);
        ASSERT_TRUE(connection);
        EXPECT_STREQ(connection->GetError().GetErrorText().CStr(), row.error);
        EXPECT_FALSE(connection->IsConnected());
        EXPECT_EQ(connection->GetServerVersion(), 0);
        EXPECT_EQ(connection->GetPeerAddress(), row.address);
        if (row.reachesTheController) {
            EXPECT_TRUE(fake.WaitForControlClosed(++closed));
        }
        // The fake counts a handshake once it has got as far as the data port, which the "(2)"
        // errors mark. The expected count is therefore 0, 0, 1, 2, 3, 4 over the rows.
        announced += std::string(row.error) == "Cannot connect to ZDV! (2)" ? 1 : 0;
        EXPECT_EQ(fake.GetHandshakeCount(), announced);
        // Puts back a version the client accepts, or the rows after the first would fail on the
        // version before reaching their own fault.
        fake.SetVersion(1, 0);
    }
    // No data connection was made.
    EXPECT_EQ(fake.GetDataConnectionCount(), 0);
}

TEST_F(ConnectionTest, ARefusedControlPortCannotConnect) {
    // Replaces the fixture's context, which is possible because no connection uses it yet.
    ScopedZdvLinkContext refused(TestLinkSettings(fake.GetRefusedPort()));
    Connection connection = LZdvDllConnectionToServer::Create(FakeZdvController::kLoopback);
    ASSERT_TRUE(connection);
    EXPECT_STREQ(connection->GetError().GetErrorText().CStr(), "Cannot connect to ZDV!");
    EXPECT_FALSE(connection->IsConnected());
    // The control port was not reached, so the fake saw nothing.
    EXPECT_EQ(fake.GetHandshakeCount(), 0);
}

TEST_F(ConnectionTest, ConnectingAgainStartsAfresh) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    // One byte with an unknown state is enough to abort the connection.
    fake.QueueReply(Raw("05"));
    uint32_t value = 0;
    double number = 0;
    EXPECT_TRUE(ValueQuery(*connection, value, number).IsError());
    EXPECT_FALSE(connection->IsConnected());
    // Reuses the same object: a second handshake clears the recorded error and gives it a new data
    // connection.
    ASSERT_TRUE(connection->Connect(FakeZdvController::kLoopback));
    EXPECT_FALSE(connection->GetError().IsError());
    EXPECT_EQ(fake.GetHandshakeCount(), 2);
    ExpectSoundQuery(*connection, 5);
}

// A context in use cannot be replaced; the connection keeps the context it was made with.
TEST_F(ConnectionTest, ConnectionsKeepTheirContext) {
    Connection connection = Connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(&connection->GetContext(), &context.Get());
    // The connection counts as a user of its context for as long as it exists.
    EXPECT_EQ(context.Get().GetUserCount(), 1);
    LZdvLinkContext other;
    // Refused while the connection holds the context, and the current one stays in force.
    EXPECT_FALSE(SetZdvLinkContext(&other));
    EXPECT_EQ(&GetZdvLinkContext(), &context.Get());
    connection.Reset();
    // Releasing the last reference destroys the connection and gives the context up, after which
    // it can be replaced again.
    EXPECT_EQ(context.Get().GetUserCount(), 0);
}

} // namespace
