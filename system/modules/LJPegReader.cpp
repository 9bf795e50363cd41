#include "system/defines/LJPegReader.h"

#include "system/defines/FormatText.h"
#include "system/defines/LArchiveBase.h"
#include "system/defines/XRef.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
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

    // Aborts a decompression under way.
    void Abort() noexcept {
        if (m_decompressing) {
            m_decompressing = false;
            jpeg_abort_decompress(this);
        }
    }

    void ReleaseScanLine() noexcept { m_scanLine.Reset(); }

    // libjpeg's text of the last error, in `message` (JMSG_LENGTH_MAX bytes).
    void FormatLastMessage(char* message) noexcept {
        m_errorManager.format_message(
            reinterpret_cast<j_common_ptr>(static_cast<jpeg_decompress_struct*>(this)), message);
    }

private:
    // libjpeg's source manager over an archive.
    struct ArchiveSource {
        jpeg_source_mgr manager; // first, so that libjpeg's pointer is the source's
        LArchiveBase* archive;
        int32_t handedOut; // bytes of the archive's read buffer handed out by the last refill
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
    XRef<uint8_t> m_scanLine;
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
    auto* source = reinterpret_cast<ArchiveSource*>(decompressor->src);
    LArchiveBase& archive = *source->archive;
    if (source->handedOut > 0) {
        static_cast<void>(archive.SkipRaw(source->handedOut, source->handedOut));
        source->handedOut = 0;
    }
    int32_t available = archive.GetReadAvail();
    if (available < 1) {
        static_cast<void>(archive.FillReadBuffer(1));
        available = archive.GetReadAvail();
        if (available < 1) {
            RaiseReadError(decompressor);
        }
    }
    source->manager.next_input_byte = archive.GetReadCursor();
    source->manager.bytes_in_buffer = static_cast<size_t>(available);
    source->handedOut = available;
    if (archive.HasError()) {
        RaiseReadError(decompressor);
    }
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
    // Past the handed-out bytes: drop them from the archive together with the rest of the skip.
    const int64_t skip = source->handedOut + (count - inBuffer);
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->handedOut = 0;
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
    m_source.handedOut = 0;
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
    out_color_space = JCS_RGB;
    scale_num = 1;
    scale_denom = denominator;
    jpeg_calc_output_dimensions(this);

    // Sizes in 64 bits against the bitmap cap, so that a hostile header cannot overflow the
    // pixel array's size; RGB output has three components.
    if (uint64_t{output_width} * output_height > static_cast<uint64_t>(kMaxBitmapPixels) ||
        output_components != 3) {
        return DecodeResult::kOutOfMemory;
    }
    const size_t lineBytes = size_t{output_width} * 3;
    uint8_t* line = m_scanLine.Alloc(lineBytes, nullptr, static_cast<int32_t>(lineBytes));
    auto* out = reinterpret_cast<uint8_t*>(
        pixels.Alloc(static_cast<int>(int64_t{2} * output_width * output_height)));
    if (line == nullptr || out == nullptr) {
        return DecodeResult::kOutOfMemory;
    }

    jpeg_start_decompress(this);
    while (output_scanline < output_height) {
        JSAMPROW rows[1] = {line};
        if (jpeg_read_scanlines(this, rows, 1) != 1) {
            RaiseReadError(this);
        }
        for (JDIMENSION x = 0; x < output_width; ++x, out += 4) {
            out[0] = line[3 * x + 2];
            out[1] = line[3 * x + 1];
            out[2] = line[3 * x];
            out[3] = 0;
        }
    }
    m_scanLine.Reset();
    jpeg_finish_decompress(this);
    return DecodeResult::kDone;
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
        m_decompressor->ReleaseScanLine();
    }
    return MakeError(text, 0);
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
