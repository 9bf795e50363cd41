#include "platform/win/FolderLock.h"

#include "tests/platform/win/NetworkFlock.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What TryLock (or TryLockAroundAt, `around`) gives in another process for `folder`: its result
// (0 taken, 1 held by another, 2 failed, -1 the child failed) and, when held, what held it.
struct ChildTry {
    int result = -1;
    FolderLockConflict::Kind kind = FolderLockConflict::Kind::Folder;
    bool holdsFolder = true;
    std::string folder;
};
ChildTry TryInChild(const fs::path& folder, bool around = false) {
    int report[2];
    if (::pipe(report) != 0) {
        return {};
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        FolderLock lock;
        int error = 0;
        if (around) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            error = fd < 0 ? errno : lock.TryLockAroundAt(fd);
        } else {
            error = lock.TryLock(folder.string());
        }
        const std::string said = std::to_string(static_cast<int>(lock.Conflict().kind)) +
                                 (lock.Conflict().holdsFolder ? "1" : "0") + " " +
                                 lock.Conflict().folder;
        static_cast<void>(::write(report[1], said.data(), said.size()));
        ::_exit(error == 0 ? 0 : error == EWOULDBLOCK ? 1 : 2);
    }
    ::close(report[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ChildTry tried;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || said.size() < 3) {
        return tried;
    }
    tried.result = WEXITSTATUS(status);
    tried.kind = static_cast<FolderLockConflict::Kind>(said[0] - '0');
    tried.holdsFolder = said[1] == '1';
    tried.folder = said.substr(3);
    return tried;
}

int TryLockInChild(const fs::path& folder) {
    return TryInChild(folder).result;
}

// A child process that runs `start`, tells whether that did what it should, then runs `meanwhile`
// (when given) over and over until the test lets it go (LetGo, or the end of this object).
class ChildProcess {
public:
    explicit ChildProcess(const std::function<bool()>& start,
                          const std::function<void()>& meanwhile = {}) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_stay) != 0) {
            return;
        }
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(m_stay[1]);
            char done = start() ? 1 : 0;
            static_cast<void>(::write(ready[1], &done, 1));
            if (meanwhile) {
                ::fcntl(m_stay[0], F_SETFL, O_NONBLOCK);
                while (::read(m_stay[0], &done, 1) < 0 && errno == EAGAIN) {
                    meanwhile();
                }
            } else {
                static_cast<void>(::read(m_stay[0], &done, 1));
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_stay[0]);
        char done = 0;
        m_made = m_child > 0 && ::read(ready[0], &done, 1) == 1 && done == 1;
        ::close(ready[0]);
    }
    ~ChildProcess() { LetGo(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool Made() const { return m_made; }
    [[nodiscard]] pid_t Process() const { return m_child; }

    // The process ends, and its locks with it.
    void LetGo() {
        if (m_child > 0) {
            ::close(m_stay[1]);
            ::waitpid(m_child, nullptr, 0);
            m_child = 0;
        }
    }

private:
    int m_stay[2] = {-1, -1};
    pid_t m_child = 0;
    bool m_made = false;
};

// A process of another user (uid and gid 65534) that holds the flock `operation` on `folder`
// from its start to its end. Only a process that runs as root can make one (Made).
ChildProcess OtherUsersLock(const fs::path& folder, int operation) {
    return ChildProcess([&folder, operation] {
        // Opened as root, held as the other user: the kernel names the holder by the process,
        // which then runs as that user.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        return ::geteuid() == 0 && fd >= 0 && ::setgroups(0, nullptr) == 0 &&
               ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
               ::flock(fd, operation | LOCK_NB) == 0;
    });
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
// any depth (the outer writer's set replaces folders inside its own), and told which; folders side
// by side, or both inside a third, are free. A writer about to make a folder inside one (the
// holds around it alone) is kept out only where a writer holds that folder or one around it. The
// relative paths are under a fresh folder.
TEST(FolderLockTest, AFolderInsideOrAroundAHeldOneIsHeldToo) {
    using Kind = FolderLockConflict::Kind;
    struct Case {
        const char* held;
        const char* tried;
        bool around;  // tried with TryLockAroundAt
        int expected; // 0 taken, 1 held
        Kind kind;
        const char* met; // Around: the folder named, relative
        // The holder holds only the folders around a file it writes in `held` (a screenshot's
        // TryLockAroundAt), no folder of its own.
        bool fileOnly = false;
    } const cases[] = {
        {"out", "out", false, 1, Kind::Folder, ""},
        {"out", "out/frames", false, 1, Kind::Around, "out"},
        {"out", "out/frames/deep/er", false, 1, Kind::Around, "out"},
        {"out/frames", "out", false, 1, Kind::Inside, ""},
        {"out/frames/deep/er", "out", false, 1, Kind::Inside, ""},
        {"out/frames", "out/show.CATL", false, 0, Kind::Folder, ""},
        {"out", "other", false, 0, Kind::Folder, ""},
        {"out/frames", "other/frames", false, 0, Kind::Folder, ""},
        // Making a folder inside another.
        {"out", "out", true, 1, Kind::Around, "out"},
        {"out", "out/frames/deep", true, 1, Kind::Around, "out"},
        {"out/frames", "out", true, 0, Kind::Folder, ""},
        {"out/frames", "other", true, 0, Kind::Folder, ""},
        // A screenshot being written into out/frames: a render around it is told so.
        {"out/frames", "out", false, 1, Kind::Inside, "", true},
        {"out/frames", "out/frames", false, 1, Kind::Inside, "", true},
        {"out/frames", "other", false, 0, Kind::Folder, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held, " + c.tried + (c.around ? " around" : "") +
                     " tried");
        TempFolder folder;
        for (const char* path : {"out/frames/deep/er", "out/show.CATL", "other/frames"}) {
            fs::create_directories(folder.Path() / path);
        }
        FolderLock lock;
        if (c.fileOnly) {
            const int held =
                ::open((folder.Path() / c.held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(lock.TryLockAroundAt(held), 0);
            ::close(held);
        } else {
            ASSERT_EQ(lock.TryLock((folder.Path() / c.held).string()), 0);
        }
        const ChildTry tried = TryInChild(folder.Path() / c.tried, c.around);
        EXPECT_EQ(tried.result, c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(tried.kind, c.kind);
            EXPECT_EQ(tried.holdsFolder, !c.fileOnly);
            EXPECT_EQ(tried.folder,
                      c.met[0] == '\0' ? std::string() : (folder.Path() / c.met).string());
        }
        lock.Unlock();
        EXPECT_EQ(TryInChild(folder.Path() / c.tried, c.around).result, 0) << "free once given up";
    }
}

// While other processes take and give up many locks, the kernel's list may not show the writer
// that holds a folder at one reading: a writer into a folder inside it is kept out even so, and
// one into the folder itself is told that a writer holds it.
TEST(FolderLockTest, AHeldFolderIsHeldWhileOtherLocksComeAndGo) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out / "frames");
    fs::create_directories(folder.Path() / "locks");
    FolderLock lock;
    ASSERT_EQ(lock.TryLock(out.string()), 0);
    // 150 flocks held, 100 taken and given up over and over.
    std::vector<int> files;
    const ChildProcess changing(
        [&folder, &files] {
            for (int i = 0; i < 250; ++i) {
                const fs::path name = folder.Path() / "locks" / std::to_string(i);
                files.push_back(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
                if (i < 150 && ::flock(files.back(), LOCK_SH) != 0) {
                    return false;
                }
            }
            return true;
        },
        [&files] {
            for (const int operation : {LOCK_EX, LOCK_UN}) {
                for (size_t i = 150; i < files.size(); ++i) {
                    ::flock(files[i], operation);
                }
            }
        });
    ASSERT_TRUE(changing.Made());
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const ChildTry inside = TryInChild(out / "frames");
        EXPECT_EQ(inside.result, 1);
        EXPECT_EQ(inside.kind, FolderLockConflict::Kind::Around);
        const ChildTry same = TryInChild(out);
        EXPECT_EQ(same.result, 1);
        EXPECT_EQ(same.kind, FolderLockConflict::Kind::Folder);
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

// A lock of another user's process on a folder around the writer's decides nothing (any user
// who may read a folder can flock it): the writer takes its folder and the rest of its holds, and
// a writer of this user that takes the folder around later is kept out even so (by the holds'
// read locks, which nobody can refuse). Another user's lock on the writer's own folder keeps it
// out, naming that user and the process.
TEST(FolderLockTest, AnotherUsersLockAroundAFolderDecidesNothing) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out / "frames");
    for (const int operation : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(operation == LOCK_EX ? "exclusive" : "shared");
        ChildProcess other = OtherUsersLock(folder.Path(), operation);
        if (!other.Made()) {
            GTEST_SKIP() << "only root makes a process of another user";
        }
        FolderLock lock;
        ASSERT_EQ(lock.TryLock(out.string()), 0) << "the other user's lock above decides nothing";
        FolderLock inside;
        ASSERT_EQ(inside.TryLock((out / "frames").string()), 0) << "nor for a second hold";
        EXPECT_EQ(TryLockInChild(out), 1);
        EXPECT_EQ(TryLockInChild(out / "frames"), 1);
        if (operation == LOCK_EX) {
            // Around the writer's folder, the folder is this process's by its read lock alone:
            // a writer into it is kept out by the other user's flock, then by that read lock.
            FolderLock around;
            EXPECT_EQ(around.TryLock(folder.Path().string()), EWOULDBLOCK);
            EXPECT_EQ(around.Conflict().kind, FolderLockConflict::Kind::OtherUser);
            EXPECT_EQ(around.Conflict().user, 65534u);
            EXPECT_EQ(around.Conflict().process, static_cast<long>(other.Process()));
        }
        other.LetGo();
        const ChildTry later = TryInChild(folder.Path());
        EXPECT_EQ(later.result, 1) << "a writer around it is kept out once the other user went";
        EXPECT_EQ(later.kind, FolderLockConflict::Kind::Inside);
        inside.Unlock();
        lock.Unlock();
        EXPECT_EQ(TryLockInChild(folder.Path()), 0);
    }

    // Another user's lock on the folder a writer writes into keeps the writer out.
    ChildProcess other = OtherUsersLock(out, LOCK_SH);
    ASSERT_TRUE(other.Made());
    FolderLock lock;
    EXPECT_EQ(lock.TryLock(out.string()), EWOULDBLOCK);
    EXPECT_EQ(lock.Conflict().kind, FolderLockConflict::Kind::OtherUser);
    EXPECT_EQ(lock.Conflict().user, 65534u);
    EXPECT_FALSE(lock.IsLocked());
    other.LetGo();
    EXPECT_EQ(lock.TryLock(out.string()), 0);
}

// This user's stand-ins' folder (FolderLock.h), wherever the environment points.
fs::path StandInsPlace() {
    return "/tmp/vorpane-folder-locks-" + std::to_string(::geteuid());
}

// Puts the folder `folder` at the stand-ins' place for this thread (and the processes it forks)
// while it lives, through a bind mount in a mount namespace of the thread's own; Made is false
// where none can be made (not root).
class StandInsAt {
public:
    explicit StandInsAt(const fs::path& folder) {
        m_was = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        std::error_code ignored;
        fs::create_directory(StandInsPlace(), ignored);
        m_made = m_was >= 0 && ::unshare(CLONE_NEWNS) == 0 &&
                 ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 ::mount(folder.c_str(), StandInsPlace().c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~StandInsAt() {
        if (m_was >= 0) {
            static_cast<void>(::setns(m_was, CLONE_NEWNS));
            ::close(m_was);
        }
    }
    StandInsAt(const StandInsAt&) = delete;
    StandInsAt& operator=(const StandInsAt&) = delete;

    [[nodiscard]] bool Made() const noexcept { return m_made; }

private:
    int m_was = -1;
    bool m_made = false;
};

// A folder whose file system refuses its flock for a reason other than another's lock is held by
// its stand-in in this user's own folder for them, one place whatever the environment says: two
// writers, one run with XDG_RUNTIME_DIR and one without (cron, ssh, sudo), still keep each other
// out of a folder and of one inside it, a killed holder's lock goes with it, and a stand-ins'
// folder that is not this user's alone (put there in a mount namespace of the test's own, as
// root) is refused, the message naming the file system's reason and that one.
TEST(FolderLockTest, AFolderWhoseFileSystemKeepsNoFlockIsHeldByItsStandIn) {
    TempFolder folder;
    const fs::path out = folder.Path() / "out";
    fs::create_directories(out / "frames");
    fs::create_directories(folder.Path() / "run");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtimeWas = runtime != nullptr ? runtime : "";
    for (const int error : {EBADF, ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(error));
        SetNetworkFlock(error);
        // This writer with a runtime folder of its own; the others, forked, without one.
        ::setenv("XDG_RUNTIME_DIR", (folder.Path() / "run").c_str(), 1);
        FolderLock lock;
        ASSERT_EQ(lock.TryLock(out.string()), 0);
        ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_TRUE(fs::is_empty(folder.Path() / "run")) << "nothing in the runtime folder";
        EXPECT_EQ(TryInChild(out).result, 1) << "held, whatever the environment";
        EXPECT_EQ(TryInChild(out).kind, FolderLockConflict::Kind::Folder);
        const ChildTry inside = TryInChild(out / "frames");
        EXPECT_EQ(inside.result, 1);
        EXPECT_EQ(inside.kind, FolderLockConflict::Kind::Around);
        EXPECT_EQ(inside.folder, out.string());
        EXPECT_EQ(TryLockInChild(folder.Path()), 1) << "a folder around a held one";
        lock.Unlock();
        EXPECT_EQ(TryLockInChild(out / "frames"), 0);

        // A holder killed while it holds the folder lets it go.
        ChildProcess killed([&out] {
            static FolderLock held;
            return held.TryLock(out.string()) == 0;
        });
        ASSERT_TRUE(killed.Made());
        EXPECT_EQ(lock.TryLock(out.string()), EWOULDBLOCK);
        ::kill(killed.Process(), SIGKILL);
        killed.LetGo();
        EXPECT_EQ(lock.TryLock(out.string()), 0);
    }
    if (runtime != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", runtimeWas.c_str(), 1);
    }
    EXPECT_EQ(FolderLockFailure(out.string(), ENOENT), std::strerror(ENOENT));

    // Stand-ins others may replace hold nothing.
    const fs::path shared = folder.Path() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    {
        const StandInsAt place(shared);
        if (place.Made()) {
            FolderLock lock;
            EXPECT_EQ(lock.TryLock(out.string()), EOPNOTSUPP);
            EXPECT_FALSE(lock.IsLocked());
            const std::string said = FolderLockFailure(out.string(), EOPNOTSUPP);
            EXPECT_NE(said.find("keeps no locks on folders (" +
                                std::string(std::strerror(EOPNOTSUPP)) +
                                "), and their stand-ins in '" + StandInsPlace().string() +
                                "' cannot be had: Permission denied"),
                      std::string::npos)
                << said;
        }
    }
    SetNetworkFlock(0);
}

} // namespace
