#include "platform/host/ClassDesc.h"

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* desc) {
    if (desc == nullptr) {
        return;
    }
    try {
        descs.push_back(desc);
    } catch (const std::bad_alloc&) {
        // A descriptor and its descriptions are globals of the plug-in, made as it loads, with
        // nobody to report to: the class goes without the description (its objects get no
        // automatic block), and no exception leaves the plug-in's start-up.
    }
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) const {
    for (ParamBlockDesc2* desc : descs) {
        if (desc->ID() == id) {
            return desc;
        }
    }
    return nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByParamName(const char* name) const {
    for (ParamBlockDesc2* desc : descs) {
        if (desc->GetParamDefByName(name) != nullptr) {
            return desc;
        }
    }
    return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    if (owner == nullptr) {
        return;
    }
    for (ParamBlockDesc2* desc : descs) {
        if ((desc->Flags() & P_AUTO_CONSTRUCT) == 0) {
            continue;
        }
        IParamBlock2* block = CreateParameterBlock2(desc, owner);
        if (block == nullptr) {
            continue;
        }
        if (owner->ReplaceReference(desc->RefNo(), block) != REF_SUCCEED) {
            // The owner has no such slot: the block was never held and is the host's to free.
            block->DeleteThis();
        }
    }
}

void ClassDesc2::BeginEditParams(Interface*, ReferenceMaker* object, ULONG, Animatable*) {
    if (object == nullptr) {
        return;
    }
    for (ParamBlockDesc2* desc : descs) {
        if ((desc->Flags() & P_AUTO_UI) == 0) {
            continue;
        }
        IParamBlock2* block = object->GetParamBlockByID(desc->ID());
        if (block == nullptr) {
            continue;
        }
        for (int i = 0; i < desc->NumRollouts(); ++i) {
            try {
                maps.push_back(std::make_unique<IParamMap2>(block, object, desc->GetRollout(i)));
            } catch (const std::bad_alloc&) {
                // The rollout stays closed.
            }
        }
    }
}

void ClassDesc2::EndEditParams(Interface*, ReferenceMaker* object, ULONG, Animatable*) {
    std::erase_if(maps, [object](const auto& map) { return map->GetObject() == object; });
}

IParamMap2* ClassDesc2::GetParamMap(int i) const {
    return i >= 0 && i < NumParamMaps() ? maps[static_cast<size_t>(i)].get() : nullptr;
}
