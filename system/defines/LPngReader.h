#pragma once

// Reads PNG images into 32-bit bitmaps through libpng, from an archive or from a file named by a
// path.
//
// libpng reports errors by longjmp to the point its jump buffer names. The frames that set it
// (ReadImage, ReadEnd) and the read callback hold no object with a destructor; what must survive
// the jump lives in the reader.
//
// Invariants:
// - `m_png` and `m_info` are both null or both made (Close destroys them together).
// - The image is decoded straight into the bitmap's pixel array: 4 bytes per pixel (blue, green,
//   red, then 0 or alpha), `m_rowBytes` = 4 x width, rows top row first; `m_rows` points at each
//   row of it while libpng reads.
// A reader is made, used for one Read (or several in turn) and destroyed, on one thread.

#include <cstddef>
#include <cstdint>

#include <png.h>

#include "system/defines/CError.h"
#include "system/defines/HBitmap.h"
#include "system/defines/LArchiveFile.h"
#include "system/defines/XRef.h"

class LArchiveBase;

class LPngReader {
public:
    /// The gamma of a file without a gamma chunk, and of the screen.
    static constexpr double kDefaultFileGamma = 0.454545;
    static constexpr double kScreenGamma = 2.2;

    /// A reader; with `keepAlpha` the alpha channel of an image is kept as the bitmap's alpha
    /// (flags kRgb32 | kAlpha) instead of being composited on the background.
    explicit LPngReader(bool keepAlpha) noexcept : m_keepAlpha(keepAlpha) {}

    /// Close.
    virtual ~LPngReader();

    LPngReader(const LPngReader&) = delete;
    LPngReader& operator=(const LPngReader&) = delete;

    /// Reads a PNG image from `archive` at its position, or, with `archive` null, from the file
    /// `path` (Windows path rules), into `target`. Every format becomes 8-bit blue, green, red and
    /// a fourth byte: palettes and grey are expanded, transparency becomes alpha, 16 bits are
    /// stripped to 8. Without keep-alpha the image is composited on the file's background colour,
    /// or on (255, 255, 254) (grey 255) when it has none, and the fourth byte is 0. A gamma chunk
    /// corrects for a screen gamma of 2.2. The bitmap has no name and no palette.
    /// Returns an empty record on success, otherwise the error, also merged into `archive`'s
    /// record (an error recorded there stays): "Read error (PNG1)!" (no PNG signature in the
    /// archive, or the file cannot be opened), "Read error (PNG2)!" (the file is shorter than 8
    /// bytes or has no PNG signature), "Read error! (PNG3)" / "Read error! (PNG4)" (libpng's
    /// structures cannot be made), "Read error! (PNG5)" (damaged data, or an archive that ends
    /// early or holds an error), "Read error! (PNG6)" (more than kMaxBitmapPixels pixels, or out
    /// of memory). The target changes only when the image was read; damage after the image data
    /// gives "Read error! (PNG5)" with the new bitmap kept.
    [[nodiscard]] CError Read(HBitmap& target, const char* path, LArchiveBase* archive) noexcept;

    /// Closes the file of a path read and destroys libpng's structures.
    void Close() noexcept;

private:
    enum class ReadResult { kDone, kOutOfMemory, kLibraryError };

    // Close after merging the error into `archive` (when not null); the error record with `text`.
    [[nodiscard]] CError Fail(LArchiveBase* archive, const char* text) noexcept;

    // Reads the header and the image from `archive` (after the signature) into `pixels`. The
    // frame libpng's errors jump back to: it holds no object with a destructor.
    [[nodiscard]] ReadResult ReadImage(LArchiveBase& archive, HMemArray<short>& pixels) noexcept;

    // Reads the chunks after the image data; false on a libpng error. Another such frame.
    [[nodiscard]] bool ReadEnd() noexcept;

    // Asks libpng for the transformations that make every image 8-bit blue, green, red and a
    // fourth byte, and for gamma correction.
    void SetTransformations() noexcept;

    // libpng's read callback: exactly `length` bytes of the archive, else png_error.
    static void PngReadFromArchive(png_structp png, png_bytep data, size_t length);

    bool m_keepAlpha;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    LArchiveFile m_file;
    png_uint_32 m_width = 0;
    png_uint_32 m_height = 0;
    int m_bitDepth = 0;
    int m_colorType = 0;
    bool m_alpha = false;
    double m_fileGamma = kDefaultFileGamma;
    double m_screenGamma = kScreenGamma;
    size_t m_rowBytes = 0;
    XRef<png_bytep> m_rows;
};
