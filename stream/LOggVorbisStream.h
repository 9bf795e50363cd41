#pragma once

// The decoder of an Ogg Vorbis sound track into 16-bit signed little-endian PCM, over a
// LOggVorbisDataInterface, through vorbisfile (which stays behind this class's source). The
// Super Preview feeds what it reads to LW32DSnd; the edit job measures tracks with it.
//
// Invariants:
// - While closed every field holds its default (2 channels, 44,100 Hz, 4 bytes per frame,
//   seekable, lengths 0) and Read fails.
// - The fields describe the current logical bitstream of the track (a chained file may change
//   rate and channels from one to the next); they are read when the track opens and again
//   whenever Read crosses into another bitstream, which it reports through `changed`.
// - Lengths, bit rates and the duration are never negative: a source that cannot seek has no
//   lengths (0), and lengths beyond the 64-bit range saturate.
//
// Used on one thread at a time (the user-interface thread); no locks.

#include <cstdint>
#include <memory>

class LOggVorbisDataInterface;

class LOggVorbisStream {
public:
    LOggVorbisStream();
    LOggVorbisStream(const LOggVorbisStream&) = delete;
    LOggVorbisStream& operator=(const LOggVorbisStream&) = delete;
    /// Close.
    virtual ~LOggVorbisStream();

    /// Clears the decoder when open (which closes the source through its Close) and puts every
    /// field back to its default.
    virtual void Close();

    /// Closes, then opens the decoder over `data` (borrowed until Close) and reads the track's
    /// information. False, closed, when `data` is null, memory is short or the bytes are no Ogg
    /// Vorbis track.
    [[nodiscard]] bool Open(LOggVorbisDataInterface* data);

    /// Decodes up to `count` bytes into `buffer`: whole frames, interleaved 16-bit signed
    /// little-endian samples. Stops when the buffer is full, at the end of the track, or when the
    /// data came from another logical bitstream (then `changed` is set and the fields describe
    /// the new one). Returns the bytes decoded, 0 at the end (or for a count below 1), -1 when
    /// nothing could be read (not open, a read or decoding error before any byte). A source
    /// that fails is never taken for the end of the track (the decoder itself cannot tell
    /// them apart after the headers); a later Read tries the source again.
    int32_t Read(void* buffer, int32_t count, bool& changed);

    /// Moves the decode position to sample `sample`; true at once when it is there already.
    /// False when not open or the decoder cannot seek there.
    [[nodiscard]] bool SeekPcm(int64_t sample);

    /// The decode position in microseconds (truncated); -1 when not open, the decoder's negative
    /// error code when it cannot tell.
    [[nodiscard]] int64_t GetTimeUs();

    [[nodiscard]] bool IsOpen() const noexcept { return m_open; }
    [[nodiscard]] int32_t GetCurrentBitstream() const noexcept { return m_currentBitstream; }
    [[nodiscard]] bool IsSeekable() const noexcept { return m_seekable; }
    [[nodiscard]] int32_t GetChannels() const noexcept { return m_channels; }
    [[nodiscard]] int32_t GetSampleRate() const noexcept { return m_sampleRate; }
    [[nodiscard]] int32_t GetBytesPerFrame() const noexcept { return m_bytesPerFrame; }
    [[nodiscard]] int32_t GetAverageBitRate() const noexcept { return m_averageBitRate; }
    [[nodiscard]] int32_t GetNominalBitRate() const noexcept { return m_nominalBitRate; }
    [[nodiscard]] int64_t GetCompressedLength() const noexcept { return m_compressedLength; }
    [[nodiscard]] int64_t GetLengthInSamples() const noexcept { return m_lengthInSamples; }
    [[nodiscard]] int64_t GetDurationUs() const noexcept { return m_durationUs; }
    [[nodiscard]] int64_t GetDecodedLength() const noexcept { return m_decodedLength; }

private:
    class Decoder;

    // Reads the information of the current logical bitstream and the whole track's lengths.
    void ReadInfo();

    std::unique_ptr<Decoder> m_decoder; // exists while open
    bool m_open = false;
    int32_t m_currentBitstream = 0;
    bool m_seekable = true;
    int32_t m_channels = 2;
    int32_t m_sampleRate = 44100;
    int32_t m_bytesPerFrame = 4;
    int32_t m_averageBitRate = 0;
    int32_t m_nominalBitRate = 0;
    int64_t m_compressedLength = 0;
    int64_t m_lengthInSamples = 0;
    int64_t m_durationUs = 0;
    int64_t m_decodedLength = 0;
};
