#include "system/images/LPngReader.h"

#include "system/archive/LArchiveBase.h"

#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr int kSignatureBytes = 8;

// The longest side libpng accepts: a bitmap one pixel high may be this long. Larger headers are
// refused by libpng itself; the area is checked against kMaxBitmapPixels as well.
constexpr png_uint_32 kMaxSide = static_cast<png_uint_32>(
    std::min<int64_t>(kMaxBitmapPixels, std::numeric_limits<int32_t>::max()));

constexpr int kBytesPerPixel = 4;

} // namespace

// libpng's read and info structures with what libpng reports of one image.
class LPngReader::Decoder {
public:
    enum class ReadResult { kDone, kOutOfMemory, kLibraryError };

    explicit Decoder(bool keepAlpha) noexcept : m_keepAlpha(keepAlpha) {}

    ~Decoder() {
        if (m_png != nullptr) {
            png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
        }
    }

    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Makes libpng's structures; null on success, else the error text.
    [[nodiscard]] const char* Create() noexcept {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (m_png == nullptr) {
            return "Read error! (PNG3)";
        }
        m_info = png_create_info_struct(m_png);
        if (m_info == nullptr) {
            return "Read error! (PNG4)";
        }
        return nullptr;
    }

    // Reads the header and the image from `archive` (after the signature) into `pixels`. The
    // frame libpng's errors jump back to: it holds no object with a destructor.
    [[nodiscard]] ReadResult ReadImage(LArchiveBase& archive, HMemArray<short>& pixels) noexcept;

    // Reads the chunks after the image data; false on a libpng error. Another such frame.
    [[nodiscard]] bool ReadEnd() noexcept;

    // Reads the chunks before the image data from `archive` (after the signature), for the
    // sizes; false on a libpng error. Another such frame.
    [[nodiscard]] bool ReadHeader(LArchiveBase& archive) noexcept;

    [[nodiscard]] int GetWidth() const noexcept { return static_cast<int>(m_width); }
    [[nodiscard]] int GetHeight() const noexcept { return static_cast<int>(m_height); }
    [[nodiscard]] bool HasAlpha() const noexcept { return m_alpha; }

private:
    // Asks libpng for the transformations that make every image 8-bit blue, green, red and a
    // fourth byte, and for gamma correction.
    void SetTransformations() noexcept;

    // libpng's read callback: exactly `length` bytes of the archive, else png_error.
    static void PngReadFromArchive(png_structp png, png_bytep data, size_t length);

    bool m_keepAlpha;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_uint_32 m_width = 0;
    png_uint_32 m_height = 0;
    int m_bitDepth = 0;
    int m_colorType = 0;
    bool m_alpha = false;
    double m_fileGamma = kDefaultFileGamma;
    double m_screenGamma = kScreenGamma;
    // The row size in bytes after the transformations.
    size_t m_rowBytes = 0;
    // The passes libpng makes over the rows (7 for an interlaced image, else 1).
    int m_passes = 1;
};

LPngReader::LPngReader(bool keepAlpha) noexcept : m_keepAlpha(keepAlpha) {}

LPngReader::~LPngReader() {
    Close();
}

void LPngReader::Close() noexcept {
    static_cast<void>(m_file.Close(true));
    m_decoder.reset();
}

CError LPngReader::Fail(LArchiveBase* archive, const char* text) noexcept {
    CError error = MakeError(text, 0);
    if (archive != nullptr) {
        archive->MergeError(error);
    }
    Close();
    return error;
}

void LPngReader::Decoder::PngReadFromArchive(png_structp png, png_bytep data, size_t length) {
    auto* archive = static_cast<LArchiveBase*>(png_get_io_ptr(png));
    int32_t count = 0;
    if (!archive->HasError() &&
        length <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        const auto wanted = static_cast<int32_t>(length);
        count = archive->ReadRaw(data, wanted, wanted);
    }
    if (archive->HasError() || static_cast<size_t>(count) != length) {
        png_error(png, "Read Error");
    }
}

void LPngReader::Decoder::SetTransformations() noexcept {
    if (m_colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(m_png);
    }
    const bool grey =
        m_colorType == PNG_COLOR_TYPE_GRAY || m_colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (grey && m_bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(m_png);
    }
    if (grey) {
        png_set_gray_to_rgb(m_png);
    }
    if (png_get_valid(m_png, m_info, PNG_INFO_tRNS) != 0) {
        m_alpha = true;
        png_set_tRNS_to_alpha(m_png);
    }
    if (m_bitDepth == 16) {
        png_set_strip_16(m_png);
    }
    png_set_bgr(m_png);
    png_set_filler(m_png, 0, PNG_FILLER_AFTER);

    if (!m_keepAlpha) {
        m_alpha = false;
        png_color_16p fileBackground = nullptr;
        if (png_get_bKGD(m_png, m_info, &fileBackground) != 0) {
            png_set_background(m_png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            // White with a hint of yellow for colour images; white for grey ones, so that grey
            // and colour images with alpha look alike on it.
            const auto maximum =
                static_cast<png_uint_16>(m_bitDepth > 8 ? (1 << m_bitDepth) - 1 : 255);
            png_color_16 background{};
            background.index = 0;
            background.red = maximum;
            background.green = maximum;
            background.blue = static_cast<png_uint_16>(maximum - 1);
            background.gray = maximum;
            png_set_background(m_png, &background, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
        }
    }

    double gamma = 0.0;
    if (png_get_gAMA(m_png, m_info, &gamma) != 0) {
        m_fileGamma = gamma;
        png_set_gamma(m_png, m_screenGamma, m_fileGamma);
    }
    m_passes = png_set_interlace_handling(m_png);
}

LPngReader::Decoder::ReadResult LPngReader::Decoder::ReadImage(LArchiveBase& archive,
                                                               HMemArray<short>& pixels) noexcept {
    // Every libpng error from here on comes back to this point. Nothing below may need a
    // destructor: the jump skips them.
    if (setjmp(png_jmpbuf(m_png)) != 0) {
        return ReadResult::kLibraryError;
    }
    png_set_read_fn(m_png, &archive, &PngReadFromArchive);
    png_set_sig_bytes(m_png, kSignatureBytes);
    png_set_user_limits(m_png, kMaxSide, kMaxSide);
    png_read_info(m_png, m_info);
    int interlace = 0;
    int compression = 0;
    int filter = 0;
    png_get_IHDR(m_png, m_info, &m_width, &m_height, &m_bitDepth, &m_colorType, &interlace,
                 &compression, &filter);
    // The area in 64 bits against the bitmap cap, before anything is allocated for it.
    if (uint64_t{m_width} * m_height > static_cast<uint64_t>(kMaxBitmapPixels)) {
        return ReadResult::kOutOfMemory;
    }
    m_alpha = (m_colorType & PNG_COLOR_MASK_ALPHA) != 0;
    SetTransformations();
    png_read_update_info(m_png, m_info);
    m_rowBytes = png_get_rowbytes(m_png, m_info);
    if (m_rowBytes != size_t{m_width} * kBytesPerPixel) {
        png_error(m_png, "Unexpected row size");
    }

    // The pixel array is the only memory the image takes: the rows are read one at a time into
    // it (each pass of an interlaced image over all of them), so no table of row pointers grows
    // with the height, and a bitmap one pixel wide and millions high costs no more than its
    // pixels.
    const int64_t imageBytes = static_cast<int64_t>(m_rowBytes) * m_height;
    auto* image = reinterpret_cast<png_bytep>(pixels.Alloc(static_cast<int>((imageBytes + 1) / 2)));
    if (image == nullptr) {
        return ReadResult::kOutOfMemory;
    }
    for (int pass = 0; pass < m_passes; ++pass) {
        for (png_uint_32 y = 0; y < m_height; ++y) {
            png_read_row(m_png, image + m_rowBytes * y, nullptr);
        }
    }
    return ReadResult::kDone;
}

bool LPngReader::Decoder::ReadHeader(LArchiveBase& archive) noexcept {
    if (setjmp(png_jmpbuf(m_png)) != 0) {
        return false;
    }
    png_set_read_fn(m_png, &archive, &PngReadFromArchive);
    png_set_sig_bytes(m_png, kSignatureBytes);
    png_set_user_limits(m_png, kMaxSide, kMaxSide);
    png_read_info(m_png, m_info);
    m_width = png_get_image_width(m_png, m_info);
    m_height = png_get_image_height(m_png, m_info);
    return true;
}

bool LPngReader::Decoder::ReadEnd() noexcept {
    if (setjmp(png_jmpbuf(m_png)) != 0) {
        return false;
    }
    png_read_end(m_png, nullptr);
    return true;
}

CError LPngReader::ReadSize(LArchiveBase& archive, int& width, int& height) noexcept {
    Close();
    png_byte signature[kSignatureBytes] = {};
    const int32_t count = archive.ReadRaw(signature, kSignatureBytes, kSignatureBytes);
    if (archive.HasError() || count != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
        return Fail(&archive, "Read error (PNG1)!");
    }
    m_decoder.reset(new (std::nothrow) Decoder(m_keepAlpha));
    if (m_decoder == nullptr) {
        return Fail(&archive, "Read error! (PNG3)");
    }
    if (const char* failure = m_decoder->Create(); failure != nullptr) {
        return Fail(&archive, failure);
    }
    if (!m_decoder->ReadHeader(archive)) {
        return Fail(&archive, "Read error! (PNG5)");
    }
    width = m_decoder->GetWidth();
    height = m_decoder->GetHeight();
    Close();
    return CError();
}

CError LPngReader::Read(HBitmap& target, const char* path, LArchiveBase* archive) noexcept {
    Close();
    png_byte signature[kSignatureBytes] = {};
    if (archive != nullptr) {
        const int32_t count = archive->ReadRaw(signature, kSignatureBytes, kSignatureBytes);
        if (archive->HasError() || count != kSignatureBytes ||
            png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
            return Fail(archive, "Read error (PNG1)!");
        }
    } else {
        if (!m_file.Open(path, LArchiveFile::kModeRead, true)) {
            return Fail(nullptr, "Read error (PNG1)!");
        }
        const int32_t count = m_file.ReadRaw(signature, kSignatureBytes, kSignatureBytes);
        if (count != kSignatureBytes || png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
            return Fail(nullptr, "Read error (PNG2)!");
        }
    }
    LArchiveBase& source = archive != nullptr ? *archive : m_file;

    m_decoder.reset(new (std::nothrow) Decoder(m_keepAlpha));
    if (m_decoder == nullptr) {
        return Fail(archive, "Read error! (PNG3)");
    }
    if (const char* failure = m_decoder->Create(); failure != nullptr) {
        return Fail(archive, failure);
    }

    HMemArray<short> pixels;
    switch (m_decoder->ReadImage(source, pixels)) {
    case Decoder::ReadResult::kDone:
        break;
    case Decoder::ReadResult::kOutOfMemory:
        return Fail(archive, "Read error! (PNG6)");
    case Decoder::ReadResult::kLibraryError:
        return Fail(archive, "Read error! (PNG5)");
    }
    const int width = m_decoder->GetWidth();
    const int height = m_decoder->GetHeight();
    const int flags = m_decoder->HasAlpha() ? HBitmap::kRgb32 | HBitmap::kAlpha : HBitmap::kRgb32;
    // The decoded pixels become the bitmap's own, without a copy.
    HBitmap bitmap =
        HBitmap::Create(HText(), width, height, 2 * width, flags, 0, HMem(), pixels.GetHandle());
    if (bitmap.IsEmpty()) {
        return Fail(archive, "Read error! (PNG6)");
    }
    target = bitmap;
    if (!m_decoder->ReadEnd()) {
        return Fail(archive, "Read error! (PNG5)");
    }
    Close();
    return CError();
}
