#include "system/archive/LArchiveXString.h"

#include <algorithm>
#include <climits>
#include <cstring>

using LArchiveXAString = LArchiveXString<XAString<char>>;

void LArchiveXAString::Reset() noexcept {
    LArchiveBase::Reset();
    Empty();
}

void LArchiveXAString::Empty() noexcept {
    m_ioBuffer = XAString<char>();
    m_ioBytes = nullptr;
    m_contents = XAString<char>();
    m_block.Reset();
    m_blockCapacity = 0;
    m_data = nullptr;
    m_ownBytes = nullptr;
    m_length = 0;
    m_position = 0;
}

bool LArchiveXAString::AllocIoBuffer(int32_t n) noexcept {
    m_ioBytes = m_ioBuffer.GetBuffer(std::max(n, kMinBlock));
    if (m_ioBytes == nullptr) {
        SetError("Out of memory!");
        return false;
    }
    return true;
}

bool LArchiveXAString::ReserveData(int32_t n) noexcept {
    const int32_t capacity = std::max({n, kMinBlock, m_length});
    // An own block grows where it lies when the heap can, without copying the data.
    char* bytes = m_ownBytes != nullptr ? m_block.ResizeUnshared(capacity, m_length) : nullptr;
    if (bytes == nullptr) {
        XRef<char> block;
        bytes = block.Alloc(static_cast<size_t>(capacity), nullptr, capacity);
        if (bytes == nullptr) {
            SetError("Out of memory!");
            return false;
        }
        if (m_length > 0) {
            std::memcpy(bytes, m_data, static_cast<size_t>(m_length));
        }
        m_block.MoveFrom(block);
        m_contents = XAString<char>(); // a string being read is no longer needed
    }
    m_blockCapacity = capacity;
    m_data = m_ownBytes = bytes;
    return true;
}

bool LArchiveXAString::OpenRead(const XAString<char>& text, int32_t length) noexcept {
    Reset();
    const bool ok = AllocIoBuffer(kMinBlock);
    m_contents = text;
    m_data = m_contents.CStr();
    // The caller's length never reaches past the string.
    m_length = length < 0 ? m_contents.GetLength() : std::min(length, m_contents.GetLength());
    m_position = 0;
    SetReadBuffer(m_ioBytes, ok ? m_ioBuffer.GetLength() : 0);
    return ok;
}

bool LArchiveXAString::OpenWrite(int32_t capacity) noexcept {
    Reset();
    const bool ok = AllocIoBuffer(kMinBlock) && ReserveData(capacity);
    SetWriteBuffer(m_ioBytes, m_ioBytes != nullptr ? m_ioBuffer.GetLength() : 0);
    return ok;
}

bool LArchiveXAString::OpenBuffer(const void* data, int32_t length, bool copy) noexcept {
    if (data == nullptr || length < 0) {
        length = 0;
    }
    if (copy) {
        XAString<char> text;
        if (length > 0) {
            char* bytes = text.GetBuffer(length);
            if (bytes == nullptr) {
                Reset();
                SetError("Out of memory!");
                return false;
            }
            std::memcpy(bytes, data, static_cast<size_t>(length));
        }
        return OpenRead(text, -1);
    }
    Reset();
    const bool ok = AllocIoBuffer(kMinBlock);
    m_data = static_cast<const char*>(data);
    m_length = length;
    m_position = 0;
    SetReadBuffer(m_ioBytes, ok ? m_ioBuffer.GetLength() : 0);
    return ok;
}

XAString<char> LArchiveXAString::GetString() noexcept {
    Flush();
    XAString<char> text;
    if (m_data == nullptr || m_length <= 0) {
        return text;
    }
    char* bytes = text.GetBuffer(m_length);
    if (bytes == nullptr) {
        SetError("Out of memory!");
        return text;
    }
    std::memcpy(bytes, m_data, static_cast<size_t>(m_length));
    return text;
}

int32_t LArchiveXAString::UnbufferedReadRaw(void* buffer, int32_t minimum,
                                            int32_t maximum) noexcept {
    const int32_t n = std::min(maximum, m_length - m_position);
    if (n > 0) {
        std::memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
        m_position += n;
    }
    if (n < minimum) {
        SetError("UnbufferedReadRaw: End of file!");
    }
    return std::max(n, 0);
}

int32_t LArchiveXAString::UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept {
    const int32_t n = std::min(maximum, m_length - m_position);
    if (n > 0) {
        m_position += n;
    }
    if (n < minimum) {
        SetError("UnbufferedSkipRaw: End of file!");
    }
    return std::max(n, 0);
}

int32_t LArchiveXAString::UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept {
    if (length <= 0) {
        return length;
    }
    const int64_t needed = static_cast<int64_t>(m_position) + length;
    const int64_t newLength = std::max<int64_t>(m_length, needed);
    if (newLength > kMaxLength) {
        SetError("Out of memory!");
        return 0;
    }
    // Memory the archive does not own (a string being read, a caller's buffer) is never
    // written: the data moves into a block of its own first.
    if (m_ownBytes == nullptr || newLength > m_blockCapacity) {
        const int64_t reserve = std::min<int64_t>(2 * newLength, kMaxLength);
        if (!ReserveData(static_cast<int32_t>(reserve))) {
            return 0;
        }
    }
    std::memcpy(m_ownBytes + m_position, buffer, static_cast<size_t>(length));
    m_length = static_cast<int32_t>(newLength);
    m_position += length;
    return length;
}

bool LArchiveXAString::Close(bool /*force*/) noexcept {
    if (HasWriteBuffer()) {
        SetWriteBuffer(nullptr, 0);
    } else {
        SetReadBuffer(nullptr, 0);
    }
    Empty();
    SetPos(0);
    return !HasError();
}

int32_t LArchiveXAString::GetSize() noexcept {
    Flush();
    return m_length;
}

int32_t LArchiveXAString::SeekRel(int32_t distance) noexcept {
    int64_t move = 0;
    int32_t position = 0;
    if (SeekWithinBuffer(distance, move, position)) {
        return position;
    }
    int64_t target = m_position + move;
    if (target < 0 || target > m_length) {
        SetError("LArchiveXString::Invalid seek position!");
        target = std::clamp<int64_t>(target, 0, m_length);
    }
    m_position = static_cast<int32_t>(target);
    SetPos(m_position);
    return m_position;
}
