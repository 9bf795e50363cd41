#pragma once

// Resources of modules: icons, cursors and bitmaps, each named by its type and number, so that
// one number may name an icon and a dialog at once. A Windows module carries them in its file;
// here a module gives the layer a look-up once it is loaded, as for its string table.
//
// Images (RT_ICON, RT_CURSOR, RT_BITMAP) are ImageResource records: 32-bit pixels, top row
// first. Loaded icons and cursors are named by handles of the window table: a destroyed one is
// refused. The system's cursors (IDC_*) and its icons (IDI_*) load from the null module.

#include "platform/gdi/Gdi.h"
#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

// Resource types.
#define RT_CURSOR (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1)))
#define RT_BITMAP (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(2)))
#define RT_ICON (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(3)))
#define RT_MENU (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(4)))
#define RT_DIALOG (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(5)))

// The system's icons, 32 x 32, each with pixels of its own.
/// A white cross on a red disc.
#define IDI_ERROR (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32513)))
/// A white question mark on a blue disc.
#define IDI_QUESTION (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32514)))
/// An exclamation mark in a yellow triangle.
#define IDI_WARNING (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32515)))
/// A white "i" on a blue disc.
#define IDI_INFORMATION (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32516)))

// LoadImageA kinds and flags.
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000u;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040u;
inline constexpr UINT LR_SHARED = 0x8000u;

/// An image of a module: `width` x `height` pixels 0xAARRGGBB, top row first, and the hot spot
/// of a cursor.
struct ImageResource {
    int width;
    int height;
    int hotSpotX;
    int hotSpotY;
    const uint32_t* pixels;
};

/// The resources of one module: the data of resource `id` of `type` (a type number) and its size
/// in bytes, or null when the module has none. Images are ImageResource records. The data must
/// stay valid while the look-up is set.
using ResourceLookup = const void* (*)(UINT type, UINT id, DWORD& size);

/// Makes `lookup` the resources of `module`, replacing the one set before; null removes them.
/// Nothing for a null module.
void SetModuleResources(HINSTANCE module, ResourceLookup lookup) noexcept;

/// The data of a resource of `module` (type and name by number, MAKEINTRESOURCEA, or as the
/// text "#number"), with its size in `size` when not null; null with
/// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when the module has no such
/// resource (another text name included).
const void* FindModuleResource(HINSTANCE module, LPCSTR type, LPCSTR name, DWORD* size) noexcept;

/// Loads an image resource: IMAGE_ICON and IMAGE_CURSOR give an icon handle (HICON, HCURSOR),
/// IMAGE_BITMAP a 32-bit bitmap (HBITMAP) of the image's pixels. `width` and `height` are taken
/// as they come (the image keeps its own size). LR_SHARED gives the same handle on every load of
/// the image (never destroyed); without it each load is new and DestroyIcon frees it. A null
/// module with an IDC_* name gives the system cursor, with an IDI_* name the system icon. Null
/// with ERROR_RESOURCE_NAME_NOT_FOUND as FindModuleResource, ERROR_INVALID_PARAMETER for another
/// kind.
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT kind, int width, int height,
                  UINT flags) noexcept;

/// LoadImageA with LR_SHARED.
HICON LoadIconA(HINSTANCE module, LPCSTR name) noexcept;
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) noexcept;
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) noexcept;

/// Frees an icon or cursor loaded without LR_SHARED; TRUE for a shared one, which stays. FALSE
/// with ERROR_INVALID_CURSOR_HANDLE for a handle that names none.
BOOL DestroyIcon(HICON icon) noexcept;

/// The size of an icon's image (for tests and drawing); FALSE for a handle that names none.
BOOL GetIconSize(HICON icon, SIZE* size) noexcept;

inline constexpr UINT DI_NORMAL = 0x0003u;

/// Draws the icon with its alpha at (x, y) in its own size (`width`, `height` 0) or cut to the
/// size given. FALSE with ERROR_INVALID_CURSOR_HANDLE for an icon that names none, or the GDI's
/// errors for the context.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH brush,
                UINT flags) noexcept;

#pragma GCC visibility pop
