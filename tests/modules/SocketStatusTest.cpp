/*
 * Checks the text that goes with each socket status code, and the status a socket handle reports
 * before it is opened. The table calls GetSocketStatusText directly; the second test reaches the
 * same wording through LSocket.
 */
#include "modules/lsockwin/SocketStatus.h"

#include "modules/lsockwin/LSocket.h"

#include <gtest/gtest.h>

namespace {

TEST(SocketStatusTest, EveryCodeHasItsText) {
    struct Row {
        int code;
        const char* text;
    };
    // Codes 0 to 20 have texts of their own; 21, -1 and 1000 lie outside that range on both sides
    // and must share the fallback text.
    const Row rows[] = {
        {0, "Socket status: no error."},
        {1, "Socket error: Invalid socket!"},
        {2, "Socket error: Invalid type!"},
        {3, "Socket error: Invalid protocol!"},
        {4, "Socket error: Out of memory!"},
        {5, "Socket error: Timeout!"},
        {6, "Socket error: Invalid!"},
        {7, "Socket error: General error!"},
        {8, "Socket error: Address in use!"},
        {9, "Socket error: Destination unreachable!"},
        {10, "Socket error: Operation not supported!"},
        {11, "Socket error: Broken pipe!"},
        {12, "Socket error: Not connected!"},
        {13, "Socket error: Connection reset!"},
        {14, "Socket error: Connection refused!"},
        {15, "Socket error: Connection aborted!"},
        {16, "Socket error: Connection shutdown!"},
        {17, "Socket error: Receive timeout!"},
        {18, "Socket error: Busy!"},
        {19, "Socket error: Unknown!"},
        {20, "Socket error: Too many sockets!"},
        {21, "Socket error: <unknown>?!"},
        {-1, "Socket error: <unknown>?!"},
        {1000, "Socket error: <unknown>?!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(GetSocketStatusText(row.code), row.text);
    }
}

TEST(SocketStatusTest, AHandleWithoutImplementationIsAnInvalidSocket) {
    // Open is not called, so the handle has nothing behind it to ask and must still answer, here
    // with code 1 of the table above.
    LSocket socket;
    EXPECT_EQ(socket.GetStatus(), SocketStatus::kInvalidSocket);
    EXPECT_STREQ(socket.GetStatusText().CStr(), "Socket error: Invalid socket!");
}

} // namespace
