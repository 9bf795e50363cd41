/*
 * Splits a frame count into hours, minutes, seconds and frames by division and remainder; each
 * digit writer returns the next free position, so the parts chain through one pointer.
 */
#include "system/files/Timecode.h"

#include <cstring>

char* PutTwoDigits(char* position, int32_t number) noexcept {
    position[0] = static_cast<char>('0' + number / 10 % 10);
    position[1] = static_cast<char>('0' + number % 10);
    return position + 2;
}

char* PutTwoDigitsBlank(char* position, int32_t number) noexcept {
    position[0] = number < 10 ? ' ' : static_cast<char>('0' + number / 10 % 10);
    position[1] = static_cast<char>('0' + number % 10);
    return position + 2;
}

char* FrameToTimecodeBuf(int32_t frames, char* buffer) noexcept {
    if (frames < 0) {
        // The 12 bytes copied include the literal's NUL, so this early return also leaves a
        // terminated text.
        std::memcpy(buffer, "--:--:--,--", kTimecodeBufferSize);
        return buffer;
    }
    constexpr int32_t kFramesPerMinute = 60 * kTimecodeFramesPerSecond;
    constexpr int32_t kFramesPerHour = 60 * kFramesPerMinute;
    // Only two characters hold the hours: from 100 hours on they count modulo 100.
    char* p = PutTwoDigitsBlank(buffer, frames / kFramesPerHour % 100);
    *p++ = ':';
    // For 93784 frames, 3784 remain after the hour, giving " 1:02:31,09".
    p = PutTwoDigits(p, frames % kFramesPerHour / kFramesPerMinute);
    *p++ = ':';
    p = PutTwoDigits(p, frames % kFramesPerMinute / kTimecodeFramesPerSecond);
    *p++ = ',';
    p = PutTwoDigits(p, frames % kTimecodeFramesPerSecond);
    *p = '\0';
    return buffer;
}

const char* FrameToTimecode(int32_t frames) noexcept {
    // Two calls on one thread return the same pointer, so copy the first text before making the
    // second.
    thread_local char buffer[kTimecodeBufferSize];
    return FrameToTimecodeBuf(frames, buffer);
}
