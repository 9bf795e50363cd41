#pragma once

// The source of the compressed bytes of an Ogg Vorbis sound track: the stream object implements
// it over the audio chunks of a .lpv file, tests over bytes in memory. The Ogg reader hands it to
// the decoder, which reads, seeks, asks the position and closes through it.
//
// The base class answers as a source that has nothing: Read fails with errno EINVAL, the others
// with -1. A source that cannot seek keeps the base's Seek: the decoder then reads it straight
// through and knows no lengths.

#include <cstddef>
#include <cstdint>

class LOggVorbisDataInterface {
public:
    /// Reads up to `elementCount` elements of `elementSize` bytes into `buffer`; returns the
    /// elements read, 0 at the end, -1 on an error. The base sets errno to EINVAL and returns 0
    /// (the reader's callback takes any result of 0 or more as data or the end, whatever errno
    /// holds).
    virtual int64_t Read(void* buffer, size_t elementSize, size_t elementCount);

    /// Moves to `offset` from the start (origin 0), the current position (1) or the end (2);
    /// 0 on success, -1 on failure or for a source that cannot seek. The base returns -1.
    virtual int32_t Seek(int64_t offset, int32_t origin);

    /// Called once when the decoder lets go of the source. The base returns -1.
    virtual int32_t Close();

    /// The position in bytes from the start, -1 when unknown. The base returns -1.
    virtual int64_t Tell();

protected:
    LOggVorbisDataInterface() = default;
    LOggVorbisDataInterface(const LOggVorbisDataInterface&) = default;
    LOggVorbisDataInterface& operator=(const LOggVorbisDataInterface&) = default;
    ~LOggVorbisDataInterface() = default;
};
