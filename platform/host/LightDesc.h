#pragma once

// Light descriptors: what the renderer hands to materials as the lights of a point. A light
// object makes an ObjLightDesc for its node (LightObject::CreateLightDesc); the renderer brings it
// up to date for the time (Update) and for the camera (UpdateViewDepParams), and a material asks
// it how it lights a point (Illuminate). Positions and directions are in camera space.

#include "platform/host/Color.h"
#include "platform/host/Matrix3.h"
#include "platform/host/Reference.h"

#pragma GCC visibility push(default)

class INode;
class ShadeContext;
class RendContext;
// The renderer's global context; the host makes none, and descriptors are updated without one.
class RenderGlobalContext;

// Light types (LightState::type).
inline constexpr int OMNI_LGT = 0;
inline constexpr int SPOT_LGT = 1;
inline constexpr int DIRECT_LGT = 2;

// Spot shapes (LightState::shape).
inline constexpr int CIRCLE_LIGHT = 0;
inline constexpr int RECT_LIGHT = 1;

/// What a light is at one time. Lights shine along their node's negative z axis; their light
/// does not fall off with distance.
class LightState {
public:
    int type = OMNI_LGT;
    Color color = Color(1.0f, 1.0f, 1.0f);
    float intens = 1.0f;
    float hotsize = 43.0f;  ///< spot hot-spot angle, degrees
    float fallsize = 45.0f; ///< spot fall-off angle, degrees: the cone the spot lights
    float aspect = 1.0f;    ///< width by height of a rectangular spot
    int shape = CIRCLE_LIGHT;
    BOOL on = TRUE;
    BOOL shadow = FALSE;
    BOOL affectDiffuse = TRUE;
    BOOL affectSpecular = TRUE;
    BOOL ambientOnly = FALSE;
};

/// A light as a material sees it.
class LightDesc : public BaseInterfaceServer, public MaxHeapOperators {
public:
    BOOL affectDiffuse = TRUE;
    BOOL affectSpecular = TRUE;
    BOOL ambientOnly = FALSE;

    /// Whether the light reaches the point of `sc` seen with `normal`; when it does, fills the
    /// light's colour there, the unit direction from the point to the light, the cosine between
    /// normal and direction (dot_nl) and the diffuse coefficient. The host's base lights nothing.
    virtual BOOL Illuminate(ShadeContext& sc, const Point3& normal, Color& color, Point3& dir,
                            float& dot_nl, float& diffuseCoef);
    /// The light's position in camera space.
    virtual Point3 LightPosition() { return Point3(); }
};

/// The descriptor of a light object's node (or, with no node, of a light the renderer places).
class ObjLightDesc : public LightDesc {
public:
    explicit ObjLightDesc(INode* node) : inode(node) {}

    Point3 LightPosition() override { return lightPos; }

    /// Brings the light up to time t: its state from the node's light object, its transforms
    /// from the node. 1 when it did; 0 (nothing changed) without a node or light object.
    virtual int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
                       BOOL shadowGeomChanged);
    /// Brings the light to the camera: lightToCam := lightToWorld then worldToCam, camToLight
    /// its inverse, lightPos the translation of lightToCam. Returns 1.
    virtual int UpdateViewDepParams(const Matrix3& worldToCam);

    LightState ls;
    INode* inode = nullptr;
    Matrix3 lightToWorld;
    Matrix3 worldToLight;
    Matrix3 lightToCam;
    Matrix3 camToLight;
    Point3 lightPos;
};

#pragma GCC visibility pop
