#include "host/AssimpReader.h"

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace host {

const char* const kImportFormats = "glTF, FBX, OBJ, Collada, 3DS, PLY and STL";

namespace {

/// Switches off every reader of Assimp that reads none of our formats (IsImportExtension).
void KeepOurReaders(Assimp::Importer& reader) {
    for (size_t i = reader.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc* desc = reader.GetImporterInfo(i);
        std::istringstream extensions(
            desc != nullptr && desc->mFileExtensions != nullptr ? desc->mFileExtensions : "");
        bool ours = false;
        for (std::string extension; extensions >> extension;) {
            ours = ours || IsImportExtension(extension);
        }
        if (!ours) {
            Assimp::BaseImporter* importer = reader.GetImporter(i);
            if (reader.UnregisterLoader(importer) == aiReturn_SUCCESS) {
                delete importer; // the importer gives up its ownership with the registration
            }
        }
    }
}

/// Assimp's file access, noting every file a reader opens (the imported file, a glTF's buffers,
/// an OBJ's materials, a texture), once each, as an absolute path.
class NotingFiles : public Assimp::DefaultIOSystem {
public:
    explicit NotingFiles(std::vector<std::string>& opened) : opened(opened) {}

    Assimp::IOStream* Open(const char* file, const char* mode) override {
        Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
        if (stream != nullptr && file != nullptr) {
            std::error_code failure;
            std::filesystem::path absolute = std::filesystem::absolute(file, failure);
            std::string path = failure ? std::string(file) : absolute.string();
            if (std::find(opened.begin(), opened.end(), path) == opened.end()) {
                opened.push_back(std::move(path));
            }
        }
        return stream;
    }

private:
    std::vector<std::string>& opened;
};

Vec3 ToVec3(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

Vec3 ToVec3(const aiColor3D& c) {
    return {c.r, c.g, c.b};
}

std::string NameOf(const aiString& name) {
    return std::string(name.C_Str(), name.length);
}

/// The faces of a mesh before the triangulation, as the file had them.
using Polygons = std::vector<std::vector<unsigned>>;

Polygons PolygonsOf(const aiMesh& mesh) {
    Polygons polygons(mesh.mNumFaces);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        polygons[f].assign(face.mIndices, face.mIndices + face.mNumIndices);
    }
    return polygons;
}

/// Which edges of the triangle (a, b, c) lie on the border of `polygon`: bit k for the edge from
/// corner k to corner k + 1, when the two corners follow each other around the polygon.
uint8_t BorderEdges(const std::vector<unsigned>& polygon, const std::array<uint32_t, 3>& corner) {
    uint8_t visible = 0;
    const size_t n = polygon.size();
    for (int k = 0; k < 3; ++k) {
        const uint32_t a = corner[static_cast<size_t>(k)];
        const uint32_t b = corner[static_cast<size_t>((k + 1) % 3)];
        for (size_t i = 0; i < n; ++i) {
            const unsigned p = polygon[i];
            const unsigned q = polygon[(i + 1) % n];
            if ((p == a && q == b) || (p == b && q == a)) {
                visible = static_cast<uint8_t>(visible | (1u << k));
                break;
            }
        }
    }
    return visible;
}

/// The triangles of `triangulated` (the mesh after Assimp's triangulation) matched to the
/// polygons they came from: each polygon of n >= 3 corners gave n - 2 triangles of its own
/// corners, in polygon order; points and lines stay as they were. False when the faces do not
/// match that way.
bool MatchTriangles(const Polygons& polygons, const aiMesh& triangulated,
                    std::vector<ImportedTriangle>& out) {
    unsigned next = 0;
    for (const std::vector<unsigned>& polygon : polygons) {
        const size_t n = polygon.size();
        const size_t made = n >= 3 ? n - 2 : 1;
        for (size_t i = 0; i < made; ++i, ++next) {
            if (next >= triangulated.mNumFaces) {
                return false;
            }
            const aiFace& face = triangulated.mFaces[next];
            if (n < 3) {
                if (face.mNumIndices != n) {
                    return false;
                }
                continue;
            }
            if (face.mNumIndices != 3) {
                return false;
            }
            ImportedTriangle t;
            for (int k = 0; k < 3; ++k) {
                t.corner[static_cast<size_t>(k)] = face.mIndices[k];
                if (std::find(polygon.begin(), polygon.end(), face.mIndices[k]) == polygon.end()) {
                    return false;
                }
            }
            t.visible = BorderEdges(polygon, t.corner);
            out.push_back(t);
        }
    }
    return next == triangulated.mNumFaces;
}

/// The polygons fanned from their first corner: the fan's border edges visible, its diagonals
/// not.
std::vector<ImportedTriangle> Fan(const Polygons& polygons) {
    std::vector<ImportedTriangle> out;
    for (const std::vector<unsigned>& polygon : polygons) {
        const size_t n = polygon.size();
        for (size_t i = 1; i + 1 < n; ++i) {
            ImportedTriangle t;
            t.corner = {polygon[0], polygon[i], polygon[i + 1]};
            t.visible = static_cast<uint8_t>((i == 1 ? 1 : 0) | 2 | (i + 2 == n ? 4 : 0));
            out.push_back(t);
        }
    }
    return out;
}

void ReadMesh(const aiMesh& mesh, const Polygons& polygons, ImportedMesh& out) {
    out.material = mesh.mMaterialIndex;
    out.positions.reserve(mesh.mNumVertices);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
        out.positions.push_back(ToVec3(mesh.mVertices[v]));
    }
    if (mesh.HasNormals()) {
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            out.normals.push_back(ToVec3(mesh.mNormals[v]));
        }
    }
    if (mesh.HasVertexColors(0)) {
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiColor4D& c = mesh.mColors[0][v];
            out.colours.push_back({c.r, c.g, c.b});
        }
    }
    for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++set) {
        if (mesh.HasTextureCoords(set)) {
            ImportedUvSet uv;
            uv.set = set;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                uv.values.push_back(ToVec3(mesh.mTextureCoords[set][v]));
            }
            out.uvSets.push_back(std::move(uv));
        }
    }
    if (!MatchTriangles(polygons, mesh, out.triangles)) {
        out.triangles = Fan(polygons);
    }
}

void ReadMaterial(const aiMaterial& source, ImportedMaterial& out) {
    aiColor4D colour;
    if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_DIFFUSE, &colour) == AI_SUCCESS) {
        out.has |= ImportedMaterial::kDiffuse;
        out.diffuse = {colour.r, colour.g, colour.b};
    }
    if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_AMBIENT, &colour) == AI_SUCCESS) {
        out.has |= ImportedMaterial::kAmbient;
        out.ambient = {colour.r, colour.g, colour.b};
    }
    if (aiGetMaterialColor(&source, AI_MATKEY_COLOR_SPECULAR, &colour) == AI_SUCCESS) {
        out.has |= ImportedMaterial::kSpecular;
        out.specular = {colour.r, colour.g, colour.b};
    }
    float exponent = 0.0f;
    if (aiGetMaterialFloat(&source, AI_MATKEY_SHININESS, &exponent) == AI_SUCCESS) {
        out.has |= ImportedMaterial::kShininess;
        out.shininess = exponent;
    }
}

/// The nodes, parent first; the root only when it has meshes or a transform of its own.
void ReadNodes(const aiScene& scene, std::vector<ImportedNode>& out) {
    struct Pending {
        const aiNode* node;
        int32_t parent;
    };
    std::vector<Pending> pending;
    const aiNode* root = scene.mRootNode;
    if (root->mNumMeshes > 0 || !root->mTransformation.IsIdentity()) {
        pending.push_back({root, -1});
    } else {
        for (unsigned i = root->mNumChildren; i-- > 0;) {
            pending.push_back({root->mChildren[i], -1});
        }
    }
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        ImportedNode node;
        node.name = NameOf(next.node->mName);
        node.parent = next.parent;
        const aiMatrix4x4& m = next.node->mTransformation;
        node.transform = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
                          m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
        node.meshes.assign(next.node->mMeshes, next.node->mMeshes + next.node->mNumMeshes);
        const auto index = static_cast<int32_t>(out.size());
        out.push_back(std::move(node));
        for (unsigned i = next.node->mNumChildren; i-- > 0;) {
            pending.push_back({next.node->mChildren[i], index});
        }
    }
}

/// The nodes of the file by name (the first of a name).
std::unordered_map<std::string, const aiNode*> NodesByName(const aiNode* root) {
    std::unordered_map<std::string, const aiNode*> named;
    std::vector<const aiNode*> pending{root};
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        named.try_emplace(NameOf(node->mName), node);
        for (unsigned i = node->mNumChildren; i-- > 0;) {
            pending.push_back(node->mChildren[i]);
        }
    }
    return named;
}

/// The position of a camera or light in its node's space (see the header).
Vec3 PositionIn(const std::unordered_map<std::string, const aiNode*>& named,
                const std::string& name, const aiVector3D& position) {
    const auto found = named.find(name);
    if (found != named.end()) {
        const aiMatrix4x4& m = found->second->mTransformation;
        if (position.x == m.a4 && position.y == m.b4 && position.z == m.c4) {
            return {0.0f, 0.0f, 0.0f};
        }
    }
    return ToVec3(position);
}

template <class Key, class V, class Get>
std::vector<ImportedKey<V>> Keys(const Key* keys, unsigned count, Get get) {
    std::vector<ImportedKey<V>> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        out.push_back({keys[i].mTime, get(keys[i].mValue)});
    }
    return out;
}

void ReadAnimation(const aiAnimation& animation, ImportedAnimation& out) {
    out.ticksPerSecond = animation.mTicksPerSecond;
    out.duration = animation.mDuration;
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        ImportedChannel in;
        in.node = NameOf(channel.mNodeName);
        const auto vector = [](const aiVector3D& v) { return ToVec3(v); };
        in.positions =
            Keys<aiVectorKey, Vec3>(channel.mPositionKeys, channel.mNumPositionKeys, vector);
        in.rotations = Keys<aiQuatKey, std::array<float, 4>>(
            channel.mRotationKeys, channel.mNumRotationKeys, [](const aiQuaternion& q) {
                return std::array<float, 4>{q.w, q.x, q.y, q.z};
            });
        in.scalings =
            Keys<aiVectorKey, Vec3>(channel.mScalingKeys, channel.mNumScalingKeys, vector);
        out.channels.push_back(std::move(in));
    }
}

/// Whether the scene's metadata names a source format that holds `word`.
bool IsFormat(const aiScene& scene, const char* word) {
    aiString format;
    return scene.mMetaData != nullptr && scene.mMetaData->Get("SourceAsset_Format", format) &&
           std::string(format.C_Str()).find(word) != std::string::npos;
}

bool IsGltf(const aiScene& scene) {
    return IsFormat(scene, "glTF");
}

/// Whether the file name `path` ends in ".dae" (in any case).
bool IsColladaName(const std::string& path) {
    const size_t point = path.find_last_of("./");
    std::string extension = point == std::string::npos ? std::string() : path.substr(point);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".dae";
}

/// Whether the scene's up axis is +Y: glTF's always is; Assimp's Collada reader turns every file
/// to +Y up; another reader says so in the scene's "UpAxis" (0 X, 1 Y, 2 Z), as the FBX reader
/// does.
bool IsYUp(const aiScene& scene, const std::string& path) {
    if (IsGltf(scene) || IsFormat(scene, "Collada") || IsColladaName(path)) {
        return true;
    }
    int32_t axis = -1;
    return scene.mMetaData != nullptr && scene.mMetaData->Get("UpAxis", axis) && axis == 1;
}

/// The files the materials of `scene` name as their textures, each once: a relative name
/// relative to the folder of the file at `path`, made absolute as the files a reader opens are.
/// A texture the file carries ("*0": the scene's texture 0) names no file.
std::vector<std::string> TexturesNamed(const aiScene& scene, const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::vector<std::string> textures;
    std::unordered_set<std::string> named;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial& material = *scene.mMaterials[m];
        for (int type = aiTextureType_NONE; type <= AI_TEXTURE_TYPE_MAX; ++type) {
            const auto kind = static_cast<aiTextureType>(type);
            for (unsigned i = 0; i < material.GetTextureCount(kind); ++i) {
                aiString name;
                if (material.GetTexture(kind, i, &name) != AI_SUCCESS || name.length == 0 ||
                    name.data[0] == '*') {
                    continue;
                }
                std::filesystem::path file(NameOf(name));
                if (file.is_relative()) {
                    file = folder / file;
                }
                std::error_code failure;
                const std::filesystem::path absolute = std::filesystem::absolute(file, failure);
                std::string texture = failure ? file.string() : absolute.string();
                if (named.insert(texture).second) {
                    textures.push_back(std::move(texture));
                }
            }
        }
    }
    return textures;
}

/// The files a reader opened besides the one at `path`, for its refusal: " (with 'a.bin' it
/// read beside it)", or nothing. A damaged glTF buffer is refused in Assimp's words, which do not
/// name the buffer's file.
std::string BesideIt(const std::vector<std::string>& opened, const std::string& path) {
    std::error_code failure;
    const std::filesystem::path file = std::filesystem::absolute(path, failure);
    std::string named;
    for (const std::string& other : opened) {
        if (other != file.string()) {
            named += (named.empty() ? "'" : ", '") + other + "'";
        }
    }
    return named.empty() ? named : " (with " + named + " it read beside it)";
}

} // namespace

bool ReadWithAssimp(const std::string& path, ImportedScene& out, std::string& reason) {
    out = ImportedScene();
    std::vector<std::string> opened;
    Assimp::Importer reader;
    KeepOurReaders(reader);
    reader.SetIOHandler(new NotingFiles(opened)); // the importer owns it
    const aiScene* scene = reader.ReadFile(path, aiProcess_ValidateDataStructure);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        if (!IsImportFileName(path)) {
            reason =
                "it is not a file of a format the host reads (" + std::string(kImportFormats) + ")";
        } else {
            reason = reader.GetErrorString() + BesideIt(opened, path);
        }
        return false;
    }
    std::vector<Polygons> polygons;
    polygons.reserve(scene->mNumMeshes);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        polygons.push_back(PolygonsOf(*scene->mMeshes[m]));
    }
    scene = reader.ApplyPostProcessing(aiProcess_Triangulate);
    if (scene == nullptr || scene->mNumMeshes != polygons.size()) {
        reason = reader.GetErrorString();
        return false;
    }
    if (IsGltf(*scene)) {
        out.flags |= ImportedScene::kPhotometricLights;
    }
    if (IsYUp(*scene, path)) {
        out.flags |= ImportedScene::kYUp;
    }
    out.materials.resize(scene->mNumMaterials);
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        ReadMaterial(*scene->mMaterials[i], out.materials[i]);
    }
    out.textures = TexturesNamed(*scene, path);
    out.meshes.resize(scene->mNumMeshes);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        ReadMesh(*scene->mMeshes[m], polygons[m], out.meshes[m]);
        if (out.meshes[m].material >= out.materials.size()) {
            out.meshes[m].material = ImportedMesh::kNoMaterial;
        }
    }
    ReadNodes(*scene, out.nodes);
    const auto named = NodesByName(scene->mRootNode);
    for (unsigned i = 0; i < scene->mNumCameras; ++i) {
        const aiCamera& source = *scene->mCameras[i];
        ImportedCamera camera;
        camera.name = NameOf(source.mName);
        camera.position = PositionIn(named, camera.name, source.mPosition);
        camera.lookAt = ToVec3(source.mLookAt);
        camera.up = ToVec3(source.mUp);
        camera.horizontalFov = source.mHorizontalFOV;
        camera.orthographicHalfWidth = source.mOrthographicWidth;
        camera.clipNear = source.mClipPlaneNear;
        camera.clipFar = source.mClipPlaneFar;
        camera.aspect = source.mAspect;
        out.cameras.push_back(std::move(camera));
    }
    for (unsigned i = 0; i < scene->mNumLights; ++i) {
        const aiLight& source = *scene->mLights[i];
        ImportedLight light;
        light.name = NameOf(source.mName);
        // Point, area and undefined lights shine from a point.
        light.type = source.mType == aiLightSource_DIRECTIONAL ? ImportedLight::kDirectional
                     : source.mType == aiLightSource_SPOT      ? ImportedLight::kSpot
                     : source.mType == aiLightSource_AMBIENT   ? ImportedLight::kAmbient
                                                               : ImportedLight::kPoint;
        light.colour = ToVec3(source.mColorDiffuse);
        light.position = PositionIn(named, light.name, source.mPosition);
        light.direction = ToVec3(source.mDirection);
        light.up = ToVec3(source.mUp);
        light.innerCone = source.mAngleInnerCone;
        light.outerCone = source.mAngleOuterCone;
        out.lights.push_back(std::move(light));
    }
    if (scene->mNumAnimations > 0) {
        out.animations.emplace_back();
        ReadAnimation(*scene->mAnimations[0], out.animations.back());
    }
    out.files = std::move(opened);
    return true;
}

} // namespace host
