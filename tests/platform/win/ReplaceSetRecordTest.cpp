#include "platform/win/ReplaceSet.h"
#include "tests/platform/win/ReplaceSetFixtures.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace replace_set_tests;
namespace fs = std::filesystem;

// A folder of frames judged for a writer: by the record the render that made it left, never by a
// name's shape, which cannot tell "shot20000.png" of the scene "shot2" from frame 20000 of
// "shot"; a folder without a record keeps the name rule. Each row: the record's scene and names
// (none: no record), the writer's scene, and what its commit leaves of the earlier folder.
TEST(ReplaceSetTest, AnEarlierFolderIsJudgedByItsRecord) {
    struct Row {
        const char* what;
        const char* recorded; // null: no record
        std::vector<std::string> names;
        std::vector<std::string> photos; // a user's, put beside the set
        const char* stem;
        bool keptWhole;
    };
    const Row rows[] = {
        {"shot2's set under shot", "shot2", {"shot20000.png", "shot20001.png"}, {}, "shot", true},
        {"s10's set under s1", "s10", {"s100000.png", "s100001.png"}, {}, "s1", true},
        {"s-1's set under s", "s-1", {"s-10000.png", "s-10001.png"}, {}, "s", true},
        {"2024's set beside date-named photos",
         "2024",
         {"20240000.png", "20240001.png"},
         {"20241225.png", "2024-1231.png"},
         "2024",
         true},
        {"shot's own set past 9,999", "shot", {"shot9999.png", "shot10000.png"}, {}, "shot", false},
        {"shot2's own set", "shot2", {"shot20000.png", "shot20001.png"}, {}, "shot2", false},
        {"a set without a record", nullptr, {"shot20000.png", "shot0001.png"}, {}, "shot", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        const fs::path out = folder.Path() / "out";
        const fs::path frames = out / "frames";
        const fs::path partial = out / "frames.partial";
        for (const std::string& name : row.names) {
            WriteText(frames / name, "old " + name);
        }
        for (const std::string& name : row.photos) {
            WriteText(frames / name, "photo " + name);
        }
        if (row.recorded != nullptr) {
            WriteRecordIn(frames, row.recorded, row.names);
        }
        const Tree earlier = TreeOf(frames);
        const std::string stem = row.stem;
        WriteText(partial / (stem + "0000.png"), "new");
        // The judgement as the render's check up front sees it.
        const int dir = ::open(frames.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        ReplaceSetOwnJudge judge;
        EXPECT_EQ(judge.Read(dir, {stem, ".png"}), 0);
        ::close(dir);
        if (row.recorded != nullptr && stem != row.recorded) {
            EXPECT_EQ(judge.OtherScene(), row.recorded);
            EXPECT_EQ(judge.Count(), row.names.size());
        }
        for (const std::string& name : row.photos) {
            EXPECT_FALSE(judge.Takes(name)) << name;
        }
        ReplaceSet set;
        ASSERT_EQ(set.AddFolder(partial.string(), frames.string(), {stem, ".png"}), 0);
        ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
        EXPECT_EQ(TreeOf(frames), (Tree{{stem + "0000.png", "new"}}));
        const std::vector<fs::path> kept = KeptIn(out);
        if (row.keptWhole) {
            // Whole, but for the writer's own frames its record names.
            Tree left = earlier;
            if (stem == row.recorded) {
                for (const std::string& name : row.names) {
                    left.erase(name);
                }
            }
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(TreeOf(kept[0]), left) << "nothing else of it deleted";
            ASSERT_EQ(set.Kept().size(), 1u);
            EXPECT_EQ(set.Kept()[0].keptAs, fs::canonical(kept[0]).string());
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_TRUE(set.Kept().empty());
        }
        EXPECT_TRUE(JournalsIn(out).empty());
    }
}

// Whatever stands at a replaced folder's name when the commit reaches it, and is not the folder
// the writer judged (a user moved the folder away and put a file or a link of their own there,
// at the commit's stop point), is no folder of the writer's: kept under a name of its own and
// said, never unlinked; whether the writer goes on or is killed there and the roll forward
// finishes for it.
TEST(ReplaceSetTest, AFileOrLinkSwappedInAtAFoldersNameIsKept) {
    struct Swap {
        const char* what;
        void (*put)(const fs::path& frames);
        const char* expected;
    };
    static const Swap swaps[] = {
        {"a file", [](const fs::path& f) { WriteText(f, "mine"); }, "mine"},
        {"a link", [](const fs::path& f) { fs::create_symlink("elsewhere", f); }, "-> elsewhere"},
    };
    static const Swap* s_swap = nullptr;
    static bool s_killed = false;
    static fs::path s_frames;
    for (const Swap& swap : swaps) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(testing::Message() << swap.what << (killed ? ", the writer killed" : ""));
            TempFolder folder;
            const Outputs outputs(folder.Path());
            s_swap = &swap;
            s_killed = killed;
            s_frames = outputs.frames;
            // Step 2: the frames' folder's move.
            static_cast<void>(SetReplaceSetStopPoint([](size_t at) {
                if (at == 2) {
                    fs::rename(s_frames, s_frames.parent_path() / "moved");
                    s_swap->put(s_frames);
                    return s_killed;
                }
                return false;
            }));
            std::vector<ReplaceSetKept> kept;
            {
                ReplaceSet set;
                ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
                EXPECT_EQ(set.Commit(), killed ? ECANCELED : 0) << set.FailedPath();
                kept = set.Kept();
            }
            static_cast<void>(SetReplaceSetStopPoint(nullptr));
            if (killed) {
                const ReplaceSetRollForward rolled = RollForwardReplaceSets(outputs.out.string());
                EXPECT_EQ(rolled.error, 0) << rolled.failure;
                kept = rolled.kept;
            }
            const std::vector<fs::path> keptIn = KeptIn(outputs.out);
            ASSERT_EQ(keptIn.size(), 1u);
            EXPECT_EQ(TreeOf(outputs.out)[keptIn[0].filename().string()], swap.expected);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].why, ReplaceSetKept::Why::NoFolder);
            EXPECT_EQ(kept[0].keptAs, (fs::canonical(outputs.out) / keptIn[0].filename()).string());
            EXPECT_EQ(TreeOf(outputs.frames),
                      (Tree{{"f0000.png", "new f0000.png"}, {"f0001.png", "new f0001.png"}}));
            EXPECT_EQ(TreeOf(outputs.out / "moved").size(), 3u) << "the folder moved stays";
            EXPECT_TRUE(JournalsIn(outputs.out).empty());
        }
    }
}

// An earlier folder whose judgement cannot be finished after it went aside (its listing fails)
// is kept whole under a name of its own and said: the commit completes, no journal stays, and
// no advice is needed. An aside folder that an ended writer left (its journal deleted, as a
// failure once advised) is never swept whole: what its record names goes, and the rest is kept
// and said; one without a record is kept as it is.
TEST(ReplaceSetTest, AnAsideFolderIsNeverSweptWhole) {
    {
        TempFolder folder;
        const Outputs outputs(folder.Path());
        const Tree earlier = TreeOf(outputs.frames);
        std::vector<ReplaceSetKept> kept;
        {
            const FailingDisk disk(0, outputs.frames);
            ReplaceSet set;
            ASSERT_EQ(outputs.Add(set), 0) << set.FailedPath();
            EXPECT_EQ(set.Commit(), 0) << set.FailedPath();
            kept = set.Kept();
        }
        const std::vector<fs::path> keptIn = KeptIn(outputs.out);
        ASSERT_EQ(keptIn.size(), 1u);
        EXPECT_EQ(TreeOf(keptIn[0]), earlier);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].why, ReplaceSetKept::Why::Unfinished);
        EXPECT_EQ(kept[0].error, EIO);
        EXPECT_TRUE(JournalsIn(outputs.out).empty());
        EXPECT_EQ(ReadText(outputs.movie), "new movie");
    }
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "with a record" : "without a record");
        TempFolder folder;
        const fs::path out = folder.Path() / "out";
        const fs::path aside = out / SaveFileName("frames", EndedProcessId(), 7);
        WriteText(aside / "f0000.png", "old f0000.png");
        WriteText(aside / "f0001.png", "old f0001.png");
        WriteText(aside / "keep.txt", "mine");
        if (recorded) {
            WriteRecordIn(aside, "f", {"f0000.png", "f0001.png"});
        }
        const Tree before = TreeOf(aside);
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
        EXPECT_EQ(rolled.error, 0) << rolled.failure;
        const std::vector<fs::path> keptIn = KeptIn(out);
        ASSERT_EQ(keptIn.size(), 1u);
        // With the record, which judges what is left.
        Tree left = before;
        if (recorded) {
            left.erase("f0000.png");
            left.erase("f0001.png");
        }
        EXPECT_EQ(TreeOf(keptIn[0]), left);
        ASSERT_EQ(rolled.kept.size(), 1u);
        EXPECT_EQ(rolled.kept[0].keptAs, fs::canonical(keptIn[0]).string());
        EXPECT_FALSE(fs::exists(aside));
    }
}

// A folder bind-mounted at a replaced folder's place from the same file system is a mount point
// as a tmpfs there is: its files are replaced inside it, a user's file there stays and is said,
// and the mount stays.
TEST(ReplaceSetTest, ABindMountOnTheSameFileSystemIsAMountPoint) {
    TempFolder folder;
    const Outputs outputs(folder.Path());
    const int code = InMountNamespace([&outputs]() {
        const fs::path volume = outputs.out.parent_path() / "volume";
        fs::create_directory(volume);
        for (const auto& entry : fs::directory_iterator(outputs.frames)) {
            fs::copy_file(entry.path(), volume / entry.path().filename());
        }
        WriteText(volume / "keep.txt", "mine");
        if (::mount(volume.c_str(), outputs.frames.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 3;
        }
        ReplaceSet set;
        if (const int error = outputs.Add(set); error != 0) {
            return 4;
        }
        if (set.Commit() != 0) {
            return 5;
        }
        Tree expected = Outputs::New();
        expected["frames/keep.txt"] = "mine";
        expected["volume/"] = "";
        expected["volume/keep.txt"] = "mine";
        expected["volume/f0000.png"] = "new f0000.png";
        expected["volume/f0001.png"] = "new f0001.png";
        if (TreeOf(outputs.out.parent_path()) != [&] {
                Tree whole;
                for (const auto& [name, text] : expected) {
                    whole[name.starts_with("volume") ? name : "out/" + name] = text;
                }
                whole["out/"] = "";
                return whole;
            }()) {
            return 6;
        }
        if (set.Kept().size() != 1 || !set.Kept()[0].keptAs.empty() ||
            set.Kept()[0].entry != "keep.txt") {
            return 7;
        }
        return ::umount(outputs.frames.c_str()) == 0 ? 0 : 8;
    });
    if (code == -1) {
        GTEST_SKIP() << "no mount namespace can be made here (not root)";
    }
    EXPECT_EQ(code, 0);
}

} // namespace
