// The window's settings files, background images and screenshots: the file byte for byte, round
// trips through the published values, damaged and hostile files, a save that fails half way,
// the read-back against llvmpipe and a driver that writes nothing, and the screenshot names.

#include "platform/user/Screen.h"
#include "platform/win/File.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LPreviewTextPainter.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewInput.h"
#include "system/archive/LArchiveFile.h"
#include "system/base/MemHelpers.h"
#include "tests/preview/SuperPreviewParsTesting.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/previewwindow/WindowScreenshotHost.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;
using namespace preview_window_test;

// A file that cannot be opened gives an empty result, the same as an empty file, so callers
// compare the content or the size and do not take the return as proof that the file exists.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that truncates the file and closes it at the end of the statement. The
// bytes are therefore on disk when the function returns, and a shorter content leaves nothing of a
// longer one behind. Errors are not reported here.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A small PNG of one colour.
XAString<char> PngBytes(uint8_t red, uint8_t green, uint8_t blue) {
    PngSpec spec;
    // The size here and the one given to SolidRgb have to agree, because the rows are made
    // separately from the width and height the encoder gets.
    spec.width = 4;
    spec.height = 2;
    spec.rows = SolidRgb(4, 2, red, green, blue);
    return StringOf(EncodePng(spec));
}

// The parameter body of `pars` for the groups of a settings file.
Bytes BodyOf(const LSuperPreviewPars& pars) {
    MemoryArchive archive(0);
    // The mask 0x1 selects the group a settings file carries. The round-trip test uses the same
    // mask to decide which values must arrive, so the two have to change together.
    pars.Write(archive, 0x1);
    return BytesOf(archive.GetString());
}

// A settings file assembled piece by piece, also in forms the window never writes.
class SettingsFile {
public:
    // Writes the start of a file: the version, the oldest reader that may read it, then the body
    // without a length before it. The pair (3, 0) becomes the bytes 03 00. The other methods
    // append in call order and return the object, so a chain on a temporary works as long as Get
    // ends it within the same statement.
    SettingsFile(int32_t version, int32_t oldest, const LSuperPreviewPars& pars = {}) {
        m_archive.WriteVersion(version, oldest);
        const Bytes body = BodyOf(pars);
        m_archive.WriteRaw(body.data(), static_cast<int32_t>(body.size()));
    }
    // Appends one entry of the background list, the slot number and then the bitmap's record. The
    // number is not checked, which lets a test write slots such as 8 or 200.
    SettingsFile& Slot(int32_t n, const LLaserPreviewBitmap& bitmap) {
        m_archive.WriteCount(n);
        bitmap.Write(m_archive);
        return *this;
    }
    SettingsFile& Raw(const Bytes& bytes) {
        m_archive.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
        return *this;
    }
    // A bare count serves two purposes: -1 ends the background list, and a slot number followed by
    // Raw makes an entry whose record is built by hand.
    SettingsFile& Count(int32_t n) {
        m_archive.WriteCount(n);
        return *this;
    }
    SettingsFile& Flag(bool present) {
        m_archive.WriteBool(present);
        return *this;
    }
    // Both values are written as four bytes whatever they are, so a zero or a size far beyond the
    // screen reaches the loader unchanged.
    SettingsFile& Size(int32_t width, int32_t height) {
        m_archive.WriteU32(static_cast<uint32_t>(width));
        m_archive.WriteU32(static_cast<uint32_t>(height));
        return *this;
    }
    // Section 1 after its flag: a frame rate, empty codec options, a text of `textLength` bytes
    // and a byte block announced as `blockCount` bytes, of which `blockBytes` follow.
    SettingsFile& Section1(int32_t textLength, int32_t blockCount, int32_t blockBytes) {
        m_archive.WriteBool(true);
        m_archive.WriteFloat(25.0F);
        m_archive.WriteVersion(0, 0);
        // The 44 zero bytes are preceded by their own count, so this number and the two on the
        // next line must stay equal or everything after them is read from the wrong place.
        m_archive.WriteCount(44);
        m_archive.WriteRaw(Bytes(44, 0).data(), 44);
        m_archive.WriteCount(0);
        m_archive.WriteCount(0);
        m_archive.WriteCount(0);
        m_archive.WriteString(
            XAString<char>(std::string(static_cast<size_t>(textLength), 'x').c_str()));
        // The announced count is independent of the bytes that follow. With 0x7FFFFFF0 announced
        // and 3 written, the loader meets a length that the file cannot hold.
        m_archive.WriteCount(blockCount);
        m_archive.WriteRaw(Bytes(static_cast<size_t>(blockBytes), 7).data(), blockBytes);
        return *this;
    }
    // Returns a copy of the bytes, so the result outlives a builder that was only a temporary.
    [[nodiscard]] Bytes Get() { return BytesOf(m_archive.GetString()); }

private:
    MemoryArchive m_archive{0};
};

// The end the window writes: the list's end, three absent sections, four reserved counts.
const Bytes kWrittenEnd = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};

LLaserPreviewBitmap Bitmap(const XAString<char>& bytes, const char* name) {
    LLaserPreviewBitmap bitmap;
    // The picture comes from the bytes handed over, and the name is only stored with it, so no
    // file of that name has to exist. The check is an EXPECT because a gtest ASSERT cannot be used
    // in a function that returns a value; after a failure the bitmap is still returned and the
    // test goes on.
    EXPECT_FALSE(bitmap.LoadFile(name, &bytes, 1.0F, 1.0F, 0.0F, 0.0F, 1.0F).IsError());
    return bitmap;
}

// Compares the stored image bytes and every setting kept beside them. The floats are compared
// exactly, since a round trip through the archive must not change them. Two bitmaps without an
// image also count as equal, which the round-trip test needs for its empty slots.
bool SameBitmap(const LLaserPreviewBitmap& a, const LLaserPreviewBitmap& b) {
    return a.GetImageBytes() == b.GetImageBytes() && a.GetFileName() == b.GetFileName() &&
           a.GetFormat() == b.GetFormat() && a.GetSizeX() == b.GetSizeX() &&
           a.GetSizeY() == b.GetSizeY() && a.GetPositionX() == b.GetPositionX() &&
           a.GetPositionY() == b.GetPositionY() && a.GetIntensity() == b.GetIntensity();
}

// ---------------------------------------------------------------------------------------------
// Settings files and backgrounds on a window object that is not opened

class SettingsFileTest : public ::testing::Test {
protected:
    // Reads the published values into a fresh object, so a test sees what was really published and
    // not the copy that a preview object holds.
    static LSuperPreviewPars Values() {
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        return pars;
    }
    [[nodiscard]] std::string File(const char* name) const { return m_folder.PathOf(name); }

    LSuperPreviewParsGlobals m_globals;
    TempFolder m_folder;
    ScriptedResponder m_boxes;
    // Refers to m_boxes and so must be declared after it: members are destroyed in reverse order,
    // and the responder has to go before the object it points to.
    ScopedResponder m_responder{m_boxes};
};

TEST_F(SettingsFileTest, ADefaultFileIsItsSevenHundredBytes) {
    LSuperPreview preview(false);
    ASSERT_TRUE(preview.SaveSettings(File("default.lpp").c_str()));
    // Version 3, readable from version 0 on.
    Bytes expected = {0x03, 0x00};
    const Bytes body = BodyOf(LSuperPreviewPars());
    expected.insert(expected.end(), body.begin(), body.end());
    expected.insert(expected.end(), kWrittenEnd.begin(), kWrittenEnd.end());
    const Bytes written = ReadFileBytes(File("default.lpp"));
    // The size is fixed as a number as well, because the expected bytes come from the same Write
    // as the file: a body that grew or shrank would change both sides alike and pass the
    // comparison below. The sum is 2 bytes of version, 686 of body and 12 of end.
    EXPECT_EQ(written.size(), 700U);
    EXPECT_EQ(written, expected);

    // With images in slots 1 and 6: their records in slot order before the list's end.
    const LLaserPreviewBitmap one = Bitmap(PngBytes(255, 0, 0), "one.png");
    const LLaserPreviewBitmap six = Bitmap(PngBytes(0, 0, 255), "six.png");
    // Slot 6 is filled before slot 1 on purpose, so that the order in the file can only come from
    // the slot numbers and not from the order of assignment.
    preview.Textures().UserBackground(6) = six;
    preview.Textures().UserBackground(1) = one;
    ASSERT_TRUE(preview.SaveSettings(File("images.lpp").c_str()));
    SettingsFile images(3, 0);
    EXPECT_EQ(ReadFileBytes(File("images.lpp")),
              images.Slot(1, one).Slot(6, six).Raw(kWrittenEnd).Get());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(SettingsFileTest, RoundTripCarriesMainAndBackgroundsOnly) {
    LSuperPreview source(false);
    // The source's own parameters are changed without publishing them, so what the file holds has
    // to come from the window object.
    source.Pars() = MakeChangedPars(1);
    source.Textures().UserBackground(0) = Bitmap(PngBytes(10, 20, 30), "a.png");
    source.Textures().UserBackground(5) = Bitmap(PngBytes(40, 50, 60), "b.png");
    ASSERT_TRUE(source.SaveSettings(File("show.lpp").c_str()));

    // The values hold other OpenGL and Advanced settings; loading must leave those.
    MakeChangedPars(2).PushToValues(0xFFFF);
    const LSuperPreviewPars before = Values();
    LSuperPreview target(false);
    // The file has nothing for slot 3, so this picture must be gone after the load. The loop over
    // the slots below checks it, as the source's slot 3 is empty.
    target.Textures().UserBackground(3) = Bitmap(PngBytes(1, 2, 3), "old.png");
    ASSERT_TRUE(target.LoadSettings(File("show.lpp").c_str()));

    const LSuperPreviewPars after = Values();
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        SCOPED_TRACE(SuperPreviewParsTable[i].name);
        // A value of the main group must equal the source's, any other must equal what was
        // published before the load. The two sets were made with different arguments, so a value
        // taken from the wrong side shows up.
        const bool carried = IsSuperPreviewParSelected(SuperPreviewParsTable[i].group, 0x1);
        EXPECT_TRUE(SameValue(after, carried ? source.Pars() : before, i));
    }
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(
            SameBitmap(target.Textures().UserBackground(n), source.Textures().UserBackground(n)));
    }
    // A load by path must not leave the window marked as busy with a dialog.
    EXPECT_FALSE(target.IsFileDialogBusy());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Files the window reads besides its own, and files it refuses with everything left as it was.
TEST_F(SettingsFileTest, ReadsOlderAndForeignFilesAndRefusesDamagedOnes) {
    const LLaserPreviewBitmap image = Bitmap(PngBytes(200, 100, 0), "bg.png");
    LSuperPreviewPars named;
    // The parameters name the background whose image goes into slot 2, so a successful load can be
    // checked on both sides, the published name and the picture.
    named.o_bg2 = 1;
    named.o_bg2_filename = "bg.png";
    // This file is also the source of the cut rows below, which take its first bytes up to a point
    // inside the part they are named after. Leaving off the last 5 bytes removes the four reserved
    // counts and one of the three section flags.
    const Bytes good = SettingsFile(3, 0, named).Slot(2, image).Raw(kWrittenEnd).Get();
    struct Row {
        const char* what;
        Bytes file;
        bool loads;
        std::string error; // part of the box's text
    };
    // The version decides how many section flags follow the list: none in version 0, one in
    // version 1, two in version 2, three in version 3. In the hand-made image records, two version
    // bytes come first, then 0xFF says that a four-byte length follows, high byte first: 7F FF FF
    // F0 announces 2147483632 bytes, and 80 00 00 00 is a negative length. The row with a
    // section-2 size stops after its third flag and still has to load without the reserved counts.
    const std::vector<Row> rows = {
        {"own file", good, true, ""},
        {"data version 0 has no section flags",
         SettingsFile(0, 0, named).Slot(2, image).Count(-1).Get(), true, ""},
        {"slots 8 and 200 read and dropped",
         SettingsFile(3, 0, named)
             .Slot(8, image)
             .Slot(2, image)
             .Slot(200, image)
             .Raw(kWrittenEnd)
             .Get(),
         true, ""},
        {"a section-2 size without a window",
         SettingsFile(3, 0, named)
             .Slot(2, image)
             .Count(-1)
             .Flag(false)
             .Flag(true)
             .Size(640, 480)
             .Flag(false)
             .Get(),
         true, ""},
        {"oldest reader 4", SettingsFile(4, 4, named).Slot(2, image).Raw(kWrittenEnd).Get(), false,
         "newer"},
        // What is no settings file says the reading's failure, whatever its first two bytes
        // name as a version.
        {"seven bytes of text", {'g', 'a', 'r', 'b', 'a', 'g', 'e'}, false, "\n\nEnd of file!"},
        {"a newer pair and nothing after it", {0x04, 0x04}, false, "\n\nEnd of file!"},
        {"a newer pair over a damaged body",
         {0x04, 0x04, 0x00, 0x00, 0x05, 0x00, 0x00, 0x11, 0x00, 0x00},
         false,
         "\n\nFormat error!"},
        {"empty", {}, false, ""},
        {"cut in the version", Bytes(good.begin(), good.begin() + 1), false, ""},
        {"cut in the body", Bytes(good.begin(), good.begin() + 300), false, ""},
        {"cut in the image", Bytes(good.begin(), good.begin() + 700), false, ""},
        {"cut in the section flags", Bytes(good.begin(), good.end() - 5), false, ""},
        {"image bytes announced past the end",
         SettingsFile(3, 0, named).Count(2).Raw({0x00, 0x00, 0xFF, 0x7F, 0xFF, 0xFF, 0xF0}).Get(),
         false, "announced"},
        {"negative image size",
         SettingsFile(3, 0, named).Count(2).Raw({0x00, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00}).Get(),
         false, ""},
        {"section 1 with a long text read through",
         SettingsFile(1, 0, named)
             .Slot(2, image)
             .Count(-1)
             .Section1(1000, 3, 3)
             .Raw({0, 0, 0, 0})
             .Get(),
         true, ""},
        {"section 1 byte block announced past the end",
         SettingsFile(1, 0, named).Slot(2, image).Count(-1).Section1(10, 0x7FFFFFF0, 3).Get(),
         false, "announced"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = File("in.lpp");
        // Every row writes to the same path. The write truncates, so a short row has no remains of
        // the row before it.
        WriteFileBytes(path, row.file);
        LSuperPreviewPars start;
        start.o_bg0 = 1;
        start.o_bg0_filename = "keep.png";
        // Each row starts from a known state, a published name and a picture in slot 0. A refused
        // file must leave both, and a loaded one must replace both.
        start.PushToValues(0xFFFF);
        LSuperPreview preview(false);
        preview.Textures().UserBackground(0) = Bitmap(PngBytes(9, 9, 9), "keep.png");
        // A responder for each row starts with no boxes, so the count checked below belongs to
        // this row alone. It takes the place of the fixture's while it lives.
        ScriptedResponder boxes;
        ScopedResponder responder(boxes);
        EXPECT_EQ(preview.LoadSettings(path.c_str()), row.loads);
        const LSuperPreviewPars values = Values();
        if (row.loads) {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(values.o_bg2_filename, XAString<char>("bg.png"));
            EXPECT_TRUE(values.o_bg0_filename.IsEmpty()); // the file's defaults
            for (int n = 0; n < 8; ++n) {
                // Slot 2 alone may hold a picture. Slots 8 and 200 must be dropped and not wrapped
                // round: modulo 8 both would land in slot 0, where this check would find them.
                EXPECT_EQ(preview.Textures().UserBackground(n).HasData(), n == 2) << n;
            }
            EXPECT_TRUE(SameBitmap(preview.Textures().UserBackground(2), image));
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1U);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Load failed!");
            EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_ICONERROR));
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the text begins with the path and an empty line.
            EXPECT_EQ(boxes.Boxes()[0].text.rfind(path + "\n\n", 0), 0U);
            // Rows with an empty error string match any text here; for them the box, its caption
            // and the path are what is checked.
            EXPECT_NE(boxes.Boxes()[0].text.find(row.error), std::string::npos);
            // The old name and picture must survive together. A loader that published values
            // before it had read the whole file would fail in the rows cut late, such as the one
            // cut in the section flags.
            EXPECT_EQ(values.o_bg0_filename, XAString<char>("keep.png"));
            EXPECT_TRUE(values.o_bg2_filename.IsEmpty());
            EXPECT_TRUE(preview.Textures().UserBackground(0).HasData());
            EXPECT_FALSE(preview.Textures().UserBackground(2).HasData());
        }
    }
}

TEST_F(SettingsFileTest, AFailedSaveKeepsTheOldFile) {
    const std::string path = File("show.lpp");
    WriteFileBytes(path, Bytes{'o', 'l', 'd'});
    LSuperPreview preview(false);
    preview.Textures().UserBackground(0) = Bitmap(PngBytes(1, 2, 3), "a.png");
    // Room for 100 bytes is less than the 700 of a default file, so writing starts and then fails
    // part of the way.
    const int64_t room = SetWriteFileRoom(100);
    EXPECT_FALSE(preview.SaveSettings(path.c_str()));
    // The former room is put back before anything else is written, so that the second save below
    // fails because of its folder and not because of this limit.
    SetWriteFileRoom(room);
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));
    // The folder must hold the old file and nothing else, so a partly written file under another
    // name would be noticed too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_EQ(m_boxes.Boxes().size(), 1U);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Saving failed");
    EXPECT_EQ(m_boxes.Boxes()[0].text.rfind(path + "\n\n", 0), 0U);
    // The path and the two line ends are already accounted for, so a longer text means that a
    // reason follows them.
    EXPECT_GT(m_boxes.Boxes()[0].text.size(), path.size() + 2);

    // A folder that does not exist: the same box, nothing made.
    EXPECT_FALSE(preview.SaveSettings(File("missing/show.lpp").c_str()));
    EXPECT_EQ(m_boxes.Boxes().size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "missing"));
}

// What is not a file is refused at once with a box naming it: /dev/zero, which would feed the
// background list for ever, and a pipe nobody writes, which would block the open.
TEST_F(SettingsFileTest, PipesAndDevicesAreRefusedWithABox) {
    const std::string pipe = File("pipe.lpp");
    // The pipe has no writer, so an ordinary open for reading would wait without end and the test
    // would hang instead of failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } rows[] = {
        {"/dev/zero", "/dev/zero: a device, not a file!"},
        {pipe, pipe + ": a pipe, not a file!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        LSuperPreview preview(false);
        ScriptedResponder boxes;
        ScopedResponder responder(boxes);
        EXPECT_FALSE(preview.LoadSettings(row.path.c_str()));
        ASSERT_EQ(boxes.Boxes().size(), 1U);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Load failed!");
        // The path appears twice, once as the heading of the box and once in the reason, as in
        // "/dev/zero", an empty line, then "/dev/zero: a device, not a file!".
        EXPECT_EQ(boxes.Boxes()[0].text, row.path + "\n\n" + row.reason);
        // With null for the bytes the image is read from the path, so this call has to meet the
        // same refusal as the settings file.
        EXPECT_FALSE(preview.LoadBackgroundImage(row.path.c_str(), 0, nullptr));
        ASSERT_EQ(boxes.Boxes().size(), 2U);
        EXPECT_EQ(boxes.Boxes()[1].text, row.path + "\n\n" + row.reason);
    }
}

TEST_F(SettingsFileTest, BackgroundsLoadIntoTheFirstFreeSlotAndClearKeepingTheirBytes) {
    const XAString<char> png = PngBytes(0, 255, 0);
    LSuperPreview preview(false);
    LSuperPreviewPars& pars = preview.Pars();
    // Names alone make a background count as taken: none of the four has an image, and yet the -1
    // below finds no free one. Both refusals, for no free slot and for the index 4, come without a
    // box.
    pars.o_bg0_filename = "a.png";
    pars.o_bg1_filename = "b.png";
    pars.o_bg2_filename = "c.png";
    pars.o_bg3_filename = "d.png";
    EXPECT_FALSE(preview.LoadBackgroundImage("drop.png", -1, &png));
    EXPECT_FALSE(preview.LoadBackgroundImage("drop.png", 4, &png));
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Emptying the name is enough to free background 1, and the next load with -1 has to pick it.
    pars.o_bg1_filename = XAString<char>();
    ASSERT_TRUE(preview.LoadBackgroundImage("drop.png", -1, &png));
    // Loading publishes mode 1 along with the name, and clearing publishes mode 2 with an empty
    // name, as checked further down.
    EXPECT_EQ(Values().o_bg1, 1);
    EXPECT_EQ(Values().o_bg1_filename, XAString<char>("drop.png"));
    EXPECT_EQ(preview.Textures().UserBackground(1).GetImageBytes(), png);
    EXPECT_EQ(preview.Textures().UserBackground(1).GetIntensity(), 1.0F);

    // Undecodable bytes: the box, nothing changed.
    const XAString<char> junk("not an image");
    EXPECT_FALSE(preview.LoadBackgroundImage("junk.jpg", 1, &junk));
    ASSERT_EQ(m_boxes.Boxes().size(), 1U);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Load failed");
    EXPECT_EQ(m_boxes.Boxes()[0].text, "junk.jpg\n\nCannot read image! (invalid/unknown format)");
    // The picture loaded before must still be there, so the new bytes may only replace it once
    // they have proved readable.
    EXPECT_EQ(preview.Textures().UserBackground(1).GetImageBytes(), png);

    // Clearing the last named background (3 here), then background 1.
    EXPECT_TRUE(preview.ClearBackgroundImage(-1));
    EXPECT_EQ(Values().o_bg3, 2);
    EXPECT_TRUE(Values().o_bg3_filename.IsEmpty());
    EXPECT_TRUE(preview.ClearBackgroundImage(1));
    EXPECT_EQ(Values().o_bg1, 2);
    EXPECT_TRUE(Values().o_bg1_filename.IsEmpty());
    EXPECT_EQ(preview.Textures().UserBackground(1).GetImageBytes(), png);
    // An index without a background is refused.
    EXPECT_FALSE(preview.ClearBackgroundImage(5));

    // The kept bytes travel with the next save.
    ASSERT_TRUE(preview.SaveSettings(File("kept.lpp").c_str()));
    LSuperPreview reader(false);
    ASSERT_TRUE(reader.LoadSettings(File("kept.lpp").c_str()));
    EXPECT_EQ(reader.Textures().UserBackground(1).GetImageBytes(), png);
}

TEST_F(SettingsFileTest, BackgroundDialogAndSettingsDialogs) {
    const std::string image = File("pick.png");
    WriteFileBytes(image, BytesOf(PngBytes(0, 0, 255)));
    LSuperPreview preview(false);
    preview.Pars().o_bg2_filename = "old.png";
    // The answers are used up in order: the picture for the background, then an empty one, meaning
    // cancelled, for the save dialog and another for the load dialog.
    ScriptedFileDialogs dialogs({image, "", ""});
    preview.BackgroundFileDialog(2);
    preview.BackgroundFileDialog(7); // no dialog
    // If the index 7 had opened a dialog, there would be two entries here and the later calls
    // would get the wrong answers.
    ASSERT_EQ(dialogs.dialogs.size(), 1U);
    EXPECT_FALSE(dialogs.dialogs[0].save);
    EXPECT_EQ(dialogs.dialogs[0].flags, 0x88100CU);
    // The dialog starts with the name the background has at the moment.
    EXPECT_EQ(dialogs.dialogs[0].file, "old.png");
    EXPECT_EQ(dialogs.dialogs[0].defaultExtension, "");
    // The filter is a list of pairs, a label and its pattern, so ten strings are five entries and
    // index 9 is the pattern of the last.
    ASSERT_EQ(dialogs.dialogs[0].filter.size(), 10U);
    EXPECT_EQ(dialogs.dialogs[0].filter[0], "All Known Formats");
    EXPECT_EQ(dialogs.dialogs[0].filter[1], "*.jpg;*.jpeg;*.bmp;*.png");
    EXPECT_EQ(dialogs.dialogs[0].filter[9], "*.*");
    EXPECT_EQ(Values().o_bg2_filename, XAString<char>(image.c_str()));
    EXPECT_TRUE(preview.Textures().UserBackground(2).HasData());

    // An empty path asks; cancelling does nothing.
    EXPECT_FALSE(preview.SaveSettings(""));
    EXPECT_FALSE(preview.LoadSettings(""));
    ASSERT_EQ(dialogs.dialogs.size(), 3U);
    EXPECT_TRUE(dialogs.dialogs[1].save);
    EXPECT_FALSE(dialogs.dialogs[2].save);
    // The busy mark has to be taken back after a cancelled dialog as well, not only after a chosen
    // file.
    EXPECT_FALSE(preview.IsFileDialogBusy());
}

// ---------------------------------------------------------------------------------------------
// On an opened window (llvmpipe)

// Draws the top-left quarter of the client area red and nothing else.
class QuarterPreview : public LSuperPreview {
public:
    QuarterPreview() : LSuperPreview(false) {}
    // With both matrices set to identity, the rectangle is given in normalised coordinates: x from
    // -1 to 0 and y from 0 to 1 is the upper left quarter, in a 320 x 240 client the pixels 0 to
    // 159 across and 0 to 119 down.
    void DrawScene() override {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // Texturing and blending would mix other colours into the red that the screenshot test
        // measures.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor4f(1.0F, 0.0F, 0.0F, 1.0F);
        glRectf(-1.0F, 0.0F, 0.0F, 1.0F);
        glPopMatrix();
        // glPopMatrix works on the stack of the current matrix mode, so the projection has to be
        // selected again before its own pop. The mode is left at the model view.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    void DrawInfoOverlay() override {}
};

// Sets an environment variable for a scope (unset for null) and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name); old != nullptr) {
            // The old value is copied, because the pointer from getenv need not stay valid once
            // the variable is set again.
            m_old = old;
        }
        Set(value);
    }
    // A variable that did not exist is removed again and not left as an empty string; the optional
    // keeps those two cases apart.
    ~ScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }
    // A copy would restore the same variable a second time, possibly over a value set in between.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(m_name.c_str(), value, 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = std::make_unique<QuarterPreview>();
        // The clock reads the manual ticks from before the window opens, so time stands still
        // unless a test moves it, and a notice cannot run out because the machine is slow.
        m_preview->FrameClock().SetTickSource(&ReadManualTicks);
        SetDrawingSwitches(m_preview->Pars());
        ASSERT_TRUE(OpenClient(*m_preview, 320, 240));
        // The tests read pixels and query the driver directly, which needs this window's context
        // to be the current one.
        ASSERT_TRUE(m_preview->MakeGlCurrent());
        m_shotHost = std::make_unique<WindowScreenshotHost>(*m_preview);
        m_shots = std::make_unique<LPreviewScreenshots>(*m_shotHost);
    }
    [[nodiscard]] SIZE Client() const {
        RECT rect{};
        ::GetClientRect(m_preview->GetSafeHwnd(), &rect);
        // The left and top of a client rectangle are zero, so right and bottom are the size
        // itself.
        return SIZE{rect.right, rect.bottom};
    }
    // The BMP files below `folder`, as paths relative to it.
    [[nodiscard]] static std::set<std::string> Shots(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            // The test is for regular files and not for an extension, so other files are listed
            // too; empty folders are not. A folder that does not exist makes the iterator throw
            // and fails the test.
            if (entry.is_regular_file()) {
                names.insert(std::filesystem::relative(entry.path(), folder).string());
            }
        }
        return names;
    }

    LSuperPreviewParsGlobals m_globals;
    TempFolder m_folder;
    std::unique_ptr<QuarterPreview> m_preview;
    // The window's screenshots, made and driven by the test.
    std::unique_ptr<WindowScreenshotHost> m_shotHost;
    // The screenshots use the host and the host uses the window, so the three are declared in that
    // order and destroyed in the opposite one.
    std::unique_ptr<LPreviewScreenshots> m_shots;
};

TEST_F(SettingsWindowTest, TheScreenshotHasThePictureTheRightWayUp) {
    const HBitmap picture = m_shots->ReadPixels(true);
    ASSERT_NE(picture.GetHeader(), nullptr);
    EXPECT_EQ(picture.GetWidth(), 320);
    EXPECT_EQ(picture.GetHeight(), 240);

    TakenFolder folder;
    ASSERT_EQ(folder.Open(m_folder.Path().string()), 0);
    // The size given here names both the folder and the end of the file name, giving
    // "320x240/shot-320x240.bmp".
    ASSERT_TRUE(m_shots->SaveScreenshot(folder, "shot", 320, 240));
    HBitmap loaded;
    ASSERT_FALSE(
        LoadBytes(ReadFileBytes(m_folder.PathOf("320x240/shot-320x240.bmp")), loaded, true, false)
            .IsError());
    ASSERT_EQ(loaded.GetWidth(), 320);
    ASSERT_EQ(loaded.GetHeight(), 240);
    // A pixel takes four bytes with blue first, so red is at offset 2, and row 0 is the top one. A
    // picture stored upside down would be red at (10, 230) instead of (10, 10). The limits of 200
    // and 40 leave room for small differences in rendering.
    const auto red = [&](int x, int y) { return loaded.GetRow(y)[4 * x + 2]; };
    EXPECT_GT(red(10, 10), 200);  // top left
    EXPECT_LT(red(300, 10), 40);  // top right
    EXPECT_LT(red(10, 230), 40);  // bottom left
    EXPECT_LT(red(300, 230), 40); // bottom right
}

// Leaves the buffer as it was and raises no OpenGL error, so the read-back has to find out from
// the buffer itself that nothing arrived.
void NeverWrites(int, int, int, int, unsigned, unsigned, void*) {}

// Fails every band of more than 16 rows without a word, as a driver with a small read limit.
void WritesSmallBandsOnly(int x, int y, int width, int height, unsigned format, unsigned type,
                          void* pixels) {
    // A reader that starts with taller bands has to go down to 16 rows or fewer before anything
    // arrives; the 240 rows of the test window then take at least 15 bands.
    if (height <= 16) {
        glReadPixels(x, y, width, height, format, type, pixels);
    }
}

// Reads for real, then marks the first pixel with the number of the call: no two captures agree.
int g_unsteadyCalls = 0;
void Unsteady(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels) {
    glReadPixels(x, y, width, height, format, type, pixels);
    // The number is taken before it is counted up, so the first call after a reset marks its
    // pixels with 0.
    const uint32_t mark = static_cast<uint32_t>(g_unsteadyCalls++);
    std::memcpy(pixels, &mark, sizeof(mark));
}

TEST_F(SettingsWindowTest, UnsteadyCapturesEndAfterFiveAttemptsWithTheLastFirstCapture) {
    // The counter is a global and keeps its value between tests, and the marks expected below
    // count from 0.
    g_unsteadyCalls = 0;
    m_shots->SetPixelReader(&Unsteady);
    const HBitmap picture = m_shots->ReadPixels(false);
    ASSERT_NE(picture.GetHeader(), nullptr);
    EXPECT_EQ(g_unsteadyCalls, 10); // five attempts of two captures, one band each
    uint32_t mark = 0;
    std::memcpy(&mark, picture.GetRow(0), sizeof(mark));
    // Each attempt uses two marks, 0 and 1 for the first, 8 and 9 for the fifth. The result is the
    // first capture of the last attempt, so it carries 8.
    EXPECT_EQ(mark, 8U);
}

TEST_F(SettingsWindowTest, ReadBackCatchesADriverThatWritesNothing) {
    const HBitmap whole = m_shots->ReadPixels(false);
    ASSERT_NE(whole.GetHeader(), nullptr);

    m_shots->SetPixelReader(&WritesSmallBandsOnly);
    const HBitmap banded = m_shots->ReadPixels(false);
    ASSERT_NE(banded.GetHeader(), nullptr);
    // MemEqual gives a nonzero value for equal memory. The comparison runs from row 0 over all 320
    // * 240 * 4 = 307200 bytes at once, so a band put in the wrong place would show.
    EXPECT_NE(MemEqual(whole.GetRow(0), 320 * 240 * 4, banded.GetRow(0)), 0);

    m_shots->SetPixelReader(&NeverWrites);
    // Without a picture the result is a bitmap whose header is null, which is how a caller
    // recognises the failure.
    EXPECT_EQ(m_shots->ReadPixels(true).GetHeader(), nullptr);
    TakenFolder folder;
    ASSERT_EQ(folder.Open(m_folder.Path().string()), 0);
    EXPECT_FALSE(m_shots->SaveScreenshot(folder, "none", 320, 240));
    // Only files are listed, so this shows that no empty or partial picture was written; a size
    // folder without a file would not be noticed.
    EXPECT_TRUE(Shots(m_folder.Path()).empty());
}

TEST_F(SettingsWindowTest, SectionTwoSizesTheClientWithinTheScreen) {
    const auto load = [&](int32_t width, int32_t height) {
        const std::string path = m_folder.PathOf("size.lpp");
        // Version 2 has two section flags, the first absent and the second followed by the size.
        // The list before them is empty, so the size is all this file brings apart from default
        // parameters.
        WriteFileBytes(
            path, SettingsFile(2, 0).Count(-1).Flag(false).Flag(true).Size(width, height).Get());
        return m_preview->LoadSettings(path.c_str());
    };
    // A width of zero makes the whole size void: the height of 480 is not applied either, and the
    // load still succeeds.
    ASSERT_TRUE(load(0, 480));
    EXPECT_EQ(Client().cx, 320);
    EXPECT_EQ(Client().cy, 240);
    ASSERT_TRUE(load(400, 300));
    EXPECT_EQ(Client().cx, 400);
    EXPECT_EQ(Client().cy, 300);
    ASSERT_TRUE(load(100000, 100000));
    EXPECT_LE(Client().cx, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(Client().cy, GetSystemMetrics(SM_CYSCREEN));
    // The oversized request must be cut down to the screen and not ignored, so the window has to
    // be larger than the 400 of the step before.
    EXPECT_GT(Client().cx, 400);
}

TEST_F(SettingsWindowTest, ALoadedFileReachesTheWindowAndItsTextures) {
    LSuperPreview source(false);
    source.Pars().o_bg2 = 1;
    source.Pars().o_bg2_filename = "bg.png";
    source.Textures().UserBackground(2) = Bitmap(PngBytes(0, 255, 0), "bg.png");
    const std::string path = m_folder.PathOf("show.lpp");
    ASSERT_TRUE(source.SaveSettings(path.c_str()));
    // Background n has its texture in slot 14 + n, so background 2 uses slot 16. It must be empty
    // beforehand, otherwise the check at the end would prove nothing about the load.
    ASSERT_FALSE(m_preview->Gl().Slot(16).valid);
    ASSERT_TRUE(m_preview->LoadSettings(path.c_str()));
    // The window follows the published values and builds the background's texture.
    EXPECT_EQ(m_preview->Pars().o_bg2, 1);
    EXPECT_EQ(m_preview->Pars().o_bg2_filename, XAString<char>("bg.png"));
    EXPECT_TRUE(m_preview->Textures().UserBackground(2).HasData());
    EXPECT_TRUE(m_preview->Gl().Slot(16).valid);
}

// A picture whose header declares more than the driver's textures take is never decoded: the
// 146-byte RLE4 BMP of 5 x 10,944,576 pixels is refused as a background with its size, and a
// settings file of eight of them loads their bytes but builds no texture.
TEST_F(SettingsWindowTest, PicturesLargerThanATextureAreNeverDecoded) {
    const int32_t limit = m_preview->Gl().TextureSideLimit();
    GLint driver = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driver);
    ASSERT_EQ(limit, driver);
    // The test only means something if the picture's height exceeds what this driver takes, so a
    // driver with a larger limit stops it here.
    ASSERT_LT(limit, 10'944'576);
    const XAString<char> tall = StringOf(TallRle4Bmp());
    ScriptedResponder boxes;
    ScopedResponder responder(boxes);
    EXPECT_FALSE(m_preview->LoadBackgroundImage("tall.bmp", 0, &tall));
    ASSERT_EQ(boxes.Boxes().size(), 1U);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Load failed");
    EXPECT_EQ(boxes.Boxes()[0].text, "tall.bmp\n\nCannot read image! (5 x 10944576 pixels, more "
                                     "than " +
                                         std::to_string(limit) + " on a side)");
    EXPECT_FALSE(m_preview->Textures().UserBackground(0).HasData());

    // The slot records as a settings file holds them: the bytes, the name, the format (BMP).
    MemoryArchive record(0);
    // The record is written field by field, without a bitmap object, so the test never has to open
    // the picture itself to make the file.
    record.WriteVersion(1, 1);
    record.WriteString(tall);
    record.WriteString("tall.bmp");
    record.WriteCount(LLaserPreviewBitmap::kFormatBmp);
    for (const float value : {1.0F, 1.0F, 0.0F, 0.0F, 1.0F}) {
        record.WriteFloat(value);
    }
    LSuperPreviewPars named;
    for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
        *named.bgMode[n] = 1;
        *named.bgFilename[n] = "tall.bmp";
    }
    SettingsFile file(3, 0, named);
    // The slot number and the finished record together have the form that Slot writes, here with
    // the same record for all eight slots.
    for (int n = 0; n < 8; ++n) {
        file.Count(n).Raw(BytesOf(record.GetString()));
    }
    const Bytes bytes = file.Raw(kWrittenEnd).Get();
    const std::string path = m_folder.PathOf("tall.lpp");
    WriteFileBytes(path, bytes);
    ASSERT_TRUE(m_preview->LoadSettings(path.c_str()));
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        // The bytes are kept although no texture can be made of them, so having data and having a
        // valid texture are separate states.
        EXPECT_TRUE(m_preview->Textures().UserBackground(n).HasData());
        EXPECT_FALSE(m_preview->Gl().Slot(14 + n).valid);
    }
    // Still the one box from the refused background above: the load adds none for pictures that it
    // keeps without a texture.
    EXPECT_EQ(boxes.Boxes().size(), 1U);
}

// Ctrl+Alt+W says in the overlay where its shot went, as the user reads the path: its folder
// and its name on lines of their own; a temporary folder that cannot hold the series is said
// too. The next shot does not show the notice of the one before.
TEST_F(SettingsWindowTest, TheScreenshotKeySaysWhereItWrote) {
    m_preview->SetClientSize(320, 240);
    const unsigned keys = kPreviewKeyCtrl | kPreviewKeyAlt;
    {
        // The braces end this scope before the next folder is set, so each part sees its own "TMP"
        // and the variable gets its former value back in between.
        ScopedEnv tmp("TMP", m_folder.Path().c_str());
        ASSERT_TRUE(m_preview->RunKeyCommand('W', keys));
        const std::string folder = (m_folder.Path() / "SuperPreview" / "Bmp" / "320x240").string();
        // The notice separates its lines with '\r': the heading, the folder with a slash at its
        // end, and the file name.
        EXPECT_EQ(m_preview->FrameClock().GetNotice(),
                  "Screenshot written in\r" + folder + "/\rSuperPreview-0000-320x240.bmp");
        EXPECT_TRUE(std::filesystem::exists(folder + "/SuperPreview-0000-320x240.bmp"));
        EXPECT_TRUE(m_preview->FrameClock().IsNoticeShown());
    }
    // At this smallest size a long path is broken into lines the picture holds whole.
    const std::string deep = m_folder.PathOf("a-temporary-folder-with-a-long-name/and-another");
    std::filesystem::create_directories(deep);
    {
        ScopedEnv tmp("TMP", deep.c_str());
        ASSERT_TRUE(m_preview->RunKeyCommand('W', keys));
    }
    // The lines are measured with the window's own view and parameters, so the widths are those
    // the overlay would use.
    const LPreviewTextPainter painter(m_preview->Gl(), m_preview->GetView(), m_preview->Pars());
    const std::string shown = m_preview->WrappedNotice();
    // The text position is a fraction in thousandths of a pixel unit: an o_draw_text_x of 0.125
    // would put the text 125 pixels in and leave 320 - 8 - 125 = 187 for a line.
    const int room = 320 - 8 - static_cast<int>(m_preview->Pars().o_draw_text_x * 1000.0F);
    std::string joined;
    size_t lines = 0;
    // Walks over the lines, the last one included, which has no '\r' after it. For "ab\rc" the
    // starts are 0 and 3; then start becomes 5, past the size of 4, and the loop ends with two
    // lines counted.
    for (size_t start = 0; start <= shown.size(); ++lines) {
        const size_t end = std::min(shown.find('\r', start), shown.size());
        const std::string line = shown.substr(start, end - start);
        int width = 0;
        int height = 0;
        painter.MeasureText(line.c_str(), width, height, true);
        EXPECT_LE(width, room) << line;
        joined += line;
        start = end + 1;
    }
    std::string notice = m_preview->FrameClock().GetNotice();
    // The notice has one line more than it has '\r', so a larger count proves that lines were
    // broken. This must be counted before the separators are erased below.
    EXPECT_GT(lines, 1U + static_cast<size_t>(std::count(notice.begin(), notice.end(), '\r')))
        << "the path needs breaking at this size: " << notice;
    // Taking the separators out of the notice leaves the same form as the joined lines, so the
    // comparison finds any character lost or added at a break.
    std::erase(notice, '\r');
    EXPECT_EQ(joined, notice) << "the lines hold the notice, nothing left out";

    m_folder.MakeFile("plain");
    {
        // "TMP" names a plain file here, in which no folder can be made. The key still counts as
        // handled, and only the notice tells of the failure.
        ScopedEnv tmp("TMP", m_folder.PathOf("plain").c_str());
        ASSERT_TRUE(m_preview->RunKeyCommand('W', keys));
        EXPECT_EQ(m_preview->FrameClock().GetNotice().rfind("No screenshot could be written", 0),
                  0U)
            << m_preview->FrameClock().GetNotice();
    }
}

TEST_F(SettingsWindowTest, SeriesNamesCountUpInTheTemporaryFolder) {
    m_preview->SetClientSize(640, 480);
    ASSERT_EQ(Client().cx, 640);
    const std::filesystem::path bmp = m_folder.Path() / "SuperPreview" / "Bmp";
    {
        ScopedEnv tmp("TMP", m_folder.Path().c_str());
        ASSERT_TRUE(m_shots->SaveScreenshotSeries(false));
        ASSERT_TRUE(m_shots->SaveScreenshotSeries(false));
        // A shot of number 2 exists already: the next call takes 3.
        m_folder.MakeFile("SuperPreview/Bmp/640x480/SuperPreview-0002-640x480.bmp");
        ASSERT_TRUE(m_shots->SaveScreenshotSeries(false));
    }
    EXPECT_EQ(Shots(bmp), (std::set<std::string>{"640x480/SuperPreview-0000-640x480.bmp",
                                                 "640x480/SuperPreview-0001-640x480.bmp",
                                                 "640x480/SuperPreview-0002-640x480.bmp",
                                                 "640x480/SuperPreview-0003-640x480.bmp"}));
    // The counter holds the number for the next shot: 0 and 1 were written, 2 was passed over
    // because the file exists, 3 was written.
    EXPECT_EQ(m_shots->GetScreenshotCounter(), 4);

    // Without "TMP" the shots go to "TMPDIR".
    TempFolder other;
    {
        // "TMP" has to be unset here, as a value in it would be used before "TMPDIR".
        ScopedEnv tmp("TMP", nullptr);
        ScopedEnv tmpdir("TMPDIR", other.Path().c_str());
        ASSERT_TRUE(m_shots->SaveScreenshotSeries(false));
    }
    // The number goes on from the counter although this folder is new and empty, so the series
    // belongs to the screenshot object and not to the folder.
    EXPECT_EQ(Shots(other.Path() / "SuperPreview" / "Bmp"),
              (std::set<std::string>{"640x480/SuperPreview-0004-640x480.bmp"}));
}

// A link planted in the shared temporary folder is never followed: at "SuperPreview" the series
// is refused, at a size folder the shot is not written, and the folders the links lead to stay
// as they were.
TEST_F(SettingsWindowTest, SeriesNeverFollowsALinkInTheTemporaryFolder) {
    m_preview->SetClientSize(640, 480);
    TempFolder outside;
    outside.MakeFile("notes.txt");
    const std::set<std::string> before = Shots(outside.Path());
    ScopedEnv tmp("TMP", m_folder.Path().c_str());
    std::filesystem::create_directory_symlink(outside.Path(), m_folder.Path() / "SuperPreview");
    EXPECT_FALSE(m_shots->SaveScreenshotSeries(false));
    EXPECT_FALSE(std::filesystem::exists(outside.Path() / "Bmp"));

    // Removes the link itself and leaves the folder it points to, so the second part can put real
    // folders in its place.
    std::filesystem::remove(m_folder.Path() / "SuperPreview");
    std::filesystem::create_directories(m_folder.Path() / "SuperPreview" / "Bmp");
    std::filesystem::create_directory_symlink(outside.Path(),
                                              m_folder.Path() / "SuperPreview" / "Bmp" / "640x480");
    // The series reports success even though its one shot could not go into the linked folder, so
    // the return value alone does not prove that a file was written; the checks below look at the
    // target instead.
    EXPECT_TRUE(m_shots->SaveScreenshotSeries(false));
    EXPECT_EQ(Shots(outside.Path()), before);
    // Counts entries of any kind, so an empty folder made through the link would be found too,
    // which the list of files above would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.Path()), {}), 1);
}

// Every picture of the series is as large as its folder and its name say (the window's client
// area, not its frame, takes the size), the shot at the window's own size is written once, and
// the overlay counts the files there are.
TEST_F(SettingsWindowTest, AllSizesUpToTheScreen) {
    // The list of sizes expected below ends at this screen size, so another screen would need
    // another list.
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    RECT outer{};
    ::GetWindowRect(m_preview->GetSafeHwnd(), &outer);
    ASSERT_GT(outer.right - outer.left, 320) << "the window has no frame to tell from its client";
    ScopedEnv tmp("TMP", m_folder.Path().c_str());
    ASSERT_TRUE(m_shots->SaveScreenshotSeries(true));
    std::set<std::string> expected;
    for (const char* size :
         {"160x120", "320x240", "640x480", "800x600", "1024x768", "1024x1024", "1280x1024"}) {
        // All sizes of one series share a number, here 0000. The window's own 320x240 is one of
        // the listed sizes and so appears once.
        expected.insert(std::string(size) + "/SuperPreview-0000-" + size + ".bmp");
    }
    const std::filesystem::path bmp = m_folder.Path() / "SuperPreview" / "Bmp";
    EXPECT_EQ(Shots(bmp), expected);
    for (const std::string& shot : expected) {
        // The BMP header's width and height (a negative height: rows top-down).
        const Bytes bytes = ReadFileBytes((bmp / shot).string());
        // The file header takes 14 bytes and the info header begins with its own 4-byte size, so
        // the width is at offset 18 and the height at 22, which ends at byte 26.
        ASSERT_GE(bytes.size(), 26U) << shot;
        int32_t width = 0;
        int32_t height = 0;
        std::memcpy(&width, bytes.data() + 18, 4);
        std::memcpy(&height, bytes.data() + 22, 4);
        // The size is rebuilt as text and compared with the folder part of the path, so
        // "640x480/..." must hold a picture of 640 by 480.
        EXPECT_EQ(std::to_string(width) + "x" + std::to_string(std::abs(height)),
                  shot.substr(0, shot.find('/')))
            << shot;
    }
    EXPECT_EQ(m_shots->LastSeries().written, 7);
    // The notice names one file and counts the others, so seven written files give 6 more.
    EXPECT_NE(m_shots->SeriesNotice().find("\rand 6 more, a folder for each size, in\r"),
              std::string::npos)
        << m_shots->SeriesNotice();
    // The window has its size back.
    EXPECT_EQ(Client().cx, 320);
    EXPECT_EQ(Client().cy, 240);
}

} // namespace
