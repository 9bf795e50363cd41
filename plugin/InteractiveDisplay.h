#pragma once

// Interactive viewport rendering: while it is on, every redraw of the viewport it follows renders
// the scene with a renderer of its own (the interactive renderer, in interactive mode: the
// real-time parameter set, no files), converts it and draws the converted picture and a status
// text over that viewport.
//
//     LCvtParManager::RequestConversion
//       -> LInteractiveDisplay::SetInteractiveDisplay   installs or removes the two callbacks,
//                                                        redraws
//     host redraw, per viewport shown
//       -> MyViewportDisplayCallback::Display           chooses one viewport per redraw (the
//                                                        active one, or the locked one), checks
//                                                        the gates, then
//       -> LInteractiveDisplay::RenderChosenViewport    RenderViewportInteractive, guarded
//                                                        against re-entry
//     host, once after the redraw
//       -> MyRedrawViewsCallback::proc                  MyViewportDisplayCallback::AfterRedraw:
//                                                        moves a lock whose view went away,
//                                                        opens the next redraw
//
// The gates of a render: o_max_interactive_rendering of the manager's working record, both
// conversion counters at 0 or below (ConversionCounters.h), no pause of interactive rendering
// running (GetInteractiveHoldOff: a production render's end arms it) and no render of a viewport
// running (a redraw asked for inside a render, from a message box, renders nothing more).
//
// The plug-in keeps one of each object as its ordered globals (PluginMain.cpp): the interactive
// renderer, the display callback, the redraw callback, then the LInteractiveDisplay, which holds
// the state of the display and installs itself as the parameter manager's display
// (LCvtParManager::SetDisplay) and as the process's one (GetInteractiveDisplay), through which
// the callbacks and the "Lock To Current View" command reach it.
//
// Invariants:
// - The callbacks are registered with the host exactly while interactiveDisplayOn is set; both
//   unregister themselves when destroyed still registered (the library unloads).
// - busyThisRedraw is set by the first viewport chosen in a redraw and cleared by AfterRedraw:
//   at most one viewport renders per redraw.
// - lockedViewId is 0 (not locked) or the identity of a viewport seen active; a lock lasts until
//   toggled off or until the locked viewport is missing from a complete redraw of the layout.
// - Used on the host's user-interface thread only.

#include "conversion/binding/LInteractiveDisplayInterface.h"
#include "platform/host/Interface.h"
#include "platform/host/Viewport.h"
#include "plugin/LVorpaneRenderer.h"

#include <cstdint>

class LCvtParManager;

/// The identity of a viewport: its window, or (before the host made its windows) its index + 1.
[[nodiscard]] uintptr_t ViewportIdentity(const ViewExp& viewport) noexcept;

/// The host's call for every viewport it redraws.
class MyViewportDisplayCallback final : public ViewportDisplayCallback {
public:
    MyViewportDisplayCallback() = default;
    MyViewportDisplayCallback(const MyViewportDisplayCallback&) = delete;
    MyViewportDisplayCallback& operator=(const MyViewportDisplayCallback&) = delete;
    /// Unregisters from the host when still registered.
    ~MyViewportDisplayCallback() override;

    /// Counts the viewport, notes it when active, and renders it through the installed display
    /// when it is the one this redraw follows (see the file comment). Nothing for null.
    void Display(TimeValue t, ViewExp* viewport, int flags) override;
    /// The whole window: (0, 0) to (width - 1, height - 1).
    void GetViewportRect(TimeValue t, ViewExp* viewport, Rect* rect) override;
    BOOL Foreground() override { return TRUE; }

    /// After a complete redraw: when locked to a viewport that this redraw did not show although
    /// it showed at least as many viewports as the layout holds (more than one), locks to the
    /// last active viewport instead; then resets the redraw's counts, tells the host the drawing
    /// changed and opens the next redraw (busyThisRedraw cleared).
    void AfterRedraw();

    /// The members but `registered` back to their reset values (no view seen, not locked); the
    /// pause of interactive rendering ends too.
    void Reset() noexcept;

    /// Whether the display follows one locked viewport.
    [[nodiscard]] bool IsLocked() const noexcept { return lockedViewId != 0; }

    bool registered = false;
    bool preScene = false;
    bool busyThisRedraw = false;
    uintptr_t activeViewId = 0;
    int32_t activeViewType = VIEW_NONE;
    uintptr_t lockedViewId = 0;
    int32_t lockedViewType = VIEW_NONE;
    int32_t viewsThisRedraw = 0;
    bool lockedViewSeen = false;
};

/// The host's call once after each complete redraw.
class MyRedrawViewsCallback final : public RedrawViewsCallback {
public:
    MyRedrawViewsCallback() = default;
    MyRedrawViewsCallback(const MyRedrawViewsCallback&) = delete;
    MyRedrawViewsCallback& operator=(const MyRedrawViewsCallback&) = delete;
    /// Unregisters from the host when still registered.
    ~MyRedrawViewsCallback() override;

    /// AfterRedraw of the installed display's display callback.
    void proc(Interface* ip) override;

    bool registered = false;
};

class LInteractiveDisplay final : public LInteractiveDisplayInterface {
public:
    /// Off, nothing registered; installs itself as `manager`'s display and as the process's one
    /// when none is installed. The four objects must outlive it.
    LInteractiveDisplay(LCvtParManager& manager, LVorpaneRenderer& renderer,
                        MyViewportDisplayCallback& displayCallback,
                        MyRedrawViewsCallback& redrawCallback) noexcept;
    LInteractiveDisplay(const LInteractiveDisplay&) = delete;
    LInteractiveDisplay& operator=(const LInteractiveDisplay&) = delete;
    /// Uninstalls itself where it is installed; leaves the callbacks to their destructors.
    ~LInteractiveDisplay() override;

    /// Switches the display on (both callbacks registered, the display callback's members reset
    /// first) or off (the host told, both unregistered); when that changed the state, or it is on
    /// and `redraw` is set, redraws the viewports, and when it is on and was off before or
    /// `completeRedraw` is set, asks the host for a complete redraw too.
    void SetInteractiveDisplay(bool redraw, bool on, bool completeRedraw) override;

    /// Steps 5 and 6 of a chosen viewport: nothing unless interactive rendering is on in the
    /// working record, neither conversion counter is above 0, no pause runs and no viewport
    /// render runs; else RenderViewportInteractive of the interactive renderer, guarded.
    void RenderChosenViewport(TimeValue t, ViewExp& viewport);

    /// Whether the display follows a locked viewport (the check mark of "Lock To Current View").
    [[nodiscard]] bool IsViewLocked() const noexcept { return m_displayCallback.IsLocked(); }

    /// Unlocks when locked to the last active viewport, else locks to it; then redraws.
    void ToggleLockToCurrentView();

    [[nodiscard]] bool IsOn() const noexcept { return interactiveDisplayOn; }
    [[nodiscard]] bool IsRenderingInViewport() const noexcept { return renderingInViewport; }
    [[nodiscard]] MyViewportDisplayCallback& GetDisplayCallback() noexcept {
        return m_displayCallback;
    }
    [[nodiscard]] const LVorpaneRenderer::ViewportStatus& GetStatus() const noexcept {
        return status;
    }

private:
    LCvtParManager& m_manager;
    LVorpaneRenderer& m_renderer;
    MyViewportDisplayCallback& m_displayCallback;
    MyRedrawViewsCallback& m_redrawCallback;
    // The callbacks are installed.
    bool interactiveDisplayOn = false;
    // A viewport render runs (the re-entry guard).
    bool renderingInViewport = false;
    // The status text's timing counters.
    LVorpaneRenderer::ViewportStatus status;
};

/// The installed display, or null.
[[nodiscard]] LInteractiveDisplay* GetInteractiveDisplay() noexcept;

/// Redraws the host's viewports at the current time (REDRAW_NORMAL).
void RedrawAllViewports();

/// Renders `viewport` at t with `renderer` and draws the result over it: the renderer in
/// interactive mode; the view through the viewport's camera (or spot) node, else the
/// viewport's own; the frame of the viewport's window (the output's aspect fitted into it when
/// the viewport shows the safe frame); Open, then Render into no bitmap, the display rate, the
/// result and the status text through the viewport's graphics window; Close in every case, and
/// interactive mode off again. `status` carries the status text's lock mark and counters.
void RenderViewportInteractive(LVorpaneRenderer& renderer, TimeValue t, ViewExp& viewport,
                               LVorpaneRenderer::ViewportStatus& status);
