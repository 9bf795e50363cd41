/*
 * Checks a slot that keeps an encoded image together with its name, five floats and a format
 * number. Image bytes built in memory go in through LoadFile, as a file or as a ready string, or
 * through a hand-written archive given to Read; they come out again through Write, GetDeclaredSize
 * and Decode. The format is only provisional after Read, being stored or guessed from the name,
 * and Decode replaces it with that of the reader that took the bytes. Stored layouts are compared
 * byte by byte, so a change of order or version in Write shows up here. Failed loads and refused
 * archives have to end in the same empty state, which one helper describes.
 */
#include "stream/LLaserPreviewBitmap.h"

#include "system/archive/LArchiveFile.h"
#include "system/bitmaps/HBitmap.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

using namespace stream_testing;

// The reason given when no reader takes the bytes. Tests compare the whole text, so a change of
// wording in the slot has to be repeated here.
constexpr const char* kCannotRead = "Cannot read image! (invalid/unknown format)";
// 60000 x 60000 is 3,600,000,000 pixels, above the limit of 67,108,864 and also above what a
// signed 32-bit product can hold.
constexpr const char* kHugeJpeg =
    "Cannot read image! (60000 x 60000 pixels, more than 67108864 in all)";

// Tiny images of each format, made here, and files in a folder of the test's own.
class LLaserPreviewBitmapTest : public testing::Test {
protected:
    static Bytes Png() {
        PngSpec spec;
        spec.width = 3;
        spec.height = 2;
        // 18 bytes: 3 pixels of 3 bytes in each of 2 rows.
        spec.rows = Bytes(3 * 3 * 2, 0x80);
        return EncodePng(spec);
    }

    static Bytes Jpeg() { return EncodeJpeg(16, 8, SolidRgb(16, 8, 200, 100, 50)); }

    // The three fixtures differ in size (PNG 3 x 2, JPEG 16 x 8, BMP 5 x 4), so a decoded width or
    // height alone tells which image was read.
    static Bytes Bmp() {
        const HBitmap bitmap = HBitmap::CreateRGB32("bmp", 5, 4, true, false);
        return Written([&](LArchiveBase& archive) { EXPECT_TRUE(bitmap.WriteBMP(archive)); });
    }

    // The stream is a temporary that is destroyed at the end of its statement, so the file is
    // flushed and closed before the path is returned and LoadFile opens it. Empty `bytes` still
    // create a file, of length zero. Binary mode keeps line-end bytes in the image data from being
    // translated.
    std::string File(const char* name, const Bytes& bytes) const {
        const std::string path = m_folder.PathOf(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The format of an empty slot is PNG, the same value a loaded PNG has, so the format alone
    // does not show that a slot is empty; the data, the name and the intensity are checked with
    // it.
    static void ExpectEmpty(const LLaserPreviewBitmap& slot) {
        EXPECT_FALSE(slot.HasData());
        EXPECT_TRUE(slot.GetFileName().IsEmpty());
        EXPECT_EQ(slot.GetFormat(), LLaserPreviewBitmap::kFormatPng);
        EXPECT_EQ(slot.GetIntensity(), 0.0F);
    }

    static Bytes WrittenSlot(const LLaserPreviewBitmap& slot) {
        return Written([&](LArchiveBase& archive) { slot.Write(archive); });
    }

    TempFolder m_folder;
};

// Only the last extension of the name part counts, and its case is ignored: "a.b.Bmp" gives BMP.
// In "folder.png\picture" the dot belongs to the folder, so the name has no extension and falls to
// JPEG, as an unknown one such as ".gif" does.
TEST_F(LLaserPreviewBitmapTest, GuessesTheFormatFromTheNamePart) {
    const struct {
        const char* path;
        int32_t format;
    } rows[] = {
        {"picture.png", LLaserPreviewBitmap::kFormatPng},
        {"PICTURE.PNG", LLaserPreviewBitmap::kFormatPng},
        {"a.b.Bmp", LLaserPreviewBitmap::kFormatBmp},
        {"c:\\pictures\\a.dib", LLaserPreviewBitmap::kFormatBmp},
        {"a.jpg", LLaserPreviewBitmap::kFormatJpeg},
        {"a.gif", LLaserPreviewBitmap::kFormatJpeg},
        {"no extension", LLaserPreviewBitmap::kFormatJpeg},
        {"folder.png\\picture", LLaserPreviewBitmap::kFormatJpeg},
    };
    // Slots of the first version keep no format: the reader guesses it from the stored name.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        MemoryArchive archive(0);
        archive.WriteVersion(0, 0);
        // This is no image, yet Read has to succeed: it stores the bytes without decoding them,
        // and the format comes from the name alone.
        archive.WriteString("image bytes");
        archive.WriteString(row.path);
        // The stored slot ends with five floats, in the order of LoadFile's arguments. The values
        // do not matter here, but without them the read would run past the end and set an error.
        for (int i = 0; i < 5; ++i) {
            archive.WriteFloat(1.0F);
        }
        MemoryArchive in(archive.GetString(), -1);
        LLaserPreviewBitmap read;
        read.Read(in);
        EXPECT_FALSE(in.HasError());
        EXPECT_EQ(read.GetFormat(), row.format);
    }
}

// A PNG is written in version 0, which has no format field, even if its name suggests something
// else. The reader then guesses wrongly from "back.jpg", and Decode has to recover by trying the
// other readers.
TEST_F(LLaserPreviewBitmapTest, PngUnderAJpegNameIsStoredWithoutFormatAndFoundAgain) {
    const XAString<char> png = StringOf(Png());
    LLaserPreviewBitmap slot;
    // With the bytes passed in, the path serves only as the source of the name, so the folder need
    // not exist. The five different values show that each float lands in its own place.
    const CError error = slot.LoadFile("c:\\shows\\back.jpg", &png, 2.0F, 3.0F, 0.25F, 0.5F, 0.75F);
    ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
    EXPECT_EQ(slot.GetFormat(), LLaserPreviewBitmap::kFormatPng);
    EXPECT_STREQ(slot.GetFileName().CStr(), "back.jpg");

    const Bytes bytes = WrittenSlot(slot);
    // The expected layout is built field by field: version pair, image bytes, name, then the five
    // floats.
    MemoryArchive expected(0);
    expected.WriteVersion(0, 0);
    expected.WriteString(png);
    expected.WriteString("back.jpg");
    for (const float value : {2.0F, 3.0F, 0.25F, 0.5F, 0.75F}) {
        expected.WriteFloat(value);
    }
    EXPECT_EQ(bytes, BytesOf(expected.GetString()));

    MemoryArchive in(StringOf(bytes), -1);
    LLaserPreviewBitmap read;
    read.Read(in);
    EXPECT_FALSE(in.HasError());
    // Still the guess from ".jpg". The checks before and after Decode depend on this order, as
    // Decode is what corrects the format.
    EXPECT_EQ(read.GetFormat(), LLaserPreviewBitmap::kFormatJpeg);
    const HBitmap picture = read.Decode();
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(read.GetFormat(), LLaserPreviewBitmap::kFormatPng);
    EXPECT_EQ(picture.GetWidth(), 3);
    EXPECT_EQ(picture.GetHeight(), 2);
    EXPECT_EQ(picture.GetFlags() & HBitmap::kRgb32, HBitmap::kRgb32);
    EXPECT_EQ(read.GetSizeY(), 3.0F);
    EXPECT_EQ(read.GetIntensity(), 0.75F);
}

// JPEG and BMP are recognised by their content, whatever the extension says. Unlike a PNG they are
// stored in version 1, which carries the format, so the format is right after Read and needs no
// Decode first.
TEST_F(LLaserPreviewBitmapTest, OtherFormatsAreFoundByTheFallbackAndStoreTheirFormat) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* file;
        int32_t format;
        int width;
    } rows[] = {
        {"JPEG under a PNG name", Jpeg(), "back.png", LLaserPreviewBitmap::kFormatJpeg, 16},
        {"JPEG", Jpeg(), "back.jpeg", LLaserPreviewBitmap::kFormatJpeg, 16},
        {"BMP", Bmp(), "back.bmp", LLaserPreviewBitmap::kFormatBmp, 5},
        {"BMP under another name", Bmp(), "back.dat", LLaserPreviewBitmap::kFormatBmp, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LLaserPreviewBitmap slot;
        // Without bytes in the second argument, LoadFile reads the file itself.
        const CError error =
            slot.LoadFile(File(row.file, row.bytes).c_str(), nullptr, 1, 1, 0, 0, 1);
        ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
        EXPECT_EQ(slot.GetFormat(), row.format);
        EXPECT_EQ(slot.Decode().GetWidth(), row.width);

        const Bytes bytes = WrittenSlot(slot);
        // Stops the test before the two version bytes are indexed if too little was written.
        ASSERT_GE(bytes.size(), 2U);
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(bytes[1], 1);
        MemoryArchive in(StringOf(bytes), -1);
        LLaserPreviewBitmap read;
        read.Read(in);
        EXPECT_FALSE(in.HasError());
        EXPECT_EQ(read.GetFormat(), row.format);
        EXPECT_EQ(read.GetFileName(), XAString<char>(row.file));
        EXPECT_EQ(read.Decode().GetWidth(), row.width);
    }
}

// Format 7 has no reader. Read keeps the number as it is instead of refusing it, and Decode finds
// the BMP by its content although the name says PNG; only then does the format change from 7 to
// BMP.
TEST_F(LLaserPreviewBitmapTest, AStoredFormatWithoutReaderGoesToTheFallback) {
    MemoryArchive archive(0);
    archive.WriteVersion(1, 1);
    archive.WriteString(StringOf(Bmp()));
    archive.WriteString("back.png");
    // In version 1 the format stands between the name and the floats.
    archive.WriteCount(7);
    for (int i = 0; i < 5; ++i) {
        archive.WriteFloat(1.0F);
    }
    MemoryArchive in(archive.GetString(), -1);
    LLaserPreviewBitmap slot;
    slot.Read(in);
    EXPECT_EQ(slot.GetFormat(), 7);
    EXPECT_EQ(slot.Decode().GetHeight(), 4);
    EXPECT_EQ(slot.GetFormat(), LLaserPreviewBitmap::kFormatBmp);
}

// An empty slot is the version pair 0, 0 and one zero byte in place of the image; the name and the
// five floats are left out.
TEST_F(LLaserPreviewBitmapTest, AnEmptySlotIsThreeBytes) {
    const LLaserPreviewBitmap slot;
    const Bytes bytes = WrittenSlot(slot);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x00}));

    // The extra byte stands for whatever follows the slot in a larger archive. Reading it back
    // intact shows that Read stops after the third byte and does not look for a name or floats.
    MemoryArchive in(StringOf(Join({bytes, {0x5A}})), -1);
    LLaserPreviewBitmap read;
    read.Read(in);
    ExpectEmpty(read);
    EXPECT_TRUE(read.Decode().IsEmpty());
    EXPECT_EQ(in.ReadU8(), 0x5A);
}

TEST_F(LLaserPreviewBitmapTest, FailedLoadsLeaveTheSlotEmpty) {
    const std::string missing = m_folder.PathOf("missing.png");
    // The text for a missing file comes from the archive class, so it is fetched by opening the
    // same path here instead of being written out. LoadFile has to pass it on unchanged.
    LArchiveFile probe;
    ASSERT_FALSE(probe.Open(missing.c_str(), LArchiveFile::kModeRead, true));
    const XAString<char> missingError = probe.GetErrorText();
    ASSERT_FALSE(missingError.IsEmpty());

    const struct {
        const char* name;
        std::string path;
        XAString<char> error;
    } rows[] = {
        {"missing file", missing, missingError},
        {"garbage", File("garbage.png", Bytes(100, 0x42)), kCannotRead},
        {"empty file", File("empty.jpg", Bytes()), kCannotRead},
        // A header of 60,000 x 60,000 pixels is refused before anything is decoded, with its
        // size as the reason.
        {"huge JPEG", File("huge.jpg", WithJpegSize(Jpeg(), 60000, 60000)), kHugeJpeg},
        {"huge progressive JPEG",
         File("huge2.jpg", WithJpegSize(EncodeJpeg(16, 8, SolidRgb(16, 8, 1, 2, 3), 80,
                                                   JpegProcess::kProgressive),
                                        60000, 60000)),
         kHugeJpeg},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LLaserPreviewBitmap slot;
        const XAString<char> png = StringOf(Png());
        // The slot is filled first, so the check for emptiness shows that a failed load also drops
        // the earlier picture and does not merely leave a new slot untouched.
        ASSERT_FALSE(slot.LoadFile("earlier.png", &png, 1, 1, 0, 0, 1).IsError());
        const CError error = slot.LoadFile(row.path.c_str(), nullptr, 1, 1, 0, 0, 1);
        EXPECT_TRUE(error.IsError());
        EXPECT_EQ(error.GetErrorText(), row.error);
        ExpectEmpty(slot);
        EXPECT_TRUE(slot.Decode().IsEmpty());
    }
}

// The size an image's header declares, read without decoding, by the reader whose header it is
// (whatever the name says); none for bytes no reader takes.
TEST_F(LLaserPreviewBitmapTest, TheDeclaredSizeComesFromTheHeader) {
    Bytes cutPng = Png();
    cutPng.resize(45); // the signature, the header chunk and 4 bytes of the image data
    BmpSpec core;
    core.headerSize = 12;
    // 300 needs more than one byte: a reader that took only the low byte of the width would report
    // 44.
    core.width = 300;
    core.height = 7;
    const struct {
        const char* name;
        Bytes bytes;
        const char* file;
        int32_t format;
        int32_t width;
        int32_t height;
    } rows[] = {
        {"PNG", Png(), "a.png", LLaserPreviewBitmap::kFormatPng, 3, 2},
        {"PNG cut in its image data", cutPng, "a.png", LLaserPreviewBitmap::kFormatPng, 3, 2},
        {"JPEG under a BMP name", Jpeg(), "a.bmp", LLaserPreviewBitmap::kFormatJpeg, 16, 8},
        {"JPEG of 60000 x 60000", WithJpegSize(Jpeg(), 60000, 60000), "a.jpg",
         LLaserPreviewBitmap::kFormatJpeg, 60000, 60000},
        {"BMP", Bmp(), "a.bmp", LLaserPreviewBitmap::kFormatBmp, 5, 4},
        {"BMP with the core header", core.Build(), "a.dib", LLaserPreviewBitmap::kFormatBmp, 300,
         7},
        {"tall RLE4 BMP", TallRle4Bmp(), "a.png", LLaserPreviewBitmap::kFormatBmp, 5, 10'944'576},
        {"garbage", Bytes(100, 0x42), "a.png", -1, -9, -9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryArchive archive(0);
        archive.WriteVersion(1, 1);
        archive.WriteString(StringOf(row.bytes));
        archive.WriteString(row.file);
        // PNG is stored for every row, so the rows with a JPEG or BMP also check that a wrong
        // stored format does not keep the right reader from being found.
        archive.WriteCount(LLaserPreviewBitmap::kFormatPng);
        for (int i = 0; i < 5; ++i) {
            archive.WriteFloat(1.0F);
        }
        MemoryArchive in(archive.GetString(), -1);
        LLaserPreviewBitmap slot;
        slot.Read(in);
        // -9 is a value no header here declares. The garbage row expects it back, together with a
        // result of -1: when no reader takes the bytes, both outputs stay as the caller set them.
        int32_t width = -9;
        int32_t height = -9;
        EXPECT_EQ(slot.GetDeclaredSize(width, height), row.format);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(height, row.height);
    }
}

// A header that declares more than a picture may have, or more than the caller's longest side,
// is refused with its size before anything is decoded: the 146-byte RLE4 BMP of 5 x 10,944,576
// against a texture limit of 16,384. A reader that takes the header but not the data gives its
// own reason.
TEST_F(LLaserPreviewBitmapTest, ImagesThatCannotBeReadNameTheReason) {
    Bytes cutPng = Png();
    cutPng.resize(45); // the signature, the header chunk and 4 bytes of the image data
    const struct {
        const char* name;
        Bytes bytes;
        const char* file;
        // The longest side allowed, tested apart from the pixel total: 5 x 10,944,576 is
        // 54,722,880 pixels, below the total limit of 67,108,864, so only the side limit of 16,384
        // refuses that BMP.
        int32_t maxSide;
        const char* error;
    } rows[] = {
        {"tall RLE4 BMP", TallRle4Bmp(), "tall.bmp", 16384,
         "Cannot read image! (5 x 10944576 pixels, more than 16384 on a side)"},
        {"JPEG beyond the side", Jpeg(), "wide.jpg", 15,
         "Cannot read image! (16 x 8 pixels, more than 15 on a side)"},
        {"PNG cut in its data", cutPng, "cut.png", LLaserPreviewBitmap::kAnySide,
         "Cannot read image! (Read error! (PNG5))"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LLaserPreviewBitmap slot;
        const CError error =
            slot.LoadFile(File(row.file, row.bytes).c_str(), nullptr, 1, 1, 0, 0, 1, row.maxSide);
        EXPECT_EQ(std::string(error.GetErrorText().CStr()), row.error);
        ExpectEmpty(slot);
    }
    // The limit itself is allowed: the JPEG 16 pixels wide is refused at 15 above and loads at 16.
    LLaserPreviewBitmap slot;
    EXPECT_FALSE(
        slot.LoadFile(File("fits.jpg", Jpeg()).c_str(), nullptr, 1, 1, 0, 0, 1, 16).IsError());
}

// Assignment shares the decoded picture, so both slots return the same header. Clearing one slot
// must only release its own hold: the copy still decodes to a width of 16 afterwards.
TEST_F(LLaserPreviewBitmapTest, CopiesShareThePicture) {
    const XAString<char> jpeg = StringOf(Jpeg());
    LLaserPreviewBitmap slot;
    ASSERT_FALSE(slot.LoadFile("a.jpg", &jpeg, 1, 2, 3, 4, 5).IsError());
    LLaserPreviewBitmap copy;
    copy = slot;
    EXPECT_EQ(copy.Decode().GetHeader(), slot.Decode().GetHeader());
    EXPECT_EQ(copy.GetPositionY(), 4.0F);
    slot.Clear();
    ExpectEmpty(slot);
    EXPECT_EQ(copy.Decode().GetWidth(), 16);
}

// The version pair 2, 2 is above the version 1 that the slot writes at most in these tests. Read
// sets the archive's error and takes nothing from the bytes after the pair, so the slot stays
// empty.
TEST_F(LLaserPreviewBitmapTest, ANewerSlotIsRefused) {
    MemoryArchive in(StringOf({0x02, 0x02, 0x01, 0x41}), -1);
    LLaserPreviewBitmap slot;
    slot.Read(in);
    EXPECT_STREQ(in.GetErrorText().CStr(), "Cannot handle incompatible (newer) format!");
    ExpectEmpty(slot);
}

} // namespace
