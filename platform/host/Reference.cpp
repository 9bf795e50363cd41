#include "platform/host/Reference.h"

#include "platform/host/Chunks.h"

#include <cassert>

BaseInterface* BaseInterfaceServer::GetInterface(Interface_ID) {
    return nullptr;
}

ReferenceTarget* ReferenceMaker::GetReference(int) {
    return nullptr;
}

void ReferenceMaker::SetReference(int, ReferenceTarget*) {}

RefResult ReferenceMaker::ReplaceReference(int which, ReferenceTarget* target) {
    if (which < 0 || which >= NumRefs()) {
        return REF_FAIL;
    }
    ReferenceTarget* old = GetReference(which);
    if (old == target) {
        return REF_SUCCEED;
    }
    // The new target is held before the old one is let go: replacing a target by one of its
    // own references never deletes the new one.
    if (target) {
        target->Hold();
    }
    SetReference(which, target);
    if (GetReference(which) != target) {
        // Refused: the target is as it was, even one that nobody holds.
        if (target) {
            target->Unhold();
        }
        return REF_FAIL;
    }
    if (target) {
        target->RefAdded(this);
    }
    if (old) {
        old->Release();
    }
    return REF_SUCCEED;
}

void ReferenceMaker::DeleteAllRefs() {
    for (int i = NumRefs() - 1; i >= 0; --i) {
        ReplaceReference(i, nullptr);
    }
}

RefResult ReferenceMaker::NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage) {
    return REF_SUCCEED;
}

IOResult ReferenceMaker::Save(ISave*) {
    return IO_OK;
}

IOResult ReferenceMaker::Load(ILoad*) {
    return IO_OK;
}

int ReferenceMaker::RenderBegin(TimeValue, ULONG) {
    ++renderBegins;
    return 0;
}

int ReferenceMaker::RenderEnd(TimeValue) {
    ++renderEnds;
    return 0;
}

ReferenceTarget::~ReferenceTarget() {
    assert(holders == 0 && "a target was deleted while a maker or object state still held it");
}

ReferenceTarget* ReferenceTarget::Clone(RemapDir&) {
    return nullptr;
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    remap.AddEntry(from, to);
}

void ReferenceTarget::Release() {
    assert(holders > 0);
    if (--holders == 0) {
        DeleteThis();
    }
}

ReferenceTarget* RemapDir::FindMapping(ReferenceTarget* from) const {
    for (const auto& [original, clone] : entries) {
        if (original == from) {
            return clone;
        }
    }
    return nullptr;
}

void RemapDir::AddEntry(ReferenceTarget* from, ReferenceTarget* to) {
    if (from && to && FindMapping(from) == nullptr) {
        try {
            entries.emplace_back(from, to);
        } catch (const std::bad_alloc&) {
            // Without the entry a later reference to `from` is cloned anew: the clone then holds
            // two copies where the original shared one.
        }
    }
}

ReferenceTarget* RemapDir::CloneRef(ReferenceTarget* original) {
    if (original == nullptr) {
        return nullptr;
    }
    if (ReferenceTarget* clone = FindMapping(original)) {
        return clone;
    }
    ReferenceTarget* clone = original->Clone(*this);
    AddEntry(original, clone);
    return clone;
}
