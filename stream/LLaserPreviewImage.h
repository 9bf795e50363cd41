#pragma once

// One laser frame as the command words a laser scanner consumes: moves, holds, colour and
// blanking, soft blanking, scan rate and colour delay, server group and channel, time stamps and
// data entries. It is the unit of the laser-preview stream (stored as raw words or coded), and
// the Super Preview encodes every converted picture into one and draws it through Simulate.
//
// Record (a fixed block, so that it lives on the stack or in a preallocated buffer):
//
//     header0 | header1 | wordCount | words[0] ... words[24575]
//
// Commands. A command is 1 to 16 words. The low byte of its first word is the opcode; the
// opcode's low four bits plus one are the command's length in words, so a reader skips a command
// it does not know whole. Every word carries 24 significant bits; bits 24-31 are 0 in what this
// system writes, and readers ignore them. Bit fields, high to low ("x" and friends are signed
// 16-bit values; "colour" is red << 16 | green << 8 | blue; "attr" is the attribute byte, bit 6
// blank and bits 0-5 the palette index; times are 48-bit counts of 48 microseconds):
//
//     opcode                  len  word 0 (23..16 | 15..8 | 7..0)   following words
//     0x00 Hold                1   0      | count   | 0x00          -
//     0x01 ColorHold           2   attr   | count   | 0x01          colour
//     0x11 Point               2   x (23..8)        | 0x11          y (23..8) | 0
//     0x12 ColorPoint          3   x (23..8)        | 0x12          y (23..8) | attr; colour
//     0x20 SoftBlankSwitch     1   0      | on (b8) | 0x20          -
//     0x22 ScanSetup           3   up     | down    | 0x22          rate (23..0);
//                                                                   delay | group | channel
//     0x24 ScanSetupTimed      5   up     | down    | 0x24          rate; delay | group | channel;
//                                                                   time 47..24; time 23..0
//     0x30 SelectChannel       1   group  | channel | 0x30          -
//     0x32 Time                3   0      | 0       | 0x32          time 47..24; time 23..0
//     0x44 DataEntry           5   value (23..8)    | 0x44          x (23..8); y (23..8); colour;
//                                                                   duration (23..0, x 48 us)
//
// Meaning, as every reader takes it:
// - Points: Hold and ColorHold output `count` points (1 to 255 as written here) at the beam's
//   position; Point, ColorPoint and SoftBlankSwitch output one point; the others none. ColorHold
//   and ColorPoint set blank, palette index and colour for the points that follow.
// - The scan rate field r means r / 2^23 x 256,000 points per second; readers clamp it to
//   1,000 .. 256,000. Before the first ScanSetup or ScanSetupTimed the rate is 30,000.
// - up and down are the soft-blank rates (0 = none); delay is the colour delay in points.
// - Server group and channel are 0 and 0 at the start; ScanSetup, ScanSetupTimed and
//   SelectChannel replace them.
// - A time is in units of 48 microseconds; readers multiply by 48.
//
// Invariants:
// - The words 0 .. wordCount - 1 are whole commands: the sum of their lengths is wordCount, and
//   wordCount is 0 .. kMaxWords. What this system writes keeps that. An image from outside (a raw
//   stream record) may not: every reader takes a word count outside 0 .. kMaxWords as clamped to
//   it and ends before a last command that runs past the word count.
// - The words from wordCount on are undefined; nothing reads them.
//
// No operation allocates memory. Only the image codec (EncodeCoded, DecodeCoded) reports errors,
// into its bit archive. A record has no lock.

#include <cstdint>

class LBitArchive;
class LPic;
class LLaserPreviewChannelTable;
class LLaserPreviewCodecPars;

/// The opcodes (low byte of a command's first word).
enum class LLaserPreviewOpcode : uint8_t {
    Hold = 0x00,
    ColorHold = 0x01,
    Point = 0x11,
    ColorPoint = 0x12,
    SoftBlankSwitch = 0x20,
    ScanSetup = 0x22,
    ScanSetupTimed = 0x24,
    SelectChannel = 0x30,
    Time = 0x32,
    DataEntry = 0x44,
};

/// The opcode byte of a command's first word (also one no enumerator names).
[[nodiscard]] constexpr uint8_t LaserPreviewOpcodeOf(uint32_t firstWord) noexcept {
    return static_cast<uint8_t>(firstWord & 0xFFU);
}

/// The length in words, 1 .. 16, of the command that starts with `firstWord`.
[[nodiscard]] constexpr int32_t LaserPreviewCommandLength(uint32_t firstWord) noexcept {
    return static_cast<int32_t>(firstWord & 0xFU) + 1;
}

/// What GetInfo reports of an image (and Simulate as well, with the mean speed).
struct LLaserPreviewImageInfo {
    /// Bit (group mod 32) for every server group selected.
    uint32_t serverGroupMask = 0;
    /// Bit (channel mod 32) for every channel selected.
    uint32_t channelMask = 0;
    /// Microseconds: the time of the first explicit time command.
    uint64_t firstTime = 0;
    /// Microseconds: the time reached at the end of the image.
    uint64_t endTime = 0;
    /// An explicit time command was met.
    bool hasTime = false;
    /// 1.0; Simulate stores its mean beam speed here.
    float meanSpeed = 1.0F;
};

/// One DataEntry command as ExtractDataEntries gives it, with the server group and channel in
/// force where it stands.
struct LLaserPreviewDataEntry {
    uint8_t serverGroup = 0;
    uint8_t channel = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    int16_t value = 0;
    int16_t x = 0;
    int16_t y = 0;
    /// Microseconds (the duration field x 48).
    int32_t duration = 0;
};

/// One time step of Simulate: where the beam is, whether it is dark, its colour after the colour
/// delay, its intensity at the start and end of the step and its speed. A sample is drawn as the
/// segment from the previous sample's position to its own.
struct LLaserPreviewSample {
    uint8_t serverGroup = 0;
    uint8_t channel = 0;
    /// Full scale plus or minus 32,767.
    int16_t x = 0;
    int16_t y = 0;
    /// 1 = beam off (after the colour delay).
    uint8_t blank = 1;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    /// Beam intensity at the start and at the end of the step, 0 .. 1 (soft blanking).
    float startIntensity = 0.0F;
    float endIntensity = 0.0F;
    /// The scanner model's speed (1.0 when positions are not simulated); always finite.
    float speed = 1.0F;
};

class LLaserPreviewImage {
public:
    /// The room of the record in words.
    static constexpr int32_t kMaxWords = 0x6000;

    /// Room the encoder keeps free before it adds a point: more than one point's commands.
    static constexpr int32_t kEncoderReserve = 16;

    /// The scan rates the encoder writes, points per second.
    static constexpr float kMinEncodedRate = 1000.0F;
    static constexpr float kMaxEncodedRate = 255900.0F;

    /// The scan rates readers take, points per second, and the rate before any setup.
    static constexpr double kMinScanRate = 1000.0;
    static constexpr double kMaxScanRate = 256000.0;
    static constexpr double kInitialScanRate = 30000.0;

    /// Full scale of a coordinate: plus or minus this for plus or minus 1.0.
    static constexpr int32_t kFullScale = 32767;

    /// Microseconds per unit of a time field.
    static constexpr int64_t kTimeUnitUs = 48;

    /// An empty image (word count 0, headers 0).
    LLaserPreviewImage() noexcept = default;

    /// Word count 0 and header 1 set to 0; the words are not touched.
    void Clear() noexcept;

    /// Replaces the contents with the encoding of `picture`: with no points, no command at all;
    /// otherwise Time, ScanSetup and then the points (reading each point's position, colour with
    /// palette index, blank flag and soft-blank marks), as long as kEncoderReserve words of room
    /// remain, so a long picture is cut at the end on a whole command. Arguments are clamped,
    /// never refused: the rate to kMinEncodedRate .. kMaxEncodedRate (NaN gives the minimum),
    /// the colour delay to 0 .. 255, server group and channel to their low 8 bits; a time at or
    /// below 0 is written as 0, and a NaN soft-blank value or coordinate as 0.
    void EncodePicture(const LPic& picture, int64_t time, float scanRate, int32_t colorDelay,
                       float softBlankUp, float softBlankDown, int32_t serverGroup,
                       int32_t channel) noexcept;

    /// Fills `r_info` with the masks of the server groups and channels selected, the first and
    /// end time and whether a time command was met; meanSpeed is 1.0. An empty image gives the
    /// cleared record. Without a time command the end time is the duration of the points at the
    /// last scan rate.
    void GetInfo(LLaserPreviewImageInfo& r_info) const noexcept;

    /// Stores the image's DataEntry commands, in order and with the server group and channel in
    /// force, into `r_entries` until `capacity` entries are filled. Returns the number stored: 0
    /// for a null array, a capacity of 0 or less, or an empty image.
    [[nodiscard]] int32_t ExtractDataEntries(LLaserPreviewDataEntry* r_entries,
                                             int32_t capacity) const noexcept;

    /// True when both images hold the same commands, times apart: the word counts equal and,
    /// command by command, the words equal (bits 0-23), except the times of ScanSetupTimed and
    /// the whole of a Time command after its opcode. Two empty images are equal.
    [[nodiscard]] bool EqualsIgnoringTime(const LLaserPreviewImage& other) const noexcept;

    /// Plays the image as a laser projector would run it and writes one sample per time step
    /// into `r_samples` (at most `capacity`); returns the number written (0 for a null array, a
    /// capacity of 0 or less, or an empty image).
    ///
    /// - `r_info` (optional) gets what GetInfo gives, plus the mean speed of the samples.
    /// - With `simulateScanner` each point takes `oversampling` steps (taken as at least 1) and
    ///   the beam follows a damped spring pulled to each commanded point; with it off every point
    ///   is one step and `simulatePosition` is off.
    /// - With `simulatePosition` the samples carry the spring's position, and the colour runs
    ///   through a delay line of (the image's colour delay x `colorDelayFactor` x oversampling)
    ///   steps; without it positions step evenly towards each commanded point, the colour is
    ///   not delayed, and each speed value lands (`colorDelayFactor` x 2 x oversampling) samples
    ///   back instead.
    /// - The point rate is the image's scan rate x `frequencyFactor`, scaled by 30 / the
    ///   reference frame rate of the channel's record in `channelTable` (optional) when that
    ///   rate is above 0, and taken as at least 1 point a second.
    /// - `springFactor` and `dampingFactor` scale the spring's constants; a diverging model
    ///   gives clamped positions and finite speeds, never NaN.
    /// - `r_rateByte` (optional) gets the final scan rate in thousands of points per second,
    ///   1 .. 255 (30 for an empty image).
    [[nodiscard]] int32_t
    Simulate(LLaserPreviewSample* r_samples, int32_t capacity, LLaserPreviewImageInfo* r_info,
             bool simulateScanner, bool simulatePosition, float frequencyFactor,
             float colorDelayFactor, float springFactor, float dampingFactor, int32_t oversampling,
             const LLaserPreviewChannelTable* channelTable, uint8_t* r_rateByte) const noexcept;

    /// Codes the image with the codec set `pars` (LLaserPreviewCodecPars.h): each command
    /// becomes a group of symbols (a flags symbol, then the fields that changed), and a flags
    /// symbol 0 ends the image. Without an archive (the counting pass) the symbols are added to
    /// the set's histograms; false when one cannot be counted (the histograms were not made).
    /// With an archive (the coding pass) they are written with the set's tables; the first
    /// error (a symbol without a code: "Encoding Error (3481)") stops the coding, stays in the
    /// archive's error record, and gives false. Times, palette indexes, unknown opcodes and
    /// commands that change nothing are not coded; positions, colours and scan rates lose the
    /// precision below the set's widths, durations are capped at 0xFFFF.
    bool EncodeCoded(LLaserPreviewCodecPars& pars, LBitArchive* archive) const noexcept;

    /// Replaces the image by the one coded at the archive's position with the set's tables:
    /// `Time` 0 before the first group, then each group's words (a switch, a point or hold, a
    /// ScanSetup or SelectChannel, a DataEntry). Decoding stops at the flags symbol 0, at the
    /// first symbol that does not arrive (the words so far are kept, a group whose fields failed
    /// is dropped), or when fewer than kEncoderReserve words of room remain. Rebuilt positions
    /// stay within 16 bits and every field within its bits, whatever the file holds; more groups
    /// than an image has words records "Invalid format!". Returns true when the archive holds
    /// no error afterwards (a set without tables records "Decoding Error (2480)").
    bool DecodeCoded(const LLaserPreviewCodecPars& pars, LBitArchive& archive) noexcept;

    /// The word count as readers take it: wordCount clamped to 0 .. kMaxWords.
    [[nodiscard]] int32_t UsableWordCount() const noexcept;

    /// Not interpreted here.
    int32_t header0 = 0;
    /// Not interpreted here; Clear sets it to 0.
    int32_t header1 = 0;
    /// Valid words, 0 .. kMaxWords (see the invariants).
    int32_t wordCount = 0;
    /// The command words.
    uint32_t words[kMaxWords];
};

/// Walks the whole commands of an image, first to last: it stops at the word count (clamped to
/// 0 .. kMaxWords) and before a last command that would run past it.
///
///     for (LLaserPreviewImageItor it(image); it.IsValid(); it.Next()) { ... it.Words() ... }
class LLaserPreviewImageItor {
public:
    explicit LLaserPreviewImageItor(const LLaserPreviewImage& image) noexcept
        : m_words(image.words), m_count(image.UsableWordCount()) {
        Settle();
    }

    /// True while a whole command stands at the position.
    [[nodiscard]] bool IsValid() const noexcept { return m_length > 0; }

    /// To the next command; needs IsValid.
    void Next() noexcept {
        m_position += m_length;
        Settle();
    }

    /// The words of the command (Length of them); needs IsValid.
    [[nodiscard]] const uint32_t* Words() const noexcept { return m_words + m_position; }
    [[nodiscard]] uint8_t Opcode() const noexcept { return LaserPreviewOpcodeOf(Words()[0]); }
    [[nodiscard]] int32_t Length() const noexcept { return m_length; }
    /// Index of the command's first word.
    [[nodiscard]] int32_t Position() const noexcept { return m_position; }
    /// The words after the last whole command that the word count still covers (0 for an image
    /// that keeps the invariants); valid once IsValid is false.
    [[nodiscard]] int32_t RemainingWords() const noexcept { return m_count - m_position; }

private:
    // The length of the command at the position, or 0 at the end or before a cut command.
    void Settle() noexcept {
        m_length = 0;
        if (m_position < m_count) {
            const int32_t length = LaserPreviewCommandLength(m_words[m_position]);
            if (length <= m_count - m_position) {
                m_length = length;
            }
        }
    }

    const uint32_t* m_words;
    int32_t m_count;
    int32_t m_position = 0;
    int32_t m_length = 0;
};
