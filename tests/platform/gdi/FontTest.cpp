/*
 * Checks how the platform layer turns a face name, weight and slant into a font file, and how
 * fonts are created, measured and read through a device context. The name tests call
 * ResolveFontFace directly and compare paths under one font folder, while the others go through
 * CreateFontA and SelectObject as a program would. GetLastError is part of the expected result
 * wherever a call should fail. The tests that select a font put the earlier one back before
 * deleting it, since a font still selected into a context refuses deletion.
 */
#include "platform/gdi/Font.h"

#include "platform/gdi/Text.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The DejaVu files must be installed here: the name tests check that each resolved file exists,
// and the font data test opens one by its full path.
constexpr const char* kFolder = "/usr/share/fonts/truetype/dejavu/";

// The table tag GetFontData takes: the four letters in memory order.
constexpr DWORD Tag(const char (&name)[5]) {
    // Each char passes through uint8_t first so that a negative one cannot sign-extend over the
    // higher bytes. The first letter lands in the lowest byte: "cmap" gives 0x70616D63.
    return static_cast<DWORD>(static_cast<uint8_t>(name[0])) |
           (static_cast<DWORD>(static_cast<uint8_t>(name[1])) << 8) |
           (static_cast<DWORD>(static_cast<uint8_t>(name[2])) << 16) |
           (static_cast<DWORD>(static_cast<uint8_t>(name[3])) << 24);
}

// The face may be a name or a path to a font file; the tests below use it with paths.
HFONT Font(const char* face) {
    return CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

// Every face name the layer knows maps to its DejaVu family, without regard to case; the file
// follows the weight and slant.
TEST(FontTest, FaceNamesResolveToFiles) {
    struct Family {
        const char* regular;
        std::vector<const char*> faces;
    };
    const Family families[] = {
        {"DejaVuSans.ttf",
         {"DejaVu Sans", "Arial", "Helvetica", "Microsoft Sans Serif", "MS Shell Dlg",
          "MS Shell Dlg 2", "Segoe UI", "Tahoma", "Verdana",
          // Unknown names (also of fonts that may be installed), the empty name and null.
          "No Such Face", "Liberation Sans", "DejaVu", "Arial Black", ""}},
        {"DejaVuSansCondensed.ttf", {"DejaVu Sans Condensed", "MS Sans Serif"}},
        {"DejaVuSansMono.ttf",
         {"DejaVu Sans Mono", "Consolas", "Courier", "Courier New", "Lucida Console"}},
        {"DejaVuSerif.ttf", {"DejaVu Serif", "Georgia", "Times", "Times New Roman"}},
    };
    for (const Family& family : families) {
        for (const char* face : family.faces) {
            SCOPED_TRACE(face);
            std::string file;
            ASSERT_TRUE(ResolveFontFace(face, FW_NORMAL, FALSE, file));
            EXPECT_EQ(file, std::string(kFolder) + family.regular);
            EXPECT_TRUE(std::filesystem::exists(file));
        }
    }

    struct Row {
        const char* face;
        int weight;
        BOOL italic;
        const char* file;
    };
    // Bold starts at FW_BOLD (700): 699 still gives the regular file, and 900 gives the bold one.
    // The slanted files end in Oblique for the sans and mono families but in Italic for the serif
    // one.
    const Row rows[] = {
        {"Arial", FW_DONTCARE, FALSE, "DejaVuSans.ttf"},
        {"tahoma", FW_BOLD, FALSE, "DejaVuSans-Bold.ttf"},
        {"ms sans serif", FW_BOLD, TRUE, "DejaVuSansCondensed-BoldOblique.ttf"},
        {"Courier New", FW_NORMAL, TRUE, "DejaVuSansMono-Oblique.ttf"},
        {"TIMES NEW ROMAN", 900, TRUE, "DejaVuSerif-BoldItalic.ttf"},
        {"Georgia", 699, FALSE, "DejaVuSerif.ttf"},
        {nullptr, FW_BOLD, FALSE, "DejaVuSans-Bold.ttf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.face != nullptr ? row.face : "(null)");
        std::string file;
        ASSERT_TRUE(ResolveFontFace(row.face, row.weight, row.italic, file));
        EXPECT_EQ(file, std::string(kFolder) + row.file);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    // A face holding a path separator names a font file.
    std::string file;
    // The expected path comes from TranslatePath, so the test does not depend on where the drive
    // is mapped. Whether the file exists is not checked here.
    std::string translated;
    ASSERT_TRUE(ResolveFontFace("C:\\fonts\\Mine.ttf", FW_NORMAL, FALSE, file));
    ASSERT_TRUE(TranslatePath("C:\\fonts\\Mine.ttf", translated));
    EXPECT_EQ(file, translated);
}

// "MS Sans Serif" is DejaVu Sans Condensed at 12/11 of the size asked for: at 11 pixels it
// measures as the condensed face does at 12.
TEST(FontTest, MsSansSerifIsTheCondensedFaceAtTwelveElevenths) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // An ASSERT inside the lambda leaves only the lambda, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    const auto measure = [dc](int height, const char* face, TEXTMETRICA& metrics, SIZE& size) {
        HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, face);
        ASSERT_NE(font, nullptr);
        HGDIOBJ previous = SelectObject(dc, font);
        ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
        ASSERT_TRUE(GetTextExtentPoint32A(dc, "Conversion Parameters", 21, &size));
        SelectObject(dc, previous);
        DeleteObject(font);
    };
    TEXTMETRICA standIn{};
    TEXTMETRICA condensed{};
    TEXTMETRICA plain{};
    SIZE standInSize{};
    SIZE condensedSize{};
    SIZE plainSize{};
    ASSERT_NO_FATAL_FAILURE(measure(-11, "MS Sans Serif", standIn, standInSize));
    ASSERT_NO_FATAL_FAILURE(measure(-12, "DejaVu Sans Condensed", condensed, condensedSize));
    ASSERT_NO_FATAL_FAILURE(measure(-11, "DejaVu Sans Condensed", plain, plainSize));
    EXPECT_EQ(standIn.tmHeight, condensed.tmHeight);
    EXPECT_EQ(standInSize.cx, condensedSize.cx);
    // Shows that 11 and 12 pixels really differ in width, so the equal widths above are not just
    // rounding.
    EXPECT_GT(standInSize.cx, plainSize.cx);
    EXPECT_EQ(DeleteDC(dc), TRUE);
}

// A face given as a path gets no fallback to DejaVu Sans, unlike an unknown name: creation itself
// returns null and sets the error.
TEST(FontTest, CreateFontFailsVisibly) {
    TempFolder folder;
    const std::string text = folder.PathOf("text.ttf");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // CreateFontA reads the file.
    std::ofstream(text) << "not a font";
    struct Row {
        std::string face;
        DWORD error;
    };
    const Row rows[] = {
        {folder.PathOf("missing.ttf"), ERROR_FILE_NOT_FOUND},
        {text, ERROR_INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.face);
        // Cleared first so that an error left by the previous row cannot pass for this one.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Font(row.face.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

TEST(FontTest, GetFontDataReadsTheSelectedFont) {
    const std::string path = std::string(kFolder) + "DejaVuSans.ttf";
    HFONT font = Font(path.c_str());
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);

    // The stock system font of a fresh context has no font file.
    uint8_t bytes[8] = {};
    EXPECT_EQ(GetFontData(dc, Tag("cmap"), 0, bytes, 4), GDI_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

    HGDIOBJ systemFont = SelectObject(dc, font);
    ASSERT_EQ(systemFont, GetStockObject(SYSTEM_FONT));
    // The refused deletion must leave the font intact, because all the reads below still use it.
    EXPECT_EQ(DeleteObject(font), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);

    // The whole file: its size and the TrueType version 1.0.
    EXPECT_EQ(GetFontData(dc, 0, 0, nullptr, 0), std::filesystem::file_size(path));
    ASSERT_EQ(GetFontData(dc, 0, 0, bytes, 4), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0, 1, 0, 0}));

    // The cmap table: version 0; reads at its end come up short.
    const DWORD cmapSize = GetFontData(dc, Tag("cmap"), 0, nullptr, 0);
    ASSERT_NE(cmapSize, GDI_ERROR);
    // Also keeps cmapSize - 3 below from wrapping around, as DWORD is unsigned.
    ASSERT_GT(cmapSize, 4u);
    ASSERT_EQ(GetFontData(dc, Tag("cmap"), 0, bytes, 2), 2u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    // Three bytes remain from this offset, so a request for eight returns 3, and a null buffer
    // reports those 3 rather than the table's size. An offset exactly at the end returns 0; one
    // byte further is an error, as the first row below shows.
    EXPECT_EQ(GetFontData(dc, Tag("cmap"), cmapSize - 3, bytes, 8), 3u);
    EXPECT_EQ(GetFontData(dc, Tag("cmap"), cmapSize - 3, nullptr, 0), 3u);
    EXPECT_EQ(GetFontData(dc, Tag("cmap"), cmapSize, bytes, 8), 0u);

    struct Row {
        const char* name;
        HDC dc;
        DWORD table;
        DWORD offset;
        DWORD error;
    };
    const Row rows[] = {
        {"offset beyond the table", dc, Tag("cmap"), cmapSize + 1, ERROR_INVALID_PARAMETER},
        {"no such table", dc, Tag("zzzz"), 0, ERROR_INVALID_PARAMETER},
        {"no context", nullptr, Tag("cmap"), 0, ERROR_INVALID_HANDLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetFontData(row.dc, row.table, row.offset, bytes, 2), GDI_ERROR);
        EXPECT_EQ(GetLastError(), row.error);
    }

    // Selecting the stock font again hands back the test's font and frees it for deletion, which
    // now succeeds.
    EXPECT_EQ(SelectObject(dc, systemFont), font);
    EXPECT_EQ(DeleteObject(font), TRUE);
    EXPECT_EQ(DeleteDC(dc), TRUE);
}

} // namespace
