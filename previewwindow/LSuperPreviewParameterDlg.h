#pragma once

// The "Super Preview Parameters" window of one Super Preview window: the parameter frame
// (LAutoValueHandlerDialog) with toolbar 2154 and seven pages bound to the "SuperPreview."
// values.
//
//     page  class                              template  caption          at first
//     1     LSuperPreviewParamMainDialog       2196      "Main"           open
//     2     LSuperPreviewParamFogDialog        2197      "Fog"            open
//     3     LSuperPreviewParamOpenGlDialog     2193      "OpenGL Setup"   open
//     4..7  LSuperPreviewParamBgBitmapDialog   2198      "Background 1".."Background 4", closed
//           (background index 0..3)
//
//     toolbar command  action on the preview window (LSuperPreviewParameterTarget)
//     42081            ResetParameters(with the stream's parameters, mask 1)
//     42050            ResetParameters(ignoring them, mask 1)
//     42082            LoadSettings("")   the user picks the file
//     42083            SaveSettings("")
//     IDOK (Enter)     nothing
//
// Ownership: the preview window holds the only lasting reference to its parameter window and
// drops it before it goes itself; it also takes itself out of the dialog (SetPreview(nullptr))
// so that a dialog somebody else still holds never reaches a window that is gone. Without a
// preview the toolbar commands do nothing. User-interface thread only.

#include "dialogs/LAutoValueHandlerDialog.h"
#include "resources/SuperPreviewCommands.h"
#include "system/base/XRef.h"

class LCvtParsDialogCallbackInterface;
class LSuperPreviewParameterTarget;

/// The toolbar of the window and its four commands (SuperPreviewCommands.def).
inline constexpr UINT kSuperPreviewParamsToolbarId = 2154;
inline constexpr UINT kSuperPreviewResetIgnoringStreamCommand =
    kSuperPreviewCmdParamsResetIgnoringStream;
inline constexpr UINT kSuperPreviewResetCommand = kSuperPreviewCmdParamsReset;
inline constexpr UINT kSuperPreviewLoadCommand = kSuperPreviewCmdParamsLoad;
inline constexpr UINT kSuperPreviewSaveCommand = kSuperPreviewCmdParamsSave;
/// The number of pages BuildPages adds.
inline constexpr int kSuperPreviewParamPageCount = 7;

class LSuperPreviewParameterDlg : public LAutoValueHandlerDialog {
public:
    /// No window, no preview.
    LSuperPreviewParameterDlg() noexcept;
    ~LSuperPreviewParameterDlg() override;

    /// The preview window the toolbar acts on (borrowed; null: the commands do nothing).
    void SetPreview(LSuperPreviewParameterTarget* preview) noexcept { m_preview = preview; }
    [[nodiscard]] LSuperPreviewParameterTarget* GetPreview() const noexcept { return m_preview; }

    /// Publishes the preview values (once per process), makes the window "Super Preview
    /// Parameters" over `parent` with toolbar `toolbarId` and the seven pages, and brings it to
    /// the front. False when the window exists already or a step fails (nothing is left then).
    bool Create(CWnd* parent, UINT toolbarId);
    /// Adds the seven pages in order. False without a page manager window, or at the first page
    /// that cannot be made or added (the pages added so far stay).
    bool BuildPages() override;

    /// The reset buttons: the Main and Background groups back to their defaults, with or without
    /// the parameters of the open stream file laid over them.
    void OnReset(bool applyStreamParameters);
    /// The load and save buttons: a settings file the user chooses.
    void OnLoad();
    void OnSave();

protected:
    void OnResetIgnoringStream();
    void OnResetWithStream();
    void OnLoadCommand();
    void OnSaveCommand();

    DECLARE_MESSAGE_MAP()

private:
    LSuperPreviewParameterTarget* m_preview = nullptr;
};

/// A new parameter window over `parent` for `preview`, reporting to `callback` (borrowed, may
/// be null); empty when it cannot be made.
[[nodiscard]] XRef<LSuperPreviewParameterDlg>
CreateSuperPreviewParameterDlg(CWnd* parent, LSuperPreviewParameterTarget* preview,
                               LCvtParsDialogCallbackInterface* callback);

/// Sets the caption of `window` to `name` followed by " Properties". Nothing for a null or empty
/// name or a window without a handle.
void SetPropertiesTitle(CWnd* window, const char* name);
