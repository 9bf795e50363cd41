// Fuzz target: a laser-preview stream file read from memory (LLaserPreviewStream::OpenMemory),
// then the image of every channel index at the times its list names (GetImage), the sound track
// through the sound-track interface as the input's script says (ReadAudio, SeekAudio,
// CloseAudio), and the sound track decoded through the stream by the Ogg reader.
//
// Input: a step count n (0..16, the byte modulo 17), n steps of 5 bytes (below), then the payload,
// which the target enciphers behind a plain head into a whole file in memory under the default
// key (the key setting of a registry store in memory). The file is opened whole with `needed` and
// the end time clipped, whole without `needed` and growing, and cut to half its length with
// `needed`; every open that succeeds runs the checks, the steps and the decoding.
//
// A step: an op byte and a 32-bit little-endian value. Op bits 0-1: 0 ReadAudio of elements of
// 1 + (bits 2-4) bytes, the value as the count (bit 7: the largest count); 1 SeekAudio with the
// origin in bits 2-3 (3 is none) and the value as a signed offset (bit 7: the largest offset,
// bit 6 with it: the smallest); 2 CloseAudio; 3 nothing.
//
// Checked: a failed open leaves the stream closed; one that asks for more bytes asks for more
// than it was given and leaves no error; an open stream holds at most 32 channel indices, each
// with a server in range, at most 4 bitmaps, an available share within 0 .. 1 and no more
// available sound than its sound track; GetImage gives images only for channel indices 0..31,
// with word counts within the record, and never while the stream holds an error. ReadAudio
// gives -1 (the position kept) or at most the count of whole elements, whose bytes come from one
// chunk but for completing one element (the buffer holds just that, whatever the count) and by
// which the position moves; SeekAudio gives 0 with the position at its target or -1 with it at the
// nearer end of the available bytes (kept for no origin); the position never leaves the sound
// track; the decoder's reads give -1, 0 or at most the bytes asked, and letting it go closes the
// sound track (position 0).

#include "platform/win/RegistryBackend.h"
#include "stream/HArray.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "system/archive/CError.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/LpvFuzzFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Times looked up per channel index, at most.
constexpr int32_t kLookups = 16;

// The steps of the sound-track script, at most, and the bytes of one.
constexpr int32_t kMaxSteps = 16;
constexpr size_t kStepBytes = 5;

// The most PCM one open may decode: a few bytes of pages can hold long runs of silence.
constexpr int64_t kMaxDecoded = int64_t{4} << 20;
constexpr int32_t kDecodeBytes = 4096;

struct AudioStep {
    uint8_t op;
    uint32_t value;
};

bool HasError(const LLaserPreviewStream& stream) {
    CError error;
    stream.GetError(error);
    return error.IsError();
}

void CheckOpen(LLaserPreviewStream& stream) {
    fuzz::Check(stream.IsReading());
    const int32_t indices = stream.GetChannelIndexCount();
    fuzz::Check(indices >= 0 && indices <= LLaserPreviewStream::kChannelIndexCount);
    for (int32_t index = 0; index < indices; ++index) {
        const int32_t server = stream.GetServer(index);
        fuzz::Check(server >= -1 && server < LLaserPreviewStream::kServerCount);
    }
    fuzz::Check(stream.GetBitmapCount() >= 0 &&
                stream.GetBitmapCount() <= LLaserPreviewStream::kBitmapSlots);
    fuzz::Check(stream.GetAvailableShare() >= 0.0F && stream.GetAvailableShare() <= 1.0F);
    fuzz::Check(stream.GetAvailableSoundTrackBytes() >= 0 &&
                stream.GetAvailableSoundTrackBytes() <= stream.GetSoundTrackLength());

    static LLaserPreviewImage image;
    for (int32_t index = -1; index <= LLaserPreviewStream::kChannelIndexCount; ++index) {
        const bool inRange = index >= 0 && index < LLaserPreviewStream::kChannelIndexCount;
        const int32_t entries = inRange ? stream.GetImageList(index).GetCount() : 0;
        for (int32_t i = 0; i <= std::min(entries, kLookups); ++i) {
            // The start of the stream, then the entries' own times.
            const int64_t time =
                i == 0 ? stream.GetStartTime() : stream.GetImageList(index)[i - 1].time;
            image.wordCount = -1;
            if (stream.GetImage(index, time, image)) {
                fuzz::Check(inRange && !HasError(stream));
                fuzz::Check(image.wordCount >= 0 &&
                            image.wordCount <= LLaserPreviewImage::kMaxWords);
            }
        }
    }
}

// One step of the script on the sound track of an open stream.
void RunStep(LLaserPreviewStream& stream, const AudioStep& step) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int32_t kChunk = LLaserPreviewStream::kAudioChunkBytes;
    const int64_t length = stream.GetSoundTrackLength();
    const int64_t available = stream.GetAvailableSoundTrackBytes();
    const int64_t before = stream.TellAudio();
    switch (step.op & 3) {
    case 0: {
        const size_t size = 1 + ((step.op >> 2) & 7);
        const size_t count =
            (step.op & 0x80) != 0 ? std::numeric_limits<size_t>::max() : size_t{step.value};
        // Room for one chunk and the rest of one element: what a read may copy, whatever it asks.
        std::vector<uint8_t> buffer(kChunk + size - 1);
        const int64_t got = stream.ReadAudio(buffer.data(), size, count);
        fuzz::Check(got >= -1 && (got < 0 || static_cast<uint64_t>(got) <= count));
        if (got < 0) {
            fuzz::Check(stream.TellAudio() == before);
        } else {
            const auto bytes = static_cast<int64_t>(static_cast<uint64_t>(got) * size);
            fuzz::Check(bytes < int64_t{kChunk} + static_cast<int64_t>(size) &&
                        stream.TellAudio() == before + bytes);
        }
        break;
    }
    case 1: {
        const int32_t origin = (step.op >> 2) & 3;
        int64_t offset = static_cast<int32_t>(step.value);
        if ((step.op & 0x80) != 0) {
            offset = (step.op & 0x40) != 0 ? std::numeric_limits<int64_t>::min() : kMax;
        }
        const int32_t result = stream.SeekAudio(offset, origin);
        const int64_t after = stream.TellAudio();
        fuzz::Check(result == 0 || result == -1);
        fuzz::Check(after >= 0 && after <= available);
        if (origin == 3) {
            fuzz::Check(result == -1 && after == before);
        } else if (result == 0) {
            const int64_t base = origin == 0 ? 0 : origin == 1 ? before : available;
            fuzz::Check(offset <= kMax - base && after == base + offset);
        } else {
            fuzz::Check(after == 0 || after == available);
        }
        break;
    }
    case 2:
        fuzz::Check(stream.CloseAudio() == 0 && stream.TellAudio() == 0);
        break;
    default:
        break;
    }
    fuzz::Check(stream.TellAudio() >= 0 && stream.TellAudio() <= length);
}

// The sound track decoded through the stream from its start, up to kMaxDecoded bytes.
void DecodeSoundTrack(LLaserPreviewStream& stream) {
    if (stream.GetSoundTrackLength() <= 0) {
        return;
    }
    static_cast<void>(stream.CloseAudio());
    LOggVorbisStream reader;
    if (!reader.Open(&stream)) {
        return;
    }
    static std::vector<uint8_t> pcm(kDecodeBytes);
    int64_t decoded = 0;
    for (int32_t got = 0; decoded < kMaxDecoded; decoded += got) {
        bool changed = false;
        got = reader.Read(pcm.data(), kDecodeBytes, changed);
        fuzz::Check(got >= -1 && got <= kDecodeBytes);
        if (got <= 0) {
            break;
        }
    }
    reader.Close();
    fuzz::Check(stream.TellAudio() == 0);
}

} // namespace

// libvorbisfile 1.3.7 drops what it allocated on some corrupt tracks whose opening fails (see
// OggReaderFuzz.cpp); leaks from inside the Vorbis libraries are not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\nleak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t steps = data[0] % (kMaxSteps + 1);
    const size_t head = 1 + steps * kStepBytes;
    if (size < head || size - head > static_cast<size_t>(INT32_MAX) / 2) {
        return 0;
    }
    std::vector<AudioStep> script(steps);
    for (size_t i = 0; i < steps; ++i) {
        const uint8_t* step = data + 1 + i * kStepBytes;
        script[i] = {step[0], static_cast<uint32_t>(step[1]) | static_cast<uint32_t>(step[2]) << 8 |
                                  static_cast<uint32_t>(step[3]) << 16 |
                                  static_cast<uint32_t>(step[4]) << 24};
    }
    data += head;
    size -= head;
    // The default key while no setting names another: a registry store of the target's own.
    static const bool registry = [] {
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        return true;
    }();
    static_cast<void>(registry);

    const XAString<char> file = fuzz::LpvFileOf(data, static_cast<int32_t>(size));
    static LLaserPreviewStream stream;
    const struct {
        int32_t length;
        bool withNeeded;
        bool clip;
    } opens[] = {{-1, true, true}, {-1, false, false}, {file.GetLength() / 2, true, true}};
    for (const auto& open : opens) {
        int32_t needed = -1;
        if (stream.OpenMemory(file, open.length, open.withNeeded ? &needed : nullptr, open.clip)) {
            fuzz::Check(!open.withNeeded || needed == 0);
            CheckOpen(stream);
            fuzz::Check(stream.TellAudio() == 0);
            for (const AudioStep& step : script) {
                RunStep(stream, step);
            }
            DecodeSoundTrack(stream);
        } else {
            fuzz::Check(!stream.IsReading() && stream.GetChannelIndexCount() == 0);
            if (open.withNeeded && needed > 0) {
                const int32_t given = open.length < 0 ? file.GetLength() : open.length;
                fuzz::Check(needed > given && !HasError(stream));
            }
        }
    }
    static_cast<void>(stream.Close(false));
    return 0;
}
