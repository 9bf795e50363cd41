/*
 * Makes bitmaps whose pixels lie row after row in one block, pixel (x, y) at y * width + x, and
 * copies runs within a single row.
 */
#include "platform/host/Bitmap.h"

#include <algorithm>

namespace {

/// The largest bitmap the host makes: 2^28 pixels (2 GiB).
constexpr int64_t kMaxPixels = int64_t{1} << 28;

WORD Channel16(int value) {
    return static_cast<WORD>(std::clamp(value, 0, 0xFFFF));
}

} // namespace

bool BitmapStorage::Run(int x, int y, int count) const {
    // Comparing with width - x avoids the overflow that x + count could have. At width 10 and x 8,
    // a count of 2 passes and 3 fails, and a failing run is refused whole, not clipped.
    return x >= 0 && y >= 0 && y < height && count >= 0 && count <= width - x;
}

int BitmapStorage::GetPixels(int x, int y, int count, BMM_Color_64* out) const {
    if (!Run(x, y, count) || (count > 0 && out == nullptr)) {
        return 0;
    }
    std::copy_n(pixels.begin() + (static_cast<ptrdiff_t>(y) * width + x), count, out);
    return 1;
}

int BitmapStorage::PutPixels(int x, int y, int count, const BMM_Color_64* in) {
    if (!Run(x, y, count) || (count > 0 && in == nullptr)) {
        return 0;
    }
    std::copy_n(in, count, pixels.begin() + (static_cast<ptrdiff_t>(y) * width + x));
    return 1;
}

BMM_Color_64* BitmapStorage::GetRow(int y) {
    if (y < 0 || y >= height || width <= 0) {
        return nullptr;
    }
    return pixels.data() + static_cast<ptrdiff_t>(y) * width;
}

Bitmap* Bitmap::Create(const BitmapInfo& info) {
    // Multiplied in 64 bits, since 65536 by 65536 would not fit an int. The signs are tested
    // separately because two negative sides give a positive product.
    const int64_t count = int64_t{info.Width()} * info.Height();
    if (info.Width() < 0 || info.Height() < 0 || count > kMaxPixels) {
        return nullptr;
    }
    Bitmap* bitmap = new (std::nothrow) Bitmap();
    if (bitmap == nullptr) {
        return nullptr;
    }
    try {
        bitmap->storage.pixels.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    // The size is set only once the pixels exist, so the range checks never admit a missing pixel.
    bitmap->storage.width = info.Width();
    bitmap->storage.height = info.Height();
    return bitmap;
}

int Bitmap::Fill(int r, int g, int b, int alpha) {
    std::fill(storage.pixels.begin(), storage.pixels.end(),
              BMM_Color_64{Channel16(r), Channel16(g), Channel16(b), Channel16(alpha)});
    return 1;
}

void Bitmap::RefreshWindow(RECT* rect) {
    if (refreshHook) {
        refreshHook(*this, rect);
    }
}

void Bitmap::SetRefreshHook(std::function<void(Bitmap&, const RECT*)> hook) {
    refreshHook = std::move(hook);
}
