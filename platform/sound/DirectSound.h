#pragma once

// The DirectSound calls the system makes to stream PCM audio: the device, its primary buffer's
// format, one secondary buffer used as a ring with its cursors, Lock in two parts at the ring's
// end, status bits, and the notification of the stop. Names, flags, status bits and result codes
// are DirectSound's; the interfaces keep their methods and return conventions but hold only the
// methods the system calls.
//
// Beneath, each device plays through one back end (SoundInternal.h), chosen by
// DirectSoundCreate from the device identifier:
//
//     "null"          no sound; a manual clock the tests move (SoundNull.h)
//     "silent"        no sound; the play cursor runs on timeGetTime, as a sound card's would
//     "wav:<file>"    the bytes the play cursor passes, on timeGetTime, go to a 16-bit PCM WAV
//     "alsa:<name>"   an ALSA playback device, fed by a task of the layer
//     none (null)     ALSA's "default" device when it opens, else the silent device (with one
//                     line on stderr, once per process, that there is no sound device)
//
// Invariants:
// - Formats are 16-bit PCM with 1 or 2 channels at 100 to 200,000 Hz; buffer sizes and both
//   cursors are whole blocks (block align = 2 x channels bytes).
// - A secondary buffer is a ring: the play cursor is where the device plays, the write cursor
//   the first byte the device has not yet taken (the caller writes at or after it). Both run
//   from 0 to the size - one block and wrap to 0.
// - A lost buffer (its device went away) refuses Play and Lock with DSERR_BUFFERLOST and reports
//   DSBSTATUS_BUFFERLOST until Restore brings it back; its contents are kept.
// - Every object is used by one thread at a time (the caller's rule, as in DirectSound); the
//   ALSA back end's task reads the ring under the buffer's own lock and never a locked part.

#include "platform/gdi/UiTypes.h"
#include "platform/win/Win32Types.h"

#include <cstdint>

#pragma GCC visibility push(default)

using HRESULT = int32_t;
using ULONG = uint32_t;

/// A COM interface identifier.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

[[nodiscard]] constexpr bool SUCCEEDED(HRESULT result) noexcept {
    return result >= 0;
}
[[nodiscard]] constexpr bool FAILED(HRESULT result) noexcept {
    return result < 0;
}

// Results.
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

/// A Win32 error number as a result (FACILITY_WIN32), as file failures of the WAV sink report.
[[nodiscard]] constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) noexcept {
    return error == 0 ? DS_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// Cooperative levels.
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;

// Buffer capabilities (DSBUFFERDESC::dwFlags).
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001u;
inline constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100u;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000u;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000u;

// Play flags, lock flags and status bits.
inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001u;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002u;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x00000001u;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002u;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x00000004u;

/// The notification offset that stands for "the buffer stopped".
inline constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

// Limits of a secondary buffer.
inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFFu;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 200000;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

/// A PCM format: nBlockAlign = wBitsPerSample / 8 x nChannels, nAvgBytesPerSec = nBlockAlign x
/// nSamplesPerSec; cbSize is 0 for PCM.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

/// What CreateSoundBuffer makes. dwSize must be sizeof(DSBUFFERDESC). A primary buffer has
/// DSBCAPS_PRIMARYBUFFER, no size and no format; a secondary one a size and a format.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

/// One notification: the event to set when the buffer reaches the offset (here only
/// DSBPN_OFFSETSTOP).
struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};

/// The identifier of IDirectSoundNotify for QueryInterface.
inline constexpr IID IID_IDirectSoundNotify = {
    0xB0210783u, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};

/// The base of the interfaces: each object lives while references to it are held.
struct IUnknown {
    /// Another interface of the object, with a reference of its own; E_NOINTERFACE (and null)
    /// when the object has none of that identifier, DSERR_INVALIDPARAM for a null `object`.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    /// Drops one reference; the object goes with the last. Returns the references left.
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

/// The position notifications of a buffer made with DSBCAPS_CTRLPOSITIONNOTIFY.
struct IDirectSoundNotify : IUnknown {
    /// Replaces the buffer's notifications. Only DSBPN_OFFSETSTOP is supported (another offset:
    /// DSERR_UNSUPPORTED); the event is set each time the buffer stops (Stop, or the end of a
    /// play without looping). DSERR_INVALIDCALL while the buffer plays, DSERR_INVALIDPARAM for a
    /// null list with a count.
    virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};

/// A sound buffer: the device's primary buffer (its format only) or a secondary buffer (a ring
/// that plays).
struct IDirectSoundBuffer : IUnknown {
    /// Sets the device's format (primary buffer only, DSERR_INVALIDCALL otherwise; needs the
    /// DSSCL_PRIORITY level, DSERR_PRIOLEVELNEEDED otherwise). A format this layer does not play
    /// gives DSERR_BADFORMAT.
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    /// Copies the buffer's format (the device's for the primary buffer) into `format`, at most
    /// `size` bytes, and its size to `written` when asked. With a null `format` only the size.
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    /// The play and write cursors (either pointer may be null). DSERR_BUFFERLOST for a lost
    /// buffer.
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    /// Moves the play cursor (rounded down to a whole block; below the size), also on a lost
    /// buffer, which keeps it through Restore.
    virtual HRESULT SetCurrentPosition(DWORD offset) = 0;
    /// Gives the caller `bytes` of the ring from `offset` in two parts: the first up to the ring's
    /// end, the second (or null, 0) from its start. DSBLOCK_ENTIREBUFFER locks all of it. One lock
    /// at a time (DSERR_INVALIDCALL for a second); DSERR_INVALIDPARAM for an offset outside the
    /// ring, a count of 0 or above the size; DSERR_BUFFERLOST for a lost buffer.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                         DWORD* bytes2, DWORD flags) = 0;
    /// Ends the lock: the parts Lock gave with the lengths written (at most theirs).
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    /// Starts playing at the play cursor; with DSBPLAY_LOOPING it runs round the ring until
    /// stopped, else it stops at the ring's end. `reserved` and `priority` must be 0.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    /// Stops; the cursors stay where they are.
    virtual HRESULT Stop() = 0;
    /// DSBSTATUS_* bits.
    virtual HRESULT GetStatus(DWORD* status) = 0;
    /// Brings a lost buffer back (stopped, contents kept); DS_OK for a buffer that is not lost.
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};

/// A sound device.
struct IDirectSound : IUnknown {
    /// Sets the cooperative level. `window` names the window whose focus the sound follows in
    /// DirectSound; this layer has no focus, keeps no window and takes null as well.
    /// DSERR_INVALIDPARAM for a level other than DSSCL_NORMAL or DSSCL_PRIORITY.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    /// Makes the primary buffer or a secondary buffer (see DSBUFFERDESC). A second live secondary
    /// buffer on a WAV or ALSA device gives DSERR_ALLOCATED; `outer` must be null.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) = 0;

protected:
    ~IDirectSound() = default;
};

/// Opens the device that `device` names (see the list at the top of this file) into `sound`.
/// The default device (null) always opens unless memory runs out.
/// DSERR_NODRIVER when it names no device of this layer or the device cannot be opened
/// (an ALSA device that is missing, ALSA not built in), DSERR_ALLOCATED for a busy ALSA device,
/// the file's error as
/// HRESULT_FROM_WIN32 when the WAV file cannot be created; DSERR_INVALIDPARAM for a null
/// `sound` or an `outer`.
HRESULT DirectSoundCreate(const char* device, IDirectSound** sound, IUnknown* outer) noexcept;

#pragma GCC visibility pop
