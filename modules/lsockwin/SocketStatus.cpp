/*
 * Turns a numeric socket status code into its fixed message by indexing a constant table.
 */
#include "modules/lsockwin/SocketStatus.h"

namespace {

// Indexed by code.
constexpr const char* kTexts[] = {
    "Socket status: no error.",
    "Socket error: Invalid socket!",
    "Socket error: Invalid type!",
    "Socket error: Invalid protocol!",
    "Socket error: Out of memory!",
    "Socket error: Timeout!",
    "Socket error: Invalid!",
    "Socket error: General error!",
    "Socket error: Address in use!",
    "Socket error: Destination unreachable!",
    "Socket error: Operation not supported!",
    "Socket error: Broken pipe!",
    "Socket error: Not connected!",
    "Socket error: Connection reset!",
    "Socket error: Connection refused!",
    "Socket error: Connection aborted!",
    "Socket error: Connection shutdown!",
    "Socket error: Receive timeout!",
    "Socket error: Busy!",
    "Socket error: Unknown!",
    "Socket error: Too many sockets!",
};

// One text is needed for each code from 0 to 20, so raising the last code without adding its text
// stops the build.
static_assert(sizeof kTexts / sizeof kTexts[0] == SocketStatus::kTooManySockets + 1);

} // namespace

const char* GetSocketStatusText(int code) {
    // Guards both ends of the table: -1 and 21 get the fallback text, while 20 still reads the
    // last entry.
    if (code < 0 || code > SocketStatus::kTooManySockets) {
        return "Socket error: <unknown>?!";
    }
    return kTexts[code];
}
