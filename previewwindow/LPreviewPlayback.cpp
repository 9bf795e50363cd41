// The stream playback of the Super Preview window: the clock, the play states, the position,
// seeking and stepping, the end-of-stream rule, the status reports, the mute flag and the
// stream's lines of the information overlay.

#include "previewwindow/LPreviewPlayback.h"

#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewSound.h"
#include "system/base/FormatText.h"
#include "system/files/Timecode.h"
#include "system/files/XAFsName.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// A second before the end is where a file opened at its end starts.
constexpr int64_t kPlaybackEndLead = 1'000'000;
// How far beyond an end the end-of-stream rule waits: one file loops after the short margin (the
// long one while a sound device is open), several move on a second after the end.
constexpr int64_t kPlaybackLoopMargin = 10'000;
constexpr int64_t kPlaybackLoopMarginSound = 100'000;
constexpr int64_t kPlaybackNextFileMargin = 1'000'000;
// Relative steps.
constexpr int64_t kPlaybackStepTime = 500'000;
constexpr int64_t kPlaybackStepTimeLong = 2'000'000;
constexpr int64_t kPlaybackStepTimeShort = 10'000;
// Near the end: five seconds before it, or three quarters in for shorter streams.
constexpr int64_t kPlaybackNearEnd = 5'000'000;
// Time-code frames are 1/25 s.
constexpr int64_t kPlaybackTimecodeFrame = 40'000;
// The time code is written in exactly this many columns.
constexpr int32_t kPlaybackTimecodeColumns = 11;

// a + b, limited to the 64-bit range: times come from files and may lie anywhere in it.
int64_t PlaybackAdd(int64_t a, int64_t b) noexcept {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// start + (end - start) x 3 / 4 as 64-bit integer arithmetic would give it (truncated toward
// start), for any two times: the distance is taken unsigned, so it cannot overflow.
int64_t PlaybackThreeQuarters(int64_t start, int64_t end) noexcept {
    const bool forward = end >= start;
    const uint64_t distance = forward ? static_cast<uint64_t>(end) - static_cast<uint64_t>(start)
                                      : static_cast<uint64_t>(start) - static_cast<uint64_t>(end);
    const uint64_t part = distance / 4 * 3 + distance % 4 * 3 / 4;
    return static_cast<int64_t>(forward ? static_cast<uint64_t>(start) + part
                                        : static_cast<uint64_t>(start) - part);
}

} // namespace

// --- The clock ---

int32_t LPreviewPlayback::Now() const {
    const uint32_t now = m_microseconds != nullptr ? m_microseconds() : GetSysTimeUsNoResync();
    return static_cast<int32_t>(now);
}

void LPreviewPlayback::SetClock(int64_t time) {
    m_clock.Set(time, m_paused ? 0 : LPlaybackClock::kRealTime, Now());
}

void LPreviewPlayback::AdvanceClock() {
    m_clock.Advance(Now());
}

// --- Play states ---

void LPreviewPlayback::Resume() {
    m_paused = false;
    m_clock.Set(m_clock.baseTime, LPlaybackClock::kRealTime, Now());
}

void LPreviewPlayback::Pause() {
    const int32_t now = Now();
    m_clock.Advance(now);
    m_clock.Set(m_clock.baseTime, 0, now);
    m_paused = true;
}

void LPreviewPlayback::StopAtStart() {
    m_clock.Set(m_stream.GetStartTime(), 0, Now());
    m_paused = true;
}

LSuperPreviewPlayState LPreviewPlayback::PlayState() const {
    if (!IsOpen()) {
        return LSuperPreviewPlayState::NoStream;
    }
    if (!m_paused) {
        return LSuperPreviewPlayState::Playing;
    }
    return m_clock.baseTime <= m_stream.GetStartTime() ? LSuperPreviewPlayState::StoppedAtStart
                                                       : LSuperPreviewPlayState::Paused;
}

// --- The play-list and the stream ---

void LPreviewPlayback::ClearPlayList() {
    m_list.Clear();
    m_paused = false;
}

bool LPreviewPlayback::Open(int index) {
    m_list.SetCurrent(index);
    m_ready = true;
    if (!m_stream.OpenFile(m_list.CurrentPath().CStr())) {
        return false;
    }
    m_available = m_stream.GetAvailableShare();
    return true;
}

int64_t LPreviewPlayback::OpenTime(bool atEnd) const {
    const int64_t start = m_stream.GetStartTime();
    if (!atEnd) {
        return start;
    }
    const int64_t t = PlaybackAdd(m_stream.GetEndTime(), -kPlaybackEndLead);
    return t < start ? start : t;
}

void LPreviewPlayback::CountOpen(int64_t t, bool soundOpen) {
    m_list.CountOpen(EndOfStreamStep(t, soundOpen) != 0);
}

bool LPreviewPlayback::Close() {
    static_cast<void>(m_stream.Close(true));
    m_clock.Reset();
    const bool wasOpen = IsOpen();
    m_ready = false;
    m_freePosition = false;
    m_list.ClearCurrent();
    m_position = 0.0F;
    m_available = 0.0F;
    return wasOpen;
}

// --- Position and seeking ---

void LPreviewPlayback::UpdatePosition(int64_t t) {
    const int64_t start = m_stream.GetStartTime();
    const int64_t end = m_stream.GetEndTime();
    if (t <= start) {
        m_position = 0.0F;
    } else if (t >= end) {
        m_position = 1.0F;
    } else {
        // In doubles: the range of a damaged file may be wider than a 64-bit difference.
        m_position = static_cast<float>((static_cast<double>(t) - static_cast<double>(start)) /
                                        (static_cast<double>(end) - static_cast<double>(start)));
    }
}

int64_t LPreviewPlayback::SeekTarget(int64_t time, bool absolute, bool clamp, bool external) {
    m_freePosition = m_paused && external;
    const int64_t current = m_clock.TimeAt(Now());
    // Saturating: a relative seek never wraps around the time line.
    int64_t target = absolute ? time : PlaybackAdd(current, time);
    if (clamp && !m_freePosition) {
        const int64_t lastAvailable = PlaybackAdd(m_stream.GetAvailableTime(), -1);
        if (m_stream.GetAvailableSize() > 0 && target > lastAvailable) {
            target = lastAvailable;
        }
        if (target < m_stream.GetStartTime()) {
            target = m_stream.GetStartTime();
        } else if (target > m_stream.GetEndTime()) {
            target = m_stream.GetEndTime();
        }
    }
    return target;
}

int64_t LPreviewPlayback::FractionTime(float fraction) const {
    const int64_t start = m_stream.GetStartTime();
    const int64_t end = m_stream.GetEndTime();
    // In doubles: the range of a damaged file may be wider than a 64-bit difference.
    const double span = static_cast<double>(end) - static_cast<double>(start);
    const double offset = span * static_cast<double>(fraction);
    // Out-of-range fractions (and NaN) land on the ends before the conversion.
    constexpr double kLargest = 0x1p63;
    int64_t target = start;
    if (offset >= span) {
        target = end;
    } else if (offset > 0.0) {
        target = std::min(end, PlaybackAdd(start, offset < kLargest
                                                      ? static_cast<int64_t>(offset)
                                                      : std::numeric_limits<int64_t>::max()));
    }
    return target;
}

LPreviewPlaybackSeek LPreviewPlayback::StepTarget(int flags) const {
    const int64_t start = m_stream.GetStartTime();
    const int64_t end = m_stream.GetEndTime();
    if ((flags & kPlaybackStepToStart) != 0) {
        return {0, true};
    }
    if ((flags & kPlaybackStepNearEnd) != 0) {
        const int64_t fromEnd = PlaybackAdd(end, -kPlaybackNearEnd);
        const int64_t threeQuarters = PlaybackThreeQuarters(start, end);
        return {fromEnd > threeQuarters ? fromEnd : threeQuarters, true};
    }
    int64_t step = kPlaybackStepTime;
    if ((flags & kPlaybackStepLong) != 0) {
        step = kPlaybackStepTimeLong;
    } else if ((flags & kPlaybackStepShort) != 0) {
        step = kPlaybackStepTimeShort;
    }
    if ((flags & kPlaybackStepBackward) != 0) {
        step = -step;
    }
    return {step, false};
}

// --- The end-of-stream rule ---

LPreviewEndOfStream LPreviewPlayback::EndOfStreamRule(int64_t t, bool soundOpen) {
    if (!IsOpen()) {
        return LPreviewEndOfStream::Stay;
    }
    if (m_freePosition) {
        if (m_paused) {
            return LPreviewEndOfStream::Stay;
        }
        m_freePosition = false;
    }
    const int step = EndOfStreamStep(t, soundOpen);
    if (step == 0) {
        return LPreviewEndOfStream::Stay;
    }
    if (m_list.AllOpenedAtAnEnd()) {
        // Every entry was at an end when it opened: opening them in turn would go on for ever.
        // The playback pauses where it is; playing again tries the list once more.
        return LPreviewEndOfStream::Pause;
    }
    if (step < 0) {
        return LPreviewEndOfStream::Previous;
    }
    m_pendingStatus |= kPlaybackStatusFileSwitched;
    return LPreviewEndOfStream::Next;
}

int LPreviewPlayback::EndOfStreamStep(int64_t t, bool soundOpen) const {
    // The distances are taken unsigned: the times may lie anywhere in the 64-bit range.
    const auto beyond = [](int64_t later, int64_t earlier, int64_t margin) {
        return later >= earlier && static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier) >=
                                       static_cast<uint64_t>(margin);
    };
    int64_t margin = soundOpen ? kPlaybackLoopMarginSound : kPlaybackLoopMargin;
    // More than the margin before the start: back to the previous entry, at its end.
    if (beyond(m_stream.GetStartTime(), t, margin + 1)) {
        return -1;
    }
    if (m_list.GetCount() > 1) {
        margin = kPlaybackNextFileMargin;
    }
    return beyond(t, m_stream.GetEndTime(), margin) ? 1 : 0;
}

// --- Status reports ---

void LPreviewPlayback::DeliverStatus(const std::string& title) {
    const int flags = m_pendingStatus;
    if (flags == 0) {
        return;
    }
    m_pendingStatus = 0;
    LSuperPreviewStatusCallback* bar = m_statusCallback;
    if (bar == nullptr) {
        return;
    }
    if ((flags & kPlaybackStatusTitle) != 0) {
        bar->SetTitle(XAString<char>(title.c_str()));
    }
    if ((flags & kPlaybackStatusMute) != 0) {
        bar->SetMuted(m_muted);
    }
    if ((flags & (kPlaybackStatusFileIndex | kPlaybackStatusFileSwitched)) != 0) {
        bar->SetFileIndex(m_list.CurrentIndex(), m_list.GetCount(),
                          (flags & kPlaybackStatusFileSwitched) != 0);
    }
    if ((flags & kPlaybackStatusPlayState) != 0) {
        const bool multiple = m_list.GetCount() > 1;
        if (IsOpen()) {
            bar->SetPlayState(static_cast<int>(PlayState()), multiple, m_ready);
            bar->SetPosition(m_position, m_available);
        } else {
            bar->SetPlayState(static_cast<int>(LSuperPreviewPlayState::NoStream), multiple, false);
        }
    }
}

// --- Mute ---

bool LPreviewPlayback::SetMuted(bool muted) noexcept {
    if (m_muted == muted) {
        return false;
    }
    m_muted = muted;
    return true;
}

// --- The stream's lines of the information overlay ---

void LPreviewPlayback::AppendInfo(int64_t t, LPreviewFrameClock& overlay, LPreviewSound& sound) {
    char line[kFormatBufferSize];
    if (IsInfoShown(LPreviewStreamInfo::Timecode)) {
        const int64_t frames = t / kPlaybackTimecodeFrame;
        const int32_t clipped = frames > std::numeric_limits<int32_t>::max()
                                    ? std::numeric_limits<int32_t>::max()
                                    : (frames < std::numeric_limits<int32_t>::min()
                                           ? std::numeric_limits<int32_t>::min()
                                           : int32_t(frames));
        const XAFsName<char> base = XAFsName<char>(m_list.CurrentPath()).GetBaseName();
        FormatText(line, "%l %s", FrameToTimecode(clipped), kPlaybackTimecodeColumns, base.CStr());
        overlay.AppendInfoLine(line);
        if (m_list.GetCount() > 1) {
            FormatText(line, " (%d of %d)", m_list.CurrentIndex() + 1, m_list.GetCount());
            overlay.AppendInfo(line);
        }
    }
    if (m_paused) {
        overlay.AppendInfo(" PAUSED");
    } else if (m_muted) {
        overlay.AppendInfo(" MUTED");
    }
    if (IsInfoShown(LPreviewStreamInfo::AudioFormat) && sound.State().decoder.IsOpen()) {
        FormatText(line, "%d %s %d Kbit", sound.State().decoder.GetSampleRate(),
                   sound.State().decoder.GetChannels() > 1 ? "Stereo" : "Mono",
                   sound.State().decoder.GetNominalBitRate() / 1000);
        overlay.AppendInfoLine(line);
    }
    if (IsInfoShown(LPreviewStreamInfo::Diagnostics)) {
        // The read position in the file's payload, then the sound queued in the device.
        FormatText(line, "  %k", m_stream.GetPayloadArchive().Tell());
        overlay.AppendInfo(line);
        int64_t played = 0;
        int64_t written = 0;
        if (sound.HasBuffer() && sound.GetPositions(played, written)) {
            FormatText(line, " %k", static_cast<int32_t>(static_cast<uint32_t>(written - played)));
            overlay.AppendInfo(line);
        }
    }
}

// --- The frame ---

LLaserPreviewImage* LPreviewPlayback::FrameImage() {
    if (m_image == nullptr) {
        m_image.reset(new (std::nothrow) LLaserPreviewImage);
    }
    return m_image.get();
}

bool LPreviewPlayback::KeepStreamFailure() {
    CError error;
    m_stream.GetError(error);
    if (error.GetState() != 2 && error.GetState() != 3) {
        return false;
    }
    m_failure.pending = true;
    m_failure.error = error;
    m_failure.path = m_list.CurrentPath();
    m_failure.index = m_list.CurrentIndex();
    return true;
}

bool LPreviewPlayback::TakeFailure(LSuperPreviewPendingFailure& failure) {
    if (!m_failure.pending) {
        return false;
    }
    failure = m_failure;
    m_failure = LSuperPreviewPendingFailure{};
    return true;
}
