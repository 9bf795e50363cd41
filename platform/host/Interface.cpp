/*
 * Keeps the host's state for the plug-ins and the host program, and tells registered callbacks
 * when time changes, views redraw or the host wants to exit. Setters store a value that later
 * getters read, and refuse bad input without changing anything. Redraw requests from RedrawViews,
 * ForceCompleteRedraw and SetTime meet in Redraw, which runs the display callbacks per viewport,
 * then the redraw callbacks, then asks the host's windows to paint. The viewport objects belong to
 * the interface and are replaced by ResetScene, so pointers to them don't outlive a reset.
 */
#include "platform/host/Interface.h"

#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/HostInternal.h"
#include "platform/host/HostWindows.h"

#include <algorithm>

namespace {

// One flag outside the interface, so ResetScene leaves it alone. It doesn't nest: a single
// AnimateOff ends any number of AnimateOn calls.
bool animating = false;

struct DisplayEntry {
    BOOL preScene;
    ViewportDisplayCallback* callback;

    // Compares the flags as truth values, since a BOOL may hold any non-zero number: 1 and 2 are
    // the same pass here. A callback registered for both passes makes two distinct entries, each
    // removed with its own flag.
    bool operator==(const DisplayEntry& other) const {
        return (preScene != FALSE) == (other.preScene != FALSE) && callback == other.callback;
    }
};

} // namespace

// Defined here so that the header needs only the name and users of the interface don't depend on
// the list type.
struct Interface::Callbacks {
    host_internal::CallbackList<TimeChangeCallback*> time;
    host_internal::CallbackList<ExitMAXCallback*> exit;
    host_internal::CallbackList<DisplayEntry> display;
    host_internal::CallbackList<RedrawViewsCallback*> redraw;
};

Interface::Interface() : callbacks(std::make_unique<Callbacks>()) {
    ResetScene();
}

// Must stay in this file: destroying the unique_ptr needs the complete Callbacks type, which the
// header only declares.
Interface::~Interface() = default;

// Also run by the constructor, so it sets the starting state too. Members are assigned directly:
// no time-change callback hears the return to time 0, and no redraw is started.
void Interface::ResetScene() {
    rootNode = nullptr;
    currentTime = 0;
    animRange = Interval(0, 100 * GetTicksPerFrame());
    rendTimeType = REND_TIMESINGLE;
    rendStart = 0;
    rendEnd = 0;
    rendNthFrame = 1;
    rendWidth = 640;
    rendHeight = 480;
    ambient = Point3(0.0f, 0.0f, 0.0f);
    sceneRedrawDisabled = 0;
    dialogs.clear();
    sceneFile.clear();
    sceneFolder.clear();
    layout = VP_LAYOUT_4;
    // Index 3 is the perspective view in the types array below; the two must be kept in step.
    activeViewport = 3;
    viewports.clear();
    // Top, front, left and a perspective view, as hosts lay them out.
    const int types[4] = {VIEW_TOP, VIEW_FRONT, VIEW_LEFT, VIEW_PERSP_USER};
    for (int i = 0; i < 4; ++i) {
        viewports.push_back(std::make_unique<ViewExp>(i));
        viewports.back()->SetView(types[i]);
    }
}

void Interface::SetTime(TimeValue t, BOOL redraw) {
    // An unchanged time ends here, even with redraw set, so a callback that sets the same time
    // again doesn't recurse.
    if (t == currentTime) {
        return;
    }
    // Stored before the callbacks run, so that one calling GetTime already reads the new time.
    currentTime = t;
    callbacks->time.ForEach([t](TimeChangeCallback* callback) { callback->TimeChanged(t); });
    if (redraw) {
        RedrawViews(t);
    }
}

void Interface::RegisterTimeChangeCallback(TimeChangeCallback* callback) {
    if (callback) {
        callbacks->time.Add(callback);
    }
}

void Interface::UnRegisterTimeChangeCallback(TimeChangeCallback* callback) {
    callbacks->time.Remove(callback);
}

BOOL Interface::SetAnimRange(Interval range) {
    if (range.Empty()) {
        return FALSE;
    }
    animRange = range;
    return TRUE;
}

BOOL Interface::SetRendSize(int width, int height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        return FALSE;
    }
    rendWidth = width;
    rendHeight = height;
    return TRUE;
}

// The ambient light is one value for all times, so the time is ignored and the interval is left as
// the caller passed it.
Point3 Interface::GetAmbient(TimeValue, Interval&) const {
    return ambient;
}

void Interface::SetAmbient(TimeValue, const Point3& colour) {
    ambient = colour;
}

// Stops at zero, so a surplus enable can't cancel a later disable. Reaching zero starts no redraw
// by itself; the caller asks for one.
void Interface::EnableSceneRedraw() {
    if (sceneRedrawDisabled > 0) {
        --sceneRedrawDisabled;
    }
}

BOOL Interface::RegisterDlgWnd(HWND window) {
    if (window == nullptr || std::find(dialogs.begin(), dialogs.end(), window) != dialogs.end()) {
        return FALSE;
    }
    // Running out of memory is reported as a refusal, so no exception reaches the plug-in.
    try {
        dialogs.push_back(window);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

int Interface::UnRegisterDlgWnd(HWND window) {
    const auto at = std::find(dialogs.begin(), dialogs.end(), window);
    if (window == nullptr || at == dialogs.end()) {
        return FALSE;
    }
    dialogs.erase(at);
    return TRUE;
}

BOOL Interface::IsDlgWndRegistered(HWND window) const {
    return window != nullptr && std::find(dialogs.begin(), dialogs.end(), window) != dialogs.end()
               ? TRUE
               : FALSE;
}

void Interface::RegisterExitMAXCallback(ExitMAXCallback* callback) {
    if (callback) {
        callbacks->exit.Add(callback);
    }
}

void Interface::UnRegisterExitMAXCallback(ExitMAXCallback* callback) {
    callbacks->exit.Remove(callback);
}

BOOL Interface::RunExitCallbacks() {
    BOOL all = TRUE;
    // Goes on after a refusal so that each callback is asked; one FALSE is enough to make the
    // result FALSE.
    callbacks->exit.ForEach([&all](ExitMAXCallback* callback) {
        if (!callback->Exit(nullptr)) {
            all = FALSE;
        }
    });
    return all;
}

int Interface::NumExitCallbacks() const {
    return callbacks->exit.Count();
}

const char* Interface::GetDir(int which) const {
    // The pointer refers to the interface's own string: copy it if it must survive the next
    // SetCurFilePath or ResetScene.
    return which == APP_SCENE_DIR ? sceneFolder.c_str() : "";
}

MSTR Interface::GetCurFileName() const {
    // Accepts both separators, so "scenes\\a.max" and "scenes/a.max" both give "a.max". A path
    // ending in a separator gives an empty name.
    const size_t slash = sceneFile.find_last_of("/\\");
    return slash == std::string::npos ? sceneFile : sceneFile.substr(slash + 1);
}

void Interface::SetCurFilePath(const char* path) {
    sceneFile = path ? path : "";
    const size_t slash = sceneFile.find_last_of("/\\");
    if (slash == std::string::npos) {
        sceneFolder.clear();
    } else {
        // The root folder keeps its separator.
        sceneFolder = sceneFile.substr(0, slash == 0 ? 1 : slash);
    }
    // The file dialogs start in the scene's folder.
    SetFileDialogStartFolder(sceneFolder.c_str());
}

BOOL Interface::SetViewportLayout(int value) {
    if (value != VP_LAYOUT_1 && value != VP_LAYOUT_4) {
        return FALSE;
    }
    layout = value;
    UpdateHostViewports();
    return TRUE;
}

ViewExp* Interface::GetViewExp(int i) const {
    return i >= 0 && i < NumViewports() ? viewports[static_cast<size_t>(i)].get() : nullptr;
}

BOOL Interface::SetActiveViewport(int i) {
    if (i < 0 || i >= NumViewports()) {
        return FALSE;
    }
    // Stored before the windows are updated, because the single layout shows whichever viewport is
    // active.
    activeViewport = i;
    UpdateHostViewports();
    return TRUE;
}

void Interface::RegisterViewportDisplayCallback(BOOL preScene, ViewportDisplayCallback* callback) {
    if (callback) {
        callbacks->display.Add(DisplayEntry{preScene, callback});
    }
}

void Interface::UnRegisterViewportDisplayCallback(BOOL preScene,
                                                  ViewportDisplayCallback* callback) {
    callbacks->display.Remove(DisplayEntry{preScene, callback});
}

void Interface::NotifyViewportDisplayCallbackChanged(BOOL, ViewportDisplayCallback*) {
    ++displayCallbackChanges;
}

void Interface::RegisterRedrawViewsCallback(RedrawViewsCallback* callback) {
    if (callback) {
        callbacks->redraw.Add(callback);
    }
}

void Interface::UnRegisterRedrawViewsCallback(RedrawViewsCallback* callback) {
    callbacks->redraw.Remove(callback);
}

HWND Interface::GetMAXHWnd() const {
    return HostMainWindow();
}

// The kind and the changed object are ignored: each request is a full redraw at t, and the current
// time stays as it is.
void Interface::RedrawViews(TimeValue t, DWORD, ReferenceTarget*) {
    Redraw(t);
}

void Interface::ForceCompleteRedraw(BOOL) {
    Redraw(currentTime);
}

// Runs passes until no request is left over. A request made by a callback during a pass only
// leaves a note, which keeps a callback from re-entering the drawing and clearing a record that is
// half filled.
void Interface::Redraw(TimeValue t) {
    if (sceneRedrawDisabled > 0) {
        return;
    }
    if (redrawing) {
        redrawPending = true;
        // Later requests overwrite earlier ones: if callbacks ask for times 10 and 20 in one pass,
        // a single further pass runs at 20.
        pendingTime = t;
        return;
    }
    redrawing = true;
    for (;;) {
        // Pre-scene callbacks draw under the scene, so they come first in each viewport.
        std::vector<ViewExp*> shown;
        // The low four bits count the viewports shown: 1 selects the active one, 4 takes the whole
        // list.
        if ((layout & 0xF) <= 1) {
            shown.push_back(viewports[static_cast<size_t>(activeViewport)].get());
        } else {
            for (const auto& viewport : viewports) {
                shown.push_back(viewport.get());
            }
        }
        for (ViewExp* viewport : shown) {
            viewport->getGW()->ClearCalls();
            for (const BOOL pass : {TRUE, FALSE}) {
                callbacks->display.ForEach([t, viewport, pass](const DisplayEntry& entry) {
                    if ((entry.preScene != FALSE) == (pass != FALSE)) {
                        entry.callback->Display(t, viewport, 0);
                    }
                });
            }
        }
        callbacks->redraw.ForEach([this](RedrawViewsCallback* callback) { callback->proc(this); });
        ++redraws;
        RepaintHostViewports();
        // Checked again because a callback may have disabled redraws during the pass; the waiting
        // request is then dropped.
        if (!redrawPending || sceneRedrawDisabled > 0) {
            break;
        }
        redrawPending = false;
        t = pendingTime;
    }
    // Clears a request dropped by the break above; left set, it would add a pass at an outdated
    // time to the next redraw.
    redrawPending = false;
    redrawing = false;
}

Interface* GetCOREInterface() {
    // Never destroyed: see the declaration.
    static auto* core = new Interface();
    return core;
}

int MaxMsgBox(HWND owner, const char* text, const char* caption, UINT type, UINT,
              DWORD* extraResult) {
    if (extraResult) {
        *extraResult = 0;
    }
    return MessageBoxA(owner, text ? text : "", caption ? caption : "", type);
}

BOOL Animating() {
    return animating ? TRUE : FALSE;
}

void AnimateOn() {
    animating = true;
}

void AnimateOff() {
    animating = false;
}
