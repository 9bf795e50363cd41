/*
 * Changes a node's mesh in place as its pipeline is evaluated: selects, deletes or clones faces,
 * or appends another node's mesh. Each ModifyObject gets the mesh through MeshOf and does nothing
 * when there is none. A selection step writes its bits into the mesh, where a later delete or
 * clone step without its own list finds them through Chosen.
 */
#include "host/HostModifiers.h"

#include "platform/host/Node.h"
#include "platform/host/TriObject.h"

#include <utility>

namespace host {
namespace {

/// The mesh of the object state, or null when the object is no mesh object.
Mesh* MeshOf(ObjectState* os) {
    Object* object = os ? static_cast<Object*>(os->obj) : nullptr;
    if (object == nullptr || !object->IsSubClassOf(triObjectClassID)) {
        return nullptr;
    }
    return &static_cast<TriObject*>(object)->GetMesh();
}

/// The list of faces to work on: `faces` when it has a size, else the mesh's face selection;
/// sized to the mesh's faces.
BitArray Chosen(const BitArray& faces, const Mesh& mesh) {
    // Size decides, not the bits set: a sized list with no bit set picks no faces and does not
    // fall back to the selection.
    BitArray chosen = faces.GetSize() > 0 ? faces : mesh.faceSel;
    chosen.SetSize(mesh.getNumFaces(), 1);
    return chosen;
}

} // namespace

SelectModifier::SelectModifier(DWORD selectionLevel, BitArray bits)
    : level(selectionLevel), selection(std::move(bits)) {}

Class_ID SelectModifier::InputType() {
    return triObjectClassID;
}

void SelectModifier::ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) {
    Mesh* mesh = MeshOf(os);
    if (mesh == nullptr) {
        return;
    }
    // Resized as a copy, so the stored selection keeps its full length for a later evaluation with
    // a larger mesh.
    BitArray bits = selection;
    switch (level) {
    case MESH_VERTEX:
        bits.SetSize(mesh->getNumVerts(), 1);
        mesh->vertSel = bits;
        break;
    case MESH_EDGE:
        // Three edges a face: 12 faces give 36 bits, and edge 2 of face 5 is bit 17.
        bits.SetSize(3 * mesh->getNumFaces(), 1);
        mesh->edgeSel = bits;
        break;
    default:
        bits.SetSize(mesh->getNumFaces(), 1);
        mesh->faceSel = bits;
        break;
    }
    mesh->selLevel = level;
}

DeleteFacesModifier::DeleteFacesModifier(BitArray list) : faces(std::move(list)) {}

Class_ID DeleteFacesModifier::InputType() {
    return triObjectClassID;
}

void DeleteFacesModifier::ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) {
    if (Mesh* mesh = MeshOf(os)) {
        mesh->DeleteFaceSet(Chosen(faces, *mesh));
    }
}

CloneFacesModifier::CloneFacesModifier(BitArray list) : faces(std::move(list)) {}

Class_ID CloneFacesModifier::InputType() {
    return triObjectClassID;
}

void CloneFacesModifier::ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) {
    if (Mesh* mesh = MeshOf(os)) {
        mesh->CloneFaces(Chosen(faces, *mesh));
    }
}

Class_ID AttachModifier::InputType() {
    return triObjectClassID;
}

void AttachModifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode* node) {
    Mesh* mesh = MeshOf(os);
    // The busy flag ends a cycle: when A attaches B and B attaches A, evaluating B comes back to
    // A's step, which finds the flag set and leaves the mesh as it is.
    if (mesh == nullptr || other == nullptr || busy) {
        return;
    }
    busy = true;
    ObjectState theirs = other->EvalWorldState(t);
    busy = false;
    const Mesh* source = MeshOf(&theirs);
    if (source == nullptr) {
        return;
    }
    try {
        // A copy, because the points are moved below and the source is the result of the other
        // node's pipeline.
        Mesh moved(*source);
        // Into this node's space: out of the other node's, through the world.
        const Matrix3 tm =
            other->GetObjTMAfterWSM(t) * Inverse(node ? node->GetObjTMAfterWSM(t) : Matrix3());
        // With translations only, the other node at x = 10 and this one at x = 4, a point at the
        // other's origin lands at 10 - 4 = 6.
        tm.TransformPoints(moved.getVertPtr(0), moved.getNumVerts());
        mesh->AttachMesh(moved);
    } catch (const std::bad_alloc&) {
        // The mesh stays without the other node's.
    }
}

bool IsHostStep(Modifier* modifier) {
    if (modifier == nullptr) {
        return false;
    }
    const Class_ID id = modifier->ClassID();
    // A new step's id must be added here, or CountScene counts it as a plug-in's modifier.
    for (const Class_ID step :
         {kSelectStepId, kDeleteFacesStepId, kCloneFacesStepId, kAttachStepId}) {
        if (id == step) {
            return true;
        }
    }
    return false;
}

} // namespace host
