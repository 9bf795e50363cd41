#include "scene/SContext.h"
#include "scene/ShadePointColor.h"
#include "tests/scene/ShadeScene.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using shade_fixtures::Matte;
using shade_fixtures::Placement;
using shade_fixtures::Scene;

constexpr int kGrid = 32;       // quads per side of the floor
constexpr float kHalfSide = 20; // the floor spans -20 .. 20 in x and y

// A floor of kGrid x kGrid quads in the plane z = 0, facing up.
Mesh MakeFloor() {
    Mesh mesh;
    const int side = kGrid + 1;
    mesh.setNumVerts(side * side);
    mesh.setNumFaces(2 * kGrid * kGrid);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float step = 2 * kHalfSide / kGrid;
            mesh.setVert(y * side + x, Point3(-kHalfSide + x * step, -kHalfSide + y * step, 0));
        }
    }
    int f = 0;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            const DWORD v = static_cast<DWORD>(y * side + x);
            const DWORD s = static_cast<DWORD>(side);
            mesh.getFace(f).setVerts(v, v + 1, v + s + 1);
            mesh.getFace(f + 1).setVerts(v, v + s + 1, v + s);
            for (int k = 0; k < 2; ++k) {
                mesh.getFace(f + k).setSmGroup(1);
                mesh.getFace(f + k).setEdgeVisFlags(1, 1, 1);
            }
            f += 2;
        }
    }
    return mesh;
}

// A box from the origin to `size` whose sides are split into n x n quads (12 n^2 faces), facing
// out, one smoothing group per side.
Mesh MakeSplitBox(const Point3& size, int n) {
    // Each side: a corner and the two edges it spans, in the order that makes it face out.
    const Point3 x(size.x, 0, 0), y(0, size.y, 0), z(0, 0, size.z);
    const Point3 sides[6][3] = {{Point3(), y, x}, {z, x, y},        {Point3(), z, y},
                                {x, y, z},        {Point3(), x, z}, {y, z, x}};
    Mesh mesh;
    const int row = n + 1;
    mesh.setNumVerts(6 * row * row);
    mesh.setNumFaces(12 * n * n);
    int f = 0;
    for (int side = 0; side < 6; ++side) {
        const int first = side * row * row;
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                mesh.setVert(first + j * row + i, sides[side][0] +
                                                      sides[side][1] * (static_cast<float>(i) / n) +
                                                      sides[side][2] * (static_cast<float>(j) / n));
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const DWORD v = static_cast<DWORD>(first + j * row + i);
                const DWORD r = static_cast<DWORD>(row);
                mesh.getFace(f).setVerts(v, v + 1, v + r + 1);
                mesh.getFace(f + 1).setVerts(v, v + r + 1, v + r);
                for (int k = 0; k < 2; ++k) {
                    mesh.getFace(f + k).setSmGroup(1u << side);
                    mesh.getFace(f + k).setEdgeVisFlags(1, 1, 1);
                }
                f += 2;
            }
        }
    }
    return mesh;
}

// The scene of the benchmarks: the floor, `boxes` boxes standing on it at random places (turned
// about z, up to 2 x 2 x 3, their sides split into `split` x `split` quads), three lights above
// that cast shadows. Returns the floor's node.
INode* BuildScene(Scene& scene, int64_t boxes, int split = 1) {
    std::mt19937 rng(static_cast<uint32_t>(boxes));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    INode* floor = scene.AddMesh(MakeFloor());
    floor->SetMtl(Matte(Color(0.8f, 0.8f, 0.8f)));
    for (int64_t i = 0; i < boxes; ++i) {
        const Point3 size(0.5f + 1.5f * unit(rng), 0.5f + 1.5f * unit(rng),
                          0.5f + 2.5f * unit(rng));
        const Point3 at((unit(rng) * 2 - 1) * kHalfSide, (unit(rng) * 2 - 1) * kHalfSide, 0);
        INode* node = scene.AddMesh(MakeSplitBox(size, split), Placement(at, unit(rng) * 6));
        node->SetMtl(Matte(Color(unit(rng), unit(rng), unit(rng))));
    }
    scene.AddLight(Point3(-15, -10, 25));
    scene.AddLight(Point3(12, -14, 20));
    scene.AddLight(Point3(3, 16, 30));
    scene.standIn.ambient = Color(0.1f, 0.1f, 0.1f);
    return floor;
}

// Colouring the floor once per frame with source range(0) (5 "Shaded", 6 "Illuminated",
// 7 "Illuminated + Shadows") among range(1) boxes; the instances are made anew each frame, as the
// renderer clears its table after every scene collection.
void BM_ShadeCorners(benchmark::State& state) {
    Scene scene;
    INode* floor = BuildScene(scene, state.range(1));
    scene.ForSource(static_cast<int>(state.range(0)));
    std::vector<LZdvXColor> colours;
    for (auto _ : state) {
        scene.table.Clear();
        const bool done = scene.Shade(floor, colours);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(colours.data());
    }
    state.SetItemsProcessed(state.iterations() * 6 * kGrid * kGrid);
    state.counters["corners"] = 6 * kGrid * kGrid;
}
BENCHMARK(BM_ShadeCorners)
    ->ArgsProduct({{5, 6, 7}, {10, 100, 1000}})
    ->ArgNames({"source", "boxes"})
    ->Unit(benchmark::kMillisecond);

// Shadow rays from the three lights to 4096 points on the floor among range(0) boxes whose sides
// are split into range(2) x range(2) quads, through the ray trees (range(1) = 1) or the linear
// loops (0); the instances and trees are built before the timed loop. One item is one ray: a
// light tested against every instance.
void BM_ShadowRays(benchmark::State& state) {
    Scene scene;
    INode* floor = BuildScene(scene, state.range(0), static_cast<int>(state.range(2)));
    scene.ForSource(7);
    scene.table.referenceLoops = state.range(1) == 0;
    CollectRenderInstances(scene.request, &scene.root, nullptr, nullptr, true, scene.table);
    scene.table.collected = true;
    SContext sc;
    sc.SetNode(floor, nullptr, 0);
    int32_t count = 0;
    CollectSceneLights(floor, 0, sc, count, scene.request);
    if (!sc.ShareLightsForShadows()) {
        state.SkipWithError("no memory for the lights");
        return;
    }
    sc.UpdateLights();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(-kHalfSide, kHalfSide);
    std::vector<Point3> points(4096);
    for (Point3& p : points) {
        p = Point3(along(rng), along(rng), 0.001f);
    }
    // The trees are built on first use: once before timing.
    for (const Point3& p : points) {
        sc.SetPoint(p);
        sc.ComputeShadows(nullptr, scene.table);
    }
    int64_t blocked = 0;
    for (auto _ : state) {
        blocked = 0;
        for (const Point3& p : points) {
            sc.SetPoint(p);
            sc.ComputeShadows(nullptr, scene.table);
            blocked += sc.allLights.Count() - sc.nLights;
        }
        benchmark::DoNotOptimize(blocked);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()) *
                            sc.allLights.Count());
    state.counters["blocked"] = static_cast<double>(blocked);
}
BENCHMARK(BM_ShadowRays)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}, {1, 8}})
    ->ArgNames({"boxes", "tree", "split"})
    ->Unit(benchmark::kMillisecond);

} // namespace
