// The scanner simulation of a laser image (LLaserPreviewImage::Simulate).
//
// Every point of the word stream becomes n steps (the oversampling). A step runs, in order:
//
//     delay line     commanded blank and colour in, the delayed ones out into the sample
//     intensity      the soft-blank ramp towards dark or lit, start and end of the step
//     scanner model  a damped spring pulls the beam to the commanded point (explicit Euler),
//                    position clamped to +-4; its speed goes into the sample L steps back
//     position       the model's, or evenly stepped from the previous commanded point
//
// The step length h is 1 / (n x V), V = the image's scan rate x the frequency factor, scaled by
// 30 / the channel's reference frame rate. Nothing survives from one call to the next, and
// nothing is allocated: the delay rings live on the stack, the samples in the caller's buffer.

#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewImageInternal.h"
#include "system/base/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The scanner model, tuned at the base rate of 30,000 points per second.
constexpr double kBaseRate = 30000.0;
constexpr double kBaseStep = 1.0 / kBaseRate;
// Speed scale S (2,700): a speed of S is 0.09 full scales per base step.
constexpr double kSpeedScale = 0.09 / kBaseStep;
// Acceleration scale A = S / h0 (81,000,000).
constexpr double kAccelerationScale = kSpeedScale / kBaseStep;
// Spring constant per unit of the spring factor (300,000,000).
constexpr double kSpringBase = kAccelerationScale / (3.0 * 0.09);
// Damping per unit of the damping factor (27,000).
constexpr double kDampingBase = 0.9 * kAccelerationScale / kSpeedScale;
// The beam position never leaves +-4 full scales, so a diverging model stays bounded.
constexpr double kPositionLimit = 4.0;
// Commanded coordinates are divided by this to give the model's target.
constexpr double kTargetScale = 32768.0;

// Soft blanking: a ramp rate r takes kSoftBlankTime / r seconds; a step moves the level at most
// kStepCap; from kJumpThreshold on the step is a switch, and the start intensity takes the new
// level at once.
constexpr float kSoftBlankTime = 0.0027F;
constexpr float kStepCap = 16.0F;
constexpr float kJumpThreshold = 8.0F;
constexpr uint32_t kImmediateRamp = 255;

// The step rate never falls below this (steps per second), so the step length stays finite.
constexpr double kMinStepRate = 1.0;

// The colour delay line.
constexpr int32_t kRingSize = 256;
constexpr int32_t kRingMask = kRingSize - 1;
constexpr int32_t kMaxDelay = 255;

// The reference frame rate the channel scaling is relative to.
constexpr double kReferenceFrameRate = 30.0;

// A model coordinate as a sample coordinate: times the full scale, truncated and clamped to 16
// bits; NaN gives 0.
int16_t ToSampleCoordinate(double value) noexcept {
    const double scaled = value * LLaserPreviewImage::kFullScale;
    if (scaled != scaled) {
        return 0;
    }
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// A speed as stored: NaN gives 0, beyond the float range the largest float.
float FiniteSpeed(double speed) noexcept {
    if (speed != speed) {
        return 0.0F;
    }
    return static_cast<float>(std::min(speed, double{std::numeric_limits<float>::max()}));
}

// The soft-blank step of a ramp rate (raised to at least 1): h / (kSoftBlankTime / rate), capped
// at kStepCap; the rate 255 switches at once.
float SoftBlankStep(double h, uint32_t rate) noexcept {
    if (rate == kImmediateRamp) {
        return kStepCap;
    }
    const float seconds = kSoftBlankTime / static_cast<float>(std::max(rate, 1U));
    return static_cast<float>(std::min(h / seconds, double{kStepCap}));
}

// One call of Simulate.
class ScannerRun {
public:
    ScannerRun(LLaserPreviewSample* samples, int32_t capacity, LLaserPreviewImageInfo* info,
               bool simulateScanner, bool simulatePosition, float frequencyFactor,
               float colorDelayFactor, float springFactor, float dampingFactor,
               int32_t oversampling, const LLaserPreviewChannelTable* channelTable) noexcept
        : m_samples(samples), m_capacity(capacity), m_timeline(info), m_scanner(simulateScanner),
          m_position(simulateScanner && simulatePosition),
          m_steps(simulateScanner ? std::max(oversampling, 1) : 1),
          m_frequencyFactor(frequencyFactor), m_colorDelayFactor(colorDelayFactor),
          m_spring(kSpringBase * springFactor), m_damping(kDampingBase * dampingFactor),
          m_channelTable(channelTable) {
        // Without the model's position the colour delay becomes the lag of the speed values.
        if (!m_position) {
            m_speedLag = std::max(
                SaturateToInt32(static_cast<double>(m_colorDelayFactor) * 2.0 * m_steps + 0.5), 0);
            m_colorDelayFactor = 0.0F;
        }
        UpdateStepRate();
    }

    // Walks the commands until the words are used up or the buffer is full.
    void Run(const LLaserPreviewImage& image) noexcept {
        for (LLaserPreviewImageItor it(image); it.IsValid() && !Full(); it.Next()) {
            Command(it.Words(), static_cast<LLaserPreviewOpcode>(it.Opcode()));
        }
    }

    // The mean speed into the info, the pending points into time, the rate byte.
    void Finish(uint8_t* rateByte) noexcept {
        const float mean =
            m_speedCount > 0 ? FiniteSpeed(m_speedSum / static_cast<float>(m_speedCount)) : 1.0F;
        m_timeline.Finish(mean);
        if (rateByte != nullptr) {
            const auto thousands = static_cast<int32_t>(m_scanRate / 1000.0 + 0.5);
            *rateByte = static_cast<uint8_t>(std::clamp(thousands, 1, 255));
        }
    }

    [[nodiscard]] int32_t Count() const noexcept { return m_count; }

private:
    [[nodiscard]] bool Full() const noexcept { return m_count >= m_capacity; }

    void Command(const uint32_t* w, LLaserPreviewOpcode opcode) noexcept {
        using laser_image::ByteAt;
        switch (opcode) {
        case LLaserPreviewOpcode::ColorHold:
            m_blank = (w[0] >> 22) & 1U;
            m_color = w[1];
            break;
        case LLaserPreviewOpcode::ColorPoint:
            m_blank = (w[1] >> 6) & 1U;
            m_color = w[2];
            Target(w);
            break;
        case LLaserPreviewOpcode::Point:
            Target(w);
            break;
        case LLaserPreviewOpcode::SoftBlankSwitch:
            m_softBlanking = ((w[0] >> 8) & 1U) != 0;
            if (!m_softBlanking) {
                m_level = m_sample.blank != 0 ? 0.0F : 1.0F;
            }
            break;
        case LLaserPreviewOpcode::ScanSetup:
        case LLaserPreviewOpcode::ScanSetupTimed:
            ScanSetup(w, opcode == LLaserPreviewOpcode::ScanSetupTimed);
            break;
        case LLaserPreviewOpcode::SelectChannel:
            m_sample.serverGroup = ByteAt(w[0], 16);
            m_sample.channel = ByteAt(w[0], 8);
            m_timeline.Select(m_sample.serverGroup, m_sample.channel);
            if (ChannelFrameRate() > 0) {
                UpdateStepRate();
            }
            break;
        case LLaserPreviewOpcode::Time:
            m_timeline.SetTime(laser_image::TimeUnits(w[1], w[2]));
            break;
        case LLaserPreviewOpcode::DataEntry:
            m_timeline.AddDuration(w[4]);
            break;
        default:
            // Hold needs nothing but its count; opcodes no reader knows are skipped.
            break;
        }

        const int32_t points = laser_image::PointsOf(w[0]);
        m_timeline.AddPoints(points);
        for (int32_t p = 0; p < points && !Full(); ++p) {
            for (int32_t i = 0; i < m_steps && !Full(); ++i) {
                Step(i);
            }
        }
        m_previousX = m_commandX;
        m_previousY = m_commandY;
    }

    // The commanded position of Point and ColorPoint, and the model's target.
    void Target(const uint32_t* w) noexcept {
        m_commandX = laser_image::Signed16(w[0]);
        m_commandY = laser_image::Signed16(w[1]);
        if (m_scanner) {
            m_targetX = m_commandX / kTargetScale;
            m_targetY = m_commandY / kTargetScale;
        }
    }

    void ScanSetup(const uint32_t* w, bool timed) noexcept {
        using laser_image::ByteAt;
        const uint32_t up = ByteAt(w[0], 16);
        const uint32_t down = ByteAt(w[0], 8);
        m_scanRate = laser_image::DecodeScanRate(w[1]);
        m_timeline.SetScanRate(m_scanRate);
        m_sample.serverGroup = ByteAt(w[2], 8);
        m_sample.channel = ByteAt(w[2], 0);
        m_timeline.Select(m_sample.serverGroup, m_sample.channel);
        UpdateStepRate();
        m_upStep = SoftBlankStep(m_h, up);
        m_downStep = SoftBlankStep(m_h, down);

        // The colour delay in steps; the read side trails the write side by it. Entries the
        // line has not been given yet read as dark.
        const double delay =
            static_cast<double>(ByteAt(w[2], 16)) * m_colorDelayFactor * m_steps + 0.5;
        const int32_t d = std::clamp(SaturateToInt32(delay), 0, kMaxDelay);
        m_read = (m_write - d) & kRingMask;
        if (d > m_written) {
            for (int32_t k = 0; k < d; ++k) {
                const int32_t slot = (m_read + k) & kRingMask;
                m_ringBlank[slot] = 1;
                m_ringColor[slot] = 0;
            }
        }
        if (timed) {
            m_timeline.SetTime(laser_image::TimeUnits(w[3], w[4]));
        }
    }

    // The reference frame rate of the current channel's record (group 0, channel 0 for one
    // outside the table); 0 without a table.
    [[nodiscard]] int32_t ChannelFrameRate() const noexcept {
        if (m_channelTable == nullptr) {
            return 0;
        }
        const LLaserPreviewChannelPars* record =
            m_channelTable->GetRecord(m_sample.serverGroup, m_sample.channel);
        if (record == nullptr) {
            record = m_channelTable->GetRecord(0, 0);
        }
        return record->referenceFrameRate;
    }

    // V = f x U, scaled by 30 / the channel's frame rate when that is above 0, at least
    // kMinStepRate (so a factor of 0, a negative one or NaN gives a finite step); h = 1 / (n V).
    void UpdateStepRate() noexcept {
        double v = m_frequencyFactor * m_scanRate;
        const int32_t frameRate = ChannelFrameRate();
        if (frameRate > 0) {
            v = v * kReferenceFrameRate / frameRate;
        }
        if (!(v >= kMinStepRate)) {
            v = kMinStepRate;
        }
        m_h = 1.0 / (m_steps * v);
    }

    // Step i (0 .. n - 1) of the current point.
    void Step(int32_t i) noexcept {
        LLaserPreviewSample& s = m_sample;

        // Delay line.
        m_ringBlank[m_write] = static_cast<uint8_t>(m_blank);
        m_ringColor[m_write] = m_color;
        m_write = (m_write + 1) & kRingMask;
        ++m_written;
        s.blank = m_ringBlank[m_read];
        const uint32_t color = m_ringColor[m_read];
        s.red = laser_image::ByteAt(color, 16);
        s.green = laser_image::ByteAt(color, 8);
        s.blue = laser_image::ByteAt(color, 0);
        m_read = (m_read + 1) & kRingMask;

        // Intensity.
        if (m_softBlanking) {
            s.startIntensity = m_level;
            if (s.blank != 0) {
                m_level = std::max(m_level - m_downStep, 0.0F);
                if (m_downStep >= kJumpThreshold) {
                    s.startIntensity = m_level;
                }
            } else {
                m_level = std::min(m_level + m_upStep, 1.0F);
                if (m_upStep >= kJumpThreshold) {
                    s.startIntensity = m_level;
                }
            }
            s.endIntensity = m_level;
        } else {
            m_level = s.blank != 0 ? 0.0F : 1.0F;
            s.startIntensity = m_level;
            s.endIntensity = m_level;
        }

        // Scanner model: position with the old velocity, then the velocity.
        if (m_scanner) {
            const double ax = (m_targetX - m_px) * m_spring - m_vx * m_damping;
            const double ay = (m_targetY - m_py) * m_spring - m_vy * m_damping;
            m_px += m_vx * m_h;
            m_py += m_vy * m_h;
            m_vx += ax * m_h;
            m_vy += ay * m_h;
            m_px = std::clamp(m_px, -kPositionLimit, kPositionLimit);
            m_py = std::clamp(m_py, -kPositionLimit, kPositionLimit);
            if (m_position) {
                s.x = ToSampleCoordinate(m_px);
                s.y = ToSampleCoordinate(m_py);
            }
            const float speed = FiniteSpeed(std::sqrt(m_vx * m_vx + m_vy * m_vy) / kSpeedScale);
            if (m_speedLag == 0) {
                s.speed = speed;
            } else {
                m_samples[std::max(m_count - m_speedLag, 0)].speed = speed;
            }
            m_speedSum += speed;
            ++m_speedCount;
        }

        // Position without the model: even steps from the previous commanded point.
        if (!m_position) {
            const int32_t k = i + 1;
            if (k < m_steps) {
                s.x = Between(m_previousX, m_commandX, k);
                s.y = Between(m_previousY, m_commandY, k);
            } else {
                s.x = m_commandX;
                s.y = m_commandY;
            }
        }

        m_samples[m_count++] = s;
    }

    // from + (to - from) x k / n, truncated toward zero (k < n, so within the two).
    [[nodiscard]] int16_t Between(int16_t from, int16_t to, int32_t k) const noexcept {
        const int64_t offset = (int64_t{to} - from) * k / m_steps;
        return static_cast<int16_t>(from + offset);
    }

    // Output.
    LLaserPreviewSample* m_samples;
    int32_t m_capacity;
    int32_t m_count = 0;
    laser_image::ImageTimeline m_timeline;
    // The sample in preparation: group 0, channel 0, position 0, dark, black, speed 1.
    LLaserPreviewSample m_sample;

    // Switches and factors.
    bool m_scanner;
    bool m_position;
    int32_t m_steps;
    float m_frequencyFactor;
    float m_colorDelayFactor;
    double m_spring;
    double m_damping;
    const LLaserPreviewChannelTable* m_channelTable;
    int32_t m_speedLag = 0;

    // Rates: the image's scan rate U, the step length h.
    double m_scanRate = LLaserPreviewImage::kInitialScanRate;
    double m_h = 0.0;

    // Colour delay line.
    uint8_t m_ringBlank[kRingSize] = {};
    uint32_t m_ringColor[kRingSize] = {};
    int32_t m_write = 0;
    int32_t m_read = 0;
    int32_t m_written = 0;

    // Commanded state.
    int16_t m_commandX = 0;
    int16_t m_commandY = 0;
    int16_t m_previousX = 0;
    int16_t m_previousY = 0;
    uint32_t m_blank = 1;
    uint32_t m_color = 0;
    bool m_softBlanking = false;
    float m_level = 0.0F;
    float m_upStep = kStepCap;
    float m_downStep = kStepCap;

    // Scanner model.
    double m_px = 0.0;
    double m_py = 0.0;
    double m_vx = 0.0;
    double m_vy = 0.0;
    double m_targetX = 0.0;
    double m_targetY = 0.0;
    float m_speedSum = 0.0F;
    int32_t m_speedCount = 0;
};

} // namespace

int32_t LLaserPreviewImage::Simulate(LLaserPreviewSample* r_samples, int32_t capacity,
                                     LLaserPreviewImageInfo* r_info, bool simulateScanner,
                                     bool simulatePosition, float frequencyFactor,
                                     float colorDelayFactor, float springFactor,
                                     float dampingFactor, int32_t oversampling,
                                     const LLaserPreviewChannelTable* channelTable,
                                     uint8_t* r_rateByte) const noexcept {
    if (r_info != nullptr) {
        *r_info = LLaserPreviewImageInfo{};
    }
    if (r_rateByte != nullptr) {
        *r_rateByte = static_cast<uint8_t>(kInitialScanRate / 1000.0);
    }
    if (r_samples == nullptr || capacity <= 0 || UsableWordCount() == 0) {
        return 0;
    }
    ScannerRun run(r_samples, capacity, r_info, simulateScanner, simulatePosition, frequencyFactor,
                   colorDelayFactor, springFactor, dampingFactor, oversampling, channelTable);
    run.Run(*this);
    run.Finish(r_rateByte);
    return run.Count();
}
