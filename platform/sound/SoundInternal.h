#pragma once

// The back-end interface beneath the DirectSound calls, shared by DirectSound.cpp (the devices
// and buffers) and the back ends SoundNull.cpp, SoundWav.cpp and SoundAlsa.cpp. DirectSoundCreate
// chooses the back end; nothing else names one.
//
//   IDirectSound ----------- SoundBackend     one per device: makes voices, checks calls
//   IDirectSoundBuffer ----- SoundVoice       one per secondary buffer: plays its SoundRing
//                            SoundRing        the buffer's bytes, read by the voice
//
// Invariants:
// - Cursors a voice reports are whole blocks below the ring's size.
// - A voice reads the ring only through SoundRing::Read, which takes the buffer's lock and gives
//   zeros for a part the caller holds locked, so a task of a voice never reads bytes the caller
//   is writing.

#include "platform/sound/DirectSound.h"
#include "platform/sound/SoundNull.h"

#include <cstdint>
#include <memory>
#include <mutex>

/// The bytes of a secondary buffer. Owned by the buffer; a voice borrows it for its life.
class SoundRing {
public:
    /// A ring of `size` bytes (whole blocks of `blockAlign`), zeroed; empty when memory is short.
    SoundRing(uint32_t size, uint32_t blockAlign);

    [[nodiscard]] bool IsEmpty() const noexcept { return m_bytes == nullptr; }
    [[nodiscard]] uint32_t Size() const noexcept { return m_size; }
    [[nodiscard]] uint32_t BlockAlign() const noexcept { return m_blockAlign; }

    /// Copies `count` bytes from `offset`, round the ring's end, into `out`; bytes of the locked
    /// parts come as zeros (silence). Takes the ring's lock.
    void Read(uint32_t offset, uint32_t count, uint8_t* out) const;

    /// Marks `count` bytes from `offset` (round the end) locked and returns the two parts; false
    /// when a lock is held already.
    [[nodiscard]] bool Lock(uint32_t offset, uint32_t count, uint8_t*& part1, uint32_t& bytes1,
                            uint8_t*& part2, uint32_t& bytes2);

    /// Ends the lock when the parts are those of the lock and the lengths at most theirs; false
    /// otherwise (the lock stays).
    [[nodiscard]] bool Unlock(const void* part1, uint32_t bytes1, const void* part2,
                              uint32_t bytes2);

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    uint32_t m_size;
    uint32_t m_blockAlign;
    mutable std::mutex m_lock;
    // The locked range: m_lockCount bytes from m_lockOffset, round the end. Guarded by m_lock.
    uint32_t m_lockOffset = 0;
    uint32_t m_lockCount = 0;
    bool m_locked = false;
};

/// Where a play is, from the bytes played since it started at `start`: round the ring when it
/// loops, else up to the ring's end, where it stops. Shared by the back ends whose measure is a
/// count of bytes (the WAV sink and the silent device, ALSA).
struct SoundPlayhead {
    uint32_t size = 0;
    uint32_t start = 0;
    bool looping = true;

    /// The play cursor after `played` bytes (0 once a play without looping reached the end).
    [[nodiscard]] uint32_t Cursor(uint64_t played) const noexcept;
    /// Whether a play without looping has reached the end after `played` bytes.
    [[nodiscard]] bool Ended(uint64_t played) const noexcept;
    /// The bytes left to play from the start: the rest of the ring, or without limit when looping.
    [[nodiscard]] uint64_t Limit() const noexcept;
};

/// What plays a secondary buffer's ring.
class SoundVoice {
public:
    virtual ~SoundVoice() = default;

    /// Starts at ring offset `from`.
    virtual HRESULT Play(uint32_t from, bool looping) = 0;
    /// Stops; the play cursor stays where the device stopped.
    virtual HRESULT Stop() = 0;
    /// The cursors; `playing` false once a play without looping has ended (or never started).
    virtual HRESULT GetCursors(uint32_t& play, uint32_t& write, bool& playing) = 0;
    /// Moves the play cursor (a whole block below the size); a playing voice plays on from there.
    virtual HRESULT SetPlayCursor(uint32_t offset) = 0;
    /// Whether the device went away under the voice.
    [[nodiscard]] virtual bool IsLost() = 0;
    /// Brings a lost voice back (stopped); an error when the device cannot be had again.
    virtual HRESULT Restore() = 0;
};

/// One device.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    /// A voice for a ring of `format` (checked already: 16-bit PCM).
    virtual HRESULT CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                                std::unique_ptr<SoundVoice>& voice) = 0;

    /// Asked first by every call of the interfaces on this device's objects: DS_OK lets the
    /// call go on. The null device counts the calls and fails the armed ones.
    virtual HRESULT Check(NullSoundCall call) {
        static_cast<void>(call);
        return DS_OK;
    }
};

// The back ends, made by DirectSoundCreate.

/// The null device (SoundNull.cpp), after the null device's check of the Create call.
HRESULT OpenNullSound(std::unique_ptr<SoundBackend>& backend);
/// The silent device (SoundWav.cpp): buffers play on the millisecond counter, to no one.
HRESULT OpenSilentSound(std::unique_ptr<SoundBackend>& backend);
/// The WAV sink writing `path` (SoundWav.cpp); the file is created at once.
HRESULT OpenWavSound(const char* path, std::unique_ptr<SoundBackend>& backend);
/// The ALSA playback device `name` (SoundAlsa.cpp, or SoundAlsaMissing.cpp without ALSA).
HRESULT OpenAlsaSound(const char* name, std::unique_ptr<SoundBackend>& backend);
