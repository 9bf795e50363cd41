#pragma once

// The objects and device contexts of the software GDI, shared by the GDI's files (Gdi.cpp,
// GdiDraw.cpp, Font.cpp, Text.cpp) and by the window layer (platform/user), which gives windows
// their surfaces and contexts: the drawing library's interface to it, exported.
//
// Invariants:
// - Objects and contexts are named by handles of one handle table (platform/win/HandleTable.h)
//   from their creation to their deletion; a handle the table does not know (deleted, made up, a
//   context given for an object or the other way round) is refused, never dereferenced, and a
//   deleted handle never names a later object.
// - Every object and context, and the FreeType library and faces, are reached only while the
//   table's mutex is held. The window layer may take this mutex while it holds its own, never
//   the other way round.
// - `selections` counts the contexts an object of the caller's is selected into: at most 1 for a
//   bitmap; an object is deleted only at 0. Stock objects are never counted nor deleted, and
//   neither are window surfaces (owned by their windows, never named by a handle).
// - A context always has a bitmap, a brush, a pen and a font selected (the stock ones at first).
// - A context's saved states name objects by handle, so a state whose object was deleted since
//   restores without it.
// - A window's context draws into its top-level window's surface: `origin` is where the
//   context's (0, 0) lies on it, and `clip` (surface coordinates, disjoint) is all it may touch.
//   The window layer keeps both up to date as windows move, and empties `clip` when the window
//   is gone, so a stale context draws nothing.

#include <ft2build.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include FT_FREETYPE_H

#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/win/HandleTable.h"

#pragma GCC visibility push(default)

namespace gdi {

enum class ObjectKind { kBitmap, kBrush, kPen, kFont };

struct Object {
    explicit Object(ObjectKind k) noexcept : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectKind kind;
    bool stock = false;
    int selections = 0;
    HGDIOBJ handle = nullptr; // Its own handle, set when the table takes it.
};

/// 32 bits per pixel, 4 x width bytes per row, rows top row first unless `bottomUp`. A window
/// surface gathers in `dirty` the part drawn since it was last shown.
struct Bitmap final : Object {
    Bitmap() noexcept : Object(ObjectKind::kBitmap) {}

    /// The first byte of row `y`, counted from the top.
    [[nodiscard]] uint8_t* Row(int y) const noexcept {
        const int stored = bottomUp ? height - 1 - y : y;
        return pixels.get() + static_cast<size_t>(stored) * static_cast<size_t>(width) * 4;
    }
    /// Adds `area` (already within the bitmap) to the dirty part.
    void MarkDirty(const RECT& area) noexcept;

    int width = 0;
    int height = 0;
    bool bottomUp = false;
    bool monochrome = false;
    bool surface = false;
    RECT dirty{0, 0, 0, 0};
    std::unique_ptr<uint8_t[]> pixels;
};

enum class BrushStyle { kSolid, kNull, kPattern };

/// A solid brush's colour, or a pattern of pixels (blue, green, red, 0) repeated from (0, 0).
struct Brush final : Object {
    Brush(uint8_t r, uint8_t g, uint8_t b) noexcept
        : Object(ObjectKind::kBrush), red(r), green(g), blue(b) {}
    BrushStyle style = BrushStyle::kSolid;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    int patternWidth = 0;
    int patternHeight = 0;
    bool monochromePattern = false;
    std::vector<uint32_t> pattern;
};

struct Pen final : Object {
    Pen(int s, int w, COLORREF c) noexcept
        : Object(ObjectKind::kPen), style(s), width(w), colour(c) {}
    int style;
    int width;
    COLORREF colour;
};

/// One glyph rendered by FreeType: its grey coverage, where it lies against the pen position on
/// the baseline, and the pen's advance in 1/64 pixels (the design width at the font's size, not
/// rounded per glyph: a run's width is its advances' sum, rounded once).
struct Glyph {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
};

/// A font file opened by FreeType, with the sizes it was asked for. The stock system font has no
/// face of its own: text in it uses the table's default face. `cell` caches the pixel size
/// and the glyphs of the 256 Windows-1252 codes, made on first use.
struct Font final : Object {
    Font() noexcept : Object(ObjectKind::kFont) {}
    ~Font() override;

    FT_Face face = nullptr;
    std::string file;
    LOGFONTA logical{};
    int height = 0;
    int width = 0;
    int weight = 0;
    bool italic = false;
    // The stand-in face's size against the size asked for (ResolveFontFace's known faces).
    int sizeNumerator = 1;
    int sizeDenominator = 1;
    bool sized = false;
    int ascent = 0;
    int descent = 0;
    int averageWidth = 0;
    int maxWidth = 0;
    std::array<std::unique_ptr<Glyph>, 256> glyphs;
};

/// What SaveDC keeps.
struct DcState {
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    COLORREF textColour = 0;
    COLORREF bkColour = 0;
    int bkMode = OPAQUE;
    POINT position{0, 0};
};

struct Dc {
    Bitmap* bitmap = nullptr;
    Font* font = nullptr;
    Brush* brush = nullptr;
    Pen* pen = nullptr;
    int mapMode = MM_TEXT;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT position{0, 0};
    std::vector<DcState> saved;

    // A window's context (the window layer sets these).
    HWND window = nullptr;
    POINT origin{0, 0};
    bool clipped = false;
    std::vector<RECT> clip;
};

/// What a slot of the GDI handle table holds.
enum class HandleKind : uint8_t { kObject = 1, kDc = 2 };

/// The table of live objects and contexts, with the stock objects. The handle table owns what
/// its slots hold (objects and contexts are deleted when their handles are), except the stock
/// objects, which are members here and whose handles live as long as the table.
struct Table {
    Table();

    std::mutex mutex;
    HandleTable handles{HandleSpace::Gdi}; // Guarded by mutex.
    Bitmap stockBitmap;
    Brush whiteBrush{255, 255, 255};
    Brush ltGrayBrush{192, 192, 192};
    Brush grayBrush{128, 128, 128};
    Brush dkGrayBrush{64, 64, 64};
    Brush blackBrush{0, 0, 0};
    Brush nullBrush{0, 0, 0};
    Pen whitePen{PS_SOLID, 0, 0xFFFFFF};
    Pen blackPen{PS_SOLID, 0, 0};
    Pen nullPen{PS_NULL, 0, 0};
    Font systemFont;
    Font guiFont;
    HGDIOBJ stockHandles[18] = {};
    FT_Library library = nullptr;  // Guarded by mutex; made on first use.
    FT_Face defaultFace = nullptr; // Guarded by mutex; the system font's, made on first use.
};

/// The table, made on first use and never destroyed (objects may be deleted during exit).
Table& GetTable() noexcept;

/// The object `handle` names (stock objects included), or null with ERROR_INVALID_HANDLE. The
/// table's mutex is held.
Object* FindObject(Table& table, const void* handle) noexcept;

/// The context `dc` names, or null with ERROR_INVALID_HANDLE. The table's mutex is held.
Dc* FindDc(Table& table, HDC dc) noexcept;

/// Enters `object` into the table and returns its handle; null with ERROR_NOT_ENOUGH_MEMORY when
/// the table cannot take it (the object is then destroyed). The table's mutex is held.
void* AddObject(Table& table, std::unique_ptr<Object> object) noexcept;

/// Enters a new context drawing into `bitmap` with the stock objects selected; its handle, or
/// null with ERROR_NOT_ENOUGH_MEMORY. The table's mutex is held.
HDC AddDc(Table& table, Bitmap* bitmap) noexcept;

/// The FreeType library, made on first use; null with the last error set. The table's mutex is
/// held.
FT_Library Library(Table& table) noexcept;

/// The face text in `font` is drawn with (the default face for the system font), sized to the
/// font's height on first use; null with the last error set when no face can be opened. The
/// table's mutex is held.
FT_Face SizedFace(Table& table, Font& font) noexcept;

/// The rendered glyph of Windows-1252 code `code` in `font` (SizedFace succeeded), made on
/// first use; null when FreeType fails or memory is short. The table's mutex is held.
const Glyph* GlyphOf(Table& table, Font& font, uint8_t code) noexcept;

/// The Win32 error number for a FreeType error; the layer's one table for FreeType's codes.
DWORD Win32ErrorFromFreeType(FT_Error error) noexcept;

/// The intersection of two rectangles; empty (right <= left or bottom <= top) when they do not
/// meet.
[[nodiscard]] RECT Intersect(const RECT& a, const RECT& b) noexcept;
[[nodiscard]] inline bool IsEmpty(const RECT& r) noexcept {
    return r.right <= r.left || r.bottom <= r.top;
}

/// Calls `fn(part)` for each part of `area` (surface coordinates) the context may draw on: the
/// bitmap's bounds, and the clip of a window's context.
template <class Fn>
void ForEachVisible(const Dc& dc, const RECT& area, Fn&& fn) {
    const RECT bounds{0, 0, dc.bitmap->width, dc.bitmap->height};
    const RECT inside = Intersect(area, bounds);
    if (IsEmpty(inside)) {
        return;
    }
    if (!dc.clipped) {
        fn(inside);
        return;
    }
    for (const RECT& part : dc.clip) {
        const RECT piece = Intersect(inside, part);
        if (!IsEmpty(piece)) {
            fn(piece);
        }
    }
}

/// Whether the context may draw on the pixel at (x, y) in surface coordinates.
[[nodiscard]] bool IsVisible(const Dc& dc, int x, int y) noexcept;

/// Fills `area` (the context's coordinates) with `brush` through the context's origin and clip.
void FillWithBrush(Dc& dc, const RECT& area, const Brush& brush) noexcept;

/// Writes a pixel (blue, green, red) at (x, y), surface coordinates, already known visible.
inline void PutPixel(Bitmap& bitmap, int x, int y, uint8_t blue, uint8_t green,
                     uint8_t red) noexcept {
    uint8_t* p = bitmap.Row(y) + 4 * x;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
    p[3] = 0;
}

/// DrawStateA's text kinds (platform/user/Paint.h), drawn with the button highlight and shadow
/// colours the window layer gives.
BOOL DrawTextInState(HDC dc, LPARAM data, WPARAM length, int x, int y, int width, int height,
                     UINT flags, COLORREF highlight, COLORREF shadow) noexcept;

} // namespace gdi

#pragma GCC visibility pop
