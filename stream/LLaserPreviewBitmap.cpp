/*
 * Keeps a picture as the bytes of its image file and decodes them to a 32-bit bitmap when it is
 * wanted. LoadFile takes the bytes, finds the format from the header, refuses pictures that are
 * too large and decodes at once; Read only restores the stored fields and leaves decoding to a
 * later Decode. Both ways meet in DecodeReporting, which tries the recorded format first, then the
 * others, and keeps the result in m_picture. The format is therefore a starting point that can be
 * corrected, and Write stores whatever it is by then.
 */
#include "stream/LLaserPreviewBitmap.h"

#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/StrHelpers.h"
#include "system/bitmaps/BmpFile.h"
#include "system/files/XAFsName.h"
#include "system/images/LJPegReader.h"
#include "system/images/LPngReader.h"

#include <cstdint>

namespace {

// The slot's data version: 1 stores the format, 0 leaves it to the name.
constexpr int32_t kVersionWithFormat = 1;

// The readers' order when the stored format does not read the bytes.
constexpr int32_t kFallbackOrder[] = {LLaserPreviewBitmap::kFormatPng,
                                      LLaserPreviewBitmap::kFormatJpeg,
                                      LLaserPreviewBitmap::kFormatBmp};

// JPEGs are decoded at full size: no scaling, so the readers' pixel cap refuses what is larger.
constexpr int kJpegUnscaled = INT32_MAX;

// Told when no header was recognised, or when the reader failed without an error of its own.
constexpr const char* kCannotRead = "Cannot read image! (invalid/unknown format)";

// The readers in the order a header is looked for, the stored format first.
constexpr int32_t kProbeOrder[] = {LLaserPreviewBitmap::kFormatPng,
                                   LLaserPreviewBitmap::kFormatJpeg,
                                   LLaserPreviewBitmap::kFormatBmp};

using MemoryArchive = LArchiveXString<XAString<char>>;

} // namespace

void LLaserPreviewBitmap::Clear() noexcept {
    *this = LLaserPreviewBitmap();
}

void LLaserPreviewBitmap::GuessFormat() noexcept {
    const XAFsName<char> extension = XAFsName<char>(m_fileName).GetFileName().GetExtension();
    if (StrEqualNoCase(extension.CStr(), "bmp") || StrEqualNoCase(extension.CStr(), "dib")) {
        m_format = kFormatBmp;
    } else if (StrEqualNoCase(extension.CStr(), "png")) {
        m_format = kFormatPng;
    } else {
        // Any other extension, or none, counts as JPEG. A wrong guess costs little, since the
        // header probe and the fallback readers can replace it.
        m_format = kFormatJpeg;
    }
}

bool LLaserPreviewBitmap::ReadSizeAs(int32_t format, int32_t& width,
                                     int32_t& height) const noexcept {
    // Each reader starts at the first byte.
    MemoryArchive archive(m_bytes, -1);
    // Kept apart from the parameters, so a failed probe leaves the caller's values as they were
    // and GetDeclaredSize can try the next format.
    int w = 0;
    int h = 0;
    bool read = false;
    switch (format) {
    case kFormatPng: {
        LPngReader reader(false);
        read = !reader.ReadSize(archive, w, h).IsError();
        break;
    }
    case kFormatJpeg: {
        LJPegReader reader;
        read = !reader.ReadSize(archive, w, h).IsError();
        break;
    }
    case kFormatBmp:
        read = ReadBMPSize(archive, w, h);
        break;
    default:
        break;
    }
    if (read) {
        width = w;
        height = h;
    }
    return read;
}

// Gives the format whose reader accepts the header, or -1 when there are no bytes or none does. It
// leaves m_format alone; LoadFile takes the result over.
int32_t LLaserPreviewBitmap::GetDeclaredSize(int32_t& width, int32_t& height) const noexcept {
    if (m_bytes.IsEmpty()) {
        return -1;
    }
    if (ReadSizeAs(m_format, width, height)) {
        return m_format;
    }
    for (const int32_t format : kProbeOrder) {
        if (format != m_format && ReadSizeAs(format, width, height)) {
            return format;
        }
    }
    return -1;
}

HBitmap LLaserPreviewBitmap::DecodeAs(int32_t format, CError* error) const noexcept {
    // Each reader starts at the first byte.
    MemoryArchive archive(m_bytes, -1);
    HBitmap picture;
    CError result;
    switch (format) {
    case kFormatPng: {
        LPngReader reader(false);
        result = reader.Read(picture, nullptr, &archive);
        break;
    }
    case kFormatJpeg: {
        LJPegReader reader;
        result = reader.Read(picture, nullptr, &archive, kJpegUnscaled, kJpegUnscaled);
        break;
    }
    case kFormatBmp:
        // The BMP loader only says whether it worked, so its error is fetched from the archive,
        // while the other two readers return theirs.
        if (!LoadBMP(picture, archive, nullptr, true, false)) {
            result = archive.GetError();
        }
        break;
    default:
        break;
    }
    if (error != nullptr) {
        *error = result;
    }
    return picture;
}

HBitmap LLaserPreviewBitmap::Decode() noexcept {
    return DecodeReporting(nullptr);
}

HBitmap LLaserPreviewBitmap::DecodeReporting(CError* error) noexcept {
    // A picture decoded earlier is given again, and without bytes there is nothing to decode.
    // Either way `error` is not touched.
    if (!m_picture.IsEmpty() || m_bytes.IsEmpty()) {
        return m_picture;
    }
    // A format outside the three has no reader of its own and goes straight to the fallback.
    HBitmap picture = DecodeAs(m_format, error);
    // The fallback readers get no error to fill, so `error` keeps what the first reader said, even
    // when a later one succeeds. The format that worked is recorded, and Write then stores that
    // one.
    for (const int32_t format : kFallbackOrder) {
        if (picture.IsEmpty() && format != m_format) {
            picture = DecodeAs(format, nullptr);
            if (!picture.IsEmpty()) {
                m_format = format;
            }
        }
    }
    if (!picture.IsEmpty()) {
        m_picture = picture.ToRGB32();
    }
    return m_picture;
}

CError LLaserPreviewBitmap::LoadFile(const char* path, const XAString<char>* bytes, float sizeX,
                                     float sizeY, float positionX, float positionY, float intensity,
                                     int32_t maxSide) noexcept {
    // This empties the object before the parameters are used, so `bytes` and `path` must not point
    // into it.
    Clear();
    // Given bytes win over the file, and the path then only supplies the name. An empty string
    // counts as not given, so the file is read.
    if (bytes != nullptr && !bytes->IsEmpty()) {
        m_bytes = *bytes;
    } else {
        LArchiveFile file;
        if (file.Open(path, LArchiveFile::kModeRead, true)) {
            file.ReadBytesToString(m_bytes, file.GetSize());
        }
        static_cast<void>(file.Close(false));
        if (file.HasError()) {
            Clear();
            return file.GetError();
        }
    }
    m_fileName = XAFsName<char>(path).GetFileName();
    GuessFormat();
    // The header decides before any pixel is decoded: a picture too large is refused with its
    // size, and the reader whose header it is decodes it first, so that its error is the one
    // told when the data is damaged.
    int32_t width = 0;
    int32_t height = 0;
    const int32_t declared = GetDeclaredSize(width, height);
    if (declared >= 0) {
        // The header overrules the name: PNG bytes in a file called photo.jpg are first guessed as
        // JPEG and become PNG here. Without a known header the guess stands, and decoding still
        // tries all three readers.
        m_format = declared;
        CError refusal = CheckDeclaredSize(width, height, maxSide);
        if (refusal.IsError()) {
            Clear();
            return refusal;
        }
    }
    CError failure;
    if (DecodeReporting(&failure).IsEmpty()) {
        Clear();
        // The reader's own text is passed on only when the header was its own; otherwise it would
        // complain about a format that was merely guessed from the name.
        if (declared >= 0 && failure.IsError()) {
            return MakeError(
                XAString<char>::Format("Cannot read image! (%s)", failure.GetErrorText().CStr())
                    .CStr(),
                0);
        }
        return MakeError(kCannotRead, 0);
    }
    // Clear has reset these, so they are set only once the picture is known to decode.
    m_sizeX = sizeX;
    m_sizeY = sizeY;
    m_positionX = positionX;
    m_positionY = positionY;
    m_intensity = intensity;
    return CError();
}

CError LLaserPreviewBitmap::CheckDeclaredSize(int32_t width, int32_t height,
                                              int32_t maxSide) noexcept {
    if (width > maxSide || height > maxSide) {
        return MakeError(XAString<char>::Format("Cannot read image! (%d x %d pixels, more than %d "
                                                "on a side)",
                                                width, height, maxSide)
                             .CStr(),
                         0);
    }
    // The product is taken in 64 bits: 50000 x 50000 is 2500000000, more than an int32_t holds. A
    // picture exactly at either limit is accepted.
    if (int64_t{width} * height > kMaxBitmapPixels) {
        return MakeError(XAString<char>::Format("Cannot read image! (%d x %d pixels, more than %d "
                                                "in all)",
                                                width, height,
                                                static_cast<int32_t>(kMaxBitmapPixels))
                             .CStr(),
                         0);
    }
    return CError();
}

void LLaserPreviewBitmap::Write(LArchiveBase& archive) const noexcept {
    // PNG is written as version 0 without a format field, anything else as version 1 with it. On
    // reading version 0 the format is guessed from the name, and if that is wrong the fallback
    // finds the PNG reader.
    const int32_t version = m_format != kFormatPng ? kVersionWithFormat : 0;
    archive.WriteVersion(version, version);
    archive.WriteString(m_bytes);
    // An empty slot ends after the empty string, and Read stops at the same point. The fields
    // below must keep the order in which Read takes them.
    if (m_bytes.IsEmpty()) {
        return;
    }
    archive.WriteString(m_fileName);
    if (version == kVersionWithFormat) {
        archive.WriteCount(m_format);
    }
    archive.WriteFloat(m_sizeX);
    archive.WriteFloat(m_sizeY);
    archive.WriteFloat(m_positionX);
    archive.WriteFloat(m_positionY);
    archive.WriteFloat(m_intensity);
}

void LLaserPreviewBitmap::Read(LArchiveBase& archive) noexcept {
    Clear();
    int32_t version = 0;
    if (!archive.ReadVersionGet(kVersionWithFormat, 0, version)) {
        return;
    }
    static_cast<void>(archive.ReadString(m_bytes, INT32_MAX));
    if (m_bytes.IsEmpty()) {
        return;
    }
    static_cast<void>(archive.ReadString(m_fileName, INT32_MAX));
    // The format field exists only from version 1 on; reading it from version 0 would shift all
    // the values after it.
    if (version < kVersionWithFormat) {
        GuessFormat();
    } else {
        m_format = archive.ReadCount();
    }
    m_sizeX = archive.ReadFloat();
    m_sizeY = archive.ReadFloat();
    m_positionX = archive.ReadFloat();
    m_positionY = archive.ReadFloat();
    m_intensity = archive.ReadFloat();
}
