#include "platform/host/ViewportScene.h"

#include "platform/host/Camera.h"
#include "platform/host/Node.h"
#include "platform/host/TriObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace {

/// How far in front of a perspective view's eye lines are cut: the renderer's own near limit.
constexpr float kNearDistance = 0.1f;
/// How far beyond the window (in window sizes) a line's ends may lie after cutting: far enough
/// that no line through the window is cut short, near enough that its ends fit the window
/// layer's coordinates.
constexpr double kWindowMargin = 1.0;
/// A framed box fills a parallel view with this much to spare, and a perspective view's field of
/// view with its sphere times this.
constexpr double kFrameSpare = 1.1;

/// Each mesh node below `root` (not hidden) with its evaluated mesh, depth first, children in
/// order; the walk keeps its own stack, so a deep tree needs no deep call stack.
template <class Visit>
void ForEachMesh(INode* root, TimeValue t, Visit&& visit) {
    if (root == nullptr) {
        return;
    }
    std::vector<INode*> pending;
    try {
        for (int i = root->NumberOfChildren(); i-- > 0;) {
            pending.push_back(root->GetChildNode(i));
        }
        while (!pending.empty()) {
            INode* node = pending.back();
            pending.pop_back();
            for (int i = node->NumberOfChildren(); i-- > 0;) {
                pending.push_back(node->GetChildNode(i));
            }
            if (node->IsNodeHidden()) {
                continue;
            }
            const ObjectState os = node->EvalWorldState(t);
            Object* object = os.obj;
            if (object == nullptr || !object->IsSubClassOf(triObjectClassID)) {
                continue;
            }
            visit(*node, static_cast<TriObject*>(object)->GetMesh(), node->GetObjTMAfterWSM(t));
        }
    } catch (const std::bad_alloc&) {
        // The meshes met so far are what there is.
    }
}

/// Cuts the segment (x0, y0)-(x1, y1) to the rectangle (Liang-Barsky); false when it misses.
bool ClipToRect(double& x0, double& y0, double& x1, double& y1, double left, double top,
                double right, double bottom) {
    double enter = 0.0;
    double leave = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return false;
            }
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            enter = std::max(enter, r);
        } else {
            leave = std::min(leave, r);
        }
    }
    if (enter > leave) {
        return false;
    }
    const double sx = x0;
    const double sy = y0;
    x0 = sx + enter * dx;
    y0 = sy + enter * dy;
    x1 = sx + leave * dx;
    y1 = sy + leave * dy;
    return true;
}

/// The width an orthographic camera's view spans across the window, or 0 when the view looks
/// through no orthographic camera.
float OrthoCameraWidth(const ViewExp& view, TimeValue t) {
    INode* node = view.GetViewCamera();
    if (node == nullptr || view.IsPerspView()) {
        return 0.0f;
    }
    const ObjectState os = node->EvalWorldState(t);
    Object* object = os.obj;
    if (object == nullptr || object->SuperClassID() != CAMERA_CLASS_ID) {
        return 0.0f;
    }
    CameraState state;
    Interval valid = FOREVER;
    static_cast<CameraObject*>(object)->EvalCameraState(t, valid, &state);
    return OrthoWidth(state);
}

} // namespace

ViewportProjection::ViewportProjection(const ViewExp& view, TimeValue t, int width, int height)
    : perspective(view.IsPerspView() != FALSE), centreX(width / 2.0), centreY(height / 2.0) {
    view.GetAffineTM(viewTM);
    if (perspective) {
        const double half = std::tan(static_cast<double>(view.GetFOV()) * 0.5);
        scale = half > 0.0 ? centreX / half : 1.0;
        return;
    }
    const float cameraWidth = OrthoCameraWidth(view, t);
    const double across = cameraWidth > 0.0f ? width : std::min(width, height);
    const double worldWidth =
        cameraWidth > 0.0f ? cameraWidth : view.GetScreenScaleFactor(Point3(0.0f, 0.0f, 0.0f));
    scale = worldWidth > 0.0 && std::isfinite(worldWidth) ? across / worldWidth : 1.0;
}

bool ViewportProjection::ToWindow(const Point3& p, double& r_x, double& r_y) const {
    if (!perspective) {
        r_x = centreX + scale * p.x;
        r_y = centreY - scale * p.y;
        return true;
    }
    // The view looks along its negative z axis.
    const double depth = -static_cast<double>(p.z);
    if (!(depth > 0.0)) {
        return false;
    }
    r_x = centreX + scale * p.x / depth;
    r_y = centreY - scale * p.y / depth;
    return true;
}

bool ViewportProjection::Segment(Point3 a, Point3 b, double& r_x0, double& r_y0, double& r_x1,
                                 double& r_y1) const {
    if (perspective) {
        const float nearZ = -kNearDistance;
        const bool aFront = a.z <= nearZ;
        const bool bFront = b.z <= nearZ;
        if (!aFront && !bFront) {
            return false;
        }
        if (aFront != bFront) {
            // Cut at the near plane: keep the part in front.
            const float f = (nearZ - a.z) / (b.z - a.z);
            const Point3 cut = a + (b - a) * f;
            (aFront ? b : a) = cut;
        }
    }
    return ToWindow(a, r_x0, r_y0) && ToWindow(b, r_x1, r_y1);
}

std::vector<WireLine> ViewportWireframe(INode* root, const ViewExp& view, TimeValue t, int width,
                                        int height) {
    std::vector<WireLine> lines;
    if (width < 1 || height < 1) {
        return lines;
    }
    const ViewportProjection projection(view, t, width, height);
    const double left = -kWindowMargin * width;
    const double top = -kWindowMargin * height;
    const double right = (1.0 + kWindowMargin) * width;
    const double bottom = (1.0 + kWindowMargin) * height;
    std::vector<std::pair<DWORD, DWORD>> edges;
    ForEachMesh(root, t, [&](INode& node, const Mesh& mesh, const Matrix3& objectTM) {
        // The visible edges, each once: a pair of vertices, the smaller first.
        const auto vertexCount = static_cast<DWORD>(mesh.getNumVerts());
        edges.clear();
        for (int f = 0; f < mesh.getNumFaces(); ++f) {
            const Face& face = mesh.getFace(f);
            for (int k = 0; k < 3; ++k) {
                const DWORD a = face.getVert(k);
                const DWORD b = face.getVert((k + 1) % 3);
                if (face.getEdgeVis(k) != 0 && a < vertexCount && b < vertexCount && a != b) {
                    edges.emplace_back(std::min(a, b), std::max(a, b));
                }
            }
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        const Matrix3 toView = objectTM * projection.ViewTM();
        std::vector<Point3> inView(vertexCount);
        for (DWORD v = 0; v < vertexCount; ++v) {
            inView[v] = mesh.getVert(static_cast<int>(v)) * toView;
        }
        const COLORREF colour = node.GetWireColor() & 0x00FFFFFFu;
        for (const auto& [a, b] : edges) {
            double x0 = 0.0;
            double y0 = 0.0;
            double x1 = 0.0;
            double y1 = 0.0;
            if (!projection.Segment(inView[a], inView[b], x0, y0, x1, y1) ||
                !ClipToRect(x0, y0, x1, y1, left, top, right, bottom)) {
                continue;
            }
            const auto pixel = [](double value) { return static_cast<LONG>(std::lround(value)); };
            const WireLine line{POINT{pixel(x0), pixel(y0)}, POINT{pixel(x1), pixel(y1)}, colour};
            // A line wholly beside the window shows nothing.
            if (std::max(line.from.x, line.to.x) < 0 || std::min(line.from.x, line.to.x) >= width ||
                std::max(line.from.y, line.to.y) < 0 ||
                std::min(line.from.y, line.to.y) >= height) {
                continue;
            }
            lines.push_back(line);
        }
    });
    return lines;
}

Box3 SceneMeshBox(INode* root, TimeValue t) {
    Box3 box;
    ForEachMesh(root, t, [&box](INode&, const Mesh& mesh, const Matrix3& objectTM) {
        box += mesh.getBoundingBox(&objectTM);
    });
    return box;
}

BOOL ZoomViewToBox(ViewExp& view, const Box3& box, int width, int height) {
    if (view.GetViewCamera() != nullptr || view.GetViewSpot() != nullptr || box.IsEmpty() ||
        width < 1 || height < 1) {
        return FALSE;
    }
    Matrix3 viewTM;
    view.GetAffineTM(viewTM);
    const Matrix3 eye = Inverse(viewTM);
    const Point3 xAxis = Normalize(eye.GetRow(0));
    const Point3 yAxis = Normalize(eye.GetRow(1));
    const Point3 zAxis = Normalize(eye.GetRow(2));
    const Point3 centre = box.Center();
    const Point3 size = box.Width();
    const double radius = 0.5 * std::sqrt(static_cast<double>(DotProd(size, size)));
    if (view.IsPerspView()) {
        // The field of view spans the width; the shorter side sees the narrower angle.
        const double half =
            std::tan(static_cast<double>(view.GetFOV()) * 0.5) * std::min(width, height) / width;
        const double distance = std::max(radius, 1e-3) * kFrameSpare / std::sin(std::atan(half));
        view.SetAffineTM(
            Inverse(Matrix3(xAxis, yAxis, zAxis, centre + zAxis * static_cast<float>(distance))));
        return TRUE;
    }
    // The box's reach along the view's axes, from the corners.
    double reachX = 0.0;
    double reachY = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const Point3 p((corner & 1) ? box.pmax.x : box.pmin.x,
                       (corner & 2) ? box.pmax.y : box.pmin.y,
                       (corner & 4) ? box.pmax.z : box.pmin.z);
        const Point3 d = p - centre;
        reachX = std::max(reachX, std::fabs(static_cast<double>(DotProd(d, xAxis))));
        reachY = std::max(reachY, std::fabs(static_cast<double>(DotProd(d, yAxis))));
    }
    // The width spans the window's shorter side; both reaches must fit their own sides.
    const double shorter = std::min(width, height);
    const double worldWidth = kFrameSpare * std::max({2.0 * reachX * shorter / width,
                                                      2.0 * reachY * shorter / height, 1e-3});
    if (view.SetWidth(static_cast<float>(worldWidth)) == FALSE) {
        return FALSE;
    }
    // The eye stands back along the view's axis, so the box lies in front of it.
    view.SetAffineTM(Inverse(
        Matrix3(xAxis, yAxis, zAxis, centre + zAxis * static_cast<float>(2.0 * radius + 1.0))));
    return TRUE;
}
