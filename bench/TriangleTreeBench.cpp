#include "bench/BenchTable.h"
#include "scene/LRenderGeometry.h"
#include "scene/LTriHalfSpace.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using V = LVector3Dt<double>;

constexpr double kFrame = 1024.0;

// The scene shapes of the tree benchmarks (range(1)).
enum class Scene : int64_t {
    // Triangles of even size at random places, covering the frame about four times over.
    Uniform = 0,
    // The same, but one triangle in a hundred spans 40 % of the frame: large triangles stay high
    // in the tree, where every walk meets them.
    FewHugeOverManySmall = 1,
};

// The typical size in pixels of a triangle of a scene with `count` triangles.
double SmallSize(int64_t count) {
    return kFrame * std::sqrt(8.0 / static_cast<double>(count));
}

LTrianglePoints RandomTriangle(std::mt19937& rng, double size) {
    std::uniform_real_distribution<double> where(0.0, kFrame);
    std::uniform_real_distribution<double> along(0.0, size);
    std::uniform_real_distribution<double> depth(1.0, 2.0);
    const V a(where(rng), where(rng), depth(rng));
    return {a, V(a.x + along(rng), a.y + along(rng) * 0.3, depth(rng)),
            V(a.x + along(rng) * 0.3, a.y + along(rng), depth(rng))};
}

// Fills the store with range(0) clip triangles of the scene shape range(1).
bool FillScene(LRenderGeometry& g, int64_t count, Scene scene) {
    g.Clear();
    std::mt19937 rng(static_cast<uint32_t>(count));
    const double small = SmallSize(count);
    LFaceData face{};
    for (int64_t i = 0; i < count; ++i) {
        const bool huge = scene == Scene::FewHugeOverManySmall && i % 100 == 0;
        const int32_t index = g.clipTriangles.Alloc(1);
        if (index == 0) {
            return false;
        }
        g.clipTriangles[index].Set(1, face, 0, RandomTriangle(rng, huge ? 0.4 * kFrame : small),
                                   false, false, true);
    }
    return true;
}

// Building the tree over range(0) clip triangles of scene shape range(1).
void BM_TreeBuild(benchmark::State& state) {
    LRenderGeometry g;
    if (!FillScene(g, state.range(0), static_cast<Scene>(state.range(1)))) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        if (g.BuildTriangleTree() == 0) {
            state.SkipWithError("out of memory");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["nodes"] = static_cast<double>(g.treeNodes.GetCount() - 1);
}

// Line queries: segments of about two triangle sizes at random places, each walked to the end;
// "yielded" is the number of triangles a query yields.
void BM_TreeLineQuery(benchmark::State& state) {
    LRenderGeometry g;
    if (!FillScene(g, state.range(0), static_cast<Scene>(state.range(1))) ||
        g.BuildTriangleTree() == 0) {
        state.SkipWithError("out of memory");
        return;
    }
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> where(0.0, kFrame);
    std::uniform_real_distribution<double> along(-2.0, 2.0);
    const double size = SmallSize(state.range(0));
    std::vector<V> ends(2048);
    for (size_t k = 0; k < ends.size(); k += 2) {
        ends[k] = V(where(rng), where(rng), 1.5);
        ends[k + 1] = V(ends[k].x + along(rng) * size, ends[k].y + along(rng) * size, 1.5);
    }
    int64_t yielded = 0;
    size_t k = 0;
    LTriHalfSpaceLineItor line;
    for (auto _ : state) {
        for (const LClipTriangle* t = line.Start(g, 1, ends[k], ends[k + 1]); t != nullptr;
             t = line.Next()) {
            benchmark::DoNotOptimize(t);
            ++yielded;
        }
        k = (k + 2) & (ends.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["yielded"] =
        benchmark::Counter(static_cast<double>(yielded), benchmark::Counter::kAvgIterations);
}

// Triangle queries: the store's own triangles as probes, as the surface intersections walk
// them; "yielded" as above.
void BM_TreeTriangleQuery(benchmark::State& state) {
    LRenderGeometry g;
    if (!FillScene(g, state.range(0), static_cast<Scene>(state.range(1))) ||
        g.BuildTriangleTree() == 0) {
        state.SkipWithError("out of memory");
        return;
    }
    const int32_t m = g.clipTriangles.GetCount();
    int64_t yielded = 0;
    int32_t probe = 1;
    LTriHalfSpaceTriItor tri;
    for (auto _ : state) {
        for (const LClipTriangle* t = tri.Start(g, 1, g.clipTriangles[probe]); t != nullptr;
             t = tri.Next()) {
            benchmark::DoNotOptimize(t);
            ++yielded;
        }
        probe = probe + 7919 < m ? probe + 7919 : (probe + 7919) % (m - 1) + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["yielded"] =
        benchmark::Counter(static_cast<double>(yielded), benchmark::Counter::kAvgIterations);
}

// The scenes at 10k and 100k triangles; at 1M (some 25 s a query benchmark, most of it the
// scene's making) in full runs only.
void SceneSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"triangles", "scene"});
    for (int64_t scene : {0, 1}) {
        for (int64_t count : {10000, 100000}) {
            b->Args({count, scene});
        }
    }
}
void LargeSceneSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"triangles", "scene"});
    for (int64_t scene : {0, 1}) {
        b->Args({1000000, scene});
    }
}

BENCHMARK(BM_TreeBuild)->Apply(SceneSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeLineQuery)->Apply(SceneSizes);
BENCHMARK(BM_TreeTriangleQuery)->Apply(SceneSizes);
VP_BENCHMARK_FULL(BM_TreeBuild, ->Apply(LargeSceneSizes)->Unit(benchmark::kMillisecond));
VP_BENCHMARK_FULL(BM_TreeLineQuery, ->Apply(LargeSceneSizes));
VP_BENCHMARK_FULL(BM_TreeTriangleQuery, ->Apply(LargeSceneSizes));

} // namespace
