/*
 * Checks LArchiveFile on real files in a temporary folder, and the saving functions that are built
 * on such archives. The first tests open a file in one of the modes, transfer bytes and compare
 * the file, read back through plain streams, with what was expected; WriteFile prepares the
 * starting contents in the same way. Further tests cover sizes, kinds of files and counts that are
 * refused. The last ones run SaveArchiveFile and PrepareArchiveFile with a writer callback and
 * check that a failed or killed save leaves the target as it was.
 */
#include "system/archive/LArchiveFile.h"

#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "system/files/LTmpFile.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder for each test, removed afterwards. The drive letter Q is mapped to it, so
// Windows-style paths ("Q:\x\y.bin") reach it as well.
class LArchiveFileTest : public testing::Test {
protected:
    // An empty folder path means the temporary folder is unusable; the assertion then ends the
    // setup before the drive is mapped, and the test body does not run.
    void SetUp() override {
        ASSERT_FALSE(m_folder.empty());
        setenv("VORPANE_DRIVE_Q", m_folder.c_str(), 1);
    }
    // The environment belongs to the whole process, so the mapping must not outlive the folder it
    // names.
    void TearDown() override { unsetenv("VORPANE_DRIVE_Q"); }

    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file when this returns. An existing file is replaced.
    void WriteFile(const char* name, const std::string& content) const {
        std::ofstream(PathOf(name), std::ios::binary) << content;
    }

    // Gives an empty string for a missing file too, so tests that care about existence ask the
    // file system.
    std::string ReadFile(const char* name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Must stay declared before m_folder, which refers to the path inside it; members are
    // initialised in the order of their declaration.
    TempFolder m_temp;
    const fs::path& m_folder = m_temp.Path();
};

// Byte i is the digit i % 10, so Digits(12) is "012345678901" and a byte at a wrong offset is easy
// to spot.
std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>('0' + i % 10);
    }
    return s;
}

TEST_F(LArchiveFileTest, ModeOneOverwritesWithoutTruncating) {
    WriteFile("f.bin", Digits(100));
    LArchiveFile file(PathOf("f.bin").c_str(), LArchiveFile::kModeOverwrite, true);
    EXPECT_FALSE(file.HasError());
    file.WriteRaw("ABCDEFGHIJ", 10);
    EXPECT_TRUE(file.Close(false));
    // The first 10 bytes are new and the 90 behind them remain.
    EXPECT_EQ(ReadFile("f.bin"), "ABCDEFGHIJ" + Digits(100).substr(10));
}

TEST_F(LArchiveFileTest, ModeTwoTruncates) {
    WriteFile("f.bin", Digits(100));
    LArchiveFile file(PathOf("f.bin").c_str(), LArchiveFile::kModeCreate, true);
    file.WriteU16(0x4142);
    EXPECT_TRUE(file.Close(false));
    // Integers go out high byte first, 0x41 and then 0x42, and nothing of the old 100 bytes is
    // left.
    EXPECT_EQ(ReadFile("f.bin"), "AB");
}

// Sync hands the buffered bytes to the file before the system writes it out; an archive
// without a file records the error.
TEST_F(LArchiveFileTest, SyncWritesWhatIsBuffered) {
    LArchiveFile file(PathOf("f.bin").c_str(), LArchiveFile::kModeCreate, true);
    file.WriteU32(0x41424344);
    // The four bytes are still in the archive's buffer, so another reader of the file sees nothing
    // yet.
    EXPECT_EQ(ReadFile("f.bin"), "");
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(ReadFile("f.bin"), "ABCD");
    EXPECT_TRUE(file.Close(false));

    LArchiveFile closed;
    EXPECT_FALSE(closed.Sync());
    EXPECT_TRUE(closed.HasError());
}

TEST_F(LArchiveFileTest, ModeThreeCreatesTheFolders) {
    // The drive stands for the test folder and the backslashes separate folders, so the file
    // becomes x/y/z.bin below it.
    LArchiveFile file("Q:\\x\\y\\z.bin", LArchiveFile::kModeCreateFolders, true);
    EXPECT_FALSE(file.HasError()) << file.GetErrorText().CStr();
    file.WriteU8('z');
    EXPECT_TRUE(file.Close(false));
    EXPECT_TRUE(fs::is_directory(m_folder / "x" / "y"));
    EXPECT_EQ(ReadFile("x/y/z.bin"), "z");

    // Without mode 3 the missing folder fails the open, said in the C library's words.
    LArchiveFile other("Q:\\a\\b.bin", LArchiveFile::kModeCreate, true);
    EXPECT_STREQ(other.GetErrorText().CStr(), "No such file or directory\r\n");
}

TEST_F(LArchiveFileTest, ModeFourAppends) {
    {
        // Appending to a file that does not exist creates it and starts at 0.
        LArchiveFile missing(PathOf("new.bin").c_str(), LArchiveFile::kModeAppend, true);
        EXPECT_EQ(missing.Tell(), 0);
        missing.WriteU8('n');
        EXPECT_TRUE(missing.Close(false));
        EXPECT_EQ(ReadFile("new.bin"), "n");
    }
    WriteFile("f.bin", Digits(100));
    LArchiveFile file(PathOf("f.bin").c_str(), LArchiveFile::kModeAppend, true);
    // Positions count from the start of the file and not from where the appending began.
    EXPECT_EQ(file.Tell(), 100);
    file.WriteRaw("tail", 4);
    EXPECT_EQ(file.Tell(), 104);
    // Asked before Close: the size includes the four bytes just written.
    EXPECT_EQ(file.GetSize(), 104);
    EXPECT_TRUE(file.Close(false));
    EXPECT_EQ(ReadFile("f.bin"), Digits(100) + "tail");
}

TEST_F(LArchiveFileTest, AnUnknownModeReads) {
    WriteFile("f.bin", "\x01\x02");
    // 7 is none of the named modes and is treated as reading.
    LArchiveFile file(PathOf("f.bin").c_str(), 7, true);
    EXPECT_EQ(file.ReadU16(), 0x0102);
    EXPECT_FALSE(file.HasError());
    EXPECT_TRUE(file.Close(false));

    LArchiveFile missing(PathOf("none.bin").c_str(), 7, true);
    EXPECT_STREQ(missing.GetErrorText().CStr(), "No such file or directory\r\n");
    // An unknown mode must not create the file it failed to find.
    EXPECT_FALSE(fs::exists(m_folder / "none.bin"));
}

TEST_F(LArchiveFileTest, ReadingPastTheEnd) {
    WriteFile("three.bin", "abc");
    LArchiveFile file(PathOf("three.bin").c_str(), LArchiveFile::kModeRead, true);
    // Three bytes cannot fill four, and the result is 0 rather than a number made of the part that
    // was read.
    EXPECT_EQ(file.ReadU32(), 0u);
    EXPECT_STREQ(file.GetErrorText().CStr(), "End of file!");

    // A skip past the end stops there and says so.
    WriteFile("f.bin", Digits(100));
    LArchiveFile skipping(PathOf("f.bin").c_str(), LArchiveFile::kModeRead, true);
    EXPECT_EQ(skipping.SkipRaw(5000, 5000), 100);
    EXPECT_EQ(skipping.Tell(), 100);
    EXPECT_STREQ(skipping.GetErrorText().CStr(), "End of file!");
    // Close returns false because the archive carries the error, even though closing a file opened
    // for reading loses no data.
    EXPECT_FALSE(skipping.Close(false));
}

TEST_F(LArchiveFileTest, LargeTransfersAndSeeks) {
    const std::string data = Digits(3000);
    {
        LArchiveFile out(PathOf("big.bin").c_str(), LArchiveFile::kModeCreate, true);
        // This one byte shifts the rest: data[k] lies at file offset k + 1, which the index
        // arithmetic below relies on.
        out.WriteU8('#');
        out.WriteRaw(data.data(), 3000);
        EXPECT_EQ(out.Tell(), 3001);
        // Writing seeks back and overwrites.
        EXPECT_EQ(out.Seek(1), 1);
        // Offset 1 holds data[0], so only that byte changes and the size stays 3001.
        out.WriteU8('X');
        EXPECT_TRUE(out.Close(false));
    }
    LArchiveFile in(PathOf("big.bin").c_str(), LArchiveFile::kModeRead, true);
    EXPECT_EQ(in.GetSize(), 3001);
    EXPECT_EQ(in.ReadU8(), '#');
    std::string back(3000, '\0');
    EXPECT_EQ(in.ReadRaw(back.data(), 3000, 3000), 3000);
    EXPECT_EQ(back, "X" + data.substr(1));
    EXPECT_EQ(in.Seek(2), 2);
    EXPECT_EQ(in.ReadU8(), data[1]);
    EXPECT_EQ(in.SeekRel(2), 5); // inside the read buffer
    EXPECT_EQ(in.ReadU8(), data[4]);
    EXPECT_EQ(in.Seek(2999), 2999);
    // Offsets 2999 and 3000 hold data[2998] and data[2999], the digits 8 and 9, so the value is
    // 0x3839. The read ends exactly at the end of the file and is no error.
    EXPECT_EQ(in.ReadU16(), (data[2998] << 8) | data[2999]);
    EXPECT_TRUE(in.Close(false));
}

TEST_F(LArchiveFileTest, AHostileCountInAFileAllocatesNothing) {
    // The length of 8 is given because the text is raw bytes. The four bytes after the first are
    // 0x7FFFFFF0, the 2147483632 of the message, and "xyz" is all that follows.
    WriteFile("f.bin", std::string("\xFF\x7F\xFF\xFF\xF0xyz", 8));
    LArchiveFile in(PathOf("f.bin").c_str(), LArchiveFile::kModeRead, true);
    XAString<char> s;
    // The limit is INT32_MAX, which is above the announced count, so it is the comparison with the
    // bytes left that stops the read.
    EXPECT_EQ(in.ReadString(s, INT32_MAX), 0);
    EXPECT_STREQ(in.GetErrorText().CStr(),
                 "LArchiveBase: 2147483632 bytes announced, but only 3 left!");
}

TEST_F(LArchiveFileTest, FilesOfTwoGigabytesAreRefused) {
    const std::string path = PathOf("huge.bin");
    WriteFile("huge.bin", "x");
    // 2147483648 bytes, one more than an int32_t can hold, and sizes and positions here are
    // int32_t. The shift is done in 64 bits because it would overflow an int.
    fs::resize_file(path, uint64_t{1} << 31); // sparse: no blocks are written
    {
        LArchiveFile in(path.c_str(), LArchiveFile::kModeRead, true);
        EXPECT_EQ(in.GetSize(), 0);
        EXPECT_STREQ(in.GetErrorText().CStr(), "File too large!");
        EXPECT_TRUE(in.ReadAllToString().IsEmpty());
    }
    {
        LArchiveFile append(path.c_str(), LArchiveFile::kModeAppend, true);
        EXPECT_STREQ(append.GetErrorText().CStr(), "File too large!");
        // Writing after a refused open must be harmless for the file; its first byte is checked
        // below.
        append.WriteU8('!');
        static_cast<void>(append.Close(false));
    }
    std::ifstream check(path, std::ios::binary);
    EXPECT_EQ(check.get(), 'x');
}

TEST_F(LArchiveFileTest, ReadFileToString) {
    WriteFile("f.bin", std::string("a\0b", 3));
    const XAString<char> text = ReadFileToString(PathOf("f.bin").c_str());
    // The zero in the middle is data, so the comparison goes by length and not by C string.
    EXPECT_EQ(std::string(text.CStr(), static_cast<size_t>(text.GetLength())),
              std::string("a\0b", 3));
    // A missing file and a null path both give an empty text, so a caller cannot tell them from an
    // empty file.
    EXPECT_TRUE(ReadFileToString(PathOf("none.bin").c_str()).IsEmpty());
    EXPECT_TRUE(ReadFileToString(nullptr).IsEmpty());
}

TEST_F(LArchiveFileTest, AFolderCannotBeOpened) {
    LArchiveFile file(m_folder.c_str(), LArchiveFile::kModeRead, true);
    // The Windows wording, unlike the C library's text for a missing file.
    EXPECT_STREQ(file.GetErrorText().CStr(), "Access is denied.\r\n");
    EXPECT_FALSE(file.Close(false));
}

// Reading takes files only: a pipe nobody writes (which would wait for ever) and a device that
// never ends are refused at once with a text naming them; writing to a new file is not asked.
TEST_F(LArchiveFileTest, PipesAndDevicesAreNotRead) {
    const std::string pipe = PathOf("settings.lpp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Row {
        std::string path;
        std::string text;
    };
    // The last row shows that the message names the path after the drive has been mapped, not the
    // one that was passed in.
    const Row rows[] = {
        {pipe, pipe + ": a pipe, not a file!"},
        {"/dev/zero", "/dev/zero: a device, not a file!"},
        {"Q:\\settings.lpp", pipe + ": a pipe, not a file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        LArchiveFile file;
        EXPECT_FALSE(file.Open(row.path.c_str(), LArchiveFile::kModeRead, true));
        EXPECT_EQ(std::string(file.GetErrorText().CStr()), row.text);
        // The refused file is not open, so the read returns 0 at once and does not wait for the
        // pipe or device.
        EXPECT_EQ(file.ReadU8(), 0);
        EXPECT_FALSE(file.Close(false));
    }
    // Reading this to its end would never finish, so the refusal has to reach the helper as well.
    EXPECT_TRUE(ReadFileToString("/dev/zero").IsEmpty());
}

// The names in `folder`, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator has no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LArchiveFileTest, SyncNeedsAnOpenFile) {
    LArchiveFile file(PathOf("f.bin").c_str(), LArchiveFile::kModeCreate, true);
    file.WriteU32(0x01020304);
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(ReadFile("f.bin"), std::string("\x01\x02\x03\x04"));
    EXPECT_TRUE(file.Close(false));
    // Close gives up the file, so a later Sync fails and leaves its own error in the archive.
    EXPECT_FALSE(file.Sync());
    CError invalid;
    // The expected text is taken from the error code, so its wording is not repeated here.
    invalid.SetWin32Error(ERROR_INVALID_HANDLE);
    EXPECT_STREQ(file.GetErrorText().CStr(), invalid.GetErrorText().CStr());
}

// Saves replace the target in one step, or leave it and the folder as they were.
TEST_F(LArchiveFileTest, SaveArchiveFile) {
    // Makes a writer callback for `text`. Only the pointer is captured, which is enough for string
    // literals, as they live as long as the program.
    const auto write = [](const char* text) {
        return [text](LArchiveBase& archive) { archive.WriteCString(text); };
    };
    EXPECT_FALSE(SaveArchiveFile("Q:\\f.bin", LSaveFolder::MustExist, write("first")).IsError());
    // WriteCString puts the count before the text, here 5. The literal is split because the "f"
    // would otherwise be read as another digit of the hex escape.
    EXPECT_EQ(ReadFile("f.bin"), "\x05"
                                 "first");
    EXPECT_FALSE(
        SaveArchiveFile(PathOf("f.bin").c_str(), LSaveFolder::Create, write("second")).IsError());
    EXPECT_EQ(ReadFile("f.bin"), "\x06"
                                 "second");
    // The target is alone in the folder, so no temporary file was left behind.
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"f.bin"});

    // A notice of the writer passes through; its error stops the save.
    CError notice =
        SaveArchiveFile(PathOf("f.bin").c_str(), LSaveFolder::Create, [](LArchiveBase& archive) {
            archive.WriteU8(1);
            CError scaled;
            scaled.SetMessage("Scaled.", 0);
            archive.MergeError(scaled);
        });
    // State 1 is the notice: it comes back to the caller, yet the file has been replaced with the
    // new byte.
    EXPECT_EQ(notice.GetState(), 1);
    EXPECT_EQ(ReadFile("f.bin"), "\x01");
    CError failed =
        SaveArchiveFile(PathOf("f.bin").c_str(), LSaveFolder::Create, [](LArchiveBase& archive) {
            archive.WriteU8(2);
            archive.SetError("Broken!");
        });
    EXPECT_STREQ(failed.GetErrorText().CStr(), "Broken!");
    // The byte 2 had been written before the error, but it never reached the target.
    EXPECT_EQ(ReadFile("f.bin"), "\x01");

    // A full disk, in the writes or in the bytes the sync flushes.
    for (const int64_t room : {0, 3}) {
        SCOPED_TRACE(room);
        // "third" takes 6 bytes with its count, so both 0 and 3 are too few. The limit applies to
        // later writes too, until -1 lifts it.
        static_cast<void>(SetWriteFileRoom(room));
        const CError full =
            SaveArchiveFile(PathOf("f.bin").c_str(), LSaveFolder::Create, write("third"));
        static_cast<void>(SetWriteFileRoom(-1));
        CError diskFull;
        diskFull.SetWin32Error(ERROR_DISK_FULL);
        EXPECT_STREQ(full.GetErrorText().CStr(), diskFull.GetErrorText().CStr());
        EXPECT_EQ(ReadFile("f.bin"), "\x01");
        EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"f.bin"});
    }

    // A missing folder is made, or is the error in the system's words, as is a file in a
    // folder's place; a folder as the target is refused.
    EXPECT_STREQ(SaveArchiveFile(PathOf("a/b/g.bin").c_str(), LSaveFolder::MustExist, write("g"))
                     .GetErrorText()
                     .CStr(),
                 "No such file or directory\r\n");
    // MustExist must not leave even the first of the two missing folders behind.
    EXPECT_FALSE(fs::exists(PathOf("a")));
    // f.bin is a file, so it cannot serve as the folder for g.bin.
    EXPECT_STREQ(SaveArchiveFile(PathOf("f.bin/g.bin").c_str(), LSaveFolder::MustExist, write("g"))
                     .GetErrorText()
                     .CStr(),
                 "Not a directory\r\n");
    EXPECT_FALSE(
        SaveArchiveFile(PathOf("a/b/g.bin").c_str(), LSaveFolder::Create, write("g")).IsError());
    EXPECT_EQ(ReadFile("a/b/g.bin"), "\x01g");
    CError denied;
    denied.SetWin32Error(ERROR_ACCESS_DENIED);
    EXPECT_STREQ(
        SaveArchiveFile(PathOf("a").c_str(), LSaveFolder::Create, write("x")).GetErrorText().CStr(),
        denied.GetErrorText().CStr());
    // The refused save left the folder's content alone and put nothing beside it.
    EXPECT_EQ(NamesIn(PathOf("a")), std::vector<std::string>{"b"});

    // No target at all.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_TRUE(SaveArchiveFile(path, LSaveFolder::Create, write("x")).IsError());
    }
    // The extra parentheses keep the macro from taking the comma between the names for one of its
    // own.
    EXPECT_EQ(NamesIn(m_folder), (std::vector<std::string>{"a", "f.bin"}));
}

// The first half of a save: the new file is written and on the disk beside the target, which
// stays as it was until the file replaces it; a failed write leaves nothing.
TEST_F(LArchiveFileTest, PrepareArchiveFile) {
    WriteFile("f.bin", "old");
    // Holds the new file between the two halves of the save; ReplaceTarget then moves it over the
    // target.
    LTmpFile made;
    const CError written = PrepareArchiveFile(
        PathOf("f.bin").c_str(), LSaveFolder::MustExist,
        [](LArchiveBase& archive) { archive.WriteCString("new"); }, made);
    ASSERT_FALSE(written.IsError());
    EXPECT_EQ(ReadFile("f.bin"), "old");
    // The target and the prepared file beside it.
    EXPECT_EQ(NamesIn(m_folder).size(), 2u);
    ASSERT_TRUE(made.ReplaceTarget());
    EXPECT_EQ(ReadFile("f.bin"), "\x03new");
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"f.bin"});

    // "newer" needs 6 bytes with its count, so room for 1 makes the write fail.
    static_cast<void>(SetWriteFileRoom(1));
    const CError full = PrepareArchiveFile(
        PathOf("f.bin").c_str(), LSaveFolder::MustExist,
        [](LArchiveBase& archive) { archive.WriteCString("newer"); }, made);
    static_cast<void>(SetWriteFileRoom(-1));
    EXPECT_TRUE(full.IsError());
    // The same object is used again, and after the failure it holds no file that could be put over
    // the target.
    EXPECT_TRUE(made.IsEmpty());
    EXPECT_EQ(ReadFile("f.bin"), "\x03new");
    EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"f.bin"});
}

// A save killed at its first write, or at a later one, leaves the target as it was; what it
// left beside it goes with the next save of the target.
TEST_F(LArchiveFileTest, SaveKilledMidwayLosesNothing) {
    WriteFile("f.bin", "old");
    // Three buffers long, so the data cannot go out in a single buffer and there is a later write
    // to be killed at.
    const std::string text(3 * LArchiveFile::kBufferSize, 'x');
    for (const size_t bytes : {size_t{0}, size_t{LArchiveFile::kBufferSize}}) {
        SCOPED_TRACE(bytes);
        const uint32_t writer = RunKilledWriter(bytes, [&] {
            static_cast<void>(SaveArchiveFile(
                PathOf("f.bin").c_str(), LSaveFolder::MustExist,
                [&](LArchiveBase& archive) { archive.WriteRaw(text.data(), text.size()); }));
        });
        EXPECT_EQ(ReadFile("f.bin"), "old");
        const std::vector<std::string> names = NamesIn(m_folder);
        // The target and the remains of the killed save. The list is sorted and the remains come
        // second, which the next check relies on.
        ASSERT_EQ(names.size(), 2u);
        uint32_t process = 0;
        EXPECT_TRUE(ParseSaveFileName(names[1], "f.bin", process)) << names[1];
        // The name carries the number of the process that wrote it, the same one RunKilledWriter
        // returns.
        EXPECT_EQ(process, writer);

        // Writes "old" again, without a count, so the second round starts from the same target.
        EXPECT_FALSE(SaveArchiveFile(PathOf("f.bin").c_str(), LSaveFolder::MustExist,
                                     [](LArchiveBase& archive) { archive.WriteRaw("old", 3); })
                         .IsError());
        EXPECT_EQ(NamesIn(m_folder), std::vector<std::string>{"f.bin"});
    }
}

} // namespace
