#include "stream/LLaserPreviewBitmap.h"

#include "system/defines/BmpFile.h"
#include "system/defines/LArchiveFile.h"
#include "system/defines/LArchiveXString.h"
#include "system/defines/LJPegReader.h"
#include "system/defines/LPngReader.h"
#include "system/defines/StrHelpers.h"
#include "system/defines/XAFsName.h"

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

constexpr const char* kCannotRead = "Cannot read image! (invalid/unknown format)";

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
        m_format = kFormatJpeg;
    }
}

HBitmap LLaserPreviewBitmap::DecodeAs(int32_t format) const noexcept {
    // Each reader starts at the first byte.
    MemoryArchive archive(m_bytes, -1);
    HBitmap picture;
    switch (format) {
    case kFormatPng: {
        LPngReader reader(false);
        static_cast<void>(reader.Read(picture, nullptr, &archive));
        break;
    }
    case kFormatJpeg: {
        LJPegReader reader;
        static_cast<void>(reader.Read(picture, nullptr, &archive, kJpegUnscaled, kJpegUnscaled));
        break;
    }
    case kFormatBmp:
        static_cast<void>(LoadBMP(picture, archive, nullptr, true, false));
        break;
    default:
        break;
    }
    return picture;
}

HBitmap LLaserPreviewBitmap::Decode() noexcept {
    if (!m_picture.IsEmpty() || m_bytes.IsEmpty()) {
        return m_picture;
    }
    // A format outside the three has no reader of its own and goes straight to the fallback.
    HBitmap picture = DecodeAs(m_format);
    for (const int32_t format : kFallbackOrder) {
        if (picture.IsEmpty() && format != m_format) {
            picture = DecodeAs(format);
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
                                     float sizeY, float positionX, float positionY,
                                     float intensity) noexcept {
    Clear();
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
    if (Decode().IsEmpty()) {
        Clear();
        return MakeError(kCannotRead, 0);
    }
    m_sizeX = sizeX;
    m_sizeY = sizeY;
    m_positionX = positionX;
    m_positionY = positionY;
    m_intensity = intensity;
    return CError();
}

void LLaserPreviewBitmap::Write(LArchiveBase& archive) const noexcept {
    const int32_t version = m_format != kFormatPng ? kVersionWithFormat : 0;
    archive.WriteVersion(version, version);
    archive.WriteString(m_bytes);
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
