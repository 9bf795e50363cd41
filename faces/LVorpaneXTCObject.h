#pragma once

// The object extension that carries a per-face parameter store on any object, meshes included:
// the object-level parameters of each layer, which survive what drops face data. Its store only
// ever holds whole-object layers (one set per layer).
//
// Invariants:
// - Each extension owns its own store: a clone holds a deep copy. Dropping the extension drops
//   its reference.
// - An extension always has a store (the factories give none when memory runs out).

#include "faces/LFaceParamStore.h"
#include "platform/host/Object.h"

#include <utility>

class LVorpaneXTCObject final : public XTCObject {
public:
    /// The extension id.
    static constexpr Class_ID kExtensionID{0x67fa59f9, 0x39b42a4c};

    /// An extension with an empty store; null when memory runs out.
    static LVorpaneXTCObject* Create();

    Class_ID ExtensionID() override { return kExtensionID; }
    /// A new extension with a copy of the store; null when memory runs out.
    XTCObject* Clone() override;
    ChannelMask DependsOn() override { return EXTENSION_CHANNEL; }
    ChannelMask ChannelsChanged() override { return 0; }
    ChannelMask ChannelsUsed() override { return EXTENSION_CHANNEL; }
    /// Draws nothing.
    int Display(TimeValue t, INode* node, ViewExp* viewport, int flags, Object* object) override;
    void PreChanChangedNotify(TimeValue t, ModContext& mc, ObjectState* os, INode* node,
                              Modifier* modifier, bool endOfPipeline) override;
    void PostChanChangedNotify(TimeValue t, ModContext& mc, ObjectState* os, INode* node,
                               Modifier* modifier, bool endOfPipeline) override;
    BOOL SuspendObjectDisplay() override { return FALSE; }
    void DeleteThis() override;
    void MaybeEnlargeViewportRect(GraphicsWindow* gw, Rect& rect) override;
    bool RemoveXTCObjectOnMergeBranches(Object* from, Object* to) override;
    /// Adds a copy of itself to `to` with that priority and branch. The object that holds this
    /// extension owns it, so the target gets its own copy rather than a second owner. False when
    /// `to` is null or memory runs out.
    bool MergeXTCObject(Object* from, Object* to, int priority, int branchId) override;
    bool RemoveXTCObjectOnBranchDeleted(Object* compound, int branchId,
                                        bool branchWillBeReordered) override;

    /// Stores `params` for the whole object on the layer of `params.layer`. False, with nothing
    /// stored, when the layer cannot be had (a key outside 0..7) or memory runs out.
    bool StoreParams(const LFaceLaserParams& params);

    const XRef<LFaceParamStore>& GetStore() const noexcept { return store; }

private:
    explicit LVorpaneXTCObject(XRef<LFaceParamStore> made) : store(std::move(made)) {}

    XRef<LFaceParamStore> store;
};

/// The first of the object's extensions whose id is ours, or null (also for a null object).
LVorpaneXTCObject* FindVorpaneXTCObject(Object* object);

/// A new reference to the store of the object's extension of ours; null when it has none.
XRef<LFaceParamStore> GetObjectFaceParamStore(Object* object);
