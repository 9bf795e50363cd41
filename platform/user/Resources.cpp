/*
 * Loads icons, cursors and bitmaps, either built in or from look-up functions that modules
 * register, and draws and destroys the icons. A module has to call SetModuleResources before its
 * loads can succeed; LoadImageA then asks FindModuleResource for the data and enters a new icon
 * into the handle table shared with the windows. The registry's mutex guards look-ups and shared
 * handles, the state mutex guards the icons, and the two are not held together here. Bitmaps take
 * another way: they become gdi objects and are not entered in either list.
 */
#include "platform/user/Resources.h"

#include "platform/user/Input.h"
#include "platform/user/SystemIcons.h"
#include "platform/user/WindowInternal.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using ui::State;

namespace {

// Icons and cursors share one kind, so either handle works in all functions here. The kind is also
// what makes the casts from the table's untyped pointers to Icon valid.
constexpr auto kIconKind = static_cast<uint8_t>(ui::HandleKind::kIcon);

// An icon or cursor: its pixels (0xAARRGGBB, top row first), or a system cursor's number.
struct Icon {
    // With a picture, `pixels` holds width * height entries. A system cursor has a size too, but
    // no pixels.
    int width = 0;
    int height = 0;
    // Taken from a module's image; stays (0, 0) for the system's own icons and cursors.
    POINT hotSpot{0, 0};
    std::vector<uint32_t> pixels;
    // Zero for everything but a system cursor, which is how SystemCursorId tells them apart.
    uintptr_t systemId = 0;
    // Set for handles that later loads return again; DestroyIcon leaves such an icon alive.
    bool shared = false;
};

// SetModuleResources keeps at most one entry per module.
struct ModuleResources {
    HINSTANCE module;
    ResourceLookup lookup;
};

// The modules' look-ups and the shared icons loaded so far, keyed by module, type and number.
struct Registry {
    // Guards both lists. It is released before a look-up function is called or an icon is entered.
    std::mutex mutex;
    std::vector<ModuleResources> modules;
    // The handle stays valid because DestroyIcon does not remove shared icons. The type is part of
    // the key, so an icon and a cursor with the same number stay apart.
    struct Shared {
        HINSTANCE module;
        UINT type;
        UINT id;
        HANDLE handle;
    };
    std::vector<Shared> shared;
};

Registry& GetRegistry() {
    static auto* registry = new Registry; // Never destroyed: used until exit.
    return *registry;
}

// The system cursors LoadCursorA knows.
bool IsSystemCursor(uintptr_t id) {
    // Numbers in the gaps, such as 32516 or 32647, are not taken as system cursors; LoadImageA
    // then treats them as a module's resource.
    return (id >= 32512 && id <= 32515) || (id >= 32642 && id <= 32646) || id == 32648 ||
           id == 32649;
}

// The number a resource name or type made by MAKEINTRESOURCEA holds; 0 for a text.
UINT Number(LPCSTR name) {
    const auto value = reinterpret_cast<uintptr_t>(name);
    // Values below 0x10000 are numbers stored in the pointer and must not be dereferenced. Null
    // falls in this range too and gives 0.
    if (value < 0x10000) {
        return static_cast<UINT>(value);
    }
    // "#126" names resource 126, as a template's text names an image.
    if (name[0] != '#' || name[1] == '\0') {
        return 0;
    }
    UINT number = 0;
    for (const char* digit = name + 1; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return 0;
        }
        // The limit is checked after each digit, so the number cannot overflow: at most 65535 * 10
        // + 9 is reached. "#126" runs through 1, 12 and 126; "#65536" and "#12a" give 0, like any
        // other text.
        number = number * 10 + static_cast<UINT>(*digit - '0');
        if (number > 0xFFFFu) {
            return 0;
        }
    }
    return number;
}

// Makes an icon object and enters it into the window table; null when memory is short.
HANDLE AddIcon(std::unique_ptr<Icon> icon) {
    // On failure the unique_ptr still owns the icon and frees it; ownership passes to the table
    // only after the insert has worked.
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    HANDLE handle = state.handles.Insert(icon.get(), kIconKind);
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    static_cast<void>(icon.release()); // The table owns it from here on.
    return handle;
}

} // namespace

// Any earlier entry is removed first, so registering again replaces the look-up and a null
// `lookup` just unregisters the module. A null module is ignored, so no entry for it exists.
void SetModuleResources(HINSTANCE module, ResourceLookup lookup) noexcept {
    if (module == nullptr) {
        return;
    }
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto& modules = registry.modules;
    modules.erase(std::remove_if(modules.begin(), modules.end(),
                                 [&](const ModuleResources& m) { return m.module == module; }),
                  modules.end());
    if (lookup != nullptr) {
        try {
            modules.push_back({module, lookup});
        } catch (const std::bad_alloc&) {
            // No room: the module's resources stay missing, as the loads then report.
        }
    }
}

// Copies the look-up out under the lock and calls it afterwards, so the function may itself use
// the registry. An unregistered module or a textual type reports the type as missing; a textual
// name or an unknown number reports the name. The result points at the look-up's own data, and
// `size` is written only on success.
const void* FindModuleResource(HINSTANCE module, LPCSTR type, LPCSTR name, DWORD* size) noexcept {
    const UINT typeNumber = Number(type);
    const UINT id = Number(name);
    ResourceLookup lookup = nullptr;
    {
        Registry& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        for (const ModuleResources& entry : registry.modules) {
            if (entry.module == module) {
                lookup = entry.lookup;
            }
        }
    }
    if (lookup == nullptr || typeNumber == 0) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    DWORD length = 0;
    const void* data = id != 0 ? lookup(typeNumber, id, length) : nullptr;
    if (data == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (size != nullptr) {
        *size = length;
    }
    return data;
}

// The wanted size is ignored: an image comes in the size it was stored in. Shared icons are
// answered from the registry; otherwise the source is a system cursor, a system icon or the
// module's resources, in that order.
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT kind, int, int, UINT flags) noexcept {
    if (kind != IMAGE_BITMAP && kind != IMAGE_ICON && kind != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const UINT id = Number(name);
    // Bitmaps are not shared even with LR_SHARED, so each load gives a new one.
    const bool shared = (flags & LR_SHARED) != 0 && kind != IMAGE_BITMAP;
    const UINT type = kind == IMAGE_BITMAP ? 2 : kind == IMAGE_ICON ? 3 : 1;
    Registry& registry = GetRegistry();
    if (shared) {
        std::lock_guard lock(registry.mutex);
        for (const Registry::Shared& entry : registry.shared) {
            if (entry.module == module && entry.type == type && entry.id == id) {
                return entry.handle;
            }
        }
    }
    std::unique_ptr<Icon> icon;
    // System images are only for a null module; a module may use the same numbers for its own.
    if (module == nullptr && kind == IMAGE_CURSOR && IsSystemCursor(id)) {
        icon.reset(new (std::nothrow) Icon);
        if (icon == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        icon->systemId = id;
        icon->width = 32;
        icon->height = 32;
    } else if (module == nullptr && kind == IMAGE_ICON && ui::IsSystemIcon(id)) {
        try {
            icon = std::make_unique<Icon>();
            icon->width = ui::kSystemIconSize;
            icon->height = ui::kSystemIconSize;
            icon->pixels = ui::SystemIconPixels(id);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    } else {
        DWORD size = 0;
        const auto* image = static_cast<const ImageResource*>(
            FindModuleResource(module, MAKEINTRESOURCEA(static_cast<WORD>(type)), name, &size));
        if (image == nullptr) {
            return nullptr;
        }
        // The block must hold at least the whole ImageResource before its fields are read. The
        // size test therefore comes first, and the later ones rely on it.
        if (size < sizeof(ImageResource) || image->width < 1 || image->height < 1 ||
            image->pixels == nullptr) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        if (kind == IMAGE_BITMAP) {
            std::vector<uint32_t> pixels(
                image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height);
            for (uint32_t& pixel : pixels) {
                // Clears the alpha byte, leaving 0x00RRGGBB: 0xFF102030 becomes 0x00102030. Icons
                // keep theirs, as DrawIconEx blends with it.
                pixel &= 0x00FFFFFFu;
            }
            return CreateBitmap(image->width, image->height, 1, 32, pixels.data());
        }
        try {
            icon = std::make_unique<Icon>();
            icon->width = image->width;
            icon->height = image->height;
            icon->hotSpot = POINT{image->hotSpotX, image->hotSpotY};
            icon->pixels.assign(image->pixels,
                                image->pixels + static_cast<size_t>(image->width) * image->height);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    // Set before the icon enters the table, because from then on other threads can reach it
    // through its handle.
    icon->shared = shared;
    HANDLE handle = AddIcon(std::move(icon));
    if (handle != nullptr && shared) {
        // Entered only once there is a valid handle, so the list holds no failed loads.
        std::lock_guard lock(registry.mutex);
        try {
            registry.shared.push_back({module, type, id, handle});
        } catch (const std::bad_alloc&) {
            // Not found next time: the next load makes another, which is only wasteful.
        }
    }
    return handle;
}

// Repeated loads of one icon give the same handle, and DestroyIcon on it has no effect.
HICON LoadIconA(HINSTANCE module, LPCSTR name) noexcept {
    return static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, 0, 0, LR_SHARED));
}

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) noexcept {
    return static_cast<HCURSOR>(LoadImageA(module, name, IMAGE_CURSOR, 0, 0, LR_SHARED));
}

// Unlike icons and cursors, each call makes a separate bitmap, which the caller has to delete.
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) noexcept {
    return static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, 0));
}

// A shared icon is left in place and still counts as success, since other callers may hold the
// same handle. Removal happens under the state mutex, so nobody is reading the icon while it is
// deleted.
BOOL DestroyIcon(HICON icon) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    auto* found = static_cast<Icon*>(state.handles.Find(icon, kIconKind));
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    if (!found->shared) {
        delete static_cast<Icon*>(state.handles.Remove(icon, kIconKind));
    }
    return TRUE;
}

// A null `size` is reported with the same error as an unknown handle. System cursors answer 32 x
// 32.
BOOL GetIconSize(HICON icon, SIZE* size) noexcept {
    State& state = ui::GetState();
    std::lock_guard lock(state.mutex);
    const auto* found = static_cast<const Icon*>(state.handles.Find(icon, kIconKind));
    if (found == nullptr || size == nullptr) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    *size = SIZE{found->width, found->height};
    return TRUE;
}

namespace ui {

// Appends width, height and then the rows, so several icons can follow one another in `out`; a 16
// x 16 icon adds 2 + 256 entries. Nothing is added for an unknown handle or a system cursor. The
// caller holds the state mutex, as none is taken here.
void AppendIconPixels(State& state, HICON icon, std::vector<uint32_t>& out) {
    const auto* found = static_cast<const Icon*>(state.handles.Find(icon, kIconKind));
    if (found == nullptr || found->pixels.empty()) {
        return;
    }
    out.push_back(static_cast<uint32_t>(found->width));
    out.push_back(static_cast<uint32_t>(found->height));
    out.insert(out.end(), found->pixels.begin(), found->pixels.end());
}

} // namespace ui

// Copies the pixels under the state mutex and draws under the gdi mutex, so the icon may be
// destroyed in between without harm.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH,
                UINT) noexcept {
    std::vector<uint32_t> pixels;
    int iconWidth = 0;
    int iconHeight = 0;
    {
        State& state = ui::GetState();
        std::lock_guard lock(state.mutex);
        const auto* found = static_cast<const Icon*>(state.handles.Find(icon, kIconKind));
        if (found == nullptr) {
            SetLastError(ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        try {
            pixels = found->pixels;
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        iconWidth = found->width;
        iconHeight = found->height;
    }
    if (pixels.empty()) {
        return TRUE; // A system cursor has no picture of its own.
    }
    // The size crops and does not scale: for a 32 x 32 icon, a width of 16 draws the left half and
    // a width of 64 still draws 32 columns.
    const int w = width > 0 ? std::min(width, iconWidth) : iconWidth;
    const int h = height > 0 ? std::min(height, iconHeight) : iconHeight;
    gdi::Table& table = gdi::GetTable();
    std::lock_guard gdiLock(table.mutex);
    gdi::Dc* context = gdi::FindDc(table, dc);
    if (context == nullptr) {
        return FALSE;
    }
    const RECT area{x + context->origin.x, y + context->origin.y, x + context->origin.x + w,
                    y + context->origin.y + h};
    gdi::Bitmap& bitmap = *context->bitmap;
    gdi::ForEachVisible(*context, area, [&](const RECT& part) {
        bitmap.MarkDirty(part);
        for (LONG sy = part.top; sy < part.bottom; ++sy) {
            uint8_t* row = bitmap.Row(sy);
            for (LONG sx = part.left; sx < part.right; ++sx) {
                // The row length is the icon's full width, not the cropped `w`. Subtracting `area`
                // also keeps the right pixel when clipping makes a part start further in.
                const uint32_t pixel =
                    pixels[static_cast<size_t>(sy - area.top) * iconWidth + (sx - area.left)];
                const int alpha = static_cast<int>(pixel >> 24);
                uint8_t* p = row + 4 * sx;
                const int channels[3] = {static_cast<int>(pixel & 0xFF),
                                         static_cast<int>((pixel >> 8) & 0xFF),
                                         static_cast<int>((pixel >> 16) & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    // Moves the old value towards the icon's by alpha / 255: 100 towards 200 with
                    // alpha 128 gives 100 + 12800 / 255 = 150. Alpha 0 leaves the pixel as it was
                    // and 255 replaces it.
                    p[c] = static_cast<uint8_t>(p[c] + (channels[c] - p[c]) * alpha / 255);
                }
                p[3] = 0;
            }
        }
    });
    return TRUE;
}

namespace ui {

// Zero stands both for an unknown handle and for a cursor or icon with its own picture. It takes
// the state mutex itself, unlike AppendIconPixels.
uintptr_t SystemCursorId(HCURSOR cursor) noexcept {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    const auto* found = static_cast<const Icon*>(state.handles.Find(cursor, kIconKind));
    return found != nullptr ? found->systemId : 0;
}

} // namespace ui
