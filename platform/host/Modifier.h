#pragma once

// Modifiers: the steps of a node's pipeline. Each evaluation hands every modifier of a node, from
// the bottom of its stack to the top, the object state the steps below it made (Node.h).

#include "platform/host/Object.h"

#pragma GCC visibility push(default)

/// What a modifier knows of its place on one node: the space it works in (null for the
/// object's own) and the box of its input (null: not known).
class ModContext {
public:
    Matrix3* tm = nullptr;
    Box3* box = nullptr;
};

class Modifier : public BaseObject {
public:
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }

    /// The time around t for which the modifier's result at t holds; the host re-evaluates a
    /// node at t whenever a modifier's validity at t does not contain t.
    virtual Interval LocalValidity(TimeValue t);
    /// The channels the modifier reads and those it changes.
    virtual ChannelMask ChannelsUsed() = 0;
    virtual ChannelMask ChannelsChanged() = 0;
    /// The class of object the modifier takes (defObjectClassID: any). The host passes over a
    /// modifier whose input the object is not a subclass of (it converts no objects).
    virtual Class_ID InputType() = 0;
    /// Changes the object of `os` (or replaces it by assigning `os->obj`).
    virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;

    virtual BOOL HasUVW() { return FALSE; }
    virtual void SetGenUVW(BOOL) {}
};

#pragma GCC visibility pop
