#include "stream/LBitArchive.h"

#include "system/base/FormatNumber.h"
#include "system/base/XAString.h"

namespace {

// The widest value a variable-length field holds: its count field stops at 31.
constexpr int32_t kVarCountBits = 5;
constexpr int32_t kVarMaxBits = 31;

// The bit length of `value`: the least n with value < 2^n.
int32_t BitLength(uint32_t value) noexcept {
    int32_t n = 0;
    while (n < 32 && (value >> n) != 0) {
        ++n;
    }
    return n;
}

} // namespace

void LBitArchive::WriteBits(uint32_t, int32_t) noexcept {}

uint32_t LBitArchive::ReadBits(int32_t) noexcept {
    return 0;
}

bool LBitArchive::CanArrive(uint64_t bits, uint64_t) noexcept {
    return bits == 0 || RefuseBits(bits, 0);
}

bool LBitArchive::RefuseBits(uint64_t bits, int32_t left) noexcept {
    char bitsText[kFormatInt64Size];
    FormatUInt64(bitsText, bits);
    SetError(
        XAString<char>::Format("LBitArchive: %s bits announced, but only %d left!", bitsText, left)
            .CStr());
    return false;
}

int32_t LBitArchive::ReadSignedBits(int32_t count) noexcept {
    if (count <= 0) {
        return 0;
    }
    const uint32_t value = ReadBits(count);
    if (count >= 32) {
        return static_cast<int32_t>(value);
    }
    const uint32_t sign = uint32_t{1} << (count - 1);
    // (value ^ sign) - sign sign-extends without shifting a negative number.
    return static_cast<int32_t>((value ^ sign) - sign);
}

void LBitArchive::WriteUnsignedVar(uint32_t value) noexcept {
    WriteVar(value, BitLength(value), value);
}

void LBitArchive::WriteSignedVar(int32_t value) noexcept {
    // The least n with -2^(n-1) <= value <= 2^(n-1) - 1 is one more than the bit length of what
    // the sign bit does not repeat (value for positives, ~value for negatives).
    const int32_t n =
        value == 0 ? 0 : BitLength(static_cast<uint32_t>(value < 0 ? ~value : value)) + 1;
    WriteVar(static_cast<uint32_t>(value), n, value);
}

void LBitArchive::WriteVar(uint32_t bits, int32_t n, int64_t value) noexcept {
    if (n > kVarMaxBits) {
        char valueText[kFormatInt64Size];
        FormatInt64(valueText, value);
        SetError(
            XAString<char>::Format("LBitArchive: %s does not fit in 31 bits!", valueText).CStr());
        return;
    }
    WriteBits(static_cast<uint32_t>(n), kVarCountBits);
    WriteBits(bits, n);
}

uint32_t LBitArchive::ReadUnsignedVar() noexcept {
    return ReadBits(static_cast<int32_t>(ReadBits(kVarCountBits)));
}

int32_t LBitArchive::ReadSignedVar() noexcept {
    return ReadSignedBits(static_cast<int32_t>(ReadBits(kVarCountBits)));
}

void LBitArchive::WriteVersionPair(int32_t version, int32_t oldest) noexcept {
    WriteUnsignedVar(static_cast<uint32_t>(version));
    WriteUnsignedVar(static_cast<uint32_t>(oldest));
}

bool LBitArchive::ReadVersionPair(int32_t own, int32_t oldestAccepted, int32_t& version,
                                  int32_t& oldest) noexcept {
    // Both fields hold at most 31 bits, so they stay non-negative as int32_t.
    version = static_cast<int32_t>(ReadUnsignedVar());
    oldest = static_cast<int32_t>(ReadUnsignedVar());
    if (oldest > own) {
        SetError("Cannot handle incompatible (newer) format!");
    } else if (version < oldestAccepted) {
        SetError("Cannot handle incompatible (old) format!");
    }
    return !HasError();
}

bool LBitArchive::ReadVersionPair(int32_t own, int32_t oldestAccepted, int32_t& version) noexcept {
    int32_t oldest = 0;
    return ReadVersionPair(own, oldestAccepted, version, oldest);
}
