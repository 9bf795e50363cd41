#include "platform/host/HostInternal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host_internal {

bool ReplaceFile(const std::string& path,
                 const std::function<bool(std::FILE*, std::string&)>& write, std::string& error) {
    // The temporary file lies beside the target, so that the rename stays on one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot create a temporary file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file for its owner alone; the result is an ordinary file that others may
    // read.
    static_cast<void>(fchmod(fd, 0644));
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write '" + temporary + "': " + std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = write(file, error);
    if (ok && std::fflush(file) != 0) {
        error = "cannot write '" + temporary + "': " + std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = "cannot write '" + temporary + "': " + std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace '" + path + "': " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace host_internal
