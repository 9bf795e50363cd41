// Shortcut files built byte by byte after the shell-link layout: the target of a good shortcut
// (with and without an ID list, with a path suffix), and every broken or unusable file refused
// with the buffer untouched.

#include "platform/user/ShellLink.h"

#include "platform/win/Find.h"
#include "tests/support/ShellLinkFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace shell_link_fixtures;

TEST(ShellLinkTest, ShortcutsResolveToTheirTargetOrNotAtAll) {
    // The list starts with its own length, low byte first: 6, then six bytes. It takes 8 bytes in
    // all, so in a file that has it the link info starts at 0x4C + 8 = 84.
    const Bytes idList = {6, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // Flag 0x1 announces the ID list and 0x2 the link info, so 0x3 has both and the reader must
    // step over the list to find the path.
    const Bytes good = Join(Join(LinkHeader(0x3), idList), LinkInfo(1, "C:\\shows\\", "a.lpv"));
    // 3 + 252 + 4 = 259 characters, which with the terminator exactly fill a buffer of MAX_PATH.
    // One more character must be refused.
    const std::string long259 = "C:\\" + std::string(252, 'x') + ".lpv";
    ASSERT_EQ(long259.size(), size_t{259});
    struct Row {
        const char* name;
        Bytes bytes;
        const char* target; // null: does not resolve
    };
    // One byte short, so the link info claims to end just past the end of the file.
    Bytes cutInfo = good;
    cutInfo.resize(cutInfo.size() - 1);
    Bytes badClass = good;
    // The class identifier follows the four-byte header size, so index 4 is its first byte.
    badClass[4] ^= 1;
    Bytes badHeader = good;
    badHeader[0] = 0x4D;
    Bytes hugeIdList = good;
    // These two bytes after the header are the list's length, now 0xFFFF = 65535.
    hugeIdList[0x4C] = 0xFF;
    hugeIdList[0x4D] = 0xFF;
    Bytes baseOutside = good;
    baseOutside[0x4C + 8 + 16] = 0xF0; // the base path's offset beyond the link info
    Bytes unterminated = Join(LinkHeader(0x2), LinkInfo(1, "C:\\a.lpv", ""));
    // Both last bytes lose their zero, so a reader that looks for the terminator must stop at the
    // end of the data.
    unterminated.back() = 'x';
    unterminated[unterminated.size() - 2] = 'x';
    const Row rows[] = {
        {"ID list and suffix", good, "C:\\shows\\a.lpv"},
        {"no ID list", Join(LinkHeader(0x2), LinkInfo(1, "C:\\b.lpv", "")), "C:\\b.lpv"},
        {"259 characters", Join(LinkHeader(0x2), LinkInfo(1, long259, "")), long259.c_str()},
        {"260 characters", Join(LinkHeader(0x2), LinkInfo(1, long259 + "x", "")), nullptr},
        {"empty file", Bytes{}, nullptr},
        {"header cut", Bytes(good.begin(), good.begin() + 40), nullptr},
        {"link info cut", cutInfo, nullptr},
        {"another class", badClass, nullptr},
        {"another header size", badHeader, nullptr},
        {"ID list beyond the file", hugeIdList, nullptr},
        {"no link info", Join(LinkHeader(0x1), idList), nullptr},
        {"network path only", Join(LinkHeader(0x2), LinkInfo(2, "C:\\c.lpv", "")), nullptr},
        {"base path outside the link info", baseOutside, nullptr},
        {"unterminated string", unterminated, nullptr},
    };
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.PathOf("test.lnk");
        {
            // The inner block closes the stream, so the bytes are on disk before the shortcut is
            // read. Truncating drops what the row before left.
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(row.bytes.data()),
                       static_cast<std::streamsize>(row.bytes.size()));
        }
        char target[MAX_PATH];
        // The buffer is filled with 259 marks and a terminator, so a refused file that still wrote
        // to it shows up below.
        std::string(MAX_PATH - 1, '#').copy(target, MAX_PATH);
        target[MAX_PATH - 1] = '\0';
        const BOOL resolved = ResolveShortcut(nullptr, path.c_str(), target, MAX_PATH);
        if (row.target != nullptr) {
            EXPECT_TRUE(resolved);
            EXPECT_EQ(std::string(target), row.target);
        } else {
            EXPECT_FALSE(resolved);
            EXPECT_EQ(std::string(target), std::string(MAX_PATH - 1, '#'));
        }
    }
    char target[MAX_PATH] = {};
    // Paths that are no readable file fail too: first a missing one, then the folder itself.
    EXPECT_FALSE(ResolveShortcut(nullptr, folder.PathOf("missing.lnk").c_str(), target, MAX_PATH));
    EXPECT_FALSE(ResolveShortcut(nullptr, folder.Path().string().c_str(), target, MAX_PATH));
}

} // namespace
