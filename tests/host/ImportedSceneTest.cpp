/*
 * Checks the binary form that carries an imported scene: EncodeImportedScene and
 * EncodeImportRefusal write it and DecodeImportedScene reads it back. One test pins exact bytes,
 * one sends a filled scene there and back, and one feeds the decoder damaged copies. SmallScene
 * supplies the scene for the last two, and the damage test computes some offsets from the lengths
 * of its names, so the two change together.
 */
#include "host/ImportedScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using host::ImportedScene;

// Views the string's own storage without copying, so the pointer holds only while `s` lives
// unchanged. The length has to be passed separately, since the bytes contain zeros.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

/// A scene with one of everything: two materials, a mesh with normals, colours, a texture set and
/// two triangles, two nodes, a camera, a light, an animation of one channel, two files read and a
/// texture named.
ImportedScene SmallScene() {
    ImportedScene scene;
    scene.flags = ImportedScene::kPhotometricLights;
    scene.materials.resize(2);
    // Only the second material is filled in, and the mesh uses index 1, so a decoder that dropped
    // the index would show up as 0.
    scene.materials[1].has = host::ImportedMaterial::kDiffuse | host::ImportedMaterial::kShininess;
    scene.materials[1].diffuse = {0.5f, 0.25f, 1.0f};
    scene.materials[1].shininess = 32.0f;
    host::ImportedMesh mesh;
    mesh.material = 1;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    mesh.uvSets.push_back({2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    mesh.triangles = {{{0, 1, 2}, 3}, {{0, 2, 3}, 6}};
    scene.meshes.push_back(mesh);
    host::ImportedNode top;
    top.name = "Top";
    top.transform = {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1};
    top.meshes = {0};
    // The copy brings the transform and the mesh list along; the list is cleared below so that
    // node 0 alone names a mesh. The parent has to come earlier in the list, as node 0 does here.
    host::ImportedNode child = top;
    child.name = "Child";
    child.parent = 0;
    child.meshes.clear();
    scene.nodes = {top, child};
    host::ImportedCamera camera;
    camera.name = "Child";
    camera.lookAt = {0, 0, -1};
    camera.up = {0, 1, 0};
    camera.horizontalFov = 0.8f;
    camera.clipNear = 0.1f;
    camera.clipFar = 100.0f;
    camera.aspect = 1.5f;
    scene.cameras.push_back(camera);
    host::ImportedLight light;
    light.name = "Top";
    light.type = host::ImportedLight::kSpot;
    light.colour = {80, 80, 40};
    light.outerCone = 0.5f;
    scene.lights.push_back(light);
    host::ImportedAnimation animation;
    animation.ticksPerSecond = 24.0;
    animation.duration = 48.0;
    host::ImportedChannel channel;
    channel.node = "Top";
    channel.positions = {{0.0, {0, 0, 0}}, {48.0, {1, 2, 3}}};
    channel.rotations = {{0.0, {1, 0, 0, 0}}};
    animation.channels.push_back(channel);
    scene.animations.push_back(animation);
    // DamagedStreamsAreRefused counts back from the end of the stream over these names:
    // "/scenes/tri.bin" is 15 bytes and "/scenes/wood.png" is 16. Another length or another last
    // entry shifts its offsets.
    scene.files = {"/scenes/tri.gltf", "/scenes/tri.bin"};
    scene.textures = {"/scenes/wood.png"};
    return scene;
}

// The head and the end, byte for byte, and a refusal's text.
TEST(ImportedSceneTest, HeadEndAndRefusalByteForByte) {
    // The explicit length 4 keeps the zero bytes, where a plain literal would end after \x03. The
    // version is a 32-bit number, lowest byte first.
    const std::string head = std::string("VPIMPORT") + std::string("\x03\x00\x00\x00", 4);
    const std::string empty = host::EncodeImportedScene(ImportedScene());
    EXPECT_EQ(empty, head + std::string(1, '\0') + std::string(4 * 9, '\0') + "END!")
        << "magic, version 3, kind 0, flags and eight empty lists";
    ImportedScene reading;
    reading.files = {"/a.bin"};
    reading.textures = {"/t.png", "/u"};
    // Seven zero words are the flags and the six lists before the files. The 14 bytes are a count,
    // a length and 6 characters; the 24 are a count (4), two names (4 + 6 and 4 + 2) and the end
    // mark (4).
    EXPECT_EQ(host::EncodeImportedScene(reading),
              head + std::string(1, '\0') + std::string(4 * 7, '\0') +
                  std::string("\x01\x00\x00\x00\x06\x00\x00\x00/a.bin", 14) +
                  std::string("\x02\x00\x00\x00\x06\x00\x00\x00/t.png\x02\x00\x00\x00/uEND!", 24))
        << "the files read, then the textures named, last: a count and each name as a text";

    const std::string refusal = host::EncodeImportRefusal("no way");
    EXPECT_EQ(refusal, head + std::string("\x01\x06\x00\x00\x00no wayEND!", 15));
    ImportedScene scene;
    std::string reason;
    std::string error;
    // A refusal also returns false, but fills `reason` and leaves `error` empty; a damaged stream
    // does the opposite. Callers can tell the two apart only by these texts.
    EXPECT_FALSE(host::DecodeImportedScene(Bytes(refusal), refusal.size(), scene, reason, error));
    EXPECT_EQ(reason, "no way");
    EXPECT_EQ(error, "");
}

TEST(ImportedSceneTest, RoundTrip) {
    const ImportedScene scene = SmallScene();
    const std::string bytes = host::EncodeImportedScene(scene);
    ImportedScene read;
    std::string reason;
    std::string error;
    ASSERT_TRUE(host::DecodeImportedScene(Bytes(bytes), bytes.size(), read, reason, error))
        << error;
    // Comparing the encodings covers each field the form carries without an equality operator. A
    // field missing from both directions would still pass, which is why single values are read
    // back below.
    EXPECT_EQ(host::EncodeImportedScene(read), bytes);
    ASSERT_EQ(read.meshes.size(), 1u);
    EXPECT_EQ(read.meshes[0].triangles[1].visible, 6);
    EXPECT_EQ(read.meshes[0].uvSets[0].set, 2u);
    EXPECT_EQ(read.nodes[1].parent, 0);
    EXPECT_EQ(read.nodes[0].transform[3], 2.0f);
    EXPECT_EQ(read.cameras[0].aspect, 1.5f);
    EXPECT_EQ(read.lights[0].colour[2], 40.0f);
    EXPECT_EQ(read.animations[0].channels[0].positions[1].value[1], 2.0f);
    EXPECT_EQ(read.files, scene.files);
    EXPECT_EQ(read.textures, scene.textures);
}

// Every way the bytes can be wrong is an error naming the fault, never a crash or an allocation
// beyond the bytes: the stream cut at every length, a count past what is left, indices past what
// they name, a parent after its child, bytes after the end.
TEST(ImportedSceneTest, DamagedStreamsAreRefused) {
    const std::string bytes = host::EncodeImportedScene(SmallScene());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ImportedScene read;
        std::string reason;
        std::string error;
        EXPECT_FALSE(host::DecodeImportedScene(Bytes(bytes), cut, read, reason, error));
        EXPECT_FALSE(error.empty());
        // Holds also for cuts that fall after the meshes: a failed read leaves no partly decoded
        // meshes behind.
        EXPECT_TRUE(read.meshes.empty());
    }

    // Where each field lies: found by encoding a marked copy of the scene.
    const auto offsetOf = [&bytes](const std::string& marked) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The first difference is the field's start only because numbers are stored lowest
            // byte first and each marker's lowest byte, 0xEF, differs from the value it replaces.
            // Markers keep the field's width, so both strings have the same length.
            if (bytes[i] != marked[i]) {
                return i;
            }
        }
        return bytes.size();
    };
    ImportedScene scene = SmallScene();
    scene.meshes[0].triangles[0].corner[1] = 0xABCDEF;
    const size_t corner = offsetOf(host::EncodeImportedScene(scene));
    // Starts from a fresh scene each time, as an earlier marker left in place would be found
    // first.
    scene = SmallScene();
    scene.nodes[1].parent = 0x7ABCDEF;
    const size_t parent = offsetOf(host::EncodeImportedScene(scene));
    scene = SmallScene();
    scene.meshes[0].material = 0xABCDEF;
    const size_t material = offsetOf(host::EncodeImportedScene(scene));
    scene = SmallScene();
    scene.nodes[0].meshes[0] = 0xABCDEF;
    const size_t meshId = offsetOf(host::EncodeImportedScene(scene));
    // The count of materials follows the magic (8), the version (4), the kind (1) and the flags
    // (4), so it lies at 17.
    const size_t materials = 8 + 4 + 1 + 4;

    // Overwrites four bytes of a copy, lowest first: 0xFFFF becomes FF FF 00 00. `at` must leave
    // four bytes before the end.
    const auto with = [&bytes](size_t at, uint32_t value) {
        std::string changed = bytes;
        for (int i = 0; i < 4; ++i) {
            changed[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
        return changed;
    };
    struct Row {
        const char* what;
        std::string bytes;
        std::string error;
    };
    // Each row damages one place, so the error can be pinned to it. The indices are the first
    // invalid ones: vertex 4 of 0 to 3, or node 1 as its own parent. With the texture count raised
    // to 2, the reader takes "END!" for the length of a second name, far more than is left.
    const Row rows[] = {
        {"another magic", "VPEXPORT" + bytes.substr(8), "the importer wrote no scene"},
        {"another version", with(8, 1), "the importer wrote version 1 of its form, not 3"},
        {"a count past the bytes", with(materials, 0xFFFFFFFFu),
         "a count of 4294967295 materials is more than the stream holds"},
        {"a corner past the vertices", with(corner, 4), "a triangle names vertex 4 of 4"},
        {"a parent after its child", with(parent, 1), "node 1 names parent 1"},
        {"a material past the materials", with(material, 2), "a mesh names material 2 of 2"},
        {"a mesh past the meshes", with(meshId, 1), "node 0 names mesh 1 of 1"},
        // The second file's name (4 + 15 bytes) lies before the textures (a count and 4 + 16
        // bytes) and the end; the textures' count before their one name.
        {"a file more than the stream holds", with(bytes.size() - 4 - 24 - 19, 0xFFFF),
         "a file's name is more than the stream holds"},
        {"a texture more than the stream holds", with(bytes.size() - 4 - 20 - 4, 2),
         "a texture's name is more than the stream holds"},
        {"bytes after the end", bytes + "x", "1 bytes follow the end mark"},
        {"another end", bytes.substr(0, bytes.size() - 4) + "END?", "the end mark is wrong"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ImportedScene read;
        std::string reason;
        std::string error;
        EXPECT_FALSE(
            host::DecodeImportedScene(Bytes(row.bytes), row.bytes.size(), read, reason, error));
        // Looks for a part of the message, so any words around it may change freely.
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        EXPECT_EQ(reason, "");
    }
}

} // namespace
