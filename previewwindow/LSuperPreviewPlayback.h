#pragma once

// Stream playback in the Super Preview window: the two interfaces between the window and its
// playback bar, the play states and status flags, the failures, the sound's state and the modal
// scope. The playback's own state and steps: LPreviewPlayback.
//
// The road of one frame of a stream:
//
//     UpdateClock     the clock advanced to now; the end-of-stream rule may open the next or the
//                     previous entry of the play-list (once per frame); position and status
//     DrawStreamFrame the stream's bitmaps, then every channel's image at the clock's base, then
//                     the stream's lines of the information overlay
//
// Times are signed 64-bit microseconds on the stream's own time line; the clock's tick is the
// low 32 bits of the PC's microsecond clock.

#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "stream/LPlaybackClock.h"
#include "stream/LW32DSnd.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"

#include <array>
#include <cstdint>
#include <string>

class LSuperPreview;

/// The commands the playback bar gives the window, in slot order; no results.
class LSuperPreviewPlaybackCallback {
public:
    virtual void SeekFraction(float fraction) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void TogglePlayPause() = 0;
    virtual void Stop() = 0;
    /// Half a second back.
    virtual void StepBackward() = 0;
    /// Half a second forward.
    virtual void StepForward() = 0;
    /// The previous entry of the play-list, playing.
    virtual void PreviousFile() = 0;
    /// The next entry of the play-list, playing.
    virtual void NextFile() = 0;
    virtual void ToggleMute() = 0;

protected:
    ~LSuperPreviewPlaybackCallback() = default;
};

/// The reports the window gives its playback bar, in slot order; each does nothing unless the
/// bar overrides it.
class LSuperPreviewStatusCallback {
public:
    /// The window's command routing asks here first; true when the command was handled.
    virtual bool HandleCommand(UINT /*id*/, int /*code*/, void* /*extra*/, void* /*handlerInfo*/) {
        return false;
    }
    /// The window's caption.
    virtual void SetTitle(const XAString<char>& /*title*/) {}
    /// Play state 1..4 (see LSuperPreviewPlayState), whether the play-list holds more than one
    /// entry, whether a stream is ready.
    virtual void SetPlayState(int /*state*/, bool /*multiple*/, bool /*ready*/) {}
    /// The current play-list index, the count, and whether the end-of-stream rule switched.
    virtual void SetFileIndex(int /*index*/, int /*count*/, bool /*automatic*/) {}
    /// Position and available part of the stream, each 0..1.
    virtual void SetPosition(float /*position*/, float /*available*/) {}
    virtual void SetMuted(bool /*muted*/) {}

protected:
    ~LSuperPreviewStatusCallback() = default;
};

/// The play states the bar shows.
enum class LSuperPreviewPlayState : int {
    NoStream = 1,
    StoppedAtStart = 2, // paused with the clock at or before the start time
    Playing = 3,
    Paused = 4,
};

/// Status flags not yet delivered to the bar.
inline constexpr int kPlaybackStatusTitle = 0x1;
inline constexpr int kPlaybackStatusMute = 0x2;
inline constexpr int kPlaybackStatusPlayState = 0x4;
inline constexpr int kPlaybackStatusFileIndex = 0x8;
inline constexpr int kPlaybackStatusFileSwitched = 0x10;
/// Every report but the end-of-stream switch: what a newly linked bar is told.
inline constexpr int kPlaybackStatusAll = 0xFFEF;

/// Flags of LSuperPreview::Step.
inline constexpr int kPlaybackStepToStart = 0x1;
inline constexpr int kPlaybackStepNearEnd = 0x2;
inline constexpr int kPlaybackStepForward = 0x4;
inline constexpr int kPlaybackStepBackward = 0x8;
inline constexpr int kPlaybackStepLong = 0x20;  // 2 s in place of 0.5 s
inline constexpr int kPlaybackStepShort = 0x40; // 0.01 s; the long step wins

/// The message that shows a playback failure found while drawing, after the paint has ended.
inline constexpr UINT kSuperPreviewPlaybackFailureMessage = 0x0400 + 1001;

/// A load that failed: what its box tells.
struct LSuperPreviewLoadFailure {
    std::string path;
    std::string text;
    std::string caption;
};

/// A failure found while a frame was drawn, kept until its posted message shows it.
struct LSuperPreviewPendingFailure {
    bool pending = false;
    CError error;
    XAString<char> path;
    int index = -1;
};

/// The window's sound output: the stream's Ogg Vorbis track decoded into the sound device's ring,
/// a fifth of a second per frame, and the clock of what the device plays now.
///
/// Invariants:
/// - The device holds a stream buffer exactly while the sound plays (Start succeeded and no
///   Stop since); without one the clock holds no time and the feed size is 0.
/// - `position` is the decoder's frame; below 0 it counts the frames of silence still due before
///   the track starts.
/// - `stagingSent` <= `stagingFill` <= the feed size <= kMaxBlockBytes.
/// - While `paused` the clock is frozen and silence is fed; while muted (the playback's flag)
///   silence is fed and the clock runs on.
struct LSuperPreviewAudioState {
    LOggVorbisStream decoder;
    LW32DSnd sound;
    int64_t position = 0;
    std::array<uint8_t, LW32DSnd::kMaxBlockBytes> staging{};
    int32_t stagingFill = 0;
    int32_t stagingSent = 0;
    int32_t feedSize = 0;
    // The stream time of the track's frame 0.
    int64_t startTime = LLaserPreviewStream::kTimeOrigin;
    LPlaybackClock clock;
    bool paused = false;
    // Seeks are limited to the track's length first.
    bool clamp = true;
    // The sound device (DirectSoundCreate's identifier); empty: the default device.
    std::string device;
};

/// While it lives, the window's modal nesting count is one higher and its cursor shows (it is not
/// hidden automatically): the play-list dialog, the settings and background dialogs and the context
/// menu hold one while they are open.
class LSuperPreviewModalScope {
public:
    explicit LSuperPreviewModalScope(LSuperPreview& window) noexcept;
    ~LSuperPreviewModalScope();
    LSuperPreviewModalScope(const LSuperPreviewModalScope&) = delete;
    LSuperPreviewModalScope& operator=(const LSuperPreviewModalScope&) = delete;

private:
    LSuperPreview& m_window;
};
