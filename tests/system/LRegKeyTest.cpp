/*
 * Checks what LRegKey stores and reads by going round it: one side of each check uses LRegKey, the
 * other uses the raw registry calls wrapped by the fixture's helpers. Data written on one side is
 * followed by Reload() and then read on the other, so a value has to survive the reload to count.
 * Tables of cases drive most tests, with outputs preset to marker values so that a failed read
 * which still touched its output shows up. The tests are parameterised and run against the
 * registry stores named at the end.
 */
#include "system/files/LRegKey.h"

#include "platform/win/Registry.h"
#include "tests/support/RegistryStoreFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace std::string_literals;

// Raw access that bypasses LRegKey, so an error in LRegKey cannot hide itself by being made the
// same way in writing and reading.
class LRegKeyTest : public RegistryStoreFixture {
protected:
    /// Opens `path` of `hive` directly; `disposition` tells whether it had to be created.
    static HKEY OpenRaw(HKEY hive, const char* path, DWORD* disposition = nullptr) {
        // RegCreateKeyExA opens the key or creates it when it is missing, so a valid handle does
        // not prove that the key was there before; only the disposition tells. The caller owns the
        // handle and has to close it.
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(hive, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, disposition),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    /// The type and bytes of a value of `path` in HKEY_CURRENT_USER; false when it is missing.
    static bool RawValue(const char* path, const char* name, DWORD& type, std::string& bytes) {
        // Opening creates a missing path, so a false result speaks about the value only, not about
        // the key.
        HKEY key = OpenRaw(HKEY_CURRENT_USER, path);
        char buffer[64];
        // On input the size is the room in the buffer, on return the bytes stored. A value longer
        // than 64 bytes makes the query fail and would be reported as missing, so test data has to
        // stay below that.
        DWORD size = sizeof buffer;
        const LSTATUS status =
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        // After a failed query the size cannot be used: for a value too long it holds the needed
        // size, which would read past the buffer. Zero bytes are taken instead.
        bytes.assign(buffer, status == ERROR_SUCCESS ? size : 0);
        return status == ERROR_SUCCESS;
    }

    // Writes bytes exactly as given, with any type, which allows values that LRegKey's own writers
    // would not produce, such as text without a NUL. It returns void because ASSERT_EQ needs that.
    static void StoreRaw(const char* name, DWORD type, const std::string& bytes) {
        HKEY key = OpenRaw(HKEY_CURRENT_USER, LRegKey::kStorePath);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
};

TEST_P(LRegKeyTest, OpeningForReadingCreatesTheKey) {
    {
        // The inner block ends the key's life before Reload(), so the check below sees only what
        // was left behind.
        LRegKey key("OpenGL", false);
        EXPECT_TRUE(key.IsOpen());
        EXPECT_FALSE(key.IsWritable());
    }
    Reload();
    DWORD disposition = 0;
    HKEY raw = OpenRaw(HKEY_CURRENT_USER, "Software\\Ostravel\\DizoDI\\OpenGL", &disposition);
    // OpenRaw would have created a missing key and reported REG_CREATED_NEW_KEY, so this
    // comparison, not the successful open, proves that read-only opening made the key.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
}

// Where each subkey form leads: a value written through LRegKey is read at the expected path.
TEST_P(LRegKeyTest, SubkeyForms) {
    struct Case {
        HKEY hive;
        const char* subkey;
        const char* path;
    };
    const Case cases[] = {
        {HKEY_CURRENT_USER, "OpenGL", "Software\\Ostravel\\DizoDI\\OpenGL"},
        {HKEY_CURRENT_USER, "vorPane max ZDV\\SuperPreview\\OpenGL",
         "Software\\Ostravel\\DizoDI\\vorPane max ZDV\\SuperPreview\\OpenGL"},
        {HKEY_CURRENT_USER, nullptr, "Software\\Ostravel\\DizoDI"},
        {HKEY_CURRENT_USER, "", "Software\\Ostravel\\DizoDI"},
        // A leading separator starts at the hive's root.
        {HKEY_CURRENT_USER, "\\Software\\Other", "Software\\Other"},
        {HKEY_CURRENT_USER, "/Software\\Other2", "Software\\Other2"},
        {HKEY_CURRENT_USER, "/", ""},
        {HKEY_LOCAL_MACHINE, "\\Software\\Ostravel\\vorPane max ZDV",
         "Software\\Ostravel\\vorPane max ZDV"},
        {HKEY_LOCAL_MACHINE, "OpenGL", "Software\\Ostravel\\DizoDI\\OpenGL"},
        // HKEY_CLASSES_ROOT takes a relative subkey as it is.
        {HKEY_CLASSES_ROOT, ".lpv", ".lpv"},
        {HKEY_CLASSES_ROOT, "\\.kfx", ".kfx"},
        {HKEY_CLASSES_ROOT, nullptr, ""},
    };
    // Each row writes its own number, 101 for the first and 112 for the last. Several forms lead
    // to the same key, for instance null and the empty subkey, and with one shared number the
    // second would pass on the value left by the first.
    int32_t mark = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subkey != nullptr ? c.subkey : "(null)");
        ++mark;
        {
            LRegKey key(c.hive, c.subkey, true);
            ASSERT_TRUE(key.IsOpen());
            EXPECT_TRUE(key.WriteInt("Mark", mark));
        }
        Reload();
        HKEY raw = OpenRaw(c.hive, c.path);
        // Starts at 0, which no row writes, so a failed query cannot look like a match.
        DWORD stored = 0;
        DWORD size = sizeof stored;
        EXPECT_EQ(RegQueryValueExA(raw, "Mark", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored),
                                   &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(stored, static_cast<DWORD>(mark));
        EXPECT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
    }
}

// What every reader makes of a stored value. Readers do not check the type; a failed read leaves
// its output as it was.
TEST_P(LRegKeyTest, ReadersTakeAnyTypeOfTheRightSize) {
    struct Case {
        const char* what;
        bool present;
        DWORD type;
        std::string bytes;
        bool intRead;
        int32_t intValue;
        bool stringRead;
        std::string text;
    };
    // The integer reader takes any value of exactly 4 bytes, low byte first: 01 02 00 00 gives
    // 0x201, and "abc" with its NUL gives 0x636261. The string reader drops the last byte whatever
    // it is, so "abcde" reads as "abcd" and a value of one or no bytes as empty text. The s suffix
    // keeps the zero bytes inside the literals, which a plain literal would cut at the first one.
    const Case cases[] = {
        {"missing", false, 0, "", false, 0, false, ""},
        {"dword 7", true, REG_DWORD, "\x07\0\0\0"s, true, 7, true, "\x07\0\0"s},
        {"dword 0", true, REG_DWORD, "\0\0\0\0"s, true, 0, true, "\0\0\0"s},
        {"dword -2", true, REG_DWORD, "\xFE\xFF\xFF\xFF"s, true, -2, true, "\xFE\xFF\xFF"s},
        {"binary of 4 bytes", true, REG_BINARY, "\x01\x02\0\0"s, true, 0x201, true, "\x01\x02\0"s},
        {"binary of 8 bytes", true, REG_BINARY, "12345678", false, 0, true, "1234567"},
        {"binary of 2 bytes", true, REG_BINARY, "12", false, 0, true, "1"},
        {"binary of 1 byte", true, REG_BINARY, "x", false, 0, true, ""},
        {"empty binary", true, REG_BINARY, "", false, 0, true, ""},
        {"text", true, REG_SZ, "abc\0"s, true, 0x636261, true, "abc"},
        {"empty text", true, REG_SZ, "\0"s, false, 0, true, ""},
        {"text without NUL", true, REG_SZ, "abcde", false, 0, true, "abcd"},
        {"code-page text", true, REG_SZ, "Caf\xE9 \x80\0"s, false, 0, true, "Caf\xE9 \x80"},
        {"other type", true, 7, "a\0b\0\0"s, false, 0, true, "a\0b\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.present) {
            // The case's name doubles as the value's name, so rows do not overwrite each other and
            // "missing" is never stored.
            StoreRaw(c.what, c.type, c.bytes);
        }
        Reload();
        // A null subkey leads to the store's base key, the one StoreRaw fills.
        LRegKey key(nullptr, false);
        ASSERT_TRUE(key.IsOpen());

        int32_t number = 12345;
        EXPECT_EQ(key.ReadInt(c.what, &number), c.intRead);
        EXPECT_EQ(number, c.intRead ? c.intValue : 12345);
        // The flag is read twice, from true and then from false. With a single start value, a read
        // that failed to set the flag could not be told from one that set it to the same value.
        bool flag = true;
        EXPECT_EQ(key.ReadBool(c.what, &flag), c.intRead);
        EXPECT_EQ(flag, c.intRead ? c.intValue != 0 : true);
        flag = false;
        EXPECT_EQ(key.ReadBool(c.what, &flag), c.intRead);
        EXPECT_EQ(flag, c.intRead && c.intValue != 0);

        XAString<char> text("untouched");
        EXPECT_EQ(key.ReadString(c.what, &text), c.stringRead);
        EXPECT_EQ(std::string(text.CStr(), static_cast<size_t>(text.GetLength())),
                  c.stringRead ? c.text : "untouched");

        XRef<uint8_t> block;
        // The block already holds one byte, so the missing case can show that a failed read
        // neither releases nor replaces it.
        block.NewArray(1)[0] = 0xAA;
        int32_t length = -7;
        EXPECT_EQ(key.ReadBinaryAlloc(c.what, &block, &length), c.present);
        if (c.present) {
            ASSERT_FALSE(block.IsNull()) << "an empty value still gives a block";
            EXPECT_EQ(length, static_cast<int32_t>(c.bytes.size()));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Get()), c.bytes.size()),
                      c.bytes);
        } else {
            EXPECT_EQ(block[0], 0xAA);
            EXPECT_EQ(length, -7);
        }

        // ReadBinary wants exactly the stored size; one byte more or less copies nothing.
        const auto size = static_cast<int32_t>(c.bytes.size());
        // Room for the longest request: the largest stored value has 8 bytes, so at most 9 are
        // asked for.
        char buffer[16];
        for (const int32_t asked : {size - 1, size + 1}) {
            // Happens for empty and missing values, where one less than the size is -1. Negative
            // lengths are tested in ReadBinaryEdges.
            if (asked < 0) {
                continue;
            }
            std::memset(buffer, '#', sizeof buffer);
            EXPECT_FALSE(key.ReadBinary(c.what, buffer, asked)) << asked;
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
        }
        std::memset(buffer, '#', sizeof buffer);
        // This overload takes the length before the buffer; asking for exactly the stored size
        // succeeds, also for the empty value, where the size is 0.
        EXPECT_EQ(key.ReadBinary(c.what, size, buffer), c.present);
        EXPECT_EQ(std::string(buffer, c.bytes.size()),
                  c.present ? c.bytes : std::string(c.bytes.size(), '#'));
    }
}

// What every writer stores, read back raw (from the files, for the file store); through a key
// opened for reading every write is refused and nothing is stored.
TEST_P(LRegKeyTest, WritersStoreTypeAndBytes) {
    struct Case {
        const char* what;
        bool (*write)(LRegKey& key, const char* name);
        bool written;
        DWORD type;
        std::string bytes;
    };
    // Static, so the lambdas below can use it without a capture; a lambda that captures would not
    // convert to the plain function pointer in Case.
    static const uint8_t kData[] = {0, 1, 0xFF};
    // Integers and flags are stored as 4 bytes, low byte first: 258 is 0x102 and becomes 02 01 00
    // 00. Text is stored with its closing NUL, and null text is stored like empty text. A null
    // data pointer stores an empty value even though 16 bytes were announced, while a negative
    // length is refused.
    const Case cases[] = {
        {"int -2", [](LRegKey& k, const char* n) { return k.WriteInt(n, -2); }, true, REG_DWORD,
         "\xFE\xFF\xFF\xFF"s},
        {"int 258", [](LRegKey& k, const char* n) { return k.WriteInt(n, 258); }, true, REG_DWORD,
         "\x02\x01\0\0"s},
        {"bool true", [](LRegKey& k, const char* n) { return k.WriteBool(n, true); }, true,
         REG_DWORD, "\x01\0\0\0"s},
        {"bool false", [](LRegKey& k, const char* n) { return k.WriteBool(n, false); }, true,
         REG_DWORD, "\0\0\0\0"s},
        {"text", [](LRegKey& k, const char* n) { return k.WriteString(n, "LaserDevice 1"); }, true,
         REG_SZ, "LaserDevice 1\0"s},
        {"code-page text", [](LRegKey& k, const char* n) { return k.WriteString(n, "\xC4%\"\\"); },
         true, REG_SZ, "\xC4%\"\\\0"s},
        {"empty text", [](LRegKey& k, const char* n) { return k.WriteString(n, ""); }, true, REG_SZ,
         "\0"s},
        {"null text", [](LRegKey& k, const char* n) { return k.WriteString(n, nullptr); }, true,
         REG_SZ, "\0"s},
        {"binary", [](LRegKey& k, const char* n) { return k.WriteBinary(n, kData, 3); }, true,
         REG_BINARY, "\0\x01\xFF"s},
        {"binary, length first",
         [](LRegKey& k, const char* n) { return k.WriteBinary(n, 2, kData); }, true, REG_BINARY,
         "\0\x01"s},
        {"binary from null",
         [](LRegKey& k, const char* n) { return k.WriteBinary(n, nullptr, 16); }, true, REG_BINARY,
         ""},
        {"binary of negative length",
         [](LRegKey& k, const char* n) { return k.WriteBinary(n, kData, -1); }, false, 0, ""},
    };
    // The read-only pass has to come first: both passes use the same key and names, so values left
    // by the writable pass would make the refused writes look as if they had stored something.
    for (const bool write : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (write ? ", writable" : ", read-only"));
            {
                LRegKey key("Written", write);
                ASSERT_TRUE(key.IsOpen());
                EXPECT_EQ(c.write(key, c.what), write && c.written);
            }
            Reload();
            DWORD type = 0;
            std::string bytes;
            ASSERT_EQ(RawValue("Software\\Ostravel\\DizoDI\\Written", c.what, type, bytes),
                      write && c.written);
            if (write && c.written) {
                EXPECT_EQ(type, c.type);
                EXPECT_EQ(bytes, c.bytes);
            }
        }
    }
}

TEST_P(LRegKeyTest, ReadBinaryEdges) {
    LRegKey key("Edges", true);
    ASSERT_TRUE(key.WriteBinary("seven", "1234567", 7));
    ASSERT_TRUE(key.WriteBinary("empty", nullptr, 0));
    // Seven marks and a NUL. A read of 7 bytes leaves the NUL in place, so the buffer can be
    // compared as text afterwards.
    char buffer[8] = "#######";
    EXPECT_FALSE(key.ReadBinary("seven", buffer, 8));
    EXPECT_STREQ(buffer, "#######");
    EXPECT_FALSE(key.ReadBinary("seven", nullptr, 7)) << "a null buffer with a length";
    EXPECT_FALSE(key.ReadBinary("seven", buffer, -1));
    // A null buffer is accepted when nothing has to be copied. The next line shows that the value
    // must still exist: a length of 0 does not turn a missing value into a success.
    EXPECT_TRUE(key.ReadBinary("empty", nullptr, 0));
    EXPECT_FALSE(key.ReadBinary("missing", nullptr, 0));
    EXPECT_TRUE(key.ReadBinary("seven", buffer, 7));
    EXPECT_STREQ(buffer, "1234567");
}

// Without an open key every operation fails and leaves its output alone.
TEST_P(LRegKeyTest, NoOpenKey) {
    LRegKey bad("a\\\\b", true); // an empty name between two separators
    EXPECT_FALSE(bad.IsOpen());
    LRegKey closed("Closed", true);
    // Stored while the key is open, so the reads after Close() fail for want of a key and not for
    // want of the value.
    ASSERT_TRUE(closed.WriteInt("n", 1));
    closed.Close();
    EXPECT_FALSE(closed.IsWritable());
    // A key that never opened and one that was closed have to behave alike.
    for (LRegKey* key : {&bad, &closed}) {
        int32_t number = 5;
        bool flag = true;
        XAString<char> text("kept");
        XRef<uint8_t> block;
        int32_t length = 3;
        char buffer[4] = "abc";
        EXPECT_FALSE(key->ReadInt("n", &number));
        EXPECT_FALSE(key->ReadBool("n", &flag));
        EXPECT_FALSE(key->ReadString("n", &text));
        EXPECT_FALSE(key->ReadBinaryAlloc("n", &block, &length));
        EXPECT_FALSE(key->ReadBinary("n", buffer, 4));
        EXPECT_FALSE(key->WriteInt("n", 2));
        EXPECT_FALSE(key->WriteString("n", "x"));
        EXPECT_EQ(number, 5);
        EXPECT_TRUE(flag);
        EXPECT_STREQ(text.CStr(), "kept");
        EXPECT_TRUE(block.IsNull());
        EXPECT_EQ(length, 3);
        EXPECT_STREQ(buffer, "abc");
    }
    // Opening again closes the old key and works on the new one.
    ASSERT_TRUE(closed.Open(HKEY_CURRENT_USER, "Closed", false));
    int32_t number = 0;
    EXPECT_TRUE(closed.ReadInt("n", &number));
    // Still 1, so the WriteInt of 2 on the closed key stored nothing.
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(closed.WriteInt("n", 2));
}

// TEST_P bodies run only once their suite is instantiated; without this line none of the tests
// above would run.
INSTANTIATE_REGISTRY_STORES(LRegKeyTest);

} // namespace
