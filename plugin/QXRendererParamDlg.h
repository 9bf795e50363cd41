#pragma once

// The renderer's page in the host's Render Setup window. The host asks the renderer for it
// (LVorpaneRenderer::CreateParamDialog) and deletes it with the window. The page edits its own
// copy of the renderer's output settings, which the renderer takes only when the host accepts the
// page (AcceptParams): which outputs are written and where, whether frames go to the laser while
// rendering, and how laser frames are paced. While a render runs the host asks for a second,
// read-only form that lists the output files.
//
//     normal form (template 171)     per output a check box, "File ..." and the path (only the
//                                    controller file "ZDV" and "SWF" can be chosen: the ILDA,
//                                    LDS and Lpv rows are always disabled), the flags, the
//                                    pacing (host rate, custom rate with its spinner, dynamic)
//                                    and the frame-rate limit with its spinner
//     progress form (template 176)   the paths of the outputs that are switched on
//
// Output names come from a save-file dialog (ChooseFile); a controller file's name is checked
// for the controller's file names (MakeDeviceCompatibleName) and the user is offered the
// compatible one. The folder last chosen per output type is kept in the registry key
// "vorPane max ZDV" as the text values "SavePath.ani" and "SavePath.swf".
//
// Invariants:
// - The page's window keeps the page in its GWLP_USERDATA from WM_INITDIALOG on; the page
//   registers itself with its renderer from construction to destruction (slot 0 normal, 1
//   progress).
// - `settings` differs from the renderer's until AcceptParams; only the page's controls,
//   UpdateSettings and AcceptParams touch it.
// - The spinners exist from WM_INITDIALOG of the normal form until WM_DESTROY.
// - Used on the host's user-interface thread only.

#include "platform/host/Renderer.h"
#include "platform/host/Rollup.h"
#include "plugin/LRendererOutputSettings.h"
#include "system/base/XAString.h"

class LVorpaneRenderer;

class QXRendererParamDlg final : public RendParamDlg {
public:
    /// The string resources of the page's title and of the file chooser's title.
    static constexpr int kTitleString = 2;
    static constexpr int kChooserTitleString = 4;
    /// The registry key below the program's store that keeps the folders last chosen.
    static constexpr const char* kRegistryKey = "vorPane max ZDV";
    /// The caption of the question about controller file names.
    static constexpr const char* kFileNameCaption = "vorPane max Renderer Filename";
    /// The size of the file chooser's name buffer, its terminator included: a chosen name has at
    /// most kChooserNameSize - 1 characters.
    static constexpr int kChooserNameSize = 260;

    /// Registers with `renderer` (slot 1 for the progress form, else 0) and adds the page's
    /// rollup to `rendParams` (template 176 or 171, title string 2). When the rollup cannot be
    /// made the page has no window and shows nothing; AcceptParams still hands the copy over.
    QXRendererParamDlg(LVorpaneRenderer* renderer, IRendParams* rendParams, BOOL progress);
    /// Leaves the renderer's slot (when it still holds this page) and deletes the rollup page.
    ~QXRendererParamDlg() override;
    QXRendererParamDlg(const QXRendererParamDlg&) = delete;
    QXRendererParamDlg& operator=(const QXRendererParamDlg&) = delete;

    /// The renderer's output settings become the page's (nothing once the renderer is gone).
    void AcceptParams() override;
    /// Deletes the page.
    void DeleteThis() override;

    /// Takes a copy of `newSettings` and shows it in the controls of the page's form (the
    /// renderer's Save calls it after renaming outputs named after the scene).
    void UpdateSettings(const LRendererOutputSettings& newSettings);

    /// The default full path of an output of type `extension` ("ani" or "swf"): the folder last
    /// chosen for the type (registry value "SavePath.<extension>"), else the host's scene folder,
    /// else the temporary folder (GetTempPathA: TMP, TMPDIR, then the system's), made absolute;
    /// joined with the scene's default output name (SceneOutputFileName). A registry folder that
    /// does not fit a path (kChooserNameSize - 1 characters) or names no existing folder is
    /// passed over.
    [[nodiscard]] static XAString<char> GetSavePath(const char* extension);

    /// Runs the save-file dialog for an output of type `extension`, starting at `path` (or at
    /// GetSavePath when empty). A chosen name gets the extension when its own differs (compared
    /// without regard to case); a controller file's name that the controller cannot read is
    /// offered in its compatible form (OK takes it, Cancel keeps the chosen name). The chosen
    /// folder goes to the registry. True with `path` the chosen name; false with `path`
    /// unchanged on a cancel, or when the chosen name did not fit the dialog's buffer (the user
    /// is told so).
    bool ChooseFile(const char* extension, XAString<char>& path);

    /// The renderer is being destroyed: the page keeps its copy and shows it, but no longer
    /// reaches the renderer.
    void DetachRenderer() noexcept { renderer = nullptr; }

    /// Switches the question about controller file names on or off (on at start; the box's "do
    /// not ask again" switches it off until the plug-in is unloaded).
    static void SetFileNameQuestionOn(bool on) noexcept;

    /// The page's window (null when the rollup could not be made), its form and its copy of the
    /// settings; the spinners of the normal form (null before WM_INITDIALOG and after
    /// WM_DESTROY).
    [[nodiscard]] HWND Window() const noexcept { return pageWindow; }
    [[nodiscard]] bool IsProgressForm() const noexcept { return progressMode != 0; }
    [[nodiscard]] const LRendererOutputSettings& Settings() const noexcept { return settings; }
    [[nodiscard]] ISpinnerControl* MaxFpsSpinner() const noexcept { return maxFpsSpinner; }
    [[nodiscard]] ISpinnerControl* FrameRateSpinner() const noexcept { return frameRateSpinner; }

private:
    // The rollup's procedure: keeps the page in the window's user data (WM_INITDIALOG), passes
    // the mouse messages to the rollup and the rest to DialogProc; 0 before the page is known.
    static INT_PTR WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The page's messages; TRUE for WM_INITDIALOG, WM_DESTROY, WM_COMMAND and CC_SPINNER_CHANGE.
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND of control `id`.
    void OnCommand(int id);
    // The "File ..." button of the output `extension`: its path and flag in `settings`, its text
    // and check box.
    void OnChooseFile(const char* extension, XAString<char>& path, uint8_t& flag, int textId,
                      int checkId);
    // Fills the paths of the outputs that are on and have none with their defaults, and shows
    // them.
    void FillDefaultPaths();
    // Shows `settings` in the controls of the normal form; the unused rows disabled.
    void ShowNormalForm();
    // Shows the paths of the outputs that are on in the progress form.
    void ShowProgressForm();

    LVorpaneRenderer* renderer = nullptr;
    IRendParams* rendParams = nullptr;
    HWND pageWindow = nullptr;
    int progressMode = 0;
    LRendererOutputSettings settings;
    ISpinnerControl* maxFpsSpinner = nullptr;
    ISpinnerControl* frameRateSpinner = nullptr;
};

/// The row of the file chooser's output types: 1 for "ani", 2 for "swf" (without regard to case),
/// 1 for anything else (null included).
[[nodiscard]] int OutputTypeIndex(const char* extension) noexcept;

/// The save dialog's filter of the output type (OutputTypeIndex): its description and its
/// pattern, each ending with a NUL, the list with a second one.
[[nodiscard]] const char* OutputTypeDescription(const char* extension) noexcept;
