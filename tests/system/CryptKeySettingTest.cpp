/*
 * Checks how the CryptKey setting becomes an LCryptKey, first from text passed straight in and
 * then from a value stored through LRegKey. The same three outcomes run through both: no value
 * gives the built-in key, 32 hexadecimal digits in either case give that key, and the malformed
 * values give an error while the caller's key keeps its old bytes. The store test reads again and
 * again into one key, so each step relies on what the step before left in it.
 */
#include "system/crypt/CryptKeySetting.h"

#include "system/files/LRegKey.h"
#include "tests/support/RegistryStoreFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The high four bits of a byte come out first, so 0x3b becomes "3b". The digits are lower case
// whatever case the setting used.
std::string Hex(const LCryptKey& key) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (int32_t i = 0; i < LCryptKey::kBytes; ++i) {
        out += kDigits[key.GetBytes()[i] >> 4];
        out += kDigits[key.GetBytes()[i] & 15];
    }
    return out;
}

TEST(CryptKeySettingTest, DefaultWhenNothingIsStored) {
    LCryptKey key;
    CError error;
    ASSERT_TRUE(CryptKeyFromSetting(nullptr, key, error));
    EXPECT_EQ(Hex(key), "3b7e0c52a81f64d9e2057ac3196b8f40");
    // The bytes in order: the first byte is the first two digits.
    EXPECT_EQ(key.GetBytes()[0], 0x3b);
    EXPECT_EQ(key.GetBytes()[15], 0x40);
    EXPECT_FALSE(error.IsError());
}

TEST(CryptKeySettingTest, StoredKeyOverrides) {
    LCryptKey key;
    CError error;
    ASSERT_TRUE(CryptKeyFromSetting("00112233445566778899AaBbCcDdEeFf", key, error));
    EXPECT_EQ(Hex(key), "00112233445566778899aabbccddeeff");
    EXPECT_FALSE(error.IsError());
}

TEST(CryptKeySettingTest, MalformedSettingIsAnErrorNotTheDefault) {
    const char* const rows[] = {
        "",
        "3b7e0c52a81f64d9e2057ac3196b8f4",   // 31 digits
        "3b7e0c52a81f64d9e2057ac3196b8f400", // 33 digits
        "3b7e0c52a81f64d9e2057ac3196b8f4g",
        " 3b7e0c52a81f64d9e2057ac3196b8f40",
        "3b7e0c52a81f64d9e2057ac3196b8f40 ",
        "3b7e0c52 a81f64d9e2057ac3196b8f40",
        "0x3b7e0c52a81f64d9e2057ac3196b8f",
        "3b7e0c52a81f64d9\n2057ac3196b8f40",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        LCryptKey key;
        // The key starts as 32 f digits, which is neither the default nor any row's text, so a
        // refused setting that still touched the key would show.
        ASSERT_TRUE(key.SetFromHex("ffffffffffffffffffffffffffffffff"));
        CError error;
        EXPECT_FALSE(CryptKeyFromSetting(text, key, error));
        EXPECT_EQ(Hex(key), "ffffffffffffffffffffffffffffffff");
        EXPECT_STREQ(error.GetErrorText().CStr(),
                     "The setting CryptKey is not 32 hexadecimal digits!");
    }
}

// The setting as the registry store holds it, in memory and in files.
class CryptKeyStoreTest : public RegistryStoreFixture {
protected:
    static void Store(const char* text) {
        LRegKey key(nullptr, true);
        ASSERT_TRUE(key.WriteString(kCryptKeyValueName, text));
    }
};

TEST_P(CryptKeyStoreTest, DefaultOverrideAndMalformed) {
    LCryptKey key;
    CError error;
    ASSERT_TRUE(ReadCryptKeySetting(key, error));
    EXPECT_EQ(Hex(key), "3b7e0c52a81f64d9e2057ac3196b8f40");

    Store("FFEEDDCCBBAA99887766554433221100");
    Reload();
    ASSERT_TRUE(ReadCryptKeySetting(key, error));
    EXPECT_EQ(Hex(key), "ffeeddccbbaa99887766554433221100");
    EXPECT_FALSE(error.IsError());

    // A value that is not a key is an error, not the default; so is one of another type.
    Store("3b7e0c52a81f64d9e2057ac3196b8f4");
    EXPECT_FALSE(ReadCryptKeySetting(key, error));
    EXPECT_EQ(Hex(key), "ffeeddccbbaa99887766554433221100");
    EXPECT_STREQ(error.GetErrorText().CStr(), "The setting CryptKey is not 32 hexadecimal digits!");
    {
        LRegKey store(nullptr, true);
        ASSERT_TRUE(store.WriteInt(kCryptKeyValueName, 7));
    }
    // A fresh error object, because error already holds the failure of the short text and could
    // not show that this call reports one too.
    CError other;
    EXPECT_FALSE(ReadCryptKeySetting(key, other));
    EXPECT_TRUE(other.IsError());
}

INSTANTIATE_REGISTRY_STORES(CryptKeyStoreTest);

} // namespace
