#include "platform/host/HostInternal.h"
#include "platform/win/SaveFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace host_internal {

namespace {

// A save begun in `save` (for the file shown as `path`), filled by `write` and put in place.
bool FillAndCommit(SaveFile& save, const std::string& path,
                   const std::function<bool(std::FILE*, std::string&)>& write, std::string& error) {
    // The stream writes on a descriptor of its own, so that closing it leaves the save's
    // descriptor to Commit, which takes the file to the disk.
    const int fd = dup(save.Descriptor());
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    bool ok = write(file, error);
    if (ok && std::fflush(file) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        return false;
    }
    if (const int failure = save.Commit(); failure != 0) {
        error = save.InPlace()
                    ? "'" + path +
                          "' is written but not known to be on the disk: " + std::strerror(failure)
                    : "cannot replace '" + path + "': " + std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace

bool ReplaceFile(const std::string& path,
                 const std::function<bool(std::FILE*, std::string&)>& write, std::string& error) {
    SaveFile save;
    if (const int failure = save.Create(path); failure != 0) {
        error = "cannot create a new file beside '" + path + "': " + std::strerror(failure);
        return false;
    }
    return FillAndCommit(save, path, write, error);
}

bool ReplaceFileIn(const TakenFolder& folder, const std::string& name, const std::string& path,
                   const std::function<bool(std::FILE*, std::string&)>& write, std::string& error) {
    SaveFile save;
    if (const int failure = save.Create(folder, name); failure != 0) {
        error = "cannot create a new file beside '" + path + "': " + std::strerror(failure);
        return false;
    }
    return FillAndCommit(save, path, write, error);
}

} // namespace host_internal
