/*
 * Gives light descriptors their base behaviour: one step copies the light's state and the node's
 * transforms for a time, and a second derives the camera-space matrices from them, so Update has
 * to run before UpdateViewDepParams.
 */
#include "platform/host/LightDesc.h"

#include "platform/host/Light.h"
#include "platform/host/Node.h"

BOOL LightDesc::Illuminate(ShadeContext&, const Point3&, Color&, Point3&, float&, float&) {
    return FALSE;
}

int ObjLightDesc::Update(TimeValue t, const RendContext&, RenderGlobalContext*, BOOL, BOOL) {
    if (inode == nullptr) {
        return 0;
    }
    const ObjectState state = inode->EvalWorldState(t);
    auto* light = dynamic_cast<LightObject*>(static_cast<Object*>(state.obj));
    if (light == nullptr) {
        return 0;
    }
    Interval valid = FOREVER;
    light->EvalLightState(t, valid, &ls);
    lightToWorld = inode->GetObjTMAfterWSM(t);
    worldToLight = Inverse(lightToWorld);
    affectDiffuse = ls.affectDiffuse;
    affectSpecular = ls.affectSpecular;
    ambientOnly = ls.ambientOnly;
    return 1;
}

int ObjLightDesc::UpdateViewDepParams(const Matrix3& worldToCam) {
    // With row vectors the left factor applies first: light to world, then world to camera.
    lightToCam = lightToWorld * worldToCam;
    camToLight = Inverse(lightToCam);
    lightPos = lightToCam.GetTrans();
    return 1;
}
