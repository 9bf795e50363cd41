/*
 * Turns Win32 font requests into font files opened with FreeType and hands out raw tables from
 * them. CreateFontA resolves a face name or path to a file, opens it with the FreeType library
 * kept in the shared GDI table, and enters the font there under a handle. Once that font is
 * selected into a context, GetFontData reads from its face. Both calls use FreeType with the GDI
 * table's mutex held, and they report failure through the last error beside a null handle or
 * GDI_ERROR.
 */
#include "platform/ui/Font.h"

#include "platform/ui/GdiInternal.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <new>

namespace gdi {

// Closing a face also changes the FreeType library's own records, so a font with a face must be
// destroyed while the GDI table's mutex is held, as DeleteObject does. The stock font and a font
// whose creation failed early have no face to close.
Font::~Font() {
    if (face != nullptr) {
        FT_Done_Face(face);
    }
}

} // namespace gdi

namespace {

// Where fonts-dejavu-core puts the DejaVu fonts.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// A DejaVu family: its files in the order regular, bold, slanted, bold slanted.
struct Family {
    const char* files[4];
};

constexpr Family kSans = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSans-BoldOblique.ttf"}};
constexpr Family kMono = {{"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                           "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"}};
constexpr Family kSerif = {{"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                            "DejaVuSerif-BoldItalic.ttf"}};

struct KnownFace {
    const char* name;
    const Family* family;
};

// Face names and the family that stands in for them; every other name is DejaVu Sans.
constexpr KnownFace kKnownFaces[] = {
    {"DejaVu Sans", &kSans},
    {"Arial", &kSans},
    {"Helvetica", &kSans},
    {"MS Sans Serif", &kSans},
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
    // The names are equal only if both ended together: "Arial" against "Arial Black" compares a
    // terminator with a space and fails.
    return *a == *b;
}

// The Win32 error number for a FreeType error; the layer's one table for FreeType's codes.
DWORD Win32ErrorFromFreeType(FT_Error error) {
    constinit static UnmappedErrnoReporter unmapped("platform/ui", "ERROR_GEN_FAILURE",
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
    // A code without a case above is reported with its number, and the caller still gets a general
    // failure.
    default:
        unmapped.Report(error);
        return ERROR_GEN_FAILURE;
    }
}

// The FreeType library, made on first use; null with the last error set. The table's mutex is
// held.
FT_Library Library(gdi::Table& table) {
    if (table.library == nullptr) {
        const FT_Error error = FT_Init_FreeType(&table.library);
        if (error != FT_Err_Ok) {
            // Stays null after a failure, so the next call tries the initialisation again.
            table.library = nullptr;
            SetLastError(Win32ErrorFromFreeType(error));
        }
    }
    return table.library;
}

} // namespace

// A name holding a slash of either kind is taken as a path, and weight and italic then play no
// part. Other names are looked up in the known faces; a null or unknown name keeps the DejaVu Sans
// default.
bool ResolveFontFace(LPCSTR face, int weight, BOOL italic, std::string& file) noexcept {
    if (face != nullptr &&
        (std::strchr(face, '\\') != nullptr || std::strchr(face, '/') != nullptr)) {
        return TranslatePath(face, file);
    }
    const Family* family = &kSans;
    if (face != nullptr) {
        for (const KnownFace& known : kKnownFaces) {
            if (SameFaceName(face, known.name)) {
                family = known.family;
                break;
            }
        }
    }
    // Index into the family's files: bold adds 1 and italic adds 2, so weight 700 with italic
    // gives 3, the bold slanted file.
    const int style = (weight >= FW_BOLD ? 1 : 0) + (italic != FALSE ? 2 : 0);
    // The path is built aside so that `file` keeps its old value when memory runs out; the catch
    // also keeps the exception from leaving a noexcept function.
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

// Height, width, weight and italic are only recorded in the font; no size is set on the face here.
// The unnamed parameters are ignored.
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
    font->weight = weight;
    font->italic = italic != 0;
    gdi::Table& table = gdi::GetTable();
    std::lock_guard lock(table.mutex);
    FT_Library library = Library(table);
    if (library == nullptr) {
        return nullptr;
    }
    const FT_Error error = FT_New_Face(library, font->file.c_str(), 0, &font->face);
    if (error != FT_Err_Ok) {
        // The destructor must find null here, or it would try to close a face that was never
        // opened.
        font->face = nullptr;
        SetLastError(Win32ErrorFromFreeType(error));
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
    // With no buffer and a length of 0, FreeType loads nothing and only writes the table's full
    // size, which the offset is then checked against.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != FT_Err_Ok || offset > length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    const FT_ULong available = length - offset;
    // A call without a buffer or with size 0 asks for the size: a table of 54 bytes read from
    // offset 50 answers 4.
    if (buffer == nullptr || size == 0) {
        return static_cast<DWORD>(available);
    }
    FT_ULong count = std::min<FT_ULong>(available, size);
    // Must return before the load, because FreeType takes a length of 0 as a question for the size
    // and would put the full size in `count`.
    if (count == 0) {
        return 0;
    }
    const FT_Error error = FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(offset),
                                              static_cast<FT_Byte*>(buffer), &count);
    if (error != FT_Err_Ok) {
        SetLastError(Win32ErrorFromFreeType(error));
        return GDI_ERROR;
    }
    return static_cast<DWORD>(count);
}
