#pragma once

// The one interface through which the parameter windows and the Super Preview window report to
// their owner: the keyboard focus of their controls, the opening and destruction of a window,
// and the toolbar commands the user chose. The windows only call it; the owner implements it,
// lends one long-lived object to each window, and outlives every window that borrows it. A
// window keeps a plain pointer to the object and never deletes it; a null pointer means no
// reports. Every operation does nothing by default, so an implementation overrides only what it
// needs. User-interface thread only.
//
// The virtual operations stand in their slot order; the seven parameter-set commands (42008,
// 42006, 42015, 42048, 42049, 42042, 42033) and the last operation are declared for the
// parameter-set toolbar, which no window builds, so nothing calls them.

class LDialogManager;

class LCvtParsDialogCallbackInterface {
public:
    virtual ~LCvtParsDialogCallbackInterface();

    /// A control got the keyboard focus; `takesText` when it is a text edit field. The Super
    /// Preview window reports its own focus in full screen.
    virtual void OnControlFocused(bool takesText);
    /// That control (or the Super Preview window) lost the focus.
    virtual void OnControlLostFocus(bool takesText);
    /// The window and its pages were created.
    virtual void OnWindowOpened(LDialogManager* manager);
    /// The window is about to be destroyed; reported only after OnWindowOpened was reported to
    /// the same object.
    virtual void OnWindowDestroyed(LDialogManager* manager);
    /// The reset button: 0 the defaults of the active parameter set, 1 of the real-time set, 2 of
    /// the render set.
    virtual void LoadDefaults(int which);
    /// The open button (42001).
    virtual void OnOpen();
    /// The save button (42002).
    virtual void OnSave();
    /// The parameter-set toolbar's commands, in the order 42008, 42006, 42015, 42048, 42049,
    /// 42042, 42033.
    virtual void OnParameterSetCommand42008();
    virtual void OnParameterSetCommand42006();
    virtual void OnParameterSetCommand42015();
    virtual void OnParameterSetCommand42048();
    virtual void OnParameterSetCommand42049();
    virtual void OnParameterSetCommand42042();
    virtual void OnParameterSetCommand42033();
    /// The user closed the "Conversion Parameters" window with its close box (always -1); the
    /// window was only hidden.
    virtual void OnWindowHidden(int how);
    /// Declared after the others; nothing calls it.
    virtual void OnReserved();
};
