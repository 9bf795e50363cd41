#include "faces/LFaceParamStore.h"
#include "platform/host/Mesh.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kFaces = 1 << 20;

// The selection levels of the store benchmark (range(0)).
enum class Level : int64_t {
    Faces = 0,
    Edges = 1,
    Vertices = 2,
};

// A mesh of separate triangles (face f has the vertices 3f, 3f + 1, 3f + 2) with every other
// face, every other edge or every other vertex selected.
Mesh SelectedMesh(Level level) {
    Mesh mesh;
    static_cast<void>(mesh.setNumVerts(3 * kFaces));
    static_cast<void>(mesh.setNumFaces(kFaces));
    for (int f = 0; f < kFaces; ++f) {
        mesh.getFace(f).setVerts(3 * f, 3 * f + 1, 3 * f + 2);
    }
    BitArray& bits = level == Level::Faces   ? mesh.faceSel
                     : level == Level::Edges ? mesh.edgeSel
                                             : mesh.vertSel;
    mesh.selLevel = level == Level::Faces   ? MESH_FACE
                    : level == Level::Edges ? MESH_EDGE
                                            : MESH_VERTEX;
    bits.SetSize(level == Level::Faces ? kFaces : 3 * kFaces);
    for (int i = 0; i < bits.GetSize(); i += 2) {
        bits.Set(i);
    }
    return mesh;
}

// A store of kFaces faces whose layer 0 names one of two sets per face (every other face).
XRef<LFaceParamStore> PerFaceStore() {
    static const Mesh mesh = SelectedMesh(Level::Faces);
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    LFaceLaserParams params;
    params.edgeKinds |= LFaceLaserParams::kAll;
    if (!store || !store->FacesCreated(0, kFaces) ||
        !store->GetLayer(0)->StoreForFaceSelection(params, mesh)) {
        store.Reset();
    }
    return store;
}

// One evaluation's store on a per-face layer: the selection of 1M faces (range(0): faces, edges
// or vertices, every other one selected) written into a layer that holds the whole object.
void BM_FaceParamStore(benchmark::State& state) {
    const Mesh mesh = SelectedMesh(static_cast<Level>(state.range(0)));
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    LFaceParamLayer* layer = store ? store->GetLayer(0) : nullptr;
    if (layer == nullptr) {
        state.SkipWithError("out of memory");
        return;
    }
    LFaceLaserParams params;
    params.edgeKinds |= LFaceLaserParams::kAll;
    for (auto _ : state) {
        bool stored = layer->StoreForAll(DefaultFaceLaserParams);
        switch (static_cast<Level>(state.range(0))) {
        case Level::Faces:
            stored = stored && layer->StoreForFaceSelection(params, mesh);
            break;
        case Level::Edges:
            stored = stored && layer->StoreForEdgeSelection(params, mesh);
            break;
        case Level::Vertices:
            stored = stored && layer->StoreForVertexSelection(params, mesh);
            break;
        }
        if (!stored) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(layer->GetRecords());
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
    state.SetLabel(state.range(0) == 0 ? "faces" : state.range(0) == 1 ? "edges" : "vertices");
}
BENCHMARK(BM_FaceParamStore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Deleting every other face of 1M by bit set from a per-face store (the copy it starts from is
// not timed).
void BM_FaceParamDeleteSet(benchmark::State& state) {
    const XRef<LFaceParamStore> original = PerFaceStore();
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    if (!original || !store) {
        state.SkipWithError("out of memory");
        return;
    }
    BitArray every(kFaces);
    for (int f = 1; f < kFaces; f += 2) {
        every.Set(f);
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool copied = store->CopyFrom(*original);
        state.ResumeTiming();
        if (!copied || !store->FacesDeleted(every)) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(store->GetLayerAt(0).GetRecords());
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_FaceParamDeleteSet)->Unit(benchmark::kMillisecond);

// Appending a per-face store of 1M faces to another (an attach of two large meshes; the copy
// appended to is not timed).
void BM_FaceParamAppend(benchmark::State& state) {
    const XRef<LFaceParamStore> original = PerFaceStore();
    const XRef<LFaceParamStore> other = PerFaceStore();
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    if (!original || !other || !store) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool copied = store->CopyFrom(*original);
        state.ResumeTiming();
        if (!copied || !store->Append(*other)) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(store->GetLayerAt(0).GetRecords());
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_FaceParamAppend)->Unit(benchmark::kMillisecond);

} // namespace
