#include "platform/win/ReplaceSet.h"

#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;

// Every file below `folder` by its path relative to it, with its text; folders as "<path>/".
Tree TreeOf(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_directory() && !entry.is_symlink()) {
            tree[relative + "/"] = "";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[relative] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    return tree;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An output folder holding an earlier render's set (a movie, a folder of three frames) and a
// new one made beside it (the new movie as a save's new file, a folder of two frames).
struct Outputs {
    explicit Outputs(const fs::path& root)
        : out(root / "out"), movie((out / "show.swf").string()), frames((out / "frames").string()),
          newMovie((out / "show.swf.~vp00000001-00000001.tmp").string()),
          newFrames((out / "frames.partial").string()) {
        WriteText(movie, "old movie");
        for (const char* name : {"f0.png", "f1.png", "f2.png"}) {
            WriteText(fs::path(frames) / name, std::string("old ") + name);
        }
        WriteText(newMovie, "new movie");
        for (const char* name : {"f0.png", "f1.png"}) {
            WriteText(fs::path(newFrames) / name, std::string("new ") + name);
        }
    }

    // The set of the new render.
    int Add(ReplaceSet& set) const {
        int error = set.AddFolder(newFrames, frames);
        return error != 0 ? error : set.AddFile(newMovie, movie);
    }

    static Tree Old() {
        return {{"show.swf", "old movie"},
                {"frames/", ""},
                {"frames/f0.png", "old f0.png"},
                {"frames/f1.png", "old f1.png"},
                {"frames/f2.png", "old f2.png"},
                {"frames.partial/", ""},
                {"frames.partial/f0.png", "new f0.png"},
                {"frames.partial/f1.png", "new f1.png"},
                {"show.swf.~vp00000001-00000001.tmp", "new movie"}};
    }
    static Tree New() {
        return {{"show.swf", "new movie"},
                {"frames/", ""},
                {"frames/f0.png", "new f0.png"},
                {"frames/f1.png", "new f1.png"}};
    }

    fs::path out;
    std::string movie;
    std::string frames;
    std::string newMovie;
    std::string newFrames;
};

// A committed set replaces the file and the folder as a whole (the earlier folder's third frame
// goes too), keeps the movie's permission bits, and leaves no journal, staging or aside.
TEST(ReplaceSetTest, CommitReplacesTheSet) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_EQ(::chmod(outputs.movie.c_str(), 0640), 0);
    ReplaceSet set;
    ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
    ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
    EXPECT_EQ(ModeOf(outputs.movie), 0640u);

    // A target that does not exist yet is made.
    WriteText(folder.Path() / "more" / "a.png", "a");
    ReplaceSet second;
    ASSERT_EQ(second.AddFolder((folder.Path() / "more").string(), outputs.out / "extra"), 0);
    ASSERT_EQ(second.Commit(), 0);
    EXPECT_EQ(TreeOf(outputs.out / "extra"), (Tree{{"a.png", "a"}}));
    EXPECT_FALSE(fs::exists(folder.Path() / "more"));
}

// A set that is not committed gives its members back; a member that cannot be added changes
// nothing.
TEST(ReplaceSetTest, ASetNotCommittedChangesNothing) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    {
        ReplaceSet set;
        ASSERT_EQ(set.AddFolder(outputs.newFrames, outputs.frames), 0);
        EXPECT_FALSE(fs::exists(outputs.newFrames)) << "renamed to a name of the set's own";
    }
    EXPECT_EQ(TreeOf(outputs.out), Outputs::Old());

    ReplaceSet set;
    EXPECT_EQ(set.AddFolder(outputs.newFrames, outputs.movie), ENOTDIR);
    EXPECT_EQ(set.FailedPath(), outputs.movie);
    EXPECT_EQ(set.AddFile(outputs.out / "none", outputs.movie), ENOENT);
    EXPECT_EQ(set.AddFolder(outputs.newMovie, outputs.frames), ENOTDIR);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.Commit(), 0);
    EXPECT_EQ(TreeOf(outputs.out), Outputs::Old());

    // A member that fails to join leaves the members before it in the set.
    ASSERT_EQ(set.AddFile(outputs.newMovie, outputs.movie), 0);
    EXPECT_EQ(set.AddFolder(outputs.out / "none", outputs.frames), ENOENT);
    ASSERT_EQ(set.Commit(), 0);
    Tree expected = Outputs::Old();
    expected.erase("show.swf.~vp00000001-00000001.tmp");
    expected["show.swf"] = "new movie";
    EXPECT_EQ(TreeOf(outputs.out), expected);
}

// A writer killed before any move of its commit, or between any two, leaves a set that the next
// writer's roll forward finishes as the new one whole: the folder never ends mixed.
TEST(ReplaceSetTest, AKilledCommitIsRolledForward) {
    // The moves of the set: the frames' folder (aside, into place, the aside deleted), the movie.
    for (size_t stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE(testing::Message() << "killed before move " << stop);
        TempFolder folder;
        const Outputs outputs(folder.Path());
        static size_t s_stop = 0;
        s_stop = stop;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            static_cast<void>(SetReplaceSetStopPoint([](size_t move) {
                if (move == s_stop) {
                    ::_exit(0);
                }
                return false;
            }));
            ReplaceSet set;
            ::_exit(outputs.Add(set) == 0 && set.Commit() == 0 ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const Tree killed = TreeOf(outputs.out);
        EXPECT_EQ(killed.count("show.swf") != 0 ? killed.at("show.swf") : "", "old movie");

        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        EXPECT_EQ(rolled.error, 0) << rolled.failedPath;
        EXPECT_EQ(rolled.sets, 1);
        EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
        EXPECT_EQ(RollForwardReplaceSets(outputs.out.string()).sets, 0) << "once";
    }
}

// A journal whose writer runs is left to it; one cut short is refused and kept; what an ended
// writer made for a set whose journal never came is deleted.
TEST(ReplaceSetTest, RollForwardTakesOnlyWholeJournalsOfEndedWriters) {
    TempFolder folder;
    const fs::path out = folder.Path();
    const uint32_t ended = EndedProcessId();
    const std::string live =
        SaveFileName("replace", static_cast<uint32_t>(::getpid()), 1, kReplaceSetJournalExtension);
    const std::string cut = SaveFileName("replace", ended, 2, kReplaceSetJournalExtension);
    WriteText(out / live, "vorpane replace set 1\nremove\t" + (out / "keep").string() + "\nend\n");
    WriteText(out / cut, "vorpane replace set 1\nremove\t" + (out / "keep").string() + "\n");
    WriteText(out / "keep" / "a", "a");
    const std::string orphan = SaveFileName("frames", ended, 3);
    WriteText(out / orphan / "a.png", "a");
    const std::string running = SaveFileName("frames", static_cast<uint32_t>(::getpid()), 4);
    WriteText(out / running / "a.png", "a");

    ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
    EXPECT_EQ(rolled.error, EBADMSG);
    EXPECT_EQ(rolled.failedPath, (out / cut).string());
    EXPECT_EQ(rolled.sets, 0);
    EXPECT_TRUE(fs::exists(out / "keep" / "a"));
    EXPECT_TRUE(fs::exists(out / orphan)) << "a journal that stays may need it";

    fs::remove(out / cut);
    rolled = RollForwardReplaceSets(out.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failedPath;
    EXPECT_FALSE(fs::exists(out / orphan));
    EXPECT_TRUE(fs::exists(out / running));
    EXPECT_TRUE(fs::exists(out / live));
    EXPECT_EQ(RollForwardReplaceSets((out / "missing").string()).error, 0);
}

// A target folder that is a link to a folder keeps the link: its files are replaced (the
// earlier ones go, a folder in it stays).
TEST(ReplaceSetTest, ALinkedTargetFolderKeepsItsPlace) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    const fs::path elsewhere = folder.Path() / "elsewhere";
    fs::rename(outputs.frames, elsewhere);
    fs::create_directory(elsewhere / "sub");
    fs::create_directory_symlink(elsewhere, outputs.frames);
    ReplaceSet set;
    ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
    ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
    EXPECT_TRUE(fs::is_symlink(outputs.frames));
    EXPECT_EQ(TreeOf(elsewhere),
              (Tree{{"f0.png", "new f0.png"}, {"f1.png", "new f1.png"}, {"sub/", ""}}));
}

// Runs `body` in a child with a mount namespace of its own, where it may mount file systems;
// the child's exit code (0: passed), or -1 when no mount namespace can be made here.
template <class Body>
int InMountNamespace(Body body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(99);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return 98;
    }
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

// A target folder on another file system, a mount point: the new files are copied into it and
// replace its files there (the mount stays, holding the new frames alone).
TEST(ReplaceSetTest, TargetsOnAnotherFileSystemAreCopied) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    const int code = InMountNamespace([&outputs]() {
        const std::string saved = outputs.out.parent_path() / "saved";
        fs::rename(outputs.frames, saved);
        fs::create_directory(outputs.frames);
        if (::mount("tmpfs", outputs.frames.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return 3;
        }
        for (const auto& entry : fs::directory_iterator(saved)) {
            fs::copy_file(entry.path(), fs::path(outputs.frames) / entry.path().filename());
        }
        ReplaceSet set;
        if (outputs.Add(set) != 0 || set.Commit() != 0) {
            return 4;
        }
        if (TreeOf(outputs.out) != Outputs::New()) {
            return 5;
        }
        // Still the mounted file system.
        return ::umount(outputs.frames.c_str()) == 0 ? 0 : 6;
    });
    if (code == -1) {
        GTEST_SKIP() << "no mount namespace can be made here (not root)";
    }
    EXPECT_EQ(code, 0);
}

} // namespace
