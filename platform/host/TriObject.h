#pragma once

// The triangle-mesh object: a geometric object that holds its own mesh.

#include "platform/host/Object.h"

#pragma GCC visibility push(default)

class TriObject : public GeomObject {
public:
    Class_ID ClassID() override { return triObjectClassID; }
    BOOL IsSubClassOf(Class_ID id) override { return id == triObjectClassID; }

    Mesh& GetMesh() { return mesh; }
    const Mesh& GetMesh() const { return mesh; }

    /// The object's own mesh; `needDelete` is FALSE (the mesh lives as long as the object).
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;

    /// A new object with a copy of the mesh (every channel cloned) and of the extensions; null
    /// when memory runs out.
    ReferenceTarget* Clone(RemapDir& remap) override;

private:
    Mesh mesh;
};

#pragma GCC visibility pop
