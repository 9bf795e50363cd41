#include "platform/outputs/RenderOutputSet.h"

#include "platform/win/SaveFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The frames of a render in the folders it replaces, whatever its scene ("s0001.png").
const ReplaceSetOwnEntries kFrames{"", ".png"};

// The entries of `folder` and those of the folders in it, each with its bytes ("/" for a
// folder, "-> target" for a link).
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    std::error_code failure;
    for (auto it = fs::recursive_directory_iterator(folder, failure);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) {
            found[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            found[name] = "/";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            found[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return found;
}

void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A render's output folder DIR with an earlier render's frames, and an outside folder that
// holds a user's pictures, which no step of the render may touch.
struct Folders {
    TempFolder temp;
    fs::path out = temp.Path() / "DIR";
    fs::path outside = temp.Path() / "outside";

    Folders() {
        Put(out / "frames" / "old0001.png", "old frame");
        Put(outside / "holiday.png", "holiday");
        Put(outside / "s0010.png", "user's s0010");
        Put(outside / "frames" / "keep.png", "user's frames");
    }

    // Puts a link to the outside folder (or, with `folder`, a folder of its own holding
    // "planted.png") where `name` in DIR (or DIR itself, for an empty name) was; what was there
    // goes aside to "<name>.moved".
    void Swap(const std::string& name, bool folder = false) const {
        const fs::path at = name.empty() ? out : out / name;
        fs::rename(at, at.string() + ".moved");
        if (folder) {
            Put(at / "planted.png", "planted");
        } else {
            fs::create_symlink(outside, at);
        }
    }
};

// Writes the file `name` with `bytes` into the folder `folder` the set holds, as a render's
// writers do: through the folder's descriptor.
void WriteIn(const RenderOutputSet& set, const std::string& folder, const std::string& name,
             const std::string& bytes) {
    const TakenFolder* held = set.Folder(folder);
    ASSERT_NE(held, nullptr) << folder;
    SaveFile save;
    ASSERT_EQ(save.Create(*held, name), 0);
    ASSERT_EQ(save.Write(bytes.data(), bytes.size()), 0);
    ASSERT_EQ(save.Commit(), 0);
}

// The host's steps of a render on the set, with the swap made before the step `swapAt`.
enum class Step { Load, Frames, Commit };

// The partial frames' folder, its clearing, the frames and the commit go through the folders
// taken: whatever name is swapped for a link to an outside folder, at whichever step, the outside
// folder stays byte for byte as it was. The partial frames' folder joins the set as the folder
// the frames were written into or not at all: one moved while they were written, with a link or
// another folder put at its name, fails the add (ESTALE), and the earlier frames stay.
TEST(RenderOutputSetTest, SwappedNamesReachNothingOutside) {
    struct Case {
        const char* swapped; // in DIR; "" for DIR itself
        Step swapAt;
        bool folder; // another folder put at the name, not a link
        int added;   // what AddFolder gives
    };
    const Case cases[] = {
        {"", Step::Load, false, 0},
        {"", Step::Frames, false, 0},
        {"", Step::Commit, false, 0},
        {"frames.partial", Step::Frames, false, ESTALE},
        {"frames.partial", Step::Commit, false, ESTALE},
        {"frames.partial", Step::Frames, true, ESTALE},
        {"frames.partial", Step::Commit, true, ESTALE},
        {"frames", Step::Load, false, 0},
        {"frames", Step::Commit, false, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string("swapped '") + row.swapped + "' for a " +
                     (row.folder ? "folder" : "link") + " before step " +
                     std::to_string(static_cast<int>(row.swapAt)));
        Folders folders;
        const auto before = Contents(folders.outside);
        const std::string dir = folders.out.string();
        const std::string partial = (folders.out / "frames.partial").string();
        {
            RenderOutputSet set;
            ASSERT_EQ(set.TakeFolder(dir).result, RenderOutputSet::Taking::Result::Taken);
            Put(folders.out / "frames.partial" / "stale0001.png", "earlier partial");
            if (row.swapAt == Step::Load) {
                folders.Swap(row.swapped, row.folder);
            }
            const int opened =
                set.OpenFolderIn(dir, "frames.partial", RenderOutputSet::MissingFolder::Create);
            if (opened == 0) {
                EXPECT_EQ(set.ClearFiles(partial, kFrames), 0);
                if (row.swapAt == Step::Frames) {
                    folders.Swap(row.swapped, row.folder);
                }
                for (const char* name : {"s0001.png", "s0010.png"}) {
                    WriteIn(set, partial, name, name);
                }
                if (row.swapAt == Step::Commit) {
                    folders.Swap(row.swapped, row.folder);
                }
                const int added =
                    set.AddFolder(partial, (folders.out / "frames").string(), kFrames);
                EXPECT_EQ(added, row.added);
                if (added == 0) {
                    static_cast<void>(set.Commit());
                }
            }
        }
        EXPECT_EQ(Contents(folders.outside), before);
        if (row.added != 0) {
            // Nothing moved: the earlier frames, and what was put at the name, stay.
            const auto frames = Contents(folders.out / "frames");
            EXPECT_EQ(frames, (std::map<std::string, std::string>{{"old0001.png", "old frame"}}));
            if (row.folder) {
                EXPECT_EQ(Contents(folders.out / "frames.partial"),
                          (std::map<std::string, std::string>{{"planted.png", "planted"}}));
            }
        }
    }
}

// With nothing swapped the frames take the frames folder's place as a whole.
TEST(RenderOutputSetTest, FramesTakeTheirPlaceThroughTheFolderTaken) {
    Folders folders;
    const std::string dir = folders.out.string();
    const std::string partial = (folders.out / "frames.partial").string();
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(dir).result, RenderOutputSet::Taking::Result::Taken);
    ASSERT_EQ(set.OpenFolderIn(dir, "frames.partial", RenderOutputSet::MissingFolder::Create), 0);
    WriteIn(set, partial, "s0001.png", "new");
    // DIR renamed while the render runs: the frames go where the folder taken is now.
    fs::rename(folders.out, folders.temp.Path() / "renamed");
    ASSERT_EQ(set.AddFolder(partial, (folders.out / "frames").string(), kFrames), 0)
        << set.FailedPath();
    ASSERT_EQ(set.Commit(), 0) << set.FailedPath();
    const std::map<std::string, std::string> expected{{"frames", "/"}, {"frames/s0001.png", "new"}};
    EXPECT_EQ(Contents(folders.temp.Path() / "renamed"), expected);
}

// A member and its target are entries of folders the set holds: a file or a folder from a folder
// it does not hold, or a target outside them, is refused (EINVAL, naming the path), never looked
// up by its path, and the commit moves nothing.
TEST(RenderOutputSetTest, MembersComeOnlyFromFoldersTheSetHolds) {
    Folders folders;
    const std::string dir = folders.out.string();
    const std::string partial = (folders.out / "frames.partial").string();
    Put(folders.outside / "staged.tmp", "from outside");
    Put(folders.outside / "frames.new" / "s0001.png", "from outside");
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(dir).result, RenderOutputSet::Taking::Result::Taken);
    ASSERT_EQ(set.OpenFolderIn(dir, "frames.partial", RenderOutputSet::MissingFolder::Create), 0);
    WriteIn(set, partial, "s0001.png", "new");
    const auto outside = Contents(folders.outside);
    const auto out = Contents(folders.out);
    struct Row {
        const char* what;
        bool folder;
        std::string staged;
        std::string target;
        std::string failed;
    };
    const std::string stagedFile = (folders.outside / "staged.tmp").string();
    const std::string stagedFolder = (folders.outside / "frames.new").string();
    const std::string outsideTarget = (folders.outside / "frames").string();
    const Row rows[] = {
        {"a file from outside", false, stagedFile, (folders.out / "s.swf").string(), stagedFile},
        {"a folder from outside", true, stagedFolder, (folders.out / "frames").string(),
         stagedFolder},
        {"a target outside", true, partial, outsideTarget, outsideTarget},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.folder ? set.AddFolder(row.staged, row.target, kFrames)
                             : set.AddFile(row.staged, row.target),
                  EINVAL);
        EXPECT_EQ(set.FailedPath(), row.failed);
    }
    EXPECT_EQ(set.Commit(), 0) << set.FailedPath();
    EXPECT_EQ(Contents(folders.outside), outside);
    EXPECT_EQ(Contents(folders.out), out);
}

// A link at a ".partial" name, or one put in place of the partial frames' folder, is refused or
// replaced as a name: the file it leads to stays.
TEST(RenderOutputSetTest, LinksAtTheRendersNamesAreNeverFollowed) {
    Folders folders;
    const std::string dir = folders.out.string();
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(dir).result, RenderOutputSet::Taking::Result::Taken);
    const auto before = Contents(folders.outside);

    fs::create_symlink(folders.outside / "holiday.png", folders.out / "s.partial.swf");
    Put(folders.out / "staged.tmp", "partial movie");
    const TakenFolder& taken = *set.Folder(dir);
    ASSERT_EQ(set.KeepFile(taken, "staged.tmp", (folders.out / "s.partial.swf").string()), 0);
    EXPECT_FALSE(fs::is_symlink(folders.out / "s.partial.swf"));
    std::ifstream kept(folders.out / "s.partial.swf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "partial movie");

    fs::create_symlink(folders.outside, folders.out / "frames.partial");
    const int opened =
        set.OpenFolderIn(dir, "frames.partial", RenderOutputSet::MissingFolder::Create);
    EXPECT_TRUE(opened == ELOOP || opened == ENOTDIR) << opened;
    EXPECT_FALSE(set.RemoveEmptyFolderIn(dir, "frames.partial"));
    EXPECT_EQ(set.DeleteEntry((folders.out / "s.partial.swf").string()), 0);
    // A name outside the folders taken is not reached at all.
    EXPECT_EQ(set.KeepFile(taken, "staged.tmp", (folders.outside / "holiday.png").string()),
              EINVAL);
    EXPECT_EQ(Contents(folders.outside), before);
}

// A render refused a folder another render holds removes nothing there, even a folder it made
// itself and that is empty; the holder removes it when it holds nothing.
TEST(RenderOutputSetTest, OnlyTheHolderRemovesTheFolder) {
    TempFolder temp;
    const fs::path made = temp.Path() / "new";
    fs::create_directory(made);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        RenderOutputSet set;
        const bool taken =
            set.TakeFolder(made.string()).result == RenderOutputSet::Taking::Result::Taken;
        char byte = taken ? 1 : 0;
        static_cast<void>(::write(ready[1], &byte, 1));
        static_cast<void>(::read(release[0], &byte, 1));
        ::_exit(taken && set.RemoveIfEmpty(made.string()) ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    {
        RenderOutputSet refused;
        EXPECT_EQ(refused.TakeFolder(made.string()).result, RenderOutputSet::Taking::Result::Held);
        EXPECT_FALSE(refused.RemoveIfEmpty(made.string()));
    }
    EXPECT_TRUE(fs::is_directory(made));
    static_cast<void>(::write(release[1], &byte, 1));
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(made));
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

// A process that holds the folder `folder` (a render's take of it) from its start to its end.
class Holder {
public:
    explicit Holder(const fs::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0) {
            return;
        }
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_release[1]);
            RenderOutputSet set;
            char byte =
                set.TakeFolder(folder.string()).result == RenderOutputSet::Taking::Result::Taken;
            static_cast<void>(::write(ready[1], &byte, 1));
            static_cast<void>(::read(m_release[0], &byte, 1));
            ::_exit(0);
        }
        ::close(m_release[0]);
        char byte = 0;
        m_holds = ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Holder() {
        ::close(m_release[1]);
        ::waitpid(m_child, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    [[nodiscard]] bool Holds() const { return m_holds; }
    [[nodiscard]] long Process() const { return m_child; }

private:
    int m_release[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_holds = false;
};

// A take that makes its folder makes it, and the folders on its way, only once the folders around
// it are held: one inside a folder another render holds is refused with nothing made (naming the
// folder held), one elsewhere is made and taken; a file in the way is no folder to make.
TEST(RenderOutputSetTest, ARefusedTakeMakesNothing) {
    using Result = RenderOutputSet::Taking::Result;
    TempFolder temp;
    const fs::path held = temp.Path() / "Y";
    Put(held / "frames.partial" / "s0001.png", "the running render's frame");
    Put(temp.Path() / "plain", "a file");
    Holder holder(held);
    ASSERT_TRUE(holder.Holds());
    const auto before = Contents(temp.Path());
    const struct {
        const char* folder;
        Result result;
        bool made;
    } cases[] = {
        {"Y/frames.partial/sub", Result::Held, false},
        {"Y/frames.partial/s0090.png", Result::Held, false},
        {"Y/new/deeper", Result::Held, false},
        {"Y", Result::Held, false},
        {"plain/out", Result::Failed, false},
        {"other/new/deeper", Result::Taken, true},
        {"other", Result::Taken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        RenderOutputSet set;
        const RenderOutputSet::Taking taking = set.TakeFolder(
            (temp.Path() / c.folder).string(), RenderOutputSet::MissingFolder::Create);
        EXPECT_EQ(taking.result, c.result);
        EXPECT_EQ(taking.made, c.made);
        if (c.result == Result::Held) {
            EXPECT_EQ(RenderOutputSet::HeldReason(c.folder, taking.held),
                      c.folder == std::string("Y")
                          ? "another render is writing into 'Y' (process " +
                                std::to_string(holder.Process()) + ")"
                          : "another render is writing into '" + held.string() + "', a folder '" +
                                c.folder + "' lies in (process " +
                                std::to_string(holder.Process()) + ")");
            EXPECT_EQ(Contents(temp.Path()), before) << "nothing made";
        }
        if (c.result == Result::Failed) {
            EXPECT_TRUE(taking.notMade);
            EXPECT_EQ(taking.lockError, ENOTDIR);
        }
        if (c.result == Result::Taken) {
            EXPECT_TRUE(fs::is_directory(temp.Path() / c.folder));
        }
    }
}

// A failing disk is said, never passed over: a listing of the partial frames' folder that fails
// before its end (pictures of an earlier render may be left), and the sync of the folder a file
// is kept in.
TEST(RenderOutputSetTest, AFailedListingOrSyncIsSaid) {
    static int s_entries;
    static DiskStep s_failing;
    const auto fail = [](DiskStep step, int) {
        return step == s_failing && step == DiskStep::List && ++s_entries > 2 ? EIO
               : step == s_failing && step == DiskStep::Sync                  ? EIO
                                                                              : 0;
    };
    Folders folders;
    const std::string dir = folders.out.string();
    const std::string partial = (folders.out / "frames.partial").string();
    for (const char* name : {"s0001.png", "s0002.png", "s0003.png", "s0004.png"}) {
        Put(folders.out / "frames.partial" / name, "stopped render's frame");
    }
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(dir).result, RenderOutputSet::Taking::Result::Taken);
    ASSERT_EQ(set.OpenFolderIn(dir, "frames.partial", RenderOutputSet::MissingFolder::Fail), 0);
    s_entries = 0;
    s_failing = DiskStep::List;
    const DiskFault previous = SetDiskFault(fail);
    EXPECT_EQ(set.ClearFiles(partial, kFrames), EIO);
    s_failing = DiskStep::Sync;
    Put(folders.out / "staged.tmp", "partial movie");
    EXPECT_EQ(
        set.KeepFile(*set.Folder(dir), "staged.tmp", (folders.out / "s.partial.swf").string()),
        EIO);
    SetDiskFault(previous);
    EXPECT_TRUE(fs::exists(folders.out / "s.partial.swf")) << "in place, not known on the disk";
    EXPECT_EQ(set.ClearFiles(partial, kFrames), 0);
    EXPECT_TRUE(fs::is_empty(folders.out / "frames.partial"));
}

// The folder a render made is removed through the folder it was made in, never by its path read
// again: with that folder moved and a link to another put at its name, the folder made goes from
// where it is now, and a folder of the same name where the link leads is not touched.
TEST(RenderOutputSetTest, RemoveIfEmptyGoesThroughTheFolderItWasMadeIn) {
    TempFolder temp;
    const fs::path above = temp.Path() / "above";
    const fs::path other = temp.Path() / "other";
    fs::create_directories(above);
    fs::create_directories(other / "made");
    RenderOutputSet set;
    ASSERT_TRUE(
        set.TakeFolder((above / "made").string(), RenderOutputSet::MissingFolder::Create).made);
    fs::rename(above, temp.Path() / "moved");
    fs::create_directory_symlink(other, above);

    EXPECT_TRUE(set.RemoveIfEmpty((above / "made").string()));
    EXPECT_FALSE(fs::exists(temp.Path() / "moved" / "made"));
    EXPECT_TRUE(fs::is_directory(other / "made"));
    EXPECT_EQ(Contents(other).size(), 1u);
}

// The output folder a render made goes when it holds nothing, and only that folder: another put
// at its name between the judgement and the removal stays.
TEST(RenderOutputSetTest, RemoveIfEmptyRemovesOnlyTheFolderTaken) {
    static fs::path s_at;
    const auto swap = [](DiskStep step, int) {
        if (step == DiskStep::Remove) {
            std::error_code ignored;
            fs::rename(s_at, s_at.string() + ".moved", ignored);
            fs::create_directory(s_at, ignored);
            Put(s_at.string() + ".other", "");
        }
        return 0;
    };
    TempFolder temp;
    s_at = temp.Path() / "made";
    RenderOutputSet set;
    ASSERT_TRUE(set.TakeFolder(s_at.string(), RenderOutputSet::MissingFolder::Create).made);
    const DiskFault previous = SetDiskFault(swap);
    const bool removed = set.RemoveIfEmpty(s_at.string());
    SetDiskFault(previous);
    EXPECT_TRUE(fs::is_directory(s_at)) << "the folder put at its name stays";
    EXPECT_TRUE(fs::exists(s_at.string() + ".other"));
    std::error_code ignored;
    EXPECT_TRUE(removed && !fs::exists(s_at.string() + ".moved", ignored))
        << "the folder taken went";
    EXPECT_EQ(Contents(temp.Path()).size(), 2u);
}

// A render killed while it removed the output folder it made, the folder renamed aside and a
// file put into it on the way, leaves it aside; the next take of the folder's name puts it back,
// with the file. A folder that holds anything is never moved at all.
TEST(RenderOutputSetTest, AFolderAKilledRemovalLeftAsideIsPutBack) {
    TempFolder temp;
    const fs::path made = temp.Path() / "made";
    {
        RenderOutputSet set;
        ASSERT_TRUE(set.TakeFolder(made.string(), RenderOutputSet::MissingFolder::Create).made);
        Put(made / "keep.txt", "the user's");
        EXPECT_FALSE(set.RemoveIfEmpty(made.string()));
        EXPECT_EQ(Contents(temp.Path()).size(), 2u) << "judged before anything moved";
        fs::remove(made / "keep.txt");
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        RenderOutputSet set;
        if (set.TakeFolder(made.string(), RenderOutputSet::MissingFolder::Fail).result !=
            RenderOutputSet::Taking::Result::Taken) {
            ::_exit(2);
        }
        // Killed right after the rename aside, a file put into the folder there.
        static_cast<void>(SetDiskFault([](DiskStep step, int parent) {
            if (step == DiskStep::Remove) {
                for (const auto& entry : fs::directory_iterator(
                         fs::read_symlink("/proc/self/fd/" + std::to_string(parent)))) {
                    if (entry.path().extension() == ".aside") {
                        Put(entry.path() / "keep.txt", "the user's");
                    }
                }
                ::_exit(0);
            }
            return 0;
        }));
        static_cast<void>(set.RemoveIfEmpty(made.string()));
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(fs::exists(made));
    RenderOutputSet set;
    EXPECT_EQ(set.TakeFolder(made.string()).result, RenderOutputSet::Taking::Result::Taken);
    EXPECT_EQ(Contents(temp.Path()),
              (std::map<std::string, std::string>{{"made", "/"}, {"made/keep.txt", "the user's"}}));
}

} // namespace

// What a render writes into a folder it replaces as a whole is told by its names (numbered
// pictures, the new files of saves, journals) and by being regular files: anything else there is
// a user's, listed through the folder taken.
TEST(RenderOutputSetTest, AUsersEntriesAreFoundAmongTheFrames) {
    struct Case {
        std::string name;
        bool numbered;
    } const names[] = {{"show0010.png", true},   {"show-0003.png", true}, {"0123456.png", true},
                       {"show010.png", false},   {"show0010.PNG", false}, {"keep.txt", false},
                       {"show0010x.png", false}, {".png", false}};
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kFrames.Takes(c.name), c.numbered);
    }
    // A render's own frames are its scene's: the stem, a frame number, the extension.
    const struct {
        const char* name;
        bool own;
    } frameNames[] = {{"show0010.png", true},   {"show-0003.png", true},  {"show12345.png", true},
                      {"IMG_1234.png", false},  {"shows0010.png", false}, {"show010.png", false},
                      {"show0010x.png", false}, {"show0010.PNG", false},  {"show--0001.png", false},
                      {"0010.png", false}};
    const ReplaceSetOwnEntries show{"show", ".png"};
    for (const auto& c : frameNames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show.Takes(c.name), c.own);
    }
    EXPECT_FALSE((ReplaceSetOwnEntries{"show", ""}.Takes("show0010"))) << "no extension: none";
    TempFolder temp;
    const fs::path frames = temp.Path() / "frames";
    Put(frames / "show0000.png", "frame");
    Put(frames / "show0001.png.~vp7FFFFFF0-00000001.tmp", "an ended save's");
    Put(frames / "replace.~vp7FFFFFF0-00000002.moves", "a journal");
    fs::create_symlink(temp.Path() / "elsewhere.png", frames / "show0002.png");
    fs::create_directory(frames / "show0003.png");
    Put(frames / "keep.txt", "the user's");
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(frames.string()).result, RenderOutputSet::Taking::Result::Taken);
    const auto isFrame = [](std::string_view name) { return kFrames.Takes(name); };
    std::vector<std::string> foreign;
    ASSERT_EQ(set.FindForeign(frames.string(), isFrame, foreign, 10), 0);
    std::sort(foreign.begin(), foreign.end());
    EXPECT_EQ(foreign, (std::vector<std::string>{"keep.txt", "show0002.png", "show0003.png"}));
    foreign.clear();
    EXPECT_EQ(set.FindForeign(frames.string(), isFrame, foreign), 0);
    EXPECT_EQ(foreign.size(), 1u) << "the first alone";
    EXPECT_EQ(set.FindForeign((temp.Path() / "other").string(), isFrame, foreign), EINVAL);
}

// A folder of frames with a render's record is judged by it, never by a name's shape: another
// scene's set there ("shot20000.png" of "shot2", which reads as frame 20000 of "shot") is found
// foreign, named with its scene and count of pictures, and a clearing of the folder for "shot"
// leaves it whole; the folder's own scene's pictures, numbered past 9,999 too, are cleared.
TEST(RenderOutputSetTest, AFolderWithARecordIsJudgedByIt) {
    TempFolder temp;
    const fs::path frames = temp.Path() / "frames.partial";
    const std::vector<std::string> names = {"shot20000.png", "shot20001.png"};
    for (const std::string& name : names) {
        Put(frames / name, "shot2's");
    }
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(frames.string()).result, RenderOutputSet::Taking::Result::Taken);
    ASSERT_EQ(set.WriteRecord(frames.string(), {"shot2", ".png"}, names), 0);
    const auto before = Contents(frames);
    const ReplaceSetOwnEntries shot{"shot", ".png"};
    std::vector<std::string> foreign;
    ReplaceSetOwnJudge judge;
    ASSERT_EQ(set.FindForeign(frames.string(), shot, foreign, judge), 0);
    EXPECT_FALSE(foreign.empty());
    EXPECT_EQ(judge.OtherScene(), "shot2");
    EXPECT_EQ(judge.Count(), 2u);
    const std::string words = RenderOutputSet::ForeignWords(
        (temp.Path() / "frames").string(), frames.string(), foreign.front(), shot, judge, false);
    EXPECT_NE(words.find("'" + frames.string() +
                         "' holds the unfinished pictures of the scene 'shot2' (2 pictures)"),
              std::string::npos)
        << words;
    EXPECT_NE(words.find("to render here anyway"), std::string::npos) << words;
    EXPECT_EQ(set.ClearFiles(frames.string(), shot), 0);
    EXPECT_EQ(Contents(frames), before) << "another scene's frames stay";
    // Its own scene's: cleared, past 9,999 too, and a user's file named as a frame stays.
    ASSERT_EQ(set.WriteRecord(frames.string(), {"shot", ".png"}, {"shot9999.png", "shot10000.png"}),
              0);
    Put(frames / "shot9999.png", "shot's");
    Put(frames / "shot10000.png", "shot's");
    foreign.clear();
    ASSERT_EQ(set.FindForeign(frames.string(), shot, foreign, judge), 0);
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_TRUE(foreign[0] == names[0] || foreign[0] == names[1])
        << foreign[0] << ": shot2's frames are not named by shot's record";
    EXPECT_EQ(set.ClearFiles(frames.string(), shot), 0);
    EXPECT_FALSE(fs::exists(frames / "shot9999.png"));
    EXPECT_FALSE(fs::exists(frames / "shot10000.png"));
    EXPECT_TRUE(fs::exists(frames / "shot20000.png"));
}

// A folder that holds another scene's set is moved aside whole by one rename that never
// replaces anything: an empty folder and a user's file at the names it would take stay, and it
// takes the next free name, which FreeNameIn names beforehand. The set holds it there from then
// on, so that its old name is free for the render. A folder that is not the one held, or is not
// held at all, is never moved.
TEST(RenderOutputSetTest, AFolderMovedAsideTakesTheNextFreeName) {
    TempFolder temp;
    const fs::path out = temp.Path() / "DIR";
    Put(out / "frames" / "shot20000.png", "shot2's");
    fs::create_directories(out / "frames.shot2");
    Put(out / "frames.shot2-2", "the user's");
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(out.string()).result, RenderOutputSet::Taking::Result::Taken);
    ASSERT_EQ(set.OpenFolderIn(out.string(), "frames", RenderOutputSet::MissingFolder::Fail), 0);
    ASSERT_EQ(set.WriteRecord((out / "frames").string(), {"shot2", ".png"}, {"shot20000.png"}), 0);
    const auto frames = Contents(out / "frames");
    EXPECT_EQ(set.FreeNameIn(out.string(), "frames.shot2"), "frames.shot2-3");
    EXPECT_EQ(set.FreeNameIn(out.string(), "frames/shot2"), "") << "no plain name";

    std::string moved;
    ASSERT_EQ(set.MoveFolderAside(out.string(), "frames", "frames.shot2", moved), 0);
    EXPECT_EQ(moved, (out / "frames.shot2-3").string());
    EXPECT_EQ(Contents(out / "frames.shot2-3"), frames) << "moved whole";
    EXPECT_TRUE(fs::is_empty(out / "frames.shot2")) << "an empty folder is not replaced";
    EXPECT_EQ(Contents(out)["frames.shot2-2"], "the user's");
    EXPECT_FALSE(fs::exists(out / "frames"));
    EXPECT_FALSE(set.Holds((out / "frames").string()));
    EXPECT_TRUE(set.Holds(moved));
    EXPECT_EQ(set.OpenFolderIn(out.string(), "frames", RenderOutputSet::MissingFolder::Fail),
              ENOENT)
        << "the name is free for the render";

    // A folder put at the name of the one held is not moved; one not held neither.
    Put(out / "partial" / "keep.png", "the user's");
    ASSERT_EQ(set.OpenFolderIn(out.string(), "partial", RenderOutputSet::MissingFolder::Fail), 0);
    fs::rename(out / "partial", out / "partial.moved");
    Put(out / "partial" / "planted.png", "planted");
    const auto before = Contents(out);
    EXPECT_EQ(set.MoveFolderAside(out.string(), "partial", "partial.x", moved), ESTALE);
    EXPECT_EQ(set.MoveFolderAside(out.string(), "frames.shot2", "frames.x", moved), EINVAL);
    EXPECT_EQ(set.MoveFolderAside(out.string(), "frames.shot2-3", "../x", moved), EINVAL);
    EXPECT_EQ(Contents(out), before);
}

// The words of a refusal name a record that is refused, and why, never a picture; another
// scene's name from a record is shown with its control bytes escaped. The names the program
// advises or picks for a folder moved aside are never of the form of its working names, never
// an output of the run, never taken (in the advice too), and hold no separator.
TEST(RenderOutputSetTest, RefusalsAndAsideNamesAreSafeToFollow) {
    TempFolder temp;
    const fs::path out = temp.Path() / "DIR";
    const fs::path frames = out / "frames";
    Put(frames / "s0000.png", "s's");
    Put(frames / "thesis.odt", "the user's");
    Put(frames / kReplaceSetRecordName,
        "vorpane set record 2\nscene\ts\npictures\ts\t.png\t0\npicture\tthesis.odt\nend\n");
    RenderOutputSet set;
    ASSERT_EQ(set.TakeFolder(out.string()).result, RenderOutputSet::Taking::Result::Taken);
    ASSERT_EQ(set.OpenFolderIn(out.string(), "frames", RenderOutputSet::MissingFolder::Fail), 0);
    const ReplaceSetOwnEntries own{"s", ".png"};
    std::vector<std::string> foreign;
    ReplaceSetOwnJudge judge;
    ASSERT_EQ(set.FindForeign(frames.string(), own, foreign, judge), 0);
    ASSERT_FALSE(foreign.empty());
    const std::string words = RenderOutputSet::ForeignWords(frames.string(), frames.string(),
                                                            foreign.front(), own, judge, false);
    EXPECT_EQ(words.find("'" + (frames / kReplaceSetRecordName).string() +
                         "', the record of the pictures in '" + frames.string() +
                         "', is refused: it names 'thesis.odt', which is no picture of the "
                         "scene 's'"),
              0u)
        << words;
    EXPECT_EQ(words.find("is not a picture of this render"), std::string::npos) << words;
    EXPECT_EQ(set.ClearFiles(frames.string(), own), 0);
    EXPECT_EQ(Contents(frames).size(), 3u) << "a record refused takes nothing";

    EXPECT_EQ(RenderOutputSet::ShownScene("s\x1b[2J\a'"), "'s\\x1b[2J\\x07\\x27'");
    const struct {
        const char* scene;
        const char* aside;
    } names[] = {
        {"shot2", "frames.shot2"},
        {"../../x", "frames..._.._x"},
        {"..", "frames.__"},
        {"~vp7FFFFFF0-00000001.tmp", "frames.~vp7FFFFFF0-00000001.tmp-2"},
        {"~vp7FFFFFF0-00000001.kept", "frames.~vp7FFFFFF0-00000001.kept-2"},
        {"partial", "frames.partial-2"},
    };
    for (const auto& [scene, aside] : names) {
        EXPECT_EQ(RenderOutputSet::AsideName("frames", scene), aside) << scene;
    }
    EXPECT_EQ(RenderOutputSet::AsideName("frames", std::string(300, 'x')).size(), 250u);
    // An output of the run is passed over, in the advice and in the move.
    fs::create_directories(out / "frames.shot2-2");
    ASSERT_EQ(set.WriteRecord(frames.string(), {"shot2", ".png"}, {"shot20000.png"}), 0);
    const std::vector<std::string> avoid = {"frames.shot2", "frames.shot2-3"};
    EXPECT_EQ(set.FreeNameIn(out.string(), "frames.shot2", avoid), "frames.shot2-4");
    std::string moved;
    ASSERT_EQ(set.MoveFolderAside(out.string(), "frames", "frames.shot2", moved, avoid), 0);
    EXPECT_EQ(moved, (out / "frames.shot2-4").string());
}
