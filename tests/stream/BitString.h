#pragma once

// A bit archive over a string of '0' and '1', so that a test states a code as "10" rather than
// as packed bytes.

#include "stream/LBitArchive.h"

#include <cstdint>
#include <string>
#include <utility>

namespace stream_test {

// Writes bits as the characters '0' and '1' and reads them back in order. Reading past the end
// gives 0 bits and records "BitString: End of bits!".
class BitString : public LBitArchive {
public:
    explicit BitString(std::string text = {}) : bits(std::move(text)) {}

    void WriteBits(uint32_t value, int32_t count) noexcept override {
        for (int32_t i = count - 1; i >= 0; --i) {
            bits += ((value >> i) & 1) != 0 ? '1' : '0';
        }
    }

    [[nodiscard]] uint32_t ReadBits(int32_t count) noexcept override {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i) {
            value <<= 1;
            if (next >= bits.size()) {
                SetError("BitString: End of bits!");
                continue;
            }
            value |= bits[next++] == '1' ? 1 : 0;
        }
        return value;
    }

    [[nodiscard]] bool CanArrive(uint64_t count, uint64_t) noexcept override {
        const size_t left = bits.size() - next;
        return count <= left || RefuseBits(count, static_cast<int32_t>(left));
    }

    std::string bits;
    size_t next = 0;
};

} // namespace stream_test
