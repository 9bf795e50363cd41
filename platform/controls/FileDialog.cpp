/*
 * Puts the "Open" and "Save As" dialogs to a replaceable responder and hands the chosen name back
 * in the caller's buffer. A call enters through GetOpenFileNameA or GetSaveFileNameA, runs through
 * ShowFileDialog to the responder, and on success writes lpstrFile and records the folder for
 * later dialogs of the same kind. The helpers in ui::file_dialog resolve, check and word file
 * names; the console responder loops over them until a name passes. Remembered folders are shared
 * by the process under one mutex, the responder is an atomic pointer, and the error code belongs
 * to the calling thread.
 */
#include "platform/controls/FileDialog.h"

#include "platform/controls/FileDialogInternal.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Screen.h"
#include "platform/win/Find.h"
#include "platform/win/Path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>

namespace ui::file_dialog {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// False covers a name that cannot be translated, a failed stat and a lack of memory alike, so the
// noexcept callers need no handling of their own.
bool Stat(const std::string& name, struct stat& info) noexcept {
    std::string path;
    try {
        return TranslatePath(name.c_str(), path) && ::stat(path.c_str(), &info) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Why `folder`, which is no folder, cannot hold the chosen file: "Path does not exist." when it
// is not there; otherwise the system's reason, "Not a directory." for a file on the way (or the
// folder itself a file), "Permission denied." for a folder on the way that may not be searched.
// May throw bad_alloc.
std::string FolderFault(const std::string& folder) {
    std::string path;
    struct stat info {};
    // Stays ENOENT when the name cannot be translated, so such a folder is reported as a path that
    // does not exist.
    int fault = ENOENT;
    if (TranslatePath(folder.c_str(), path)) {
        // The caller has already found that this is no folder, so a stat that succeeds means
        // something else stands there: ENOTDIR.
        fault = ::stat(path.c_str(), &info) == 0 ? ENOTDIR : errno;
    }
    if (fault == ENOENT) {
        return "Path does not exist.";
    }
    return std::generic_category().message(fault) + ".";
}

// The folder of the file chosen last in a dialog of each kind of file, for the life of the
// process. A kind is the dialog's filter and default extension, so that the "Open" and "Save As"
// dialogs of one kind of file share it.
struct RememberedFolders {
    // Guards the map and both start folders. Hold it only for copying or assigning, never around a
    // file system query.
    std::mutex mutex;
    std::map<std::string, std::string> folders;
    // The folder of the program's current file (SetFileDialogStartFolder), or its Linux path
    // where the system cannot name it (SetFileDialogStartLinuxFolder); one of them at most.
    std::string start;
    std::string startLinux;
};

RememberedFolders& Remembered() {
    static auto* remembered = new RememberedFolders; // Never destroyed: dialogs run until exit.
    return *remembered;
}

// Builds the map key from the filter's texts, each with its NUL, one more NUL, then the default
// extension. The filter "Text\0*.txt\0\0" with "txt" gives "Text\0*.txt\0\0txt". The extra NUL
// marks where the filter ends, so a filter text cannot be mistaken for the extension.
std::string KindOf(const OPENFILENAMEA& dialog) {
    std::string kind;
    // The filter's texts up to the empty one that ends the list.
    for (const char* p = dialog.lpstrFilter; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        kind += p;
        kind += '\0';
    }
    kind += '\0';
    if (dialog.lpstrDefExt != nullptr) {
        kind += dialog.lpstrDefExt;
    }
    return kind;
}

} // namespace

// Makes a name absolute against the current folder and drops trailing separators; the result is
// empty when the system cannot resolve it.
std::string FullName(const std::string& name) {
    std::string full(MAX_PATH, '\0');
    DWORD length =
        GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success GetFullPathNameA returns the length without the terminator; when the buffer is
    // too small it returns the size needed, terminator included. A length that reaches the buffer
    // size therefore means a second call with a larger buffer.
    if (length >= full.size()) {
        full.assign(length, '\0');
        length =
            GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // The second call can fall short too, if the current folder has changed to a longer one in
    // between.
    if (length == 0 || length >= full.size()) {
        return {};
    }
    full.resize(length);
    // "C:\data\" becomes "C:\data", but "C:\" and a lone "\" keep their separator, since without
    // it they would no longer name a root.
    while (full.size() > 1 && IsSeparator(full.back()) && !(full.size() == 3 && full[1] == ':')) {
        full.pop_back();
    }
    return full;
}

// Empty when the name has no separator or ends in one. A root keeps its separator: "C:\data\a.txt"
// gives "C:\data", while "C:\a.txt", with its separator at index 2, gives "C:\".
std::string FolderOf(const std::string& full) {
    const size_t separator = full.find_last_of("\\/");
    if (separator == std::string::npos || separator + 1 == full.size()) {
        return {};
    }
    const bool root = separator == 0 || (separator == 2 && full[1] == ':');
    return full.substr(0, root ? separator + 1 : separator);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + '\\' + name;
}

// A leading separator or a colon as the second character makes the typed name stand by itself;
// otherwise it is taken relative to the folder. With "C:\data", "sub\a.txt" gives
// "C:\data\sub\a.txt".
std::string Resolve(const std::string& folder, const std::string& typed) {
    const bool absolute =
        (!typed.empty() && IsSeparator(typed.front())) || (typed.size() >= 2 && typed[1] == ':');
    return FullName(absolute || folder.empty() ? typed : Join(folder, typed));
}

bool IsFolder(const std::string& name) noexcept {
    struct stat info {};
    return !name.empty() && Stat(name, info) && S_ISDIR(info.st_mode);
}

// True for whatever stat finds, folders included.
bool Exists(const std::string& name) noexcept {
    struct stat info {};
    return !name.empty() && Stat(name, info);
}

// The dot must come after the last separator or colon: in "C:\v1.2\notes" the dot at index 5 lies
// before the separator at 7, so there is no extension. A trailing dot counts as one, which lets
// "notes." escape the default extension.
bool HasExtension(const std::string& name) noexcept {
    const size_t separator = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

std::string WithDefaultExtension(const OPENFILENAMEA& dialog, const std::string& name) {
    if (dialog.lpstrDefExt == nullptr || dialog.lpstrDefExt[0] == '\0' || HasExtension(name)) {
        return name;
    }
    return name + '.' + dialog.lpstrDefExt;
}

// The conversion's result is ignored. The text starts as the name itself, so a conversion that
// leaves it untouched still gives something to show.
std::string ShownName(const std::string& name, PathText text) {
    std::string shown = name;
    static_cast<void>(UserPathOf(name.c_str(), text, shown));
    return shown;
}

std::string SystemName(const std::string& typed, PathText text) {
    std::string name;
    static_cast<void>(SystemPathOf(typed.c_str(), text, name));
    return name;
}

// Returns the message to show, or an empty text when the name passes. The folder is checked first,
// and OFN_FILEMUSTEXIST alone is enough to require it, so a wrong path is reported as such and not
// as a missing file.
std::string Refusal(const OPENFILENAMEA& dialog, const std::string& typed, const std::string& full,
                    PathText text) {
    if ((dialog.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 &&
        !IsFolder(FolderOf(full))) {
        return ShownName(FolderOf(full), text) + "\n" + FolderFault(FolderOf(full)) +
               "\nCheck the path and try again.";
    }
    if ((dialog.Flags & OFN_FILEMUSTEXIST) != 0 && !Exists(full)) {
        return typed + "\nFile not found.\nCheck the file name and try again.";
    }
    return {};
}

// An empty text means there is nothing to ask: the dialog opens, the flag is not set or the file
// does not exist yet.
std::string ReplaceQuestion(const OPENFILENAMEA& dialog, bool save, const std::string& full) {
    if (!save || (dialog.Flags & OFN_OVERWRITEPROMPT) == 0 || !Exists(full)) {
        return {};
    }
    return ShownName(full, PathText::kWindows1252) + " already exists.\nDo you want to replace it?";
}

const char* CaptionOf(const OPENFILENAMEA& dialog, bool save) noexcept {
    return dialog.lpstrTitle != nullptr ? dialog.lpstrTitle : (save ? "Save As" : "Open");
}

bool ShowsOnServer() noexcept {
    return WindowsShowOnServer();
}

// Tries the folder of the dialog's kind, then the start folder, and returns an empty text when
// neither is a folder now. A remembered folder that has vanished stays in the map and is used
// again once it is back.
std::string RememberedFolder(const OPENFILENAMEA& dialog) {
    RememberedFolders& remembered = Remembered();
    std::string folder;
    {
        std::lock_guard lock(remembered.mutex);
        const auto found = remembered.folders.find(KindOf(dialog));
        if (found != remembered.folders.end()) {
            folder = found->second;
        }
    }
    // Checked after the lock is released, so that a slow file system does not hold up other
    // threads' dialogs.
    if (IsFolder(folder)) {
        return folder;
    }
    {
        std::lock_guard lock(remembered.mutex);
        folder = remembered.start;
    }
    return IsFolder(folder) ? folder : std::string();
}

std::string StartLinuxFolder() {
    RememberedFolders& remembered = Remembered();
    std::string folder;
    {
        std::lock_guard lock(remembered.mutex);
        folder = remembered.startLinux;
    }
    std::error_code failure;
    // The error_code overload reports a failed query as false instead of throwing.
    return !folder.empty() && std::filesystem::is_directory(folder, failure) ? folder
                                                                             : std::string();
}

// A name that cannot be resolved, or has no folder part, leaves the earlier entry as it was.
void RememberFolder(const OPENFILENAMEA& dialog, const std::string& file) {
    const std::string full = FullName(file);
    const std::string folder = full.empty() ? full : FolderOf(full);
    if (folder.empty()) {
        return;
    }
    RememberedFolders& remembered = Remembered();
    std::lock_guard lock(remembered.mutex);
    remembered.folders[KindOf(dialog)] = folder;
}

} // namespace ui::file_dialog

void SetFileDialogStartFolder(const char* folder) noexcept {
    auto& remembered = ui::file_dialog::Remembered();
    try {
        // Resolved now, and before the lock is taken, so a later change of the current folder does
        // not move the start folder.
        const std::string full =
            folder != nullptr && folder[0] != '\0' ? ui::file_dialog::FullName(folder) : "";
        std::lock_guard lock(remembered.mutex);
        remembered.start = full;
        remembered.startLinux.clear();
    } catch (const std::bad_alloc&) {
        // The lock taken inside the try block was released as the exception left it, so taking it
        // again cannot deadlock. Clearing both folders needs no memory and leaves no stale start
        // folder.
        std::lock_guard lock(remembered.mutex);
        remembered.start.clear();
        remembered.startLinux.clear();
    }
}

void SetFileDialogStartLinuxFolder(const char* folder) noexcept {
    auto& remembered = ui::file_dialog::Remembered();
    // Taken outside the try block, so the handler below still holds it and must not lock again.
    std::lock_guard lock(remembered.mutex);
    remembered.start.clear();
    try {
        remembered.startLinux = folder != nullptr ? folder : "";
    } catch (const std::bad_alloc&) {
        remembered.startLinux.clear();
    }
}

namespace {

using ui::file_dialog::CaptionOf;
using ui::file_dialog::ShowsOnServer;

FileDialogWindowResponder windowResponder;

// The window where the thread's windows show on the X server; anywhere else a cancel, written
// to stderr.
class DefaultResponder final : public FileDialogResponder {
public:
    bool Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) override {
        if (ShowsOnServer()) {
            return windowResponder.Answer(dialog, save, file);
        }
        std::fprintf(stderr, "file dialog \"%s\": cancelled (no one to ask)\n",
                     CaptionOf(dialog, save));
        return false;
    }
    bool AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files) override {
        if (ShowsOnServer()) {
            return windowResponder.AnswerMany(dialog, files);
        }
        // The base version calls this class's Answer, which writes the cancel to stderr.
        return FileDialogResponder::AnswerMany(dialog, files);
    }
    // Follows the same test as Answer: the window checks names itself, and the other branch never
    // yields a name to check.
    [[nodiscard]] bool ChecksNames() const override { return ShowsOnServer(); }
};

DefaultResponder defaultResponder;
// Never null: SetFileDialogResponder stores the default responder in place of null, so
// ShowFileDialog can dereference it unchecked.
std::atomic<FileDialogResponder*> responder{&defaultResponder};
thread_local DWORD lastError = 0;

// The files of a multiple selection as lpstrFile takes them: the folder, then each name, each
// text ended by a NUL and the list by an empty text; one file is its full name and two NULs.
std::string JoinSelection(const std::vector<std::string>& files) {
    // Needs at least one file; ShowMany turns away an empty list first.
    if (files.size() == 1) {
        return files.front() + '\0' + '\0';
    }
    // The first file sets the folder for the whole list. "C:\d\a.txt" and "C:\d\b.txt" give
    // "C:\d\0a.txt\0b.txt\0\0", 18 characters.
    const std::string& first = files.front();
    const size_t separator = first.find_last_of('\\');
    const std::string folder = separator != std::string::npos ? first.substr(0, separator) : "";
    std::string joined = folder + '\0';
    for (const std::string& file : files) {
        // The compared prefix includes the backslash, so "C:\d2\x" is not taken to lie in "C:\d".
        // The size test rules out an empty remainder, which would end the list early. A file
        // outside the folder keeps its full name.
        const bool inFolder = !folder.empty() && file.size() > folder.size() + 1 &&
                              file.compare(0, folder.size() + 1, folder + '\\') == 0;
        joined += inFolder ? file.substr(folder.size() + 1) : file;
        joined += '\0';
    }
    return joined + '\0';
}

BOOL ShowMany(FileDialogResponder& asked, OPENFILENAMEA* dialog) {
    std::vector<std::string> files;
    if (!asked.AnswerMany(*dialog, files) || files.empty()) {
        return FALSE;
    }
    for (const std::string& file : files) {
        // An empty name would read as the end of the list, so the whole answer counts as a cancel.
        if (file.empty()) {
            return FALSE;
        }
    }
    const std::string joined = JoinSelection(files);
    // The joined text already counts its closing NULs, so a size equal to nMaxFile still fits.
    if (dialog->lpstrFile == nullptr || joined.size() > dialog->nMaxFile) {
        lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(dialog->lpstrFile, joined.data(), joined.size());
    ui::file_dialog::RememberFolder(*dialog, files.front());
    return TRUE;
}

BOOL ShowFileDialog(OPENFILENAMEA* dialog, bool save) noexcept {
    // Reset before anything can return, so a cancel reads as 0 and not as the error of an earlier
    // dialog.
    lastError = 0;
    if (dialog == nullptr) {
        return FALSE;
    }
    // Loaded once, so that Answer and ChecksNames reach the same responder even if another thread
    // installs a new one meanwhile.
    FileDialogResponder& asked = *responder.load();
    try {
        if (!save && (dialog->Flags & OFN_ALLOWMULTISELECT) != 0) {
            return ShowMany(asked, dialog);
        }
        std::string file;
        if (!asked.Answer(*dialog, save, file) || file.empty()) {
            return FALSE;
        }
        const bool checked = asked.ChecksNames();
        // The extension goes on before the size check and the replace question, since both must
        // see the final name: "plan" with "txt" is 8 characters and needs an nMaxFile of at least
        // 9.
        if (!checked) {
            file = ui::file_dialog::WithDefaultExtension(*dialog, file);
        }
        // Here the size leaves out the terminator, hence >= where ShowMany compares with >.
        if (dialog->lpstrFile == nullptr || file.size() >= dialog->nMaxFile) {
            lastError = FNERR_BUFFERTOOSMALL;
            return FALSE;
        }
        // Asked only once the name is known to fit, so the user does not agree to replace a file
        // that is then turned down.
        if (!checked) {
            const std::string question = ui::file_dialog::ReplaceQuestion(*dialog, save, file);
            if (!question.empty() &&
                MessageBoxA(nullptr, question.c_str(), CaptionOf(*dialog, save),
                            MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
                return FALSE;
            }
        }
        std::memcpy(dialog->lpstrFile, file.c_str(), file.size() + 1);
        ui::file_dialog::RememberFolder(*dialog, file);
        return TRUE;
    } catch (const std::bad_alloc&) {
        // Running out of memory looks like a cancel, with the error left at 0. No other exception
        // is caught, so one thrown by a responder would meet noexcept and end the process.
        return FALSE;
    }
}

} // namespace

// Asks for a single file through the virtual Answer, with save false because only "Open" dialogs
// select several. The file is appended to whatever the list holds.
bool FileDialogResponder::AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files) {
    std::string file;
    if (!Answer(dialog, false, file)) {
        return false;
    }
    files.push_back(std::move(file));
    return true;
}

bool FileDialogConsoleResponder::Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) {
    if (ShowsOnServer()) {
        return windowResponder.Answer(dialog, save, file);
    }
    namespace fd = ui::file_dialog;
    std::string folder = dialog.lpstrInitialDir != nullptr && dialog.lpstrInitialDir[0] != '\0'
                             ? fd::FullName(dialog.lpstrInitialDir)
                             : fd::RememberedFolder(dialog);
    if (folder.empty()) {
        folder = fd::FullName(".");
    }
    std::fprintf(m_out, "[%s] %s\nfolder: %s\n", save ? "save" : "open", CaptionOf(dialog, save),
                 fd::ShownName(folder, PathText::kUtf8).c_str());
    // Steps through the pairs and prints just the descriptions. A description with no patterns
    // after it stops the loop, because stepping past that empty text would read beyond the end of
    // the list.
    for (const char* p = dialog.lpstrFilter; p != nullptr && *p != '\0';) {
        const char* patterns = p + std::strlen(p) + 1;
        std::fprintf(m_out, "  %s\n", p);
        if (*patterns == '\0') {
            break;
        }
        p = patterns + std::strlen(patterns) + 1;
    }
    while (true) {
        std::fputs("file name (empty: Cancel)? ", m_out);
        std::fflush(m_out);
        char line[4096];
        if (std::fgets(line, sizeof line, m_in) == nullptr) {
            // Ends the prompt's line, since no typed newline did.
            std::fputc('\n', m_out);
            return false;
        }
        std::string typed(line);
        // Removes a carriage return too, so input with CRLF line ends gives the same name.
        while (!typed.empty() && (typed.back() == '\n' || typed.back() == '\r')) {
            typed.pop_back();
        }
        if (typed.empty()) {
            return false;
        }
        // The console's UTF-8 Linux name, in the system's form.
        const std::string name = fd::SystemName(typed, PathText::kUtf8);
        // An empty name is kept from WithDefaultExtension, which would turn it into a name such as
        // ".txt" and hide that it is invalid. Otherwise the extension comes first, so the checks
        // below see the final file: "plan" in "C:\data" with "txt" becomes "C:\data\plan.txt".
        const std::string full =
            name.empty() ? name : fd::Resolve(folder, fd::WithDefaultExtension(dialog, name));
        if (full.empty()) {
            std::fprintf(m_out, "%s\nThe file name is not valid.\n", typed.c_str());
            continue;
        }
        if (const std::string refusal = fd::Refusal(dialog, typed, full, PathText::kUtf8);
            !refusal.empty()) {
            std::fprintf(m_out, "%s\n", refusal.c_str());
            continue;
        }
        // A "no" leads back to the prompt for another name, whereas in ShowFileDialog it cancels
        // the dialog.
        if (const std::string question = fd::ReplaceQuestion(dialog, save, full);
            !question.empty() && MessageBoxA(nullptr, question.c_str(), CaptionOf(dialog, save),
                                             MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
            continue;
        }
        file = full;
        return true;
    }
}

bool FileDialogConsoleResponder::AnswerMany(const OPENFILENAMEA& dialog,
                                            std::vector<std::string>& files) {
    if (ShowsOnServer()) {
        return windowResponder.AnswerMany(dialog, files);
    }
    return FileDialogResponder::AnswerMany(dialog, files);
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

// The swap is one atomic step. The built-in default is reported as null, so a caller can pass the
// returned value back later to restore what was there before.
FileDialogResponder* SetFileDialogResponder(FileDialogResponder* value) noexcept {
    FileDialogResponder* previous =
        responder.exchange(value != nullptr ? value : &defaultResponder);
    return previous == &defaultResponder ? nullptr : previous;
}
