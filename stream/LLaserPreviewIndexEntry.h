#pragma once

// One entry of a laser-preview stream's index lists: where a record lies in the file and when it
// plays. In an image list the time is the record's start in microseconds; in the audio list it
// is the byte offset of the audio chunk in the sound track.

#include <cstdint>

struct LLaserPreviewIndexEntry {
    uint32_t position = 0; // file position of the record
    int64_t time = 0;      // microseconds, or the audio byte offset
};
