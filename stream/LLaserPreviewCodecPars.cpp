/*
 * Turns a quality into bit widths, derives the symbol range of each coded field from them, and
 * keeps the histograms and Huffman tables that cover those ranges. The widths come first in each
 * path: InitHistograms sizes the histograms by them, BuildTables turns the counts into tables, and
 * Load checks stored tables against them. Building and loading are all or nothing, since a failure
 * resets the whole set. Save and Load walk the tables in the same order through one bit archive,
 * so field order is part of the stored form.
 */
#include "stream/LLaserPreviewCodecPars.h"

#include "stream/LBitLArchive.h"
#include "stream/LLaserPreviewImage.h"
#include "system/archive/LArchiveBase.h"

#include <cstdint>

namespace {

// The widths of the qualities up to `upTo`, in rising order.
struct QualityWidths {
    int32_t upTo;
    int32_t positionBits;
    int32_t colorBits;
    int32_t rateBits;
};
// SetQuality takes the first row that fits, so the rows must stay in rising order. Quality 75
// passes over 60 and 70 and stops at 80, giving 10, 5 and 16 bits. The INT32_MAX row catches every
// value above 90, so the search cannot end without a row.
constexpr QualityWidths kQualityTable[] = {
    {60, 8, 4, 12}, {70, 9, 4, 12}, {80, 10, 5, 16}, {90, 12, 6, 16}, {INT32_MAX, 16, 8, 16},
};

constexpr int32_t kDefaultQuality = 100;

// The fourth count of the saved form: written as 1, read and ignored.
constexpr int32_t kSavedExtraCount = 1;

// The ranges of the fields that do not depend on the widths.
constexpr int32_t kMax16 = 0xFFFF;
constexpr int32_t kMaxCount = 255;
constexpr int32_t kMaxPalette = 63;
constexpr int32_t kMaxColorDelay = 255;
constexpr int32_t kMaxRateWord = 0xFFFFFF;

// The enumerator's value is the array position of its histogram and table, so reordering the
// enumerators also changes the order in which tables are saved.
constexpr int32_t Index(LLaserPreviewCodecField field) noexcept {
    return static_cast<int32_t>(field);
}

constexpr LLaserPreviewCodecField FieldAt(int32_t index) noexcept {
    return static_cast<LLaserPreviewCodecField>(index);
}

bool WidthsValid(int32_t positionBits, int32_t colorBits, int32_t rateBits) noexcept {
    using Pars = LLaserPreviewCodecPars;
    return positionBits >= Pars::kMinPositionBits && positionBits <= Pars::kMaxPositionBits &&
           colorBits >= Pars::kMinColorBits && colorBits <= Pars::kMaxColorBits &&
           rateBits >= Pars::kMinRateBits && rateBits <= Pars::kMaxRateBits;
}

} // namespace

LLaserPreviewCodecPars::LLaserPreviewCodecPars() noexcept {
    SetQuality(kDefaultQuality);
}

void LLaserPreviewCodecPars::SetQuality(int32_t quality) noexcept {
    for (const QualityWidths& row : kQualityTable) {
        if (quality <= row.upTo) {
            SetWidths(row.positionBits, row.colorBits, row.rateBits);
            return;
        }
    }
}

void LLaserPreviewCodecPars::CopyWidths(const LLaserPreviewCodecPars& other) noexcept {
    // No range check is needed: the other set got its widths from the quality table or from Load,
    // which checks them.
    SetWidths(other.m_positionBits, other.m_colorBits, other.m_rateBits);
}

void LLaserPreviewCodecPars::SetWidths(int32_t positionBits, int32_t colorBits,
                                       int32_t rateBits) noexcept {
    m_positionBits = positionBits;
    m_colorBits = colorBits;
    m_rateBits = rateBits;
    // With 10 position bits the divisor is 1 << 6 = 64, and the limits below become -512 and 511,
    // because integer division drops the fraction of 32767 / 64. With 12 rate bits the rate
    // divisor is 1 << 12 = 4096.
    m_positionDivisor = 1 << (16 - positionBits);
    m_rateDivisor = 1 << (24 - rateBits);
    m_residualMin = -32768 / m_positionDivisor;
    m_residualMax = 32767 / m_positionDivisor;
}

void LLaserPreviewCodecPars::GetFieldRange(LLaserPreviewCodecField field, int32_t& r_minimum,
                                           int32_t& r_maximum) const noexcept {
    r_minimum = 0;
    switch (field) {
    case LLaserPreviewCodecField::Flags:
    case LLaserPreviewCodecField::SoftBlankRates:
    case LLaserPreviewCodecField::Selector:
    case LLaserPreviewCodecField::DataValue:
    case LLaserPreviewCodecField::Duration:
        r_maximum = kMax16;
        return;
    case LLaserPreviewCodecField::Count:
        r_maximum = kMaxCount;
        return;
    case LLaserPreviewCodecField::Palette:
        r_maximum = kMaxPalette;
        return;
    case LLaserPreviewCodecField::Color:
        // Three components packed side by side: 4 bits each give 4095 as the largest symbol, 8
        // bits each give 16777215.
        r_maximum = static_cast<int32_t>((1U << (3 * m_colorBits)) - 1);
        return;
    case LLaserPreviewCodecField::Residual:
        // A residual is the difference of two reduced positions, so its range is about twice
        // theirs: limits of -512 and 511 give -1023 to 1023.
        r_minimum = m_residualMin - m_residualMax;
        r_maximum = m_residualMax - m_residualMin;
        return;
    case LLaserPreviewCodecField::RateCode:
        r_maximum = kMaxRateWord / m_rateDivisor;
        return;
    case LLaserPreviewCodecField::ColorDelay:
        r_maximum = kMaxColorDelay;
        return;
    }
    r_maximum = 0;
}

// Shifting each component right by s keeps its top c bits. With 4 colour bits, 0xFF8040 becomes
// 0xF84.
uint32_t LLaserPreviewCodecPars::ReduceColor(uint32_t color) const noexcept {
    const int32_t c = m_colorBits;
    const int32_t s = 8 - c;
    const uint32_t mask = (1U << c) - 1;
    return ((color >> (16 + s)) & mask) << (2 * c) | ((color >> (8 + s)) & mask) << c |
           ((color >> s) & mask);
}

// Puts each component back at the top of its byte, so what ReduceColor dropped stays lost: with 4
// colour bits, 0xF84 becomes 0xF08040, not 0xFF8040.
uint32_t LLaserPreviewCodecPars::ExpandColor(uint32_t reduced) const noexcept {
    const int32_t c = m_colorBits;
    const int32_t s = 8 - c;
    const uint32_t mask = (1U << c) - 1;
    return ((reduced >> (2 * c)) & mask) << (16 + s) | ((reduced >> c) & mask) << (8 + s) |
           (reduced & mask) << s;
}

LSymbolHistogram& LLaserPreviewCodecPars::GetHistogram(LLaserPreviewCodecField field) noexcept {
    return m_histograms[Index(field)];
}

const LSymbolHistogram&
LLaserPreviewCodecPars::GetHistogram(LLaserPreviewCodecField field) const noexcept {
    return m_histograms[Index(field)];
}

LHuffTable& LLaserPreviewCodecPars::GetTable(LLaserPreviewCodecField field) noexcept {
    return m_tables[Index(field)];
}

const LHuffTable& LLaserPreviewCodecPars::GetTable(LLaserPreviewCodecField field) const noexcept {
    return m_tables[Index(field)];
}

// The ranges are taken from the widths as they are now, so the quality must be set before this
// call; a later width change would leave the histograms with the old ranges.
bool LLaserPreviewCodecPars::InitHistograms() noexcept {
    for (int32_t i = 0; i < kFieldCount; ++i) {
        int32_t minimum = 0;
        int32_t maximum = 0;
        GetFieldRange(FieldAt(i), minimum, maximum);
        if (!m_histograms[i].Init(minimum, maximum)) {
            // Releases the histograms made before the failing one, so no partly prepared set
            // remains.
            ClearHistograms();
            return false;
        }
    }
    return true;
}

void LLaserPreviewCodecPars::ClearHistograms() noexcept {
    for (LSymbolHistogram& histogram : m_histograms) {
        histogram.Clear();
    }
}

void LLaserPreviewCodecPars::Reset() noexcept {
    ClearHistograms();
    for (LHuffTable& table : m_tables) {
        table.Reset();
    }
    SetQuality(kDefaultQuality);
}

bool LLaserPreviewCodecPars::BuildTables() noexcept {
    for (int32_t i = 0; i < kFieldCount; ++i) {
        if (!m_tables[i].Build(m_histograms[i]) || !m_tables[i].PrepareEncode()) {
            // Tables built before the failure go too, and the widths return to those of quality
            // 100, so a caller that wants another quality must set it again.
            Reset();
            return false;
        }
    }
    ClearHistograms();
    return true;
}

bool LLaserPreviewCodecPars::HasTables() const noexcept {
    // One table can speak for all eleven, because BuildTables and Load either finish every table
    // or reset them all.
    return GetTable(LLaserPreviewCodecField::Flags).HasNodes();
}

void LLaserPreviewCodecPars::EncodeImage(const LLaserPreviewImage& image,
                                         LBitLArchive& bits) noexcept {
    static_cast<void>(image.EncodeCoded(*this, &bits));
}

bool LLaserPreviewCodecPars::Save(LArchiveBase& archive) const noexcept {
    const bool hasTables = HasTables();
    archive.WriteBool(hasTables);
    if (hasTables) {
        archive.WriteVersion(kVersion, kVersion);
        archive.WriteCount(m_positionBits);
        archive.WriteCount(m_colorBits);
        archive.WriteCount(m_rateBits);
        archive.WriteCount(kSavedExtraCount);
        // The bit archive fills up its last byte as it ends.
        LBitLArchive bits(&archive);
        for (const LHuffTable& table : m_tables) {
            static_cast<void>(table.Save(bits));
        }
    }
    // The bit archive went out of scope with the block above, so its last byte is already written
    // and an error from it counts here.
    return !archive.HasError();
}

bool LLaserPreviewCodecPars::Load(LArchiveBase& archive) noexcept {
    // Starting from the reset state means that a stored false flag loads successfully as a set
    // without tables at quality 100.
    Reset();
    const bool hasTables = archive.ReadBool();
    if (archive.HasError()) {
        return false;
    }
    if (hasTables && !LoadTables(archive)) {
        // LoadTables may stop after it has set the widths and filled some tables, so the leftovers
        // are cleared here.
        Reset();
        return false;
    }
    return true;
}

bool LLaserPreviewCodecPars::LoadTables(LArchiveBase& archive) noexcept {
    if (!archive.ReadSubVersion(kVersion, kVersion) || archive.HasError()) {
        return false;
    }
    const int32_t positionBits = archive.ReadCount();
    const int32_t colorBits = archive.ReadCount();
    const int32_t rateBits = archive.ReadCount();
    // The value is unused, but it must be read so that the bit archive starts at the first table.
    static_cast<void>(archive.ReadCount());
    if (archive.HasError()) {
        return false;
    }
    // Widths beyond these would shift by undefined amounts and let fields grow into their
    // neighbours' bits.
    if (!WidthsValid(positionBits, colorBits, rateBits)) {
        archive.SetError("Invalid format!");
        return false;
    }
    // Must precede the table loop, because GetFieldRange answers for the current widths. With 4
    // colour bits, a colour table reaching symbol 4096 is refused, while with 5 bits it would
    // pass.
    SetWidths(positionBits, colorBits, rateBits);

    // A table may cover less than its field, never more: a decoded symbol must fit its bits.
    LBitLArchive bits(&archive);
    for (int32_t i = 0; i < kFieldCount; ++i) {
        LHuffTable& table = m_tables[i];
        if (!table.Load(bits)) {
            return false;
        }
        int32_t minimum = 0;
        int32_t maximum = 0;
        GetFieldRange(FieldAt(i), minimum, maximum);
        if (table.GetMinSymbol() < minimum || table.GetMaxSymbol() > maximum) {
            bits.SetError("Invalid format!");
            return false;
        }
    }
    return true;
}
