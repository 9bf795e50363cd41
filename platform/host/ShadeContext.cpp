/*
 * Supplies the default behaviour of a shading context, for use where a renderer overrides nothing.
 * Most bodies ignore their arguments and return a constant, an untouched input or cleared outputs.
 * A few are built on other virtual operations and so follow a derived context's overrides:
 * RefractVector returns V(), the NoScale conversions go through VectorTo and VectorFrom, and
 * DiffuseIllum combines Normal(), nLights and Light().
 */
#include "platform/host/ShadeContext.h"

LightDesc* ShadeContext::Light(int) {
    return nullptr;
}

Point3 ShadeContext::RefractVector(float) {
    return V();
}

void ShadeContext::DP(Point3& dpdx, Point3& dpdy) {
    dpdx = Point3();
    dpdy = Point3();
}

void ShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    uv = Point2();
    duv = Point2();
}

Point3 ShadeContext::UVW(int) {
    return Point3();
}

Point3 ShadeContext::DUVW(int) {
    return Point3();
}

void ShadeContext::DPdUVW(Point3 dP[3], int) {
    dP[0] = dP[1] = dP[2] = Point3();
}

// Both vectors are cleared even though the result is 0, so a caller that ignores the result still
// reads defined values.
int ShadeContext::BumpBasisVectors(Point3 dP[2], int, int) {
    dP[0] = dP[1] = Point3();
    return 0;
}

Point3 ShadeContext::UVWNormal(int) {
    return Point3(0.0f, 0.0f, 1.0f);
}

AColor ShadeContext::EvalEnvironMap(Texmap*, Point3) {
    return AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void ShadeContext::GetBGColor(Color& background, Color& transparency, BOOL) {
    background = Color();
    transparency = Color();
}

Point3 ShadeContext::PointTo(const Point3& p, RefFrame) {
    return p;
}

Point3 ShadeContext::PointFrom(const Point3& p, RefFrame) {
    return p;
}

Point3 ShadeContext::VectorTo(const Point3& v, RefFrame) {
    return v;
}

Point3 ShadeContext::VectorFrom(const Point3& v, RefFrame) {
    return v;
}

// Only the direction comes from VectorTo: if an override stretches a vector of length 2 to length
// 6, the result here still has length 2.
Point3 ShadeContext::VectorToNoScale(const Point3& v, RefFrame frame) {
    return Normalize(VectorTo(v, frame)) * Length(v);
}

Point3 ShadeContext::VectorFromNoScale(const Point3& v, RefFrame frame) {
    return Normalize(VectorFrom(v, frame)) * Length(v);
}

AColor ShadeContext::EvalGlobalEnvironMap(Point3) {
    return AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

// Lookups miss every time, in step with the PutCache versions below, which drop what they are
// given.
BOOL ShadeContext::GetCache(Texmap*, AColor&) {
    return FALSE;
}

BOOL ShadeContext::GetCache(Texmap*, float&) {
    return FALSE;
}

BOOL ShadeContext::GetCache(Texmap*, Point3&) {
    return FALSE;
}

void ShadeContext::PutCache(Texmap*, const AColor&) {}

void ShadeContext::PutCache(Texmap*, const float) {}

void ShadeContext::PutCache(Texmap*, const Point3&) {}

INT_PTR ShadeContext::Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) {
    return 0;
}

Color ShadeContext::DiffuseIllum() {
    Color sum;
    const Point3 normal = Normal();
    for (int i = 0; i < nLights; ++i) {
        LightDesc* light = Light(i);
        // Light() returns null unless overridden, so raising nLights alone adds nothing to the
        // sum.
        if (light == nullptr || light->ambientOnly || !light->affectDiffuse) {
            continue;
        }
        Color color;
        Point3 dir;
        float dot_nl = 0.0f;
        float diffuseCoef = 0.0f;
        if (light->Illuminate(*this, normal, color, dir, dot_nl, diffuseCoef)) {
            // The weight is diffuseCoef alone; dot_nl is received but not used. A colour of (1,
            // 0.5, 0) with coefficient 0.5 adds (0.5, 0.25, 0).
            sum += color * diffuseCoef;
        }
    }
    return sum;
}
