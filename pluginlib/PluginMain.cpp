// The plug-in library libvorpanemax.so: its four exports and its global objects.
//
// The host loads the library with dlopen and calls the exports, which are all the library
// exports (vorpanemax.map):
//
//     ULONG pv()          0x36B02600, the version of the host interface it is built for
//     const char* pd()    string 1, the library's description
//     int pn()            2 classes; the first call starts the controller library's preload
//                         (its task starts the library, and so the discovery, in the background)
//     ClassDesc* pc(i)    the renderer's descriptor for 0, the modifier's for 1, else null
//
// The globals below are constructed in the order they stand here as the library loads, and
// destroyed in the reverse order as it unloads; the order is part of the design (the parameter
// manager before the value handlers it reads, the shell's objects before the classes that reach
// them, the application object's start last). The globals of other layers are not here: the
// system lock is constant-initialised (LMutex.cpp), the Send Task and the conversion worker, the
// default per-face stores, the timer service and the network tables are made on first use.

#include "controller/LControllerPreload.h"
#include "conversion/LCvtPars.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/engine/LConvertKicker.h"
#include "platform/host/ClassDesc.h"
#include "platform/win/Win32Types.h"
#include "plugin/InteractiveDisplay.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/PluginActions.h"
#include "plugin/PluginShell.h"
#include "plugin/QXRenderModifierClassDesc.h"
#include "plugin/QXRendererClassDesc.h"
#include "plugin/ResourceString.h"
#include "plugin/SuperPreviewHooks.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreviewUi.h"

namespace {

/// The version of the host interface the plug-in is built for.
constexpr ULONG kHostVersion = 0x36B02600;
/// The number of classes, and the string of the library's description.
constexpr int kClassCount = 2;
constexpr int kDescriptionString = 1;

// The application object of the library's module: its start and end run the module entry.
class CMFCDllApp {
public:
    /// PluginDllMain with the module's instance and reason 1; the modifier's descriptor learns
    /// the module too.
    void InitInstance();
    /// PluginDllMain with the same instance and reason 0.
    void ExitInstance();
};

// Runs the application object's start after every global above it was built, and its end
// before any of them goes.
class CMFCDllAppRun {
public:
    explicit CMFCDllAppRun(CMFCDllApp& app) : m_app(app) { m_app.InitInstance(); }
    ~CMFCDllAppRun() { m_app.ExitInstance(); }
    CMFCDllAppRun(const CMFCDllAppRun&) = delete;
    CMFCDllAppRun& operator=(const CMFCDllAppRun&) = delete;

private:
    CMFCDllApp& m_app;
};

// --- The globals, in their order ---

// The conversion side: the kicker (which owns the interactive job) and the parameter manager.
LConvertKicker ConvertKicker;
LCvtParManager CvtParManager;

// The shell: the exit hook and the shell's state; then the parameter window's callback object,
// the parameter window's holder and the action callback.
LPluginShell PluginShell;
LPluginCommands PluginCommands;

// The application object.
CMFCDllApp TheApp;

// The modifier's class descriptor, dialog procedure, parameter-block accessor and description.
ModifierClassGlobals ModifierClass;

// The interactive viewport rendering: its renderer, the host's display and redraw callbacks,
// and the display's state, which the parameter manager asks for redraws (SetDisplay).
LVorpaneRenderer InteractiveRenderer;
MyViewportDisplayCallback DisplayCallback;
MyRedrawViewsCallback RedrawCallback;
LInteractiveDisplay InteractiveDisplay(CvtParManager, InteractiveRenderer, DisplayCallback,
                                       RedrawCallback);

// The renderer's class descriptor.
QXRendererClassDesc RendererClassDesc;

// The window library the shell makes its windows with (today the Super Preview window): before
// the hooks, so that the window they hold goes before the library.
LSuperPreviewUiInstaller SuperPreviewUi;

// The control colour provider, the Super Preview's callback object, the Super Preview window's
// holder and the time-change callback.
LSuperPreviewHooks SuperPreviewHooks;

// The preview parameters: reference record, registry path and the 132 value handlers.
LSuperPreviewParsGlobals SuperPreviewParsGlobals;

// The conversion parameters: the reference record, the dependency rules and the 356 value
// handlers.
LCvtPars CvtParsReference;
LCvtParsDependencyChecker CvtParsDependencyChecker;
LCvtParHandlers CvtParHandlers(CvtParsReference, &CvtParsDependencyChecker);

// Last: the application object's start.
CMFCDllAppRun TheAppRun(TheApp);

// --- ---

// An address inside the library: its module handle (the window layer finds the library's file
// from it).
const char kModuleAnchor = 0;

HINSTANCE ModuleInstance() {
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&kModuleAnchor));
}

void CMFCDllApp::InitInstance() {
    static_cast<void>(PluginDllMain(ModuleInstance(), kDllProcessAttach));
    ModifierClass.classDesc.SetModuleInstance(ModuleInstance());
}

void CMFCDllApp::ExitInstance() {
    static_cast<void>(PluginDllMain(ModuleInstance(), kDllProcessDetach));
}

} // namespace

extern "C" {

ULONG pv() {
    return kHostVersion;
}

const char* pd() {
    return GetResourceString(kDescriptionString);
}

int pn() {
    PluginShell.StartControllerPreload(GetControllerLibraryPreload());
    return kClassCount;
}

ClassDesc* pc(int i) {
    switch (i) {
    case 0:
        return &RendererClassDesc;
    case 1:
        return &ModifierClass.classDesc;
    default:
        return nullptr;
    }
}

} // extern "C"
