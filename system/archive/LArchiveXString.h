#pragma once

// The in-memory archive: reads from or writes into an 8-bit string.
//
//   contents block:  [ data: length bytes | reserve ...................... ]
//                      ^ position (next byte the transport reads or writes)
//
// Invariants:
// - 0 <= position <= length. The contents pointer names the bytes being read or written: the
//   bytes of a string being read (shared, never copied), of the archive's own block, or memory
//   outside the archive (OpenBuffer without copying).
// - Only the archive's own block is ever written. It belongs to the archive alone; its capacity
//   is at least the length, and the bytes past the length are undefined. A write into a string
//   being read or into a caller's memory first copies the data into an own block.
// - The I/O buffer (at least 1024 bytes) is installed as the base's read or write buffer, never
//   both.
// - The length never exceeds kMaxLength: a write that would pass it records "Out of memory!"
//   and writes nothing.

#include "system/archive/LArchiveBase.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

#include <cstdint>

template <class S>
class LArchiveXString;

template <>
class LArchiveXString<XAString<char>> : public LArchiveBase {
public:
    /// The least size of the I/O buffer and of a contents block.
    static constexpr int32_t kMinBlock = 1024;

    /// The most data the archive holds: the longest string.
    static constexpr int32_t kMaxLength = INT32_MAX - 1;

    /// Empty and closed.
    LArchiveXString() noexcept = default;

    /// OpenRead(text, length); the caller checks the error record.
    LArchiveXString(const XAString<char>& text, int32_t length) noexcept {
        static_cast<void>(OpenRead(text, length));
    }

    /// OpenWrite(capacity); the caller checks the error record.
    explicit LArchiveXString(int32_t capacity) noexcept { static_cast<void>(OpenWrite(capacity)); }

    /// OpenBuffer(data, length, copy); the caller checks the error record.
    LArchiveXString(const void* data, int32_t length, bool copy) noexcept {
        static_cast<void>(OpenBuffer(data, length, copy));
    }

    /// Releases both strings without flushing (call GetString or Close first).
    ~LArchiveXString() override = default;

    /// LArchiveBase::Reset, then both strings empty, no data, length and position 0.
    void Reset() noexcept;

    /// The I/O buffer becomes a fresh string of max(n, 1024) bytes; records "Out of memory!"
    /// and returns false when the heap gives none.
    [[nodiscard]] bool AllocIoBuffer(int32_t n) noexcept;

    /// Gives the archive an own block of max(n, 1024) bytes (never less than the data) holding
    /// the data; a block of its own is resized in place when the heap can. Records "Out of
    /// memory!" and returns false when the heap gives none.
    [[nodiscard]] bool ReserveData(int32_t n) noexcept;

    /// Reads `length` bytes of `text` (its whole length when negative; a longer length is
    /// clamped to it). The text's block is shared, not copied. False when the I/O buffer cannot
    /// be made.
    [[nodiscard]] bool OpenRead(const XAString<char>& text, int32_t length) noexcept;

    /// Starts writing into a contents block of at least `capacity` bytes. False when memory is
    /// short.
    [[nodiscard]] bool OpenWrite(int32_t capacity) noexcept;

    /// Reads `length` bytes at `data`. With `copy` the bytes are copied first (a failure records
    /// "Out of memory!", leaves the archive empty and returns false); without it the caller
    /// keeps the memory alive and unchanged until the archive is closed. A null pointer or a
    /// negative length reads nothing.
    [[nodiscard]] bool OpenBuffer(const void* data, int32_t length, bool copy) noexcept;

    /// Flushes, then returns a new string holding exactly the data (up to the furthest position
    /// written); the empty string when there is none or the heap gives no memory ("Out of
    /// memory!").
    [[nodiscard]] XAString<char> GetString() noexcept;

    /// Copies up to `maximum` bytes at `position` into `buffer`; records "UnbufferedReadRaw: End
    /// of file!" when fewer than `minimum` are left.
    [[nodiscard]] int32_t UnbufferedReadRaw(void* buffer, int32_t minimum,
                                            int32_t maximum) noexcept override;

    /// As UnbufferedReadRaw without copying ("UnbufferedSkipRaw: End of file!").
    [[nodiscard]] int32_t UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept override;

    /// Writes at the position (over the data when inside it), growing the block to twice the new
    /// length when it is too small; returns the count, or 0 when memory is short.
    [[nodiscard]] int32_t UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept override;

    /// Flushes and detaches the buffer, then empties the archive (the data is lost unless
    /// GetString was called). `force` has no effect. False when the archive has an error.
    [[nodiscard]] bool Close(bool force) noexcept override;

    /// Flushes and returns the data's length.
    [[nodiscard]] int32_t GetSize() noexcept override;

    [[nodiscard]] bool CanSeek() noexcept override { return true; }

    /// Moves the position; a target outside [0, length] records "LArchiveXString::Invalid seek
    /// position!" and is clamped. Returns the new logical position.
    int32_t SeekRel(int32_t distance) noexcept override;

private:
    // Releases both strings and the block; no data, length and position 0.
    void Empty() noexcept;

    XAString<char> m_ioBuffer;
    char* m_ioBytes = nullptr;
    // The string being read, shared with the caller.
    XAString<char> m_contents;
    // The archive's own block and its capacity.
    XRef<char> m_block;
    int32_t m_blockCapacity = 0;
    const char* m_data = nullptr;
    int32_t m_length = 0;
    int32_t m_position = 0;
    // m_data while it is the archive's own block, which it may write; null otherwise.
    char* m_ownBytes = nullptr;
};
