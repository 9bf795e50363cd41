// The sound of stream playback in the Super Preview window: the stream's Ogg Vorbis track decoded
// into the sound device's looping ring a fifth of a second ahead of its play cursor, pumped from
// the frame cycle (no thread of its own), and the clock of what the device plays now, which the
// playback adopts so that the pictures follow the sound.
//
// Times and positions: frame f of the track plays at the stream time start + f x 1,000,000 /
// rate; a byte position p of the device is frame p / block align.

#include "previewwindow/LSuperPreview.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int64_t kAudioMicroseconds = 1'000'000;
// Frames are kept within this many either side of frame 0, so that the time arithmetic and the
// byte positions stay inside 64 bits for every seek (about 63 days at the highest rate).
constexpr int64_t kAudioFrameLimit = int64_t{1} << 40;
// The ring's default length (5 seconds) and the global-focus flag of its buffer.
constexpr int32_t kAudioRingDefault = 0;
constexpr DWORD kAudioBufferFlags = 0x8000;
// SyncAudio waits at most a second for the device to play up to the target: 100 rounds of 10
// ms, counted by itself as well as on the tick clock, so that a clock that stands still cannot
// hold it longer.
constexpr int kAudioSyncRounds = 100;
constexpr int kAudioSyncRoundMs = 10;
constexpr int kAudioSyncTicks = 100;

int64_t LimitAudioFrame(int64_t frame) noexcept {
    return std::clamp(frame, -kAudioFrameLimit, kAudioFrameLimit);
}

} // namespace

int64_t LSuperPreview::AudioFrameTime(int64_t frame) const noexcept {
    const int64_t rate = std::max(1, m_audio.decoder.GetSampleRate());
    const int64_t f = LimitAudioFrame(frame);
    return m_audio.startTime + f * kAudioMicroseconds / rate;
}

int64_t LSuperPreview::AudioTimeFrame(int64_t time) const noexcept {
    const int64_t rate = m_audio.decoder.GetSampleRate();
    // The offset saturates (a seek may ask for any 64-bit time); whole seconds and the rest
    // apart, so that the product cannot overflow.
    int64_t offset = 0;
    if (__builtin_sub_overflow(time, m_audio.startTime, &offset)) {
        offset = time < 0 ? INT64_MIN : INT64_MAX;
    }
    const int64_t seconds =
        std::clamp(offset / kAudioMicroseconds, -kAudioFrameLimit, kAudioFrameLimit);
    const int64_t rest = offset % kAudioMicroseconds;
    return LimitAudioFrame(seconds * rate + rest * rate / kAudioMicroseconds);
}

void LSuperPreview::AdoptAudioClock() {
    if (!m_play.paused && m_audio.clock.baseTime >= 0) {
        m_play.clock = m_audio.clock;
    }
}

bool LSuperPreview::StartAudio(int64_t time, bool paused, bool clamp) {
    StopAudio();
    m_audio.clamp = clamp;
    if (!m_audio.decoder.Open(&m_play.stream)) {
        return false;
    }
    const int32_t rate = m_audio.decoder.GetSampleRate();
    const int32_t channels = m_audio.decoder.GetChannels();
    const char* device = m_audio.device.empty() ? nullptr : m_audio.device.c_str();
    if (!m_audio.sound.Init(m_hWnd, rate, channels, 16, device) ||
        !m_audio.sound.CreateStreamBuffer(rate, channels, 16, kAudioBufferFlags,
                                          kAudioRingDefault) ||
        !m_audio.sound.Play(true)) {
        StopAudio();
        return false;
    }
    m_audio.paused = paused;
    m_audio.feedSize = std::min(rate / 5 * m_audio.sound.GetFrameBytes(), LW32DSnd::kMaxBlockBytes);
    if (time >= 0) {
        static_cast<void>(SyncAudio(time, paused, false));
    }
    return true;
}

void LSuperPreview::StopAudio() {
    m_audio.sound.Shutdown();
    m_audio.position = 0;
    m_audio.decoder.Close();
    m_audio.clamp = true;
    m_audio.stagingFill = 0;
    m_audio.stagingSent = 0;
    m_audio.feedSize = 0;
    m_audio.clock.Reset();
    m_audio.startTime = LLaserPreviewStream::kTimeOrigin;
    m_audio.paused = false;
}

bool LSuperPreview::SeekAudio(int64_t frame) {
    frame = LimitAudioFrame(frame);
    const int64_t frameBytes = m_audio.decoder.GetBytesPerFrame();
    if (frame < 0) {
        if (SeekAudio(0)) {
            m_audio.position = frame;
            return true;
        }
        m_audio.sound.ShiftPositions((m_audio.position - frame) * frameBytes);
        return false;
    }
    const int64_t length = m_audio.decoder.GetLengthInSamples();
    if (m_audio.clamp && frame > length) {
        frame = length;
    }
    if (m_audio.decoder.SeekPcm(frame)) {
        m_audio.position = frame;
        return true;
    }
    // The decoder may have lost its footing: open it afresh and try once more.
    m_audio.position = 0;
    if (!m_audio.decoder.Open(&m_play.stream)) {
        return false;
    }
    frame = std::min(frame, m_audio.decoder.GetLengthInSamples());
    if (frame == 0) {
        return true;
    }
    if (m_audio.decoder.SeekPcm(frame)) {
        m_audio.position = frame;
        return true;
    }
    // What the device plays stays in step with what the decoder hands it.
    m_audio.sound.ShiftPositions((m_audio.position - frame) * frameBytes);
    return false;
}

int32_t LSuperPreview::FillAudio(uint8_t* buffer, int32_t size) {
    const int32_t frameBytes = std::max(1, m_audio.decoder.GetBytesPerFrame());
    if (size < 1) {
        return 0;
    }
    int32_t produced = 0;
    if (m_audio.position < 0) {
        const int64_t due = -m_audio.position * frameBytes;
        produced = static_cast<int32_t>(std::min<int64_t>(size, due));
        std::memset(buffer, 0, static_cast<size_t>(produced));
    } else {
        bool changed = false;
        produced = m_audio.decoder.Read(buffer, size, changed);
        if (produced <= 0) {
            // The end of the track, or a decoder that failed: silence keeps the device going.
            std::memset(buffer, 0, static_cast<size_t>(size));
            produced = size;
        }
    }
    m_audio.position += produced / frameBytes;
    return produced;
}

bool LSuperPreview::SyncAudio(int64_t time, bool paused, bool restart) {
    if (!HasSoundBuffer()) {
        return false;
    }
    const int64_t blockAlign = std::max(1, m_audio.sound.GetFrameBytes());
    int64_t played = 0;
    int64_t written = 0;
    int64_t target = 0;
    if (time < 0) {
        if (!m_audio.sound.GetPositions(played, written)) {
            return false; // where the device plays is unknown: nothing to follow
        }
        target = played / blockAlign;
    } else {
        target = AudioTimeFrame(time);
    }
    const int64_t targetTime = AudioFrameTime(target);
    if (!m_audio.sound.SyncTo(static_cast<uint64_t>(target * blockAlign), restart, paused)) {
        return false;
    }
    if (m_audio.sound.GetPositions(played, written)) {
        static_cast<void>(SeekAudio(written / blockAlign));
    }
    m_audio.stagingFill = 0;
    m_audio.stagingSent = 0;
    if (target >= 0) {
        const int startTicks = GetSysTicks();
        for (int round = 0; round < kAudioSyncRounds; ++round) {
            if (!m_audio.sound.GetPositions(played, written) ||
                AudioFrameTime(played / blockAlign) >= targetTime ||
                GetSysTicks() - startTicks >= kAudioSyncTicks) {
                break;
            }
            SysSleepMs(kAudioSyncRoundMs);
        }
    }
    if (!m_play.muted && !paused) {
        const bool wasPaused = m_audio.paused;
        m_audio.paused = false;
        PumpAudio();
        m_audio.paused = wasPaused;
    }
    if (m_audio.paused) {
        m_audio.clock.Set(targetTime, 0, PlaybackNow());
    }
    return true;
}

void LSuperPreview::PauseAudioOutput(bool restart) {
    // Without the frame timer nobody pumps: the ring is silenced at the play position, so that it
    // does not loop over what it last held; the next pump goes on from there.
    static_cast<void>(SyncAudio(-1, true, restart));
}

bool LSuperPreview::PauseAudio(int64_t time) {
    if (!HasSoundBuffer()) {
        return false;
    }
    if (!m_audio.paused) {
        m_audio.clock.Set(time, 0, PlaybackNow());
        m_audio.paused = true;
        static_cast<void>(SyncAudio(time, true, false));
    }
    return true;
}

bool LSuperPreview::ResumeAudio(int64_t time) {
    if (!HasSoundBuffer()) {
        return false;
    }
    if (m_audio.paused) {
        m_audio.paused = false;
        static_cast<void>(SyncAudio(time, false, false));
    }
    return true;
}

bool LSuperPreview::SetMute(bool muted) {
    if (m_play.muted != muted) {
        m_play.muted = muted;
        PostStatus(kPlaybackStatusMute);
        static_cast<void>(SyncAudio(-1, muted, false));
    }
    return true;
}

void LSuperPreview::PumpAudio() {
    if (!HasSoundBuffer()) {
        return;
    }
    const int32_t feed = m_audio.feedSize;
    int32_t written = 0;
    for (;;) {
        if (m_audio.stagingSent >= m_audio.stagingFill) {
            int32_t filled = 0;
            if (!m_audio.paused && !m_play.paused && !m_play.muted) {
                filled = FillAudio(m_audio.staging.data(), feed);
            }
            if (filled <= 0) {
                std::memset(m_audio.staging.data(), 0, static_cast<size_t>(feed));
                filled = feed;
            }
            m_audio.stagingFill = filled;
            m_audio.stagingSent = 0;
        }
        const int32_t offered = m_audio.stagingFill - m_audio.stagingSent;
        const int32_t taken =
            m_audio.sound.Write(m_audio.staging.data() + m_audio.stagingSent, offered);
        if (taken <= 0) {
            break; // a full ring, or a device that failed: the pictures go on by the clock
        }
        m_audio.stagingSent += taken;
        written += taken;
        if (taken < offered || written >= feed) {
            break;
        }
    }
    int64_t played = 0;
    int64_t queued = 0;
    if (!m_audio.paused && m_audio.sound.GetPositions(played, queued)) {
        const int64_t blockAlign = std::max(1, m_audio.sound.GetFrameBytes());
        m_audio.clock.Set(AudioFrameTime(played / blockAlign), LPlaybackClock::kRealTime,
                          PlaybackNow());
    }
}
