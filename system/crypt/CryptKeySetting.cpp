#include "system/crypt/CryptKeySetting.h"

#include "system/files/LRegKey.h"

namespace {

// The key of the containers written before the key became a setting.
constexpr char kDefaultCryptKey[] = "3b7e0c52a81f64d9e2057ac3196b8f40";

// Reads the setting's text into `text`, whatever the value's type; false when no value is stored
// (or the store cannot be opened, which stores nothing either).
[[nodiscard]] bool ReadSettingText(XAString<char>& text) noexcept {
    LRegKey key(nullptr, false);
    return key.ReadString(kCryptKeyValueName, &text);
}

} // namespace

bool CryptKeyFromSetting(const char* text, LCryptKey& key, CError& error) noexcept {
    LCryptKey parsed;
    if (!parsed.SetFromHex(text != nullptr ? text : kDefaultCryptKey)) {
        error.SetError("The setting CryptKey is not 32 hexadecimal digits!", 0);
        return false;
    }
    key = parsed;
    return true;
}

bool ReadCryptKeySetting(LCryptKey& key, CError& error) noexcept {
    XAString<char> text;
    const bool stored = ReadSettingText(text);
    return CryptKeyFromSetting(stored ? text.CStr() : nullptr, key, error);
}
