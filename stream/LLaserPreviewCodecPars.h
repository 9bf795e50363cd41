#pragma once

// The image codec's parameter set: the precision that a quality chooses for positions, colours
// and scan rates, and one symbol histogram and one Huffman table per coded field. A stream file
// that holds coded images carries the set in its index; LLaserPreviewImage::EncodeCoded and
// DecodeCoded code the images with it.
//
// Coding the images of a file runs in two passes:
//
//   SetQuality or CopyWidths     the three widths, and the divisors and residual range they give
//   InitHistograms               eleven histograms over the fields' ranges
//   EncodeCoded (no archive)     every image counted
//   BuildTables                  the tables built and prepared; the histograms released
//   Save                         the set into the stream's index
//   EncodeCoded (archive)        every image written
//
// At 8 colour bits the colour histogram holds 2^24 counts (64 MiB), so the histograms live only
// from InitHistograms to BuildTables.
//
// Reading: Load, then DecodeCoded for every image.
//
// The set is the coder a recording stream writes coded images with
// (LLaserPreviewImageCoderInterface): LLaserPreviewStream::SetImageCoder with a set that holds
// tables makes the stream write kind-6 records and the codec tag.
//
// Quality to widths (quality 100 after construction and Reset):
//
//   quality      position bits   colour bits   rate bits
//   <= 60              8              4            12
//   61 .. 70           9              4            12
//   71 .. 80          10              5            16
//   81 .. 90          12              6            16
//   above 90          16              8            16
//
// Derived: position divisor = 2^(16 - position bits), rate divisor = 2^(24 - rate bits),
// residual minimum = -32,768 / position divisor, residual maximum = 32,767 / position divisor.
//
// Fields, in the order of their tables and of their symbols after a flags symbol (x and y share
// the residual table; "c" is the colour bits):
//
//   table  field                                    range                           flag
//   0      flags                                    0 .. 0xFFFF                     -
//   1      point count                              0 .. 255                        0x0001
//   2      palette index                            0 .. 63                         0x0008
//   3      colour, c bits per component             0 .. 2^(3c) - 1                 0x0010
//   4      position residual, x then y              residual min - max .. max - min 0x0020, 0x0040
//   5      soft-blank rates (up << 8 | down)        0 .. 0xFFFF                     0x0200
//   6      channel selector (group << 8 | channel)  0 .. 0xFFFF                     0x0400
//   7      scan-rate code (rate word / divisor)     0 .. 0xFFFFFF / rate divisor    0x0800
//   8      colour delay                             0 .. 255                        0x1000
//   9      data-entry value                         0 .. 0xFFFF                     0x2000
//   10     data-entry duration (48 us, <= 0xFFFF)   0 .. 0xFFFF                     0x4000
//
// Flags without a field: 0x0002 the blank changes, 0x0004 its new state (set = blanked); 0x0080
// the command is a soft-blank switch, 0x0100 its state (set = on). A flags symbol of 0 ends an
// image.
//
// Saved form (on an LArchiveBase):
//
//   bool                      table 0 holds nodes; nothing follows when false (the byte 00)
//   version pair (0, 0)       read as the nested pair
//   four counts               position bits, colour bits, rate bits, 1 (read and ignored)
//   eleven tables             in table order through one bit archive (LHuffTable's form), the
//                             last byte filled up with zero bits
//
// Invariants:
// - The widths lie in 8 .. 16, 4 .. 8 and 12 .. 16, and the derived values follow them.
// - A loaded table holds symbols within its field's range only (checked by Load), as a built
//   one does at the widths it was built with. Widths changed after BuildTables no longer match
//   the tables; the decoder still keeps every field within its bits (it clamps positions and
//   masks fields), so no set makes a decoded field reach the bits of its neighbours.
// - The histograms are empty except between InitHistograms and BuildTables.
//
// A set belongs to one thread at a time; it is not copied (CopyWidths copies the precision).

#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewImageCoderInterface.h"
#include "stream/LSymbolHistogram.h"

#include <cstdint>

class LArchiveBase;

/// The coded fields, in the order of their tables.
enum class LLaserPreviewCodecField : int32_t {
    Flags,
    Count,
    Palette,
    Color,
    Residual,
    SoftBlankRates,
    Selector,
    RateCode,
    ColorDelay,
    DataValue,
    Duration,
};

class LLaserPreviewCodecPars : public LLaserPreviewImageCoderInterface {
public:
    /// The number of fields, histograms and tables.
    static constexpr int32_t kFieldCount = 11;

    /// The version of the saved form, and the oldest one this reader accepts.
    static constexpr int32_t kVersion = 0;

    /// The widths a set may have.
    static constexpr int32_t kMinPositionBits = 8;
    static constexpr int32_t kMaxPositionBits = 16;
    static constexpr int32_t kMinColorBits = 4;
    static constexpr int32_t kMaxColorBits = 8;
    static constexpr int32_t kMinRateBits = 12;
    static constexpr int32_t kMaxRateBits = 16;

    /// The bits of a flags symbol.
    static constexpr uint32_t kFlagCount = 0x0001;
    static constexpr uint32_t kFlagBlankChange = 0x0002;
    static constexpr uint32_t kFlagBlank = 0x0004;
    static constexpr uint32_t kFlagPalette = 0x0008;
    static constexpr uint32_t kFlagColor = 0x0010;
    static constexpr uint32_t kFlagX = 0x0020;
    static constexpr uint32_t kFlagY = 0x0040;
    static constexpr uint32_t kFlagSwitch = 0x0080;
    static constexpr uint32_t kFlagSwitchOn = 0x0100;
    static constexpr uint32_t kFlagSoftBlankRates = 0x0200;
    static constexpr uint32_t kFlagSelector = 0x0400;
    static constexpr uint32_t kFlagRateCode = 0x0800;
    static constexpr uint32_t kFlagColorDelay = 0x1000;
    static constexpr uint32_t kFlagDataEntry = 0x2000;
    static constexpr uint32_t kFlagDuration = 0x4000;

    /// Quality 100, no histograms, no tables.
    LLaserPreviewCodecPars() noexcept;
    ~LLaserPreviewCodecPars() override = default;

    LLaserPreviewCodecPars(const LLaserPreviewCodecPars&) = delete;
    LLaserPreviewCodecPars& operator=(const LLaserPreviewCodecPars&) = delete;

    /// The widths of `quality` (the table above; any value is taken), then the derived values.
    /// Histograms and tables stay as they are.
    void SetQuality(int32_t quality) noexcept;

    /// The widths of `other`, then the derived values. Histograms and tables stay as they are.
    void CopyWidths(const LLaserPreviewCodecPars& other) noexcept;

    /// Makes the eleven histograms, empty, over the fields' ranges at the current widths. False,
    /// with every histogram empty, when memory is short.
    [[nodiscard]] bool InitHistograms() noexcept;

    /// Empties the histograms (and releases their counts).
    void ClearHistograms() noexcept;

    /// Histograms emptied, tables reset, quality 100.
    void Reset() noexcept;

    /// Builds every table from its histogram and prepares it for encoding, in table order; then
    /// empties the histograms and returns true. False, with the whole set reset, when a
    /// histogram was never made (InitHistograms) or memory is short.
    [[nodiscard]] bool BuildTables() noexcept;

    /// True when table 0 holds nodes: the images can be coded (else a stream stores them raw).
    [[nodiscard]] bool HasTables() const noexcept override;

    /// Writes the saved form; true when the archive holds no error afterwards.
    bool Save(LArchiveBase& archive) const noexcept override;

    /// Writes `image` coded with the tables (LLaserPreviewImage::EncodeCoded with the archive);
    /// its error goes to the bit archive's record.
    void EncodeImage(const LLaserPreviewImage& image, LBitLArchive& bits) noexcept override;

    /// Replaces the set by one in the saved form. Widths outside their ranges and a table whose
    /// range exceeds its field's record "Invalid format!"; a newer or older form records the
    /// version texts, and a table that contradicts itself LHuffTable::Load's. On any error the
    /// set ends reset and the result is false; the archive holds the error.
    [[nodiscard]] bool Load(LArchiveBase& archive) noexcept;

    [[nodiscard]] int32_t GetPositionBits() const noexcept { return m_positionBits; }
    [[nodiscard]] int32_t GetColorBits() const noexcept { return m_colorBits; }
    [[nodiscard]] int32_t GetRateBits() const noexcept { return m_rateBits; }
    [[nodiscard]] int32_t GetPositionDivisor() const noexcept { return m_positionDivisor; }
    [[nodiscard]] int32_t GetRateDivisor() const noexcept { return m_rateDivisor; }
    [[nodiscard]] int32_t GetResidualMin() const noexcept { return m_residualMin; }
    [[nodiscard]] int32_t GetResidualMax() const noexcept { return m_residualMax; }

    /// The range of `field`'s symbols at the current widths.
    void GetFieldRange(LLaserPreviewCodecField field, int32_t& r_minimum,
                       int32_t& r_maximum) const noexcept;

    /// A colour word (red << 16 | green << 8 | blue; bits 24-31 ignored) reduced to the colour
    /// bits per component: the top bits of each, packed red, green, blue.
    [[nodiscard]] uint32_t ReduceColor(uint32_t color) const noexcept;

    /// A reduced colour expanded to a colour word, the low bits of each component 0; parts
    /// beyond the colour bits are dropped.
    [[nodiscard]] uint32_t ExpandColor(uint32_t reduced) const noexcept;

    /// The histogram and the table of a field, for the two coding passes.
    [[nodiscard]] LSymbolHistogram& GetHistogram(LLaserPreviewCodecField field) noexcept;
    [[nodiscard]] const LSymbolHistogram&
    GetHistogram(LLaserPreviewCodecField field) const noexcept;
    [[nodiscard]] LHuffTable& GetTable(LLaserPreviewCodecField field) noexcept;
    [[nodiscard]] const LHuffTable& GetTable(LLaserPreviewCodecField field) const noexcept;

private:
    // The widths (already checked), then the derived values.
    void SetWidths(int32_t positionBits, int32_t colorBits, int32_t rateBits) noexcept;

    // The widths and the tables of the saved form after the bool; false at the first error.
    [[nodiscard]] bool LoadTables(LArchiveBase& archive) noexcept;

    int32_t m_positionBits = 0;
    int32_t m_colorBits = 0;
    int32_t m_rateBits = 0;
    int32_t m_positionDivisor = 1;
    int32_t m_rateDivisor = 1;
    int32_t m_residualMin = 0;
    int32_t m_residualMax = 0;
    LSymbolHistogram m_histograms[kFieldCount];
    LHuffTable m_tables[kFieldCount];
};
