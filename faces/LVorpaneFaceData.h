#pragma once

// The face-data channel that carries a per-face parameter store on a triangle mesh. The host
// keeps it in step with the mesh's faces: every face event reaches the store, and attaching a
// mesh appends the other mesh's channel.
//
// Invariants:
// - Each channel owns its own store: a clone holds a deep copy, so a change of a clone never
//   reaches the channel it came from. Dropping the channel drops its reference.
// - A channel always has a store (the factories give none when memory runs out).

#include "faces/LFaceParamStore.h"
#include "platform/host/FaceData.h"

#include <utility>

class LVorpaneXTCObject;

class LVorpaneFaceData final : public IFaceDataChannel {
public:
    /// The channel id.
    static constexpr Class_ID kChannelID{0x68e02dd8, 0x2ea81d02};

    /// A channel with an empty store; null when memory runs out.
    static LVorpaneFaceData* Create();
    /// A channel with a copy of `store`'s contents; null when memory runs out.
    static LVorpaneFaceData* Create(const LFaceParamStore& store);
    /// A channel with a copy of the extension object's store; null when memory runs out.
    static LVorpaneFaceData* Create(const LVorpaneXTCObject& extension);

    Class_ID DataChannelID() const override { return kChannelID; }
    /// The store's face count.
    ULONG Count() const override;
    void DeleteThis() override;

    BOOL FacesCreated(ULONG at, ULONG num) override;
    BOOL FacesClonedAndAppended(BitArray& set) override;
    BOOL FacesDeleted(ULONG from, ULONG num) override;
    BOOL FacesDeleted(BitArray& set) override;
    void AllFacesDeleted() override;
    BOOL FaceCopied(ULONG from, ULONG to) override;
    BOOL FaceInterpolated(ULONG numSources, ULONG* sourceFaces, float* coefficients,
                          ULONG target) override;

    IFaceDataChannel* CreateChannel() override;
    IFaceDataChannel* CloneChannel() override;
    /// FALSE for null or a channel of another id; else appends its store onto this one's.
    BOOL AppendChannel(const IFaceDataChannel* fromChannel) override;

    /// Stores `params` for the mesh's current selection on the layer of `params.layer`: by the
    /// selection level, vertices, faces or edges, else the whole object. False, with nothing
    /// stored, when the layer cannot be had (a key outside 0..7) or memory runs out.
    bool StoreParams(const LFaceLaserParams& params, const Mesh& mesh);

    const XRef<LFaceParamStore>& GetStore() const noexcept { return store; }

private:
    explicit LVorpaneFaceData(XRef<LFaceParamStore> made) : store(std::move(made)) {}
    ~LVorpaneFaceData() override = default;

    XRef<LFaceParamStore> store;
};

/// A new reference to the store of the mesh's channel of ours; null when the mesh has no
/// face-data manager or no such channel.
XRef<LFaceParamStore> GetMeshFaceParamStore(Mesh& mesh);
