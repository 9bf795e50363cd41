#pragma once

// Ogg Vorbis tracks made in memory with libvorbisenc, and a data source over bytes in memory for
// the Ogg reader (LOggVorbisDataInterface) that counts its calls and fails on demand.
//
//   SineTrack()      1.5 s of a 440 Hz sine, 44,100 Hz stereo (66,150 frames), serial 1
//   ChainedTrack()   SineTrack() followed by 1 s of a 660 Hz sine at 22,050 Hz stereo under
//                    serial 2: a chained file whose second logical bitstream has another rate
//
// The encoder is deterministic, so every call makes the same bytes. A program that includes
// this header links libvorbisenc (with libvorbis and libogg) and vp_stream.

#include "stream/LOggVorbisDataInterface.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace ogg_fixtures {

using OggBytes = std::vector<uint8_t>;

inline void AppendPage(OggBytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

/// `seconds` of a sine at `frequency` Hz (amplitude 0.5, the channels a quarter period apart)
/// at `rate` Hz with `channels`, encoded at VBR quality 0.3 as one logical bitstream `serial`.
/// Empty when the encoder refuses the parameters.
inline OggBytes EncodeSine(double seconds, long rate, int channels, int serial, double frequency) {
    OggBytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3F) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet identification;
    ogg_packet comments;
    ogg_packet setup;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &setup);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &setup);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        AppendPage(out, page);
    }

    // Drains the encoder into pages.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                }
            }
        }
    };
    const auto frames = static_cast<long>(std::lround(seconds * static_cast<double>(rate)));
    constexpr long kChunk = 1024;
    constexpr double kTwoPi = 6.283185307179586;
    for (long at = 0; at < frames; at += kChunk) {
        const long count = std::min(kChunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long i = 0; i < count; ++i) {
            const double t = static_cast<double>(at + i) / static_cast<double>(rate);
            for (int c = 0; c < channels; ++c) {
                buffer[c][i] =
                    static_cast<float>(0.5 * std::sin(kTwoPi * frequency * t + c * 1.5707963));
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0) {
        AppendPage(out, page);
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

/// 1.5 s at 44,100 Hz stereo: 66,150 frames, 264,600 decoded bytes.
inline OggBytes SineTrack() {
    return EncodeSine(1.5, 44100, 2, 1, 440.0);
}

/// SineTrack() chained with 1 s at 22,050 Hz stereo under another serial number.
inline OggBytes ChainedTrack() {
    OggBytes bytes = SineTrack();
    const OggBytes second = EncodeSine(1.0, 22050, 2, 2, 660.0);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

/// A data source over bytes in memory, seekable or not; it counts its calls, can fail every read
/// once `failAfter` bytes have been handed out, and can leave errno set by reads that succeed.
class MemoryOggData final : public LOggVorbisDataInterface {
public:
    static constexpr uint64_t kNever = UINT64_MAX;

    explicit MemoryOggData(OggBytes bytes, bool seekable = true, uint64_t failAfter = kNever)
        : m_bytes(std::move(bytes)), m_seekable(seekable), m_failAfter(failAfter) {}

    int64_t Read(void* buffer, size_t elementSize, size_t elementCount) override {
        ++reads;
        if (strayErrno != 0) {
            errno = strayErrno; // as a lower layer might leave it after a handled failure
        }
        if (elementSize == 0) {
            return 0;
        }
        if (handedOut >= m_failAfter) {
            return -1;
        }
        const size_t left = m_bytes.size() - m_position;
        size_t count = std::min(elementCount, left / elementSize);
        if (m_failAfter != kNever) {
            count = std::min<size_t>(count, (m_failAfter - handedOut) / elementSize);
        }
        const size_t bytes = count * elementSize;
        if (bytes > 0) {
            std::memcpy(buffer, m_bytes.data() + m_position, bytes);
        }
        m_position += bytes;
        handedOut += bytes;
        return static_cast<int64_t>(count);
    }

    int32_t Seek(int64_t offset, int32_t origin) override {
        ++seeks;
        if (!m_seekable) {
            return LOggVorbisDataInterface::Seek(offset, origin);
        }
        const int64_t base = origin == 0   ? 0
                             : origin == 1 ? static_cast<int64_t>(m_position)
                             : origin == 2 ? static_cast<int64_t>(m_bytes.size())
                                           : -1;
        if (base < 0 || offset < -base || offset > static_cast<int64_t>(m_bytes.size()) - base) {
            return -1;
        }
        m_position = static_cast<size_t>(base + offset);
        return 0;
    }

    int32_t Close() override {
        ++closes;
        return 0;
    }

    int64_t Tell() override { return m_seekable ? static_cast<int64_t>(m_position) : -1; }

    int reads = 0;
    int seeks = 0;
    int strayErrno = 0; // set by every read when not 0
    int closes = 0;
    uint64_t handedOut = 0;

private:
    OggBytes m_bytes;
    size_t m_position = 0;
    bool m_seekable;
    uint64_t m_failAfter;
};

} // namespace ogg_fixtures
