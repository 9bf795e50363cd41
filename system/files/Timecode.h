#pragma once

// Time-code texts HH:MM:SS,FF of frame counts at 25 frames per second, as the preview window and
// the laser-preview streams show them.

#include <cstdint>

/// Frames per second of every time code.
inline constexpr int32_t kTimecodeFramesPerSecond = 25;

/// Room a time-code text needs: 11 characters and the NUL.
inline constexpr int32_t kTimecodeBufferSize = 12;

/// Writes `number` (0..99) as two digits at `position`; returns the position after them.
char* PutTwoDigits(char* position, int32_t number) noexcept;

/// As PutTwoDigits, with a blank instead of the leading 0 below 10.
char* PutTwoDigitsBlank(char* position, int32_t number) noexcept;

/// Writes the time code of `frames` into `buffer` (at least kTimecodeBufferSize characters) and
/// returns it: hours (blank-padded), minutes, seconds and frames, e.g. " 1:00:00,00" for 90000
/// frames; "--:--:--,--" for a negative count. Hours are written modulo 100, so the text never
/// exceeds 11 characters.
char* FrameToTimecodeBuf(int32_t frames, char* buffer) noexcept;

/// The same into a buffer of the calling thread, which its next call overwrites.
const char* FrameToTimecode(int32_t frames) noexcept;
