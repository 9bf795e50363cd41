#include "host/SceneImport.h"

#include "host/SceneFile.h"
#include "platform/host/Camera.h"
#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/Quat.h"
#include "platform/host/TriObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

/// Corner normals agree when they differ by less than about 0.8 degrees.
constexpr double kNormalsAgree = 0.9999;
/// A face has no area when twice its area (the length of its edges' cross product) is at most
/// this much of the square of its longest edge: the renderer's null-face rule.
constexpr double kNoArea = 1e-6;
/// A vertex touched by more face groups than this links each only to the next: beyond 32
/// groups no choice of bits keeps them apart anyway, and the links stay linear in number.
constexpr size_t kMaxGroupsLinkedPairwise = 64;
constexpr int kSmoothingBits = 32;

/// Raised when the file holds something the host refuses; caught in BuildImportedScene.
struct Refused {
    std::string text;
};

/// A node transform of the importer (row-major, column vectors) as the host's (row vectors).
Matrix3 ToMatrix3(const std::array<float, 16>& m) {
    return Matrix3(Point3(m[0], m[4], m[8]), Point3(m[1], m[5], m[9]), Point3(m[2], m[6], m[10]),
                   Point3(m[3], m[7], m[11]));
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

Point3 ToPoint3(const Vec3& v) {
    return Point3(v[0], v[1], v[2]);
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

    explicit PositionKey(const Vec3& p) {
        const float values[3] = {p[0] == 0.0f ? 0.0f : p[0], p[1] == 0.0f ? 0.0f : p[1],
                                 p[2] == 0.0f ? 0.0f : p[2]};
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
    int Add(const Vec3& value) {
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

/// One triangle of a node's mesh, as the importer gave it.
struct Triangle {
    int mesh;           ///< index into the node's mesh list
    uint32_t corner[3]; ///< the importer's vertex indices in that mesh
    uint8_t visible;    ///< bit k: the edge from corner k to corner k + 1 is visible
};

/// A face normal in double precision: the cross product of two edges, and whether the face has
/// area (see kNoArea).
struct FaceNormal {
    double n[3];
    bool hasArea;
};

FaceNormal NormalOf(const Point3& a, const Point3& b, const Point3& c) {
    const double e[3][3] = {{double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z},
                            {double{c.x} - b.x, double{c.y} - b.y, double{c.z} - b.z},
                            {double{a.x} - c.x, double{a.y} - c.y, double{a.z} - c.z}};
    FaceNormal f{{e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                  e[0][0] * e[1][1] - e[0][1] * e[1][0]},
                 false};
    double longest = 0.0;
    for (const auto& edge : e) {
        longest = std::max(longest, edge[0] * edge[0] + edge[1] * edge[1] + edge[2] * edge[2]);
    }
    const double length = std::sqrt(f.n[0] * f.n[0] + f.n[1] * f.n[1] + f.n[2] * f.n[2]);
    f.hasArea = std::isfinite(length) && length > kNoArea * longest;
    if (f.hasArea) {
        for (double& v : f.n) {
            v /= length;
        }
    }
    return f;
}

/// Builds the one mesh of a node from the importer's meshes.
class MeshMaker {
public:
    MeshMaker(const ImportedScene& scene, const std::vector<uint32_t>& meshIds,
              double smoothingDegrees)
        : scene(scene), ids(meshIds),
          smoothCosine(
              std::cos(std::clamp(smoothingDegrees, 0.0, 180.0) * std::numbers::pi / 180.0)) {}

    /// Fills `mesh`; `materials` receives the scene's material of each material id.
    void Make(Mesh& mesh, std::vector<uint32_t>& materials) {
        for (const uint32_t id : ids) {
            const ImportedMesh& m = scene.meshes[id];
            const auto at = std::find(materials.begin(), materials.end(), m.material);
            meshMaterial.push_back(static_cast<int>(at - materials.begin()));
            if (at == materials.end()) {
                materials.push_back(m.material);
            }
        }
        Weld();
        Gather();
        if (triangles.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
            positions.Values().size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
            throw Refused{"more faces or vertices than a mesh can hold"};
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
            face.setEdgeVisFlags(t.visible & 1, (t.visible >> 1) & 1, (t.visible >> 2) & 1);
            face.setSmGroup(smoothing[static_cast<size_t>(f)]);
            face.setMatID(static_cast<MtlID>(meshMaterial[static_cast<size_t>(t.mesh)]));
        }
        MapChannel(mesh, 0,
                   [](const ImportedMesh& m) { return m.colours.empty() ? nullptr : &m.colours; });
        for (int channel = 1; channel < MAX_MESHMAPS; ++channel) {
            const auto set = static_cast<uint32_t>(channel - 1);
            MapChannel(mesh, channel, [set](const ImportedMesh& m) -> const std::vector<Vec3>* {
                for (const ImportedUvSet& uv : m.uvSets) {
                    if (uv.set == set && !uv.values.empty()) {
                        return &uv.values;
                    }
                }
                return nullptr;
            });
        }
    }

private:
    int Welded(const Triangle& t, int k) const {
        return welded[static_cast<size_t>(t.mesh)][t.corner[k]];
    }

    void Weld() {
        for (const uint32_t id : ids) {
            const ImportedMesh& m = scene.meshes[id];
            std::vector<int> map(m.positions.size());
            for (size_t v = 0; v < m.positions.size(); ++v) {
                // A damaged file (a glTF buffer of other bytes) gives such values: refused, not
                // drawn as lines across the frame.
                if (!std::all_of(m.positions[v].begin(), m.positions[v].end(),
                                 [](float value) { return std::isfinite(value); })) {
                    throw Refused{"mesh " + std::to_string(id) +
                                  " has a vertex position that is not finite"};
                }
                map[v] = positions.Add(m.positions[v]);
            }
            welded.push_back(std::move(map));
        }
    }

    void Gather() {
        for (size_t k = 0; k < ids.size(); ++k) {
            for (const ImportedTriangle& t : scene.meshes[ids[k]].triangles) {
                triangles.push_back(Triangle{
                    static_cast<int>(k), {t.corner[0], t.corner[1], t.corner[2]}, t.visible});
            }
        }
    }

    const ImportedMesh& MeshOf(const Triangle& t) const {
        return scene.meshes[ids[static_cast<size_t>(t.mesh)]];
    }

    FaceNormal FaceNormalOf(const Triangle& t) const {
        const ImportedMesh& m = MeshOf(t);
        return NormalOf(ToPoint3(m.positions[t.corner[0]]), ToPoint3(m.positions[t.corner[1]]),
                        ToPoint3(m.positions[t.corner[2]]));
    }

    /// Whether two faces sharing an edge are smoothed together (see the header): `from` and `to`
    /// are the corners of each at the edge's two ends.
    bool Smooth(const Triangle& x, const FaceNormal& nx, int xFrom, int xTo, const Triangle& y,
                const FaceNormal& ny, int yFrom, int yTo) const {
        const ImportedMesh& mx = MeshOf(x);
        const ImportedMesh& my = MeshOf(y);
        if (!mx.normals.empty() && !my.normals.empty()) {
            const auto agree = [](const Vec3& a, const Vec3& b) {
                const Point3 p = Normalize(ToPoint3(a));
                const Point3 q = Normalize(ToPoint3(b));
                return p != Point3() && q != Point3() && DotProd(p, q) >= kNormalsAgree;
            };
            return agree(mx.normals[x.corner[xFrom]], my.normals[y.corner[yFrom]]) &&
                   agree(mx.normals[x.corner[xTo]], my.normals[y.corner[yTo]]);
        }
        const double cosine = nx.n[0] * ny.n[0] + nx.n[1] * ny.n[1] + nx.n[2] * ny.n[2];
        return cosine >= smoothCosine - 1e-12;
    }

    /// Whether two faces with area that a run of faces without area lies between are smooth:
    /// their face normals within the smoothing angle, or, where both files give normals, within
    /// the angle at which normals agree.
    bool FacesSmooth(const Triangle& x, const FaceNormal& nx, const Triangle& y,
                     const FaceNormal& ny) const {
        const bool given = !MeshOf(x).normals.empty() && !MeshOf(y).normals.empty();
        const double cosine = nx.n[0] * ny.n[0] + nx.n[1] * ny.n[1] + nx.n[2] * ny.n[2];
        return cosine >= (given ? kNormalsAgree : smoothCosine) - 1e-12;
    }

    /// The smoothing groups of the triangles (see the header).
    std::vector<DWORD> SmoothingGroups() const {
        const size_t count = triangles.size();
        std::vector<FaceNormal> normals(count);
        for (size_t f = 0; f < count; ++f) {
            normals[f] = FaceNormalOf(triangles[f]);
        }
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
        // Faces with area are joined across their smooth edges.
        const auto forEachPair = [&edges](auto visit) {
            for (size_t i = 0; i < edges.size();) {
                size_t end = i + 1;
                while (end < edges.size() && edges[end].edge == edges[i].edge) {
                    ++end;
                }
                // Every pair of the edge's faces; on an edge of very many faces each meets the
                // first only.
                const size_t last = end - i > 8 ? i + 1 : end;
                for (size_t p = i; p < end; ++p) {
                    for (size_t q = p + 1; q < end && (q < last || p == i); ++q) {
                        visit(edges[p], edges[q]);
                    }
                }
                i = end;
            }
        };
        forEachPair([&](const EdgeFace& p, const EdgeFace& q) {
            const FaceNormal& np = normals[p.face];
            const FaceNormal& nq = normals[q.face];
            if (np.hasArea && nq.hasArea &&
                Smooth(triangles[p.face], np, p.from, p.to, triangles[q.face], nq, q.from, q.to)) {
                groups.Join(p.face, q.face);
            }
        });
        // Faces without area, in runs that share edges, split nothing: a run joins the group of
        // its first neighbour with area, and two of its neighbours with area join each other
        // when their faces are smooth (a sliver inside a flat polygon keeps it one group, one
        // along a hard edge keeps the edge).
        std::vector<std::vector<uint32_t>> beside(count);
        forEachPair([&](const EdgeFace& p, const EdgeFace& q) {
            if (!normals[p.face].hasArea) {
                beside[p.face].push_back(q.face);
            }
            if (!normals[q.face].hasArea) {
                beside[q.face].push_back(p.face);
            }
        });
        std::vector<bool> seen(count);
        for (size_t f = 0; f < count; ++f) {
            if (normals[f].hasArea || seen[f]) {
                continue;
            }
            std::vector<uint32_t> run{static_cast<uint32_t>(f)};
            std::vector<uint32_t> around;
            seen[f] = true;
            for (size_t i = 0; i < run.size(); ++i) {
                for (const uint32_t other : beside[run[i]]) {
                    if (normals[other].hasArea) {
                        around.push_back(other);
                    } else if (!seen[other]) {
                        seen[other] = true;
                        run.push_back(other);
                    }
                }
            }
            const size_t anchor = around.empty() ? run.front() : around.front();
            for (const uint32_t lone : run) {
                groups.Join(lone, anchor);
            }
            const bool pairwise = around.size() <= kMaxGroupsLinkedPairwise;
            for (size_t a = 0; a < around.size(); ++a) {
                for (size_t b = a + 1; b < around.size() && (pairwise || b == a + 1); ++b) {
                    if (FacesSmooth(triangles[around[a]], normals[around[a]], triangles[around[b]],
                                    normals[around[b]])) {
                        groups.Join(around[a], around[b]);
                    }
                }
            }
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

    /// Fills map channel `channel` from the per-vertex values `values` gives for each mesh (null:
    /// the mesh has none and uses one zero map vertex). No channel when no mesh has it.
    template <class Values>
    void MapChannel(Mesh& mesh, int channel, Values values) {
        bool any = false;
        for (const uint32_t id : ids) {
            any = any || values(scene.meshes[id]) != nullptr;
        }
        if (!any) {
            return;
        }
        Welder welder;
        std::vector<std::vector<int>> indices;
        int zero = -1;
        for (const uint32_t id : ids) {
            const ImportedMesh& m = scene.meshes[id];
            const std::vector<Vec3>* given = values(m);
            std::vector<int> map(m.positions.size());
            for (size_t v = 0; v < m.positions.size(); ++v) {
                if (given != nullptr) {
                    map[v] = welder.Add((*given)[v]);
                } else {
                    if (zero < 0) {
                        zero = welder.Add(Vec3{0.0f, 0.0f, 0.0f});
                    }
                    map[v] = zero;
                }
            }
            indices.push_back(std::move(map));
        }
        const int count = static_cast<int>(welder.Values().size());
        if (!mesh.setNumMapVerts(channel, count)) {
            throw std::bad_alloc();
        }
        std::copy(welder.Values().begin(), welder.Values().end(), mesh.mapVerts(channel));
        TVFace* faces = mesh.mapFaces(channel);
        for (size_t f = 0; f < triangles.size(); ++f) {
            const Triangle& t = triangles[f];
            const auto& map = indices[static_cast<size_t>(t.mesh)];
            faces[f].setTVerts(static_cast<DWORD>(map[t.corner[0]]),
                               static_cast<DWORD>(map[t.corner[1]]),
                               static_cast<DWORD>(map[t.corner[2]]));
        }
    }

    const ImportedScene& scene;
    const std::vector<uint32_t>& ids;
    double smoothCosine;
    std::vector<int> meshMaterial;
    Welder positions;
    std::vector<std::vector<int>> welded;
    std::vector<Triangle> triangles;
};

/// A rotation of the importer's form (w, x, y, z).
using WxyzRotation = std::array<float, 4>;

/// The host's quaternion of a rotation of the importer's form.
Quat ToQuat(const WxyzRotation& q) {
    return Quat(q[1], q[2], q[3], q[0]);
}

/// Builds the host's nodes from an imported scene.
class ImportBuilder {
public:
    ImportBuilder(const ImportedScene& scene, const ImportOptions& options, ImportSummary& summary)
        : scene(scene), options(options), summary(summary) {}

    ~ImportBuilder() {
        // Whatever was made and never held by a node goes with the builder.
        held.clear();
    }

    /// Builds the nodes under `top`; throws Refused or std::bad_alloc.
    void Run(INode* top) {
        turned = (scene.flags & ImportedScene::kYUp) != 0 && options.upAxis == UpAxis::kTurnToZ;
        BuildNodes(top);
        Cameras(top);
        Lights(top);
        Animation();
    }

private:
    void BuildNodes(INode* top) {
        this->top = top;
        std::vector<INode*> made;
        made.reserve(scene.nodes.size());
        for (const ImportedNode& source : scene.nodes) {
            INode* parent = source.parent < 0 ? top : made[static_cast<size_t>(source.parent)];
            made.push_back(MakeNode(source, parent));
        }
    }

    /// The transform `tm` of the node `node` in the host's axes: a node right under the import's
    /// top turns with the file when the file is turned.
    Matrix3 InHostAxes(const Matrix3& tm, INode* node) const {
        return turned && topNodes.count(node) != 0 ? tm * YUpToZUp() : tm;
    }

    /// +90 degrees about X for row vectors: (x, y, z) to (x, -z, y).
    static Matrix3 YUpToZUp() {
        return Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 1.0f),
                       Point3(0.0f, -1.0f, 0.0f), Point3(0.0f, 0.0f, 0.0f));
    }

    INode* MakeNode(const ImportedNode& source, INode* parent) {
        const std::string& name = source.name;
        Matrix3 tm = ToMatrix3(source.transform);
        if (!IsFinite(tm)) {
            throw Refused{"node '" + name + "' has a transform that is not finite"};
        }
        auto owned = std::make_unique<INode>();
        INode* node = owned.get();
        node->SetName(name.c_str());
        if (parent == top) {
            topNodes.insert(node);
            tm = InHostAxes(tm, node);
        }
        if (!node->SetTransformKey(0, tm) || !parent->AttachChild(node)) {
            throw std::bad_alloc();
        }
        owned.release(); // the parent owns it now
        ++summary.nodes;
        nodes.try_emplace(name, node);
        if (!source.meshes.empty()) {
            const Shared& shared = MeshesOf(source.meshes, name);
            if (!node->SetObjectRef(shared.object) || !node->SetMtl(shared.material)) {
                throw std::bad_alloc();
            }
            summary.faces += shared.object->GetMesh().getNumFaces();
            meshNodes.push_back(node);
        }
        return node;
    }

    struct Shared {
        TriObject* object;
        MultiMtl* material;
    };

    const Shared& MeshesOf(const std::vector<uint32_t>& ids, const std::string& node) {
        const auto found = meshSets.find(ids);
        if (found != meshSets.end()) {
            return found->second;
        }
        auto* object = new TriObject();
        Hold(object);
        std::vector<uint32_t> materials;
        try {
            MeshMaker(scene, ids, options.smoothingDegrees).Make(object->GetMesh(), materials);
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

    Mtl* MaterialOf(uint32_t index) {
        if (index >= scene.materials.size()) {
            return nullptr;
        }
        const auto found = materials.find(index);
        if (found != materials.end()) {
            return found->second;
        }
        const ImportedMaterial& source = scene.materials[index];
        auto* mtl = new StdMtl();
        Hold(mtl);
        const auto colour = [](const Vec3& c) { return Color(c[0], c[1], c[2]); };
        if ((source.has & ImportedMaterial::kDiffuse) != 0) {
            mtl->diffuse = colour(source.diffuse);
        }
        if ((source.has & ImportedMaterial::kAmbient) != 0) {
            mtl->ambient = colour(source.ambient);
        }
        if ((source.has & ImportedMaterial::kSpecular) != 0) {
            mtl->specular = colour(source.specular);
        }
        const float exponent = source.shininess;
        if ((source.has & ImportedMaterial::kShininess) != 0 && exponent > 1.0f &&
            std::isfinite(exponent)) {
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
            topNodes.insert(owned.get());
            if ((turned && !owned->SetTransformKey(0, YUpToZUp())) ||
                !top->AttachChild(owned.get())) {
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

    void Cameras(INode* top) {
        for (const ImportedCamera& source : scene.cameras) {
            const std::string& name = source.name;
            auto* camera = new StdCamera();
            Hold(camera);
            CameraState& state = camera->settings;
            if (source.orthographicHalfWidth != 0.0f) {
                if (!(source.orthographicHalfWidth > 0.0f) ||
                    !std::isfinite(source.orthographicHalfWidth)) {
                    throw Refused{"camera '" + name + "': an orthographic width of " +
                                  std::to_string(source.orthographicHalfWidth) + " is not above 0"};
                }
                // The host's orthographic camera shows the width its perspective view shows at
                // the target distance: 2 tdist tan(fov / 2).
                state.isOrtho = TRUE;
                state.tdist =
                    static_cast<float>(source.orthographicHalfWidth / std::tan(state.fov * 0.5));
            } else {
                const double degrees = source.horizontalFov * 180.0 / std::numbers::pi;
                if (!(degrees > 0.0 && degrees < 180.0)) {
                    throw Refused{"camera '" + name + "': a field of view of " +
                                  std::to_string(degrees) + " degrees is outside (0, 180)"};
                }
                state.fov = source.horizontalFov;
            }
            state.manualClip = TRUE;
            state.hither = source.clipNear;
            state.yon = source.clipFar;
            const Matrix3 frame =
                LookFrame(ToPoint3(source.position), ToPoint3(source.lookAt), ToPoint3(source.up));
            if (!IsFinite(frame)) {
                throw Refused{"camera '" + name + "' has a position that is not finite"};
            }
            INode* node = PlaceOn(name, frame, top);
            if (!node->SetObjectRef(camera)) {
                throw std::bad_alloc();
            }
            if (source.aspect > 0.0f && std::isfinite(source.aspect)) {
                summary.cameraAspects.emplace_back(node, source.aspect);
            }
            ++summary.cameras;
        }
    }

    /// The centre of the imported meshes' bounds at time 0 and half their diagonal.
    std::pair<Point3, double> MeshBounds() const {
        Point3 low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max());
        Point3 high = -low;
        bool any = false;
        for (INode* node : meshNodes) {
            const Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
            const Matrix3 tm = node->GetNodeTM(0);
            for (int v = 0; v < mesh.getNumVerts(); ++v) {
                const Point3 p = mesh.getVert(v) * tm;
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], p[i]);
                    high[i] = std::max(high[i], p[i]);
                }
                any = true;
            }
        }
        if (!any) {
            return {Point3(), 0.0};
        }
        return {(low + high) * 0.5f, Length(high - low) * 0.5};
    }

    void Lights(INode* top) {
        const bool photometric = (scene.flags & ImportedScene::kPhotometricLights) != 0;
        std::pair<Point3, double> bounds;
        if (photometric && !scene.lights.empty()) {
            bounds = MeshBounds();
        }
        for (const ImportedLight& source : scene.lights) {
            const std::string& name = source.name;
            int type = OMNI_LGT;
            if (source.type == ImportedLight::kDirectional) {
                type = DIRECT_LGT;
            } else if (source.type == ImportedLight::kSpot) {
                type = SPOT_LGT;
            }
            auto* light = new StdLight(type);
            Hold(light);
            LightState& state = light->settings;
            state.ambientOnly = source.type == ImportedLight::kAmbient ? TRUE : FALSE;
            if (type == SPOT_LGT) {
                const auto degrees = [](float angle) {
                    const float d =
                        static_cast<float>(angle * 360.0 / std::numbers::pi); // the whole cone
                    return std::isfinite(d) ? std::clamp(d, 0.5f, 179.5f) : 45.0f;
                };
                state.fallsize = degrees(source.outerCone);
                state.hotsize = std::min(degrees(source.innerCone), state.fallsize);
            }
            const Matrix3 frame = LookFrame(ToPoint3(source.position), ToPoint3(source.direction),
                                            ToPoint3(source.up));
            if (!IsFinite(frame)) {
                throw Refused{"light '" + name + "' has a position that is not finite"};
            }
            INode* node = PlaceOn(name, frame, top);
            if (!node->SetObjectRef(light)) {
                throw std::bad_alloc();
            }
            const Vec3& c = source.colour;
            const float intensity = std::max({c[0], c[1], c[2]});
            if (intensity > 0.0f && std::isfinite(intensity)) {
                state.color = Color(c[0] / intensity, c[1] / intensity, c[2] / intensity);
                double multiplier = intensity;
                if (photometric && source.type != ImportedLight::kAmbient) {
                    // Illuminance in lux, then the brightness of a white surface facing it.
                    double lux = intensity;
                    if (type != DIRECT_LGT) {
                        const Point3 at = node->GetNodeTM(0).GetTrans();
                        const double distance =
                            std::max(double{Length(at - bounds.first)}, bounds.second);
                        lux = distance > 0.0 ? intensity / (distance * distance) : intensity;
                    }
                    multiplier = lux / std::numbers::pi;
                }
                state.intens = static_cast<float>(multiplier);
            } else {
                state.intens = 0.0f;
            }
            ++summary.lights;
        }
    }

    void Animation() {
        if (scene.animations.empty()) {
            return;
        }
        const ImportedAnimation& animation = scene.animations.front();
        const double perSecond =
            animation.ticksPerSecond > 0.0 && std::isfinite(animation.ticksPerSecond)
                ? animation.ticksPerSecond
                : 25.0;
        const auto ticks = [perSecond](double time) {
            const double t = std::round(time / perSecond * TIME_TICKSPERSEC);
            return static_cast<TimeValue>(std::clamp(t, -1e9, 1e9));
        };
        if (animation.duration > 0.0 && std::isfinite(animation.duration)) {
            summary.animation = Interval(0, ticks(animation.duration));
        }
        for (const ImportedChannel& channel : animation.channels) {
            const auto found = nodes.find(channel.node);
            if (found == nodes.end()) {
                continue;
            }
            for (const double time : KeyTimes(channel)) {
                const Matrix3 tm = InHostAxes(Sample(channel, time), found->second);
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
    static void AddTimes(std::vector<double>& times, const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            if (std::isfinite(key.time)) {
                times.push_back(key.time);
            }
        }
    }

    /// The key times of a channel: of its positions, rotations and scalings together.
    static std::vector<double> KeyTimes(const ImportedChannel& channel) {
        std::vector<double> times;
        AddTimes(times, channel.positions);
        AddTimes(times, channel.rotations);
        AddTimes(times, channel.scalings);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        return times;
    }

    template <class V, class Blend>
    static V Interpolate(const std::vector<ImportedKey<V>>& keys, double time, V none,
                         Blend blend) {
        if (keys.empty()) {
            return none;
        }
        if (time <= keys.front().time) {
            return keys.front().value;
        }
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            if (time < keys[i + 1].time) {
                const double span = keys[i + 1].time - keys[i].time;
                const float f =
                    span > 0.0 ? static_cast<float>((time - keys[i].time) / span) : 0.0f;
                return blend(keys[i].value, keys[i + 1].value, f);
            }
        }
        return keys.back().value;
    }

    static Quat Rotation(const ImportedChannel& channel, double time) {
        const auto slerp = [](const WxyzRotation& a, const WxyzRotation& b, float f) {
            const Quat q = Slerp(Normalize(ToQuat(a)), Normalize(ToQuat(b)), f);
            return WxyzRotation{q.w, q.x, q.y, q.z};
        };
        return Normalize(ToQuat(
            Interpolate(channel.rotations, time, WxyzRotation{1.0f, 0.0f, 0.0f, 0.0f}, slerp)));
    }

    static Matrix3 Sample(const ImportedChannel& channel, double time) {
        const auto lerp = [](const Vec3& a, const Vec3& b, float f) {
            return Vec3{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f,
                        a[2] + (b[2] - a[2]) * f};
        };
        const Vec3 position = Interpolate(channel.positions, time, Vec3{0.0f, 0.0f, 0.0f}, lerp);
        const Vec3 scaling = Interpolate(channel.scalings, time, Vec3{1.0f, 1.0f, 1.0f}, lerp);
        AffineParts parts;
        parts.t = ToPoint3(position);
        parts.q = Rotation(channel, time);
        parts.k = ToPoint3(scaling);
        return ComposeAffine(parts);
    }

    /// Keeps a new target until the builder ends; a target it cannot keep is deleted at once.
    void Hold(ReferenceTarget* target) {
        try {
            held.emplace_back(target);
        } catch (const std::bad_alloc&) {
            target->DeleteThis();
            throw;
        }
    }

    const ImportedScene& scene;
    const ImportOptions& options;
    ImportSummary& summary;
    /// Everything made, held until the builder ends, so that what no node took goes then.
    std::vector<TargetHold> held;
    std::map<std::vector<uint32_t>, Shared> meshSets;
    std::map<uint32_t, Mtl*> materials;
    std::unordered_map<std::string, INode*> nodes;
    std::vector<INode*> meshNodes;
    /// Where the import's nodes go, and the nodes made right under it (they take the turn).
    INode* top = nullptr;
    std::set<INode*> topNodes;
    /// The file is +Y up and is turned to the host's +Z.
    bool turned = false;
};

/// Whether the importer's `file` is the imported `path` itself: the same name made absolute, or
/// the same file (device and inode).
bool IsTheImportedFile(const std::string& file, const std::string& path) {
    std::error_code failure;
    if (std::filesystem::absolute(path, failure).lexically_normal() ==
        std::filesystem::path(file).lexically_normal()) {
        return true;
    }
    struct stat fileInfo {};
    struct stat pathInfo {};
    return stat(file.c_str(), &fileInfo) == 0 && stat(path.c_str(), &pathInfo) == 0 &&
           fileInfo.st_dev == pathInfo.st_dev && fileInfo.st_ino == pathInfo.st_ino;
}

} // namespace

bool BuildImportedScene(const ImportedScene& scene, INode* parent, const ImportOptions& options,
                        ImportSummary& summary, std::string& error) {
    summary = ImportSummary();
    if (parent == nullptr) {
        error = "no scene to import into";
        return false;
    }
    // The new nodes join the parent as they are made; a refused scene takes them away again,
    // last first, so that the parent is as it was.
    const int before = parent->NumberOfChildren();
    try {
        ImportBuilder builder(scene, options, summary);
        builder.Run(parent);
        return true;
    } catch (const Refused& refused) {
        error = refused.text;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    while (parent->NumberOfChildren() > before) {
        delete parent->GetChildNode(parent->NumberOfChildren() - 1);
    }
    summary = ImportSummary();
    return false;
}

bool ImportScene(const std::string& path, INode* parent, ImportSummary& summary, std::string& error,
                 const ImportOptions& options) {
    summary = ImportSummary();
    if (parent == nullptr) {
        error = "cannot import '" + path + "': no scene to import into";
        return false;
    }
    // A file that does not open is said in the system's words before the importer starts: the
    // importer would say only that it cannot open it, or, for a name of no format it knows, that
    // it is of no such format; and a pipe would keep it waiting out its time.
    std::string reason;
    if (!CanReadFile(path, reason)) {
        error = "cannot import '" + path + "': " + reason;
        return false;
    }
    ImportedScene scene;
    const std::string program = options.program.empty() ? ImporterProgram() : options.program;
    std::function<void()> reading;
    if (options.progress) {
        reading = [&options, &path] { options.progress(path, ImportStage::kReading); };
    }
    const bool read = RunImporter(program, path, options.limits, scene, error, reading);
    if (read && options.progress) {
        options.progress(path, ImportStage::kBuilding);
    }
    if (!read || !BuildImportedScene(scene, parent, options, summary, error)) {
        error = "cannot import '" + path + "': " + error;
        return false;
    }
    for (const std::string& file : scene.files) {
        if (!IsTheImportedFile(file, path)) {
            summary.companions.push_back(file);
        }
    }
    summary.textures = scene.textures;
    return true;
}

} // namespace host
