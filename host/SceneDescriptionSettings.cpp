// The scene description's settings: the renderer's fields, the plug-in's modifiers with their
// parameters, and the environment the renderer reads.

#include "host/RendererSettings.h"
#include "host/SceneDescriptionInternal.h"
#include "platform/host/ClassDesc.h"
#include "platform/host/Modifier.h"
#include "platform/host/ParamBlock.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace host::description {

void Builder::Env(Args& args) {
    const std::string name = args.Name("a variable's name");
    const std::string value = args.Name("its value");
    args.End();
    if (name.empty() || name.find('=') != std::string::npos) {
        throw Failure{"'" + name + "' cannot name an environment variable"};
    }
    // The renderer's variables name files and folders.
    CheckFileNameWord(value, "the value");
    scene.environment.emplace_back(name, value);
}

// `renderer FIELD=VALUE ...`; a quoted value follows its `FIELD=` as a word of its own.
void Builder::RendererSettings(Args& args) {
    if (!args.More()) {
        throw Failure{"expected FIELD=VALUE"};
    }
    while (args.More()) {
        const std::string word = args.Word("FIELD=VALUE");
        const size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw Failure{"expected FIELD=VALUE, not '" + word + "'"};
        }
        std::string value = word.substr(equals + 1);
        if (value.empty() && args.NextIsQuoted()) {
            value = args.Name("a value");
        }
        if (word.substr(0, equals).ends_with("File")) {
            CheckFileNameWord(value, "the file name");
        }
        std::string error;
        if (!SetRendererSetting(word.substr(0, equals), value, scene.rendererChunks, error,
                                scene.environment)) {
            throw Failure{error};
        }
    }
}

void Builder::Modifier(Args& args) {
    const std::string nodeName = args.Name("a node's name");
    INode* node = FindNode(nodeName);
    const std::string className = args.Name("a plug-in class");
    ClassDesc* desc = options.classes ? options.classes(className) : nullptr;
    if (desc == nullptr) {
        throw Failure{"the plug-in has no class named '" + className + "'"};
    }
    if (desc->SuperClassID() != OSM_CLASS_ID) {
        throw Failure{"class '" + className + "' is not a modifier"};
    }
    auto* made = static_cast<Animatable*>(desc->Create(FALSE));
    ::Modifier* modifier = made ? dynamic_cast<::Modifier*>(made) : nullptr;
    if (modifier == nullptr) {
        if (made) {
            made->DeleteThis();
        }
        throw Failure{"class '" + className + "' made no modifier"};
    }
    Keep(modifier);
    SetParameters(modifier, args, 0);
    if (!node->AddModifier(modifier)) {
        throw std::bad_alloc();
    }
    pluginModifiers[node].push_back(modifier);
}

// Sets the parameters NAME VALUE... of a plug-in modifier at t.
void Builder::SetParameters(::Modifier* modifier, Args& args, TimeValue t) {
    while (args.More()) {
        const std::string name = args.Name("a parameter's name");
        IParamBlock2* block = nullptr;
        const ParamDef* def = nullptr;
        for (int i = 0; i < modifier->NumParamBlocks() && def == nullptr; ++i) {
            block = modifier->GetParamBlock(i);
            def = block ? block->GetDesc()->GetParamDefByName(name.c_str()) : nullptr;
        }
        if (def == nullptr) {
            throw Failure{"the modifier has no parameter '" + name + "'"};
        }
        BOOL set = FALSE;
        switch (def->type) {
        case TYPE_BOOL:
            set = block->SetValue(def->id, t, args.OnOff(def->internalName) ? 1 : 0);
            break;
        case TYPE_INT:
            set = block->SetValue(def->id, t, ChoiceOrInteger(*def, args));
            break;
        case TYPE_FLOAT: {
            const float value = args.Float(def->internalName);
            if (def->hasRange && (value < def->range.low || value > def->range.high)) {
                throw Failure{std::string(def->internalName) + " " + ExactText(value) +
                              " is outside its range " + ExactText(def->range.low) + " to " +
                              ExactText(def->range.high)};
            }
            set = block->SetValue(def->id, t, value);
            break;
        }
        case TYPE_POINT3:
            set = block->SetValue(def->id, t, args.Point(def->internalName));
            break;
        case TYPE_RGBA: {
            const Point3 colour = args.Point(def->internalName);
            for (int i = 0; i < 3; ++i) {
                if (!(colour[i] >= 0.0f && colour[i] <= 1.0f)) {
                    throw Failure{std::string(def->internalName) + " " + ExactText(colour.x) + " " +
                                  ExactText(colour.y) + " " + ExactText(colour.z) +
                                  " is outside its range: red, green and blue from 0 to 1"};
                }
            }
            set = block->SetValue(def->id, t, colour);
            break;
        }
        }
        if (!set) {
            throw Failure{"parameter '" + name + "' could not be set"};
        }
    }
}

// A value of the integer parameter `def` in the range its controls keep: its spinner's, from
// the least to the greatest value of its radio buttons (the colour source's 4, the
// controller palette, is set by the palette entry and by scenes, not by a button), or an
// entry of its combo box. A value outside is refused, not clamped where nobody sees it.
int Builder::ChoiceOrInteger(const ParamDef& def, Args& args) {
    const ParamUI& ui = def.ui;
    long low = INT32_MIN;
    long high = INT32_MAX;
    if (def.hasRange) {
        low = static_cast<long>(def.range.low);
        high = static_cast<long>(def.range.high);
    } else if (ui.control == CONTROL_RADIO && !ui.values.empty()) {
        low = *std::min_element(ui.values.begin(), ui.values.end());
        high = *std::max_element(ui.values.begin(), ui.values.end());
    } else if (ui.control == CONTROL_COMBOBOX && !ui.values.empty()) {
        // One entry per string, 0 for the first.
        low = 0;
        high = static_cast<long>(ui.values.size()) - 1;
    }
    return static_cast<int>(args.Integer(def.internalName, low, high));
}

} // namespace host::description
