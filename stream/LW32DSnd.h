#pragma once

// Streaming PCM playback through DirectSound: one secondary buffer used as a ring, which the
// caller fills ahead of the play cursor, and two 64-bit counters, the stream bytes played and
// written, from which the caller reads the exact audio time. It has no task of its own: the
// Super Preview pumps it from its 10 ms timer (Write, then GetPositions).
//
//      0                     ring (buffer size bytes)                       size
//      +--------------------------------------------------------------------+
//      |    free    |##### queued: written - played #####|       free       |
//      +--------------------------------------------------------------------+
//                   ^ play cursor (last)                 ^ write offset
//
// Invariants:
// - played <= written except for the moment between an overtaking play cursor and the underrun
//   restart that UpdatePositions makes at once; the queued bytes (written - played) are taken
//   as a signed 64-bit value and never below 0, so a played count ahead of the written one
//   leaves no room to wrap into.
// - The write offset is written modulo the buffer size since the last Restart or SyncTo; every
//   write is whole blocks (frame bytes).
// - Playback starts by itself once playback is requested (Play) and the queued bytes reach the
//   start threshold; an underrun restarts the ring at the written position.
// - Without a stream buffer every operation fails (false or -1) and changes nothing.
//
// Used on the user-interface thread only; no locks.

#include "platform/sound/DirectSound.h"

#include <cstdint>

class LW32DSnd {
public:
    /// The longest Write the Super Preview makes (its blocks: rate / 5 x block align, at most
    /// this).
    static constexpr int32_t kMaxBlockBytes = 38400;

    LW32DSnd() = default;
    LW32DSnd(const LW32DSnd&) = delete;
    LW32DSnd& operator=(const LW32DSnd&) = delete;
    /// Shutdown.
    virtual ~LW32DSnd();

    /// Releases everything, opens the sound device `device` (DirectSoundCreate's identifier; null
    /// for the default device), sets the priority level on `window` (without one on the
    /// process's console window, and without that on none) and asks for the format on the
    /// primary buffer. False, with everything released, when any step fails.
    [[nodiscard]] bool Init(HWND window, int32_t sampleRate, int32_t channels,
                            int32_t bitsPerSample, const char* device = nullptr);

    /// Makes the ring: `size` bytes rounded up to whole blocks (5 seconds for a size below 1),
    /// with `flags` plus the current-position and notification capabilities and a stop
    /// notification. False without a device; a failure before the final Restart releases
    /// everything, the device included. The result is the final Restart's.
    [[nodiscard]] bool CreateStreamBuffer(int32_t sampleRate, int32_t channels,
                                          int32_t bitsPerSample, DWORD flags, int32_t size);

    /// Writes up to `count` bytes of `bytes` at the write offset, as much as the ring has room
    /// for, in whole blocks; starts playback once it is requested and the threshold is queued.
    /// Returns the bytes taken: 0 when nothing fits, for a count below 1 or when the buffer
    /// cannot be refreshed; -1 without a buffer or on a failure of the device.
    int32_t Write(const void* bytes, int32_t count);

    /// Makes `position` the played position and puts the written position a short lead (a
    /// fifth of the rate in bytes, whole blocks) beyond the device's write cursor, so the next
    /// writes play at once. With `forceRestart` or `zeroFill`, or when the cursors cannot be
    /// read, restarts the ring at `position` instead. False without a buffer.
    bool SyncTo(uint64_t position, bool forceRestart, bool zeroFill);

    /// Adds `delta` to both counters.
    void ShiftPositions(int64_t delta) noexcept;

    /// Requests playback (looping round the ring with `loop`); playing starts now when the
    /// threshold is queued, else with the write that queues it. A change of the loop mode stops
    /// first. False without a buffer, when the buffer cannot be refreshed or read, or when it
    /// refuses to play.
    bool Play(bool loop);

    /// Ends the request and stops the buffer. False without a buffer or when it refuses.
    bool Stop();

    /// Brings the counters up to date and reports them; both -1 (false) when the buffer cannot
    /// be queried.
    bool GetPositions(int64_t& played, int64_t& written);

    /// Reads the cursors and advances the played position by the play cursor's step; a cursor
    /// that stepped back (a step of at least the jitter limit) is reported as the last one and
    /// leaves the counters alone. An overtaken write cursor counts an underrun and restarts.
    /// Either out pointer may be null. False without a buffer or when the cursors cannot be read.
    bool UpdatePositions(DWORD* playCursor, DWORD* writeCursor);

    /// Stops the buffer and starts the ring afresh: with `setPosition` the written position
    /// becomes `position`; the played position becomes the written one; the cursors go to 0; a
    /// lost buffer is restored; with `zeroFill` the ring is silenced. Plays again when requested
    /// and the threshold is queued. False when the status cannot be read or the buffer not
    /// restored.
    bool Restart(bool zeroFill, bool setPosition, uint64_t position);

    /// Restarts a lost buffer. False when the status cannot be read or the restart fails.
    bool Refresh();

    /// The buffer's DSBSTATUS_* bits, noting whether it plays; 0 and false without a buffer or
    /// when they cannot be read.
    bool GetStatus(DWORD& status);

    /// Stops and releases the buffer, its notification, event and the device; every field back
    /// to its start.
    void Shutdown();

    [[nodiscard]] int32_t GetFrameBytes() const noexcept { return m_frameBytes; }
    [[nodiscard]] int32_t GetBufferSize() const noexcept { return m_bufferSize; }
    [[nodiscard]] int32_t GetStartThreshold() const noexcept { return m_startThreshold; }
    [[nodiscard]] int32_t GetJitterLimit() const noexcept { return m_jitterLimit; }
    [[nodiscard]] int32_t GetUnderrunCount() const noexcept { return m_underrunCount; }
    [[nodiscard]] int32_t GetWriteOffset() const noexcept { return m_writeOffset; }
    [[nodiscard]] int32_t GetLastPlayCursor() const noexcept { return m_lastPlayCursor; }
    [[nodiscard]] uint64_t GetPlayedPosition() const noexcept { return m_playedPosition; }
    [[nodiscard]] uint64_t GetWrittenPosition() const noexcept { return m_writtenPosition; }
    [[nodiscard]] bool IsPlaying() const noexcept { return m_playing; }
    [[nodiscard]] bool IsPlaybackRequested() const noexcept { return m_playbackRequested; }
    [[nodiscard]] bool HasPriorityLevel() const noexcept { return m_priorityLevel; }
    [[nodiscard]] const WAVEFORMATEX& GetPrimaryFormatObtained() const noexcept {
        return m_primaryObtained;
    }

private:
    // Sets the device's format on its primary buffer and reads back what it took.
    [[nodiscard]] bool SetPrimaryFormat(const WAVEFORMATEX& format);
    // Releases the stream buffer, its notification and event.
    void ReleaseStreamBuffer();
    // written - played, never below 0.
    [[nodiscard]] int64_t Queued() const noexcept;
    // Plays the buffer when playback is requested, it is not playing and the threshold is
    // queued; false when it refuses.
    [[nodiscard]] bool StartWhenQueued();

    IDirectSound* m_device = nullptr;
    WAVEFORMATEX m_primaryRequested{};
    WAVEFORMATEX m_primaryObtained{};
    bool m_priorityLevel = false;
    IDirectSoundBuffer* m_streamBuffer = nullptr;
    IDirectSoundNotify* m_notify = nullptr;
    WAVEFORMATEX m_streamFormat{};
    HANDLE m_stopEvent = nullptr; // auto-reset, signalled at the stop notification
    int32_t m_frameBytes = 4;
    int32_t m_bufferSize = 0;
    int32_t m_startThreshold = 0;
    int32_t m_jitterLimit = 0;
    bool m_playbackRequested = false;
    bool m_loopMode = false;
    bool m_playing = false;
    int32_t m_underrunCount = 0;
    uint64_t m_playedPosition = 0;
    int32_t m_lastPlayCursor = 0;
    uint64_t m_writtenPosition = 0;
    int32_t m_writeOffset = 0;
};
