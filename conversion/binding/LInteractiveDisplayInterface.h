#pragma once

// The host's interactive display, as the parameter manager asks it for a new rendering: the
// plug-in shell implements it over the host's viewports and gives it to the manager
// (LCvtParManager::SetDisplay). A redraw renders the viewport again, and that rendering hands its
// picture to the conversion kicker, so a parameter change reaches the laser through a redraw.

class LInteractiveDisplayInterface {
public:
    virtual ~LInteractiveDisplayInterface() = default;

    /// Switches the interactive viewport rendering on or off as `on` says; when that changed
    /// the state, or when it is on and `redraw` is set, redraws the host's views; when it is on
    /// and was off before, or `force` is set, asks the host for a complete redraw. Called on the
    /// user-interface thread, at most once per committed change transaction (the manager
    /// coalesces its requests).
    virtual void SetInteractiveDisplay(bool redraw, bool on, bool force) = 0;
};
