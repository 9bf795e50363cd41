#include "preview/SuperPreviewValues.h"

#include "preview/LSuperPreviewPars.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewParPath.h"
#include "preview/SuperPreviewParsTable.h"
#include "system/base/StrHelpers.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueHandler.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"

#include <cstddef>

namespace {

// Every published value to its default, except the OpenGL switches stored below the base path
// (a switch that cannot be read keeps its default).
void PushDefaultsWithStoredOpenGlSwitches() noexcept {
    LSuperPreviewPars pars;
    static_cast<void>(pars.LoadOpenGlDefaults());
    pars.PushToValues(LSuperPreviewPars::AllGroups);
}

} // namespace

void RegisterSuperPreviewValues(LMsgRegistryNode* node) {
    LSuperPreviewParsGlobals& globals = LSuperPreviewParsGlobals::Get();
    if (globals.IsRegistered()) {
        return;
    }
    // Marked first, so that a call from a listener that hears the marking returns at once.
    globals.MarkRegistered();

    // Some paths lie below others (SuperPreview.bg0.load below SuperPreview.bg0, registered
    // before it): the registry makes the nodes a path lacks and attaches each handler to its own
    // node, which keeps its children.
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const XAString<char> path =
            GetSuperPreviewParPath(GetSuperPreviewParRegistrationName(SuperPreviewParsTable[i]));
        // An empty path (memory short) would name `node` itself: the value stays unpublished.
        if (!path.IsEmpty()) {
            globals.GetHandler(i).Register(path.CStr(), node);
        }
    }

    {
        const LValueChangeBatch batch(LValueMsg::kFlagsProgrammatic);
        for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
            LValueModifyMsgToReceiver to(&globals.GetHandler(i));
            static_cast<void>(
                to.SendBool(LValueMsg::kFlagsProgrammatic, true, kValueFieldReferenceMarking));
        }
    }

    if (!globals.GetRegistryBasePath().IsEmpty()) {
        PushDefaultsWithStoredOpenGlSwitches();
    }
}

void SetSuperPreviewRegistryPath(XAString<char> path) {
    LSuperPreviewParsGlobals& globals = LSuperPreviewParsGlobals::Get();
    XAString<char>& base = globals.GetRegistryBasePath();
    if (StrEqualNoCase(path.CStr(), base.CStr())) {
        return;
    }
    base = path;
    if (globals.IsRegistered() && !base.IsEmpty()) {
        PushDefaultsWithStoredOpenGlSwitches();
    }
}
