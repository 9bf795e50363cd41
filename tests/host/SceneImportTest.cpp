#include "host/SceneImport.h"

#include "platform/host/Camera.h"
#include "platform/host/Light.h"
#include "platform/host/Material.h"
#include "platform/host/TriObject.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/Base64.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using host_test::ReadFile;
using host_test::WriteFile;

/// The first node below `root` (depth first) that holds a mesh object.
INode* FirstMeshNode(INode* root) {
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        INode* child = root->GetChildNode(i);
        Object* object = child->GetObjectRef();
        if (object != nullptr && object->IsSubClassOf(triObjectClassID)) {
            return child;
        }
        if (INode* found = FirstMeshNode(child)) {
            return found;
        }
    }
    return nullptr;
}

const Mesh& MeshOf(INode* node) {
    return static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
}

struct Imported {
    std::unique_ptr<INode> root = std::make_unique<INode>();
    host::ImportSummary summary;
};

Imported Import(const std::string& path) {
    Imported imported;
    std::string error;
    EXPECT_TRUE(host::ImportScene(path, imported.root.get(), imported.summary, error)) << error;
    return imported;
}

/// The faces of a mesh that share each edge, by the edge's welded end points.
std::map<std::pair<DWORD, DWORD>, std::vector<int>> EdgeFaces(const Mesh& mesh) {
    std::map<std::pair<DWORD, DWORD>, std::vector<int>> edges;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const DWORD a = mesh.getFace(f).getVert(k);
            const DWORD b = mesh.getFace(f).getVert((k + 1) % 3);
            edges[{std::min(a, b), std::max(a, b)}].push_back(f);
        }
    }
    return edges;
}

/// The edges between two faces that share no smoothing group: the creases the renderer draws.
int Creases(const Mesh& mesh) {
    int creases = 0;
    for (const auto& [edge, faces] : EdgeFaces(mesh)) {
        if (faces.size() == 2 &&
            (mesh.getFace(faces[0]).getSmGroup() & mesh.getFace(faces[1]).getSmGroup()) == 0) {
            ++creases;
        }
    }
    return creases;
}

/// The mesh of the node named `name` below `root`.
const Mesh* MeshNamed(INode* root, const std::string& name) {
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        INode* child = root->GetChildNode(i);
        Object* object = child->GetObjectRef();
        if (name == child->GetName() && object != nullptr &&
            object->IsSubClassOf(triObjectClassID)) {
            return &MeshOf(child);
        }
        if (const Mesh* found = MeshNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// --- OBJ: polygons cut inside themselves ---

/// A polygon in the plane z = 0, corners counter-clockwise.
struct Polygon {
    const char* name;
    std::vector<std::pair<double, double>> corners;
};

double Cross(std::pair<double, double> o, std::pair<double, double> a,
             std::pair<double, double> b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

/// Whether `p` lies inside the polygon (crossings of a ray to +x).
bool Inside(const Polygon& polygon, std::pair<double, double> p) {
    bool inside = false;
    const auto& c = polygon.corners;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        if ((c[i].second > p.second) != (c[j].second > p.second) &&
            p.first <
                (c[j].first - c[i].first) * (p.second - c[i].second) / (c[j].second - c[i].second) +
                    c[i].first) {
            inside = !inside;
        }
    }
    return inside;
}

TEST(SceneImportTest, PolygonsAreCutInsideThemselves) {
    const Polygon polygons[] = {
        {"Ell", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
        {"Arrow", {{5, 0}, {7, 1}, {5, 2}, {5, 1.5}, {3, 1.5}, {3, 0.5}, {5, 0.5}}},
        {"Dart", {{10, 0}, {12, 0}, {11, 2}, {11, 0.4}}},
        {"Pentagon", {{20, 0}, {22, 0}, {23, 1.5}, {21, 3}, {19, 1.5}}},
        {"Triangle", {{30, 0}, {31, 0}, {30, 1}}},
    };
    std::string obj;
    int first = 1;
    for (const Polygon& polygon : polygons) {
        obj += std::string("o ") + polygon.name + "\n";
        std::string face = "f";
        for (const auto& [x, y] : polygon.corners) {
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
            face += " " + std::to_string(first++);
        }
        obj += face + "\n";
    }
    TempFolder folder;
    const std::string path = folder.PathOf("polygons.obj");
    WriteFile(path, obj);
    const Imported imported = Import(path);
    for (const Polygon& polygon : polygons) {
        SCOPED_TRACE(polygon.name);
        const Mesh* mesh = MeshNamed(imported.root.get(), polygon.name);
        ASSERT_NE(mesh, nullptr);
        const size_t n = polygon.corners.size();
        ASSERT_EQ(mesh->getNumFaces(), static_cast<int>(n - 2)) << "n - 2 triangles";
        ASSERT_EQ(mesh->getNumVerts(), static_cast<int>(n));
        const auto corner = [mesh](int f, int k) {
            const Point3& p = mesh->getVert(static_cast<int>(mesh->getFace(f).getVert(k)));
            return std::pair<double, double>(p.x, p.y);
        };
        // Every triangle lies inside: its centroid is inside and together they cover the
        // polygon's area exactly once.
        double area = 0.0;
        for (int f = 0; f < mesh->getNumFaces(); ++f) {
            const double twice = Cross(corner(f, 0), corner(f, 1), corner(f, 2));
            area += std::fabs(twice) / 2.0;
            if (std::fabs(twice) > 1e-9) {
                const std::pair<double, double> centroid(
                    (corner(f, 0).first + corner(f, 1).first + corner(f, 2).first) / 3.0,
                    (corner(f, 0).second + corner(f, 1).second + corner(f, 2).second) / 3.0);
                EXPECT_TRUE(Inside(polygon, centroid))
                    << "face " << f << " centroid (" << centroid.first << ", " << centroid.second
                    << ")";
            }
        }
        double polygonArea = 0.0;
        for (size_t i = 0; i < n; ++i) {
            polygonArea += Cross({0, 0}, polygon.corners[i], polygon.corners[(i + 1) % n]) / 2.0;
        }
        EXPECT_NEAR(area, polygonArea, 1e-4);
        // The border edges are visible, the cuts inside invisible.
        int visible = 0;
        for (int f = 0; f < mesh->getNumFaces(); ++f) {
            for (int k = 0; k < 3; ++k) {
                const int a = static_cast<int>(mesh->getFace(f).getVert(k));
                const int b = static_cast<int>(mesh->getFace(f).getVert((k + 1) % 3));
                const bool border = (b - a + static_cast<int>(n)) % static_cast<int>(n) == 1 ||
                                    (a - b + static_cast<int>(n)) % static_cast<int>(n) == 1;
                EXPECT_EQ(mesh->getFace(f).getEdgeVis(k) != 0, border)
                    << "face " << f << " edge " << a << "-" << b;
                visible += mesh->getFace(f).getEdgeVis(k) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(visible, static_cast<int>(n));
        EXPECT_EQ(Creases(*mesh), 0) << "a flat polygon is smooth in itself";
    }
}

// --- Smoothing groups from the angles of files without normals ---

/// A cube of 8 shared vertices, two triangles a side, no normals.
std::string SharedCubeObj() {
    return "o Cube\n"
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
           "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
           "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
}

/// A sphere of `segments` around and `segments` / 2 from pole to pole, shared vertices, no
/// normals: neighbouring faces meet at about 360 / segments degrees.
std::string SphereObj(int segments) {
    std::string obj = "o Sphere\n";
    const int rings = segments / 2;
    obj += "v 0 0 1\n";
    for (int r = 1; r < rings; ++r) {
        const double theta = 3.14159265358979 * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * 3.14159265358979 * s / segments;
            obj += "v " + std::to_string(std::sin(theta) * std::cos(phi)) + " " +
                   std::to_string(std::sin(theta) * std::sin(phi)) + " " +
                   std::to_string(std::cos(theta)) + "\n";
        }
    }
    obj += "v 0 0 -1\n";
    const auto at = [segments](int r, int s) { return 2 + (r - 1) * segments + s % segments; };
    const int bottom = 2 + (rings - 1) * segments;
    for (int s = 0; s < segments; ++s) {
        obj += "f 1 " + std::to_string(at(1, s)) + " " + std::to_string(at(1, s + 1)) + "\n";
        for (int r = 1; r + 1 < rings; ++r) {
            obj += "f " + std::to_string(at(r, s)) + " " + std::to_string(at(r + 1, s)) + " " +
                   std::to_string(at(r + 1, s + 1)) + " " + std::to_string(at(r, s + 1)) + "\n";
        }
        obj += "f " + std::to_string(bottom) + " " + std::to_string(at(rings - 1, s + 1)) + " " +
               std::to_string(at(rings - 1, s)) + "\n";
    }
    return obj;
}

TEST(SceneImportTest, FilesWithoutNormalsCreaseAtTheirHardEdges) {
    struct Row {
        const char* what;
        std::string obj;
        const char* node;
        double smoothing;
        int creases; ///< -1: some, 0 none
    };
    const Row rows[] = {
        {"a cube: its 12 edges", SharedCubeObj(), "Cube", 30.0, 12},
        {"a cube smoothed up to 95 degrees: none", SharedCubeObj(), "Cube", 95.0, 0},
        {"a sphere of 22.5 degree facets: none", SphereObj(16), "Sphere", 30.0, 0},
        {"a sphere smoothed up to 10 degrees: its facets", SphereObj(16), "Sphere", 10.0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        const std::string path = folder.PathOf("shape.obj");
        WriteFile(path, row.obj);
        host::ImportOptions options;
        options.smoothingDegrees = row.smoothing;
        Imported imported;
        std::string error;
        ASSERT_TRUE(host::ImportScene(path, imported.root.get(), imported.summary, error, options))
            << error;
        const Mesh* mesh = MeshNamed(imported.root.get(), row.node);
        ASSERT_NE(mesh, nullptr);
        if (row.creases >= 0) {
            EXPECT_EQ(Creases(*mesh), row.creases);
        } else {
            EXPECT_GT(Creases(*mesh), 0);
        }
    }
}

// --- Files that break the importer ---

const std::string kHostile = std::string(VP_SOURCE_DIR) + "/tests/host/hostile/";

TEST(SceneImportTest, AFileThatBreaksTheImporterIsAnError) {
    struct Row {
        std::string path;
        host::ImportLimits limits;
        std::string program;             ///< empty: the importer
        std::vector<std::string> errors; ///< what the error says (one of them)
    };
    const Row rows[] = {
        {kHostile + "truncated.ply",
         {},
         "",
         {"the importer crashed (signal 6", "the importer failed"}},
        {kHostile + "truncated_header.ply",
         {2, 4096},
         "",
         {"the importer did not finish within 2 s"}},
        {kHostile + "endless_vertices.ply",
         {60, 200},
         "",
         {"the importer took more than 200 MiB", "the importer ran out of memory"}},
        {kHostile + "flipped.md5mesh",
         {},
         "",
         {"it is not a file of a format the host reads (glTF, FBX, OBJ, Collada, 3DS, PLY and "
          "STL)"}},
        {kHostile + "truncated.ply",
         {},
         "/nonexistent/vorpane_import",
         {"cannot start the importer '/nonexistent/vorpane_import'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        host::ImportOptions options;
        options.limits = row.limits;
        options.program = row.program;
        INode root;
        host::ImportSummary summary;
        std::string error;
        EXPECT_FALSE(host::ImportScene(row.path, &root, summary, error, options));
        const std::string head = "cannot import '" + row.path + "': ";
        EXPECT_EQ(error.substr(0, head.size()), head) << error;
        bool said = false;
        for (const std::string& text : row.errors) {
            said = said || error.find(text) != std::string::npos;
        }
        EXPECT_TRUE(said) << error;
        EXPECT_EQ(root.NumberOfChildren(), 0);
    }
}

// What does not open is said in the system's words, whatever its name says it is, and a pipe is
// never opened: the importer would only say that it cannot open the file, take a name of no
// format it knows for a file of another format, or wait out its time on the pipe.
TEST(SceneImportTest, AFileThatDoesNotOpenIsSaidInTheSystemsWords) {
    TempFolder folder;
    WriteFile(folder.PathOf("file"), "not a folder");
    std::filesystem::create_directory(folder.PathOf("folder.glb"));
    ASSERT_EQ(mkfifo(folder.PathOf("pipe.glb").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* reason;
    } rows[] = {
        {"none.glb", "No such file or directory"}, {"none", "No such file or directory"},
        {"file/x.obj", "Not a directory"},         {"file/x", "Not a directory"},
        {"folder.glb", "Is a directory"},          {"pipe.glb", "it is a pipe, not a file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.PathOf(row.name);
        host::ImportOptions options;
        options.limits.seconds = 5;
        INode root;
        host::ImportSummary summary;
        std::string error;
        EXPECT_FALSE(host::ImportScene(path, &root, summary, error, options));
        EXPECT_EQ(error, "cannot import '" + path + "': " + row.reason);
        EXPECT_EQ(root.NumberOfChildren(), 0);
    }
}

// --- glTF: a cube of split normals, colours and two texture-coordinate sets ---

/// The colour of side `side` (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z); six different colours.
Point3 SideColour(int side) {
    return Point3(static_cast<float>(side & 1), static_cast<float>(side >> 1 & 1),
                  side >= 4 ? 1.0f : 0.5f);
}

/// A unit cube, 4 vertices per side with the side's normal and colour, texture coordinates in
/// set 0 spanning each side and in set 1 a quarter of that.
std::string CubeGltf() {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> colours;
    std::vector<float> uv0;
    std::vector<float> uv1;
    std::vector<uint16_t> indices;
    for (int side = 0; side < 6; ++side) {
        const int axis = side / 2;
        const float sign = side % 2 == 0 ? 1.0f : -1.0f;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const uint16_t first = static_cast<uint16_t>(positions.size() / 3);
        for (int c = 0; c < 4; ++c) {
            float p[3];
            p[axis] = sign * 0.5f;
            p[u] = corners[c][0] * 0.5f * sign;
            p[v] = corners[c][1] * 0.5f;
            positions.insert(positions.end(), p, p + 3);
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            normals.insert(normals.end(), n, n + 3);
            const Point3 colour = SideColour(side);
            colours.insert(colours.end(), {colour.x, colour.y, colour.z});
            uv0.insert(uv0.end(), {(corners[c][0] + 1) / 2, (corners[c][1] + 1) / 2});
            uv1.insert(uv1.end(), {(corners[c][0] + 1) / 8, (corners[c][1] + 1) / 8});
        }
        for (const int k : {0, 1, 2, 0, 2, 3}) {
            indices.push_back(static_cast<uint16_t>(first + k));
        }
    }
    std::vector<uint8_t> buffer;
    std::string views;
    const auto add = [&buffer, &views](const void* data, size_t bytes) {
        const size_t offset = buffer.size();
        buffer.resize(offset + bytes);
        std::memcpy(buffer.data() + offset, data, bytes);
        views += std::string(views.empty() ? "" : ",") +
                 "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                 ",\"byteLength\":" + std::to_string(bytes) + "}";
    };
    add(positions.data(), positions.size() * 4);
    add(normals.data(), normals.size() * 4);
    add(colours.data(), colours.size() * 4);
    add(uv0.data(), uv0.size() * 4);
    add(uv1.data(), uv1.size() * 4);
    add(indices.data(), indices.size() * 2);
    const auto accessor = [](int view, int count, const char* type, int component) {
        return "{\"bufferView\":" + std::to_string(view) +
               ",\"componentType\":" + std::to_string(component) +
               ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" +
               (view == 0 ? ",\"min\":[-0.5,-0.5,-0.5],\"max\":[0.5,0.5,0.5]" : "") + "}";
    };
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"name\":\"Cube\",\"mesh\":0}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
           "\"COLOR_0\":2,\"TEXCOORD_0\":3,\"TEXCOORD_1\":4},\"indices\":5}]}],"
           "\"buffers\":[{\"byteLength\":" +
           std::to_string(buffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
           Base64(buffer) + "\"}],\"bufferViews\":[" + views + "],\"accessors\":[" +
           accessor(0, 24, "VEC3", 5126) + "," + accessor(1, 24, "VEC3", 5126) + "," +
           accessor(2, 24, "VEC3", 5126) + "," + accessor(3, 24, "VEC2", 5126) + "," +
           accessor(4, 24, "VEC2", 5126) + "," + accessor(5, 36, "SCALAR", 5123) + "]}";
}

TEST(SceneImportTest, ACubeOfSplitNormalsIsOneWeldedMeshOfSixGroups) {
    TempFolder folder;
    const std::string path = folder.PathOf("cube.gltf");
    WriteFile(path, CubeGltf());
    const Imported imported = Import(path);
    INode* node = FirstMeshNode(imported.root.get());
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName(), "Cube");
    const Mesh& mesh = MeshOf(node);
    ASSERT_EQ(mesh.getNumFaces(), 12);
    EXPECT_EQ(mesh.getNumVerts(), 8) << "welded by position";

    std::set<DWORD> groups;
    for (int side = 0; side < 6; ++side) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        const Face& a = mesh.getFace(2 * side);
        const Face& b = mesh.getFace(2 * side + 1);
        EXPECT_EQ(a.getSmGroup(), b.getSmGroup()) << "the side's normals agree along its diagonal";
        EXPECT_EQ(std::popcount(a.getSmGroup()), 1);
        groups.insert(a.getSmGroup());
        // Colours on channel 0: every corner of the side has the side's colour.
        for (const int f : {2 * side, 2 * side + 1}) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(mesh.mapVerts(0)[mesh.mapFaces(0)[f].getTVert(k)], SideColour(side));
            }
        }
    }
    EXPECT_EQ(groups.size(), 6u);

    // Texture-coordinate set k on channel k + 1, map vertices welded by value.
    ASSERT_TRUE(mesh.mapSupport(1));
    ASSERT_TRUE(mesh.mapSupport(2));
    EXPECT_FALSE(mesh.mapSupport(3));
    EXPECT_EQ(mesh.getNumMapVerts(0), 6);
    EXPECT_EQ(mesh.getNumMapVerts(1), 4);
    EXPECT_EQ(mesh.getNumMapVerts(2), 4);
    for (int i = 0; i < 4; ++i) {
        const float u1 = mesh.mapVerts(1)[i].x;
        const float u2 = mesh.mapVerts(2)[i].x;
        EXPECT_TRUE(u1 == 0.0f || u1 == 1.0f) << u1;
        EXPECT_TRUE(u2 == 0.0f || u2 == 0.25f) << u2;
    }
    auto* multi = dynamic_cast<MultiMtl*>(node->GetMtl());
    ASSERT_NE(multi, nullptr) << "a node's materials form a multi material";
    EXPECT_EQ(multi->NumSubMtls(), 1);
}

// --- glTF: an orthographic camera and lights in photometric units ---

TEST(SceneImportTest, GltfCamerasAndLightsAsTheToolShowedThem) {
    // A unit quad at the origin, an orthographic camera 4 wide and 2 high, a point light of 80
    // candela 5 above the quad's corner and a directional light of 3 lux.
    std::vector<uint8_t> buffer(48 + 12);
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(buffer.data(), positions, 48);
    std::memcpy(buffer.data() + 48, indices, 12);
    const std::string gltf =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1,2,3]}],"
        "\"extensionsUsed\":[\"KHR_lights_punctual\"],\"extensions\":{\"KHR_lights_punctual\":"
        "{\"lights\":[{\"type\":\"point\",\"intensity\":80},{\"type\":\"directional\","
        "\"intensity\":3,\"color\":[1,0.5,0]}]}},"
        "\"nodes\":[{\"name\":\"Quad\",\"mesh\":0},{\"name\":\"Eye\",\"camera\":0,"
        "\"translation\":[0,0,5]},{\"name\":\"Bulb\",\"translation\":[0,0,5],\"extensions\":"
        "{\"KHR_lights_punctual\":{\"light\":0}}},{\"name\":\"Sun\",\"extensions\":"
        "{\"KHR_lights_punctual\":{\"light\":1}}}],"
        "\"cameras\":[{\"type\":\"orthographic\",\"orthographic\":{\"xmag\":2,\"ymag\":1,"
        "\"znear\":0.1,\"zfar\":100}}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
        "\"buffers\":[{\"byteLength\":60,\"uri\":\"data:application/octet-stream;base64," +
        Base64(buffer) +
        "\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},"
        "{\"buffer\":0,\"byteOffset\":48,\"byteLength\":12}],\"accessors\":[{\"bufferView\":0,"
        "\"componentType\":5126,\"count\":4,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]},"
        "{\"bufferView\":1,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"}]}";
    TempFolder folder;
    const std::string path = folder.PathOf("lit.gltf");
    WriteFile(path, gltf);
    const Imported imported = Import(path);
    EXPECT_EQ(imported.summary.cameras, 1);
    EXPECT_EQ(imported.summary.lights, 2);

    std::map<std::string, INode*> byName;
    std::vector<INode*> pending{imported.root.get()};
    while (!pending.empty()) {
        INode* node = pending.back();
        pending.pop_back();
        if (node->GetObjectRef() != nullptr) {
            byName[node->GetName()] = node;
        }
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            pending.push_back(node->GetChildNode(i));
        }
    }
    ASSERT_EQ(byName.count("Eye"), 1u);
    const CameraState& eye = static_cast<StdCamera*>(byName["Eye"]->GetObjectRef())->settings;
    EXPECT_TRUE(eye.isOrtho);
    EXPECT_NEAR(OrthoWidth(eye), 4.0, 1e-4) << "twice the half width xmag";
    ASSERT_EQ(imported.summary.cameraAspects.size(), 1u);
    EXPECT_EQ(imported.summary.cameraAspects[0].first, byName["Eye"]);
    EXPECT_FLOAT_EQ(imported.summary.cameraAspects[0].second, 2.0f);

    // Lux over pi; the point light's lux at its distance from the quad's centre.
    const double distance = std::sqrt(0.5 * 0.5 * 2 + 25.0);
    struct Row {
        const char* name;
        double multiplier;
        Color colour;
    };
    const Row rows[] = {
        {"Bulb", 80.0 / (distance * distance) / 3.14159265358979, Color(1, 1, 1)},
        {"Sun", 3.0 / 3.14159265358979, Color(1, 0.5f, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(byName.count(row.name), 1u);
        const LightState& light =
            static_cast<StdLight*>(byName[row.name]->GetObjectRef())->settings;
        EXPECT_NEAR(light.intens, row.multiplier, 1e-4);
        EXPECT_EQ(light.color, row.colour);
    }
}

TEST(SceneImportTest, RefusesWhatItCannotRead) {
    TempFolder folder;
    const std::string broken = folder.PathOf("broken.gltf");
    WriteFile(broken, "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"mesh\":7}]");
    const std::string camera = folder.PathOf("camera.gltf");
    // A camera whose field of view is 0 would divide by zero when it is rendered.
    WriteFile(camera, "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                      "\"nodes\":[{\"name\":\"Eye\",\"camera\":0}],\"cameras\":[{\"type\":"
                      "\"perspective\",\"perspective\":{\"yfov\":0,\"znear\":0.1}}]}");
    // glTF files whose buffer is damaged: cut short, of other bytes (its indices past its
    // vertices), or with a position that is no number.
    const std::string triangle = host_test::TriangleBuffer();
    const std::array<float, 9> notFinite = {0, 0, 0, 1, std::nanf(""), 0, 0, 1, 0};
    const std::pair<const char*, std::string> buffers[] = {
        {"short", triangle.substr(0, 30)},
        {"other", std::string(64, 'x')},
        {"nan", host_test::TriangleBuffer(notFinite)},
    };
    for (const auto& [name, bytes] : buffers) {
        WriteFile(folder.PathOf(name) + ".gltf",
                  host_test::TriangleGltf(std::string(name) + ".bin"));
        WriteFile(folder.PathOf(name) + ".bin", bytes);
    }
    const auto gltf = [&folder](const char* name) { return folder.PathOf(name) + ".gltf"; };
    struct Row {
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {folder.PathOf("none.obj"), "cannot import '" + folder.PathOf("none.obj") + "': "},
        {broken, "cannot import '" + broken + "': "},
        {camera, "cannot import '" + camera +
                     "': camera 'Eye': a field of view of 0.000000 degrees is outside (0, 180)"},
        {gltf("short"), "cannot import '" + gltf("short") +
                            "': GLTF: Invalid byteLength exceeds size of actual data. (with '" +
                            folder.PathOf("short.bin") + "' it read beside it)"},
        {gltf("other"), "cannot import '" + gltf("other") +
                            "': Mesh \"meshes[0]\" has no faces (with '" +
                            folder.PathOf("other.bin") + "' it read beside it)"},
        {gltf("nan"), "cannot import '" + gltf("nan") +
                          "': node 'Tri': mesh 0 has a vertex position that is not finite"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        INode root;
        host::ImportSummary summary;
        std::string error;
        EXPECT_FALSE(host::ImportScene(row.path, &root, summary, error));
        EXPECT_EQ(error.substr(0, row.error.size()), row.error) << error;
        EXPECT_EQ(root.NumberOfChildren(), 0) << "nothing of a refused file stays";
    }
}

// The files an import reads besides the file itself come back with what it made, each once, by
// their absolute paths: a glTF's buffer and an OBJ's materials, in a folder of their own; a file
// that reads no other has none. So do the textures its materials name, which the importer does
// not open, whether they are there or not: relative to the imported file's folder (not the
// materials file's), from the root as named, each once; a texture the file carries names none.
TEST(SceneImportTest, AnImportReportsTheFilesItReadsBesideIt) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    std::filesystem::create_directories(dir + "/parts");
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    WriteFile(dir + "/tri.gltf", host_test::TriangleGltf("parts/tri.bin"));
    WriteFile(dir + "/parts/tri.bin", host_test::TriangleBuffer());
    WriteFile(dir + "/tri.obj", "mtllib parts/tri.mtl\n" + triangle + "usemtl red\nf 1 2 3\n");
    WriteFile(dir + "/parts/tri.mtl", "newmtl red\nKd 1 0 0\n");
    WriteFile(dir + "/plain.obj", triangle + "f 1 2 3\n");
    WriteFile(dir + "/wood.gltf", host_test::TriangleGltf("parts/tri.bin", "maps/wood.png"));
    WriteFile(dir + "/mapped.obj",
              "mtllib parts/mapped.mtl\n" + triangle + "usemtl red\nf 1 2 3\n");
    WriteFile(dir + "/parts/mapped.mtl", "newmtl red\nKd 1 0 0\nmap_Kd wood.png\nmap_Ks " + dir +
                                             "/abs.png\nmap_Bump wood.png\n");
    WriteFile(dir + "/wood.png", "not a picture");
    // A glTF whose image lies in its own buffer: a texture the file carries.
    std::string carried = host_test::TriangleGltf("parts/tri.bin", "x");
    carried.replace(carried.find(R"({"uri":"x"})"), 11,
                    R"({"bufferView":1,"mimeType":"image/png"})");
    WriteFile(dir + "/carried.gltf", carried);
    struct Row {
        std::string path;
        std::vector<std::string> companions;
        std::vector<std::string> textures;
    };
    const Row rows[] = {
        {dir + "/tri.gltf", {dir + "/parts/tri.bin"}, {}},
        {dir + "/tri.obj", {dir + "/parts/tri.mtl"}, {}},
        {dir + "/plain.obj", {}, {}},
        {dir + "/wood.gltf", {dir + "/parts/tri.bin"}, {dir + "/maps/wood.png"}},
        {dir + "/mapped.obj", {dir + "/parts/mapped.mtl"}, {dir + "/wood.png", dir + "/abs.png"}},
        {dir + "/carried.gltf", {dir + "/parts/tri.bin"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Imported imported = Import(row.path);
        EXPECT_EQ(imported.summary.faces, 1);
        EXPECT_EQ(imported.summary.companions, row.companions);
        std::vector<std::string> textures = imported.summary.textures;
        std::sort(textures.begin(), textures.end());
        std::vector<std::string> expected = row.textures;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(textures, expected);
    }
}

// --- Files of an independent tool: the glTF scenes and what their records say ---

/// The number after "key": in a JSON text (from `from` on); NaN when there is none.
double JsonNumber(const std::string& text, const std::string& key, size_t from = 0) {
    const size_t at = text.find("\"" + key + "\"", from);
    if (at == std::string::npos) {
        return std::nan("");
    }
    return std::strtod(text.c_str() + text.find(':', at) + 1, nullptr);
}

/// The 16 numbers of the camera's world matrix (row-major, column vectors) in the frame `frame`
/// of the record: "yup" (the glTF file's axes) or "blender_zup" (the tool's own z-up world).
std::vector<double> CameraMatrix(const std::string& text, const std::string& frame) {
    size_t at = text.find("\"matrix_world_row_major\"", text.find("\"" + frame + "\""));
    std::vector<double> values;
    const char* p = text.c_str() + text.find('[', at) + 1;
    while (values.size() < 16) {
        while (*p == '[' || *p == ',' || *p == ' ' || *p == '\n' || *p == ']') {
            ++p;
        }
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        p = end;
    }
    return values;
}

TEST(SceneImportTest, ScenesOfAnIndependentTool) {
    for (const char* name : {"boxes_10k", "knot_10k", "planes_10k", "spheres_10k"}) {
        SCOPED_TRACE(name);
        const std::string stem = std::string(VP_SOURCE_DIR) + "/tests/host/scenes/" + name;
        const std::string record = ReadFile(stem + ".json");
        ASSERT_FALSE(record.empty());
        const Imported imported = Import(stem + ".glb");
        EXPECT_EQ(imported.summary.faces, JsonNumber(record, "triangles"));
        EXPECT_EQ(imported.summary.cameras, 1);

        // Per mesh node: its triangles and its welded vertices; the camera's node.
        int meshNodes = 0;
        int64_t vertices = 0;
        INode* camera = nullptr;
        std::vector<INode*> pending{imported.root.get()};
        while (!pending.empty()) {
            INode* node = pending.back();
            pending.pop_back();
            for (int i = 0; i < node->NumberOfChildren(); ++i) {
                pending.push_back(node->GetChildNode(i));
            }
            Object* object = node->GetObjectRef();
            if (object != nullptr && object->IsSubClassOf(triObjectClassID)) {
                ++meshNodes;
                vertices += MeshOf(node).getNumVerts();
            } else if (object != nullptr && object->SuperClassID() == CAMERA_CLASS_ID) {
                camera = node;
            }
        }
        EXPECT_EQ(meshNodes, JsonNumber(record, "objects"));
        EXPECT_EQ(vertices, JsonNumber(record, "vertices"));

        ASSERT_NE(camera, nullptr);
        const auto* state = &static_cast<StdCamera*>(camera->GetObjectRef())->settings;
        EXPECT_NEAR(state->fov * 180.0 / 3.14159265358979, JsonNumber(record, "fov_x_deg"), 1e-3);
        EXPECT_TRUE(state->manualClip);
        EXPECT_NEAR(state->hither, JsonNumber(record, "clip_start"), 1e-4);
        EXPECT_NEAR(state->yon, JsonNumber(record, "clip_end"), 1e-4);
        // The file is +Y up; turned to the host's +Z up as it is imported, its camera stands
        // where the z-up tool that wrote it had it.
        const std::vector<double> m = CameraMatrix(record, "blender_zup");
        const Matrix3 tm = camera->GetNodeTM(0);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The record's matrix maps column vectors; the host's rows are its columns.
                EXPECT_NEAR(tm.m[column][row], m[static_cast<size_t>(4 * row + column)], 1e-4)
                    << "row " << row << ", column " << column;
            }
        }
    }
}

} // namespace

namespace {

/// The box of the world positions of the meshes below `node` at time 0 (low, high).
void GrowWorldBox(INode* node, Point3& low, Point3& high) {
    Object* object = node->GetObjectRef();
    if (object != nullptr && object->IsSubClassOf(triObjectClassID)) {
        const Mesh& mesh = MeshOf(node);
        const Matrix3 tm = node->GetNodeTM(0);
        for (int v = 0; v < mesh.getNumVerts(); ++v) {
            const Point3 p = mesh.getVert(v) * tm;
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], p[i]);
                high[i] = std::max(high[i], p[i]);
            }
        }
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        GrowWorldBox(node->GetChildNode(i), low, high);
    }
}

struct WorldBox {
    Point3 low{1e30f, 1e30f, 1e30f};
    Point3 high{-1e30f, -1e30f, -1e30f};
};

WorldBox WorldBoxOf(INode* node) {
    WorldBox box;
    GrowWorldBox(node, box.low, box.high);
    return box;
}

INode* NodeNamed(INode* root, const std::string& name) {
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        INode* child = root->GetChildNode(i);
        if (name == child->GetName()) {
            return child;
        }
        if (INode* found = NodeNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// The example's glTF file is +Y up: imported, it stands on the host's ground, its ground plane
// in the XY plane and everything else above it; kept in its own axes (UpAxis::kAsInFile) the
// ground lies in the XZ plane, as the file has it. A point (x, y, z) of the file lands at
// (x, -z, y).
TEST(SceneImportTest, AYUpFileIsTurnedToTheHostsZUp) {
    const std::string example = std::string(VP_SOURCE_DIR) + "/examples/primitives.glb";
    constexpr float kFlat = 1e-4f;
    const Imported turned = Import(example);
    INode* ground = NodeNamed(turned.root.get(), "Ground");
    ASSERT_NE(ground, nullptr);
    const WorldBox plane = WorldBoxOf(ground);
    EXPECT_NEAR(plane.low.z, 0.0f, kFlat);
    EXPECT_NEAR(plane.high.z, 0.0f, kFlat);
    EXPECT_GT(plane.high.x - plane.low.x, 1.0f);
    EXPECT_GT(plane.high.y - plane.low.y, 1.0f);
    const WorldBox all = WorldBoxOf(turned.root.get());
    EXPECT_NEAR(all.low.z, 0.0f, kFlat) << "nothing below the ground";
    EXPECT_GT(all.high.z, 0.5f) << "the primitives stand up along +z";

    host::ImportOptions asInFile;
    asInFile.upAxis = host::UpAxis::kAsInFile;
    Imported kept;
    std::string error;
    ASSERT_TRUE(host::ImportScene(example, kept.root.get(), kept.summary, error, asInFile))
        << error;
    const WorldBox keptAll = WorldBoxOf(kept.root.get());
    const WorldBox keptPlane = WorldBoxOf(NodeNamed(kept.root.get(), "Ground"));
    EXPECT_NEAR(keptPlane.low.y, 0.0f, kFlat);
    EXPECT_NEAR(keptPlane.high.y, 0.0f, kFlat);
    // (x, y, z) to (x, -z, y): the boxes of the two imports map onto each other.
    constexpr float kSame = 1e-3f;
    EXPECT_NEAR(all.low.x, keptAll.low.x, kSame);
    EXPECT_NEAR(all.high.x, keptAll.high.x, kSame);
    EXPECT_NEAR(all.low.y, -keptAll.high.z, kSame);
    EXPECT_NEAR(all.high.y, -keptAll.low.z, kSame);
    EXPECT_NEAR(all.low.z, keptAll.low.y, kSame);
    EXPECT_NEAR(all.high.z, keptAll.high.y, kSame);
}
