/*
 * Turns packed bitmaps in global memory into BMP files and back, and carries bitmaps to and from
 * the clipboard. Both directions pass through a BMP file held in memory: a block coming in gets a
 * file header from SaveDIB and is read by LoadBMP, while a bitmap going out is written by WriteBMP
 * and loses that header in ReadBMPToHDIB. Archive failures stay in the archive's error record,
 * which the functions returning a CError hand on. Sizes taken from headers are worked out in 64
 * bits and checked before they are used.
 */
#include "system/bitmaps/Dib.h"

#include "platform/user/Clipboard.h"
#include "platform/user/GlobalMemory.h"
#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/BmpFile.h"
#include "system/bitmaps/BmpInternal.h"

#include <algorithm>
#include <limits>

namespace {

using bmp::Fail;
using bmp::Get16;
using bmp::Get32;

// Room the memory archive of BitmapFromHDIB keeps beyond the DIB: the file header and slack.
constexpr int32_t kDibArchiveSlack = 4096;
// The first capacity of the memory archive of PutClipboardBitmap; it grows as needed.
constexpr int32_t kClipboardArchiveCapacity = 65536;

// The bytes a memory archive has written; false when writing failed (its error says why).
bool TakeWritten(LArchiveXString<XAString<char>>& writer, XAString<char>& file) {
    writer.Flush();
    file = writer.GetString();
    return !writer.HasError();
}

// Closes the clipboard when the scope ends.
class ClipboardOpen {
public:
    ClipboardOpen() : m_open(OpenClipboard(nullptr) != FALSE) {}
    ~ClipboardOpen() {
        if (m_open) {
            CloseClipboard();
        }
    }
    ClipboardOpen(const ClipboardOpen&) = delete;
    ClipboardOpen& operator=(const ClipboardOpen&) = delete;
    [[nodiscard]] bool IsOpen() const { return m_open; }

private:
    bool m_open;
};

} // namespace

uint32_t DIBNumColors(const void* header) noexcept {
    const auto* h = static_cast<const uint8_t*>(header);
    const uint32_t size = Get32(h);
    uint16_t bitCount;
    // The 12-byte core header has 16-bit sizes, so its bit count lies at offset 10 instead of 14,
    // and it has no field for the colours used.
    if (size == bmp::kCoreHeaderSize) {
        bitCount = Get16(h + 10);
    } else {
        const uint32_t used = Get32(h + 32);
        if (size == bmp::kInfoHeaderSize && used != 0) {
            // The count is returned as stored, whatever the bit count and without an upper limit,
            // so the caller has to check the table size it leads to.
            return used;
        }
        bitCount = Get16(h + 14);
    }
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    }
    return 0;
}

bool SaveDIB(LArchiveBase& archive, const void* dib, size_t size, const void* palette,
             const void* pixels) noexcept {
    if (dib == nullptr) {
        return Fail(archive, "SaveDIB, bitmap NIL!");
    }
    const auto* bytes = static_cast<const uint8_t*>(dib);
    // Four bytes must be there before the header size can be read; the next test makes sure of all
    // 40 before the rest is parsed.
    if (size < 4 || Get32(bytes) != bmp::kInfoHeaderSize) {
        return Fail(archive, "SaveDIB, Unsupported format!");
    }
    if (size < bmp::kInfoHeaderSize) {
        return Fail(archive, "Invalid BMP file!");
    }
    bmp::InfoHeader info;
    bmp::ParseInfoRest(bytes + 4, info);
    if (!bmp::IsValidSize(info.width, info.height)) {
        return Fail(archive, "Not a valid BMP/DIB file!");
    }
    // A stored count near 2^32 gives a table of about 2^34 bytes, which 64 bits hold and the file
    // size test below refuses.
    const int64_t colourBytes = 4 * int64_t{DIBNumColors(dib)};
    int64_t imageBytes;
    if (info.compression == bmp::kRle8 || info.compression == bmp::kRle4) {
        // The length of run-length data does not follow from width and height, so the header's own
        // figure is used.
        imageBytes = info.sizeImage;
    } else {
        // A negative height marks rows stored from the top down; widening before the minus keeps
        // the smallest 32-bit value from overflowing.
        const int64_t height = info.height < 0 ? -int64_t{info.height} : info.height;
        // A row holds below 2^46 bytes, but the rows together may not fit 64 bits: a size
        // beyond the largest file is refused before the product is formed.
        const int64_t rowBytes = (int64_t{info.bitCount} * info.width + 31) / 32 * 4;
        if (rowBytes > std::numeric_limits<int32_t>::max() / height) {
            return Fail(archive, "Invalid BMP file!");
        }
        // For 3 x 2 pixels of 24 bits a row is (72 + 31) / 32 * 4 = 12 bytes, padding included,
        // and the image 24.
        imageBytes = height * rowBytes;
    }
    const int64_t fileSize = bmp::kFileAndInfoSize + colourBytes + imageBytes;
    // When either pointer is missing, the block has to hold header, table and pixels together;
    // only a caller giving both skips that test.
    const bool inBlock = palette == nullptr || pixels == nullptr;
    if (fileSize > std::numeric_limits<int32_t>::max() ||
        (inBlock && bmp::kInfoHeaderSize + colourBytes + imageBytes > static_cast<int64_t>(size))) {
        return Fail(archive, "Invalid BMP file!");
    }
    if (palette == nullptr) {
        palette = bytes + bmp::kInfoHeaderSize;
    }
    if (pixels == nullptr) {
        pixels = static_cast<const uint8_t*>(palette) + colourBytes;
    }
    info.sizeImage = static_cast<uint32_t>(imageBytes);

    uint8_t headers[bmp::kFileAndInfoSize];
    bmp::PutFileHeader(headers, static_cast<uint32_t>(fileSize),
                       static_cast<uint32_t>(bmp::kFileAndInfoSize + colourBytes));
    bmp::PutInfo(headers + bmp::kFileHeaderSize, info);
    archive.WriteRaw(headers, sizeof headers);
    archive.WriteRaw(palette, static_cast<int32_t>(colourBytes));
    archive.WriteRaw(pixels, static_cast<int32_t>(imageBytes));
    return !archive.HasError();
}

bool SaveHDIB(LArchiveBase& archive, HGLOBAL dib) noexcept {
    const void* bytes = GlobalLock(dib);
    if (bytes == nullptr) {
        return Fail(archive, "Cannot lock HDIB!");
    }
    // The size of the block, not a figure from its header, bounds what SaveDIB reads from it.
    const bool saved = SaveDIB(archive, bytes, GlobalSize(dib));
    GlobalUnlock(dib);
    return saved && !archive.HasError();
}

bool ReadBMPToHDIB(LArchiveBase& archive, HGLOBAL& dib) noexcept {
    dib = nullptr;
    uint8_t header[bmp::kFileHeaderSize];
    if (archive.ReadRaw(header, sizeof header, sizeof header) != sizeof header ||
        archive.HasError()) {
        if (!archive.HasError()) {
            archive.SetError("End of file!");
        }
        return false;
    }
    // A file size of 2^31 or more turns negative here and is refused with the other lengths of 0
    // or less; a file size of 78 leaves a DIB of 64 bytes.
    const int64_t length =
        static_cast<int64_t>(static_cast<int32_t>(Get32(header + 2))) - bmp::kFileHeaderSize;
    const int32_t size = archive.GetSize();
    // The block is made before it is read: its size must be one the archive can hold, and an
    // archive without a size (a connection) holds at most its read ceiling.
    if (Get16(header) != bmp::kMagic || length <= 0 ||
        (size > 0 && length > int64_t{size} - archive.Tell()) ||
        (!archive.CanSeek() && length > archive.GetReadCeiling())) {
        return Fail(archive, "Invalid BMP file!");
    }
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(length));
    void* bytes = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (bytes == nullptr) {
        GlobalFree(memory);
        return Fail(archive, "Out of memory!");
    }
    const auto n = static_cast<int32_t>(length);
    // A short read may come without an error in the archive, so both are tested, and an error
    // already recorded is kept.
    if (archive.ReadRaw(bytes, n, n) != n || archive.HasError()) {
        GlobalUnlock(memory);
        GlobalFree(memory);
        if (!archive.HasError()) {
            archive.SetError("End of file!");
        }
        return false;
    }
    GlobalUnlock(memory);
    dib = memory;
    return true;
}

CError BitmapFromHDIB(HGLOBAL dib, HBitmap& target, const char* name, bool trueColor,
                      bool alpha) noexcept {
    target.FreeIfSet();
    if (dib == nullptr) {
        return MakeError("HDIB is NULL!", 0);
    }
    const SIZE_T dibSize = GlobalSize(dib);
    LArchiveXString<XAString<char>> writer(static_cast<int32_t>(
        std::min<SIZE_T>(dibSize + kDibArchiveSlack, std::numeric_limits<int32_t>::max())));
    XAString<char> file;
    if (!SaveHDIB(writer, dib) || !TakeWritten(writer, file)) {
        return writer.GetError();
    }
    LArchiveXString<XAString<char>> reader(file, -1);
    static_cast<void>(LoadBMP(target, reader, name, trueColor, alpha));
    return reader.GetError();
}

CError GetClipboardBitmap(HBitmap& target, const char* name, bool trueColor, bool alpha) noexcept {
    target.FreeIfSet();
    // Stays open until the function returns, since the handle read below belongs to the clipboard
    // and may be used only while it is open; for the same reason it is not freed here.
    const ClipboardOpen clipboard;
    if (!clipboard.IsOpen()) {
        return MakeError("Cannot open Clipboard!", 0);
    }
    HANDLE dib = GetClipboardData(CF_DIB);
    if (dib == nullptr) {
        return MakeError("No bitmap on Clipboard!", 0);
    }
    return BitmapFromHDIB(dib, target, name, trueColor, alpha);
}

CError HBitmap::PutClipboardBitmap() const noexcept {
    LArchiveXString<XAString<char>> writer(kClipboardArchiveCapacity);
    XAString<char> file;
    if (!WriteBMP(writer) || !TakeWritten(writer, file)) {
        return writer.GetError();
    }
    LArchiveXString<XAString<char>> reader(file, -1);
    HGLOBAL dib = nullptr;
    if (!ReadBMPToHDIB(reader, dib)) {
        return reader.GetError();
    }
    // Opened only once the DIB is complete, so a failure while writing or reading leaves the
    // clipboard's contents alone.
    const ClipboardOpen clipboard;
    if (!clipboard.IsOpen()) {
        GlobalFree(dib);
        return MakeError("Cannot open Clipboard!", 0);
    }
    // The bitmap replaces everything the clipboard held.
    if (!EmptyClipboard() || SetClipboardData(CF_DIB, dib) == nullptr) {
        // The block still belongs to this function when either call fails; after a successful
        // SetClipboardData the system owns it and it must not be freed.
        GlobalFree(dib);
        return MakeError("Cannot put bitmap to Clipboard!", 0);
    }
    return reader.GetError();
}
