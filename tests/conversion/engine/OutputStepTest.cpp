// The output step: where a converted picture goes as the output parameters say (the controller at
// once, a picture file, the Send Task), the point estimate it goes out with, and the sending of a
// picture as one frame.

#include "conversion/engine/LCvtCtxResult.h"
#include "conversion/engine/LDxfParser.h"
#include "conversion/engine/LSendTask.h"
#include "conversion/picture/LPic.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

LPic RedAndGreenStrokes() {
    return MakePicture({Pt(0.0, 0.0, 0.0), Pt(0.5, 0.5, 0.0, Rgb(255, 0, 0), true),
                        Pt(-0.5, 0.0, 0.0), Pt(-0.5, 0.5, 0.0, Rgb(0, 255, 0), true)});
}

// Conversions over recording stubs whose output goes to a fake controller "Laser 1", a Send Task
// of the test's own, and picture files in a fresh folder reached as the drive Q.
class OutputStepTest : public testing::Test {
protected:
    OutputStepTest() : m_link(m_controller), m_sendTask(&m_link, m_clock) {
        m_env.link = &m_link;
        m_env.sendTask = &m_sendTask;
        m_env.clock = &m_clock;
        m_env.passes = &m_stubs.Table();
        m_stubs.SetResult(LCvtPass::CountOutputPoints, 77);
        Reset();
    }

    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        setenv("VORPANE_DRIVE_Q", m_temp.Path().c_str(), 1);
    }

    void TearDown() override {
        m_sendTask.Stop();
        unsetenv("VORPANE_DRIVE_Q");
    }

    void Reset() {
        m_ctx = LCvtCtxResult();
        SetQuietPars(m_ctx);
        m_ctx.o_zdv_addr_or_name = XAString<char>("Laser 1");
        m_ctx.o_dest_dir = XAString<char>("Q:\\Show");
        m_ctx.o_dest_filename = XAString<char>("frame");
        m_ctx.o_zdv_cat_name = XAString<char>("Cat");
        m_ctx.o_zdv_pic_name = XAString<char>("Pic");
    }

    CError Run() { return ConvertAndOutput(m_ctx, RedAndGreenStrokes(), XAFsName<char>(), m_env); }

    Bytes FileBytes(const char* name) const {
        std::ifstream in(m_temp.PathOf(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder m_temp;
    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    LSendTask m_sendTask;
    StubPasses m_stubs;
    LCvtJobEnvironment m_env;
    LCvtCtxResult m_ctx;
};

TEST_F(OutputStepTest, Decisions) {
    struct Case {
        const char* name;
        bool localWrite;
        bool display;
        bool editor;
        bool memory;
        bool reachable;
        bool refused;
        const char* error;
        int32_t code;
        int frames;    // frames the controller got
        bool sendTask; // through the Send Task
        bool frameDisplay;
        bool file;
    };
    const Case cases[] = {
        {"nothing", false, false, false, false, true, false, "", 0, 0, false, false, false},
        {"display only", false, true, false, false, true, false, "", 0, 1, true, true, false},
        {"local write", true, false, false, false, true, false, "", 0, 1, false, false, true},
        {"local write and display", true, true, false, false, true, false, "", 0, 1, false, true,
         true},
        {"editor", false, true, true, false, true, false, "", 0, 1, false, true, false},
        {"memory", false, false, false, true, true, false, "", 0, 1, false, false, false},
        {"controller unreachable", true, true, false, false, false, false, "Cannot connect to ZDV!",
         1010, 0, false, false, false},
        {"frame refused", true, false, false, false, true, true, "Frame refused", 7, 1, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeController controller;
        FakeLink link(controller);
        LSendTask sendTask(&link, m_clock);
        m_env.link = &link;
        m_env.sendTask = &sendTask;
        controller.SetReachable(c.reachable ? std::vector<std::string>{"Laser 1"}
                                            : std::vector<std::string>{});
        controller.SetFailFrames(c.refused);
        std::error_code ignored;
        fs::remove_all(m_temp.Path() / "Show.CATL", ignored);
        Reset();
        m_ctx.o_local_write = c.localWrite;
        m_ctx.o_zdv_display = c.display;
        m_ctx.o_zdv_tavro = c.editor;
        m_ctx.o_zdv_memory = c.memory;

        const CError error = Run();
        EXPECT_STREQ(error.GetErrorText().CStr(), c.error);
        EXPECT_EQ(error.GetCode(), c.code);
        // Stage 3 is reported only when the output succeeded.
        EXPECT_EQ(static_cast<bool>(m_ctx.GetResultPicture()), c.error[0] == '\0');
        controller.WaitForFrames(static_cast<std::size_t>(c.frames));
        EXPECT_TRUE(sendTask.Stop());
        EXPECT_EQ(controller.Count("new") == 1, c.sendTask);
        const std::vector<SentFrame> frames = controller.Frames();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.frames));
        if (c.frames > 0) {
            const SentFrame& frame = frames[0];
            EXPECT_EQ(frame.device, "Laser 1");
            EXPECT_EQ(frame.display, c.frameDisplay);
            EXPECT_EQ(frame.editor, c.editor);
            EXPECT_EQ(frame.memory, c.memory);
            EXPECT_EQ(frame.catalogueName, "Cat");
            EXPECT_EQ(frame.pictureName, "Pic");
            EXPECT_FALSE(frame.noWait);
            EXPECT_FALSE(frame.withColors);
            EXPECT_EQ(frame.records.size(), 4u);
            EXPECT_EQ(frame.pointEstimate, 77);
        }
        if (c.refused) {
            // The next send selects the controller anew.
            EXPECT_EQ(controller.Count("disconnect Laser 1"), 1);
        }
        EXPECT_EQ(fs::exists(m_temp.Path() / "Show.CATL" / "frame.PIC"), c.file);
        EXPECT_EQ(FileBytes("Show.CATL/frame.PIC").size(), c.file ? 14u + 14u + 32u : 0u);
    }
}

// Without a controller link a picture that must go out at once fails; the file is not written.
TEST_F(OutputStepTest, NoLink) {
    m_env.link = nullptr;
    m_ctx.o_local_write = true;
    const CError error = Run();
    EXPECT_STREQ(error.GetErrorText().CStr(), "Write failed");
    EXPECT_FALSE(fs::exists(m_temp.Path() / "Show.CATL"));
}

// o_override_display_points goes into the frame and the file in place of the picture's estimate,
// which the picture keeps.
TEST_F(OutputStepTest, OverrideDisplayPoints) {
    for (const int32_t points : {0, 1200}) {
        SCOPED_TRACE(points);
        Reset();
        m_ctx.o_local_write = true;
        m_ctx.o_zdv_display = true;
        m_ctx.o_override_display_points = points;
        ASSERT_FALSE(Run().IsError());
        const int32_t expected = points > 0 ? points : 77;
        EXPECT_EQ(m_controller.Frames().back().pointEstimate, expected);
        // The tagged block of the estimate follows the header: type 3, length 6, count 1, the
        // estimate, count 0.
        const Bytes bytes = FileBytes("Show.CATL/frame.PIC");
        ASSERT_EQ(bytes.size(), 14u + 14u + 32u);
        EXPECT_EQ(Bytes(bytes.begin() + 22, bytes.begin() + 28),
                  (Bytes{1, 0, 0, static_cast<uint8_t>(expected >> 8),
                         static_cast<uint8_t>(expected), 0}));
        EXPECT_EQ(m_ctx.GetResultPicture()->GetPointEstimate(), 77);
        EXPECT_EQ(m_ctx.GetPointEstimate(), 77);
    }
}

// HSV colour values go with the frame and into the file; a job without a file name writes
// "Default".
TEST_F(OutputStepTest, ColorsAndDefaultName) {
    m_ctx.o_local_write = true;
    m_ctx.o_color_hsv = true;
    m_ctx.o_dest_filename = XAString<char>();
    ASSERT_FALSE(Run().IsError());
    EXPECT_TRUE(m_controller.Frames().back().withColors);
    EXPECT_EQ(FileBytes("Show.CATL/Default.PIC").size(), 14u + (8u + 16u) + 14u + 32u);
}

// A picture for live display goes out through the Send Task; an error there reaches the next
// conversion that submits within 1000 ticks.
TEST_F(OutputStepTest, SendTaskErrorReachesTheNextConversion) {
    m_controller.SetReachable({});
    m_ctx.o_zdv_display = true;
    EXPECT_FALSE(Run().IsError());
    EXPECT_TRUE(m_ctx.GetResultPicture());
    // The task has recorded the error when it has read the clock for its time.
    m_clock.WaitForReads(1);
    Reset();
    m_ctx.o_zdv_display = true;
    const CError error = Run();
    EXPECT_STREQ(error.GetErrorText().CStr(), "Cannot connect to ZDV!");
}

TEST(SendToControllerTest, WithoutAConnectionNothingIsRecorded) {
    CError error;
    EXPECT_FALSE(SendToController(RedAndGreenStrokes(), nullptr, error, true, true, false, false,
                                  "", "", false));
    EXPECT_EQ(error.GetState(), CError::kNone);
}

// A frame goes to the connection with the picture's own estimate and the flags as given; the
// scaling notice of the records stays in the record.
TEST(SendToControllerTest, Frame) {
    FakeController controller;
    FakeLink link(controller);
    XRef<LCvtConnectionInterface> connection = link.GetConnection("Laser 1");
    LPic picture = MakePicture({Pt(0.0, 0.0, 0.0), Pt(20.0, 0.0, 0.0)});
    picture.SetPointEstimate(55);
    CError error;
    EXPECT_TRUE(SendToController(picture, connection.Get(), error, false, false, true, true, "C",
                                 nullptr, true));
    EXPECT_EQ(error.GetState(), CError::kNotice);
    const SentFrame frame = controller.Frames().at(0);
    EXPECT_EQ(frame.pointEstimate, 55);
    EXPECT_FALSE(frame.display);
    EXPECT_TRUE(frame.editor);
    EXPECT_TRUE(frame.memory);
    EXPECT_EQ(frame.catalogueName, "C");
    EXPECT_EQ(frame.pictureName, "");
    EXPECT_TRUE(frame.noWait);
    EXPECT_EQ(frame.records[1].x, 6553); // 20 x 0.01 x 32767
}

} // namespace
