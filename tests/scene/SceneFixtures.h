#pragma once

// Small scenes for the line-extraction tests: an extractor with a ready projection, face
// records, clip triangles placed directly in screen space, and random triangles for the
// seeded properties.

#include "platform/host/Renderer.h"
#include "scene/LClipTriangle.h"
#include "scene/LLineExtractor.h"
#include "scene/LRenderGeometry.h"
#include "scene/RenderRecords.h"

#include <cstdint>
#include <random>

namespace scene_fixtures {

using V = LVector3Dt<double>;

/// A face record with the given face index and neighbours.
inline LFaceData MakeFace(int32_t face, int32_t n0 = -1, int32_t n1 = -1, int32_t n2 = -1) {
    LFaceData record{};
    record.face = face;
    record.adj[0] = n0;
    record.adj[1] = n1;
    record.adj[2] = n2;
    return record;
}

/// An orthographic projection of scale 1 with the screen's centre at the origin: screen x and y
/// equal camera x and y, depth is -z. The view planes keep the square -1000..1000.
inline void SetOrthoIdentity(LLineExtractor& e) {
    e.perspective = false;
    e.offsetX = e.offsetY = 0.0;
    e.scaleX = e.scaleY = 1.0;
    e.invScaleX = e.invScaleY = 1.0;
    e.centreX = e.centreY = 0.0;
    e.SetupViewPlanes(LFrameEdges{-1000.0, 1000.0, 1000.0, -1000.0}, 0.0, 0.0);
}

/// A 640 x 480 perspective frame with a 45 degree field of view, as the driver sets it up.
inline LFrameEdges SetPerspective640(LLineExtractor& e, float hither, float yon) {
    ViewParams view;
    view.projType = PROJ_PERSPECTIVE;
    view.fov = 0.785398163f;
    view.hither = hither;
    view.yon = yon;
    e.frameWidth = 640;
    e.frameHeight = 480;
    const LFrameEdges edges = e.SetupProjection(view, RENDTYPE_NORMAL, FrameRendParams());
    e.SetupViewPlanes(edges, view.hither, view.yon);
    return edges;
}

/// Appends a clip triangle with the given screen-space corners straight to the store.
inline int32_t AddScreenTriangle(LRenderGeometry& g, const LTrianglePoints& screen,
                                 int32_t owner = 1, int32_t face = 0, bool hides = true,
                                 bool back = false, const LFaceData* record = nullptr) {
    const int32_t index = g.clipTriangles.Alloc(1);
    if (index != 0) {
        const LFaceData own = MakeFace(face);
        g.clipTriangles[index].Set(owner, record != nullptr ? *record : own, 0, screen, back, false,
                                   hides);
    }
    return index;
}

/// A random triangle with its first corner in the square [0, extent) and its other corners
/// within `size` of it; depths in [1, 2).
inline LTrianglePoints RandomTriangle(std::mt19937& rng, double extent, double size) {
    std::uniform_real_distribution<double> where(0.0, extent);
    std::uniform_real_distribution<double> near(-size, size);
    std::uniform_real_distribution<double> depth(1.0, 2.0);
    const V a(where(rng), where(rng), depth(rng));
    return {a, V(a.x + near(rng), a.y + near(rng), depth(rng)),
            V(a.x + near(rng), a.y + near(rng), depth(rng))};
}

} // namespace scene_fixtures
