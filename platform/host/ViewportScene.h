#pragma once

// The scene as the host's viewports show it: the wireframe of its meshes, projected as a
// viewport looks (the view's transform, its field of view or width, the window's size), and the
// zoom that frames the whole scene.
//
// A viewport projects as the renderer does for the view it hands it, so the wireframe and a
// picture a plug-in renders through the viewport lie on each other: the window's centre is the
// view's axis; a perspective view spans its field of view across the window's width; a parallel
// view spans its width (GetScreenScaleFactor) across the window's shorter side, except a view
// through an orthographic camera, which spans the camera's width (OrthoWidth) across the
// window's width. Window y points down, view y up.
//
// Only the visible edges of the faces are drawn, each once, in the node's wire colour; hidden
// nodes and nodes that evaluate to no mesh draw nothing. Lines in front of a perspective view's
// near plane are cut there, and every line is cut to a margin around the window, so its ends
// stay small numbers.

#include "platform/host/Box3.h"
#include "platform/host/Time.h"
#include "platform/host/Viewport.h"

#include <vector>

#pragma GCC visibility push(default)

class INode;

/// One line of a wireframe: its ends in window pixels and its colour.
struct WireLine {
    POINT from{0, 0};
    POINT to{0, 0};
    COLORREF colour = 0;
};

/// How a viewport maps view space to window pixels (see the file comment).
class ViewportProjection {
public:
    /// The projection of `view` into a window of `width` x `height` pixels at time t.
    ViewportProjection(const ViewExp& view, TimeValue t, int width, int height);

    /// The world-to-view transform.
    const Matrix3& ViewTM() const { return viewTM; }
    /// The window point of a view-space point; false for a point at or behind the eye of a
    /// perspective view.
    bool ToWindow(const Point3& inView, double& r_x, double& r_y) const;
    /// Cuts the view-space segment to what lies before the near plane (perspective only) and
    /// gives its window ends; false when nothing of it is in front.
    bool Segment(Point3 a, Point3 b, double& r_x0, double& r_y0, double& r_x1, double& r_y1) const;

private:
    Matrix3 viewTM;
    bool perspective = true;
    double scale = 1.0; // pixels per unit (parallel) or per unit of x / -z (perspective)
    double centreX = 0.0;
    double centreY = 0.0;
};

/// The wireframe of the meshes below `root` as `view` shows them at t in a window of
/// `width` x `height` pixels; empty for a null root or a window of no pixels. Lines that miss
/// the window are left out. Out of memory, the lines made so far.
std::vector<WireLine> ViewportWireframe(INode* root, const ViewExp& view, TimeValue t, int width,
                                        int height);

/// The world-space box of the meshes below `root` at t (hidden nodes left out); empty when
/// there are none.
Box3 SceneMeshBox(INode* root, TimeValue t);

/// Frames `box` in `view`, a view that looks through no node, for a window of `width` x
/// `height`: the view keeps its direction and is moved to look at the box's centre (a
/// perspective view from the distance at which the box's sphere fills its field of view), and a
/// parallel view takes the width that shows the box with a tenth to spare. FALSE (nothing
/// changed) for a camera or spot view, an empty box or a window of no pixels.
BOOL ZoomViewToBox(ViewExp& view, const Box3& box, int width, int height);

#pragma GCC visibility pop
