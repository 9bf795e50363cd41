#pragma once

// The host's triangle mesh: vertices, faces, up to 100 map channels, selections, face normals,
// render normals and face-data channels.
//
// Invariants:
// - Every per-face array (faces, face normals, the map faces of each supported channel) holds
//   exactly getNumFaces() entries, every per-vertex array (vertices, render vertices, specified
//   normals) getNumVerts(). The selections are sized with them (edgeSel three bits per face)
//   when the counts change, but are public and may be given any size; a bit outside reads 0.
// - Face and render normals are built only by buildNormals(); edits of vertices or faces leave
//   them as they are until the next build (new entries are zero).
// - Every change of the face count tells every face-data channel, after the change: adding
//   faces (setNumFaces), deleting them (setNumFaces, DeleteFaceSet), cloning them (CloneFaces)
//   and attaching another mesh (AttachMesh). A channel's failure does not undo the change.
// - A copy holds everything: vertices, faces, maps, selections, normals and clones of the
//   face-data channels. Copying throws std::bad_alloc when memory runs out (the target is then
//   unchanged); the other operations report it as FALSE and keep the mesh as it was.
//
// Vertex and map indices of faces are not checked against the counts: readers that follow them
// check them (buildNormals, getBoundingBox and the adjacency lists skip what lies outside).

#include "platform/host/BitArray.h"
#include "platform/host/Box3.h"
#include "platform/host/FaceData.h"
#include "platform/host/Matrix3.h"

#include <array>
#include <cassert>
#include <memory>
#include <optional>
#include <vector>

#pragma GCC visibility push(default)

// Edge-visibility bits of Face::flags: bit k for edge k (edge k joins corners k and k + 1).
inline constexpr DWORD EDGE_A = 0x1;
inline constexpr DWORD EDGE_B = 0x2;
inline constexpr DWORD EDGE_C = 0x4;
inline constexpr DWORD EDGE_ALL = EDGE_A | EDGE_B | EDGE_C;

/// A triangle: three vertex indices, smoothing groups (one bit per group), edge visibility and
/// the material id (bits 16-31 of flags).
class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    DWORD flags = 0;

    void setVerts(DWORD a, DWORD b, DWORD c) {
        v[0] = a;
        v[1] = b;
        v[2] = c;
    }
    DWORD getVert(int k) const { return v[k]; }
    void setSmGroup(DWORD groups) { smGroup = groups; }
    DWORD getSmGroup() const { return smGroup; }
    /// Sets the visibility of the three edges at once.
    void setEdgeVisFlags(int a, int b, int c) {
        flags = (flags & ~EDGE_ALL) | (a ? EDGE_A : 0) | (b ? EDGE_B : 0) | (c ? EDGE_C : 0);
    }
    int getEdgeVis(int k) const { return (flags >> k) & 1; }
    MtlID getMatID() const { return static_cast<MtlID>(flags >> 16); }
    void setMatID(MtlID id) { flags = (flags & 0xFFFFu) | (static_cast<DWORD>(id) << 16); }
};

/// The three map-vertex indices of a face in one map channel.
class TVFace {
public:
    DWORD t[3] = {0, 0, 0};

    void setTVerts(DWORD a, DWORD b, DWORD c) {
        t[0] = a;
        t[1] = b;
        t[2] = c;
    }
    DWORD getTVert(int k) const { return t[k]; }
};

/// A map vertex: texture coordinates (u, v, w), or a colour (r, g, b) in channel 0.
using UVVert = Point3;

/// The number of map channels: 0 (vertex colours) to 99.
inline constexpr int MAX_MESHMAPS = 100;

// Selection levels (Mesh::selLevel).
inline constexpr DWORD MESH_OBJECT = 1;
inline constexpr DWORD MESH_VERTEX = 2;
inline constexpr DWORD MESH_FACE = 4;
inline constexpr DWORD MESH_EDGE = 8;

/// One render normal with the smoothing groups it stands for.
class RNormal {
public:
    Point3 normal;
    DWORD smGroup = 0;

    const Point3& getNormal() const { return normal; }
    DWORD getSmGroup() const { return smGroup; }
};

// Render-vertex flags: the low 8 bits count the vertex's normals.
inline constexpr DWORD NORCT_MASK = 0xFF;
inline constexpr DWORD SPECIFIED_NORMAL = 0x4000;

/// The render normals of one vertex. The faces around the vertex that share a smoothing-group
/// bit (directly or through other such faces) share one normal: the normalised sum of their
/// face normals, standing for the union of their groups. Faces of group 0 have none.
/// - count 0: no face with a group touches the vertex;
/// - count 1: `rn` holds the normal (`ern` is empty);
/// - count above 1: `ern` holds them, in the order of each one's first face (`rn` is zero);
/// - SPECIFIED_NORMAL: the vertex has a specified normal, which `rn` holds (count 1).
class RVertex {
public:
    DWORD rFlags = 0;
    RNormal rn;
    std::vector<RNormal> ern;
};

class Mesh : public MaxHeapOperators {
public:
    Mesh() = default;
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    ~Mesh();

    /// Sets the vertex count; with `keep` the vertices below the smaller count stay, otherwise
    /// all are zero. FALSE (mesh unchanged) when memory runs out or n is negative.
    BOOL setNumVerts(int n, BOOL keep = FALSE);
    int getNumVerts() const { return static_cast<int>(verts.size()); }
    /// Sets the face count; with `keep` the faces below the smaller count stay (the channels
    /// hear FacesCreated for the new ones or FacesDeleted for the removed ones), otherwise all
    /// faces are zero (the channels hear AllFacesDeleted and FacesCreated). New faces and map
    /// faces are zero. FALSE (mesh unchanged) when memory runs out or n is negative.
    BOOL setNumFaces(int n, BOOL keep = FALSE);
    int getNumFaces() const { return static_cast<int>(faces.size()); }

    // Element access: the index must lie inside the mesh (an assertion checks it).
    Point3& getVert(int i) { return verts[Vertex(i)]; }
    const Point3& getVert(int i) const { return verts[Vertex(i)]; }
    void setVert(int i, const Point3& p) { verts[Vertex(i)] = p; }
    /// The vertex array from vertex i on (for bulk transforms); i may be the vertex count.
    Point3* getVertPtr(int i) { return verts.data() + Vertex(i, 1); }
    const Point3* getVertPtr(int i) const { return verts.data() + Vertex(i, 1); }
    Face& getFace(int f) { return faces[FaceIndex(f)]; }
    const Face& getFace(int f) const { return faces[FaceIndex(f)]; }

    /// Whether map channel mp (0..99) exists.
    BOOL mapSupport(int mp) const;
    /// Creates map channel mp (its map faces zero, no map vertices) or removes it. FALSE when mp
    /// is outside 0..99 or memory runs out.
    BOOL setMapSupport(int mp, BOOL support = TRUE);
    /// Sets the number of map vertices of channel mp, creating the channel when it does not
    /// exist; with `keep` the map vertices below the smaller count stay, otherwise all are zero.
    BOOL setNumMapVerts(int mp, int n, BOOL keep = FALSE);
    /// 0 for a channel that does not exist.
    int getNumMapVerts(int mp) const;
    /// The map vertices and map faces of channel mp; null when it does not exist.
    UVVert* mapVerts(int mp);
    const UVVert* mapVerts(int mp) const;
    TVFace* mapFaces(int mp);
    const TVFace* mapFaces(int mp) const;

    /// Builds the face normals (the unit normal of (v1 - v0) x (v2 - v1); zero for a face
    /// without area or with a vertex index outside the mesh) and the render normals (RVertex).
    void buildNormals();
    const Point3& getFaceNormal(int f) const { return faceNormals[FaceIndex(f)]; }
    void setFaceNormal(int f, const Point3& n) { faceNormals[FaceIndex(f)] = n; }
    /// The render normals of vertex v, as the last buildNormals made them.
    RVertex& getRVert(int v) { return rVerts[Vertex(v)]; }
    const RVertex& getRVert(int v) const { return rVerts[Vertex(v)]; }
    /// Gives vertex v a specified normal, which the next buildNormals takes as its render
    /// normal (normalised) instead of one made from the faces.
    void setSpecifiedNormal(int v, const Point3& n);

    /// The box of the vertices, each transformed by tm when given.
    Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

    /// The face-data manager for FACEDATAMGR_INTERFACE; null for any other id.
    BaseInterface* GetInterface(Interface_ID id);

    /// Removes the faces flagged in `set` (bits beyond the face count are ignored) with their
    /// map faces, normals and selection bits; vertices stay. The channels hear FacesDeleted with
    /// the set sized to the old face count.
    BOOL DeleteFaceSet(const BitArray& set);
    /// Appends a copy of each face flagged in `set`, in ascending order, with its map faces,
    /// normal and selection bits. The channels hear FacesClonedAndAppended with the set sized to
    /// the old face count.
    BOOL CloneFaces(const BitArray& set);
    /// Appends the other mesh's vertices and faces (its vertex and map indices moved behind
    /// this mesh's). A map channel that only one mesh has gets one zero map vertex, which the
    /// faces of the other mesh use. Each face-data channel of this mesh takes the other's
    /// channel of its id (AppendChannel), or hears FacesCreated for the new faces when the other
    /// has none; a channel only the other has is created here (CreateChannel), told
    /// FacesCreated for this mesh's faces and then appended, so every channel ends with the new
    /// face count.
    BOOL AttachMesh(const Mesh& other);

    /// Selection level: MESH_OBJECT, MESH_VERTEX, MESH_FACE or MESH_EDGE.
    DWORD selLevel = MESH_OBJECT;
    BitArray vertSel;
    BitArray faceSel;
    /// Three bits per face: bit 3f + k for edge k of face f.
    BitArray edgeSel;

private:
    struct MapChannel {
        std::vector<UVVert> verts;
        std::vector<TVFace> faces;
    };

    const MapChannel* Map(int mp) const;
    MapChannel* Map(int mp);
    void Swap(Mesh& other) noexcept;
    size_t Vertex(int i, [[maybe_unused]] int past = 0) const {
        assert(i >= 0 && static_cast<size_t>(i) < verts.size() + static_cast<size_t>(past));
        return static_cast<size_t>(i);
    }
    size_t FaceIndex(int f) const {
        assert(f >= 0 && static_cast<size_t>(f) < faces.size());
        return static_cast<size_t>(f);
    }

    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<Point3> faceNormals;
    std::vector<RVertex> rVerts;
    std::vector<std::optional<Point3>> specifiedNormals;
    std::array<std::unique_ptr<MapChannel>, MAX_MESHMAPS> maps;
    IFaceDataMgr faceData;
};

#pragma GCC visibility pop
