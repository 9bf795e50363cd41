#include "bench/BenchFolder.h"
#include "bench/BenchTable.h"
#include "bench/StreamBenchFiles.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/EditLpvFile.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/MakeLpvStreamable.h"
#include "system/archive/CError.h"
#include "tests/support/OggFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// `count` pictures of `points` points each, as the preview encodes them.
std::vector<std::unique_ptr<LLaserPreviewImage>> Pictures(int32_t count, int32_t points) {
    std::vector<std::unique_ptr<LLaserPreviewImage>> images;
    for (int32_t k = 0; k < count; ++k) {
        LPic picture;
        for (int32_t i = 0; i < points; ++i) {
            const double angle = 6.283185307179586 * i / points;
            LPicPoint point;
            point.Init(0.8 * std::cos(angle * (k % 5 + 1)), 0.8 * std::sin(angle * (k % 3 + 2)),
                       0.0, 255 * (i % 3 == 0), 255 * (i % 3 == 1), 255 * (i % 3 == 2), 0,
                       i % 50 == 49, 0, false);
            static_cast<void>(picture.Append(point));
        }
        images.push_back(std::make_unique<LLaserPreviewImage>());
        images.back()->EncodePicture(picture, 0, 30000.0F, 4, 0.0F, 0.0F, 0, 0);
    }
    return images;
}

// The recording the streamable pass rewrites: 1,000 raw images of 8,000 words (32 MB).
constexpr int32_t kRecordedImages = 1000;

// The streamable pass on that recording, into a file of another name (so the recording stays as
// it is): the index written anew, the data deciphered and enciphered again. Bytes are those of
// the data section.
void BM_MakeLpvStreamable(benchmark::State& state) {
    static const RawStreamFile file(kRecordedImages);
    if (!file.recorded) {
        state.SkipWithError("the recording cannot be made");
        return;
    }
    const MemoryRegistry registry;
    const std::string result = file.folder.Windows("streamable.lpv");
    for (auto _ : state) {
        CError error;
        MakeLpvStreamable(error, nullptr, 0.0F, 1.0F, file.path.c_str(), result.c_str());
        if (error.IsError()) {
            state.SkipWithError(error.GetErrorText().CStr());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kRecordedImages} * RawStreamFile::kWords *
                            4);
}
BENCHMARK(BM_MakeLpvStreamable)->Unit(benchmark::kMillisecond);

// A recorded show of 10 minutes at 25 images a second on 4 channels (60,000 images, each picture
// of 300 points shown twice, about 700 words) with a sound track of 10 minutes (a sine at 44,100
// Hz stereo, about 1.6 MB of Ogg Vorbis), finished as recorded, once per run.
struct ShowRecording {
    static constexpr int32_t kChannels = 4;
    static constexpr int32_t kFrames = 25 * 600;

    ShowRecording() {
        const MemoryRegistry registry;
        const ogg_fixtures::OggBytes track = ogg_fixtures::EncodeSine(600.0, 44100, 2, 1, 440.0);
        {
            std::ofstream out(folder.PathOf("track.ogg"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(track.data()),
                      static_cast<std::streamsize>(track.size()));
        }
        const std::vector<std::unique_ptr<LLaserPreviewImage>> images = Pictures(16, 300);
        LLaserPreviewStream stream;
        recorded = !track.empty() && stream.CreateFile(path.c_str()) &&
                   stream.SetAudioFile(folder.Windows("track.ogg").c_str());
        for (int32_t frame = 0; recorded && frame < kFrames; ++frame) {
            for (int32_t channel = 0; recorded && channel < kChannels; ++channel) {
                const auto& image = images[(frame / 2 + 3 * channel) % images.size()];
                recorded = stream.WriteImage(
                    0, channel, LLaserPreviewStream::kTimeOrigin + int64_t{40000} * frame,
                    image.get(), 0, 0);
            }
        }
        const bool finished = stream.FinishRecording();
        recorded = stream.Close(false) && finished && recorded;
        std::error_code error;
        bytes = static_cast<int64_t>(std::filesystem::file_size(folder.PathOf("show.lpv"), error));
    }

    BenchFolder folder;
    std::string path = folder.Windows("show.lpv");
    std::string result = folder.Windows("edited.lpv");
    int64_t bytes = 0;
    bool recorded = false;
};

// The edit a closed recording runs (coded at quality 100, repeats removed, made streamable) on
// that show, into a file of another name. Items are images of the recording; bytes are those of
// the recorded file.
void BM_EditLpvFile10Minutes(benchmark::State& state) {
    static const ShowRecording show;
    if (!show.recorded) {
        state.SkipWithError("the show cannot be recorded");
        return;
    }
    const MemoryRegistry registry;
    for (auto _ : state) {
        CError result;
        EditLpvFile(result, nullptr, show.path.c_str(), show.result.c_str(), 0, 0, true, 100, true,
                    false, 20.0F, false, nullptr, false, nullptr, 0, false, nullptr, nullptr, 0);
        if (result.IsError()) {
            state.SkipWithError(result.GetErrorText().CStr());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * ShowRecording::kFrames * ShowRecording::kChannels);
    state.SetBytesProcessed(state.iterations() * show.bytes);
    state.counters["file MB"] = static_cast<double>(show.bytes) / 1e6;
}
// Half a minute with the recording it edits: in full runs only.
VP_BENCHMARK_FULL(BM_EditLpvFile10Minutes, ->Unit(benchmark::kSecond));

} // namespace
