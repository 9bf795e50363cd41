#include "scene/LRenderInstance.h"

#include "platform/host/Node.h"
#include "platform/host/Object.h"
#include "platform/host/Renderer.h"
#include "scene/LSceneRayTree.h"
#include "scene/LShadeRequest.h"
#include "scene/NodeEnum.h"

#include <new>
#include <vector>

namespace {

/// The normal matrix of `tm`: its rows are the columns of the inverse, its translation zero.
Matrix3 NormalMatrix(const Matrix3& tm) {
    const Matrix3 inverse = Inverse(tm);
    Matrix3 normals;
    for (int row = 0; row < 3; ++row) {
        normals.SetRow(row, Point3(inverse.m[0][row], inverse.m[1][row], inverse.m[2][row]));
    }
    normals.SetTrans(Point3());
    return normals;
}

/// Whether an object of this super class renders as a mesh.
bool HasRenderMesh(Object* object) {
    if (object == nullptr) {
        return false;
    }
    const SClass_ID kind = object->SuperClassID();
    return kind == GEOMOBJECT_CLASS_ID || kind == SHAPE_CLASS_ID;
}

} // namespace

LRenderInstance::LRenderInstance(const LShadeRequest& request, INode* instanceNode, Object* object,
                                 const Mesh* source)
    : node(instanceNode) {
    // 1. The source: the given mesh, or the object's render mesh for the view.
    Mesh* renderMesh = nullptr;
    BOOL needDelete = FALSE;
    if (source == nullptr) {
        auto* geometric = dynamic_cast<GeomObject*>(object);
        if (geometric == nullptr || !HasRenderMesh(object) || request.view == nullptr) {
            return;
        }
        renderMesh = geometric->GetRenderMesh(request.t, instanceNode, *request.view, needDelete);
        source = renderMesh;
        if (source == nullptr) {
            return;
        }
    }
    // 2. The copy.
    mesh = new (std::nothrow) Mesh();
    if (mesh != nullptr) {
        try {
            *mesh = *source;
        } catch (const std::bad_alloc&) {
            delete mesh;
            mesh = nullptr;
        }
    }
    // 8. A render mesh handed over for deletion goes, whatever became of the copy.
    if (needDelete) {
        delete renderMesh;
    }
    if (mesh == nullptr) {
        complete = false;
        return;
    }
    // 3. Handedness of the object transform.
    const Matrix3 tm =
        instanceNode != nullptr ? instanceNode->GetObjTMAfterWSM(request.t) : Matrix3();
    mirrored = HasNegativeParity(tm) ? 1 : 0;
    // 4. Render normals, built in object space.
    try {
        mesh->buildNormals();
    } catch (const std::bad_alloc&) {
        delete mesh;
        mesh = nullptr;
        complete = false;
        return;
    }
    // 5. Vertices into world space.
    tm.TransformPoints(mesh->getVertPtr(0), mesh->getNumVerts());
    // 6. Face normals carried by the normal matrix, as vectors, not normalised.
    const Matrix3 normals = NormalMatrix(tm);
    for (int f = 0; f < mesh->getNumFaces(); ++f) {
        mesh->setFaceNormal(f, VectorTransform(normals, mesh->getFaceNormal(f)));
    }
    // 7. Box and bounding sphere.
    bound = mesh->getBoundingBox();
    centre = (bound.pmin + bound.pmax) * 0.5f;
    radiusSq = 0.0f;
    for (int i = 0; i < mesh->getNumVerts(); ++i) {
        const Point3 e = mesh->getVert(i) - centre;
        radiusSq = std::max(radiusSq, DotProd(e, e));
    }
    if (mesh->getNumVerts() == 0) {
        centre = Point3();
    }
}

LRenderInstance::~LRenderInstance() {
    delete mesh;
}

const LInstanceRayTree* LRenderInstance::RayTree() {
    if (rayTree == nullptr && !rayTreeFailed && mesh != nullptr) {
        rayTree.reset(new (std::nothrow) LInstanceRayTree());
        if (rayTree == nullptr || !rayTree->Build(*mesh, mirrored != 0)) {
            rayTree.reset();
            rayTreeFailed = true;
        }
    }
    return rayTree.get();
}

LRenderInstanceTable::LRenderInstanceTable()
    : vertexCounts(BlockSize), vertexNormals(BlockSize), vertexColours(BlockSize) {}

LRenderInstanceTable::~LRenderInstanceTable() {
    Clear();
}

void LRenderInstanceTable::Clear() {
    FreeRenderInstances(*this);
    collected = false;
}

void LRenderInstanceTable::FreeUnlessCollected() {
    if (!collected) {
        FreeRenderInstances(*this);
    }
}

bool LRenderInstanceTable::Append(LRenderInstance* instance) {
    const int32_t index = instances.Append(1, &instance, BlockSize);
    if (index < 0) {
        return false;
    }
    sceneRayTree.reset();
    sceneRayTreeFailed = false;
    if (indexComplete) {
        try {
            firstByNode.try_emplace(instance->node, index);
        } catch (const std::bad_alloc&) {
            indexComplete = false;
        }
    }
    return true;
}

namespace {

// Builds `tree` over the instances with a mesh (one without blocks nothing), building their own
// ray trees; false when memory runs out.
bool BuildSceneRayTree(const Tab<LRenderInstance*>& instances, LSceneRayTree& tree) {
    try {
        std::vector<LSceneRayTree::Entry> entries;
        entries.reserve(static_cast<size_t>(instances.Count()));
        for (int i = 0; i < instances.Count(); ++i) {
            LRenderInstance* instance = instances[i];
            if (instance->mesh != nullptr) {
                entries.push_back({instance, instance->RayTree()});
            }
        }
        return tree.Build(entries);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

const LSceneRayTree* LRenderInstanceTable::SceneRayTree() {
    if (sceneRayTree == nullptr && !sceneRayTreeFailed) {
        sceneRayTree.reset(new (std::nothrow) LSceneRayTree());
        if (sceneRayTree == nullptr || !BuildSceneRayTree(instances, *sceneRayTree)) {
            sceneRayTree.reset();
            sceneRayTreeFailed = true;
        }
    }
    return sceneRayTree.get();
}

namespace {

/// Grows `array` until index n exists and returns its storage, or null.
template <class T>
T* WorkArray(LXArray<T>& array, int32_t n) {
    if (n < 0 || array.EnsureIndex(n) != n) {
        return nullptr;
    }
    return array.data;
}

} // namespace

int32_t* LRenderInstanceTable::VertexCounts(int32_t n) {
    return WorkArray(vertexCounts, n);
}

Point3* LRenderInstanceTable::VertexNormals(int32_t n) {
    return WorkArray(vertexNormals, n);
}

Point3* LRenderInstanceTable::VertexColours(int32_t n) {
    return WorkArray(vertexColours, n);
}

namespace {

/// Builds an instance and appends it; an instance that cannot be built or kept is dropped.
void AppendInstance(const LShadeRequest& request, INode* node, Object* object, const Mesh* mesh,
                    LRenderInstanceTable& table) {
    auto* instance = new (std::nothrow) LRenderInstance(request, node, object, mesh);
    if (instance == nullptr) {
        return;
    }
    if (!instance->Complete() || !table.Append(instance)) {
        delete instance;
    }
}

} // namespace

void AddRenderInstance(const LShadeRequest& request, INode* node, LRenderInstanceTable& table) {
    if (node == nullptr) {
        return;
    }
    // The state holds the object (and so a render mesh it owns) until the copy is made.
    const ObjectState state = node->EvalWorldState(request.t);
    Object* object = state.obj;
    if (!HasRenderMesh(object)) {
        return;
    }
    if (!request.renderHidden && node->IsNodeHidden()) {
        return;
    }
    if (!node->Renderable() || !object->IsRenderable()) {
        return;
    }
    if (request.selectedOnly && !node->Selected()) {
        return;
    }
    AppendInstance(request, node, object, nullptr, table);
}

void CollectRenderInstances(const LShadeRequest& request, INode* node, Object* object,
                            const Mesh* mesh, bool recurse, LRenderInstanceTable& table) {
    if (request.Aborted() || node == nullptr) {
        return;
    }
    if (mesh != nullptr) {
        AppendInstance(request, node, object, mesh, table);
    } else {
        AddRenderInstance(request, node, table);
    }
    if (!recurse) {
        return;
    }
    // Every node below, parent before children, each without a given mesh; an abort ends the
    // collection at the node where it is seen.
    class Below final : public INodeEnum {
    public:
        Below(const LShadeRequest& shadeRequest, INode* topNode, LRenderInstanceTable& instances)
            : request(shadeRequest), top(topNode), table(instances) {}
        void Proc(INode* n) override {
            if (n != top && !request.Aborted()) {
                AddRenderInstance(request, n, table);
            }
        }

    private:
        const LShadeRequest& request;
        INode* top;
        LRenderInstanceTable& table;
    };
    Below below(request, node, table);
    EnumNodeTree(node, below);
}

void FreeRenderInstances(LRenderInstanceTable& table) {
    for (int i = 0; i < table.instances.Count(); ++i) {
        delete table.instances[i];
    }
    table.instances.ZeroCount();
    table.firstByNode.clear();
    table.indexComplete = true;
    table.sceneRayTree.reset();
    table.sceneRayTreeFailed = false;
}

LRenderInstance* FindRenderInstance(INode* node, LRenderInstanceTable& table) {
    if (!table.referenceLoops && table.indexComplete) {
        const auto found = table.firstByNode.find(node);
        return found == table.firstByNode.end() ? nullptr : table.instances[found->second];
    }
    for (int i = 0; i < table.instances.Count(); ++i) {
        if (table.instances[i]->node == node) {
            return table.instances[i];
        }
    }
    return nullptr;
}

bool HasNegativeParity(const Matrix3& tm) noexcept {
    return DotProd(CrossProd(tm.GetRow(0), tm.GetRow(1)), tm.GetRow(2)) < 0.0f;
}
