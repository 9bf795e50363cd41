#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LBitLArchive.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "system/archive/LArchiveXString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

constexpr int32_t kImageWords = 24000;

// An image of about kImageWords words (whole commands) encoded from a picture: a Lissajous
// figure whose colour runs through a gradient, a blank move every 64 points, every 8th point
// repeated (holds), soft-blank marks every 32 points.
std::unique_ptr<LLaserPreviewImage> ShowImage() {
    LPic picture;
    for (int32_t i = 0; i < 16000; ++i) {
        const double t = 2.0 * std::numbers::pi * i / 1499.0;
        LPicPoint point;
        point.Init(0.8 * std::sin(3.0 * t), 0.8 * std::sin(4.0 * t + 0.5), 0.0, (i * 3) % 256,
                   (i * 5) % 256, 255 - (i * 7) % 256, i % 64, i % 64 == 63, 0, false);
        point.softBlankOnMark = i % 32 == 0;
        point.softBlankOffMark = i % 32 == 16;
        static_cast<void>(picture.Append(point));
        if (i % 8 == 0) {
            static_cast<void>(picture.Append(point));
        }
    }
    auto image = std::make_unique<LLaserPreviewImage>();
    image->EncodePicture(picture, 0, 30000.0F, 3, 0.1F, 0.1F, 0, 0);
    int32_t count = 0;
    for (LLaserPreviewImageItor it(*image); it.IsValid(); it.Next()) {
        if (it.Position() + it.Length() > kImageWords) {
            break;
        }
        count = it.Position() + it.Length();
    }
    image->wordCount = count;
    return image;
}

// The points the image outputs.
int64_t PointsIn(const LLaserPreviewImage& image) {
    int64_t points = 0;
    for (LLaserPreviewImageItor it(image); it.IsValid(); it.Next()) {
        switch (static_cast<LLaserPreviewOpcode>(it.Opcode())) {
        case LLaserPreviewOpcode::Hold:
        case LLaserPreviewOpcode::ColorHold:
            points += (it.Words()[0] >> 8) & 0xFF;
            break;
        case LLaserPreviewOpcode::Point:
        case LLaserPreviewOpcode::ColorPoint:
        case LLaserPreviewOpcode::SoftBlankSwitch:
            ++points;
            break;
        default:
            break;
        }
    }
    return points;
}

// A set at `quality` that has counted `image` and built its tables.
bool Prepared(LLaserPreviewCodecPars& pars, const LLaserPreviewImage& image, int32_t quality) {
    pars.SetQuality(quality);
    return pars.InitHistograms() && image.EncodeCoded(pars, nullptr) && pars.BuildTables();
}

XAString<char> Coded(LLaserPreviewCodecPars& pars, const LLaserPreviewImage& image) {
    MemoryArchive out(0);
    {
        LBitLArchive bits(&out);
        static_cast<void>(image.EncodeCoded(pars, &bits));
    }
    return out.GetString();
}

// EncodeCoded's coding pass of the show image into a memory archive at quality range(0); items
// are points.
void BM_ImageCodecEncode(benchmark::State& state) {
    const auto image = ShowImage();
    LLaserPreviewCodecPars pars;
    if (!Prepared(pars, *image, static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("no tables");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = Coded(pars, *image).GetLength();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["words"] = image->wordCount;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * PointsIn(*image));
}
BENCHMARK(BM_ImageCodecEncode)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// DecodeCoded of the coded show image at quality range(0); items are points.
void BM_ImageCodecDecode(benchmark::State& state) {
    const auto image = ShowImage();
    LLaserPreviewCodecPars pars;
    if (!Prepared(pars, *image, static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("no tables");
        return;
    }
    const XAString<char> coded = Coded(pars, *image);
    auto decoded = std::make_unique<LLaserPreviewImage>();
    for (auto _ : state) {
        MemoryArchive in(coded, -1);
        LBitLArchive bits(&in);
        benchmark::DoNotOptimize(decoded->DecodeCoded(pars, bits));
        benchmark::DoNotOptimize(decoded->words);
    }
    state.counters["words"] = decoded->wordCount;
    state.SetItemsProcessed(state.iterations() * PointsIn(*decoded));
    state.SetBytesProcessed(state.iterations() * coded.GetLength());
}
BENCHMARK(BM_ImageCodecDecode)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// BuildTables at quality 100 after counting the show image (the counting is not timed): eleven
// tables, among them the colour table over 2^24 symbols.
void BM_ImageCodecBuildTables(benchmark::State& state) {
    const auto image = ShowImage();
    LLaserPreviewCodecPars pars;
    pars.SetQuality(100);
    for (auto _ : state) {
        state.PauseTiming();
        const bool counted = pars.InitHistograms() && image->EncodeCoded(pars, nullptr);
        state.ResumeTiming();
        if (!counted || !pars.BuildTables()) {
            state.SkipWithError("no tables");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImageCodecBuildTables)->Unit(benchmark::kMillisecond);

} // namespace
