// Fuzz target: an Ogg Vorbis sound track in memory through the Ogg reader (LOggVorbisStream over
// a LOggVorbisDataInterface): Open, Read to the end, SeekPcm, one more Read, Close.
//
// Input: a flags byte (bit 0: the source cannot seek; bit 1: it fails every read once half the
// track has been handed out), the sample to seek to (signed 32-bit, little-endian), then the
// track's bytes.
// Checked: a refused track leaves the reader closed with its defaults and the source not closed;
// an open one reports at least one channel, 2 bytes per channel and frame, no negative length,
// duration or bit rate, and no lengths (its bit rate is the nominal one) when it cannot seek; every
// Read returns -1, 0 or at most the bytes asked; a successful seek to a sample reads a time of at
// least 0; Close puts the defaults back and closes the source once.

#include "stream/LOggVorbisDataInterface.h"
#include "stream/LOggVorbisStream.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/support/OggFixtures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kSettingsBytes = 5;
constexpr int32_t kReadBytes = 4096;
// The most PCM one input may decode: a few bytes of pages can hold long runs of silence.
constexpr int64_t kMaxDecoded = int64_t{32} << 20;

void CheckDefaults(const LOggVorbisStream& reader) {
    fuzz::Check(!reader.IsOpen() && reader.GetChannels() == 2 && reader.GetSampleRate() == 44100 &&
                reader.GetBytesPerFrame() == 4 && reader.IsSeekable() &&
                reader.GetLengthInSamples() == 0 && reader.GetDurationUs() == 0 &&
                reader.GetDecodedLength() == 0 && reader.GetCompressedLength() == 0);
}

void CheckInfo(const LOggVorbisStream& reader) {
    fuzz::Check(reader.GetChannels() >= 1 && reader.GetBytesPerFrame() == 2 * reader.GetChannels());
    fuzz::Check(reader.GetAverageBitRate() >= 0 && reader.GetCompressedLength() >= 0 &&
                reader.GetLengthInSamples() >= 0 && reader.GetDurationUs() >= 0 &&
                reader.GetDecodedLength() >= 0);
    if (!reader.IsSeekable()) {
        fuzz::Check(reader.GetCompressedLength() == 0 && reader.GetLengthInSamples() == 0 &&
                    reader.GetDurationUs() == 0 && reader.GetDecodedLength() == 0);
    }
}

// One Read of kReadBytes, checked; the result.
int32_t ReadOnce(LOggVorbisStream& reader, std::vector<uint8_t>& buffer) {
    bool changed = false;
    const int32_t got = reader.Read(buffer.data(), kReadBytes, changed);
    fuzz::Check(got >= -1 && got <= kReadBytes);
    CheckInfo(reader);
    return got;
}

} // namespace

// libvorbisfile 1.3.7 drops what it allocated on some corrupt tracks whose opening fails: the
// serial number list gathered while reading the headers, and the header information of a link
// of a chain when a later link fails. That is not the reader's to free, so leaks from inside the
// Vorbis libraries are not reported (the fuzz build's fast unwinder sees only their own frame).
// The reader's part, one ov_clear for every open, is checked through the source's one Close.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\nleak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSettingsBytes) {
        return 0;
    }
    const uint8_t flags = data[0];
    const auto target = static_cast<int32_t>(
        static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
        static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24);
    ogg_fixtures::OggBytes track(data + kSettingsBytes, data + size);
    const uint64_t failAfter =
        (flags & 2) != 0 ? track.size() / 2 : ogg_fixtures::MemoryOggData::kNever;
    ogg_fixtures::MemoryOggData source(std::move(track), (flags & 1) == 0, failAfter);

    LOggVorbisStream reader;
    if (!reader.Open(&source)) {
        CheckDefaults(reader);
        fuzz::Check(source.closes == 0);
        return 0;
    }
    fuzz::Check(reader.IsOpen());
    CheckInfo(reader);

    std::vector<uint8_t> buffer(kReadBytes);
    int64_t decoded = 0;
    for (;;) {
        const int32_t got = ReadOnce(reader, buffer);
        if (got <= 0) {
            break;
        }
        decoded += got;
        if (decoded > kMaxDecoded) {
            break;
        }
    }

    const bool sought = reader.SeekPcm(target);
    if (sought && target >= 0) {
        fuzz::Check(reader.GetTimeUs() >= 0);
    }
    static_cast<void>(ReadOnce(reader, buffer));

    reader.Close();
    CheckDefaults(reader);
    fuzz::Check(source.closes == 1);
    return 0;
}
