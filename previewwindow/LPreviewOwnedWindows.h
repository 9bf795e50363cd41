#pragma once

// The windows the Super Preview window owns beside it, its playback bar and its parameter window:
// where they are placed, and their hiding and showing with the window.
//
// Invariants:
// - Each is placed beside the preview when it is made. One placed while the preview was full
//   screen (where the screen's edges put it) is placed beside the windowed preview when full
//   screen ends, and when it is opened again after that. The shown ones are placed beside the
//   preview again when the program sizes it (a size key, a settings file) and when it leaves
//   full screen.
// - The ones shown when the preview is hidden are noted, and shown again with it where they were,
//   without taking the focus from it; a window shown again forgets its note.

#include "platform/gdi/UiTypes.h"
#include "previewwindow/CSuperPreviewPlaybackDlg.h"
#include "previewwindow/LSuperPreviewParameterDlg.h"
#include "system/base/XRef.h"

class LPreviewPlayback;

class LPreviewOwnedWindows {
public:
    /// The parameter window (empty when there is none), and whether one is being made.
    XRef<LSuperPreviewParameterDlg> parameterWindow;
    bool buildingParameterWindow = false;
    /// The playback bar (empty until first shown).
    XRef<CSuperPreviewPlaybackDlg> playbackBar;

    /// Places the bar below the preview `preview`, clear of a shown parameter window; notes
    /// whether the preview is `fullScreen`. Nothing without a bar window.
    void PlaceBar(HWND preview, bool fullScreen);
    /// Places the parameter window right of `preview`, clear of a shown bar; notes as PlaceBar.
    void PlaceParameterWindow(HWND preview, bool fullScreen);
    /// `preview` is windowed now: each window placed against the full-screen one goes beside it.
    void PlaceBesideWindowed(HWND preview);
    /// The windowed `preview` changed its size or came back from full screen: each window shown
    /// beside it, and each placed against the full-screen one, goes beside it again (the bar
    /// below it), so that none stays over its picture.
    void PlaceBesideAgain(HWND preview);
    /// Hides the bar and the parameter window with the preview, noting the ones shown.
    void HideWithPreview();
    /// Shows the ones hidden with the preview again, without activating them.
    void ShowWithPreview();
    /// Releases the parameter window (destroyed unless held elsewhere) after taking the preview
    /// out of it. Nothing without one.
    void DropParameterWindow();
    /// Takes the bar out of `playback`'s status reports and its commands' target, and destroys
    /// it. Nothing without one.
    void DropBar(LPreviewPlayback& playback);

private:
    // What is known of one of the windows: each flag stands alone.
    struct Owned {
        bool placedInFullScreen = false; // placed against the full-screen preview
        bool hiddenWithPreview = false;  // shown when the preview was hidden
    };
    Owned m_bar;
    Owned m_parameters;
};
