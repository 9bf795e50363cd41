#pragma once

// The modifier's class as the host sees it: its descriptor (class 1 of the module), the user
// dialog procedure of its Color rollout, and the module-wide objects the modifier's class needs,
// made together in the order the plug-in builds them.

#include "platform/host/ClassDesc.h"
#include "plugin/LKTModifierPBAccessor.h"

class QXRenderModifierClassDesc final : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    /// A new LKTModifier (as an Animatable), or null when memory runs out.
    void* Create(BOOL loading = FALSE) override;
    /// String 1041, "vorPane Parameters".
    const char* ClassName() override;
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    Class_ID ClassID() override;
    /// String 1043, "vorPane".
    const char* Category() override;
    /// "vorPaneMax", the name scene descriptions and scripts use.
    const char* InternalName() override { return "vorPaneMax"; }
    /// The module instance the plug-in's start-up gave (SetModuleInstance); null before.
    HINSTANCE HInstance() override { return moduleInstance; }

    void SetModuleInstance(HINSTANCE instance) noexcept { moduleInstance = instance; }

private:
    HINSTANCE moduleInstance = nullptr;
};

/// The user dialog procedure of the Color rollout; it handles no message.
class LKTModifierDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;
};

/// The modifier class's module-wide objects, in the order the plug-in builds them: the class
/// descriptor, the dialog procedure, the accessor, then the parameter-block description
/// ("vorPane max Parameters", block 0 held as reference 0, automatic construction and rollouts,
/// six rollouts and the 50 parameters of ModifierParamsTable.def), which registers itself with
/// the descriptor. The plug-in keeps one; it must outlive every modifier made through it.
class ModifierClassGlobals {
public:
    ModifierClassGlobals();
    ModifierClassGlobals(const ModifierClassGlobals&) = delete;
    ModifierClassGlobals& operator=(const ModifierClassGlobals&) = delete;

    QXRenderModifierClassDesc classDesc;
    LKTModifierDlgProc dlgProc;
    LKTModifierPBAccessor accessor;
    ParamBlockDesc2 paramBlockDesc;
};
