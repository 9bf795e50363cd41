#include "stream/LOggVorbisStream.h"

#include "stream/LOggVorbisDataInterface.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// The data source as vorbisfile's callbacks see it.
struct OggSource {
    LOggVorbisDataInterface* data = nullptr;
    // Set by the read callback when the interface failed. vorbisfile reports a failed read after
    // the headers as the end of the track, so Read looks here to tell them apart.
    bool failed = false;
};

} // namespace

// The vorbisfile decoder of an open track and its source.
class LOggVorbisStream::Decoder {
public:
    OggVorbis_File file{};
    OggSource source;
};

namespace {

constexpr int64_t kMicroseconds = 1000000;

// value x factor / divisor for value >= 0, factor >= 0 and divisor > 0, truncated, saturating at
// INT64_MAX instead of overflowing; 0 for a value below 0 or a divisor below 1.
int64_t ScaleSaturating(int64_t value, int64_t factor, int64_t divisor) noexcept {
    if (value <= 0 || divisor <= 0) {
        return 0;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t whole = value / divisor;
    const int64_t rest = value % divisor;
    if (factor != 0 && whole > kMax / factor) {
        return kMax;
    }
    const int64_t high = whole * factor;
    const int64_t low = rest * factor / divisor; // rest < divisor: no overflow for factors used
    return high > kMax - low ? kMax : high + low;
}

// vorbisfile's callbacks: each forwards to the data interface, which vorbisfile holds (in the
// decoder's Source) as its data source.
//
// vorbisfile tells a read error from the end of the data only by errno (a result of 0 with
// errno set is an error). So the interface's -1, and a count beyond what was asked, become 0
// with errno EIO, and every other result leaves errno 0: a stray value, left by the source or an
// earlier call, would turn the end of the track into an error.
size_t ReadCallback(void* buffer, size_t elementSize, size_t elementCount, void* source) {
    auto* from = static_cast<OggSource*>(source);
    if (from == nullptr || from->data == nullptr) {
        errno = EINVAL;
        return 0;
    }
    const int64_t read = from->data->Read(buffer, elementSize, elementCount);
    if (read < 0 || static_cast<uint64_t>(read) > elementCount) {
        from->failed = true;
        errno = EIO;
        return 0;
    }
    errno = 0;
    return static_cast<size_t>(read);
}

LOggVorbisDataInterface* DataOf(void* source) {
    auto* from = static_cast<OggSource*>(source);
    return from != nullptr ? from->data : nullptr;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin) {
    LOggVorbisDataInterface* data = DataOf(source);
    return data != nullptr ? data->Seek(offset, origin) : -1;
}

int CloseCallback(void* source) {
    LOggVorbisDataInterface* data = DataOf(source);
    return data != nullptr ? data->Close() : -1;
}

long TellCallback(void* source) {
    LOggVorbisDataInterface* data = DataOf(source);
    return data != nullptr ? static_cast<long>(data->Tell()) : -1;
}

constexpr ov_callbacks kCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

} // namespace

LOggVorbisStream::LOggVorbisStream() = default;

LOggVorbisStream::~LOggVorbisStream() {
    LOggVorbisStream::Close();
}

void LOggVorbisStream::Close() {
    if (m_open) {
        ov_clear(&m_decoder->file);
    }
    m_decoder.reset();
    m_open = false;
    m_currentBitstream = 0;
    m_seekable = true;
    m_channels = 2;
    m_sampleRate = 44100;
    m_bytesPerFrame = 4;
    m_averageBitRate = 0;
    m_nominalBitRate = 0;
    m_compressedLength = 0;
    m_lengthInSamples = 0;
    m_durationUs = 0;
    m_decodedLength = 0;
}

bool LOggVorbisStream::Open(LOggVorbisDataInterface* data) {
    Close();
    if (data == nullptr) {
        return false;
    }
    m_decoder.reset(new (std::nothrow) Decoder);
    if (m_decoder == nullptr) {
        return false;
    }
    m_decoder->source.data = data;
    // On failure vorbisfile clears what it made without closing the source.
    if (ov_open_callbacks(&m_decoder->source, &m_decoder->file, nullptr, 0, kCallbacks) < 0) {
        Close();
        return false;
    }
    m_open = true;
    ReadInfo();
    return true;
}

void LOggVorbisStream::ReadInfo() {
    OggVorbis_File* file = &m_decoder->file;
    if (const vorbis_info* info = ov_info(file, -1); info != nullptr) {
        m_channels = info->channels;
        m_sampleRate = static_cast<int32_t>(info->rate);
        m_bytesPerFrame = 2 * info->channels;
        m_nominalBitRate = static_cast<int32_t>(info->bitrate_nominal);
    }
    m_seekable = ov_seekable(file) != 0;
    // A source that cannot seek has no totals: vorbisfile answers with negative error codes,
    // which would become negative lengths and durations.
    const long bitRate = ov_bitrate(file, -1);
    const ogg_int64_t raw = ov_raw_total(file, -1);
    const ogg_int64_t samples = ov_pcm_total(file, -1);
    m_averageBitRate = bitRate > 0 && bitRate <= std::numeric_limits<int32_t>::max()
                           ? static_cast<int32_t>(bitRate)
                           : 0;
    m_compressedLength = raw > 0 ? raw : 0;
    m_lengthInSamples = samples > 0 ? samples : 0;
    m_durationUs = ScaleSaturating(m_lengthInSamples, kMicroseconds, m_sampleRate);
    m_decodedLength = ScaleSaturating(m_lengthInSamples, m_bytesPerFrame, 1);
}

int32_t LOggVorbisStream::Read(void* buffer, int32_t count, bool& changed) {
    changed = false;
    if (count <= 0) {
        return 0;
    }
    auto* bytes = static_cast<char*>(buffer);
    int32_t total = 0;
    for (;;) {
        long step = -1;
        if (m_open) {
            int bitstream = m_currentBitstream;
            m_decoder->source.failed = false;
            step = ov_read(&m_decoder->file, bytes + total, count - total, 0, 2, 1, &bitstream);
            if (step == 0 && m_decoder->source.failed) {
                step = -1; // the source failed: no end of the track
            }
            if (step > 0 && bitstream != m_currentBitstream) {
                m_currentBitstream = bitstream;
                ReadInfo();
                changed = true;
            }
        }
        if (step < 0) {
            return total == 0 ? -1 : total;
        }
        total += static_cast<int32_t>(step);
        if (total >= count || step == 0 || changed) {
            return total;
        }
    }
}

bool LOggVorbisStream::SeekPcm(int64_t sample) {
    if (!m_open) {
        return false;
    }
    if (ov_pcm_tell(&m_decoder->file) == sample) {
        return true;
    }
    return ov_pcm_seek(&m_decoder->file, sample) == 0;
}

int64_t LOggVorbisStream::GetTimeUs() {
    if (!m_open) {
        return -1;
    }
    const ogg_int64_t position = ov_pcm_tell(&m_decoder->file);
    if (position < 0) {
        return position;
    }
    return ScaleSaturating(position, kMicroseconds, m_sampleRate);
}
