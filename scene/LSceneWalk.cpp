/*
 * Settles what a scene walk does with one node: evaluates it, sorts it by its object's super
 * class, then applies the filters. For a non-null node `state` is filled whatever the verdict.
 */
#include "scene/LSceneWalk.h"

#include "platform/host/Node.h"

LSceneNodeKind EvaluateSceneNode(INode* node, const LSceneWalk& walk, ObjectState& state) {
    if (node == nullptr) {
        return LSceneNodeKind::Skipped;
    }
    state = node->EvalWorldState(walk.t, TRUE);
    Object* object = state.obj;
    if (object == nullptr) {
        return LSceneNodeKind::Skipped;
    }
    const SClass_ID kind = object->SuperClassID();
    // Decided ahead of the filters, so a hidden or unselected light is still reported.
    if (kind == LIGHT_CLASS_ID) {
        return LSceneNodeKind::Light;
    }
    if (kind != GEOMOBJECT_CLASS_ID && kind != SHAPE_CLASS_ID) {
        return LSceneNodeKind::Skipped;
    }
    if (!walk.renderHidden && node->IsNodeHidden()) {
        return LSceneNodeKind::Skipped;
    }
    if (!node->Renderable() || !object->IsRenderable()) {
        return LSceneNodeKind::Skipped;
    }
    if (walk.selectedOnly && !node->Selected()) {
        return LSceneNodeKind::Skipped;
    }
    return LSceneNodeKind::Taken;
}
