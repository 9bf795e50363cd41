#pragma once

// A read-only archive over bytes in memory that cannot seek and knows no size, like a socket:
// each transport read hands out at least what it is asked for (when there is that much) in
// steps of at most `chunk` bytes.

#include "system/archive/LArchiveBase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

class StreamArchive : public LArchiveBase {
public:
    /// Reads the `size` bytes at `data`, which outlive the archive.
    StreamArchive(const uint8_t* data, int32_t size, int32_t chunk = INT32_MAX) noexcept
        : m_data(data), m_size(std::max(size, 0)), m_chunk(std::max(chunk, 1)) {}

    int32_t UnbufferedReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept override {
        int32_t total = 0;
        while (total < std::max(minimum, 1) && total < maximum && m_position < m_size) {
            const int32_t n = std::min({maximum - total, m_size - m_position, m_chunk});
            std::memcpy(static_cast<uint8_t*>(buffer) + total, m_data + m_position,
                        static_cast<size_t>(n));
            m_position += n;
            total += n;
        }
        if (total < minimum) {
            SetError("UnbufferedReadRaw: End of file!");
        }
        return total;
    }

    int32_t UnbufferedWriteRaw(const void* /*buffer*/, int32_t /*length*/) noexcept override {
        SetError("StreamArchive: read only!");
        return 0;
    }

    bool Close(bool /*force*/) noexcept override { return !HasError(); }

private:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_position = 0;
    int32_t m_chunk;
};
