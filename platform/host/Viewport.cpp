/*
 * Records drawing calls and answers questions about a viewport's view. GraphicsWindow turns each
 * clear, limit, material, polyline and text call into a Call that carries the colour or limits in
 * force at that moment, and appends it to a list. ViewExp works from either a stored transform or
 * a node: SetView picks which, and with a node the transform and lens are evaluated afresh at the
 * interface's current time on each query. GetScreenScaleFactor combines projection, transform and
 * field of view.
 */
#include "platform/host/Viewport.h"

#include "platform/host/Camera.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/host/Light.h"
#include "platform/host/Node.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

/// The world-to-view transform of an axis view: the view looks along its negative z axis.
Matrix3 AxisViewTM(int type) {
    // Rows: the view's x, y and z axes in world space (z points at the viewer).
    Point3 x(1, 0, 0);
    Point3 y(0, 1, 0);
    Point3 z(0, 0, 1);
    // Every case must keep the axes right-handed, x cross y = z, or the view would be mirrored.
    // For the front view, (1,0,0) x (0,0,1) = (0,-1,0).
    switch (type) {
    case VIEW_TOP:
        break;
    case VIEW_BOTTOM:
        y = Point3(0, -1, 0);
        z = Point3(0, 0, -1);
        break;
    case VIEW_FRONT:
        y = Point3(0, 0, 1);
        z = Point3(0, -1, 0);
        break;
    case VIEW_BACK:
        x = Point3(-1, 0, 0);
        y = Point3(0, 0, 1);
        z = Point3(0, 1, 0);
        break;
    case VIEW_LEFT:
        x = Point3(0, -1, 0);
        y = Point3(0, 0, 1);
        z = Point3(-1, 0, 0);
        break;
    case VIEW_RIGHT:
        x = Point3(0, 1, 0);
        y = Point3(0, 0, 1);
        z = Point3(1, 0, 0);
        break;
    default:
        // The user views look down at the origin from the front, 200 units away.
        y = Normalize(Point3(0, 1, 1));
        z = Normalize(Point3(0, -1, 1));
        // The rows and translation describe the view's placement in the world, so the inverse maps
        // world to view; the world origin lands at (0, 0, -200).
        return Inverse(Matrix3(x, y, z, z * 200.0f));
    }
    return Inverse(Matrix3(x, y, z, Point3()));
}

bool IsKnownView(int type) {
    switch (type) {
    case VIEW_LEFT:
    case VIEW_RIGHT:
    case VIEW_TOP:
    case VIEW_BOTTOM:
    case VIEW_FRONT:
    case VIEW_BACK:
    case VIEW_ISO_USER:
    case VIEW_PERSP_USER:
    case VIEW_CAMERA:
    case VIEW_SPOT:
        return true;
    }
    return false;
}

} // namespace

void GraphicsWindow::Record(Call call) {
    try {
        calls.push_back(std::move(call));
    } catch (const std::bad_alloc&) {
        // The record misses the call; drawing goes on.
    }
}

void GraphicsWindow::setColor(ColorType type, float r, float g, float b) {
    // The range test also bounds the index into colours; a type outside it is ignored here and
    // reads as a default Point3 in getColor.
    if (type >= LINE_COLOR && type <= CLEAR_COLOR) {
        colours[type] = Point3(r, g, b);
    }
}

Point3 GraphicsWindow::getColor(ColorType type) const {
    return type >= LINE_COLOR && type <= CLEAR_COLOR ? colours[type] : Point3();
}

void GraphicsWindow::clearScreen(RECT* rect, int) {
    Call call;
    call.kind = Call::Kind::Clear;
    call.colour = colours[CLEAR_COLOR];
    if (rect) {
        call.points = {IPoint3(rect->left, rect->top, 0), IPoint3(rect->right, rect->bottom, 0)};
    } else {
        // The far corner is inclusive: a 640 by 480 window records (0,0) to (639,479).
        call.points = {IPoint3(0, 0, 0), IPoint3(width - 1, height - 1, 0)};
    }
    Record(std::move(call));
}

void GraphicsWindow::setRndLimits(DWORD limits) {
    renderLimits = limits;
    Call call;
    call.kind = Call::Kind::Limits;
    call.limits = limits;
    Record(std::move(call));
}

void GraphicsWindow::setMaterial(const Material& mtl, int) {
    material = mtl;
    Call call;
    call.kind = Call::Kind::Material;
    call.colour = mtl.Kd;
    Record(std::move(call));
}

void GraphicsWindow::hPolyline(int count, IPoint3* points, Point3* pointColours, int closed, int*) {
    if (count < 1 || points == nullptr) {
        return;
    }
    Call call;
    call.kind = Call::Kind::Polyline;
    // One colour stands for the whole line: the first entry of pointColours if given, otherwise
    // the current material's Kd. LINE_COLOR plays no part.
    call.colour = pointColours ? pointColours[0] : material.Kd;
    call.closed = closed != 0;
    try {
        // The points are copied, so the caller may reuse its array; if the copy fails, the call is
        // dropped.
        call.points.assign(points, points + count);
    } catch (const std::bad_alloc&) {
        return;
    }
    Record(std::move(call));
}

void GraphicsWindow::hText(IPoint3* at, const char* text) {
    if (at == nullptr || text == nullptr) {
        return;
    }
    Call call;
    call.kind = Call::Kind::Text;
    call.colour = colours[TEXT_COLOR];
    try {
        call.points = {*at};
        call.text = text;
    } catch (const std::bad_alloc&) {
        return;
    }
    Record(std::move(call));
}

void GraphicsWindow::SetSize(int w, int h) {
    // A minimum of 1 keeps the far corner that clearScreen derives from the size from going
    // negative.
    width = w < 1 ? 1 : w;
    height = h < 1 ? 1 : h;
}

ViewExp::ViewExp(int position) : index(position) {
    userTM = AxisViewTM(VIEW_PERSP_USER);
}

HWND ViewExp::GetHWnd() const {
    return HostViewportWindow(index);
}

BOOL ViewExp::IsActive() const {
    return GetCOREInterface()->GetActiveViewportIndex() == index ? TRUE : FALSE;
}

BOOL ViewExp::SetView(int type, INode* node) {
    // Checked before anything is assigned, so a refused request leaves the former view intact.
    if (!IsKnownView(type) || ((type == VIEW_CAMERA || type == VIEW_SPOT) && node == nullptr)) {
        return FALSE;
    }
    viewType = type;
    // A node passed with any other view type is dropped. Camera and spot views therefore have a
    // node after SetView, which IsPerspView relies on when it uses viewNode without a null check.
    viewNode = (type == VIEW_CAMERA || type == VIEW_SPOT) ? node : nullptr;
    if (viewNode == nullptr) {
        userTM = AxisViewTM(type);
    }
    return TRUE;
}

BOOL ViewExp::SetFOV(float radians) {
    // Written as a negated range so that NaN is refused too. Both ends are excluded: the tangent
    // of half the angle is 0 at 0 and grows without bound towards pi.
    if (!(radians > 0.0f && radians < kPi)) {
        return FALSE;
    }
    fov = radians;
    return TRUE;
}

BOOL ViewExp::SetWidth(float worldWidth) {
    // NaN fails the first test; positive infinity passes it and needs the second.
    if (!(worldWidth > 0.0f) || !std::isfinite(worldWidth)) {
        return FALSE;
    }
    width = worldWidth;
    return TRUE;
}

void ViewExp::GetAffineTM(Matrix3& tm) const {
    if (viewNode == nullptr) {
        tm = userTM;
        return;
    }
    const Matrix3 node = viewNode->GetObjTMAfterWSM(GetCOREInterface()->GetTime());
    // Normalizing the rows removes the node's scale; otherwise a camera scaled by 2 would halve
    // every distance in view space.
    tm = Inverse(Matrix3(Normalize(node.GetRow(0)), Normalize(node.GetRow(1)),
                         Normalize(node.GetRow(2)), node.GetTrans()));
}

BOOL ViewExp::IsPerspView() const {
    switch (viewType) {
    case VIEW_PERSP_USER:
    case VIEW_SPOT:
        return TRUE;
    case VIEW_CAMERA: {
        const ObjectState os = viewNode->EvalWorldState(GetCOREInterface()->GetTime());
        Object* object = os.obj;
        // The object's class is tested before the cast, since the node may evaluate to no object
        // or to something other than a camera; such a view counts as perspective.
        if (object != nullptr && object->SuperClassID() == CAMERA_CLASS_ID) {
            CameraState state;
            Interval valid = FOREVER;
            static_cast<CameraObject*>(object)->EvalCameraState(GetCOREInterface()->GetTime(),
                                                                valid, &state);
            return state.isOrtho ? FALSE : TRUE;
        }
        return TRUE;
    }
    }
    return FALSE;
}

float ViewExp::GetFOV() const {
    if (viewNode == nullptr) {
        return fov;
    }
    const TimeValue t = GetCOREInterface()->GetTime();
    const ObjectState os = viewNode->EvalWorldState(t);
    Object* object = os.obj;
    Interval valid = FOREVER;
    if (object != nullptr && object->SuperClassID() == CAMERA_CLASS_ID) {
        CameraState state;
        static_cast<CameraObject*>(object)->EvalCameraState(t, valid, &state);
        return state.fov;
    }
    if (object != nullptr && object->SuperClassID() == LIGHT_CLASS_ID) {
        LightState state;
        static_cast<LightObject*>(object)->EvalLightState(t, valid, &state);
        // The light's fallsize is taken as the full angle in degrees and converted to radians, as
        // GetFOV returns: 45 becomes about 0.785.
        return state.fallsize * kPi / 180.0f;
    }
    // A node that yields neither camera nor light falls back to the angle set through SetFOV.
    return fov;
}

// Gives the world-space width the view spans at the point's depth. Without perspective this is the
// same everywhere, so the point is ignored.
float ViewExp::GetScreenScaleFactor(const Point3 worldPoint) const {
    if (!IsPerspView()) {
        return width;
    }
    Matrix3 tm;
    GetAffineTM(tm);
    // The view looks along negative z, so the sign is flipped to make points ahead positive. At
    // depth 100 with a 90 degree field of view the result is 2 * 100 * tan(45 degrees) = 200. A
    // point level with or behind the viewer gives 0, which a caller must not divide by.
    const float depth = -(worldPoint * tm).z;
    return depth > 0.0f ? 2.0f * depth * std::tan(GetFOV() * 0.5f) : 0.0f;
}
