#include "system/base/FormatNumber.h"

#include "system/base/FormatInternal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

// The single-precision forms must compute in float from start to end: an implicit promotion to
// double or narrowing from it would change their digits, so both are errors in this file.
#pragma GCC diagnostic error "-Wdouble-promotion"
#pragma GCC diagnostic error "-Wfloat-conversion"

namespace {

// Powers of ten over the normal range of each type, each entry the nearest value of its type to
// the exact power (the compiler converts decimal literals with correct rounding). Scaling below
// the normal range goes through two steps (ScaleDown), so no subnormal power is ever divided by.
constexpr int32_t kPow10DoubleMin = -307;
constexpr int32_t kPow10DoubleMax = 308;
constexpr double kPow10Double[] = {
    1e-307, 1e-306, 1e-305, 1e-304, 1e-303, 1e-302, 1e-301, 1e-300, 1e-299, 1e-298, 1e-297, 1e-296,
    1e-295, 1e-294, 1e-293, 1e-292, 1e-291, 1e-290, 1e-289, 1e-288, 1e-287, 1e-286, 1e-285, 1e-284,
    1e-283, 1e-282, 1e-281, 1e-280, 1e-279, 1e-278, 1e-277, 1e-276, 1e-275, 1e-274, 1e-273, 1e-272,
    1e-271, 1e-270, 1e-269, 1e-268, 1e-267, 1e-266, 1e-265, 1e-264, 1e-263, 1e-262, 1e-261, 1e-260,
    1e-259, 1e-258, 1e-257, 1e-256, 1e-255, 1e-254, 1e-253, 1e-252, 1e-251, 1e-250, 1e-249, 1e-248,
    1e-247, 1e-246, 1e-245, 1e-244, 1e-243, 1e-242, 1e-241, 1e-240, 1e-239, 1e-238, 1e-237, 1e-236,
    1e-235, 1e-234, 1e-233, 1e-232, 1e-231, 1e-230, 1e-229, 1e-228, 1e-227, 1e-226, 1e-225, 1e-224,
    1e-223, 1e-222, 1e-221, 1e-220, 1e-219, 1e-218, 1e-217, 1e-216, 1e-215, 1e-214, 1e-213, 1e-212,
    1e-211, 1e-210, 1e-209, 1e-208, 1e-207, 1e-206, 1e-205, 1e-204, 1e-203, 1e-202, 1e-201, 1e-200,
    1e-199, 1e-198, 1e-197, 1e-196, 1e-195, 1e-194, 1e-193, 1e-192, 1e-191, 1e-190, 1e-189, 1e-188,
    1e-187, 1e-186, 1e-185, 1e-184, 1e-183, 1e-182, 1e-181, 1e-180, 1e-179, 1e-178, 1e-177, 1e-176,
    1e-175, 1e-174, 1e-173, 1e-172, 1e-171, 1e-170, 1e-169, 1e-168, 1e-167, 1e-166, 1e-165, 1e-164,
    1e-163, 1e-162, 1e-161, 1e-160, 1e-159, 1e-158, 1e-157, 1e-156, 1e-155, 1e-154, 1e-153, 1e-152,
    1e-151, 1e-150, 1e-149, 1e-148, 1e-147, 1e-146, 1e-145, 1e-144, 1e-143, 1e-142, 1e-141, 1e-140,
    1e-139, 1e-138, 1e-137, 1e-136, 1e-135, 1e-134, 1e-133, 1e-132, 1e-131, 1e-130, 1e-129, 1e-128,
    1e-127, 1e-126, 1e-125, 1e-124, 1e-123, 1e-122, 1e-121, 1e-120, 1e-119, 1e-118, 1e-117, 1e-116,
    1e-115, 1e-114, 1e-113, 1e-112, 1e-111, 1e-110, 1e-109, 1e-108, 1e-107, 1e-106, 1e-105, 1e-104,
    1e-103, 1e-102, 1e-101, 1e-100, 1e-99,  1e-98,  1e-97,  1e-96,  1e-95,  1e-94,  1e-93,  1e-92,
    1e-91,  1e-90,  1e-89,  1e-88,  1e-87,  1e-86,  1e-85,  1e-84,  1e-83,  1e-82,  1e-81,  1e-80,
    1e-79,  1e-78,  1e-77,  1e-76,  1e-75,  1e-74,  1e-73,  1e-72,  1e-71,  1e-70,  1e-69,  1e-68,
    1e-67,  1e-66,  1e-65,  1e-64,  1e-63,  1e-62,  1e-61,  1e-60,  1e-59,  1e-58,  1e-57,  1e-56,
    1e-55,  1e-54,  1e-53,  1e-52,  1e-51,  1e-50,  1e-49,  1e-48,  1e-47,  1e-46,  1e-45,  1e-44,
    1e-43,  1e-42,  1e-41,  1e-40,  1e-39,  1e-38,  1e-37,  1e-36,  1e-35,  1e-34,  1e-33,  1e-32,
    1e-31,  1e-30,  1e-29,  1e-28,  1e-27,  1e-26,  1e-25,  1e-24,  1e-23,  1e-22,  1e-21,  1e-20,
    1e-19,  1e-18,  1e-17,  1e-16,  1e-15,  1e-14,  1e-13,  1e-12,  1e-11,  1e-10,  1e-9,   1e-8,
    1e-7,   1e-6,   1e-5,   1e-4,   1e-3,   1e-2,   1e-1,   1e0,    1e1,    1e2,    1e3,    1e4,
    1e5,    1e6,    1e7,    1e8,    1e9,    1e10,   1e11,   1e12,   1e13,   1e14,   1e15,   1e16,
    1e17,   1e18,   1e19,   1e20,   1e21,   1e22,   1e23,   1e24,   1e25,   1e26,   1e27,   1e28,
    1e29,   1e30,   1e31,   1e32,   1e33,   1e34,   1e35,   1e36,   1e37,   1e38,   1e39,   1e40,
    1e41,   1e42,   1e43,   1e44,   1e45,   1e46,   1e47,   1e48,   1e49,   1e50,   1e51,   1e52,
    1e53,   1e54,   1e55,   1e56,   1e57,   1e58,   1e59,   1e60,   1e61,   1e62,   1e63,   1e64,
    1e65,   1e66,   1e67,   1e68,   1e69,   1e70,   1e71,   1e72,   1e73,   1e74,   1e75,   1e76,
    1e77,   1e78,   1e79,   1e80,   1e81,   1e82,   1e83,   1e84,   1e85,   1e86,   1e87,   1e88,
    1e89,   1e90,   1e91,   1e92,   1e93,   1e94,   1e95,   1e96,   1e97,   1e98,   1e99,   1e100,
    1e101,  1e102,  1e103,  1e104,  1e105,  1e106,  1e107,  1e108,  1e109,  1e110,  1e111,  1e112,
    1e113,  1e114,  1e115,  1e116,  1e117,  1e118,  1e119,  1e120,  1e121,  1e122,  1e123,  1e124,
    1e125,  1e126,  1e127,  1e128,  1e129,  1e130,  1e131,  1e132,  1e133,  1e134,  1e135,  1e136,
    1e137,  1e138,  1e139,  1e140,  1e141,  1e142,  1e143,  1e144,  1e145,  1e146,  1e147,  1e148,
    1e149,  1e150,  1e151,  1e152,  1e153,  1e154,  1e155,  1e156,  1e157,  1e158,  1e159,  1e160,
    1e161,  1e162,  1e163,  1e164,  1e165,  1e166,  1e167,  1e168,  1e169,  1e170,  1e171,  1e172,
    1e173,  1e174,  1e175,  1e176,  1e177,  1e178,  1e179,  1e180,  1e181,  1e182,  1e183,  1e184,
    1e185,  1e186,  1e187,  1e188,  1e189,  1e190,  1e191,  1e192,  1e193,  1e194,  1e195,  1e196,
    1e197,  1e198,  1e199,  1e200,  1e201,  1e202,  1e203,  1e204,  1e205,  1e206,  1e207,  1e208,
    1e209,  1e210,  1e211,  1e212,  1e213,  1e214,  1e215,  1e216,  1e217,  1e218,  1e219,  1e220,
    1e221,  1e222,  1e223,  1e224,  1e225,  1e226,  1e227,  1e228,  1e229,  1e230,  1e231,  1e232,
    1e233,  1e234,  1e235,  1e236,  1e237,  1e238,  1e239,  1e240,  1e241,  1e242,  1e243,  1e244,
    1e245,  1e246,  1e247,  1e248,  1e249,  1e250,  1e251,  1e252,  1e253,  1e254,  1e255,  1e256,
    1e257,  1e258,  1e259,  1e260,  1e261,  1e262,  1e263,  1e264,  1e265,  1e266,  1e267,  1e268,
    1e269,  1e270,  1e271,  1e272,  1e273,  1e274,  1e275,  1e276,  1e277,  1e278,  1e279,  1e280,
    1e281,  1e282,  1e283,  1e284,  1e285,  1e286,  1e287,  1e288,  1e289,  1e290,  1e291,  1e292,
    1e293,  1e294,  1e295,  1e296,  1e297,  1e298,  1e299,  1e300,  1e301,  1e302,  1e303,  1e304,
    1e305,  1e306,  1e307,  1e308,
};
static_assert(std::size(kPow10Double) == kPow10DoubleMax - kPow10DoubleMin + 1);

constexpr int32_t kPow10FloatMin = -37;
constexpr int32_t kPow10FloatMax = 38;
constexpr float kPow10Float[] = {
    1e-37f, 1e-36f, 1e-35f, 1e-34f, 1e-33f, 1e-32f, 1e-31f, 1e-30f, 1e-29f, 1e-28f, 1e-27f,
    1e-26f, 1e-25f, 1e-24f, 1e-23f, 1e-22f, 1e-21f, 1e-20f, 1e-19f, 1e-18f, 1e-17f, 1e-16f,
    1e-15f, 1e-14f, 1e-13f, 1e-12f, 1e-11f, 1e-10f, 1e-9f,  1e-8f,  1e-7f,  1e-6f,  1e-5f,
    1e-4f,  1e-3f,  1e-2f,  1e-1f,  1e0f,   1e1f,   1e2f,   1e3f,   1e4f,   1e5f,   1e6f,
    1e7f,   1e8f,   1e9f,   1e10f,  1e11f,  1e12f,  1e13f,  1e14f,  1e15f,  1e16f,  1e17f,
    1e18f,  1e19f,  1e20f,  1e21f,  1e22f,  1e23f,  1e24f,  1e25f,  1e26f,  1e27f,  1e28f,
    1e29f,  1e30f,  1e31f,  1e32f,  1e33f,  1e34f,  1e35f,  1e36f,  1e37f,  1e38f,
};
static_assert(std::size(kPow10Float) == kPow10FloatMax - kPow10FloatMin + 1);

// The constants of each precision. Everything else is shared by the two forms.
template <class F>
struct Precision;

template <>
struct Precision<float> {
    static float Pow10(int32_t k) noexcept { return kPow10Float[k - kPow10FloatMin]; }
    // log10f: the exponent and the automatic form's digit count are found in single precision
    // where the comparison with the powers of ten cannot tell (FloorLog10).
    static float Log10(float x) noexcept { return std::log10(x); }
    static constexpr int32_t kPow10Min = kPow10FloatMin;
    static constexpr int32_t kPow10Max = kPow10FloatMax;
    // Within this relative distance of a power of ten, log10f may round across it.
    static constexpr float kNearPower = 0x1p-12f;
    // floor(log2(x)) of a positive normal x; kSubnormal for a subnormal one.
    static constexpr int32_t kSubnormal = INT32_MIN;
    static int32_t BinaryExponent(float x) noexcept {
        const auto biased = static_cast<int32_t>((std::bit_cast<uint32_t>(x) >> 23) & 0xFF);
        return biased == 0 ? kSubnormal : biased - 127;
    }
    // 10^-45 (the smallest float magnitude) times 10^10 lies in the normal range.
    static constexpr int32_t kPrescale = 10;
    // Added to the mantissa so that a value stored just below its decimal digits (1.2299999)
    // still shows them; the digits after the fifth are cut, not rounded.
    static constexpr float kExpBias = 0.000005f;
    static constexpr int32_t kExpDigits = 5;
    static constexpr int32_t kExponentDigits = 2;
    static constexpr float kAutoLow = 0.000999999f;
    static constexpr float kAutoHigh = 1000000.0f;
    static constexpr int32_t kAutoSignificant = 6;
    static constexpr int32_t kAutoMaxDecimals = 9;
};

template <>
struct Precision<double> {
    static double Pow10(int32_t k) noexcept { return kPow10Double[k - kPow10DoubleMin]; }
    static double Log10(double x) noexcept { return std::log10(x); }
    static constexpr int32_t kPow10Min = kPow10DoubleMin;
    static constexpr int32_t kPow10Max = kPow10DoubleMax;
    static constexpr double kNearPower = 0x1p-32;
    static constexpr int32_t kSubnormal = INT32_MIN;
    static int32_t BinaryExponent(double x) noexcept {
        const auto biased = static_cast<int32_t>((std::bit_cast<uint64_t>(x) >> 52) & 0x7FF);
        return biased == 0 ? kSubnormal : biased - 1023;
    }
    // 10^-324 (below the smallest double magnitude) times 10^20 lies in the normal range.
    static constexpr int32_t kPrescale = 20;
    static constexpr double kExpBias = 0.000000000000005;
    static constexpr int32_t kExpDigits = 14;
    static constexpr int32_t kExponentDigits = 3;
    static constexpr double kAutoLow = 0.000999999999999999;
    static constexpr double kAutoHigh = 1000000000.0;
    static constexpr int32_t kAutoSignificant = 15;
    static constexpr int32_t kAutoMaxDecimals = 19;
};

// The largest double has 309 integer digits.
constexpr int32_t kMaxIntegerDigits = 310;
// Below 10^19 the digits of an integer part are counted in 64 bits.
constexpr int32_t kMaxUnsignedDigits = 20;
constexpr uint32_t kLimbBase = 1000000000;
constexpr int32_t kLimbDigits = 9;
constexpr int32_t kMaxLimbs = kMaxIntegerDigits / kLimbDigits + 2;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the last `count` decimal digits of `value`, with leading zeros, two at a time; returns
// the end.
char* WriteDigits(char* out, uint64_t value, int32_t count) noexcept {
    int32_t i = count;
    while (i >= 2) {
        i -= 2;
        std::memcpy(out + i, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (i == 1) {
        out[0] = static_cast<char>('0' + value % 10);
    }
    return out + count;
}

// Writes the decimal digits of a non-negative integral value, most significant first (0 gives
// "0"); returns their count. `out` holds kMaxIntegerDigits characters. Values from 2^64 on are
// written exactly too: such a double is a 53-bit integer times a power of two, multiplied out in
// base-10^9 limbs.
int32_t IntegerDigits(double magnitude, char* out) noexcept {
    if (magnitude < 0x1p64) {
        return FormatUnsignedDigits(out, static_cast<uint64_t>(magnitude));
    }
    char reversed[kMaxIntegerDigits];
    int32_t n = 0;
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int32_t shift = exponent - 53;
    uint32_t limbs[kMaxLimbs];
    int32_t count = 0;
    while (mantissa != 0) {
        limbs[count++] = static_cast<uint32_t>(mantissa % kLimbBase);
        mantissa /= kLimbBase;
    }
    while (shift > 0) {
        // A limb below 2^30 shifted by at most 29 bits stays below 2^59.
        const int32_t step = std::min(shift, 29);
        uint64_t carry = 0;
        for (int32_t i = 0; i < count; ++i) {
            const uint64_t t = (static_cast<uint64_t>(limbs[i]) << step) + carry;
            limbs[i] = static_cast<uint32_t>(t % kLimbBase);
            carry = t / kLimbBase;
        }
        while (carry != 0) {
            limbs[count++] = static_cast<uint32_t>(carry % kLimbBase);
            carry /= kLimbBase;
        }
        shift -= step;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t limb = limbs[i];
        const bool top = i == count - 1;
        for (int32_t j = 0; j < kLimbDigits && (!top || limb != 0); ++j) {
            reversed[n++] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        out[i] = reversed[n - 1 - i];
    }
    return n;
}

// The number of digits IntegerDigits writes for `magnitude`, without writing them below 2^64.
int32_t IntegerDigitCount(double magnitude) noexcept {
    if (magnitude < 0x1p64) {
        return DecimalDigitCount(static_cast<uint64_t>(magnitude));
    }
    char scratch[kMaxIntegerDigits];
    return IntegerDigits(magnitude, scratch);
}

// Writes exactly `width` characters (no NUL): the digits right-aligned, the sign directly in
// front when there is room, blanks before it; digits that do not fit keep their last `width`.
void WriteIntField(char* out, bool negative, const char* digits, int32_t count,
                   int32_t width) noexcept {
    if (count >= width) {
        CopyShortText(out, digits + count - width, static_cast<size_t>(width));
        return;
    }
    const int32_t pad = width - count;
    FillShortText(out, ' ', static_cast<size_t>(pad));
    out[pad - 1] = negative ? '-' : ' ';
    CopyShortText(out + pad, digits, static_cast<size_t>(count));
}

// The one text of a value that has no digits; returns its length.
template <class F>
int32_t WriteNonFinite(char* buffer, F value) noexcept {
    const char* text = std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : "Inf";
    const size_t length = std::strlen(text);
    std::memcpy(buffer, text, length + 1);
    return static_cast<int32_t>(length);
}

// value / 10^exponent.
template <class F>
F ScaleDown(F value, int32_t exponent) noexcept {
    using P = Precision<F>;
    if (exponent >= P::kPow10Min) {
        return value / P::Pow10(exponent);
    }
    return (value * P::Pow10(P::kPrescale)) / P::Pow10(exponent + P::kPrescale);
}

// floor(log10(x)) as the library's log10 in the precision of F finds it, for a positive finite
// x: by comparison with the powers of ten, which is exact, and with the library's log10 only
// within kNearPower of a power of ten (where log10 may round onto it) and outside the tables.
template <class F>
int32_t FloorLog10(F x) noexcept {
    using P = Precision<F>;
    const int32_t binaryExponent = P::BinaryExponent(x);
    if (binaryExponent != P::kSubnormal) {
        // floor(log2(x)) times log10(2) is near floor(log10(x)); the steps correct it.
        int32_t k = std::clamp((binaryExponent * 1233) >> 12, P::kPow10Min, P::kPow10Max - 1);
        while (k + 1 <= P::kPow10Max && x >= P::Pow10(k + 1)) {
            ++k;
        }
        while (k >= P::kPow10Min && x < P::Pow10(k)) {
            --k;
        }
        const F one = 1;
        if (k >= P::kPow10Min && k + 1 <= P::kPow10Max && x > P::Pow10(k) * (one + P::kNearPower) &&
            x < P::Pow10(k + 1) * (one - P::kNearPower)) {
            return k;
        }
    }
    return static_cast<int32_t>(std::floor(P::Log10(x)));
}

// 0.5 / 10^d for d = 0 to kFormatMaxDecimals, from the tables of powers, each divided by the
// compiler with the rounding of its type, as the division at run time would.
template <size_t... d>
constexpr std::array<float, sizeof...(d)> HalfPowersFloat(std::index_sequence<d...>) noexcept {
    return {(0.5f / kPow10Float[d - kPow10FloatMin])...};
}

template <size_t... d>
constexpr std::array<double, sizeof...(d)> HalfPowersDouble(std::index_sequence<d...>) noexcept {
    return {(0.5 / kPow10Double[d - kPow10DoubleMin])...};
}

constexpr auto kHalfPowersFloat =
    HalfPowersFloat(std::make_index_sequence<kFormatMaxDecimals + 1>());
constexpr auto kHalfPowersDouble =
    HalfPowersDouble(std::make_index_sequence<kFormatMaxDecimals + 1>());

float HalfPower(float /*type*/, int32_t d) noexcept {
    return kHalfPowersFloat[static_cast<size_t>(d)];
}

double HalfPower(double /*type*/, int32_t d) noexcept {
    return kHalfPowersDouble[static_cast<size_t>(d)];
}

template <class F>
F RoundAt(F value, int32_t decimals) noexcept {
    const F half = HalfPower(value, std::clamp(decimals, 0, kFormatMaxDecimals));
    return value < 0 ? value - half : value + half;
}

template <class F>
void CountDigits(F value, int32_t maxLength, int32_t& digits, int32_t& decimals) noexcept {
    if (std::isfinite(value)) {
        digits = IntegerDigitCount(static_cast<double>(std::fabs(std::trunc(value))));
    } else {
        digits = 3;
    }
    const int64_t fit = static_cast<int64_t>(maxLength) - digits - 1 - (value < 0 ? 1 : 0);
    decimals = fit < 0 ? 0 : static_cast<int32_t>(fit);
}

// Writes the `decimals` digits of fraction * 10^decimals (0 <= fraction < 1); returns the end.
// The single-precision form scales once with a float power; the double form takes groups of at
// most nine digits, so that each group is exact in an int.
char* WriteFraction(char* out, float fraction, int32_t decimals) noexcept {
    // Below 10^19, so within uint64_t.
    const float scaled = fraction * Precision<float>::Pow10(decimals);
    return WriteDigits(out, static_cast<uint64_t>(scaled), decimals);
}

char* WriteFraction(char* out, double fraction, int32_t decimals) noexcept {
    int32_t remaining = decimals;
    while (remaining > 0) {
        const int32_t k = std::min(remaining, kLimbDigits);
        const double scaled = fraction * Precision<double>::Pow10(k);
        const int32_t group = static_cast<int32_t>(scaled);
        out = WriteDigits(out, static_cast<uint64_t>(group), k);
        remaining -= k;
        if (remaining > 0) {
            fraction = scaled - group;
        }
    }
    return out;
}

template <class F>
int32_t FormatFixed(char* buffer, F value, int32_t width, int32_t decimals, int32_t maxLength,
                    NumberField form) noexcept {
    if (buffer == nullptr) {
        return 0;
    }
    if (!std::isfinite(value)) {
        return WriteNonFinite(buffer, value);
    }
    decimals = std::clamp(decimals, 0, kFormatMaxDecimals);
    width = std::max(width, 1);
    F rounded;
    if (maxLength > 0) {
        // The field takes the value's own digits; the decimals shrink to what still fits. Rounding
        // can add a digit (99.96 to 100.0), which takes one more decimal away.
        int32_t digits = 0;
        int32_t fit = 0;
        CountDigits(value, maxLength, digits, fit);
        decimals = std::min(decimals, fit);
        width = digits;
        rounded = RoundAt(value, decimals);
        int32_t roundedDigits = 0;
        int32_t roundedFit = 0;
        if (digits < kMaxUnsignedDigits) {
            // Rounding moves the value away from 0 by less than one: its integer part gains a
            // digit exactly when it reaches the next power of ten.
            const auto reached = static_cast<double>(kPow10Unsigned[digits]);
            roundedDigits =
                digits + (static_cast<double>(std::fabs(std::trunc(rounded))) >= reached ? 1 : 0);
            roundedFit = std::max(maxLength - roundedDigits - 1 - (rounded < 0 ? 1 : 0), 0);
        } else {
            CountDigits(rounded, maxLength, roundedDigits, roundedFit);
        }
        if (roundedDigits > digits) {
            width = roundedDigits;
            if (roundedFit < decimals) {
                decimals = roundedFit;
                rounded = RoundAt(value, decimals);
            }
        }
    } else {
        rounded = RoundAt(value, decimals);
    }
    const int32_t fractionChars = decimals > 0 ? decimals + 1 : 0;
    width = std::min(width, kFormatMaxText - 1 - fractionChars);

    const F integral = std::trunc(rounded);
    F fraction = rounded - integral;
    const auto magnitude = static_cast<double>(std::fabs(integral));
    const int32_t field = width + 1;
    char* p = buffer;
    const uint64_t whole = magnitude < 0x1p64 ? static_cast<uint64_t>(magnitude) : 0;
    const int32_t count = magnitude < 0x1p64 ? DecimalDigitCount(whole) : kMaxIntegerDigits;
    if (count < field) {
        // The digits fit their field: blanks, the sign, and the digits written in place. "-0.3":
        // a negative fraction of a value whose integer part is 0 has the sign too.
        const bool negative = integral < 0 || (integral == 0 && fraction < 0);
        if (form == NumberField::kPadded) {
            const int32_t pad = field - count;
            FillShortText(buffer, ' ', static_cast<size_t>(pad));
            buffer[pad - 1] = negative ? '-' : ' ';
            p = buffer + pad;
        } else if (negative) {
            *p++ = '-';
        }
        FormatCountedDigits(p, whole, count);
        p += count;
    } else {
        // Digits from 2^64 on, or more than the field holds (it keeps the last ones, without a
        // sign).
        char digits[kMaxIntegerDigits];
        const int32_t written = IntegerDigits(magnitude, digits);
        if (form == NumberField::kPadded || written >= field) {
            WriteIntField(buffer, integral < 0, digits, written, field);
            p = buffer + field;
        } else {
            if (integral < 0) {
                *p++ = '-';
            }
            CopyShortText(p, digits, static_cast<size_t>(written));
            p += written;
        }
    }
    if (fraction < 0) {
        fraction = -fraction;
    }
    if (decimals > 0) {
        *p++ = '.';
        p = WriteFraction(p, fraction, decimals);
    }
    *p = '\0';
    return static_cast<int32_t>(p - buffer);
}

// The mantissa digits after the point, cut, not rounded: five in single precision, fourteen
// (nine and five) in double precision.
void WriteMantissaDigits(char* out, float fraction) noexcept {
    WriteDigits(out, static_cast<uint64_t>(static_cast<int32_t>(fraction * 100000.0f)), 5);
}

void WriteMantissaDigits(char* out, double fraction) noexcept {
    const double high = fraction * 1e9;
    const int32_t highDigits = static_cast<int32_t>(high);
    const int32_t lowDigits = static_cast<int32_t>((high - highDigits) * 1e5);
    WriteDigits(WriteDigits(out, static_cast<uint64_t>(highDigits), 9),
                static_cast<uint64_t>(lowDigits), 5);
}

template <class F>
int32_t FormatExp(char* buffer, F value, int32_t digits, NumberField form) noexcept {
    using P = Precision<F>;
    if (buffer == nullptr) {
        return 0;
    }
    if (!std::isfinite(value)) {
        return WriteNonFinite(buffer, value);
    }
    char* p = buffer;
    if (value < 0) {
        *p++ = '-';
        value = -value;
    } else if (form == NumberField::kPadded) {
        *p++ = ' ';
    }
    int32_t exponent = 0;
    if (value != 0) {
        exponent = FloorLog10(value);
    }
    F mantissa = ScaleDown(value, exponent) + P::kExpBias;
    if (mantissa >= 10) {
        mantissa = mantissa / 10;
        ++exponent;
    }
    const int32_t lead = static_cast<int32_t>(mantissa);
    *p++ = static_cast<char>('0' + lead);
    *p++ = '.';
    if (digits <= 0 || digits > P::kExpDigits) {
        digits = P::kExpDigits;
    }
    char all[P::kExpDigits];
    WriteMantissaDigits(all, mantissa - static_cast<F>(lead));
    CopyShortText(p, all, static_cast<size_t>(digits));
    p += digits;
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    p = WriteDigits(p, static_cast<uint64_t>(exponent < 0 ? -exponent : exponent),
                    P::kExponentDigits);
    *p = '\0';
    return static_cast<int32_t>(p - buffer);
}

template <class F>
int32_t FormatAuto(char* buffer, F value, NumberField form) noexcept {
    using P = Precision<F>;
    if (buffer == nullptr) {
        return 0;
    }
    if (!std::isfinite(value)) {
        return WriteNonFinite(buffer, value);
    }
    const F magnitude = std::fabs(value);
    if (value != 0 && (magnitude <= P::kAutoLow || magnitude >= P::kAutoHigh)) {
        return FormatExp(buffer, value, P::kExpDigits, form);
    }
    int32_t digits = 1;
    int32_t decimals = 0;
    if (value != 0) {
        digits = FloorLog10(magnitude) + 1;
        decimals = std::clamp(P::kAutoSignificant - digits, 0, P::kAutoMaxDecimals);
        digits = std::max(digits, 1);
    }
    // The fixed form with those decimals and a field wide enough for the integer digits of the
    // rounded value and its sign (rounding may add a digit: -99.99996 gives -100.0), without
    // the field's leading blanks: the sign of the rounded value, its integer digits, and the
    // fraction's digits after the point.
    const F rounded = RoundAt(value, decimals);
    const F integral = std::trunc(rounded);
    F fraction = rounded - integral;
    char* p = buffer;
    if (integral < 0 || (integral == 0 && fraction < 0)) {
        *p++ = '-';
    }
    p += IntegerDigits(static_cast<double>(std::fabs(integral)), p);
    if (decimals == 0) {
        *p++ = '.';
        *p++ = '0';
        *p = '\0';
        return static_cast<int32_t>(p - buffer);
    }
    *p++ = '.';
    p = WriteFraction(p, fraction < 0 ? -fraction : fraction, decimals);
    // Trailing zeros go, but one digit stays after the point.
    while (p[-1] == '0' && p[-2] != '.') {
        --p;
    }
    *p = '\0';
    return static_cast<int32_t>(p - buffer);
}

} // namespace

int32_t FormatIntRight(char* buffer, int32_t value, int32_t width) noexcept {
    if (buffer == nullptr) {
        return 0;
    }
    width = std::min(width, kFormatMaxText);
    if (width <= 0) {
        *buffer = '\0';
        return 0;
    }
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    char digits[kMaxIntegerDigits];
    const int32_t count = FormatUnsignedDigits(digits, magnitude);
    WriteIntField(buffer, value < 0, digits, count, width);
    buffer[width] = '\0';
    return width;
}

int32_t FormatHex(char* buffer, int32_t value, int32_t count) noexcept {
    if (buffer == nullptr) {
        return 0;
    }
    count = std::min(count, kFormatMaxText);
    if (count <= 0) {
        *buffer = '\0';
        return 0;
    }
    const uint32_t bits = static_cast<uint32_t>(value);
    int32_t shift = 0;
    for (int32_t i = count - 1; i >= 0; --i, shift += 4) {
        buffer[i] = shift < 32 ? kHexDigits[(bits >> shift) & 0xF] : '0';
    }
    buffer[count] = '\0';
    return count;
}

int32_t FormatFloatFixed(char* buffer, float value, int32_t width, int32_t decimals,
                         int32_t maxLength) noexcept {
    return FormatFixed(buffer, value, width, decimals, maxLength, NumberField::kPadded);
}

int32_t FormatDoubleFixed(char* buffer, double value, int32_t width, int32_t decimals,
                          int32_t maxLength) noexcept {
    return FormatFixed(buffer, value, width, decimals, maxLength, NumberField::kPadded);
}

int32_t FormatFloatExp(char* buffer, float value, int32_t digits) noexcept {
    return FormatExp(buffer, value, digits, NumberField::kPadded);
}

int32_t FormatDoubleExp(char* buffer, double value, int32_t digits) noexcept {
    return FormatExp(buffer, value, digits, NumberField::kPadded);
}

int32_t FormatFloatAuto(char* buffer, float value) noexcept {
    return FormatAuto(buffer, value, NumberField::kPadded);
}

int32_t FormatDoubleAuto(char* buffer, double value) noexcept {
    return FormatAuto(buffer, value, NumberField::kPadded);
}

int32_t FormatFixedNumber(char* buffer, float value, int32_t width, int32_t decimals,
                          int32_t maxLength, NumberField form) noexcept {
    return FormatFixed(buffer, value, width, decimals, maxLength, form);
}

int32_t FormatFixedNumber(char* buffer, double value, int32_t width, int32_t decimals,
                          int32_t maxLength, NumberField form) noexcept {
    return FormatFixed(buffer, value, width, decimals, maxLength, form);
}

int32_t FormatExpNumber(char* buffer, float value, int32_t digits, NumberField form) noexcept {
    return FormatExp(buffer, value, digits, form);
}

int32_t FormatExpNumber(char* buffer, double value, int32_t digits, NumberField form) noexcept {
    return FormatExp(buffer, value, digits, form);
}

int32_t FormatAutoNumber(char* buffer, float value, NumberField form) noexcept {
    return FormatAuto(buffer, value, form);
}

int32_t FormatAutoNumber(char* buffer, double value, NumberField form) noexcept {
    return FormatAuto(buffer, value, form);
}

float RoundForDecimals(float value, int32_t decimals) noexcept {
    return RoundAt(value, decimals);
}

double RoundForDecimals(double value, int32_t decimals) noexcept {
    return RoundAt(value, decimals);
}

void CountIntDigits(float value, int32_t maxLength, int32_t& digits, int32_t& decimals) noexcept {
    CountDigits(value, maxLength, digits, decimals);
}

void CountIntDigitsD(double value, int32_t maxLength, int32_t& digits, int32_t& decimals) noexcept {
    CountDigits(value, maxLength, digits, decimals);
}

void FormatInt64(char* buffer, int64_t value) noexcept {
    if (buffer != nullptr) {
        *std::to_chars(buffer, buffer + kFormatInt64Size - 1, value).ptr = '\0';
    }
}

void FormatUInt64(char* buffer, uint64_t value) noexcept {
    if (buffer != nullptr) {
        *std::to_chars(buffer, buffer + kFormatInt64Size - 1, value).ptr = '\0';
    }
}
