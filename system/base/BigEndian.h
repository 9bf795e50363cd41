#pragma once

// Big-endian loads and stores on byte pointers: the byte order of every file and wire format of
// the system (the archives' primitives, font tables, image chunks), whatever the machine's own.
//
// Each value is put together from, or taken apart into, single bytes with shifts. That is exact
// on every machine, needs no alignment, works in constant expressions, and optimising compilers
// turn each function into one load or store with a byte swap (or none on a big-endian machine).
//
// Two forms:
// - LoadBigEndianN and StoreBigEndianN read or write N/8 bytes at a pointer;
// - GetBEN and PutBEN do the same at a cursor and move the cursor past the bytes, for formats
//   read or written field after field.
//
// Every pointer must reach the whole value (2, 4 or 8 bytes); nothing is checked here, the
// callers check lengths first.

#include <cstdint>

/// The big-endian 16-bit value in the 2 bytes at `bytes`.
[[nodiscard]] constexpr uint16_t LoadBigEndian16(const uint8_t* bytes) noexcept {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

/// The big-endian 32-bit value in the 4 bytes at `bytes`.
[[nodiscard]] constexpr uint32_t LoadBigEndian32(const uint8_t* bytes) noexcept {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

/// The big-endian 64-bit value in the 8 bytes at `bytes` (high word first).
[[nodiscard]] constexpr uint64_t LoadBigEndian64(const uint8_t* bytes) noexcept {
    return uint64_t{LoadBigEndian32(bytes)} << 32 | LoadBigEndian32(bytes + 4);
}

/// Writes `value` big-endian into the 2 bytes at `bytes`.
constexpr void StoreBigEndian16(uint8_t* bytes, uint16_t value) noexcept {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

/// Writes `value` big-endian into the 4 bytes at `bytes`.
constexpr void StoreBigEndian32(uint8_t* bytes, uint32_t value) noexcept {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

/// Writes `value` big-endian into the 8 bytes at `bytes` (high word first).
constexpr void StoreBigEndian64(uint8_t* bytes, uint64_t value) noexcept {
    StoreBigEndian32(bytes, static_cast<uint32_t>(value >> 32));
    StoreBigEndian32(bytes + 4, static_cast<uint32_t>(value));
}

/// Reads a big-endian 16-bit value at `cursor` and advances it.
[[nodiscard]] constexpr uint16_t GetBE16(const uint8_t*& cursor) noexcept {
    const uint16_t value = LoadBigEndian16(cursor);
    cursor += 2;
    return value;
}

/// Reads a big-endian 32-bit value at `cursor` and advances it.
[[nodiscard]] constexpr uint32_t GetBE32(const uint8_t*& cursor) noexcept {
    const uint32_t value = LoadBigEndian32(cursor);
    cursor += 4;
    return value;
}

/// Reads a big-endian 64-bit value at `cursor` and advances it.
[[nodiscard]] constexpr uint64_t GetBE64(const uint8_t*& cursor) noexcept {
    const uint64_t value = LoadBigEndian64(cursor);
    cursor += 8;
    return value;
}

/// Writes `value` big-endian at `cursor` and advances it.
constexpr void PutBE16(uint8_t*& cursor, uint16_t value) noexcept {
    StoreBigEndian16(cursor, value);
    cursor += 2;
}

/// Writes `value` big-endian at `cursor` and advances it.
constexpr void PutBE32(uint8_t*& cursor, uint32_t value) noexcept {
    StoreBigEndian32(cursor, value);
    cursor += 4;
}

/// Writes `value` big-endian at `cursor` and advances it.
constexpr void PutBE64(uint8_t*& cursor, uint64_t value) noexcept {
    StoreBigEndian64(cursor, value);
    cursor += 8;
}
