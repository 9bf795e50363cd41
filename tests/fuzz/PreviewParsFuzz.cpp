// Fuzz target: the tagged parameter body of the preview record as the preview window takes it
// from a string (LSuperPreviewPars::ReadFromString), with the masks of a stream's parameters
// (0x10, Main only) and of every group (0xFFFF).
//
// Input: the body's bytes.
// Checked: a body that fails leaves the record exactly as it was; one that is read changes only
// the fields of the groups the mask selects; no float field is ever infinite (a double beyond
// the float range is narrowed to the largest float).

#include "preview/LSuperPreviewPars.h"
#include "preview/SuperPreviewParFields.h"
#include "preview/SuperPreviewParsTable.h"
#include "tests/fuzz/ArchiveScript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {

// True when row `i` holds the same value in both records: floats bit for bit, texts byte for
// byte.
bool SameField(const LSuperPreviewPars& a, const LSuperPreviewPars& b, std::size_t i) {
    return VisitSuperPreviewParField(i, [&](auto member) {
        const auto& x = a.*member;
        const auto& y = b.*member;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, float>) {
            return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
        } else {
            return x == y;
        }
    });
}

void ReadWithMask(const XAString<char>& text, uint32_t mask) {
    static const LSuperPreviewPars start = [] {
        LSuperPreviewPars pars;
        pars.o_graphics_force = 1;
        pars.o_graphics_intensity = 0.5f;
        pars.o_bg0_filename = "kept unless read";
        pars.o_fog_acos = true;
        return pars;
    }();
    LSuperPreviewPars pars = start;
    const bool read = pars.ReadFromString(text, mask);
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const bool selected = IsSuperPreviewParSelected(SuperPreviewParsTable[i].group, mask);
        if (!read || !selected) {
            fuzz::Check(SameField(pars, start, i));
        }
        if (SuperPreviewParsTable[i].kind == SuperPreviewParKind::Float) {
            fuzz::Check(!std::isinf(pars.*SuperPreviewParFields[i].floatField));
        }
        if (read && selected && SuperPreviewParsTable[i].kind == SuperPreviewParKind::String) {
            fuzz::Check((pars.*SuperPreviewParFields[i].stringField).GetLength() <=
                        text.GetLength());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    XAString<char> text;
    if (size > 0) {
        char* bytes = text.GetBuffer(static_cast<int32_t>(size));
        if (bytes == nullptr) {
            return 0;
        }
        std::copy(data, data + size, bytes);
    }
    ReadWithMask(text, LSuperPreviewPars::MainOnly);
    ReadWithMask(text, LSuperPreviewPars::AllGroups);
    return 0;
}
