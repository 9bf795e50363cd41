// The seeds of scene files and descriptions, the import of other programs' files, the renderer's
// settings, the per-face parameters and the line extraction (see FuzzSeeds.cpp).

#include "conversion/binding/LCvtParManager.h"
#include "conversion/picture/LPic.h"
#include "conversion/record/LCvtPars.h"
#include "host/ExampleScene.h"
#include "host/HostScene.h"
#include "host/ImportProcess.h"
#include "host/ImportedScene.h"
#include "host/SceneDescription.h"
#include "host/SceneFile.h"
#include "platform/host/Chunks.h"
#include "platform/host/Interface.h"
#include "platform/host/TriObject.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererClassDesc.h"
#include "preview/LPerlinNoise.h"
#include "preview/LSuperPreviewPars.h"
#include "stream/HArray.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LSymbolHistogram.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/CryptKeys.h"
#include "tests/fuzz/ExtractionScript.h"
#include "tests/fuzz/FaceParamScript.h"
#include "tests/fuzz/SceneImportFormats.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/plugin/ChangedSettings.h"
#include "tests/stream/LpvPayload.h"
#include "tests/support/Base64.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/CmapFixtures.h"
#include "tests/support/ImageFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_seeds {

// Scene files written with the host's chunk writer, and scene descriptions: the example the
// generator writes, and statements of every kind.
void SceneSeeds(const std::filesystem::path& top) {
    Corpus chunks(top, "chunk_file");
    ISave save;
    save.BeginChunk(host::kSourceChunk);
    save.WriteCString("/shows/example.vpscene");
    save.EndChunk();
    save.BeginChunk(host::kClassChunk);
    const uint8_t renderer[12] = {0x00, 0x0F, 0, 0, 0x6e, 0x35, 0xcc, 0x03, 0x6a, 0x41, 0xfa, 0x7b};
    ULONG written = 0;
    save.Write(renderer, sizeof renderer, &written);
    save.EndChunk();
    save.BeginChunk(host::kRendererChunk);
    for (USHORT id = 10; id <= 13; ++id) {
        save.BeginChunk(id);
        if (id == 13) {
            save.WriteCString("C:\\shows\\show.ani");
        } else {
            const uint32_t value = id;
            save.Write(&value, sizeof value, &written);
        }
        save.EndChunk();
    }
    save.EndChunk();
    chunks.Add(save.FileBytes());
    ISave empty;
    chunks.Add(empty.FileBytes());

    Corpus description(top, "scene_description");
    description.Add(host::ExampleDescription("primitives.glb"));
    description.Add(std::string(
        "fps 25\nrange 0 50\ntime 10\nambient 0.1 0.2 0.3\n"
        "material red diffuse 1 0 0 shininess 0.5\nmaterial both multi red red\n"
        "box Box 2 3 4 at 1 2 3 material both\nsphere Ball 1 segments 8 parent Box\n"
        "plane Floor 10 10 segments 2 3 hidden\ntorus Ring 2 0.5 rotate 90 0 0 renderable off\n"
        "rect Frame 4 3 thickness 0.5\n"
        "camera \"Eye Cam\" fov 60 clip 1 500 at 0 -10 5 target 0 0 0 up 0 0 1\n"
        "light Sun spot color 1 1 0.5 intensity 2 falloff 40 exclude Floor at 0 0 20\n"
        "node Group at 5 0 0 scale 1 2 3\nkey Box 10 at 0 0 3 visibility 0.5\n"
        "select Box faces 0-3 7\nclonefaces Box\ndeletefaces Box 0 1\nattach Box Floor\n"
        "env vorPaneMaxDest \"/tmp/out dir\"\n"
        "render size 320 200 type region region 10 20 100 120 nth 2 hidden on frames 2 8\n"
        "viewport layout 1\nviewport 2 camera \"Eye Cam\" active safeframe on size 400 300\n"
        "viewport 1 front zoom 2\nview camera \"Eye Cam\"\n"));
}

// Files of other programs for the import through the importer process, each behind the byte
// that names its extension: the example's box written by Assimp's exporter of each format the
// host reads, a few files by hand (polygons, a camera, lights and an animation), the glTF scenes
// of an independent tool (the shared scenes' small ones, copied into tests/host/scenes) and the
// files that break Assimp (tests/host/hostile). And for the host's side of the pipe, the byte
// form the importer makes of each of them.
void ImportSeeds(const std::filesystem::path& top) {
    Corpus files(top, "scene_import");
    Corpus pipe(top, "imported_scene");
    const std::filesystem::path work = top / "scene_import.work";
    std::filesystem::create_directories(work);
    const auto add = [&](const std::string& extension, const Bytes& bytes) {
        size_t index = 0;
        while (index < fuzz::kImportExtensionCount && extension != fuzz::kImportExtensions[index]) {
            ++index;
        }
        Bytes input{fuzz::ImportFormatByte(index)};
        input.insert(input.end(), bytes.begin(), bytes.end());
        files.Add(input);
        // What the importer hands over for it.
        const std::string path = (work / ("seed." + extension)).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return;
        }
        static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        host::ImportedScene scene;
        std::string error;
        if (host::RunImporter(host::ImporterProgram(), path, host::ImportLimits{5, 512}, scene,
                              error)) {
            pipe.Add(host::EncodeImportedScene(scene));
        }
    };
    const auto read = [](const std::filesystem::path& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        Bytes bytes;
        if (file != nullptr) {
            for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
                bytes.push_back(static_cast<uint8_t>(c));
            }
            std::fclose(file);
        }
        return bytes;
    };
    const std::pair<const char*, const char*> exports[] = {
        {"glb2", "glb"}, {"gltf2", "gltf"}, {"obj", "obj"},     {"plyb", "ply"}, {"ply", "ply"},
        {"stlb", "stl"}, {"stl", "stl"},    {"collada", "dae"}, {"3ds", "3ds"},  {"fbx", "fbx"}};
    for (const auto& [format, extension] : exports) {
        const std::filesystem::path path = work / (std::string("box.") + extension);
        std::string error;
        if (host::ExportExample(path.string(), format, host::ExampleParts::BoxAlone, error)) {
            add(extension, read(path));
        } else {
            std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        }
    }
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    add("obj", text("o Ell\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 3 0\nv 0 3 0\nf 1 2 3 4 5 6\n"
                    "o Arrow\nv 5 0 0\nv 7 1 0\nv 5 2 0\nv 5 1.5 0\nv 3 1.5 0\nv 3 0.5 0\n"
                    "v 5 0.5 0\nvn 0 0 1\nvt 0 0\nf 7/1/1 8/1/1 9/1/1 10/1/1 11/1/1 12/1/1 13/1/1\n"
                    "l 1 2\np 3\n"));
    add("ply", text("ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                    "property float z\nproperty uchar red\nproperty uchar green\n"
                    "property uchar blue\nelement face 1\nproperty list uchar int vertex_indices\n"
                    "end_header\n0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 9 9 9\n"
                    "4 0 1 2 3\n"));
    add("stl", text("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                    "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"));
    // A glTF scene of a triangle with an orthographic camera, a spot light and a moving node.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float times[2] = {0, 1};
    const float moves[6] = {0, 0, 0, 1, 2, 3};
    Bytes buffer(sizeof positions + sizeof times + sizeof moves);
    std::memcpy(buffer.data(), positions, sizeof positions);
    std::memcpy(buffer.data() + 36, times, sizeof times);
    std::memcpy(buffer.data() + 44, moves, sizeof moves);
    const std::string uri = Base64(buffer);
    add("gltf",
        text(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2]}],)"
             R"("extensionsUsed":["KHR_lights_punctual"],"extensions":{"KHR_lights_punctual":)"
             R"({"lights":[{"type":"spot","intensity":20,"spot":{"outerConeAngle":0.5}}]}},)"
             R"("nodes":[{"name":"Tri","mesh":0},{"name":"Eye","camera":0,)"
             R"("translation":[0,0,5]},{"name":"Lamp","translation":[0,0,3],)"
             R"("extensions":{"KHR_lights_punctual":{"light":0}}}],)"
             R"("cameras":[{"type":"orthographic","orthographic":{"xmag":2,"ymag":1,)"
             R"("znear":0.1,"zfar":100}}],)"
             R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
             R"("animations":[{"channels":[{"sampler":0,"target":{"node":0,)"
             R"("path":"translation"}}],"samplers":[{"input":1,"output":2}]}],)"
             R"("buffers":[{"byteLength":68,"uri":"data:application/octet-stream;base64,)" +
             uri +
             R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
             R"({"buffer":0,"byteOffset":36,"byteLength":8},{"buffer":0,)"
             R"("byteOffset":44,"byteLength":24}],"accessors":[{"bufferView":0,)"
             R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
             R"("max":[1,1,0]},{"bufferView":1,"componentType":5126,"count":2,)"
             R"("type":"SCALAR","min":[0],"max":[1]},{"bufferView":2,)"
             R"("componentType":5126,"count":2,"type":"VEC3"}]})"));
    const std::filesystem::path source(VP_SOURCE_DIR);
    for (const char* name : {"boxes_10k", "knot_10k", "planes_10k", "spheres_10k"}) {
        add("glb", read(source / "tests/host/scenes" / (std::string(name) + ".glb")));
    }
    for (const char* name : {"truncated.ply", "truncated_header.ply", "endless_vertices.ply"}) {
        add("ply", read(source / "tests/host/hostile" / name));
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}

namespace {

// A chunk file whose one top chunk holds what `save` writes into it, as the host hands the
// renderer's (and its descriptor's) chunks over.
template <class Save>
Bytes RendererChunkFile(Save save) {
    ISave file;
    file.BeginChunk(host::kRendererChunk);
    save(file);
    file.EndChunk();
    return file.FileBytes();
}

} // namespace

// The renderer's settings as it saves them, at the defaults and with every field changed; and
// the parameter sets as the class descriptor saves them (the defaults), a block of changed
// records built by hand, and one whose end count is damaged.
void RendererSeeds(const std::filesystem::path& top) {
    Corpus settings(top, "renderer_settings");
    LVorpaneRenderer renderer;
    settings.Add(RendererChunkFile([&renderer](ISave& save) { renderer.Save(&save); }));
    renderer.outputSettings = plugin_test::ChangedOutputSettings();
    settings.Add(RendererChunkFile([&renderer](ISave& save) { renderer.Save(&save); }));

    Corpus sets(top, "renderer_class_desc");
    const LCvtParManager manager;
    QXRendererClassDesc desc;
    sets.Add(RendererChunkFile([&desc](ISave& save) { desc.Save(&save); }));
    LCvtPars changed;
    changed.o_scp_additional = 7;
    changed.o_scale = 0.5;
    for (const int32_t end : {0, 7}) {
        MemoryArchive block(0);
        block.WriteVersion(0, 0);
        block.WriteCount(1);
        block.WriteVersion(1, 1);
        block.WriteCount(1);
        changed.Write(block, LCvtPars::StoredGroups);
        block.WriteCount(2);
        changed.Write(block, LCvtPars::StoredGroups);
        LCvtPars().Write(block, LCvtPars::StoredGroups);
        block.WriteCount(0);
        block.WriteCount(end);
        const Bytes bytes = ToBytes(block.GetString());
        sets.Add(RendererChunkFile([&bytes](ISave& save) {
            save.BeginChunk(QXRendererClassDesc::kParameterSetsChunk);
            ULONG written = 0;
            save.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
            save.EndChunk();
        }));
    }
}

namespace {

// Scripts of the per-face store: every op on ten faces, partial stores past the 256-set limit,
// and edge and vertex selections. A script is its first face count and its steps, each an op and
// the op's bytes.
Bytes FaceScript(uint8_t faces, std::initializer_list<std::initializer_list<int>> steps) {
    Bytes bytes{faces};
    for (const auto& step : steps) {
        for (const int byte : step) {
            bytes.push_back(static_cast<uint8_t>(byte));
        }
    }
    return bytes;
}

} // namespace

void FaceParamSeeds(const std::filesystem::path& top) {
    constexpr int kAll = static_cast<int>(fuzz::FaceOp::kStoreAll);
    constexpr int kFaces = static_cast<int>(fuzz::FaceOp::kStoreFaces);
    constexpr int kEdges = static_cast<int>(fuzz::FaceOp::kStoreEdges);
    constexpr int kVerts = static_cast<int>(fuzz::FaceOp::kStoreVerts);
    constexpr int kCreated = static_cast<int>(fuzz::FaceOp::kCreated);
    constexpr int kCloned = static_cast<int>(fuzz::FaceOp::kCloned);
    constexpr int kDeletedSet = static_cast<int>(fuzz::FaceOp::kDeletedSet);
    constexpr int kDeletedRange = static_cast<int>(fuzz::FaceOp::kDeletedRange);
    constexpr int kAllDeleted = static_cast<int>(fuzz::FaceOp::kAllDeleted);
    constexpr int kCopied = static_cast<int>(fuzz::FaceOp::kCopied);
    constexpr int kInterpolated = static_cast<int>(fuzz::FaceOp::kInterpolated);
    constexpr int kAppend = static_cast<int>(fuzz::FaceOp::kAppend);
    Corpus corpus(top, "face_params");
    corpus.Add(FaceScript(10, {{kFaces, 0, 7, 10, 0x0C, 0x00},
                               {kAll, 2, 9},
                               {kCreated, 2, 1},
                               {kCreated, 10, 2},
                               {kCloned, 12, 0x21, 0x08},
                               {kDeletedSet, 16, 0x03, 0x80},
                               {kDeletedRange, 1, 2},
                               {kCopied, 3, 0},
                               {kInterpolated, 1, 4, 51, 7, 178, 0},
                               {kInterpolated, 0, 255, 255, 7},
                               {kAppend, 5, 0, 9, 1, 2},
                               {kAppend, 3, 4, 7, 0, 0},
                               {kAllDeleted},
                               {kCreated, 0, 4}}));
    Bytes limit = FaceScript(10, {});
    for (int i = 0; i < 300; ++i) {
        // Marks 1..200 fill the layer (with repeats); past it even stores repeat a mark and
        // odd ones bring marks the layer lacks.
        const int mark = i < 255 ? i % 200 + 1 : i % 2 == 0 ? i % 50 + 1 : 201 + i % 55;
        for (const int byte : {kFaces, 0, mark, 10, 1 << (i % 8), i % 3}) {
            limit.push_back(static_cast<uint8_t>(byte));
        }
    }
    for (const int byte : {kAppend, 20, 0, 77, 1, 5}) {
        limit.push_back(static_cast<uint8_t>(byte));
    }
    corpus.Add(limit);
    corpus.Add(
        FaceScript(4, {{kEdges, 1, 5, 12, 0x0B, 0x08},
                       {kVerts, 3, 6, 12, 0x03, 0x00, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 200},
                       {kEdges, 1, 5, 12, 0xFF, 0x0F},
                       {kDeletedSet, 4, 0x02}}));
}

// The scenes of the extraction tests' descriptions, each mesh node with its evaluated mesh,
// seen through the scene's camera; and scenes made here that reach the rest of the form: a
// mirrored node with a store of every step kind, vertex colours, nodes that are hidden, faint
// or lights, a perspective camera with a clip range, and quads that pass through each other
// with contours of texture and world coordinates.
void ExtractionSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "extraction");
    for (const char* name : {"cube.vpscene", "plane_box.vpscene"}) {
        host::HostScene scene;
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetRootNode(scene.Root());
        std::string error;
        if (!host::LoadSceneDescription(std::string(VP_SOURCE_DIR) + "/tests/scene/scenes/" + name,
                                        scene, host::DescriptionOptions(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        INode* camera = scene.FirstCamera();
        const Matrix3 tm = camera != nullptr ? camera->GetObjTMAfterWSM(0) : Matrix3();
        const Matrix3 worldToCamera =
            Inverse(Matrix3(Normalize(tm.GetRow(0)), Normalize(tm.GetRow(1)),
                            Normalize(tm.GetRow(2)), tm.GetTrans()));
        std::vector<std::pair<INode*, const Mesh*>> meshes;
        std::vector<ObjectState> states;
        for (int i = 0; i < scene.Root()->NumberOfChildren(); ++i) {
            INode* node = scene.Root()->GetChildNode(i);
            states.push_back(node->EvalWorldState(0));
            auto* object = dynamic_cast<TriObject*>(static_cast<Object*>(states.back().obj));
            if (object != nullptr) {
                meshes.emplace_back(node, &object->GetMesh());
            }
        }
        fuzz::ExtractionWriter writer;
        writer.Header(fuzz::kExtractOrtho, RENDTYPE_NORMAL, 400, 400, 0.785398f, 1.0f, 0.1f, 0.0f,
                      worldToCamera, static_cast<int>(meshes.size()));
        for (const auto& [node, mesh] : meshes) {
            writer.Node(0, node->GetObjTMAfterWSM(0), *mesh, 0);
        }
        corpus.Add(writer.bytes);
        GetCOREInterface()->ResetScene();
    }

    // A quad in camera space, 10 units in front.
    Mesh quad;
    quad.setNumVerts(4);
    const Point3 corners[4] = {Point3(-5, -5, -10), Point3(5, -5, -10), Point3(5, 5, -10),
                               Point3(-5, 5, -10)};
    for (int i = 0; i < 4; ++i) {
        quad.setVert(i, corners[i]);
    }
    quad.setNumFaces(2);
    quad.getFace(0).setVerts(0, 1, 2);
    quad.getFace(1).setVerts(0, 2, 3);
    quad.getFace(0).setEdgeVisFlags(1, 1, 0);
    quad.getFace(1).setEdgeVisFlags(0, 1, 1);
    quad.getFace(0).setSmGroup(1);
    quad.getFace(1).setSmGroup(2);
    LFaceLaserParams silhouettes;
    silhouettes.edgeKinds = 0x1F7FF;
    silhouettes.localSilhouette = 3;
    silhouettes.creaseRepeatOn = true;
    LFaceLaserParams contours = silhouettes;
    contours.edgeKinds |= LFaceLaserParams::kContour;
    contours.contour.axis = 5;
    contours.color.useVertexColor = true;

    fuzz::ExtractionWriter writer;
    writer.Header(fuzz::kExtractPreserveZ | fuzz::kExtractNoAutoDepth, RENDTYPE_NORMAL, 640, 480,
                  1.0f, 1.0f, 1.0f, 100.0f, Matrix3(), 5);
    // A mirrored quad whose mesh carries a store made by each kind of step.
    Matrix3 mirror;
    mirror.SetRow(0, Point3(-1, 0, 0));
    writer.Node(0, mirror, quad, 2);
    writer.U16(2);
    writer.U8(5);
    writer.U8(static_cast<int>(fuzz::StoreStep::kWhole));
    writer.U8(0);
    writer.Params(silhouettes);
    writer.U8(0);
    for (const fuzz::StoreStep step :
         {fuzz::StoreStep::kFaces, fuzz::StoreStep::kEdges, fuzz::StoreStep::kVertices}) {
        writer.U8(static_cast<int>(step));
        writer.U8(1);
        writer.Params(contours);
        writer.U8(0xA3);
    }
    writer.U8(static_cast<int>(fuzz::StoreStep::kCutSets));
    writer.U8(1);
    writer.U8(1);
    // The quad again, behind, with an object parameter set; then a faint, a hidden and a light.
    Matrix3 behind;
    behind.SetTrans(Point3(1, 1, -5));
    writer.Node(fuzz::kNodeSelected, behind, quad, 1);
    writer.Params(contours);
    writer.Node(fuzz::kNodeFaint, Matrix3(), quad, 0);
    writer.Node(fuzz::kNodeHidden, Matrix3(), quad, 0);
    writer.U8(fuzz::kNodeLight);
    writer.Matrix(Matrix3());
    corpus.Add(writer.bytes);

    // Two quads that pass through each other, seen along -z: contours of texture U on the flat
    // one, of world x with the step floor on the tilted one, and a third quad whose U lies near
    // 1e9 with a negative, infinite series; every set generates and receives intersections.
    const auto quadAt = [](const Point3(&c)[4], float uScale, float uOffset) {
        Mesh mesh;
        mesh.setNumVerts(4);
        for (int i = 0; i < 4; ++i) {
            mesh.setVert(i, c[i]);
        }
        mesh.setNumFaces(2);
        mesh.getFace(0).setVerts(0, 1, 2);
        mesh.getFace(1).setVerts(0, 2, 3);
        mesh.setMapSupport(1);
        mesh.setNumMapVerts(1, 4);
        const float u[4] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            mesh.mapVerts(1)[i] = Point3(u[i] * uScale + uOffset, 0, 0);
        }
        mesh.mapFaces(1)[0].setTVerts(0, 1, 2);
        mesh.mapFaces(1)[1].setTVerts(0, 2, 3);
        return mesh;
    };
    const Point3 flat[4] = {Point3(0, 0, -50), Point3(100, 0, -50), Point3(100, 100, -50),
                            Point3(0, 100, -50)};
    const Point3 tilted[4] = {Point3(20, 10, -20), Point3(80, 10, -80), Point3(80, 90, -80),
                              Point3(20, 90, -20)};
    const Point3 far[4] = {Point3(-100, -100, -60), Point3(-10, -100, -60), Point3(-10, -10, -30),
                           Point3(-100, -10, -30)};
    LFaceLaserParams uContours;
    uContours.edgeKinds |= LFaceLaserParams::kContour;
    uContours.contour.axis = 0;
    uContours.contour.channel = 1;
    LFaceLaserParams xContours = uContours;
    xContours.contour.axis = 6;
    xContours.contour.minAt = 0.0;
    xContours.contour.maxAt = 0.0;
    xContours.isectPriority = 5;
    LFaceLaserParams farContours = uContours;
    farContours.contour.minAt = 1.0;
    farContours.contour.maxAt = 0.0;
    farContours.contour.infinite = true;
    farContours.color.source = kColorShaded;
    fuzz::ExtractionWriter crossing;
    crossing.Header(fuzz::kExtractOrtho, RENDTYPE_NORMAL, 400, 400, 0.785398f, 1.0f, 0.1f, 0.0f,
                    Matrix3(), 3);
    crossing.Node(0, Matrix3(), quadAt(flat, 1.0f, 0.0f), 1);
    crossing.Params(uContours);
    crossing.Node(0, Matrix3(), quadAt(tilted, 1.0f, 0.0f), 1);
    crossing.Params(xContours);
    crossing.Node(0, Matrix3(), quadAt(far, 1e9f, 1e9f), 1);
    crossing.Params(farContours);
    corpus.Add(crossing.bytes);
}

} // namespace fuzz_seeds
