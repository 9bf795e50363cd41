#pragma once

// The objects and device contexts of the software GDI, shared by Gdi.cpp and Font.cpp.
//
// Invariants:
// - Objects and contexts are named by handles of one handle table (platform/win/HandleTable.h)
//   from their creation to their deletion; a handle the table does not know (deleted, made up, a
//   context given for an object or the other way round) is refused, never dereferenced, and a
//   deleted handle never names a later object.
// - Every object and context, and the FreeType library and faces, are reached only while the
//   table's mutex is held.
// - `selections` counts the contexts an object of the caller's is selected into: at most 1 for a
//   bitmap; an object is deleted only at 0. Stock objects are never counted nor deleted.
// - A context always has a bitmap and a font selected (the stock ones at first).

#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include FT_FREETYPE_H

#include "platform/ui/Gdi.h"
#include "platform/win/HandleTable.h"

namespace gdi {

enum class ObjectKind { kBitmap, kBrush, kFont };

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

/// 32 bits per pixel, 4 x width bytes per row, rows top row first unless `bottomUp`.
struct Bitmap final : Object {
    Bitmap() noexcept : Object(ObjectKind::kBitmap) {}

    /// The first byte of row `y`, counted from the top.
    [[nodiscard]] uint8_t* Row(int y) const noexcept {
        const int stored = bottomUp ? height - 1 - y : y;
        return pixels.get() + static_cast<size_t>(stored) * static_cast<size_t>(width) * 4;
    }

    int width = 0;
    int height = 0;
    bool bottomUp = false;
    std::unique_ptr<uint8_t[]> pixels;
};

struct Brush final : Object {
    Brush(uint8_t r, uint8_t g, uint8_t b) noexcept
        : Object(ObjectKind::kBrush), red(r), green(g), blue(b) {}
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

/// A font file opened by FreeType, with the sizes it was asked for. The stock system font has no
/// face.
struct Font final : Object {
    Font() noexcept : Object(ObjectKind::kFont) {}
    ~Font() override;

    FT_Face face = nullptr;
    std::string file;
    int height = 0;
    int width = 0;
    int weight = 0;
    bool italic = false;
};

struct Dc {
    Bitmap* bitmap = nullptr;
    Font* font = nullptr;
    int mapMode = MM_TEXT;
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
    Brush blackBrush{0, 0, 0};
    Font systemFont;
    HGDIOBJ stockBitmapHandle = nullptr;
    HGDIOBJ whiteBrushHandle = nullptr;
    HGDIOBJ blackBrushHandle = nullptr;
    HGDIOBJ systemFontHandle = nullptr;
    FT_Library library = nullptr; // Guarded by mutex; made on first use.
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

} // namespace gdi
