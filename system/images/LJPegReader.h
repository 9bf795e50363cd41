#pragma once

// Reads JPEG images into 32-bit bitmaps through libjpeg (the library's version 62 interface),
// from an archive or from a file named by a path.
//
// The decoding runs in the reader's decompressor (LJPegReader.cpp): libjpeg's decompressor itself
// (it derives from jpeg_decompress_struct), with its own error manager and a source manager that
// reads the archive, made afresh by each Read, so that users of the reader do not see libjpeg.
// libjpeg reports errors through the error exit, which must not return: it leaves with longjmp
// back to the frame that started the decoding, so no C++ exception ever crosses libjpeg's C
// frames. That frame and every callback libjpeg calls hold no object with a destructor; what must
// survive the jump lives in the decompressor.
//
// Invariants:
// - The decompressor's created flag is set while libjpeg holds memory for it
//   (jpeg_CreateDecompress ran and jpeg_destroy_decompress did not); its decompressing flag
//   while a decompression may be under way.
// - The archive source hands libjpeg the archive's own read buffer: the bytes handed out by the
//   last refill are taken off the archive at the next refill or skip.
// A reader is made, used for one Read (or several in turn) and destroyed, on one thread.

#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/bitmaps/HBitmap.h"

#include <memory>

class LArchiveBase;

class LJPegReader {
public:
    /// A reader; nothing is created yet.
    LJPegReader() noexcept;

    /// Close, then releases libjpeg's decompressor.
    virtual ~LJPegReader();

    LJPegReader(const LJPegReader&) = delete;
    LJPegReader& operator=(const LJPegReader&) = delete;

    /// Reads a JPEG image from `archive` at its position, or, with `archive` null, from the file
    /// `path` (Windows path rules), into `target`, which is freed first. The image is scaled down
    /// by libjpeg by the smallest power of two that brings it within `maxWidth` x `maxHeight`
    /// (maxima below 1 count as 1). The bitmap has 32 bits per pixel (blue, green, red, 0), no
    /// name and no palette. Returns an empty record on success, otherwise the error, the target
    /// empty: "Read error (jpg1)!" (the file cannot be opened), "Read error (jpg2)!" (more than
    /// kMaxBitmapPixels pixels, or out of memory), "Read error!\nJPEG: %s" with libjpeg's text
    /// (damaged data; an archive that ends early or holds an error gives "Input file read
    /// error"; a progressive source whose coefficients would take more than the decoder's
    /// memory bound, "Backing store not supported").
    [[nodiscard]] CError Read(HBitmap& target, const char* path, LArchiveBase* archive,
                              int maxWidth, int maxHeight) noexcept;

    /// Reads the header of a JPEG image from `archive` at its position (up to its first scan)
    /// and gives the width and height it declares (libjpeg takes at most 65,500 each); nothing
    /// is allocated for the pixels. Returns an empty record, or Read's error for damaged data
    /// ("Read error!\nJPEG: %s"); the sizes are unchanged then.
    [[nodiscard]] CError ReadSize(LArchiveBase& archive, int& width, int& height) noexcept;

    /// Closes the file of a path read and aborts a decompression under way.
    void Close() noexcept;

private:
    class Decompressor;

    // Close, then the error record with `text`.
    [[nodiscard]] CError Fail(const char* text) noexcept;

    LArchiveFile m_file;
    std::unique_ptr<Decompressor> m_decompressor;
};
