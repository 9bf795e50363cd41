/*
 * Turns a scene, or the importer's reason for refusing a file, into one string of bytes and back.
 * Encoding appends to a Writer: a common head, then the lists of records, then an end mark.
 * Decoding walks the same fields in the same order with a Reader, whose first fault turns the
 * later reads into zeros and empty lists, so the record functions need few checks of their own.
 * Records are read into a local scene, which reaches the caller after the end mark and the length
 * have been checked. A field added to a Write function needs its counterpart at the same place in
 * the Read function, and a new smallest record size where that record is counted.
 */
#include "host/ImportedScene.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace host {
namespace {

// Listed as single characters, so there is no closing zero byte and sizeof gives exactly the 8
// bytes that go on the pipe; the end mark is 4 bytes for the same reason.
constexpr char kMagic[8] = {'V', 'P', 'I', 'M', 'P', 'O', 'R', 'T'};
constexpr char kEnd[4] = {'E', 'N', 'D', '!'};
// Decoding refuses any other number, so a change to the layout of the records needs a new one
// here.
constexpr uint32_t kVersion = 3;
constexpr uint8_t kKindScene = 0;
constexpr uint8_t kKindRefusal = 1;

// Builds the byte form by appending to `out`. Integers are split with shifts, lowest byte first,
// so the result does not depend on the byte order of the machine: 0x01020304 goes out as 04 03 02
// 01.
class Writer {
public:
    void Bytes(const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }
    void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            U8(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            U8(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // Keeps the two's complement bits, so a parent of -1 travels as four bytes FF and Reader::I32
    // gets -1 back.
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Sends the bit pattern rather than a converted value, so the number comes back exactly, the
    // sign of -0.0 included.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
    void Count(size_t n) { U32(static_cast<uint32_t>(n)); }
    void Text(const std::string& text) {
        Count(text.size());
        Bytes(text.data(), text.size());
    }
    void Vector(const Vec3& v) {
        for (const float f : v) {
            F32(f);
        }
    }
    void Vectors(const std::vector<Vec3>& values) {
        Count(values.size());
        for (const Vec3& v : values) {
            Vector(v);
        }
    }
    /// An optional per-vertex array.
    void Optional(const std::vector<Vec3>& values) {
        // The mark carries no length: the reader takes as many vectors as the mesh has positions.
        // A non-empty array must therefore be as long as `positions`, or the fields after it would
        // be read from the wrong place.
        U8(values.empty() ? 0 : 1);
        if (!values.empty()) {
            for (const Vec3& v : values) {
                Vector(v);
            }
        }
    }

    std::string out;
};

/// Reads the byte form with every read held to the bytes left; the first fault stops every
/// later read and names itself in `error`.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : at(data), left(size) {}

    bool Ok() const { return error.empty(); }
    size_t Left() const { return left; }

    // Keeps the first fault, since later ones are mostly its consequences, and sets `left` to 0 so
    // that nothing more is taken from the stream.
    void Fail(const std::string& what) {
        if (error.empty()) {
            error = what;
        }
        left = 0;
    }

    // All reading passes through here. On a short stream or after an earlier fault `into` stays
    // untouched, which is why the callers below fill their buffers with zeros first and return 0
    // after a fault.
    bool Bytes(void* into, size_t size, const char* what) {
        if (!Ok() || size > left) {
            Fail(std::string("the stream ends inside ") + what);
            return false;
        }
        std::memcpy(into, at, size);
        at += size;
        left -= size;
        return true;
    }
    uint8_t U8(const char* what) {
        uint8_t v = 0;
        Bytes(&v, 1, what);
        return v;
    }
    uint32_t U32(const char* what) {
        uint8_t b[4] = {};
        Bytes(b, 4, what);
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    uint64_t U64(const char* what) {
        // The low half is read in a statement of its own because C++ does not fix the order in
        // which the two operands of | are evaluated.
        const uint64_t low = U32(what);
        return low | uint64_t{U32(what)} << 32;
    }
    int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
    float F32(const char* what) { return std::bit_cast<float>(U32(what)); }
    double F64(const char* what) { return std::bit_cast<double>(U64(what)); }

    /// A count of records of at least `minBytes` bytes each: refused when the bytes left cannot
    /// hold that many, so nothing is allocated for records that are not there.
    size_t Count(size_t minBytes, const char* what) {
        const uint32_t n = U32(what);
        // Dividing the bytes left avoids the overflow that n * minBytes could run into. With 100
        // bytes left and records of at least 12, 100 / 12 gives 8, so a count of 8 passes and 9 is
        // refused.
        if (Ok() && minBytes > 0 && n > left / minBytes) {
            Fail(std::string("a count of ") + std::to_string(n) + " " + what +
                 " is more than the stream holds");
            return 0;
        }
        // After a fault the count is 0, so the callers' loops and reserves do nothing.
        return Ok() ? n : 0;
    }
    std::string Text(const char* what) {
        // A text is a count of one-byte records, so its length is checked against the stream
        // before the string is allocated.
        const size_t n = Count(1, what);
        std::string text(n, '\0');
        if (n > 0) {
            Bytes(text.data(), n, what);
        }
        return text;
    }
    Vec3 Vector(const char* what) {
        Vec3 v;
        for (float& f : v) {
            f = F32(what);
        }
        return v;
    }
    std::vector<Vec3> Vectors(const char* what) {
        // 12 is the size of one vector, three floats of 4 bytes.
        const size_t n = Count(12, what);
        std::vector<Vec3> values;
        values.reserve(n);
        for (size_t i = 0; i < n && Ok(); ++i) {
            values.push_back(Vector(what));
        }
        return values;
    }
    /// An optional array of `count` vectors.
    std::vector<Vec3> Optional(size_t count, const char* what) {
        const uint8_t present = U8(what);
        // Just 0 and 1 are ever written, so another value means that the stream is damaged or that
        // reading has slipped out of step.
        if (present > 1) {
            Fail(std::string("a bad presence mark of ") + what);
        }
        std::vector<Vec3> values;
        if (present == 1 && Ok()) {
            // `count` comes from the mesh's positions and not from this place in the stream, so it
            // has to be compared with the bytes left again before the reserve. Once it fits, the
            // loop cannot run short and needs no check of its own.
            if (count > left / 12) {
                Fail(std::string("the stream ends inside ") + what);
                return values;
            }
            values.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                values.push_back(Vector(what));
            }
        }
        return values;
    }

    // Doubles as the state of the reader: it is empty as long as no read has failed.
    std::string error;

private:
    // Points into the caller's buffer without owning it, so that buffer must outlive the reader.
    // `at` and `left` move together: `left` counts the bytes from `at` to the end.
    const uint8_t* at;
    size_t left;
};

void WriteMaterial(Writer& w, const ImportedMaterial& m) {
    w.U8(m.has);
    w.Vector(m.diffuse);
    w.Vector(m.ambient);
    w.Vector(m.specular);
    w.F32(m.shininess);
}

// The positions go before the optional arrays because their count is the length the reader uses
// for normals, colours and texture coordinates.
void WriteMesh(Writer& w, const ImportedMesh& m) {
    w.U32(m.material);
    w.Vectors(m.positions);
    w.Optional(m.normals);
    w.Optional(m.colours);
    w.Count(m.uvSets.size());
    for (const ImportedUvSet& set : m.uvSets) {
        w.U32(set.set);
        w.Optional(set.values);
    }
    w.Count(m.triangles.size());
    for (const ImportedTriangle& t : m.triangles) {
        for (const uint32_t c : t.corner) {
            w.U32(c);
        }
        w.U8(t.visible);
    }
}

void WriteNode(Writer& w, const ImportedNode& n) {
    w.Text(n.name);
    w.I32(n.parent);
    for (const float f : n.transform) {
        w.F32(f);
    }
    w.Count(n.meshes.size());
    for (const uint32_t id : n.meshes) {
        w.U32(id);
    }
}

// The five floats go out in the order of this list, and ReadCamera fills its list of pointers in
// the same order; the two must be changed together.
void WriteCamera(Writer& w, const ImportedCamera& c) {
    w.Text(c.name);
    w.Vector(c.position);
    w.Vector(c.lookAt);
    w.Vector(c.up);
    for (const float f :
         {c.horizontalFov, c.orthographicHalfWidth, c.clipNear, c.clipFar, c.aspect}) {
        w.F32(f);
    }
}

void WriteLight(Writer& w, const ImportedLight& l) {
    w.Text(l.name);
    w.U8(l.type);
    w.Vector(l.colour);
    w.Vector(l.position);
    w.Vector(l.direction);
    w.Vector(l.up);
    w.F32(l.innerCone);
    w.F32(l.outerCone);
}

// Writes a count, then for each key its time as 8 bytes and its value through `put`, so one
// function serves both the vectors and the quaternions.
template <class V, class Put>
void WriteKeys(Writer& w, const std::vector<ImportedKey<V>>& keys, Put put) {
    w.Count(keys.size());
    for (const ImportedKey<V>& key : keys) {
        w.F64(key.time);
        put(key.value);
    }
}

void WriteAnimation(Writer& w, const ImportedAnimation& a) {
    w.F64(a.ticksPerSecond);
    w.F64(a.duration);
    w.Count(a.channels.size());
    const auto vector = [&w](const Vec3& v) { w.Vector(v); };
    for (const ImportedChannel& c : a.channels) {
        w.Text(c.node);
        WriteKeys(w, c.positions, vector);
        WriteKeys(w, c.rotations, [&w](const std::array<float, 4>& q) {
            for (const float f : q) {
                w.F32(f);
            }
        });
        WriteKeys(w, c.scalings, vector);
    }
}

template <class T, class Write>
void WriteList(Writer& w, const std::vector<T>& list, Write write) {
    w.Count(list.size());
    for (const T& item : list) {
        write(w, item);
    }
}

void ReadMaterial(Reader& r, ImportedMaterial& m) {
    m.has = r.U8("a material");
    m.diffuse = r.Vector("a material");
    m.ambient = r.Vector("a material");
    m.specular = r.Vector("a material");
    m.shininess = r.F32("a material");
}

// Fills one mesh and checks its indices as they arrive. `materialCount` is the number of materials
// already read, so the materials must come earlier in the stream.
void ReadMesh(Reader& r, ImportedMesh& m, size_t materialCount) {
    m.material = r.U32("a mesh");
    // kNoMaterial is let through before the range check, since as a number it lies above any real
    // index. In a scene without materials it is the one value that passes.
    if (r.Ok() && m.material != ImportedMesh::kNoMaterial && m.material >= materialCount) {
        r.Fail("a mesh names material " + std::to_string(m.material) + " of " +
               std::to_string(materialCount));
        return;
    }
    m.positions = r.Vectors("vertices");
    const size_t vertices = m.positions.size();
    m.normals = r.Optional(vertices, "normals");
    m.colours = r.Optional(vertices, "vertex colours");
    // The smallest set takes 5 bytes: its number (4) and a presence mark of 0 (1).
    const size_t sets = r.Count(5, "texture-coordinate sets");
    for (size_t i = 0; i < sets && r.Ok(); ++i) {
        ImportedUvSet set;
        set.set = r.U32("a texture-coordinate set");
        set.values = r.Optional(vertices, "texture coordinates");
        m.uvSets.push_back(std::move(set));
    }
    // A triangle takes 13 bytes: three corners of 4 and the edge byte.
    const size_t triangles = r.Count(13, "triangles");
    m.triangles.reserve(triangles);
    for (size_t i = 0; i < triangles && r.Ok(); ++i) {
        ImportedTriangle t;
        for (uint32_t& c : t.corner) {
            c = r.U32("a triangle");
            // Corners are checked against the positions just read, so a mesh without vertices can
            // have no triangles. After a fault the half-read triangle is still added, but the loop
            // then stops and the decoder drops the whole scene.
            if (r.Ok() && c >= vertices) {
                r.Fail("a triangle names vertex " + std::to_string(c) + " of " +
                       std::to_string(vertices));
            }
        }
        t.visible = r.U8("a triangle");
        m.triangles.push_back(t);
    }
}

void ReadNode(Reader& r, ImportedNode& n, size_t index, size_t meshCount) {
    n.name = r.Text("a node's name");
    n.parent = r.I32("a node");
    // A parent must be -1 or a node already read: node 0 can only have -1, node 3 may have -1 to
    // 2. This rules out loops in the tree, so code that walks up the parents comes to an end.
    if (r.Ok() && (n.parent < -1 || (n.parent >= 0 && static_cast<size_t>(n.parent) >= index))) {
        r.Fail("node " + std::to_string(index) + " names parent " + std::to_string(n.parent));
        return;
    }
    for (float& f : n.transform) {
        f = r.F32("a node's transform");
    }
    const size_t meshes = r.Count(4, "a node's meshes");
    n.meshes.reserve(meshes);
    for (size_t i = 0; i < meshes && r.Ok(); ++i) {
        const uint32_t id = r.U32("a node's meshes");
        // Meshes are read before nodes, so `meshCount` is final here and an id that passes is a
        // valid index.
        if (r.Ok() && id >= meshCount) {
            r.Fail("node " + std::to_string(index) + " names mesh " + std::to_string(id) + " of " +
                   std::to_string(meshCount));
        }
        n.meshes.push_back(id);
    }
}

void ReadCamera(Reader& r, ImportedCamera& c) {
    c.name = r.Text("a camera's name");
    c.position = r.Vector("a camera");
    c.lookAt = r.Vector("a camera");
    c.up = r.Vector("a camera");
    for (float* f :
         {&c.horizontalFov, &c.orthographicHalfWidth, &c.clipNear, &c.clipFar, &c.aspect}) {
        *f = r.F32("a camera");
    }
}

void ReadLight(Reader& r, ImportedLight& l) {
    l.name = r.Text("a light's name");
    l.type = r.U8("a light");
    // The type is stored as a plain byte, so it is held to the last enumerator here; a light type
    // added after kAmbient needs this bound moved.
    if (r.Ok() && l.type > ImportedLight::kAmbient) {
        r.Fail("a light of type " + std::to_string(l.type));
    }
    l.colour = r.Vector("a light");
    l.position = r.Vector("a light");
    l.direction = r.Vector("a light");
    l.up = r.Vector("a light");
    l.innerCone = r.F32("a light");
    l.outerCone = r.F32("a light");
}

template <class V, class Get>
std::vector<ImportedKey<V>> ReadKeys(Reader& r, size_t valueBytes, Get get) {
    // A key is its time (8 bytes) and its value: 20 bytes for a position or scaling, 24 for a
    // rotation. `valueBytes` must match what `get` reads.
    const size_t n = r.Count(8 + valueBytes, "animation keys");
    std::vector<ImportedKey<V>> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n && r.Ok(); ++i) {
        ImportedKey<V> key;
        key.time = r.F64("an animation key");
        key.value = get();
        keys.push_back(key);
    }
    return keys;
}

void ReadAnimation(Reader& r, ImportedAnimation& a) {
    a.ticksPerSecond = r.F64("an animation");
    a.duration = r.F64("an animation");
    // The smallest channel is 16 bytes: an empty name and three empty key lists, each a count of
    // 4.
    const size_t channels = r.Count(16, "animation channels");
    const auto vector = [&r] { return r.Vector("an animation key"); };
    for (size_t i = 0; i < channels && r.Ok(); ++i) {
        ImportedChannel c;
        c.node = r.Text("an animated node's name");
        c.positions = ReadKeys<Vec3>(r, 12, vector);
        c.rotations = ReadKeys<std::array<float, 4>>(r, 16, [&r] {
            std::array<float, 4> q{};
            for (float& f : q) {
                f = r.F32("an animation key");
            }
            return q;
        });
        c.scalings = ReadKeys<Vec3>(r, 12, vector);
        a.channels.push_back(std::move(c));
    }
}

/// Reads a list of at least `minBytes` bytes per record.
template <class T, class Read>
void ReadList(Reader& r, std::vector<T>& list, size_t minBytes, const char* what, Read read) {
    const size_t n = r.Count(minBytes, what);
    list.reserve(n);
    for (size_t i = 0; i < n && r.Ok(); ++i) {
        T item;
        // `i` is the place the item will have in the list; ReadNode compares parents with it.
        read(item, i);
        list.push_back(std::move(item));
    }
}

void Begin(Writer& w, uint8_t kind) {
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.U8(kind);
}

} // namespace

std::string EncodeImportedScene(const ImportedScene& scene) {
    Writer w;
    Begin(w, kKindScene);
    w.U32(scene.flags);
    WriteList(w, scene.materials, WriteMaterial);
    WriteList(w, scene.meshes, WriteMesh);
    WriteList(w, scene.nodes, WriteNode);
    WriteList(w, scene.cameras, WriteCamera);
    WriteList(w, scene.lights, WriteLight);
    WriteList(w, scene.animations, WriteAnimation);
    WriteList(w, scene.files, [](Writer& to, const std::string& file) { to.Text(file); });
    WriteList(w, scene.textures, [](Writer& to, const std::string& file) { to.Text(file); });
    w.Bytes(kEnd, sizeof kEnd);
    // `out` is a member of a local object, which a plain return would copy; the move hands over
    // its buffer instead.
    return std::move(w.out);
}

std::string EncodeImportRefusal(const std::string& reason) {
    Writer w;
    Begin(w, kKindRefusal);
    w.Text(reason);
    w.Bytes(kEnd, sizeof kEnd);
    return std::move(w.out);
}

// Checks the head, reads the body its kind calls for, then checks the tail, and only then gives
// out a result. A refusal passes the same tail checks, so a damaged one is reported through
// `error` and not as the importer's reason.
bool DecodeImportedScene(const uint8_t* data, size_t size, ImportedScene& scene,
                         std::string& refusal, std::string& error) {
    scene = ImportedScene();
    Reader r(data, size);
    char magic[sizeof kMagic] = {};
    // An empty stream, as from an importer that ended before writing, gets this message too, and
    // not the one about a damaged scene.
    if (!r.Bytes(magic, sizeof magic, "the head") ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        error = "the importer wrote no scene";
        return false;
    }
    const uint32_t version = r.U32("the head");
    // Without the Ok test a stream cut off inside the version would be reported as version 0. It
    // goes on instead: `kind` reads as 0, the lists stay empty, and the first fault is reported at
    // the end.
    if (r.Ok() && version != kVersion) {
        error = "the importer wrote version " + std::to_string(version) + " of its form, not " +
                std::to_string(kVersion);
        return false;
    }
    const uint8_t kind = r.U8("the head");
    // Filled in place of `scene`, so a fault halfway through leaves the caller's scene empty.
    ImportedScene read;
    std::string reason;
    if (kind == kKindRefusal) {
        reason = r.Text("the importer's reason");
    } else if (kind == kKindScene) {
        read.flags = r.U32("the scene");
        // The number in each call is the smallest size of a record, with its texts and lists
        // empty. A material has 41 bytes: 1 for `has`, 36 for three vectors, 4 for the shininess.
        // A mesh has 18: the material (4), the position count (4), two presence marks (2) and the
        // counts of sets and triangles (8).
        ReadList(r, read.materials, 41, "materials",
                 [&r](ImportedMaterial& m, size_t) { ReadMaterial(r, m); });
        ReadList(r, read.meshes, 18, "meshes",
                 [&r, &read](ImportedMesh& m, size_t) { ReadMesh(r, m, read.materials.size()); });
        // 76 bytes at least: the name's length (4), the parent (4), 16 floats (64) and the mesh
        // count (4).
        ReadList(r, read.nodes, 76, "nodes",
                 [&r, &read](ImportedNode& n, size_t i) { ReadNode(r, n, i, read.meshes.size()); });
        ReadList(r, read.cameras, 60, "cameras",
                 [&r](ImportedCamera& c, size_t) { ReadCamera(r, c); });
        ReadList(r, read.lights, 61, "lights", [&r](ImportedLight& l, size_t) { ReadLight(r, l); });
        ReadList(r, read.animations, 20, "animations",
                 [&r](ImportedAnimation& a, size_t) { ReadAnimation(r, a); });
        ReadList(r, read.files, 4, "files",
                 [&r](std::string& file, size_t) { file = r.Text("a file's name"); });
        ReadList(r, read.textures, 4, "textures",
                 [&r](std::string& file, size_t) { file = r.Text("a texture's name"); });
    } else if (r.Ok()) {
        r.Fail("a record of kind " + std::to_string(kind));
    }
    char end[sizeof kEnd] = {};
    if (r.Bytes(end, sizeof end, "the end mark") && std::memcmp(end, kEnd, sizeof kEnd) != 0) {
        r.Fail("the end mark is wrong");
    }
    // Bytes after the end mark are a fault as well, so a stream is accepted only when it is
    // exactly one record long.
    if (r.Ok() && r.Left() != 0) {
        r.Fail(std::to_string(r.Left()) + " bytes follow the end mark");
    }
    if (!r.Ok()) {
        error = "the importer's scene is damaged: " + r.error;
        return false;
    }
    if (kind == kKindRefusal) {
        refusal = reason;
        return false;
    }
    scene = std::move(read);
    return true;
}

bool IsImportExtension(const std::string& extension) {
    static const char* const kExtensions[] = {"gltf", "glb", "fbx", "obj",
                                              "dae",  "3ds", "ply", "stl"};
    // `extension` is a std::string, so std::find compares text and not pointers. The case must
    // match, which is why IsImportFileName lowers it first.
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) !=
           std::end(kExtensions);
}

bool IsImportFileName(const std::string& path) {
    // Looks for the last point or slash, whichever comes later, so a point in a folder's name does
    // not count: "v1.obj/scene" stops at the slash and is refused, while "v1/scene.OBJ" gives
    // "obj".
    const size_t point = path.find_last_of("./");
    if (point == std::string::npos || path[point] != '.') {
        return false;
    }
    std::string extension = path.substr(point + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return IsImportExtension(extension);
}

} // namespace host
