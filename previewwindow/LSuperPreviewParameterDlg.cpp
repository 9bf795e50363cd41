/*
 * Builds the parameter window, fills it with pages and passes its toolbar commands on to the
 * preview window through a borrowed pointer. The factory sets that pointer, creates the window and
 * only then sets the callback. Creation publishes the preview values first, because the pages bind
 * to them by path. Each toolbar command goes through a handler without arguments into OnReset,
 * OnLoad or OnSave, which do nothing while the pointer is null.
 */
#include "previewwindow/LSuperPreviewParameterDlg.h"

#include "dialogs/LDialogManager.h"
#include "dialogs/LSuperPreviewParamPages.h"
#include "preview/SuperPreviewValues.h"
#include "previewwindow/LSuperPreviewParameterTarget.h"

#include <string>

// clang-format off
BEGIN_MESSAGE_MAP(LSuperPreviewParameterDlg, LAutoValueHandlerDialog)
    ON_COMMAND(kSuperPreviewResetIgnoringStreamCommand, OnResetIgnoringStream)
    ON_COMMAND(kSuperPreviewResetCommand, OnResetWithStream)
    ON_COMMAND(kSuperPreviewLoadCommand, OnLoadCommand)
    ON_COMMAND(kSuperPreviewSaveCommand, OnSaveCommand)
END_MESSAGE_MAP()
// clang-format on

namespace {

// The group mask of both reset buttons: Main and Background.
constexpr uint32_t kParamDlgResetMask = 0x1;

// The page templates.
constexpr UINT kParamDlgMainTemplate = 2196;
constexpr UINT kParamDlgFogTemplate = 2197;
constexpr UINT kParamDlgOpenGlTemplate = 2193;
constexpr UINT kParamDlgBackgroundTemplate = 2198;
constexpr int kParamDlgBackgroundCount = 4;

// Adds a new page of type `Page` to `manager`; false when it cannot be made or added.
template <typename Page>
bool AddParamDlgPage(LDialogManager& manager, UINT templateId, const char* caption, bool open,
                     int backgroundIndex = -1) {
    XRef<Page> page;
    if (page.New() == nullptr) {
        return false;
    }
    // Only a page type that has SetBackgroundIndex gets the index; for the others the branch is
    // discarded at compile time and the default of -1 goes unused. The index is set before
    // AddPage, so the page knows its background when the manager takes it.
    if constexpr (requires(Page & p) { p.SetBackgroundIndex(0); }) {
        page->SetBackgroundIndex(backgroundIndex);
    }
    return manager.AddPage(page, templateId, caption, open) != FALSE;
}

} // namespace

LSuperPreviewParameterDlg::LSuperPreviewParameterDlg() noexcept = default;

LSuperPreviewParameterDlg::~LSuperPreviewParameterDlg() {
    // The window is closed here, while the members of this class still exist; by the time the base
    // destructor runs they are gone.
    Close();
    m_preview = nullptr;
}

bool LSuperPreviewParameterDlg::Create(CWnd* parent, UINT toolbarId) {
    if (m_hWnd != nullptr) {
        return false;
    }
    // Every path a page binds leads to a published value before the pages are made.
    RegisterSuperPreviewValues(nullptr);
    SetTitle("Super Preview Parameters");
    if (!LAutoValueHandlerDialog::Create(parent, toolbarId)) {
        return false;
    }
    BringToFront();
    return true;
}

bool LSuperPreviewParameterDlg::BuildPages() {
    LDialogManager* manager = GetDialogManager();
    if (manager == nullptr || manager->GetSafeHwnd() == nullptr) {
        return false;
    }
    if (!AddParamDlgPage<LSuperPreviewParamMainDialog>(*manager, kParamDlgMainTemplate, "Main",
                                                       true) ||
        !AddParamDlgPage<LSuperPreviewParamFogDialog>(*manager, kParamDlgFogTemplate, "Fog",
                                                      true) ||
        !AddParamDlgPage<LSuperPreviewParamOpenGlDialog>(*manager, kParamDlgOpenGlTemplate,
                                                         "OpenGL Setup", true)) {
        return false;
    }
    // The caption counts from 1 and the page from 0: index 0 gives "Background 1", index 3 gives
    // "Background 4". With the three pages above this makes seven, which has to agree with
    // kSuperPreviewParamPageCount.
    for (int index = 0; index < kParamDlgBackgroundCount; ++index) {
        const std::string caption = "Background " + std::to_string(index + 1);
        if (!AddParamDlgPage<LSuperPreviewParamBgBitmapDialog>(
                *manager, kParamDlgBackgroundTemplate, caption.c_str(), false, index)) {
            return false;
        }
    }
    return true;
}

void LSuperPreviewParameterDlg::OnReset(bool applyStreamParameters) {
    if (m_preview != nullptr) {
        m_preview->ResetParameters(applyStreamParameters, kParamDlgResetMask);
    }
}

void LSuperPreviewParameterDlg::OnLoad() {
    if (m_preview != nullptr) {
        // The result is dropped, so a cancelled or failed load is not reported from here.
        static_cast<void>(m_preview->LoadSettings(""));
    }
}

void LSuperPreviewParameterDlg::OnSave() {
    if (m_preview != nullptr) {
        static_cast<void>(m_preview->SaveSettings(""));
    }
}

// ON_COMMAND handlers take no arguments, so each reset command needs its own method to fix the
// flag.
void LSuperPreviewParameterDlg::OnResetIgnoringStream() {
    OnReset(false);
}

void LSuperPreviewParameterDlg::OnResetWithStream() {
    OnReset(true);
}

void LSuperPreviewParameterDlg::OnLoadCommand() {
    OnLoad();
}

void LSuperPreviewParameterDlg::OnSaveCommand() {
    OnSave();
}

XRef<LSuperPreviewParameterDlg>
CreateSuperPreviewParameterDlg(CWnd* parent, LSuperPreviewParameterTarget* preview,
                               LCvtParsDialogCallbackInterface* callback) {
    XRef<LSuperPreviewParameterDlg> dialog;
    if (dialog.New() == nullptr) {
        return {};
    }
    // Set before the window exists, so no toolbar command can arrive while the pointer is still
    // unset.
    dialog->SetPreview(preview);
    if (!dialog->Create(parent, kSuperPreviewParamsToolbarId)) {
        return {};
    }
    dialog->SetCallback(callback);
    return dialog;
}

void SetPropertiesTitle(CWnd* window, const char* name) {
    if (window == nullptr || window->GetSafeHwnd() == nullptr || name == nullptr || *name == '\0') {
        return;
    }
    // The temporary string lives until the end of this statement, which is long enough because
    // SetWindowText copies the text. The name "Fog" gives "Fog Properties".
    window->SetWindowText((std::string(name) + " Properties").c_str());
}
