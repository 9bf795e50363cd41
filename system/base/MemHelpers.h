#pragma once

// Helpers for raw memory. Arguments come in the order source (or value), length, destination.
// A length of 0 or less does nothing.

#include <cstddef>
#include <cstdint>

/// Copies `length` bytes from the source to the destination; the ranges may overlap. Nothing
/// happens when either pointer is null.
void MemCopy(const void* source, ptrdiff_t length, void* destination) noexcept;

/// Fills `length` bytes of the destination with `value`. Nothing happens for a null
/// destination.
void MemFill(uint8_t value, ptrdiff_t length, void* destination) noexcept;

/// Returns -1 (true) when the two blocks are equal over `length` bytes or the length is 0 or
/// less, 0 (false) when they differ. A null block equals only a null block.
[[nodiscard]] int32_t MemEqual(const void* first, ptrdiff_t length, const void* second) noexcept;

/// Overwrites `length` bytes of the destination with zeros through volatile stores, which the
/// compiler may not drop even when the memory is not read again: for key material that must not
/// outlive its use. Nothing happens for a null destination.
void MemWipe(ptrdiff_t length, void* destination) noexcept;
