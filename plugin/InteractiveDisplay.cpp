/*
 * Renders the scene into one viewport per host redraw, the active one or the one the view is
 * locked to. During a redraw the host calls Display for its viewports; the first that qualifies
 * goes through RenderChosenViewport to RenderViewportInteractive, which opens the renderer,
 * renders, draws and closes it. When the redraw ends, the redraw callback runs AfterRedraw, which
 * readies the display callback for the next one. Both callbacks must therefore be registered
 * together: without the second, busyThisRedraw would stay set and no later redraw would render.
 */
#include "plugin/InteractiveDisplay.h"

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/record/LCvtPars.h"
#include "plugin/InteractiveView.h"
#include "system/tasks/SysTime.h"

namespace {

/// The low bits of a viewport layout count the viewports it shows.
constexpr int kLayoutViewportMask = 0xF;

LInteractiveDisplay* g_interactiveDisplay = nullptr;

/// The number of viewports the host's layout shows.
int LayoutViewportCount() {
    // The higher bits are masked off: a layout value of 0x14 gives 4 viewports.
    return GetCOREInterface()->GetViewportLayout() & kLayoutViewportMask;
}

} // namespace

uintptr_t ViewportIdentity(const ViewExp& viewport) noexcept {
    if (HWND window = viewport.GetHWnd()) {
        return reinterpret_cast<uintptr_t>(window);
    }
    // The index is moved up by one so that viewport 0 gets identity 1: 0 is what Reset and
    // ToggleLockToCurrentView store for no view.
    return static_cast<uintptr_t>(viewport.Index()) + 1;
}

// --- The display callback ---

MyViewportDisplayCallback::~MyViewportDisplayCallback() {
    // The host holds a bare pointer to this object, so a callback still registered is taken out
    // before its memory goes.
    if (registered) {
        registered = false;
        GetCOREInterface()->UnRegisterViewportDisplayCallback(preScene ? TRUE : FALSE, this);
    }
}

// Drops the lock as well as the state of the redraw, and replaces the shared hold-off that
// RenderChosenViewport checks. Switching the display off and on again thus starts unlocked,
// following the active viewport.
void MyViewportDisplayCallback::Reset() noexcept {
    preScene = false;
    busyThisRedraw = false;
    activeViewId = 0;
    activeViewType = VIEW_NONE;
    lockedViewId = 0;
    lockedViewType = VIEW_NONE;
    viewsThisRedraw = 0;
    lockedViewSeen = false;
    GetInteractiveHoldOff() = LInteractiveHoldOff();
}

void MyViewportDisplayCallback::Display(TimeValue t, ViewExp* viewport, int) {
    if (viewport == nullptr || busyThisRedraw) {
        // One viewport per redraw.
        return;
    }
    const uintptr_t id = ViewportIdentity(*viewport);
    const int32_t type = viewport->GetViewType();
    // Counted before the choice, so that when no viewport matches the lock, AfterRedraw sees how
    // many were offered.
    ++viewsThisRedraw;
    const bool active = viewport->IsActive() != FALSE;
    if (active) {
        activeViewId = id;
        activeViewType = type;
    }
    if (!IsLocked()) {
        if (!active) {
            return;
        }
    } else if (id == lockedViewId && type == lockedViewType) {
        lockedViewSeen = true;
    } else if (LayoutViewportCount() > 1 || type != lockedViewType) {
        // A maximised viewport of the locked view's type stands in for the locked one.
        return;
    }
    // Set before rendering and kept until AfterRedraw, even when RenderChosenViewport declines: no
    // other viewport is tried in its place during this redraw.
    busyThisRedraw = true;
    if (LInteractiveDisplay* display = GetInteractiveDisplay()) {
        display->RenderChosenViewport(t, *viewport);
    }
}

// Reports the whole window, with the last pixel inclusive: 800 by 600 gives (0, 0) to (799, 599).
void MyViewportDisplayCallback::GetViewportRect(TimeValue, ViewExp* viewport, Rect* rect) {
    if (viewport == nullptr || rect == nullptr) {
        return;
    }
    GraphicsWindow* gw = viewport->getGW();
    *rect = Rect(0, 0, gw->getWinSizeX() - 1, gw->getWinSizeY() - 1);
}

void MyViewportDisplayCallback::AfterRedraw() {
    // The lock moves only after a redraw that offered the full layout without a match. With four
    // viewports, a redraw of two keeps the lock (2 < 4), one of all four moves it. A single
    // maximised viewport never moves it, as the count must exceed 1.
    if (IsLocked() && !lockedViewSeen && viewsThisRedraw > 1 &&
        viewsThisRedraw >= LayoutViewportCount()) {
        // The locked viewport is gone from the layout: follow the active one.
        lockedViewId = activeViewId;
        lockedViewType = activeViewType;
    }
    viewsThisRedraw = 0;
    lockedViewSeen = false;
    GetCOREInterface()->NotifyViewportDisplayCallbackChanged(FALSE, this);
    // Cleared last, so a Display call arriving during the notification above would still be turned
    // away.
    busyThisRedraw = false;
}

// --- The redraw callback ---

MyRedrawViewsCallback::~MyRedrawViewsCallback() {
    if (registered) {
        registered = false;
        GetCOREInterface()->UnRegisterRedrawViewsCallback(this);
    }
}

void MyRedrawViewsCallback::proc(Interface*) {
    if (LInteractiveDisplay* display = GetInteractiveDisplay()) {
        display->GetDisplayCallback().AfterRedraw();
    }
}

// --- The display ---

LInteractiveDisplay::LInteractiveDisplay(LCvtParManager& manager, LVorpaneRenderer& renderer,
                                         MyViewportDisplayCallback& displayCallback,
                                         MyRedrawViewsCallback& redrawCallback) noexcept
    : m_manager(manager), m_renderer(renderer), m_displayCallback(displayCallback),
      m_redrawCallback(redrawCallback) {
    // Only the first instance becomes the global display and is given to the manager; a later one
    // leaves both alone, and the destructor undoes this only for the instance that holds the
    // place.
    if (g_interactiveDisplay == nullptr) {
        g_interactiveDisplay = this;
        m_manager.SetDisplay(this);
    }
}

LInteractiveDisplay::~LInteractiveDisplay() {
    if (g_interactiveDisplay == this) {
        g_interactiveDisplay = nullptr;
        m_manager.SetDisplay(nullptr);
    }
}

LInteractiveDisplay* GetInteractiveDisplay() noexcept {
    return g_interactiveDisplay;
}

// Registers or unregisters the callbacks only on a change of state. Switching on always redraws
// completely, switching off redraws once without the callbacks. With the display already on,
// `redraw` asks for a redraw and `completeRedraw` adds the forced one; with it already off,
// neither has an effect.
void LInteractiveDisplay::SetInteractiveDisplay(bool redraw, bool on, bool completeRedraw) {
    Interface* core = GetCOREInterface();
    const bool wasOn = interactiveDisplayOn;
    if (on != wasOn) {
        interactiveDisplayOn = on;
        if (on) {
            if (!m_displayCallback.registered) {
                m_displayCallback.Reset();
                m_displayCallback.registered = true;
                m_displayCallback.preScene = false;
                core->RegisterViewportDisplayCallback(FALSE, &m_displayCallback);
            }
            if (!m_redrawCallback.registered) {
                m_redrawCallback.registered = true;
                core->RegisterRedrawViewsCallback(&m_redrawCallback);
            }
            core->NotifyViewportDisplayCallbackChanged(FALSE, &m_displayCallback);
        } else {
            core->NotifyViewportDisplayCallbackChanged(FALSE, &m_displayCallback);
            if (m_displayCallback.registered) {
                // Read before Reset, which clears it: the host must be told the same value the
                // callback was registered with.
                const BOOL preScene = m_displayCallback.preScene ? TRUE : FALSE;
                m_displayCallback.Reset();
                m_displayCallback.registered = false;
                core->UnRegisterViewportDisplayCallback(preScene, &m_displayCallback);
            }
            if (m_redrawCallback.registered) {
                m_redrawCallback.registered = false;
                core->UnRegisterRedrawViewsCallback(&m_redrawCallback);
            }
        }
    }
    if (on != wasOn || (on && redraw)) {
        RedrawAllViewports();
        if (on && (!wasOn || completeRedraw)) {
            core->ForceCompleteRedraw(FALSE);
        }
    }
}

void LInteractiveDisplay::RenderChosenViewport(TimeValue t, ViewExp& viewport) {
    // Checked on each redraw, so the callbacks can stay registered while rendering is suppressed,
    // deferred or held off. The last condition stops a redraw set off by the rendering itself from
    // entering the renderer again.
    if (!m_manager.GetWorkingRecord().o_max_interactive_rendering || ConversionSuppressCount > 0 ||
        ConversionDeferCount > 0 || GetInteractiveHoldOff().IsHeld(GetSysTicks()) ||
        renderingInViewport) {
        return;
    }
    renderingInViewport = true;
    status.locked = IsViewLocked();
    RenderViewportInteractive(m_renderer, t, viewport, status);
    renderingInViewport = false;
}

void LInteractiveDisplay::ToggleLockToCurrentView() {
    MyViewportDisplayCallback& callback = m_displayCallback;
    // With the lock on view A and view B active, the first call moves the lock to B and the second
    // releases it. The redraw at the end lets Display apply the new choice.
    if (callback.lockedViewId == callback.activeViewId) {
        callback.lockedViewId = 0;
        callback.lockedViewType = VIEW_NONE;
    } else {
        callback.lockedViewId = callback.activeViewId;
        callback.lockedViewType = callback.activeViewType;
    }
    RedrawAllViewports();
}

void RedrawAllViewports() {
    Interface* core = GetCOREInterface();
    core->RedrawViews(core->GetTime(), REDRAW_NORMAL);
}

void RenderViewportInteractive(LVorpaneRenderer& renderer, TimeValue t, ViewExp& viewport,
                               LVorpaneRenderer::ViewportStatus& status) {
    renderer.SetInteractiveMode(true);
    Interface* core = GetCOREInterface();
    INode* scene = core->GetRootNode();
    // A camera view gives its camera node, a light's view its spot node; any other leaves null,
    // and the view is then taken from the viewport itself.
    INode* viewNode = viewport.GetViewCamera();
    if (viewNode == nullptr) {
        viewNode = viewport.GetViewSpot();
    }
    GraphicsWindow* gw = viewport.getGW();

    RendParams rp;
    rp.width = gw->getWinSizeX();
    rp.height = gw->getWinSizeY();
    // The picture's size has to be settled here, before ViewFromCameraNode, which is given it
    // along with the node.
    if (viewport.getSFDisplay() != FALSE) {
        FitSafeFrame(gw->getWinSizeX(), gw->getWinSizeY(), core->GetRendWidth(),
                     core->GetRendHeight(), rp.width, rp.height);
    }
    ViewParams view;
    if (viewNode != nullptr) {
        ViewFromCameraNode(viewNode, t, view, rp.width, rp.height);
    } else {
        ViewFromViewport(viewport, view);
    }

    // Nonzero means the renderer opened. Close and the return to non-interactive mode follow in
    // either case.
    if (renderer.Open(scene, viewNode, &view, rp, nullptr) != 0) {
        renderer.SetCurrentGraphicsWindow(gw);
        FrameRendParams frp;
        static_cast<void>(renderer.Render(t, nullptr, frp, nullptr, nullptr, &view));
        renderer.UpdateDisplayRate();
        // A failure whose box the user answered by switching interactive rendering off leaves
        // the viewport as the scene draws it: no picture, no status line that nothing redraws.
        const LCvtParManager* manager = GetCvtParManager();
        // Read again because the setting RenderChosenViewport checked may have changed during
        // Render. Without a manager the picture is drawn.
        if (manager == nullptr || manager->GetWorkingRecord().o_max_interactive_rendering) {
            renderer.DrawViewportResult(renderer.GetRenderResult().resultPictures[1].Get());
            renderer.DrawStatusText(status);
        }
        renderer.SetCurrentGraphicsWindow(nullptr);
    }
    renderer.Close(nullptr);
    renderer.SetInteractiveMode(false);
}
