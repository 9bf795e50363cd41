#pragma once

// Viewports: the views of the scene the host shows, each with the graphics window it draws in,
// and the callbacks through which a plug-in draws over them.
//
// There is no screen: a graphics window is a size and a record of the calls made on it, in
// window pixels with y pointing down, which the host clears when the viewport's redraw begins.
// So a test (or the host program) can read what a plug-in drew in the last redraw.

#include "platform/gdi/Gdi.h"
#include "platform/host/Color.h"
#include "platform/host/Matrix3.h"
#include "platform/host/Time.h"

#include <string>
#include <vector>

#pragma GCC visibility push(default)

class INode;
class Interface;

/// A rectangle of window pixels (right and bottom included).
class Rect : public RECT {
public:
    Rect() : RECT{0, 0, 0, 0} {}
    Rect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    int w() const { return right - left + 1; }
    int h() const { return bottom - top + 1; }
};

/// An integer 3-D point: window pixels (x right, y down) and a depth.
class IPoint3 {
public:
    int x = 0;
    int y = 0;
    int z = 0;

    constexpr IPoint3() = default;
    constexpr IPoint3(int px, int py, int pz) : x(px), y(py), z(pz) {}
    constexpr bool operator==(const IPoint3& p) const = default;
};

/// What a graphics window draws lines and faces with.
class Material {
public:
    Point3 Ka = Point3(0.0f, 0.0f, 0.0f); ///< ambient
    Point3 Kd = Point3(1.0f, 1.0f, 1.0f); ///< diffuse: the colour of lines
    Point3 Ks = Point3(0.0f, 0.0f, 0.0f); ///< specular
    float shininess = 0.0f;
    float opacity = 1.0f;
};

/// The colours a graphics window keeps.
enum ColorType {
    LINE_COLOR = 0,
    FILL_COLOR = 1,
    TEXT_COLOR = 2,
    CLEAR_COLOR = 3,
};

// Render limits (GraphicsWindow::setRndLimits).
inline constexpr DWORD GW_WIREFRAME = 0x0001;
inline constexpr DWORD GW_ILLUM = 0x0002;
inline constexpr DWORD GW_FLAT = 0x0004;
inline constexpr DWORD GW_Z_BUFFER = 0x0020;

/// The drawing surface of one viewport.
class GraphicsWindow {
public:
    /// One recorded call.
    struct Call {
        enum class Kind { Clear, Limits, Material, Polyline, Text };
        Kind kind = Kind::Clear;
        /// Clear: the area (the whole window for a null rectangle); Polyline: the points; Text:
        /// the position.
        std::vector<IPoint3> points;
        /// Clear: the clear colour; Material: the diffuse colour; Polyline: the diffuse colour
        /// of the material (or the first of the point colours when given); Text: the text colour.
        Point3 colour;
        bool closed = false; ///< Polyline
        DWORD limits = 0;    ///< Limits
        std::string text;    ///< Text
    };

    int getWinSizeX() const { return width; }
    int getWinSizeY() const { return height; }

    void setColor(ColorType type, float r, float g, float b);
    void setColor(ColorType type, const Point3& colour) {
        setColor(type, colour.x, colour.y, colour.z);
    }
    Point3 getColor(ColorType type) const;

    /// Clears the window (or `rect`) with the clear colour.
    void clearScreen(RECT* rect, int useBackground = FALSE);
    void setRndLimits(DWORD limits);
    void setMaterial(const Material& mtl, int index = 0);
    /// A line through `count` points in window pixels; `colours` (one per point) may be null,
    /// `closed` joins the last point to the first, `edgeState` is not used. Nothing for fewer
    /// than one point or null points.
    void hPolyline(int count, IPoint3* points, Point3* colours, int closed, int* edgeState);
    /// A text at a point in window pixels; nothing for null.
    void hText(IPoint3* at, const char* text);

    /// Host: the calls since the window's last clear of the record.
    const std::vector<Call>& Calls() const { return calls; }
    void ClearCalls() { calls.clear(); }
    /// Host: the window's size in pixels (at least 1 x 1).
    void SetSize(int w, int h);

private:
    void Record(Call call);

    int width = 640;
    int height = 480;
    DWORD renderLimits = GW_WIREFRAME;
    Material material;
    Point3 colours[4] = {Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1), Point3(0, 0, 0)};
    std::vector<Call> calls;
};

// View types (ViewExp::GetViewType).
inline constexpr int VIEW_LEFT = 0;
inline constexpr int VIEW_RIGHT = 1;
inline constexpr int VIEW_TOP = 2;
inline constexpr int VIEW_BOTTOM = 3;
inline constexpr int VIEW_FRONT = 4;
inline constexpr int VIEW_BACK = 5;
inline constexpr int VIEW_ISO_USER = 6;
inline constexpr int VIEW_PERSP_USER = 7;
inline constexpr int VIEW_CAMERA = 8;
inline constexpr int VIEW_NONE = 10;
inline constexpr int VIEW_SPOT = 12;

/// One viewport of the host.
///
/// A user view (perspective, isometric, or one of the six axis views) keeps its own transform,
/// field of view and width; a camera or spot view looks through its node at the host's current
/// time: the node's transform with normalised axes, inverted, and the camera's field of view
/// (a spot's fall-off cone). Axis views are parallel; the others are perspective unless their
/// camera is orthographic.
class ViewExp {
public:
    explicit ViewExp(int index);
    ViewExp(const ViewExp&) = delete;
    ViewExp& operator=(const ViewExp&) = delete;

    /// The viewport's window (HostWindows.h); null until the host program made the windows.
    HWND GetHWnd() const;
    int GetViewType() const { return viewType; }
    /// Whether this is the host's active viewport.
    BOOL IsActive() const;
    /// The camera node of a camera view, else null.
    INode* GetViewCamera() const { return viewType == VIEW_CAMERA ? viewNode : nullptr; }
    /// The light node of a spot view, else null.
    INode* GetViewSpot() const { return viewType == VIEW_SPOT ? viewNode : nullptr; }
    GraphicsWindow* getGW() { return &window; }
    /// Whether the viewport shows the safe frame (the render's aspect inside the window).
    BOOL getSFDisplay() const { return safeFrame; }
    /// The world-to-view transform; the view looks along its negative z axis.
    void GetAffineTM(Matrix3& tm) const;
    BOOL IsPerspView() const;
    /// The horizontal field of view in radians (perspective views).
    float GetFOV() const;
    /// The width in world units that the window shows at the depth of `worldPoint`: for a
    /// perspective view 2 d tan(fov / 2) at the point's distance d in front of the view (0 for
    /// a point at or behind it), for a parallel view its width.
    float GetScreenScaleFactor(const Point3 worldPoint) const;

    // Host: the view's settings.
    int Index() const { return index; }
    /// A user or axis view type, or VIEW_CAMERA / VIEW_SPOT with the node it looks through.
    /// FALSE (nothing changed) for an unknown type or a camera or spot view without a node.
    BOOL SetView(int type, INode* node = nullptr);
    void SetAffineTM(const Matrix3& tm) { userTM = tm; }
    /// FALSE for a field of view outside (0, pi).
    BOOL SetFOV(float radians);
    /// FALSE for a width of 0 or less (or not finite).
    BOOL SetWidth(float worldWidth);
    void SetSFDisplay(BOOL on) { safeFrame = on; }

private:
    int index;
    int viewType = VIEW_PERSP_USER;
    INode* viewNode = nullptr;
    Matrix3 userTM;
    float fov = 0.785398f;
    float width = 400.0f;
    BOOL safeFrame = FALSE;
    GraphicsWindow window;
};

/// A plug-in's drawing over the viewports: the host calls Display for every viewport it
/// redraws.
class ViewportDisplayCallback {
public:
    virtual ~ViewportDisplayCallback() = default;
    virtual void Display(TimeValue t, ViewExp* viewport, int flags) = 0;
    /// The part of the viewport's window the callback draws in.
    virtual void GetViewportRect(TimeValue t, ViewExp* viewport, Rect* rect) = 0;
    virtual BOOL Foreground() = 0;
};

/// Called once after each complete redraw of the viewports.
class RedrawViewsCallback {
public:
    virtual ~RedrawViewsCallback() = default;
    virtual void proc(Interface* ip) = 0;
};

#pragma GCC visibility pop
