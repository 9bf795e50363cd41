#include "bench/BenchFolder.h"
#include "bench/BenchTable.h"
#include "bench/StreamBenchFiles.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "platform/win/RegistryBackend.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "tests/support/OggFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Recording a stream file: range(0) raw images of range(1) words each (a dense laser frame at
// 8,000 words, 32 KB a record) on one channel at 25 images a second, written through the
// enciphered container to a file in a folder of the benchmark's own, index and close included.
// The key setting comes from a registry store in memory.
void BM_StreamRecordRawImages(benchmark::State& state) {
    const auto images = static_cast<int32_t>(state.range(0));
    const auto words = static_cast<int32_t>(state.range(1));
    std::unique_ptr<RegistryBackend> previous = SetRegistryBackend(MakeMemoryRegistryBackend());
    const BenchFolder folder;
    const std::string path = folder.Windows("record.lpv");

    auto image = std::make_unique<LLaserPreviewImage>();
    for (int32_t i = 0; i < words; ++i) {
        image->words[i] = static_cast<uint32_t>(i % 255 + 1) << 8; // Hold commands
    }
    image->wordCount = words;

    LLaserPreviewStream stream;
    for (auto _ : state) {
        if (!stream.CreateFile(path.c_str())) {
            state.SkipWithError("the file cannot be created");
            break;
        }
        for (int32_t i = 0; i < images; ++i) {
            const int64_t time = LLaserPreviewStream::kTimeOrigin + int64_t{40000} * i;
            if (!stream.WriteImage(0, 0, time, image.get(), 0, i + 1)) {
                state.SkipWithError("an image was not written");
                break;
            }
        }
        // The index written here: the recording alone, not the edit a closed recording runs.
        benchmark::DoNotOptimize(stream.FinishRecording());
        benchmark::DoNotOptimize(stream.Close(false));
    }
    state.SetBytesProcessed(state.iterations() * images * int64_t{words} * 4);
    static_cast<void>(SetRegistryBackend(std::move(previous)));
}
BENCHMARK(BM_StreamRecordRawImages)->Args({10000, 8000})->Unit(benchmark::kMillisecond);

// The file the reading benchmark reads: 3,200 images (100 MB of words).
constexpr int32_t kReadImages = 3200;

// Reading that file: open it (header and index) and read every image through GetImage at its
// own time, in playback order; bytes are the image words read.
void BM_StreamReadRawFile(benchmark::State& state) {
    static const RawStreamFile file(kReadImages);
    if (!file.recorded) {
        state.SkipWithError("the file cannot be recorded");
        return;
    }
    const MemoryRegistry registry;
    auto image = std::make_unique<LLaserPreviewImage>();
    LLaserPreviewStream stream;
    for (auto _ : state) {
        if (!stream.OpenFile(file.path.c_str())) {
            state.SkipWithError("the file does not open");
            break;
        }
        for (int32_t i = 0; i < kReadImages; ++i) {
            if (!stream.GetImage(0, RawStreamFile::Time(i), *image) ||
                image->wordCount != RawStreamFile::kWords) {
                state.SkipWithError("an image did not read");
                break;
            }
        }
        benchmark::DoNotOptimize(stream.Close(false));
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kReadImages} * RawStreamFile::kWords * 4);
}
BENCHMARK(BM_StreamReadRawFile)->Unit(benchmark::kMillisecond);

// A show of 32 channel indices at 60 images a second for 5 seconds, each image a picture of 300
// points as the preview encodes it (about 700 words), raw (range(0) 0) or coded at quality 100
// (1), recorded once per run for each form.
struct ShowFile {
    static constexpr int32_t kChannels = 32;
    static constexpr int32_t kFrames = 300;
    static constexpr int64_t kFrameUs = 16667;

    explicit ShowFile(bool coded) {
        const MemoryRegistry registry;
        std::vector<std::unique_ptr<LLaserPreviewImage>> images;
        for (int32_t k = 0; k < 8; ++k) {
            LPic picture;
            for (int32_t i = 0; i < 300; ++i) {
                const double angle = 6.283185307179586 * i / 300.0;
                LPicPoint point;
                point.Init(0.8 * std::cos(angle * (k + 1)), 0.8 * std::sin(angle * 2), 0.0,
                           255 * (i % 3 == 0), 255 * (i % 3 == 1), 255 * (i % 3 == 2), i % 64,
                           i % 50 == 49, 0, false);
                static_cast<void>(picture.Append(point));
            }
            images.push_back(std::make_unique<LLaserPreviewImage>());
            images.back()->EncodePicture(picture, 0, 30000.0F, 4, 0.0F, 0.0F, 0, 0);
        }
        XRef<LLaserPreviewCodecPars> pars;
        if (coded) {
            LLaserPreviewCodecPars* set = pars.New();
            set->SetQuality(100);
            bool built = set->InitHistograms();
            for (const auto& image : images) {
                built = built && image->EncodeCoded(*set, nullptr);
            }
            if (!built || !set->BuildTables()) {
                return;
            }
        }
        LLaserPreviewStream stream;
        recorded = stream.CreateFile(path.c_str());
        stream.SetImageCoder(pars);
        for (int32_t frame = 0; recorded && frame < kFrames; ++frame) {
            for (int32_t channel = 0; recorded && channel < kChannels; ++channel) {
                recorded = stream.WriteImage(0, channel, Time(frame),
                                             images[(frame + channel) % images.size()].get(), 0, 0);
            }
        }
        // Finished as recorded (raw or coded as written), not edited by Close.
        const bool finished = stream.FinishRecording();
        recorded = stream.Close(false) && finished && recorded;
    }

    static int64_t Time(int32_t frame) {
        return LLaserPreviewStream::kTimeOrigin + kFrameUs * frame;
    }

    BenchFolder folder;
    std::string path = folder.Windows("show.lpv");
    bool recorded = false;
};

// Playback: at each 60 fps time in turn, GetImage for all 32 channel indices; items are images.
void BM_StreamGetImage32Channels(benchmark::State& state) {
    const bool coded = state.range(0) != 0;
    static const ShowFile raw(false);
    static const ShowFile codedShow(true);
    const ShowFile& file = coded ? codedShow : raw;
    if (!file.recorded) {
        state.SkipWithError("the show cannot be recorded");
        return;
    }
    const MemoryRegistry registry;
    LLaserPreviewStream stream;
    if (!stream.OpenFile(file.path.c_str())) {
        state.SkipWithError("the show does not open");
        return;
    }
    auto image = std::make_unique<LLaserPreviewImage>();
    int32_t frame = 0;
    for (auto _ : state) {
        for (int32_t channel = 0; channel < ShowFile::kChannels; ++channel) {
            if (!stream.GetImage(channel, ShowFile::Time(frame), *image)) {
                state.SkipWithError("an image did not read");
                break;
            }
        }
        frame = (frame + 1) % ShowFile::kFrames;
    }
    state.SetItemsProcessed(state.iterations() * ShowFile::kChannels);
    state.SetLabel(coded ? "coded" : "raw");
    state.counters["file MB"] =
        static_cast<double>(std::filesystem::file_size(file.folder.PathOf("show.lpv"))) / 1e6;
}
BENCHMARK(BM_StreamGetImage32Channels)->Arg(0)->Arg(1);

// A sound track of 10 minutes (a sine at 44,100 Hz stereo, 106 MB of PCM), encoded once per run,
// and a stream file that holds it, recorded once per run.
struct TrackFile {
    TrackFile() {
        const MemoryRegistry registry;
        LLaserPreviewStream stream;
        recorded = !track.empty() && stream.CreateFile(path.c_str()) &&
                   stream.WriteAudioData(0, track.data(), static_cast<int32_t>(track.size()));
        // Finished as recorded (raw or coded as written), not edited by Close.
        const bool finished = stream.FinishRecording();
        recorded = stream.Close(false) && finished && recorded;
    }

    ogg_fixtures::OggBytes track = ogg_fixtures::EncodeSine(600.0, 44100, 2, 1, 440.0);
    BenchFolder folder;
    std::string path = folder.Windows("track.lpv");
    bool recorded = false;
};

const TrackFile& Track10Minutes() {
    static const TrackFile file;
    return file;
}

// Decodes everything `data` holds through the Ogg reader in the Super Preview's blocks (a fifth
// of a second); the PCM bytes, or -1 when the track does not open or fails.
int64_t DecodeTrack(LOggVorbisDataInterface& data) {
    constexpr int32_t kBlockBytes = 35280;
    static std::vector<uint8_t> block(kBlockBytes);
    LOggVorbisStream reader;
    if (!reader.Open(&data)) {
        return -1;
    }
    int64_t decoded = 0;
    bool changed = false;
    int32_t got = 0;
    while ((got = reader.Read(block.data(), kBlockBytes, changed)) > 0) {
        decoded += got;
    }
    benchmark::DoNotOptimize(block.data());
    return got < 0 ? -1 : decoded;
}

// Playing the 10-minute track's sound: the file opened, its track decoded through the stream
// (the chunks read through the enciphered container); the figure is decoded PCM per second.
void BM_StreamDecodeSoundTrack(benchmark::State& state) {
    const TrackFile& file = Track10Minutes();
    if (!file.recorded) {
        state.SkipWithError("the track cannot be recorded");
        return;
    }
    const MemoryRegistry registry;
    LLaserPreviewStream stream;
    int64_t decoded = 0;
    for (auto _ : state) {
        const int64_t got = stream.OpenFile(file.path.c_str()) ? DecodeTrack(stream) : -1;
        if (got < 0) {
            state.SkipWithError("the track does not decode through the stream");
            break;
        }
        decoded += got;
    }
    state.SetBytesProcessed(decoded);
    state.counters["track MB"] = static_cast<double>(file.track.size()) / 1e6;
}
BENCHMARK(BM_StreamDecodeSoundTrack)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes decoded from memory.
void BM_StreamDecodeSoundTrackInMemory(benchmark::State& state) {
    const TrackFile& file = Track10Minutes();
    int64_t decoded = 0;
    for (auto _ : state) {
        ogg_fixtures::MemoryOggData data(file.track);
        const int64_t got = DecodeTrack(data);
        if (got < 0) {
            state.SkipWithError("the track does not decode");
            break;
        }
        decoded += got;
    }
    state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_StreamDecodeSoundTrackInMemory)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_StreamDecodeSoundTrack, BM_StreamDecodeSoundTrackInMemory);

} // namespace
