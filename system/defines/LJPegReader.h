#pragma once

// Reads JPEG images into 32-bit bitmaps through libjpeg (the library's version 62 interface),
// from an archive or from a file named by a path.
//
// The reader is libjpeg's decompressor itself (it derives from jpeg_decompress_struct), with its
// own error manager and a source manager that reads the archive. libjpeg reports errors through
// the error exit, which must not return: it leaves with longjmp back to the frame that started
// the decoding, so no C++ exception ever crosses libjpeg's C frames. That frame and every
// callback libjpeg calls hold no object with a destructor; what must survive the jump lives in
// the reader.
//
// Invariants:
// - `m_created` is set while libjpeg's decompressor holds memory (jpeg_CreateDecompress ran and
//   jpeg_destroy_decompress did not); `m_decompressing` while a decompression may be under way.
// - The archive source hands libjpeg the archive's own read buffer: `m_source.handedOut` bytes
//   of it were handed out by the last refill and are taken off the archive at the next refill or
//   skip.
// A reader is made, used for one Read (or several in turn) and destroyed, on one thread.

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "system/defines/CError.h"
#include "system/defines/HBitmap.h"
#include "system/defines/LArchiveFile.h"
#include "system/defines/XRef.h"

class LArchiveBase;

class LJPegReader : public jpeg_decompress_struct {
public:
    /// A reader with its error manager installed; nothing is created yet.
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

    /// Closes the file of a path read and aborts a decompression under way.
    void Close() noexcept;

private:
    // libjpeg's source manager over an archive.
    struct ArchiveSource {
        jpeg_source_mgr manager; // first, so that libjpeg's pointer is the source's
        LArchiveBase* archive;
        int32_t handedOut; // bytes of the archive's read buffer handed out by the last refill
    };

    enum class DecodeResult { kDone, kOutOfMemory, kLibraryError };

    // Makes the decompressor read `archive`.
    void SetArchiveSource(LArchiveBase& archive) noexcept;

    // Close, then the error record with `text`.
    [[nodiscard]] CError Fail(const char* text) noexcept;

    // Creates the decompressor and decodes the image from `archive` into `pixels`. The frame
    // libjpeg's error exit jumps back to: it holds no object with a destructor.
    [[nodiscard]] DecodeResult Decode(LArchiveBase& archive, int maxWidth, int maxHeight,
                                      HMemArray<short>& pixels) noexcept;

    // libjpeg's callbacks.
    [[noreturn]] static void JPegErrorExit(j_common_ptr decompressor);
    static boolean JPegFillInputBuffer(j_decompress_ptr decompressor);
    static void JPegSkipInputData(j_decompress_ptr decompressor, long count);
    static void JPegInitSource(j_decompress_ptr decompressor);
    static void JPegTermSource(j_decompress_ptr decompressor);

    // The reader of libjpeg's decompressor pointer.
    [[nodiscard]] static LJPegReader& FromDecompressor(j_common_ptr decompressor) noexcept;

    // Raises libjpeg's "Input file read error" through the error exit.
    [[noreturn]] static void RaiseReadError(j_decompress_ptr decompressor);

    jpeg_decompress_struct* m_decompressor;
    jpeg_error_mgr m_errorManager{};
    bool m_decompressing = false;
    bool m_created = false;
    LArchiveFile m_file;
    ArchiveSource m_source{};
    std::jmp_buf m_errorReturn{};
    XRef<uint8_t> m_scanLine;
};
