// Fuzz target: an image codec set in its saved form (LLaserPreviewCodecPars::Load) and a coded
// image after it (LLaserPreviewImage::DecodeCoded), both from one memory archive, then the
// decoded image through GetInfo.
//
// Input: the bytes of the archive, the set followed by the coded image.
// Checked: a set that fails to load is reset (no tables, quality 100's widths) with the error in
// the archive; a loaded set has widths within their ranges and tables within their fields'
// ranges; the decoded image is whole commands of the decoder's opcodes within the room, every
// word within 24 bits, starting with Time 0; GetInfo reports that time.

#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

bool DecoderOpcode(uint8_t opcode) {
    switch (static_cast<LLaserPreviewOpcode>(opcode)) {
    case LLaserPreviewOpcode::Hold:
    case LLaserPreviewOpcode::ColorHold:
    case LLaserPreviewOpcode::Point:
    case LLaserPreviewOpcode::ColorPoint:
    case LLaserPreviewOpcode::SoftBlankSwitch:
    case LLaserPreviewOpcode::ScanSetup:
    case LLaserPreviewOpcode::SelectChannel:
    case LLaserPreviewOpcode::Time:
    case LLaserPreviewOpcode::DataEntry:
        return true;
    case LLaserPreviewOpcode::ScanSetupTimed:
        return false;
    }
    return false;
}

void CheckLoaded(const LLaserPreviewCodecPars& pars) {
    using Pars = LLaserPreviewCodecPars;
    fuzz::Check(pars.GetPositionBits() >= Pars::kMinPositionBits &&
                pars.GetPositionBits() <= Pars::kMaxPositionBits);
    fuzz::Check(pars.GetColorBits() >= Pars::kMinColorBits &&
                pars.GetColorBits() <= Pars::kMaxColorBits);
    fuzz::Check(pars.GetRateBits() >= Pars::kMinRateBits &&
                pars.GetRateBits() <= Pars::kMaxRateBits);
    for (int32_t i = 0; i < Pars::kFieldCount; ++i) {
        const auto field = static_cast<LLaserPreviewCodecField>(i);
        int32_t minimum = 0;
        int32_t maximum = 0;
        pars.GetFieldRange(field, minimum, maximum);
        const LHuffTable& table = pars.GetTable(field);
        fuzz::Check(table.GetMinSymbol() >= minimum && table.GetMaxSymbol() <= maximum);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX) / 8) {
        return 0;
    }
    static LLaserPreviewCodecPars pars;
    static LLaserPreviewImage image;

    MemoryArchive archive(data, static_cast<int32_t>(size), false);
    if (!pars.Load(archive)) {
        fuzz::Check(archive.HasError());
        fuzz::Check(!pars.HasTables() && pars.GetPositionBits() == 16 && pars.GetColorBits() == 8 &&
                    pars.GetRateBits() == 16);
        return 0;
    }
    CheckLoaded(pars);

    image.wordCount = -1;
    bool decoded = false;
    {
        LBitLArchive bits(&archive);
        decoded = image.DecodeCoded(pars, bits);
        fuzz::Check(decoded == !bits.HasError());
    }
    fuzz::Check(image.wordCount >= 0 && image.wordCount <= LLaserPreviewImage::kMaxWords);
    LLaserPreviewImageItor it(image);
    for (; it.IsValid(); it.Next()) {
        fuzz::Check(DecoderOpcode(it.Opcode()));
        for (int32_t k = 0; k < it.Length(); ++k) {
            fuzz::Check(it.Words()[k] <= 0xFFFFFFU);
        }
    }
    fuzz::Check(it.RemainingWords() == 0);
    if (image.wordCount > 0) {
        fuzz::Check(image.wordCount >= 3 && image.words[0] == 0x000032 && image.words[1] == 0 &&
                    image.words[2] == 0);
    }

    LLaserPreviewImageInfo info;
    image.GetInfo(info);
    fuzz::Check(info.hasTime == (image.wordCount > 0));
    fuzz::Check(info.firstTime == 0);
    return 0;
}
