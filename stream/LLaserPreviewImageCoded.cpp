// The image codec: an image's commands as groups of Huffman-coded symbols
// (LLaserPreviewImage::EncodeCoded) and back (LLaserPreviewImage::DecodeCoded).
//
// A group is a flags symbol, saying which fields follow, and the fields in table order (see
// LLaserPreviewCodecPars.h). Encoder and decoder keep the same shared state: blank, colour,
// quantised x and y with their predictors, soft-blank rates, selector, rate code, colour delay
// and duration. A field is coded only when its value differs from the shared state, and then
// becomes it.
//
// Positions: per axis the predictor keeps the previous quantised value p and the previous step
// d; a changed value v is coded as v - clamp(p + d), then d = v - p and p = v.
//
// The encoder also keeps the beam as the decoded image will draw it (the position of the last
// point the decoder writes, the colour and blank of the last coloured command it writes). A data
// entry moves the shared position and colour but draws nothing, so a command that draws at the
// entry's position or with its colour would find nothing changed and decode as a hold at the
// old place or in the old colour. So a command that draws points away from that beam codes x
// even when the shared state has it (step 0), and one that draws in another colour or blank
// than that beam codes its colour or blank even when the shared state has it. Files coded
// before stay valid: the decoder takes both as any other field.

#include "stream/LBitArchive.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewImageInternal.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

using Field = LLaserPreviewCodecField;
using Pars = LLaserPreviewCodecPars;
using laser_image::kAttrBlank;
using laser_image::kAttrPaletteMask;
using laser_image::kWordMask;
using laser_image::Op;

// The fields after the flags, in the order they are coded, each with the flag that announces it
// and the table that codes it. Slot index = position in a group's value array.
struct FieldSlot {
    uint32_t flag;
    Field table;
};
constexpr FieldSlot kSlots[] = {
    {Pars::kFlagCount, Field::Count},
    {Pars::kFlagPalette, Field::Palette},
    {Pars::kFlagColor, Field::Color},
    {Pars::kFlagX, Field::Residual},
    {Pars::kFlagY, Field::Residual},
    {Pars::kFlagSoftBlankRates, Field::SoftBlankRates},
    {Pars::kFlagSelector, Field::Selector},
    {Pars::kFlagRateCode, Field::RateCode},
    {Pars::kFlagColorDelay, Field::ColorDelay},
    {Pars::kFlagDataEntry, Field::DataValue},
    {Pars::kFlagDuration, Field::Duration},
};
constexpr int32_t kSlotCount = static_cast<int32_t>(std::size(kSlots));

// The slots by name, in the order of kSlots.
enum Slot : int32_t {
    kSlotPoints,
    kSlotPalette,
    kSlotColor,
    kSlotX,
    kSlotY,
    kSlotSoftBlankRates,
    kSlotSelector,
    kSlotRateCode,
    kSlotColorDelay,
    kSlotDataValue,
    kSlotDuration,
};
static_assert(kSlots[kSlotPoints].flag == Pars::kFlagCount && kSlots[kSlotX].flag == Pars::kFlagX &&
              kSlots[kSlotY].flag == Pars::kFlagY &&
              kSlots[kSlotDuration].flag == Pars::kFlagDuration && kSlotDuration + 1 == kSlotCount);

// The flags that make the decoder write a coloured command (ColorHold, ColorPoint).
constexpr uint32_t kColoredFlags = Pars::kFlagBlankChange | Pars::kFlagPalette | Pars::kFlagColor;
// The flags that make the decoder write a ScanSetup.
constexpr uint32_t kSetupFlags =
    Pars::kFlagSoftBlankRates | Pars::kFlagRateCode | Pars::kFlagColorDelay;

// The start values of the shared state.
constexpr uint32_t kStartSoftBlankRates = 0xFFFF;
constexpr uint32_t kStartRateWord = 0xF0000; // 30,000 points per second
constexpr uint32_t kMaxDuration = 0xFFFF;

// Word fields.
constexpr uint32_t kMask8 = 0xFF;
constexpr uint32_t kMask16 = 0xFFFF;

// One command as symbols: the flags and the values of the flagged slots.
struct Group {
    uint32_t flags = 0;
    int32_t values[kSlotCount] = {};

    void Set(Slot slot, int32_t value) noexcept {
        flags |= kSlots[slot].flag;
        values[slot] = value;
    }
};

// The predictor of one axis, the same on both sides.
class AxisPredictor {
public:
    // The value p + d, clamped to the residual range.
    [[nodiscard]] int32_t Predicted(const Pars& pars) const noexcept {
        return static_cast<int32_t>(std::clamp<int64_t>(
            int64_t{m_previous} + m_step, pars.GetResidualMin(), pars.GetResidualMax()));
    }

    // The residual of `value` (which lies in the residual range); value becomes the previous one.
    [[nodiscard]] int32_t Encode(int32_t value, const Pars& pars) noexcept {
        const int32_t residual = value - Predicted(pars);
        Take(value);
        return residual;
    }

    // The value of `residual`, clamped to the residual range so that no file gives a position
    // beyond 16 bits; it becomes the previous one.
    [[nodiscard]] int32_t Decode(int32_t residual, const Pars& pars) noexcept {
        const auto value = static_cast<int32_t>(std::clamp<int64_t>(
            int64_t{Predicted(pars)} + residual, pars.GetResidualMin(), pars.GetResidualMax()));
        Take(value);
        return value;
    }

    [[nodiscard]] int32_t Value() const noexcept { return m_previous; }

private:
    void Take(int32_t value) noexcept {
        m_step = value - m_previous;
        m_previous = value;
    }

    int32_t m_previous = 0;
    int32_t m_step = 0;
};

// The encoder's state from command to command, and the one function that turns a command into
// its group for both passes.
class CommandCoder {
public:
    explicit CommandCoder(const Pars& pars) noexcept
        : m_pars(pars),
          m_rateCode((kWordMask / static_cast<uint32_t>(pars.GetRateDivisor())) & kStartRateWord) {}

    // The group of the command at `w` (its words all within the image); flags 0 leaves no trace.
    [[nodiscard]] Group Code(const uint32_t* w, uint8_t opcode) noexcept {
        using laser_image::ByteAt;
        Group group;
        int32_t count = 0;
        bool draws = false;       // outputs points at the beam (a switch does not move it)
        bool carries = false;     // sets the colour and blank the beam draws with
        bool hasPosition = false; // sets the shared position
        bool hasEntryColor = false;
        uint32_t entryColor = 0;
        int32_t x = 0;
        int32_t y = 0;
        uint32_t rates = m_softBlankRates;
        uint32_t selector = m_selector;
        uint32_t rateCode = m_rateCode;
        uint32_t delay = m_colorDelay;
        uint32_t duration = m_duration;
        const auto rateDivisor = static_cast<uint32_t>(m_pars.GetRateDivisor());

        switch (static_cast<LLaserPreviewOpcode>(opcode)) {
        case LLaserPreviewOpcode::Hold:
            count = laser_image::HoldCount(w[0]);
            draws = count > 0;
            break;
        case LLaserPreviewOpcode::ColorHold:
            count = laser_image::HoldCount(w[0]);
            draws = count > 0;
            carries = true;
            m_drawBlank = (w[0] >> 22) & 1U;
            m_drawColor = m_pars.ReduceColor(w[1]);
            break;
        case LLaserPreviewOpcode::Point:
            count = 1;
            draws = true;
            hasPosition = true;
            x = Quantised(w[0]);
            y = Quantised(w[1]);
            break;
        case LLaserPreviewOpcode::ColorPoint:
            count = 1;
            draws = true;
            carries = true;
            hasPosition = true;
            x = Quantised(w[0]);
            y = Quantised(w[1]);
            m_drawBlank = (w[1] >> 6) & 1U;
            m_drawColor = m_pars.ReduceColor(w[2]);
            break;
        case LLaserPreviewOpcode::SoftBlankSwitch:
            count = 1;
            group.flags |= Pars::kFlagSwitch | (((w[0] >> 8) & 1U) != 0 ? Pars::kFlagSwitchOn : 0);
            break;
        case LLaserPreviewOpcode::ScanSetup:
        case LLaserPreviewOpcode::ScanSetupTimed:
            rates = (w[0] >> 8) & kMask16;
            rateCode = (w[1] & kWordMask) / rateDivisor;
            delay = ByteAt(w[2], 16);
            selector = w[2] & kMask16;
            break;
        case LLaserPreviewOpcode::SelectChannel:
            selector = (w[0] >> 8) & kMask16;
            break;
        case LLaserPreviewOpcode::DataEntry:
            group.Set(kSlotDataValue, static_cast<int32_t>((w[0] >> 8) & kMask16));
            hasPosition = true;
            x = Quantised(w[1]);
            y = Quantised(w[2]);
            hasEntryColor = true;
            entryColor = m_pars.ReduceColor(w[3]);
            duration = std::min(w[4] & kWordMask, kMaxDuration);
            break;
        case LLaserPreviewOpcode::Time:
            break;
        }
        if (count != 0) {
            group.Set(kSlotPoints, count);
        }
        CodeAttributes(group, draws, carries, hasEntryColor, entryColor);
        CodePosition(group, draws, hasPosition, x, y);
        CodeSetup(group, rates, selector, rateCode, delay);
        if (duration != m_duration) {
            m_duration = duration;
            group.Set(kSlotDuration, static_cast<int32_t>(duration));
        }
        return group;
    }

private:
    // A signed 16-bit field (bits 8-23) divided by the position divisor, truncating toward 0.
    [[nodiscard]] int32_t Quantised(uint32_t word) const noexcept {
        return laser_image::Signed16(word) / m_pars.GetPositionDivisor();
    }

    // Blank and colour. A command that carries them codes what differs from the shared state; a
    // data entry's colour likewise. A command that draws codes what differs from the decoded
    // beam, and then, since the decoder draws with the shared blank and colour, both must equal
    // what it draws with.
    void CodeAttributes(Group& group, bool draws, bool carries, bool hasEntryColor,
                        uint32_t entryColor) noexcept {
        bool blank = carries && m_drawBlank != m_blank;
        bool color = carries && m_drawColor != m_color;
        if (draws) {
            blank = blank || m_drawBlank != m_beamBlank;
            color = color || m_drawColor != m_beamColor;
            if (blank || color) {
                blank = blank || m_drawBlank != m_blank;
                color = color || m_drawColor != m_color;
                m_beamBlank = m_drawBlank;
                m_beamColor = m_drawColor;
            }
        }
        if (blank) {
            m_blank = m_drawBlank;
            group.flags |= Pars::kFlagBlankChange | (m_blank != 0 ? Pars::kFlagBlank : 0);
        }
        if (color) {
            m_color = m_drawColor;
            group.Set(kSlotColor, static_cast<int32_t>(m_color));
        } else if (hasEntryColor && entryColor != m_color) {
            m_color = entryColor;
            group.Set(kSlotColor, static_cast<int32_t>(m_color));
        }
    }

    // x and y where they differ from the shared state; a drawing command away from the decoded
    // beam whose axes both equal the shared state codes x unchanged (step 0).
    void CodePosition(Group& group, bool draws, bool hasPosition, int32_t x, int32_t y) noexcept {
        if (!hasPosition) {
            return;
        }
        bool codeX = x != m_x.Value();
        const bool codeY = y != m_y.Value();
        if (draws && !codeX && !codeY && (x != m_beamX || y != m_beamY)) {
            codeX = true;
        }
        if (codeX) {
            group.Set(kSlotX, m_x.Encode(x, m_pars));
        }
        if (codeY) {
            group.Set(kSlotY, m_y.Encode(y, m_pars));
        }
        if (draws && (codeX || codeY)) {
            m_beamX = x;
            m_beamY = y;
        }
    }

    void CodeSetup(Group& group, uint32_t rates, uint32_t selector, uint32_t rateCode,
                   uint32_t delay) noexcept {
        if (rates != m_softBlankRates) {
            m_softBlankRates = rates;
            group.Set(kSlotSoftBlankRates, static_cast<int32_t>(rates));
        }
        if (selector != m_selector) {
            m_selector = selector;
            group.Set(kSlotSelector, static_cast<int32_t>(selector));
        }
        if (rateCode != m_rateCode) {
            m_rateCode = rateCode;
            group.Set(kSlotRateCode, static_cast<int32_t>(rateCode));
        }
        if (delay != m_colorDelay) {
            m_colorDelay = delay;
            group.Set(kSlotColorDelay, static_cast<int32_t>(delay));
        }
    }

    const Pars& m_pars;

    // The shared state.
    uint32_t m_blank = 1;
    uint32_t m_color = 0;
    AxisPredictor m_x;
    AxisPredictor m_y;
    uint32_t m_softBlankRates = kStartSoftBlankRates;
    uint32_t m_selector = 0;
    uint32_t m_rateCode;
    uint32_t m_colorDelay = 0;
    uint32_t m_duration = 0;

    // The blank and colour the image draws with (from its last ColorHold or ColorPoint).
    uint32_t m_drawBlank = 1;
    uint32_t m_drawColor = 0;

    // The beam of the decoded image: where its last point is, and the blank and colour of its
    // last coloured command.
    int32_t m_beamX = 0;
    int32_t m_beamY = 0;
    uint32_t m_beamBlank = 1;
    uint32_t m_beamColor = 0;
};

// Where the groups go: into the histograms (counting pass) or through the tables into the
// archive (coding pass).
class GroupSink {
public:
    GroupSink(Pars& pars, LBitArchive* archive) noexcept : m_pars(pars), m_archive(archive) {}

    // False once a symbol could not be counted or the archive holds an error.
    [[nodiscard]] bool IsGood() const noexcept { return m_good; }

    void Put(const Group& group) noexcept {
        Symbol(Field::Flags, static_cast<int32_t>(group.flags));
        for (int32_t slot = 0; slot < kSlotCount && m_good; ++slot) {
            if ((group.flags & kSlots[slot].flag) != 0) {
                Symbol(kSlots[slot].table, group.values[slot]);
            }
        }
    }

    // The flags symbol 0 that ends an image.
    void PutEnd() noexcept { Symbol(Field::Flags, 0); }

private:
    void Symbol(Field field, int32_t symbol) noexcept {
        if (!m_good) {
            return;
        }
        if (m_archive == nullptr) {
            m_good = m_pars.GetHistogram(field).Add(symbol, 1);
        } else {
            m_good = m_pars.GetTable(field).Encode(symbol, *m_archive);
        }
    }

    Pars& m_pars;
    LBitArchive* m_archive;
    bool m_good = true;
};

// The decoder's shared state, and the words it writes.
class GroupWriter {
public:
    GroupWriter(const Pars& pars, LLaserPreviewImage& image) noexcept
        : m_pars(pars), m_words(image.words) {}

    [[nodiscard]] int32_t Count() const noexcept { return m_count; }

    // Takes the fields of `group` into the state.
    void Take(const Group& group) noexcept {
        const uint32_t flags = group.flags;
        if ((flags & Pars::kFlagBlankChange) != 0) {
            m_blank = (flags & Pars::kFlagBlank) != 0;
        }
        if ((flags & Pars::kFlagPalette) != 0) {
            m_palette = static_cast<uint32_t>(group.values[kSlotPalette]) & kAttrPaletteMask;
        }
        if ((flags & Pars::kFlagColor) != 0) {
            m_color = m_pars.ExpandColor(static_cast<uint32_t>(group.values[kSlotColor]));
        }
        if ((flags & Pars::kFlagX) != 0) {
            m_x = m_xAxis.Decode(group.values[kSlotX], m_pars) * m_pars.GetPositionDivisor();
        }
        if ((flags & Pars::kFlagY) != 0) {
            m_y = m_yAxis.Decode(group.values[kSlotY], m_pars) * m_pars.GetPositionDivisor();
        }
        if ((flags & Pars::kFlagSoftBlankRates) != 0) {
            m_softBlankRates = static_cast<uint32_t>(group.values[kSlotSoftBlankRates]) & kMask16;
        }
        if ((flags & Pars::kFlagSelector) != 0) {
            m_selector = static_cast<uint32_t>(group.values[kSlotSelector]) & kMask16;
        }
        if ((flags & Pars::kFlagRateCode) != 0) {
            m_rateWord = (static_cast<uint32_t>(group.values[kSlotRateCode]) *
                          static_cast<uint32_t>(m_pars.GetRateDivisor())) &
                         kWordMask;
        }
        if ((flags & Pars::kFlagColorDelay) != 0) {
            m_colorDelay = static_cast<uint32_t>(group.values[kSlotColorDelay]) & kMask8;
        }
        if ((flags & Pars::kFlagDuration) != 0) {
            m_duration = static_cast<uint32_t>(group.values[kSlotDuration]) & kMask16;
        }
    }

    void WriteTime() noexcept {
        Put(Op(LLaserPreviewOpcode::Time));
        Put(0);
        Put(0);
    }

    // The words of a group whose fields are taken: at most 13.
    void Write(const Group& group) noexcept {
        const uint32_t flags = group.flags;
        int32_t count = (flags & Pars::kFlagCount) != 0 ? group.values[kSlotPoints] : 0;
        if (count > 0 && (flags & Pars::kFlagSwitch) != 0) {
            Put((flags & Pars::kFlagSwitchOn) != 0
                    ? 0x100 | Op(LLaserPreviewOpcode::SoftBlankSwitch)
                    : Op(LLaserPreviewOpcode::SoftBlankSwitch));
            --count;
        }
        if (count > 0) {
            const bool colored = (flags & kColoredFlags) != 0;
            const uint32_t attr = (m_blank ? kAttrBlank : 0) | m_palette;
            if ((flags & (Pars::kFlagX | Pars::kFlagY)) != 0) {
                if (colored) {
                    Put(Field16(m_x) | Op(LLaserPreviewOpcode::ColorPoint));
                    Put(Field16(m_y) | attr);
                    Put(m_color);
                } else {
                    Put(Field16(m_x) | Op(LLaserPreviewOpcode::Point));
                    Put(Field16(m_y));
                }
                if (--count > 0) {
                    Put(HoldWord(count));
                }
            } else if (colored) {
                Put(attr << 16 | HoldWord(count) | Op(LLaserPreviewOpcode::ColorHold));
                Put(m_color);
            } else {
                Put(HoldWord(count));
            }
        }
        if ((flags & kSetupFlags) != 0) {
            Put(m_softBlankRates << 8 | Op(LLaserPreviewOpcode::ScanSetup));
            Put(m_rateWord);
            Put(m_colorDelay << 16 | m_selector);
        } else if ((flags & Pars::kFlagSelector) != 0) {
            Put(m_selector << 8 | Op(LLaserPreviewOpcode::SelectChannel));
        }
        if ((flags & Pars::kFlagDataEntry) != 0) {
            Put(Field16(group.values[kSlotDataValue]) | Op(LLaserPreviewOpcode::DataEntry));
            Put(Field16(m_x));
            Put(Field16(m_y));
            Put(m_color);
            Put(m_duration);
        }
    }

private:
    // A 16-bit value (a signed position, a data value) as the field in bits 8-23.
    [[nodiscard]] static uint32_t Field16(int32_t value) noexcept {
        return (static_cast<uint32_t>(value) & kMask16) << 8;
    }

    // A point count in bits 8-15.
    [[nodiscard]] static uint32_t HoldWord(int32_t count) noexcept {
        return (static_cast<uint32_t>(count) & kMask8) << 8;
    }

    void Put(uint32_t word) noexcept { m_words[m_count++] = word & kWordMask; }

    const Pars& m_pars;
    uint32_t* m_words;
    int32_t m_count = 0;

    uint32_t m_palette = 0;
    bool m_blank = true;
    uint32_t m_color = 0;
    AxisPredictor m_xAxis;
    AxisPredictor m_yAxis;
    int32_t m_x = 0;
    int32_t m_y = 0;
    uint32_t m_softBlankRates = kStartSoftBlankRates;
    uint32_t m_selector = 0;
    uint32_t m_rateWord = kStartRateWord;
    uint32_t m_colorDelay = 0;
    uint32_t m_duration = 0;
};

} // namespace

bool LLaserPreviewImage::EncodeCoded(LLaserPreviewCodecPars& pars,
                                     LBitArchive* archive) const noexcept {
    CommandCoder coder(pars);
    GroupSink sink(pars, archive);
    for (LLaserPreviewImageItor it(*this); it.IsValid() && sink.IsGood(); it.Next()) {
        const Group group = coder.Code(it.Words(), it.Opcode());
        if (group.flags != 0) {
            sink.Put(group);
        }
    }
    sink.PutEnd();
    return sink.IsGood();
}

bool LLaserPreviewImage::DecodeCoded(const LLaserPreviewCodecPars& pars,
                                     LBitArchive& archive) noexcept {
    const LHuffTable& flagsTable = pars.GetTable(Field::Flags);
    GroupWriter writer(pars, *this);
    for (int32_t groups = 0; writer.Count() + kEncoderReserve <= kMaxWords; ++groups) {
        int32_t flags = 0;
        if (!flagsTable.Decode(flags, archive) || flags == 0) {
            break;
        }
        // An image of whole commands codes at most one group per word; groups beyond that come
        // from a hostile file whose codes may take no bits at all.
        if (groups == kMaxWords) {
            archive.SetError("Invalid format!");
            break;
        }
        Group group;
        group.flags = static_cast<uint32_t>(flags);
        for (int32_t slot = 0; slot < kSlotCount; ++slot) {
            if ((group.flags & kSlots[slot].flag) != 0) {
                static_cast<void>(
                    pars.GetTable(kSlots[slot].table).Decode(group.values[slot], archive));
            }
        }
        // A group whose fields did not arrive whole is not written.
        if (archive.HasError()) {
            break;
        }
        if (groups == 0) {
            writer.WriteTime();
        }
        writer.Take(group);
        writer.Write(group);
    }
    wordCount = writer.Count();
    return !archive.HasError();
}
