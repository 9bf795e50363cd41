#pragma once

// Raw-run conversion shared by the text converters and the string conversions.

#include <array>
#include <cstddef>
#include <cstdint>

/// True when converting the text through `table` with the raw-run rule would change a byte; a
/// byte that maps to 0 counts as changed, since it becomes a blank. Stops at the first NUL; a
/// null text changes nothing.
[[nodiscard]] bool TextChangesThrough(const std::array<uint8_t, 256>& table,
                                      const char* text) noexcept;

/// Converts the text through `table` with the raw-run rule (see CharSets.h), a byte that maps to
/// 0 becoming a blank; writes at most `destinationSize` bytes, the terminator included.
void ConvertThrough(const std::array<uint8_t, 256>& table, const char* source, char* destination,
                    size_t destinationSize) noexcept;
