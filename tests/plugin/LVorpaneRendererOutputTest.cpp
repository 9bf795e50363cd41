// The renderer's frame buffer (lines of 1.5 pixels, lighten blending, the picture's orientation
// in the bitmap and in its PNG file), the check that an output file can be written (which leaves
// an existing file as it is), and the message boxes.

#include "conversion/record/LCvtPars.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Bitmap.h"
#include "platform/win/Path.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/archive/LArchiveFile.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0x00ffffffu;

// A renderer drawing into a bitmap of its own.
class FrameBufferTest : public plugin_test::PluginFixture {
protected:
    void UseBitmap(int width, int height) {
        BitmapInfo info;
        info.SetWidth(width);
        info.SetHeight(height);
        m_bitmap.reset(Bitmap::Create(info));
        ASSERT_NE(m_bitmap, nullptr);
        m_width = width;
        m_height = height;
    }

    // The picture drawn as a frame of the bitmap's size, in the default record's colours.
    void Draw(const LPic& picture) {
        LVorpaneRenderer::DrawToFrameBuffer(*m_bitmap, m_width, m_height, &picture,
                                            LVorpaneRenderer::UsesPaletteColors(LCvtPars()));
    }

    BMM_Color_64 Pixel(int x, int y) const {
        BMM_Color_64 pixel;
        EXPECT_EQ(m_bitmap->GetPixels(x, y, 1, &pixel), 1);
        return pixel;
    }

    // The rows of column `x` with any red.
    std::vector<int> LitRows(int x) const {
        std::vector<int> rows;
        for (int y = 0; y < m_bitmap->Height(); ++y) {
            if (Pixel(x, y).r != 0) {
                rows.push_back(y);
            }
        }
        return rows;
    }

    int LitPixels() const {
        int lit = 0;
        for (int y = 0; y < m_bitmap->Height(); ++y) {
            for (int x = 0; x < m_bitmap->Width(); ++x) {
                lit += Pixel(x, y).r != 0 || Pixel(x, y).g != 0 || Pixel(x, y).b != 0;
            }
        }
        return lit;
    }

    static LPic Picture(const std::vector<std::array<double, 3>>& points) {
        LPic picture;
        for (const auto& [x, y, blank] : points) {
            LPicPoint point;
            point.x = x;
            point.y = y;
            point.blank = blank != 0.0;
            point.color.r = 255;
            point.color.g = 255;
            point.color.b = 255;
            EXPECT_TRUE(picture.Append(point));
        }
        return picture;
    }

    std::unique_ptr<Bitmap, void (*)(Bitmap*)> m_bitmap{nullptr,
                                                        [](Bitmap* b) { b->DeleteThis(); }};
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// A full-coverage white pixel's 16-bit value at coverage c.
WORD Channel(double coverage, uint32_t value = 255) {
    const auto w = static_cast<uint32_t>(coverage * 16842752.0);
    return static_cast<WORD>((value * w) >> 16);
}

// The pixel cases: what a picture leaves in the bitmap.
TEST_F(FrameBufferTest, PicturesInTheBitmap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::vector<std::array<double, 3>> points; // x, y, blank
        int lit;                                   // pixels with colour
    };
    // On 40 x 40 a segment from x = -0.5 to 0.5 spans columns 9 to 30, two rows each.
    const Row rows[] = {
        {"one point only clears", {{0.0, 0.0, 0}}, 0},
        {"a lit segment", {{-0.5, 0.0, 0}, {0.5, 0.0, 0}}, 44},
        {"a blanked first point draws nothing", {{-0.5, 0.0, 1}, {0.5, 0.0, 0}}, 0},
        {"after a blanked point the next segment draws",
         {{-0.5, 0.5, 1}, {-0.5, 0.0, 0}, {0.5, 0.0, 0}},
         44},
        {"a NaN coordinate skips its segments", {{-0.5, 0.0, 0}, {nan, 0.0, 0}, {0.5, 0.0, 0}}, 0},
        {"an infinite one as well", {{-0.5, 0.0, 0}, {0.5, inf, 0}}, 0},
        {"far outside is clamped to the edge", {{-1e300, 0.0, 0}, {-1e299, 0.0, 0}}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UseBitmap(40, 40);
        const LPic picture = Picture(row.points);
        Draw(picture);
        EXPECT_EQ(LitPixels(), row.lit);
        // Every pixel is opaque black but for the lines.
        EXPECT_EQ(Pixel(0, 0), (BMM_Color_64{0, 0, 0, 0xffff}));
        EXPECT_EQ(Pixel(39, 39), (BMM_Color_64{0, 0, 0, 0xffff}));
    }
}

// A horizontal line at y = 10 on a bitmap 100 high covers rows 88 and 89 at 0.75 in every column
// it spans (columns floor(2 - 0.5) to floor(15 + 0.5)); a vertical one the same across columns.
TEST_F(FrameBufferTest, LinesAreOneAndAHalfPixelsWide) {
    UseBitmap(20, 100);
    LVorpaneRenderer::DrawSegmentToBitmap(*m_bitmap, 2.0, 10.0, 15.0, 10.0, kWhite);
    const BMM_Color_64 edge{Channel(0.75), Channel(0.75), Channel(0.75), Channel(0.75)};
    for (int x = 0; x < 20; ++x) {
        SCOPED_TRACE(x);
        const bool spanned = x >= 1 && x <= 15;
        EXPECT_EQ(LitRows(x), spanned ? std::vector<int>({88, 89}) : std::vector<int>());
        if (spanned) {
            EXPECT_EQ(Pixel(x, 88), edge);
            EXPECT_EQ(Pixel(x, 89), edge);
        }
    }
    // Drawn backwards, the same pixels.
    UseBitmap(20, 100);
    LVorpaneRenderer::DrawSegmentToBitmap(*m_bitmap, 15.0, 10.0, 2.0, 10.0, kWhite);
    EXPECT_EQ(LitRows(1), std::vector<int>({88, 89}));
    EXPECT_EQ(LitRows(15), std::vector<int>({88, 89}));
    EXPECT_TRUE(LitRows(16).empty());
    // Steep: x = 5.0 gives columns 4 and 5 at 0.75 in rows 100 - 1 - 30 .. 100 - 1 - 10.
    UseBitmap(20, 100);
    LVorpaneRenderer::DrawSegmentToBitmap(*m_bitmap, 5.0, 10.0, 5.0, 30.0, kWhite);
    EXPECT_EQ(Pixel(4, 80), edge);
    EXPECT_EQ(Pixel(5, 80), edge);
    EXPECT_EQ(Pixel(6, 80), (BMM_Color_64{}));
}

// A line that reaches the frame's top edge (y = the height, row -1) keeps its slope: drawn into a
// bitmap ten rows taller, where that edge is row 9, its pixels are the same ten rows lower.
TEST_F(FrameBufferTest, ALineToTheTopEdgeKeepsItsSlope) {
    std::vector<BMM_Color_64> framed;
    UseBitmap(40, 40);
    LVorpaneRenderer::DrawSegmentToBitmap(*m_bitmap, 3.0, 0.0, 23.0, 40.0, kWhite);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            framed.push_back(Pixel(x, y));
        }
    }
    UseBitmap(40, 50);
    LVorpaneRenderer::DrawSegmentToBitmap(*m_bitmap, 3.0, 0.0, 23.0, 40.0, kWhite);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(Pixel(x, y + 10), framed[static_cast<size_t>(y * 40 + x)]) << x << ", " << y;
        }
    }
}

// Pixels lighten: the larger value of each channel stays, never the sum; a colour at half
// coverage gives half its 16-bit value, alpha included.
TEST_F(FrameBufferTest, PixelsLightenAndScaleByCoverage) {
    UseBitmap(4, 4);
    const uint32_t orange = 255u | 128u << 8;
    LVorpaneRenderer::PlotPixel(*m_bitmap, 1, 1, 0.5, orange);
    EXPECT_EQ(Pixel(1, 1), (BMM_Color_64{32767, 16448, 0, 32767}));
    LVorpaneRenderer::PlotPixel(*m_bitmap, 1, 1, 0.5, orange);
    EXPECT_EQ(Pixel(1, 1), (BMM_Color_64{32767, 16448, 0, 32767})) << "drawn twice, not summed";
    LVorpaneRenderer::PlotPixel(*m_bitmap, 1, 1, 0.25, kWhite);
    EXPECT_EQ(Pixel(1, 1), (BMM_Color_64{32767, 16448, Channel(0.25), 32767}));
    LVorpaneRenderer::PlotPixel(*m_bitmap, 1, 1, 1.0, kWhite);
    EXPECT_EQ(Pixel(1, 1), (BMM_Color_64{65535, 65535, 65535, 65535}));
    // Outside the bitmap nothing happens.
    for (const auto& [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 4}}) {
        LVorpaneRenderer::PlotPixel(*m_bitmap, x, y, 1.0, kWhite);
    }
    EXPECT_EQ(Pixel(0, 0), (BMM_Color_64{}));
}

// The picture's upper half lands in the bitmap's upper rows, and in the PNG file's (row 0 on
// top).
TEST_F(FrameBufferTest, UpperHalfOfThePictureIsTheTopOfThePng) {
    UseBitmap(64, 48);
    const LPic picture = Picture({{-0.5, 0.5, 0}, {0.5, 0.5, 0}});
    Draw(picture);
    // y = 0.5 is 24 + 32 x 0.5 = 40 pixels up from the bottom: rows 6 and 7 from the top.
    EXPECT_EQ(LitRows(32), std::vector<int>({6, 7}));

    TempFolder folder;
    const std::string file = folder.PathOf("frame.png");
    std::string error;
    ASSERT_TRUE(m_bitmap->WritePng(file, error)) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0);
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> gray(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr), 0);
    std::vector<int> lit;
    for (int y = 0; y < 48; ++y) {
        if (gray[static_cast<size_t>(y) * 64 + 32] != 0) {
            lit.push_back(y);
        }
    }
    EXPECT_EQ(lit, std::vector<int>({6, 7}));
}

class OutputFileTest : public plugin_test::PluginFixture {
protected:
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    TempFolder m_folder;
    LVorpaneRenderer m_renderer;
};

// The check before a render: folders made, nothing left behind, an existing file untouched (the
// check used to truncate and delete it), and a failure shown with the error an open for writing
// gives.
TEST_F(OutputFileTest, ChecksWithoutTouchingTheTarget) {
    const std::string fresh = m_folder.PathOf("new/deeper/show.ani");
    const std::string existing = m_folder.PathOf("old.swf");
    Write(existing, "the user's old movie");
    Write(m_folder.PathOf("blocker"), "a file where a folder should be");
    const std::string blocked = m_folder.PathOf("blocker/show.ani");

    ScriptedResponder responder;
    ScopedResponder scope(responder);
    EXPECT_TRUE(m_renderer.WriteOutputFile(fresh.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.PathOf("new/deeper")));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.PathOf("new/deeper"))) << "no file is left";

    EXPECT_TRUE(m_renderer.WriteOutputFile(existing.c_str()));
    EXPECT_EQ(Read(existing), "the user's old movie");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              3);
    EXPECT_TRUE(responder.Boxes().empty());

    EXPECT_FALSE(m_renderer.WriteOutputFile(blocked.c_str()));
    EXPECT_EQ(Read(m_folder.PathOf("blocker")), "a file where a folder should be");
    // The error text is the one the archive's folder-making open of the path reports.
    LArchiveFile archive;
    ASSERT_FALSE(archive.Open(blocked.c_str(), LArchiveFile::kModeCreateFolders, true));
    const std::string expected =
        "Writing '" + blocked + "'\n\nfailed with:\n\n" + archive.GetError().GetErrorText().CStr();
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, expected);
    // The reason in the words of the system it runs on, as the host's console says it.
    EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - 17), "Not a directory\r\n");
    EXPECT_EQ(boxes[0].caption, "vorPane max Renderer");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    EXPECT_EQ(boxes[0].type, 0x2030u);

    // A folder in the target's place cannot be opened for writing either.
    EXPECT_FALSE(m_renderer.WriteOutputFile(m_folder.PathOf("new").c_str()));
    EXPECT_EQ(responder.Boxes().size(), 2u);
}

// The box names the file as the user reads it, in the Linux path the console says, whatever form
// the render holds it in: the system's (a name chosen in a dialog), a scene's folder in the
// system's form before a name of the scene's, a drive that stands for a folder.
TEST_F(OutputFileTest, TheBoxNamesTheLinuxPath) {
    Write(m_folder.PathOf("blocker"), "a file where a folder should be");
    const std::string linux = m_folder.PathOf("blocker/show.ani");
    std::string system;
    ASSERT_TRUE(WindowsPathOf(linux.c_str(), system));
    std::string folder;
    ASSERT_TRUE(WindowsPathOf(m_folder.Path().c_str(), folder));
    ASSERT_EQ(setenv("VORPANE_DRIVE_Q", m_folder.Path().c_str(), 1), 0);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"the system's form", system},
        {"the scene's folder before its name", folder + "\\blocker/show.ani"},
        {"a drive", "Q:\\blocker\\show.ani"},
        {"the Linux path", linux},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        ScriptedResponder responder;
        ScopedResponder scope(responder);
        EXPECT_FALSE(m_renderer.WriteOutputFile(row.path.c_str()));
        const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind("Writing '" + linux + "'\n\nfailed with:\n\n", 0), 0u)
            << boxes[0].text;
    }
    unsetenv("VORPANE_DRIVE_Q");
}

} // namespace
