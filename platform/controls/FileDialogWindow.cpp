// The file dialog as a window of the layer: a modal dialog made from a template in code, with the
// folder shown, its folders and the files that the chosen filter's patterns match (folders
// first, each in natural order: "a9" before "a10"), the name field, the filter list, Up, OK and
// Cancel. A name typed is taken relative to the folder shown; a folder's name goes into it, a
// pattern ("*.txt") lists what it matches. The names are checked as the dialog's flags ask
// before the dialog ends, each refusal or question a message box of its own over the dialog.
//
// The dialog runs on the calling thread through DialogBoxIndirectParamA: on the X server when the
// thread's windows show there, headless with the input of the thread's modal idle hook.
//
// A name the system's names cannot take (a character beyond Windows-1252, a '\') is listed as
// a window shows it ('?' for each such character) and refused with a box when it is chosen; such
// a folder can be entered, and left by Up, so that the dialog never holds the user in it.

#include "platform/controls/Controls.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/FileDialogInternal.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Input.h"
#include "platform/win/Find.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The controls of the dialog (FileDialog.h names those a user works).
enum : WORD {
    kUpId = psh1,
    kFolderId = stc1,
    kListId = lst1,
    kTypeId = cmb1,
    kNameId = edt1,
    kTypeLabelId = 0x0441,
    kNameLabelId = 0x0442,
    kFolderLabelId = 0x0443,
};

// The longest name the dialog reads from its name field.
constexpr int kNameFieldSize = 32768;

// What the list shows: a folder (its name followed by '/') or a file. An entry the system cannot
// name has its Linux path in `beyond` and the name a window shows.
struct Entry {
    std::string name;
    bool folder = false;
    std::string beyond;
};

// One run of the dialog.
struct Run {
    const OPENFILENAMEA* dialog = nullptr;
    bool save = false;
    bool many = false;
    std::vector<std::string> descriptions;
    std::vector<std::string> patterns; // of each filter: "*.lpv;*.lpp"
    int filter = 0;
    std::string folder;  // the folder shown, a full name without a trailing '\' (but a root)
    std::string beyond;  // in place of `folder`: the Linux path of a folder the system cannot name
    std::string pattern; // a pattern typed in the name field, in place of the filter's
    std::vector<Entry> entries;
    std::vector<std::string> chosen;
};

using ui::file_dialog::FolderOf;
using ui::file_dialog::FullName;
using ui::file_dialog::IsFolder;
using ui::file_dialog::Join;
using ui::file_dialog::RememberedFolder;

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Natural order: letters without regard to case, runs of digits by their value (of equal values
// the one with fewer leading zeros first: "a1" before "a01"), then byte order.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) != 0 && std::isdigit(cb) != 0) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])) != 0) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])) != 0) {
                ++endB;
            }
            // Leading zeros do not count towards the value.
            size_t startA = i;
            size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == '0') {
                ++startB;
            }
            const std::string_view runA(a.data() + startA, endA - startA);
            const std::string_view runB(b.data() + startB, endB - startB);
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            if (endA - i != endB - j) {
                return endA - i < endB - j;
            }
            i = endA;
            j = endB;
            continue;
        }
        const int la = std::tolower(ca);
        const int lb = std::tolower(cb);
        if (la != lb) {
            return la < lb;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return j < b.size();
    }
    return a < b;
}

// The entries of the Linux folder `linuxFolder` that `pattern` matches as a window shows their
// names, folders with `folders`, files without, leaving out the hidden ones: those the system
// can name by their system names, the others (all of them with `all`: the folder itself has no
// system name) by their Linux paths. The folder is read here, not through the system's search,
// which skips (and reports on the console) the names it cannot give, that the dialog lists.
void SearchFolder(const std::string& linuxFolder, const std::string& pattern, bool folders,
                  bool all, std::vector<Entry>& found) {
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::directory_iterator it(linuxFolder, failure);
    for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') {
            continue;
        }
        std::string system;
        const bool named = !all && WindowsPathOf(name.c_str(), system);
        std::error_code kind;
        const bool folder = it->is_directory(kind);
        std::string shown = named ? system : WindowTextOf(name);
        if (folder == folders && FindNameMatchesA(pattern.c_str(), shown.c_str())) {
            found.push_back(
                Entry{std::move(shown), folder, named ? std::string() : it->path().string()});
        }
    }
}

// The Linux path of the folder shown.
std::string LinuxFolder(const Run& run) {
    std::string linux;
    if (!run.beyond.empty()) {
        return run.beyond;
    }
    return TranslatePath(run.folder.c_str(), linux) ? linux : std::string();
}

// The folder's folders, then the files that the typed pattern or the filter's patterns match.
std::vector<Entry> List(const Run& run) {
    std::vector<Entry> folders;
    std::vector<Entry> files;
    const std::string linux = LinuxFolder(run);
    const bool all = !run.beyond.empty();
    const auto search = [&](const std::string& pattern, bool folder, std::vector<Entry>& found) {
        if (!linux.empty()) {
            SearchFolder(linux, pattern, folder, all, found);
        }
    };
    search("*", true, folders);
    std::string patterns = !run.pattern.empty() ? run.pattern
                           : run.filter < static_cast<int>(run.patterns.size())
                               ? run.patterns[static_cast<size_t>(run.filter)]
                               : "*";
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        end = end == std::string::npos ? patterns.size() : end;
        std::string one = patterns.substr(start, end - start);
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty()) {
            search(one, false, files);
        }
        start = end + 1;
    }
    auto byName = [](const Entry& a, const Entry& b) { return NaturalLess(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Two patterns may match one file.
    files.erase(std::unique(files.begin(), files.end(),
                            [](const Entry& a, const Entry& b) { return a.name == b.name; }),
                files.end());
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

// The question or refusal over the dialog, a message box of its own like every other box (sized
// to its text, a long path included, with the warning icon): IDYES or IDNO for a question (a box
// that cannot be shown answers No), IDOK otherwise.
INT_PTR Ask(HWND owner, const std::string& text, const char* caption, bool question) {
    const int answer = ui::ShowMessageBoxWindow(owner, text.c_str(), caption,
                                                (question ? MB_YESNO : MB_OK) | MB_ICONEXCLAMATION);
    return question ? (answer == IDYES ? IDYES : IDNO) : IDOK;
}

const char* CaptionOf(const Run& run) {
    return ui::file_dialog::CaptionOf(*run.dialog, run.save);
}

// Shows the folder and its entries.
void ShowFolder(HWND dialog, Run& run) {
    try {
        run.entries = List(run);
    } catch (const std::bad_alloc&) {
        run.entries.clear();
    }
    SetDlgItemTextA(dialog, kFolderId,
                    run.beyond.empty()
                        ? ui::file_dialog::ShownName(run.folder, PathText::kWindows1252).c_str()
                        : WindowTextOf(run.beyond).c_str());
    SendDlgItemMessageA(dialog, kListId, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < run.entries.size(); ++i) {
        const Entry& entry = run.entries[i];
        const std::string shown = entry.folder ? entry.name + '/' : entry.name;
        const LRESULT at = SendDlgItemMessageA(dialog, kListId, LB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(shown.c_str()));
        if (at >= 0) {
            SendDlgItemMessageA(dialog, kListId, LB_SETITEMDATA, static_cast<WPARAM>(at),
                                static_cast<LPARAM>(i));
        }
    }
}

void EnterFolder(HWND dialog, Run& run, const std::string& folder) {
    run.folder = folder;
    run.beyond.clear();
    run.pattern.clear();
    ShowFolder(dialog, run);
    SetDlgItemTextA(dialog, kNameId, "");
}

// Enters the folder of the Linux path `linux`: by its system name when it has one.
void EnterLinuxFolder(HWND dialog, Run& run, const std::string& linux) {
    std::string system;
    if (WindowsPathOf(linux.c_str(), system) && !FullName(system).empty()) {
        EnterFolder(dialog, run, FullName(system));
        return;
    }
    run.folder.clear();
    run.beyond = linux;
    run.pattern.clear();
    ShowFolder(dialog, run);
    SetDlgItemTextA(dialog, kNameId, "");
}

// The folder above the one shown; nothing at the top.
void GoUp(HWND dialog, Run& run) {
    if (run.beyond.empty()) {
        if (!FolderOf(run.folder).empty()) {
            EnterFolder(dialog, run, FolderOf(run.folder));
        }
        return;
    }
    const std::filesystem::path parent = std::filesystem::path(run.beyond).parent_path();
    if (!parent.empty() && parent != std::filesystem::path(run.beyond)) {
        EnterLinuxFolder(dialog, run, parent.string());
    }
}

// The box for a name the system's names cannot take (`shown`, as the window shows it).
void RefuseBeyond(HWND dialog, const Run& run, const std::string& shown) {
    Ask(dialog,
        shown + "\nThis name holds a character that file names here cannot hold (they are "
                "written in Windows-1252), and the program cannot open or save it.\nRename the "
                "file or the folder, or choose another.",
        CaptionOf(run), false);
}

// The entry of list row `row`; null for none.
const Entry* EntryAt(HWND dialog, const Run& run, LRESULT row) {
    if (row < 0) {
        return nullptr;
    }
    const LRESULT index =
        SendDlgItemMessageA(dialog, kListId, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    return index >= 0 && static_cast<size_t>(index) < run.entries.size()
               ? &run.entries[static_cast<size_t>(index)]
               : nullptr;
}

// The list's selection into the name field: the file chosen, or the chosen files quoted.
void ShowSelection(HWND dialog, const Run& run) {
    std::vector<std::string> names;
    if (run.many) {
        const auto count = SendDlgItemMessageA(dialog, kListId, LB_GETSELCOUNT, 0, 0);
        std::vector<int> rows(static_cast<size_t>(std::max<LRESULT>(count, 0)));
        SendDlgItemMessageA(dialog, kListId, LB_GETSELITEMS, rows.size(),
                            reinterpret_cast<LPARAM>(rows.data()));
        for (const int row : rows) {
            const Entry* entry = EntryAt(dialog, run, row);
            if (entry != nullptr && !entry->folder && entry->beyond.empty()) {
                names.push_back(entry->name);
            }
        }
    } else {
        const Entry* entry =
            EntryAt(dialog, run, SendDlgItemMessageA(dialog, kListId, LB_GETCURSEL, 0, 0));
        if (entry != nullptr && !entry->folder && !entry->beyond.empty()) {
            // A name that cannot be taken is not offered as one.
            SetDlgItemTextA(dialog, kNameId, "");
            return;
        }
        if (entry != nullptr && !entry->folder) {
            names.push_back(entry->name);
        }
    }
    if (names.empty()) {
        return;
    }
    std::string text;
    if (names.size() == 1) {
        text = names.front();
    } else {
        for (const std::string& name : names) {
            text += (text.empty() ? "\"" : " \"") + name + '"';
        }
    }
    SetDlgItemTextA(dialog, kNameId, text.c_str());
}

// The names of the name field: one, or several in double quotes.
std::vector<std::string> TypedNames(const std::string& text) {
    std::vector<std::string> names;
    if (text.find('"') == std::string::npos) {
        std::string name = text;
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) {
            names.push_back(name);
        }
        return names;
    }
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
        const size_t end = text.find('"', at + 1);
        const std::string name =
            text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (!name.empty()) {
            names.push_back(name);
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return names;
}

// The full name of the system for a name typed in the Linux form, relative to the folder shown;
// empty when it has none.
std::string ResolveTyped(const Run& run, const std::string& typed) {
    return ui::file_dialog::Resolve(run.folder,
                                    ui::file_dialog::SystemName(typed, PathText::kWindows1252));
}

// Checks one chosen name (as typed) as the flags ask, asking or refusing over the dialog; the
// full name to take, or empty when the dialog stays.
std::string Check(HWND dialog, const Run& run, const std::string& typed) {
    const std::string full =
        ResolveTyped(run, ui::file_dialog::WithDefaultExtension(*run.dialog, typed));
    if (full.empty()) {
        Ask(dialog, typed + "\nThe file name is not valid.", CaptionOf(run), false);
        return {};
    }
    if (const std::string refusal =
            ui::file_dialog::Refusal(*run.dialog, typed, full, PathText::kWindows1252);
        !refusal.empty()) {
        Ask(dialog, refusal, CaptionOf(run), false);
        return {};
    }
    if (const std::string question = ui::file_dialog::ReplaceQuestion(*run.dialog, run.save, full);
        !question.empty() && Ask(dialog, question, CaptionOf(run), true) != IDYES) {
        return {};
    }
    return full;
}

// OK: the names of the name field are taken, or a folder entered, or a pattern listed.
void TakeName(HWND dialog, Run& run) {
    std::string text(kNameFieldSize, '\0');
    text.resize(GetDlgItemTextA(dialog, kNameId, text.data(), kNameFieldSize));
    const std::vector<std::string> names = TypedNames(text);
    if (names.empty()) {
        // An empty field with a folder chosen in the list goes into the folder; a file that
        // cannot be taken is refused.
        const Entry* entry =
            EntryAt(dialog, run, SendDlgItemMessageA(dialog, kListId, LB_GETCURSEL, 0, 0));
        if (entry != nullptr && entry->folder && !entry->beyond.empty()) {
            EnterLinuxFolder(dialog, run, entry->beyond);
        } else if (entry != nullptr && entry->folder) {
            EnterFolder(dialog, run, Join(run.folder, entry->name));
        } else if (entry != nullptr && !entry->beyond.empty()) {
            RefuseBeyond(dialog, run, WindowTextOf(entry->beyond));
        }
        return;
    }
    if (!run.beyond.empty() && names.size() == 1 && names.front() == "..") {
        GoUp(dialog, run);
        return;
    }
    if (!run.beyond.empty() && names.size() == 1 && HasWildcard(names.front()) &&
        names.front().find('/') == std::string::npos) {
        run.pattern = names.front();
        ShowFolder(dialog, run);
        return;
    }
    if (!run.beyond.empty() && names.front()[0] != '/') {
        // A name in a folder the system cannot name cannot be taken either: it is named as the
        // file it would be, with the default extension.
        RefuseBeyond(dialog, run,
                     WindowTextOf(run.beyond) + '/' +
                         ui::file_dialog::WithDefaultExtension(*run.dialog, names.front()));
        return;
    }
    if (names.size() == 1) {
        const std::string full = ResolveTyped(run, names.front());
        if (!full.empty() && IsFolder(full)) {
            EnterFolder(dialog, run, full);
            return;
        }
        if (HasWildcard(names.front())) {
            const std::string folder = FolderOf(full);
            if (IsFolder(folder)) {
                run.folder = folder;
                run.pattern = full.substr(full.find_last_of("\\/") + 1);
                ShowFolder(dialog, run);
            }
            return;
        }
    }
    if (names.size() > 1 && !run.many) {
        Ask(dialog, text + "\nThe file name is not valid.", CaptionOf(run), false);
        return;
    }
    std::vector<std::string> chosen;
    for (const std::string& name : names) {
        std::string full = Check(dialog, run, name);
        if (full.empty()) {
            return;
        }
        chosen.push_back(std::move(full));
    }
    run.chosen = std::move(chosen);
    EndDialog(dialog, IDOK);
}

void Initialise(HWND dialog, Run& run) {
    const OPENFILENAMEA& ofn = *run.dialog;
    SetWindowTextA(dialog, CaptionOf(run));
    SetDlgItemTextA(dialog, IDOK, run.save ? "&Save" : "&Open");
    for (const std::string& description : run.descriptions) {
        SendDlgItemMessageA(dialog, kTypeId, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(description.c_str()));
    }
    SendDlgItemMessageA(dialog, kTypeId, CB_SETCURSEL, static_cast<WPARAM>(run.filter), 0);
    // The folder: the one given, else the initial name's, else the one last used for the
    // dialog's kind of file, else the current folder.
    const std::string initial = ofn.lpstrFile != nullptr ? ofn.lpstrFile : "";
    const std::string initialFull = initial.empty() ? std::string() : FullName(initial);
    if (ofn.lpstrInitialDir != nullptr && ofn.lpstrInitialDir[0] != '\0' &&
        IsFolder(FullName(ofn.lpstrInitialDir))) {
        run.folder = FullName(ofn.lpstrInitialDir);
    } else if (!initialFull.empty() && IsFolder(FolderOf(initialFull)) &&
               initial.find_first_of("\\/:") != std::string::npos) {
        run.folder = FolderOf(initialFull);
    } else if (const std::string remembered = RememberedFolder(ofn); !remembered.empty()) {
        run.folder = remembered;
    } else if (std::string start = ui::file_dialog::StartLinuxFolder(); !start.empty()) {
        // The program's file lies in a folder the system cannot name: shown as such.
        run.beyond = std::move(start);
    } else {
        run.folder = FullName(".");
    }
    if (run.folder.empty() && run.beyond.empty()) {
        // The current folder has no name of the system's: shown all the same.
        std::error_code failure;
        run.beyond = std::filesystem::current_path(failure).string();
        if (failure) {
            run.beyond = "/";
        }
    }
    const size_t separator = initial.find_last_of("\\/:");
    const std::string name =
        separator == std::string::npos ? initial : initial.substr(separator + 1);
    ShowFolder(dialog, run);
    SetDlgItemTextA(dialog, kNameId, name.c_str());
    SetFocus(GetDlgItem(dialog, kNameId));
}

INT_PTR DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        Initialise(dialog, *reinterpret_cast<Run*>(lParam));
        return FALSE; // The focus is in the name field.
    }
    auto* run = reinterpret_cast<Run*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (run == nullptr || message != WM_COMMAND) {
        return FALSE;
    }
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    try {
        switch (id) {
        case IDOK:
            TakeName(dialog, *run);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kUpId:
            if (code == BN_CLICKED) {
                GoUp(dialog, *run);
            }
            return TRUE;
        case kTypeId:
            if (code == CBN_SELCHANGE) {
                const LRESULT chosen = SendDlgItemMessageA(dialog, kTypeId, CB_GETCURSEL, 0, 0);
                run->filter = chosen >= 0 ? static_cast<int>(chosen) : 0;
                run->pattern.clear();
                ShowFolder(dialog, *run);
            }
            return TRUE;
        case kListId:
            if (code == LBN_SELCHANGE) {
                ShowSelection(dialog, *run);
            } else if (code == LBN_DBLCLK) {
                const Entry* entry =
                    EntryAt(dialog, *run, SendDlgItemMessageA(dialog, kListId, LB_GETCURSEL, 0, 0));
                if (entry != nullptr && entry->folder && !entry->beyond.empty()) {
                    EnterLinuxFolder(dialog, *run, entry->beyond);
                } else if (entry != nullptr && entry->folder) {
                    EnterFolder(dialog, *run, Join(run->folder, entry->name));
                } else if (entry != nullptr && !entry->beyond.empty()) {
                    RefuseBeyond(dialog, *run, WindowTextOf(entry->beyond));
                } else if (entry != nullptr) {
                    ShowSelection(dialog, *run);
                    TakeName(dialog, *run);
                }
            }
            return TRUE;
        default:
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
}

// Runs the dialog; the chosen files' full names, empty for a cancel.
std::vector<std::string> RunDialog(const OPENFILENAMEA& dialog, bool save, bool many) {
    Run run;
    run.dialog = &dialog;
    run.save = save;
    run.many = many;
    for (const char* p = dialog.lpstrFilter; p != nullptr && *p != '\0';) {
        const char* patterns = p + std::char_traits<char>::length(p) + 1;
        run.descriptions.emplace_back(p);
        run.patterns.emplace_back(patterns);
        if (*patterns == '\0') {
            break;
        }
        p = patterns + std::char_traits<char>::length(patterns) + 1;
    }
    if (run.descriptions.empty()) {
        run.descriptions.emplace_back("All Files (*.*)");
        run.patterns.emplace_back("*");
    }
    run.filter =
        std::clamp(static_cast<int>(dialog.nFilterIndex == 0 ? 0 : dialog.nFilterIndex - 1), 0,
                   static_cast<int>(run.descriptions.size()) - 1);
    const DWORD listStyle = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
                            WS_TABSTOP | WS_VISIBLE | (many ? LBS_EXTENDEDSEL : 0);
    const DialogItemResource items[] = {
        {"STATIC", "Look &in:", kFolderLabelId, SS_LEFT | WS_VISIBLE, 0, 7, 8, 40, 9},
        {"STATIC", "", kFolderId, SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_VISIBLE, 0, 50, 8, 168, 9},
        {"BUTTON", "&Up", kUpId, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 224, 5, 49, 14},
        {"LISTBOX", "", kListId, listStyle, 0, 7, 23, 266, 108},
        {"STATIC", "File &name:", kNameLabelId, SS_LEFT | WS_VISIBLE, 0, 7, 140, 50, 9},
        {"EDIT", "", kNameId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 60, 138, 155,
         13},
        {"STATIC", "Files of &type:", kTypeLabelId, SS_LEFT | WS_VISIBLE, 0, 7, 158, 52, 9},
        {"COMBOBOX", "", kTypeId, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 0, 60, 156, 155, 100},
        {"BUTTON", "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 223, 137, 50, 14},
        {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 223, 155, 50,
         14},
    };
    const DialogResource resource{DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION |
                                      WS_SYSMENU,
                                  0,
                                  0,
                                  0,
                                  280,
                                  176,
                                  save ? "Save As" : "Open",
                                  nullptr,
                                  8,
                                  "MS Sans Serif",
                                  items,
                                  static_cast<int>(std::size(items))};
    const INT_PTR result = DialogBoxIndirectParamA(
        nullptr, &resource, dialog.hwndOwner, &DialogProcedure, reinterpret_cast<LPARAM>(&run));
    if (result != IDOK) {
        if (result == -1) {
            std::fprintf(stderr, "file dialog \"%s\": the window cannot be made; cancelled\n",
                         CaptionOf(run));
        }
        return {};
    }
    return run.chosen;
}

} // namespace

bool FileDialogWindowResponder::Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) {
    std::vector<std::string> chosen = RunDialog(dialog, save, false);
    if (chosen.empty()) {
        return false;
    }
    file = std::move(chosen.front());
    return true;
}

bool FileDialogWindowResponder::AnswerMany(const OPENFILENAMEA& dialog,
                                           std::vector<std::string>& files) {
    files = RunDialog(dialog, false, (dialog.Flags & OFN_ALLOWMULTISELECT) != 0);
    return !files.empty();
}
