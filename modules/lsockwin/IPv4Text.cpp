/*
 * Converts IPv4 addresses between a uint32_t, first part in the top byte, and dotted decimal text;
 * parsing returns 0 both for refused text and for 0.0.0.0.
 */
#include "modules/lsockwin/IPv4Text.h"

namespace {

constexpr int kParts = 4;
constexpr uint32_t kPartLimit = 256;

} // namespace

XAString<char> FormatIPv4(uint32_t address) {
    return XAString<char>::Format(
        "%d.%d.%d.%d", static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 0xFF),
        static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF));
}

uint32_t ParseIPv4(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    uint32_t address = 0;
    uint32_t part = 0;
    int parts = 1;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Checked at every digit, so a long run can never overflow.
            part = part * 10 + static_cast<uint32_t>(c - '0');
            if (part >= kPartLimit) {
                return 0;
            }
        } else if (c == '.' || c == '\0') {
            address = (address << 8) | part;
            part = 0;
            if (c == '\0') {
                return parts == kParts ? address : 0;
            }
            // A fourth dot ends the parse before a fifth part could shift the first out of the 32
            // bits.
            if (++parts > kParts) {
                return 0;
            }
        } else {
            return 0;
        }
    }
}
