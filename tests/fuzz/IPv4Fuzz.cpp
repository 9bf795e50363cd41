// Fuzz target: the dotted IPv4 reader (ParseIPv4) over any text; an address it accepts must
// print back to a text that reads to the same address.

#include "modules/lsockwin/IPv4Text.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const uint32_t address = ParseIPv4(text.c_str());
    fuzz::Check(ParseIPv4(FormatIPv4(address).CStr()) == address);
    return 0;
}
