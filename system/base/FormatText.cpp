#include "system/base/FormatText.h"

#include "system/base/FormatInternal.h"
#include "system/base/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The arguments of a va_list, taken exactly as the letters name them.
class VaSource {
public:
    explicit VaSource(va_list args) noexcept { va_copy(m_args, args); }
    ~VaSource() { va_end(m_args); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;

    const char* Text() noexcept { return va_arg(m_args, const char*); }
    int32_t Int() noexcept { return va_arg(m_args, int); }
    double Number() noexcept { return va_arg(m_args, double); }

private:
    va_list m_args;
};

// The arguments of a checked list: each is taken in turn; a missing one or one of another kind
// gives null (the empty text) or 0.
class ListSource {
public:
    explicit ListSource(std::span<const FormatArg> args) noexcept : m_args(args) {}

    const char* Text() noexcept { return Next().GetText(); }
    int32_t Int() noexcept { return Next().GetInt(); }
    double Number() noexcept { return Next().GetNumber(); }

private:
    FormatArg Next() noexcept { return m_next < m_args.size() ? m_args[m_next++] : FormatArg(); }

    std::span<const FormatArg> m_args;
    size_t m_next = 0;
};

// The unwritten part of the buffer.
//
// Invariant: `room` characters may still be stored at `pos`, and the byte after them is inside
// the buffer (it takes the closing NUL), so nothing is ever written past buffer + 255.
struct Output {
    char* pos;
    int32_t room;

    bool Full() const noexcept { return room <= 0; }
    void Put(char c) noexcept {
        if (room > 0) {
            *pos++ = c;
            --room;
        }
    }
    // Copies the `count` characters of `text` while room is left; returns the characters stored.
    int32_t PutText(const char* text, int32_t count) noexcept {
        const int32_t stored = std::clamp(count, 0, std::max(room, 0));
        CopyShortText(pos, text, static_cast<size_t>(stored));
        pos += stored;
        room -= stored;
        return stored;
    }
    void PutRepeated(char c, int32_t count) noexcept {
        const int32_t stored = std::clamp(count, 0, std::max(room, 0));
        FillShortText(pos, c, static_cast<size_t>(stored));
        pos += stored;
        room -= stored;
    }
    // Copies a number text of `length` characters, just written into a scratch buffer, without
    // the blanks a formatter puts in front of it. The copy goes byte by byte: wider loads of
    // bytes stored a moment ago would wait for the stores to reach the cache.
    void PutNumber(const char* text, int32_t length) noexcept {
        int32_t start = 0;
        while (start < length && text[start] == ' ') {
            ++start;
        }
        const int32_t stored = std::clamp(length - start, 0, std::max(room, 0));
        for (int32_t i = 0; i < stored; ++i) {
            pos[i] = text[start + i];
        }
        pos += stored;
        room -= stored;
    }
    // The length of `text` up to its NUL, counting no further than `limit` (0 or less: none).
    static int32_t LengthWithin(const char* text, int32_t limit) noexcept {
        int32_t length = 0;
        while (length < limit && text[length] != '\0') {
            ++length;
        }
        return length;
    }
};

constexpr char kBlank = ' ';

// The part of a text between its leading and trailing blanks.
struct Trimmed {
    const char* start;
    int32_t length;
};

Trimmed TrimBlanks(const char* text) noexcept {
    while (*text == kBlank) {
        ++text;
    }
    const char* end = text + std::strlen(text);
    while (end > text && end[-1] == kBlank) {
        --end;
    }
    return {text, static_cast<int32_t>(end - text)};
}

char ToLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The flags read after a '%'.
struct Flags {
    bool dot = false;
    bool zero = false;
    bool caret = false;
};

// L: left-aligned field of `width` characters.
void PutLeft(Output& out, const char* text, int32_t width, bool dot) noexcept {
    while (*text == kBlank) {
        ++text;
    }
    const int32_t copied = out.PutText(text, Output::LengthWithin(text, std::min(width, out.room)));
    const int32_t left = width - copied;
    // The mark needs room after the field's text and a text cut at exactly the width.
    if (dot && left == 0 && copied > 0 && text[copied] != '\0' && !out.Full()) {
        out.pos[-1] = kTruncationMark;
    }
    out.PutRepeated(kBlank, left);
}

// R and C: the trimmed text, `front` blanks before it, cut at the width, blanks after it up to
// the width.
void PutAligned(Output& out, const char* text, int32_t width, bool dot, bool centred) noexcept {
    const Trimmed t = TrimBlanks(text);
    dot = dot && t.length > width && !out.Full();
    int32_t front = 0;
    if (t.length < width) {
        front = centred ? (width - t.length) / 2 : width - t.length;
    }
    const char* fieldStart = out.pos;
    out.PutRepeated(kBlank, front);
    const int32_t kept = t.length < width ? t.length : (width > 0 ? width : 0);
    out.PutText(t.start, kept);
    out.PutRepeated(kBlank, width - front - kept);
    if (dot && out.pos > fieldStart) {
        out.pos[-1] = kTruncationMark;
    }
}

// M: at most `width` characters of the text as it is.
void PutMost(Output& out, const char* text, int32_t width, bool dot) noexcept {
    if (width <= 0 || out.Full()) {
        dot = false;
    }
    text += out.PutText(text, Output::LengthWithin(text, std::min(width, out.room)));
    if (dot && *text != '\0') {
        out.pos[-1] = kTruncationMark;
    }
}

// N: the text without its leading and trailing blanks. The trailing blanks are taken back after
// copying; the room they used is not given back.
void PutNoBlanks(Output& out, const char* text) noexcept {
    while (*text == kBlank) {
        ++text;
    }
    const char* start = out.pos;
    out.PutText(text, Output::LengthWithin(text, out.room));
    while (out.pos > start && out.pos[-1] == kBlank) {
        --out.pos;
    }
}

// I: FormatIntRight in `width` characters. A field wider than any int is its blanks (or zeros)
// followed by a 12-character field, so that a huge width costs no more than the room left.
void PutIntField(Output& out, int32_t value, int32_t width, bool zero) noexcept {
    constexpr int32_t kWidestInt = 12;
    const char pad = zero ? '0' : kBlank;
    if (width > kWidestInt) {
        out.PutRepeated(pad, width - kWidestInt);
        width = kWidestInt;
    }
    char field[kWidestInt + 1];
    FormatIntRight(field, value, width);
    for (const char* p = field; *p != '\0' && !out.Full(); ++p) {
        out.Put(*p == kBlank ? pad : *p);
    }
}

// The longest text of K and D: a sign, ten digits and three commas.
constexpr int32_t kLongestInteger = 14;

// K: grouped thousands, written in place when the room holds any such text.
void PutGrouped(Output& out, int32_t value) noexcept {
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    char digits[kFormatNumberSize];
    const int32_t count = FormatUnsignedDigits(digits, magnitude);
    char scratch[kFormatNumberSize];
    char* text = out.room >= kLongestInteger ? out.pos : scratch;
    // The sign, the digits, and a ',' before every group of three that follows.
    int32_t n = 0;
    if (value < 0) {
        text[n++] = '-';
    }
    int32_t group = count % 3 == 0 ? 3 : count % 3;
    for (int32_t i = 0; i < count; ++i) {
        if (group == 0) {
            text[n++] = ',';
            group = 3;
        }
        text[n++] = digits[i];
        --group;
    }
    if (text == out.pos) {
        out.pos += n;
        out.room -= n;
    } else {
        out.PutText(text, n);
    }
}

// D: the signed decimal, which is FormatIntRight's widest field without its blanks; written in
// place when the room holds any such text.
void PutDecimal(Output& out, int32_t value) noexcept {
    uint32_t magnitude = static_cast<uint32_t>(value);
    char scratch[kFormatNumberSize];
    char* text = out.room >= kLongestInteger ? out.pos : scratch;
    int32_t n = 0;
    if (value < 0) {
        magnitude = 0u - magnitude;
        text[n++] = '-';
    }
    n += FormatUnsignedDigits(text + n, magnitude);
    if (text == out.pos) {
        out.pos += n;
        out.room -= n;
    } else {
        out.PutText(text, n);
    }
}

// At least the most characters a fixed form of `width` and `decimals` takes without its
// field's blanks: for a maximum length, when the integer part of its value has at most 17 digits
// (rounding included), else the most any text takes; and never less than any exponent or
// automatic form or non-finite text takes.
int32_t FixedBound(double value, int32_t width, int32_t decimals, int32_t maxLength) noexcept {
    constexpr double kSmall = 1e15;
    const int32_t fraction = decimals > 0 ? std::min(decimals, kFormatMaxDecimals) + 1 : 0;
    int32_t bound = kFormatMaxText;
    if (maxLength <= 0) {
        bound = std::clamp(width, 1, kFormatMaxText - 1) + 1 + fraction;
    } else if (std::fabs(value) < kSmall) {
        bound = 18 + fraction;
    }
    return std::max(bound, kFormatNumberSize - 1);
}

// F, E and U in the precision the caret selects, without the blanks of their fields. When the
// room holds the longest text the conversion can give, it is written in place; else into a
// scratch buffer and copied as far as the room goes.
template <class Source>
void PutFloat(Output& out, Source& args, char letter, const Flags& flags) noexcept {
    constexpr NumberField kTrimmed = NumberField::kTrimmed;
    const double value = args.Number();
    int32_t width = 0;
    int32_t decimals = 0;
    int32_t digits = 0;
    int32_t maxLength = 0;
    int32_t bound = kFormatNumberSize - 1;
    if (letter == 'f') {
        width = args.Int();
        decimals = args.Int();
        maxLength = flags.dot ? args.Int() : 0;
        bound = FixedBound(value, width, decimals, maxLength);
    } else if (letter == 'e') {
        digits = flags.dot ? args.Int() : (flags.caret ? 14 : 5);
    } else {
        // U: with a maximum length, numbers below 1e11 take the fixed form with width 10 and
        // 10 decimals within it.
        constexpr int32_t kFixedWidth = 10;
        constexpr int32_t kFixedDecimals = 10;
        constexpr double kFixedBelow = 1e11;
        maxLength = flags.dot ? args.Int() : 0;
        const bool below = flags.caret
                               ? std::fabs(value) < kFixedBelow
                               : std::fabs(NarrowToFloat(value)) < static_cast<float>(kFixedBelow);
        if (maxLength > 0 && below) {
            letter = 'f';
            width = kFixedWidth;
            decimals = kFixedDecimals;
            bound = FixedBound(value, width, decimals, maxLength);
        }
    }
    char scratch[kFormatBufferSize];
    char* text = out.room >= bound ? out.pos : scratch;
    int32_t length = 0;
    if (letter == 'f') {
        length = flags.caret ? FormatFixedNumber(text, value, width, decimals, maxLength, kTrimmed)
                             : FormatFixedNumber(text, NarrowToFloat(value), width, decimals,
                                                 maxLength, kTrimmed);
    } else if (letter == 'e') {
        length = flags.caret ? FormatExpNumber(text, value, digits, kTrimmed)
                             : FormatExpNumber(text, NarrowToFloat(value), digits, kTrimmed);
    } else {
        length = flags.caret ? FormatAutoNumber(text, value, kTrimmed)
                             : FormatAutoNumber(text, NarrowToFloat(value), kTrimmed);
    }
    if (text == out.pos) {
        out.pos += length;
        out.room -= length;
    } else {
        out.PutText(text, length);
    }
}

// The engine, appending to the `used` characters of the text in `buffer`. The room is what
// they leave of kFormatMaxText; each conversion stops storing when the room is used up, and the
// text is closed with a NUL at the end.
template <class Source>
void Run(const char* format, char* buffer, size_t used, Source& args) noexcept {
    if (used >= static_cast<size_t>(kFormatMaxText)) {
        return;
    }
    Output out{buffer + used, kFormatMaxText - static_cast<int32_t>(used)};
    char number[kFormatNumberSize];
    while (!out.Full() && *format != '\0') {
        if (*format != '%') {
            // A run of plain characters, stored as far as the room goes.
            const char* percent = std::strchr(format, '%');
            const size_t length =
                percent != nullptr ? static_cast<size_t>(percent - format) : std::strlen(format);
            format += out.PutText(format, static_cast<int32_t>(length));
            continue;
        }
        ++format;
        Flags flags;
        for (;; ++format) {
            if (*format == '.') {
                flags.dot = true;
            } else if (*format == '0') {
                flags.zero = true;
            } else if (*format == '^') {
                flags.caret = true;
            } else {
                break;
            }
        }
        const char letter = *format;
        if (letter == '\0') {
            break;
        }
        ++format;
        switch (ToLower(letter)) {
        case 's': {
            const char* text = args.Text();
            if (text != nullptr) {
                out.PutText(text, Output::LengthWithin(text, out.room));
            }
            break;
        }
        case 'n': {
            const char* text = args.Text();
            PutNoBlanks(out, text != nullptr ? text : "");
            break;
        }
        case 'l':
        case 'r':
        case 'c':
        case 'm': {
            const char* text = args.Text();
            const int32_t width = args.Int();
            text = text != nullptr ? text : "";
            const char lower = ToLower(letter);
            if (lower == 'l') {
                PutLeft(out, text, width, flags.dot);
            } else if (lower == 'm') {
                PutMost(out, text, width, flags.dot);
            } else {
                PutAligned(out, text, width, flags.dot, lower == 'c');
            }
            break;
        }
        case 'd':
            PutDecimal(out, args.Int());
            break;
        case 'i': {
            const int32_t value = args.Int();
            PutIntField(out, value, args.Int(), flags.zero);
            break;
        }
        case 'k':
            PutGrouped(out, args.Int());
            break;
        case 'h':
            out.PutNumber(number, FormatHex(number, args.Int(), 8));
            break;
        case 'p': {
            const int32_t value = args.Int();
            int32_t count = args.Int();
            count = count < 1 ? 1 : (count > 8 ? 8 : count);
            out.PutNumber(number, FormatHex(number, value, count));
            break;
        }
        case 'x':
            out.Put(static_cast<char>(args.Int() & 0xFF));
            break;
        case 'f':
        case 'e':
        case 'u':
            PutFloat(out, args, ToLower(letter), flags);
            break;
        default:
            // Not a conversion: the character stands for itself and takes no argument.
            out.Put(letter);
            break;
        }
    }
    *out.pos = '\0';
}

} // namespace

void FormatAppendV(const char* format, char* buffer, va_list args) noexcept {
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    VaSource source(args);
    Run(format, buffer, std::strlen(buffer), source);
}

void FormatAppendV(const char* format, char* buffer, std::span<const FormatArg> args) noexcept {
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    ListSource source(args);
    Run(format, buffer, std::strlen(buffer), source);
}

void FormatTextV(char* buffer, const char* format, va_list args) noexcept {
    if (buffer == nullptr) {
        return;
    }
    *buffer = '\0';
    if (format != nullptr) {
        VaSource source(args);
        Run(format, buffer, 0, source);
    }
}

void FormatTextV(char* buffer, const char* format, std::span<const FormatArg> args) noexcept {
    if (buffer == nullptr) {
        return;
    }
    *buffer = '\0';
    if (format != nullptr) {
        ListSource source(args);
        Run(format, buffer, 0, source);
    }
}
