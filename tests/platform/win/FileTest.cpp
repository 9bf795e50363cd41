/*
 * Checks the Win32 file calls against real files in a temporary folder on a Linux file system:
 * opening, reading, writing, seeking, flushing, replacing and typing handles. The tests compare
 * three things: the call's result, the last error, and what the C++ standard library then finds on
 * disk. The last error is often seeded before a call, so that a stale value cannot pass for a
 * fresh one. Fakes and the write room are set through free functions and outlive a fixture;
 * TearDown resets the fakes, while the test that limits the room lifts the limit itself.
 */
#include "platform/win/File.h"

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class FileTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test builds its paths on an
    // empty folder name.
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
    // Runs after a failed ASSERT as well, so a refusal installed by one test cannot reach the
    // next.
    void TearDown() override { SetFileSystemFakes(FileSystemFakes{}); }
    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    TempFolder m_temp;
    // Initialised from m_temp and must stay declared after it, since members are initialised in
    // declaration order.
    const fs::path& m_folder = m_temp.Path();
};

TEST_F(FileTest, CreationModes) {
    struct Case {
        const char* name;
        DWORD creation;
        bool exists;
        bool opens;
        // Checked on success too: CREATE_ALWAYS and OPEN_ALWAYS succeed with ERROR_ALREADY_EXISTS
        // when the file was there, which is how a caller tells an opened file from a new one.
        DWORD lastError;
        uintmax_t sizeAfter; // of the file, when it exists afterwards
    };
    // An existing file starts as the 3 bytes "abc": a size of 3 afterwards means the content was
    // kept, 0 that it was cut or the file is new. Refused opens must leave the 3 bytes alone.
    const Case cases[] = {
        {"create new, missing", CREATE_NEW, false, true, ERROR_SUCCESS, 0},
        {"create new, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, 3},
        {"create always, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {"create always, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, 0},
        {"open existing, existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, 3},
        {"open always, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {"open always, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 3},
        {"truncate existing, existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
        {"an unknown creation", 9, true, false, ERROR_INVALID_PARAMETER, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("f.bin");
        // Clears what the row before left, or a "missing" row would find a file. Removing an
        // absent file returns false and does not throw, so the first row passes too.
        fs::remove(path);
        if (c.exists) {
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes it before CreateFileA opens the file.
            std::ofstream(path) << "abc";
        }
        // No row expects this value, so the ERROR_SUCCESS rows prove that a successful open resets
        // the last error instead of leaving it.
        SetLastError(12345);
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        c.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        if (fs::exists(path)) {
            EXPECT_EQ(fs::file_size(path), c.sizeAfter);
        }
    }
    SetLastError(0);
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND; a missing file in an existing folder
    // gave ERROR_FILE_NOT_FOUND in the table above.
    EXPECT_EQ(CreateFileA(PathOf("no/f.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CreateFileA(m_folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileTest, ReadWriteAndMoveThePointer) {
    const HANDLE file = CreateFileA(PathOf("f.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "0123456789", 10, &count, nullptr));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    EXPECT_TRUE(FlushFileBuffers(file));

    struct Move {
        LONG distance;
        DWORD method;
        DWORD result;
        DWORD lastError;
    };
    // The rows share one pointer and depend on their order. It stands at 10 after the write; 10 -
    // 4 = 6; then 2 from the start; 10 - 1 = 9 from the end; 9 - 20 = -11 is refused. Method 7 is
    // none of the three known ones.
    const Move moves[] = {
        {0, FILE_CURRENT, 10, 0},
        {-4, FILE_CURRENT, 6, 0},
        {2, FILE_BEGIN, 2, 0},
        {-1, FILE_END, 9, 0},
        {-20, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {5, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
        {100, FILE_END, 110, 0}, // beyond the end is allowed
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.distance);
        // INVALID_SET_FILE_POINTER can also be the low word of a valid position, so the last error
        // has to settle whether a move failed.
        SetLastError(0);
        EXPECT_EQ(SetFilePointer(file, m.distance, nullptr, m.method), m.result);
        EXPECT_EQ(GetLastError(), m.lastError);
    }
    // With the high word the pointer reaches past 4 GiB; the 32-bit form cannot report that.
    LONG high = 1;
    // The position is 1 * 4294967296 + 3 = 4294967299: the low word 3 is returned and the high
    // word 1 is written back.
    EXPECT_EQ(SetFilePointer(file, 3, &high, FILE_BEGIN), 3u);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Back to 3 for the reads below. Seeking past the end has not lengthened the file, so 10 - 3 =
    // 7 bytes remain.
    EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);

    // ReadFile adds no terminator; the zeros after the 7 bytes read end the string for
    // EXPECT_STREQ.
    char buffer[16] = {};
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 7u); // the end of the file is a short read, not a failure
    EXPECT_STREQ(buffer, "3456789");
    // At the end the call still succeeds, so a reading loop has to stop on a count of 0, not on a
    // FALSE result.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);

    EXPECT_TRUE(CloseHandle(file));
    // The variable still holds the old value, which must be recognised as closed and refused.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, CreateDirectory) {
    EXPECT_TRUE(CreateDirectoryA(PathOf("d").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(PathOf("d").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is created; the missing parent "x" is not made along the way.
    EXPECT_FALSE(CreateDirectoryA(PathOf("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, ReplaceFiles) {
    const std::string a = PathOf("a.bin");
    const std::string b = PathOf("b.bin");
    const std::string c2 = PathOf("c.bin");
    std::ofstream(a) << "new";
    std::ofstream(b) << "old content";
    std::ofstream(c2) << "newest";
    fs::create_directory(PathOf("d"));
    struct Case {
        const char* name;
        std::string existing;
        std::string target;
        DWORD flags;
        bool ok;
        DWORD lastError;
    };
    // All rows work on the same three files, so the order counts: the refused rows come first and
    // must leave a.bin in place for "over an existing file". The last row then replaces b.bin a
    // second time, from c.bin.
    const Case cases[] = {
        {"flags other than replace", a, b, 0, false, ERROR_INVALID_PARAMETER},
        {"write-through without replace", a, b, MOVEFILE_WRITE_THROUGH, false,
         ERROR_INVALID_PARAMETER},
        {"a missing source", PathOf("none.bin"), b, MOVEFILE_REPLACE_EXISTING, false,
         ERROR_FILE_NOT_FOUND},
        {"a missing target folder", a, PathOf("x/b.bin"), MOVEFILE_REPLACE_EXISTING, false,
         ERROR_PATH_NOT_FOUND},
        {"a folder as the target", a, PathOf("d"), MOVEFILE_REPLACE_EXISTING, false,
         ERROR_ACCESS_DENIED},
        {"over an existing file", a, b, MOVEFILE_REPLACE_EXISTING, true, 0},
        {"written through", c2, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(MoveFileExA(c.existing.c_str(), c.target.c_str(), c.flags) != FALSE, c.ok);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    // A move takes its source away. The content "newest" in b.bin shows that the last row's move
    // took effect.
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(c2));
    std::ifstream in(b);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "newest");
}

// The test double refuses the moves of a file (as a move across file systems here): both
// renames fail with its error and change nothing; moves of other files go on.
TEST_F(FileTest, FakedMovesAreRefused) {
    const std::string held = PathOf("held.bin");
    const std::string free = PathOf("free.bin");
    const std::string target = PathOf("target.bin");
    std::ofstream(held) << "held";
    std::ofstream(free) << "free";
    std::ofstream(target) << "old";
    FileSystemFakes fakes;
    // Any answer but ERROR_SUCCESS refuses the call and becomes its last error. The path is
    // matched by its end because the temporary folder in front of it varies.
    fakes.refuse = [](FakedCall call, const char* linuxPath) -> DWORD {
        return call == FakedCall::Move && std::string(linuxPath).ends_with("/held.bin")
                   ? ERROR_NOT_SAME_DEVICE
                   : ERROR_SUCCESS;
    };
    SetFileSystemFakes(fakes);
    EXPECT_FALSE(MoveFileExA(held.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    // ReplaceFileA names the file to be replaced first and its replacement second, the reverse of
    // MoveFileExA. The hook is asked about the replacement, so held.bin is refused here too.
    EXPECT_FALSE(ReplaceFileA(target.c_str(), held.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(fs::exists(held));
    std::ifstream old(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_TRUE(ReplaceFileA(target.c_str(), free.c_str(), nullptr, 0, nullptr, nullptr));
    // A new stream is needed: on Linux an open stream stays with the file it opened, even after
    // another file is renamed over the name.
    std::ifstream replaced(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "free");
}

TEST_F(FileTest, FlushFileBuffers) {
    const HANDLE file = CreateFileA(PathOf("f.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "0123", 4, &count, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    // The cast gives both elements of the braced list the same type, which the deduction of the
    // list requires.
    for (const HANDLE bad : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(FlushFileBuffers(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(fs::file_size(PathOf("f.bin")), 4u);
}

// Opening a pipe or a device never waits, and the handle tells what it reads: a pipe nobody
// writes opens for reading at once (and reads its end), a pipe nobody reads is refused for
// writing, /dev/zero is a device; a handle that only asks opens none of them.
TEST_F(FileTest, PipesAndDevicesOpenWithoutWaiting) {
    const std::string pipe = PathOf("pipe");
    // Nothing else opens the other end of this pipe, so its reading rows have no writer and its
    // writing rows no reader.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(PathOf("f.bin")) << "abc";
    struct Row {
        std::string path;
        DWORD access;
        DWORD creation;
        DWORD type; ///< FILE_TYPE_UNKNOWN: the open fails with `lastError`
        DWORD lastError;
    };
    const Row rows[] = {
        {PathOf("f.bin"), GENERIC_READ, OPEN_EXISTING, FILE_TYPE_DISK, ERROR_SUCCESS},
        {pipe, GENERIC_READ, OPEN_EXISTING, FILE_TYPE_PIPE, ERROR_SUCCESS},
        {pipe, 0, OPEN_EXISTING, FILE_TYPE_PIPE, ERROR_SUCCESS},
        {pipe, GENERIC_WRITE, OPEN_EXISTING, FILE_TYPE_UNKNOWN, ERROR_FILE_NOT_FOUND},
        {pipe, GENERIC_WRITE, CREATE_ALWAYS, FILE_TYPE_UNKNOWN, ERROR_FILE_NOT_FOUND},
        {"/dev/zero", GENERIC_READ, OPEN_EXISTING, FILE_TYPE_CHAR, ERROR_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + " " + std::to_string(row.access));
        const HANDLE file =
            CreateFileA(row.path.c_str(), row.access, 0, nullptr, row.creation, 0, nullptr);
        if (row.type == FILE_TYPE_UNKNOWN) {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), row.lastError);
            continue;
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // FILE_TYPE_UNKNOWN alone does not tell a failure from an unknown kind, so GetFileType has
        // to clear the last error on success.
        SetLastError(12345);
        EXPECT_EQ(GetFileType(file), row.type);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        if (row.type == FILE_TYPE_PIPE && row.access == GENERIC_READ) {
            char byte = 0;
            // Starts at 1, so that the 0 expected below shows ReadFile stored the count.
            DWORD count = 1;
            EXPECT_TRUE(ReadFile(file, &byte, 1, &count, nullptr));
            EXPECT_EQ(count, 0u);
        }
        // Needed before the next row: a reading handle left open would be the very reader whose
        // absence the GENERIC_WRITE rows rely on.
        EXPECT_TRUE(CloseHandle(file));
    }
    SetLastError(0);
    EXPECT_EQ(GetFileType(INVALID_HANDLE_VALUE), FILE_TYPE_UNKNOWN);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The test hook stands in for a full disk: writes take the room left, then fail.
TEST_F(FileTest, WritesFailWhenTheRoomIsUsedUp) {
    const HANDLE file = CreateFileA(PathOf("f.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The call returns the room that was left before; a negative value means no limit.
    EXPECT_LT(SetWriteFileRoom(6), 0);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "0123", 4, &count, nullptr));
    EXPECT_EQ(count, 4u);
    // The room goes 6 - 4 = 2, so this write stores "45", reports 2 bytes and still fails. The
    // write of "8" then finds no room and stores nothing.
    EXPECT_FALSE(WriteFile(file, "4567", 4, &count, nullptr));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_FALSE(WriteFile(file, "8", 1, &count, nullptr));
    EXPECT_EQ(count, 0u);
    // Lifts the limit, which TearDown does not do. The final size is 4 + 2 + 0 + 2 = 8.
    EXPECT_EQ(SetWriteFileRoom(-1), 0);
    EXPECT_TRUE(WriteFile(file, "89", 2, &count, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(fs::file_size(PathOf("f.bin")), 8u);
}

} // namespace
