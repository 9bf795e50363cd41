// Stream playback in the Super Preview window on Mesa's llvmpipe: one frame of a four-channel
// stream (four images fetched from the file and drawn) against drawing the same four images
// decoded beforehand, so the difference is the fetch and decode's share of a frame; and the
// sound's pump per second of sound (decoding the track into the null device's ring).

#include "bench/BenchFolder.h"
#include "bench/BenchTable.h"
#include "bench/StreamBenchFiles.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "platform/sound/SoundNull.h"
#include "platform/user/Window.h"
#include "previewwindow/LPreviewBeamPainter.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "previewwindow/LSuperPreview.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/support/OggFixtures.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Four channels (servers 0 to 3), each a figure of 2,000 points at the origin, recorded once,
// with `sound` (none when empty) as the sound track.
constexpr int32_t kPlaybackBenchChannels = 4;
constexpr int32_t kPlaybackBenchPoints = 2000;

struct PlaybackBenchStream {
    BenchFolder folder;
    std::string path;
    bool recorded = false;

    explicit PlaybackBenchStream(const ogg_fixtures::OggBytes& sound = {}) {
        const MemoryRegistry registry;
        path = folder.PathOf("four.lpv");
        LLaserPreviewStream stream;
        recorded = stream.CreateFile(path.c_str());
        stream.SetTimeRange(LLaserPreviewStream::kTimeOrigin,
                            LLaserPreviewStream::kTimeOrigin + 10'000'000);
        for (int32_t server = 0; server < kPlaybackBenchChannels && recorded; ++server) {
            LPic picture;
            for (int32_t i = 0; i < kPlaybackBenchPoints; ++i) {
                const double angle = 6.283185307179586 * i / kPlaybackBenchPoints;
                LPicPoint point;
                point.Init(0.8 * std::cos(angle * (server + 1)), 0.8 * std::sin(angle * 2), 0.0,
                           255, 128 * (server % 2), 255 * (i % 2), 0, false, 0, false);
                static_cast<void>(picture.Append(point));
            }
            auto image = std::make_unique<LLaserPreviewImage>();
            image->EncodePicture(picture, 0, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
            // Two entries each, so the first stays current for the whole second between them.
            recorded =
                stream.WriteImage(server, 0, LLaserPreviewStream::kTimeOrigin, image.get(), 0, 0) &&
                stream.WriteImage(server, 0, LLaserPreviewStream::kTimeOrigin + 1'000'000,
                                  image.get(), 0, 0);
        }
        if (!sound.empty()) {
            recorded = recorded &&
                       stream.WriteAudioData(0, sound.data(), static_cast<int32_t>(sound.size()));
        }
        recorded = stream.Close(false) && recorded;
    }
};

// A 640 x 480 window playing the stream, paused half a second in, without the overlay; null with
// the benchmark skipped.
std::unique_ptr<LSuperPreview> PlayingPreview(benchmark::State& state,
                                              const PlaybackBenchStream& file) {
    auto preview = std::make_unique<LSuperPreview>(false);
    RECT rect{0, 0, 640, 480};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
    if (!file.recorded || !preview->Open(nullptr, &rect) || !preview->Gl().IsReady() ||
        !preview->Player().AddFile(file.path.c_str()) ||
        !preview->Player().SeekAbsolute(LLaserPreviewStream::kTimeOrigin + 500'000, false)) {
        state.SkipWithError("no preview window playing the stream");
        return nullptr;
    }
    preview->Pause();
    preview->FrameClock().ShowInfos(false, false, false);
    return preview;
}

// One stream frame: four GetImage calls (read and decoded from the file) and their drawing.
void BM_PreviewStreamFrame(benchmark::State& state) {
    const MemoryRegistry registry;
    static const PlaybackBenchStream file;
    const auto preview = PlayingPreview(state, file);
    if (preview == nullptr) {
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        preview->Player().DrawStreamFrame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kPlaybackBenchChannels);
}
BENCHMARK(BM_PreviewStreamFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same four images, decoded before the loop, drawn with the stream's channel records.
void BM_PreviewDecodedImages(benchmark::State& state) {
    const MemoryRegistry registry;
    static const PlaybackBenchStream file;
    const auto preview = PlayingPreview(state, file);
    if (preview == nullptr) {
        return;
    }
    LLaserPreviewStream& stream = preview->Player().Playback().Stream();
    std::vector<std::unique_ptr<LLaserPreviewImage>> images;
    for (int32_t channel = 0; channel < stream.GetChannelIndexCount(); ++channel) {
        images.push_back(std::make_unique<LLaserPreviewImage>());
        if (!stream.GetImage(channel, LLaserPreviewStream::kTimeOrigin + 500'000, *images.back())) {
            state.SkipWithError("an image cannot be read");
            return;
        }
    }
    // A painter like the window's, on its view, clock and texture slots, with its record.
    LPreviewParameterLink parameters;
    parameters.Current() = preview->Pars();
    LPreviewBeamPainter beams(parameters, preview->GetView(), preview->FrameClock(), preview->Gl());
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (size_t channel = 0; channel < images.size(); ++channel) {
            const int32_t server = stream.GetServer(static_cast<int32_t>(channel));
            beams.DrawImages(*images[channel], stream.GetChannelTable(server));
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kPlaybackBenchChannels);
}
BENCHMARK(BM_PreviewDecodedImages)->Unit(benchmark::kMillisecond)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PreviewStreamFrame, BM_PreviewDecodedImages);

// One second of sound through the window's pump: a hundred frames of 10 ms, each moving the null
// device's play cursor on by 10 ms and pumping (decoding the 44,100 Hz stereo track into the
// ring); the sound restarts at the track's start for each second.
void BM_PreviewPumpAudio(benchmark::State& state) {
    const MemoryRegistry registry;
    static const PlaybackBenchStream file(ogg_fixtures::SineTrack());
    auto preview = std::make_unique<LSuperPreview>(false);
    preview->Player().Sound().SetDevice("null");
    RECT rect{0, 0, 320, 240};
    AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
    if (!file.recorded || !preview->Open(nullptr, &rect) ||
        !preview->Player().AddFile(file.path.c_str()) || !preview->Player().Sound().HasBuffer()) {
        state.SkipWithError("no preview window playing the sound");
        return;
    }
    constexpr uint32_t kTenMilliseconds = 441 * 4;
    for (auto _ : state) {
        static_cast<void>(
            preview->Player().Sound().Sync(LLaserPreviewStream::kTimeOrigin, false, true));
        for (int frame = 0; frame < 100; ++frame) {
            static_cast<void>(NullSound::Advance(kTenMilliseconds));
            preview->Player().Sound().Pump();
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t{44100 * 4});
}
BENCHMARK(BM_PreviewPumpAudio)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
