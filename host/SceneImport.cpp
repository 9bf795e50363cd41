#include "host/SceneImport.h"

#include "platform/host/Camera.h"
#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/TriObject.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

/// Corner normals agree when they differ by less than about 0.8 degrees.
constexpr float kNormalsAgree = 0.9999f;
/// The largest turn between two samples of an animated rotation.
constexpr double kMaxSampleTurn = 5.0 * std::numbers::pi / 180.0;
/// At most this many samples between two keys of an animation.
constexpr int kMaxSamplesBetweenKeys = 64;
/// A vertex touched by more face groups than this links each only to the next: beyond 32
/// groups no choice of bits keeps them apart anyway, and the links stay linear in number.
constexpr size_t kMaxGroupsLinkedPairwise = 64;
constexpr int kSmoothingBits = 32;

/// Raised when the file holds something the host refuses; caught in ImportScene.
struct Refused {
    std::string text;
};

Matrix3 ToMatrix3(const aiMatrix4x4& m) {
    // Assimp's matrices transform column vectors; the host's transform row vectors.
    return Matrix3(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
                   Point3(m.a4, m.b4, m.c4));
}

bool IsFinite(const Matrix3& m) {
    for (const auto& row : m.m) {
        for (const float value : row) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

bool IsIdentity(const aiMatrix4x4& m) {
    return m.IsIdentity();
}

Point3 ToPoint3(const aiVector3D& v) {
    return Point3(v.x, v.y, v.z);
}

std::string NameOf(const aiString& name) {
    return std::string(name.C_Str(), name.length);
}

/// The frame of a camera or light inside its node: placed at `position`, looking along
/// `lookAt` with `up` up, so that its negative z axis is the view direction.
Matrix3 LookFrame(const Point3& position, const Point3& lookAt, const Point3& up) {
    Point3 z = Normalize(-lookAt);
    if (z == Point3()) {
        z = Point3(0, 0, 1);
    }
    Point3 x = Normalize(CrossProd(up, z));
    if (x == Point3()) {
        x = Normalize(CrossProd(Point3(0, 1, 0), z));
        if (x == Point3()) {
            x = Point3(1, 0, 0);
        }
    }
    return Matrix3(x, CrossProd(z, x), z, position);
}

bool IsIdentityFrame(const Matrix3& m) {
    const Matrix3 identity;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(m.m[r][c] - identity.m[r][c]) > 1e-6f) {
                return false;
            }
        }
    }
    return true;
}

/// A position key that compares by value; -0 and +0 are one position.
struct PositionKey {
    uint32_t bits[3];

    explicit PositionKey(const aiVector3D& p) {
        const float values[3] = {p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y,
                                 p.z == 0.0f ? 0.0f : p.z};
        std::memcpy(bits, values, sizeof bits);
    }
    bool operator==(const PositionKey& other) const {
        return std::memcmp(bits, other.bits, sizeof bits) == 0;
    }
};

struct PositionHash {
    size_t operator()(const PositionKey& key) const {
        uint64_t h = 1469598103934665603ull;
        for (const uint32_t b : key.bits) {
            h = (h ^ b) * 1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};

/// Welds values (positions or map values) by exact value.
class Welder {
public:
    int Add(const aiVector3D& value) {
        const auto [at, added] =
            index.try_emplace(PositionKey(value), static_cast<int>(values.size()));
        if (added) {
            values.push_back(ToPoint3(value));
        }
        return at->second;
    }
    const std::vector<Point3>& Values() const { return values; }

private:
    std::unordered_map<PositionKey, int, PositionHash> index;
    std::vector<Point3> values;
};

/// Union-find over the triangles of a mesh.
class Groups {
public:
    explicit Groups(size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0); }
    size_t Find(size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void Join(size_t a, size_t b) { parent[Find(a)] = Find(b); }

private:
    std::vector<size_t> parent;
};

/// One triangle as built from a polygon of the file.
struct Triangle {
    int mesh;           ///< index into the node's mesh list
    unsigned corner[3]; ///< the file's vertex indices in that mesh
    int visible[3];
};

/// Builds the one mesh of a node from the file's meshes.
class MeshMaker {
public:
    MeshMaker(const aiScene& scene, const std::vector<unsigned>& meshIds)
        : scene(scene), ids(meshIds) {}

    /// Fills `mesh`; `materials` receives the file's material of each material id.
    void Make(Mesh& mesh, std::vector<unsigned>& materials) {
        for (const unsigned id : ids) {
            const aiMesh& m = *scene.mMeshes[id];
            const auto at = std::find(materials.begin(), materials.end(), m.mMaterialIndex);
            meshMaterial.push_back(static_cast<int>(at - materials.begin()));
            if (at == materials.end()) {
                materials.push_back(m.mMaterialIndex);
            }
        }
        Weld();
        Fan();
        if (triangles.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            throw Refused{"more faces than a mesh can hold"};
        }
        const int faceCount = static_cast<int>(triangles.size());
        const int vertexCount = static_cast<int>(positions.Values().size());
        if (!mesh.setNumVerts(vertexCount) || !mesh.setNumFaces(faceCount)) {
            throw std::bad_alloc();
        }
        std::copy(positions.Values().begin(), positions.Values().end(), mesh.getVertPtr(0));
        const std::vector<DWORD> smoothing = SmoothingGroups();
        for (int f = 0; f < faceCount; ++f) {
            const Triangle& t = triangles[static_cast<size_t>(f)];
            Face& face = mesh.getFace(f);
            face.setVerts(static_cast<DWORD>(Welded(t, 0)), static_cast<DWORD>(Welded(t, 1)),
                          static_cast<DWORD>(Welded(t, 2)));
            face.setEdgeVisFlags(t.visible[0], t.visible[1], t.visible[2]);
            face.setSmGroup(smoothing[static_cast<size_t>(f)]);
            face.setMatID(static_cast<MtlID>(meshMaterial[static_cast<size_t>(t.mesh)]));
        }
        MapChannel(mesh, 0, [](const aiMesh& m, unsigned v, aiVector3D& out) {
            if (!m.HasVertexColors(0)) {
                return false;
            }
            const aiColor4D& c = m.mColors[0][v];
            out = aiVector3D(c.r, c.g, c.b);
            return true;
        });
        for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS && set + 1 < MAX_MESHMAPS;
             ++set) {
            MapChannel(mesh, static_cast<int>(set) + 1,
                       [set](const aiMesh& m, unsigned v, aiVector3D& out) {
                           if (!m.HasTextureCoords(set)) {
                               return false;
                           }
                           out = m.mTextureCoords[set][v];
                           return true;
                       });
        }
    }

private:
    int Welded(const Triangle& t, int k) const {
        return welded[static_cast<size_t>(t.mesh)][t.corner[k]];
    }

    void Weld() {
        for (const unsigned id : ids) {
            const aiMesh& m = *scene.mMeshes[id];
            std::vector<int> map(m.mNumVertices);
            for (unsigned v = 0; v < m.mNumVertices; ++v) {
                map[v] = positions.Add(m.mVertices[v]);
            }
            welded.push_back(std::move(map));
        }
    }

    void Fan() {
        for (size_t k = 0; k < ids.size(); ++k) {
            const aiMesh& m = *scene.mMeshes[ids[k]];
            for (unsigned f = 0; f < m.mNumFaces; ++f) {
                const aiFace& face = m.mFaces[f];
                const unsigned n = face.mNumIndices;
                if (n < 3) {
                    continue; // points and lines
                }
                for (unsigned i = 1; i + 1 < n; ++i) {
                    triangles.push_back(
                        Triangle{static_cast<int>(k),
                                 {face.mIndices[0], face.mIndices[i], face.mIndices[i + 1]},
                                 {i == 1 ? 1 : 0, 1, i + 2 == n ? 1 : 0}});
                }
            }
        }
    }

    /// The unit normal of corner k of a triangle: the file's (or Assimp's) vertex normal, else
    /// the face's own normal.
    Point3 CornerNormal(const Triangle& t, int k) const {
        const aiMesh& m = *scene.mMeshes[ids[static_cast<size_t>(t.mesh)]];
        if (m.HasNormals()) {
            return Normalize(ToPoint3(m.mNormals[t.corner[k]]));
        }
        const Point3 a = ToPoint3(m.mVertices[t.corner[0]]);
        const Point3 b = ToPoint3(m.mVertices[t.corner[1]]);
        const Point3 c = ToPoint3(m.mVertices[t.corner[2]]);
        return Normalize(CrossProd(b - a, c - b));
    }

    static bool Agree(const Point3& a, const Point3& b) {
        return a != Point3() && b != Point3() && DotProd(a, b) >= kNormalsAgree;
    }

    /// The smoothing groups of the triangles (see the header).
    std::vector<DWORD> SmoothingGroups() const {
        const size_t count = triangles.size();
        Groups groups(count);
        // The faces along each edge, by the edge's welded end points (lower first).
        struct EdgeFace {
            uint64_t edge;
            uint32_t face;
            uint8_t from; ///< the corner at the lower end point
            uint8_t to;
        };
        std::vector<EdgeFace> edges;
        edges.reserve(count * 3);
        for (size_t f = 0; f < count; ++f) {
            for (int k = 0; k < 3; ++k) {
                const int a = Welded(triangles[f], k);
                const int b = Welded(triangles[f], (k + 1) % 3);
                const bool lowerFirst = a < b;
                const uint64_t edge = (static_cast<uint64_t>(std::min(a, b)) << 32) |
                                      static_cast<uint32_t>(std::max(a, b));
                edges.push_back(EdgeFace{edge, static_cast<uint32_t>(f),
                                         static_cast<uint8_t>(lowerFirst ? k : (k + 1) % 3),
                                         static_cast<uint8_t>(lowerFirst ? (k + 1) % 3 : k)});
            }
        }
        std::sort(edges.begin(), edges.end(),
                  [](const EdgeFace& x, const EdgeFace& y) { return x.edge < y.edge; });
        for (size_t i = 0; i < edges.size();) {
            size_t end = i + 1;
            while (end < edges.size() && edges[end].edge == edges[i].edge) {
                ++end;
            }
            for (size_t p = i; p < end; ++p) {
                // Every pair of the edge's faces; on an edge of very many faces each meets the
                // first only.
                const size_t last = end - i > 8 ? i + 1 : end;
                for (size_t q = p + 1; q < end && (q < last || p == i); ++q) {
                    const Triangle& x = triangles[edges[p].face];
                    const Triangle& y = triangles[edges[q].face];
                    if (Agree(CornerNormal(x, edges[p].from), CornerNormal(y, edges[q].from)) &&
                        Agree(CornerNormal(x, edges[p].to), CornerNormal(y, edges[q].to))) {
                        groups.Join(edges[p].face, edges[q].face);
                    }
                }
            }
            i = end;
        }

        // Number the face groups in the order of their first faces.
        std::vector<int> number(count, -1);
        std::vector<int> faceGroup(count);
        int groupCount = 0;
        for (size_t f = 0; f < count; ++f) {
            const size_t root = groups.Find(f);
            if (number[root] < 0) {
                number[root] = groupCount++;
            }
            faceGroup[f] = number[root];
        }

        // Groups that meet at a vertex are neighbours.
        std::vector<std::vector<int>> atVertex(positions.Values().size());
        for (size_t f = 0; f < count; ++f) {
            for (int k = 0; k < 3; ++k) {
                auto& list = atVertex[static_cast<size_t>(Welded(triangles[f], k))];
                if (std::find(list.begin(), list.end(), faceGroup[f]) == list.end()) {
                    list.push_back(faceGroup[f]);
                }
            }
        }
        std::vector<std::vector<int>> neighbours(static_cast<size_t>(groupCount));
        for (const auto& list : atVertex) {
            const bool pairwise = list.size() <= kMaxGroupsLinkedPairwise;
            for (size_t a = 0; a < list.size(); ++a) {
                for (size_t b = a + 1; b < list.size() && (pairwise || b == a + 1); ++b) {
                    neighbours[static_cast<size_t>(list[a])].push_back(list[b]);
                    neighbours[static_cast<size_t>(list[b])].push_back(list[a]);
                }
            }
        }

        // Each group takes the next bit, round robin, that no neighbour has taken.
        std::vector<int> bit(static_cast<size_t>(groupCount), -1);
        int next = 0;
        for (int g = 0; g < groupCount; ++g) {
            uint32_t taken = 0;
            for (const int n : neighbours[static_cast<size_t>(g)]) {
                if (bit[static_cast<size_t>(n)] >= 0) {
                    taken |= uint32_t{1} << bit[static_cast<size_t>(n)];
                }
            }
            int chosen = next;
            for (int step = 0; step < kSmoothingBits; ++step) {
                const int candidate = (next + step) % kSmoothingBits;
                if ((taken & (uint32_t{1} << candidate)) == 0) {
                    chosen = candidate;
                    break;
                }
            }
            bit[static_cast<size_t>(g)] = chosen;
            next = (chosen + 1) % kSmoothingBits;
        }
        std::vector<DWORD> result(count);
        for (size_t f = 0; f < count; ++f) {
            result[f] = DWORD{1} << bit[static_cast<size_t>(faceGroup[f])];
        }
        return result;
    }

    /// Fills map channel `channel` from what `read` gives per file vertex; meshes without it
    /// use one zero map vertex. No channel when no mesh has it.
    template <class Read>
    void MapChannel(Mesh& mesh, int channel, Read read) {
        bool any = false;
        for (const unsigned id : ids) {
            aiVector3D unused;
            any =
                any || (scene.mMeshes[id]->mNumVertices > 0 && read(*scene.mMeshes[id], 0, unused));
        }
        if (!any) {
            return;
        }
        Welder values;
        std::vector<std::vector<int>> indices;
        int zero = -1;
        for (const unsigned id : ids) {
            const aiMesh& m = *scene.mMeshes[id];
            std::vector<int> map(m.mNumVertices);
            for (unsigned v = 0; v < m.mNumVertices; ++v) {
                aiVector3D value;
                if (read(m, v, value)) {
                    map[v] = values.Add(value);
                } else {
                    if (zero < 0) {
                        zero = values.Add(aiVector3D(0, 0, 0));
                    }
                    map[v] = zero;
                }
            }
            indices.push_back(std::move(map));
        }
        const int count = static_cast<int>(values.Values().size());
        if (!mesh.setNumMapVerts(channel, count)) {
            throw std::bad_alloc();
        }
        std::copy(values.Values().begin(), values.Values().end(), mesh.mapVerts(channel));
        TVFace* faces = mesh.mapFaces(channel);
        for (size_t f = 0; f < triangles.size(); ++f) {
            const Triangle& t = triangles[f];
            const auto& map = indices[static_cast<size_t>(t.mesh)];
            faces[f].setTVerts(static_cast<DWORD>(map[t.corner[0]]),
                               static_cast<DWORD>(map[t.corner[1]]),
                               static_cast<DWORD>(map[t.corner[2]]));
        }
    }

    const aiScene& scene;
    const std::vector<unsigned>& ids;
    std::vector<int> meshMaterial;
    Welder positions;
    std::vector<std::vector<int>> welded;
    std::vector<Triangle> triangles;
};

/// Builds the host's nodes from an Assimp scene.
class Importer {
public:
    Importer(const aiScene& scene, ImportSummary& summary) : scene(scene), summary(summary) {}

    ~Importer() {
        // Whatever was made and never held by a node goes with the importer.
        held.clear();
    }

    /// Builds the nodes under `top`; throws Refused or std::bad_alloc.
    void Run(INode* top) {
        BuildNodes(top);
        Cameras(top);
        Lights(top);
        Animation();
    }

private:
    void BuildNodes(INode* top) {
        struct Pending {
            const aiNode* node;
            INode* parent;
        };
        std::vector<Pending> pending;
        const aiNode* root = scene.mRootNode;
        if (root->mNumMeshes > 0 || !IsIdentity(root->mTransformation)) {
            pending.push_back({root, top});
        } else {
            for (unsigned i = root->mNumChildren; i-- > 0;) {
                pending.push_back({root->mChildren[i], top});
            }
        }
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            INode* node = MakeNode(*next.node, next.parent);
            for (unsigned i = next.node->mNumChildren; i-- > 0;) {
                pending.push_back({next.node->mChildren[i], node});
            }
        }
    }

    INode* MakeNode(const aiNode& source, INode* parent) {
        const std::string name = NameOf(source.mName);
        const Matrix3 tm = ToMatrix3(source.mTransformation);
        if (!IsFinite(tm)) {
            throw Refused{"node '" + name + "' has a transform that is not finite"};
        }
        auto owned = std::make_unique<INode>();
        INode* node = owned.get();
        node->SetName(name.c_str());
        if (!node->SetTransformKey(0, tm) || !parent->AttachChild(node)) {
            throw std::bad_alloc();
        }
        owned.release(); // the parent owns it now
        ++summary.nodes;
        nodes.try_emplace(name, node);
        if (source.mNumMeshes > 0) {
            const std::vector<unsigned> ids(source.mMeshes, source.mMeshes + source.mNumMeshes);
            const Shared& shared = MeshesOf(ids, name);
            if (!node->SetObjectRef(shared.object) || !node->SetMtl(shared.material)) {
                throw std::bad_alloc();
            }
            summary.faces += shared.object->GetMesh().getNumFaces();
        }
        return node;
    }

    struct Shared {
        TriObject* object;
        MultiMtl* material;
    };

    const Shared& MeshesOf(const std::vector<unsigned>& ids, const std::string& node) {
        const auto found = meshSets.find(ids);
        if (found != meshSets.end()) {
            return found->second;
        }
        auto* object = new TriObject();
        Hold(object);
        std::vector<unsigned> materials;
        try {
            MeshMaker(scene, ids).Make(object->GetMesh(), materials);
        } catch (const Refused& refused) {
            throw Refused{"node '" + node + "': " + refused.text};
        }
        auto* multi = new MultiMtl();
        Hold(multi);
        if (!multi->SetNumSubMtls(static_cast<int>(materials.size()))) {
            throw std::bad_alloc();
        }
        for (size_t i = 0; i < materials.size(); ++i) {
            if (!multi->SetSubMtl(static_cast<int>(i), MaterialOf(materials[i]))) {
                throw std::bad_alloc();
            }
        }
        ++summary.meshes;
        return meshSets.emplace(ids, Shared{object, multi}).first->second;
    }

    Mtl* MaterialOf(unsigned index) {
        if (index >= scene.mNumMaterials) {
            return nullptr;
        }
        const auto found = materials.find(index);
        if (found != materials.end()) {
            return found->second;
        }
        const aiMaterial& source = *scene.mMaterials[index];
        auto* mtl = new StdMtl();
        Hold(mtl);
        aiColor4D colour;
        if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_DIFFUSE, &colour) == AI_SUCCESS) {
            mtl->diffuse = Color(colour.r, colour.g, colour.b);
        }
        if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_AMBIENT, &colour) == AI_SUCCESS) {
            mtl->ambient = Color(colour.r, colour.g, colour.b);
        }
        if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_SPECULAR, &colour) == AI_SUCCESS) {
            mtl->specular = Color(colour.r, colour.g, colour.b);
        }
        float exponent = 0.0f;
        if (aiGetMaterialFloat(&source, AI_MATKEY_SHININESS, &exponent) == AI_SUCCESS &&
            exponent > 1.0f && std::isfinite(exponent)) {
            // The host's specular exponent is 2^(10 s).
            mtl->shininess = std::clamp(std::log2(exponent) / 10.0f, 0.0f, 1.0f);
        }
        materials.emplace(index, mtl);
        return mtl;
    }

    /// The node an attached camera or light sits on: the node of its name (or a new one under
    /// `top`), or a child of it when the object has a frame of its own there.
    INode* PlaceOn(const std::string& name, const Matrix3& frame, INode* top) {
        INode* node = nullptr;
        const auto found = nodes.find(name);
        if (found != nodes.end()) {
            node = found->second;
        } else {
            auto owned = std::make_unique<INode>();
            owned->SetName(name.c_str());
            if (!top->AttachChild(owned.get())) {
                throw std::bad_alloc();
            }
            node = owned.release();
            nodes.try_emplace(name, node);
            ++summary.nodes;
        }
        if (node->GetObjectRef() == nullptr && IsIdentityFrame(frame)) {
            return node;
        }
        auto child = std::make_unique<INode>();
        child->SetName(name.c_str());
        if (!child->SetTransformKey(0, frame) || !node->AttachChild(child.get())) {
            throw std::bad_alloc();
        }
        ++summary.nodes;
        return child.release();
    }

    /// The position of a camera or light inside its node. Assimp's glTF reader copies the
    /// node's translation into it although the node's transform holds it already: such a
    /// position is left out, so the translation counts once.
    Point3 PositionIn(const std::string& name, const aiVector3D& position) const {
        const aiNode* node = scene.mRootNode->FindNode(name.c_str());
        if (node != nullptr) {
            const aiMatrix4x4& m = node->mTransformation;
            if (position.x == m.a4 && position.y == m.b4 && position.z == m.c4) {
                return Point3();
            }
        }
        return ToPoint3(position);
    }

    void Cameras(INode* top) {
        for (unsigned i = 0; i < scene.mNumCameras; ++i) {
            const aiCamera& source = *scene.mCameras[i];
            const std::string name = NameOf(source.mName);
            auto* camera = new StdCamera();
            Hold(camera);
            CameraState& state = camera->settings;
            if (source.mOrthographicWidth != 0.0f) {
                if (!(source.mOrthographicWidth > 0.0f) ||
                    !std::isfinite(source.mOrthographicWidth)) {
                    throw Refused{"camera '" + name + "': an orthographic width of " +
                                  std::to_string(source.mOrthographicWidth) + " is not above 0"};
                }
                state.isOrtho = TRUE;
            } else {
                // Assimp's glTF reader gives the whole horizontal angle here.
                const double degrees = source.mHorizontalFOV * 180.0 / std::numbers::pi;
                if (!(degrees > 0.0 && degrees < 180.0)) {
                    throw Refused{"camera '" + name + "': a field of view of " +
                                  std::to_string(degrees) + " degrees is outside (0, 180)"};
                }
                state.fov = source.mHorizontalFOV;
            }
            state.manualClip = TRUE;
            state.hither = source.mClipPlaneNear;
            state.yon = source.mClipPlaneFar;
            const Matrix3 frame = LookFrame(PositionIn(name, source.mPosition),
                                            ToPoint3(source.mLookAt), ToPoint3(source.mUp));
            if (!IsFinite(frame)) {
                throw Refused{"camera '" + name + "' has a position that is not finite"};
            }
            if (!PlaceOn(name, frame, top)->SetObjectRef(camera)) {
                throw std::bad_alloc();
            }
            ++summary.cameras;
        }
    }

    void Lights(INode* top) {
        for (unsigned i = 0; i < scene.mNumLights; ++i) {
            const aiLight& source = *scene.mLights[i];
            const std::string name = NameOf(source.mName);
            int type = OMNI_LGT;
            if (source.mType == aiLightSource_DIRECTIONAL) {
                type = DIRECT_LGT;
            } else if (source.mType == aiLightSource_SPOT) {
                type = SPOT_LGT;
            }
            auto* light = new StdLight(type);
            Hold(light);
            LightState& state = light->settings;
            const aiColor3D& c = source.mColorDiffuse;
            const float intensity = std::max({c.r, c.g, c.b});
            if (intensity > 0.0f && std::isfinite(intensity)) {
                state.intens = intensity;
                state.color = Color(c.r / intensity, c.g / intensity, c.b / intensity);
            } else {
                state.intens = 0.0f;
            }
            state.ambientOnly = source.mType == aiLightSource_AMBIENT ? TRUE : FALSE;
            if (type == SPOT_LGT) {
                const auto degrees = [](float angle) {
                    const float d =
                        static_cast<float>(angle * 360.0 / std::numbers::pi); // the whole cone
                    return std::isfinite(d) ? std::clamp(d, 0.5f, 179.5f) : 45.0f;
                };
                state.fallsize = degrees(source.mAngleOuterCone);
                state.hotsize = std::min(degrees(source.mAngleInnerCone), state.fallsize);
            }
            const Matrix3 frame = LookFrame(PositionIn(name, source.mPosition),
                                            ToPoint3(source.mDirection), ToPoint3(source.mUp));
            if (!IsFinite(frame)) {
                throw Refused{"light '" + name + "' has a position that is not finite"};
            }
            if (!PlaceOn(name, frame, top)->SetObjectRef(light)) {
                throw std::bad_alloc();
            }
            ++summary.lights;
        }
    }

    void Animation() {
        if (scene.mNumAnimations == 0) {
            return;
        }
        const aiAnimation& animation = *scene.mAnimations[0];
        const double perSecond = animation.mTicksPerSecond > 0.0 ? animation.mTicksPerSecond : 25.0;
        const auto ticks = [perSecond](double time) {
            const double t = std::round(time / perSecond * TIME_TICKSPERSEC);
            return static_cast<TimeValue>(std::clamp(t, -1e9, 1e9));
        };
        if (animation.mDuration > 0.0 && std::isfinite(animation.mDuration)) {
            summary.animation = Interval(0, ticks(animation.mDuration));
        }
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim& channel = *animation.mChannels[c];
            const auto found = nodes.find(NameOf(channel.mNodeName));
            if (found == nodes.end()) {
                continue;
            }
            for (const double time : SampleTimes(channel)) {
                const Matrix3 tm = ToMatrix3(Sample(channel, time));
                if (!IsFinite(tm)) {
                    throw Refused{"the animation of node '" + found->first +
                                  "' holds a transform that is not finite"};
                }
                if (!found->second->SetTransformKey(ticks(time), tm)) {
                    throw std::bad_alloc();
                }
            }
        }
    }

    template <class Key>
    static void AddTimes(std::vector<double>& times, const Key* keys, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (std::isfinite(keys[i].mTime)) {
                times.push_back(keys[i].mTime);
            }
        }
    }

    /// The key times of a channel, with samples between rotation keys (see the header).
    static std::vector<double> SampleTimes(const aiNodeAnim& channel) {
        std::vector<double> times;
        AddTimes(times, channel.mPositionKeys, channel.mNumPositionKeys);
        AddTimes(times, channel.mRotationKeys, channel.mNumRotationKeys);
        AddTimes(times, channel.mScalingKeys, channel.mNumScalingKeys);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        std::vector<double> samples;
        for (size_t i = 0; i < times.size(); ++i) {
            samples.push_back(times[i]);
            if (i + 1 == times.size()) {
                break;
            }
            const aiQuaternion a = Rotation(channel, times[i]);
            const aiQuaternion b = Rotation(channel, times[i + 1]);
            const double dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
            const double turn = 2.0 * std::acos(std::min(1.0, dot));
            const int steps = std::min(kMaxSamplesBetweenKeys,
                                       static_cast<int>(std::ceil(turn / kMaxSampleTurn)));
            for (int s = 1; s < steps; ++s) {
                samples.push_back(times[i] + (times[i + 1] - times[i]) * s / steps);
            }
        }
        return samples;
    }

    template <class Key, class Value, class Blend>
    static Value Interpolate(const Key* keys, unsigned count, double time, Value none,
                             Blend blend) {
        if (count == 0) {
            return none;
        }
        if (time <= keys[0].mTime) {
            return keys[0].mValue;
        }
        for (unsigned i = 0; i + 1 < count; ++i) {
            if (time < keys[i + 1].mTime) {
                const double span = keys[i + 1].mTime - keys[i].mTime;
                const float f =
                    span > 0.0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
                return blend(keys[i].mValue, keys[i + 1].mValue, f);
            }
        }
        return keys[count - 1].mValue;
    }

    static aiQuaternion Rotation(const aiNodeAnim& channel, double time) {
        return Interpolate(channel.mRotationKeys, channel.mNumRotationKeys, time, aiQuaternion(),
                           [](const aiQuaternion& a, const aiQuaternion& b, float f) {
                               aiQuaternion out;
                               aiQuaternion::Interpolate(out, a, b, f);
                               return out.Normalize();
                           });
    }

    static aiMatrix4x4 Sample(const aiNodeAnim& channel, double time) {
        const auto lerp = [](const aiVector3D& a, const aiVector3D& b, float f) {
            return a + (b - a) * f;
        };
        const aiVector3D position = Interpolate(channel.mPositionKeys, channel.mNumPositionKeys,
                                                time, aiVector3D(0, 0, 0), lerp);
        const aiVector3D scaling = Interpolate(channel.mScalingKeys, channel.mNumScalingKeys, time,
                                               aiVector3D(1, 1, 1), lerp);
        return aiMatrix4x4(scaling, Rotation(channel, time), position);
    }

    /// Keeps a new target until the importer ends; a target it cannot keep is deleted at once.
    void Hold(ReferenceTarget* target) {
        try {
            held.emplace_back(target);
        } catch (const std::bad_alloc&) {
            target->DeleteThis();
            throw;
        }
    }

    const aiScene& scene;
    ImportSummary& summary;
    /// Everything made, held until the importer ends, so that what no node took goes then.
    std::vector<TargetHold> held;
    std::map<std::vector<unsigned>, Shared> meshSets;
    std::map<unsigned, Mtl*> materials;
    std::map<std::string, INode*> nodes;
};

} // namespace

bool ImportScene(const std::string& path, INode* parent, ImportSummary& summary,
                 std::string& error) {
    summary = ImportSummary();
    if (parent == nullptr) {
        error = "cannot import '" + path + "': no scene to import into";
        return false;
    }
    Assimp::Importer reader;
    reader.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 30.0f);
    const aiScene* scene =
        reader.ReadFile(path, aiProcess_ValidateDataStructure | aiProcess_GenSmoothNormals);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        error = "cannot import '" + path + "': " + reader.GetErrorString();
        return false;
    }
    // The new nodes gather under a node of their own until the whole file is in, so that a
    // refused file leaves the scene as it was.
    auto staging = std::make_unique<INode>();
    try {
        Importer importer(*scene, summary);
        importer.Run(staging.get());
    } catch (const Refused& refused) {
        error = "cannot import '" + path + "': " + refused.text;
        summary = ImportSummary();
        return false;
    } catch (const std::bad_alloc&) {
        error = "cannot import '" + path + "': out of memory";
        summary = ImportSummary();
        return false;
    }
    while (staging->NumberOfChildren() > 0) {
        if (!parent->AttachChild(staging->GetChildNode(0))) {
            error = "cannot import '" + path + "': out of memory";
            return false;
        }
    }
    return true;
}

} // namespace host
