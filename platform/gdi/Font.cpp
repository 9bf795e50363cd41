#include "platform/gdi/Font.h"

#include "platform/gdi/GdiTable.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace gdi {

Font::~Font() {
    if (face != nullptr) {
        FT_Done_Face(face);
    }
}

DWORD Win32ErrorFromFreeType(FT_Error error) noexcept {
    constinit static UnmappedErrnoReporter unmapped("platform/gdi", "ERROR_GEN_FAILURE",
                                                    "FreeType error");
    switch (error) {
    case FT_Err_Ok:
        return ERROR_SUCCESS;
    case FT_Err_Cannot_Open_Resource:
        return ERROR_FILE_NOT_FOUND;
    case FT_Err_Unknown_File_Format:
    case FT_Err_Invalid_File_Format:
    case FT_Err_Invalid_Table:
    case FT_Err_Table_Missing:
        return ERROR_INVALID_DATA;
    case FT_Err_Out_Of_Memory:
        return ERROR_NOT_ENOUGH_MEMORY;
    case FT_Err_Invalid_Argument:
        return ERROR_INVALID_PARAMETER;
    default:
        unmapped.Report(error);
        return ERROR_GEN_FAILURE;
    }
}

FT_Library Library(Table& table) noexcept {
    if (table.library == nullptr) {
        const FT_Error error = FT_Init_FreeType(&table.library);
        if (error != FT_Err_Ok) {
            table.library = nullptr;
            SetLastError(Win32ErrorFromFreeType(error));
        }
    }
    return table.library;
}

namespace {

// The cell height of a font asked for with height 0 (Windows' default of about 12 points).
constexpr int kDefaultCellHeight = 16;

// Rounds 26.6 fixed point to whole pixels.
int Pixels(FT_Pos value) {
    return static_cast<int>((value + 32) >> 6);
}

} // namespace

FT_Face SizedFace(Table& table, Font& font) noexcept {
    FT_Face face = font.face;
    if (face == nullptr) {
        // The stock fonts have no file: they draw with the default face.
        if (table.defaultFace == nullptr) {
            std::string file;
            FT_Library library = gdi::Library(table);
            if (library == nullptr || !ResolveFontFace(nullptr, FW_NORMAL, FALSE, file)) {
                return nullptr;
            }
            const FT_Error error = FT_New_Face(library, file.c_str(), 0, &table.defaultFace);
            if (error != FT_Err_Ok) {
                table.defaultFace = nullptr;
                SetLastError(Win32ErrorFromFreeType(error));
                return nullptr;
            }
        }
        face = table.defaultFace;
    }
    // The default face is shared by the stock fonts, so it is sized for each use.
    if (font.sized && face == font.face) {
        return face;
    }
    // Windows sizes a cell by the font's Windows ascent and descent: a negative height is the
    // character height (the em), a positive one the whole cell.
    const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double ascender = os2 != nullptr ? os2->usWinAscent : face->ascender;
    const double descender = os2 != nullptr ? os2->usWinDescent : -face->descender;
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double em = 0;
    if (font.height < 0) {
        em = -font.height;
    } else {
        const int cell = font.height > 0 ? font.height : kDefaultCellHeight;
        em = cell * units / (ascender + descender);
    }
    em = em * font.sizeNumerator / font.sizeDenominator;
    const auto pixels = static_cast<FT_UInt>(std::max(1.0, std::round(em)));
    const FT_Error error = FT_Set_Pixel_Sizes(face, 0, pixels);
    if (error != FT_Err_Ok) {
        SetLastError(Win32ErrorFromFreeType(error));
        return nullptr;
    }
    if (!font.sized) {
        font.ascent = static_cast<int>(std::lround(ascender * pixels / units));
        font.descent = static_cast<int>(std::lround(descender * pixels / units));
        font.maxWidth = Pixels(face->size->metrics.max_advance);
        // The average width Windows reports is that of the lower-case x.
        font.averageWidth = font.maxWidth;
        if (FT_Load_Char(face, 'x', FT_LOAD_DEFAULT) == FT_Err_Ok) {
            font.averageWidth = Pixels(face->glyph->advance.x);
        }
        font.sized = true;
    }
    return face;
}

const Glyph* GlyphOf(Table& table, Font& font, uint8_t code) noexcept {
    std::unique_ptr<Glyph>& slot = font.glyphs[code];
    if (slot != nullptr) {
        return slot.get();
    }
    FT_Face face = SizedFace(table, font);
    if (face == nullptr) {
        return nullptr;
    }
    // The code points Windows-1252 gives 0x80 to 0x9F; the five it leaves unassigned stand for
    // the control characters of the same value.
    static constexpr uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const FT_ULong unicode = code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : code;
    auto glyph = std::unique_ptr<Glyph>(new (std::nothrow) Glyph);
    if (glyph == nullptr ||
        FT_Load_Char(face, unicode, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != FT_Err_Ok) {
        return nullptr;
    }
    const FT_GlyphSlot rendered = face->glyph;
    const FT_Bitmap& bitmap = rendered->bitmap;
    // The unhinted advance (16.16) in 26.6.
    glyph->advance = static_cast<int>((rendered->linearHoriAdvance + 512) >> 10);
    glyph->left = rendered->bitmap_left;
    glyph->top = rendered->bitmap_top;
    glyph->width = static_cast<int>(bitmap.width);
    glyph->rows = static_cast<int>(bitmap.rows);
    try {
        glyph->coverage.resize(static_cast<size_t>(glyph->width) * glyph->rows);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int y = 0; y < glyph->rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < glyph->width; ++x) {
            // FreeType renders 8-bit grey; a monochrome strike (bit per pixel) is spread to it.
            glyph->coverage[static_cast<size_t>(y) * glyph->width + x] =
                bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                    ? ((row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0)
                    : row[x];
        }
    }
    slot = std::move(glyph);
    return slot.get();
}

} // namespace gdi

namespace {

// Where fonts-dejavu-core and fonts-dejavu-extra put the DejaVu fonts.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// A DejaVu family: its files in the order regular, bold, slanted, bold slanted.
struct Family {
    const char* files[4];
};

constexpr Family kSans = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSans-BoldOblique.ttf"}};
constexpr Family kSansCondensed = {{"DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf",
                                    "DejaVuSansCondensed-Oblique.ttf",
                                    "DejaVuSansCondensed-BoldOblique.ttf"}};
constexpr Family kMono = {{"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                           "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"}};
constexpr Family kSerif = {{"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                            "DejaVuSerif-BoldItalic.ttf"}};

// A face name, the family that stands in for it, and the stand-in's size against the size asked
// for (its em, or its cell, times sizeNumerator / sizeDenominator).
struct KnownFace {
    const char* name;
    const Family* family;
    int sizeNumerator = 1;
    int sizeDenominator = 1;
};

// Face names and the family that stands in for them; every other name is DejaVu Sans. The dialog
// templates' face, "MS Sans Serif", is narrow: DejaVu Sans Condensed at 12/11 of its size writes
// the templates' captions within the widths they were laid out for (the dialog base units of
// 8 points are then 7 x 14 pixels), where DejaVu Sans at its size is a few pixels too wide.
constexpr KnownFace kKnownFaces[] = {
    {"DejaVu Sans", &kSans},
    {"DejaVu Sans Condensed", &kSansCondensed},
    {"Arial", &kSans},
    {"Helvetica", &kSans},
    {"MS Sans Serif", &kSansCondensed, 12, 11},
    {"Microsoft Sans Serif", &kSans},
    {"MS Shell Dlg", &kSans},
    {"MS Shell Dlg 2", &kSans},
    {"Segoe UI", &kSans},
    {"Tahoma", &kSans},
    {"Verdana", &kSans},
    {"DejaVu Sans Mono", &kMono},
    {"Consolas", &kMono},
    {"Courier", &kMono},
    {"Courier New", &kMono},
    {"Lucida Console", &kMono},
    {"DejaVu Serif", &kSerif},
    {"Georgia", &kSerif},
    {"Times", &kSerif},
    {"Times New Roman", &kSerif},
};

// ASCII case folding is enough for the names above.
bool SameFaceName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto fold = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        if (fold(*a) != fold(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// The known face of `face`; null for a file name, the default face and every other name.
const KnownFace* FindKnownFace(LPCSTR face) {
    if (face == nullptr) {
        return nullptr;
    }
    for (const KnownFace& known : kKnownFaces) {
        if (SameFaceName(face, known.name)) {
            return &known;
        }
    }
    return nullptr;
}

} // namespace

bool ResolveFontFace(LPCSTR face, int weight, BOOL italic, std::string& file) noexcept {
    if (face != nullptr &&
        (std::strchr(face, '\\') != nullptr || std::strchr(face, '/') != nullptr)) {
        return TranslatePath(face, file);
    }
    const KnownFace* known = FindKnownFace(face);
    const Family* family = known != nullptr ? known->family : &kSans;
    const int style = (weight >= FW_BOLD ? 1 : 0) + (italic != FALSE ? 2 : 0);
    try {
        std::string path = kFontFolder;
        path += family->files[style];
        file = std::move(path);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD,
                  DWORD, DWORD, DWORD, DWORD, LPCSTR face) noexcept {
    auto font = std::unique_ptr<gdi::Font>(new (std::nothrow) gdi::Font);
    if (font == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Its failure has set the last error (memory short, a network name).
    if (!ResolveFontFace(face, weight, italic != 0 ? TRUE : FALSE, font->file)) {
        return nullptr;
    }
    font->height = height;
    font->width = width;
    if (const KnownFace* known = FindKnownFace(face)) {
        font->sizeNumerator = known->sizeNumerator;
        font->sizeDenominator = known->sizeDenominator;
    }
    font->weight = weight;
    font->italic = italic != 0;
    font->logical.lfHeight = height;
    font->logical.lfWidth = width;
    font->logical.lfWeight = weight;
    font->logical.lfItalic = italic != 0 ? 1 : 0;
    if (face != nullptr) {
        std::strncpy(font->logical.lfFaceName, face, LF_FACESIZE - 1);
    }
    gdi::Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    FT_Library library = gdi::Library(table);
    if (library == nullptr) {
        return nullptr;
    }
    const FT_Error error = FT_New_Face(library, font->file.c_str(), 0, &font->face);
    if (error != FT_Err_Ok) {
        font->face = nullptr;
        SetLastError(gdi::Win32ErrorFromFreeType(error));
        return nullptr;
    }
    return static_cast<HFONT>(gdi::AddObject(table, std::move(font)));
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) noexcept {
    gdi::Table& objects = gdi::GetTable();
    std::lock_guard lock(objects.mutex);
    const gdi::Dc* context = gdi::FindDc(objects, dc);
    if (context == nullptr) {
        return GDI_ERROR;
    }
    FT_Face face = context->font->face;
    if (face == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return GDI_ERROR;
    }
    // Win32 names a table by its four letters in memory order, FreeType by the big-endian value.
    const FT_ULong tag = ((table & 0xFFu) << 24) | ((table & 0xFF00u) << 8) |
                         ((table >> 8) & 0xFF00u) | (table >> 24);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != FT_Err_Ok || offset > length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    const FT_ULong available = length - offset;
    if (buffer == nullptr || size == 0) {
        return static_cast<DWORD>(available);
    }
    FT_ULong count = std::min<FT_ULong>(available, size);
    if (count == 0) {
        return 0;
    }
    const FT_Error error = FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(offset),
                                              static_cast<FT_Byte*>(buffer), &count);
    if (error != FT_Err_Ok) {
        SetLastError(gdi::Win32ErrorFromFreeType(error));
        return GDI_ERROR;
    }
    return static_cast<DWORD>(count);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) noexcept {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    return CreateFontA(font->lfHeight, font->lfWidth, font->lfEscapement, font->lfOrientation,
                       font->lfWeight, font->lfItalic, font->lfUnderline, font->lfStrikeOut,
                       font->lfCharSet, font->lfOutPrecision, font->lfClipPrecision,
                       font->lfQuality, font->lfPitchAndFamily, face);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) noexcept {
    gdi::Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    gdi::Object* found = gdi::FindObject(table, object);
    if (found == nullptr) {
        return 0;
    }
    const void* description = nullptr;
    int length = 0;
    BITMAP bitmap{};
    switch (found->kind) {
    case gdi::ObjectKind::kFont:
        description = &static_cast<gdi::Font*>(found)->logical;
        length = sizeof(LOGFONTA);
        break;
    case gdi::ObjectKind::kBitmap: {
        const auto* source = static_cast<gdi::Bitmap*>(found);
        bitmap.bmWidth = source->width;
        bitmap.bmHeight = source->height;
        bitmap.bmWidthBytes = source->width * 4;
        bitmap.bmPlanes = 1;
        bitmap.bmBitsPixel = 32;
        description = &bitmap;
        length = sizeof(BITMAP);
        break;
    }
    case gdi::ObjectKind::kBrush:
    case gdi::ObjectKind::kPen:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (buffer == nullptr) {
        return length;
    }
    if (size < length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(buffer, description, static_cast<size_t>(length));
    return length;
}
