// Picture files: their bytes, their safe writing, the export of a picture and the file names.

#include "conversion/picture/PicFile.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/PicRecord.h"
#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "system/archive/CError.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each record is status, x, y and z in 16 bits. The extremes and the negative values show the
// two's complement bytes: -2 becomes FF FE and -32768 becomes 80 00.
const PicRecord kRecords[] = {
    {0x64C8, 16383, -2, 32767},
    {0x00C0, -32768, 0, 1},
    {0x0003, 1, 2, 3},
};
// A zero byte, then hue, saturation and value, written to the file in this order.
const PicColorValue kColors[] = {{0, 80, 255, 254}, {0, 1, 2, 3}, {0, 160, 10, 20}};

// The 24 record bytes of kRecords, big-endian.
const Bytes kRecordBytes = {
    0x64, 0xC8, 0x3F, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0x00, 0xC0, 0x80, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Picture files in a fresh folder, reached through the drive letter Q as well.
class PicFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        // Drive Q is mapped to the temporary folder, so the same file can be written as Q:\f.PIC
        // and read back through its host path.
        setenv("VORPANE_DRIVE_Q", m_temp.Path().c_str(), 1);
    }
    void TearDown() override {
        // Lifts a write limit that a failed assertion may have left in force, which would
        // otherwise reach into the next test.
        static_cast<void>(SetWriteFileRoom(-1));
        unsetenv("VORPANE_DRIVE_Q");
    }

    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    Bytes FileBytes(const char* name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        // A file that cannot be opened yields no bytes, so a missing file shows up as a failed
        // comparison.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_temp.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // The directory iterator promises no order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_temp;
};

TEST_F(PicFileTest, GoldenBytes) {
    struct Case {
        const char* name;
        const PicColorValue* colors;
        int32_t n;
        int32_t estimate;
        Bytes bytes;
    };
    // The 14 header bytes are the 16-bit values 20, 0, 0, the record count and 1, then a 32-bit
    // size of the optional blocks. Each block has a 32-bit type and length before its data: type 2
    // for colours, type 3 for the estimate. An estimate of 0 writes no block, while -2 is stored
    // as FF FF FF FE.
    const Case cases[] = {
        // 10 + 4 + 24 = 38 bytes, size field 0.
        {"three records", nullptr, 3, 0,
         Join({{0, 20, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0}, kRecordBytes})},
        // Size field 12 + 8 + 6 + 8 = 34; colour block of length 12; tagged bytes 01 00 00 01 F4
        // 00.
        {"colours and estimate 500", kColors, 3, 500,
         Join({{0, 20, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 34},
               {0, 0, 0, 2, 0, 0, 0, 12, 0, 80, 255, 254, 0, 1, 2, 3, 0, 160, 10, 20},
               {0, 0, 0, 3, 0, 0, 0, 6, 0x01, 0x00, 0x00, 0x01, 0xF4, 0x00},
               kRecordBytes})},
        {"a negative estimate", nullptr, 1, -2,
         Join({{0, 20, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 14},
               {0, 0, 0, 3, 0, 0, 0, 6, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0x00},
               Bytes(kRecordBytes.begin(), kRecordBytes.begin() + 8)})},
        // No records: no colour block either.
        {"no records", kColors, 0, 0, {0, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"a negative count", kColors, -5, 0, {0, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CError result = WritePicFile(kRecords, c.colors, c.n, c.estimate, "Q:\\f.PIC");
        EXPECT_EQ(result.GetState(), 0) << result.GetErrorText().CStr();
        EXPECT_EQ(FileBytes("f.PIC"), c.bytes);
    }
    // The target is the same in each round, so the final 14 bytes also show that a longer earlier
    // file leaves no tail behind.
    EXPECT_EQ(FileBytes("f.PIC").size(), 14u);
    EXPECT_EQ(Names(), std::vector<std::string>{"f.PIC"});
}

// The file reads back as the records, colour values and estimate it was written from.
TEST_F(PicFileTest, RoundTrip) {
    // Three records more than a file may hold; the count read back below must be cut to
    // kMaxPicRecords.
    std::vector<PicRecord> records(kMaxPicRecords + 3);
    std::vector<PicColorValue> colors(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i] = {static_cast<uint16_t>(i * 7), static_cast<int16_t>(i),
                      static_cast<int16_t>(-static_cast<int32_t>(i)), static_cast<int16_t>(i * 3)};
        colors[i] = {0, static_cast<uint8_t>(i % 240), static_cast<uint8_t>(i), 9};
    }
    ASSERT_FALSE(WritePicFile(records.data(), colors.data(), static_cast<int32_t>(records.size()),
                              123456, PathOf("big.pic").c_str())
                     .IsError());
    const Bytes bytes = FileBytes("big.pic");
    std::size_t at = 0;
    // Reads two bytes, high byte first, and moves on. The checked access throws if the file is
    // shorter than its own counts claim.
    const auto u16 = [&] {
        const uint32_t v = (bytes.at(at) << 8) | bytes.at(at + 1);
        at += 2;
        return v;
    };
    const auto u32 = [&] { return (u16() << 16) | u16(); };
    EXPECT_EQ(u16(), 20u);
    EXPECT_EQ(u16(), 0u);
    EXPECT_EQ(u16(), 0u);
    const uint32_t n = u16();
    EXPECT_EQ(n, static_cast<uint32_t>(kMaxPicRecords));
    EXPECT_EQ(u16(), 1u);
    const uint32_t optional = u32();
    // The size field counts from the byte after itself, so the records begin here.
    const std::size_t blocksEnd = at + optional;
    int32_t estimate = 0;
    while (at < blocksEnd) {
        const uint32_t type = u32();
        const uint32_t length = u32();
        if (type == 2) {
            // The colour block is cut to the same count as the records, at 4 bytes each.
            ASSERT_EQ(length, 4 * n);
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_EQ(bytes.at(at), 0);
                ASSERT_EQ(bytes.at(at + 1), colors[i].hue) << i;
                ASSERT_EQ(bytes.at(at + 2), colors[i].saturation) << i;
                ASSERT_EQ(bytes.at(at + 3), colors[i].value) << i;
                at += 4;
            }
        } else {
            ASSERT_EQ(type, 3u);
            ASSERT_EQ(length, 6u);
            // The estimate sits between a leading 1 and a closing 0, which makes the length 1 + 4
            // + 1 = 6.
            EXPECT_EQ(bytes.at(at++), 1);
            estimate = static_cast<int32_t>(u32());
            EXPECT_EQ(bytes.at(at++), 0);
        }
    }
    EXPECT_EQ(at, blocksEnd);
    EXPECT_EQ(estimate, 123456);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(u16(), records[i].status) << i;
        ASSERT_EQ(static_cast<int16_t>(u16()), records[i].x) << i;
        ASSERT_EQ(static_cast<int16_t>(u16()), records[i].y) << i;
        ASSERT_EQ(static_cast<int16_t>(u16()), records[i].z) << i;
    }
    // Nothing may follow the last record.
    EXPECT_EQ(at, bytes.size());
}

// A write that fails anywhere reports the error, leaves the earlier file as it was and leaves
// nothing else behind.
TEST_F(PicFileTest, FailedWritesKeepTheEarlierFile) {
    CError diskFull;
    diskFull.SetWin32Error(ERROR_DISK_FULL);
    CError accessDenied;
    accessDenied.SetWin32Error(ERROR_ACCESS_DENIED);
    // A missing folder, in the C library's words.
    const CError noSuchFile("No such file or directory\r\n", 0);
    // One record without optional blocks, 22 bytes, so it cannot be mistaken for the 72-byte file
    // that the failing writes attempt.
    ASSERT_FALSE(WritePicFile(kRecords, nullptr, 1, 0, PathOf("f.PIC").c_str()).IsError());
    const Bytes earlier = FileBytes("f.PIC");
    fs::create_directory(PathOf("folder.PIC"));
    struct Case {
        const char* name;
        int64_t room; // bytes the disk still takes; negative for no limit
        const char* target;
        const CError& error;
    };
    // The attempted file has 14 header bytes, 34 of optional blocks and 24 of records, 72 in
    // total. Room for 13 therefore ends inside the header, 50 inside the first record, which
    // starts at byte 48, and 71 just before the last byte.
    const Case cases[] = {
        {"a full disk", 0, "f.PIC", diskFull},
        {"a disk full in the header", 13, "f.PIC", diskFull},
        {"a disk full in the records", 50, "f.PIC", diskFull},
        {"a disk full one byte short", 71, "f.PIC", diskFull},
        {"a folder as the target", -1, "folder.PIC", accessDenied},
        {"a missing folder", -1, "none/f.PIC", noSuchFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<void>(SetWriteFileRoom(c.room));
        const CError result = WritePicFile(kRecords, kColors, 3, 500, PathOf(c.target).c_str());
        static_cast<void>(SetWriteFileRoom(-1));
        EXPECT_STREQ(result.GetErrorText().CStr(), c.error.GetErrorText().CStr());
        EXPECT_EQ(FileBytes("f.PIC"), earlier);
        // The exact list also proves that no partly written file stays in the folder.
        EXPECT_EQ(Names(), (std::vector<std::string>{"f.PIC", "folder.PIC"}));
    }
    // With room for every byte (72) the same write succeeds.
    static_cast<void>(SetWriteFileRoom(72));
    EXPECT_FALSE(WritePicFile(kRecords, kColors, 3, 500, PathOf("f.PIC").c_str()).IsError());
    EXPECT_EQ(FileBytes("f.PIC").size(), 72u);
}

TEST_F(PicFileTest, ExportToFile) {
    LPicPoint a = Pt(0.5, 0, -1, Rgb(0, 255, 0, 200), true);
    a.repeat = 18;
    LPic pic = MakePicture({a, Pt(-1, 0.25, 0, Rgb(0, 0, 255, 3))});
    pic.SetPointEstimate(500);
    const Bytes header = {0, 20, 0, 0, 0, 0, 0, 2, 0, 1};
    // Coordinates are multiplied by 32767 and cut towards zero: 0.5 gives 16383 (3F FF), 0.25
    // gives 8191 (1F FF) and -1 gives -32767 (80 01). The low status byte of the first record is
    // its palette index 200, C8.
    const Bytes records = {0x64, 0xC8, 0x3F, 0xFF, 0x00, 0x00, 0x80, 0x01,
                           0x00, 0x83, 0x80, 0x01, 0x1F, 0xFF, 0x00, 0x00};
    const Bytes tagged = {0, 0, 0, 3, 0, 0, 0, 6, 0x01, 0x00, 0x00, 0x01, 0xF4, 0x00};

    EXPECT_EQ(pic.ExportToFile("Q:\\plain.PIC", false).GetState(), 0);
    EXPECT_EQ(FileBytes("plain.PIC"), Join({header, {0, 0, 0, 14}, tagged, records}));

    EXPECT_EQ(pic.ExportToFile("Q:\\colours.PIC", true).GetState(), 0);
    // The size 30 is 8 + 8 for two colours plus 14 for the estimate. Hue runs over 240 steps, so
    // green at 120 degrees is 80 and blue at 240 degrees is 160.
    EXPECT_EQ(FileBytes("colours.PIC"),
              Join({header,
                    {0, 0, 0, 30},
                    {0, 0, 0, 2, 0, 0, 0, 8, 0, 80, 255, 255, 0, 160, 255, 255},
                    tagged,
                    records}));

    // The scaling notice is not part of the result; the file holds the scaled picture.
    LPic big = MakePicture({Pt(5, 0, 0)});
    EXPECT_EQ(big.ExportToFile("Q:\\big.PIC", false).GetState(), 0);
    // The x of 5 is out of range and ends up as 3F FF, the same value that 0.5 gives above.
    EXPECT_EQ(FileBytes("big.PIC"), Join({{0, 20, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
                                          {0x00, 0x80, 0x3F, 0xFF, 0, 0, 0, 0}}));

    // Out of memory for the records: the error, and no file.
    {
        ScopedAllocationFailure failure(0);
        EXPECT_STREQ(pic.ExportToFile("Q:\\none.PIC", true).GetErrorText().CStr(),
                     "Out of memory!");
        // Confirms that an allocation was really refused, so the error text comes from the
        // shortage.
        EXPECT_TRUE(failure.Failed());
    }
    EXPECT_FALSE(fs::exists(PathOf("none.PIC")));
}

TEST_F(PicFileTest, PictureFilePaths) {
    struct Case {
        const char* fileName;
        const char* folder;
        const char* path;
    };
    // The folder loses its trailing separators and gains .CATL unless it already ends so in either
    // case; the name gains .PIC by the same rule. Other extensions stay, as in b.txt.PIC, but a
    // bare trailing dot is dropped. An empty or null name becomes Default, and an empty or null
    // folder leaves the file name alone.
    const Case cases[] = {
        {"frame", "Q:\\Show", "Q:\\Show.CATL\\frame.PIC"},
        {"", "Q:\\Out", "Q:\\Out.CATL\\Default.PIC"},
        {nullptr, "Q:\\Out", "Q:\\Out.CATL\\Default.PIC"},
        {"a.pic", "Q:\\Out.catl", "Q:\\Out.catl\\a.pic"},
        {"a.Pic", "", "a.Pic"},
        {"a", nullptr, "a.PIC"},
        {"", "", "Default.PIC"},
        {"b.txt", "Q:\\Set.cat", "Q:\\Set.cat.CATL\\b.txt.PIC"},
        {"c.", "Q:\\Trail\\", "Q:\\Trail.CATL\\c.PIC"},
        // Joined with the separator the folder is written with.
        {"d", "Q:/Slash//", "Q:/Slash.CATL/d.PIC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The call also creates the folder. Out.catl finds the Out.CATL made by an earlier case,
        // which is why the list below has only one of them.
        EXPECT_STREQ(MakePictureFilePath(c.fileName, c.folder).CStr(), c.path);
    }
    // The folders were made, one level each; an existing one is fine, and found in any case.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Out.CATL", "Set.cat.CATL", "Show.CATL",
                                                 "Slash.CATL", "Trail.CATL"}));
    EXPECT_STREQ(MakePictureFilePath("e", "Q:\\Show").CStr(), "Q:\\Show.CATL\\e.PIC");
    // A folder below a missing one is not made; the file's writing then fails.
    const XAFsName<char> deep = MakePictureFilePath("f", "Q:\\x\\y");
    EXPECT_STREQ(deep.CStr(), "Q:\\x\\y.CATL\\f.PIC");
    EXPECT_FALSE(fs::exists(PathOf("x")));
    // The path is returned even though its folder could not be made, so the caller learns of the
    // problem only from this write.
    EXPECT_TRUE(WritePicFile(kRecords, nullptr, 1, 0, deep.CStr()).IsError());
    EXPECT_FALSE(fs::exists(PathOf("x")));

    // The catalogue folder alone, made by nothing.
    EXPECT_STREQ(MakePictureFolderPath("Q:\\New").CStr(), "Q:\\New.CATL");
    EXPECT_STREQ(MakePictureFolderPath("Q:\\Out.catl\\").CStr(), "Q:\\Out.catl");
    // An empty folder stays empty instead of becoming a bare .CATL.
    EXPECT_STREQ(MakePictureFolderPath("").CStr(), "");
    EXPECT_FALSE(fs::exists(PathOf("New.CATL")));
}

} // namespace
