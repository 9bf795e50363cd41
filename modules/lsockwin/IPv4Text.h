#pragma once

// IPv4 addresses as dotted text. An address is a u32 in host order whose most significant byte
// is the first part of the dotted form ("192.168.1.20" is 0xC0A80114).

#include "system/base/XAString.h"

#include <cstdint>

/// The dotted form "%d.%d.%d.%d" of `address`, most significant byte first.
[[nodiscard]] XAString<char> FormatIPv4(uint32_t address);

/// The address of a dotted text: exactly four parts separated by "."; each part a run of decimal
/// digits (an empty part counts as 0) whose value stays below 256. Anything else (blanks, signs,
/// a fifth or a missing part, a part of 256 or more however many digits it has) and a null text
/// give 0, as does "0.0.0.0".
[[nodiscard]] uint32_t ParseIPv4(const char* text);
