#pragma once

// A laser-preview stream file in memory around a payload from the fuzzer: the plain head of a
// version-2 stream, then the enciphered container holding the payload under the default key (the
// key while no setting names another).

#include "system/archive/CError.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"
#include "system/crypt/CryptKeySetting.h"
#include "system/crypt/LArchiveCrypt.h"
#include "system/crypt/LCryptKey.h"

#include <cstdint>

namespace fuzz {

// A memory archive that keeps what it holds when the container closes it.
class KeptArchive : public LArchiveXString<XAString<char>> {
public:
    KeptArchive() { static_cast<void>(OpenWrite(0)); }
    bool Close(bool force) noexcept override {
        kept = GetString();
        return LArchiveXString<XAString<char>>::Close(force);
    }
    XAString<char> kept;
};

/// The file holding `size` payload bytes at `payload`.
inline XAString<char> LpvFileOf(const uint8_t* payload, int32_t size) {
    static const LCryptKey key = [] {
        LCryptKey defaultKey;
        CError error;
        static_cast<void>(CryptKeyFromSetting(nullptr, defaultKey, error));
        return defaultKey;
    }();
    KeptArchive raw;
    static constexpr uint8_t kHead[8] = {'L', 'P', 'V', 0, 2, 0, 0, 0};
    raw.WriteRaw(kHead, sizeof kHead);
    LArchiveCrypt container(key);
    if (container.Attach(&raw, false)) {
        container.WriteRaw(payload, size);
    }
    static_cast<void>(container.Close(false));
    return raw.kept;
}

} // namespace fuzz
