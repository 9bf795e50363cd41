#pragma once

// Text of the software GDI: glyphs of the selected font rendered by FreeType (grey anti-aliased,
// blended in the context's text colour), measured by their advances. Texts are Windows-1252;
// the stock system font, which has no font file, draws with the default face. A text cell is
// the font's ascent plus its descent high, its top at the point given (TA_TOP).

#include "platform/gdi/Font.h"
#include "platform/gdi/GdiDraw.h"

#pragma GCC visibility push(default)

// DrawTextA formats.
inline constexpr UINT DT_TOP = 0x00000000u;
inline constexpr UINT DT_LEFT = 0x00000000u;
inline constexpr UINT DT_CENTER = 0x00000001u;
inline constexpr UINT DT_RIGHT = 0x00000002u;
inline constexpr UINT DT_VCENTER = 0x00000004u;
inline constexpr UINT DT_BOTTOM = 0x00000008u;
inline constexpr UINT DT_WORDBREAK = 0x00000010u;
inline constexpr UINT DT_SINGLELINE = 0x00000020u;
inline constexpr UINT DT_EXPANDTABS = 0x00000040u;
inline constexpr UINT DT_NOCLIP = 0x00000100u;
inline constexpr UINT DT_CALCRECT = 0x00000400u;
inline constexpr UINT DT_NOPREFIX = 0x00000800u;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000u;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000u;

// DrawStateA kinds and states (platform/user/Paint.h).
inline constexpr UINT DST_TEXT = 0x0001u;
inline constexpr UINT DST_PREFIXTEXT = 0x0002u;
inline constexpr UINT DSS_NORMAL = 0x0000u;
inline constexpr UINT DSS_DISABLED = 0x0020u;

/// The measures of the font selected into a context, in pixels.
struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

/// Draws `count` characters of `text` with the cell's top-left corner at (x, y): in opaque
/// mode the cell is filled with the background colour first. FALSE with ERROR_INVALID_HANDLE
/// for a handle that names no context, ERROR_INVALID_PARAMETER for a null text with a count
/// above 0 or a negative count.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) noexcept;

/// The width (sum of the advances) and height (the cell's) of `count` characters in the
/// selected font. FALSE as TextOutA, and for a null size.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) noexcept;

/// The measures of the selected font. FALSE with ERROR_INVALID_HANDLE as above,
/// ERROR_INVALID_PARAMETER for a null pointer.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) noexcept;

/// Copies the family name of the selected font's file, as FreeType reads it ("DejaVu Sans"), to
/// `face` (cut to `size` - 1 characters) and returns its length without the terminator; with
/// `face` null returns the length with the terminator. A face name asked for that resolves to
/// another family answers the family opened. 0 with ERROR_INVALID_HANDLE as above.
int GetTextFaceA(HDC dc, int size, LPSTR face) noexcept;

/// Draws `text` (`count` characters, -1 up to the terminator) formatted into `rect`:
/// - lines break at "\n" (a "\r" before it is dropped); DT_WORDBREAK also breaks between words
///   so that a line fits the width; DT_SINGLELINE draws one line and treats breaks as blanks;
/// - DT_LEFT, DT_CENTER, DT_RIGHT place each line; DT_TOP, DT_VCENTER, DT_BOTTOM place a single
///   line (DT_SINGLELINE) vertically;
/// - "&" underlines the next character and "&&" draws one "&", unless DT_NOPREFIX; DT_HIDEPREFIX
///   leaves the underlines out;
/// - DT_END_ELLIPSIS ends a line that does not fit with "..." in place of its last characters;
/// - the text is clipped to the rectangle unless DT_NOCLIP;
/// - DT_CALCRECT draws nothing and sets the rectangle's right and bottom to the text's extent.
/// Returns the height of the text drawn; 0 with ERROR_INVALID_HANDLE as above or
/// ERROR_INVALID_PARAMETER for a null text or rectangle.
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) noexcept;

#pragma GCC visibility pop
