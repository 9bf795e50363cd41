#pragma once

// One picture slot of a laser-preview stream or of the preview window's background: the bytes
// of an image file (PNG, JPEG or BMP), the file's name, where the picture goes (scale, offset,
// brightness) and, once asked for, the decoded picture.
//
// Archive form:
//
//   version pair (v, v)     v = 0 for a PNG, 1 for any other format
//   bytes                   the whole image file, a counted string; the slot ends here when empty
//   name                    counted string, the name part of the source path
//   format                  a count, only with v = 1 (v = 0: guessed from the name)
//   size x, size y, position x, position y, intensity     floats
//
// Invariants:
// - A slot has data exactly when its image bytes are not empty.
// - The decoded picture, when there is one, is the 32-bit picture of the image bytes, and the
//   format is the one whose reader decoded them. Copies share the decoded picture.

#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/bitmaps/HBitmap.h"

#include <cstdint>

class LArchiveBase;

class LLaserPreviewBitmap {
public:
    /// No limit on a side but the pixel cap (LoadFile).
    static constexpr int32_t kAnySide = INT32_MAX;

    /// Image formats.
    static constexpr int32_t kFormatPng = 0;
    static constexpr int32_t kFormatJpeg = 1;
    static constexpr int32_t kFormatBmp = 2;

    /// An empty slot: no picture, empty name and bytes, format PNG, every float 0.
    LLaserPreviewBitmap() noexcept = default;

    /// Copies format, name, bytes and floats; the decoded picture is shared.
    LLaserPreviewBitmap(const LLaserPreviewBitmap&) noexcept = default;
    LLaserPreviewBitmap& operator=(const LLaserPreviewBitmap&) noexcept = default;

    virtual ~LLaserPreviewBitmap() = default;

    /// Returns the slot to the empty state, dropping its reference on the picture.
    void Clear() noexcept;

    /// True when the slot holds image bytes.
    [[nodiscard]] bool HasData() const noexcept { return !m_bytes.IsEmpty(); }

    /// Sets the format from the name's extension, compared without regard to case: "bmp" and
    /// "dib" give BMP, "png" PNG, anything else (no extension too) JPEG.
    void GuessFormat() noexcept;

    /// The decoded picture, decoding the bytes on the first call: with the reader of the format
    /// first (JPEGs in full, up to kMaxBitmapPixels), then with the other readers in the order
    /// PNG, JPEG, BMP; the format becomes the one that read them. The picture has 32 bits per
    /// pixel. Empty without bytes or when no reader takes them (the next call tries again).
    [[nodiscard]] HBitmap Decode() noexcept;

    /// Fills the slot from `bytes`, or, when `bytes` is null or empty, from the whole file at
    /// `path` (Windows path rules): the name is the name part of `path`, the format is the one
    /// whose header the bytes hold (else guessed from the name), and the picture is decoded.
    /// Returns an empty record and keeps the five floats on success. Otherwise the slot is left
    /// empty and the result is the file's own error when it cannot be opened or read;
    /// "Cannot read image! (W x H pixels, more than `maxSide` on a side)" or "... more than
    /// 67108864 in all)" for a header that declares more, before anything is decoded;
    /// "Cannot read image! (<the reader's text>)" when a reader took the header but not the
    /// data; "Cannot read image! (invalid/unknown format)" when no reader takes the bytes. The
    /// preview window loads backgrounds with 1, 1, 0, 0, 1 and its driver's texture limit.
    [[nodiscard]] CError LoadFile(const char* path, const XAString<char>* bytes, float sizeX,
                                  float sizeY, float positionX, float positionY, float intensity,
                                  int32_t maxSide = kAnySide) noexcept;

    /// The width and height the image's header declares, read without decoding: with the reader
    /// of the format first, then the others in the order PNG, JPEG, BMP. Returns the format
    /// whose header it is, or -1 (sizes unchanged) without bytes or when no reader takes them.
    [[nodiscard]] int32_t GetDeclaredSize(int32_t& width, int32_t& height) const noexcept;

    /// The error LoadFile gives for a picture of `width` x `height`: empty when it has at most
    /// `maxSide` pixels on each side and at most kMaxBitmapPixels in all.
    [[nodiscard]] static CError CheckDeclaredSize(int32_t width, int32_t height,
                                                  int32_t maxSide) noexcept;

    /// Writes the slot (the form above).
    void Write(LArchiveBase& archive) const noexcept;

    /// Replaces the slot by one written by Write; the picture is decoded on first use. An
    /// unknown version records the archive's error and leaves the slot empty; errors of the
    /// data are the archive's.
    void Read(LArchiveBase& archive) noexcept;

    [[nodiscard]] int32_t GetFormat() const noexcept { return m_format; }
    [[nodiscard]] const XAString<char>& GetFileName() const noexcept { return m_fileName; }
    [[nodiscard]] const XAString<char>& GetImageBytes() const noexcept { return m_bytes; }
    [[nodiscard]] float GetSizeX() const noexcept { return m_sizeX; }
    [[nodiscard]] float GetSizeY() const noexcept { return m_sizeY; }
    [[nodiscard]] float GetPositionX() const noexcept { return m_positionX; }
    [[nodiscard]] float GetPositionY() const noexcept { return m_positionY; }
    [[nodiscard]] float GetIntensity() const noexcept { return m_intensity; }

private:
    // The picture of the bytes as `format` reads them; empty when its reader refuses them, with
    // the reader's error in `error` (when not null).
    [[nodiscard]] HBitmap DecodeAs(int32_t format, CError* error) const noexcept;
    // Decode, with the error of the format's own reader in `error` (when not null).
    [[nodiscard]] HBitmap DecodeReporting(CError* error) noexcept;
    // The sizes `format`'s header declares; false when its reader does not take the header.
    [[nodiscard]] bool ReadSizeAs(int32_t format, int32_t& width, int32_t& height) const noexcept;

    HBitmap m_picture;
    int32_t m_format = kFormatPng;
    XAString<char> m_fileName;
    XAString<char> m_bytes;
    float m_sizeX = 0.0F;
    float m_sizeY = 0.0F;
    float m_positionX = 0.0F;
    float m_positionY = 0.0F;
    float m_intensity = 0.0F;
};
