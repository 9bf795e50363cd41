// A network file system's locks for `vorpane`, which the tests run with this module preloaded
// (LD_PRELOAD): flock answers as NetworkFlock.h says, a folder's flock with the errno value
// that VP_TEST_FOLDER_FLOCK_ERROR names (EBADF, ENOLCK or EOPNOTSUPP; any other name, or none,
// leaves every flock to the C library).

#include "tests/platform/win/NetworkFlock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Switched on as the module loads, before the program's first flock.
__attribute__((constructor)) void SwitchOn() {
    const char* name = std::getenv("VP_TEST_FOLDER_FLOCK_ERROR");
    if (name == nullptr) {
        return;
    }
    SetNetworkFlock(std::strcmp(name, "EBADF") == 0        ? EBADF
                    : std::strcmp(name, "ENOLCK") == 0     ? ENOLCK
                    : std::strcmp(name, "EOPNOTSUPP") == 0 ? EOPNOTSUPP
                                                           : 0);
}

} // namespace
