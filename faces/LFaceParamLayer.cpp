/*
 * Keeps one layer's line parameter sets and, while perFace is on, a record per face naming by
 * index the set that its face, edge and vertex parts use. The selection stores add a set and write
 * its index into the parts the selection reaches. The topology calls keep the records in step with
 * the mesh, and Append joins another layer behind this one. Set 0 is the fallback: zeroed records
 * name it, and with perFace off it holds for the whole object.
 */
#include "faces/LFaceParamLayer.h"

#include "platform/host/Mesh.h"
#include "system/tasks/Diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr ULONG kNoFace = 0xFFFFFFFFu;

/// The bits of `bits` set below `limit`.
int32_t CountBelow(const BitArray& bits, int32_t limit) {
    // Bits at or above the limit are taken off the total, so that surplus bits can't make a
    // partial selection look complete: bits 1, 4 and 9 with limit 5 give 3 - 1 = 2.
    int32_t count = bits.NumberSet();
    for (int32_t i = std::max(limit, 0); i < bits.GetSize(); ++i) {
        count -= bits[i];
    }
    return count;
}

void Fill(LFaceParamRef& record, uint8_t index) {
    std::memset(record.part, index, sizeof(record.part));
}

} // namespace

void RebaseFaceParamRef(LFaceParamRef& destination, int32_t base, int32_t limit,
                        const LFaceParamRef& source, const LFaceParamWide* wide) noexcept {
    for (int32_t k = 0; k < kFaceParamParts; ++k) {
        int32_t j = source.part[k];
        // An index past the source's sets becomes its set 0, which sits at base: with base 2 and
        // limit 5, part 1 becomes 3, while part 4 would reach 6 and becomes 2.
        if (base + j >= limit) {
            j = 0;
        }
        const int32_t index = base + j;
        // An index from kMaxSets up has no set of its own here; the wide table, read by the
        // source's own index, names the set that stands in, and without a table set 0 does.
        destination.part[k] = index < LFaceParamLayer::kMaxSets ? static_cast<uint8_t>(index)
                              : wide != nullptr                 ? wide->wide[j]
                                                                : 0;
    }
}

// A record count that doesn't match the mesh gives null, which Lookup answers with set 0 instead
// of records that may belong to other faces.
const LFaceParamRef* LFaceParamLayer::GetRefs(int32_t numFaces) const noexcept {
    return perFace && faces.GetCount() == numFaces ? faces.GetData() : nullptr;
}

const LFaceLaserParams* LFaceParamLayer::Lookup(const LFaceParamRef* refs, int32_t face,
                                                int32_t part) const noexcept {
    const int32_t count = sets.GetCount();
    if (count == 0) {
        return nullptr;
    }
    int32_t index = 0;
    if (refs != nullptr && face >= 0 && face < faces.GetCount() && part >= 0 &&
        part < kFaceParamParts) {
        index = refs[face].part[part];
    }
    return &sets[index < count ? index : 0];
}

void LFaceParamLayer::SetKey(int32_t newKey) noexcept {
    key = newKey;
    for (LFaceLaserParams& set : sets) {
        set.layer = newKey;
    }
}

bool LFaceParamLayer::SetSetCount(int32_t n) {
    n = std::clamp(n, 0, kMaxSets);
    const int32_t old = sets.GetCount();
    if (!sets.SetSize(n)) {
        return false;
    }
    for (int32_t i = old; i < n; ++i) {
        sets[i] = LFaceLaserParams();
        sets[i].layer = key;
    }
    return true;
}

bool LFaceParamLayer::Init(int32_t n, int32_t defaultSet) {
    n = std::clamp(n, 0, kMaxSets);
    if (!sets.SetSize(n)) {
        return false;
    }
    for (LFaceLaserParams& set : sets) {
        // SetDefaults leaves the custom colour, palette entry and vertex-colour switch alone, so a
        // reused set is constructed anew first.
        set = LFaceLaserParams();
        set.SetDefaults(defaultSet);
    }
    return true;
}

bool LFaceParamLayer::SetFaceCount(int32_t n) {
    n = std::max(n, 0);
    const int32_t old = faces.GetCount();
    if (n == old) {
        return true;
    }
    if (!faces.SetSize(n)) {
        return false;
    }
    if (n > old) {
        std::memset(static_cast<void*>(faces.GetData() + old), 0,
                    sizeof(LFaceParamRef) * static_cast<size_t>(n - old));
    }
    const int32_t capacity = faces.GetCapacity();
    if (faces.GetReserve() < capacity && capacity <= INT32_MAX / 2) {
        // Keeps the block (its spare room is within the new reserve); the next growth is
        // geometric.
        static_cast<void>(faces.SetReserve(2 * capacity));
    }
    return true;
}

void LFaceParamLayer::ClearFaces() noexcept {
    perFace = false;
    static_cast<void>(faces.SetSize(0));
}

bool LFaceParamLayer::EnablePerFace(int32_t faceCount) {
    perFace = true;
    if (!SetFaceCount(faceCount)) {
        return false;
    }
    return sets.GetCount() > 0 || SetSetCount(1);
}

bool LFaceParamLayer::StoreForAll(const LFaceLaserParams& params) {
    ClearFaces();
    if (!SetSetCount(1)) {
        return false;
    }
    sets[0] = params;
    sets[0].layer = key;
    return true;
}

uint8_t LFaceParamLayer::ShareSet(const LFaceLaserParams& params) const noexcept {
    const int32_t count = std::min(sets.GetCount(), kMaxSets);
    for (int32_t i = 0; i < count; ++i) {
        if (sets[i] == params) {
            return static_cast<uint8_t>(i);
        }
    }
    printff("Per-face parameters: layer %d holds %d sets already; a new one falls back to set 0\n",
            key + 1, kMaxSets);
    return 0;
}

// Doesn't look for an equal set while there is room. A full layer still succeeds, with a shared
// index; false means the array could not grow.
bool LFaceParamLayer::AddSet(const LFaceLaserParams& params, uint8_t& index) {
    const int32_t count = sets.GetCount();
    if (count >= kMaxSets) {
        index = ShareSet(params);
        return true;
    }
    if (!sets.SetSize(count + 1)) {
        return false;
    }
    sets[count] = params;
    sets[count].layer = key;
    index = static_cast<uint8_t>(count);
    return true;
}

// Set 0 has to exist before AddSet runs: otherwise params would become set 0 and the zeroed
// records of unselected faces would name them. Existing records keep their indexes, so successive
// stores add up.
bool LFaceParamLayer::BeginPartialStore(const LFaceLaserParams& params, int32_t numFaces,
                                        uint8_t& index) {
    perFace = true;
    // A layer without sets first gets set 0, the fresh default for every face no selection
    // reaches.
    return SetFaceCount(numFaces) && (sets.GetCount() > 0 || SetSetCount(1)) &&
           AddSet(params, index);
}

bool LFaceParamLayer::StoreForFaceSelection(const LFaceLaserParams& params, const Mesh& mesh) {
    const int32_t numFaces = mesh.getNumFaces();
    const BitArray& selection = mesh.faceSel;
    int32_t remaining = CountBelow(selection, numFaces);
    // An empty selection changes no face but still leaves the layer with a set, so that Lookup has
    // an answer.
    if (remaining == 0) {
        return sets.GetCount() > 0 || SetSetCount(1);
    }
    // A complete selection needs no records: one set replaces the earlier ones and their records.
    if (remaining >= numFaces) {
        return StoreForAll(params);
    }
    uint8_t index = 0;
    if (!BeginPartialStore(params, numFaces, index)) {
        return false;
    }
    const int32_t end = std::min(numFaces, selection.GetSize());
    for (int32_t f = 0; f < end && remaining > 0; ++f) {
        if (selection[f]) {
            Fill(faces[f], index);
            --remaining;
        }
    }
    return true;
}

bool LFaceParamLayer::StoreForEdgeSelection(const LFaceLaserParams& params, const Mesh& mesh) {
    const int32_t numFaces = mesh.getNumFaces();
    const int32_t limit = numFaces <= INT32_MAX / 3 ? numFaces * 3 : INT32_MAX;
    const BitArray& selection = mesh.edgeSel;
    int32_t remaining = CountBelow(selection, limit);
    if (remaining == 0) {
        return sets.GetCount() > 0 || SetSetCount(1);
    }
    if (remaining >= limit) {
        return StoreForAll(params);
    }
    uint8_t index = 0;
    if (!BeginPartialStore(params, numFaces, index)) {
        return false;
    }
    const int64_t end = std::min(limit, selection.GetSize());
    for (int32_t f = 0; remaining > 0 && 3 * int64_t{f} + 2 < end; ++f) {
        const int32_t bit = 3 * f;
        const bool e0 = selection[bit] != 0;
        const bool e1 = selection[bit + 1] != 0;
        const bool e2 = selection[bit + 2] != 0;
        uint8_t* part = faces[f].part;
        // Edge 0 joins vertices 0 and 1, edge 1 joins 1 and 2, edge 2 joins 2 and 0; a selected
        // edge takes both ends along. Bits 3 and 4 thus give face 1 the new index on edges 0 and 1
        // and all three vertices, while edge 2 and the face part keep theirs.
        if (e0) {
            part[kPartEdge0] = part[kPartVertex0] = part[kPartVertex1] = index;
            if (e1 && e2) {
                part[kPartFace] = index;
            }
            --remaining;
        }
        if (e1) {
            part[kPartEdge1] = part[kPartVertex1] = part[kPartVertex2] = index;
            --remaining;
        }
        if (e2) {
            part[kPartEdge2] = part[kPartVertex2] = part[kPartVertex0] = index;
            --remaining;
        }
    }
    return true;
}

bool LFaceParamLayer::StoreForVertexSelection(const LFaceLaserParams& params, const Mesh& mesh) {
    const int32_t numFaces = mesh.getNumFaces();
    const BitArray& selection = mesh.vertSel;
    const int32_t limit = mesh.getNumVerts();
    // Not counted down in the loop below: one vertex may belong to many faces, so every face has
    // to be looked at.
    const int32_t selected = CountBelow(selection, limit);
    if (selected == 0) {
        return sets.GetCount() > 0 || SetSetCount(1);
    }
    if (selected >= limit) {
        return StoreForAll(params);
    }
    uint8_t index = 0;
    if (!BeginPartialStore(params, numFaces, index)) {
        return false;
    }
    // A vertex index outside the selection reads as unselected (BitArray).
    const auto chosen = [&selection, limit](DWORD v) {
        return v < static_cast<DWORD>(limit) && selection[static_cast<int>(v)] != 0;
    };
    for (int32_t f = 0; f < numFaces; ++f) {
        const Face& face = mesh.getFace(f);
        const bool s0 = chosen(face.v[0]);
        const bool s1 = chosen(face.v[1]);
        const bool s2 = chosen(face.v[2]);
        uint8_t* part = faces[f].part;
        if (s0) {
            part[kPartVertex0] = index;
        }
        if (s1) {
            part[kPartVertex1] = index;
        }
        if (s2) {
            part[kPartVertex2] = index;
        }
        // The reverse of the edge store: an edge follows when both its ends are chosen, the face
        // when all three corners are. Vertices 0 and 1 alone give edge 0 and leave the other edges
        // and the face part as they were.
        if (s0 && s1) {
            part[kPartEdge0] = index;
        }
        if (s1 && s2) {
            part[kPartEdge1] = index;
        }
        if (s2 && s0) {
            part[kPartEdge2] = index;
        }
        if (s0 && s1 && s2) {
            part[kPartFace] = index;
        }
    }
    return true;
}

bool LFaceParamLayer::FacesCreated(ULONG at, ULONG num) {
    if (!perFace) {
        return false;
    }
    const uint64_t end = uint64_t{at} + num;
    if (end > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    // Faces are appended at the end: the records never shrink here.
    return SetFaceCount(std::max(faces.GetCount(), static_cast<int32_t>(end)));
}

bool LFaceParamLayer::FacesClonedAndAppended(const BitArray& set) {
    if (!perFace) {
        return false;
    }
    if (!SetFaceCount(std::max(faces.GetCount(), set.GetSize()))) {
        return false;
    }
    const int32_t n = faces.GetCount();
    const int32_t c = set.NumberSet();
    if (c == 0) {
        return true;
    }
    if (c > INT32_MAX - n || !SetFaceCount(n + c)) {
        return false;
    }
    int32_t to = n;
    // Clones follow in ascending face order: with 10 records and faces 2 and 5 in the set, records
    // 10 and 11 copy them.
    for (int32_t f = 0; f < set.GetSize() && to < n + c; ++f) {
        if (set[f]) {
            faces[to++] = faces[f];
        }
    }
    return true;
}

bool LFaceParamLayer::FacesDeleted(const BitArray& set) {
    if (!perFace) {
        return false;
    }
    if (!SetFaceCount(std::max(faces.GetCount(), set.GetSize()))) {
        return false;
    }
    const int32_t count = faces.GetCount();
    int32_t kept = 0;
    // Compacts in place: kept never passes f, so no record is overwritten before it is read.
    // Deleting 1 and 3 of five faces moves records 2 and 4 to places 1 and 2.
    for (int32_t f = 0; f < count; ++f) {
        if (!set[f]) {
            faces[kept++] = faces[f];
        }
    }
    return SetFaceCount(kept);
}

bool LFaceParamLayer::FacesDeleted(ULONG from, ULONG num) {
    if (!perFace) {
        return false;
    }
    const uint64_t count = static_cast<uint64_t>(faces.GetCount());
    if (from >= count || num == 0) {
        return true;
    }
    // A range that reaches the end is a plain truncation: from 8 with num 5, of 10 records, leaves
    // 8.
    if (uint64_t{from} + num >= count) {
        return SetFaceCount(static_cast<int32_t>(from));
    }
    return faces.Remove(faces.ItorAt(static_cast<int32_t>(from)), static_cast<int32_t>(num));
}

// Keeps perFace and the sets, unlike ClearFaces, so faces created afterwards get records again.
void LFaceParamLayer::AllFacesDeleted() noexcept {
    static_cast<void>(faces.SetSize(0));
}

bool LFaceParamLayer::FaceCopied(ULONG from, ULONG to) noexcept {
    const auto count = static_cast<ULONG>(faces.GetCount());
    if (!perFace || from >= count || to >= count) {
        return false;
    }
    faces[static_cast<int32_t>(to)] = faces[static_cast<int32_t>(from)];
    return true;
}

bool LFaceParamLayer::FaceInterpolated(ULONG numSources, const ULONG* sourceFaces,
                                       const float* coefficients, ULONG target) noexcept {
    const auto count = static_cast<ULONG>(faces.GetCount());
    if (!perFace || target >= count || numSources == 0 || sourceFaces == nullptr ||
        coefficients == nullptr) {
        return false;
    }
    ULONG chosen = kNoFace;
    float best = 0.0f;
    // Set indexes can't be blended, so the target takes one source's whole record, chosen by
    // coefficient. The strict comparison lets the first of equals win: 0.5 for face 3, then 0.5
    // for face 7, picks 3.
    for (ULONG i = 0; i < numSources; ++i) {
        const ULONG face = sourceFaces[i];
        if (face == kNoFace) {
            chosen = kNoFace;
            best = coefficients[i];
        } else if (face < count && coefficients[i] > best) {
            chosen = face;
            best = coefficients[i];
        }
    }
    if (chosen != kNoFace) {
        faces[static_cast<int32_t>(target)] = faces[static_cast<int32_t>(chosen)];
    }
    return true;
}

bool LFaceParamLayer::Append(int32_t base, const LFaceParamLayer& other, int32_t otherFaceCount) {
    // A layer without sets counts as the defaults. Both references are used before EnablePerFace,
    // which may move the sets.
    const LFaceLaserParams& ours = sets.IsEmpty() ? DefaultFaceLaserParams : sets[0];
    const LFaceLaserParams& theirs = other.sets.IsEmpty() ? DefaultFaceLaserParams : other.sets[0];
    if (!perFace && !other.perFace && ours == theirs) {
        return true;
    }
    // Faces before base that had no record get zeroed ones, so our set 0 goes on covering them.
    if (otherFaceCount > INT32_MAX - base || !EnablePerFace(base + otherFaceCount)) {
        return false;
    }
    const int32_t s = sets.GetCount();
    const int32_t m = other.sets.GetCount();
    if (other.perFace && m > 0) {
        // The other's sets go behind ours while they fit a byte; the rest share an equal set.
        const int32_t fit = std::min(m, kMaxSets - std::min(s, kMaxSets));
        if (!sets.SetSize(s + fit)) {
            return false;
        }
        LFaceParamWide wide{};
        // When fit falls short of m, our sets end at kMaxSets, so the sets that go to the wide
        // table are just those whose rebased index RebaseFaceParamRef finds too large.
        for (int32_t j = 0; j < m; ++j) {
            if (j < fit) {
                sets[s + j] = other.sets[j];
                sets[s + j].layer = key;
            } else {
                wide.wide[j] = ShareSet(other.sets[j]);
            }
        }
        const LFaceParamRef zero{};
        for (int32_t k = 0; k < otherFaceCount; ++k) {
            // A face the other layer has no record for names its set 0.
            const LFaceParamRef& record = k < other.faces.GetCount() ? other.faces[k] : zero;
            RebaseFaceParamRef(faces[base + k], s, s + m, record, &wide);
        }
        return true;
    }
    // The other layer is uniform, or has no sets: one set covers all its faces, either its set 0
    // or the defaults.
    uint8_t index = 0;
    if (!AddSet(m > 0 ? other.sets[0] : LFaceLaserParams(), index)) {
        return false;
    }
    for (int32_t k = 0; k < otherFaceCount; ++k) {
        Fill(faces[base + k], index);
    }
    return true;
}

bool LFaceParamLayer::CopyFrom(const LFaceParamLayer& other) {
    key = other.key;
    perFace = other.perFace;
    sets = other.sets;
    faces = other.faces;
    // Equal counts are the test that both arrays were copied; a failed copy leaves an empty,
    // uniform layer.
    if (sets.GetCount() != other.sets.GetCount() || faces.GetCount() != other.faces.GetCount()) {
        ClearFaces();
        static_cast<void>(sets.SetSize(0));
        return false;
    }
    return true;
}
