#include "platform/controls/FileDialog.h"

#include "platform/classlib/Dlg.h"
#include "platform/controls/Controls.h"
#include "platform/user/UiDriver.h"
#include "platform/win/Find.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // The box names the file as the user reads it.
    EXPECT_EQ(boxes.Boxes()[0].text,
              folder.PathOf("old.kfx") + " already exists.\nDo you want to replace it?");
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
        joined += name.size() + 1;
        names.push_back(name);
        files.push_back(folder + "\\" + name);
    }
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
        std::vector<char> buffer(row.room, 'Z');
        buffer[0] = '\0';
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                           "Shows (*.ild)|*.ild||");
        dialog.m_ofn.lpstrFile = buffer.data();
        dialog.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        EXPECT_EQ(dialog.DoModal(), row.result);
        EXPECT_EQ(CommDlgExtendedError(), row.error);
        std::vector<std::string> seen;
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

// At a console (a thread whose windows do not show on a server): the caption, the folder and
// the filters are written, and a path read; a name the flags refuse is said and asked again; an
// empty line or the end of the input cancels.
TEST(FileDialogTest, ConsoleAsksForAPath) {
    TempFolder folder;
    std::ofstream(folder.PathOf("show.lpv")) << "x";
    const std::string dir = WindowsPath(folder.Path().string());
    std::ofstream(folder.PathOf("caf\xC3\xA9.lpv")) << "x";
    const std::string typedFull = folder.Path().string() + "/show.lpv\n";
    // What a user types at a console: Linux paths in UTF-8.
    const std::string typedLinux = folder.Path().string() + "/caf\xC3\xA9.lpv\n";
    struct Row {
        const char* name;
        const char* input;
        BOOL result;
        std::string file;
        std::string said;
    };
    const Row rows[] = {
        {"a name in the folder, its extension added", "show\n", TRUE, dir + "\\show.lpv",
         "[open] Open\nfolder: " + folder.Path().string() +
             "\n  Streams (*.lpv)\nfile name (empty: Cancel)? "},
        {"a full name", typedFull.c_str(), TRUE, dir + "\\show.lpv", ""},
        {"a missing file is asked again", "gone\nshow.lpv\n", TRUE, dir + "\\show.lpv",
         "gone\nFile not found.\nCheck the file name and try again.\n"},
        {"a Linux name in UTF-8", typedLinux.c_str(), TRUE, dir + "\\caf\xE9.lpv", ""},
        {"a name beyond the code page is asked again", "\xE6\x97\xA5\nshow\n", TRUE,
         dir + "\\show.lpv", "\xE6\x97\xA5\nThe file name is not valid.\n"},
        // A backslash is a character of a Linux name: the system would take it for a separator.
        {"a name holding a backslash is asked again", "we\\ird.lpv\nshow\n", TRUE,
         dir + "\\show.lpv", "we\\ird.lpv\nThe file name is not valid.\n"},
        {"a missing folder is said in the Linux form", "/nowhere-at-all/x.lpv\nshow\n", TRUE,
         dir + "\\show.lpv", "/nowhere-at-all\nPath does not exist.\n"},
        // A file where a folder should be, or on the way to it, in the system's words.
        {"a file as the folder", "show.lpv/x.lpv\nshow\n", TRUE, dir + "\\show.lpv",
         folder.Path().string() + "/show.lpv\nNot a directory.\nCheck the path and try again.\n"},
        {"a path through a file", "show.lpv/sub/x.lpv\nshow\n", TRUE, dir + "\\show.lpv",
         folder.Path().string() +
             "/show.lpv/sub\nNot a directory.\nCheck the path and try again.\n"},
        {"an empty line cancels", "\n", FALSE, "before", ""},
        {"the end of the input cancels", "", FALSE, "before", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fputs(row.input, in);
        std::rewind(in);
        char* written = nullptr;
        size_t length = 0;
        FILE* out = open_memstream(&written, &length);
        ASSERT_NE(out, nullptr);
        FileDialogConsoleResponder console(in, out);
        FileDialogResponder* previous = SetFileDialogResponder(&console);
        char file[MAX_PATH] = "before";
        OPENFILENAMEA dialog;
        dialog.lpstrFilter = "Streams (*.lpv)\0*.lpv\0";
        dialog.lpstrFile = file;
        dialog.nMaxFile = sizeof file;
        dialog.lpstrInitialDir = dir.c_str();
        dialog.lpstrDefExt = "lpv";
        dialog.Flags = OFN_FILEMUSTEXIST;
        EXPECT_EQ(GetOpenFileNameA(&dialog), row.result);
        SetFileDialogResponder(previous);
        std::fclose(out);
        std::fclose(in);
        EXPECT_EQ(std::string(file), row.file);
        EXPECT_NE(std::string(written, length).find(row.said), std::string::npos)
            << std::string(written, length);
        std::free(written);
    }
}

// The dialog window, played from the thread's modal idle hook: each step gets the window of the
// modal loop that ran dry (the dialog, or a box over it) and gives it input.
class FileDialogWindowTest : public testing::Test {
protected:
    using Step = std::function<void(HWND)>;

    void SetUp() override {
        for (const char* name : {"a10.lpv", "a9.lpv", "B.lpv", "notes.txt", ".hidden.lpv",
                                 "sub/inner.lpv", "Sub2/x.lpv"}) {
            std::filesystem::create_directories(
                std::filesystem::path(folder.PathOf(name)).parent_path());
            std::ofstream(folder.PathOf(name)) << "x";
        }
        previous = SetFileDialogResponder(&window);
    }
    void TearDown() override {
        SetModalIdleHook(nullptr, nullptr);
        SetFileDialogResponder(previous);
    }

    // Runs the open (or save) dialog over the steps; the dialog's answer in `file`.
    BOOL Run(bool save, DWORD flags, std::vector<Step> steps, const char* initial = "") {
        script = Script{std::move(steps), 0, {}};
        SetModalIdleHook(&PlayStep, &script);
        std::snprintf(file, sizeof file, "%s", initial);
        OPENFILENAMEA dialog;
        dialog.lpstrFilter = filter;
        dialog.lpstrFile = file;
        dialog.nMaxFile = sizeof file;
        dialog.lpstrInitialDir = namesFolder ? dir.c_str() : nullptr;
        dialog.lpstrDefExt = "lpv";
        dialog.Flags = flags;
        testing::internal::CaptureStderr();
        const BOOL result = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
        said = testing::internal::GetCapturedStderr();
        SetModalIdleHook(nullptr, nullptr);
        EXPECT_EQ(script.next, script.steps.size()) << "steps left unplayed";
        return result;
    }

    // The rows of the dialog's list.
    static std::vector<std::string> Rows(HWND dialog) {
        std::vector<std::string> rows;
        const auto count = SendDlgItemMessageA(dialog, lst1, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[MAX_PATH] = {};
            SendDlgItemMessageA(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(text));
            rows.emplace_back(text);
        }
        return rows;
    }
    static std::string Text(HWND dialog, int id) {
        char text[MAX_PATH] = {};
        GetDlgItemTextA(dialog, id, text, sizeof text);
        return text;
    }
    // Types into the name field and presses Enter.
    static Step Type(std::string name) {
        return [name](HWND dialog) {
            SetFocus(GetDlgItem(dialog, edt1));
            SetDlgItemTextA(dialog, edt1, name.c_str());
            DriverKeyStroke(VK_RETURN);
        };
    }
    // Clicks the list's row that shows `row`, with a key held (0: none); twice for a double
    // click.
    static void ClickRow(HWND dialog, const std::string& row, int key = 0, int clicks = 1) {
        HWND list = GetDlgItem(dialog, lst1);
        const auto index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(row.c_str()));
        ASSERT_GE(index, 0) << row;
        RECT item{};
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item));
        POINT at{item.left + 5, (item.top + item.bottom) / 2};
        ClientToScreen(list, &at);
        if (key != 0) {
            DriverKey(key, true);
        }
        for (int i = 0; i < clicks; ++i) {
            DriverClick(VK_LBUTTON, at.x, at.y);
        }
        if (key != 0) {
            DriverKey(key, false);
        }
    }
    // Presses a box's button by its key (the first letter of Yes, No; Enter for OK).
    static Step Answer(int key, std::string* caption = nullptr) {
        return [key, caption](HWND box) {
            if (caption != nullptr) {
                char text[128] = {};
                GetWindowTextA(box, text, sizeof text);
                *caption = text;
            }
            DriverKeyStroke(key);
        };
    }

    struct Script {
        std::vector<Step> steps;
        size_t next = 0;
        std::vector<std::string> seen;
    };
    static bool PlayStep(HWND window, void* data) {
        auto* played = static_cast<Script*>(data);
        if (played->next >= played->steps.size()) {
            return false;
        }
        played->steps[played->next++](window);
        return true;
    }

    TempFolder folder;
    std::string dir = WindowsPath(folder.Path().string());
    // What Run's dialog gives: its filter, and the folder `dir` unless told not to.
    const char* filter = "Streams (*.lpv)\0*.lpv\0All Files (*.*)\0*.*\0";
    bool namesFolder = true;
    FileDialogWindowResponder window;
    FileDialogResponder* previous = nullptr;
    Script script;
    char file[4096] = {};
    // What the last Run's dialog said on the console.
    std::string said;
};

// The folder's folders, then the files of the filter's pattern, each in natural order and
// without the hidden ones; another filter lists what it matches; a folder's name typed goes
// into it, Up out of it; a double click on a file chooses it.
TEST_F(FileDialogWindowTest, BrowsesFoldersAndChoosesAFile) {
    std::vector<std::vector<std::string>> lists;
    std::string shown;
    const BOOL chosen = Run(false, OFN_FILEMUSTEXIST,
                            {[&](HWND dialog) {
                                 lists.push_back(Rows(dialog));
                                 shown = Text(dialog, stc1);
                                 // Another filter: every file.
                                 SendDlgItemMessageA(dialog, cmb1, CB_SETCURSEL, 1, 0);
                                 SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                                              reinterpret_cast<LPARAM>(GetDlgItem(dialog, cmb1)));
                                 lists.push_back(Rows(dialog));
                                 SendDlgItemMessageA(dialog, cmb1, CB_SETCURSEL, 0, 0);
                                 SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                                              reinterpret_cast<LPARAM>(GetDlgItem(dialog, cmb1)));
                             },
                             Type("sub"),
                             [&](HWND dialog) {
                                 lists.push_back(Rows(dialog));
                                 SendMessageA(GetDlgItem(dialog, psh1), BM_CLICK, 0, 0);
                             },
                             [&](HWND dialog) { ClickRow(dialog, "a9.lpv", 0, 2); }});
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(shown, folder.Path().string());
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"sub/", "Sub2/", "a9.lpv", "a10.lpv", "B.lpv"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"sub/", "Sub2/", "a9.lpv", "a10.lpv", "B.lpv",
                                                  "notes.txt"}));
    EXPECT_EQ(lists[2], (std::vector<std::string>{"inner.lpv"}));
    EXPECT_STREQ(file, (dir + "\\a9.lpv").c_str());
}

// The window shows and takes Linux paths: the folder and a folder's row with '/', names typed
// as Linux paths (Windows-1252 in the window) go to the system in its form, and a refusal
// names the folder as the user wrote it.
TEST_F(FileDialogWindowTest, ShowsAndTakesLinuxPaths) {
    std::filesystem::create_directories(folder.PathOf("caf\xC3\xA9"));
    std::ofstream(folder.PathOf("caf\xC3\xA9/\xC5\x93uvre.lpv")) << "x";
    const std::string top = folder.Path().string();
    std::vector<std::string> shown;
    std::vector<std::string> rows;
    std::string refusal;
    std::string throughFile;
    const BOOL chosen = Run(false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                            {[&](HWND dialog) {
                                 shown.push_back(Text(dialog, stc1));
                                 rows = Rows(dialog);
                                 Type(top + "/sub/")(dialog);
                             },
                             [&](HWND dialog) {
                                 shown.push_back(Text(dialog, stc1));
                                 Type("../caf\xE9")(dialog);
                             },
                             [&](HWND dialog) {
                                 shown.push_back(Text(dialog, stc1));
                                 Type("/nowhere-at-all/x.lpv")(dialog);
                             },
                             [&](HWND box) {
                                 refusal = Text(box, 0xFFFF);
                                 DriverKeyStroke(VK_RETURN);
                             },
                             Type(top + "/B.lpv/x.lpv"),
                             [&](HWND box) {
                                 throughFile = Text(box, 0xFFFF);
                                 DriverKeyStroke(VK_RETURN);
                             },
                             Type("\x9Cuvre")});
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(shown, (std::vector<std::string>{top, top + "/sub", top + "/caf\xE9"}));
    EXPECT_EQ(rows.front(), "caf\xE9/");
    EXPECT_EQ(refusal, "/nowhere-at-all\nPath does not exist.\nCheck the path and try again.");
    EXPECT_EQ(throughFile, top + "/B.lpv\nNot a directory.\nCheck the path and try again.");
    EXPECT_STREQ(file, (dir + "\\caf\xE9\\\x9Cuvre.lpv").c_str());
}

// A refusal is a message box over the dialog with the warning icon, sized to its text: a path
// too long for a line of the box is broken after a separator, each line whole in the text.
TEST_F(FileDialogWindowTest, ARefusalBoxHoldsALongPathAndItsIcon) {
    const std::string missing = "/nowhere-at-all/" + std::string(60, 'd') + "/" +
                                std::string(60, 'e') + "/" + std::string(60, 'f');
    std::string shown;
    std::vector<int> widths;
    RECT text{};
    RECT client{};
    int lineHeight = 0;
    HICON icon = nullptr;
    const BOOL chosen = Run(
        false, OFN_PATHMUSTEXIST,
        {Type(missing + "/x.lpv"),
         [&](HWND box) {
             HWND control = GetDlgItem(box, 0xFFFF);
             char buffer[1024] = {};
             GetWindowTextA(control, buffer, sizeof buffer);
             shown = buffer;
             GetWindowRect(control, &text);
             MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&text), 2);
             GetClientRect(box, &client);
             HDC dc = GetDC(control);
             HGDIOBJ old =
                 SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
             TEXTMETRICA metrics{};
             GetTextMetricsA(dc, &metrics);
             lineHeight = metrics.tmHeight;
             size_t at = 0;
             while (at <= shown.size()) {
                 const size_t end = std::min(shown.find('\n', at), shown.size());
                 SIZE size{};
                 GetTextExtentPoint32A(dc, shown.c_str() + at, static_cast<int>(end - at), &size);
                 widths.push_back(static_cast<int>(size.cx));
                 at = end + 1;
             }
             SelectObject(dc, old);
             ReleaseDC(control, dc);
             icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0xFFFE, STM_GETICON, 0, 0));
             DriverKeyStroke(VK_RETURN);
         },
         Type("B.lpv")});
    EXPECT_EQ(chosen, TRUE);
    const auto joined = [](std::string lines) {
        std::erase(lines, '\n');
        return lines;
    };
    EXPECT_EQ(joined(shown),
              joined(missing + "\nPath does not exist.\nCheck the path and try again."));
    EXPECT_GT(widths.size(), 3u) << "the path stands on one line: " << shown;
    for (const int width : widths) {
        EXPECT_LE(width, text.right - text.left) << shown;
    }
    EXPECT_LE(static_cast<int>(widths.size()) * lineHeight, text.bottom - text.top);
    EXPECT_TRUE(text.left >= 0 && text.top >= 0 && text.right <= client.right &&
                text.bottom <= client.bottom)
        << "the text reaches out of the box";
    EXPECT_NE(icon, nullptr) << "no icon";
}

// With OFN_ALLOWMULTISELECT a click chooses one file, Ctrl+click adds one, Shift+click the run
// from the last one clicked; the files come back as the folder and their names.
TEST_F(FileDialogWindowTest, ChoosesSeveralFilesWithCtrlAndShift) {
    std::string field;
    const BOOL chosen = Run(false, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER,
                            {[&](HWND dialog) {
                                 ClickRow(dialog, "B.lpv");
                                 ClickRow(dialog, "a9.lpv", VK_CONTROL);
                                 ClickRow(dialog, "a10.lpv", VK_SHIFT);
                             },
                             [&](HWND dialog) {
                                 field = Text(dialog, edt1);
                                 DriverKeyStroke(VK_RETURN);
                             }});
    EXPECT_EQ(chosen, TRUE);
    EXPECT_EQ(field, "\"a9.lpv\" \"a10.lpv\"");
    EXPECT_EQ(std::string(file, sizeof file).substr(0, dir.size() + 17),
              dir + std::string("\0a9.lpv\0a10.lpv\0\0", 17));
}

// The flags' checks happen in the dialog, which stays until a name passes: a file that must
// exist and does not is refused in a box; a file to be replaced is asked about ("No" stays,
// "Yes" takes it); the default extension is added; Cancel changes nothing.
TEST_F(FileDialogWindowTest, ChecksNamesAsTheFlagsAsk) {
    std::string refused;
    std::string asked;
    EXPECT_EQ(Run(false, OFN_FILEMUSTEXIST,
                  {Type("missing"), Answer(VK_RETURN, &refused),
                   [](HWND) { DriverKeyStroke(VK_ESCAPE); }},
                  "before"),
              FALSE);
    EXPECT_EQ(refused, "Open");
    EXPECT_STREQ(file, "before");

    EXPECT_EQ(Run(true, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                  {Type("B"), Answer('N', &asked), Type("new")}),
              TRUE);
    EXPECT_EQ(asked, "Save As");
    EXPECT_STREQ(file, (dir + "\\new.lpv").c_str());
    EXPECT_EQ(Run(true, OFN_OVERWRITEPROMPT, {Type("B.lpv"), Answer('Y')}), TRUE);
    EXPECT_STREQ(file, (dir + "\\B.lpv").c_str());
    EXPECT_EQ(Run(true, OFN_PATHMUSTEXIST, {Type("nowhere\\x"), Answer(VK_RETURN), Type("y")}),
              TRUE);
    EXPECT_STREQ(file, (dir + "\\y.lpv").c_str());
}

// A dialog that names no folder opens in the folder of the file chosen last in a dialog of its
// kind (its filter and default extension), "Save As" and "Open" alike; a dialog of another kind
// opens in the current folder, as one does once the folder remembered is gone.
TEST_F(FileDialogWindowTest, OpensInTheFolderLastUsedForItsKind) {
    const std::string top = folder.Path().string();
    const std::string current = std::filesystem::current_path().string();
    std::vector<std::string> shown;
    const Step look = [&](HWND dialog) {
        shown.push_back(Text(dialog, stc1));
        DriverKeyStroke(VK_ESCAPE);
    };
    ASSERT_EQ(Run(true, OFN_PATHMUSTEXIST, {Type(top + "/sub/chosen")}), TRUE);
    EXPECT_STREQ(file, (dir + "\\sub\\chosen.lpv").c_str());

    namesFolder = false;
    EXPECT_EQ(Run(false, OFN_FILEMUSTEXIST, {look}), FALSE);
    EXPECT_EQ(Run(true, 0, {look}), FALSE);
    filter = "Texts (*.txt)\0*.txt\0";
    EXPECT_EQ(Run(false, 0, {look}), FALSE);
    filter = "Streams (*.lpv)\0*.lpv\0All Files (*.*)\0*.*\0";
    std::filesystem::remove_all(folder.PathOf("sub"));
    EXPECT_EQ(Run(false, 0, {look}), FALSE);
    EXPECT_EQ(shown, (std::vector<std::string>{top + "/sub", top + "/sub", current, current}));
}

// A dialog that names no folder, with none remembered for its kind, opens in the start folder
// the program gave (the host's scene's), else in the current folder; a folder remembered for
// its kind goes first.
TEST_F(FileDialogWindowTest, OpensInTheStartFolderBeforeTheCurrentOne) {
    const std::string top = folder.Path().string();
    const std::string current = std::filesystem::current_path().string();
    std::vector<std::string> shown;
    const Step look = [&](HWND dialog) {
        shown.push_back(Text(dialog, stc1));
        DriverKeyStroke(VK_ESCAPE);
    };
    namesFolder = false;
    filter = "Started (*.lpv)\0*.lpv\0";
    SetFileDialogStartFolder((dir + "\\sub").c_str());
    EXPECT_EQ(Run(false, 0, {look}), FALSE);
    EXPECT_EQ(Run(true, OFN_PATHMUSTEXIST, {Type(top + "/Sub2/chosen")}), TRUE);
    EXPECT_EQ(Run(false, 0, {look}), FALSE);
    filter = "Started too (*.lpv)\0*.lpv\0";
    SetFileDialogStartFolder(nullptr);
    EXPECT_EQ(Run(false, 0, {look}), FALSE);
    EXPECT_EQ(shown, (std::vector<std::string>{top + "/sub", top + "/Sub2", current}));
}

// Names the system's names cannot take (a character beyond Windows-1252) never hold the user:
// they are listed as the window shows them, '?' for each such character; such a folder is
// entered and left by Up, "Look in" showing it; a file in it, or of such a name, is refused with
// a box that says why, and the dialog stays. Started in such a folder (the current one), the
// dialog shows it, and Up leads out.
TEST_F(FileDialogWindowTest, NamesBeyondTheCodePageNeverHoldTheUser) {
    const std::string beyond = "caf\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC"; // café日本
    const std::string named = "\xD0\xBA\xD0\xBE\xD0\xBF.lpv";         // коп.lpv
    std::filesystem::create_directories(folder.PathOf((beyond + "/deeper").c_str()));
    std::ofstream(folder.PathOf((beyond + "/s.lpv").c_str())) << "x";
    std::ofstream(folder.PathOf(named.c_str())) << "x";
    const std::string top = folder.Path().string();
    std::vector<std::vector<std::string>> lists;
    std::vector<std::string> shown;
    std::vector<std::string> boxes;
    const Step look = [&](HWND dialog) {
        lists.push_back(Rows(dialog));
        shown.push_back(Text(dialog, stc1));
    };
    const Step box = [&](HWND box) {
        boxes.push_back(Text(box, 0xFFFF));
        DriverKeyStroke(VK_RETURN);
    };
    const Step up = [&](HWND dialog) {
        look(dialog);
        SendMessageA(GetDlgItem(dialog, psh1), BM_CLICK, 0, 0);
    };
    const BOOL chosen = Run(false, OFN_FILEMUSTEXIST,
                            {[&](HWND dialog) {
                                 look(dialog);
                                 ClickRow(dialog, "???.lpv", 0, 2);
                             },
                             box, [&](HWND dialog) { ClickRow(dialog, "caf\xE9?\?/", 0, 2); },
                             [&](HWND dialog) {
                                 look(dialog);
                                 ClickRow(dialog, "s.lpv", 0, 2);
                             },
                             box, Type("other.lpv"), box, up,
                             [&](HWND dialog) {
                                 look(dialog);
                                 DriverKeyStroke(VK_ESCAPE);
                             }});
    // The names the dialog lists are not said on the console to be skipped.
    EXPECT_EQ(said.find("skipped"), std::string::npos) << said;
    EXPECT_EQ(chosen, FALSE);
    EXPECT_EQ(shown, (std::vector<std::string>{top, top + "/caf\xE9??", top + "/caf\xE9??", top}));
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"caf\xE9?\?/", "sub/", "Sub2/", "???.lpv",
                                                  "a9.lpv", "a10.lpv", "B.lpv"}));
    EXPECT_EQ(lists[1], (std::vector<std::string>{"deeper/", "s.lpv"}));
    EXPECT_EQ(lists[3], lists[0]);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].rfind(top + "/???.lpv\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("Windows-1252"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1].rfind(top + "/caf\xE9?\?/s.lpv\n", 0), 0u) << boxes[1];
    EXPECT_EQ(boxes[2].rfind(top + "/caf\xE9?\?/other.lpv\n", 0), 0u) << boxes[2];

    // A name typed there to save under is refused as the file it would be, with its extension.
    boxes.clear();
    const BOOL saved = Run(true, 0,
                           {[&](HWND dialog) { ClickRow(dialog, "caf\xE9?\?/", 0, 2); },
                            Type("scene"), box, [&](HWND) { DriverKeyStroke(VK_ESCAPE); }});
    EXPECT_EQ(saved, FALSE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(top + "/caf\xE9?\?/scene.lpv\n", 0), 0u) << boxes[0];

    // Started inside such a folder, the current one.
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::current_path(folder.PathOf((beyond + "/deeper").c_str()));
    namesFolder = false;
    filter = "Inside (*.lpv)\0*.lpv\0";
    shown.clear();
    lists.clear();
    const BOOL inside = Run(false, 0, {up, up, [&](HWND dialog) {
                                           look(dialog);
                                           DriverKeyStroke(VK_ESCAPE);
                                       }});
    std::filesystem::current_path(current);
    EXPECT_EQ(inside, FALSE);
    EXPECT_EQ(shown,
              (std::vector<std::string>{top + "/caf\xE9?\?/deeper", top + "/caf\xE9??", top}));

    // Started in such a folder as the program's file's (a start folder given by its Linux path),
    // the current folder elsewhere: the same.
    SetFileDialogStartLinuxFolder(folder.PathOf((beyond + "/deeper").c_str()).c_str());
    filter = "Started (*.lpv)\0*.lpv\0";
    shown.clear();
    const BOOL started = Run(false, 0, {up, [&](HWND dialog) {
                                            look(dialog);
                                            DriverKeyStroke(VK_ESCAPE);
                                        }});
    SetFileDialogStartFolder(nullptr);
    EXPECT_EQ(started, FALSE);
    EXPECT_EQ(shown, (std::vector<std::string>{top + "/caf\xE9?\?/deeper", top + "/caf\xE9??"}));
}

} // namespace
