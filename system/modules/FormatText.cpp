#include "system/defines/FormatText.h"

#include "system/defines/SaturatingCast.h"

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
    // Copies `text` while room is left; returns the characters stored.
    int32_t PutText(const char* text, int32_t count) noexcept {
        int32_t stored = 0;
        while (stored < count && room > 0) {
            Put(text[stored++]);
        }
        return stored;
    }
    void PutRepeated(char c, int32_t count) noexcept {
        for (; count > 0 && room > 0; --count) {
            Put(c);
        }
    }
    // Copies a number text without the blanks a formatter puts in front of it.
    void PutNumber(const char* text) noexcept {
        while (*text == ' ') {
            ++text;
        }
        for (; *text != '\0' && room > 0; ++text) {
            Put(*text);
        }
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
    if (width <= 0 || out.Full()) {
        dot = false;
    }
    while (*text == kBlank) {
        ++text;
    }
    int32_t left = width;
    while (*text != '\0' && !out.Full() && left > 0) {
        out.Put(*text++);
        --left;
    }
    if (dot && *text != '\0' && left == 0 && !out.Full()) {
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
    int32_t left = width;
    while (*text != '\0' && !out.Full() && left > 0) {
        out.Put(*text++);
        --left;
    }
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
    while (*text != '\0' && !out.Full()) {
        out.Put(*text++);
    }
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

// K: grouped thousands.
void PutGrouped(Output& out, int32_t value) noexcept {
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    char reversed[16];
    int32_t n = 0;
    int32_t digits = 0;
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        if (++digits % 3 == 0 && magnitude != 0) {
            reversed[n++] = ',';
        }
    } while (magnitude != 0);
    if (value < 0) {
        reversed[n++] = '-';
    }
    while (n > 0 && !out.Full()) {
        out.Put(reversed[--n]);
    }
}

// F, E and U in the precision the caret selects.
template <class Source>
void PutFloat(Output& out, Source& args, char letter, const Flags& flags) noexcept {
    char text[kFormatBufferSize];
    const double value = args.Number();
    if (letter == 'f') {
        const int32_t width = args.Int();
        const int32_t decimals = args.Int();
        const int32_t maxLength = flags.dot ? args.Int() : 0;
        if (flags.caret) {
            FormatDoubleFixed(text, value, width, decimals, maxLength);
        } else {
            FormatFloatFixed(text, NarrowToFloat(value), width, decimals, maxLength);
        }
    } else if (letter == 'e') {
        const int32_t digits = flags.dot ? args.Int() : (flags.caret ? 14 : 5);
        if (flags.caret) {
            FormatDoubleExp(text, value, digits);
        } else {
            FormatFloatExp(text, NarrowToFloat(value), digits);
        }
    } else {
        // U: with a maximum length, numbers below 1e11 take the fixed form within it.
        constexpr int32_t kFixedWidth = 10;
        constexpr int32_t kFixedDecimals = 10;
        constexpr double kFixedBelow = 1e11;
        const int32_t maxLength = flags.dot ? args.Int() : 0;
        if (flags.caret) {
            if (maxLength > 0 && std::fabs(value) < kFixedBelow) {
                FormatDoubleFixed(text, value, kFixedWidth, kFixedDecimals, maxLength);
            } else {
                FormatDoubleAuto(text, value);
            }
        } else {
            const float single = NarrowToFloat(value);
            if (maxLength > 0 && std::fabs(single) < static_cast<float>(kFixedBelow)) {
                FormatFloatFixed(text, single, kFixedWidth, kFixedDecimals, maxLength);
            } else {
                FormatFloatAuto(text, single);
            }
        }
    }
    out.PutNumber(text);
}

// The engine. The room is what the buffer's text leaves of kFormatMaxText; each conversion
// stops storing when the room is used up, and the text is closed with a NUL at the end.
template <class Source>
void Run(const char* format, char* buffer, Source& args) noexcept {
    const size_t used = std::strlen(buffer);
    if (used >= static_cast<size_t>(kFormatMaxText)) {
        return;
    }
    Output out{buffer + used, kFormatMaxText - static_cast<int32_t>(used)};
    char number[kFormatNumberSize];
    while (!out.Full() && *format != '\0') {
        const char c = *format++;
        if (c != '%') {
            out.Put(c);
            continue;
        }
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
                out.PutText(text, static_cast<int32_t>(std::strlen(text)));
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
        case 'd': {
            constexpr int32_t kWidestInt = 11;
            FormatIntRight(number, args.Int(), kWidestInt);
            out.PutNumber(number);
            break;
        }
        case 'i': {
            const int32_t value = args.Int();
            PutIntField(out, value, args.Int(), flags.zero);
            break;
        }
        case 'k':
            PutGrouped(out, args.Int());
            break;
        case 'h':
            FormatHex(number, args.Int(), 8);
            out.PutNumber(number);
            break;
        case 'p': {
            const int32_t value = args.Int();
            int32_t count = args.Int();
            count = count < 1 ? 1 : (count > 8 ? 8 : count);
            FormatHex(number, value, count);
            out.PutNumber(number);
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
    Run(format, buffer, source);
}

void FormatAppendV(const char* format, char* buffer, std::span<const FormatArg> args) noexcept {
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    ListSource source(args);
    Run(format, buffer, source);
}

void FormatTextV(char* buffer, const char* format, va_list args) noexcept {
    if (buffer == nullptr) {
        return;
    }
    *buffer = '\0';
    FormatAppendV(format, buffer, args);
}

void FormatTextV(char* buffer, const char* format, std::span<const FormatArg> args) noexcept {
    if (buffer == nullptr) {
        return;
    }
    *buffer = '\0';
    FormatAppendV(format, buffer, args);
}
