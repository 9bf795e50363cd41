#pragma once

// What the tests of replace sets share: an output folder of an earlier render's set and a new
// one beside it, trees of folders, the record a render leaves, a mount namespace of a test's own
// and a failing disk.

#include "platform/win/ReplaceSet.h"
#include "platform/win/SaveFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace replace_set_tests {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;

// The frames a set's writer makes in the folders it replaces ("f0000.png").
inline const ReplaceSetOwnEntries kFrames{"f", ".png"};

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// Leaves in `folder` the record of the scene `stem` naming `names`, as a render does.
inline void WriteRecordIn(const fs::path& folder, const std::string& stem,
                          const std::vector<std::string>& names) {
    TakenFolder held;
    ASSERT_EQ(held.Open(folder.string()), 0);
    ASSERT_EQ(WriteReplaceSetRecord(held, {stem, ".png"}, names), 0);
}

// Every file below `folder` by its path relative to it, with its text; folders as "<path>/",
// links as "-> <target>".
inline Tree TreeOf(const fs::path& folder) {
    Tree tree;
    std::error_code failure;
    for (auto entry = fs::recursive_directory_iterator(folder, failure);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string relative = fs::relative(entry->path(), folder).string();
        if (entry->is_symlink()) {
            tree[relative] = "-> " + fs::read_symlink(entry->path()).string();
        } else if (entry->is_directory()) {
            tree[relative + "/"] = "";
        } else if (!entry->is_regular_file()) {
            tree[relative] = "(special)";
        } else {
            tree[relative] = ReadText(entry->path());
        }
    }
    return tree;
}

// `tree` without the names writers make on the way (new files and folders, journals).
inline Tree WithoutWritersNames(const Tree& tree) {
    Tree kept;
    for (const auto& [name, text] : tree) {
        if (name.find(".~vp") == std::string::npos) {
            kept[name] = text;
        }
    }
    return kept;
}

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline uint64_t InodeOf(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

// The journals in `folder`.
inline std::vector<fs::path> JournalsIn(const fs::path& folder) {
    std::vector<fs::path> journals;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == kReplaceSetJournalExtension) {
            journals.push_back(entry.path());
        }
    }
    return journals;
}

// An output folder holding an earlier render's set (a movie, a folder of three frames) and a
// new one made beside it (the new movie as a save's new file, a folder of two frames). With
// `movies`, the movie lies in a folder of its own beside the output folder.
struct Outputs {
    explicit Outputs(const fs::path& root, bool movies = false)
        : out(root / "out"), movieFolder(movies ? root / "movies" : out),
          movie((movieFolder / "show.swf").string()), frames((out / "frames").string()),
          newMovie((movieFolder / "show.swf.~vp00000001-00000001.tmp").string()),
          newFrames((out / "frames.partial").string()) {
        WriteText(movie, "old movie");
        for (const char* name : {"f0000.png", "f0001.png", "f0002.png"}) {
            WriteText(fs::path(frames) / name, std::string("old ") + name);
        }
        WriteText(newMovie, "new movie");
        for (const char* name : {"f0000.png", "f0001.png"}) {
            WriteText(fs::path(newFrames) / name, std::string("new ") + name);
        }
    }

    // The set of the new render.
    int Add(ReplaceSet& set) const {
        int error = set.AddFolder(newFrames, frames, kFrames);
        return error != 0 ? error : set.AddFile(newMovie, movie);
    }

    // What the set's targets hold: the earlier render's or the new one's, else a mix.
    std::string Which() const {
        const Tree framesNow = TreeOf(frames);
        const std::string movieNow = ReadText(movie);
        const Tree oldFrames{{"f0000.png", "old f0000.png"},
                             {"f0001.png", "old f0001.png"},
                             {"f0002.png", "old f0002.png"}};
        const Tree newFrames{{"f0000.png", "new f0000.png"}, {"f0001.png", "new f0001.png"}};
        if (framesNow == oldFrames && movieNow == "old movie") {
            return "old";
        }
        if (framesNow == newFrames && movieNow == "new movie") {
            return "new";
        }
        return "mixed";
    }

    static Tree Old() {
        return {{"show.swf", "old movie"},
                {"frames/", ""},
                {"frames/f0000.png", "old f0000.png"},
                {"frames/f0001.png", "old f0001.png"},
                {"frames/f0002.png", "old f0002.png"},
                {"frames.partial/", ""},
                {"frames.partial/f0000.png", "new f0000.png"},
                {"frames.partial/f0001.png", "new f0001.png"},
                {"show.swf.~vp00000001-00000001.tmp", "new movie"}};
    }
    static Tree New() {
        return {{"show.swf", "new movie"},
                {"frames/", ""},
                {"frames/f0000.png", "new f0000.png"},
                {"frames/f0001.png", "new f0001.png"}};
    }

    fs::path out;
    fs::path movieFolder;
    std::string movie;
    std::string frames;
    std::string newMovie;
    std::string newFrames;
};

// The folders kept in `folder` (KeptNameFor's form).
inline std::vector<fs::path> KeptIn(const fs::path& folder) {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == kReplaceSetKeptExtension) {
            kept.push_back(entry.path());
        }
    }
    return kept;
}

// Runs `body` in a child with a mount namespace of its own, where it may mount file systems;
// the child's exit code (0: passed), or -1 when no mount namespace can be made here.
template <class Body>
inline int InMountNamespace(Body body) {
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

// A failing disk: the sync numbered `failSync` (from 1) fails with EIO, and every sync is counted;
// the listing of the folder `failList` (device and inode) fails with EIO. Installed while it
// lives.
struct FailingDisk {
    static inline size_t failSync = 0;
    static inline size_t syncs = 0;
    static inline std::pair<dev_t, ino_t> failList{0, 0};

    explicit FailingDisk(size_t sync, const fs::path& list = fs::path()) {
        failSync = sync;
        syncs = 0;
        struct stat info;
        failList = !list.empty() && ::stat(list.c_str(), &info) == 0
                       ? std::pair{info.st_dev, info.st_ino}
                       : std::pair<dev_t, ino_t>{0, 0};
        previous = SetDiskFault([](DiskStep step, int fd) {
            if (step == DiskStep::Sync) {
                return ++syncs == failSync ? EIO : 0;
            }
            struct stat info;
            return ::fstat(fd, &info) == 0 && std::pair{info.st_dev, info.st_ino} == failList ? EIO
                                                                                              : 0;
        });
    }
    ~FailingDisk() { static_cast<void>(SetDiskFault(previous)); }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    DiskFault previous = nullptr;
};

} // namespace replace_set_tests
