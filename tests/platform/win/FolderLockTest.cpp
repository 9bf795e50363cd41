#include "platform/win/FolderLock.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What TryLock gives in another process for `folder`.
int TryLockInChild(const fs::path& folder) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        FolderLock lock;
        const int error = lock.TryLock(folder.string());
        ::_exit(error == 0 ? 0 : error == EWOULDBLOCK ? 1 : 2);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A folder's lock keeps other processes out until every hold of this process is given up; this
// process may hold it twice (through a link too); a missing folder or a file is no lock.
TEST(FolderLockTest, OneProcessHoldsAFolderAtATime) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directory(out);
    fs::create_directory_symlink(out, folder.Path() / "link");
    FolderLock first;
    ASSERT_EQ(first.TryLock(out.string()), 0);
    EXPECT_TRUE(first.IsLocked());
    EXPECT_EQ(TryLockInChild(out), 1);
    FolderLock second;
    ASSERT_EQ(second.TryLock((folder.Path() / "link").string()), 0);
    first.Unlock();
    EXPECT_EQ(TryLockInChild(out), 1) << "the second hold keeps it";
    FolderLock moved = std::move(second);
    EXPECT_FALSE(second.IsLocked());
    moved.Unlock();
    EXPECT_EQ(TryLockInChild(out), 0);

    FolderLock none;
    EXPECT_EQ(none.TryLock((folder.Path() / "missing").string()), ENOENT);
    std::fclose(std::fopen((folder.Path() / "file").c_str(), "w"));
    EXPECT_EQ(none.TryLock((folder.Path() / "file").string()), ENOTDIR);
    EXPECT_FALSE(none.IsLocked());
}

// A writer is kept out of a folder inside another writer's folder and of a folder around one, at
// any depth (the outer writer's set replaces folders inside its own); folders side by side, or
// both inside a third, are free. The relative paths are under a fresh folder.
TEST(FolderLockTest, AFolderInsideOrAroundAHeldOneIsHeldToo) {
    struct Case {
        const char* held;
        const char* tried;
        int expected; // TryLockInChild: 0 taken, 1 held by this process
    } const cases[] = {
        {"out", "out", 1},
        {"out", "out/frames", 1},
        {"out", "out/frames/deep/er", 1},
        {"out/frames", "out", 1},
        {"out/frames/deep/er", "out", 1},
        {"out/frames", "out/show.CATL", 0},
        {"out", "other", 0},
        {"out/frames", "other/frames", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held, " + c.tried + " tried");
        TempFolder folder;
        for (const char* path : {"out/frames/deep/er", "out/show.CATL", "other/frames"}) {
            fs::create_directories(folder.Path() / path);
        }
        FolderLock lock;
        ASSERT_EQ(lock.TryLock((folder.Path() / c.held).string()), 0);
        EXPECT_EQ(TryLockInChild(folder.Path() / c.tried), c.expected);
        lock.Unlock();
        EXPECT_EQ(TryLockInChild(folder.Path() / c.tried), 0) << "free once given up";
    }
}

// One process may hold a folder and a folder inside it, in either order (a render's frames below
// its movie's folder): the outer one is then exclusive, and stays so until both holds go.
TEST(FolderLockTest, OneProcessHoldsAFolderAndOneInsideIt) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    const fs::path frames = out / "frames";
    fs::create_directories(frames);
    fs::create_directories(out / "other");
    FolderLock inner;
    ASSERT_EQ(inner.TryLock(frames.string()), 0);
    FolderLock outer;
    ASSERT_EQ(outer.TryLock(out.string()), 0) << "held around its own inner folder";
    EXPECT_EQ(TryLockInChild(out / "other"), 1) << "the outer folder is exclusive";
    outer.Unlock();
    EXPECT_EQ(TryLockInChild(out / "other"), 1) << "not weakened while the inner one is held";
    inner.Unlock();
    EXPECT_EQ(TryLockInChild(out / "other"), 0);
    EXPECT_EQ(TryLockInChild(out), 0);
}

} // namespace
