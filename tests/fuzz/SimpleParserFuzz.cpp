// Fuzz target: the number reader (LSimpleParser) over a text, each step's reader chosen by the
// input: integers, unsigned numbers and doubles with bounds, blanks and the end.
//
// Input: bytes of steps up to the first NUL, then the text.

#include "system/values/LSimpleParser.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    // Without a NUL the whole input is steps, and the min below keeps the text's start at the
    // input's end, leaving it empty. With steps 1, 2, a NUL and "42", stepCount is 2 and the text
    // starts at offset 3.
    const size_t stepCount = strnlen(bytes, size);
    const std::string text(bytes + std::min(stepCount + 1, size), bytes + size);
    // The text may hold further NULs; the parser gets a C string, so the first of them is its end.
    const char* end = text.c_str() + std::strlen(text.c_str());

    LSimpleParser parser(text.c_str());
    // The parity of the step count picks the decimal sign, so no input byte is spent on it.
    parser.SetCommaAsDecimalPoint((stepCount & 1) != 0);
    for (size_t i = 0; i < stepCount; ++i) {
        int32_t integer = 0;
        uint32_t unsignedValue = 0;
        double number = 0.0;
        // The cast keeps the remainder in 0..7 where char is signed: 0xFF gives 7, not -1. A step
        // is never NUL, so case 0 is reached by 8, 16 and so on.
        switch (static_cast<uint8_t>(bytes[i]) % 8) {
        case 0:
            static_cast<void>(parser.SkipSpaces());
            break;
        case 1:
            static_cast<void>(parser.ReadInt(integer));
            break;
        case 2:
            if (parser.ReadIntMinMax(integer, -100, 100)) {
                fuzz::Check(integer >= -100 && integer <= 100);
            }
            break;
        case 3:
            static_cast<void>(parser.ReadUnsignedMinMax(unsignedValue, 10, 4000000000u));
            // Checked whether or not the read succeeds; 0 is allowed because the value starts
            // there.
            fuzz::Check(unsignedValue == 0 ||
                        (unsignedValue >= 10 && unsignedValue <= 4000000000u));
            break;
        case 4:
            static_cast<void>(parser.ReadDouble(number));
            fuzz::Check(std::isfinite(number));
            break;
        case 5:
            if (parser.ReadDoubleMinMax(number, -1.5, 2.5)) {
                fuzz::Check(number >= -1.5 && number <= 2.5);
            }
            break;
        case 6:
            static_cast<void>(parser.ExpectEnd());
            break;
        case 7:
            static_cast<void>(parser.GetError().GetText());
            break;
        }
        // Holds after every step, failed reads included; the cursor may rest on the terminator but
        // not pass it.
        fuzz::Check(parser.GetCursor() >= text.c_str() && parser.GetCursor() <= end);
    }
    fuzz::Check(parser.HasError() == parser.GetError().IsError());
    return 0;
}
