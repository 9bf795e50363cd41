/*
 * Lends out the object's own mesh for rendering, without a copy, and clones the object by copying
 * that mesh before BaseClone runs.
 */
#include "platform/host/TriObject.h"

Mesh* TriObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = FALSE;
    return &mesh;
}

ReferenceTarget* TriObject::Clone(RemapDir& remap) {
    auto* clone = new (std::nothrow) TriObject();
    if (clone == nullptr) {
        return nullptr;
    }
    try {
        clone->mesh = mesh;
    } catch (const std::bad_alloc&) {
        clone->DeleteThis();
        return nullptr;
    }
    BaseClone(this, clone, remap);
    return clone;
}
