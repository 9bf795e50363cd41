#include "platform/host/Bitmap.h"

#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct DeleteBitmap {
    void operator()(Bitmap* bitmap) const { bitmap->DeleteThis(); }
};
using BitmapPtr = std::unique_ptr<Bitmap, DeleteBitmap>;

BitmapPtr Make(int width, int height) {
    BitmapInfo info;
    info.SetWidth(width);
    info.SetHeight(height);
    return BitmapPtr(Bitmap::Create(info));
}

TEST(BitmapTest, SizesTheHostMakes) {
    struct Row {
        int width;
        int height;
        bool made;
    };
    const Row rows[] = {{4, 3, true},   {0, 0, true},   {1, 1 << 28, true},
                        {-1, 5, false}, {5, -1, false}, {1 << 15, 1 << 14, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        // Only the small ones are made for real; the large allowed one is left out of the run.
        if (row.made && int64_t{row.width} * row.height > 1000) {
            continue;
        }
        BitmapPtr bitmap = Make(row.width, row.height);
        EXPECT_EQ(bitmap != nullptr, row.made);
        if (bitmap) {
            EXPECT_EQ(bitmap->Width(), row.width);
            EXPECT_EQ(bitmap->Height(), row.height);
        }
    }
}

// Pixels are addressed by column and row, row 0 on top; runs stay within one row.
TEST(BitmapTest, PixelsInRows) {
    BitmapPtr bitmap = Make(4, 3);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Fill(0, 70000, -5, 0xFFFF), 1);
    BMM_Color_64 pixel;
    ASSERT_EQ(bitmap->GetPixels(3, 2, 1, &pixel), 1);
    EXPECT_EQ(pixel, (BMM_Color_64{0, 0xFFFF, 0, 0xFFFF}));

    const BMM_Color_64 run[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_EQ(bitmap->PutPixels(2, 1, 2, run), 1);
    BMM_Color_64 row[4];
    ASSERT_EQ(bitmap->Storage()->GetPixels(0, 1, 4, row), 1);
    EXPECT_EQ(row[2], run[0]);
    EXPECT_EQ(row[3], run[1]);
    ASSERT_EQ(bitmap->GetPixels(0, 2, 4, row), 1);
    EXPECT_EQ(row[2], pixel); // the row below is untouched

    struct Bad {
        int x, y, count;
    };
    const Bad bad[] = {{3, 0, 2}, {-1, 0, 1}, {0, 3, 1}, {0, -1, 1}, {0, 0, -1}, {0, 0, 5}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.x << ", " << b.y << " x " << b.count);
        EXPECT_EQ(bitmap->PutPixels(b.x, b.y, b.count, row), 0);
        EXPECT_EQ(bitmap->GetPixels(b.x, b.y, b.count, row), 0);
    }
    EXPECT_EQ(bitmap->Storage()->Width(), 4);
    EXPECT_EQ(bitmap->Storage()->Height(), 3);
}

TEST(BitmapTest, RefreshRunsTheHook) {
    BitmapPtr bitmap = Make(2, 2);
    bitmap->RefreshWindow(); // no hook: nothing to show
    std::vector<const RECT*> refreshed;
    bitmap->SetRefreshHook([&](Bitmap& shown, const RECT* rect) {
        EXPECT_EQ(&shown, bitmap.get());
        refreshed.push_back(rect);
    });
    RECT part{0, 0, 1, 1};
    bitmap->RefreshWindow();
    bitmap->RefreshWindow(&part);
    EXPECT_EQ(refreshed, (std::vector<const RECT*>{nullptr, &part}));
}

/// A PNG file as libpng reads it: its header and its rows of 16-bit samples.
struct PngFile {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    std::vector<std::vector<png_byte>> rows;
};

bool ReadPng(const std::string& path, PngFile& png) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    if (setjmp(png_jmpbuf(read))) {
        png_destroy_read_struct(&read, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(read, file);
    png_read_info(read, info);
    png.width = png_get_image_width(read, info);
    png.height = png_get_image_height(read, info);
    png.depth = png_get_bit_depth(read, info);
    png.colourType = png_get_color_type(read, info);
    png.rows.assign(png.height, std::vector<png_byte>(png_get_rowbytes(read, info)));
    for (auto& row : png.rows) {
        png_read_row(read, row.data(), nullptr);
    }
    png_destroy_read_struct(&read, &info, nullptr);
    std::fclose(file);
    return true;
}

// The frame buffer as a PNG of 16-bit red, green, blue and alpha, most significant byte first.
TEST(BitmapTest, WritesSixteenBitPng) {
    BitmapPtr bitmap = Make(3, 2);
    ASSERT_NE(bitmap, nullptr);
    bitmap->Fill(0, 0, 0, 0xFFFF);
    const BMM_Color_64 pixel{0x1234, 0xABCD, 0x00FF, 0x8001};
    ASSERT_EQ(bitmap->PutPixels(2, 1, 1, &pixel), 1);
    TempFolder folder;
    const std::string path = folder.PathOf("frame.png");
    std::string error;
    ASSERT_TRUE(bitmap->WritePng(path, error)) << error;

    PngFile png;
    ASSERT_TRUE(ReadPng(path, png));
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.depth, 16);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB_ALPHA);
    const std::vector<png_byte> black = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<png_byte>(png.rows[0].begin(), png.rows[0].begin() + 8), black);
    EXPECT_EQ(std::vector<png_byte>(png.rows[1].begin() + 16, png.rows[1].end()),
              (std::vector<png_byte>{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0x80, 0x01}));

    // Nothing is left behind when the file cannot be written; an empty bitmap is refused.
    EXPECT_FALSE(bitmap->WritePng(folder.PathOf("missing/frame.png"), error));
    EXPECT_NE(error.find("missing/frame.png"), std::string::npos) << error;
    EXPECT_FALSE(Make(0, 0)->WritePng(folder.PathOf("empty.png"), error));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A PNG writer killed at its first write, or at a later one, leaves the earlier frame as it was;
// what it left beside the frame goes with the next write of the frame. A full file system gives
// the system's text.
TEST(BitmapTest, AKilledWriterLosesNothing) {
    BitmapPtr bitmap = Make(200, 200);
    ASSERT_NE(bitmap, nullptr);
    // Noise, so that the file needs more than one write.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const auto v = static_cast<WORD>((x * 7919 + y * 104729) * 2654435761u >> 16);
            const BMM_Color_64 pixel{v, static_cast<WORD>(v ^ 0x5555), static_cast<WORD>(~v),
                                     0xFFFF};
            ASSERT_EQ(bitmap->PutPixels(x, y, 1, &pixel), 1);
        }
    }
    TempFolder folder;
    const std::string path = folder.PathOf("frame.png");
    std::ofstream(path, std::ios::binary) << "the earlier frame";
    for (const size_t bytes : {size_t{0}, size_t{4096}}) {
        SCOPED_TRACE(bytes);
        static_cast<void>(RunKilledWriter(bytes, [&] {
            std::string error;
            static_cast<void>(bitmap->WritePng(path, error));
        }));
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier frame");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);

        std::string error;
        ASSERT_TRUE(bitmap->WritePng(path, error)) << error;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
        std::ofstream(path, std::ios::binary) << "the earlier frame";
    }
    // A write the system refuses (a file size limit, as a full disk refuses one) fails with the
    // system's reason, and leaves the earlier frame and nothing beside it.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit size{4096, 4096};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &size);
        std::string error;
        const bool written = bitmap->WritePng(path, error);
        _exit(!written && error == "cannot write '" + path + "': " + std::strerror(EFBIG) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier frame");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

} // namespace
