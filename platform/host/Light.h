#pragma once

// Light objects: the lights of the scene with their switches and exclusion lists, and the host's
// omni, spot and directional lights.

#include "platform/host/LightDesc.h"
#include "platform/host/Object.h"

#pragma GCC visibility push(default)

// Exclusion-list flags.
inline constexpr ULONG NT_INCLUDE = 0x1;           ///< the list names the lit nodes, not the unlit
inline constexpr ULONG NT_AFFECT_ILLUM = 0x2;      ///< the list governs illumination
inline constexpr ULONG NT_AFFECT_SHADOWCAST = 0x4; ///< the list governs shadow casting

/// The nodes a light leaves out (or, with NT_INCLUDE, the only nodes it takes), for
/// illumination, shadow casting or both. The list refers to nodes and does not own them. A new
/// list excludes nothing and governs both.
class ExclList {
public:
    int Count() const { return static_cast<int>(nodes.size()); }
    INode* operator[](int i) const { return nodes[static_cast<size_t>(i)]; }
    /// The index of the node in the list, or -1.
    int FindNode(INode* node) const;
    /// Adds a node (once); returns its index, or -1 when memory runs out.
    int AddNode(INode* node);
    void RemoveNode(int i);

    BOOL TestFlag(ULONG flag) const { return (flags & flag) != 0 ? TRUE : FALSE; }
    void SetFlag(ULONG flag, BOOL on = TRUE) { flags = on ? flags | flag : flags & ~flag; }

    /// Whether the list keeps the light of `flag` (NT_AFFECT_ILLUM or NT_AFFECT_SHADOWCAST)
    /// from `node`.
    bool Excludes(INode* node, ULONG flag) const;

private:
    std::vector<INode*> nodes;
    ULONG flags = NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST;
};

class LightObject : public Object {
public:
    SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
    /// Fills the light's state at t and narrows `valid` to the time it holds.
    virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* state) = 0;
    /// The light's on switch.
    virtual BOOL GetUseLight() = 0;
    /// The light's shadow switch.
    virtual BOOL GetShadow() = 0;
    virtual ExclList& GetExclList() = 0;
    /// A new descriptor of the light of `node` (the node of this light object); null when memory
    /// runs out. The caller deletes it.
    virtual ObjLightDesc* CreateLightDesc(INode* node, BOOL forceShadowBuffer = FALSE) = 0;
};

/// The host's light of one type (omni, spot or directional) with one state for all time. Its
/// descriptors light a point when the light is on, does not exclude the point's node
/// (ShadeContext::Node) from illumination, and faces the point:
/// - omni: from its position, everywhere;
/// - spot: from its position, inside its fall-off cone around its negative z axis (a pyramid
///   for a rectangular spot: half-widths tan(fallsize / 2) * sqrt(aspect) in x and
///   tan(fallsize / 2) / sqrt(aspect) in y, per unit of depth);
/// - directional: along its negative z axis, everywhere.
/// The colour is intens * color; dot_nl and the diffuse coefficient are normal . dir.
class StdLight : public LightObject {
public:
    /// A light of OMNI_LGT, SPOT_LGT or DIRECT_LGT (anything else makes an omni).
    explicit StdLight(int type);

    Class_ID ClassID() override;
    RefResult EvalLightState(TimeValue t, Interval& valid, LightState* state) override;
    BOOL GetUseLight() override { return settings.on; }
    BOOL GetShadow() override { return settings.shadow; }
    ExclList& GetExclList() override { return exclusions; }
    ObjLightDesc* CreateLightDesc(INode* node, BOOL forceShadowBuffer = FALSE) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    /// The light's state; its `type` also decides the class id.
    LightState settings;
    ExclList exclusions;
};

#pragma GCC visibility pop
