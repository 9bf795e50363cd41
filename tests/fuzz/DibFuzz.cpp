// Fuzz target: a packed DIB put on the clipboard by another program (the input) read into a
// bitmap (GetClipboardBitmap, BitmapFromHDIB, SaveDIB over the block).
//
// Input: one byte of settings (bit 0: true colour; bit 1: alpha), then the block's bytes.

#include "system/bitmaps/Dib.h"

#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) {
        return 0;
    }
    const bool trueColor = (data[0] & 1) != 0;
    const bool alpha = (data[0] & 2) != 0;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size - 1);
    void* bytes = block != nullptr ? GlobalLock(block) : nullptr;
    if (bytes == nullptr) {
        return 0;
    }
    if (size > 1) {
        std::memcpy(bytes, data + 1, size - 1);
    }
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        std::abort();
    }
    if (!EmptyClipboard() || SetClipboardData(CF_DIB, block) == nullptr) {
        std::abort();
    }
    CloseClipboard();

    HBitmap bitmap;
    const CError error = GetClipboardBitmap(bitmap, "fuzz", trueColor, alpha);
    fuzz::Check(error.IsError() == bitmap.IsEmpty());
    if (!bitmap.IsEmpty()) {
        fuzz::Check(bitmap.IsSound());
    }
    return 0;
}
