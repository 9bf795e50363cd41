#pragma once

// The null sound device ("null"): plays nothing and keeps a manual clock, so that tests decide
// where the play cursor is. Its controls act on the newest live secondary buffer of a null
// device; they also count every call of the interfaces on null devices and fail the next call
// of a kind on demand.
//
// Invariants:
// - The write cursor is the play cursor plus the write gap (0 until set), round the ring.
// - Advance moves a playing buffer only (a stopped one stands still, as on a device); a play
//   without looping stops at the ring's end with the cursor at 0. SetPlayCursor moves it always.
// - A lost buffer stops; it refuses what DirectSound.h says until Restore.
// - The counts and armed failures belong to the process; Reset clears them.

#include "platform/sound/DirectSound.h"

#include <cstdint>

#pragma GCC visibility push(default)

/// The calls of the interfaces, as the null device counts and fails them.
enum class NullSoundCall : uint8_t {
    Create, // DirectSoundCreate of the null device
    SetCooperativeLevel,
    CreateSoundBuffer,
    QueryInterface,
    SetNotificationPositions,
    SetFormat,
    GetFormat,
    GetCurrentPosition,
    SetCurrentPosition,
    Lock,
    Unlock,
    Play,
    Stop,
    GetStatus,
    Restore,
    Count, // the number of kinds
};

class NullSound {
public:
    NullSound() = delete;

    /// Clears the counts and the armed failures; the next buffers start with a write gap of 0.
    static void Reset() noexcept;

    /// Calls of `call` on null devices since the last Reset (failed ones included).
    [[nodiscard]] static int Calls(NullSoundCall call) noexcept;

    /// The next call of `call` on a null device fails with `result` (a failure code) and does
    /// nothing else.
    static void FailNext(NullSoundCall call, HRESULT result) noexcept;

    /// Moves the play cursor of the newest buffer on by `bytes` (rounded down to whole blocks)
    /// when it plays. False without a live buffer.
    static bool Advance(uint32_t bytes) noexcept;

    /// Puts the play cursor of the newest buffer at `offset` (rounded down to a whole block,
    /// taken modulo the size). False without a live buffer.
    static bool SetPlayCursor(uint32_t offset) noexcept;

    /// The distance of the write cursor ahead of the play cursor (rounded down to whole blocks,
    /// below the size), for the newest buffer and those made after it.
    static void SetWriteGap(uint32_t bytes) noexcept;

    /// Makes the newest buffer lost (it stops). False without a live buffer.
    static bool MarkLost() noexcept;
};

#pragma GCC visibility pop
