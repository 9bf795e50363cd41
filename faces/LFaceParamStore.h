#pragma once

// The laser line parameters of one object: for each layer a small table of distinct parameter
// sets and, where parts of the object differ, one record per face (LFaceParamLayer). The modifier
// writes into it for the current sub-object selection; the face-data channel forwards every face
// event of the mesh to it; the scene collection reads it per face.
//
//     LFaceParamStore (in a shared block, XRef)
//       faceCount              the faces the store describes
//       layers[0..7]           layers[k].key == k: a store asked for layer 5 holds layers 0..5
//
// Invariants:
// - The index of a layer equals its key; keys are 0..7. Layers only grow in number.
// - A face event sets the face count by its rule and applies the event to every per-face layer,
//   so each per-face layer's record count stays equal to the face count (a layer whose
//   allocation failed is left behind, and its readers then treat it as a whole-object layer).
// - Shared through XRef: carriers and readers hold references; the contents are not locked
//   (the host uses a store on its evaluation and render thread only).

#include "faces/LFaceParamLayer.h"
#include "system/base/XRef.h"

#include <cstdint>

class LFaceParamStore {
public:
    /// An empty store (face count 0, no layers) in a shared block; null when memory runs out.
    static XRef<LFaceParamStore> New();

    /// Face count 0, then layer 0 alone with one set of the defaults of `defaultSet`.
    [[nodiscard]] bool Init(int32_t defaultSet);

    int32_t GetFaceCount() const noexcept { return faceCount; }
    int32_t GetLayerCount() const noexcept { return layers.GetCount(); }
    /// Layer i (0 <= i < GetLayerCount()), as the readers walk them.
    const LFaceParamLayer& GetLayerAt(int32_t i) const noexcept { return layers[i]; }

    /// The layer of `key`, the layers up to it made first (each new layer gets its key and no
    /// sets). Null for a key outside 0..7 or when memory runs out.
    LFaceParamLayer* GetLayer(int32_t key);

    // Face events of the mesh the store describes. Each sets the face count by its rule and
    // applies the event to every per-face layer; true only when every such layer kept up.

    /// num faces appended at `at`: face count := the larger of it and at + num.
    [[nodiscard]] bool FacesCreated(ULONG at, ULONG num);
    /// face count := the larger of it and the set's size, plus the set's bits.
    [[nodiscard]] bool FacesClonedAndAppended(const BitArray& set);
    /// face count := the larger of it and the set's size, minus the set's bits.
    [[nodiscard]] bool FacesDeleted(const BitArray& set);
    /// When `from` is below the face count, the count drops by num, or to `from` when
    /// from + num reaches it.
    [[nodiscard]] bool FacesDeleted(ULONG from, ULONG num);
    void AllFacesDeleted() noexcept;
    [[nodiscard]] bool FaceCopied(ULONG from, ULONG to);
    [[nodiscard]] bool FaceInterpolated(ULONG numSources, const ULONG* sourceFaces,
                                        const float* coefficients, ULONG target);

    /// Appends the other store's faces behind this store's (a mesh attached to this one): the
    /// face count grows by the other's, each layer of the other is appended to the layer of its
    /// key here, and the per-face layers the other lacks get records for the new faces. False,
    /// with nothing changed, when the face count would overflow.
    [[nodiscard]] bool Append(const LFaceParamStore& other);

    /// Makes this store a deep copy of `other` (face count, layers, sets and records); false,
    /// with this store then empty, when memory runs out.
    [[nodiscard]] bool CopyFrom(const LFaceParamStore& other);

private:
    /// Applies `event` to every per-face layer; true when each one kept up.
    template <class Event>
    bool ForPerFaceLayers(Event event);

    int32_t faceCount = 0;
    XArray<LFaceParamLayer> layers;
};

/// A new reference to default store 0 (layer 0 with one set of default set 0, colour source
/// "Material Diffuse") or, for index 1, default store 1 (default set 1, "Illuminated"); any other
/// index means 0. The first call makes both stores, once in the process however many threads
/// ask at the same time. Null when memory ran out then.
XRef<LFaceParamStore> GetDefaultFaceParamStore(int32_t index);
