#pragma once

// The light descriptor of a light that has no light object in the scene: the default lights of a
// scene without lights and the head light of "Shaded" colouring. It is placed by its light-to-world
// transform and lights like an omni light that does not fall off: from its position, with its
// state's colour times intensity, wherever the surface faces it.

#include "platform/host/LightDesc.h"

class DefObjLight : public ObjLightDesc {
public:
    /// A light without node of state `state` placed by `lightToWorld` (its inverse becomes
    /// `worldToLight`).
    DefObjLight(const LightState& state, const Matrix3& lightToWorld);

    /// dir := the fast normalisation of (`lightPos` - the point); colour := `lightColour`; dot_nl
    /// and the diffuse coefficient := normal . dir. True when dot_nl > 0.
    BOOL Illuminate(ShadeContext& sc, const Point3& normal, Color& color, Point3& dir,
                    float& dot_nl, float& diffuseCoef) override;

    /// `lightColour` := intensity x colour of the state. Returns 1.
    int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
               BOOL shadowGeomChanged) override;

    Color lightColour;
};
