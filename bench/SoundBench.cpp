#include "bench/BenchTable.h"
#include "platform/sound/DirectSound.h"
#include "platform/sound/SoundNull.h"
#include "stream/LOggVorbisStream.h"
#include "stream/LW32DSnd.h"
#include "tests/support/OggFixtures.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// The Super Preview's block: a fifth of a second at 44,100 Hz, 16-bit stereo.
constexpr int32_t kBlockBytes = 35280;

const ogg_fixtures::OggBytes& Track() {
    static const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
    return track;
}

// Decoding the 1.5 s track (44,100 Hz stereo) from memory through the Ogg reader, in the Super
// Preview's blocks; the figure is decoded PCM per second.
void BM_OggDecode(benchmark::State& state) {
    std::vector<uint8_t> buffer(kBlockBytes);
    int64_t decoded = 0;
    for (auto _ : state) {
        ogg_fixtures::MemoryOggData data(Track());
        LOggVorbisStream reader;
        if (!reader.Open(&data)) {
            state.SkipWithError("the track does not open");
            break;
        }
        bool changed = false;
        for (int32_t got = 0; (got = reader.Read(buffer.data(), kBlockBytes, changed)) > 0;) {
            decoded += got;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_OggDecode)->Unit(benchmark::kMillisecond);

// The baseline: vorbisfile called directly over the same bytes in memory.
struct MemorySource {
    const ogg_fixtures::OggBytes* bytes;
    size_t position;
};

size_t MemoryRead(void* buffer, size_t size, size_t count, void* source) {
    auto* from = static_cast<MemorySource*>(source);
    const size_t left = from->bytes->size() - from->position;
    const size_t elements = size == 0 ? 0 : std::min(count, left / size);
    std::copy_n(from->bytes->data() + from->position, elements * size,
                static_cast<uint8_t*>(buffer));
    from->position += elements * size;
    return elements;
}

int MemorySeek(void* source, ogg_int64_t offset, int origin) {
    auto* from = static_cast<MemorySource*>(source);
    const auto size = static_cast<int64_t>(from->bytes->size());
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(from->position)
                                              : size;
    if (offset < -base || offset > size - base) {
        return -1;
    }
    from->position = static_cast<size_t>(base + offset);
    return 0;
}

long MemoryTell(void* source) {
    return static_cast<long>(static_cast<MemorySource*>(source)->position);
}

void BM_OggDecodeVorbisfile(benchmark::State& state) {
    std::vector<uint8_t> buffer(kBlockBytes);
    const ov_callbacks callbacks{MemoryRead, MemorySeek, nullptr, MemoryTell};
    int64_t decoded = 0;
    for (auto _ : state) {
        MemorySource source{&Track(), 0};
        OggVorbis_File file;
        if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) {
            state.SkipWithError("the track does not open");
            break;
        }
        int bitstream = 0;
        long got = 0;
        while ((got = ov_read(&file, reinterpret_cast<char*>(buffer.data()), kBlockBytes, 0, 2, 1,
                              &bitstream)) > 0) {
            decoded += got;
        }
        ov_clear(&file);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_OggDecodeVorbisfile)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_OggDecode, BM_OggDecodeVorbisfile);

// One pump of the Super Preview's timer: Write one block into the ring on the null device, then
// GetPositions; the figure is pumps per second. The null device's play cursor moves on by the block
// between pumps, so the ring neither fills nor runs dry.
void BM_SoundPump(benchmark::State& state) {
    NullSound::Reset();
    LW32DSnd sound;
    if (!sound.Init(nullptr, 44100, 2, 16, "null") ||
        !sound.CreateStreamBuffer(44100, 2, 16, DSBCAPS_GLOBALFOCUS, 0) || !sound.Play(true)) {
        state.SkipWithError("no ring on the null device");
        return;
    }
    const std::vector<uint8_t> block(kBlockBytes, 0x11);
    // Queue a second ahead, as a player does before its clock runs.
    for (int i = 0; i < 5; ++i) {
        static_cast<void>(sound.Write(block.data(), kBlockBytes));
    }
    int64_t played = 0;
    int64_t written = 0;
    int64_t taken = 0;
    for (auto _ : state) {
        taken += sound.Write(block.data(), kBlockBytes);
        benchmark::DoNotOptimize(sound.GetPositions(played, written));
        static_cast<void>(NullSound::Advance(kBlockBytes));
    }
    if (sound.GetUnderrunCount() != 0 || taken != int64_t{kBlockBytes} * state.iterations()) {
        state.SkipWithError("the ring did not take every block");
    }
    state.SetItemsProcessed(state.iterations());
    sound.Shutdown();
    NullSound::Reset();
}
BENCHMARK(BM_SoundPump);

} // namespace
