#pragma once

// Colours of the host's shading: red, green and blue as floats (1 is full intensity), with alpha
// in AColor. Products of two colours are taken per component.

#include "platform/host/HostTypes.h"

#pragma GCC visibility push(default)

class Color {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue) : r(red), g(green), b(blue) {}

    constexpr Color operator+(const Color& c) const { return {r + c.r, g + c.g, b + c.b}; }
    constexpr Color operator-(const Color& c) const { return {r - c.r, g - c.g, b - c.b}; }
    constexpr Color operator*(const Color& c) const { return {r * c.r, g * c.g, b * c.b}; }
    constexpr Color operator*(float f) const { return {r * f, g * f, b * f}; }
    constexpr Color& operator+=(const Color& c) { return *this = *this + c; }
    constexpr Color& operator*=(float f) { return *this = *this * f; }
    constexpr bool operator==(const Color& c) const = default;
};

constexpr Color operator*(float f, const Color& c) {
    return c * f;
}

/// A colour with alpha (1 opaque).
class AColor {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr AColor() = default;
    constexpr AColor(float red, float green, float blue, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr explicit AColor(const Color& c, float alpha = 1.0f)
        : r(c.r), g(c.g), b(c.b), a(alpha) {}
    constexpr bool operator==(const AColor& c) const = default;
};

#pragma GCC visibility pop
