/*
 * Puts each "Open" or "Save As" request to the installed responder and packs the answer into the
 * caller's buffer. Both entry points run through ShowFileDialog, which clears the thread's error,
 * asks, completes and checks the name, and writes the buffer as its last step, so a refusal leaves
 * it unchanged. An "Open" with multiple selection branches off to ShowMany. The responder is
 * shared by the whole process through an atomic pointer, while the error belongs to the calling
 * thread.
 */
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
// Holds the default in place of null, so callers use it without a test. The atomic guards the
// pointer, not the object's lifetime.
std::atomic<FileDialogResponder*> responder{&defaultResponder};
thread_local DWORD lastError = 0;

// The name's last component has an extension.
bool HasExtension(const std::string& name) {
    // A dot in a folder's name does not count: in "C:\my.dir\file" the last separator comes after
    // the dot. A name ending in a dot counts as having an extension.
    const size_t separator = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

bool Exists(const std::string& name) {
    std::string path;
    struct stat info {};
    // A folder of that name counts as existing too; a name that TranslatePath refuses does not.
    return TranslatePath(name.c_str(), path) && ::stat(path.c_str(), &info) == 0;
}

// The files of a multiple selection as lpstrFile takes them: the folder, then each name, each
// text ended by a NUL and the list by an empty text; one file is its full name and two NULs.
std::string JoinSelection(const std::vector<std::string>& files) {
    // The list must not be empty, which ShowMany has checked.
    if (files.size() == 1) {
        return files.front() + '\0' + '\0';
    }
    const std::string& first = files.front();
    const size_t separator = first.find_last_of('\\');
    const std::string folder = separator != std::string::npos ? first.substr(0, separator) : "";
    std::string joined = folder + '\0';
    for (const std::string& file : files) {
        // "C:\a\x.txt" and "C:\a\y.txt" become "C:\a", "x.txt" and "y.txt". A file outside the
        // first one's folder keeps its full name.
        const bool inFolder = !folder.empty() && file.size() > folder.size() + 1 &&
                              file.compare(0, folder.size() + 1, folder + '\\') == 0;
        joined += inFolder ? file.substr(folder.size() + 1) : file;
        joined += '\0';
    }
    return joined + '\0';
}

BOOL ShowMany(OPENFILENAMEA* dialog) {
    std::vector<std::string> files;
    if (!responder.load()->AnswerMany(*dialog, files) || files.empty()) {
        return FALSE;
    }
    for (const std::string& file : files) {
        // An empty name would read as the end of the list, so it counts as a cancel.
        if (file.empty()) {
            return FALSE;
        }
    }
    const std::string joined = JoinSelection(files);
    // The joined size already includes the closing NULs, so an exact fit is allowed, unlike the
    // single name in ShowFileDialog.
    if (dialog->lpstrFile == nullptr || joined.size() > dialog->nMaxFile) {
        lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(dialog->lpstrFile, joined.data(), joined.size());
    return TRUE;
}

BOOL ShowFileDialog(OPENFILENAMEA* dialog, bool save) noexcept {
    lastError = 0;
    if (dialog == nullptr) {
        return FALSE;
    }
    try {
        if (!save && (dialog->Flags & OFN_ALLOWMULTISELECT) != 0) {
            return ShowMany(dialog);
        }
        std::string file;
        if (!responder.load()->Answer(*dialog, save, file) || file.empty()) {
            return FALSE;
        }
        if (dialog->lpstrDefExt != nullptr && dialog->lpstrDefExt[0] != '\0' &&
            !HasExtension(file)) {
            file += '.';
            file += dialog->lpstrDefExt;
        }
        // The size leaves out the terminator: with nMaxFile 8, a name of 7 characters fits and one
        // of 8 does not.
        if (dialog->lpstrFile == nullptr || file.size() >= dialog->nMaxFile) {
            lastError = FNERR_BUFFERTOOSMALL;
            return FALSE;
        }
        // Asked after the extension is added, so the name tested is the one returned, and after
        // the size check, so no one is asked about a name that cannot be delivered.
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

bool FileDialogResponder::AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files) {
    std::string file;
    if (!Answer(dialog, false, file)) {
        return false;
    }
    files.push_back(std::move(file));
    return true;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) noexcept {
    return ShowFileDialog(dialog, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* dialog) noexcept {
    return ShowFileDialog(dialog, true);
}

DWORD CommDlgExtendedError() noexcept {
    return lastError;
}

FileDialogResponder* SetFileDialogResponder(FileDialogResponder* value) noexcept {
    FileDialogResponder* previous =
        responder.exchange(value != nullptr ? value : &defaultResponder);
    // The default is reported as null, so passing the result back later restores it.
    return previous == &defaultResponder ? nullptr : previous;
}
