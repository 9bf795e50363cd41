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

} // namespace
