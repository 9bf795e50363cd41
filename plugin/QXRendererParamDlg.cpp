/*
 * Runs the renderer's page in the host's render setup, either as an editable form or as a progress
 * form that only shows the output paths. The constructor adds the page and passes itself along;
 * WindowProc stores that pointer in the window and sends messages on to DialogProc. Control
 * changes go into the page's own copy of the output settings, and AcceptParams hands the copy to
 * the renderer. The file chooser and the default paths share one remembered folder for each output
 * type, kept in the registry.
 */
#include "plugin/QXRendererParamDlg.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/user/Resources.h"
#include "platform/win/Find.h"
#include "platform/win/Path.h"
#include "plugin/DeviceFileName.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/RendererOutputNames.h"
#include "plugin/ResourceString.h"
#include "resources/RenderSetupResources.h"
#include "system/base/StrHelpers.h"
#include "system/files/LRegKey.h"
#include "system/files/XAFsName.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Shows the path of an output file in the text `id` of `page` as the user reads it, in the Linux
// form (the system's form when it has none).
void ShowPath(HWND page, int id, const char* path) {
    // Preset with the path itself, so there is text to show when UserPathOf supplies none. The
    // path must not be null, since std::string cannot be made from it.
    std::string shown = path;
    static_cast<void>(UserPathOf(path, PathText::kWindows1252, shown));
    static_cast<void>(SetDlgItemTextA(page, id, shown.c_str()));
}

// The question about controller file names; switched off only by the box's "do not ask again".
bool g_askFileNameQuestion = true;

// The box's extended result when the user ticked "do not ask again".
constexpr DWORD kParamDlgDontAskAgain = 2;

// The file chooser's output types.
struct ParamDlgOutputType {
    const char* extension;
    // Pairs of description and pattern, each ended by a null; the literal's own closing null makes
    // the second one in a row that ends the list.
    const char* filter;
};
// The order fixes the numbers OutputTypeIndex gives: 1 for the controller file, 2 for Flash.
constexpr ParamDlgOutputType kParamDlgOutputTypes[] = {
    {kControllerFileExtension, "Merovantis ZDV Animation (*.ani)\0*.ani\0"},
    {kSwfFileExtension, "Flash Animation (*.swf)\0*.swf\0"},
};

// The rows that are never offered: the ILDA, LDS and Lpv outputs.
constexpr int kParamDlgDisabledRows[] = {
    render_setup::kIldaCheck, render_setup::kIldaButton, render_setup::kIldaText,
    render_setup::kLdsCheck,  render_setup::kLdsButton,  render_setup::kLdsText,
    render_setup::kLpvCheck,  render_setup::kLpvButton,  render_setup::kLpvText};

// The registry value that keeps the folder last chosen for an output type.
XAString<char> ParamDlgSavePathValue(const char* extension) {
    return XAString<char>("SavePath.") + (extension != nullptr ? extension : "");
}

// Whether `folder` names a folder that exists (its own "." entry is found).
bool ParamDlgFolderExists(const XAFsName<char>& folder) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(folder.Combine(".").CStr(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    static_cast<void>(FindClose(search));
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void ParamDlgSetCheck(HWND page, int id, uint8_t on) {
    static_cast<void>(CheckDlgButton(page, id, on != 0 ? BST_CHECKED : BST_UNCHECKED));
}

uint8_t ParamDlgIsChecked(HWND page, int id) {
    return IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
}

} // namespace

// Counts from 1. The Flash extension matches at i = 1 and gives 2; null or an unknown extension
// gives 1, so the result minus 1 is always a valid row for OutputTypeDescription.
int OutputTypeIndex(const char* extension) noexcept {
    if (extension != nullptr) {
        for (int i = 0; i < static_cast<int>(std::size(kParamDlgOutputTypes)); ++i) {
            if (StrEqualNoCase(extension, kParamDlgOutputTypes[i].extension)) {
                return i + 1;
            }
        }
    }
    return 1;
}

const char* OutputTypeDescription(const char* extension) noexcept {
    return kParamDlgOutputTypes[OutputTypeIndex(extension) - 1].filter;
}

RendParamDlg* LVorpaneRenderer::CreateParamDialog(IRendParams* rendParams, BOOL progress) {
    if (rendParams == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) QXRendererParamDlg(this, rendParams, progress);
}

// The copy of the settings and the registration come before AddRollupPage, because creating the
// window sends WM_INITDIALOG, and DialogProc then works on this object before the constructor has
// finished.
QXRendererParamDlg::QXRendererParamDlg(LVorpaneRenderer* owner, IRendParams* rollup, BOOL progress)
    : renderer(owner), rendParams(rollup), progressMode(progress != FALSE ? 1 : 0) {
    if (renderer != nullptr) {
        settings = renderer->outputSettings;
        renderer->SetParamDialog(this, progressMode);
    }
    if (rendParams != nullptr) {
        const char* title = GetResourceString(kTitleString);
        const XAString<char> titleCopy = title != nullptr ? title : "";
        const HWND window = rendParams->AddRollupPage(
            GetModuleInstance(),
            MAKEINTRESOURCEA(static_cast<WORD>(progressMode != 0 ? render_setup::kProgressTemplate
                                                                 : render_setup::kNormalTemplate)),
            &QXRendererParamDlg::WindowProc, titleCopy.CStr(), reinterpret_cast<LPARAM>(this), 0,
            ROLLUP_CAT_STANDARD);
        // On null the handle stays as it is, since WM_INITDIALOG may have set it already.
        if (window != nullptr) {
            pageWindow = window;
        }
    }
}

QXRendererParamDlg::~QXRendererParamDlg() {
    if (renderer != nullptr) {
        renderer->ClearParamDialog(this, progressMode);
    }
    if (rendParams != nullptr && pageWindow != nullptr) {
        // Deleting the page destroys its window, and the resulting WM_DESTROY still runs in
        // DialogProc, which releases the spinners. This therefore has to happen while the members
        // are alive.
        rendParams->DeleteRollupPage(pageWindow);
    }
    // A window the rollup did not know as its page must not reach this page any more.
    if (pageWindow != nullptr && IsWindow(pageWindow) != FALSE) {
        SetWindowLongPtrA(pageWindow, GWLP_USERDATA, 0);
    }
}

// The one place where the page writes settings to the renderer. Until then edits touch only the
// copy, and closing the page without this call drops them.
void QXRendererParamDlg::AcceptParams() {
    if (renderer != nullptr) {
        renderer->outputSettings = settings;
    }
}

// Needs an object made with new, as CreateParamDialog does; nothing may use the page afterwards.
void QXRendererParamDlg::DeleteThis() {
    delete this;
}

// Overwrites the whole copy, including edits not yet accepted. Without a window there is no form
// to refresh, so only the copy changes.
void QXRendererParamDlg::UpdateSettings(const LRendererOutputSettings& newSettings) {
    settings = newSettings;
    if (pageWindow == nullptr) {
        return;
    }
    if (progressMode != 0) {
        ShowProgressForm();
    } else {
        ShowNormalForm();
    }
}

void QXRendererParamDlg::SetFileNameQuestionOn(bool on) noexcept {
    g_askFileNameQuestion = on;
}

INT_PTR QXRendererParamDlg::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    }
    auto* page = reinterpret_cast<QXRendererParamDlg*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages such as WM_SETFONT come before WM_INITDIALOG, when no pointer is stored yet; 0
    // leaves them to the default handling. The destructor clears the pointer to get the same
    // result.
    if (page == nullptr) {
        return 0;
    }
    if ((message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) &&
        page->rendParams != nullptr) {
        page->rendParams->RollupMouseMessage(window, message, wParam, lParam);
    }
    return page->DialogProc(window, message, wParam, lParam);
}

INT_PTR QXRendererParamDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace render_setup;
    switch (message) {
    case WM_INITDIALOG:
        // Set before anything else, because AddRollupPage has not returned yet and the helpers
        // below find their controls through pageWindow.
        pageWindow = window;
        if (progressMode != 0) {
            if (renderer != nullptr) {
                settings = renderer->outputSettings;
            }
            ShowProgressForm();
            return TRUE;
        }
        if (renderer != nullptr) {
            settings = renderer->outputSettings;
        }
        // Runs after the settings are read, since it goes by their flags and empty paths.
        FillDefaultPaths();
        // The spinners must exist before ShowNormalForm, which skips a null one. This one runs
        // from 10 to 1000, the custom rate below from 0.1 to 1000, both with a scale of 0.1.
        maxFpsSpinner = SetupFloatSpinner(window, kMaxFpsSpinner, kMaxFpsEdit, 10.0f, 1000.0f,
                                          static_cast<float>(settings.maxFps), 0.1f);
        frameRateSpinner =
            SetupFloatSpinner(window, kCustomRateSpinner, kCustomRateEdit, 0.1f, 1000.0f,
                              static_cast<float>(settings.customFrameRate), 0.1f);
        if (HICON icon = LoadIconA(GetModuleInstance(), MAKEINTRESOURCEA(kPageIcon))) {
            SendDlgItemMessageA(window, kPageIconControl, STM_SETICON,
                                reinterpret_cast<WPARAM>(icon), 0);
        }
        ShowNormalForm();
        return TRUE;
    case WM_DESTROY:
        // Only the normal form made spinners. The null pointers afterwards keep ShowNormalForm
        // from touching released controls; pageWindow keeps its value, which is why the destructor
        // asks IsWindow.
        if (progressMode == 0) {
            ReleaseISpinner(maxFpsSpinner);
            ReleaseISpinner(frameRateSpinner);
            maxFpsSpinner = nullptr;
            frameRateSpinner = nullptr;
        }
        return TRUE;
    case CC_SPINNER_CHANGE: {
        auto* spinner = reinterpret_cast<ISpinnerControl*>(lParam);
        if (spinner != nullptr) {
            // The low word is the spinner's control id. The value arrives as a float, so 0.1 is
            // stored as about 0.1000000015.
            if (LOWORD(wParam) == kCustomRateSpinner) {
                settings.customFrameRate = static_cast<double>(spinner->GetFVal());
            } else if (LOWORD(wParam) == kMaxFpsSpinner) {
                settings.maxFps = static_cast<double>(spinner->GetFVal());
            }
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (progressMode == 0) {
            OnCommand(LOWORD(wParam));
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Reads the state back from the control instead of flipping the flag, so the copy agrees with the
// screen. The caller passes only the control's id, so the kind of notification plays no part.
void QXRendererParamDlg::OnCommand(int id) {
    using namespace render_setup;
    const HWND page = pageWindow;
    switch (id) {
    case kControllerCheck:
        settings.controllerFileOutput = ParamDlgIsChecked(page, id);
        FillDefaultPaths();
        break;
    case kSwfCheck:
        settings.swfOutput = ParamDlgIsChecked(page, id);
        FillDefaultPaths();
        break;
    case kLoadIntoMemoryCheck:
        settings.loadIntoDeviceMemory = ParamDlgIsChecked(page, id);
        // Loading into the device needs a controller file too, so this flag also brings in its
        // default path.
        FillDefaultPaths();
        break;
    case kDisplayWhileRenderingCheck:
        settings.displayWhileRendering = ParamDlgIsChecked(page, id);
        break;
    case kQuickRenderingCheck:
        settings.quickRendering = ParamDlgIsChecked(page, id);
        break;
    case kMaxFpsCheck:
        settings.maxFpsOn = ParamDlgIsChecked(page, id);
        break;
    case kProtectCheck:
        settings.protectSwfLpv = ParamDlgIsChecked(page, id);
        break;
    case kHostRateRadio:
    case kCustomRateRadio:
    case kDynamicRadio:
        // Two flags hold three choices: dynamic is 1 and 0, custom rate 0 and 1, host rate 0 and
        // 0. All three buttons therefore lead to the same reading of both.
        settings.dynamicRendering = ParamDlgIsChecked(page, kDynamicRadio);
        settings.customFrameRateOn = ParamDlgIsChecked(page, kCustomRateRadio);
        break;
    case kControllerButton:
        OnChooseFile(kControllerFileExtension, settings.controllerFile,
                     settings.controllerFileOutput, kControllerText, kControllerCheck);
        break;
    case kSwfButton:
        OnChooseFile(kSwfFileExtension, settings.swfFile, settings.swfOutput, kSwfText, kSwfCheck);
        break;
    default:
        break;
    }
}

// The path and flag refer to members of settings, so a choice lands in the copy at once. Picking a
// file also switches its output on; after Cancel the flag keeps its value. The controls are
// refreshed either way.
void QXRendererParamDlg::OnChooseFile(const char* extension, XAString<char>& path, uint8_t& flag,
                                      int textId, int checkId) {
    FillDefaultPaths();
    if (ChooseFile(extension, path)) {
        FillDefaultPaths();
        if (!path.IsEmpty()) {
            flag = 1;
        }
    }
    ShowPath(pageWindow, textId, path.CStr());
    ParamDlgSetCheck(pageWindow, checkId, flag);
}

// Fills only empty paths, so a chosen file is never replaced. With swfOutput 1 and an empty
// swfFile the default path is stored and shown; with swfOutput 0 it stays empty.
void QXRendererParamDlg::FillDefaultPaths() {
    using namespace render_setup;
    if ((settings.controllerFileOutput != 0 || settings.loadIntoDeviceMemory != 0) &&
        settings.controllerFile.IsEmpty()) {
        settings.controllerFile = GetSavePath(kControllerFileExtension);
        ShowPath(pageWindow, kControllerText, settings.controllerFile.CStr());
    }
    if (settings.swfOutput != 0 && settings.swfFile.IsEmpty()) {
        settings.swfFile = GetSavePath(kSwfFileExtension);
        ShowPath(pageWindow, kSwfText, settings.swfFile.CStr());
    }
}

void QXRendererParamDlg::ShowNormalForm() {
    using namespace render_setup;
    const HWND page = pageWindow;
    if (maxFpsSpinner != nullptr) {
        // FALSE suppresses the change message, which would otherwise come back to DialogProc and
        // overwrite the double with its float rounding.
        maxFpsSpinner->SetValue(static_cast<float>(settings.maxFps), FALSE);
    }
    if (frameRateSpinner != nullptr) {
        frameRateSpinner->SetValue(static_cast<float>(settings.customFrameRate), FALSE);
    }
    ShowPath(page, kControllerText, settings.controllerFile.CStr());
    ShowPath(page, kSwfText, settings.swfFile.CStr());
    ParamDlgSetCheck(page, kControllerCheck, settings.controllerFileOutput);
    ParamDlgSetCheck(page, kSwfCheck, settings.swfOutput);
    ParamDlgSetCheck(page, kProtectCheck, settings.protectSwfLpv);
    ParamDlgSetCheck(page, kDisplayWhileRenderingCheck, settings.displayWhileRendering);
    ParamDlgSetCheck(page, kQuickRenderingCheck, settings.quickRendering);
    ParamDlgSetCheck(page, kDynamicRadio, settings.dynamicRendering);
    ParamDlgSetCheck(page, kLoadIntoMemoryCheck, settings.loadIntoDeviceMemory);
    ParamDlgSetCheck(page, kCustomRateRadio, settings.customFrameRateOn);
    ParamDlgSetCheck(page, kMaxFpsCheck, settings.maxFpsOn);
    // The host rate has no flag of its own: it is the choice when both others are 0.
    ParamDlgSetCheck(page, kHostRateRadio,
                     settings.dynamicRendering == 0 && settings.customFrameRateOn == 0 ? 1 : 0);
    for (int id : kParamDlgDisabledRows) {
        static_cast<void>(EnableWindow(GetDlgItem(page, id), FALSE));
    }
}

void QXRendererParamDlg::ShowProgressForm() {
    using namespace render_setup;
    const HWND page = pageWindow;
    // An output that is off shows blank even if its path is still kept, so a controller file named
    // only for loading into memory does not appear.
    ShowPath(page, kControllerText,
             settings.controllerFileOutput != 0 ? settings.controllerFile.CStr() : "");
    ShowPath(page, kSwfText, settings.swfOutput != 0 ? settings.swfFile.CStr() : "");
}

// Tries three folders in turn: the one last chosen for this type, the host's scene folder, then
// the system's temporary folder.
XAString<char> QXRendererParamDlg::GetSavePath(const char* extension) {
    XAFsName<char> folder;
    {
        LRegKey key(kRegistryKey, false);
        XAString<char> stored;
        // A stored folder counts only if it is shorter than the chooser's name buffer and still
        // exists; one deleted since then falls through to the scene folder.
        if (key.IsOpen() && key.ReadString(ParamDlgSavePathValue(extension).CStr(), &stored) &&
            stored.GetLength() < kChooserNameSize && ParamDlgFolderExists(XAFsName<char>(stored))) {
            folder = XAFsName<char>(stored);
        }
    }
    const XAString<char> fileName = SceneOutputFileName(extension);
    if (folder.IsEmpty()) {
        folder = XAFsName<char>(GetCOREInterface()->GetDir(APP_SCENE_DIR));
    }
    if (folder.IsEmpty()) {
        char temporary[kChooserNameSize * 4] = {};
        const DWORD length = GetTempPathA(sizeof(temporary), temporary);
        // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small, so
        // only a length between the two means a usable path.
        if (length > 0 && length < sizeof(temporary)) {
            folder = XAFsName<char>(temporary).GetFullPath();
        }
    }
    return folder.CombineAsWritten(fileName.CStr());
}

// Returns true with the new name in path; on false the path is unchanged, whether the user
// cancelled or the dialog failed.
bool QXRendererParamDlg::ChooseFile(const char* extension, XAString<char>& path) {
    // 1. Where the dialog starts.
    const XAFsName<char> start(path.IsEmpty() ? GetSavePath(extension) : path);
    XAString<char> initialFolder = StripTrailingSlashes(start.GetDirectory());
    if (initialFolder.IsEmpty()) {
        initialFolder = GetCOREInterface()->GetDir(APP_SCENE_DIR);
    }
    char name[kChooserNameSize] = {};
    const XAFsName<char> startName = start.GetFileName();
    // At most sizeof(name) - 1 bytes go into the zeroed buffer, so the text stays terminated; a
    // longer name is cut.
    std::memcpy(name, startName.CStr(),
                std::min<size_t>(static_cast<size_t>(startName.GetLength()), sizeof(name) - 1));
    const char* title = GetResourceString(kChooserTitleString);
    const XAString<char> titleCopy = title != nullptr ? title : "";

    // 2. The save-file dialog, Explorer style. A folder that is missing or is none is refused
    // in the dialog, with its reason, and not first at render time.
    OPENFILENAMEA dialog;
    dialog.hwndOwner = pageWindow;
    dialog.lpstrFilter = OutputTypeDescription(extension);
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name;
    dialog.nMaxFile = sizeof(name);
    dialog.lpstrInitialDir = initialFolder.CStr();
    dialog.lpstrTitle = titleCopy.CStr();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    dialog.lpstrDefExt = nullptr;
    if (GetSaveFileNameA(&dialog) == FALSE) {
        // FALSE means cancel or failure alike. Only a name too long for the buffer gets a message;
        // other cases end silently.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            std::string shown = path.CStr();
            static_cast<void>(UserPathOf(path.CStr(), PathText::kWindows1252, shown));
            const XAString<char> text = XAString<char>::Format(
                "The chosen file name is too long: a name has at most %d characters.\n\n"
                "The file name stays '%s'.",
                kChooserNameSize - 1, shown.c_str());
            static_cast<void>(MaxMsgBox(GetCOREInterface()->GetMAXHWnd(), text.CStr(),
                                        kFileNameCaption,
                                        MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
        }
        return false;
    }

    // 3. The requested extension, unless the name has it in some case.
    XAFsName<char> chosen(name);
    // Comes before step 4, which decides by the extension whether the name is a controller file's.
    if (!StrEqualNoCase(chosen.GetExtension().CStr(), extension)) {
        chosen = chosen.AppendExtension(extension);
    }

    // 4. A controller file's name must suit the controller.
    if (StrEqualNoCase(chosen.GetExtension().CStr(), kControllerFileExtension)) {
        const XAFsName<char> fileName = chosen.GetFileName();
        const XAString<char> compatible = MakeDeviceCompatibleName(fileName);
        if (compatible != fileName && g_askFileNameQuestion) {
            const XAString<char> text =
                XAString<char>("The file name is not ZDV compatible!\n\n") +
                XAString<char>::Format("Change the name to '%s'?", compatible.CStr());
            DWORD extra = 0;
            const int answer =
                MaxMsgBox(GetCOREInterface()->GetMAXHWnd(), text.CStr(), kFileNameCaption,
                          MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL, 0, &extra);
            // Checked apart from the answer, so the tick counts with Cancel as well.
            if ((extra & kParamDlgDontAskAgain) != 0) {
                g_askFileNameQuestion = false;
            }
            // Cancel keeps the typed name and still completes the choice. With OK only the file
            // name is swapped; the folder is joined without adding a separator, so GetDirectory
            // must return its trailing one.
            if (answer == IDOK) {
                chosen = XAFsName<char>(chosen.GetDirectory() + compatible);
            }
        }
    }

    // 5. The name, and its folder for the next default of this output type.
    path = chosen;
    LRegKey key(kRegistryKey, true);
    // Without the key the choice still stands; just the folder is not remembered for GetSavePath.
    if (key.IsOpen()) {
        static_cast<void>(key.WriteString(ParamDlgSavePathValue(extension).CStr(),
                                          StripTrailingSlashes(chosen.GetDirectory()).CStr()));
    }
    return true;
}
