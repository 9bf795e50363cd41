// The scene description's geometry and nodes: materials, primitives, nodes and their
// placement, imports, and the steps of a node's pipeline (selections, deletions, clones,
// attaches).

#include "host/HostModifiers.h"
#include "host/Primitives.h"
#include "host/SceneDescriptionInternal.h"
#include "host/SceneImport.h"
#include "platform/host/Interface.h"
#include "platform/host/Material.h"
#include "platform/host/Shape.h"
#include "platform/host/TriObject.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace host::description {
namespace {

/// The largest index a face, vertex or edge list may name.
constexpr long kMaxListIndex = (1L << 24) - 1;

/// The most attaches in a row: a node's pipeline evaluates the next node's within its own, one
/// call level each.
constexpr int kMaxAttachNesting = 64;

/// The rotation by `degrees` about the axis `axis` (0 x, 1 y, 2 z).
Matrix3 Rotation(int axis, double degrees) {
    // The rows are where the x, y and z axes go, so vectors multiply from the left. For axis 2 and
    // 90 degrees, c is about 0 and s is 1: the first row becomes (0, 1, 0), which turns x onto y.
    // The angle is worked out in double and narrowed only at the end.
    const float c = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
    const float s = static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
    switch (axis) {
    case 0:
        return Matrix3(Point3(1, 0, 0), Point3(0, c, s), Point3(0, -s, c), Point3());
    case 1:
        return Matrix3(Point3(c, 0, -s), Point3(0, 1, 0), Point3(s, 0, c), Point3());
    default:
        return Matrix3(Point3(c, s, 0), Point3(-s, c, 0), Point3(0, 0, 1), Point3());
    }
}

} // namespace

// Builds the three rows directly: z is the reversed direction, x is perpendicular to `up` and z,
// and y completes a right-handed set. Direction (0, 0, -1) with up (0, 1, 0) gives z (0, 0, 1), x
// (1, 0, 0) and y (0, 1, 0), the identity.
Matrix3 LookAlong(const Point3& direction, const Point3& up) {
    Point3 z = Normalize(-direction);
    // With no direction to face, as when a node stands on its own target, there is no turn to
    // make.
    if (z == Point3()) {
        return Matrix3();
    }
    Point3 x = Normalize(CrossProd(up, z));
    // A zero cross product means `up` is parallel to z and cannot fix the roll, so another axis
    // stands in for it.
    if (x == Point3()) {
        x = Normalize(CrossProd(Point3(0, 1, 0), z));
    }
    // Reached when z lies along y as well. A z that is not zero cannot be parallel to both y and
    // x, so this last try gives a usable x.
    if (x == Point3()) {
        x = Normalize(CrossProd(Point3(1, 0, 0), z));
    }
    // z and x are perpendicular unit vectors, so their cross product already has length 1 and
    // needs no normalizing.
    return Matrix3(x, CrossProd(z, x), z, Point3());
}

// With row vectors the leftmost factor applies first, so the scale acts along the node's own axes,
// before any turn. In the other order an uneven scale would skew a rotated node.
Matrix3 Transform(const Placement& p) {
    const Matrix3 scale(Point3(p.scale.x, 0, 0), Point3(0, p.scale.y, 0), Point3(0, 0, p.scale.z),
                        Point3());
    Matrix3 turn =
        p.hasTarget ? LookAlong(p.target - p.at, p.up)
                    : Rotation(0, p.rotate.x) * Rotation(1, p.rotate.y) * Rotation(2, p.rotate.z);
    Matrix3 tm = scale * turn;
    // The position is set last, so neither the scale nor the turn moves it.
    tm.SetTrans(p.at);
    return tm;
}

// With a target, the angles are left out of the key: `rotate` may still hold values from an
// earlier option, which the matrix does not use.
bool SetPlacementKey(INode& node, TimeValue t, const Placement& p) {
    const Matrix3 tm = Transform(p);
    return (p.hasTarget ? node.SetTransformKey(t, tm) : node.SetTransformKey(t, tm, p.rotate)) !=
           FALSE;
}

// Reads all its words before touching the file, then imports under the scene's root and records
// what the import brought along: companions, textures, names, camera aspects and the animation
// range.
void Builder::Import(Args& args) {
    const std::string name = args.Name("a file to import");
    CheckFileNameWord(name, "the file name");
    // A copy, so that `smoothing` and `axes` hold for this import alone and the next one starts
    // from the caller's options again.
    ImportOptions import = options.import;
    while (args.More()) {
        if (args.Accept("smoothing")) {
            const double degrees = args.Number("the smoothing angle");
            if (!(degrees >= 0.0 && degrees <= 180.0)) {
                throw Failure{"a smoothing angle of " + NumberText(degrees) +
                              " degrees is outside [0, 180]"};
            }
            import.smoothingDegrees = degrees;
        } else if (args.Accept("axes")) {
            // "host": a +Y-up file turned to the host's +Z (the default); "file": as it is.
            if (args.Accept("file")) {
                import.upAxis = UpAxis::kAsInFile;
            } else if (args.Accept("host")) {
                import.upAxis = UpAxis::kTurnToZ;
            } else {
                throw Failure{"expected host or file after axes"};
            }
        } else {
            args.Unexpected();
        }
    }
    // Tested after the words are read, so a malformed statement gets its own message even where
    // imports are off.
    if (!options.allowImport) {
        throw Failure{"import is not allowed here"};
    }
    std::filesystem::path file(name);
    // Only a relative name is joined to the description's folder; an absolute one is used as it
    // stands.
    if (file.is_relative()) {
        file = folder / file;
    }
    ImportSummary summary;
    std::string error;
    // Noted before the import is tried, so the list also holds a file whose import fails.
    scene.imported.push_back(file.string());
    if (!ImportScene(file.string(), scene.Root(), summary, error, import)) {
        throw Failure{error};
    }
    for (const std::string& companion : summary.companions) {
        scene.companions.push_back({companion, file.string()});
    }
    for (const std::string& texture : summary.textures) {
        scene.textures.push_back({texture, file.string()});
    }
    if (!scene.NoteNames() || !scene.NoteCameraAspects(summary.cameraAspects)) {
        throw std::bad_alloc();
    }
    // A file with animation replaces the range in force, including one set by an earlier
    // statement; a file without any leaves it alone. A range meant to win must therefore come
    // after the import.
    if (!summary.animation.Empty()) {
        GetCOREInterface()->SetAnimRange(summary.animation);
    }
}

// The name is entered in `materials` only once the whole statement has been read. A multi-material
// can thus refer only to materials defined before it, and not to itself.
void Builder::Material(Args& args) {
    const std::string name = args.Name("a material's name");
    if (materials.count(name) != 0) {
        throw Failure{"material '" + name + "' is defined already"};
    }
    if (args.Accept("multi")) {
        // The names are looked up before the material is made. Their order gives the sub-material
        // numbers, counted from 0: the second name becomes number 1.
        std::vector<Mtl*> subs;
        while (args.More()) {
            subs.push_back(FindMaterial(args.Name("a material")));
        }
        auto* multi = new MultiMtl();
        Keep(multi);
        if (!multi->SetNumSubMtls(static_cast<int>(subs.size()))) {
            throw std::bad_alloc();
        }
        for (size_t i = 0; i < subs.size(); ++i) {
            multi->SetSubMtl(static_cast<int>(i), subs[i]);
        }
        materials[name] = multi;
        return;
    }
    auto* mtl = new StdMtl();
    // Handed over before the options are read, since any of them may throw and the scene must
    // already hold the material by then.
    Keep(mtl);
    while (args.More()) {
        if (args.Accept("diffuse")) {
            mtl->diffuse = ToColor(args.Point("the diffuse colour"));
        } else if (args.Accept("ambient")) {
            mtl->ambient = ToColor(args.Point("the ambient colour"));
        } else if (args.Accept("specular")) {
            mtl->specular = ToColor(args.Point("the specular colour"));
        } else if (args.Accept("shininess")) {
            const float s = args.Float("the shininess");
            if (s < 0.0f || s > 1.0f) {
                throw Failure{"the shininess lies in [0, 1]"};
            }
            mtl->shininess = s;
        } else {
            args.Unexpected();
        }
    }
    materials[name] = mtl;
}

// The primitives share one pattern: name, sizes, mesh, then AddMesh, which reads the rest of the
// words as node options. A builder that returns false is taken to have run out of memory.
void Builder::Box(Args& args) {
    const std::string name = NewName(args);
    const float w = args.Positive("the width");
    const float l = args.Positive("the length");
    const float h = args.Positive("the height");
    Mesh mesh;
    if (!BuildBox(mesh, w, l, h)) {
        throw std::bad_alloc();
    }
    AddMesh(name, std::move(mesh), args);
}

void Builder::Sphere(Args& args) {
    const std::string name = NewName(args);
    const float r = args.Positive("the radius");
    int segments = 16;
    // Looked for only here, straight after the radius. Placed after a node option such as `at`,
    // the word would reach NodeOptions, which does not know it and fails.
    if (args.Accept("segments")) {
        segments = static_cast<int>(args.Integer("the segments", kMinSegments, kMaxSegments));
    }
    Mesh mesh;
    if (!BuildSphere(mesh, r, segments)) {
        throw std::bad_alloc();
    }
    AddMesh(name, std::move(mesh), args);
}

void Builder::Plane(Args& args) {
    const std::string name = NewName(args);
    const float w = args.Positive("the width");
    const float l = args.Positive("the length");
    int a = 1;
    int b = 1;
    // Both counts must follow the word. One segment a side is enough for a flat plane, hence a
    // lower limit of 1 instead of kMinSegments.
    if (args.Accept("segments")) {
        a = static_cast<int>(args.Integer("the segments", 1, kMaxSegments));
        b = static_cast<int>(args.Integer("the segments", 1, kMaxSegments));
    }
    Mesh mesh;
    if (!BuildPlane(mesh, w, l, a, b)) {
        throw std::bad_alloc();
    }
    AddMesh(name, std::move(mesh), args);
}

void Builder::Torus(Args& args) {
    const std::string name = NewName(args);
    const float r1 = args.Positive("the radius");
    const float r2 = args.Positive("the tube's radius");
    int a = 24;
    int b = 12;
    if (args.Accept("segments")) {
        a = static_cast<int>(args.Integer("the segments", kMinSegments, kMaxSegments));
        b = static_cast<int>(args.Integer("the sides", kMinSegments, kMaxSegments));
    }
    Mesh mesh;
    if (!BuildTorus(mesh, r1, r2, a, b)) {
        throw std::bad_alloc();
    }
    AddMesh(name, std::move(mesh), args);
}

// Makes a shape object, not a mesh, so it calls MakeNode and NodeOptions itself instead of going
// through AddMesh.
void Builder::Rect(Args& args) {
    const std::string name = NewName(args);
    const float w = args.Positive("the width");
    const float l = args.Positive("the length");
    auto* shape = new PolylineShape();
    Keep(shape);
    if (args.Accept("thickness")) {
        shape->SetThickness(args.Positive("the thickness"));
    }
    if (!BuildRect(*shape, w, l)) {
        throw std::bad_alloc();
    }
    NodeOptions(MakeNode(name, shape), args);
}

// A name already in the scene reopens that node; a new name makes a node without an object.
// Options build on the remembered placement: `at 1 0 0` in one statement and `scale 2` in a later
// one leave the node at (1, 0, 0) with scale 2.
void Builder::Node(Args& args) {
    const std::string name = args.Name("a node's name");
    INode* node = scene.FindNode(name);
    if (node == nullptr) {
        node = MakeNode(name, nullptr);
    }
    NodeOptions(node, args);
}

void Builder::Select(Args& args) {
    INode* node = MeshNode(args);
    DWORD level = MESH_FACE;
    if (args.Accept("vertices")) {
        level = MESH_VERTEX;
    } else if (args.Accept("edges")) {
        // This test also takes the word `faces`, for which `level` is already set. The level must
        // be named; there is no silent default.
        level = MESH_EDGE;
    } else if (!args.Accept("faces")) {
        throw Failure{"expected faces, vertices or edges"};
    }
    AddStep(node, new SelectModifier(level, List(args, true)));
}

void Builder::DeleteFaces(Args& args) {
    // The list may be empty here, unlike for a selection, and the modifier is then given an empty
    // set. List reads to the end of the statement, so no End call is needed.
    INode* node = MeshNode(args);
    AddStep(node, new DeleteFacesModifier(List(args, false)));
}

void Builder::CloneFaces(Args& args) {
    INode* node = MeshNode(args);
    AddStep(node, new CloneFacesModifier(List(args, false)));
}

// Both checks, for cycles and for depth, run before anything is recorded. LongestRun relies on
// this: it needs graphs without cycles.
void Builder::Attach(Args& args) {
    INode* node = MeshNode(args);
    const std::string name = args.Name("the node to attach");
    INode* other = FindNode(name);
    args.End();
    // Refused when the other node's mesh would take this one's: an attach to itself, or
    // one that closes a cycle of attaches.
    std::vector<INode*> pending{other};
    std::set<INode*> seen;
    while (!pending.empty()) {
        INode* next = pending.back();
        pending.pop_back();
        if (next == node) {
            throw Failure{"attaching '" + name + "' to '" + node->GetName() + "' would attach '" +
                          node->GetName() + "' to itself"};
        }
        // Each node is expanded once, even when several attaches lead to it, so shared nodes do
        // not multiply the work.
        if (seen.insert(next).second) {
            for (INode* further : attaches[next]) {
                pending.push_back(further);
            }
        }
    }
    // Each attach evaluates the other node's pipeline within this one's: the longest run of
    // attaches through the new one is how deep they nest.
    const int nesting = LongestRun(attachedBy, node) + 1 + LongestRun(attaches, other);
    // Say X already takes A, and B takes C. Attaching B to A counts 1 above A, 1 for the new
    // attach and 1 below B, so 3. Exactly 64 still passes.
    if (nesting > kMaxAttachNesting) {
        throw Failure{"attaching '" + name + "' to '" + node->GetName() + "' would nest attaches " +
                      std::to_string(nesting) + " deep (at most " +
                      std::to_string(kMaxAttachNesting) + ")"};
    }
    // The two maps mirror each other and must change together: the depth count reads upwards from
    // one and downwards from the other.
    attaches[node].push_back(other);
    attachedBy[other].push_back(node);
    AddStep(node, new AttachModifier(other));
}

// The most attaches in a row that start at `from` and follow `graph` (each node to the nodes
// it takes meshes from, or to those that take its mesh); 0 when none does. The graph has no
// cycle; each node is gone through once, without recursion.
int Builder::LongestRun(const std::map<INode*, std::vector<INode*>>& graph, INode* from) {
    // One level of the walk kept on an explicit stack: a node and the index of its next edge to
    // follow.
    struct Step {
        INode* node;
        size_t next;
    };
    std::map<INode*, int> longest;
    std::vector<Step> pending{{from, 0}};
    while (!pending.empty()) {
        // This reference dies when `pending` grows. The edge is therefore read and the index
        // advanced before the push, and the loop restarts straight after it.
        Step& step = pending.back();
        const auto edges = graph.find(step.node);
        if (edges != graph.end() && step.next < edges->second.size()) {
            INode* next = edges->second[step.next++];
            if (longest.count(next) == 0) {
                pending.push_back({next, 0});
            }
            continue;
        }
        // Reached once all edges have been followed, so each neighbour has its result. With A to
        // B, A to C and C to D, B and D get 0, C gets 1 and A gets max(1, 2) = 2.
        int best = 0;
        if (edges != graph.end()) {
            for (INode* next : edges->second) {
                best = std::max(best, 1 + longest[next]);
            }
        }
        longest[step.node] = best;
        pending.pop_back();
    }
    return longest[from];
}

INode* Builder::MakeNode(const std::string& name, Object* object) {
    // The pointer owns the node until it hangs in the tree, so a failure before that frees it.
    // Ownership is released before NoteName, whose failure must not delete a node the tree already
    // refers to.
    auto owned = std::make_unique<INode>();
    owned->SetName(name.c_str());
    if ((object != nullptr && !owned->SetObjectRef(object)) ||
        !owned->SetTransformKey(0, Matrix3()) || !scene.Root()->AttachChild(owned.get())) {
        throw std::bad_alloc();
    }
    INode* node = owned.release();
    if (!scene.NoteName(node)) {
        throw std::bad_alloc();
    }
    // The default placement matches the identity key set above, so later options start from where
    // the node really is.
    placements[node] = Placement();
    return node;
}

void Builder::AddMesh(const std::string& name, Mesh mesh, Args& args) {
    // The scene holds the object before the node exists, so it stays owned if making the node or
    // reading the options throws.
    auto* object = new TriObject();
    Keep(object);
    object->GetMesh() = std::move(mesh);
    NodeOptions(MakeNode(name, object), args);
}

// Reads an option of the node's transform into `placement`; false when the next words are
// none.
bool Builder::PlacementOption(Args& args, Placement& placement) {
    if (args.Accept("at")) {
        placement.at = args.Point("the position");
    } else if (args.Accept("rotate")) {
        placement.rotate = args.Point("the rotation");
        // The later of `rotate` and `target` wins. `up` alone changes nothing visible until a
        // target is set.
        placement.hasTarget = false;
    } else if (args.Accept("scale")) {
        const float first = args.Float("the scale");
        // One number scales evenly, so `scale 2` gives (2, 2, 2). A second number makes the third
        // compulsory.
        if (args.NextIsNumber()) {
            const float y = args.Float("the scale");
            const float z = args.Float("the scale");
            placement.scale = Point3(first, y, z);
        } else {
            placement.scale = Point3(first, first, first);
        }
    } else if (args.Accept("target")) {
        placement.target = args.Point("the target");
        placement.hasTarget = true;
    } else if (args.Accept("up")) {
        placement.up = args.Point("the up direction");
    } else {
        return false;
    }
    return true;
}

void Builder::NodeOptions(INode* node, Args& args, const ExtraOptions& extra) {
    // A reference, not a copy: the changes stay for later statements on this node, and Key starts
    // from them too.
    Placement& placement = placements[node];
    while (args.More()) {
        if (PlacementOption(args, placement) || (extra && extra(args))) {
            continue;
        }
        if (args.Accept("parent")) {
            const std::string name = args.Name("the parent's name");
            // The parent is looked up at once, so it has to be defined before its child. A refused
            // attachment ends the statement with a message instead of being ignored.
            if (!FindNode(name)->AttachChild(node)) {
                throw Failure{"node '" + name + "' cannot be the parent of '" + node->GetName() +
                              "'"};
            }
        } else if (args.Accept("material")) {
            if (!node->SetMtl(FindMaterial(args.Name("a material")))) {
                throw std::bad_alloc();
            }
        } else if (args.Accept("hidden")) {
            node->Hide(TRUE);
        } else if (args.Accept("renderable")) {
            node->SetRenderable(args.OnOff("renderable") ? TRUE : FALSE);
        } else if (args.Accept("selected")) {
            node->SetSelected(TRUE);
        } else {
            args.Unexpected();
        }
    }
    // Keyed once, after all the words, so `target` may come before `at`: the direction is worked
    // out from the final position.
    if (!SetPlacementKey(*node, 0, placement)) {
        throw std::bad_alloc();
    }
}

// A list of indices and ranges A-B to the end of the statement (none: an empty list,
// unless `required`).
BitArray Builder::List(Args& args, bool required) {
    // The ranges are collected first because the bit array is sized from the highest index. `0
    // 4-6` gives highest 6, an array of 7 bits, and bits 0, 4, 5 and 6 set; overlaps do no harm.
    std::vector<std::pair<long, long>> ranges;
    long highest = -1;
    while (args.More()) {
        const std::string word = args.Word("an index or a range A-B");
        // The search starts at the second character, so a leading minus is not taken for a range:
        // `-5` goes to `number` whole and is refused as negative.
        const size_t dash = word.find('-', 1);
        const auto number = [&word](const std::string& text) {
            // strtol reports overflow only through errno and does not clear it, so an old value
            // would be mistaken for a failure.
            errno = 0;
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            // The empty test catches a range without an end, such as `3-`, where strtol would
            // return 0 with nothing left over.
            if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > kMaxListIndex) {
                throw Failure{"'" + word + "' is no index or range (indices run from 0 to " +
                              std::to_string(kMaxListIndex) + ")"};
            }
            return value;
        };
        const long first = number(word.substr(0, dash));
        const long last = dash == std::string::npos ? first : number(word.substr(dash + 1));
        if (last < first) {
            throw Failure{"the range '" + word + "' ends before it starts"};
        }
        ranges.emplace_back(first, last);
        highest = std::max(highest, last);
    }
    if (required && ranges.empty()) {
        throw Failure{"expected the indices"};
    }
    // With no indices `highest` is still -1, which makes an array of size 0. kMaxListIndex keeps
    // the size within an int.
    BitArray bits(static_cast<int>(highest + 1));
    for (const auto& [first, last] : ranges) {
        for (long i = first; i <= last; ++i) {
            bits.Set(static_cast<int>(i));
        }
    }
    return bits;
}

void Builder::AddStep(INode* node, ::Modifier* step) {
    // Handed over first, so the step has an owner even if the node cannot take it.
    Keep(step);
    if (!node->AddModifier(step)) {
        throw std::bad_alloc();
    }
}

} // namespace host::description
