#pragma once

// Shapes: lines in space. A shape renders as a ribbon mesh that the host makes afresh for each
// request.

#include "platform/host/Object.h"

#pragma GCC visibility push(default)

/// Base of the host's shapes.
class ShapeObject : public GeomObject {
public:
    SClass_ID SuperClassID() override { return SHAPE_CLASS_ID; }
};

/// Polylines (open or closed) in the object's space. Rendered, each segment becomes a quad of
/// two triangles standing on it along the object's z axis, `thickness` high and centred on the
/// line: for segment i -> j the vertices are the bottom and top points b and t of its two ends,
/// the faces (b_i, b_j, t_j) and (b_i, t_j, t_i), their diagonal b_i-t_j invisible and every
/// other edge visible, smoothing group 1, material 0. The mesh carries no map channels and no
/// face data.
class PolylineShape : public ShapeObject {
public:
    Class_ID ClassID() override { return polylineShapeClassID; }

    /// Adds a line through n points (a line of fewer than 2 points renders nothing); a closed
    /// line also joins its last point to its first. FALSE when memory runs out.
    BOOL AddLine(const Point3* points, int n, bool closed);

    void SetThickness(float value) { thickness = value; }

    /// A new ribbon mesh; `needDelete` is TRUE. Null when memory runs out.
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

private:
    struct Line {
        std::vector<Point3> points;
        bool closed;
    };

    std::vector<Line> lines;
    float thickness = 1.0f;
};

#pragma GCC visibility pop
