#pragma once

// Stream playback between the Super Preview window and its playback bar: the two interfaces
// between them (the bar's commands, which the window takes, and the window's reports, which the
// bar takes), the play states and status flags, the step flags, and the failures a load or a
// frame reports. The commands themselves: LPreviewPlayer.
//
// Times are signed 64-bit microseconds on the stream's own time line; the clock's tick is the
// low 32 bits of the PC's microsecond clock.

#include "platform/gdi/UiTypes.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"

#include <string>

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

/// Flags of LPreviewPlayer::Step.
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
