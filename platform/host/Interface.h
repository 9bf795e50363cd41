#pragma once

// The host's core interface (GetCOREInterface): the scene, time and its callbacks, the render
// settings, the viewports with their redraws and callbacks, dialogs registered with the host,
// exit callbacks, the scene's file and folder, the action and menu managers, the log; with the
// host's message boxes, user-interface colours and animate mode.
//
// One interface per process, shared by the host program and every plug-in (this is a shared
// library). Its "host" calls are the host program's: they set what the plug-in's calls read.
//
// Redraws (RedrawViews, ForceCompleteRedraw): nothing happens while the scene redraw is
// disabled. Otherwise the host redraws every viewport the layout shows, in layout order: it
// clears the viewport's graphics-window record and calls every registered display callback for
// it; then it calls every redraw-views callback once. A redraw asked for while one runs (from a
// callback) is not nested: it follows once the running one ends, however often it was asked.

#include "platform/host/Action.h"
#include "platform/host/Log.h"
#include "platform/host/Menu.h"
#include "platform/host/Point.h"
#include "platform/host/Viewport.h"

#include <memory>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

class INode;
class ReferenceTarget;

/// Told when the host's current time changes.
class TimeChangeCallback {
public:
    virtual ~TimeChangeCallback() = default;
    virtual void TimeChanged(TimeValue t) = 0;
};

/// Asked when the host is about to exit; FALSE keeps the host running.
class ExitMAXCallback {
public:
    virtual ~ExitMAXCallback() = default;
    virtual BOOL Exit(HWND window) = 0;
};

// Render time types (Interface::GetRendTimeType).
inline constexpr int REND_TIMESINGLE = 0;  ///< the current frame
inline constexpr int REND_TIMESEGMENT = 1; ///< every frame of the animation range
inline constexpr int REND_TIMERANGE = 2;   ///< the frames from GetRendStart to GetRendEnd

// Redraw kinds (Interface::RedrawViews).
inline constexpr DWORD REDRAW_BEGIN = 1;
inline constexpr DWORD REDRAW_INTERACTIVE = 2;
inline constexpr DWORD REDRAW_END = 3;
inline constexpr DWORD REDRAW_NORMAL = 4;

// Viewport layouts: the low four bits count the viewports shown.
inline constexpr int VP_LAYOUT_1 = 0x0001; ///< the active viewport alone
inline constexpr int VP_LAYOUT_4 = 0x0004; ///< four viewports

// Folders of GetDir.
inline constexpr int APP_SCENE_DIR = 1;

class Interface {
public:
    Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;
    ~Interface();

    // The scene.
    /// The root of the scene's node tree, or null while the host has no scene.
    INode* GetRootNode() const { return rootNode; }
    /// Host: the scene's root (the host program owns it); null for none.
    void SetRootNode(INode* root) { rootNode = root; }

    // Time.
    TimeValue GetTime() const { return currentTime; }
    /// Makes t the current time; when it changes, every time-change callback hears it, and with
    /// `redraw` the viewports are redrawn.
    void SetTime(TimeValue t, BOOL redraw = TRUE);
    void RegisterTimeChangeCallback(TimeChangeCallback* callback);
    void UnRegisterTimeChangeCallback(TimeChangeCallback* callback);
    Interval GetAnimRange() const { return animRange; }
    /// Host: an empty range is refused (FALSE).
    BOOL SetAnimRange(Interval range);

    // Render settings.
    int GetRendTimeType() const { return rendTimeType; }
    void SetRendTimeType(int type) { rendTimeType = type; }
    TimeValue GetRendStart() const { return rendStart; }
    TimeValue GetRendEnd() const { return rendEnd; }
    void SetRendStart(TimeValue t) { rendStart = t; }
    void SetRendEnd(TimeValue t) { rendEnd = t; }
    /// Every n-th frame is rendered (at least 1).
    int GetRendNThFrame() const { return rendNthFrame; }
    void SetRendNThFrame(int n) { rendNthFrame = n < 1 ? 1 : n; }
    int GetRendWidth() const { return rendWidth; }
    int GetRendHeight() const { return rendHeight; }
    /// Host: the output size; FALSE (nothing changed) outside 1 to 16384.
    BOOL SetRendSize(int width, int height);

    /// The scene's ambient light; `valid` is narrowed to the time it holds (always).
    Point3 GetAmbient(TimeValue t, Interval& valid) const;
    void SetAmbient(TimeValue t, const Point3& colour);

    /// The host's main window (HostWindows.h); null until the host program made it.
    HWND GetMAXHWnd() const;

    /// Scene redraws nest: the viewports are redrawn only while every disable was matched.
    void DisableSceneRedraw() { ++sceneRedrawDisabled; }
    void EnableSceneRedraw();
    int IsSceneRedrawDisabled() const { return sceneRedrawDisabled > 0 ? TRUE : FALSE; }

    /// Modeless dialogs that want the host's keyboard messages. Registering a window twice, or a
    /// null one, is refused (FALSE).
    BOOL RegisterDlgWnd(HWND window);
    /// FALSE (0) when the window is not registered.
    int UnRegisterDlgWnd(HWND window);
    int NumRegisteredDlgWnds() const { return static_cast<int>(dialogs.size()); }
    /// Host: whether `window` is registered (FALSE for null).
    BOOL IsDlgWndRegistered(HWND window) const;

    void RegisterExitMAXCallback(ExitMAXCallback* callback);
    void UnRegisterExitMAXCallback(ExitMAXCallback* callback);
    /// Host: asks every exit callback (each once, also when one refuses); FALSE when one did.
    BOOL RunExitCallbacks();
    int NumExitCallbacks() const;

    /// A folder of the host: APP_SCENE_DIR is the folder of the current scene file; empty for
    /// another folder or an unsaved scene.
    const char* GetDir(int which) const;
    /// The current scene's file name without folder, and its full path; empty when unsaved.
    MSTR GetCurFileName() const;
    MSTR GetCurFilePath() const { return sceneFile; }
    /// Host: the current scene's file (null or empty: an unsaved scene). The file dialogs that
    /// name no folder start in its folder (SetFileDialogStartFolder).
    void SetCurFilePath(const char* path);

    // Viewports.
    int GetViewportLayout() const { return layout; }
    /// Host: VP_LAYOUT_1 or VP_LAYOUT_4; FALSE for another layout.
    BOOL SetViewportLayout(int value);
    /// The viewports the host keeps (four; the single layout shows the active one).
    int NumViewports() const { return static_cast<int>(viewports.size()); }
    ViewExp* GetViewExp(int i) const;
    ViewExp& GetActiveViewExp() const { return *viewports[static_cast<size_t>(activeViewport)]; }
    int GetActiveViewportIndex() const { return activeViewport; }
    /// Host: FALSE for an index outside the viewports.
    BOOL SetActiveViewport(int i);
    void RegisterViewportDisplayCallback(BOOL preScene, ViewportDisplayCallback* callback);
    void UnRegisterViewportDisplayCallback(BOOL preScene, ViewportDisplayCallback* callback);
    /// Tells the host that the callback's drawing changed; the host counts it.
    void NotifyViewportDisplayCallbackChanged(BOOL preScene, ViewportDisplayCallback* callback);
    int DisplayCallbackChanges() const { return displayCallbackChanges; }
    void RegisterRedrawViewsCallback(RedrawViewsCallback* callback);
    void UnRegisterRedrawViewsCallback(RedrawViewsCallback* callback);
    /// Redraws the viewports (see above) at time t.
    void RedrawViews(TimeValue t, DWORD kind = REDRAW_NORMAL, ReferenceTarget* changed = nullptr);
    /// Redraws every viewport at the current time (see above).
    void ForceCompleteRedraw(BOOL doDisabled = TRUE);
    /// Host: the redraws done so far.
    int RedrawCount() const { return redraws; }

    IActionManager* GetActionManager() { return &actions; }
    IMenuManager* GetMenuManager() { return &menus; }

    /// The host's log (Log.h), where plug-ins leave entries for the user. It lives as long as
    /// the interface; ResetScene keeps its entries.
    LogSys* Log() { return &log; }

    /// Host: back to a host without scene: no root, time 0, range 0 to 100 frames, the default
    /// render settings, ambient, layout and viewports, no scene file, redraw enabled, no
    /// registered dialogs. Registered callbacks, actions and menus stay.
    void ResetScene();

private:
    void Redraw(TimeValue t);

    INode* rootNode = nullptr;
    TimeValue currentTime = 0;
    Interval animRange;
    int rendTimeType = REND_TIMESINGLE;
    TimeValue rendStart = 0;
    TimeValue rendEnd = 0;
    int rendNthFrame = 1;
    int rendWidth = 640;
    int rendHeight = 480;
    Point3 ambient;
    int sceneRedrawDisabled = 0;
    std::vector<HWND> dialogs;
    std::string sceneFile;
    std::string sceneFolder;

    int layout = VP_LAYOUT_4;
    int activeViewport = 3;
    std::vector<std::unique_ptr<ViewExp>> viewports;
    int displayCallbackChanges = 0;
    bool redrawing = false;
    bool redrawPending = false;
    TimeValue pendingTime = 0;
    int redraws = 0;

    struct Callbacks;
    std::unique_ptr<Callbacks> callbacks;
    IActionManager actions;
    IMenuManager menus;
    LogSys log;
};

/// The host's interface as the plug-in sees it.
using IObjParam = Interface;

/// The one interface of the process (made on first use, never destroyed: plug-ins use it from
/// their globals' destructors).
Interface* GetCOREInterface();

/// A message box of the host: the window-system layer's box (its responder answers), the
/// caption and text as given (null counts as empty). `extraType` asks for extras such as a
/// "do not show again" check box, which the responder cannot tick: `extraResult` (when given)
/// receives 0.
int MaxMsgBox(HWND owner, const char* text, const char* caption, UINT type, UINT extraType = 0,
              DWORD* extraResult = nullptr);

/// Animate mode: while it is on, changes of animatable parameters set keys.
BOOL Animating();
void AnimateOn();
void AnimateOff();

#pragma GCC visibility pop
