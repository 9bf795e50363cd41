/*
 * Exercises the file layer from its name rules up to deleting files on a drive. The first tests
 * need no disk: they check name format, attribute and time packing, checksums and the filling of a
 * file record from search data. The remaining tests run on a fixture that maps drive X: to a
 * temporary folder, so a path such as X:\dir is compared with the Linux folder behind it. Where
 * real files cannot produce a condition, such as a hidden or locked file, the tests install fakes
 * that change or refuse file system calls. Environment variables and fakes outlive a single call
 * and have to be reset after use.
 */
#include "system/files/FsLayer.h"

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "system/files/Crc32.h"
#include "system/files/Dates.h"
#include "system/files/FsError.h"
#include "system/files/LSmbFsSearchHandle.h"
#include "tests/support/FolderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Zero means the name is acceptable. The negative results belong to the long-code numbering: -132
// to -136 all lie in the run that SysErrorToFsError turns into -12, and -102 becomes -10.
TEST(FsLayerTest, NameFormat) {
    struct Case {
        const char* path;
        int32_t result;
    };
    // A base name may have 14 characters, and the 15th gives -132; an extension of five gives
    // -133. A second dot or a forbidden character gives -135, a doubled separator inside the path
    // -136, and a network path without both server and share -102. The 17 punctuation marks are
    // allowed characters, so that row fails on length alone. The last row shows that the first bad
    // part decides: the space in its second part gives -135, although the third part is too long.
    const Case cases[] = {
        {"abcdefghijklmn.txt", 0},
        {"abcdefghijklmno", -132},
        {"abcdefghijklmno.x", -132},
        {"a.abcde", -133},
        {"a.b.c", -135},
        {"a b", -135},
        {"dir\\\\file", -136},
        {"dir//file", -136},
        {"\\\\server", -102},
        {"\\\\server\\", -102},
        {"\\\\\\share", -102},
        {"\\\\s\\sh\\x", 0},
        {"\\\\s\\sh", 0},
        {"C:\\dir\\file.txt", 0},
        {"a*b?", 0},
        {"..", 0},
        {"x\\..\\y", 0},
        {"..a", -135},
        {"a..", -135},
        {".abc", 0},
        {"x.", 0},
        {"dir\\", 0},
        {"\\dir", 0},
        {"", 0},
        {"a:b:c", -135},
        {"a\"b", -135},
        {"a|b", -135},
        {"a\x7F", -135},
        {"!#$%&'()+,-;=[]^_", -132},
        {"{}~@`.\xE9\x80", 0},
        {"bad\\x y.z\\abcdefghijklmnop", -135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(XAString<char>(c.path).FsCheckNameFormat(), c.result);
    }
}

TEST(FsLayerTest, AttributesAndPackedTimes) {
    // 0x21 is archive (0x20) plus read-only (0x01). Read-only keeps its bit but archive moves down
    // to 0x08, which makes 0x09; the bits cannot simply be copied.
    EXPECT_EQ(FsAttributesFromWin32(0x21), 0x09);
    EXPECT_EQ(FsAttributesFromWin32(0x10), 0x10);
    // 0x80 is FILE_ATTRIBUTE_NORMAL, which says that no other attribute is set, so nothing
    // remains.
    EXPECT_EQ(FsAttributesFromWin32(0x80), 0);
    EXPECT_EQ(FsAttributesFromWin32(0x07), 0x07);
    // With every input bit set, just the five known bits may come through.
    EXPECT_EQ(FsAttributesFromWin32(0xFFFFFFFF), 0x1F);

    // 12:00:00 on 15 March 2005 local time, in a zone one hour east of UTC (bias -3600), and
    // in UTC itself; and a moment before 1601, which counts as its first second.
    const int64_t day = DateToJulianDay(15, 3, 2005) - JulianDay1601;
    // Builds a time stamp from a local time. The bias is what must be added to local time to get
    // UTC, so noon with a bias of -3600 is stored as 11:00 UTC.
    const auto stamp = [&](double bias, int64_t extraSeconds) {
        // File times count steps of 100 nanoseconds from 1601, hence the factor of ten million.
        // The product is about 1.28e17 for this date and needs 64 bits.
        const int64_t units =
            ((day * 86400 + 43200) + static_cast<int64_t>(bias) + extraSeconds) * 10000000;
        return FsTimeStamp{static_cast<int32_t>(units >> 32), static_cast<uint32_t>(units), bias};
    };
    struct Case {
        FsTimeStamp time;
        uint16_t date;
        uint16_t packedTime;
    };
    // The packed time counts two-second steps: noon is 43200 seconds, so 21600. 43199 seconds
    // later it is 23:59:59, and 86399 / 2 is rounded down to 43199. One second more reaches
    // midnight, so the date moves on by one and the time returns to 0. The first two rows must
    // agree, because the bias is taken off again.
    const Case cases[] = {
        {stamp(-3600.0, 0), 0x1E6F, 21600},
        {stamp(0.0, 0), 0x1E6F, 21600},
        {stamp(0.0, 43199), 0x1E6F, 43199},
        {stamp(0.0, 43200), 0x1E70, 0},
        {FsTimeStamp{-1, 0, 0.0}, static_cast<uint16_t>(JulianDayToPackedDate(JulianDay1601)), 0},
    };
    for (const Case& c : cases) {
        uint16_t date = 0;
        uint16_t packedTime = 0;
        FileTimeToPackedDateTime(c.time, date, packedTime);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(packedTime, c.packedTime);
    }
}

TEST(FsLayerTest, Crc32) {
    // 0xCBF43926 is the well-known check value of the standard CRC-32 for these nine digits.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
    // No bytes give 0. A negative length and a null pointer are treated the same way and must not
    // be read from.
    EXPECT_EQ(Crc32("123456789", 0), 0u);
    EXPECT_EQ(Crc32("123456789", -5), 0u);
    EXPECT_EQ(Crc32(nullptr, 4), 0u);
}

TEST(FsLayerTest, FileInfoNames) {
    WIN32_FIND_DATAA data = {};
    data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
    // The size is expected to be 77 further down, so the high half is dropped: a file of 4 GiB
    // plus 77 bytes is reported as 77 bytes.
    data.nFileSizeHigh = 1;
    data.nFileSizeLow = 77;
    // FILETIME stores its low half first, so low is 5 and high is 6; the checks below would catch
    // a swap.
    data.ftLastWriteTime = FILETIME{5, 6};
    struct Case {
        const char* longName;
        const char* shortName;
        const char* name;
    };
    // The short name field takes the long name if that fits the layer's rules, even when the
    // system offers an alternate such as SCENE.DAT. Otherwise the alternate is used, and without
    // one the long name is cut to 19 characters.
    const Case cases[] = {
        {"scene.dat", "", "scene.dat"},
        {"scene.dat", "SCENE.DAT", "scene.dat"},
        {"A rather long name.text", "ARATHE~1.TEX", "ARATHE~1.TEX"},
        {"A rather long name.text", "", "A rather long name."},
        // Windows é (0xE9) is 0x82 in the base character set.
        {"caf\xE9", "", "caf\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longName);
        std::strcpy(data.cFileName, c.longName);
        std::strcpy(data.cAlternateFileName, c.shortName);
        FsFileInfo info;
        info.FromFindData(data);
        // The long name keeps its original bytes; the change of character set affects the short
        // field alone.
        EXPECT_STREQ(info.longName.CStr(), c.longName);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.size, 77u);
        EXPECT_EQ(info.attributes, FsAttribute::Archive | FsAttribute::ReadOnly);
        EXPECT_EQ(info.time.high, 6);
        EXPECT_EQ(info.time.low, 5u);
        EXPECT_EQ(info.time.bias, GetTimeZoneBiasDouble());
    }
}

class FsLayerFolderTest : public FolderFixture {
protected:
    // The variable tells the layer which Linux folder stands for drive X:.
    void SetUp() override {
        FolderFixture::SetUp();
        setenv("VORPANE_DRIVE_X", m_temp.Path().c_str(), 1);
    }
    // Puts back default fakes, so that a refusal installed by one test cannot make the next one
    // fail.
    void TearDown() override {
        unsetenv("VORPANE_DRIVE_X");
        SetFileSystemFakes(FileSystemFakes{});
    }
};

TEST_F(FsLayerFolderTest, FileInfoAndFolderChecks) {
    fs::create_directories(Linux("dir/sub"));
    MakeFile("dir/file.txt");
    FsFileInfo info;
    EXPECT_EQ(FsGetFileInfo("X:\\dir\\file.txt", info), 0);
    EXPECT_STREQ(info.name, "file.txt");
    EXPECT_EQ(info.size, 3u);
    // Trailing backslashes, even two of them, are ignored when a single entry is looked up.
    EXPECT_EQ(FsGetFileInfo("X:\\dir\\sub\\\\", info), 0);
    EXPECT_EQ(info.attributes, FsAttribute::Folder);
    // This call describes exactly one entry, so a wildcard is refused even though it would match a
    // single file here.
    EXPECT_EQ(FsGetFileInfo("X:\\dir\\*.txt", info), FsError::InvalidArgument);
    EXPECT_EQ(FsGetFileInfo("X:\\dir\\none", info), FsError::NotFound);

    struct Case {
        const char* name;
        int32_t result;
    };
    // A path that names a file is AccessDenied, not NotFound, which lets a caller tell a wrong
    // kind of entry from a missing one. Letter case and a trailing backslash make no difference,
    // and a bare drive counts as a folder.
    const Case cases[] = {
        {"X:\\dir", 0},
        {"X:\\DIR\\Sub\\", 0},
        {"X:\\dir\\file.txt", FsError::AccessDenied},
        {"X:\\dir\\none", FsError::NotFound},
        {"X:\\none\\none", FsError::NotFound},
        {"X:\\", 0},
        {"X:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FsCheckFolder(c.name), c.result);
    }

    LSmbFsSearchHandle search;
    // A handle that has no search open refuses to close, and so does one that was closed already.
    EXPECT_EQ(search.Close(), FsError::InvalidHandle);
    EXPECT_EQ(search.FindFirst("X:\\dir\\", info), 0) << "a folder's contents";
    EXPECT_STREQ(info.name, ".");
    EXPECT_EQ(search.Close(), 0);
    EXPECT_EQ(search.Close(), FsError::InvalidHandle);
}

TEST_F(FsLayerFolderTest, RootsThatCannotBeListedStillCountAsFolders) {
    // The drive's root entry cannot be read, but its volume can be queried.
    FileSystemFakes fakes;
    // Returning a nonzero error makes the call fail with it; ERROR_SUCCESS lets it go through.
    // Here just searches fail, which leaves the volume query working.
    fakes.refuse = [](FakedCall call, const char*) -> DWORD {
        return call == FakedCall::Search ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    };
    SetFileSystemFakes(fakes);
    EXPECT_EQ(FsCheckFolder("X:\\"), 0);
    EXPECT_EQ(FsMakeFolderTree("X:\\"), 0);
    // The fallback to the volume holds for roots only: below the root the refusal is passed on.
    EXPECT_EQ(FsCheckFolder("X:\\dir"), FsError::AccessDenied);
    // The starting text shows that a successful call overwrites the label, here with an empty one.
    XAString<char> label = "unchanged";
    EXPECT_EQ(FsGetVolumeInfo("X:\\dir\\x.txt", label), 0);
    EXPECT_STREQ(label.CStr(), "");
}

TEST_F(FsLayerFolderTest, MakesFolderTrees) {
    EXPECT_EQ(FsMakeFolderTree("X:\\deep\\er\\tree\\"), 0);
    EXPECT_TRUE(fs::is_directory(Linux("deep/er/tree")));
    EXPECT_EQ(FsMakeFolderTree("X:\\deep\\er\\tree"), 0) << "nothing to create";
    EXPECT_EQ(FsMakeFolderTree("X:\\Deep\\ER\\other"), 0) << "names match without regard to case";
    EXPECT_TRUE(fs::is_directory(Linux("deep/er/other")));
    MakeFile("deep/file");
    // A file in the middle of the path stops the work, and nothing is created beneath it.
    EXPECT_EQ(FsMakeFolderTree("X:\\deep\\file\\x"), FsError::AccessDenied);
    EXPECT_FALSE(fs::exists(Linux("deep/file/x")));
    // Unlike the tree version, this makes a single level: an existing folder is an error and so is
    // a missing parent.
    EXPECT_EQ(FsCreateFolder("X:\\deep"), FsError::AlreadyExists);
    EXPECT_EQ(FsCreateFolder("X:\\none\\x"), FsError::NotFound);
    // A missing drive folder is a bare root that cannot be made.
    setenv("VORPANE_DRIVE_Y", Linux("missing").c_str(), 1);
    EXPECT_EQ(FsMakeFolderTree("Y:\\a"), FsError::InvalidName);
    // The fixture cleans up X: but not Y:, so the test has to do it.
    unsetenv("VORPANE_DRIVE_Y");
}

TEST_F(FsLayerFolderTest, DeletesFilesByName) {
    fs::create_directories(Linux("dir/sub"));
    MakeFile("dir/a.tmp");
    MakeFile("dir/b.tmp");
    MakeFile("dir/locked.tmp");
    MakeFile("dir/hidden.tmp");
    MakeFile("dir/keep.txt");
    MakeFile("dir/readonly.tmp");
    fs::permissions(Linux("dir/readonly.tmp"), fs::perms::owner_read);
    FileSystemFakes fakes;
    // Adds the hidden flag to the search data of one file, as a plain Linux file has no such
    // attribute.
    fakes.findData = [](const char* linuxPath, WIN32_FIND_DATAA& data) {
        if (std::string(linuxPath).ends_with("/hidden.tmp")) {
            data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
        }
    };
    // Simulates a file in use by refusing its deletion; searches still find it.
    fakes.refuse = [](FakedCall call, const char* linuxPath) -> DWORD {
        return call == FakedCall::Delete && std::string(linuxPath).ends_with("/locked.tmp")
                   ? ERROR_SHARING_VIOLATION
                   : ERROR_SUCCESS;
    };
    SetFileSystemFakes(fakes);

    int32_t files = -1;
    int32_t folders = -1;
    EXPECT_EQ(FsDeleteTree("X:\\dir\\*.none", false, files, folders), 0) << "nothing matches";
    // Without a wildcard the caller asked for this one file, so a problem with it is reported
    // instead of being passed over.
    EXPECT_EQ(FsDeleteTree("X:\\dir\\readonly.tmp", false, files, folders),
              FsError::WriteProtected);
    EXPECT_EQ(FsDeleteTree("X:\\dir\\locked.tmp", false, files, folders), FsError::AccessDenied);
    EXPECT_EQ(FsDeleteTree("X:\\dir\\none.tmp", false, files, folders), FsError::NotFound);
    // Nothing follows the last backslash, so there is no name to delete.
    EXPECT_EQ(FsDeleteTree("X:\\dir\\", false, files, folders), FsError::InvalidName);
    EXPECT_EQ(FsDeleteTree("X:\\none\\*.tmp", false, files, folders), 0)
        << "a missing folder matches nothing";
    // With a wildcard: read-only, hidden and busy entries are passed over.
    EXPECT_EQ(FsDeleteTree("X:\\dir\\*.tmp", false, files, folders), 0);
    // Five files match *.tmp, but three of them are read-only, hidden or busy, which leaves a.tmp
    // and b.tmp.
    EXPECT_EQ(files, 2);
    EXPECT_EQ(folders, 0);
    for (const char* name : {"locked.tmp", "hidden.tmp", "keep.txt", "readonly.tmp", "sub"}) {
        EXPECT_TRUE(fs::exists(Linux("dir") / name)) << name;
    }
    // Without the tree flag a folder goes only when empty.
    EXPECT_EQ(FsDelete("X:\\dir", false), FsError::AccessDenied);
    EXPECT_EQ(FsDelete("X:\\dir\\sub", false), 0);
    EXPECT_FALSE(fs::exists(Linux("dir/sub")));
}

TEST_F(FsLayerFolderTest, VolumeLabels) {
    XAString<char> label = "unchanged";
    EXPECT_EQ(FsGetVolumeInfo("X:\\anything", label), 0);
    EXPECT_STREQ(label.CStr(), "");
    setenv("VORPANE_DRIVE_Y", Linux("missing").c_str(), 1);
    label = "unchanged";
    EXPECT_EQ(FsGetVolumeInfo("Y:\\a", label), FsError::NotFound);
    // On failure the label is left as it was, in contrast to the success above, which clears it.
    EXPECT_STREQ(label.CStr(), "unchanged");
    unsetenv("VORPANE_DRIVE_Y");
}

} // namespace
