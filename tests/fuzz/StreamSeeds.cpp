// The seeds of the Huffman tables, the laser-preview streams (read, edited and played) and the Ogg
// reader (see FuzzSeeds.cpp).

#include "conversion/binding/LCvtParManager.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/record/LCvtPars.h"
#include "platform/host/Chunks.h"
#include "platform/win/RegistryBackend.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererClassDesc.h"
#include "preview/LPerlinNoise.h"
#include "preview/LSuperPreviewPars.h"
#include "stream/HArray.h"
#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LSymbolHistogram.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/stream/LpvPayload.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/CmapFixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/OggFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_seeds {

// Huffman tables as Build makes them, each followed by a few of its codes: one symbol, the
// counts 5, 3, 1, a wide range with negative symbols and skewed counts, and the empty table.
void HuffTableSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "huff_table");
    struct Seed {
        int32_t minimum;
        int32_t maximum;
        std::vector<std::pair<int32_t, int32_t>> counts;
    };
    std::vector<Seed> seeds = {
        {0, 9, {{4, 7}}},
        {0, 2, {{0, 5}, {1, 3}, {2, 1}}},
        {0, 10, {}},
        {-65535, 65535, {}},
    };
    for (int32_t i = 0; i < 300; ++i) {
        seeds.back().counts.push_back({(i * 7919) % 131071 - 65535, 1 + (i * i) % 997});
    }
    for (const Seed& seed : seeds) {
        LSymbolHistogram histogram;
        if (!histogram.Init(seed.minimum, seed.maximum)) {
            continue;
        }
        for (const auto& [symbol, n] : seed.counts) {
            histogram.Add(symbol, n);
        }
        LHuffTable table;
        if (!table.Build(histogram) || !table.PrepareEncode()) {
            continue;
        }
        MemoryArchive archive(0);
        {
            LBitLArchive bits(&archive);
            static_cast<void>(table.Save(bits));
            for (const auto& [symbol, n] : seed.counts) {
                static_cast<void>(table.Encode(symbol, bits));
            }
        }
        corpus.Add(ToBytes(archive.GetString()));
    }
}

void StreamSeeds(const std::filesystem::path& top) {
    Corpus channel(top, "channel_pars");
    LLaserPreviewChannelPars changed;
    changed.gfx[0].graphicsIntensity = 0.5F;
    changed.gfx[1].enabled = true;
    changed.gfx[1].beamTabSymbolSet = 2;
    LLaserPreviewChannelPars noExtents;
    noExtents.useViewExtents = false;
    noExtents.referenceFrameRate = 60;
    LLaserPreviewChannelPars slower;
    slower.referenceFrameRate = 25;
    for (const LLaserPreviewChannelPars* record : {&changed, &noExtents, &slower}) {
        for (const bool compact : {true, false}) {
            MemoryArchive archive(0);
            record->Write(archive, compact);
            const Bytes bytes = ToBytes(archive.GetString());
            channel.Add({0x00}, bytes);
            channel.Add({0x01}, bytes);
        }
    }

    // Slots of each format in their archive form, and the images themselves.
    Corpus bitmap(top, "preview_bitmap");
    const Bytes images[] = {EncodePng(SmallRgbPng()),
                            EncodeJpeg(16, 8, SolidRgb(16, 8, 200, 100, 50)),
                            WriteBytes(Rgb32(5, 3, false))};
    const char* const names[] = {"back.png", "back.jpg", "back.bmp"};
    for (size_t i = 0; i < std::size(images); ++i) {
        const Bytes& image = images[i];
        XAString<char> bytes;
        std::memcpy(bytes.GetBuffer(static_cast<int32_t>(image.size())), image.data(),
                    image.size());
        LLaserPreviewBitmap slot;
        if (!slot.LoadFile(names[i], &bytes, 1, 1, 0, 0, 1).IsError()) {
            MemoryArchive archive(0);
            slot.Write(archive);
            bitmap.Add({0x00}, ToBytes(archive.GetString()));
        }
        bitmap.Add({static_cast<uint8_t>(1 | i << 1)}, image);
    }
    MemoryArchive empty(0);
    LLaserPreviewBitmap().Write(empty);
    bitmap.Add({0x00}, ToBytes(empty.GetString()));

    Corpus list(top, "index_list");
    HArray entries;
    for (int32_t i = 0; i < 12; ++i) {
        static_cast<void>(entries.Append(static_cast<uint32_t>(4096 + 700 * i), 33333 * i));
    }
    MemoryArchive plain(0);
    entries.WritePlain(plain);
    MemoryArchive coded(0);
    entries.WriteCoded(coded, 1000);
    for (const uint8_t settings : {0x00, 0x02}) {
        list.Add({settings}, ToBytes(plain.GetString()));
        list.Add({static_cast<uint8_t>(settings | 1)}, ToBytes(coded.GetString()));
    }

    // Nothing writes the video options: the sections are built from their form.
    Corpus avi(top, "avi_options");
    for (const int32_t recordBytes : {44, 40}) {
        MemoryArchive archive(0);
        archive.WriteVersion(0, 0);
        archive.WriteCount(recordBytes);
        for (int32_t i = 0; i < recordBytes; ++i) {
            archive.WriteU8(static_cast<uint8_t>(i));
        }
        archive.WriteBytes("parameters", 10);
        archive.WriteCount(0);
        archive.WriteCount(300);
        const Bytes bytes = ToBytes(archive.GetString());
        avi.Add({0x00}, bytes);
        avi.Add({0x01}, bytes);
    }
}

namespace {

// One step of a target's script: an op byte and a 32-bit value, written little-endian.
struct ScriptStep {
    uint8_t op;
    uint32_t value;
};

// `head`, then the steps, then `payload`.
template <size_t N>
Bytes ScriptInput(Bytes head, const ScriptStep (&steps)[N], const Bytes& payload) {
    for (const ScriptStep& step : steps) {
        head.push_back(step.op);
        for (int32_t shift = 0; shift < 32; shift += 8) {
            head.push_back(static_cast<uint8_t>(step.value >> shift));
        }
    }
    head.insert(head.end(), payload.begin(), payload.end());
    return head;
}

// The sound-track script of the lpv_stream target before `payload`: reads of bytes and of 4-byte
// elements across a chunk's end, seeks from every origin and beyond the 64-bit range, a read of
// the largest count, and the close.
Bytes LpvStreamInput(const Bytes& payload) {
    const ScriptStep steps[] = {
        {0x00, 10'000},     // read 10,000 bytes
        {0x01, 8190},       // seek to 8,190 from the start
        {0x0C, 1000},       // read 1,000 elements of 4 bytes
        {0x09, 0xFFFFFF9C}, // seek -100 from the available bytes
        {0x80, 0},          // read the largest count of bytes
        {0x85, 0},          // seek the largest offset from the position
        {0xC1, 0},          // seek the smallest offset from the start
        {0x0D, 0},          // seek without an origin
        {0x02, 0},          // close
    };
    return ScriptInput({static_cast<uint8_t>(std::size(steps))}, steps, payload);
}

// The play-list script of the preview_playback target before `payload`: `list` (entries, paused),
// then frames across the stream's end, seeks of each kind, steps, file steps, a pause, a stop, a
// close and one more entry.
Bytes PlaybackInput(uint8_t list, const Bytes& payload) {
    const ScriptStep steps[] = {
        {0x00, 100'000},    // a frame 100 ms on
        {0x81, 150},        // to 150 ms, clamped
        {0x00, 400'000},    // a frame across the end
        {0x02, 400},        // 400 ms on, unclamped: the next entry
        {0x03, 0x02},       // near the end
        {0x00, 1'500'000},  // beyond the end
        {0x03, 0x08},       // half a second back
        {0x04, 0x18000},    // the middle
        {0x06, 1},          // the next entry
        {0x05, 0},          // pause
        {0x41, 0xFFFFFC18}, // an external seek 1 s before the start
        {0x00, 10'000},     // a frame
        {0x05, 0},          // play
        {0x00, 2'000'000},  // a frame
        {0x06, 2},          // the previous entry at its end
        {0x08, 0},          // stop
        {0x07, 0},          // close it
        {0x09, 0},          // add the file again
        {0x00, 50'000},     // a frame
    };
    return ScriptInput({list, static_cast<uint8_t>(std::size(steps))}, steps, payload);
}

} // namespace

// Streams recorded by the stream object, raw and coded, as their deciphered payloads behind the
// sound-track script; the raw one also rearranged index first as a streamable file, and one with
// an Ogg Vorbis sound track, as recorded and streamable. The edit job's seeds are the same
// payloads behind an options byte: every pass at quality 90 but the sound's, compression alone at
// quality 60, and every pass at quality 60 with the sound track removed. The play-list target's
// are the same payloads behind its script, and two streams at an end as they open.
void LpvStreamSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "lpv_stream");
    Corpus playback(top, "preview_playback");
    Corpus edits(top, "lpv_edit");
    const Bytes editOptions[] = {{0x1F}, {0x01}, {0x27}};
    // The default key: a registry store without a key setting.
    std::unique_ptr<RegistryBackend> previous = SetRegistryBackend(MakeMemoryRegistryBackend());
    const std::string path = (top / "lpv_stream.lpv").string();

    static LLaserPreviewImage frames[3];
    for (int32_t f = 0; f < 3; ++f) {
        LPic picture;
        for (int32_t i = 0; i < 12 + 5 * f; ++i) {
            LPicPoint point;
            const double t = i / 20.0;
            point.Init(t - 0.5, 0.3 * f - t * t, 0.0, 255 * (i % 2), 40 * f, 6 * i, i % 64,
                       i % 5 == 4, 0, false);
            static_cast<void>(picture.Append(point));
        }
        frames[f].EncodePicture(picture, 0, 30000.0F, 2, 0.0F, 0.0F, f, 0);
    }
    XRef<LLaserPreviewCodecPars> pars;
    LLaserPreviewCodecPars* set = pars.New();
    set->SetQuality(80);
    bool built = set->InitHistograms();
    for (const LLaserPreviewImage& frame : frames) {
        built = built && frame.EncodeCoded(*set, nullptr);
    }
    built = built && set->BuildTables();

    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 60;
    const Bytes sound(9000, 0x4F);
    const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
    for (const int32_t form : {0, 1, 2}) {
        const bool coded = form == 1;
        const bool ogg = form == 2;
        LLaserPreviewStream stream;
        if ((coded && !built) || !stream.CreateFile(path.c_str())) {
            continue;
        }
        if (coded) {
            stream.SetImageCoder(pars);
        }
        constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;
        stream.SetTimeRange(kOrigin, kOrigin + 300'000);
        static_cast<void>(stream.AddProtections(1));
        static_cast<void>(stream.SetUserData(0, "user"));
        static_cast<void>(stream.SetChannelPars(1, 0, 2, record));
        if (ogg) {
            static_cast<void>(
                stream.WriteAudioData(0, track.data(), static_cast<int32_t>(track.size())));
        } else {
            static_cast<void>(stream.WriteAudioData(0, sound.data(), 9000));
        }
        for (int32_t i = 0; i < 6; ++i) {
            const int64_t time = kOrigin + int64_t{40'000} * i;
            static_cast<void>(stream.WriteImage(0, 0, time, &frames[i % 3], 0, 0));
            static_cast<void>(
                stream.WriteImage(1, 2, time + 1'500, i == 4 ? nullptr : &frames[2], 0, 0));
        }
        // Finished before it closes: the recording as it stands, not edited.
        static_cast<void>(stream.FinishRecording());
        static_cast<void>(stream.Close(false));
        const lpv_payload::LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(path));
        corpus.Add(LpvStreamInput(file.payload));
        playback.Add(PlaybackInput(static_cast<uint8_t>(form), file.payload));
        for (const Bytes& options : editOptions) {
            edits.Add(options, file.payload);
        }
        if (!coded && file.problem.empty()) {
            corpus.Add(LpvStreamInput(lpv_payload::Streamable(file)));
        }
    }
    // Streams at an end as they open: their end before their start.
    constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;
    const int64_t ranges[][2] = {{kOrigin, -1}, {int64_t{1} << 62, kOrigin + 300'000}};
    for (const auto& range : ranges) {
        LLaserPreviewStream ended;
        if (!ended.CreateFile(path.c_str())) {
            continue;
        }
        ended.SetTimeRange(range[0], range[1]);
        static_cast<void>(ended.WriteImage(0, 0, kOrigin, &frames[0], 0, 0));
        static_cast<void>(ended.FinishRecording());
        static_cast<void>(ended.Close(false));
        const Bytes payload = lpv_payload::Parse(lpv_payload::ReadFileBytes(path)).payload;
        playback.Add(PlaybackInput(0x00, payload));
        playback.Add(PlaybackInput(0x03, payload));
    }
    LLaserPreviewStream empty;
    if (empty.CreateFile(path.c_str()) && empty.FinishRecording() && empty.Close(false)) {
        const Bytes payload = lpv_payload::Parse(lpv_payload::ReadFileBytes(path)).payload;
        Bytes input{0}; // no steps
        input.insert(input.end(), payload.begin(), payload.end());
        corpus.Add(input);
        edits.Add(editOptions[0], payload);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    static_cast<void>(SetRegistryBackend(std::move(previous)));
}

namespace {

// The flags byte and the sample to seek to, then the track.
Bytes OggSeed(uint8_t flags, int32_t sample, const ogg_fixtures::OggBytes& track) {
    const auto at = static_cast<uint32_t>(sample);
    Bytes bytes{flags, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 24)};
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

} // namespace

void OggReaderSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "ogg_reader");
    const ogg_fixtures::OggBytes sine = ogg_fixtures::SineTrack();
    const ogg_fixtures::OggBytes chain = ogg_fixtures::ChainedTrack();
    const ogg_fixtures::OggBytes mono = ogg_fixtures::EncodeSine(0.25, 8000, 1, 7, 300.0);
    corpus.Add(OggSeed(0, 44100, sine));
    corpus.Add(OggSeed(1, 0, sine));      // cannot seek
    corpus.Add(OggSeed(2, 1000, sine));   // fails half-way
    corpus.Add(OggSeed(0, 80000, chain)); // a seek into the second bitstream
    corpus.Add(OggSeed(1, -1, chain));
    corpus.Add(OggSeed(0, 500, mono));
    // Cut short: the headers only, and half the pages.
    corpus.Add(OggSeed(0, 0, ogg_fixtures::OggBytes(sine.begin(), sine.begin() + 4000)));
    corpus.Add(
        OggSeed(0, 100, ogg_fixtures::OggBytes(sine.begin(), sine.begin() + sine.size() / 2)));
}

} // namespace fuzz_seeds
