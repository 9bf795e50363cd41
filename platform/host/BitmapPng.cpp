#include "platform/host/Bitmap.h"
#include "platform/host/HostInternal.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

/// Writes the pixels; libpng reports a failure by a long jump back here, so nothing in this
/// function may need a destructor after setjmp (the row buffer is the caller's).
bool WriteRows(std::FILE* file, const BitmapStorage& storage, std::vector<png_byte>& row,
               std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed";
        return false;
    }
    png_init_io(png, file);
    const int width = storage.Width();
    const int height = storage.Height();
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    BMM_Color_64 pixel;
    for (int y = 0; y < height; ++y) {
        png_byte* out = row.data();
        for (int x = 0; x < width; ++x) {
            storage.GetPixels(x, y, 1, &pixel);
            // PNG keeps 16-bit samples most significant byte first.
            for (const WORD sample : {pixel.r, pixel.g, pixel.b, pixel.a}) {
                *out++ = static_cast<png_byte>(sample >> 8);
                *out++ = static_cast<png_byte>(sample & 0xFF);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool Bitmap::WritePng(const std::string& path, std::string& error) const {
    if (storage.Width() < 1 || storage.Height() < 1) {
        error = "cannot write '" + path + "': the bitmap is empty";
        return false;
    }
    std::vector<png_byte> row;
    try {
        row.resize(static_cast<size_t>(storage.Width()) * 8);
    } catch (const std::bad_alloc&) {
        error = "out of memory writing '" + path + "'";
        return false;
    }
    return host_internal::ReplaceFile(
        path,
        [this, &row, &path](std::FILE* file, std::string& failure) {
            if (!WriteRows(file, storage, row, failure)) {
                failure = "cannot write '" + path + "': " + failure;
                return false;
            }
            return true;
        },
        error);
}
