#pragma once

// Hexadecimal digits of escaped text (the registry's files, URIs).

/// The value of the hexadecimal digit `c` (either case), or -1 when it is none.

#pragma GCC visibility push(default)
[[nodiscard]] constexpr int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

#pragma GCC visibility pop
