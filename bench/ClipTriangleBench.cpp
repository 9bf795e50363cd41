#include "scene/EdgeFlags.h"
#include "scene/LClipTriangle.h"
#include "scene/LLineExtractor.h"
#include "scene/RenderRecords.h"
#include "scene/TriangleIntersection.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using V = LVector3Dt<double>;

// The outcomes of one ClipSegment call, as the edge pass meets them.
enum class Outcome : int64_t {
    Reject = 0,  // the triangle lies wholly behind the segment (depth pre-test)
    BoxMiss = 1, // the segment passes the triangle's box on screen
    Split = 2,   // the segment passes behind the triangle's middle: three pieces
};

struct ClipCase {
    LClipTriangle triangle;
    V p0;
    V p1;
};

// 4096 triangles of another node, about 10 pixels across at random places in a 1024-pixel
// frame, each with a segment placed for the outcome: in front of it, beside it, or across it
// behind it. Orthographic depth.
std::vector<ClipCase> MakeClipCases(Outcome outcome) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> where(20.0, 1000.0);
    std::uniform_real_distribution<double> size(5.0, 15.0);
    LFaceData face{};
    std::vector<ClipCase> cases(4096);
    for (ClipCase& c : cases) {
        const double x = where(rng);
        const double y = where(rng);
        const double s = size(rng);
        c.triangle.Set(2, face, 0, LTrianglePoints{V(x, y, 5), V(x + s, y, 5), V(x, y + s, 5)},
                       false, false, true);
        const double cy = y + s / 4;
        switch (outcome) {
        case Outcome::Reject:
            c.p0 = V(x - s, cy, 1);
            c.p1 = V(x + 2 * s, cy, 1);
            break;
        case Outcome::BoxMiss:
            c.p0 = V(x - s, y - 1, 9);
            c.p1 = V(x + 2 * s, y - 2, 9);
            break;
        case Outcome::Split:
            c.p0 = V(x - s, cy, 9);
            c.p1 = V(x + 2 * s, cy, 9);
            break;
        }
    }
    return cases;
}

// ClipSegment calls per second for the outcome range(0) (0 reject, 1 box miss, 2 split).
void BM_ClipSegment(benchmark::State& state) {
    const auto outcome = static_cast<Outcome>(state.range(0));
    const std::vector<ClipCase> cases = MakeClipCases(outcome);
    LLineExtractor extractor;
    extractor.perspective = false;
    constexpr uint32_t kFlags = 0x1 | kEdgeFrontFacing | kEdgeVisible | kEdgeEndBits;
    constexpr uint32_t kMask = kEdgeKindMask | kEdgeFacingMask | kEdgeVisibilityMask;
    uint32_t flags[LClipTriangle::ClipPieceCount];
    double start[LClipTriangle::ClipPieceCount];
    double end[LClipTriangle::ClipPieceCount];
    int64_t pieces = 0;
    size_t i = 0;
    for (auto _ : state) {
        const ClipCase& c = cases[i];
        i = (i + 1) & (cases.size() - 1);
        pieces += c.triangle.ClipSegment(extractor, 1, 0, -1, nullptr, kFlags, kMask, c.p0, c.p1,
                                         flags, start, end);
        benchmark::DoNotOptimize(flags);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pieces"] =
        benchmark::Counter(static_cast<double>(pieces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClipSegment)->ArgName("outcome")->DenseRange(0, 2);

// Triangle-triangle tests per second: 4096 pairs of random triangles about range(0) pixels
// across in the same 20 x 20 pixel square, at random depths, so that many cross; "crossing"
// counts the pairs that give a segment.
void BM_IntersectTriangleTriangle(benchmark::State& state) {
    const double size = static_cast<double>(state.range(0));
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> where(0.0, 20.0);
    std::uniform_real_distribution<double> along(-size, size);
    std::uniform_real_distribution<double> depth(1.0, 3.0);
    const auto triangle = [&] {
        const V a(where(rng), where(rng), depth(rng));
        return LTrianglePoints{a, V(a.x + along(rng), a.y + along(rng), depth(rng)),
                               V(a.x + along(rng), a.y + along(rng), depth(rng))};
    };
    std::vector<LTrianglePoints> p(4096);
    std::vector<LTrianglePoints> q(4096);
    for (size_t k = 0; k < p.size(); ++k) {
        p[k] = triangle();
        q[k] = triangle();
    }
    LCvtPars pars;
    int64_t crossing = 0;
    size_t i = 0;
    for (auto _ : state) {
        V a;
        V b;
        crossing += IntersectTriangleTriangle(pars, p[i], q[i], a, b, true) ? 1 : 0;
        benchmark::DoNotOptimize(a);
        i = (i + 1) & (p.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["crossing"] =
        benchmark::Counter(static_cast<double>(crossing), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IntersectTriangleTriangle)->ArgName("size")->Arg(10);

} // namespace
