// Fuzz target: byte-coded sequences of selections, face events and appends (FaceParamScript.h)
// applied to a per-face parameter store and to a plain reference model of it. After every step
// the two must agree: the face count, each layer's mode, sets and records; every per-face layer
// holds one record per face, and every record names a set the layer has.

#include "faces/LFaceParamStore.h"
#include "platform/host/Mesh.h"
#include "system/tasks/Diagnostics.h"
#include "tests/fuzz/FaceParamScript.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using fuzz::FaceOp;

// Records name a set by a uint8_t index, so 256 sets, indices 0 to 255, are the most a layer can
// tell apart.
constexpr int kMaxSets = 256;
/// Growth stops above this many faces, so that a script stays quick.
constexpr int kFaceCap = 1024;

// Aborts in every build, unlike assert, which NDEBUG removes; the abort is what the fuzzer sees as
// a failing input.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// The script's bytes; reads past the end give 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool More() const { return at < size; }
    // A read past the end leaves `at` where it is, so a step cut short still completes with zeros
    // and the caller's loop then stops.
    int Next() { return at < size ? data[at++] : 0; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Bits come low bit first, and spare bits of the last byte are dropped. A size of 10 takes two
// more bytes, and only bits 0 and 1 of the second are used, as bits 8 and 9.
BitArray ReadBits(Bytes& bytes) {
    const int size = bytes.Next();
    BitArray bits(size);
    for (int i = 0; i < size; i += 8) {
        const int byte = bytes.Next();
        for (int k = 0; k < 8 && i + k < size; ++k) {
            if ((byte >> k) & 1) {
                bits.Set(i + k);
            }
        }
    }
    return bits;
}

// Compare recognises a set by its isectPriority and also checks its layer, so both must be filled
// in for every set handed to the store.
LFaceLaserParams Marked(int mark, int layer) {
    LFaceLaserParams params;
    params.isectPriority = mark;
    params.layer = layer;
    return params;
}

// --- The reference model: the rules as plain vectors. A set is its mark; mark 0 is the
// default set. ---

using Record = std::array<uint8_t, 7>;
// The order must match the store's part[] order, because Compare matches the two by position. Edge
// 0 joins corners 0 and 1, edge 1 corners 1 and 2, edge 2 corners 2 and 0.
enum { E0, E1, E2, F, V0, V1, V2 };

struct ModelLayer {
    // While this is false, set 0 covers the whole object and `faces` stays empty; once true, there
    // is one record per face.
    bool perFace = false;
    std::vector<int> sets;
    std::vector<Record> faces;

    /// Index of a new set: appended below the limit, else an equal one or 0.
    uint8_t Add(int mark) {
        // Below the limit equal marks are not merged: storing mark 5 twice on a partial layer
        // gives two entries with different indices.
        if (static_cast<int>(sets.size()) < kMaxSets) {
            sets.push_back(mark);
            return static_cast<uint8_t>(sets.size() - 1);
        }
        return Share(mark);
    }
    // Searches exactly kMaxSets entries, so it may be called only once the list is full; both
    // callers make sure of that. The first equal mark wins, and a mark that is not found falls
    // back to set 0.
    uint8_t Share(int mark) const {
        const auto found = std::find(sets.begin(), sets.begin() + kMaxSets, mark);
        return found != sets.begin() + kMaxSets ? static_cast<uint8_t>(found - sets.begin()) : 0;
    }
    // Drops all earlier sets and records, which frees a layer that had reached the set limit.
    void All(int mark) {
        perFace = false;
        faces.clear();
        sets = {mark};
    }
    /// Starts a partial store over `count` faces; returns the new set's index.
    uint8_t Partial(int mark, int count) {
        // Fresh records are zero and so name set 0. If the layer covered the whole object before,
        // its unselected faces thus keep that set. An empty layer gets the default set first, so
        // that the new one does not land on index 0: mark 7 gives sets {0, 7} and returns 1.
        perFace = true;
        faces.resize(static_cast<size_t>(count), Record{});
        if (sets.empty()) {
            sets.push_back(0);
        }
        return Add(mark);
    }
    // Only lengthens: existing records stay as they are, and the added faces name set 0.
    void Grow(int count) {
        if (static_cast<int>(faces.size()) < count) {
            faces.resize(static_cast<size_t>(count), Record{});
        }
    }
};

struct Model {
    int faceCount = 0;
    std::vector<ModelLayer> layers;

    // Asking for a key also creates every layer below it. The reference points into a vector, so a
    // later call with a higher key can invalidate it.
    ModelLayer& Layer(int key) {
        if (static_cast<int>(layers.size()) <= key) {
            layers.resize(static_cast<size_t>(key) + 1);
        }
        return layers[static_cast<size_t>(key)];
    }
    // Goes on after a layer refuses, so the remaining layers still get the event. The result is
    // true only if none refused, which includes the case of no per-face layer at all.
    template <class Event>
    bool ForPerFace(Event event) {
        bool kept = true;
        for (ModelLayer& layer : layers) {
            if (layer.perFace && !event(layer)) {
                kept = false;
            }
        }
        return kept;
    }
};

// Bits at or past the limit are ignored, and a selection shorter than the limit counts as unset
// beyond its end.
int CountBelow(const BitArray& bits, int limit) {
    int count = 0;
    for (int i = 0; i < std::min(limit, bits.GetSize()); ++i) {
        count += bits[i];
    }
    return count;
}

// An empty selection only makes sure a default set exists and changes neither mode nor records. A
// full one becomes a whole-object store. With 4 faces, bit 1 set and mark 9 on an empty layer, the
// sets become {0, 9}, face 1 names set 1 in all seven parts and the other faces name set 0.
void ModelStoreFaces(ModelLayer& layer, int mark, const BitArray& sel, int faces) {
    const int c = CountBelow(sel, faces);
    if (c == 0) {
        if (layer.sets.empty()) {
            layer.sets.push_back(0);
        }
        return;
    }
    if (c >= faces) {
        layer.All(mark);
        return;
    }
    const uint8_t i = layer.Partial(mark, faces);
    for (int f = 0; f < faces; ++f) {
        if (sel[f]) {
            layer.faces[static_cast<size_t>(f)].fill(i);
        }
    }
}

// Bit 3f + k is edge k of face f, so the selection counts as full at three bits per face.
void ModelStoreEdges(ModelLayer& layer, int mark, const BitArray& sel, int faces) {
    const int c = CountBelow(sel, 3 * faces);
    if (c == 0) {
        if (layer.sets.empty()) {
            layer.sets.push_back(0);
        }
        return;
    }
    if (c >= 3 * faces) {
        layer.All(mark);
        return;
    }
    const uint8_t i = layer.Partial(mark, faces);
    for (int f = 0; f < faces; ++f) {
        // Stops at the first face whose three bits do not all fit in the selection. With 10 bits,
        // faces 0 to 2 are handled and bit 9 changes no record. CountBelow did count it, though,
        // so it can still cause a set to be added.
        if (3 * f + 2 >= std::min(3 * faces, sel.GetSize())) {
            break;
        }
        Record& r = layer.faces[static_cast<size_t>(f)];
        const bool a = sel[3 * f] != 0;
        const bool b = sel[3 * f + 1] != 0;
        const bool c2 = sel[3 * f + 2] != 0;
        // A selected edge also claims the corners at both its ends. The face part needs all three
        // edges, and testing for that under the first edge is enough, since all three include it.
        if (a) {
            r[E0] = r[V0] = r[V1] = i;
            if (b && c2) {
                r[F] = i;
            }
        }
        if (b) {
            r[E1] = r[V1] = r[V2] = i;
        }
        if (c2) {
            r[E2] = r[V2] = r[V0] = i;
        }
    }
}

void ModelStoreVerts(ModelLayer& layer, int mark, const BitArray& sel, const Mesh& mesh) {
    const int verts = mesh.getNumVerts();
    const int c = CountBelow(sel, verts);
    if (c == 0) {
        if (layer.sets.empty()) {
            layer.sets.push_back(0);
        }
        return;
    }
    if (c >= verts) {
        layer.All(mark);
        return;
    }
    const int faces = mesh.getNumFaces();
    const uint8_t i = layer.Partial(mark, faces);
    for (int f = 0; f < faces; ++f) {
        bool s[3];
        for (int k = 0; k < 3; ++k) {
            // Corners come straight from the script and can name a vertex the mesh does not have;
            // such a corner counts as unselected.
            const DWORD v = mesh.getFace(f).v[k];
            s[k] = v < static_cast<DWORD>(verts) && sel[static_cast<int>(v)] != 0;
        }
        Record& r = layer.faces[static_cast<size_t>(f)];
        if (s[0]) {
            r[V0] = i;
        }
        if (s[1]) {
            r[V1] = i;
        }
        if (s[2]) {
            r[V2] = i;
        }
        // Here the parts follow from the corners: an edge needs both its ends selected and the
        // face all three. Parts that do not qualify keep the set they had.
        if (s[0] && s[1]) {
            r[E0] = i;
        }
        if (s[1] && s[2]) {
            r[E1] = i;
        }
        if (s[2] && s[0]) {
            r[E2] = i;
        }
        if (s[0] && s[1] && s[2]) {
            r[F] = i;
        }
    }
}

// Here `a` is the face count before the append and `b` the number of faces added, so the other
// layer's face k becomes face a + k.
void ModelAppendLayer(ModelLayer& l, const ModelLayer& o, int a, int b) {
    const int ours = l.sets.empty() ? 0 : l.sets[0];
    const int theirs = o.sets.empty() ? 0 : o.sets[0];
    // Two whole-object layers with the same first mark need no records, and a layer without sets
    // counts as mark 0. If ours is whole with mark 5 and theirs is empty, ours turns per-face: the
    // old faces keep set 0, and the new ones name an added default set.
    if (!l.perFace && !o.perFace && ours == theirs) {
        return;
    }
    l.perFace = true;
    l.faces.resize(static_cast<size_t>(a + b), Record{});
    if (l.sets.empty()) {
        l.sets.push_back(0);
    }
    // Taken after the default set is put in, so that the other layer's sets are numbered behind
    // everything already here.
    const int s = static_cast<int>(l.sets.size());
    const int m = static_cast<int>(o.sets.size());
    if (o.perFace && m > 0) {
        // Translates the other layer's set indices into ours. With 2 sets here and 3 there, 0, 1
        // and 2 become 2, 3 and 4.
        std::vector<uint8_t> map(static_cast<size_t>(m));
        for (int j = 0; j < m && s + j < kMaxSets; ++j) {
            l.sets.push_back(o.sets[static_cast<size_t>(j)]);
            map[static_cast<size_t>(j)] = static_cast<uint8_t>(s + j);
        }
        // The sets that no longer fit share an equal one. With 255 sets here and 3 there, the
        // first takes index 255 and the other two are looked up. The loop runs only when the list
        // has just been filled or was already full, as Share requires.
        for (int j = kMaxSets - s; j < m; ++j) {
            map[static_cast<size_t>(j)] = l.Share(o.sets[static_cast<size_t>(j)]);
        }
        for (int k = 0; k < b; ++k) {
            const Record source =
                k < static_cast<int>(o.faces.size()) ? o.faces[static_cast<size_t>(k)] : Record{};
            Record& target = l.faces[static_cast<size_t>(a + k)];
            for (int p = 0; p < 7; ++p) {
                const int j =
                    source[static_cast<size_t>(p)] < m ? source[static_cast<size_t>(p)] : 0;
                target[static_cast<size_t>(p)] = map[static_cast<size_t>(j)];
            }
        }
        return;
    }
    // The other layer covers its whole object, so one added set serves all its faces.
    const uint8_t index = l.Add(m > 0 ? o.sets[0] : 0);
    for (int k = 0; k < b; ++k) {
        l.faces[static_cast<size_t>(a + k)].fill(index);
    }
}

void ModelAppend(Model& model, const Model& other) {
    const int a = model.faceCount;
    const int b = other.faceCount;
    model.faceCount = a + b;
    if (b == 0) {
        return;
    }
    const size_t theirs = other.layers.size();
    if (theirs > 0) {
        // Creates the layers that only the other model has, so that the loop below can index
        // `layers` directly.
        model.Layer(static_cast<int>(theirs) - 1);
    }
    for (size_t i = 0; i < theirs; ++i) {
        ModelAppendLayer(model.layers[i], other.layers[i], a, b);
    }
    // Layers the other model lacks still need records for the new faces, naming set 0;
    // whole-object layers need none.
    for (size_t i = theirs; i < model.layers.size(); ++i) {
        if (model.layers[i].perFace) {
            model.layers[i].faces.resize(static_cast<size_t>(a + b), Record{});
        }
    }
}

/// The store and the model agree, and the store keeps its invariants.
void Compare(const LFaceParamStore& store, const Model& model) {
    Check(store.GetFaceCount() == model.faceCount);
    Check(store.GetLayerCount() == static_cast<int32_t>(model.layers.size()));
    for (int32_t i = 0; i < store.GetLayerCount(); ++i) {
        const LFaceParamLayer& layer = store.GetLayerAt(i);
        const ModelLayer& want = model.layers[static_cast<size_t>(i)];
        Check(layer.GetKey() == i);
        Check(layer.IsPerFace() == want.perFace);
        Check(layer.GetSetCount() == static_cast<int32_t>(want.sets.size()));
        Check(layer.GetSetCount() <= kMaxSets);
        for (int32_t s = 0; s < layer.GetSetCount(); ++s) {
            Check(layer.GetSet(s).isectPriority == want.sets[static_cast<size_t>(s)]);
            Check(layer.GetSet(s).layer == i);
        }
        Check(layer.GetRecordCount() == static_cast<int32_t>(want.faces.size()));
        // This check and the next use the store alone, so they also catch an error that the store
        // and the model have in common.
        Check(!layer.IsPerFace() || layer.GetRecordCount() == store.GetFaceCount());
        Check(layer.IsPerFace() || layer.GetRecordCount() == 0);
        for (int32_t f = 0; f < layer.GetRecordCount(); ++f) {
            for (int p = 0; p < kFaceParamParts; ++p) {
                const uint8_t index = layer.GetRecords()[f].part[p];
                Check(index == want.faces[static_cast<size_t>(f)][static_cast<size_t>(p)]);
                Check(index < layer.GetSetCount());
            }
        }
    }
}

/// A mesh of the store's faces whose corners name vertices from the script.
Mesh MeshFor(int faces, int verts, Bytes& bytes) {
    // Corner indices are any byte and may exceed `verts`. Callers that need no corners pass an
    // empty script, which makes every corner 0 and uses up none of the real bytes.
    Mesh mesh;
    Check(mesh.setNumVerts(verts));
    Check(mesh.setNumFaces(faces));
    for (int f = 0; f < faces; ++f) {
        mesh.getFace(f).setVerts(static_cast<DWORD>(bytes.Next()), static_cast<DWORD>(bytes.Next()),
                                 static_cast<DWORD>(bytes.Next()));
    }
    return mesh;
}

void Step(LFaceParamStore& store, Model& model, Bytes& bytes) {
    // The modulo makes every byte a valid op, so kOpCount itself is never reached.
    const auto op = static_cast<FaceOp>(bytes.Next() % static_cast<int>(FaceOp::kOpCount));
    // The count before the event; the cases below need it after model.faceCount has changed.
    const int faces = model.faceCount;
    switch (op) {
    case FaceOp::kStoreAll: {
        const int key = bytes.Next() % 8;
        const int mark = bytes.Next();
        Check(store.GetLayer(key)->StoreForAll(Marked(mark, key)));
        model.Layer(key).All(mark);
        break;
    }
    case FaceOp::kStoreFaces:
    case FaceOp::kStoreEdges:
    case FaceOp::kStoreVerts: {
        const int key = bytes.Next() % 8;
        const int mark = bytes.Next();
        const BitArray selection = ReadBits(bytes);
        Bytes none(nullptr, 0);
        Mesh mesh = op == FaceOp::kStoreVerts ? MeshFor(faces, bytes.Next(), bytes)
                                              : MeshFor(faces, 0, none);
        // The store and the model are asked for the same key, as Compare expects the same number
        // of layers in both.
        LFaceParamLayer* layer = store.GetLayer(key);
        ModelLayer& want = model.Layer(key);
        if (op == FaceOp::kStoreFaces) {
            mesh.faceSel = selection;
            Check(layer->StoreForFaceSelection(Marked(mark, key), mesh));
            ModelStoreFaces(want, mark, selection, faces);
        } else if (op == FaceOp::kStoreEdges) {
            mesh.edgeSel = selection;
            Check(layer->StoreForEdgeSelection(Marked(mark, key), mesh));
            ModelStoreEdges(want, mark, selection, faces);
        } else {
            mesh.vertSel = selection;
            Check(layer->StoreForVertexSelection(Marked(mark, key), mesh));
            ModelStoreVerts(want, mark, selection, mesh);
        }
        break;
    }
    case FaceOp::kCreated: {
        const int at = bytes.Next();
        const int num = bytes.Next();
        // The op's bytes are read before this test, so a skipped step still leaves the script at
        // the next op.
        if (faces > kFaceCap) {
            break;
        }
        Check(store.FacesCreated(static_cast<ULONG>(at), static_cast<ULONG>(num)));
        // The range may overlap the existing faces or start past their end. From 10 faces, at 20
        // with num 5 gives 25, while at 4 with num 3 leaves 10.
        model.faceCount = std::max(faces, at + num);
        model.ForPerFace([&](ModelLayer& layer) {
            layer.Grow(at + num);
            return true;
        });
        break;
    }
    case FaceOp::kCloned:
    case FaceOp::kDeletedSet: {
        const BitArray set = ReadBits(bytes);
        const int size = set.GetSize();
        const int c = set.NumberSet();
        if (op == FaceOp::kCloned) {
            // Tests the count before the step, so one step can pass the cap: 1024 faces and a
            // clone of 255 give 1279.
            if (faces > kFaceCap) {
                break;
            }
            Check(store.FacesClonedAndAppended(set));
            // A set longer than the face count first extends the faces to its size. With 5 faces
            // and 8 bits, of which 1 and 6 are set, the result is 8 + 2 = 10.
            model.faceCount = std::max(faces, size) + c;
            model.ForPerFace([&](ModelLayer& layer) {
                layer.Grow(size);
                const size_t n = layer.faces.size();
                // Bounded by the set's size and not by the growing vector, so the copies are not
                // cloned again.
                for (int f = 0; f < size; ++f) {
                    if (set[f]) {
                        layer.faces.push_back(layer.faces[static_cast<size_t>(f)]);
                    }
                }
                return layer.faces.size() == n + static_cast<size_t>(c);
            });
        } else {
            Check(store.FacesDeleted(set));
            // Faces up to the set's size are taken to exist before any are removed: 5 faces and 8
            // bits with 1 and 6 set leave 8 - 2 = 6.
            model.faceCount = std::max(faces, size) - c;
            model.ForPerFace([&](ModelLayer& layer) {
                layer.Grow(size);
                std::vector<Record> kept;
                for (size_t f = 0; f < layer.faces.size(); ++f) {
                    if (!set[static_cast<int>(f)]) {
                        kept.push_back(layer.faces[f]);
                    }
                }
                layer.faces = kept;
                return true;
            });
        }
        break;
    }
    case FaceOp::kDeletedRange: {
        const int from = bytes.Next();
        const int num = bytes.Next();
        Check(store.FacesDeleted(static_cast<ULONG>(from), static_cast<ULONG>(num)));
        // A range running past the end is cut there, and one starting at or past the end changes
        // nothing. From 10 faces, from 7 with num 5 leaves 7, and with num 2 leaves 8.
        if (from < faces) {
            model.faceCount = from + num >= faces ? from : faces - num;
        }
        model.ForPerFace([&](ModelLayer& layer) {
            const int count = static_cast<int>(layer.faces.size());
            if (from < count && num > 0) {
                if (from + num >= count) {
                    layer.faces.resize(static_cast<size_t>(from));
                } else {
                    layer.faces.erase(layer.faces.begin() + from, layer.faces.begin() + from + num);
                }
            }
            return true;
        });
        break;
    }
    case FaceOp::kAllDeleted:
        store.AllFacesDeleted();
        model.faceCount = 0;
        // The layers stay per-face and keep their sets; only the records go.
        model.ForPerFace([](ModelLayer& layer) {
            layer.faces.clear();
            return true;
        });
        break;
    case FaceOp::kCopied: {
        const int from = bytes.Next();
        const int to = bytes.Next();
        const bool result = store.FaceCopied(static_cast<ULONG>(from), static_cast<ULONG>(to));
        // A per-face layer refuses if either face is out of range. With no per-face layer the
        // expected result is true, whatever the indices.
        const bool want = model.ForPerFace([&](ModelLayer& layer) {
            const int count = static_cast<int>(layer.faces.size());
            if (from >= count || to >= count) {
                return false;
            }
            layer.faces[static_cast<size_t>(to)] = layer.faces[static_cast<size_t>(from)];
            return true;
        });
        Check(result == want);
        break;
    }
    case FaceOp::kInterpolated: {
        const int n = 1 + bytes.Next() % 4;
        ULONG sources[4];
        float coefficients[4];
        for (int i = 0; i < n; ++i) {
            const int face = bytes.Next();
            sources[i] = face == 255 ? 0xFFFFFFFFu : static_cast<ULONG>(face);
            coefficients[i] = static_cast<float>(bytes.Next()) / 255.0f;
        }
        const int target = bytes.Next();
        const bool result = store.FaceInterpolated(static_cast<ULONG>(n), sources, coefficients,
                                                   static_cast<ULONG>(target));
        const bool want = model.ForPerFace([&](ModelLayer& layer) {
            const auto count = static_cast<ULONG>(layer.faces.size());
            if (static_cast<ULONG>(target) >= count) {
                return false;
            }
            long chosen = -1;
            float best = 0.0f;
            for (int i = 0; i < n; ++i) {
                // An entry without a face clears the choice even if its coefficient is lower, and
                // that coefficient becomes the one to beat. With face 3 at 0.8, none at 0.2 and
                // face 5 at 0.4, face 5 is chosen. On a tie the earlier entry stays, and sources
                // out of range are skipped.
                if (sources[i] == 0xFFFFFFFFu) {
                    chosen = -1;
                    best = coefficients[i];
                } else if (sources[i] < count && coefficients[i] > best) {
                    chosen = static_cast<long>(sources[i]);
                    best = coefficients[i];
                }
            }
            // With nothing chosen the target keeps its record, and the event still counts as
            // handled.
            if (chosen >= 0) {
                layer.faces[static_cast<size_t>(target)] = layer.faces[static_cast<size_t>(chosen)];
            }
            return true;
        });
        Check(result == want);
        break;
    }
    case FaceOp::kAppend: {
        const int otherFaces = bytes.Next() % 32;
        const int key = bytes.Next() % 8;
        const int mark = bytes.Next();
        const bool partial = (bytes.Next() & 1) != 0;
        const int face = bytes.Next();
        if (faces > kFaceCap) {
            break;
        }
        XRef<LFaceParamStore> other = LFaceParamStore::New();
        Check(other && other->FacesCreated(0, static_cast<ULONG>(otherFaces)));
        Model otherModel;
        otherModel.faceCount = otherFaces;
        Bytes none(nullptr, 0);
        Mesh mesh = MeshFor(otherFaces, 0, none);
        if (partial) {
            mesh.faceSel = BitArray(otherFaces);
            mesh.faceSel.Set(face);
            Check(other->GetLayer(key)->StoreForFaceSelection(Marked(mark, key), mesh));
            ModelStoreFaces(otherModel.Layer(key), mark, mesh.faceSel, otherFaces);
        } else {
            Check(other->GetLayer(key)->StoreForAll(Marked(mark, key)));
            otherModel.Layer(key).All(mark);
        }
        // Compared before the append, so that a fault in building the second store is not taken
        // for one in Append.
        Compare(*other, otherModel);
        Check(store.Append(*other));
        ModelAppend(model, otherModel);
        break;
    }
    case FaceOp::kOpCount:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        // The fallback at 256 sets writes a log line; the fuzzer wants no message boxes.
        SetDiagnosticsSwitches(DiagnosticsSwitches{.printffOff = true});
        return true;
    }();
    static_cast<void>(quiet);
    Bytes bytes(data, size);
    // Each input gets its own store and model, so a failure can be reproduced from that input
    // alone.
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    Check(static_cast<bool>(store));
    Model model;
    const int faces = bytes.Next() % 48;
    Check(store->FacesCreated(0, static_cast<ULONG>(faces)));
    model.faceCount = faces;
    // Ends for every input, because each step reads at least its op byte. Comparing after each one
    // stops at the first step where the two differ.
    while (bytes.More()) {
        Step(*store, model, bytes);
        Compare(*store, model);
    }
    return 0;
}
