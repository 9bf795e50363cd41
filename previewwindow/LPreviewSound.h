#pragma once

// The sound of the Super Preview's stream playback: the stream's Ogg Vorbis track decoded into
// the sound device's looping ring a fifth of a second ahead of its play cursor, pumped from the
// frame cycle, and the clock of what the device plays now, which the playback adopts so that
// the pictures follow the sound. Its state and invariants: LSuperPreviewAudioState.
//
// It reads the playback it belongs to (the stream, the paused and muted flags and the
// microsecond clock) and writes only the playback clock, when the playback adopts its clock.

#include "previewwindow/LPreviewPlayback.h"
#include "previewwindow/LSuperPreviewAudioState.h"

#include <cstdint>
#include <string>

class LPreviewSound {
public:
    explicit LPreviewSound(LPreviewPlayback& play) noexcept : m_play(play) {}
    LPreviewSound(const LPreviewSound&) = delete;
    LPreviewSound& operator=(const LPreviewSound&) = delete;

    /// Opens the decoder on the stream's track and the device for its format (for `window`),
    /// then (for a `time` of 0 or more) puts the sound at that stream time. False, stopped, on
    /// any failure.
    bool Start(HWND window, int64_t time, bool paused, bool clamp);
    /// Shuts the device and the decoder; the clock holds no time.
    void Stop();
    /// Moves the decoder to `frame`; a negative frame means that much silence before frame 0.
    bool Seek(int64_t frame);
    /// Up to `size` bytes of PCM (silence while frames of silence are due, or when the track has
    /// run dry); the bytes produced.
    int32_t Fill(uint8_t* buffer, int32_t size);
    /// Puts the device and the decoder at stream time `time` (below 0: where the device plays
    /// now), restarting the ring when `paused` or `restart`. False without a sound buffer.
    bool Sync(int64_t time, bool paused, bool restart);
    /// Silences the ring at the current position (Sync, paused); the frame cycle calls it when it
    /// stops its timer.
    void PauseOutput(bool restart);
    bool Pause(int64_t time);
    bool Resume(int64_t time);
    /// Feeds the device at most one feed size of sound and anchors the clock at its play cursor; a
    /// pump later than the ring's lead (it ran dry) first Syncs at the time the clock has reached.
    void Pump();
    /// The playback clock becomes the sound's clock while playing and the sound has a time.
    void AdoptClock() {
        if (!m_play.IsPaused() && m_state.clock.baseTime >= 0) {
            m_play.FollowClock(m_state.clock);
        }
    }

    /// The sound device to open (DirectSoundCreate's identifier: "null", "wav:<file>",
    /// "alsa:<name>"); empty: the default device.
    void SetDevice(const std::string& device) { m_state.device = device; }
    /// The device's played and written byte counts; false (both -1) without a sound buffer or
    /// when it cannot be asked.
    bool GetPositions(int64_t& played, int64_t& written) {
        return m_state.sound.GetPositions(played, written);
    }
    /// A sound device with its stream buffer is open.
    [[nodiscard]] bool HasBuffer() const noexcept { return m_state.sound.GetBufferSize() > 0; }
    [[nodiscard]] const LSuperPreviewAudioState& State() const noexcept { return m_state; }

private:
    // The stream time at which sound frame `frame` plays, and the frame that plays at `time`.
    [[nodiscard]] int64_t FrameTime(int64_t frame) const noexcept;
    [[nodiscard]] int64_t TimeFrame(int64_t time) const noexcept;
    // The playback's tick: the low 32 bits of the microsecond clock.
    [[nodiscard]] int32_t Now() const { return m_play.Now(); }

    LPreviewPlayback& m_play;
    LSuperPreviewAudioState m_state;
};
