/*
 * Geometry and topology work for a triangle mesh: copying, resizing, map channels, normals, and
 * deleting, cloning and attaching faces. Data about one face lives in parallel arrays (faces, face
 * normals, the faces of each supported map channel, one selection bit, three edge bits) and in the
 * face data channels, so a method that changes the face count changes them together. These methods
 * allocate first and return FALSE on bad_alloc, then commit, and tell the channels last. Normals
 * are not kept up to date by edits; buildNormals recomputes them from the current vertices, faces
 * and specified normals.
 */
#include "platform/host/Mesh.h"

#include <iterator>
#include <numeric>
#include <utility>

namespace {

/// dst grows to `size` bits (kept), then takes `count` bits of src from position `base` on.
void AppendBits(BitArray& dst, int size, int base, const BitArray& src, int count) {
    // The second argument keeps the bits already set while the array grows.
    dst.SetSize(size, 1);
    for (int i = 0; i < count; ++i) {
        dst.Set(base + i, src[i]);
    }
}

/// The flagged faces of `set` below `faceCount`, as a set of exactly that size.
BitArray FacesOf(const BitArray& set, int faceCount) {
    // The result has exactly one bit per face, whatever the caller passed: surplus bits are
    // dropped and missing ones count as clear. Callers rely on this when they index it by face and
    // when they compute new sizes from NumberSet.
    BitArray sized(faceCount);
    const int limit = set.GetSize() < faceCount ? set.GetSize() : faceCount;
    for (int f = 0; f < limit; ++f) {
        if (set[f]) {
            sized.Set(f);
        }
    }
    return sized;
}

} // namespace

// Map channels are held by unique pointers and face data channels by pointer, so neither can be
// copied memberwise; both are duplicated in the body, and the copy shares no map channel with its
// source.
Mesh::Mesh(const Mesh& other)
    : selLevel(other.selLevel), vertSel(other.vertSel), faceSel(other.faceSel),
      edgeSel(other.edgeSel), verts(other.verts), faces(other.faces),
      faceNormals(other.faceNormals), rVerts(other.rVerts),
      specifiedNormals(other.specifiedNormals) {
    for (int mp = 0; mp < MAX_MESHMAPS; ++mp) {
        if (other.maps[mp]) {
            maps[mp] = std::make_unique<MapChannel>(*other.maps[mp]);
        }
    }
    faceData.CloneFrom(other.faceData);
}

// The copy is built completely before anything here changes, so a failed allocation leaves this
// mesh as it was. The old contents go away with the local copy.
Mesh& Mesh::operator=(const Mesh& other) {
    if (this != &other) {
        Mesh copy(other);
        Swap(copy);
    }
    return *this;
}

Mesh::~Mesh() = default;

// Exchanges the containers without copying elements, so pointers into the arrays follow the data
// to the other mesh. Of faceData only the channel list moves; the manager object itself stays with
// its mesh, and so does the address GetInterface gives out. A new data member must be added here
// too, or assignment will miss it.
void Mesh::Swap(Mesh& other) noexcept {
    std::swap(selLevel, other.selLevel);
    std::swap(vertSel, other.vertSel);
    std::swap(faceSel, other.faceSel);
    std::swap(edgeSel, other.edgeSel);
    verts.swap(other.verts);
    faces.swap(other.faces);
    faceNormals.swap(other.faceNormals);
    rVerts.swap(other.rVerts);
    specifiedNormals.swap(other.specifiedNormals);
    maps.swap(other.maps);
    faceData.channels.swap(other.faceData.channels);
}

// Resizes the vertices with their render vertices, specified normals and selection bits. With
// keep, the first min(old, n) entries survive; without it all start afresh. Faces are not touched,
// so after shrinking some may name vertices that are gone; buildNormals leaves such faces out.
BOOL Mesh::setNumVerts(int n, BOOL keep) {
    if (n < 0) {
        return FALSE;
    }
    const size_t count = static_cast<size_t>(n);
    BitArray selection;
    try {
        selection = vertSel;
        // Every allocation before the first change: the mesh stays as it was on failure.
        verts.reserve(count);
        rVerts.reserve(count);
        specifiedNormals.reserve(count);
        selection.SetSize(n, keep);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // Clearing keeps the reserved capacity, so the resizes below need no new memory for the
    // arrays, and old elements are not carried over.
    if (!keep) {
        verts.clear();
        rVerts.clear();
        specifiedNormals.clear();
    }
    verts.resize(count);
    rVerts.resize(count);
    specifiedNormals.resize(count);
    vertSel = std::move(selection);
    return TRUE;
}

// Resizes everything stored per face, including the faces of supported map channels; vertices and
// map vertices stay. A negative count is refused before anything changes.
BOOL Mesh::setNumFaces(int n, BOOL keep) {
    if (n < 0) {
        return FALSE;
    }
    const int old = getNumFaces();
    const size_t count = static_cast<size_t>(n);
    BitArray faceSelection;
    BitArray edgeSelection;
    try {
        faceSelection = faceSel;
        edgeSelection = edgeSel;
        faces.reserve(count);
        faceNormals.reserve(count);
        for (auto& map : maps) {
            if (map) {
                map->faces.reserve(count);
            }
        }
        faceSelection.SetSize(n, keep);
        // Each face owns three edge bits: edge k of face f is bit 3 * f + k, so face 4 has bits 12
        // to 14.
        edgeSelection.SetSize(3 * n, keep);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (!keep) {
        faces.clear();
        faceNormals.clear();
        for (auto& map : maps) {
            if (map) {
                map->faces.clear();
            }
        }
    }
    faces.resize(count);
    faceNormals.resize(count);
    for (auto& map : maps) {
        if (map) {
            map->faces.resize(count);
        }
    }
    faceSel = std::move(faceSelection);
    edgeSel = std::move(edgeSelection);

    // The channels hear of the change as ranges of start and count. With keep, going from 10 faces
    // to 4 reports FacesDeleted(4, 6), and from 4 to 10 FacesCreated(4, 6). Without keep, the old
    // faces are reported as deleted and the new ones as created from 0, even when the count is the
    // same.
    for (IFaceDataChannel* channel : faceData.channels) {
        if (!keep) {
            if (old > 0) {
                channel->AllFacesDeleted();
            }
            if (n > 0) {
                channel->FacesCreated(0, static_cast<ULONG>(n));
            }
        } else if (n > old) {
            channel->FacesCreated(static_cast<ULONG>(old), static_cast<ULONG>(n - old));
        } else if (n < old) {
            channel->FacesDeleted(static_cast<ULONG>(n), static_cast<ULONG>(old - n));
        }
    }
    return TRUE;
}

// Null both for a channel number out of range and for a channel without support, so callers need
// only one test.
const Mesh::MapChannel* Mesh::Map(int mp) const {
    return mp >= 0 && mp < MAX_MESHMAPS ? maps[static_cast<size_t>(mp)].get() : nullptr;
}

Mesh::MapChannel* Mesh::Map(int mp) {
    return mp >= 0 && mp < MAX_MESHMAPS ? maps[static_cast<size_t>(mp)].get() : nullptr;
}

BOOL Mesh::mapSupport(int mp) const {
    return Map(mp) != nullptr;
}

// Switching support off discards the channel's map vertices and faces. Switching it on leaves an
// existing channel alone; a new one starts without map vertices but with one map face per mesh
// face, the size the face operations count on.
BOOL Mesh::setMapSupport(int mp, BOOL support) {
    if (mp < 0 || mp >= MAX_MESHMAPS) {
        return FALSE;
    }
    auto& slot = maps[static_cast<size_t>(mp)];
    if (!support) {
        slot.reset();
        return TRUE;
    }
    if (!slot) {
        try {
            auto map = std::make_unique<MapChannel>();
            map->faces.resize(faces.size());
            slot = std::move(map);
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
    }
    return TRUE;
}

// Supports the channel first if needed. A negative count is tested before that, so it creates no
// channel; if only the reservation of the vertices fails, a channel just created remains.
BOOL Mesh::setNumMapVerts(int mp, int n, BOOL keep) {
    if (n < 0 || !setMapSupport(mp, TRUE)) {
        return FALSE;
    }
    MapChannel& map = *maps[static_cast<size_t>(mp)];
    try {
        map.verts.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (!keep) {
        map.verts.clear();
    }
    map.verts.resize(static_cast<size_t>(n));
    return TRUE;
}

int Mesh::getNumMapVerts(int mp) const {
    const MapChannel* map = Map(mp);
    return map ? static_cast<int>(map->verts.size()) : 0;
}

// The pointer leads into the channel's own array, so it is good only until the map vertices are
// resized or the channel is dropped.
UVVert* Mesh::mapVerts(int mp) {
    MapChannel* map = Map(mp);
    return map ? map->verts.data() : nullptr;
}

const UVVert* Mesh::mapVerts(int mp) const {
    const MapChannel* map = Map(mp);
    return map ? map->verts.data() : nullptr;
}

TVFace* Mesh::mapFaces(int mp) {
    MapChannel* map = Map(mp);
    return map ? map->faces.data() : nullptr;
}

const TVFace* Mesh::mapFaces(int mp) const {
    const MapChannel* map = Map(mp);
    return map ? map->faces.data() : nullptr;
}

// Recomputes face normals first, then gathers the faces around each vertex and merges them by
// smoothing group into one or more render normals. Specified normals replace the result at their
// vertices. Earlier render vertices are overwritten.
void Mesh::buildNormals() {
    const size_t vertexCount = verts.size();
    // One index out of range excludes the whole face: it gets a default normal and is left out of
    // the lists around its other vertices too.
    const auto inside = [vertexCount](const Face& face) {
        return face.v[0] < vertexCount && face.v[1] < vertexCount && face.v[2] < vertexCount;
    };
    for (size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        if (!inside(face)) {
            faceNormals[f] = Point3();
            continue;
        }
        const Point3& p0 = verts[face.v[0]];
        const Point3& p1 = verts[face.v[1]];
        const Point3& p2 = verts[face.v[2]];
        // The winding decides the side: corners (0,0,0), (1,0,0), (0,1,0) give edges (1,0,0) and
        // (-1,1,0), whose cross product is (0,0,1). Being normalized here, large and small faces
        // weigh the same in the vertex sums below.
        faceNormals[f] = Normalize(CrossProd(p1 - p0, p2 - p1));
    }

    // The faces around each vertex, in face order, each once (a face may name a vertex twice):
    // first a count per vertex, then the lists in one array.
    std::vector<size_t> start(vertexCount + 1, 0);
    // Visits the distinct vertices of a face: for 5, 5, 7 it calls visit with 5 and 7. Both passes
    // use it, so the counts match the entries written later.
    const auto corners = [&](const Face& face, auto&& visit) {
        for (int k = 0; k < 3; ++k) {
            const DWORD v = face.v[k];
            if ((k < 1 || v != face.v[0]) && (k < 2 || v != face.v[1])) {
                visit(v);
            }
        }
    };
    for (const Face& face : faces) {
        if (inside(face)) {
            corners(face, [&](DWORD v) { ++start[v + 1]; });
        }
    }
    // The counts sit one place to the right, so the running sum turns them into offsets: counts 2,
    // 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3. The faces of vertex v then lie from
    // start[v] up to, not including, start[v + 1].
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<size_t> around(start[vertexCount]);
    // A write cursor per vertex; start itself must stay intact for the loop over the vertices.
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t f = 0; f < faces.size(); ++f) {
        if (inside(faces[f])) {
            corners(faces[f], [&](DWORD v) { around[next[v]++] = f; });
        }
    }

    struct Group {
        DWORD mask;
        Point3 sum;
    };
    std::vector<Group> groups;
    for (size_t v = 0; v < vertexCount; ++v) {
        RVertex& rv = rVerts[v];
        rv = RVertex();
        groups.clear();
        DWORD allGroups = 0;
        for (size_t i = start[v]; i < start[v + 1]; ++i) {
            const Face& face = faces[around[i]];
            // A face without a smoothing group adds nothing to the vertex. If no other face does
            // either, the vertex ends with a count of 0 and no normal.
            if (face.smGroup == 0) {
                continue;
            }
            allGroups |= face.smGroup;
            // The face joins every group it shares a bit with; those groups merge into the
            // first of them, which keeps its place.
            Group joined{face.smGroup, faceNormals[around[i]]};
            size_t first = groups.size();
            // Masks of different groups never share a bit, so one pass is enough: bits taken over
            // from a group cannot match one passed earlier. With groups 1 and 2 present, a face
            // with mask 3 takes over both, leaving a single group of mask 3 with the three normals
            // summed.
            for (size_t g = 0; g < groups.size();) {
                if ((groups[g].mask & joined.mask) != 0) {
                    joined.mask |= groups[g].mask;
                    joined.sum += groups[g].sum;
                    if (first == groups.size()) {
                        first = g;
                        ++g;
                    } else {
                        // No step forward here, because the next group has moved into place g.
                        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
                    }
                } else {
                    ++g;
                }
            }
            if (first == groups.size()) {
                groups.push_back(joined);
            } else {
                groups[first] = joined;
            }
        }
        // A specified normal wins over the computed groups and counts as a single normal; its mask
        // is the union of the groups of the faces around it.
        if (specifiedNormals[v]) {
            rv.rFlags = SPECIFIED_NORMAL | 1;
            rv.rn.normal = Normalize(*specifiedNormals[v]);
            rv.rn.smGroup = allGroups;
            continue;
        }
        // The count in rFlags tells readers where to look: a single normal is in rn, several are
        // in ern.
        rv.rFlags = static_cast<DWORD>(groups.size());
        if (groups.size() == 1) {
            rv.rn = RNormal{Normalize(groups[0].sum), groups[0].mask};
        } else {
            for (const Group& group : groups) {
                rv.ern.push_back(RNormal{Normalize(group.sum), group.mask});
            }
        }
    }
}

// Only stores the normal, at whatever length it has; the next buildNormals normalizes it and puts
// it into the render vertex.
void Mesh::setSpecifiedNormal(int v, const Point3& n) {
    specifiedNormals[Vertex(v)] = n;
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
    Box3 box;
    for (const Point3& p : verts) {
        // Each vertex is transformed before it enlarges the box, which fits tighter under rotation
        // than transforming the finished box would.
        box += tm ? p * *tm : p;
    }
    return box;
}

BaseInterface* Mesh::GetInterface(Interface_ID id) {
    return id == FACEDATAMGR_INTERFACE ? &faceData : nullptr;
}

// Removes the flagged faces and closes the gaps, keeping the order of the rest. Vertices and map
// vertices stay, even those no face uses any more. An empty set succeeds without telling the
// channels.
BOOL Mesh::DeleteFaceSet(const BitArray& set) {
    const int old = getNumFaces();
    BitArray gone;
    BitArray faceSelection;
    BitArray edgeSelection;
    try {
        gone = FacesOf(set, old);
        faceSelection.SetSize(old - gone.NumberSet());
        edgeSelection.SetSize(3 * (old - gone.NumberSet()));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    const int kept = old - gone.NumberSet();
    if (kept == old) {
        return TRUE;
    }
    int to = 0;
    for (int f = 0; f < old; ++f) {
        if (gone[f]) {
            continue;
        }
        // The target index never exceeds the source index, so the arrays can be compacted in
        // place: with face 1 of 4 deleted, faces 2 and 3 move to 1 and 2. Selection bits go to
        // separate arrays sized beforehand.
        faceSelection.Set(to, faceSel[f]);
        for (int k = 0; k < 3; ++k) {
            edgeSelection.Set(3 * to + k, edgeSel[3 * f + k]);
        }
        const size_t from = static_cast<size_t>(f);
        const size_t into = static_cast<size_t>(to);
        faces[into] = faces[from];
        faceNormals[into] = faceNormals[from];
        for (auto& map : maps) {
            if (map) {
                map->faces[into] = map->faces[from];
            }
        }
        ++to;
    }
    faces.resize(static_cast<size_t>(kept));
    faceNormals.resize(static_cast<size_t>(kept));
    for (auto& map : maps) {
        if (map) {
            map->faces.resize(static_cast<size_t>(kept));
        }
    }
    faceSel = std::move(faceSelection);
    edgeSel = std::move(edgeSelection);
    for (IFaceDataChannel* channel : faceData.channels) {
        // The set is numbered by the faces as they were before the deletion and has one bit for
        // each of them.
        channel->FacesDeleted(gone);
    }
    return TRUE;
}

// Appends a copy of each flagged face in ascending order, with its normal, map faces and
// selection. With 5 faces and 1 and 3 flagged, the copies become 5 and 6. They name the same
// vertices and map vertices as their originals.
BOOL Mesh::CloneFaces(const BitArray& set) {
    const int old = getNumFaces();
    BitArray cloned;
    BitArray faceSelection;
    BitArray edgeSelection;
    try {
        cloned = FacesOf(set, old);
        faceSelection = faceSel;
        edgeSelection = edgeSel;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    const int added = cloned.NumberSet();
    if (added == 0) {
        return TRUE;
    }
    const size_t count = static_cast<size_t>(old + added);
    try {
        // Room is reserved for all copies, so the push_back calls below do not reallocate halfway
        // through.
        faces.reserve(count);
        faceNormals.reserve(count);
        for (auto& map : maps) {
            if (map) {
                map->faces.reserve(count);
            }
        }
        faceSelection.SetSize(old + added, 1);
        edgeSelection.SetSize(3 * (old + added), 1);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    int to = old;
    for (int f = 0; f < old; ++f) {
        if (!cloned[f]) {
            continue;
        }
        const size_t from = static_cast<size_t>(f);
        faces.push_back(faces[from]);
        faceNormals.push_back(faceNormals[from]);
        for (auto& map : maps) {
            if (map) {
                map->faces.push_back(map->faces[from]);
            }
        }
        faceSelection.Set(to, faceSel[f]);
        for (int k = 0; k < 3; ++k) {
            edgeSelection.Set(3 * to + k, edgeSel[3 * f + k]);
        }
        ++to;
    }
    faceSel = std::move(faceSelection);
    edgeSel = std::move(edgeSelection);
    for (IFaceDataChannel* channel : faceData.channels) {
        channel->FacesClonedAndAppended(cloned);
    }
    return TRUE;
}

// Appends the other mesh behind this one, shifting its indices: with 8 vertices here, its vertex 0
// becomes 8. No vertices are merged, and normals are copied, not rebuilt.
BOOL Mesh::AttachMesh(const Mesh& other) {
    if (&other == this) {
        // Attaching a mesh to itself would read from the arrays being grown, so a copy serves as
        // the source.
        Mesh copy(other);
        return AttachMesh(copy);
    }
    const int v0 = getNumVerts();
    const int f0 = getNumFaces();
    const int vn = other.getNumVerts();
    const int fn = other.getNumFaces();
    const size_t vertexCount = static_cast<size_t>(v0 + vn);
    const size_t faceCount = static_cast<size_t>(f0 + fn);

    // Everything that can fail comes first: the grown arrays, and new channels for the other's
    // channels this mesh lacks (a channel that cannot be made is left out).
    std::vector<std::pair<IFaceDataChannel*, const IFaceDataChannel*>> added;
    std::array<std::unique_ptr<MapChannel>, MAX_MESHMAPS> newMaps;
    BitArray vertSelection;
    BitArray faceSelection;
    BitArray edgeSelection;
    std::vector<RVertex> theirRVerts;
    try {
        vertSelection = vertSel;
        faceSelection = faceSel;
        edgeSelection = edgeSel;
        // Copying a render vertex may allocate for its list of normals, so the copies are made
        // here and only moved in after the point of no return.
        theirRVerts = other.rVerts;
        verts.reserve(vertexCount);
        rVerts.reserve(vertexCount);
        specifiedNormals.reserve(vertexCount);
        faces.reserve(faceCount);
        faceNormals.reserve(faceCount);
        for (int mp = 0; mp < MAX_MESHMAPS; ++mp) {
            const MapChannel* theirs = other.Map(mp);
            MapChannel* ours = Map(mp);
            if (ours == nullptr && theirs != nullptr) {
                newMaps[mp] = std::make_unique<MapChannel>();
                ours = newMaps[mp].get();
                ours->faces.resize(faces.size());
            }
            if (ours != nullptr) {
                ours->faces.reserve(faceCount);
                // The extra place is for the one vertex added when just one of the meshes has the
                // channel: the zero vertex of a new channel, or the vertex shared by the attached
                // faces when the other mesh lacks it.
                ours->verts.reserve(ours->verts.size() + (theirs ? theirs->verts.size() : 0) +
                                    (theirs && !newMaps[mp] ? 0 : 1));
            }
        }
        AppendBits(vertSelection, v0 + vn, v0, other.vertSel, vn);
        AppendBits(faceSelection, f0 + fn, f0, other.faceSel, fn);
        AppendBits(edgeSelection, 3 * (f0 + fn), 3 * f0, other.edgeSel, 3 * fn);
        for (IFaceDataChannel* theirs : other.faceData.channels) {
            if (faceData.GetFaceDataChan(theirs->DataChannelID()) == nullptr) {
                if (IFaceDataChannel* fresh = theirs->CreateChannel()) {
                    added.emplace_back(fresh, theirs);
                }
            }
        }
        faceData.channels.reserve(faceData.channels.size() + added.size());
    } catch (const std::bad_alloc&) {
        // These channels do not belong to the mesh yet, so they must be released here.
        for (auto& entry : added) {
            entry.first->DeleteThis();
        }
        return FALSE;
    }

    verts.insert(verts.end(), other.verts.begin(), other.verts.end());
    rVerts.insert(rVerts.end(), std::make_move_iterator(theirRVerts.begin()),
                  std::make_move_iterator(theirRVerts.end()));
    specifiedNormals.insert(specifiedNormals.end(), other.specifiedNormals.begin(),
                            other.specifiedNormals.end());
    for (const Face& theirs : other.faces) {
        Face face = theirs;
        for (DWORD& v : face.v) {
            v += static_cast<DWORD>(v0);
        }
        faces.push_back(face);
    }
    faceNormals.insert(faceNormals.end(), other.faceNormals.begin(), other.faceNormals.end());
    for (int mp = 0; mp < MAX_MESHMAPS; ++mp) {
        const MapChannel* theirs = other.Map(mp);
        if (newMaps[mp]) {
            // This mesh's faces keep map vertex 0, the zero vertex; the other's follow it.
            newMaps[mp]->verts.emplace_back();
            maps[mp] = std::move(newMaps[mp]);
        }
        MapChannel* ours = Map(mp);
        if (ours == nullptr) {
            continue;
        }
        // Taken after a new channel has received its zero vertex, so there the other's map vertex
        // 0 becomes 1. In a channel that had 20 vertices it becomes 20.
        const DWORD base = static_cast<DWORD>(ours->verts.size());
        if (theirs == nullptr) {
            // The attached faces still need valid map indices, so all their corners share one
            // added vertex.
            ours->verts.emplace_back();
            ours->faces.insert(ours->faces.end(), static_cast<size_t>(fn),
                               TVFace{{base, base, base}});
            continue;
        }
        ours->verts.insert(ours->verts.end(), theirs->verts.begin(), theirs->verts.end());
        for (const TVFace& face : theirs->faces) {
            ours->faces.push_back(TVFace{{face.t[0] + base, face.t[1] + base, face.t[2] + base}});
        }
    }
    vertSel = std::move(vertSelection);
    faceSel = std::move(faceSelection);
    edgeSel = std::move(edgeSelection);

    // Only the channels present before the attachment; the new ones follow below because they must
    // first be filled up for the old faces.
    const size_t existing = faceData.channels.size();
    for (size_t i = 0; i < existing; ++i) {
        IFaceDataChannel* ours = faceData.channels[i];
        if (const IFaceDataChannel* theirs =
                other.faceData.GetFaceDataChan(ours->DataChannelID())) {
            ours->AppendChannel(theirs);
        } else if (fn > 0) {
            ours->FacesCreated(static_cast<ULONG>(f0), static_cast<ULONG>(fn));
        }
    }
    for (auto& [fresh, theirs] : added) {
        // The entries for this mesh's own faces come first, so that the appended data starts at
        // face f0.
        if (f0 > 0) {
            fresh->FacesCreated(0, static_cast<ULONG>(f0));
        }
        fresh->AppendChannel(theirs);
        faceData.channels.push_back(fresh);
    }
    return TRUE;
}
