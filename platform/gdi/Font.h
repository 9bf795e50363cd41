#pragma once

// Fonts of the software GDI over FreeType. A font is a font file opened by FreeType; a face name
// is turned into a file by ResolveFontFace, the one place that knows where fonts live.
//
// The layer draws with the DejaVu fonts alone, the files that the packages fonts-dejavu-core and
// fonts-dejavu-extra install in /usr/share/fonts/truetype/dejavu/. A face name is not looked up
// among the system's installed fonts: a fixed table maps it, without regard to ASCII case, to a
// DejaVu family (the file for the weight and slant asked for):
//
//     DejaVu Sans            DejaVu Sans, Arial, Helvetica, Microsoft Sans Serif, MS Shell Dlg,
//                            MS Shell Dlg 2, Segoe UI, Tahoma, Verdana
//     DejaVu Sans Condensed  DejaVu Sans Condensed; MS Sans Serif (at 12/11 of its size)
//     DejaVu Sans Mono       DejaVu Sans Mono, Consolas, Courier, Courier New, Lucida Console
//     DejaVu Serif           DejaVu Serif, Georgia, Times, Times New Roman
//
// Any other name (one of another installed font too), the empty name and null get DejaVu Sans; a
// name holding '\' or '/' is the path of a font file.

#include "platform/gdi/Gdi.h"

#include <string>

#pragma GCC visibility push(default)

/// The longest face name a logical font holds, terminator included.
inline constexpr int LF_FACESIZE = 32;

inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

/// The font file for `face` (Windows-1252; null or empty: the default face) with `weight`
/// (FW_BOLD and above take the bold file) and `italic`, in `file`:
/// - a face holding '\' or '/' names a font file (Windows path rules, TranslatePath);
/// - the names of the DejaVu families and the common Windows faces they stand in for (Arial,
///   Tahoma, MS Sans Serif, Courier New, Times New Roman, ...) map to the DejaVu file of that
///   family, weight and slant, without regard to case; the dialogs' narrow "MS Sans Serif" maps
///   to DejaVu Sans Condensed, which CreateFontA sizes at 12/11 of the size asked for, so that
///   dialog captions keep to the widths their templates give them;
/// - every other name, and the default face, gives DejaVu Sans.
/// False, `file` unchanged and the last error set, when the path cannot be translated (memory
/// short, a network name: TranslatePath).
[[nodiscard]] bool ResolveFontFace(LPCSTR face, int weight, BOOL italic,
                                   std::string& file) noexcept;

/// A logical font of `face`, resolved to a file by ResolveFontFace and opened by FreeType.
/// `height` and `width` (character cell sizes in pixels; 0 lets the font choose; a stand-in face
/// scaled as ResolveFontFace says), `weight` and `italic` are kept for drawing; glyphs advance by
/// their design widths at that size, so a text's width is rounded once, not per character;
/// escapement, orientation, underline, strike-out, character set, precisions, quality and pitch are
/// taken and not used. Null with ERROR_FILE_NOT_FOUND when the file cannot be opened,
/// ERROR_INVALID_DATA when it is no font FreeType reads, ERROR_NOT_ENOUGH_MEMORY when the heap
/// refuses.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) noexcept;

/// A logical font as CreateFontIndirectA takes it and GetObjectA gives it back.
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

/// CreateFontA with the fields of `font` (the face name up to its terminator or LF_FACESIZE
/// characters). Null with ERROR_INVALID_PARAMETER for a null pointer, else as CreateFontA.
HFONT CreateFontIndirectA(const LOGFONTA* font) noexcept;

/// The bitmap's size as GetObjectA gives it (no pixels: bmBits is null).
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

/// Describes a font (LOGFONTA: the values it was made with, the face name as asked for; the
/// stock fonts as the layer makes them) or a bitmap (BITMAP) into `buffer` of `size` bytes and
/// returns the bytes written; with `buffer` null returns the size of the description. 0 with
/// ERROR_INVALID_HANDLE for a handle that names no object, ERROR_INVALID_PARAMETER for a brush or
/// pen or a buffer smaller than the description.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) noexcept;

/// Reads `size` bytes at `offset` of the table `table` of the font selected into the context
/// (FreeType's FT_Load_Sfnt_Table): the tag's four letters in memory order ("cmap" is
/// 0x70616D63), or 0 for the whole font file. Returns the bytes copied, fewer when the table
/// ends first; with `buffer` null or `size` 0 returns the bytes from `offset` to the table's
/// end. GDI_ERROR with ERROR_INVALID_HANDLE for a handle that names no context,
/// ERROR_NOT_SUPPORTED when the selected font has no font file (the stock system font),
/// ERROR_INVALID_PARAMETER when the font has no such table or `offset` lies beyond its end.
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) noexcept;

#pragma GCC visibility pop
