#pragma once

// One layer of a per-face parameter store: a small table of distinct parameter sets and, when
// parts of the object differ, one seven-byte record per face naming the set of each of the
// face's three edges, the face itself and its three vertices.
//
//     sets     [0] [1] [2] ... (at most 256)     LFaceLaserParams, each with layer == key
//     faces    f0: e0 e1 e2 face v0 v1 v2        LFaceParamRef, one per face while per-face
//              f1: ...
//
// Edge k of a face joins its vertices k and k + 1 (edge 2 joins vertices 2 and 0).
//
// Invariants:
// - While `perFace` is off, `faces` is empty and set 0 applies to every face.
// - Every set's `layer` equals the layer's key. A layer holds at most 256 sets, so a set index
//   fits a byte: at that limit a new set takes an equal set's index, or set 0 (and a log line
//   says so).
// - Records added by any operation are zero (set 0), whatever the array held in those slots.
// - The record count follows the store's face count through the face events; a layer never
//   shrinks when faces are created. Readers treat a per-face layer whose record count differs
//   from the mesh's face count as a whole-object layer (GetRefs).
//
// Operations that grow an array return false when memory runs out and keep what they had done
// so far; the layer stays within its invariants.

#include "faces/LFaceLaserParams.h"
#include "platform/host/BitArray.h"
#include "platform/host/HostTypes.h"
#include "system/base/XArray.h"

#include <cstdint>
#include <type_traits>

class Mesh;

/// The parts of a face, as the bytes of its record.
enum LFaceParamPart : int32_t {
    kPartEdge0 = 0,
    kPartEdge1 = 1,
    kPartEdge2 = 2,
    kPartFace = 3,
    kPartVertex0 = 4,
    kPartVertex1 = 5,
    kPartVertex2 = 6,
    kFaceParamParts = 7,
};

/// The set indices of one face's parts, in the order of LFaceParamPart.
struct LFaceParamRef {
    uint8_t part[kFaceParamParts];
};

static_assert(sizeof(LFaceParamRef) == 7);
static_assert(std::is_trivially_default_constructible_v<LFaceParamRef> &&
              std::is_trivially_copyable_v<LFaceParamRef>);

/// Where the sets of another layer land in this one when index j of the other becomes an index
/// above 255 here: `wide[j]` (an equal set of this layer, or 0).
struct LFaceParamWide {
    uint8_t wide[256];
};

/// Each of the seven bytes of `source` becomes base + byte, or base when base + byte reaches
/// `limit` (an index the other layer did not have counts as its set 0); an index that lies above
/// 255 becomes `wide->wide[j]` for the byte j it came from (0 when `wide` is null).
void RebaseFaceParamRef(LFaceParamRef& destination, int32_t base, int32_t limit,
                        const LFaceParamRef& source, const LFaceParamWide* wide) noexcept;

class LFaceParamLayer {
public:
    /// The most sets a layer holds: an index is one byte.
    static constexpr int32_t kMaxSets = 256;

    int32_t GetKey() const noexcept { return key; }
    bool IsPerFace() const noexcept { return perFace; }
    int32_t GetSetCount() const noexcept { return sets.GetCount(); }
    /// Set i (0 <= i < GetSetCount()).
    const LFaceLaserParams& GetSet(int32_t i) const noexcept { return sets[i]; }
    int32_t GetRecordCount() const noexcept { return faces.GetCount(); }
    /// The per-face records (null without records).
    const LFaceParamRef* GetRecords() const noexcept { return faces.GetData(); }

    /// The records a reader uses for a mesh of `numFaces` faces: the layer's records when it is
    /// per-face and holds exactly that many, else null (the layer then applies whole, set 0).
    const LFaceParamRef* GetRefs(int32_t numFaces) const noexcept;

    /// The parameter set of part `part` (LFaceParamPart) of face `face`, the one lookup the
    /// readers use: set 0 when `refs` is null, else the set the part's byte in record `face`
    /// names. An index at or beyond the set count, a face outside the records or a part outside
    /// 0..6 reads as set 0. Null only when the layer has no sets. `refs` comes from GetRefs.
    const LFaceLaserParams* Lookup(const LFaceParamRef* refs, int32_t face,
                                   int32_t part) const noexcept;

    /// Stores the key and writes it into every set.
    void SetKey(int32_t newKey) noexcept;
    /// Resizes the set table (at most 256); sets added are fresh defaults with the layer's key.
    [[nodiscard]] bool SetSetCount(int32_t n);
    /// n sets, each with the defaults of `defaultSet` (whose layer is 0: for layer 0 only).
    [[nodiscard]] bool Init(int32_t n, int32_t defaultSet);
    /// Resizes the records (added ones zero); nothing when n equals the record count. Raises the
    /// reserve to twice the capacity when it is smaller, so repeated growth is geometric.
    [[nodiscard]] bool SetFaceCount(int32_t n);
    /// Per-face mode off, no records.
    void ClearFaces() noexcept;
    /// Per-face mode on with `faceCount` records and at least one set.
    [[nodiscard]] bool EnablePerFace(int32_t faceCount);

    /// The set for the whole object: no records, one set.
    [[nodiscard]] bool StoreForAll(const LFaceLaserParams& params);
    /// The set for the mesh's selected faces, edges (three bits per face) or vertices: none
    /// selected changes nothing (but gives a layer without sets its set 0); all selected is
    /// StoreForAll; otherwise the layer turns per-face with a record per face of the mesh, a new
    /// set takes the next index (after a fresh default set 0 in a layer without sets) and the
    /// selected parts' bytes take that index. Selection bits outside the mesh count as
    /// unselected.
    [[nodiscard]] bool StoreForFaceSelection(const LFaceLaserParams& params, const Mesh& mesh);
    [[nodiscard]] bool StoreForEdgeSelection(const LFaceLaserParams& params, const Mesh& mesh);
    [[nodiscard]] bool StoreForVertexSelection(const LFaceLaserParams& params, const Mesh& mesh);

    // The face events of the store (LFaceParamStore), applied to the records. Each returns
    // false at once when the layer is not per-face.

    /// num faces appended at `at`: the records grow to at + num when they are fewer.
    [[nodiscard]] bool FacesCreated(ULONG at, ULONG num);
    /// The flagged faces copied behind the last one: the records first grow to the set's size
    /// when they are fewer, then the flagged records are copied, in ascending order, behind
    /// them.
    [[nodiscard]] bool FacesClonedAndAppended(const BitArray& set);
    /// The flagged faces removed: the records first grow to the set's size when they are fewer
    /// (as for cloning), then the unflagged ones are kept in order.
    [[nodiscard]] bool FacesDeleted(const BitArray& set);
    /// num faces from `from` removed; nothing when `from` lies at or past the end or num is 0.
    [[nodiscard]] bool FacesDeleted(ULONG from, ULONG num);
    void AllFacesDeleted() noexcept;
    /// Record `from` copied to `to`; false when either lies outside the records.
    [[nodiscard]] bool FaceCopied(ULONG from, ULONG to) noexcept;
    /// The target takes the record of the source with the largest coefficient (a source of -1
    /// resets the choice to none with its coefficient; sources outside the records are
    /// skipped); with no source chosen it keeps its own. False unless the target lies inside
    /// the records, numSources > 0 and both arrays are given.
    [[nodiscard]] bool FaceInterpolated(ULONG numSources, const ULONG* sourceFaces,
                                        const float* coefficients, ULONG target) noexcept;

    /// Appends the `otherFaceCount` faces of `other` behind this layer's first `base` faces.
    /// Nothing changes when neither layer is per-face and their sets 0 are equal (a layer
    /// without sets counting as DefaultFaceLaserParams); otherwise this layer turns per-face
    /// with base + otherFaceCount records and the new faces name the other's sets, appended
    /// behind this layer's (within the 256-set limit). `other` may not be this layer.
    [[nodiscard]] bool Append(int32_t base, const LFaceParamLayer& other, int32_t otherFaceCount);

    /// Makes this layer a deep copy of `other`; false (this layer then empty) when memory runs
    /// out.
    [[nodiscard]] bool CopyFrom(const LFaceParamLayer& other);

private:
    /// Makes the layer per-face with a record per face of the mesh and returns the index of a
    /// new set holding `params` (see AddSet); false when memory runs out.
    bool BeginPartialStore(const LFaceLaserParams& params, int32_t numFaces, uint8_t& index);
    /// The index of `params` as a new set: appended while the layer holds fewer than 256 sets,
    /// else the index of an equal set, else 0 (with a log line). False when memory runs out.
    bool AddSet(const LFaceLaserParams& params, uint8_t& index);
    /// The index a set of another layer takes at the 256-set limit: an equal set's, else 0.
    uint8_t ShareSet(const LFaceLaserParams& params) const noexcept;

    int32_t key = -1;
    bool perFace = false;
    XArray<LFaceLaserParams> sets;
    XArray<LFaceParamRef> faces;
};
