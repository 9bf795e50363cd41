#pragma once

// Render instances: one node's render mesh copied into world space with its render normals and a
// bounding box and sphere, for the colouring of points by light and shadow; and the table that
// holds a frame's instances with the colouring's per-vertex work arrays.
//
// Invariants:
// - An instance's `mesh` is its own copy (or null when the node's object yields none): vertices
//   and face normals in world space, render normals (the `RVertex` records) in object space.
//   `bound`, `centre` and `radiusSq` describe those vertices; `mirrored` says the node's object
//   transform is left-handed, so its faces wind the other way in world space.
// - The table owns its instances, and each instance its mesh and its ray tree. `instances` keeps
//   the order of appending; `firstByNode` maps each node to the index of its first instance
//   while `indexComplete` holds (it stops holding when the map could not grow, and the lookups
//   then search linearly).
// - `collected` is set while the table holds the instances of the whole scene; they then survive
//   `FreeUnlessCollected` until `Clear`.
// - `sceneRayTree`, when present, was built over exactly the instances the table holds: freeing
//   the instances or appending one drops it.
// - `referenceLoops` (a test switch, kept by `Clear`) makes the lookups and the shadow search use
//   the plain linear loops; the node map and the ray trees give exactly their answers.

#include "platform/host/Box3.h"
#include "platform/host/Matrix3.h"
#include "platform/host/Tab.h"
#include "scene/LInstanceRayTree.h"
#include "system/base/LXArray.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class INode;
class LSceneRayTree;
class Mesh;
class Object;
struct LShadeRequest;

class LRenderInstance : public MaxHeapOperators {
public:
    /// Builds the instance of `node`: a copy of `mesh`, or when it is null of the object's render
    /// mesh at the request's time for its view (only geometric objects and shapes have one; a
    /// render mesh the object hands over for deletion is deleted here). The copy gets its render
    /// normals, is moved into world space by the node's object transform after space warps, and
    /// its face normals are carried by the normal matrix (the transposed inverse: its rows are the
    /// columns of the inverse) without normalising. No mesh: `mesh` stays null. When memory runs
    /// out `Complete` is false.
    LRenderInstance(const LShadeRequest& request, INode* node, Object* object, const Mesh* source);
    ~LRenderInstance();
    LRenderInstance(const LRenderInstance&) = delete;
    LRenderInstance& operator=(const LRenderInstance&) = delete;

    /// False when the instance could not be built for lack of memory.
    [[nodiscard]] bool Complete() const noexcept { return complete; }

    /// The instance's ray tree, built on first use; null when it cannot be built (the caller then
    /// searches the faces linearly).
    [[nodiscard]] const LInstanceRayTree* RayTree();

    INode* node = nullptr;
    Mesh* mesh = nullptr;
    int mirrored = 0;
    Point3 centre;
    float radiusSq = 0.0f;
    Box3 bound;

private:
    std::unique_ptr<LInstanceRayTree> rayTree;
    bool rayTreeFailed = false;
    bool complete = true;
};

class LRenderInstanceTable {
public:
    /// The block size (growth reserve) of the work arrays and the growth step of `instances`.
    static constexpr int32_t BlockSize = 4096;

    LRenderInstanceTable();
    /// Frees every instance and releases the work arrays.
    ~LRenderInstanceTable();
    LRenderInstanceTable(const LRenderInstanceTable&) = delete;
    LRenderInstanceTable& operator=(const LRenderInstanceTable&) = delete;

    /// Frees every instance and clears `collected`.
    void Clear();

    /// Frees every instance unless `collected` is set.
    void FreeUnlessCollected();

    /// Appends an instance and takes it over; false (the caller keeps it) when the table cannot
    /// grow.
    [[nodiscard]] bool Append(LRenderInstance* instance);

    /// The per-vertex work arrays of the colouring: each grows (in one step) until index n exists
    /// and returns its element storage, valid for indices 0..n, or null when it cannot grow.
    /// Asking again for at most as many elements returns the same storage.
    [[nodiscard]] int32_t* VertexCounts(int32_t n);
    [[nodiscard]] Point3* VertexNormals(int32_t n);
    [[nodiscard]] Point3* VertexColours(int32_t n);

    bool collected = false;
    Tab<LRenderInstance*> instances;
    LXArray<int32_t> vertexCounts;
    LXArray<Point3> vertexNormals;
    LXArray<Point3> vertexColours;

    /// The ray tree over the instances, built on first use; null when it cannot be built (the
    /// shadow search then tests every instance).
    [[nodiscard]] const LSceneRayTree* SceneRayTree();

    /// Test switch: linear node lookups and face loops, the reference of the faster searches.
    bool referenceLoops = false;

    std::unique_ptr<LSceneRayTree> sceneRayTree;
    bool sceneRayTreeFailed = false;

    /// Index of the first instance of each node (see the invariants).
    std::unordered_map<INode*, int32_t> firstByNode;
    bool indexComplete = true;
};

/// Evaluates the node at the request's time and, when its object is a geometric object or a
/// shape that passes the filters, appends an instance built from the object's render mesh. The
/// filters, in order: a hidden node unless `renderHidden`; a node that is not renderable; an
/// object that is not renderable; with `selectedOnly` a node that is not selected.
void AddRenderInstance(const LShadeRequest& request, INode* node, LRenderInstanceTable& table);

/// Nothing when the abort byte is set. With a mesh given, appends an instance of `node` built
/// from it without filtering; otherwise `AddRenderInstance`. With `recurse` it then does the same
/// for every child in the host's order, each without a given mesh.
void CollectRenderInstances(const LShadeRequest& request, INode* node, Object* object,
                            const Mesh* mesh, bool recurse, LRenderInstanceTable& table);

/// Deletes every instance with its mesh and empties the table (and its node map).
void FreeRenderInstances(LRenderInstanceTable& table);

/// The first instance of `node`, or null.
[[nodiscard]] LRenderInstance* FindRenderInstance(INode* node, LRenderInstanceTable& table);

/// Whether the transform's three axis rows form a left-handed system: (row 0 x row 1) . row 2 < 0.
[[nodiscard]] bool HasNegativeParity(const Matrix3& tm) noexcept;
