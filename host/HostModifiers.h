#pragma once

// The host's own steps of a node's pipeline, which scene descriptions put on a node's stack
// beside the plug-in's modifiers: selecting, deleting and cloning faces and attaching another
// node's mesh. Each works on a mesh object (TriObject) and passes any other object over.
//
// A face, vertex or edge list is a BitArray (bits beyond the mesh are ignored). Delete and
// clone take their list, or, without one, the face selection the steps below made.

#include "platform/host/BitArray.h"
#include "platform/host/Modifier.h"

namespace host {

/// The class ids of the host's steps: 0x56501001 to 0x56501004.
inline constexpr Class_ID kSelectStepId(0x56501001, 0);
inline constexpr Class_ID kDeleteFacesStepId(0x56501002, 0);
inline constexpr Class_ID kCloneFacesStepId(0x56501003, 0);
inline constexpr Class_ID kAttachStepId(0x56501004, 0);

/// Selects faces, vertices or edges (edge 3f + k is edge k of face f) and sets the mesh's
/// selection level to match.
class SelectModifier : public Modifier {
public:
    /// `level` is MESH_FACE, MESH_VERTEX or MESH_EDGE.
    SelectModifier(DWORD level, BitArray selection);

    Class_ID ClassID() override { return kSelectStepId; }
    const char* GetObjectName() override { return "Select"; }
    ChannelMask ChannelsUsed() override { return SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL; }
    ChannelMask ChannelsChanged() override { return SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL; }
    Class_ID InputType() override;
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

private:
    DWORD level;
    BitArray selection;
};

/// Deletes faces: those of its list, or the selected ones.
class DeleteFacesModifier : public Modifier {
public:
    /// An empty list (size 0) takes the selection.
    explicit DeleteFacesModifier(BitArray faces);

    Class_ID ClassID() override { return kDeleteFacesStepId; }
    const char* GetObjectName() override { return "Delete Faces"; }
    ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL; }
    ChannelMask ChannelsChanged() override { return TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL; }
    Class_ID InputType() override;
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

private:
    BitArray faces;
};

/// Appends copies of faces: those of its list, or the selected ones.
class CloneFacesModifier : public Modifier {
public:
    explicit CloneFacesModifier(BitArray faces);

    Class_ID ClassID() override { return kCloneFacesStepId; }
    const char* GetObjectName() override { return "Clone Faces"; }
    ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL; }
    ChannelMask ChannelsChanged() override { return TOPO_CHANNEL | GEOM_CHANNEL | SELECT_CHANNEL; }
    Class_ID InputType() override;
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

private:
    BitArray faces;
};

/// Appends the mesh of another node, as that node's pipeline makes it at the time, moved into
/// this node's space. A node whose object is not a mesh adds nothing; so does an attach that
/// would evaluate itself again (a cycle of attaches).
class AttachModifier : public Modifier {
public:
    /// `other` must outlive the modifier (both belong to one scene).
    explicit AttachModifier(INode* other) : other(other) {}

    Class_ID ClassID() override { return kAttachStepId; }
    const char* GetObjectName() override { return "Attach"; }
    ChannelMask ChannelsUsed() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
    ChannelMask ChannelsChanged() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
    Class_ID InputType() override;
    void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;

private:
    INode* other;
    bool busy = false;
};

/// Whether `modifier` is one of the host's own steps above (not a plug-in's modifier).
bool IsHostStep(Modifier* modifier);

} // namespace host
