/*
 * Drives the open and save file dialogs without a user: a scripted responder supplies the chosen
 * names, and the tests compare the return value, the caller's buffer and CommDlgExtendedError.
 * Single names go straight through GetOpenFileNameA and GetSaveFileNameA, with a second responder
 * answering the question about replacing a file. Multiple selections go through CFileDialog, which
 * splits the filled buffer back into paths. The responder for multiple selections is installed
 * globally, so it has to be taken out again before it goes out of scope.
 */
#include "platform/ui/FileDialog.h"

#include "platform/ui/Dlg.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the dialogs hand back: the default extension added to a name without one, a cancel, a
// name too long for the buffer, and the question before a file is replaced.
TEST(FileDialogTest, ChosenNames) {
    TempFolder folder;
    const std::string existing = WindowsPath(folder.PathOf("old.kfx"));
    std::ofstream(folder.PathOf("old.kfx")) << "x";
    // The answers are used up in order, so the "replacing: no" row must come before "replacing:
    // yes".
    ScriptedResponder boxes({IDNO, IDYES});
    ScopedResponder scopedBoxes(boxes);

    struct Row {
        const char* name;
        bool save;
        std::string answer;
        // Passed as nMaxFile, so it may not exceed the 1024 bytes of the buffer below. The "too
        // long" row gives 10: C:\a\show with its NUL would just fit, but with .kfx it needs 14, so
        // the extension counts towards the length.
        DWORD room;
        BOOL result;
        // Expected buffer content afterwards; "before" means that a refused or cancelled dialog
        // left it alone.
        std::string file;
        DWORD error;
    };
    const Row rows[] = {
        {"extension added", false, "C:\\a\\show", 64, TRUE, "C:\\a\\show.kfx", 0},
        {"extension kept", false, "C:\\a.b\\show.txt", 64, TRUE, "C:\\a.b\\show.txt", 0},
        {"a dot in a folder is no extension", false, "C:\\a.b\\show", 64, TRUE, "C:\\a.b\\show.kfx",
         0},
        {"cancelled", false, "", 64, FALSE, "before", 0},
        {"too long", false, "C:\\a\\show", 10, FALSE, "before", FNERR_BUFFERTOOSMALL},
        {"replacing: no", true, existing, 1024, FALSE, "before", 0},
        {"replacing: yes", true, existing, 1024, TRUE, existing, 0},
        {"a new file asks nothing", true, WindowsPath(folder.PathOf("new.kfx")), 1024, TRUE,
         WindowsPath(folder.PathOf("new.kfx")), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedFileDialogs dialogs({row.answer});
        char file[1024] = "before";
        OPENFILENAMEA dialog;
        dialog.lpstrFile = file;
        dialog.nMaxFile = row.room;
        dialog.lpstrDefExt = "kfx";
        // Set for the open rows too, where it must not raise a question; the count of boxes after
        // the loop checks that.
        dialog.Flags = OFN_OVERWRITEPROMPT;
        const BOOL result = row.save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(std::string(file), row.file);
        // A plain cancel also returns FALSE, so only this code tells it from a failure. The row
        // after "too long" expects 0, so an old error must not linger.
        EXPECT_EQ(CommDlgExtendedError(), row.error);
        ASSERT_EQ(dialogs.dialogs.size(), 1u);
        EXPECT_EQ(dialogs.dialogs[0].save, row.save);
    }
    ASSERT_EQ(boxes.Boxes().size(), 2u) << "asked for the existing file only";
    EXPECT_EQ(boxes.Boxes()[0].text, existing + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Save As");
}

// Without a responder every dialog is cancelled.
TEST(FileDialogTest, NobodyToAsk) {
    char file[16] = "before";
    OPENFILENAMEA dialog;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    EXPECT_EQ(GetOpenFileNameA(&dialog), FALSE);
    // Zero makes a missing responder look like a user's cancel, not an error.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "before");
    EXPECT_EQ(GetSaveFileNameA(nullptr), FALSE);
}

// Answers a multiple selection with the files it is given.
class ManyFiles final : public FileDialogResponder {
public:
    explicit ManyFiles(std::vector<std::string> chosen) : files(std::move(chosen)) {}
    bool Answer(const OPENFILENAMEA&, bool, std::string& file) override {
        file = files.front();
        return true;
    }
    bool AnswerMany(const OPENFILENAMEA&, std::vector<std::string>& chosen) override {
        chosen = files;
        return true;
    }
    // Public so that the test can swap the selection while the responder stays installed.
    std::vector<std::string> files;
};

// A multiple selection of 32,000 characters comes back whole through the class library's dialog;
// one a character longer than nMaxFile fails with FNERR_BUFFERTOOSMALL and writes nothing.
TEST(FileDialogTest, MultipleSelection) {
    std::vector<std::string> files;
    std::vector<std::string> names;
    const std::string folder = "C:\\shows";
    size_t joined = folder.size() + 1 + 1; // The folder, its NUL and the closing NUL.
    for (int at = 0; joined < 32000; ++at) {
        std::string name = "show " + std::to_string(at) + std::string(90, 'x') + ".ild";
        // Each name takes its length plus a NUL: "show 0", 90 x's and ".ild" make 100 characters,
        // so 101 bytes.
        joined += name.size() + 1;
        names.push_back(name);
        files.push_back(folder + "\\" + name);
    }
    // Lies outside the common folder, so it is counted with its full path: 22 characters and a
    // NUL.
    files.push_back("D:\\elsewhere\\other.ild");
    joined += files.back().size() + 1;
    ManyFiles responder(files);
    FileDialogResponder* previous = SetFileDialogResponder(&responder);
    struct Row {
        size_t room;
        INT_PTR result;
        DWORD error;
    };
    for (const Row& row : {Row{joined, IDOK, 0}, Row{joined - 1, IDCANCEL, FNERR_BUFFERTOOSMALL}}) {
        SCOPED_TRACE(row.room);
        // The filler shows afterwards whether the failing call wrote anything past the first byte.
        std::vector<char> buffer(row.room, 'Z');
        buffer[0] = '\0';
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                           "Shows (*.ild)|*.ild||");
        dialog.m_ofn.lpstrFile = buffer.data();
        dialog.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        EXPECT_EQ(dialog.DoModal(), row.result);
        EXPECT_EQ(CommDlgExtendedError(), row.error);
        std::vector<std::string> seen;
        // GetNextPathName moves the position on and sets it to null after the last name; after a
        // failure it must be null from the start.
        for (POSITION at = dialog.GetStartPosition(); at != nullptr;) {
            seen.push_back(dialog.GetNextPathName(at));
        }
        if (row.result == IDOK) {
            EXPECT_EQ(seen, files);
            EXPECT_EQ(dialog.GetPathName(), files.front());
        } else {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(std::count(buffer.begin() + 1, buffer.end(), 'Z'),
                      static_cast<long>(row.room - 1));
        }
    }
    // One file is its full name.
    responder.files = {"C:\\one.ild"};
    CFileDialog single(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT);
    EXPECT_EQ(single.DoModal(), IDOK);
    POSITION at = single.GetStartPosition();
    EXPECT_EQ(single.GetNextPathName(at), "C:\\one.ild");
    EXPECT_EQ(at, nullptr);
    SetFileDialogResponder(previous);
}

} // namespace
