// The sound of stream playback in the Super Preview window: the stream's Ogg Vorbis track decoded
// into the sound device's looping ring a fifth of a second ahead of its play cursor, pumped from
// the frame cycle (no thread of its own), and the clock of what the device plays now, which the
// playback adopts so that the pictures follow the sound.
//
// Times and positions: frame f of the track plays at the stream time start + f x 1,000,000 /
// rate; a byte position p of the device is frame p / block align.

#include "previewwindow/LPreviewSound.h"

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
// Sync waits at most a second for the device to play up to the target: 100 rounds of 10
// ms, counted by itself as well as on the tick clock, so that a clock that stands still cannot
// hold it longer.
constexpr int kAudioSyncRounds = 100;
constexpr int kAudioSyncRoundMs = 10;
constexpr int kAudioSyncTicks = 100;

int64_t LimitAudioFrame(int64_t frame) noexcept {
    return std::clamp(frame, -kAudioFrameLimit, kAudioFrameLimit);
}

} // namespace

int64_t LPreviewSound::FrameTime(int64_t frame) const noexcept {
    const int64_t rate = std::max(1, m_state.decoder.GetSampleRate());
    const int64_t f = LimitAudioFrame(frame);
    return m_state.startTime + f * kAudioMicroseconds / rate;
}

int64_t LPreviewSound::TimeFrame(int64_t time) const noexcept {
    const int64_t rate = m_state.decoder.GetSampleRate();
    // The offset saturates (a seek may ask for any 64-bit time); whole seconds and the rest
    // apart, so that the product cannot overflow.
    int64_t offset = 0;
    if (__builtin_sub_overflow(time, m_state.startTime, &offset)) {
        offset = time < 0 ? INT64_MIN : INT64_MAX;
    }
    const int64_t seconds =
        std::clamp(offset / kAudioMicroseconds, -kAudioFrameLimit, kAudioFrameLimit);
    const int64_t rest = offset % kAudioMicroseconds;
    return LimitAudioFrame(seconds * rate + rest * rate / kAudioMicroseconds);
}

bool LPreviewSound::Start(HWND window, int64_t time, bool paused, bool clamp) {
    Stop();
    m_state.clamp = clamp;
    if (!m_state.decoder.Open(&m_play.Stream())) {
        return false;
    }
    const int32_t rate = m_state.decoder.GetSampleRate();
    const int32_t channels = m_state.decoder.GetChannels();
    const char* device = m_state.device.empty() ? nullptr : m_state.device.c_str();
    if (!m_state.sound.Init(window, rate, channels, 16, device) ||
        !m_state.sound.CreateStreamBuffer(rate, channels, 16, kAudioBufferFlags,
                                          kAudioRingDefault) ||
        !m_state.sound.Play(true)) {
        Stop();
        return false;
    }
    m_state.paused = paused;
    m_state.feedSize = std::min(rate / 5 * m_state.sound.GetFrameBytes(), LW32DSnd::kMaxBlockBytes);
    if (time >= 0) {
        static_cast<void>(Sync(time, paused, false));
    }
    return true;
}

void LPreviewSound::Stop() {
    m_state.sound.Shutdown();
    m_state.position = 0;
    m_state.decoder.Close();
    m_state.clamp = true;
    m_state.stagingFill = 0;
    m_state.stagingSent = 0;
    m_state.feedSize = 0;
    m_state.clock.Reset();
    m_state.startTime = LLaserPreviewStream::kTimeOrigin;
    m_state.paused = false;
}

bool LPreviewSound::Seek(int64_t frame) {
    frame = LimitAudioFrame(frame);
    const int64_t frameBytes = m_state.decoder.GetBytesPerFrame();
    if (frame < 0) {
        if (Seek(0)) {
            m_state.position = frame;
            return true;
        }
        m_state.sound.ShiftPositions((m_state.position - frame) * frameBytes);
        return false;
    }
    const int64_t length = m_state.decoder.GetLengthInSamples();
    if (m_state.clamp && frame > length) {
        frame = length;
    }
    if (m_state.decoder.SeekPcm(frame)) {
        m_state.position = frame;
        return true;
    }
    // The decoder may have lost its footing: open it afresh and try once more.
    m_state.position = 0;
    if (!m_state.decoder.Open(&m_play.Stream())) {
        return false;
    }
    frame = std::min(frame, m_state.decoder.GetLengthInSamples());
    if (frame == 0) {
        return true;
    }
    if (m_state.decoder.SeekPcm(frame)) {
        m_state.position = frame;
        return true;
    }
    // What the device plays stays in step with what the decoder hands it.
    m_state.sound.ShiftPositions((m_state.position - frame) * frameBytes);
    return false;
}

int32_t LPreviewSound::Fill(uint8_t* buffer, int32_t size) {
    const int32_t frameBytes = std::max(1, m_state.decoder.GetBytesPerFrame());
    if (size < 1) {
        return 0;
    }
    int32_t produced = 0;
    if (m_state.position < 0) {
        const int64_t due = -m_state.position * frameBytes;
        produced = static_cast<int32_t>(std::min<int64_t>(size, due));
        std::memset(buffer, 0, static_cast<size_t>(produced));
    } else {
        bool changed = false;
        produced = m_state.decoder.Read(buffer, size, changed);
        if (produced <= 0) {
            // The end of the track, or a decoder that failed: silence keeps the device going.
            std::memset(buffer, 0, static_cast<size_t>(size));
            produced = size;
        }
    }
    m_state.position += produced / frameBytes;
    return produced;
}

bool LPreviewSound::Sync(int64_t time, bool paused, bool restart) {
    if (!HasBuffer()) {
        return false;
    }
    const int64_t blockAlign = std::max(1, m_state.sound.GetFrameBytes());
    int64_t played = 0;
    int64_t written = 0;
    int64_t target = 0;
    if (time < 0) {
        if (!m_state.sound.GetPositions(played, written)) {
            return false; // where the device plays is unknown: nothing to follow
        }
        target = played / blockAlign;
    } else {
        target = TimeFrame(time);
    }
    const int64_t targetTime = FrameTime(target);
    if (!m_state.sound.SyncTo(static_cast<uint64_t>(target * blockAlign), restart, paused)) {
        return false;
    }
    if (m_state.sound.GetPositions(played, written)) {
        static_cast<void>(Seek(written / blockAlign));
    }
    m_state.stagingFill = 0;
    m_state.stagingSent = 0;
    if (target >= 0) {
        const int startTicks = GetSysTicks();
        for (int round = 0; round < kAudioSyncRounds; ++round) {
            if (!m_state.sound.GetPositions(played, written) ||
                FrameTime(played / blockAlign) >= targetTime ||
                GetSysTicks() - startTicks >= kAudioSyncTicks) {
                break;
            }
            SysSleepMs(kAudioSyncRoundMs);
        }
    }
    if (!m_play.IsMuted() && !paused) {
        const bool wasPaused = m_state.paused;
        m_state.paused = false;
        Pump();
        m_state.paused = wasPaused;
    }
    if (m_state.paused) {
        m_state.clock.Set(targetTime, 0, Now());
    }
    return true;
}

void LPreviewSound::PauseOutput(bool restart) {
    // Without the frame timer nobody pumps: the ring is silenced at the play position, so that it
    // does not loop over what it last held; the next pump goes on from there.
    static_cast<void>(Sync(-1, true, restart));
}

bool LPreviewSound::Pause(int64_t time) {
    if (!HasBuffer()) {
        return false;
    }
    if (!m_state.paused) {
        m_state.clock.Set(time, 0, Now());
        m_state.paused = true;
        static_cast<void>(Sync(time, true, false));
    }
    return true;
}

bool LPreviewSound::Resume(int64_t time) {
    if (!HasBuffer()) {
        return false;
    }
    if (m_state.paused) {
        m_state.paused = false;
        static_cast<void>(Sync(time, false, false));
    }
    return true;
}

void LPreviewSound::Pump() {
    if (!HasBuffer()) {
        return;
    }
    const int32_t underruns = m_state.sound.GetUnderrunCount();
    const int32_t feed = m_state.feedSize;
    int32_t written = 0;
    for (;;) {
        if (m_state.stagingSent >= m_state.stagingFill) {
            int32_t filled = 0;
            if (!m_state.paused && !m_play.IsPaused() && !m_play.IsMuted()) {
                filled = Fill(m_state.staging.data(), feed);
            }
            if (filled <= 0) {
                std::memset(m_state.staging.data(), 0, static_cast<size_t>(feed));
                filled = feed;
            }
            m_state.stagingFill = filled;
            m_state.stagingSent = 0;
        }
        const int32_t offered = m_state.stagingFill - m_state.stagingSent;
        const int32_t taken =
            m_state.sound.Write(m_state.staging.data() + m_state.stagingSent, offered);
        if (taken <= 0) {
            break; // a full ring, or a device that failed: the pictures go on by the clock
        }
        m_state.stagingSent += taken;
        written += taken;
        if (taken < offered || written >= feed) {
            break;
        }
    }
    if (!m_state.paused && m_state.sound.GetUnderrunCount() != underruns) {
        // The ring ran dry and restarted at the bytes written, behind the clock: go to its time.
        static_cast<void>(Sync(m_state.clock.TimeAt(Now()), false, false));
    }
    int64_t played = 0;
    int64_t queued = 0;
    if (!m_state.paused && m_state.sound.GetPositions(played, queued)) {
        const int64_t blockAlign = std::max(1, m_state.sound.GetFrameBytes());
        m_state.clock.Set(FrameTime(played / blockAlign), LPlaybackClock::kRealTime, Now());
    }
}
