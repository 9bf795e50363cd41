// The three passes of a frame's line extraction on the 100k scenes of the project's shared test
// scenes (an independent tool's glTF exports, each with its camera), on a frame of 1024 x 1024
// with the default parameters: the scene collection, the triangle tree and the edge pass. The
// scenes are read when the program runs, from the folder VORPANE_SCENES names, else from
// `shared/scenes` beside the project's folder; a scene that is absent is reported as such.
// Importing is not timed.
//
// The whole frame (ExtractLaserFrame: the three passes and the surface intersections) runs on
// every family at 10k, 100k and, in full runs, 1M triangles (1M only when `<family>_1M.glb` is
// there) with one worker and with all cores, beside the seconds an independent line-drawing
// renderer took on the same scenes and cameras (8 threads / 1 thread on an 8-core x86-64
// machine) where known; in full runs the 100k scenes once more with the walks on the
// screen-tile index. Each also reports the heap
// peak of its first frame and the blocks a steady frame allocates.

#include "bench/BenchTable.h"
#include "bench/HeapPeak.h"
#include "bench/SharedScenes.h"
#include "conversion/picture/LPic.h"
#include "host/HostScene.h"
#include "scene/ExtractLaserFrame.h"
#include "scene/LEmissionContext.h"
#include "scene/LLineExtractor.h"
#include "scene/MyRendererView.h"
#include "scene/NodeEnum.h"
#include "scene/RendINodeEnumFrame.h"
#include "scene/RendINodeEnumPass1.h"
#include "tests/scene/CameraView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrame = 1024;

// The scenes (range(0)).
const char* const kScenes[] = {"spheres_100k", "knot_100k", "planes_100k", "boxes_100k"};

// A scene imported once per run, with the request of its camera's frame.
struct LoadedScene {
    host::HostScene scene;
    LFrameRequest request;
    std::string error;
};

// A scene imported once per run, keyed by name.
const LoadedScene& SceneNamed(const std::string& name) {
    return SharedSceneNamed<LoadedScene>(name, [](LoadedScene& loaded) {
        LFrameRequest& request = loaded.request;
        request.sceneRoot = loaded.scene.Root();
        request.viewParams = scene_fixtures::ViewFromCamera(loaded.scene.FirstCamera());
        request.rendParams.width = kFrame;
        request.rendParams.height = kFrame;
    });
}

const LoadedScene& Scene(int64_t index) {
    return SceneNamed(kScenes[index]);
}

// How far a frame is run before the timed pass.
enum class Stage { Collection, Tree };

// The scene of range(0), or null when it cannot be had (the benchmark then says why).
const LoadedScene* Ready(benchmark::State& state) {
    const LoadedScene& scene = Scene(state.range(0));
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return nullptr;
    }
    state.SetLabel(kScenes[state.range(0)]);
    return &scene;
}

// The frame of one scene, set up and run up to a pass; its view lives with it.
class Frame {
public:
    explicit Frame(const LoadedScene& scene) : request(scene.request) {}

    void Setup() { walk = SetupLaserFrame(x, request, view); }
    // The collection with the extractor's worker count.
    void Collect() {
        RendINodeEnumPass1 pass(x, walk, &x.emissionChunks.workers,
                                ResolveWorkerCount(x.workerCount));
        EnumNodeTree(request.sceneRoot, pass);
        benchmark::DoNotOptimize(pass.Finish());
        x.instances.Clear();
    }
    // The frame up to the collection or up to the tree.
    void Prepare(Stage last) {
        Setup();
        Collect();
        if (last == Stage::Tree) {
            static_cast<void>(x.geometry.BuildTriangleTree());
            static_cast<void>(x.geometry.BuildTriangleTiles(x.cvtPars.o_max_epsilon_tri_clip_t));
        }
    }
    // Draws the frame's edges into a new picture; returns the context's counts.
    LFrameCounts Draw() {
        LPic picture;
        x.nodeNumber = 0;
        LEmissionContext context(x, &picture, x.geometry.visits);
        RendINodeEnumFrame edges(x, walk, context);
        EnumNodeTree(request.sceneRoot, edges);
        benchmark::DoNotOptimize(picture.GetCount());
        LFrameCounts counts;
        counts.lines = context.linesEmitted;
        counts.clipSegmentCalls = context.clipSegmentCalls;
        counts.limitedSearches = context.limitedSearches;
        return counts;
    }

    LLineExtractor x;
    LFrameRequest request;
    MyRendererView view;
    LSceneWalk walk;
};

// "Pass 1...": the scene collection, stores reset first, with range(1) workers (0: all cores).
void BM_ExtractionCollect(benchmark::State& state) {
    const LoadedScene* scene = Ready(state);
    if (scene == nullptr) {
        return;
    }
    Frame frame(*scene);
    frame.x.workerCount = static_cast<int32_t>(state.range(1));
    state.SetLabel(std::string(kScenes[state.range(0)]) +
                   (state.range(1) == 1 ? ", 1 worker" : ", all cores"));
    for (auto _ : state) {
        frame.Setup();
        frame.Collect();
    }
    state.SetItemsProcessed(state.iterations() * frame.x.geometry.faceData.GetCount());
    state.counters["clipTriangles"] = frame.x.geometry.clipTriangles.GetCount() - 1;
}

// "Prepare Tree...": the triangle tree over the collected clip triangles, with range(1) workers
// (0: all cores).
void BM_ExtractionTree(benchmark::State& state) {
    const LoadedScene* scene = Ready(state);
    if (scene == nullptr) {
        return;
    }
    Frame frame(*scene);
    frame.Prepare(Stage::Collection);
    const int32_t workers = ResolveWorkerCount(static_cast<int32_t>(state.range(1)));
    state.SetLabel(std::string(kScenes[state.range(0)]) +
                   (workers == 1 ? ", 1 worker" : ", all cores"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            frame.x.geometry.BuildTriangleTree(&frame.x.emissionChunks.workers, workers));
    }
    state.SetItemsProcessed(state.iterations() * (frame.x.geometry.clipTriangles.GetCount() - 1));
}

// "Rendering...": the edge pass into a new picture; items are the edges given to the emission,
// with the triangles each asks to cut it.
void BM_ExtractionEdges(benchmark::State& state) {
    const LoadedScene* scene = Ready(state);
    if (scene == nullptr) {
        return;
    }
    Frame frame(*scene);
    frame.Prepare(Stage::Tree);
    LFrameCounts counts;
    for (auto _ : state) {
        counts = frame.Draw();
    }
    state.SetItemsProcessed(state.iterations() * counts.lines);
    state.counters["clipSegmentPerLine"] =
        counts.lines > 0 ? static_cast<double>(counts.clipSegmentCalls) / counts.lines : 0.0;
}

// The scenes of the whole-frame benchmark (range(0)), with the reference seconds at 1 thread
// and 8 threads (0: none known).
struct FrameScene {
    const char* name;
    double referenceOne;
    double referenceEight;
};
const FrameScene kFrameScenes[] = {
    {"spheres_10k", 0, 0},          {"knot_10k", 0, 0},
    {"planes_10k", 0, 0},           {"boxes_10k", 0, 0},
    {"spheres_100k", 0.162, 0.073}, {"knot_100k", 0.162, 0.058},
    {"planes_100k", 0.262, 0.107},  {"boxes_100k", 2.262, 1.224},
    {"spheres_1M", 1.701, 0.662},   {"knot_1M", 1.611, 0.440},
    {"planes_1M", 6.447, 2.245},    {"boxes_1M", 46.526, 25.763},
};

/// The depth of the frame's triangle tree (the root alone: 1; no tree: 0). A node's parent
/// always has the lower index.
int32_t TreeDepth(const LRenderGeometry& geometry) {
    const int32_t count = geometry.treeNodes.GetCount();
    std::vector<int32_t> depth(static_cast<size_t>(std::max(count, 1)), 0);
    int32_t deepest = 0;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t parent = geometry.treeNodes[i].parent;
        depth[static_cast<size_t>(i)] = (parent > 0 ? depth[static_cast<size_t>(parent)] : 0) + 1;
        deepest = std::max(deepest, depth[static_cast<size_t>(i)]);
    }
    return deepest;
}

// ExtractLaserFrame on scene range(0) with range(1) workers (0: all cores), the walks taking
// their candidates from the screen-tile index when range(2) is 1. The first frame is the
// warm-up, measured for its heap peak (the stores grow to the scene's size); a second one counts
// the blocks a steady frame allocates; then the timed frames (the median of three runs in the
// aggregates). Per frame the lines, points, clip triangles, tree depth, ClipSegment calls and
// intersection pairs, triangles per second, and the reference seconds for the same worker count.
void BM_ExtractLaserFrame(benchmark::State& state) {
    const FrameScene& entry = kFrameScenes[state.range(0)];
    const LoadedScene& scene = SceneNamed(entry.name);
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    const int32_t workers = static_cast<int32_t>(state.range(1));
    const bool tiles = state.range(2) != 0;
    state.SetLabel(std::string(entry.name) + (workers == 1 ? ", 1 worker" : ", all cores") +
                   (tiles ? ", tile index" : ""));
    LLineExtractor x;
    x.workerCount = workers;
    x.geometry.useTiles = tiles;
    LFrameRequest request = scene.request;
    LFrameCounts counts;
    int64_t peak = 0;
    int64_t allocations = 0;
    bool extracted = false;
    {
        LPic warmUp;
        request.picture = &warmUp;
        const HeapPeakScope heap;
        extracted = ExtractLaserFrame(x, request, &counts);
        peak = heap.GetPeakBytes();
    }
    if (extracted) {
        LPic steady;
        request.picture = &steady;
        const HeapPeakScope heap;
        extracted = ExtractLaserFrame(x, request, &counts);
        allocations = heap.GetAllocationCount();
    }
    if (!extracted) {
        state.SkipWithError("the frame failed");
        return;
    }
    int32_t points = 0;
    for (auto _ : state) {
        LPic frame;
        request.picture = &frame;
        counts = LFrameCounts();
        benchmark::DoNotOptimize(ExtractLaserFrame(x, request, &counts));
        points = frame.GetCount();
    }
    const int32_t triangles = x.geometry.faceData.GetCount() - 1;
    state.SetItemsProcessed(state.iterations() * triangles);
    state.counters["triangles"] = triangles;
    state.counters["lines"] = static_cast<double>(counts.lines);
    state.counters["points"] = points;
    state.counters["clipTriangles"] = x.geometry.clipTriangles.GetCount() - 1;
    state.counters["treeDepth"] = TreeDepth(x.geometry);
    state.counters["clipSegment"] = static_cast<double>(counts.clipSegmentCalls);
    state.counters["pairsTested"] = static_cast<double>(counts.pairsTested);
    state.counters["pairsFound"] = static_cast<double>(counts.pairsFound);
    state.counters["pairsPerTriangle"] =
        triangles > 0 ? static_cast<double>(counts.pairsTested) / triangles : 0.0;
    state.counters["allocationsWarm"] = static_cast<double>(allocations);
    state.counters["peakHeapMiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["cores"] = std::thread::hardware_concurrency();
    const double reference = workers == 1 ? entry.referenceOne : entry.referenceEight;
    if (reference > 0.0) {
        state.counters["referenceSeconds"] = reference;
    }
}

// The 10k and 100k scenes; the 1M ones (half a minute to three minutes each, with their
// repetitions) and the 100k scenes on the screen-tile index in full runs only.
BENCHMARK(BM_ExtractLaserFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {1, 0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
VP_BENCHMARK_FULL(BM_ExtractLaserFrame,
                      ->ArgsProduct({benchmark::CreateDenseRange(8, 11, 1), {1, 0}, {0}})
                      ->ArgsProduct({benchmark::CreateDenseRange(4, 7, 1), {1, 0}, {1}})
                      ->Unit(benchmark::kMillisecond)
                      ->Repetitions(3)
                      ->ReportAggregatesOnly(true));

BENCHMARK(BM_ExtractionCollect)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 3, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionTree)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 3, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionEdges)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
