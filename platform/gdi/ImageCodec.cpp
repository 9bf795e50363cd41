/*
 * Converts pictures between PNG or JPEG data, BMP files and packed bitmaps, with 32-bit top-first
 * pixels as the form in between. DecodeToDib recognises the data by its leading bytes, decodes it
 * into such pixels and hands them to PixelsToDib, which turns the rows over; DibPixels goes the
 * opposite way. libpng and libjpeg report errors by jumping back to a setjmp point in the function
 * that called them, so each coder sets that point first and releases the library's structures
 * there. Nothing is shared between calls. Sizes read from outside are checked before the buffers
 * that depend on them are allocated.
 */
#include "platform/gdi/ImageCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

// Sizes of the BMP file's parts.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Compressions of a BITMAPINFOHEADER.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Builds the little-endian value byte by byte, so `p` needs no alignment and the host's byte order
// does not matter: 28 00 00 00 (hex) gives 40. The caller must have checked that four bytes are
// there.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

void Put16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Divides instead of multiplying, so that huge sizes cannot overflow; the test of `width` comes
// first and keeps the divisor above zero. With 2^26 pixels allowed, a width of 8192 accepts
// heights up to 8192.
bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= ui::image::kMaxPixels &&
           height <= ui::image::kMaxPixels / width;
}

// The bytes of the colour masks and table that follow a bitmap's header.
bool ColourBytes(const uint8_t* dib, size_t& bytes) {
    // Reads fields up to byte 35 unchecked, so both callers first make sure that the block holds a
    // 40-byte header.
    const uint32_t headerSize = Get32(dib);
    const uint16_t bitCount = Get16(dib + 14);
    const uint32_t compression = Get32(dib + 16);
    const uint32_t used = Get32(dib + 32);
    bytes = 0;
    if (headerSize == kInfoHeaderSize && compression == kBiBitfields) {
        // Three masks of four bytes each, for red, green and blue.
        bytes += 12;
    }
    if (bitCount <= 8) {
        // A count of zero means the full table: 16 entries (64 bytes) at 4 bits, 256 entries (1024
        // bytes) at 8 bits.
        const uint32_t colours = used != 0 ? used : (1u << bitCount);
        if (colours > 256) {
            return false;
        }
        bytes += 4 * static_cast<size_t>(colours);
    } else if (used <= (1u << 16)) {
        // Above 8 bits a table is optional, so zero adds nothing here. The bound keeps a made-up
        // count from growing the sum without limit.
        bytes += 4 * static_cast<size_t>(used);
    } else {
        return false;
    }
    return true;
}

// libpng's write callback: appends each block to the vector given to png_set_write_fn. The
// exception is caught here because it must not unwind through libpng's C frames, and the flag
// carries the failure past the end of the handler.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) {
        png_error(png, "out of memory"); // Leaves through libpng's jump, outside the handler.
    }
}

// The PNG in memory and how far it has been read. `at` never passes `size`, which ReadFromMemory
// relies on when it subtracts the two.
struct PngInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to `at`, so a large length cannot wrap round.
    // png_error does not return, so the copy below runs only when the bytes are there.
    if (length > in->size - in->at) {
        png_error(png, "truncated");
    }
    std::memcpy(data, in->data + in->at, length);
    in->at += length;
}

// libpng's errors end the decoding without a word on stderr; its warnings are dropped.
void PngFail(png_structp png, png_const_charp) {
    // libpng requires its error handler not to return; the jump lands at the setjmp in DecodePng.
    png_longjmp(png, 1);
}

void PngQuiet(png_structp, png_const_charp) {}

bool DecodePng(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int& width,
               int& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Declared before the jump point, so that a jump does not skip its destructor.
    std::vector<png_bytep> rows;
    // An error raised by the libpng calls below comes back here with a nonzero value, and the
    // structures are released in this one place.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PngInput input{data, size, 0};
    png_set_read_fn(png, &input, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // Refused before any pixel memory is taken. Passing this test also means that both sizes fit
    // the int casts below.
    if (!SizeAllowed(w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every kind of PNG becomes 8-bit blue, green, red and a filler.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Transparency is dropped, not blended with a background: the stored colours are kept as they
    // are.
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transformations above: it makes libpng work out the rows as they will be
    // delivered, four bytes per pixel, which is the row length used below.
    png_read_update_info(png, info);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    try {
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        rows.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // The row pointers lead into `pixels`, so they are set after it has its final size, and it
        // must not be resized before the reading ends.
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * width * 4;
    }
    // A failure from here on leaves `pixels` partly filled and the sizes already set; the caller
    // must go by the result alone.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// `manager` must stay the first member: libjpeg hands back only a pointer to it, and JpegFail
// casts that pointer to the whole structure to reach `jump`.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces libjpeg's own handler of warnings and trace messages, which would print on stderr.
void JpegQuiet(j_common_ptr, int) {}

bool DecodeJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int& width,
                int& height) {
    // Zeroed because jpeg_create_decompress itself may fail, and the cleanup then has to find a
    // null memory manager.
    jpeg_decompress_struct info{};
    JpegError error{};
    // The error manager and the jump point are in place before jpeg_create_decompress, which
    // already reports through them. jpeg_std_error fills in every handler, so the two replacements
    // come after it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Set between jpeg_read_header, which chooses a default, and jpeg_start_decompress, which
    // fixes the output format. This colour space, an extension of libjpeg-turbo, gives blue,
    // green, red and a filler byte directly.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    try {
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row is worked out afresh on
        // each turn.
        JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // libjpeg writes 0xFF as the filler; the bitmap keeps it 0.
    for (size_t at = 3; at < pixels.size(); at += 4) {
        pixels[at] = 0;
    }
    return true;
}

} // namespace

namespace ui::image {

bool EncodePng(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out) noexcept {
    out.clear();
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Errors while writing return here; `out` may then hold the beginning of a PNG.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // These two describe the rows handed in, not the file: the header above declares three
    // channels, and libpng swaps blue and red and skips each fourth byte.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels + static_cast<size_t>(y) * width * 4);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool DibPixels(const uint8_t* dib, size_t size, int& width, int& height,
               std::vector<uint8_t>& pixels) noexcept {
    // The order matters: the size is tested before the header's length field is read.
    if (dib == nullptr || size < kInfoHeaderSize || Get32(dib) < kInfoHeaderSize ||
        Get32(dib) > size) {
        return false;
    }
    const auto w = static_cast<int32_t>(Get32(dib + 4));
    const auto h = static_cast<int32_t>(Get32(dib + 8));
    const uint16_t bitCount = Get16(dib + 14);
    const uint32_t compression = Get32(dib + 16);
    const bool bitfields = compression == kBiBitfields && bitCount == 32;
    if ((bitCount != 24 && bitCount != 32) || (compression != kBiRgb && !bitfields)) {
        return false;
    }
    // Widened before the sign is changed, because the negative of -2^31 does not fit in 32 bits.
    // Zero or negative widths and a zero height are refused by SizeAllowed just below.
    const int64_t rows = h < 0 ? -int64_t{h} : h;
    size_t colours = 0;
    if (!SizeAllowed(w, rows) || !ColourBytes(dib, colours)) {
        return false;
    }
    if (bitfields) {
        // Only the usual places of blue, green and red are taken.
        const uint8_t* masks = dib + Get32(dib);
        if (Get32(dib) + 12 > size || Get32(masks) != 0x00FF0000u ||
            Get32(masks + 4) != 0x0000FF00u || Get32(masks + 8) != 0x000000FFu) {
            return false;
        }
    }
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes of which 9 are used.
    const size_t stride = (static_cast<size_t>(w) * bitCount + 31) / 32 * 4;
    const size_t start = Get32(dib) + colours;
    // `start` is tested first so that `size - start` cannot wrap below zero.
    if (start > size || stride * static_cast<size_t>(rows) > size - start) {
        return false;
    }
    try {
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(rows) * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t step = bitCount / 8;
    for (int64_t y = 0; y < rows; ++y) {
        // A positive height stores the bottom row first.
        const int64_t from = h < 0 ? y : rows - 1 - y;
        const uint8_t* row = dib + start + static_cast<size_t>(from) * stride;
        uint8_t* to = pixels.data() + static_cast<size_t>(y) * w * 4;
        for (int32_t x = 0; x < w; ++x) {
            // Copies blue, green and red only; the fourth byte keeps the 0 from the assignment
            // above, whatever a 32-bit source holds there.
            std::memcpy(to + 4 * x, row + step * x, 3);
        }
    }
    width = w;
    height = static_cast<int>(rows);
    return true;
}

bool PixelsToDib(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& dib) noexcept {
    if (pixels == nullptr || !SizeAllowed(width, height)) {
        return false;
    }
    // At most 2^26 pixels of 4 bytes, 2^28 in all, which fits the header's 32-bit size field.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    try {
        dib.assign(kInfoHeaderSize + bytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Put32(dib.data(), kInfoHeaderSize);
    Put32(dib.data() + 4, static_cast<uint32_t>(width));
    // The positive height declares the bottom row first, so the loop below has to turn the rows
    // over. Header fields that are not written stay zero.
    Put32(dib.data() + 8, static_cast<uint32_t>(height));
    Put16(dib.data() + 12, 1);
    Put16(dib.data() + 14, 32);
    Put32(dib.data() + 16, kBiRgb);
    Put32(dib.data() + 20, static_cast<uint32_t>(bytes));
    // Rows of 32-bit pixels end on a 4-byte boundary by themselves, so no padding is needed.
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(dib.data() + kInfoHeaderSize + static_cast<size_t>(height - 1 - y) * stride,
                    pixels + static_cast<size_t>(y) * stride, stride);
    }
    return true;
}

bool DibToBmpFile(const uint8_t* dib, size_t size, std::vector<uint8_t>& file) noexcept {
    size_t colours = 0;
    // Each test relies on those before it: ColourBytes reads the header, so the block's length is
    // checked first. The last one keeps the file's total size within its 32-bit field.
    if (dib == nullptr || size < kInfoHeaderSize || Get32(dib) < kInfoHeaderSize ||
        Get32(dib) > size || !ColourBytes(dib, colours) || Get32(dib) + colours > size ||
        size > 0xFFFFFFFFu - kFileHeaderSize) {
        return false;
    }
    try {
        file.assign(kFileHeaderSize + size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    file[0] = 'B';
    file[1] = 'M';
    Put32(file.data() + 2, static_cast<uint32_t>(kFileHeaderSize + size));
    // Where the rows start in the file: 14 + 40 = 54 without masks or table, 14 + 40 + 1024 = 1078
    // for 8 bits with a full table.
    Put32(file.data() + 10, static_cast<uint32_t>(kFileHeaderSize + Get32(dib) + colours));
    std::memcpy(file.data() + kFileHeaderSize, dib, size);
    return true;
}

bool BmpFileToDib(const uint8_t* file, size_t size, std::vector<uint8_t>& dib) noexcept {
    if (file == nullptr || size < kFileHeaderSize + kInfoHeaderSize || file[0] != 'B' ||
        file[1] != 'M' || Get32(file + kFileHeaderSize) < kInfoHeaderSize) {
        return false;
    }
    try {
        // `file` must not point into `dib`, whose contents are replaced here.
        dib.assign(file + kFileHeaderSize, file + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool DecodeToDib(const uint8_t* data, size_t size, std::vector<uint8_t>& dib) noexcept {
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool decoded = false;
    if (data == nullptr) {
        return false;
    }
    // The length is tested before the bytes are compared. Data with neither signature leaves
    // `decoded` false.
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, 8) == 0) {
        decoded = DecodePng(data, size, pixels, width, height);
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        decoded = DecodeJpeg(data, size, pixels, width, height);
    }
    // The decoded pixels and the new bitmap exist side by side here, up to 256 MiB each at the
    // largest size allowed.
    return decoded && PixelsToDib(pixels.data(), width, height, dib);
}

} // namespace ui::image
