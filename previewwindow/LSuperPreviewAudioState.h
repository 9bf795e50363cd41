#pragma once

// The state of the Super Preview's sound output (LPreviewSound holds it).

#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "stream/LPlaybackClock.h"
#include "stream/LW32DSnd.h"

#include <array>
#include <cstdint>
#include <string>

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
