/*
 * Checks how device-independent bitmaps are saved to BMP data, read back into global memory,
 * turned into an HBitmap and passed through the clipboard. Most tests build an image from a
 * BmpSpec, drop the file header or damage a field, and compare either the exact bytes or the exact
 * error text. Sizes claimed by a header must fit the block or archive that holds it. The clipboard
 * tests share one global clipboard, which they must open, use and close in that order.
 */
#include "system/bitmaps/Dib.h"

#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/Gate.h"
#include "tests/support/StreamArchive.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

// A packed DIB: the 40-byte header (as a BMP file holds it after its 14-byte header), then the
// colour table and the pixels.
Bytes PackedDib(const BmpSpec& spec) {
    const Bytes file = spec.Build();
    return Bytes(file.begin() + 14, file.end());
}

// A fixed global-memory block holding `bytes`.
HGLOBAL GlobalCopy(const Bytes& bytes) {
    // The result is null when the allocation fails. Otherwise the block belongs to the caller, who
    // frees it or hands it to the clipboard.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
    if (block != nullptr) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    }
    return block;
}

// Runs SaveDIB into memory; returns the archive's error and the bytes written.
CError SaveDibBytes(const Bytes& dib, Bytes& file) {
    LArchiveXString<XAString<char>> archive(0);
    // The returned flag is dropped because the archive keeps the error, which is what the callers
    // compare.
    static_cast<void>(SaveDIB(archive, dib.data(), dib.size()));
    const XAString<char> text = archive.GetString();
    // The length decides how much is copied, as the image holds zero bytes that would end a plain
    // C string early.
    file.assign(text.CStr(), text.CStr() + text.GetLength());
    return archive.GetError();
}

// A 2 x 2 24-bit image stored bottom row first.
BmpSpec TwoByTwo() {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    // Two pixels take 6 bytes, and a row is padded to a multiple of 4, so each row ends in two
    // zeros and takes 8 bytes.
    spec.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    spec.pixelsPerMetre = 1234;
    return spec;
}

TEST(DibTest, NumColors) {
    struct Row {
        uint32_t headerSize;
        uint16_t bits;
        uint32_t used;
        uint32_t colours;
    };
    // With no colour count given, 1, 4 and 8 bits mean 2, 16 and 256 entries, and 24 bits mean
    // none. A count in the 40-byte header takes precedence, even at 24 bits, where 3 gives 3.
    const Row rows[] = {
        {40, 1, 0, 2},
        {40, 4, 0, 16},
        {40, 8, 0, 256},
        {40, 24, 0, 0},
        {40, 8, 5, 5},
        {40, 24, 3, 3},
        {12, 4, 0, 16},
        {12, 24, 0, 0},
        // Colours used counts only in the 40-byte header.
        {108, 8, 5, 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.headerSize << " " << row.bits << " " << row.used);
        BmpSpec spec;
        spec.headerSize = row.headerSize;
        spec.bitCount = row.bits;
        spec.clrUsed = row.used;
        EXPECT_EQ(DIBNumColors(PackedDib(spec).data()), row.colours);
    }
}

TEST(DibTest, SaveDIBMakesTheFile) {
    const BmpSpec spec = TwoByTwo();
    Bytes file;
    EXPECT_FALSE(SaveDibBytes(PackedDib(spec), file).IsError());
    // The same file, the resolutions of the DIB kept.
    EXPECT_EQ(file, spec.Build());

    // Without an image size the size is worked out and stored.
    BmpSpec noSize = TwoByTwo();
    // The size must come out as two rows of 8 bytes, 16 in all, for the result to equal the file
    // built with the size filled in.
    noSize.sizeImage = 0;
    EXPECT_FALSE(SaveDibBytes(PackedDib(noSize), file).IsError());
    EXPECT_EQ(file, spec.Build());
}

TEST(DibTest, SaveDIBRefusals) {
    BmpSpec core = TwoByTwo();
    core.headerSize = 12;
    BmpSpec negativeWidth = TwoByTwo();
    negativeWidth.width = -2;
    BmpSpec minHeight = TwoByTwo();
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be read as a top-down height
    // by changing its sign.
    minHeight.height = INT32_MIN;
    BmpSpec hugeColours = TwoByTwo();
    // At 4 bytes an entry this table would need almost 16 GiB. In 32-bit arithmetic the product
    // would wrap, so the check has to use a wider type.
    hugeColours.clrUsed = 0xFFFFFFFF;
    Bytes shortDib = PackedDib(TwoByTwo());
    // One byte less is enough for a refusal: the last row must be there in full, including its
    // padding.
    shortDib.resize(shortDib.size() - 1);
    // Rows of 2^45 bytes times 2^31 rows: the size does not fit 64 bits.
    BmpSpec hugeImage = TwoByTwo();
    hugeImage.width = INT32_MAX;
    hugeImage.height = INT32_MAX;
    hugeImage.bitCount = 0xFFFF;
    struct Row {
        const char* name;
        Bytes dib;
        const char* error;
    };
    const Row rows[] = {
        {"core header", PackedDib(core), "SaveDIB, Unsupported format!"},
        {"negative width", PackedDib(negativeWidth), "Not a valid BMP/DIB file!"},
        {"height INT_MIN", PackedDib(minHeight), "Not a valid BMP/DIB file!"},
        // The header claims more than the block holds.
        {"pixels beyond the block", shortDib, "Invalid BMP file!"},
        {"colour table beyond the block", PackedDib(hugeColours), "Invalid BMP file!"},
        {"header beyond the block", Bytes{40, 0, 0, 0, 2, 0}, "Invalid BMP file!"},
        {"image size beyond 64 bits", PackedDib(hugeImage), "Invalid BMP file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes file;
        EXPECT_EQ(SaveDibBytes(row.dib, file).GetErrorText(), row.error);
    }
    LArchiveXString<XAString<char>> archive(0);
    // A missing bitmap has its own message, different from that of a block too short for its
    // header.
    EXPECT_FALSE(SaveDIB(archive, nullptr, 0));
    EXPECT_EQ(archive.GetErrorText(), "SaveDIB, bitmap NIL!");
}

TEST(DibTest, SaveHDIBNeedsALiveBlock) {
    HGLOBAL block = GlobalCopy(PackedDib(TwoByTwo()));
    // GlobalFree returns null on success, so from here on the handle refers to a freed block and
    // locking it has to fail.
    ASSERT_EQ(GlobalFree(block), nullptr);
    LArchiveXString<XAString<char>> archive(0);
    EXPECT_FALSE(SaveHDIB(archive, block));
    EXPECT_EQ(archive.GetErrorText(), "Cannot lock HDIB!");
}

TEST(DibTest, ReadBMPToHDIB) {
    const Bytes file = TwoByTwo().Build();
    {
        LArchiveXString<XAString<char>> archive(file.data(), static_cast<int32_t>(file.size()),
                                                false);
        HGLOBAL dib = nullptr;
        ASSERT_TRUE(ReadBMPToHDIB(archive, dib));
        ASSERT_NE(dib, nullptr);
        // The 14-byte file header is left out of the block, which starts at the DIB header and
        // holds the rest of the file unchanged.
        EXPECT_EQ(GlobalSize(dib), file.size() - 14);
        EXPECT_EQ(std::memcmp(GlobalLock(dib), file.data() + 14, file.size() - 14), 0);
        GlobalFree(dib);
    }
    Bytes notBm = file;
    notBm[1] = 'A';
    Bytes sizeFourteen = file;
    // The size field starts at byte 2, low byte first. A file of 14 bytes would end right after
    // its own header and leave no DIB.
    sizeFourteen[2] = 14;
    Bytes sizeBeyond = file;
    // Byte 3 counts in units of 256, so a 1 here claims more bytes than the archive holds.
    sizeBeyond[3] = 1;
    struct Row {
        const char* name;
        Bytes file;
        const char* error;
    };
    const Row rows[] = {
        {"not BM", notBm, "Invalid BMP file!"},
        {"file size 14", sizeFourteen, "Invalid BMP file!"},
        {"file size beyond the data", sizeBeyond, "Invalid BMP file!"},
        {"header cut short", Bytes(file.begin(), file.begin() + 10),
         "UnbufferedReadRaw: End of file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LArchiveXString<XAString<char>> archive(row.file.data(),
                                                static_cast<int32_t>(row.file.size()), false);
        // A handle that is not null on entry shows that a failed read sets it to null. Otherwise
        // the caller could go on to free a block that was never allocated.
        HGLOBAL dib = reinterpret_cast<HGLOBAL>(1);
        EXPECT_FALSE(ReadBMPToHDIB(archive, dib));
        EXPECT_EQ(dib, nullptr);
        EXPECT_EQ(archive.GetErrorText(), row.error);
    }
}

// An archive without a size (a connection) cannot vouch for the file size its header claims: a
// size beyond its read ceiling is refused before the block is allocated, one within it is read.
TEST(DibTest, ReadBMPToHDIBFromAnArchiveWithoutSize) {
    const Bytes file = TwoByTwo().Build();
    Bytes hugeSize = file;
    hugeSize[5] = 0x7F; // 0x7F00003E bytes
    struct Row {
        const char* name;
        const Bytes* file;
        int32_t ceiling;
        const char* error; // empty: read
    };
    const Row rows[] = {
        {"within the ceiling", &file, 1024, ""},
        {"beyond the ceiling", &file, 16, "Invalid BMP file!"},
        {"2 GiB claimed", &hugeSize, LArchiveBase::kDefaultReadCeiling, "Invalid BMP file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StreamArchive archive(row.file->data(), static_cast<int32_t>(row.file->size()), 5);
        archive.SetReadCeiling(row.ceiling);
        HGLOBAL dib = nullptr;
        // An empty error text marks a row that must succeed. Success, the error text and the
        // handle have to agree: a refused file leaves no block behind to free.
        EXPECT_EQ(ReadBMPToHDIB(archive, dib), row.error[0] == '\0');
        EXPECT_EQ(archive.GetErrorText(), row.error);
        EXPECT_EQ(dib != nullptr, row.error[0] == '\0');
        if (dib != nullptr) {
            EXPECT_EQ(GlobalSize(dib), file.size() - 14);
            GlobalFree(dib);
        }
    }
}

TEST(DibTest, BitmapFromHDIB) {
    HGLOBAL dib = GlobalCopy(PackedDib(TwoByTwo()));
    HBitmap bitmap;
    EXPECT_FALSE(BitmapFromHDIB(dib, bitmap, "pasted", true, false).IsError());
    ASSERT_FALSE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetName(), "pasted");
    // The last stored row comes out as row 0, since the DIB is stored bottom row first. Each
    // 3-byte pixel becomes 4 bytes with a zero added, and the row padding is gone.
    EXPECT_EQ(RowBytes(bitmap, 0, 8), (Bytes{7, 8, 9, 0, 10, 11, 12, 0}));
    // The conversion leaves the block with its caller, who still has to free it.
    GlobalFree(dib);

    EXPECT_EQ(BitmapFromHDIB(nullptr, bitmap, nullptr, true, false).GetErrorText(),
              "HDIB is NULL!");
    // The bitmap held an image before this call, so a failure also clears what the caller passed
    // in.
    EXPECT_TRUE(bitmap.IsEmpty());
}

// Keeps the clipboard closed and empty around each test.
class ClipboardBitmapTest : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        // EmptyClipboard works only while the clipboard is open, and the close lets the next user
        // open it, whether that is a test or the code under test.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
};

TEST_F(ClipboardBitmapTest, PutThenGetRoundTrips) {
    std::vector<int> palette = {0, 0x00FF0000};
    // A row takes two shorts, 4 bytes for 3 pixels. On a little-endian machine the first row reads
    // 0, 1, 1 and the second 1, 1, 0, each followed by one byte of padding.
    std::vector<short> indices = {0x0100, 0x0001, 0x0101, 0x0000};
    const HBitmap indexed = HBitmap::CreateFromData("i", 3, 2, 2, HBitmap::kIndexed8, 2,
                                                    palette.data(), indices.data());
    HBitmap rgb;
    ASSERT_FALSE(LoadBytes(TwoByTwo().Build(), rgb, true, false).IsError());

    for (const HBitmap* source : {&indexed, static_cast<const HBitmap*>(&rgb)}) {
        SCOPED_TRACE(source->GetName().CStr());
        EXPECT_FALSE(source->PutClipboardBitmap().IsError());
        HBitmap pasted;
        EXPECT_FALSE(GetClipboardBitmap(pasted, "pasted", true, false).IsError());
        ASSERT_FALSE(pasted.IsEmpty());
        EXPECT_EQ(pasted.GetName(), "pasted");
        EXPECT_EQ(pasted.GetWidth(), source->GetWidth());
        EXPECT_EQ(pasted.GetHeight(), source->GetHeight());
        // Only the bytes that belong to pixels are compared, so the padding after a row may differ
        // between the two bitmaps.
        const int rowBytes = source->GetWidth() * BitmapBytesPerPixel(source->GetFlags());
        for (int r = 0; r < source->GetHeight(); ++r) {
            EXPECT_EQ(RowBytes(pasted, r, rowBytes), RowBytes(*source, r, rowBytes)) << r;
        }
    }
}

TEST_F(ClipboardBitmapTest, PutReplacesEverything) {
    constexpr UINT kOtherFormat = 1;
    ASSERT_TRUE(OpenClipboard(nullptr));
    // After a successful call the clipboard owns the block, so the test must not free it.
    ASSERT_NE(SetClipboardData(kOtherFormat, GlobalAlloc(GMEM_FIXED, 4)), nullptr);
    // PutClipboardBitmap opens the clipboard by itself, so the test has to close it first.
    CloseClipboard();
    EXPECT_FALSE(HBitmap::CreateRGB32("c", 1, 1, true, false).PutClipboardBitmap().IsError());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(kOtherFormat), nullptr);
    EXPECT_NE(GetClipboardData(CF_DIB), nullptr);
    CloseClipboard();
}

TEST_F(ClipboardBitmapTest, GetRefusals) {
    // Starts with an image in it, so the check for an empty bitmap shows that a failed paste
    // clears the old content.
    HBitmap bitmap = HBitmap::CreateRGB32("old", 1, 1, true, false);
    EXPECT_EQ(GetClipboardBitmap(bitmap, nullptr, true, false).GetErrorText(),
              "No bitmap on Clipboard!");
    EXPECT_TRUE(bitmap.IsEmpty());

    // A foreign DIB whose header claims more pixels than its block holds.
    Bytes dib = PackedDib(TwoByTwo());
    // Four bytes are missing from the last row while the header still claims all of it. The
    // clipboard accepts any block, so the fault is found only when the bitmap is fetched.
    dib.resize(dib.size() - 4);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_NE(SetClipboardData(CF_DIB, GlobalCopy(dib)), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardBitmap(bitmap, nullptr, true, false).GetErrorText(), "Invalid BMP file!");

    // A foreign DIB with a negative width.
    BmpSpec negative = TwoByTwo();
    negative.width = -2;
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_NE(SetClipboardData(CF_DIB, GlobalCopy(PackedDib(negative))), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardBitmap(bitmap, nullptr, true, false).GetErrorText(),
              "Not a valid BMP/DIB file!");
}

TEST_F(ClipboardBitmapTest, CannotOpenWhileAnotherThreadHoldsIt) {
    std::latch opened(1);
    Gate release;
    std::thread holder([&] {
        const BOOL open = OpenClipboard(nullptr);
        // Counts down only after the attempt to open, so the main thread cannot reach its own
        // calls while the clipboard is still free.
        opened.count_down();
        release.Wait();
        if (open) {
            // Closed by the thread that opened it, as the clipboard requires.
            CloseClipboard();
        }
    });
    opened.wait();
    const HBitmap bitmap = HBitmap::CreateRGB32("c", 1, 1, true, false);
    // The checks up to the join are EXPECT, which carries on after a failure. An early return here
    // would destroy a thread that is still joinable and end the whole program.
    EXPECT_EQ(bitmap.PutClipboardBitmap().GetErrorText(), "Cannot open Clipboard!");
    HBitmap pasted;
    EXPECT_EQ(GetClipboardBitmap(pasted, nullptr, true, false).GetErrorText(),
              "Cannot open Clipboard!");
    release.Open();
    // Joining makes sure the clipboard is closed before the last call, which then shows that the
    // refusals were temporary and left the bitmap usable.
    holder.join();
    EXPECT_FALSE(bitmap.PutClipboardBitmap().IsError());
}

} // namespace
