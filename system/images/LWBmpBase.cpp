/*
 * Owns a GDI memory context with a bitmap selected into it, and copies that bitmap into an
 * HBitmap. CreateDIB makes a DIB section with directly reachable pixels; CreateSized first fits
 * the size to limits, tries a plain 32-bit bitmap and falls back to CreateDIB. Both start with
 * Free, so an object holds one bitmap at a time, and a failed creation leaves no handles behind.
 */
#include "system/images/LWBmpBase.h"

#include <climits>
#include <cstdint>

namespace {

// The BITMAPINFO that GetDIBits fills: the 40-byte header, room for 256 colours and 4 bytes more.
constexpr size_t kInfoBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + 4;

// True when doubling `side` would pass the range of an int.
bool DoublingOverflows(int side) {
    return side > INT_MAX / 2 || side < INT_MIN / 2;
}

} // namespace

LWBmpBase::~LWBmpBase() {
    LWBmpBase::Free();
}

void LWBmpBase::Free() noexcept {
    // The order matters: GDI does not delete a bitmap that is selected into a context, so the old
    // one goes back first. Each handle is nulled once released, which makes repeated calls
    // harmless.
    if (m_oldBitmap != nullptr) {
        static_cast<void>(SelectObject(m_dc, m_oldBitmap));
        m_oldBitmap = nullptr;
    }
    if (m_bitmap != nullptr) {
        static_cast<void>(DeleteObject(m_bitmap));
        m_bitmap = nullptr;
        m_pixels = nullptr;
    }
    if (m_dc != nullptr) {
        static_cast<void>(DeleteDC(m_dc));
        m_dc = nullptr;
    }
}

HDC LWBmpBase::FreeAndFail() noexcept {
    Free();
    return nullptr;
}

HDC LWBmpBase::SelectBitmap() noexcept {
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    if (m_oldBitmap == nullptr) {
        return FreeAndFail();
    }
    static_cast<void>(SetMapMode(m_dc, MM_TEXT));
    m_rect = RECT{0, 0, m_width, m_height};
    return m_dc;
}

HDC LWBmpBase::CreateDIB(int width, int height, int bitsPerPixel, HDC reference) noexcept {
    Free();
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_dc = CreateCompatibleDC(reference);
    if (m_dc == nullptr) {
        return FreeAndFail();
    }
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, 12 bytes. The 64-bit arithmetic keeps large sizes from overflowing; a size that does
    // not fit becomes 0, which BI_RGB allows.
    const int64_t imageSize = int64_t{height} * ((int64_t{bitsPerPixel} * width + 31) / 32) * 4;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage =
        imageSize >= 0 && imageSize <= UINT32_MAX ? static_cast<DWORD>(imageSize) : 0;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_pixels, nullptr, 0);
    if (m_bitmap == nullptr) {
        return FreeAndFail();
    }
    return SelectBitmap();
}

HDC LWBmpBase::CreateSized(int width, int height, int maxWidth, int maxHeight, int minWidth,
                           int minHeight, bool black) noexcept {
    Free();
    // Both sides double together to keep the proportions: width 10 with a minimum of 64 becomes
    // 20, 40, 80. A side of 0 is not tested, as doubling would never raise it.
    while ((width > 0 && width < minWidth) || (height > 0 && height < minHeight)) {
        if (DoublingOverflows(width) || DoublingOverflows(height)) {
            break;
        }
        width *= 2;
        height *= 2;
    }
    // A maximum below 1 would never be reached by halving.
    maxWidth = maxWidth < 1 ? 1 : maxWidth;
    maxHeight = maxHeight < 1 ? 1 : maxHeight;
    // The maximum is applied last and so wins over the minimum: a width of 80 with a maximum of 50
    // ends at 40.
    while (width > maxWidth || height > maxHeight) {
        width /= 2;
        height /= 2;
    }
    m_width = width;
    m_height = height;
    m_bitsPerPixel = 32;
    m_dc = CreateCompatibleDC(nullptr);
    if (m_dc == nullptr) {
        return FreeAndFail();
    }
    m_bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    if (m_bitmap == nullptr) {
        return FreeAndFail();
    }
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    if (m_oldBitmap == nullptr) {
        // The bitmap was not selected, so it can be deleted at once. CreateDIB then frees the
        // context and makes its own, and on failure has already cleaned up.
        static_cast<void>(DeleteObject(m_bitmap));
        m_bitmap = nullptr;
        if (CreateDIB(width, height, 32, nullptr) == nullptr) {
            return nullptr;
        }
    } else {
        static_cast<void>(SetMapMode(m_dc, MM_TEXT));
        m_rect = RECT{0, 0, m_width, m_height};
    }
    // A stock brush belongs to the system and needs no deletion.
    static_cast<void>(FillRect(
        m_dc, &m_rect, static_cast<HBRUSH>(GetStockObject(black ? BLACK_BRUSH : WHITE_BRUSH))));
    return m_dc;
}

bool LWBmpBase::ToBitmap(HBitmap& target, bool alpha) const noexcept {
    alignas(BITMAPINFO) uint8_t buffer[kInfoBytes] = {};
    auto* info = reinterpret_cast<BITMAPINFO*>(buffer);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The first call only fills the header with the bitmap's format.
    if (GetDIBits(m_dc, m_bitmap, 0, static_cast<UINT>(m_height), nullptr, info, DIB_RGB_COLORS) ==
        0) {
        return false;
    }
    info->bmiHeader.biBitCount = 32;
    // The 64-bit area check comes before the int product that sizes the pixel array.
    if (m_width < 1 || m_height < 1 || int64_t{m_width} * m_height > kMaxBitmapPixels) {
        return false;
    }
    HMemArray<short> pixels;
    // Two shorts hold one 32-bit pixel.
    if (pixels.Alloc(m_width * m_height * 2) == nullptr) {
        return false;
    }
    // A negative height asks for the rows top row first, as bitmaps keep them.
    info->bmiHeader.biHeight = -info->bmiHeader.biHeight;
    if (GetDIBits(m_dc, m_bitmap, 0, static_cast<UINT>(m_height), pixels.Data(), info,
                  DIB_RGB_COLORS) == 0) {
        return false;
    }
    const int flags = alpha ? HBitmap::kRgb32 | HBitmap::kAlpha : HBitmap::kRgb32;
    HBitmap bitmap = HBitmap::Create(HText(), m_width, m_height, 2 * m_width, flags, 0, HMem(),
                                     pixels.GetHandle());
    if (bitmap.IsEmpty()) {
        return false;
    }
    // The target is assigned only here, so a failure leaves it as it was.
    target = bitmap;
    return true;
}
