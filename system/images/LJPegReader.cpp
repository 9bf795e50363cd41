#include "system/images/LJPegReader.h"

#include "system/archive/LArchiveBase.h"
#include "system/base/FormatText.h"
#include "system/base/XRef.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The most memory libjpeg may take for one image. A progressive image keeps the coefficients of
// the whole source image (128 bytes per 8 x 8 block and component) whatever the scaling, so a
// header can ask for many gigabytes; this covers every source that reaches the bitmap cap
// unscaled (8192 x 8192 at full chroma needs 384 MiB), and beyond it libjpeg, which has no
// backing store here, fails with "Backing store not supported" before it allocates.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

// The bytes the archive source reads at once.
constexpr int32_t kInputBlock = 64 * 1024;

// The most rows one jpeg_read_scanlines is offered (libjpeg hands out at most its output buffer
// height, a few rows).
constexpr JDIMENSION kRowsPerRead = 16;

// The alignment of libjpeg-turbo's own rows and its widest stores.
constexpr uintptr_t kRowAlignment = 32;

// Copies `count` 4-byte pixels from `from` to `to` with each fourth byte set to 0, a word at a
// time.
void CopyClearingFourthBytes(uint8_t* to, const uint8_t* from, size_t count) noexcept {
    constexpr uint32_t kKeepThree =
        std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0x00});
    for (size_t i = 0; i < count; ++i, to += 4, from += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, from, 4);
        pixel &= kKeepThree;
        std::memcpy(to, &pixel, 4);
    }
}

} // namespace

// libjpeg's decompressor, with its error manager, the archive source and the jump buffer of the
// error exit.
class LJPegReader::Decompressor : public jpeg_decompress_struct {
public:
    enum class DecodeResult { kDone, kOutOfMemory, kLibraryError };

    // A decompressor with its error manager installed; nothing is created yet.
    Decompressor() noexcept {
        // A cleared decompressor lets the destructor and jpeg_abort tell that libjpeg owns
        // nothing yet, whatever point a failed creation stopped at.
        std::memset(static_cast<jpeg_decompress_struct*>(this), 0, sizeof(jpeg_decompress_struct));
        err = jpeg_std_error(&m_errorManager);
        m_errorManager.error_exit = &JPegErrorExit;
    }

    ~Decompressor() {
        Abort();
        if (m_created) {
            jpeg_destroy_decompress(this);
        }
    }

    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Creates the decompressor and decodes the image from `archive` into `pixels`. The frame
    // libjpeg's error exit jumps back to: it holds no object with a destructor.
    [[nodiscard]] DecodeResult Decode(LArchiveBase& archive, int maxWidth, int maxHeight,
                                      HMemArray<short>& pixels) noexcept;

    // Creates the decompressor and reads the header from `archive`, for the sizes
    // (image_width, image_height); false on a libjpeg error. Another such frame.
    [[nodiscard]] bool ReadHeader(LArchiveBase& archive) noexcept;

    // Aborts a decompression under way.
    void Abort() noexcept {
        if (m_decompressing) {
            m_decompressing = false;
            jpeg_abort_decompress(this);
        }
    }

    void ReleaseScanLines() noexcept { m_scanLines.Reset(); }

    // libjpeg's text of the last error, in `message` (JMSG_LENGTH_MAX bytes).
    void FormatLastMessage(char* message) noexcept {
        m_errorManager.format_message(
            reinterpret_cast<j_common_ptr>(static_cast<jpeg_decompress_struct*>(this)), message);
    }

private:
    // libjpeg's source manager over an archive. It reads the archive in blocks of kInputBlock
    // bytes into `m_input`: with fewer bytes than a few kilobytes in its input, libjpeg-turbo
    // leaves its fast Huffman decoder for a slow one, so the archive's own read buffer (1024
    // bytes for a memory archive) would keep it on the slow one.
    struct ArchiveSource {
        jpeg_source_mgr manager; // first, so that libjpeg's pointer is the source's
        LArchiveBase* archive;
    };

    // Makes the decompressor read `archive`.
    void SetArchiveSource(LArchiveBase& archive) noexcept;

    // libjpeg's callbacks.
    [[noreturn]] static void JPegErrorExit(j_common_ptr decompressor);
    static boolean JPegFillInputBuffer(j_decompress_ptr decompressor);
    static void JPegSkipInputData(j_decompress_ptr decompressor, long count);
    static void JPegInitSource(j_decompress_ptr decompressor);
    static void JPegTermSource(j_decompress_ptr decompressor);

    // The decompressor of libjpeg's pointer.
    [[nodiscard]] static Decompressor& FromDecompressor(j_common_ptr decompressor) noexcept;

    // Raises libjpeg's "Input file read error" through the error exit.
    [[noreturn]] static void RaiseReadError(j_decompress_ptr decompressor);

    jpeg_error_mgr m_errorManager{};
    bool m_decompressing = false;
    bool m_created = false;
    ArchiveSource m_source{};
    std::jmp_buf m_errorReturn{};
    // The scan lines libjpeg writes into while decoding; released at the end of a decoding and
    // by the reader's failure path.
    XRef<uint8_t> m_scanLines;
    JOCTET m_input[kInputBlock];
};

LJPegReader::Decompressor&
LJPegReader::Decompressor::FromDecompressor(j_common_ptr decompressor) noexcept {
    // libjpeg hands back the common fields at the start of the decompressor, which is the
    // object's base.
    return *static_cast<Decompressor*>(reinterpret_cast<jpeg_decompress_struct*>(decompressor));
}

void LJPegReader::Decompressor::JPegErrorExit(j_common_ptr decompressor) {
    std::longjmp(FromDecompressor(decompressor).m_errorReturn, 1);
}

void LJPegReader::Decompressor::RaiseReadError(j_decompress_ptr decompressor) {
    decompressor->err->msg_code = JERR_FILE_READ;
    decompressor->err->error_exit(reinterpret_cast<j_common_ptr>(decompressor));
    // The error exit does not return; should one ever do, the decoding still ends here.
    std::longjmp(FromDecompressor(reinterpret_cast<j_common_ptr>(decompressor)).m_errorReturn, 1);
}

void LJPegReader::Decompressor::JPegInitSource(j_decompress_ptr) {}

void LJPegReader::Decompressor::JPegTermSource(j_decompress_ptr) {}

boolean LJPegReader::Decompressor::JPegFillInputBuffer(j_decompress_ptr decompressor) {
    Decompressor& self = FromDecompressor(reinterpret_cast<j_common_ptr>(decompressor));
    LArchiveBase& archive = *self.m_source.archive;
    const int32_t count = archive.ReadRaw(self.m_input, 1, kInputBlock);
    if (count < 1 || archive.HasError()) {
        RaiseReadError(decompressor);
    }
    self.m_source.manager.next_input_byte = self.m_input;
    self.m_source.manager.bytes_in_buffer = static_cast<size_t>(count);
    return TRUE;
}

void LJPegReader::Decompressor::JPegSkipInputData(j_decompress_ptr decompressor, long count) {
    if (count < 1) {
        return;
    }
    auto* source = reinterpret_cast<ArchiveSource*>(decompressor->src);
    const auto inBuffer = static_cast<int64_t>(source->manager.bytes_in_buffer);
    if (count <= inBuffer) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    // Past the bytes in the block: the rest of the skip comes off the archive.
    const int64_t skip = count - inBuffer;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    if (skip > std::numeric_limits<int32_t>::max()) {
        RaiseReadError(decompressor);
    }
    const auto bytes = static_cast<int32_t>(skip);
    static_cast<void>(source->archive->SkipRaw(bytes, bytes));
    if (source->archive->HasError()) {
        RaiseReadError(decompressor);
    }
}

void LJPegReader::Decompressor::SetArchiveSource(LArchiveBase& archive) noexcept {
    m_source.manager.init_source = &JPegInitSource;
    m_source.manager.fill_input_buffer = &JPegFillInputBuffer;
    m_source.manager.skip_input_data = &JPegSkipInputData;
    m_source.manager.resync_to_restart = &jpeg_resync_to_restart;
    m_source.manager.term_source = &JPegTermSource;
    m_source.manager.next_input_byte = nullptr;
    m_source.manager.bytes_in_buffer = 0;
    m_source.archive = &archive;
    src = &m_source.manager;
}

LJPegReader::Decompressor::DecodeResult
LJPegReader::Decompressor::Decode(LArchiveBase& archive, int maxWidth, int maxHeight,
                                  HMemArray<short>& pixels) noexcept {
    m_decompressing = true;
    m_created = true;
    // Every libjpeg error from here on comes back to this point. Nothing below may need a
    // destructor: the jump skips them.
    if (setjmp(m_errorReturn) != 0) {
        return DecodeResult::kLibraryError;
    }
    jpeg_CreateDecompress(this, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
    mem->max_memory_to_use = kMaxDecoderMemory;
    SetArchiveSource(archive);
    jpeg_read_header(this, TRUE);

    // The smallest power-of-two reduction that fits the maxima; libjpeg scales while decoding.
    JDIMENSION width = image_width;
    JDIMENSION height = image_height;
    unsigned int denominator = 1;
    while (width > static_cast<JDIMENSION>(maxWidth) ||
           height > static_cast<JDIMENSION>(maxHeight)) {
        width /= 2;
        height /= 2;
        denominator *= 2;
    }
    // libjpeg-turbo writes the bitmap's layout itself (blue, green, red and a fourth byte),
    // straight into the pixel array.
    out_color_space = JCS_EXT_BGRX;
    scale_num = 1;
    scale_denom = denominator;
    jpeg_calc_output_dimensions(this);

    // Sizes in 64 bits against the bitmap cap, so that a hostile header cannot overflow the
    // pixel array's size; the output has four components.
    if (uint64_t{output_width} * output_height > static_cast<uint64_t>(kMaxBitmapPixels) ||
        output_components != 4) {
        return DecodeResult::kOutOfMemory;
    }
    auto* out = reinterpret_cast<uint8_t*>(
        pixels.Alloc(static_cast<int>(int64_t{2} * output_width * output_height)));
    if (out == nullptr) {
        return DecodeResult::kOutOfMemory;
    }

    jpeg_start_decompress(this);
    // libjpeg hands out up to its output buffer's height of rows at once. They go to scan lines
    // of our own that start 16 bytes past a 32-byte boundary: libjpeg-turbo writes rows that
    // start on one with stores that bypass the cache, and the copy would then fetch them back
    // from memory.
    const size_t stride = size_t{output_width} * 4;
    const JDIMENSION batch = std::clamp<JDIMENSION>(rec_outbuf_height, 1, kRowsPerRead);
    uint8_t* block = m_scanLines.Alloc(batch * stride + 2 * kRowAlignment, nullptr,
                                       static_cast<int32_t>(batch * stride));
    if (block == nullptr) {
        return DecodeResult::kOutOfMemory;
    }
    const auto misalignment = reinterpret_cast<uintptr_t>(block) % kRowAlignment;
    uint8_t* lines = block + (kRowAlignment - misalignment) + kRowAlignment / 2;
    JSAMPROW rows[kRowsPerRead];
    for (JDIMENSION i = 0; i < batch; ++i) {
        rows[i] = lines + i * stride;
    }
    while (output_scanline < output_height) {
        const JDIMENSION first = output_scanline;
        const JDIMENSION read =
            jpeg_read_scanlines(this, rows, std::min(batch, output_height - first));
        if (read == 0) {
            RaiseReadError(this);
        }
        // libjpeg leaves the fourth byte undefined; the bitmap's is 0.
        CopyClearingFourthBytes(out + first * stride, lines, read * size_t{output_width});
    }
    m_scanLines.Reset();
    jpeg_finish_decompress(this);
    return DecodeResult::kDone;
}

bool LJPegReader::Decompressor::ReadHeader(LArchiveBase& archive) noexcept {
    m_decompressing = true;
    m_created = true;
    if (setjmp(m_errorReturn) != 0) {
        return false;
    }
    jpeg_CreateDecompress(this, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
    mem->max_memory_to_use = kMaxDecoderMemory;
    SetArchiveSource(archive);
    jpeg_read_header(this, TRUE);
    return true;
}

LJPegReader::LJPegReader() noexcept = default;

LJPegReader::~LJPegReader() {
    Close();
}

void LJPegReader::Close() noexcept {
    static_cast<void>(m_file.Close(true));
    if (m_decompressor != nullptr) {
        m_decompressor->Abort();
    }
}

CError LJPegReader::Fail(const char* text) noexcept {
    Close();
    if (m_decompressor != nullptr) {
        m_decompressor->ReleaseScanLines();
    }
    return MakeError(text, 0);
}

CError LJPegReader::ReadSize(LArchiveBase& archive, int& width, int& height) noexcept {
    Close();
    m_decompressor.reset();
    m_decompressor.reset(new (std::nothrow) Decompressor);
    if (m_decompressor == nullptr) {
        return Fail("Read error (jpg2)!");
    }
    if (!m_decompressor->ReadHeader(archive)) {
        char message[JMSG_LENGTH_MAX] = {};
        m_decompressor->FormatLastMessage(message);
        char text[kFormatBufferSize];
        FormatText(text, "Read error!\nJPEG: %s", message);
        return Fail(text);
    }
    // libjpeg takes sides up to 65,500 pixels.
    width = static_cast<int>(m_decompressor->image_width);
    height = static_cast<int>(m_decompressor->image_height);
    Close();
    return CError();
}

CError LJPegReader::Read(HBitmap& target, const char* path, LArchiveBase* archive, int maxWidth,
                         int maxHeight) noexcept {
    Close();
    target.FreeIfSet();
    if (archive == nullptr) {
        if (!m_file.Open(path, LArchiveFile::kModeRead, true)) {
            return Fail("Read error (jpg1)!");
        }
        archive = &m_file;
    }
    // A reader used again starts from a fresh decompressor.
    m_decompressor.reset();
    m_decompressor.reset(new (std::nothrow) Decompressor);
    if (m_decompressor == nullptr) {
        return Fail("Read error (jpg2)!");
    }

    HMemArray<short> pixels;
    switch (
        m_decompressor->Decode(*archive, std::max(maxWidth, 1), std::max(maxHeight, 1), pixels)) {
    case Decompressor::DecodeResult::kDone:
        break;
    case Decompressor::DecodeResult::kOutOfMemory:
        return Fail("Read error (jpg2)!");
    case Decompressor::DecodeResult::kLibraryError: {
        char message[JMSG_LENGTH_MAX] = {};
        m_decompressor->FormatLastMessage(message);
        char text[kFormatBufferSize];
        FormatText(text, "Read error!\nJPEG: %s", message);
        return Fail(text);
    }
    }
    const auto width = static_cast<int>(m_decompressor->output_width);
    const auto height = static_cast<int>(m_decompressor->output_height);
    Close();
    // The decoded pixels become the bitmap's own, without a copy.
    target = HBitmap::Create(HText(), width, height, 2 * width, HBitmap::kRgb32, 0, HMem(),
                             pixels.GetHandle());
    if (target.IsEmpty()) {
        return MakeError("Read error (jpg2)!", 0);
    }
    return CError();
}
