#include "system/bitmaps/BmpFile.h"

#include "platform/win/File.h"
#include "system/archive/LArchiveBase.h"
#include "system/archive/LArchiveFile.h"
#include "system/base/FormatText.h"
#include "system/bitmaps/BmpInternal.h"
#include "system/bitmaps/BmpRle.h"
#include "system/files/FsLayer.h"
#include "system/files/LTmpFile.h"
#include "system/files/XAFsName.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

using bmp::Fail;
using bmp::Get16;
using bmp::Get32;

// The most bytes of run-length data read for one image: twice the pixels plus an escape pair per
// row and the end, which every encoder stays within (a pair per pixel is the worst case); more
// could not be decoded into the image anyway.
int64_t MaxRleBytes(int64_t rowBytes, int64_t height) {
    return 2 * rowBytes * height + 4 * height + 16;
}

std::unique_ptr<uint8_t[]> NewBytes(int64_t count) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(count)]);
}

// Reads exactly `count` bytes; false when the archive holds an error afterwards (a short read
// that the archive did not record is recorded as "End of file!").
bool ReadExact(LArchiveBase& archive, void* buffer, int64_t count) {
    if (count > std::numeric_limits<int32_t>::max()) {
        archive.SetError("End of file!");
        return false;
    }
    const auto n = static_cast<int32_t>(count);
    if (n > 0 && archive.ReadRaw(buffer, n, n) != n) {
        archive.SetError("End of file!");
    }
    return !archive.HasError();
}

bool FailBits(LArchiveBase& archive, int bits) {
    char text[kFormatBufferSize];
    FormatText(text, "%d bit/pixel not supported!", bits);
    return Fail(archive, text);
}

void PutWord(uint8_t* out, uint16_t word) {
    std::memcpy(out, &word, 2);
}

// A 5-5-5 word from 8-bit blue, green and red.
uint16_t Rgb555(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint16_t>(((red & 0xF8) << 7) | ((green & 0xF8) << 2) | (blue >> 3));
}

// Converts one source row of `width` pixels of `bits` (1, 4, 8, 15, 16, 24, 32) into an output
// row of the format `flags`.
void ConvertRow(const uint8_t* source, uint8_t* out, int width, int bits, int flags) {
    const bool rgb32 = (flags & HBitmap::kRgb32) != 0;
    switch (bits) {
    case 1:
        for (int x = 0; x < width; ++x) {
            out[x] = (source[x / 8] >> (7 - x % 8)) & 1;
        }
        break;
    case 4:
        for (int x = 0; x < width; ++x) {
            out[x] = (x & 1) == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F;
        }
        break;
    case 8:
        std::memcpy(out, source, static_cast<size_t>(width));
        break;
    case 15:
        std::memcpy(out, source, 2 * static_cast<size_t>(width));
        break;
    case 16:
        for (int x = 0; x < width; ++x) {
            const uint16_t v = Get16(source + 2 * x);
            PutWord(out + 2 * x, static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)));
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, source += 3) {
            if (rgb32) {
                out[4 * x] = source[0];
                out[4 * x + 1] = source[1];
                out[4 * x + 2] = source[2];
                out[4 * x + 3] = 0;
            } else {
                PutWord(out + 2 * x, Rgb555(source[0], source[1], source[2]));
            }
        }
        break;
    case 32:
        if (rgb32) {
            std::memcpy(out, source, 4 * static_cast<size_t>(width));
            if ((flags & HBitmap::kAlpha) == 0) {
                for (int x = 0; x < width; ++x) {
                    out[4 * x + 3] = 0;
                }
            }
        } else {
            for (int x = 0; x < width; ++x, source += 4) {
                PutWord(out + 2 * x, Rgb555(source[0], source[1], source[2]));
            }
        }
        break;
    }
}

// Source row bytes by bit count, padded to 4; -1 for a bit count the reader does not take.
int64_t SourceRowBytes(int bits, int64_t width) {
    int64_t bytes = 0;
    switch (bits) {
    case 1:
        bytes = (width + 7) / 8;
        break;
    case 4:
        bytes = (width + 1) / 2;
        break;
    case 8:
        bytes = width;
        break;
    case 15:
    case 16:
        bytes = 2 * width;
        break;
    case 24:
        bytes = 3 * width;
        break;
    case 32:
        bytes = 4 * width;
        break;
    default:
        return -1;
    }
    return (bytes + 3) / 4 * 4;
}

// What the headers say, as far as the reader needs it.
struct Layout {
    bmp::InfoHeader info;
    uint32_t offBits = 0;
    int entrySize = 4; // bytes per palette entry in the file
};

// Reads the file header and the information or core header. False with the archive's error.
bool ReadHeaders(LArchiveBase& archive, Layout& layout) {
    uint8_t file[bmp::kFileHeaderSize];
    if (!ReadExact(archive, file, sizeof file)) {
        return false;
    }
    if (Get16(file) != bmp::kMagic) {
        return Fail(archive, "Not a valid BMP/DIB file!");
    }
    layout.offBits = Get32(file + 10);

    uint8_t size[4];
    if (!ReadExact(archive, size, sizeof size)) {
        return false;
    }
    bmp::InfoHeader& info = layout.info;
    info.size = Get32(size);
    if (info.size >= bmp::kInfoHeaderSize) {
        uint8_t rest[bmp::kInfoHeaderSize - 4];
        if (!ReadExact(archive, rest, sizeof rest)) {
            return false;
        }
        bmp::ParseInfoRest(rest, info);
        if (info.size > bmp::kInfoHeaderSize) {
            const int64_t extra = int64_t{info.size} - bmp::kInfoHeaderSize;
            if (extra > std::numeric_limits<int32_t>::max()) {
                return Fail(archive, "Not a valid BMP/DIB file!");
            }
            const auto n = static_cast<int32_t>(extra);
            if (archive.SkipRaw(n, n) != n && !archive.HasError()) {
                archive.SetError("End of file!");
            }
            if (archive.HasError()) {
                return false;
            }
            layout.entrySize = info.size <= bmp::kLongestThreeByteEntryHeader ? 3 : 4;
        }
        return true;
    }
    // The core header: four 16-bit fields, 3-byte palette entries.
    uint8_t core[8];
    if (!ReadExact(archive, core, sizeof core)) {
        return false;
    }
    info.width = Get16(core);
    info.height = Get16(core + 2);
    info.planes = Get16(core + 4);
    info.bitCount = Get16(core + 6);
    info.compression = bmp::kRgb;
    const int64_t rowBytes = SourceRowBytes(info.bitCount, info.width);
    if (rowBytes < 0) {
        return FailBits(archive, info.bitCount);
    }
    info.sizeImage = static_cast<uint32_t>(rowBytes * info.height);
    info.clrUsed = info.bitCount == 1 ? 2 : info.bitCount == 4 ? 16 : info.bitCount == 8 ? 256 : 0;
    layout.entrySize = 3;
    return true;
}

// Reads the palette entries that fit before the pixel data into `palette` (paletteCount entries
// allocated); returns the first entry as stored in the file (the red mask of BI_BITFIELDS), 0
// when none was read.
uint32_t ReadPalette(LArchiveBase& archive, int64_t start, const Layout& layout, uint8_t* palette,
                     int paletteCount) {
    const int64_t before = start + layout.offBits - archive.Tell();
    // A pixel-data offset behind the position does not limit 4-byte entries (its distance counts
    // as unsigned) and allows no 3-byte entries.
    int64_t fit =
        before < 0 ? (layout.entrySize == 4 ? paletteCount : 0) : before / layout.entrySize;
    const int count = static_cast<int>(std::min<int64_t>(fit, paletteCount));
    uint8_t entries[256 * 4];
    if (count <= 0 || !ReadExact(archive, entries, int64_t{count} * layout.entrySize)) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries + i * layout.entrySize;
        uint8_t* p = palette + 4 * i;
        // File order blue, green, red (, reserved); ours reserved, red, green, blue.
        p[0] = layout.entrySize == 4 ? e[3] : 0;
        p[1] = e[2];
        p[2] = e[1];
        p[3] = e[0];
    }
    return layout.entrySize == 4 ? Get32(entries)
                                 : Get16(entries) | (static_cast<uint32_t>(entries[2]) << 16);
}

} // namespace

bool ReadBMPSize(LArchiveBase& archive, int& width, int& height) noexcept {
    Layout layout;
    if (!ReadHeaders(archive, layout)) {
        return false;
    }
    if (!bmp::IsValidSize(layout.info.width, layout.info.height)) {
        return Fail(archive, "Not a valid BMP/DIB file!");
    }
    width = layout.info.width;
    height = layout.info.height < 0 ? -layout.info.height : layout.info.height;
    return true;
}

bool LoadBMP(HBitmap& target, LArchiveBase& archive, const char* name, bool trueColor,
             bool alpha) noexcept {
    target.FreeIfSet();
    const int64_t start = archive.Tell();
    Layout layout;
    if (!ReadHeaders(archive, layout)) {
        return false;
    }
    bmp::InfoHeader& info = layout.info;

    // Sizes from the file are checked before any arithmetic; sizes are computed in 64 bits.
    if (!bmp::IsValidSize(info.width, info.height)) {
        return Fail(archive, "Not a valid BMP/DIB file!");
    }
    const bool topDown = info.height < 0;
    const int width = info.width;
    const int height = topDown ? -info.height : info.height;
    if (int64_t{width} * height > kMaxBitmapPixels) {
        archive.SetError("Out of memory!");
        return false;
    }

    int bits = info.bitCount;
    int flags;
    int64_t outRowBytes;
    if (bits <= 8) {
        flags = HBitmap::kIndexed8;
        outRowBytes = width;
    } else if (trueColor && bits > 16) {
        flags = HBitmap::kRgb32 | (alpha && bits > 31 ? HBitmap::kAlpha : 0);
        outRowBytes = 4 * int64_t{width};
    } else {
        flags = HBitmap::kRgb555;
        outRowBytes = 2 * int64_t{width};
    }
    outRowBytes = (outRowBytes + 3) / 4 * 4;

    int paletteCount = 0;
    if ((flags & HBitmap::kIndexed8) != 0) {
        paletteCount = 1 << bits;
        if (info.clrUsed >= 1 && info.clrUsed < static_cast<uint32_t>(paletteCount)) {
            paletteCount = static_cast<int>(info.clrUsed);
        }
    } else if ((bits == 15 || bits == 16) && info.compression == bmp::kBitFields) {
        paletteCount = 3;
    }

    HMemArray<int> palette;
    uint32_t firstEntry = 0;
    if (paletteCount > 0) {
        auto* entries = reinterpret_cast<uint8_t*>(palette.Alloc(paletteCount));
        if (entries == nullptr) {
            return Fail(archive, "Out of memory!");
        }
        // Entries the file does not give stay black; the unused byte 0 is cleared as well.
        std::memset(entries, 0, 4 * static_cast<size_t>(paletteCount));
        firstEntry = ReadPalette(archive, start, layout, entries, paletteCount);
        if (archive.HasError()) {
            return false;
        }
    }

    if (bits == 15 || bits == 16) {
        constexpr uint32_t kRedMaskTopBit = 0x8000;
        const bool is565 = info.compression == bmp::kBitFields && paletteCount >= 3 &&
                           (firstEntry & kRedMaskTopBit) != 0;
        bits = is565 ? 16 : 15;
        palette.FreeIfSet();
        paletteCount = 0;
    }

    const int64_t sourceRowBytes = SourceRowBytes(bits, width);
    if (sourceRowBytes < 0) {
        return FailBits(archive, info.bitCount);
    }

    HMemArray<short> pixels;
    auto* out =
        reinterpret_cast<uint8_t*>(pixels.Alloc(static_cast<int>(outRowBytes / 2 * height)));
    if (out == nullptr) {
        return Fail(archive, "Out of memory!");
    }

    // To the pixel data; an offset behind the position takes the pixels from here.
    const int64_t here = archive.Tell();
    const int64_t skip = start + layout.offBits - here;
    if (skip > 0 && !ReadExact(archive, nullptr, skip)) {
        return false;
    }
    int64_t imageSize = info.sizeImage;
    const int32_t size = archive.GetSize();
    if (size > 0) {
        imageSize = std::min<int64_t>(imageSize, std::max<int64_t>(0, size - archive.Tell()));
    }

    bool bottomUp = false;
    switch (info.compression) {
    case bmp::kRgb:
    case bmp::kBitFields: {
        if (bits == 8 && topDown && sourceRowBytes == outRowBytes) {
            // The file's rows are the bitmap's rows: read them in place.
            if (!ReadExact(archive, out, sourceRowBytes * height)) {
                return false;
            }
            break;
        }
        const auto source = NewBytes(sourceRowBytes * height);
        if (source == nullptr) {
            return Fail(archive, "Out of memory!");
        }
        if (!ReadExact(archive, source.get(), sourceRowBytes * height)) {
            return false;
        }
        const int64_t usedBytes = int64_t{width} * BitmapBytesPerPixel(flags);
        for (int k = 0; k < height; ++k) {
            const int row = topDown ? k : height - 1 - k;
            uint8_t* target = out + k * outRowBytes;
            ConvertRow(source.get() + row * sourceRowBytes, target, width, bits, flags);
            std::memset(target + usedBytes, 0, static_cast<size_t>(outRowBytes - usedBytes));
        }
        break;
    }
    case bmp::kRle8:
    case bmp::kRle4: {
        if (bits != (info.compression == bmp::kRle8 ? 8 : 4)) {
            return Fail(archive, "Unsupported format (BI_RLE4/8)!");
        }
        imageSize = std::min(imageSize, MaxRleBytes(outRowBytes, height));
        const auto data = NewBytes(std::max<int64_t>(imageSize, 1));
        if (data == nullptr) {
            return Fail(archive, "Out of memory!");
        }
        if (!ReadExact(archive, data.get(), imageSize)) {
            return false;
        }
        // Pixels the data does not reach stay index 0.
        std::memset(out, 0, static_cast<size_t>(outRowBytes * height));
        const auto decode = info.compression == bmp::kRle8 ? &DecodeRLE8 : &DecodeRLE4;
        decode(data.get(), static_cast<size_t>(imageSize), out, static_cast<int>(outRowBytes),
               height);
        bottomUp = !topDown;
        break;
    }
    default:
        return Fail(archive, "Unknown/unsupported format (biCompression)!");
    }

    if (bottomUp) {
        // The rows are turned top first where they lie: a copy of the picture would double what
        // a tall image takes.
        const auto row = NewBytes(outRowBytes);
        if (row == nullptr) {
            return Fail(archive, "Out of memory!");
        }
        const auto bytes = static_cast<size_t>(outRowBytes);
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.get(), out + top * outRowBytes, bytes);
            std::memcpy(out + top * outRowBytes, out + bottom * outRowBytes, bytes);
            std::memcpy(out + bottom * outRowBytes, row.get(), bytes);
        }
    }
    HBitmap bitmap = HBitmap::Create(HText(name), width, height, static_cast<int>(outRowBytes / 2),
                                     flags, paletteCount, palette.GetHandle(), pixels.GetHandle());
    if (bitmap.IsEmpty()) {
        return Fail(archive, "Out of memory!");
    }
    target = bitmap;
    return !archive.HasError();
}

namespace {

void WriteHeaders(LArchiveBase& archive, uint32_t fileSize, uint32_t offBits,
                  const bmp::InfoHeader& info) {
    uint8_t headers[bmp::kFileAndInfoSize];
    bmp::PutFileHeader(headers, fileSize, offBits);
    bmp::PutInfo(headers + bmp::kFileHeaderSize, info);
    archive.WriteRaw(headers, sizeof headers);
}

} // namespace

bool HBitmap::WriteBMP(LArchiveBase& archive) const noexcept {
    if (!IsSound()) {
        archive.SetError("Out of memory!");
        return false;
    }
    const HBitmapHeader& h = *Header();
    if ((h.flags & (kIndexed8 | kRgb32)) == 0) {
        const HBitmap converted = ToRGB32();
        if (converted.IsEmpty()) {
            archive.SetError("Out of memory!");
            return false;
        }
        return converted.WriteBMP(archive);
    }

    const bool indexed = (h.flags & kIndexed8) != 0;
    constexpr int kPaletteEntries = 256;
    bmp::InfoHeader info;
    info.width = h.width;
    info.height = h.height;
    info.bitCount = indexed ? 8 : (h.flags & kAlpha) != 0 ? 32 : 24;
    const int64_t rowBytes = (int64_t{h.width} * (info.bitCount / 8) + 3) / 4 * 4;
    const int64_t imageBytes = rowBytes * h.height;
    const uint32_t paletteBytes = indexed ? 4 * kPaletteEntries : 0;
    info.sizeImage = static_cast<uint32_t>(imageBytes);
    info.clrUsed = info.clrImportant = indexed ? kPaletteEntries : 0;
    const uint32_t offBits = paletteBytes + bmp::kFileAndInfoSize;
    const int32_t position = archive.Tell();
    WriteHeaders(archive, static_cast<uint32_t>((imageBytes + 3) / 4 * 4) + offBits, offBits, info);

    const auto buffer =
        NewBytes(indexed ? static_cast<int64_t>(RLE8EncodeBound(h.width)) : rowBytes);
    if (buffer == nullptr) {
        archive.SetError("Out of memory!");
        return false;
    }
    if (!indexed) {
        // Rows bottom row first; 24 bits drop the fourth byte and pad with zero bytes.
        std::memset(buffer.get(), 0, static_cast<size_t>(rowBytes));
        for (int k = h.height - 1; k >= 0; --k) {
            const uint8_t* row = GetRow(k);
            if (info.bitCount == 32) {
                std::memcpy(buffer.get(), row, static_cast<size_t>(rowBytes));
            } else {
                for (int x = 0; x < h.width; ++x) {
                    std::memcpy(buffer.get() + 3 * x, row + 4 * x, 3);
                }
            }
            archive.WriteRaw(buffer.get(), static_cast<int32_t>(rowBytes));
        }
        return !archive.HasError();
    }

    uint8_t palette[4 * kPaletteEntries] = {};
    const uint8_t* entries = GetPalette();
    for (int i = 0; i < std::min(h.paletteCount, kPaletteEntries) && entries != nullptr; ++i) {
        palette[4 * i] = entries[4 * i + 3];
        palette[4 * i + 1] = entries[4 * i + 2];
        palette[4 * i + 2] = entries[4 * i + 1];
    }
    archive.WriteRaw(palette, sizeof palette);

    // Always compressed: each row bottom row first, the last one ending the bitmap.
    int64_t compressed = 0;
    for (int k = h.height - 1; k >= 0; --k) {
        const size_t n = EncodeRLE8(GetRow(k), h.width, buffer.get(), k == 0);
        archive.WriteRaw(buffer.get(), static_cast<int32_t>(n));
        compressed += static_cast<int64_t>(n);
    }
    const uint8_t zeros[3] = {};
    const auto padding = static_cast<int32_t>((4 - compressed % 4) % 4);
    archive.WriteRaw(zeros, padding);
    compressed += padding;

    info.compression = bmp::kRle8;
    info.sizeImage = static_cast<uint32_t>(compressed);
    const int32_t end = archive.Tell();
    archive.Seek(position);
    WriteHeaders(archive, static_cast<uint32_t>(compressed) + offBits, offBits, info);
    archive.Seek(end);
    return !archive.HasError();
}

CError HBitmap::SaveBMPFile(const char* path) const noexcept {
    // A new file beside the target (beside the file a link leads to), in an existing folder only;
    // one rename puts it in the target's place once it is whole. When no such file can be made
    // the save is refused: writing over the target itself could lose the earlier picture.
    LTmpFile temporary;
    if (!temporary.CreateFor(path, LTmpFile::MissingFolder::Fail)) {
        CError error;
        error.SetLastWin32Error();
        return error;
    }
    return SaveBMPInto(temporary);
}

CError HBitmap::SaveBMPFile(const TakenFolder& folder, const char* name) const noexcept {
    LTmpFile temporary;
    if (!temporary.CreateForIn(folder, name)) {
        CError error;
        error.SetLastWin32Error();
        return error;
    }
    return SaveBMPInto(temporary);
}

CError HBitmap::SaveBMPInto(LTmpFile& temporary) const noexcept {
    // Written through the handle the new file was made with, never opened again by its name.
    LArchiveFile file;
    if (!file.OpenHandle(temporary.TakeHandle(), true, true)) {
        return file.GetError();
    }
    // On the disk before the rename, so that a power loss keeps the old file or the new.
    const bool written = WriteBMP(file) && file.Sync();
    if (!file.Close(false) || !written) {
        return file.GetError();
    }
    if (!temporary.ReplaceTarget()) {
        CError error;
        error.SetLastWin32Error();
        return error;
    }
    return file.GetError();
}