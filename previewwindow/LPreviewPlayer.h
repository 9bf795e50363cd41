#pragma once

// The Super Preview's player: the playback commands over the stream playback (LPreviewPlayback)
// and its sound (LPreviewSound), which it holds. The play-list with its drops, dialog and boxes,
// opening and closing, the play states with the sound, seeking and stepping, the per-frame clock
// and drawing, and the status reports to the playback bar. What it needs of the window goes
// through LPreviewPlayerHost; the window forwards its playback messages (dropped files, a
// failure found while drawing) and the bar's commands here.
//
// The road of one frame of a stream:
//
//     UpdateClock     the clock advanced to now; the end-of-stream rule may open the next or the
//                     previous entry of the play-list (once per frame); position and status
//     DrawStreamFrame the stream's bitmaps, then every channel's image at the clock's base, then
//                     the stream's lines of the information overlay
//
// Invariants:
// - At most one stream is open; it is the play-list's current entry. An entry that fails to
//   open is removed at once, so the play-list holds no entry known to fail.
// - The sound plays only while a stream with a track is open; closing the stream stops it, and
//   the stream's textures go with the stream.
// - A failure found while a frame is drawn closes the stream at once and is shown after the
//   paint (kSuperPreviewPlaybackFailureMessage), never from inside it.
// - While a drop runs, every load failure (the player's and the window's, through
//   ShowLoadFailure) joins the drop's one box; `m_dropFailures` is null otherwise.
// - Status flags wait in the playback while the frame timer runs (the frame delivers them) and
//   are delivered at once without it.
// - User-interface thread only; the player never outlives its host or the frame clock.

#include "previewwindow/LPreviewPlayback.h"
#include "previewwindow/LPreviewSound.h"
#include "previewwindow/LSuperPreviewPlaybackCallback.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class LPreviewFrameClock;
class LPreviewPlayerHost;

class LPreviewPlayer {
public:
    /// A player with an empty play-list for `host`, reading the frame timer's state from and
    /// writing the stream's overlay lines into `clock` (both borrowed for the player's life).
    LPreviewPlayer(LPreviewPlayerHost& host, LPreviewFrameClock& clock) noexcept
        : m_host(host), m_clock(clock) {}
    LPreviewPlayer(const LPreviewPlayer&) = delete;
    LPreviewPlayer& operator=(const LPreviewPlayer&) = delete;

    /// The stream playback: the play-list, the stream, the clock, the status reports waiting
    /// for the bar, the stream's overlay lines (and, for tests, its clock source).
    [[nodiscard]] LPreviewPlayback& Playback() noexcept { return m_play; }
    [[nodiscard]] const LPreviewPlayback& Playback() const noexcept { return m_play; }
    /// The stream's sound.
    [[nodiscard]] LPreviewSound& Sound() noexcept { return m_sound; }
    [[nodiscard]] const LPreviewSound& Sound() const noexcept { return m_sound; }
    [[nodiscard]] int GetPlayListCount() const noexcept { return m_play.PlayList().GetCount(); }
    [[nodiscard]] bool IsPaused() const noexcept { return m_play.IsPaused(); }

    // --- The play-list ---
    /// Appends `path` to the play-list (an empty path becomes "<lpv>") and opens it when no
    /// stream is open; with one open only the caption changes. False without a window, when
    /// the append fails, or when the open fails (the box and the failure chain have then run).
    bool AddFile(const char* path);
    /// The open dialog for stream files (several at once); without `append` the playback is
    /// closed (dropping the live picture) once the user chose. False for a cancel, a second
    /// dialog while one is open, or the first file that could not be added.
    bool OpenFileDialog(bool append);
    /// The files dropped on the window (WM_DROPFILES): collected (CollectDroppedPath), then
    /// opened (OpenDroppedFiles); Shift or Ctrl held adds them to the play-list.
    void DropFiles(HDROP drop);
    /// Appends the files a dropped name stands for to `list`: a shortcut its target, a folder
    /// the files in it and below (each folder once by its full path in `visited`; links inside
    /// are not followed), anything else itself. False when an append fails.
    static bool CollectDroppedPath(const char* name, XArray<XAString<char>>& list,
                                   std::set<std::string>& visited);
    /// Dropped files in natural order: each stream file is added to the play-list (with
    /// `replace` the playback, and the live picture, is closed before the first), each settings
    /// file loaded, each image put into the first free background. Every file is tried; the
    /// failures are told in one box at the end (one failure in its own box, as without a drop).
    /// False when an image did not load (or found no free background), else true.
    bool OpenDroppedFiles(XArray<XAString<char>>& list, bool replace);
    /// The box of a failed load: the path, an empty line, `text`, with `caption`; while a drop
    /// runs the failure joins the drop's one message instead.
    void ShowLoadFailure(const char* path, const XAString<char>& text, const char* caption);
    /// Opens play-list entry `index` (below 0 the last, at or beyond the count the first); with
    /// `atEnd` a second before its end. False for an empty play-list or a failed open, which
    /// removes the entry, shows the box with `showError` and tries the neighbour without one.
    bool OpenFileAt(int index, bool atEnd, bool showError);
    bool StepFile(bool next, bool atEnd);
    /// The failure a frame found (posted as kSuperPreviewPlaybackFailureMessage): unless the
    /// play-list changed meanwhile its entry goes and the neighbour opens; then the box.
    void ShowPendingFailure();

    // --- Closing ---
    /// Closes the stream and removes its entry; the entry that moved up opens.
    void CloseCurrentFile();
    /// Closes the stream and empties the play-list; with `dropLivePicture` the current and the
    /// pending live picture go too.
    void ClosePlayback(bool dropLivePicture);
    void CloseAllFiles();
    /// Closes the stream, keeping the play-list.
    void CloseStream();

    // --- Play states, seeking and stepping; false without a stream ---
    bool PlayStream();
    bool PauseStream();
    bool StopStream();
    void TogglePlayPause();
    /// The previous or next entry of the play-list, then playing.
    void PreviousFile();
    void NextFile();
    void SeekFraction(float fraction);
    /// Moves the playback to `time` (absolute, or relative to the current time). With `clamp`
    /// the target stays in the stream's range (and its available part), unless an `external`
    /// seek while paused asked for a free position, which may lie outside. A target beyond the
    /// ends may open the neighbouring entry. False without a ready stream.
    bool Seek(int64_t time, bool absolute, bool clamp, bool external);
    bool SeekAbsolute(int64_t time, bool external) { return Seek(time, true, true, external); }
    /// kPlaybackStep* flags: to the start, near the end, or a relative step.
    bool Step(int flags);
    /// Stores the mute flag; a change posts the mute status and resynchronises the sound (muted:
    /// silence from now, unmuted: the track at the current play position). True.
    bool SetMute(bool muted);
    void ToggleMute() { static_cast<void>(SetMute(!m_play.IsMuted())); }

    // --- The frame ---
    /// Once per frame: advances the clock, applies the end-of-stream rule and the position.
    void UpdateClock();
    /// Once per frame: the stream's bitmaps and images at the frame's time, and its info lines.
    void DrawStreamFrame();

    // --- Status ---
    /// Adds status flags; without the frame timer they are delivered at once.
    void PostStatus(int flags);
    /// Reports the pending flags to the bar in the order title, mute, file index, play state.
    void DeliverStatus();
    /// "<file base name>-<time code of the play position, ':' and ',' made '.'>"; empty without
    /// an open stream.
    void ScreenshotBaseName(std::string& name) const;

private:
    /// The end-of-stream rule for time `t`; true when it opened another entry. Once every
    /// entry of the play-list was at an end when it opened, the rule pauses the playback
    /// instead (false).
    bool SwitchFileAtEnds(int64_t t);
    // Opens play-list entry `index` (in range); false when the stream does not open.
    bool OpenEntry(int index, bool atEnd);
    // Closes the stream that failed, removes its entry and, with `showError`, shows the box;
    // the index it had (-1 when none was open).
    int RemoveFailedEntry(bool showError);
    // The failures a drop gathered, in one box (none: nothing).
    void ShowDropFailures(const std::vector<LSuperPreviewLoadFailure>& failures);
    // The window the player's boxes are modal to (the host's dialog parent, else its window).
    [[nodiscard]] HWND BoxOwner();

    LPreviewPlayerHost& m_host;
    LPreviewFrameClock& m_clock;
    LPreviewPlayback m_play;
    LPreviewSound m_sound{m_play};
    // While a drop runs: where its failures go in place of their boxes (null otherwise).
    std::vector<LSuperPreviewLoadFailure>* m_dropFailures = nullptr;
};
