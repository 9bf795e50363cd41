// Fuzz target: a laser image's command words from outside (a raw stream record) through every
// walker (GetInfo, ExtractDataEntries, EqualsIgnoringTime) and the scanner simulation with both
// switches off and on.
//
// Input: one byte of settings, then big-endian 32-bit words (at most 24,576 are taken).
//   bit 0      four bytes before the words hold the word count (big-endian, any value), else
//              the count is the number of words
//   bits 1-4   oversampling - 1 (1 .. 16)
//   bit 5      extreme factors: frequency 0, spring -10, damping -10
//   bit 6      a channel table whose records run at 25 frames per second
// Checked: every result within its capacity; data entries are a prefix of each other across
// capacities; an image equals itself and a copy with other times; samples with intensities in
// 0 .. 1, finite speeds and blank 0 or 1; a simulation that walked the whole image reports what
// GetInfo reports.

#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kSampleCapacity = 65536;
constexpr int32_t kEntryCapacity = 64;

uint32_t ReadBig32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The same image with every time word changed.
void ShiftTimes(LLaserPreviewImage& image) {
    for (LLaserPreviewImageItor it(image); it.IsValid(); it.Next()) {
        uint32_t* w = image.words + it.Position();
        if (it.Opcode() == static_cast<uint8_t>(LLaserPreviewOpcode::Time)) {
            w[1] ^= 0x5A5A5A;
            w[2] += 1;
        } else if (it.Opcode() == static_cast<uint8_t>(LLaserPreviewOpcode::ScanSetupTimed)) {
            w[3] ^= 0x0000FF;
            w[4] ^= 0xFF0000;
        }
    }
}

bool SameInfo(const LLaserPreviewImageInfo& a, const LLaserPreviewImageInfo& b) {
    return a.serverGroupMask == b.serverGroupMask && a.channelMask == b.channelMask &&
           a.firstTime == b.firstTime && a.endTime == b.endTime && a.hasTime == b.hasTime;
}

bool SameEntry(const LLaserPreviewDataEntry& a, const LLaserPreviewDataEntry& b) {
    return a.serverGroup == b.serverGroup && a.channel == b.channel && a.red == b.red &&
           a.green == b.green && a.blue == b.blue && a.value == b.value && a.x == b.x &&
           a.y == b.y && a.duration == b.duration;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static LLaserPreviewImage image;
    static LLaserPreviewImage copy;
    static LLaserPreviewSample samples[kSampleCapacity];
    static LLaserPreviewChannelTable table;

    const uint8_t settings = data[0];
    size_t at = 1;
    const bool givenCount = (settings & 1) != 0;
    int32_t count = 0;
    if (givenCount) {
        if (size < at + 4) {
            return 0;
        }
        count = static_cast<int32_t>(ReadBig32(data + at));
        at += 4;
    }
    std::memset(image.words, 0, sizeof image.words);
    int32_t words = 0;
    for (; words < LLaserPreviewImage::kMaxWords && at + 4 <= size; ++words, at += 4) {
        image.words[words] = ReadBig32(data + at);
    }
    image.wordCount = givenCount ? count : words;
    const int32_t oversampling = ((settings >> 1) & 0xF) + 1;
    const bool extreme = (settings & 0x20) != 0;
    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 25;
    for (int32_t group = 0; group < LLaserPreviewChannelTable::kGroupCount; ++group) {
        for (int32_t channel = 0; channel < LLaserPreviewChannelTable::kChannelCount; ++channel) {
            static_cast<void>(table.SetRecord(group, channel, record));
        }
    }
    const LLaserPreviewChannelTable* channelTable = (settings & 0x40) != 0 ? &table : nullptr;

    LLaserPreviewImageInfo info;
    image.GetInfo(info);
    fuzz::Check(info.meanSpeed == 1.0F);
    fuzz::Check(info.hasTime || info.firstTime == 0);

    LLaserPreviewDataEntry one[1];
    LLaserPreviewDataEntry many[kEntryCapacity];
    const int32_t first = image.ExtractDataEntries(one, 1);
    const int32_t all = image.ExtractDataEntries(many, kEntryCapacity);
    fuzz::Check(image.ExtractDataEntries(many, 0) == 0);
    fuzz::Check(first >= 0 && first <= 1 && all >= first && all <= kEntryCapacity);
    fuzz::Check(first == 0 || SameEntry(one[0], many[0]));

    fuzz::Check(image.EqualsIgnoringTime(image));
    copy.wordCount = image.wordCount;
    std::memcpy(copy.words, image.words, sizeof image.words);
    ShiftTimes(copy);
    fuzz::Check(image.EqualsIgnoringTime(copy) && copy.EqualsIgnoringTime(image));
    if (image.UsableWordCount() > 0) {
        copy.words[0] ^= 0x800000;
        fuzz::Check(!image.EqualsIgnoringTime(copy));
    }

    for (const bool on : {false, true}) {
        LLaserPreviewImageInfo simulated;
        uint8_t rateByte = 0;
        const int32_t n =
            image.Simulate(samples, kSampleCapacity, &simulated, on, on, extreme ? 0.0F : 1.0F,
                           0.85F, extreme ? -10.0F : 1.05F, extreme ? -10.0F : 1.11F, oversampling,
                           channelTable, &rateByte);
        fuzz::Check(n >= 0 && n <= kSampleCapacity);
        fuzz::Check(rateByte >= 1);
        fuzz::Check(std::isfinite(simulated.meanSpeed) && simulated.meanSpeed >= 0.0F);
        for (int32_t i = 0; i < n; ++i) {
            const LLaserPreviewSample& s = samples[i];
            fuzz::Check(s.blank <= 1);
            fuzz::Check(s.startIntensity >= 0.0F && s.startIntensity <= 1.0F);
            fuzz::Check(s.endIntensity >= 0.0F && s.endIntensity <= 1.0F);
            fuzz::Check(std::isfinite(s.speed) && s.speed >= 0.0F);
        }
        if (n < kSampleCapacity) {
            fuzz::Check(SameInfo(simulated, info));
        }
    }
    return 0;
}
