#pragma once

// Nodes: the scene as a tree. Each node places its object (through keyed transforms), carries
// the modifiers of its pipeline, a material, visibility and switches, and evaluates its object
// into an object state.
//
// Ownership:
// - A node owns its children and deletes them with itself; a node that leaves its parent is
//   taken out of the parent's list. The root (a node without parent) belongs to the host.
// - Nothing here recurses over the tree (deleting a subtree, a transform through its parents),
//   so a tree may be as deep as memory allows.
// - The object, the material and the modifiers are the node's references (slot 0 the object,
//   slot 1 the material, slots 2, 3, ... the modifiers from the bottom of the stack up); they
//   are held (Reference.h), so several nodes may share them and the last one deletes them.
//
// The pipeline (EvalWorldState) runs on a deep clone of the object: the object's Clone with a
// fresh RemapDir (which clones its mesh with every face-data channel, and its extensions), then
// every modifier from the bottom up, with each extension that depends on a channel the modifier
// changes told before and after. The result is cached per node and time and given out again
// until the next host-side edit (NotifyHostEdit); a result that a modifier's LocalValidity at t
// does not cover is never cached. The host sends no reference messages.

#include "platform/host/Modifier.h"
#include "platform/host/Quat.h"

#pragma GCC visibility push(default)

class Mtl;

/// Marks the scene as changed: every node evaluates anew at its next EvalWorldState. A node
/// calls it whenever its object, material or modifiers change (SetObjectRef, SetMtl,
/// AddModifier, ReplaceReference); whoever changes an object, a mesh or a modifier's parameters
/// in place calls it too.
void NotifyHostEdit();

class INode : public ReferenceTarget {
public:
    INode() = default;
    ~INode() override;

    SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
    Class_ID ClassID() override { return nodeClassID; }

    // The tree.
    int NumberOfChildren() const { return static_cast<int>(children.size()); }
    /// Child i, or null.
    INode* GetChildNode(int i) const;
    INode* GetParentNode() const { return parent; }
    /// A node without parent is the root of its tree.
    BOOL IsRootNode() const { return parent == nullptr ? TRUE : FALSE; }
    /// Makes `child` the last child of this node, taking it from its former parent. FALSE for
    /// null, for this node itself or one of its ancestors, or when memory runs out.
    BOOL AttachChild(INode* child);

    // Name and switches.
    const char* GetName() const { return name.c_str(); }
    void SetName(const char* text) { name = text ? text : ""; }
    BOOL IsNodeHidden(BOOL checkLayer = FALSE) const;
    void Hide(BOOL on);
    BOOL Renderable() const { return renderable; }
    void SetRenderable(BOOL on);
    BOOL Selected() const { return selected; }
    void SetSelected(BOOL on) { selected = on; }
    BOOL CastShadows() const { return castShadows; }
    void SetCastShadows(BOOL on) { castShadows = on; }
    BOOL RcvShadows() const { return receiveShadows; }
    void SetRcvShadows(BOOL on) { receiveShadows = on; }
    /// The wire colour: red in bits 0-7, green 8-15, blue 16-23.
    DWORD GetWireColor() const { return wireColor; }
    void SetWireColor(DWORD colour) { wireColor = colour; }

    // Placement over time. Keys hold the transform relative to the parent; between two keys
    // each is taken apart (Quat.h) and the positions and scales are interpolated linearly, the
    // rotations along the shorter arc at an even speed, so what turns stays rigid. Between two
    // keys whose rotations were keyed as angles, a turn of more than 180 degrees about an axis
    // goes round as keyed (360 degrees: one full turn), through the rotations of the angles
    // between them. A transform that cannot be taken apart (a shear, one without volume) is
    // interpolated with its neighbours element by element, and so is one that mirrors with a
    // neighbour that does not (unless both were keyed as angles, whose scales keep the mirror on
    // its axes). Before the first and after the last key the nearest key holds, and without keys
    // the transform is the identity.
    /// Sets (or replaces) the key at t.
    BOOL SetTransformKey(TimeValue t, const Matrix3& tm);
    /// Sets (or replaces) the key at t whose rotation was keyed as `degrees` about x, then y,
    /// then z, `tm` being its transform (scale, that rotation, position). Angles that do not
    /// make `tm`'s rotation are not kept: the key is then one of `tm` alone.
    BOOL SetTransformKey(TimeValue t, const Matrix3& tm, const Point3& degrees);
    /// The node's transform in world space at t (its keys, then its parent's).
    Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr) const;
    /// The transform of the node's object into world space at t: the node's transform (the host
    /// has no object offsets and no space warps).
    Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) const;

    // Visibility over time: keys interpolated as the transform's; 1 without keys.
    BOOL SetVisibilityKey(TimeValue t, float visibility);
    float GetVisibility(TimeValue t, Interval* valid = nullptr) const;

    // The pipeline.
    Object* GetObjectRef() const { return object; }
    /// Puts an object at the bottom of the pipeline (null removes it).
    BOOL SetObjectRef(Object* base);
    Mtl* GetMtl() const { return material; }
    BOOL SetMtl(Mtl* mtl);
    int NumModifiers() const { return static_cast<int>(modifiers.size()); }
    /// Modifier i, counted from the bottom of the stack; null when there is none.
    Modifier* GetModifier(int i) const;
    /// Puts a modifier on top of the stack.
    BOOL AddModifier(Modifier* modifier);
    /// The node's object through its pipeline at t. Without an object, for an object that cannot
    /// be cloned, or for a hidden node when `evalHidden` is FALSE: a state without object.
    ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);

    int NumRefs() override { return 2 + NumModifiers(); }
    ReferenceTarget* GetReference(int i) override;
    void SetReference(int i, ReferenceTarget* target) override;

private:
    template <class V>
    struct Key {
        TimeValue t;
        V value;
    };
    /// A key of the transform: the transform and, when `apart`, its parts, which the transforms
    /// between keys are made of; `keyedDegrees` when its rotation was keyed as `degrees`.
    struct TransformKey {
        TimeValue t;
        Matrix3 value;
        AffineParts parts;
        bool apart = false;
        bool keyedDegrees = false;
        Point3 degrees;
    };

    ObjectState RunPipeline(TimeValue t, bool& cacheable);

    INode* parent = nullptr;
    std::vector<INode*> children;
    std::string name;
    bool hidden = false;
    BOOL renderable = TRUE;
    BOOL selected = FALSE;
    BOOL castShadows = TRUE;
    BOOL receiveShadows = TRUE;
    DWORD wireColor = 0x00B0B0B0;
    std::vector<TransformKey> transformKeys;
    std::vector<Key<float>> visibilityKeys;

    Object* object = nullptr;
    Mtl* material = nullptr;
    struct Slot {
        Modifier* modifier;
        ModContext context;
    };
    std::vector<Slot> modifiers;

    struct Cache {
        bool valid = false;
        TimeValue t = 0;
        uint64_t edit = 0;
        ObjectState state;
    };
    Cache cache;
};

#pragma GCC visibility pop
