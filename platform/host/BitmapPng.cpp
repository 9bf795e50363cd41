#include "platform/host/Bitmap.h"
#include "platform/host/HostInternal.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace {

/// What the write of a PNG file met: the first failure's text, and the errno of a write that
/// failed.
struct PngWriteState {
    std::FILE* file;
    std::string failure;
    int writeError = 0;
};

/// libpng's error handler: keeps the first text and jumps back to WriteRows, printing nothing.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    if (state->failure.empty()) {
        state->failure = message != nullptr ? message : "libpng failed";
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

/// The bytes libpng writes, into the file; a short write keeps its errno and fails the write.
void WritePngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, state->file) != length) {
        state->writeError = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void FlushPngBytes(png_structp png) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (std::fflush(state->file) != 0) {
        state->writeError = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

/// Writes the pixels into `state`'s file; false with the failure in `state`. libpng reports a
/// failure by a long jump back here, so nothing in this function may need a destructor after
/// setjmp (the row buffer and the state are the caller's).
bool WriteRows(PngWriteState& state, const BitmapStorage& storage, std::vector<png_byte>& row) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, &OnPngError, &OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        state.writeError = ENOMEM;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, &WritePngBytes, &FlushPngBytes);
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

namespace {

// Writes the bitmap's rows through `replace` (a save of the file shown as `path`).
template <class Replace>
bool WritePngThrough(const BitmapStorage& storage, const std::string& path, std::string& error,
                     Replace replace) {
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
    return replace(
        [&storage, &row, &path](std::FILE* file, std::string& failure) {
            PngWriteState state{file, {}, 0};
            if (!WriteRows(state, storage, row)) {
                // A write that failed gives the system's text ("No space left on device").
                failure = "cannot write '" + path + "': " +
                          (state.writeError != 0 ? std::strerror(state.writeError) : state.failure);
                return false;
            }
            return true;
        },
        error);
}

} // namespace

bool Bitmap::WritePng(const std::string& path, std::string& error) const {
    return WritePngThrough(storage, path, error, [&path](const auto& write, std::string& failure) {
        return host_internal::ReplaceFile(path, write, failure);
    });
}

bool Bitmap::WritePng(const TakenFolder& folder, const std::string& name, const std::string& path,
                      std::string& error) const {
    return WritePngThrough(storage, path, error, [&](const auto& write, std::string& failure) {
        return host_internal::ReplaceFileIn(folder, name, path, write, failure);
    });
}
