/*
 * Passes the host's face events on to the parameter store that a mesh channel holds, turning the
 * store's bool results into BOOL. The factories make the store first and then the channel around
 * it, and cloning takes the same path, so a new channel starts with its own copy. StoreParams
 * writes parameters for the mesh's current selection, and GetMeshFaceParamStore finds the store
 * again through the channel id.
 */
#include "faces/LVorpaneFaceData.h"

#include "faces/LVorpaneXTCObject.h"
#include "platform/host/Mesh.h"

#include <new>

namespace {

/// A new store with a copy of `source`'s contents (an empty one for null); null when memory
/// runs out.
XRef<LFaceParamStore> CopyOf(const LFaceParamStore* source) {
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    // A failed copy leaves an empty store, not a null one; the reset lets callers see the failure.
    if (store && source != nullptr && !store->CopyFrom(*source)) {
        store.Reset();
    }
    return store;
}

} // namespace

LVorpaneFaceData* LVorpaneFaceData::Create() {
    XRef<LFaceParamStore> store = CopyOf(nullptr);
    // With std::nothrow a failed allocation of the channel comes back as null, the same result as
    // a failed store.
    return store ? new (std::nothrow) LVorpaneFaceData(std::move(store)) : nullptr;
}

LVorpaneFaceData* LVorpaneFaceData::Create(const LFaceParamStore& source) {
    XRef<LFaceParamStore> store = CopyOf(&source);
    return store ? new (std::nothrow) LVorpaneFaceData(std::move(store)) : nullptr;
}

LVorpaneFaceData* LVorpaneFaceData::Create(const LVorpaneXTCObject& extension) {
    return Create(*extension.GetStore());
}

ULONG LVorpaneFaceData::Count() const {
    return static_cast<ULONG>(store->GetFaceCount());
}

void LVorpaneFaceData::DeleteThis() {
    // The destructor is private, so a channel has to live on the heap and end here; the caller
    // must not touch it afterwards.
    delete this;
}

BOOL LVorpaneFaceData::FacesCreated(ULONG at, ULONG num) {
    return store->FacesCreated(at, num) ? TRUE : FALSE;
}

BOOL LVorpaneFaceData::FacesClonedAndAppended(BitArray& set) {
    return store->FacesClonedAndAppended(set) ? TRUE : FALSE;
}

BOOL LVorpaneFaceData::FacesDeleted(ULONG from, ULONG num) {
    return store->FacesDeleted(from, num) ? TRUE : FALSE;
}

BOOL LVorpaneFaceData::FacesDeleted(BitArray& set) {
    return store->FacesDeleted(set) ? TRUE : FALSE;
}

void LVorpaneFaceData::AllFacesDeleted() {
    store->AllFacesDeleted();
}

BOOL LVorpaneFaceData::FaceCopied(ULONG from, ULONG to) {
    return store->FaceCopied(from, to) ? TRUE : FALSE;
}

BOOL LVorpaneFaceData::FaceInterpolated(ULONG numSources, ULONG* sourceFaces, float* coefficients,
                                        ULONG target) {
    return store->FaceInterpolated(numSources, sourceFaces, coefficients, target) ? TRUE : FALSE;
}

IFaceDataChannel* LVorpaneFaceData::CreateChannel() {
    return Create();
}

IFaceDataChannel* LVorpaneFaceData::CloneChannel() {
    return Create(*store);
}

BOOL LVorpaneFaceData::AppendChannel(const IFaceDataChannel* fromChannel) {
    if (fromChannel == nullptr || !(fromChannel->DataChannelID() == kChannelID)) {
        return FALSE;
    }
    // An equal id does not prove the C++ type, so the cast decides before the other's store is
    // read.
    const auto* other = dynamic_cast<const LVorpaneFaceData*>(fromChannel);
    if (other == nullptr) {
        return FALSE;
    }
    return store->Append(*other->store) ? TRUE : FALSE;
}

bool LVorpaneFaceData::StoreParams(const LFaceLaserParams& params, const Mesh& mesh) {
    // GetLayer makes missing layers up to the key, so the store can gain layers even when nothing
    // turns out to be selected.
    LFaceParamLayer* layer = store->GetLayer(params.layer);
    if (layer == nullptr) {
        return false;
    }
    switch (mesh.selLevel) {
    case MESH_VERTEX:
        return layer->StoreForVertexSelection(params, mesh);
    case MESH_FACE:
        return layer->StoreForFaceSelection(params, mesh);
    case MESH_EDGE:
        return layer->StoreForEdgeSelection(params, mesh);
    }
    return layer->StoreForAll(params);
}

XRef<LFaceParamStore> GetMeshFaceParamStore(Mesh& mesh) {
    auto* manager = dynamic_cast<IFaceDataMgr*>(mesh.GetInterface(FACEDATAMGR_INTERFACE));
    if (manager == nullptr) {
        return XRef<LFaceParamStore>();
    }
    // A dynamic_cast of null gives null, so a missing channel and one of another type both end in
    // the null reference below.
    const auto* channel = dynamic_cast<const LVorpaneFaceData*>(
        manager->GetFaceDataChan(LVorpaneFaceData::kChannelID));
    return channel != nullptr ? channel->GetStore() : XRef<LFaceParamStore>();
}
