/*
 * Checks how frame counts become timecode text at 25 frames a second, and how two-digit numbers
 * are written.
 */
#include "system/files/Timecode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TimecodeTest, FrameToTimecode) {
    struct Case {
        int32_t frames;
        const char* expected;
    };
    // 1234567 frames are 49382 seconds and 17 frames, which is 13:43:02,17. A negative count gives
    // dashes.
    const Case cases[] = {
        {-1, "--:--:--,--"},
        {0, " 0:00:00,00"},
        {24, " 0:00:00,24"},
        {25, " 0:00:01,00"},
        {90000, " 1:00:00,00"},
        {1234567, "13:43:02,17"},
        {8999999, "99:59:59,24"},
        // From 100 hours on only the last two digits of the hours fit.
        {9000000, " 0:00:00,00"},
        {2147483647, "60:55:45,22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Four spare characters, filled with 'x', reveal a write past the end.
        char buffer[kTimecodeBufferSize + 4];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(FrameToTimecodeBuf(c.frames, buffer), buffer);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[kTimecodeBufferSize], 'x') << "never more than 11 characters";
        EXPECT_STREQ(FrameToTimecode(c.frames), c.expected);
    }
}

TEST(TimecodeTest, TwoDigits) {
    char text[3] = {};
    // The returned pointer is just past the digits, ready for the next part.
    EXPECT_EQ(PutTwoDigits(text, 7), text + 2);
    EXPECT_STREQ(text, "07");
    PutTwoDigitsBlank(text, 7);
    EXPECT_STREQ(text, " 7");
    PutTwoDigitsBlank(text, 42);
    EXPECT_STREQ(text, "42");
}

} // namespace
