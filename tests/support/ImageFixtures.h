#pragma once

// PNG and JPEG images made in memory with libpng and libjpeg, for the readers' tests and
// benchmarks.

#include "system/base/BigEndian.h"
#include "system/files/Crc32.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using ImageBytes = std::vector<uint8_t>;

/// A PNG image: IHDR values, the optional chunks, and the rows as PNG stores them (packed
/// samples, 16-bit samples big-endian), one after the other without filter bytes.
struct PngSpec {
    png_uint_32 width = 1;
    png_uint_32 height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha; // tRNS of a palette image
    std::optional<png_color_16> bKGD;   // in the file's sample depth
    std::optional<double> gAMA;
    bool interlaced = false; // Adam7
    ImageBytes rows;
};

namespace image_fixtures {

inline void AppendToBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<ImageBytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void NoFlush(png_structp) {}

// Writes the image into `out`; false on a libpng error. The frame libpng jumps back to: no
// object with a destructor lives in it.
inline bool WritePng(const PngSpec& spec, ImageBytes* out, png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, out, &AppendToBytes, &NoFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(),
                     static_cast<int>(spec.paletteAlpha.size()), nullptr);
    }
    if (spec.bKGD) {
        png_set_bKGD(png, info, &*spec.bKGD);
    }
    if (spec.gAMA) {
        png_set_gAMA(png, info, *spec.gAMA);
    }
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    const size_t rowBytes = spec.rows.size() / spec.height;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < spec.height; ++y) {
            png_write_row(png, spec.rows.data() + rowBytes * y);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace image_fixtures

/// The PNG file of `spec`; empty when libpng refuses it.
inline ImageBytes EncodePng(const PngSpec& spec) {
    ImageBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || !image_fixtures::WritePng(spec, &out, png, info)) {
        out.clear();
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

/// The PNG file of a `width` x `height` RGB image whose every sample is `level`.
inline ImageBytes EncodeFlatRgbPng(png_uint_32 width, png_uint_32 height, png_byte level) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rows.assign(size_t{width} * height * 3, level);
    return EncodePng(spec);
}

/// The JPEG process: sequential (baseline), or progressive, whose decoder keeps the whole
/// image's coefficients.
enum class JpegProcess : uint8_t { kBaseline, kProgressive };

/// A JPEG file of `width` x `height` pixels from `rgb` (3 bytes per pixel, rows top row first).
inline ImageBytes EncodeJpeg(int width, int height, const ImageBytes& rgb, int quality = 95,
                             JpegProcess process = JpegProcess::kBaseline) {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    if (process == JpegProcess::kProgressive) {
        jpeg_simple_progression(&compressor);
    }
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.data()) + size_t{compressor.next_scanline} * width * 3;
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    ImageBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return out;
}

/// `width` x `height` pixels of one colour, 3 bytes each.
inline ImageBytes SolidRgb(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    ImageBytes rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        rgb.insert(rgb.end(), {red, green, blue});
    }
    return rgb;
}

/// The JPEG file with the frame header's height and width replaced (the first SOF0 or SOF2).
inline ImageBytes WithJpegSize(ImageBytes jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            StoreBigEndian16(jpeg.data() + i + 5, height);
            StoreBigEndian16(jpeg.data() + i + 7, width);
            break;
        }
    }
    return jpeg;
}

/// The PNG file with the header's width and height replaced and its checksum made anew.
inline ImageBytes WithPngSize(ImageBytes png, uint32_t width, uint32_t height) {
    // Signature (8), IHDR length and type (8), then width and height; the CRC covers the type and
    // the 13 data bytes.
    constexpr size_t kWidthAt = 16;
    constexpr size_t kTypeAt = 12;
    constexpr size_t kCrcAt = 29;
    StoreBigEndian32(png.data() + kWidthAt, width);
    StoreBigEndian32(png.data() + kWidthAt + 4, height);
    StoreBigEndian32(png.data() + kCrcAt, Crc32(png.data() + kTypeAt, 17));
    return png;
}
