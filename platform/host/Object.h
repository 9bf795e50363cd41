#pragma once

// Objects of the scene and what the pipeline hands around: the object state, the channels of an
// object with their validity, object extensions, and geometric objects with their render mesh.

#include "platform/host/Mesh.h"
#include "platform/host/Reference.h"

#pragma GCC visibility push(default)

class INode;
class Modifier;
class ModContext;
class Object;
class View;
// Defined by the host's viewport layer.
class ViewExp;
class GraphicsWindow;
class Rect;

using ChannelMask = ULONG;

// Channels of an object, as masks (what a modifier uses and changes) and numbers (validity).
inline constexpr ChannelMask TOPO_CHANNEL = 0x0001;
inline constexpr ChannelMask GEOM_CHANNEL = 0x0002;
inline constexpr ChannelMask SELECT_CHANNEL = 0x0010;
inline constexpr ChannelMask SUBSEL_TYPE_CHANNEL = 0x0020;
inline constexpr ChannelMask EXTENSION_CHANNEL = 0x2000;

inline constexpr int TOPO_CHAN_NUM = 0;
inline constexpr int GEOM_CHAN_NUM = 1;
inline constexpr int SELECT_CHAN_NUM = 4;
inline constexpr int SUBSEL_TYPE_CHAN_NUM = 5;
inline constexpr int EXTENSION_CHAN_NUM = 10;
inline constexpr int NUM_OBJ_CHANS = 11;

/// The object of a node as the pipeline delivered it. The state holds its object (Reference.h):
/// the object lives at least as long as any state that has it, even after the node evaluated
/// again. A modifier that replaces the object assigns the new one to `obj`; the old one goes
/// when nothing else holds it.
class ObjectState {
public:
    /// The held object, used as an `Object*`.
    class Held {
    public:
        Held() = default;
        explicit Held(Object* object);
        Held& operator=(Object* object);
        operator Object*() const { return object; }
        Object* operator->() const { return object; }

    private:
        Object* object = nullptr;
        TargetHold hold;
    };

    ObjectState() = default;
    explicit ObjectState(Object* object) : obj(object) {}

    Held obj;
};

/// Base of objects and modifiers: what the host shows of them.
class BaseObject : public ReferenceTarget {
public:
    /// The name the host shows for the object in its modifier stack.
    virtual const char* GetObjectName() { return ""; }
};

/// An extension that rides on an object through the pipeline (a plug-in's per-object data).
/// The object owns its extensions; a clone of the object holds clones of them (Clone).
class XTCObject : public MaxHeapOperators {
public:
    virtual ~XTCObject() = default;

    virtual Class_ID ExtensionID() = 0;
    /// A copy of the extension; null when memory runs out.
    virtual XTCObject* Clone() = 0;
    /// The channels whose change the extension wants to hear of.
    virtual ChannelMask DependsOn() { return 0; }
    virtual ChannelMask ChannelsChanged() { return 0; }
    virtual ChannelMask ChannelsUsed() { return 0; }
    /// Viewport drawing (the host's viewport layer calls it).
    virtual int Display(TimeValue t, INode* node, ViewExp* viewport, int flags, Object* object);
    /// Called around each modifier that changes a channel the extension depends on.
    virtual void PreChanChangedNotify(TimeValue t, ModContext& mc, ObjectState* os, INode* node,
                                      Modifier* modifier, bool endOfPipeline);
    virtual void PostChanChangedNotify(TimeValue t, ModContext& mc, ObjectState* os, INode* node,
                                       Modifier* modifier, bool endOfPipeline);
    virtual BOOL SuspendObjectDisplay() { return FALSE; }
    virtual void DeleteThis() { delete this; }
    virtual void MaybeEnlargeViewportRect(GraphicsWindow* gw, Rect& rect);
    // Compound objects (branches): the host has none, and calls none of these.
    virtual bool RemoveXTCObjectOnMergeBranches(Object* from, Object* to);
    virtual bool MergeXTCObject(Object* from, Object* to, int priority, int branchId);
    virtual bool RemoveXTCObjectOnBranchDeleted(Object* compound, int branchId,
                                                bool branchWillBeReordered);
};

/// An object of the scene: its kind, its channels' validity and its extensions.
class Object : public BaseObject {
public:
    ~Object() override;

    /// Whether the object can appear in a render (false unless the class says otherwise).
    virtual BOOL IsRenderable() { return FALSE; }
    /// Whether the object is of the class `id` or of one derived from it.
    virtual BOOL IsSubClassOf(Class_ID id) { return id == ClassID(); }

    /// The validity of channel `channel` (a *_CHAN_NUM): FOREVER until narrowed; NEVER for a
    /// number that names no channel.
    virtual Interval ChannelValidity(TimeValue t, int channel);
    /// Narrows the validity of a channel to its intersection with `valid`.
    void UpdateValidity(int channel, Interval valid);

    int NumXTCObjects() const { return static_cast<int>(extensions.size()); }
    /// Extension i, or null.
    XTCObject* GetXTCObject(int i) const;
    /// Adds an extension and takes it over. Extensions are kept by priority, highest first, and
    /// in the order they came among equal priorities. FALSE (the caller keeps it) for null or
    /// when memory runs out.
    BOOL AddXTCObject(XTCObject* extension, int priority = 0, int branchId = -1);

    /// Also copies the channel validity and clones every extension onto the clone.
    void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) override;

private:
    struct Extension {
        XTCObject* extension;
        int priority;
        int branchId;
    };

    std::vector<Extension> extensions;
    Interval validity[NUM_OBJ_CHANS] = {FOREVER, FOREVER, FOREVER, FOREVER, FOREVER, FOREVER,
                                        FOREVER, FOREVER, FOREVER, FOREVER, FOREVER};
};

/// An object with geometry that renders as a mesh.
class GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    BOOL IsRenderable() override { return TRUE; }
    /// The mesh to render at t. `needDelete` tells whether the caller must delete it; otherwise
    /// it belongs to the object and lives as long as the object. Null when the object has none.
    virtual Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete);
};

#pragma GCC visibility pop
