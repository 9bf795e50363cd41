/*
 * Checks how the file dialogs are set up, how their answers come back, and how a menu loses its
 * surplus separators. The code under test fills an OPENFILENAMEA; a responder registered
 * beforehand copies what it needs from it and answers with the paths it was built with. The test
 * then compares both the outcome and the copy. The separator table needs no responder: it builds
 * menus from strings and reads them back as strings.
 */
#include "dialogs/LFileDialog.h"

#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers every file dialog with the files given (none: a cancel) and records what it was shown.
class BrowseResponder final : public FileDialogResponder {
public:
    // Holds copies of the texts, so it can be read after the dialog is gone. The has fields tell a
    // null pointer from an empty string.
    struct Seen {
        bool save = false;
        DWORD flags = 0;
        std::string initialDir;
        bool hasInitialDir = false;
        std::string initialFile;
        std::string title;
        bool hasTitle = false;
        std::vector<std::string> filter;
        std::string defaultExtension;
        DWORD capacity = 0;
    };

    // Registers itself and keeps the responder it displaced for the destructor to put back, so it
    // must stay in scope while the dialogs run.
    explicit BrowseResponder(std::vector<std::string> files) : m_files(std::move(files)) {
        m_previous = SetFileDialogResponder(this);
    }
    ~BrowseResponder() { SetFileDialogResponder(m_previous); }
    BrowseResponder(const BrowseResponder&) = delete;
    BrowseResponder& operator=(const BrowseResponder&) = delete;

    bool Answer(const OPENFILENAMEA& dialog, bool save, std::string& file) override {
        Record(dialog, save);
        file = m_files.empty() ? "" : m_files.front();
        return !m_files.empty();
    }
    bool AnswerMany(const OPENFILENAMEA& dialog, std::vector<std::string>& files) override {
        Record(dialog, false);
        files = m_files;
        return !m_files.empty();
    }

    std::vector<Seen> seen;

private:
    void Record(const OPENFILENAMEA& dialog, bool save) {
        Seen s;
        s.save = save;
        s.flags = dialog.Flags;
        s.hasInitialDir = dialog.lpstrInitialDir != nullptr;
        s.initialDir = s.hasInitialDir ? dialog.lpstrInitialDir : "";
        s.initialFile = dialog.lpstrFile != nullptr ? dialog.lpstrFile : "";
        s.hasTitle = dialog.lpstrTitle != nullptr;
        s.title = s.hasTitle ? dialog.lpstrTitle : "";
        // The filter is a run of null-terminated strings closed by an empty one. For "Data
        // (*.dat)" and "*.dat" p moves on by 13, then by 6, and stops at the closing null.
        for (const char* p = dialog.lpstrFilter; p != nullptr && *p != '\0';
             p += std::strlen(p) + 1) {
            s.filter.emplace_back(p);
        }
        s.defaultExtension = dialog.lpstrDefExt != nullptr ? dialog.lpstrDefExt : "";
        s.capacity = dialog.nMaxFile;
        seen.push_back(std::move(s));
    }

    std::vector<std::string> m_files;
    FileDialogResponder* m_previous = nullptr;
};

// The flags, initial folder and file, and the outcome of BrowseForFile.
TEST(BrowseForFileTest, DialogAndOutcome) {
    struct Row {
        const char* name;
        const char* path;
        bool save;
        const char* title;
        std::vector<std::string> answer;
        DWORD flags;
        const char* initialDir; // null: none set
        bool result;
        const char* pathAfter;
    };
    // Opening expects 0x88180C and saving 0x88080E, which differ in the bits 0x1000 (opening) and
    // 0x2 (saving). The folder expected is the path without its last name and trailing
    // backslashes, except at a root: C:\shows\a.lpp gives C:\shows, but C:\a.dat gives C:\.
    const Row rows[] = {
        {"open a file",
         "C:\\shows\\a.lpp",
         false,
         "Load",
         {"C:\\shows\\b.lpp"},
         0x88180C,
         "C:\\shows",
         true,
         "C:\\shows\\b.lpp"},
        {"save a file",
         "C:\\shows\\a.lpp",
         true,
         nullptr,
         {"D:\\out\\c.dat"},
         0x88080E,
         "C:\\shows",
         true,
         "D:\\out\\c.dat"},
        {"empty path: no folder, no name",
         "",
         false,
         nullptr,
         {"C:\\x.dat"},
         0x88180C,
         nullptr,
         true,
         "C:\\x.dat"},
        {"a folder with a trailing backslash",
         "C:\\shows\\\\",
         false,
         nullptr,
         {"C:\\shows\\x.dat"},
         0x88180C,
         "C:\\shows",
         true,
         "C:\\shows\\x.dat"},
        {"a root keeps its backslash",
         "C:\\a.dat",
         true,
         nullptr,
         {"C:\\b.dat"},
         0x88080E,
         "C:\\",
         true,
         "C:\\b.dat"},
        {"a bare name has no folder",
         "a.dat",
         false,
         nullptr,
         {"C:\\b.dat"},
         0x88180C,
         nullptr,
         true,
         "C:\\b.dat"},
        {"cancel leaves the path",
         "C:\\shows\\a.lpp",
         false,
         nullptr,
         {},
         0x88180C,
         "C:\\shows",
         false,
         "C:\\shows\\a.lpp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so seen starts empty and the count of one below is this row's
        // dialog alone.
        BrowseResponder responder(row.answer);
        XAString<char> path = row.path;
        EXPECT_EQ(BrowseForFile(path, row.save, nullptr, row.title, "Data (*.dat)|*.dat||", "dat"),
                  row.result);
        EXPECT_EQ(std::string(path.CStr()), row.pathAfter);
        ASSERT_EQ(responder.seen.size(), 1u);
        const BrowseResponder::Seen& seen = responder.seen[0];
        EXPECT_EQ(seen.save, row.save);
        EXPECT_EQ(seen.flags, row.flags);
        EXPECT_EQ(seen.hasInitialDir, row.initialDir != nullptr);
        EXPECT_EQ(seen.initialDir, row.initialDir != nullptr ? row.initialDir : "");
        // The dialog starts with the whole path as its name, even where the folder is also passed
        // separately.
        EXPECT_EQ(seen.initialFile, row.path);
        EXPECT_EQ(seen.hasTitle, row.title != nullptr);
        EXPECT_EQ(seen.title, row.title != nullptr ? row.title : "");
        EXPECT_EQ(seen.filter, (std::vector<std::string>{"Data (*.dat)", "*.dat"}));
        EXPECT_EQ(seen.defaultExtension, "dat");
        EXPECT_EQ(seen.capacity, 32000u);
    }
}

// The parameter files' dialog: its filter and extension, which a bare name chosen gets.
TEST(BrowseForFileTest, LppFiles) {
    // The answer has no extension, so the .lpp expected in the path has to be added after the
    // choice.
    BrowseResponder responder({"C:\\shows\\night"});
    XAString<char> path;
    ASSERT_TRUE(BrowseForLppFile(path, true, nullptr, "Save Parameters"));
    EXPECT_EQ(std::string(path.CStr()), "C:\\shows\\night.lpp");
    ASSERT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(responder.seen[0].filter,
              (std::vector<std::string>{"Lpv Parameter Files (*.lpp)", "*.lpp", "All Files (*.*)",
                                        "*.*"}));
    EXPECT_EQ(responder.seen[0].defaultExtension, "lpp");
    EXPECT_EQ(responder.seen[0].title, "Save Parameters");
}

// A multiple selection whose names fill most of the 32,000 characters comes back whole and in
// order; one that does not fit fails as the dialog reports.
TEST(LFileDialogTest, MultipleSelection) {
    std::vector<std::string> files;
    // Counts the characters the selection takes in the buffer: the folder once, then each bare
    // name, all with their nulls. It starts at 8, and the first file adds 106 (100 letters, one
    // digit, .png and a null).
    std::size_t length = std::strlen("C:\\play") + 1;
    // The margin of 120 exceeds the largest entry, 108 with a three-digit number, so the last one
    // still fits. The loop ends with 297 files and a length of 31974.
    for (int i = 0; length + 120 < 32000; ++i) {
        std::string name = "C:\\play\\" + std::string(100, static_cast<char>('a' + i % 26)) +
                           std::to_string(i) + ".png";
        length += name.size() - std::strlen("C:\\play\\") + 1;
        files.push_back(std::move(name));
    }
    ASSERT_GT(files.size(), 250u) << "more paths than the array's first reserve";
    {
        BrowseResponder responder(files);
        LFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER,
                           "Images|*.png||", nullptr);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        XArray<XAString<char>> paths;
        ASSERT_TRUE(dialog.GetPathNames(paths));
        ASSERT_EQ(paths.GetCount(), static_cast<int32_t>(files.size()));
        for (int32_t i = 0; i < paths.GetCount(); ++i) {
            ASSERT_EQ(std::string(paths[i].CStr()), files[static_cast<std::size_t>(i)]) << i;
        }
        EXPECT_EQ(paths.GetReserve(), 0);
        // The buffer of a multiple selection starts with the folder alone, so a single path has to
        // be joined from the folder and the first name.
        XAString<char> first;
        ASSERT_TRUE(dialog.GetPathName(first));
        EXPECT_EQ(std::string(first.CStr()), files.front());
    }
    {
        // This name of 304 characters and its null take the length from 31974 to 32279, past the
        // 32000 available.
        files.push_back("C:\\play\\" + std::string(300, 'z') + ".png");
        BrowseResponder responder(files);
        LFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER, nullptr,
                           nullptr);
        // The responder accepts, yet DoModal reports a cancel; the extended error is what tells
        // this from a cancel by the user.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
        XAString<char> none;
        EXPECT_FALSE(dialog.GetPathName(none));
    }
}

// The initial name goes into the dialog's own buffer.
TEST(LFileDialogTest, InitialNameInTheLargeBuffer) {
    // DoModal is not called, so no responder is needed: the constructor alone must have copied the
    // name and set the size.
    LFileDialog dialog(FALSE, "dat", "C:\\shows\\start.dat", 0, nullptr, nullptr);
    ASSERT_NE(dialog.m_ofn.lpstrFile, nullptr);
    EXPECT_EQ(dialog.m_ofn.nMaxFile, 32000u);
    EXPECT_STREQ(dialog.m_ofn.lpstrFile, "C:\\shows\\start.dat");
}

// A menu after items were taken out: separators at the ends and in runs go; sub-menus stay.
// '-' is a separator, 'P' a sub-menu, a letter a command.
TEST(RemoveExtraMenuSeparatorsTest, Table) {
    struct Row {
        const char* before;
        const char* after;
    };
    // A separator stays where it has an item on both sides, and a run shrinks to one: A---B--C
    // becomes A-B-C, while --- leaves an empty menu.
    const Row rows[] = {
        {"-A--B-", "A-B"}, {"---", ""},     {"", ""},     {"AB", "AB"},
        {"A-B", "A-B"},    {"P--A", "P-A"}, {"-P-", "P"}, {"A---B--C", "A-B-C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        HMENU menu = CreatePopupMenu();
        ASSERT_NE(menu, nullptr);
        // Commands count up from 100 to stay clear of 0 and -1, the ids that mark separators and
        // sub-menus when the menu is read back.
        UINT command = 100;
        for (const char* c = row.before; *c != '\0'; ++c) {
            if (*c == '-') {
                ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
            } else if (*c == 'P') {
                // Once attached, the sub-menu belongs to menu, and DestroyMenu on the parent
                // destroys it too.
                HMENU sub = CreatePopupMenu();
                ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 900, "inner"));
                ASSERT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "P"));
            } else {
                ASSERT_TRUE(AppendMenuA(menu, MF_STRING, command++, std::string(1, *c).c_str()));
            }
        }
        RemoveExtraMenuSeparators(menu);
        std::string after;
        // Turns the menu back into the table's notation; GetMenuItemID gives 0 for these
        // separators and -1 for an item that opens a sub-menu.
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            const UINT id = GetMenuItemID(menu, i);
            if (id == 0) {
                after += '-';
            } else if (id == static_cast<UINT>(-1)) {
                after += 'P';
            } else {
                char text[8] = {};
                GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                after += text;
            }
        }
        EXPECT_EQ(after, row.after);
        DestroyMenu(menu);
    }
    // A null menu has to be accepted; there is no result to check, so the test is that the call
    // returns.
    RemoveExtraMenuSeparators(nullptr);
}

} // namespace
