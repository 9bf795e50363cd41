#include "platform/ui/FileDialog.h"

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
    ScriptedResponder boxes({IDNO, IDYES});
    ScopedResponder scopedBoxes(boxes);

    struct Row {
        const char* name;
        bool save;
        std::string answer;
        DWORD room;
        BOOL result;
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
        dialog.Flags = OFN_OVERWRITEPROMPT;
        const BOOL result = row.save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(std::string(file), row.file);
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
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(file, "before");
    EXPECT_EQ(GetSaveFileNameA(nullptr), FALSE);
}

} // namespace
