#pragma once

// Reads PNG images into 32-bit bitmaps through libpng, from an archive or from a file named by a
// path.
//
// libpng's structures and what they report live in the reader's decoder (LPngReader.cpp), made
// by each Read and gone at Close, so that users of the reader do not see libpng. libpng reports
// errors by longjmp to the point its jump buffer names. The frames that set it and the read
// callback hold no object with a destructor; what must survive the jump lives in the decoder.
//
// Invariants:
// - The decoder exists from the start of a Read until Close; its read and info structures are
//   both null or both made.
// - The image is decoded straight into the bitmap's pixel array: 4 bytes per pixel (blue, green,
//   red, then 0 or alpha), 4 x width bytes per row, rows top row first.
// A reader is made, used for one Read (or several in turn) and destroyed, on one thread.

#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/bitmaps/HBitmap.h"

#include <memory>

class LArchiveBase;

class LPngReader {
public:
    /// The gamma of a file without a gamma chunk, and of the screen.
    static constexpr double kDefaultFileGamma = 0.454545;
    static constexpr double kScreenGamma = 2.2;

    /// A reader; with `keepAlpha` the alpha channel of an image is kept as the bitmap's alpha
    /// (flags kRgb32 | kAlpha) instead of being composited on the background.
    explicit LPngReader(bool keepAlpha) noexcept;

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

    /// Reads the chunks of a PNG image from `archive` at its position up to its image data,
    /// and gives the width and height its header declares (each at most 2^31 - 1, as libpng
    /// takes them); nothing is allocated for the pixels. Returns an empty record, or Read's
    /// error for the signature and the chunks ("Read error (PNG1)!", "Read error! (PNG5)", ...),
    /// merged into the archive's record as well; the sizes are unchanged then.
    [[nodiscard]] CError ReadSize(LArchiveBase& archive, int& width, int& height) noexcept;

    /// Closes the file of a path read and destroys libpng's structures.
    void Close() noexcept;

private:
    class Decoder;

    // Close after merging the error into `archive` (when not null); the error record with `text`.
    [[nodiscard]] CError Fail(LArchiveBase* archive, const char* text) noexcept;

    bool m_keepAlpha;
    LArchiveFile m_file;
    std::unique_ptr<Decoder> m_decoder;
};
