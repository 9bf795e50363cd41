#include "platform/user/Resources.h"

#include "platform/controls/Controls.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/ShellFolder.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"
#include "platform/win/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr UINT kIconType = 3;
constexpr UINT kCursorType = 1;
constexpr UINT kBitmapType = 2;
constexpr UINT kDialogType = 5;

// A module whose number 2199 names an icon and a dialog, and 2194 a cursor.
const uint32_t kIconPixels[4] = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFFFFFFFFu};
const ImageResource kIcon{2, 2, 0, 0, kIconPixels};
const ImageResource kCursor{2, 2, 1, 1, kIconPixels};
const char kDialogTemplate[] = "a dialog template";

const void* ImageResources(UINT type, UINT id, DWORD& size) {
    if (id == 2199 && type == kIconType) {
        size = sizeof(kIcon);
        return &kIcon;
    }
    if (id == 2199 && type == kDialogType) {
        size = sizeof(kDialogTemplate);
        return kDialogTemplate;
    }
    if (id == 2194 && type == kCursorType) {
        size = sizeof(kCursor);
        return &kCursor;
    }
    if (id == 128 && type == kBitmapType) {
        size = sizeof(kIcon);
        return &kIcon;
    }
    return nullptr;
}

HINSTANCE ImageModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// Resources are found by type and number; images load as icons, cursors and bitmaps; shared
// loads give one handle, others their own, which DestroyIcon frees.
TEST(ResourcesTest, ImagesByTypeAndNumber) {
    SetModuleResources(ImageModule(), ImageResources);
    DWORD size = 0;
    EXPECT_EQ(FindModuleResource(ImageModule(), RT_DIALOG, MAKEINTRESOURCEA(2199), &size),
              kDialogTemplate);
    EXPECT_EQ(size, sizeof(kDialogTemplate));
    EXPECT_EQ(FindModuleResource(ImageModule(), RT_ICON, MAKEINTRESOURCEA(2199), &size), &kIcon);
    SetLastError(0);
    EXPECT_EQ(FindModuleResource(ImageModule(), RT_ICON, MAKEINTRESOURCEA(2191), nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindModuleResource(ImageModule(), RT_ICON, "named", nullptr), nullptr);

    HICON shared = LoadIconA(ImageModule(), MAKEINTRESOURCEA(2199));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(LoadIconA(ImageModule(), MAKEINTRESOURCEA(2199)), shared);
    EXPECT_TRUE(DestroyIcon(shared)); // Shared: it stays.
    SIZE iconSize{};
    EXPECT_TRUE(GetIconSize(shared, &iconSize));
    EXPECT_EQ(iconSize.cx, 2);
    auto* own =
        static_cast<HICON>(LoadImageA(ImageModule(), MAKEINTRESOURCEA(2199), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_TRUE(DestroyIcon(own));
    SetLastError(0);
    EXPECT_FALSE(DestroyIcon(own));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_NE(LoadCursorA(ImageModule(), MAKEINTRESOURCEA(2194)), nullptr);
    EXPECT_EQ(LoadCursorA(ImageModule(), MAKEINTRESOURCEA(2199)), nullptr); // No such cursor.
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_ARROW));

    // The system's warning icon: shared, an exclamation mark in a yellow triangle, transparent
    // at its corners.
    HICON warning = LoadIconA(nullptr, IDI_WARNING);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, IDI_WARNING), warning);
    {
        HDC iconDc = CreateCompatibleDC(nullptr);
        HBITMAP surface = CreateBitmap(32, 32, 1, 32, nullptr);
        HGDIOBJ oldSurface = SelectObject(iconDc, surface);
        const RECT square{0, 0, 32, 32};
        FillRect(iconDc, &square, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(DrawIconEx(iconDc, 0, 0, warning, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(iconDc, 0, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(iconDc, 31, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(iconDc, 15, 15), RGB(0, 0, 0));     // The mark.
        EXPECT_EQ(GetPixel(iconDc, 15, 23), RGB(255, 216, 0)); // Between mark and dot.
        EXPECT_EQ(GetPixel(iconDc, 16, 25), RGB(0, 0, 0));     // The dot.
        EXPECT_EQ(GetPixel(iconDc, 8, 26), RGB(255, 216, 0));
        EXPECT_EQ(GetPixel(iconDc, 8, 29), RGB(0, 0, 0)); // The base.
        SelectObject(iconDc, oldSurface);
        DeleteObject(surface);
        DeleteDC(iconDc);
    }

    // The bitmap keeps the pixels without their alpha; the icon draws with its alpha.
    HBITMAP bitmap = LoadBitmapA(ImageModule(), MAKEINTRESOURCEA(128));
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    const RECT all{0, 0, 2, 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, shared, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0)); // Opaque.
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 128, 0)); // Half.
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0));   // Transparent.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    SetModuleResources(ImageModule(), nullptr);
    EXPECT_EQ(FindModuleResource(ImageModule(), RT_DIALOG, MAKEINTRESOURCEA(2199), nullptr),
              nullptr);
}

// A text "#number" names resource `number`, as a template's text names an image; other texts
// name nothing.
TEST(ResourcesTest, NumbersWrittenAsText) {
    SetModuleResources(ImageModule(), ImageResources);
    struct Row {
        const char* name;
        bool found;
    };
    const Row rows[] = {
        {"#2199", true}, {"#02199", true},  {"#", false},      {"#21x9", false},
        {"2199", false}, {"#65535", false}, {"#65536", false}, {"#99999999999", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(0);
        EXPECT_EQ(FindModuleResource(ImageModule(), RT_ICON, row.name, nullptr) != nullptr,
                  row.found);
        EXPECT_EQ(GetLastError(), row.found ? 0u : ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    SetModuleResources(ImageModule(), nullptr);
}

// An SS_BITMAP static draws the bitmap its text names at its origin in the bitmap's own size,
// which it takes, on the dialog's background; a name that loads nothing fails the creation.
TEST(ResourcesTest, BitmapStatic) {
    SetModuleResources(ImageModule(), ImageResources);
    HWND parent = CreateWindowExA(0, "#32770", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND image = CreateWindowExA(0, "STATIC", "#128", WS_CHILD | WS_VISIBLE | SS_BITMAP, 10, 20, 6,
                                 6, parent, nullptr, ImageModule(), nullptr);
    ASSERT_NE(image, nullptr);
    RECT size{};
    GetClientRect(image, &size);
    EXPECT_EQ(size.right, 2); // The control takes the bitmap's size.
    EXPECT_EQ(size.bottom, 2);
    SetWindowTextA(image, "other"); // The image stays.
    DriverPumpUntilIdle();
    HBITMAP picture = CaptureWindow(parent);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    EXPECT_EQ(GetPixel(dc, 10, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 11, 20), RGB(0, 255, 0)); // The bitmap has no alpha.
    EXPECT_EQ(GetPixel(dc, 10, 21), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 11, 21), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 12, 20), GetSysColor(COLOR_BTNFACE));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, "STATIC", "#129", WS_CHILD | SS_BITMAP, 0, 0, 6, 6, parent,
                              nullptr, ImageModule(), nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    DestroyWindow(parent);
    SetModuleResources(ImageModule(), nullptr);
}

// The local application-data folder comes from the environment, in Windows form, made when asked.
TEST(ResourcesTest, LocalApplicationDataFolder) {
    TempFolder folder;
    const std::string wanted = folder.PathOf("appdata/local");
    setenv("VORPANE_LOCAL_APPDATA", wanted.c_str(), 1);
    char path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), E_FAIL);
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path),
              S_OK);
    std::string expected = wanted;
    for (char& c : expected) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(std::string(path), expected);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005, nullptr, 0, path), E_INVALIDARG);
    unsetenv("VORPANE_LOCAL_APPDATA");
}

} // namespace
