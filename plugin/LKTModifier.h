#pragma once

// The object-space modifier with which the artist gives an object, or the selected faces, edges
// or vertices of a mesh, their own laser line parameters. Each evaluation turns its parameter
// block into one LFaceLaserParams record and stores it, for the current sub-object selection,
// in the mesh's face-data channel and, for the whole object, in the object's extension object;
// the renderer reads those carriers later.
//
// Invariants:
// - The modifier's one reference (slot 0) is its parameter block; it holds nothing else.
// - While the host shows its rollouts (the animatable flag A_MOD_BEING_EDITED) or without a
//   block it reports itself valid NEVER, so the stack evaluates afresh on every change.
// - Evaluation reports no errors: an object without a mesh or face-data manager still gets the
//   extension object, and a carrier that cannot be allocated is left out.

#include "faces/LFaceLaserParams.h"
#include "platform/host/ClassDesc.h"
#include "platform/host/Modifier.h"

/// The modifier's class id.
inline constexpr Class_ID kModifierClassID(0x76980de7, 0x3eeb2a1f);

/// The modifier's interface: the SDK's defaults, an object-space modifier.
class LKTModifierInterface : public Modifier {
public:
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
};

class LKTModifier final : public LKTModifierInterface {
public:
    /// A modifier with a block of the defaults, made by `desc`'s descriptions (no block when
    /// `desc` is null or memory runs out).
    explicit LKTModifier(ClassDesc2* desc);
    ~LKTModifier() override;

    void DeleteThis() override { delete this; }
    /// String 1041, "vorPane Parameters".
    void GetClassName(MSTR& name) override;
    Class_ID ClassID() override { return kModifierClassID; }
    /// Opens and closes the block's rollouts through the class descriptor.
    void BeginEditParams(Interface* ip, ULONG flags, Animatable* previous) override;
    void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override;

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override;
    /// String 1044, "vorPane Parameters".
    MSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override;
    /// The block when its id is `id`, else null.
    IParamBlock2* GetParamBlockByID(short id) override;
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override;
    /// Stores a parameter block (or null) in slot 0; refuses anything else.
    void SetReference(int i, ReferenceTarget* target) override;

    /// A new modifier holding a clone of this one's block; null when memory runs out.
    ReferenceTarget* Clone(RemapDir& remap) override;
    /// String 1042, "vorPane Parameters".
    const char* GetObjectName() override;
    BOOL HasUVW() override { return TRUE; }
    void SetGenUVW(BOOL) override {}

    /// NEVER while being edited or without a block; else the validity of the parameters at t.
    Interval LocalValidity(TimeValue t) override;
    /// Topology, geometry, selection, sub-object selection type and extension.
    ChannelMask ChannelsUsed() override;
    /// Topology, geometry and extension.
    ChannelMask ChannelsChanged() override;
    /// Any object.
    Class_ID InputType() override { return defObjectClassID; }
    /// Stores the parameters at t in the object's carriers (see the invariants).
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

    /// Fills `params` from the block at t. `valid` starts as FOREVER and every parameter read
    /// narrows it. Values outside their ranges are clamped; without a block `params` keeps what
    /// it held.
    void EvalParams(TimeValue t, LFaceLaserParams& params, Interval& valid);

private:
    IParamBlock2* block = nullptr;
};
