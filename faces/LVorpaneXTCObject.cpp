/*
 * Makes, copies and finds the object extension that carries a store of face parameters. Creation
 * and cloning build the store first and hand it to the constructor, and merging clones the
 * extension and offers the copy to the target object. The free functions walk an object's
 * extensions to reach that store.
 */
#include "faces/LVorpaneXTCObject.h"

#include <new>

LVorpaneXTCObject* LVorpaneXTCObject::Create() {
    XRef<LFaceParamStore> store = LFaceParamStore::New();
    return store ? new (std::nothrow) LVorpaneXTCObject(std::move(store)) : nullptr;
}

XTCObject* LVorpaneXTCObject::Clone() {
    XRef<LFaceParamStore> copy = LFaceParamStore::New();
    // A failed copy yields no clone at all, so callers never get an extension with parameters
    // missing.
    if (!copy || !copy->CopyFrom(*store)) {
        return nullptr;
    }
    return new (std::nothrow) LVorpaneXTCObject(std::move(copy));
}

int LVorpaneXTCObject::Display(TimeValue, INode*, ViewExp*, int, Object*) {
    return 0;
}

void LVorpaneXTCObject::PreChanChangedNotify(TimeValue, ModContext&, ObjectState*, INode*,
                                             Modifier*, bool) {}

void LVorpaneXTCObject::PostChanChangedNotify(TimeValue, ModContext&, ObjectState*, INode*,
                                              Modifier*, bool) {}

void LVorpaneXTCObject::DeleteThis() {
    // Works only for heap instances, as Create and Clone make them; the pointer is dead
    // afterwards.
    delete this;
}

void LVorpaneXTCObject::MaybeEnlargeViewportRect(GraphicsWindow*, Rect&) {}

bool LVorpaneXTCObject::RemoveXTCObjectOnMergeBranches(Object*, Object*) {
    return true;
}

bool LVorpaneXTCObject::MergeXTCObject(Object*, Object* to, int priority, int branchId) {
    if (to == nullptr) {
        return false;
    }
    XTCObject* copy = Clone();
    if (copy == nullptr) {
        return false;
    }
    if (!to->AddXTCObject(copy, priority, branchId)) {
        // The target did not take the copy, so it is still owned here and would leak.
        copy->DeleteThis();
        return false;
    }
    return true;
}

bool LVorpaneXTCObject::RemoveXTCObjectOnBranchDeleted(Object*, int, bool) {
    return true;
}

bool LVorpaneXTCObject::StoreParams(const LFaceLaserParams& params) {
    LFaceParamLayer* layer = store->GetLayer(params.layer);
    return layer != nullptr && layer->StoreForAll(params);
}

LVorpaneXTCObject* FindVorpaneXTCObject(Object* object) {
    if (object == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < object->NumXTCObjects(); ++i) {
        XTCObject* extension = object->GetXTCObject(i);
        if (extension != nullptr && extension->ExtensionID() == LVorpaneXTCObject::kExtensionID) {
            // An extension of another class with the same id is passed over and the search goes
            // on.
            if (auto* ours = dynamic_cast<LVorpaneXTCObject*>(extension)) {
                return ours;
            }
        }
    }
    return nullptr;
}

XRef<LFaceParamStore> GetObjectFaceParamStore(Object* object) {
    const LVorpaneXTCObject* extension = FindVorpaneXTCObject(object);
    // Returned by value, so the caller's reference keeps the store alive even after the extension
    // is deleted.
    return extension != nullptr ? extension->GetStore() : XRef<LFaceParamStore>();
}
