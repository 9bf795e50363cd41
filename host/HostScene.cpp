/*
 * Owns the node tree and answers questions about it: nodes by name, the first camera, the counts.
 * Searches and counts over the tree go through Walk. The names table is a shortcut that can go
 * stale, so FindNode checks each entry against the node's present name and walks the tree when
 * several match.
 */
#include "host/HostScene.h"

#include "host/HostModifiers.h"
#include "platform/host/TriObject.h"

#include <new>
#include <vector>

namespace host {
namespace {

/// Calls `visit` for every node below `root`, depth first in child order, until it returns
/// true; returns that node or null. No recursion: trees from files may be deep.
template <class Visit>
INode* Walk(INode* root, Visit visit) {
    std::vector<INode*> pending;
    // Pushed last child first, so the first is popped first: for children A and B, A's whole
    // subtree is visited before B. The root itself is not visited.
    for (int i = root->NumberOfChildren(); i-- > 0;) {
        pending.push_back(root->GetChildNode(i));
    }
    while (!pending.empty()) {
        INode* node = pending.back();
        pending.pop_back();
        if (visit(node)) {
            return node;
        }
        for (int i = node->NumberOfChildren(); i-- > 0;) {
            pending.push_back(node->GetChildNode(i));
        }
    }
    return nullptr;
}

} // namespace

HostScene::HostScene() : root(new INode()) {
    root->SetName("Scene Root");
}

HostScene::~HostScene() {
    // The nodes let go of what they hold first; then what only the scene held goes.
    delete root;
    held.clear();
}

INode* HostScene::FindNode(const std::string& name) const {
    const auto found = names.find(name);
    if (found == names.end()) {
        return nullptr;
    }
    INode* only = nullptr;
    int count = 0;
    for (INode* node : found->second) {
        if (name == node->GetName()) {
            only = node;
            ++count;
        }
    }
    if (count <= 1) {
        return only;
    }
    // The table keeps the order of noting, which may differ from the tree's, so the first of
    // several is found by a walk.
    return Walk(root, [&name](INode* node) { return name == node->GetName(); });
}

bool HostScene::NoteName(INode* node) {
    try {
        // If push_back fails, the name may stay with an empty list, for which FindNode returns
        // null.
        names[node->GetName()].push_back(node);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool HostScene::NoteNames() {
    // Cleared first: a node listed twice would count as two in FindNode and cost a walk.
    names.clear();
    bool noted = true;
    Walk(root, [this, &noted](INode* node) {
        noted = NoteName(node);
        return !noted;
    });
    return noted;
}

bool HostScene::NoteCameraAspects(const std::vector<std::pair<INode*, float>>& aspects) {
    try {
        for (const auto& [node, aspect] : aspects) {
            // A node noted again takes the newer value; aspects noted before a failure stay.
            cameraAspects[node] = aspect;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

float HostScene::CameraAspect(const INode* node) const {
    const auto found = cameraAspects.find(node);
    return found != cameraAspects.end() ? found->second : 0.0f;
}

INode* HostScene::FirstCamera() const {
    return Walk(root, [](INode* node) {
        Object* object = node->GetObjectRef();
        return object != nullptr && object->SuperClassID() == CAMERA_CLASS_ID;
    });
}

bool HostScene::Hold(ReferenceTarget* target) {
    try {
        held.emplace_back(target);
    } catch (const std::bad_alloc&) {
        // The target is gone after this, so a caller must not use it once Hold has returned false.
        target->DeleteThis();
        return false;
    }
    return true;
}

SceneCounts CountScene(const HostScene& scene, TimeValue t) {
    SceneCounts counts;
    Walk(scene.Root(), [&counts, t](INode* node) {
        ++counts.nodes;
        for (int i = 0; i < node->NumModifiers(); ++i) {
            // The conditional picks which of the two counters the increment applies to.
            ++(IsHostStep(node->GetModifier(i)) ? counts.steps : counts.modifiers);
        }
        Object* base = node->GetObjectRef();
        const SClass_ID kind = base ? base->SuperClassID() : 0;
        // The node's kind comes from its own object, the face count from the evaluated one: a mesh
        // node whose pipeline ends in another kind still counts in meshes but adds no faces.
        if (base != nullptr && base->IsSubClassOf(triObjectClassID)) {
            ++counts.meshes;
            const ObjectState os = node->EvalWorldState(t);
            Object* result = os.obj;
            if (result != nullptr && result->IsSubClassOf(triObjectClassID)) {
                counts.faces += static_cast<TriObject*>(result)->GetMesh().getNumFaces();
            }
        } else if (kind == SHAPE_CLASS_ID) {
            ++counts.shapes;
        } else if (kind == CAMERA_CLASS_ID) {
            ++counts.cameras;
        } else if (kind == LIGHT_CLASS_ID) {
            ++counts.lights;
        } else {
            ++counts.others;
        }
        return false;
    });
    return counts;
}

} // namespace host
