#pragma once

// The key setting of the enciphered archive. The key is configuration, not code: it is the value
// "CryptKey" of the registry store's own key (Software\Ostravel\DizoDI), a REG_SZ of 32
// hexadecimal digits, the key's 16 bytes in order. While no such value is stored the default key
// applies, the one every stream file written so far was enciphered with; a stored value that is
// not 32 hexadecimal digits is an error, never a reason to fall back to the default.

#include "system/archive/CError.h"
#include "system/crypt/LCryptKey.h"

/// The name of the registry value that holds the key.
inline constexpr char kCryptKeyValueName[] = "CryptKey";

/// The key for the setting's text: null (no value stored) gives the default key, 32 hexadecimal
/// digits give that key. Any other text records "The setting CryptKey is not 32 hexadecimal
/// digits!" in `error` (the text itself is not quoted) and returns false with `key` unchanged.
[[nodiscard]] bool CryptKeyFromSetting(const char* text, LCryptKey& key, CError& error) noexcept;

/// Reads the value kCryptKeyValueName of the registry store's own key (LRegKey with no subkey,
/// which opens, and so creates, that key) and applies CryptKeyFromSetting: a value of any type
/// is read as a text, and a store without the value gives the default key.
[[nodiscard]] bool ReadCryptKeySetting(LCryptKey& key, CError& error) noexcept;
