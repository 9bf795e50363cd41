/*
 * Lights points from lightPos; Update must run before Illuminate and again after ls changes, since
 * Illuminate hands out the stored lightColour.
 */
#include "scene/DefObjLight.h"

#include "platform/host/ShadeContext.h"

DefObjLight::DefObjLight(const LightState& state, const Matrix3& toWorld) : ObjLightDesc(nullptr) {
    ls = state;
    lightToWorld = toWorld;
    worldToLight = Inverse(toWorld);
}

BOOL DefObjLight::Illuminate(ShadeContext& sc, const Point3& normal, Color& color, Point3& dir,
                             float& dot_nl, float& diffuseCoef) {
    dir = FNormalize(lightPos - sc.P());
    color = lightColour;
    dot_nl = DotProd(normal, dir);
    diffuseCoef = dot_nl;
    // The outputs are written even when this is FALSE; dot_nl is then not positive.
    return dot_nl > 0.0f ? TRUE : FALSE;
}

int DefObjLight::Update(TimeValue, const RendContext&, RenderGlobalContext*, BOOL, BOOL) {
    lightColour = ls.color * ls.intens;
    return 1;
}
