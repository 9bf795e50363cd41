#include "platform/win/ReplaceSet.h"
#include "tests/platform/win/ReplaceSetFixtures.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The folders whose records the table below plants: the frames' and the preview's pictures (the
// scene's stem, ".png"), and the controller's catalogue (the name cut to 10 characters, ".PIC",
// the scene named whole).
struct PictureFolder {
    const char* what;
    const char* name;
    ReplaceSetOwnEntries own;
};
const PictureFolder kPictureFolders[] = {
    {"frames", "frames", {"s", ".png"}},
    {"preview", "preview", {"s", ".png"}},
    {"catalogue", "CONCERT_INTRO_.CATL", {"CONCERT_IN", ".PIC", "concert_intro_v1", 14}},
};

// A record's text of `scene` in the form of `own`, with `lines` between its form and its end.
std::string RecordOf(const ReplaceSetOwnEntries& own, const std::string& scene,
                     const std::string& lines, bool end = true) {
    return "vorpane set record 2\nscene\t" + scene + "\npictures\t" + own.stem + "\t" +
           own.extension + "\t" + std::to_string(own.nameLength) + "\n" + lines +
           (end ? "end\n" : "");
}

// A record is untrusted input: whatever it holds, and whatever stands at its name, the next
// render of its scene deletes nothing it did not make. Each row plants a record in a folder of
// the render's own pictures beside a user's files (whose names a hostile record lists); the
// judgement refuses it, saying why (or, for another scene's, takes nothing), and the commit keeps
// the earlier folder whole.
TEST(ReplaceSetTest, AHostileRecordTakesNothing) {
    using Plant = std::function<void(const fs::path& record, const ReplaceSetOwnEntries& own)>;
    const auto text = [](const std::function<std::string(const ReplaceSetOwnEntries&)>& body) {
        return [body](const fs::path& record, const ReplaceSetOwnEntries& own) {
            WriteText(record, body(own));
        };
    };
    const auto scene = [](const ReplaceSetOwnEntries& own) { return own.SceneName(); };
    const auto named = [](const ReplaceSetOwnEntries&, const std::string& name) {
        return "picture\t" + name + "\n";
    };
    struct Row {
        const char* what;
        Plant plant;
        bool refused; // else another scene's, which takes nothing
    };
    const Row rows[] = {
        {"names of no picture", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own),
                             named(own, "thesis.odt") + named(own, "notes.txt") +
                                 named(own, own.stem + "0000.txt"));
         }),
         true},
        {"..", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own), named(own, ".."));
         }),
         true},
        {"a path", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own), named(own, "sub/" + own.PictureName(0)));
         }),
         true},
        {"an absolute path", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own), named(own, "/etc/passwd"));
         }),
         true},
        {"a name of 4,000 bytes", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own), named(own, std::string(4000, 'x')));
         }),
         true},
        {"a name twice", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own),
                             named(own, own.PictureName(0)) + named(own, own.PictureName(0)));
         }),
         true},
        {"no end", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own), "frames\t0\t2\t1\n", false);
         }),
         true},
        {"control bytes in the scene", text([&](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, scene(own) + "\x1b[2J\a", "frames\t0\t2\t1\n");
         }),
         true},
        {"another user's",
         [&](const fs::path& record, const ReplaceSetOwnEntries& own) {
             WriteText(record, RecordOf(own, scene(own), "frames\t0\t2\t1\n"));
             ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
         },
         true},
        {"a link to a record",
         [&](const fs::path& record, const ReplaceSetOwnEntries& own) {
             WriteText(record.parent_path().parent_path() / "real",
                       RecordOf(own, scene(own), "frames\t0\t2\t1\n"));
             fs::create_symlink("../real", record);
         },
         true},
        {"a FIFO",
         [](const fs::path& record, const ReplaceSetOwnEntries&) {
             ASSERT_EQ(::mkfifo(record.c_str(), 0644), 0);
         },
         true},
        {"a link to /dev/zero",
         [](const fs::path& record, const ReplaceSetOwnEntries&) {
             fs::create_symlink("/dev/zero", record);
         },
         true},
        {"a device",
         [](const fs::path& record, const ReplaceSetOwnEntries&) {
             ASSERT_EQ(::mknod(record.c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
         },
         true},
        {"a folder",
         [](const fs::path& record, const ReplaceSetOwnEntries&) { fs::create_directory(record); },
         true},
        {"mode 000",
         [&](const fs::path& record, const ReplaceSetOwnEntries& own) {
             WriteText(record, RecordOf(own, scene(own), "frames\t0\t2\t1\n"));
             ASSERT_EQ(::chmod(record.c_str(), 0), 0);
         },
         true},
        {"over the bound", text([&](const ReplaceSetOwnEntries& own) {
             std::string lines;
             while (lines.size() <= kMaxReplaceSetRecordBytes) {
                 lines += "frames\t0\t1\t1\n";
             }
             return RecordOf(own, scene(own), lines);
         }),
         true},
        {"another scene's", text([](const ReplaceSetOwnEntries& own) {
             return RecordOf(own, own.SceneName() + "x", "frames\t0\t2\t1\n");
         }),
         false},
    };
    for (const PictureFolder& kind : kPictureFolders) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << kind.what << ": " << row.what);
            TempFolder folder;
            const fs::path out = folder.Path() / "out";
            const fs::path target = out / kind.name;
            const fs::path partial = out / (std::string(kind.name) + ".partial");
            const ReplaceSetOwnEntries& own = kind.own;
            for (const std::string& name :
                 {own.PictureName(0), own.PictureName(1), std::string("thesis.odt"),
                  std::string("notes.txt"), own.stem + "0000.txt"}) {
                WriteText(target / name, "old " + name);
            }
            row.plant(target / kReplaceSetRecordName, own);
            if (HasFatalFailure()) {
                return;
            }
            const Tree earlier = TreeOf(target);
            WriteText(partial / own.PictureName(0), "new");
            const int dir = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(dir, 0);
            ReplaceSetOwnJudge judge;
            const int read = judge.Read(dir, own);
            ::close(dir);
            EXPECT_TRUE(judge.Recorded());
            if (row.refused) {
                EXPECT_NE(read, 0);
                EXPECT_FALSE(judge.Refusal().empty());
                EXPECT_TRUE(judge.OtherScene().empty());
            } else {
                EXPECT_EQ(read, 0);
                EXPECT_TRUE(judge.Refusal().empty());
                EXPECT_EQ(judge.OtherScene(), own.SceneName() + "x");
                EXPECT_EQ(judge.Count(), 2u);
            }
            for (const auto& [name, ignored] : earlier) {
                EXPECT_FALSE(judge.Takes(name)) << name;
            }
            ReplaceSet set;
            ASSERT_EQ(set.AddFolder(partial.string(), target.string(), own), 0);
            ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
            EXPECT_EQ(TreeOf(target), (Tree{{own.PictureName(0), "new"}}));
            const std::vector<fs::path> kept = KeptIn(out);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(TreeOf(kept[0]), earlier) << "nothing of it deleted";
        }
    }
}

// A judgement with an empty stem (a scene whose name gives none) takes no other scene's record;
// the sweep of what an ended writer left takes only the pictures of the form its record states,
// and keeps whatever else stands at its folders' names (a link, a FIFO), named.
TEST(ReplaceSetTest, TheSweepTakesOnlyPicturesAndNoSpecialFiles) {
    {
        TempFolder folder;
        WriteRecordIn(folder.Path(), "s", {"s0000.png"});
        const int dir = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        ReplaceSetOwnJudge judge;
        EXPECT_EQ(judge.Read(dir, {"", ".png"}), 0);
        ::close(dir);
        EXPECT_EQ(judge.OtherScene(), "s");
        EXPECT_FALSE(judge.Takes("s0000.png"));
    }
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    const uint32_t ended = EndedProcessId();
    // A record of any scene that names a user's files, and one of files that are no pictures.
    const fs::path listing = out / SaveFileName("frames", ended, 1);
    WriteText(listing / "s0000.png", "old");
    WriteText(listing / "thesis.odt", "mine");
    WriteText(listing / kReplaceSetRecordName,
              "vorpane set record 2\nscene\tt\npictures\tt\t.png\t0\npicture\tthesis.odt\nend\n");
    const fs::path texts = out / SaveFileName("preview", ended, 2);
    WriteText(texts / "n0000.txt", "notes");
    WriteText(texts / kReplaceSetRecordName,
              "vorpane set record 2\nscene\tn\npictures\tn\t.txt\t0\nframes\t0\t1\t1\nend\n");
    const fs::path link = out / SaveFileName("frames", ended, 3);
    fs::create_symlink("elsewhere", link);
    const fs::path fifo = out / SaveFileName("frames", ended, 4);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Tree before = TreeOf(out);
    const ReplaceSetRollForward rolled = RollForwardReplaceSets(out.string());
    EXPECT_EQ(rolled.error, 0) << rolled.failure;
    Tree after;
    for (const auto& [name, text] : TreeOf(out)) {
        after[name.substr(name.find('/') == std::string::npos ? 0 : name.find('/'))] = text;
    }
    // Every file is there still, under a kept name.
    for (const auto& [name, text] : before) {
        if (name.find('/') != std::string::npos && !name.ends_with("/")) {
            EXPECT_EQ(after.count(name.substr(name.find('/'))), 1u) << name;
        }
    }
    EXPECT_EQ(KeptIn(out).size(), 4u);
    ASSERT_EQ(rolled.kept.size(), 4u);
    size_t strays = 0;
    for (const ReplaceSetKept& kept : rolled.kept) {
        strays += kept.why == ReplaceSetKept::Why::Stray ? 1 : 0;
    }
    EXPECT_EQ(strays, 2u) << "the link and the FIFO";
}

// The record's text, byte for byte: the scene whole, the form, the frames as runs; a render of
// five million frames leaves a record as small as one of three, and its frames past 9,999 are
// its own. The controller's names are cut to 14 characters, the number keeping its digits.
TEST(ReplaceSetTest, ARecordNamesItsFramesAsRuns) {
    TempFolder folder;
    TakenFolder held;
    ASSERT_EQ(held.Open(folder.Path().string()), 0);
    ReplaceSetPictures three;
    for (const int frame : {0, 1, 2, 10, 20}) {
        three.AddFrame(frame);
    }
    ASSERT_EQ(WriteReplaceSetRecord(held, {"shot", ".png"}, three), 0);
    EXPECT_EQ(ReadText(folder.Path() / kReplaceSetRecordName),
              "vorpane set record 2\nscene\tshot\npictures\tshot\t.png\t0\nframes\t0\t3\t1\n"
              "frames\t10\t2\t10\nend\n");
    ReplaceSetPictures many;
    for (int frame = 0; frame < 5'000'000; ++frame) {
        many.AddFrame(frame);
    }
    const ReplaceSetOwnEntries show{"show", ".png"};
    ASSERT_EQ(WriteReplaceSetRecord(held, show, many), 0);
    EXPECT_LT(fs::file_size(folder.Path() / kReplaceSetRecordName), 100u);
    ReplaceSetOwnJudge judge;
    EXPECT_EQ(judge.Read(held.Descriptor(), show), 0);
    EXPECT_EQ(judge.Count(), 5'000'000u);
    for (const char* name : {"show0000.png", "show9999.png", "show10000.png", "show4999999.png"}) {
        EXPECT_TRUE(judge.Takes(name)) << name;
    }
    for (const char* name : {"show5000000.png", "show00010.png", "show-0001.png", "show.png"}) {
        EXPECT_FALSE(judge.Takes(name)) << name;
    }
    const ReplaceSetOwnEntries catalogue{"CONCERT_IN", ".PIC", "concert_intro_v1", 14};
    const struct {
        int64_t frame;
        const char* name;
    } names[] = {{7, "CONCERT_IN0007.PIC"},
                 {12345, "CONCERT_I12345.PIC"},
                 {-3, "CONCERT_I-0003.PIC"},
                 {1234567, "CONCERT1234567.PIC"}};
    for (const auto& [frame, name] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(catalogue.PictureName(frame), name);
        int64_t number = 0;
        EXPECT_TRUE(catalogue.NumberOf(name, number));
        EXPECT_EQ(number, frame);
    }
    int64_t number = 0;
    EXPECT_FALSE(catalogue.NumberOf("CONCERT_IN12345.PIC", number));
    EXPECT_FALSE(catalogue.NumberOf("CONCERT_IN0007.png", number));
}

// A mount point at a replaced folder keeps its place and its files are replaced: an entry of the
// user's at a name the new set writes (put there after the writer's last look), a file or a
// folder, is kept under a name of its own beside the new pictures and said, as a plain folder
// keeps it, and the next set there completes. A tmpfs and a bind mount of the same file system.
TEST(ReplaceSetTest, AMountPointKeepsAUsersEntryAtANewName) {
    struct Row {
        const char* what;
        bool bind;
        bool folder;
    };
    const Row rows[] = {{"a file in a tmpfs", false, false},
                        {"a folder in a tmpfs", false, true},
                        {"a file in a bind mount", true, false},
                        {"a folder in a bind mount", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        const Outputs outputs(folder.Path());
        const int code = InMountNamespace([&outputs, &row]() {
            const fs::path frames = outputs.frames;
            const fs::path volume = outputs.out.parent_path() / "volume";
            fs::create_directory(volume);
            if (row.bind ? ::mount(volume.c_str(), frames.c_str(), nullptr, MS_BIND, nullptr)
                         : ::mount("tmpfs", frames.c_str(), "tmpfs", 0, "size=1m")) {
                return 3;
            }
            // The earlier set's record names f0000.png alone; the user's f0001.png is no
            // picture of it.
            WriteText(frames / "f0000.png", "old f0000.png");
            WriteRecordIn(frames, "f", {"f0000.png"});
            if (row.folder) {
                WriteText(frames / "f0001.png" / "mine.txt", "mine");
            } else {
                WriteText(frames / "f0001.png", "mine");
            }
            WriteRecordIn(outputs.newFrames, "f", {"f0000.png", "f0001.png"});
            {
                ReplaceSet set;
                if (outputs.Add(set) != 0) {
                    return 4;
                }
                if (set.Commit() != 0) {
                    return 5;
                }
                if (set.Kept().size() != 1 || set.Kept()[0].why != ReplaceSetKept::Why::Replaced ||
                    set.Kept()[0].entry != "f0001.png" || set.Kept()[0].keptAs.empty()) {
                    return 6;
                }
                const fs::path kept = set.Kept()[0].keptAs;
                if (kept.parent_path() != fs::canonical(frames) ||
                    (row.folder ? ReadText(kept / "mine.txt") : ReadText(kept)) != "mine") {
                    return 7;
                }
            }
            if (ReadText(frames / "f0000.png") != "new f0000.png" ||
                ReadText(frames / "f0001.png") != "new f0001.png") {
                return 8;
            }
            // The next set completes, the kept entry left as it is.
            WriteText(outputs.newFrames + "/f0000.png", "newer");
            WriteRecordIn(outputs.newFrames, "f", {"f0000.png"});
            WriteText(outputs.newMovie, "newer movie");
            ReplaceSet next;
            if (outputs.Add(next) != 0 || next.Commit() != 0 || !next.Kept().empty()) {
                return 9;
            }
            Tree left = TreeOf(frames);
            if (left.size() != (row.folder ? 4u : 3u) || left["f0000.png"] != "newer") {
                return 10;
            }
            return ::umount(frames.c_str()) == 0 ? 0 : 11;
        });
        if (code == -1) {
            GTEST_SKIP() << "no mount namespace can be made here (not root)";
        }
        EXPECT_EQ(code, 0);
    }
}

} // namespace
