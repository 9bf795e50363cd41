#include "platform/ui/FileDialog.h"

#include "platform/ui/MessageBox.h"
#include "platform/win/Path.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

// Cancels every dialog and writes it to stderr.
class DefaultResponder final : public FileDialogResponder {
public:
    bool Answer(const OPENFILENAMEA& dialog, bool save, std::string&) override {
        const char* title =
            dialog.lpstrTitle != nullptr ? dialog.lpstrTitle : (save ? "Save As" : "Open");
        std::fprintf(stderr, "file dialog \"%s\": cancelled (no one to ask)\n", title);
        return false;
    }
};

DefaultResponder defaultResponder;
std::atomic<FileDialogResponder*> responder{&defaultResponder};
thread_local DWORD lastError = 0;

// The name's last component has an extension.
bool HasExtension(const std::string& name) {
    const size_t separator = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

bool Exists(const std::string& name) {
    std::string path;
    struct stat info {};
    return TranslatePath(name.c_str(), path) && ::stat(path.c_str(), &info) == 0;
}

BOOL Show(OPENFILENAMEA* dialog, bool save) noexcept {
    lastError = 0;
    if (dialog == nullptr) {
        return FALSE;
    }
    try {
        std::string file;
        if (!responder.load()->Answer(*dialog, save, file) || file.empty()) {
            return FALSE;
        }
        if (dialog->lpstrDefExt != nullptr && dialog->lpstrDefExt[0] != '\0' &&
            !HasExtension(file)) {
            file += '.';
            file += dialog->lpstrDefExt;
        }
        if (dialog->lpstrFile == nullptr || file.size() >= dialog->nMaxFile) {
            lastError = FNERR_BUFFERTOOSMALL;
            return FALSE;
        }
        if (save && (dialog->Flags & OFN_OVERWRITEPROMPT) != 0 && Exists(file)) {
            const std::string question = file + " already exists.\nDo you want to replace it?";
            const char* title = dialog->lpstrTitle != nullptr ? dialog->lpstrTitle : "Save As";
            if (MessageBoxA(nullptr, question.c_str(), title, MB_YESNO | MB_ICONEXCLAMATION) !=
                IDYES) {
                return FALSE;
            }
        }
        std::memcpy(dialog->lpstrFile, file.c_str(), file.size() + 1);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

} // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) noexcept {
    return Show(dialog, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) noexcept {
    return Show(dialog, true);
}

DWORD CommDlgExtendedError() noexcept {
    return lastError;
}

FileDialogResponder* SetFileDialogResponder(FileDialogResponder* value) noexcept {
    FileDialogResponder* previous =
        responder.exchange(value != nullptr ? value : &defaultResponder);
    return previous == &defaultResponder ? nullptr : previous;
}
