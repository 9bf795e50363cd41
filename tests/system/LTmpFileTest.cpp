#include "system/files/LTmpFile.h"

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Thread.h"
#include "tests/support/FolderFixture.h"
#include "tests/support/SaveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class LTmpFileTest : public FolderFixture {};

TEST_F(LTmpFileTest, GuardsATargetUntilKept) {
    std::ofstream(Linux("target")) << "partial";
    {
        LTmpFile guard(Windows(Linux("sub/../target")).c_str());
        EXPECT_STREQ(guard.CStr(), Windows(Linux("target")).c_str()) << "made absolute";
        EXPECT_STREQ(guard.GetMarked().CStr(), guard.CStr());
    }
    EXPECT_FALSE(fs::exists(Linux("target"))) << "a failed write leaves no partial file";

    std::ofstream(Linux("target")) << "complete";
    {
        LTmpFile guard(Windows(Linux("target")).c_str());
        guard.Keep();
        EXPECT_TRUE(guard.GetMarked().IsEmpty());
    }
    EXPECT_TRUE(fs::exists(Linux("target")));

    // Set deletes what was marked before.
    std::ofstream(Linux("other")) << "x";
    LTmpFile guard(Windows(Linux("other")).c_str());
    guard.Set(Windows(Linux("target")).c_str());
    EXPECT_FALSE(fs::exists(Linux("other")));
    guard.DeleteNow();
    EXPECT_TRUE(guard.IsEmpty());
    EXPECT_FALSE(fs::exists(Linux("target")));
}

TEST_F(LTmpFileTest, AGuardNeverWipesAFolder) {
    fs::create_directories(Linux("folder/inside"));
    std::ofstream(Linux("folder/inside/keep.txt")) << "keep";
    fs::create_directories(Linux("outside"));
    std::ofstream(Linux("outside/keep.txt")) << "keep";
    fs::create_directory_symlink(Linux("outside"), Linux("link"));
    {
        LTmpFile folderGuard(Windows(Linux("folder")).c_str());
        LTmpFile linkGuard(Windows(Linux("link")).c_str());
    }
    EXPECT_TRUE(fs::exists(Linux("folder/inside/keep.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Linux("link")))) << "the link itself goes";
    EXPECT_TRUE(fs::exists(Linux("outside/keep.txt")));
}

TEST_F(LTmpFileTest, CreatesNewPrivateFiles) {
    const std::string folder = Windows(Linux("new/tmp"));
    std::string kept;
    {
        LTmpFile first;
        ASSERT_TRUE(first.Create(true, folder.c_str(), "tmp"));
        const XAFsName<char> name = first.GetFileName();
        ASSERT_EQ(name.GetLength(), 14) << name.CStr();
        EXPECT_EQ(std::strncmp(name.CStr(), "xy", 2), 0);
        for (int i = 2; i < 10; ++i) {
            EXPECT_TRUE(std::isdigit(name.CStr()[i]) ||
                        (name.CStr()[i] >= 'A' && name.CStr()[i] <= 'F'))
                << name.CStr();
        }
        EXPECT_STREQ(name.CStr() + 10, ".tmp");
        EXPECT_STREQ(first.GetDirectory().CStr(), (folder + "\\").c_str());

        // The file exists at once, for the user alone.
        std::string linux = first.CStr();
        for (char& c : linux) {
            c = c == '\\' ? '/' : c;
        }
        struct stat info;
        ASSERT_EQ(::lstat(linux.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        LTmpFile second;
        ASSERT_TRUE(second.Create(false, folder.c_str(), nullptr));
        EXPECT_NE(std::string(second.CStr()), std::string(first.CStr()));
        EXPECT_TRUE(second.GetMarked().IsEmpty());
        EXPECT_EQ(second.GetExtension().GetLength(), 0);
        kept = second.CStr();
    }
    // The marked file went with its object, the unmarked one stays.
    int remaining = 0;
    for (const auto& entry : fs::directory_iterator(Linux("new/tmp"))) {
        ++remaining;
        EXPECT_EQ(Windows(entry.path()), kept);
    }
    EXPECT_EQ(remaining, 1);
}

// Names from a fixed number on, so that the test can plant entries under them first.
class FixedNames : public LTmpFile {
protected:
    uint32_t FirstNameNumber() noexcept override { return 0xFFFFFFFEu; }
};

TEST_F(LTmpFileTest, CreatePassesOverNamesThatExist) {
    // Someone plants a link to a file of another user and a folder under the first names.
    std::ofstream(Linux("victim")) << "victim";
    fs::create_symlink(Linux("victim"), Linux("xyFFFFFFFE.x"));
    fs::create_directory(Linux("xyFFFFFFFF.x"));
    fs::create_symlink(Linux("nowhere"), Linux("xy00000000.x"));
    FixedNames file;
    ASSERT_TRUE(file.Create(true, Windows(m_temp.Path()).c_str(), "x"));
    EXPECT_STREQ(file.GetFileName().CStr(), "xy00000001.x");
    struct stat info;
    ASSERT_EQ(::lstat(Linux("xy00000001.x").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    std::string text;
    std::ifstream(Linux("victim")) >> text;
    EXPECT_EQ(text, "victim");
    EXPECT_FALSE(fs::exists(Linux("nowhere"))) << "a dangling link is never followed";

    // Every name taken: Create gives up.
    fs::create_directory(Linux("full"));
    for (uint32_t i = 0; i < static_cast<uint32_t>(LTmpFile::kMaxCreateAttempts); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "xy%08X", 0xFFFFFFFEu + i);
        fs::create_symlink(Linux("victim"), Linux("full") / name);
    }
    FixedNames none;
    EXPECT_FALSE(none.Create(true, Windows(Linux("full")).c_str(), nullptr));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(LTmpFileTest, CreateFailsWithoutAFolder) {
    std::ofstream(Linux("file")) << "x";
    LTmpFile file;
    EXPECT_FALSE(file.Create(true, Windows(Linux("file/sub")).c_str(), "tmp"));
    EXPECT_TRUE(file.IsEmpty());
}

// The names in `folder`.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string Contents(const fs::path& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path).rdbuf();
    return bytes.str();
}

// A save through CreateFor and ReplaceTarget replaces its target in place: a new file gets the
// user's permissions (the umask), an existing one keeps its permission bits, and a link keeps
// leading to the file, which is replaced in its own folder.
TEST_F(LTmpFileTest, SavesReplaceTheirTargetInPlace) {
    const ScopedUmask umask(027);
    fs::create_directories(Linux("elsewhere"));
    struct Row {
        const char* name;
        std::function<void()> prepare;
        const char* replaced; // the file whose content the save replaces, below the folder
        unsigned mode;
    };
    const Row rows[] = {
        {"a new file", [] {}, "new.kfx", 0640},
        {"a file of mode 604",
         [&] {
             std::ofstream(Linux("shared.kfx")) << "old";
             fs::permissions(Linux("shared.kfx"), fs::perms(0604));
         },
         "shared.kfx", 0604},
        {"a link to a file in another folder",
         [&] {
             std::ofstream(Linux("elsewhere/real.kfx")) << "old";
             fs::permissions(Linux("elsewhere/real.kfx"), fs::perms(0660));
             fs::create_symlink(Linux("elsewhere/real.kfx"), Linux("link.kfx"));
         },
         "elsewhere/real.kfx", 0660},
    };
    const char* targets[] = {"new.kfx", "shared.kfx", "link.kfx"};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        row.prepare();
        const fs::path replaced = Linux(row.replaced);
        const std::set<std::string> before = NamesIn(replaced.parent_path());
        LTmpFile file;
        ASSERT_TRUE(
            file.CreateFor(Windows(Linux(targets[i])).c_str(), LTmpFile::MissingFolder::Fail));
        // Beside the file it replaces, named for it.
        std::string linuxMade = file.CStr();
        for (char& c : linuxMade) {
            c = c == '\\' ? '/' : c;
        }
        EXPECT_EQ(fs::path(linuxMade).parent_path(), replaced.parent_path());
        EXPECT_EQ(
            fs::path(linuxMade).filename().string().rfind(replaced.filename().string() + ".~vp", 0),
            0u);
        std::ofstream(linuxMade) << "new";
        ASSERT_TRUE(file.ReplaceTarget());
        EXPECT_EQ(Contents(replaced), "new");
        EXPECT_EQ(ModeOf(replaced), row.mode);
        std::set<std::string> after = before;
        after.insert(replaced.filename().string());
        EXPECT_EQ(NamesIn(replaced.parent_path()), after) << "no other file left";
    }
    EXPECT_TRUE(fs::is_symlink(Linux("link.kfx")));
}

// A save whose disk fails is said: the new file's sync failing keeps the target as it was and
// the new file goes; the folder's sync after the rename failing leaves the new file in place,
// not known to be on the disk. Either way ReplaceTarget is false with the disk's error.
TEST_F(LTmpFileTest, ReplaceTargetSaysAFailingDisk) {
    static int s_syncs = 0;
    static int s_failing = 0;
    struct Row {
        int failing; // the sync that fails: the file's (1) or the folder's (2)
        const char* left;
    };
    for (const Row row : {Row{1, "old"}, Row{2, "new"}}) {
        SCOPED_TRACE(row.failing);
        std::ofstream(Linux("a.kfx")) << "old";
        s_syncs = 0;
        s_failing = row.failing;
        const DiskFault previous = SetDiskFault([](DiskStep step, int) {
            return step == DiskStep::Sync && ++s_syncs == s_failing ? EIO : 0;
        });
        {
            LTmpFile file;
            ASSERT_TRUE(
                file.CreateFor(Windows(Linux("a.kfx")).c_str(), LTmpFile::MissingFolder::Fail));
            std::string made = file.CStr();
            std::replace(made.begin(), made.end(), '\\', '/');
            std::ofstream(made) << "new";
            SetLastError(ERROR_SUCCESS);
            EXPECT_FALSE(file.ReplaceTarget());
            EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EIO));
        }
        static_cast<void>(SetDiskFault(previous));
        EXPECT_EQ(Contents(Linux("a.kfx")), row.left);
        EXPECT_EQ(NamesIn(m_temp.Path()), std::set<std::string>{"a.kfx"});
    }
}

// A save's new file stays in the folder it was made in: with that folder moved and a link to
// another folder put at its name, the file is renamed over its target, or deleted, there, and
// nothing is reached through the link (files of the same names there stay).
TEST_F(LTmpFileTest, ASaveStaysInTheFolderItWasMadeIn) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "deleted");
        for (const char* name : {"work", "moved", "outside"}) {
            fs::remove_all(Linux(name));
        }
        fs::create_directories(Linux("work"));
        fs::create_directories(Linux("outside"));
        std::ofstream(Linux("work/a.kfx")) << "old";
        std::ofstream(Linux("outside/a.kfx")) << "the user's";
        {
            LTmpFile file;
            ASSERT_TRUE(file.CreateFor(Windows(Linux("work/a.kfx")).c_str(),
                                       LTmpFile::MissingFolder::Fail));
            const std::string made = file.GetFileName().CStr();
            std::ofstream(Linux("work") / made) << "new";
            std::ofstream(Linux("outside") / made) << "the user's too";
            fs::rename(Linux("work"), Linux("moved"));
            fs::create_directory_symlink(Linux("outside"), Linux("work"));
            if (replace) {
                EXPECT_TRUE(file.ReplaceTarget());
            }
        }
        EXPECT_EQ(Contents(Linux("outside/a.kfx")), "the user's");
        EXPECT_EQ(NamesIn(Linux("outside")).size(), 2u);
        EXPECT_EQ(Contents(Linux("moved/a.kfx")), replace ? "new" : "old");
        EXPECT_EQ(NamesIn(Linux("moved")), std::set<std::string>{"a.kfx"});
    }
}

// What writers that did not finish left beside a target (a crash) goes with the next save of
// that target; files of running processes (this one included) and of other targets stay.
TEST_F(LTmpFileTest, CreateForRemovesWhatEndedWritersLeft) {
    const uint32_t ended = EndedProcessId();
    const uint32_t self = GetCurrentProcessId();
    const std::string gone[] = {
        SaveFileName("a.kfx", ended, 1),
        SaveFileName("a.kfx", ended, 2),
    };
    const std::string kept[] = {
        SaveFileName("a.kfx", self, 3),               // perhaps a save in progress
        SaveFileName("a.kfx", 1, 4),                  // process 1 runs
        SaveFileName("b.kfx", ended, 5),              // another target
        SaveFileName("xa.kfx", ended, 6),             // another target, same ending
        "a.kfx.~vp" + std::to_string(ended) + ".tmp", // not the form
        "a.kfx",
    };
    for (const std::string& name : gone) {
        std::ofstream(Linux(name.c_str())) << "left";
    }
    for (const std::string& name : kept) {
        std::ofstream(Linux(name.c_str())) << "left";
    }
    // A folder of that form is never deleted.
    const std::string folder = SaveFileName("a.kfx", ended, 7);
    fs::create_directory(Linux(folder.c_str()));

    LTmpFile file;
    ASSERT_TRUE(file.CreateFor(Windows(Linux("a.kfx")).c_str(), LTmpFile::MissingFolder::Fail));
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(folder);
    expected.insert(file.GetFileName().CStr());
    EXPECT_EQ(NamesIn(m_temp.Path()), expected);

    // A long name is cut to its first 64 characters in the new file's name.
    const std::string longName(100, 'n');
    LTmpFile longFile;
    ASSERT_TRUE(longFile.CreateFor(Windows(Linux(longName.c_str())).c_str(),
                                   LTmpFile::MissingFolder::Fail));
    EXPECT_EQ(std::string(longFile.GetFileName().CStr()).rfind(longName.substr(0, 64) + ".~vp", 0),
              0u);
}

// A job's temporary file names its writer, so that what a killed job left goes with the next
// job; the file is the user's alone, and the folder is made when missing.
TEST_F(LTmpFileTest, CreateInNamesItsWriter) {
    const uint32_t ended = EndedProcessId();
    const std::string gone = SaveFileName("job", ended, 1);
    const std::string running = SaveFileName("job", 1, 2);
    const std::string otherName = SaveFileName("other", ended, 3);
    fs::create_directory(Linux("tmp"));
    for (const std::string& name : {gone, running, otherName}) {
        std::ofstream(Linux(("tmp/" + name).c_str())) << "left";
    }
    {
        LTmpFile file;
        ASSERT_TRUE(file.CreateIn(Windows(Linux("tmp")).c_str(), "job"));
        uint32_t process = 0;
        EXPECT_TRUE(ParseSaveFileName(file.GetFileName().CStr(), "job", process));
        EXPECT_EQ(process, GetCurrentProcessId());
        EXPECT_STREQ(file.GetMarked().CStr(), file.CStr());
        const fs::path made = Linux(("tmp/" + std::string(file.GetFileName().CStr())).c_str());
        EXPECT_EQ(ModeOf(made), 0600u);
        EXPECT_EQ(NamesIn(Linux("tmp")),
                  (std::set<std::string>{running, otherName, made.filename().string()}));
    }
    EXPECT_EQ(NamesIn(Linux("tmp")), (std::set<std::string>{running, otherName}))
        << "the file goes with the object";

    LTmpFile file;
    ASSERT_TRUE(file.CreateIn(Windows(Linux("new/folder")).c_str(), "job"));
    EXPECT_TRUE(fs::is_directory(Linux("new/folder")));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(file.CreateIn(Windows(Linux("tmp")).c_str(), "sub\\job"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(file.CreateIn(Windows(Linux("tmp")).c_str(), ""));
    EXPECT_TRUE(file.IsEmpty());

    // A folder that cannot be made gives the system's reason: a file in its place, or in the
    // place of a folder above it.
    std::ofstream(Linux("plain")) << "x";
    for (const char* folder : {"plain", "plain/below"}) {
        SCOPED_TRACE(folder);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(file.CreateIn(Windows(Linux(folder)).c_str(), "job"));
        EXPECT_EQ(GetLastErrorErrno(), ENOTDIR);
    }
}

// A writer that owns a folder clears it of what ended writers left, of any target; files of
// running processes and folders stay.
TEST_F(LTmpFileTest, RemoveStaleFilesSweepsAFolder) {
    const uint32_t ended = EndedProcessId();
    const std::string kept[] = {
        SaveFileName("a.swf", GetCurrentProcessId(), 1),
        SaveFileName("a.swf", 1, 2),
        "a.swf",
        "x.tmp",
    };
    for (const std::string& name : kept) {
        std::ofstream(Linux(name.c_str())) << "left";
    }
    for (const char* name : {"a.swf", "b.ani", "SHOW0001.PIC"}) {
        std::ofstream(Linux(SaveFileName(name, ended, 3).c_str())) << "left";
    }
    const std::string folder = SaveFileName("c", ended, 4);
    fs::create_directory(Linux(folder.c_str()));
    EXPECT_EQ(LTmpFile::RemoveStaleFiles(Windows(m_temp.Path()).c_str()), 3);
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(folder);
    EXPECT_EQ(NamesIn(m_temp.Path()), expected);
    EXPECT_EQ(LTmpFile::RemoveStaleFiles(Windows(Linux("missing")).c_str()), 0);
    EXPECT_EQ(LTmpFile::RemoveStaleFiles(""), 0);
}

// TakeOver hands a file, its mark and its target on; the new holder replaces the target.
TEST_F(LTmpFileTest, TakeOverHandsTheFileOn) {
    std::ofstream(Linux("a.bin")) << "old";
    LTmpFile holder;
    {
        LTmpFile made;
        ASSERT_TRUE(made.CreateFor(Windows(Linux("a.bin")).c_str(), LTmpFile::MissingFolder::Fail));
        std::ofstream(Linux(made.GetFileName().CStr())) << "new";
        holder.TakeOver(made);
        EXPECT_TRUE(made.IsEmpty());
        EXPECT_TRUE(made.GetMarked().IsEmpty());
        holder.TakeOver(holder);
    }
    ASSERT_TRUE(holder.ReplaceTarget());
    std::ifstream in(Linux("a.bin"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_EQ(NamesIn(m_temp.Path()), std::set<std::string>{"a.bin"});
}

// CreateFor makes no file when it cannot: a missing folder (unless asked to make it), a folder
// where no file can be made.
TEST_F(LTmpFileTest, CreateForFailures) {
    LTmpFile file;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(
        file.CreateFor(Windows(Linux("missing/a.kfx")).c_str(), LTmpFile::MissingFolder::Fail));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(file.IsEmpty());
    EXPECT_FALSE(fs::exists(Linux("missing")));

    struct Refusal {
        Refusal() {
            FileSystemFakes fakes;
            fakes.refuse = [](FakedCall call, const char*) {
                return call == FakedCall::Create ? ERROR_DISK_FULL : ERROR_SUCCESS;
            };
            SetFileSystemFakes(fakes);
        }
        ~Refusal() { SetFileSystemFakes(FileSystemFakes{}); }
    };
    {
        const Refusal refusal;
        EXPECT_FALSE(
            file.CreateFor(Windows(Linux("a.kfx")).c_str(), LTmpFile::MissingFolder::Fail));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_TRUE(NamesIn(m_temp.Path()).empty());
    EXPECT_FALSE(file.ReplaceTarget());

    ASSERT_TRUE(
        file.CreateFor(Windows(Linux("made/here/a.kfx")).c_str(), LTmpFile::MissingFolder::Create));
    EXPECT_TRUE(fs::is_directory(Linux("made/here")));
    EXPECT_EQ(NamesIn(Linux("made/here")).size(), 1u);
    file.DeleteNow();
    EXPECT_TRUE(NamesIn(Linux("made/here")).empty());
}

} // namespace
