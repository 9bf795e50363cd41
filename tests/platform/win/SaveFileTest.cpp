#include "platform/win/SaveFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/TakenFolder.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Saves `text` as `path`: 0 or the errno of the step that failed.
int Save(const fs::path& path, const std::string& text,
         SaveFileSweep sweep = SaveFileSweep::EndedWriters) {
    SaveFile save;
    int error = save.Create(path.string(), sweep);
    if (error == 0) {
        error = save.Write(text.data(), text.size());
    }
    return error == 0 ? save.Commit() : error;
}

// The name of a save's new file: the target's name, its writer and a number; a long name is cut
// to 64 bytes, a UTF-8 name before a whole character.
TEST(SaveFileNameTest, FormAndParse) {
    EXPECT_EQ(SaveFileName("show.swf", 0x1234, 0xABCDEF01), "show.swf.~vp00001234-ABCDEF01.tmp");
    const std::string longName(100, 'n');
    EXPECT_EQ(SaveFileName(longName, 1, 2), std::string(64, 'n') + ".~vp00000001-00000002.tmp");
    // 63 ASCII bytes, then a two-byte character that the 64th byte would split.
    const std::string utf8 = std::string(63, 'a') + "\xC3\xA9" + "b";
    EXPECT_EQ(SaveFileName(utf8, 1, 2), std::string(63, 'a') + ".~vp00000001-00000002.tmp");

    struct Row {
        const char* entry;
        const char* name;
        bool parsed;
        uint32_t process;
    };
    const Row rows[] = {
        {"show.swf.~vp00001234-ABCDEF01.tmp", "show.swf", true, 0x1234},
        {"show.swf.~vp00001234-ABCDEF01.tmp", "", true, 0x1234}, // any name
        {".~vp00001234-ABCDEF01.tmp", "", false, 0},             // no name
        {"show.swf.~vp00001234-ABCDEF01.tmp", "show.ani", false, 0},
        {"xshow.swf.~vp00001234-ABCDEF01.tmp", "show.swf", false, 0},
        {"show.swf.~vp00001234-abcdef01.tmp", "show.swf", false, 0}, // lower-case digits
        {"show.swf.~vp00001234_ABCDEF01.tmp", "show.swf", false, 0},
        {"show.swf.~vp0001234-ABCDEF01.tmp", "show.swf", false, 0},
        {"show.swf.~vp00001234-ABCDEF01.tmq", "show.swf", false, 0},
        {"show.swf.~vq00001234-ABCDEF01.tmp", "", false, 0},
        {"show.swf", "", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.entry) + " / " + row.name);
        uint32_t process = 0;
        EXPECT_EQ(ParseSaveFileName(row.entry, row.name, process), row.parsed);
        EXPECT_EQ(process, row.process);
    }
    uint32_t process = 0;
    EXPECT_TRUE(ParseSaveFileName(SaveFileName(longName, 7, 8), longName, process));
    EXPECT_EQ(process, 7u);
    EXPECT_TRUE(ParseSaveFileName(SaveFileName(utf8, 7, 8), utf8, process));
}

// A new file is stale when its writer runs no longer; this process and process 1 run.
TEST(SaveFileNameTest, StaleWhenTheWriterEnded) {
    EXPECT_FALSE(IsStaleSaveFile(static_cast<uint32_t>(getpid())));
    EXPECT_FALSE(IsStaleSaveFile(1));
    EXPECT_TRUE(IsStaleSaveFile(EndedProcessId()));
    EXPECT_TRUE(IsStaleSaveFile(0));
    EXPECT_TRUE(IsStaleSaveFile(0xFFFFFFFF));
}

class SaveFileTest : public ::testing::Test {
protected:
    fs::path PathOf(const char* name) const { return m_temp.Path() / name; }

    TempFolder m_temp;
};

// A save replaces its target in one step and keeps the target's permission bits; a new target
// gets those the umask gives; nothing else is left in the folder.
TEST_F(SaveFileTest, ReplacesTheTarget) {
    const ScopedUmask mask(022);
    const fs::path target = PathOf("hive.txt");
    ASSERT_EQ(Save(target, "first"), 0);
    EXPECT_EQ(Read(target), "first");
    EXPECT_EQ(ModeOf(target), 0644u);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(Save(target, "second"), 0);
    EXPECT_EQ(Read(target), "second");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(NamesIn(m_temp.Path()), std::set<std::string>{"hive.txt"});

    // A save that is not committed leaves nothing, and the target as it was.
    {
        SaveFile save;
        ASSERT_EQ(save.Create(target.string()), 0);
        ASSERT_EQ(save.Write("third", 5), 0);
        EXPECT_TRUE(fs::exists(save.Path()));
    }
    EXPECT_EQ(Read(target), "second");
    EXPECT_EQ(NamesIn(m_temp.Path()), std::set<std::string>{"hive.txt"});

    // Errors: a missing folder, a target that names a folder, a save without a new file.
    SaveFile save;
    EXPECT_EQ(save.Create(PathOf("missing/x.txt").string()), ENOENT);
    EXPECT_EQ(save.Create(PathOf("").string()), EISDIR);
    EXPECT_EQ(save.Write("x", 1), EBADF);
    EXPECT_EQ(save.Commit(), EBADF);
}

// A save whose disk fails says so: the file's sync failing keeps the target as it was and
// leaves nothing; the folder's failing (after the rename) puts the new file in place, not known
// to be on the disk, which InPlace tells.
TEST_F(SaveFileTest, AFailingSyncIsSaid) {
    static size_t s_fail = 0;
    static size_t s_syncs = 0;
    const DiskFault previous = SetDiskFault(
        [](DiskStep step, int) { return step == DiskStep::Sync && ++s_syncs == s_fail ? EIO : 0; });
    const fs::path target = PathOf("hive.txt");
    for (s_fail = 1; s_fail <= 2; ++s_fail) {
        SCOPED_TRACE(s_fail == 1 ? "the file's sync" : "the folder's sync");
        s_syncs = 0;
        std::ofstream(target) << "before";
        SaveFile save;
        ASSERT_EQ(save.Create(target.string()), 0);
        ASSERT_EQ(save.Write("after", 5), 0);
        EXPECT_EQ(save.Commit(), EIO);
        EXPECT_EQ(save.InPlace(), s_fail == 2);
        EXPECT_EQ(Read(target), s_fail == 2 ? "after" : "before");
        EXPECT_EQ(NamesIn(m_temp.Path()), std::set<std::string>{"hive.txt"});
    }
    static_cast<void>(SetDiskFault(previous));
}

// What ended writers left beside a target goes with its next save (all of them, with a lock
// that keeps other writers out); a sweep of a folder takes every target's; files of running
// processes, folders and other names stay.
TEST_F(SaveFileTest, RemovesWhatEndedWritersLeft) {
    const uint32_t ended = EndedProcessId();
    const uint32_t self = static_cast<uint32_t>(getpid());
    const std::string gone = SaveFileName("a.txt", ended, 1);
    const std::string otherTarget = SaveFileName("b.txt", ended, 2);
    const std::string mine = SaveFileName("a.txt", self, 3);
    const std::string running = SaveFileName("a.txt", 1, 4);
    const std::string folder = SaveFileName("c.txt", ended, 5);
    for (const std::string& name : {gone, otherTarget, mine, running}) {
        Write(PathOf(name.c_str()), "left");
    }
    fs::create_directory(PathOf(folder.c_str()));

    ASSERT_EQ(Save(PathOf("a.txt"), "a"), 0);
    EXPECT_EQ(NamesIn(m_temp.Path()),
              (std::set<std::string>{"a.txt", otherTarget, mine, running, folder}));

    ASSERT_EQ(Save(PathOf("a.txt"), "a", SaveFileSweep::All), 0);
    EXPECT_EQ(NamesIn(m_temp.Path()), (std::set<std::string>{"a.txt", otherTarget, folder}));

    Write(PathOf(gone.c_str()), "left");
    Write(PathOf(running.c_str()), "left");
    EXPECT_EQ(RemoveStaleSaveFiles(m_temp.Path().string()), 2);
    EXPECT_EQ(NamesIn(m_temp.Path()), (std::set<std::string>{"a.txt", running, folder}));
    EXPECT_EQ(RemoveStaleSaveFiles(PathOf("missing").string()), 0);
}

// A writer killed at its first write, or at a later one, leaves the target as it was and its new
// file, which the next save of the target removes.
TEST_F(SaveFileTest, KilledWriterLosesNothing) {
    const fs::path target = PathOf("hive.txt");
    ASSERT_EQ(Save(target, "the old text"), 0);
    const std::string text(10000, 'x');
    for (const size_t bytes : {size_t{0}, size_t{4096}}) {
        SCOPED_TRACE(bytes);
        const uint32_t writer = RunKilledWriter(bytes, [&] {
            SaveFile save;
            if (save.Create(target.string()) == 0) {
                // Two writes: the limit ends the child at the first or the second.
                static_cast<void>(save.Write(text.data(), 4096));
                static_cast<void>(save.Write(text.data() + 4096, text.size() - 4096));
                static_cast<void>(save.Commit());
            }
        });
        EXPECT_EQ(Read(target), "the old text");
        const std::set<std::string> names = NamesIn(m_temp.Path());
        ASSERT_EQ(names.size(), 2u);
        uint32_t process = 0;
        EXPECT_TRUE(ParseSaveFileName(*names.rbegin(), "hive.txt", process)) << *names.rbegin();
        EXPECT_EQ(process, writer);
        EXPECT_EQ(fs::file_size(m_temp.Path() / *names.rbegin()), bytes);

        ASSERT_EQ(Save(target, "the old text"), 0);
        EXPECT_EQ(NamesIn(m_temp.Path()), std::set<std::string>{"hive.txt"});
    }
}

// A folder taken, and an outside folder holding the user's file that nothing may reach.
struct Folders {
    TempFolder temp;
    fs::path out = temp.Path() / "out";
    fs::path outside = temp.Path() / "outside";

    Folders() {
        fs::create_directories(out);
        fs::create_directories(outside);
        Write(outside / "notes.txt", "the user's notes");
    }
};

// The one function makes a file only where nothing is: whatever is at the name (a file, a link,
// a dangling link, a FIFO, a folder) is never opened, and a name that is no entry's is refused.
TEST(TakenFolderTest, CreateFileInMakesOnlyNewFiles) {
    Folders folders;
    TakenFolder taken;
    ASSERT_EQ(taken.Open(folders.out.string()), 0);
    Write(folders.out / "file", "kept");
    fs::create_symlink(folders.outside / "notes.txt", folders.out / "link");
    fs::create_symlink(folders.outside / "none", folders.out / "dangling");
    ASSERT_EQ(::mkfifo((folders.out / "fifo").c_str(), 0600), 0);
    fs::create_directory(folders.out / "folder");
    struct Row {
        std::string name;
        int error;
    };
    const Row rows[] = {
        {"file", EEXIST},     {"link", EEXIST},
        {"dangling", EEXIST}, {"fifo", EEXIST},
        {"folder", EEXIST},   {"", EINVAL},
        {".", EINVAL},        {"..", EINVAL},
        {"a/b", EINVAL},      {std::string(300, 'n'), ENAMETOOLONG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.substr(0, 20));
        errno = 0;
        EXPECT_EQ(CreateFileIn(taken, row.name), -1);
        EXPECT_EQ(errno, row.error);
    }
    EXPECT_EQ(Read(folders.out / "file"), "kept");
    EXPECT_EQ(Read(folders.outside / "notes.txt"), "the user's notes");
    EXPECT_FALSE(fs::exists(folders.outside / "none"));

    const int made = CreateFileIn(taken, "new", NewFileAccess::Write, 0600);
    ASSERT_GE(made, 0);
    ASSERT_EQ(::write(made, "new", 3), 3);
    ::close(made);
    EXPECT_EQ(Read(folders.out / "new"), "new");
    TakenFolder none;
    errno = 0;
    EXPECT_EQ(CreateFileIn(none, "other"), -1);
    EXPECT_EQ(errno, EBADF);
}

// A folder opened in a taken one never goes through a link, and what is held stays the folder
// it was: a save made there after the folder was moved, and a link put at its name, lands in
// the moved folder, replacing a link at the target's name as a name.
TEST(TakenFolderTest, ASaveLandsInTheFolderTakenWhateverIsRenamed) {
    Folders folders;
    TakenFolder out;
    ASSERT_EQ(out.Open(folders.out.string()), 0);
    fs::create_symlink(folders.outside, folders.out / "linked");
    TakenFolder inner;
    const int linked = inner.OpenIn(out, "linked", TakenFolder::Missing::Create);
    EXPECT_TRUE(linked == ELOOP || linked == ENOTDIR) << linked;
    EXPECT_FALSE(inner.IsOpen());
    ASSERT_EQ(inner.OpenIn(out, "pictures", TakenFolder::Missing::Create), 0);
    EXPECT_TRUE(inner.IsAt((folders.out / "pictures").string()));

    fs::rename(folders.out / "pictures", folders.out / "moved");
    fs::create_directory_symlink(folders.outside, folders.out / "pictures");
    fs::create_symlink(folders.outside / "notes.txt", folders.out / "moved" / "s0001.PIC");
    EXPECT_FALSE(inner.IsAt((folders.out / "pictures").string()));
    EXPECT_EQ(inner.WhereNow(), fs::canonical(folders.out / "moved").string());

    for (const char* name : {"s0001.PIC", "notes.txt"}) {
        SCOPED_TRACE(name);
        SaveFile save;
        ASSERT_EQ(save.Create(inner, name), 0);
        ASSERT_EQ(save.Write("picture", 7), 0);
        ASSERT_EQ(save.Commit(), 0);
        EXPECT_EQ(Read(folders.out / "moved" / name), "picture");
        EXPECT_FALSE(fs::is_symlink(folders.out / "moved" / name));
    }
    EXPECT_EQ(Read(folders.outside / "notes.txt"), "the user's notes");
    EXPECT_EQ(std::distance(fs::directory_iterator(folders.outside), {}), 1);
}

// The layer's calls on entries of held folders: a rename from one folder into another and a
// deletion, each through the folders' descriptors, a link at either name taken as a name (never
// followed), a folder refused as Win32 refuses it, and the test double's refusal changing
// nothing. Then whether an entry may be written, judged on the entry and never through a link.
TEST(TakenFolderTest, MovesAndDeletesThroughTheFolders) {
    Folders folders;
    const fs::path into = folders.temp.Path() / "into";
    fs::create_directories(into);
    TakenFolder out;
    TakenFolder target;
    ASSERT_EQ(out.Open(folders.out.string()), 0);
    ASSERT_EQ(target.Open(into.string()), 0);
    const TakenFolder none;
    enum class Call { Move, Delete };
    struct Row {
        const char* what;
        Call call;
        const TakenFolder& from;
        const char* name;
        const char* to; // the name in `target` for a move
        bool refused;   // by the test double
        DWORD error;    // ERROR_SUCCESS: done
    };
    const Row rows[] = {
        {"a file over a link", Call::Move, out, "file", "link", false, ERROR_SUCCESS},
        {"a file over a folder", Call::Move, out, "file2", "folder", false, ERROR_ACCESS_DENIED},
        {"a missing file", Call::Move, out, "missing", "new", false, ERROR_FILE_NOT_FOUND},
        {"no plain name", Call::Move, out, "file2", "a/b", false, ERROR_INVALID_NAME},
        {"a folder that holds nothing", Call::Move, none, "file2", "new", false,
         ERROR_INVALID_HANDLE},
        {"refused by the test double", Call::Move, out, "file2", "new", true,
         ERROR_SHARING_VIOLATION},
        {"a link", Call::Delete, out, "outer", nullptr, false, ERROR_SUCCESS},
        {"a folder", Call::Delete, out, "folder", nullptr, false, ERROR_ACCESS_DENIED},
        {"nothing", Call::Delete, out, "missing", nullptr, false, ERROR_FILE_NOT_FOUND},
        {"no plain name", Call::Delete, out, "..", nullptr, false, ERROR_INVALID_NAME},
        {"refused by the test double", Call::Delete, out, "file2", nullptr, true,
         ERROR_SHARING_VIOLATION},
        {"a file", Call::Delete, out, "file2", nullptr, false, ERROR_SUCCESS},
    };
    Write(folders.out / "file", "moved");
    Write(folders.out / "file2", "second");
    fs::create_symlink(folders.outside / "notes.txt", into / "link");
    fs::create_symlink(folders.outside / "notes.txt", folders.out / "outer");
    fs::create_directory(into / "folder");
    fs::create_directory(folders.out / "folder");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.call == Call::Move ? "move: " : "delete: ") + row.what);
        FileSystemFakes fakes;
        if (row.refused) {
            fakes.refuse = [](FakedCall, const char*) -> DWORD { return ERROR_SHARING_VIOLATION; };
        }
        SetFileSystemFakes(fakes);
        SetLastError(ERROR_SUCCESS);
        const BOOL done = row.call == Call::Move
                              ? MoveFileToFolder(row.from, row.name, target, row.to)
                              : DeleteFileInFolder(row.from, row.name);
        SetFileSystemFakes(FileSystemFakes{});
        EXPECT_EQ(done != FALSE, row.error == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), row.error);
    }
    EXPECT_EQ(Read(into / "link"), "moved");
    EXPECT_FALSE(fs::is_symlink(into / "link"));
    EXPECT_EQ(NamesIn(folders.out), (std::set<std::string>{"folder"}));
    EXPECT_EQ(Read(folders.outside / "notes.txt"), "the user's notes");

    Write(folders.out / "mine", "mine");
    EXPECT_EQ(out.CheckWritable("mine"), 0);
    EXPECT_EQ(out.CheckWritable("missing"), ENOENT);
    EXPECT_EQ(out.CheckWritable("a/b"), EINVAL);
    EXPECT_EQ(none.CheckWritable("mine"), EBADF);
    if (::geteuid() != 0) {
        fs::permissions(folders.out / "mine", fs::perms::owner_read);
        EXPECT_EQ(out.CheckWritable("mine"), EACCES);
    }
}

} // namespace
