#pragma once

// File dialogs answered from a script: each dialog takes the next name ("" cancels, as does a
// dialog beyond the script) and is recorded, so a test states which dialogs the code shows and
// what the user chooses. Installed for the life of the object.

#include "platform/controls/FileDialog.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

class ScriptedFileDialogs final : public FileDialogResponder {
public:
    struct Dialog {
        bool save;
        std::vector<std::string> filter; ///< descriptions and patterns in turn
        DWORD flags;
        std::string defaultExtension;
        DWORD filterIndex;
        std::string title;  ///< "" for none
        std::string folder; ///< the initial folder, "" for none
        std::string file;   ///< the initial file name
        HWND owner;
    };

    explicit ScriptedFileDialogs(std::vector<std::string> names) : m_names(std::move(names)) {
        m_previous = SetFileDialogResponder(this);
    }
    ~ScriptedFileDialogs() { SetFileDialogResponder(m_previous); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    bool Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) override {
        Dialog seen{save,
                    {},
                    dialog.Flags,
                    dialog.lpstrDefExt ? dialog.lpstrDefExt : "",
                    dialog.nFilterIndex,
                    dialog.lpstrTitle ? dialog.lpstrTitle : "",
                    dialog.lpstrInitialDir ? dialog.lpstrInitialDir : "",
                    dialog.lpstrFile ? dialog.lpstrFile : "",
                    dialog.hwndOwner};
        for (const char* p = dialog.lpstrFilter; p != nullptr && *p != '\0';
             p += std::strlen(p) + 1) {
            seen.filter.emplace_back(p);
        }
        dialogs.push_back(seen);
        file = m_next < m_names.size() ? m_names[m_next++] : "";
        return !file.empty();
    }

    std::vector<Dialog> dialogs;

private:
    std::vector<std::string> m_names;
    size_t m_next = 0;
    FileDialogResponder* m_previous = nullptr;
};
