/*
 * Implements the object side of the pipeline: the state that keeps an object held, the default
 * behaviour of extensions, and the object's channel validity and extension list. The extension
 * list stays sorted by priority at all times, because AddXTCObject is the one place that inserts.
 * Cloning goes through that same insertion, and the destructor releases whatever the list still
 * owns.
 */
#include "platform/host/Object.h"

ObjectState::Held::Held(Object* object) : object(object), hold(object) {}

ObjectState::Held& ObjectState::Held::operator=(Object* replacement) {
    // The new object is held before the old one is let go.
    TargetHold next(replacement);
    object = replacement;
    hold = std::move(next);
    return *this;
}

int XTCObject::Display(TimeValue, INode*, ViewExp*, int, Object*) {
    return 0;
}

void XTCObject::PreChanChangedNotify(TimeValue, ModContext&, ObjectState*, INode*, Modifier*,
                                     bool) {}

void XTCObject::PostChanChangedNotify(TimeValue, ModContext&, ObjectState*, INode*, Modifier*,
                                      bool) {}

void XTCObject::MaybeEnlargeViewportRect(GraphicsWindow*, Rect&) {}

bool XTCObject::RemoveXTCObjectOnMergeBranches(Object*, Object*) {
    return true;
}

bool XTCObject::MergeXTCObject(Object*, Object*, int, int) {
    return false;
}

bool XTCObject::RemoveXTCObjectOnBranchDeleted(Object*, int, bool) {
    return true;
}

Object::~Object() {
    // DeleteThis is virtual, so each extension decides how it is freed.
    for (Extension& entry : extensions) {
        entry.extension->DeleteThis();
    }
}

Interval Object::ChannelValidity(TimeValue, int channel) {
    return channel >= 0 && channel < NUM_OBJ_CHANS ? validity[channel] : NEVER;
}

void Object::UpdateValidity(int channel, Interval valid) {
    if (channel >= 0 && channel < NUM_OBJ_CHANS) {
        // Intersecting can only shrink the interval; a channel number out of range is ignored.
        validity[channel] &= valid;
    }
}

XTCObject* Object::GetXTCObject(int i) const {
    return i >= 0 && i < NumXTCObjects() ? extensions[static_cast<size_t>(i)].extension : nullptr;
}

BOOL Object::AddXTCObject(XTCObject* extension, int priority, int branchId) {
    if (extension == nullptr) {
        return FALSE;
    }
    auto at = extensions.begin();
    // Passing equal priorities puts a newcomer behind them: adding 3 to 5, 3, 3, 1 inserts it just
    // before the 1.
    while (at != extensions.end() && at->priority >= priority) {
        ++at;
    }
    try {
        extensions.insert(at, Extension{extension, priority, branchId});
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

void Object::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    ReferenceTarget::BaseClone(from, to, remap);
    auto* source = dynamic_cast<Object*>(from);
    auto* clone = dynamic_cast<Object*>(to);
    if (source == nullptr || clone == nullptr) {
        return;
    }
    for (int channel = 0; channel < NUM_OBJ_CHANS; ++channel) {
        clone->validity[channel] = source->validity[channel];
    }
    // The source list is already sorted and ties go to the back, so adding in this order
    // reproduces it. An extension whose Clone gives null is left out.
    for (const Extension& entry : source->extensions) {
        XTCObject* copy = entry.extension->Clone();
        if (copy != nullptr && !clone->AddXTCObject(copy, entry.priority, entry.branchId)) {
            // A failed add leaves the copy with the caller, so it has to be freed here.
            copy->DeleteThis();
        }
    }
}

Mesh* GeomObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = FALSE;
    return nullptr;
}
