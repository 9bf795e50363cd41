#pragma once

// The shading context: everything a material may ask about the point it shades, and the output
// it writes. A renderer derives its own context from ShadeContext; every operation has a neutral
// answer here (zero, none, false), so a context overrides what it knows.

#include "platform/host/Box3.h"
#include "platform/host/Color.h"
#include "platform/host/LightDesc.h"
#include "platform/host/Time.h"

#include <cstdio>

#pragma GCC visibility push(default)

class INode;
class Object;
// Texture maps and render elements: the host has none; the operations that take them answer
// neutrally.
class Texmap;
class IRenderElement;

/// The result of shading one point.
class ShadeOutput {
public:
    Color c; ///< colour
    Color t; ///< transparency (0 opaque)
    float ior = 1.0f;
    int gbufId = 0;

    void Reset() {
        c = Color();
        t = Color();
        ior = 1.0f;
        gbufId = 0;
    }
};

/// The renderer's context for light descriptors.
class RendContext {
public:
    virtual ~RendContext() = default;
    /// The level of the scene's light (white).
    virtual Color GlobalLightLevel() const { return Color(1.0f, 1.0f, 1.0f); }
};

// Shading modes (ShadeContext::mode).
inline constexpr int SCMODE_NORMAL = 0;
inline constexpr int SCMODE_SHADOW = 1;

// Frames of reference for the point and vector conversions.
enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

class ShadeContext : public BaseInterfaceServer {
public:
    int mode = SCMODE_NORMAL;
    BOOL doMaps = TRUE;
    BOOL filterMaps = TRUE;
    BOOL shadow = FALSE;
    BOOL backFace = FALSE;
    int mtlNum = 0;
    Color ambientLight = Color(1.0f, 1.0f, 1.0f);
    int nLights = 0;
    ShadeOutput out;

    void ResetOutput() { out.Reset(); }

    // The operations, in the order of the interface.
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual BOOL InMtlEditor() { return FALSE; }
    virtual int Antialias() { return 0; }
    virtual int ProjType() { return 0; }
    /// Light n (0 <= n < nLights) of the point.
    virtual LightDesc* Light(int n);
    virtual TimeValue CurTime() { return 0; }
    virtual int NodeID() { return -1; }
    virtual INode* Node() { return nullptr; }
    virtual Object* GetEvalObject() { return nullptr; }
    virtual Point3 BarycentricCoords() { return Point3(); }
    virtual int FaceNumber() { return 0; }
    /// The unit shading normal (camera space).
    virtual Point3 Normal() { return Point3(); }
    virtual void SetNormal(Point3) {}
    virtual Point3 OrigNormal() { return Normal(); }
    virtual Point3 GNormal() { return Point3(); }
    virtual float Curve() { return 0.0f; }
    /// The unit view direction, from the camera to the point.
    virtual Point3 V() { return Point3(); }
    virtual void SetView(Point3) {}
    virtual Point3 OrigView() { return V(); }
    virtual Point3 ReflectVector() { return Point3(); }
    virtual Point3 RefractVector(float ior);
    virtual void SetIOR(float) {}
    virtual float GetIOR() { return 1.0f; }
    virtual Point3 CamPos() { return Point3(); }
    /// The point (camera space).
    virtual Point3 P() { return Point3(); }
    virtual void DP(Point3& dpdx, Point3& dpdy);
    virtual Point3 DP() { return Point3(); }
    virtual Point3 PObj() { return Point3(); }
    virtual Point3 DPObj() { return Point3(); }
    virtual Box3 ObjectBox() { return Box3(); }
    virtual Point3 PObjRelBox() { return Point3(); }
    virtual Point3 DPObjRelBox() { return Point3(); }
    virtual void ScreenUV(Point2& uv, Point2& duv);
    virtual IPoint2 ScreenCoord() { return IPoint2(); }
    virtual Point2 SurfacePtScreen() { return Point2(); }
    virtual Point3 UVW(int channel = 0);
    virtual Point3 DUVW(int channel = 0);
    virtual void DPdUVW(Point3 dP[3], int channel = 0);
    virtual int BumpBasisVectors(Point3 dP[2], int axis, int channel = 1);
    virtual BOOL IsSuperSampleOn() { return FALSE; }
    virtual BOOL IsTextureSuperSampleOn() { return FALSE; }
    virtual int GetNSuperSample() { return 0; }
    virtual float GetSampleSizeScale() { return 1.0f; }
    virtual Point3 UVWNormal(int channel = 0);
    virtual float RayDiam() { return 0.0f; }
    virtual float RayConeAngle() { return 0.0f; }
    /// The environment seen in direction `view`: black and transparent (the host has no maps).
    virtual AColor EvalEnvironMap(Texmap* map, Point3 view);
    virtual void GetBGColor(Color& background, Color& transparency, BOOL fogBackground = TRUE);
    virtual float CamNearRange() { return 0.0f; }
    virtual float CamFarRange() { return 0.0f; }
    virtual Point3 PointTo(const Point3& p, RefFrame frame);
    virtual Point3 PointFrom(const Point3& p, RefFrame frame);
    virtual Point3 VectorTo(const Point3& v, RefFrame frame);
    virtual Point3 VectorFrom(const Point3& v, RefFrame frame);
    /// VectorTo and VectorFrom with the vector's length kept.
    virtual Point3 VectorToNoScale(const Point3& v, RefFrame frame);
    virtual Point3 VectorFromNoScale(const Point3& v, RefFrame frame);
    virtual void SetGBufferID(int) {}
    virtual FILE* DebugFile() { return nullptr; }
    virtual AColor EvalGlobalEnvironMap(Point3 dir);
    virtual BOOL GetCache(Texmap* map, AColor& c);
    virtual BOOL GetCache(Texmap* map, float& f);
    virtual BOOL GetCache(Texmap* map, Point3& p);
    virtual void PutCache(Texmap* map, const AColor& c);
    virtual void PutCache(Texmap* map, const float f);
    virtual void PutCache(Texmap* map, const Point3& p);
    virtual void TossCache(Texmap*) {}
    virtual INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0);
    virtual int NRenderElements() { return 0; }
    virtual IRenderElement* GetRenderElement(int) { return nullptr; }
    /// The diffuse light at the point: the sum over the lights that are not ambient-only and
    /// affect diffuse of their colour times their diffuse coefficient, where they illuminate it.
    virtual Color DiffuseIllum();
};

#pragma GCC visibility pop
