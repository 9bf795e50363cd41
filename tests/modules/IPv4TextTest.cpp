/*
 * Checks conversion between dotted IPv4 text and a 32-bit address, in both directions, from tables
 * of rows. Each row's text is traced, so a failure names its input. The format test also parses
 * its text back, tying the two functions together.
 */
#include "modules/lsockwin/IPv4Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IPv4TextTest, ParseTakesExactlyFourPartsBelow256) {
    // Both strings must outlive the rows, which keep only their c_str() pointers. Forty leading
    // zeros leave the part at 1, so length alone must not reject it.
    const std::string longRun = std::string(40, '0') + "1.2.3.4";
    const std::string longValue = std::string(40, '9') + ".2.3.4";
    struct Row {
        const char* text;
        uint32_t address;
    };
    const Row rows[] = {
        // accepted
        {"192.168.1.20", 0xC0A80114},
        {"1..2.3", 0x01000203}, // an empty part counts as 0
        {"...", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"0.0.0.0", 0},
        {"010.1.1.1", 0x0A010101}, // decimal, not octal
        {longRun.c_str(), 0x01020304},
        // rejected
        {"192.168.1", 0},
        {"192.168.1.256", 0},
        {"192.168.1.20.", 0},
        {" 192.168.1.20", 0},
        {"192.168.1.20 ", 0},
        {"1.2.3.4.5", 0},
        {"+1.2.3.4", 0},
        {"-1.2.3.4", 0},
        {"1.2.3.x", 0},
        {"0x1.2.3.4", 0},
        {longValue.c_str(), 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        EXPECT_EQ(ParseIPv4(row.text), row.address);
    }
}

TEST(IPv4TextTest, FormatWritesTheMostSignificantByteFirst) {
    struct Row {
        uint32_t address;
        const char* text;
    };
    // 0xC0A80114 splits into C0, A8, 01, 14, which is 192, 168, 1, 20.
    const Row rows[] = {
        {0xC0A80114, "192.168.1.20"},
        {0, "0.0.0.0"},
        {0xFFFFFFFF, "255.255.255.255"},
        {0x7F000001, "127.0.0.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(FormatIPv4(row.address).CStr(), row.text);
        EXPECT_EQ(ParseIPv4(row.text), row.address);
    }
}

} // namespace
