#include "platform/win/ReplaceSet.h"

#include "tests/platform/win/NetworkFlock.h"
#include "tests/platform/win/ReplaceSetFixtures.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace replace_set_tests;
namespace fs = std::filesystem;

// Commits the set of `outputs` in a child that is killed before the step `stop` of its commit;
// whether it ended there (or, when `stop` is past the commit's steps, finished it: `r_done`).
bool KillWriterBefore(const Outputs& outputs, size_t stop, bool* r_done = nullptr) {
    static size_t s_stop = 0;
    s_stop = stop;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        static_cast<void>(SetReplaceSetStopPoint([](size_t step) {
            if (step == s_stop) {
                ::_exit(0);
            }
            return false;
        }));
        ReplaceSet set;
        ::_exit(outputs.Add(set) == 0 && set.Commit() == 0 ? 1 : 2);
    }
    int status = 0;
    const bool ended = ::waitpid(child, &status, 0) == child && WIFEXITED(status);
    if (r_done != nullptr) {
        *r_done = ended && WEXITSTATUS(status) == 1;
    }
    return ended && WEXITSTATUS(status) == 0;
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
    EXPECT_TRUE(set.Kept().empty()) << "the earlier folder held the writer's frames alone";

    // A target that does not exist yet is made.
    WriteText(folder.Path() / "more" / "a.png", "a");
    ReplaceSet second;
    ASSERT_EQ(second.AddFolder((folder.Path() / "more").string(), outputs.out / "extra", kFrames),
              0);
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
        ASSERT_EQ(set.AddFolder(outputs.newFrames, outputs.frames, kFrames), 0);
        EXPECT_FALSE(fs::exists(outputs.newFrames)) << "renamed to a name of the set's own";
    }
    EXPECT_EQ(TreeOf(outputs.out), Outputs::Old());

    ReplaceSet set;
    EXPECT_EQ(set.AddFolder(outputs.newFrames, outputs.movie, kFrames), ENOTDIR);
    EXPECT_EQ(set.FailedPath(), outputs.movie);
    EXPECT_EQ(set.AddFile(outputs.out / "none", outputs.movie), ENOENT);
    EXPECT_EQ(set.AddFolder(outputs.newMovie, outputs.frames, kFrames), ENOTDIR);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.Commit(), 0);
    EXPECT_EQ(TreeOf(outputs.out), Outputs::Old());

    // A member that fails to join leaves the members before it in the set.
    ASSERT_EQ(set.AddFile(outputs.newMovie, outputs.movie), 0);
    EXPECT_EQ(set.AddFolder(outputs.out / "none", outputs.frames, kFrames), ENOENT);
    ASSERT_EQ(set.Commit(), 0);
    Tree expected = Outputs::Old();
    expected.erase("show.swf.~vp00000001-00000001.tmp");
    expected["show.swf"] = "new movie";
    EXPECT_EQ(TreeOf(outputs.out), expected);
}

// A journal on the disk, byte for byte: the set's mark, its one folder by device, inode and
// real path, and the moves by plain names with the inodes of what they move; for the user alone.
TEST(ReplaceSetTest, TheJournalNamesPlainNamesOfItsFolder) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    static_cast<void>(SetReplaceSetStopPoint([](size_t step) { return step == 2; }));
    {
        ReplaceSet set;
        ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
        EXPECT_EQ(set.Commit(), ECANCELED) << "stopped after its journal, before its moves";
    }
    static_cast<void>(SetReplaceSetStopPoint(nullptr));
    const std::vector<fs::path> journals = JournalsIn(outputs.out);
    ASSERT_EQ(journals.size(), 1u);
    const std::string text = ReadText(journals[0]);
    struct stat out;
    ASSERT_EQ(::stat(outputs.out.c_str(), &out), 0);
    std::string staged;
    for (const auto& entry : fs::directory_iterator(outputs.out)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name.rfind("frames.~vp", 0) == 0) {
            staged = name;
        }
    }
    ASSERT_FALSE(staged.empty());
    // The three parts no test can know: the mark (random) and the names the earlier frames go
    // aside to and are kept under (new names of this process), each of its form.
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(text, parts,
                                  std::regex("\nset\t([0-9a-f]{32})\n(?:.|\n)*\tframes\t(frames\\.~"
                                             "vp[0-9A-F]{8}-[0-9A-F]{8}\\.tmp)\t(frames\\.~"
                                             "vp[0-9A-F]{8}-[0-9A-F]{8}\\.kept)\t")))
        << text;
    const std::string expected = "vorpane replace set 5\n"
                                 "set\t" +
                                 parts[1].str() +
                                 "\n"
                                 "place\t" +
                                 std::to_string(out.st_dev) + "\t" + std::to_string(out.st_ino) +
                                 "\t" + fs::canonical(outputs.out).string() +
                                 "\n"
                                 "folder\t" +
                                 staged + "\tframes\t" + parts[2].str() + "\t" + parts[3].str() +
                                 "\t" + std::to_string(InodeOf(outputs.out / staged)) +
                                 "\tf\t.png\t\t0\n"
                                 "file\tshow.swf.~vp00000001-00000001.tmp\tshow.swf\t" +
                                 std::to_string(InodeOf(outputs.newMovie)) +
                                 "\n"
                                 "end\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ModeOf(journals[0].string()), 0600u);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
}

// An earlier folder a set replaces as a whole loses only what its writer made (its frames, and
// what ended writers left): a user's file, a folder, a link named as a frame or a picture of
// another name put into it, before the commit or at any step of it (a stop point), and whether
// the writer then finishes or is killed there and the roll forward finishes for it, stays: in
// the earlier folder, kept whole under a name of its own that the set names, or in the new
// folder when it came after the move. Nothing of it is lost.
TEST(ReplaceSetTest, AnEarlierFolderLosesOnlyWhatItsWriterMade) {
    struct Plant {
        const char* what;
        const char* name;
        void (*put)(const fs::path& frames);
    };
    static const Plant plants[] = {
        {"a user's file", "keep.txt", [](const fs::path& f) { WriteText(f / "keep.txt", "mine"); }},
        {"a folder of photos", "photos",
         [](const fs::path& f) { WriteText(f / "photos" / "a.jpg", "photo"); }},
        {"a picture of another stem", "IMG_1234.png",
         [](const fs::path& f) { WriteText(f / "IMG_1234.png", "photo"); }},
        {"a link named as a frame", "f0007.png",
         [](const fs::path& f) { fs::create_symlink("elsewhere", f / "f0007.png"); }},
    };
    static const Plant* s_plant = nullptr;
    static size_t s_step = 0;
    static bool s_killed = false;
    static fs::path s_frames;
    // Steps: the journal; the frames' folder, the movie; the journal's deletion (0: before the
    // commit).
    for (const Plant& plant : plants) {
        for (size_t step = 0; step <= 4; ++step) {
            for (const bool killed : {false, true}) {
                if (killed && step < 2) {
                    continue; // nothing of the set is on the disk to finish
                }
                SCOPED_TRACE(testing::Message() << plant.what << " put there before step " << step
                                                << (killed ? ", the writer killed there" : ""));
                TempFolder folder;
                const Outputs outputs(folder.Path());
                s_plant = &plant;
                s_step = step;
                s_killed = killed;
                s_frames = outputs.frames;
                static_cast<void>(SetReplaceSetStopPoint([](size_t at) {
                    if (at == s_step) {
                        s_plant->put(s_frames);
                        return s_killed;
                    }
                    return false;
                }));
                std::vector<ReplaceSetKept> kept;
                {
                    ReplaceSet set;
                    ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
                    if (step == 0) {
                        plant.put(outputs.frames);
                    }
                    EXPECT_EQ(set.Commit(), killed ? ECANCELED : 0) << set.FailedPath();
                    kept = set.Kept();
                }
                static_cast<void>(SetReplaceSetStopPoint(nullptr));
                if (killed) {
                    const ReplaceSetRollForward rolled =
                        RollForwardReplaceSets(outputs.out.string());
                    EXPECT_EQ(rolled.error, 0) << rolled.failure;
                    EXPECT_EQ(rolled.sets, 1);
                    kept = rolled.kept;
                }
                EXPECT_TRUE(JournalsIn(outputs.out).empty());
                const std::vector<fs::path> keptIn = KeptIn(outputs.out);
                Tree frames = TreeOf(outputs.frames);
                if (step <= 2) {
                    // In the earlier folder when it went aside: kept, without the writer's
                    // frames, and named.
                    EXPECT_EQ(frames, (Tree{{"f0000.png", "new f0000.png"},
                                            {"f0001.png", "new f0001.png"}}));
                    ASSERT_EQ(keptIn.size(), 1u);
                    ASSERT_EQ(kept.size(), 1u);
                    EXPECT_EQ(kept[0].folder, fs::canonical(outputs.out) / "frames");
                    EXPECT_EQ(kept[0].keptAs, fs::canonical(keptIn[0]));
                    EXPECT_EQ(kept[0].entry, plant.name);
                    const Tree held = TreeOf(keptIn[0]);
                    EXPECT_EQ(held.count("f0000.png") + held.count("f0002.png"), 0u)
                        << "the writer's own frames went";
                    frames = held;
                } else {
                    EXPECT_TRUE(keptIn.empty());
                    EXPECT_TRUE(kept.empty());
                }
                // Whichever folder holds it holds it as it was put there.
                EXPECT_TRUE(frames.count(plant.name) != 0 ||
                            frames.count(plant.name + std::string("/")) != 0);
                EXPECT_EQ(ReadText(outputs.movie), "new movie");
                EXPECT_EQ(TreeOf(outputs.frames).count("f0000.png"), 1u);
                EXPECT_EQ(ReadText(fs::path(outputs.frames) / "f0000.png"), "new f0000.png");
            }
        }
    }
}

// A writer killed before any step of its commit, or between any two, leaves a set that the next
// writer's roll forward makes whole: the earlier one when the kill came before the journal was
// on the disk, the new one after it. The folder never ends mixed, and nothing of the commit stays.
TEST(ReplaceSetTest, AKilledCommitIsRolledForward) {
    // Steps: the journal; the frames' folder, the movie; the journal's deletion.
    const char* const expected[] = {"", "old", "new", "new", "new"};
    for (size_t stop = 1; stop <= 4; ++stop) {
        SCOPED_TRACE(testing::Message() << "killed before step " << stop);
        TempFolder folder;
        const Outputs outputs(folder.Path());
        ASSERT_TRUE(KillWriterBefore(outputs, stop));
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        EXPECT_EQ(rolled.error, 0) << rolled.failure;
        EXPECT_EQ(rolled.sets, stop == 1 ? 0 : 1);
        EXPECT_EQ(outputs.Which(), expected[stop]);
        EXPECT_TRUE(JournalsIn(outputs.out).empty());
        EXPECT_EQ(RollForwardReplaceSets(outputs.out.string()).sets, 0) << "once";
    }
    bool done = false;
    TempFolder folder;
    const Outputs outputs(folder.Path());
    EXPECT_FALSE(KillWriterBefore(outputs, 5, &done));
    EXPECT_TRUE(done) << "four steps";
}

// A set across two folders (the frames in the output folder, the movie in a folder of its own)
// is one commit: a writer killed before any step of it leaves, after the next roll forward of
// either folder, one whole set in both, the earlier one or the new one, and no journal in either.
TEST(ReplaceSetTest, ASetAcrossTwoFoldersIsOneCommit) {
    // Steps: the two journals; the frames' folder, the movie; the two journals' deletions.
    struct Case {
        size_t stop;
        const char* set;
        int finished; // sets the roll forward finished
        int dropped;
    } const cases[] = {
        {1, "old", 0, 0}, {2, "old", 0, 1}, {3, "new", 1, 0},
        {4, "new", 1, 0}, {5, "new", 1, 0}, {6, "new", 1, 0},
    };
    for (const Case& c : cases) {
        for (const bool fromMovies : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "killed before step " << c.stop << ", rolled "
                         << (fromMovies ? "from the movies' folder" : "from the output folder"));
            TempFolder folder;
            const Outputs outputs(folder.Path(), true);
            ASSERT_TRUE(KillWriterBefore(outputs, c.stop));
            const fs::path first = fromMovies ? outputs.movieFolder : outputs.out;
            const fs::path second = fromMovies ? outputs.out : outputs.movieFolder;
            const ReplaceSetRollForward rolled = RollForwardReplaceSets(first.string());
            EXPECT_EQ(rolled.error, 0) << rolled.failure;
            EXPECT_TRUE(rolled.refused.empty());
            EXPECT_EQ(outputs.Which(), c.set);
            // The other folder then finishes what is left to it (a journal of a set dropped
            // in its first folder, which the second cannot see).
            const ReplaceSetRollForward again = RollForwardReplaceSets(second.string());
            EXPECT_EQ(again.error, 0) << again.failure;
            EXPECT_EQ(outputs.Which(), c.set);
            EXPECT_EQ(rolled.sets + again.sets, c.finished);
            EXPECT_EQ(rolled.dropped + again.dropped, c.dropped);
            EXPECT_TRUE(JournalsIn(outputs.out).empty());
            EXPECT_TRUE(JournalsIn(outputs.movieFolder).empty());
        }
    }
    bool done = false;
    TempFolder folder;
    const Outputs outputs(folder.Path(), true);
    EXPECT_FALSE(KillWriterBefore(outputs, 7, &done));
    EXPECT_TRUE(done) << "six steps";
    EXPECT_EQ(outputs.Which(), "new");
}

// A journal that a writer holds (its lock) is left to it, whatever process id its name carries;
// one nobody holds is rolled forward, also when its name carries this process's own id (an
// earlier run in another pid namespace); what an ended writer made for a set whose journal never
// came is deleted once no journal stays.
TEST(ReplaceSetTest, LivenessIsTheJournalsLockNotItsProcessId) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_TRUE(KillWriterBefore(outputs, 2));
    // The killed writer's journal, under a name that carries this process's id.
    const std::vector<fs::path> journals = JournalsIn(outputs.out);
    ASSERT_EQ(journals.size(), 1u);
    const std::string own =
        (outputs.out /
         SaveFileName("replace", static_cast<uint32_t>(::getpid()), 1, kReplaceSetJournalExtension))
            .string();
    fs::rename(journals[0], own);
    const std::string orphan = SaveFileName("frames", EndedProcessId(), 3);
    WriteText(outputs.out / orphan / "a0000.png", "a");
    WriteRecordIn(outputs.out / orphan, "a", {"a0000.png"});
    const Tree killed = TreeOf(outputs.out);

    {
        // Held: left alone, and what it may need stays; said, as nothing else may go where
        // that set is put in place.
        const int held = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        ::close(held);
        EXPECT_EQ(rolled.held, 1);
        EXPECT_EQ(rolled.sets, 0);
        EXPECT_EQ(rolled.error, EWOULDBLOCK);
        EXPECT_EQ(rolled.failure, "another render is putting its outputs in place here (it holds "
                                  "the journal '" +
                                      own + "'; try again when it has finished)");
        EXPECT_EQ(rolled.Left(), "the folder is left as it was");
        EXPECT_EQ(TreeOf(outputs.out), killed);
    }
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failure;
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_TRUE(rolled.refused.empty());
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
    EXPECT_EQ(RollForwardReplaceSets((outputs.out / "missing").string()).error, 0);
}

// On a network file system, whose flock is a lock over the whole file that it grants exclusively
// only on a descriptor open for writing, and which keeps none on folders: a killed writer's set
// is rolled forward, and one whose writer runs (it holds its journal) is left to it.
TEST(ReplaceSetTest, AKilledCommitIsRolledForwardOnANetworkFileSystem) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    SetNetworkFlock(EBADF);
    ASSERT_TRUE(KillWriterBefore(outputs, 3));
    const std::vector<fs::path> journals = JournalsIn(outputs.out);
    ASSERT_EQ(journals.size(), 1u);
    {
        const int held = ::open(journals[0].c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        ::close(held);
        EXPECT_EQ(rolled.held, 1);
        EXPECT_EQ(rolled.error, EWOULDBLOCK);
        EXPECT_EQ(outputs.Which(), "mixed");
    }
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    SetNetworkFlock(0);
    EXPECT_EQ(rolled.error, 0) << rolled.failure;
    EXPECT_TRUE(rolled.refused.empty()) << rolled.refused.front();
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_EQ(outputs.Which(), "new");
    EXPECT_TRUE(JournalsIn(outputs.out).empty());
}

// The journal written by hand (or by an earlier form) that a roll forward finds, with {out},
// {victim}, {tmp} and {tmp2} standing for the folders and two new names.
struct Planted {
    const char* what;
    std::string lines; // after the first line; "{header}" there stands for it
    bool cut = false;  // no last line
};

// Journals written by hand to reach outside their folder, or that are no journal at all, are
// refused as a whole with a short reason: the refusal names them, they stay, and nothing inside
// or outside the folder changes, byte for byte; what killed writers left there stays too.
TEST(ReplaceSetTest, RollForwardRefusesJournalsThatAreNotPlainNamesOfTheirFolder) {
    const std::string set = "set\t0123456789abcdef0123456789abcdef\nplace\t{dev}\t{ino}\t{out}\n";
    const Planted cases[] = {
        {"a path", set + "file\tpayload{tmp}\t{victim}/important.txt\t0\n"},
        {"a path from outside", set + "file\t{victim}/secret\tstolen\t0\n"},
        {"..", set + "folder\tnew{tmp}\t..\taside{tmp2}\tkept{kept}\t0\tf\t.png\t\t0\n"},
        {"a kept name no set makes",
         set + "folder\tnew{tmp}\tframes\taside{tmp2}\tkeep\t0\t\t\t\t0\n"},
        {"a stem that is a path", set + "folder\tnew{tmp}\tframes\taside{tmp2}\tkept{kept}\t0\t"
                                        "../f\t.png\t\t0\n"},
        {"an empty name", set + "remove\t\n"},
        {"a name no set makes removed", set + "remove\tkeep\n"},
        {"a name no set makes moved", set + "file\tkeep\tstolen\t0\n"},
        {"a journal as a target",
         set + "file\tpayload{tmp}\treplace.~vp7FFFFFF0-00000002.moves\t0\n"},
        {"a 10 MB name", set + "remove\t" + std::string(10 << 20, 'a') + "{tmp}\n"},
        {"a 12 MB path", "set\t0123456789abcdef0123456789abcdef\nplace\t{dev}\t{ino}\t/" +
                             [] {
                                 std::string dots;
                                 for (int i = 0; i < (6 << 20); ++i) {
                                     dots += "./";
                                 }
                                 return dots;
                             }() +
                             "\nremove\tpayload{tmp}\n"},
        {"a set of other folders", "set\t0123456789abcdef0123456789abcdef\nplace\t1\t2\t{out}\n"
                                   "remove\tpayload{tmp}\n"},
        {"no folders", "set\t0123456789abcdef0123456789abcdef\nremove\tpayload{tmp}\n"},
        {"cut short", set + "remove\tpayload{tmp}\n", true},
        {"of the form before", "remove\t{out}/payload{tmp}\n"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path out = folder.Path() / "out";
        const fs::path victim = folder.Path() / "victim";
        WriteText(victim / "important.txt", "important");
        WriteText(victim / "secret", "secret");
        WriteText(out / "keep", "keep");
        const std::string tmp = ".~vp7FFFFFF0-00000001.tmp";
        WriteText(out / ("payload" + tmp), "payload");
        WriteText(out / SaveFileName("frames", EndedProcessId(), 9) / "f0000.png", "left");
        struct stat info;
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        std::string text = c.lines;
        for (const auto& [mark, value] :
             {std::pair{std::string("{out}"), out.string()},
              std::pair{std::string("{victim}"), victim.string()},
              std::pair{std::string("{tmp}"), tmp},
              std::pair{std::string("{tmp2}"), std::string(".~vp7FFFFFF0-00000002.tmp")},
              std::pair{std::string("{kept}"), std::string(".~vp7FFFFFF0-00000003.kept")},
              std::pair{std::string("{dev}"), std::to_string(info.st_dev)},
              std::pair{std::string("{ino}"), std::to_string(info.st_ino)}}) {
            for (size_t at = text.find(mark); at != std::string::npos;
                 at = text.find(mark, at + value.size())) {
                text.replace(at, mark.size(), value);
            }
        }
        const std::string header = std::string(c.what) == "of the form before"
                                       ? "vorpane replace set 2\n"
                                       : "vorpane replace set 5\n";
        const std::string journal =
            (out / SaveFileName("replace", EndedProcessId(), 7, kReplaceSetJournalExtension))
                .string();
        WriteText(journal, header + text + (c.cut ? "" : "end\n"));
        const Tree before = TreeOf(folder.Path());

        const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
        EXPECT_EQ(rolled.sets, 0);
        ASSERT_EQ(rolled.refused.size(), 1u);
        EXPECT_EQ(rolled.refused[0].rfind(journal + ": ", 0), 0u) << rolled.refused[0];
        EXPECT_LT(rolled.refused[0].size(), journal.size() + 200) << "a short reason";
        EXPECT_FALSE(rolled.Settled());
        EXPECT_EQ(TreeOf(folder.Path()), before);
    }
}

// A journal that is no regular file is refused without being read: a FIFO (which would block a
// reader for ever), a link to a journal elsewhere; and so is one of another user.
TEST(ReplaceSetTest, RollForwardRefusesJournalsThatAreNoFilesOrAnotherUsers) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    const fs::path elsewhere = folder.Path() / "elsewhere";
    WriteText(elsewhere / "real.moves", "vorpane replace set 5\nend\n");
    WriteText(out / "keep", "keep");
    const std::string fifo =
        (out / SaveFileName("replace", EndedProcessId(), 1, kReplaceSetJournalExtension)).string();
    const std::string link =
        (out / SaveFileName("replace", EndedProcessId(), 2, kReplaceSetJournalExtension)).string();
    const std::string foreign =
        (out / SaveFileName("replace", EndedProcessId(), 3, kReplaceSetJournalExtension)).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(elsewhere / "real.moves", link);
    WriteText(foreign, "vorpane replace set 5\nend\n");
    const bool chowned = ::chown(foreign.c_str(), ::geteuid() + 1, ::getegid()) == 0;

    const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
    EXPECT_EQ(rolled.sets, 0);
    ASSERT_EQ(rolled.refused.size(), 3u);
    EXPECT_EQ(rolled.refused[0], fifo + ": it is not a regular file");
    EXPECT_EQ(rolled.refused[1], link + ": it is not a regular file");
    if (chowned) {
        EXPECT_EQ(rolled.refused[2], foreign + ": it belongs to another user (uid " +
                                         std::to_string(::geteuid() + 1) + ")");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(link));
}

// A journal whose new files are gone (deleted by hand, or by a sweep) cannot be finished: the
// roll forward names the targets it could not restore, keeps the journal and moves nothing, and
// never says it completed the set; nothing of the folder is swept meanwhile.
TEST(ReplaceSetTest, ASetWhoseFilesAreGoneIsLeftAsFound) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_TRUE(KillWriterBefore(outputs, 2));
    // The movie's new file goes.
    fs::remove(outputs.newMovie);
    const Tree found = TreeOf(outputs.out);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.sets, 0);
    EXPECT_EQ(rolled.error, ENOENT);
    EXPECT_EQ(rolled.unrestored, std::vector<std::string>{outputs.movie});
    EXPECT_NE(rolled.failure.find("are gone"), std::string::npos) << rolled.failure;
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
        EXPECT_EQ(set.FailedPath(), fs::canonical(outputs.out).string() + "/show.swf");
        EXPECT_EQ(RollForwardReplaceSets(outputs.out.string()).held, 1) << "while the set runs";
    }
    EXPECT_TRUE(fs::exists(outputs.newMovie)) << "the journal's new file is kept";
    const ReplaceSetRollForward blocked = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(blocked.error, EISDIR);
    EXPECT_EQ(blocked.sets, 0);
    // The way out of a move the folder refuses for good is said: the journals to delete.
    EXPECT_NE(blocked.failure.find(": Is a directory (when that stays so, delete the set's "
                                   "journals '" +
                                   outputs.out.string() + "/replace.~vp"),
              std::string::npos)
        << blocked.failure;
    EXPECT_TRUE(fs::exists(outputs.newMovie));

    fs::remove_all(outputs.movie);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failure;
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
}

// A folder moved, or reached through a link, after a kill is still the set's: its journal names
// nothing but plain names of itself. A set across two folders whose other folder moved is left
// as it is from the folder that stayed, and finished from the one that moved.
TEST(ReplaceSetTest, AMovedFolderIsStillTheSets) {
    {
        TempFolder folder;
        const Outputs outputs(folder.Path());
        ASSERT_TRUE(KillWriterBefore(outputs, 3));
        const fs::path moved = folder.Path() / "moved";
        fs::rename(outputs.out, moved);
        fs::create_directory_symlink(moved, folder.Path() / "link");
        const ReplaceSetRollForward rolled =
            RollForwardReplaceSets((folder.Path() / "link").string());
        EXPECT_EQ(rolled.error, 0) << rolled.failure;
        EXPECT_EQ(rolled.sets, 1);
        EXPECT_EQ(TreeOf(moved), Outputs::New());
    }
    TempFolder folder;
    const Outputs outputs(folder.Path(), true);
    ASSERT_TRUE(KillWriterBefore(outputs, 4));
    const Tree movies = TreeOf(outputs.movieFolder);
    const fs::path moved = folder.Path() / "moved";
    fs::rename(outputs.out, moved);
    const Tree out = TreeOf(moved);
    const ReplaceSetRollForward blocked = RollForwardReplaceSets(outputs.movieFolder.string());
    EXPECT_EQ(blocked.error, ENOENT);
    EXPECT_NE(blocked.failure.find("is not where its journal"), std::string::npos)
        << blocked.failure;
    EXPECT_FALSE(blocked.Settled());
    EXPECT_EQ(TreeOf(outputs.movieFolder), movies);
    EXPECT_EQ(TreeOf(moved), out);

    const ReplaceSetRollForward rolled = RollForwardReplaceSets(moved.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failure;
    EXPECT_EQ(rolled.sets, 1);
    EXPECT_EQ(ReadText(outputs.movie), "new movie");
    EXPECT_EQ(WithoutWritersNames(TreeOf(moved)), (Tree{{"frames/", ""},
                                                        {"frames/f0000.png", "new f0000.png"},
                                                        {"frames/f0001.png", "new f0001.png"}}));
    EXPECT_TRUE(JournalsIn(outputs.movieFolder).empty());
}

// Links are names: a target that is a link, to a file or to a folder, is replaced as a name, and
// nothing is written or deleted where it leads; a link at a folder's place is no folder the
// writer made: it is kept under a name of its own, and said.
TEST(ReplaceSetTest, ALinkTargetIsReplacedAsAName) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    const fs::path elsewhere = folder.Path() / "elsewhere";
    WriteText(elsewhere / "precious.bin", "precious");
    WriteText(elsewhere / "mydata" / "keep.txt", "keep");
    fs::remove(outputs.movie);
    fs::create_symlink(elsewhere / "precious.bin", outputs.movie);
    fs::remove_all(outputs.frames);
    fs::create_directory_symlink(elsewhere / "mydata", outputs.frames);
    const Tree before = TreeOf(elsewhere);
    ReplaceSet set;
    ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
    ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
    const std::vector<fs::path> kept = KeptIn(outputs.out);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::read_symlink(kept[0]), elsewhere / "mydata");
    EXPECT_EQ(ReadText(outputs.movie), "new movie");
    EXPECT_EQ(TreeOf(outputs.frames),
              (Tree{{"f0000.png", "new f0000.png"}, {"f0001.png", "new f0001.png"}}));
    ASSERT_EQ(set.Kept().size(), 1u);
    EXPECT_EQ(set.Kept()[0].why, ReplaceSetKept::Why::NoFolder);
    EXPECT_EQ(TreeOf(elsewhere), before);
}

// Only regular files and links are replaced: a FIFO, a device or a folder at a file's target, or
// a name no file system takes, refuses the member, and the thing at the target stays as it was.
TEST(ReplaceSetTest, OnlyRegularFilesAreReplaced) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    const fs::path fifo = outputs.out / "show.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(outputs.out / "dir.swf");
    struct Case {
        fs::path target;
        int error;
        std::string failed;
    } const cases[] = {
        {fifo, EINVAL, fifo},
        {outputs.out / "dir.swf", EISDIR, outputs.out / "dir.swf"},
        {"/dev/null", EINVAL, "/dev/null"},
        {outputs.out / (std::string(300, 'a') + ".swf"), ENAMETOOLONG,
         outputs.out / (std::string(300, 'a') + ".swf")},
        {outputs.out / "missing" / "show.swf", ENOENT, (outputs.out / "missing").string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        ReplaceSet set;
        EXPECT_EQ(set.AddFile(outputs.newMovie, c.target), c.error);
        EXPECT_EQ(set.FailedPath(), c.failed);
        EXPECT_TRUE(set.IsEmpty());
        EXPECT_TRUE(fs::exists(outputs.newMovie));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A journal's other folders are found by path and taken only when they are the folders it names,
// so that links swapped while a roll forward runs (another process exchanging two names in a
// loop) can never lead it outside the set's folders: two hundred tries, and the folder a link
// points at every other moment stays byte for byte.
TEST(ReplaceSetTest, SwappedLinksNeverLeadARollForwardOutside) {
    TempFolder folder;
    const fs::path root = folder.Path();
    const fs::path out = root / "out";
    const fs::path decoy = root / "decoy";
    const fs::path victim = root / "victim";
    const std::string tmp = ".~vp7FFFFFF0-00000001.tmp";
    const std::string journalName =
        SaveFileName("replace", EndedProcessId(), 5, kReplaceSetJournalExtension);
    fs::create_directories(out);
    fs::create_directories(decoy);
    struct stat outInfo;
    struct stat decoyInfo;
    ASSERT_EQ(::stat(out.c_str(), &outInfo), 0);
    ASSERT_EQ(::stat(decoy.c_str(), &decoyInfo), 0);
    // A set of the output folder and the decoy, the decoy named through a link that another
    // thread swaps with one to the victim.
    const std::string head = "vorpane replace set 5\nset\t0123456789abcdef0123456789abcdef\n"
                             "place\t" +
                             std::to_string(outInfo.st_dev) + "\t" +
                             std::to_string(outInfo.st_ino) + "\t" + out.string() + "\nplace\t" +
                             std::to_string(decoyInfo.st_dev) + "\t" +
                             std::to_string(decoyInfo.st_ino) + "\t" + (root / "a").string() + "\n";
    const std::string decoys =
        head + "remove\tx" + tmp + "\nfile\ty" + tmp + "\tkeep.txt\t0\nend\n";
    // The victim holds what the journals name, the decoy's journal too, so that a step made
    // there would show.
    WriteText(victim / "keep.txt", "victim's keep");
    WriteText(victim / ("x" + tmp) / "inside", "victim's inside");
    WriteText(victim / ("y" + tmp), "victim's y");
    WriteText(victim / journalName, decoys);
    const Tree victims = TreeOf(victim);
    fs::create_directory_symlink(victim, root / "a");
    fs::create_directory_symlink(decoy, root / "b");

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load()) {
            static_cast<void>(::renameat2(AT_FDCWD, (root / "a").c_str(), AT_FDCWD,
                                          (root / "b").c_str(), RENAME_EXCHANGE));
        }
    });
    int finished = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        SCOPED_TRACE(attempt);
        for (const fs::path& place : {out, decoy}) {
            for (const auto& entry : fs::directory_iterator(place)) {
                fs::remove_all(entry.path());
            }
        }
        WriteText(decoy / "keep.txt", "decoy's keep");
        WriteText(decoy / ("x" + tmp) / "inside", "decoy's inside");
        WriteText(decoy / ("y" + tmp), "decoy's y");
        WriteText(out / ("p" + tmp), "payload");
        WriteText(out / journalName, head + "remove\tp" + tmp + "\nend\n");
        WriteText(decoy / journalName, decoys);
        const ReplaceSetRollForward fromOut = RollForwardReplaceSets(out.string());
        finished += fromOut.sets;
        // The caller's own folder named through the swapping link.
        static_cast<void>(RollForwardReplaceSets((root / "b").string()));
        ASSERT_EQ(TreeOf(victim), victims);
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(TreeOf(victim), victims);
    // The link led to the decoy often enough for sets to be finished there.
    EXPECT_GT(finished, 0);
}

// Clean-up never runs past a journal that stays: what killed writers left beside a refused or an
// unfinished journal stays with it.
TEST(ReplaceSetTest, NothingIsSweptBesideAJournalThatStays) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_TRUE(KillWriterBefore(outputs, 2));
    // The killed set's journal becomes foreign (an earlier form).
    const std::vector<fs::path> journals = JournalsIn(outputs.out);
    ASSERT_EQ(journals.size(), 1u);
    std::string text = ReadText(journals[0]);
    text.replace(0, text.find('\n'), "vorpane replace set 2");
    WriteText(journals[0], text);
    const Tree killed = TreeOf(outputs.out);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.refused.size(), 1u);
    EXPECT_FALSE(rolled.Settled());
    EXPECT_EQ(TreeOf(outputs.out), killed) << "both frame sets stay";
}

// A target folder on another file system, a mount point: the new files are copied into it and
// replace its files there (the mount stays, holding the new frames, and a user's file that was
// there beside them, which the set names).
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
        WriteText(fs::path(outputs.frames) / "keep.txt", "mine");
        ReplaceSet set;
        if (outputs.Add(set) != 0 || set.Commit() != 0) {
            return 4;
        }
        Tree expected = Outputs::New();
        expected["frames/keep.txt"] = "mine";
        if (TreeOf(outputs.out) != expected) {
            return 5;
        }
        if (set.Kept().size() != 1 || !set.Kept()[0].keptAs.empty() ||
            set.Kept()[0].entry != "keep.txt" ||
            set.Kept()[0].folder != fs::canonical(outputs.frames).string()) {
            return 7;
        }
        // Still the mounted file system.
        return ::umount(outputs.frames.c_str()) == 0 ? 0 : 6;
    });
    if (code == -1) {
        GTEST_SKIP() << "no mount namespace can be made here (not root)";
    }
    EXPECT_EQ(code, 0);
}

// Each sync of a commit across two folders failing in turn: the commit fails naming the disk's
// reason and the file or folder; before the journals are on the disk the earlier set stays
// whole; after the moves the new set is in place, its journals stay, and the next roll forward
// (which syncs them again) finishes it. Either way no mix is ever left, and a roll forward whose
// own sync fails says so and keeps the journals for the next one.
TEST(ReplaceSetTest, EverySyncThatFailsIsSaid) {
    size_t syncs = 0;
    {
        TempFolder folder;
        const Outputs outputs(folder.Path(), true);
        const FailingDisk counting(0);
        ReplaceSet set;
        ASSERT_EQ(outputs.Add(set), 0);
        ASSERT_EQ(set.Commit(), 0);
        syncs = FailingDisk::syncs;
    }
    // Per folder: the journal's file and name; then both folders' moves and each journal's
    // deletion.
    ASSERT_EQ(syncs, 8u);
    for (size_t fail = 1; fail <= syncs; ++fail) {
        SCOPED_TRACE(testing::Message() << "sync " << fail << " fails");
        TempFolder folder;
        const Outputs outputs(folder.Path(), true);
        const std::string out = fs::canonical(outputs.out).string();
        const std::string movies = fs::canonical(outputs.movieFolder).string();
        {
            ReplaceSet set;
            ASSERT_EQ(outputs.Add(set), 0);
            {
                const FailingDisk disk(fail);
                EXPECT_EQ(set.Commit(), EIO);
            }
            const bool written = fail > 4;
            EXPECT_EQ(set.JournalWritten(), written);
            EXPECT_EQ(set.InPlace(), written);
            EXPECT_EQ(outputs.Which(), written ? "new" : "old");
            // The journal in a folder (its file, then its name), else the folder itself.
            const std::string place = fail % 2 == 1 ? out : movies;
            const std::string expected = fail <= 4 ? (fail <= 2 ? out : movies) + "/" : place;
            EXPECT_EQ(set.FailedPath().rfind(expected, 0), 0u) << set.FailedPath();
            if (fail > 4) {
                EXPECT_EQ(set.FailedPath(), place);
            }
            EXPECT_EQ(set.Journals().size(), fail <= 4 ? 0u : fail <= 6 ? 2u : fail == 7 ? 1u : 0u);
        }
        // The next writer's roll forward of either folder.
        for (const fs::path& place : {outputs.out, outputs.movieFolder}) {
            const ReplaceSetRollForward rolled = RollForwardReplaceSets(place.string());
            EXPECT_EQ(rolled.error, 0) << rolled.failure;
        }
        EXPECT_EQ(outputs.Which(), fail > 4 ? "new" : "old");
        EXPECT_TRUE(JournalsIn(outputs.out).empty());
        EXPECT_TRUE(JournalsIn(outputs.movieFolder).empty());
    }

    // A roll forward of a set killed before its first move: its syncs failing in turn.
    // Its syncs: the folder's moves, the journal's deletion.
    for (size_t fail = 1; fail <= 2; ++fail) {
        SCOPED_TRACE(testing::Message() << "sync " << fail << " of the roll forward fails");
        TempFolder folder;
        const Outputs outputs(folder.Path());
        ASSERT_TRUE(KillWriterBefore(outputs, 2));
        ReplaceSetRollForward rolled;
        {
            const FailingDisk disk(fail);
            rolled = RollForwardReplaceSets(outputs.out.string());
        }
        EXPECT_EQ(rolled.error, EIO);
        EXPECT_EQ(rolled.failure,
                  "'" + outputs.out.string() + "' cannot be taken to the disk: Input/output error");
        EXPECT_TRUE(rolled.unsynced);
        EXPECT_EQ(rolled.Left(), "the set's outputs in '" + outputs.out.string() +
                                     "' are in place but not known to be on the disk, and the "
                                     "next render into its folders completes the set");
        EXPECT_FALSE(rolled.Settled());
        EXPECT_EQ(JournalsIn(outputs.out).size(), fail == 1 ? 1u : 0u) << "deleted after a sync";
        const ReplaceSetRollForward again = RollForwardReplaceSets(outputs.out.string());
        EXPECT_EQ(again.error, 0) << again.failure;
        EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
    }
}

// A roll forward that cannot open its folder or list it to its end refuses it (it may hold a
// journal) and touches nothing; the set of the killed writer is finished once the folder can be
// read, and nothing else went there meanwhile.
TEST(ReplaceSetTest, AFolderThatCannotBeReadIsNotSettled) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    ASSERT_TRUE(KillWriterBefore(outputs, 2));
    const Tree killed = TreeOf(outputs.out);
    {
        const FailingDisk disk(0, outputs.out);
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        EXPECT_EQ(rolled.error, EIO);
        EXPECT_EQ(rolled.failedPath, outputs.out.string());
        EXPECT_EQ(rolled.failure,
                  "'" + outputs.out.string() + "' cannot be listed: Input/output error");
        EXPECT_EQ(rolled.Left(), "the folder is left as it was");
        EXPECT_FALSE(rolled.Settled());
    }
    EXPECT_EQ(TreeOf(outputs.out), killed);

    // Nor one that cannot be opened (a process out of descriptors), in a child whose every
    // descriptor is taken.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit few{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) {
            ::_exit(2);
        }
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
        ::_exit(rolled.error == EMFILE && !rolled.Settled() &&
                        rolled.failure ==
                            "'" + outputs.out.string() + "' cannot be opened: Too many open files"
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TreeOf(outputs.out), killed);

    const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
    EXPECT_EQ(rolled.sets, 1) << rolled.failure;
    EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
}

// A roll forward with only a few descriptors to spare, at every count from none to enough:
// it finishes the set of a killed writer, or fails saying why (out of descriptors) with the
// set's journal left, never taking the new files it cannot reach for gone; the next roll
// forward, with descriptors to spare, finishes the set.
TEST(ReplaceSetTest, AtEveryDescriptorLimitARollForwardFinishesOrSaysWhy) {
    bool finished = false;
    for (rlim_t spare = 0; !finished && spare < 64; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " descriptors to spare");
        TempFolder folder;
        const Outputs outputs(folder.Path());
        ASSERT_TRUE(KillWriterBefore(outputs, 2));
        const Tree killed = TreeOf(outputs.out);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // Every descriptor below the limit taken, then `spare` of them given back.
            std::vector<int> taken;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && fd < 1024;) {
                taken.push_back(fd);
            }
            const rlimit limit{static_cast<rlim_t>(taken.back()) + 1,
                               static_cast<rlim_t>(taken.back()) + 1};
            if (taken.size() <= spare || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                ::_exit(3);
            }
            for (rlim_t i = 0; i < spare; ++i) {
                ::close(taken[taken.size() - 1 - i]);
            }
            const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
            if (rolled.error == 0) {
                ::_exit(rolled.sets == 1 ? 0 : 2);
            }
            ::_exit(rolled.unrestored.empty() && rolled.failure.find("gone") == std::string::npos &&
                            std::strstr(rolled.failure.c_str(), std::strerror(EMFILE)) != nullptr
                        ? 1
                        : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int result = WEXITSTATUS(status);
        ASSERT_TRUE(result == 0 || result == 1) << result;
        finished = result == 0;
        if (!finished) {
            EXPECT_FALSE(JournalsIn(outputs.out).empty()) << "the journal stays";
            const ReplaceSetRollForward again = RollForwardReplaceSets(outputs.out.string());
            EXPECT_EQ(again.sets, 1) << again.failure;
        }
        EXPECT_EQ(TreeOf(outputs.out), Outputs::New());
    }
    EXPECT_TRUE(finished);
}

// The memory a process holds at its peak since `ResetPeak`, beyond what it held then, in bytes;
// -1 where the kernel does not tell.
struct PeakMemory {
    static long Field(const char* name) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(name, 0) == 0) {
                return std::stol(line.substr(std::strlen(name))) * 1024;
            }
        }
        return -1;
    }
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start = Field("VmRSS:");
    }
    [[nodiscard]] long Grown() const {
        const long peak = Field("VmHWM:");
        return peak < 0 || start < 0 ? -1 : peak - start;
    }
    long start = 0;
};

// A journal as large as one can be that is nothing but fields (empty ones, or folders' contents
// of one-letter names, in one move or in many) is refused as a whole at a small multiple of its
// size: a line costs its longest field, and the names of its moves are capped together.
TEST(ReplaceSetTest, AJournalOfFieldsIsRefusedInBoundedMemory) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps several bytes of shadow for each byte the program touches, so the
    // growth measured here is the sanitizer's; the other builds measure the reader's.
    GTEST_SKIP() << "memory is measured in the builds without ThreadSanitizer";
#endif
    constexpr size_t kSize = size_t{64} << 20;
    const struct {
        const char* what;
        std::string line;
        std::string fill;
    } cases[] = {
        {"tabs in a folder's contents", "contents\tnew.~vp7FFFFFF0-00000001.tmp", "\t"},
        {"tabs in a file's move", "file", "\t"},
        {"names in a folder's contents", "contents\tnew.~vp7FFFFFF0-00000001.tmp", "\ta"},
        // Moves of folders' contents as many as fit, each within the names one move may hold:
        // the journal's names are bounded together.
        {"names in many folders' contents", "contents\tnew.~vp7FFFFFF0-00000001.tmp",
         [] {
             std::string names;
             for (int i = 1; i < 1 << 20; ++i) {
                 names += "\ta";
             }
             return names + "\ncontents\tnew.~vp7FFFFFF0-00000001.tmp";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path out = folder.Path() / "out";
        fs::create_directories(out);
        struct stat info;
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        const fs::path journal =
            out / SaveFileName("replace", EndedProcessId(), 7, kReplaceSetJournalExtension);
        {
            std::string text = "vorpane replace set 5\nset\t0123456789abcdef0123456789abcdef\n"
                               "place\t" +
                               std::to_string(info.st_dev) + "\t" + std::to_string(info.st_ino) +
                               "\t" + out.string() + "\n" + c.line;
            const std::string end = "\nend\n";
            const size_t room = kSize - text.size() - end.size();
            const size_t count = room / c.fill.size();
            // The fill doubled up to its count, and the start of one more to the journal's size.
            const size_t want = c.fill.size() * count;
            std::string fill = c.fill;
            fill.reserve(want);
            while (fill.size() * 2 <= want) {
                fill += fill;
            }
            fill += fill.substr(0, want - fill.size());
            text += fill;
            text += c.fill.substr(0, room - want);
            text += end;
            WriteText(journal, text);
        }
        ASSERT_LE(fs::file_size(journal), kSize);
        ASSERT_GT(fs::file_size(journal), kSize - 2);
        const PeakMemory peak;
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
        const long grown = peak.Grown();
        ASSERT_EQ(rolled.refused.size(), 1u);
        EXPECT_EQ(rolled.refused[0].rfind(journal.string() + ": ", 0), 0u) << rolled.refused[0];
        if (grown < 0) {
            GTEST_SKIP() << "the kernel tells no peak of memory";
        }
        EXPECT_LT(grown, static_cast<long>(4 * kSize)) << "bytes at the peak";
    }
}

} // namespace
