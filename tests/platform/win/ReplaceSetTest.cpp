#include "platform/win/ReplaceSet.h"

#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;

// Every file below `folder` by its path relative to it, with its text; folders as "<path>/",
// links as "-> <target>".
Tree TreeOf(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            tree[relative] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else if (!entry.is_regular_file()) {
            tree[relative] = "(special)";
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

// Commits the set of `outputs` in a child that is killed before the move `stop` (its journal on
// the disk); whether it ended there.
bool KillWriterBefore(const Outputs& outputs, size_t stop) {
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
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
        ASSERT_TRUE(KillWriterBefore(outputs, stop));
        const Tree killed = TreeOf(outputs.out);
        EXPECT_EQ(killed.count("show.swf") != 0 ? killed.at("show.swf") : "", "old movie");

        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        EXPECT_EQ(rolled.error, 0) << rolled.failedPath;
        EXPECT_EQ(rolled.sets, 1);
        EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
        EXPECT_EQ(RollForwardReplaceSets(outputs.out.string()).sets, 0) << "once";
    }
}

// A journal that a writer holds (its lock) is left to it, whatever process id its name carries;
// one nobody holds is rolled forward, also when its name carries this process's own id (an
// earlier run in another pid namespace); what an ended writer made for a set whose journal never
// came is deleted once no journal stays.
TEST(ReplaceSetTest, LivenessIsTheJournalsLockNotItsProcessId) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_TRUE(KillWriterBefore(outputs, 1));
    // The killed writer's journal, under a name that carries this process's id.
    std::string journal;
    for (const auto& entry : fs::directory_iterator(outputs.out)) {
        if (entry.path().extension() == kReplaceSetJournalExtension) {
            journal = entry.path().string();
        }
    }
    ASSERT_FALSE(journal.empty());
    const std::string own =
        (outputs.out /
         SaveFileName("replace", static_cast<uint32_t>(::getpid()), 1, kReplaceSetJournalExtension))
            .string();
    fs::rename(journal, own);
    const std::string orphan = SaveFileName("frames", EndedProcessId(), 3);
    WriteText(outputs.out / orphan / "a.png", "a");
    const Tree killed = TreeOf(outputs.out);

    {
        // Held: left alone, and what it may need stays.
        const int held = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        ::close(held);
        EXPECT_EQ(rolled.held, 1);
        EXPECT_EQ(rolled.sets, 0);
        EXPECT_EQ(rolled.error, 0) << rolled.failedPath;
        EXPECT_EQ(TreeOf(outputs.out), killed);
    }
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failedPath;
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_TRUE(rolled.refused.empty());
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
    EXPECT_EQ(RollForwardReplaceSets((outputs.out / "missing").string()).error, 0);
}

// Journals written by hand to reach outside their folder, or that are no journal at all, are
// refused as a whole: the refusal names them, they stay, and nothing inside or outside the
// folder changes, byte for byte.
TEST(ReplaceSetTest, RollForwardRefusesJournalsThatReachOutsideTheirFolder) {
    const std::string tmp = ".~vp00000001-00000001.tmp";
    const std::string tmp2 = ".~vp00000001-00000002.tmp";
    struct Case {
        const char* what;
        // The journal's lines after its first; {out} and {victim} stand for the folders, and
        // the journal holds no last line when `cut`.
        std::string lines;
        bool cut = false;
    };
    const Case cases[] = {
        {"another journal named", "journal\t{victim}/important.txt\n"},
        {"a folder outside removed", "remove\t{victim}/dir\n"},
        {"a file outside moved in", "file\t{victim}/secret\t{out}/stolen\t0\n"},
        {"a file outside replaced through ..",
         "file\t{out}/payload" + tmp + "\t{out}/../victim/important.txt\t0\n"},
        {"relative names", "file\tpayload" + tmp + "\t../victim/important.txt\t0\n"},
        {"a folder outside emptied", "contents\t{victim}/x" + tmp + "\t{victim}\tnone\n"},
        {"the journal's folder emptied from outside it",
         "contents\t{out}/payload" + tmp + "\t{victim}\tnone\n"},
        {"a link leading out", "file\t{out}/link/secret" + tmp + "\t{out}/stolen\t0\n"},
        {"a folder outside set aside",
         "folder\t{out}/new" + tmp + "\t{victim}/dir\t{out}/aside" + tmp2 + "\t0\n"},
        {"a name no set makes removed", "remove\t{out}/keep\n"},
        {"a name no set makes moved", "file\t{out}/keep\t{out}/stolen\t0\n"},
        {"cut short", "remove\t{out}/payload" + tmp + "\n", true},
        {"of an earlier form", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path out = folder.Path() / "out";
        const fs::path victim = folder.Path() / "victim";
        WriteText(victim / "important.txt", "important");
        WriteText(victim / "secret", "secret");
        WriteText(victim / "dir" / "a", "a");
        WriteText(out / "keep", "keep");
        WriteText(out / ("payload" + tmp), "payload");
        fs::create_directory_symlink(victim, out / "link");
        std::string text = c.lines;
        for (const auto& [mark, path] : {std::pair{std::string("{out}"), out.string()},
                                         std::pair{std::string("{victim}"), victim.string()}}) {
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, mark.size(), path);
            }
        }
        const std::string header = std::string(c.what) == "of an earlier form"
                                       ? "vorpane replace set 1\n"
                                       : "vorpane replace set 2\n";
        const std::string journal =
            (out / SaveFileName("replace", EndedProcessId(), 7, kReplaceSetJournalExtension))
                .string();
        WriteText(journal, header + text + (c.cut ? "" : "end\n"));
        const Tree before = TreeOf(folder.Path());

        const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
        EXPECT_EQ(rolled.sets, 0);
        ASSERT_EQ(rolled.refused.size(), 1u);
        EXPECT_EQ(rolled.refused[0].rfind(journal + ": ", 0), 0u) << rolled.refused[0];
        EXPECT_EQ(TreeOf(folder.Path()), before);
    }
}

// A journal that is no regular file is refused without being read: a FIFO (which would block a
// reader for ever), a link to a journal elsewhere.
TEST(ReplaceSetTest, RollForwardRefusesJournalsThatAreNoFiles) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    const fs::path elsewhere = folder.Path() / "elsewhere";
    WriteText(elsewhere / "real.moves", "vorpane replace set 2\nend\n");
    WriteText(out / "keep", "keep");
    const std::string fifo =
        (out / SaveFileName("replace", EndedProcessId(), 1, kReplaceSetJournalExtension)).string();
    const std::string link =
        (out / SaveFileName("replace", EndedProcessId(), 2, kReplaceSetJournalExtension)).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(elsewhere / "real.moves", link);

    const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
    EXPECT_EQ(rolled.sets, 0);
    ASSERT_EQ(rolled.refused.size(), 2u);
    EXPECT_EQ(rolled.refused[0], fifo + ": it is not a regular file");
    EXPECT_EQ(rolled.refused[1], link + ": it is not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(link));
}

// A journal whose new files are gone (deleted by hand, or by a sweep) cannot be finished: the
// roll forward names the targets it could not restore, keeps the journal and moves nothing, and
// never says it completed the set.
TEST(ReplaceSetTest, ASetWhoseFilesAreGoneIsLeftAsFound) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_TRUE(KillWriterBefore(outputs, 1));
    // The movie's new file goes.
    for (const auto& entry : fs::directory_iterator(outputs.out)) {
        if (entry.is_regular_file() && entry.path().extension() == ".tmp") {
            fs::remove(entry.path());
        }
    }
    const Tree found = TreeOf(outputs.out);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.sets, 0);
    EXPECT_EQ(rolled.error, ENOENT);
    EXPECT_EQ(rolled.unrestored, std::vector<std::string>{outputs.movie});
    EXPECT_EQ(TreeOf(outputs.out), found);
}

// A commit whose move fails after its journal is on the disk keeps the journal and what it moves
// (JournalWritten tells), and the next roll forward finishes the set once the move can be made.
TEST(ReplaceSetTest, ACommitThatFailsAtAMoveIsFinishedLater) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    {
        ReplaceSet set;
        ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
        // Something takes the movie's name after it joined the set: its rename fails.
        fs::remove(outputs.movie);
        WriteText(fs::path(outputs.movie) / "in the way", "x");
        EXPECT_EQ(set.Commit(), EISDIR);
        EXPECT_TRUE(set.JournalWritten());
        EXPECT_EQ(set.FailedPath(), outputs.movie);
        EXPECT_EQ(RollForwardReplaceSets(outputs.out.string()).held, 1) << "while the set runs";
    }
    EXPECT_TRUE(fs::exists(outputs.newMovie)) << "the journal's new file is kept";
    const ReplaceSetRollForward blocked = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(blocked.error, EISDIR);
    EXPECT_EQ(blocked.failedPath, outputs.movie);
    EXPECT_EQ(blocked.sets, 0);
    EXPECT_TRUE(fs::exists(outputs.newMovie));

    fs::remove_all(outputs.movie);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failedPath;
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
}

// Only regular files are replaced: a FIFO, a device or a folder at a file's target, or a name no
// file system takes, refuses the member, and the thing at the target stays as it was.
TEST(ReplaceSetTest, OnlyRegularFilesAreReplaced) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    const fs::path fifo = outputs.out / "show.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(outputs.out / "dir.swf");
    fs::create_symlink("/dev/null", outputs.out / "null.swf");
    struct Case {
        fs::path target;
        int error;
    } const cases[] = {{fifo, EINVAL},
                       {outputs.out / "dir.swf", EISDIR},
                       {outputs.out / "null.swf", EINVAL},
                       {"/dev/null", EINVAL},
                       {outputs.out / (std::string(300, 'a') + ".swf"), ENAMETOOLONG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        ReplaceSet set;
        EXPECT_EQ(set.AddFile(outputs.newMovie, c.target), c.error);
        EXPECT_EQ(set.FailedPath(), c.target.string());
        EXPECT_TRUE(set.IsEmpty());
        EXPECT_TRUE(fs::exists(outputs.newMovie));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(outputs.out / "null.swf"));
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
