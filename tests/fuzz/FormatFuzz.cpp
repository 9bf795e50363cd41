// Fuzz target: the program's formatter (FormatText, FormatAppend and the va_list form) with the
// program's own formats and hostile arguments: texts of any bytes and length, any widths, counts
// and numbers; and the number formatters called directly. Every buffer is a heap block of
// exactly the documented size, so a byte written beyond it shows.
//
// Input: a format index, three 32-bit integers, a double (8 bytes each, little-endian), then a
// text up to its first NUL (or the end) and the rest as the buffer's earlier text.

#include "system/base/FormatNumber.h"
#include "system/base/FormatText.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Formats as the program writes them: every letter, flag and width argument.
constexpr const char* kFormats[] = {
    "%s",          "%S",      "%N",  "%L",   "%.L",
    "%R",          "%.R",     "%C",  "%.C",  "%M",
    "%.M",         "%D",      "%I",  "%0I",  "%K",
    "%H",          "%P",      "%X",  "%F",   "%.F",
    "%^F",         "%.^F",    "%E",  "%.E",  "%^E",
    "%.^E",        "%U",      "%.U", "%^U",  "%.^U",
    "[%s] %d",     "%%%s%5d", "%s%", "%.0^", "Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!",
    "%L|%R|%C|%M",
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

std::unique_ptr<char[]> Buffer(size_t size) {
    return std::make_unique<char[]>(size);
}

void CheckText(const char* buffer) {
    fuzz::Check(strnlen(buffer, kFormatBufferSize) <= static_cast<size_t>(kFormatMaxText));
}

void ViaVaList(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAppendV(format, buffer, args);
    va_end(args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kFixed = 1 + 3 * 4 + 8;
    if (size < kFixed) {
        return 0;
    }
    const char* format = kFormats[data[0] % kFormatCount];
    int32_t ints[3];
    std::memcpy(ints, data + 1, sizeof ints);
    double number = 0.0;
    std::memcpy(&number, data + 13, sizeof number);
    const std::string rest(reinterpret_cast<const char*>(data + kFixed), size - kFixed);
    const std::string textBytes = rest.substr(0, rest.find('\0'));
    const char* text = textBytes.c_str();
    const std::string earlier = rest.size() > textBytes.size()
                                    ? rest.substr(textBytes.size() + 1).substr(0, kFormatMaxText)
                                    : "";

    // The checked front end, with the arguments in every order the letters may take them.
    const auto buffer = Buffer(kFormatBufferSize);
    FormatText(buffer.get(), format, text, ints[0], ints[1], ints[2]);
    CheckText(buffer.get());
    FormatText(buffer.get(), format, ints[0], text, ints[1]);
    CheckText(buffer.get());
    FormatText(buffer.get(), format, number, ints[0], ints[1], ints[2]);
    CheckText(buffer.get());

    // Appending to an earlier text (without NUL bytes inside, as the buffer holds a C text).
    std::strncpy(buffer.get(), earlier.c_str(), kFormatBufferSize - 1);
    buffer[kFormatBufferSize - 1] = '\0';
    FormatAppend(format, buffer.get(), text, ints[0], ints[1]);
    CheckText(buffer.get());

    // The va_list form with the kinds the letters expect: text, width, count.
    buffer[0] = '\0';
    ViaVaList(buffer.get(), "%s|%L|%.M|%I|%P|%K", text, text, ints[0], text, ints[1], ints[2],
              ints[0], ints[1], ints[2]);
    CheckText(buffer.get());
    buffer[0] = '\0';
    ViaVaList(buffer.get(), "%F|%.^F|%E|%.U", number, ints[0], ints[1], number, ints[1], ints[2],
              ints[0], number, number, ints[2]);
    CheckText(buffer.get());

    // The number formatters called directly.
    const auto field = Buffer(kFormatBufferSize);
    FormatIntRight(field.get(), ints[0], ints[1]);
    CheckText(field.get());
    FormatHex(field.get(), ints[0], ints[2]);
    CheckText(field.get());
    FormatFloatFixed(field.get(), static_cast<float>(number), ints[0], ints[1], ints[2]);
    CheckText(field.get());
    FormatDoubleFixed(field.get(), number, ints[0], ints[1], ints[2]);
    CheckText(field.get());
    const auto small = Buffer(kFormatNumberSize);
    FormatFloatExp(small.get(), static_cast<float>(number), ints[0]);
    FormatDoubleExp(small.get(), number, ints[1]);
    FormatFloatAuto(small.get(), static_cast<float>(number));
    FormatDoubleAuto(small.get(), number);
    fuzz::Check(strnlen(small.get(), kFormatNumberSize) < static_cast<size_t>(kFormatNumberSize));
    return 0;
}
