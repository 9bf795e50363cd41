#pragma once

// The stream playback of the Super Preview window: the play-list and its open stream, the
// playback clock on the PC's microsecond clock, the position and available part the bar shows,
// the pause and free-position rules, the end-of-stream rule, the status reports waiting for the
// playback bar and their delivery, the mute flag, the stream's lines of the information overlay,
// a failure found while a frame was drawn and the image a frame fetches each channel into.
//
// The window runs the commands that need more than this (the sound, the boxes, the caption, the
// redraws and the stream's textures; LPreviewPlayer.h) and takes these steps. The sound
// (LPreviewSound) reads the stream, the pause and mute flags and the clock source, and hands its
// clock over while it plays (FollowClock).
//
// Times are signed 64-bit microseconds on the stream's own time line; the clock's tick is the
// low 32 bits of the PC's microsecond clock.
//
// Invariants (between the window's commands):
// - A stream is open exactly when the play-list has a current entry (LPreviewPlayList); then it
//   is ready. Without a stream it is neither ready nor at a free position, and the clock is
//   reset.
// - A free position is taken only by an external seek while paused; it lets the clock's base lie
//   outside the stream's range and holds off the end-of-stream rule until playing resumes.
// - The position and the available part lie in 0..1; both are 0 without a stream.
// - Switching is set only while the end-of-stream rule of a frame opens another entry.
// - Once every entry of the play-list was at an end already when it opened, in a row (the rule
//   would leave them at once), the rule pauses the playback in place of opening the next one,
//   so a play-list of such entries stops instead of spinning.
// - Status flags wait until DeliverStatus, which reports and clears them all at once.

#include "previewwindow/LPreviewPlayList.h"
#include "previewwindow/LSuperPreviewPlaybackCallback.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LPlaybackClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class LPreviewFrameClock;
class LPreviewSound;

/// The stream's lines of the information overlay: the time code with the file's name
/// ("DisplayInfosTimecode"), the audio format line and the diagnostics line.
enum class LPreviewStreamInfo { Timecode, AudioFormat, Diagnostics };

/// What the end-of-stream rule asks of the window.
enum class LPreviewEndOfStream {
    Stay,
    Pause,    // every entry was at an end when it opened: opening them in turn would not end
    Previous, // the previous entry, at its end
    Next,     // the next entry, at its start
};

/// Where a step of the playback goes: an absolute time, kept in the stream's range, or a time
/// relative to the current one, not kept.
struct LPreviewPlaybackSeek {
    int64_t time = 0;
    bool absolute = false;
};

class LPreviewPlayback {
public:
    LPreviewPlayback() = default;
    LPreviewPlayback(const LPreviewPlayback&) = delete;
    LPreviewPlayback& operator=(const LPreviewPlayback&) = delete;

    // --- The clock ---
    /// The microsecond clock the playback reads; null: GetSysTimeUsNoResync (tests set another).
    void SetMicrosecondSource(uint32_t (*microseconds)()) noexcept {
        m_microseconds = microseconds;
    }
    /// The playback's tick: the low 32 bits of the microsecond clock.
    [[nodiscard]] int32_t Now() const;
    [[nodiscard]] const LPlaybackClock& Clock() const noexcept { return m_clock; }
    /// The time of the clock's base: the stream time of the frame.
    [[nodiscard]] int64_t Time() const noexcept { return m_clock.baseTime; }
    /// The clock set at `time`, frozen while paused, else running.
    void SetClock(int64_t time);
    /// The clock's base moved to now.
    void AdvanceClock();
    /// Takes the sound's clock (LPreviewSound, while the sound plays).
    void FollowClock(const LPlaybackClock& clock) noexcept { m_clock = clock; }

    // --- Play states ---
    [[nodiscard]] bool IsPaused() const noexcept { return m_paused; }
    /// Playing on from the clock's base.
    void Resume();
    /// Paused: the clock advanced to now and frozen there.
    void Pause();
    /// Paused with the clock frozen at the stream's start.
    void StopAtStart();
    /// The play state the bar shows.
    [[nodiscard]] LSuperPreviewPlayState PlayState() const;

    // --- The play-list and the stream ---
    [[nodiscard]] const LPreviewPlayList& PlayList() const noexcept { return m_list; }
    [[nodiscard]] bool IsOpen() const noexcept { return m_list.HasCurrent(); }
    [[nodiscard]] bool IsReady() const noexcept { return m_ready; }
    [[nodiscard]] LLaserPreviewStream& Stream() noexcept { return m_stream; }
    [[nodiscard]] const LLaserPreviewStream& Stream() const noexcept { return m_stream; }
    /// Appends `entry` to the play-list; false when the list cannot grow.
    bool Append(const LSuperPreviewFileEntry& entry) { return m_list.Append(entry); }
    /// Removes play-list entry `index` when it names one.
    void Remove(int index) { m_list.Remove(index); }
    /// Empties the play-list (its stream closed before) and ends the pause.
    void ClearPlayList();
    /// Play-list entry `index` (in range) becomes the current one, ready, and its stream opens
    /// with its available part. False when the stream does not open: the entry stays current
    /// until Close.
    bool Open(int index);
    /// Where an opened stream starts: at its start, or with `atEnd` a second before its end (not
    /// before its start).
    [[nodiscard]] int64_t OpenTime(bool atEnd) const;
    /// Counts the open at time `t` towards the run of entries that were at an end when they
    /// opened (`soundOpen`: a sound device plays, see the end-of-stream rule).
    void CountOpen(int64_t t, bool soundOpen);
    /// Closes the stream: no current entry, not ready, no free position, the clock reset, the
    /// position and the available part 0. Whether a stream was open.
    bool Close();

    // --- Position and seeking ---
    /// The position of the clock's base in the stream's range and the part of it available,
    /// each 0..1.
    [[nodiscard]] float Position() const noexcept { return m_position; }
    [[nodiscard]] float Available() const noexcept { return m_available; }
    /// The position of time `t`: 0 at or before the start, 1 at or after the end.
    void UpdatePosition(int64_t t);
    void ClearPosition() noexcept { m_position = 0.0F; }
    [[nodiscard]] bool HasFreePosition() const noexcept { return m_freePosition; }
    /// The target of a seek to `time` (absolute, or relative to the clock's time now, saturating).
    /// An `external` seek while paused takes a free position (any other leaves one); with
    /// `clamp`, and without a free position, the target stays in the stream's range and before
    /// the end of its available part.
    [[nodiscard]] int64_t SeekTarget(int64_t time, bool absolute, bool clamp, bool external);
    /// The time at `fraction` of the stream's range; fractions outside 0..1 (and NaN) give its
    /// ends.
    [[nodiscard]] int64_t FractionTime(float fraction) const;
    /// Where a step of kPlaybackStep* flags goes: to time 0 (which the range keeps at the
    /// start); near the end (five seconds before it, or three quarters in for shorter streams);
    /// else half a second (long: 2 s, short: 0.01 s) forward or backward.
    [[nodiscard]] LPreviewPlaybackSeek StepTarget(int flags) const;

    // --- The end-of-stream rule ---
    /// The rule for time `t` (`soundOpen`: a sound device plays, which lengthens the loop
    /// margin): Stay without a stream or at a free position while paused (playing ends a free
    /// position); else a time more than the margin before the start goes to the previous entry,
    /// one the margin beyond the end (a second with several entries) to the next, which posts
    /// kPlaybackStatusFileSwitched, unless every entry was at an end when it opened (Pause).
    [[nodiscard]] LPreviewEndOfStream EndOfStreamRule(int64_t t, bool soundOpen);
    /// While the end-of-stream rule of a frame opens another entry.
    [[nodiscard]] bool IsSwitching() const noexcept { return m_switching; }
    /// While it lives, the playback is switching (IsSwitching).
    class SwitchScope {
    public:
        explicit SwitchScope(LPreviewPlayback& play) noexcept : m_play(play) {
            m_play.m_switching = true;
        }
        ~SwitchScope() { m_play.m_switching = false; }
        SwitchScope(const SwitchScope&) = delete;
        SwitchScope& operator=(const SwitchScope&) = delete;

    private:
        LPreviewPlayback& m_play;
    };

    // --- Status reports to the playback bar ---
    /// The bar's status interface (borrowed; the bar outlives its registration; null: none).
    void SetStatusCallback(LSuperPreviewStatusCallback* callback) noexcept {
        m_statusCallback = callback;
    }
    [[nodiscard]] LSuperPreviewStatusCallback* StatusCallback() const noexcept {
        return m_statusCallback;
    }
    /// Adds kPlaybackStatus* flags to the pending ones.
    void PostStatus(int flags) noexcept { m_pendingStatus |= flags; }
    [[nodiscard]] int PendingStatus() const noexcept { return m_pendingStatus; }
    /// Reports the pending flags to the bar in the order title (`title`), mute, file index, play
    /// state with the position, and clears them (also without a bar). Nothing pending: nothing.
    void DeliverStatus(const std::string& title);

    // --- Mute ---
    [[nodiscard]] bool IsMuted() const noexcept { return m_muted; }
    /// Stores the mute flag; true when it changed.
    bool SetMuted(bool muted) noexcept;

    // --- The stream's lines of the information overlay ---
    void ShowInfo(LPreviewStreamInfo line, bool on) noexcept {
        m_info[static_cast<size_t>(line)] = on;
    }
    [[nodiscard]] bool IsInfoShown(LPreviewStreamInfo line) const noexcept {
        return m_info[static_cast<size_t>(line)];
    }
    /// The stream's lines at time `t` into `overlay`: the time code with the file's base name
    /// (and its place in a play-list of several), " PAUSED" or " MUTED", the audio format of
    /// `sound`'s track, the read position and the sound queued in the device.
    void AppendInfo(int64_t t, LPreviewFrameClock& overlay, LPreviewSound& sound);

    // --- The frame ---
    /// The image a frame fetches each channel into: made on first use and kept; null when it
    /// cannot be made.
    [[nodiscard]] LLaserPreviewImage* FrameImage();
    /// Keeps a read failure of the open stream (error state 2 or 3) with the current entry's
    /// path and index for the message that shows it; false when the stream has none.
    bool KeepStreamFailure();
    /// Takes the kept failure into `failure`; false when none is pending.
    bool TakeFailure(LSuperPreviewPendingFailure& failure);

private:
    // Where the end-of-stream rule leaves the open stream at time `t`: -1 to the previous
    // entry, 1 to the next, 0 to stay.
    [[nodiscard]] int EndOfStreamStep(int64_t t, bool soundOpen) const;

    LPreviewPlayList m_list;
    LLaserPreviewStream m_stream;
    bool m_ready = false;
    LPlaybackClock m_clock;
    bool m_paused = false;
    bool m_freePosition = false;
    float m_position = 0.0F;
    float m_available = 0.0F;
    bool m_switching = false;
    int m_pendingStatus = 0;
    LSuperPreviewStatusCallback* m_statusCallback = nullptr;
    // The overlay lines by LPreviewStreamInfo: the time code is on, the others are off.
    std::array<bool, 3> m_info{true, false, false};
    bool m_muted = false;
    LSuperPreviewPendingFailure m_failure;
    std::unique_ptr<LLaserPreviewImage> m_image;
    uint32_t (*m_microseconds)() = nullptr;
};
