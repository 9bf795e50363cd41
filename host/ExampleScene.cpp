/*
 * Builds a small scene in memory and writes it through Assimp, and supplies the text of a scene
 * description that imports the written file. Parts makes the meshes with their places and colours,
 * ToAssimp turns each into an indexed triangle mesh, and ExportExample hangs one mesh, one
 * material and one node per part under a root. Geometry stays z up until YUp turns it on its way
 * into Assimp's structures, while the description keeps z-up numbers. Names tie the two outputs
 * together: the description's modifier lines name the part "Torus".
 */
#include "host/ExampleScene.h"

#include "host/Primitives.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace host {
namespace {

/// One primitive of the example: its mesh, where it stands (z up) and its colour.
struct Part {
    const char* name;
    Mesh mesh;
    Point3 at;
    aiColor4D colour;
};

/// The host's z-up coordinates as glTF's y-up ones.
aiVector3D YUp(const Point3& p) {
    // A quarter turn about x rather than a mirror, so the triangles keep their winding: up (0, 0,
    // 1) becomes (0, 1, 0), and the torus's place (2.5, 0, 0.35) becomes (2.5, 0.35, 0).
    return aiVector3D(p.x, p.z, -p.y);
}

/// The normal of corner k of face f: the render normal of its vertex for the face's smoothing
/// groups (buildNormals must have run), else the face's own normal.
Point3 CornerNormal(const Mesh& mesh, int f, int k) {
    const Face& face = mesh.getFace(f);
    const RVertex& rv = mesh.getRVert(static_cast<int>(face.getVert(k)));
    // Only a normal count of exactly 1 is read from `rn`; any other count goes to the list.
    if ((rv.rFlags & NORCT_MASK) == 1) {
        return rv.rn.getNormal();
    }
    // The first entry sharing a group bit wins: face groups 6 match an entry of group 2. A face
    // with groups 0 matches none and stays flat.
    for (const RNormal& normal : rv.ern) {
        if ((normal.getSmGroup() & face.getSmGroup()) != 0) {
            return normal.getNormal();
        }
    }
    return mesh.getFaceNormal(f);
}

/// The mesh as Assimp's: one vertex per distinct position, normal and texture coordinate.
aiMesh* ToAssimp(Mesh& mesh, unsigned material) {
    mesh.buildNormals();
    using Corner = std::tuple<int, float, float, float, int>;
    // Assimp uses one index for all attributes of a vertex, so a position must be repeated where
    // its normals differ: a corner where three flat sides meet gives three vertices. Normals are
    // compared exactly, without tolerance.
    std::map<Corner, unsigned> corners;
    std::vector<aiVector3D> positions;
    std::vector<aiVector3D> normals;
    std::vector<aiVector3D> uvs;
    std::vector<unsigned> indices;
    const TVFace* mapFaces = mesh.mapFaces(1);
    const UVVert* mapVerts = mesh.mapVerts(1);
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const int v = static_cast<int>(mesh.getFace(f).getVert(k));
            const Point3 n = CornerNormal(mesh, f, k);
            // Without map faces t is 0 at every corner, so texture coordinates split no vertex.
            const int t = mapFaces ? static_cast<int>(mapFaces[f].getTVert(k)) : 0;
            // The size before the push is the index the new vertex will take, so the three lists
            // must grow together. A known corner returns its earlier index.
            const auto [at, added] = corners.try_emplace(Corner{v, n.x, n.y, n.z, t},
                                                         static_cast<unsigned>(positions.size()));
            if (added) {
                positions.push_back(YUp(mesh.getVert(v)));
                normals.push_back(YUp(n));
                const Point3 uv = mapVerts ? mapVerts[t] : Point3();
                uvs.emplace_back(uv.x, uv.y, 0.0f);
            }
            indices.push_back(at->second);
        }
    }
    // The arrays come from new[] because the destructors of aiMesh and aiFace release them; the
    // caller owns the mesh.
    auto* out = new aiMesh();
    out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out->mMaterialIndex = material;
    out->mNumVertices = static_cast<unsigned>(positions.size());
    out->mVertices = new aiVector3D[positions.size()];
    out->mNormals = new aiVector3D[positions.size()];
    out->mTextureCoords[0] = new aiVector3D[positions.size()];
    out->mNumUVComponents[0] = 2;
    for (size_t i = 0; i < positions.size(); ++i) {
        out->mVertices[i] = positions[i];
        out->mNormals[i] = normals[i];
        out->mTextureCoords[0][i] = uvs[i];
    }
    out->mNumFaces = static_cast<unsigned>(indices.size() / 3);
    out->mFaces = new aiFace[out->mNumFaces];
    for (unsigned f = 0; f < out->mNumFaces; ++f) {
        out->mFaces[f].mNumIndices = 3;
        out->mFaces[f].mIndices =
            new unsigned[3]{indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
    }
    return out;
}

// The order matters: ExportExample picks the box as element 1.
std::vector<Part> Parts() {
    std::vector<Part> parts(4);
    parts[0] = {"Ground", Mesh(), Point3(0, 0, 0), aiColor4D(0.5f, 0.5f, 0.5f, 1)};
    BuildPlane(parts[0].mesh, 10, 10, 4, 4);
    parts[1] = {"Box", Mesh(), Point3(-2.5f, 0, 0), aiColor4D(0.9f, 0.2f, 0.2f, 1)};
    BuildBox(parts[1].mesh, 1.5f, 1.5f, 1.5f);
    // Sphere and torus are lifted by the radius their builders get, 1 and 0.35; change both
    // together.
    parts[2] = {"Sphere", Mesh(), Point3(0, 0, 1), aiColor4D(0.2f, 0.4f, 0.9f, 1)};
    BuildSphere(parts[2].mesh, 1, 24);
    parts[3] = {"Torus", Mesh(), Point3(2.5f, 0, 0.35f), aiColor4D(0.2f, 0.8f, 0.3f, 1)};
    BuildTorus(parts[3].mesh, 1, 0.35f, 32, 12);
    return parts;
}

} // namespace

bool WriteExampleGltf(const std::string& path, std::string& error) {
    return ExportExample(path, "glb2", ExampleParts::All, error);
}

bool ExportExample(const std::string& path, const std::string& format, ExampleParts which,
                   std::string& error) {
    std::vector<Part> parts = Parts();
    if (which == ExampleParts::BoxAlone) {
        // The box is moved into a temporary list before the assignment discards the old elements.
        parts = {std::move(parts[1])};
    }
    // The scene owns everything attached below, so both returns free it.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("Example");
    scene->mNumMeshes = static_cast<unsigned>(parts.size());
    scene->mMeshes = new aiMesh*[parts.size()];
    scene->mNumMaterials = static_cast<unsigned>(parts.size());
    scene->mMaterials = new aiMaterial*[parts.size()];
    scene->mRootNode->mNumChildren = static_cast<unsigned>(parts.size());
    scene->mRootNode->mChildren = new aiNode*[parts.size()];
    for (size_t i = 0; i < parts.size(); ++i) {
        // One number serves as mesh, material and child index, which keeps each part's colour with
        // its shape.
        const unsigned index = static_cast<unsigned>(i);
        scene->mMeshes[i] = ToAssimp(parts[i].mesh, index);
        auto* material = new aiMaterial();
        const aiString name(parts[i].name);
        material->AddProperty(&name, AI_MATKEY_NAME);
        material->AddProperty(&parts[i].colour, 1, AI_MATKEY_COLOR_DIFFUSE);
        scene->mMaterials[i] = material;
        auto* node = new aiNode(parts[i].name);
        node->mParent = scene->mRootNode;
        // Vertices stay relative to the part's own origin; the offset lives in the node and needs
        // the same turn as they do.
        const aiVector3D at = YUp(parts[i].at);
        aiMatrix4x4::Translation(at, node->mTransformation);
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{index};
        scene->mRootNode->mChildren[i] = node;
    }
    Assimp::Exporter exporter;
    // The format id selects the writer, not the ending of `path`.
    if (exporter.Export(scene.get(), format.c_str(), path) != AI_SUCCESS) {
        error = "cannot write '" + path + "': " + exporter.GetErrorString();
        return false;
    }
    return true;
}

// The camera's key at 30 mirrors its start in x, from 6 to -6, with height and target unchanged.
std::string ExampleDescription(const std::string& gltfName) {
    return "# The bundled example: four primitives from a glTF file (y up, as glTF files are; the\n"
           "# import turns them to the host's z up, in which this file's coordinates are given),\n"
           "# a camera that moves around them, a light, and the plug-in's modifier on the torus.\n"
           "# `vorpane_example` writes this file and the glTF file; docs/scene-format.md gives\n"
           "# the grammar.\n"
           "fps 30\n"
           "range 0 30\n"
           "ambient 0.1 0.1 0.1\n"
           "import \"" +
           gltfName +
           "\"\n"
           "camera Camera fov 50 clip 1 100 at 6 -9 5 target 0 0 0.5 up 0 0 1\n"
           "key Camera 30 at -6 -9 5 target 0 0 0.5 up 0 0 1\n"
           "light Key omni color 1 0.95 0.9 intensity 1 at 4 -6 8\n"
           "modifier Torus vorPaneMax Layer 2 EnSilhouette on CustomColor 0 1 0.5\n"
           "key Torus 30 modifier ContourMin 0.5\n"
           "viewport layout 4\n"
           "viewport 4 camera Camera active\n"
           "view camera Camera\n"
           "render size 640 480 frames range nth 10\n";
}

} // namespace host
