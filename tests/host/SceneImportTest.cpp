#include "host/SceneImport.h"

#include "platform/host/Camera.h"
#include "platform/host/Material.h"
#include "platform/host/TriObject.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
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

// --- OBJ: polygons fanned ---

TEST(SceneImportTest, PolygonsAreFannedWithTheirBordersVisible) {
    TempFolder folder;
    const std::string path = folder.PathOf("polygons.obj");
    WriteFile(path, "o polygons\n"
                    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                    "v 2 0 0\nv 3 0 0\nv 3.5 1 0\nv 2.5 2 0\nv 1.8 1 0\n"
                    "f 1 2 3 4\n"
                    "f 5 6 7 8 9\n");
    const Imported imported = Import(path);
    INode* node = FirstMeshNode(imported.root.get());
    ASSERT_NE(node, nullptr);
    const Mesh& mesh = MeshOf(node);
    ASSERT_EQ(mesh.getNumFaces(), 5) << "a quad makes 2 triangles, a pentagon 3";
    EXPECT_EQ(mesh.getNumVerts(), 9);
    EXPECT_EQ(imported.summary.faces, 5);

    struct Row {
        int corners[3];
        int visible[3];
    };
    // Fanned from the polygon's first corner: its border edges visible, the diagonals not.
    const Row rows[] = {{{0, 1, 2}, {1, 1, 0}},
                        {{0, 2, 3}, {0, 1, 1}},
                        {{4, 5, 6}, {1, 1, 0}},
                        {{4, 6, 7}, {0, 1, 0}},
                        {{4, 7, 8}, {0, 1, 1}}};
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        const Face& face = mesh.getFace(f);
        for (int k = 0; k < 3; ++k) {
            // The welded vertices keep the file's order here: positions are all distinct.
            EXPECT_EQ(static_cast<int>(face.getVert(k)), rows[f].corners[k]);
            EXPECT_EQ(face.getEdgeVis(k), rows[f].visible[k]);
        }
    }
    // Each flat polygon is smoothed in itself, and apart from the other.
    EXPECT_EQ(mesh.getFace(0).getSmGroup(), mesh.getFace(1).getSmGroup());
    EXPECT_EQ(mesh.getFace(2).getSmGroup(), mesh.getFace(4).getSmGroup());
    EXPECT_NE(mesh.getFace(0).getSmGroup(), mesh.getFace(2).getSmGroup());
    EXPECT_NE(mesh.getFace(0).getSmGroup(), 0u);
}

// --- glTF: a cube of split normals, colours and two texture-coordinate sets ---

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) |
                           (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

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

TEST(SceneImportTest, RefusesWhatItCannotRead) {
    TempFolder folder;
    const std::string broken = folder.PathOf("broken.gltf");
    WriteFile(broken, "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"mesh\":7}]");
    const std::string camera = folder.PathOf("camera.gltf");
    // A camera whose field of view is 0 would divide by zero when it is rendered.
    WriteFile(camera, "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
                      "\"nodes\":[{\"name\":\"Eye\",\"camera\":0}],\"cameras\":[{\"type\":"
                      "\"perspective\",\"perspective\":{\"yfov\":0,\"znear\":0.1}}]}");
    struct Row {
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {folder.PathOf("none.obj"), "cannot import '" + folder.PathOf("none.obj") + "': "},
        {broken, "cannot import '" + broken + "': "},
        {camera, "cannot import '" + camera +
                     "': camera 'Eye': a field of view of 0.000000 degrees is outside (0, 180)"},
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

// --- Files of an independent tool: the glTF scenes and what their records say ---

/// The number after "key": in a JSON text (from `from` on); NaN when there is none.
double JsonNumber(const std::string& text, const std::string& key, size_t from = 0) {
    const size_t at = text.find("\"" + key + "\"", from);
    if (at == std::string::npos) {
        return std::nan("");
    }
    return std::strtod(text.c_str() + text.find(':', at) + 1, nullptr);
}

/// The 16 numbers of the y-up camera's world matrix (row-major, column vectors).
std::vector<double> CameraMatrix(const std::string& text) {
    size_t at = text.find("\"matrix_world_row_major\"", text.find("\"yup\""));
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
        const std::vector<double> m = CameraMatrix(record);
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
