#pragma once

// Scenes and frames for the extraction tests: meshes placed in code (on the colouring tests'
// scene), per-face parameters put on a node's object or mesh, views from a camera node, one
// frame extracted into a picture, and the picture's strokes read back in pixels.

#include "conversion/picture/LPic.h"
#include "faces/LFaceParamStore.h"
#include "faces/LVorpaneFaceData.h"
#include "faces/LVorpaneXTCObject.h"
#include "platform/host/Node.h"
#include "platform/host/Renderer.h"
#include "platform/host/TriObject.h"
#include "scene/ExtractLaserFrame.h"
#include "scene/LLineExtractor.h"
#include "tests/scene/CameraView.h"
#include "tests/scene/ShadeScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace extraction_fixtures {

using shade_fixtures::MakeMesh;
using shade_fixtures::Tri;

/// The parameters of default set 0 with other edge kinds.
inline LFaceLaserParams WithKinds(int32_t kinds) {
    LFaceLaserParams p;
    p.edgeKinds = kinds;
    return p;
}

/// Gives the node's object an extension whose store holds `params` for the whole object.
inline void SetObjectParams(INode* node, const LFaceLaserParams& params) {
    LVorpaneXTCObject* extension = LVorpaneXTCObject::Create();
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(extension->StoreParams(params));
    ASSERT_TRUE(node->GetObjectRef()->AddXTCObject(extension));
    NotifyHostEdit();
}

/// Gives the node's mesh a face-data channel with a copy of `store`.
inline void SetMeshStore(INode* node, const LFaceParamStore& store) {
    auto* object = dynamic_cast<TriObject*>(node->GetObjectRef());
    ASSERT_NE(object, nullptr);
    LVorpaneFaceData* channel = LVorpaneFaceData::Create(store);
    ASSERT_NE(channel, nullptr);
    auto* manager =
        static_cast<IFaceDataMgr*>(object->GetMesh().GetInterface(FACEDATAMGR_INTERFACE));
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->AddFaceDataChan(channel));
    NotifyHostEdit();
}

/// A store of `faces` faces whose layer 0 is per-face: every face names set 0 (`base`), and
/// each (face, part, params) of `parts` names a set of its own holding `params`.
struct PartSet {
    int32_t face;
    int32_t part;
    LFaceLaserParams params;
};

inline XRef<LFaceParamStore> PerFaceStore(int32_t faces, const LFaceLaserParams& base,
                                          const std::vector<PartSet>& parts) {
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    EXPECT_TRUE(store->FacesCreated(0, static_cast<ULONG>(faces)));
    LFaceParamLayer* layer = store->GetLayer(0);
    EXPECT_TRUE(layer->StoreForAll(base));
    for (const PartSet& part : parts) {
        // One selection per part: a mesh of the store's faces with just that part selected.
        Mesh mesh;
        mesh.setNumFaces(faces);
        if (part.part == kPartFace) {
            mesh.selLevel = MESH_FACE;
            mesh.faceSel.SetSize(faces);
            mesh.faceSel.Set(part.face);
            EXPECT_TRUE(layer->StoreForFaceSelection(part.params, mesh));
        } else if (part.part < kPartFace) {
            mesh.selLevel = MESH_EDGE;
            mesh.edgeSel.SetSize(3 * faces);
            mesh.edgeSel.Set(3 * part.face + part.part);
            EXPECT_TRUE(layer->StoreForEdgeSelection(part.params, mesh));
        } else {
            // A vertex of its own per corner, so only this corner is selected.
            mesh.setNumVerts(3 * faces);
            for (int32_t f = 0; f < faces; ++f) {
                mesh.getFace(f).setVerts(3 * f, 3 * f + 1, 3 * f + 2);
            }
            mesh.selLevel = MESH_VERTEX;
            mesh.vertSel.SetSize(3 * faces);
            mesh.vertSel.Set(3 * part.face + (part.part - kPartVertex0));
            EXPECT_TRUE(layer->StoreForVertexSelection(part.params, mesh));
        }
    }
    return store;
}

using scene_fixtures::ViewFromCamera;

/// An orthographic view along -z with scale 1 on a 400 x 400 frame: screen x = camera x + 200,
/// screen y = camera y + 200, depth -z; the frame shows camera x and y from -200 to 200.
inline LFrameRequest OrthoRequest(INode* root, LPic* picture) {
    LFrameRequest request;
    request.sceneRoot = root;
    request.viewParams.projType = PROJ_PARALLEL;
    request.viewParams.zoom = 1.0f;
    request.rendParams.width = 400;
    request.rendParams.height = 400;
    request.picture = picture;
    return request;
}

/// A piece of a picture: its start and end point in pixels of a frame of `w` x `h`.
struct Stroke {
    double x0, y0, x1, y1;
    const LPicPoint* start;
    const LPicPoint* end;
};

/// The two-point strokes of a picture, in pixels.
inline std::vector<Stroke> StrokesOf(const LPic& picture, int w = 400, int h = 400) {
    std::vector<Stroke> strokes;
    const double span = w > h ? w : h;
    for (int32_t i = 0; i + 1 < picture.GetCount(); i += 2) {
        const LPicPoint& s = picture[i];
        const LPicPoint& e = picture[i + 1];
        strokes.push_back({w / 2.0 + s.x * span / 2.0, h / 2.0 + s.y * span / 2.0,
                           w / 2.0 + e.x * span / 2.0, h / 2.0 + e.y * span / 2.0, &s, &e});
    }
    return strokes;
}

/// The strokes an orthographic 400 x 400 frame (OrthoRequest) draws of `scene` into `picture`,
/// by `extractor` when one is given, else by a fresh one.
inline std::vector<Stroke> Draw(shade_fixtures::Scene& scene, LPic& picture,
                                LLineExtractor* extractor = nullptr) {
    LLineExtractor own;
    LLineExtractor& x = extractor != nullptr ? *extractor : own;
    EXPECT_TRUE(ExtractLaserFrame(x, OrthoRequest(&scene.root, &picture)));
    return StrokesOf(picture);
}

/// The capacity of every array of the geometry store, in declaration order.
inline std::vector<int32_t> StoreCapacities(const LRenderGeometry& g) {
    return {g.clipTriangles.items.GetCapacity(), g.triLists.items.GetCapacity(),
            g.triScratch.items.GetCapacity(),    g.treeNodes.items.GetCapacity(),
            g.visits.marks.items.GetCapacity(),  g.values.items.GetCapacity(),
            g.points.items.GetCapacity(),        g.vectors.items.GetCapacity(),
            g.faceData.items.GetCapacity(),      g.vertData.items.GetCapacity(),
            g.tvFaces.items.GetCapacity(),       g.colors.items.GetCapacity(),
            g.contours.items.GetCapacity()};
}

} // namespace extraction_fixtures
