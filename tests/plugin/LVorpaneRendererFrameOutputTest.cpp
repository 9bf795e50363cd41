// A laser frame's outputs: the picture names, the job record's fields per frame (point minimum
// from the frame-rate limit, palette names, picture file and memory names, time limit), and a
// frame run through a worker of the test's own: converted and recorded, retried with the retry
// box, an SWF-only frame, a failing trial of the animation file, and the job record put back
// on every path.

#include "conversion/engine/LConvertKicker.h"
#include "conversion/engine/LCvtWorker.h"
#include "conversion/engine/LSendTask.h"
#include "dialogs/LModelessMessageBox.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"
#include "plugin/LVorpaneRenderer.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/engine/WorkerFakes.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

TEST(FramePictureNameTest, ShortensTheNameKeepingTheNumber) {
    struct Row {
        const char* stem;
        const char* number;
        const char* name;
    };
    const Row rows[] = {
        {"C:\\shows\\show", "0042", "show0042"},
        {"C:\\shows\\abcdefghijklmnop", "0042", "abcdefghij0042"},
        {"abcdefghijklmnop", "-12345", "abcdefgh-12345"},
        {"abcdefghij", "0042", "abcdefghij0042"},
        {"#intro", "0001", "_intro0001"},
        {"", "0007", "0007"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stem);
        EXPECT_STREQ(LVorpaneRenderer::FramePictureName(row.stem, row.number).CStr(), row.name);
    }
}

// The frame-rate limit's minimum points, the palette names and the time limit, one row each.
class FrameJobFieldsTest : public renderer_test::RendererOnGlobals {};

TEST_F(FrameJobFieldsTest, LimitsPaletteAndTimeLimit) {
    struct Row {
        const char* name;
        LRenderKind kind;
        bool dynamic;
        double maxFps;
        double frameRate; // the custom rate, or with dynamic pacing the host's
        const char* palette;
        bool minOn;
        int32_t minPoints;
        // The five palette fields: none, 16, hsv, ilda, pangolin.
        const char* paletteFields;
    };
    constexpr LRenderKind kFinal = LRenderKind::Final;
    // The record starts with o_color_16 and o_ilda_palette on, the minimum at 600, off.
    const Row rows[] = {
        {"30 fps limit at 25 fps", kFinal, false, 30.0, 25.0, "", true, 1000, "01010"},
        {"a faster fixed rate raises the limit", kFinal, false, 30.0, 50.0, "", true, 600, "01010"},
        {"dynamic pacing keeps the limit", kFinal, true, 30.0, 50.0, "", true, 1000, "01010"},
        {"5 fps is taken as 10", kFinal, false, 5.0, 1.0, "", true, 3000, "01010"},
        {"5000 fps is taken as 1000", kFinal, false, 5000.0, 1.0, "", true, 30, "01010"},
        {"a preview has no limit", LRenderKind::Interactive, false, 30.0, 25.0, "", false, 600,
         "01010"},
        {"RAINBOW", kFinal, false, 30.0, 25.0, "RAINBOW", true, 1000, "00001"},
        {"hsvr", kFinal, false, 30.0, 25.0, "hsvr", true, 1000, "00101"},
        {"None", kFinal, false, 30.0, 25.0, "None", true, 1000, "10000"},
        {"16", kFinal, false, 30.0, 25.0, "16", true, 1000, "01000"},
        {"ilda", kFinal, false, 30.0, 25.0, "ilda", true, 1000, "00010"},
        {"xyz switches all five off", kFinal, false, 30.0, 25.0, "xyz", true, 1000, "00000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LRendererOutputSettings& settings = m_renderer.outputSettings;
        settings.dynamicRendering = row.dynamic ? 1 : 0;
        settings.customFrameRateOn = row.dynamic ? 0 : 1;
        settings.customFrameRate = row.frameRate;
        settings.maxFps = row.maxFps;
        settings.paletteName = row.palette;
        const int hostRate = GetFrameRate();
        ASSERT_TRUE(SetFrameRate(row.dynamic ? static_cast<int>(row.frameRate) : 30));
        OpenRender(row.kind);
        ASSERT_TRUE(SetFrameRate(hostRate));
        m_renderer.UpdateFramePointBudget();
        LCvtPars record;
        record.o_scp_freq = 30.0;
        record.o_color_16 = true;
        record.o_ilda_palette = true;
        record.o_point_limit_min = false;
        record.o_point_limit_min_pts = 600;
        EXPECT_EQ(
            m_renderer.SetFrameJobFields(record, Frame(true, false, "show0001"), LRenderOutputs()),
            300);
        EXPECT_EQ(record.o_point_limit_min, row.minOn);
        EXPECT_EQ(record.o_point_limit_min_pts, row.minPoints);
        const std::string fields = {record.o_color_none ? '1' : '0', record.o_color_16 ? '1' : '0',
                                    record.o_color_hsv ? '1' : '0',
                                    record.o_ilda_palette ? '1' : '0',
                                    record.o_pangolin_palette ? '1' : '0'};
        EXPECT_EQ(fields, row.paletteFields);
        EXPECT_EQ(record.o_override_display_points, m_renderer.GetRenderState().framePointBudget);
        EXPECT_FALSE(record.o_time_limit_en);
        m_renderer.Close(nullptr);
    }

    // A material-editor frame with a time limit of 2 s whose extraction took 0.5 s.
    OpenRender(LRenderKind::MaterialEditor);
    LLaserFrameOutput frame = Frame(true, false, "");
    frame.timeLimitTicks = 200;
    frame.extractionTicks = 50;
    LCvtPars record;
    EXPECT_EQ(m_renderer.SetFrameJobFields(record, frame, LRenderOutputs()), 250);
    EXPECT_TRUE(record.o_time_limit_en);
    EXPECT_DOUBLE_EQ(record.o_time_limit, 1.5);
    EXPECT_FALSE(record.o_display_in_super_preview);
    // Extraction used it all up: the conversion gets none left.
    frame.extractionTicks = 500;
    EXPECT_EQ(m_renderer.SetFrameJobFields(record, frame, LRenderOutputs()), 100);
    EXPECT_DOUBLE_EQ(record.o_time_limit, 0.0);
}

// The picture file goes into the folder named after the animation file (its partial one while the
// render runs); the memory catalogue is the animation file's name.
TEST_F(FrameJobFieldsTest, PictureFileAndMemoryNames) {
    m_renderer.outputSettings.controllerFile = "C:\\out\\#show.ani";
    OpenRender();
    LCvtPars record;
    LRenderOutputs outputs;
    outputs.Set(LRenderOutput::ControllerFile, true);
    outputs.Set(LRenderOutput::DeviceMemory, true);
    outputs.Set(LRenderOutput::LaserDisplay, true);
    const LLaserFrameOutput frame = Frame(true, false, "_show0042");
    m_renderer.SetFrameJobFields(record, frame, outputs);
    EXPECT_TRUE(record.o_zdv_display);
    EXPECT_TRUE(record.o_local_write);
    EXPECT_STREQ(record.o_dest_dir.CStr(), "C:\\out\\_show.partial");
    EXPECT_STREQ(record.o_dest_filename.CStr(), "_show0042");
    EXPECT_TRUE(record.o_zdv_memory);
    EXPECT_STREQ(record.o_zdv_cat_name.CStr(), "_show");
    EXPECT_STREQ(record.o_zdv_pic_name.CStr(), "_show0042");
    EXPECT_TRUE(record.o_display_in_super_preview);

    m_renderer.SetFrameJobFields(record, frame, LRenderOutputs());
    EXPECT_FALSE(record.o_zdv_display);
    EXPECT_FALSE(record.o_local_write);
    EXPECT_FALSE(record.o_zdv_memory);
    EXPECT_STREQ(record.o_zdv_cat_name.CStr(), "");
    EXPECT_STREQ(record.o_zdv_pic_name.CStr(), "");
}

// The failure box of a frame: none for the material editor, OK for a final render.
class RenderFailureTest : public renderer_test::RendererOnGlobals {};

TEST_F(RenderFailureTest, Boxes) {
    ScriptedResponder responder({IDOK});
    ScopedResponder scope(responder);
    OpenRender(LRenderKind::MaterialEditor);
    EXPECT_EQ(m_renderer.ReportRenderFailure("Laser refused"), IDOK);
    EXPECT_TRUE(responder.Boxes().empty());
    OpenRender(LRenderKind::Final);
    EXPECT_EQ(m_renderer.ReportRenderFailure("Laser refused"), IDOK);
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Rendering failed:\n\nLaser refused");
    EXPECT_EQ(boxes[0].type, 0x2030u);
}

// A conversion that fails its first attempts with the texts of its script and then converts;
// it records what each attempt's record asked for. A text of the script that starts with
// "notice:" converts with the rest as a notice; one that starts with "cut:" records the rest as
// a notice and aborts, as the watchdog's job does (no picture).
class ScriptedConversion final : public LCvtConverterInterface {
public:
    struct Seen {
        bool localWrite;
        bool display;
        std::string destDir;
        std::string destFilename;
        int32_t overridePoints;
    };

    /// Fails with `failures` in turn, then converts (reporting no picture when `reportPicture`
    /// is false).
    explicit ScriptedConversion(std::vector<std::string> failures = {}, bool reportPicture = true)
        : m_failures(std::move(failures)), m_reportPicture(reportPicture) {}

    CError Convert(LCvtCtx& context, const LPic& input, const XAFsName<char>&) override {
        std::lock_guard lock(m_mutex);
        const size_t attempt = m_seen.size();
        m_seen.push_back({context.o_local_write, context.o_zdv_display, context.o_dest_dir.CStr(),
                          context.o_dest_filename.CStr(), context.o_override_display_points});
        context.ResetError();
        const std::string text = attempt < m_failures.size() ? m_failures[attempt] : "";
        if (text.starts_with("cut:")) {
            context.GetError().SetMessage(text.substr(4).c_str(), 0);
            context.SetAbort();
        } else if (!text.empty() && !text.starts_with("notice:")) {
            context.GetError().SetError(text.c_str(), 0);
        } else if (m_reportPicture) {
            if (text.starts_with("notice:")) {
                context.GetError().SetMessage(text.substr(7).c_str(), 0);
            }
            LPic result(input);
            context.ReportPicture(LCvtCtx::kFinalStage, result);
        }
        return context.GetError();
    }

    std::vector<Seen> SeenRecords() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_failures;
    bool m_reportPicture = true;
    std::vector<Seen> m_seen;
};

// The progress display of a frame: its titles and the steps it was shown.
class RecordingProgress final : public RendProgressCallback {
public:
    void SetTitle(const char* title) override { titles.emplace_back(title); }
    int Progress(int done, int) override {
        steps.push_back(done);
        if (onStep) {
            onStep();
        }
        return abortAt > 0 && static_cast<int>(steps.size()) >= abortAt ? RENDPROG_ABORT
                                                                        : RENDPROG_CONTINUE;
    }
    void SetSceneStats(int, int, int, int, int) override {}

    std::vector<std::string> titles;
    std::vector<int> steps;
    int abortAt = 0;
    /// Runs at every step, while the render waits: a user acting on the screen meanwhile.
    std::function<void()> onStep;
};

// The retry box on the screen: the shown top-level window of the box's caption; null when none.
HWND FindRetryBox() {
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        char caption[64] = {};
        GetWindowTextA(window, caption, sizeof caption);
        if (IsWindowVisible(window) && std::string(caption) == "vorPane max" &&
            GetDlgItem(window, kMessageBoxTextId) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

std::string RetryBoxText(HWND box) {
    char text[256] = {};
    GetWindowTextA(GetDlgItem(box, kMessageBoxTextId), text, sizeof text);
    return text;
}

// A user answering the retry box: records each text it shows, and presses `press` (a button id,
// or VK_ESCAPE) once the box shows `pressWhen` in its text.
class RetryBoxUser {
public:
    RetryBoxUser(RecordingProgress& progress, std::string pressWhen, int press)
        : m_pressWhen(std::move(pressWhen)), m_press(press) {
        progress.onStep = [this] { Look(); };
        // Input is played from outside: the box can be answered.
        SetModalIdleHook([](HWND, void*) { return false; }, nullptr);
    }
    ~RetryBoxUser() { SetModalIdleHook(nullptr, nullptr); }
    RetryBoxUser(const RetryBoxUser&) = delete;
    RetryBoxUser& operator=(const RetryBoxUser&) = delete;

    std::vector<std::string> texts;
    std::vector<std::string> buttons;

private:
    void Look() {
        HWND box = FindRetryBox();
        if (box == nullptr) {
            return;
        }
        const std::string text = RetryBoxText(box);
        if (texts.empty() || texts.back() != text) {
            texts.push_back(text);
            char label[32] = {};
            GetWindowTextA(GetDlgItem(box, kMessageBoxButton1Id), label, sizeof label);
            buttons.emplace_back(label);
            GetWindowTextA(GetDlgItem(box, kMessageBoxButton2Id), label, sizeof label);
            buttons.back() += std::string("|") + label;
        }
        if (text.find(m_pressWhen) == std::string::npos) {
            return;
        }
        if (m_press == VK_ESCAPE) {
            DriverKeyStroke(VK_ESCAPE);
            return;
        }
        RECT place{};
        GetWindowRect(GetDlgItem(box, m_press), &place);
        DriverClick(VK_LBUTTON, (place.left + place.right) / 2, (place.top + place.bottom) / 2);
    }

    std::string m_pressWhen;
    int m_press;
};

int g_connectChecks = 0;
bool CountConnectCheck(CError*) {
    ++g_connectChecks;
    return true;
}
bool FailConnectCheck(CError* error) {
    ++g_connectChecks;
    error->SetError("Cannot connect", 0);
    return false;
}

// A render's frames through a kicker and worker of the test's own, with the conversion globals
// and a scripted conversion.
class FrameOutputTest : public renderer_test::RendererOnGlobals {
protected:
    FrameOutputTest() : m_link(m_controller), m_sendTask(&m_link, m_clock) {}

    void TearDown() override {
        m_renderer.Close(nullptr);
        m_kicker.reset();
        m_worker.reset();
        renderer_test::RendererOnGlobals::TearDown();
    }

    // Starts the worker with a conversion failing with `failures` (then converting, with or
    // without a picture), and opens a render of `kind` that writes the animation file show.ani
    // in the test's folder unless the test named another.
    void Start(std::vector<std::string> failures = {}, LRenderKind kind = LRenderKind::Final,
               bool reportPicture = true) {
        m_renderer.Close(nullptr);
        m_kicker.reset();
        m_worker.reset();
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        m_conversion = std::make_unique<ScriptedConversion>(std::move(failures), reportPicture);
        m_worker = std::make_unique<LCvtWorker>(*m_conversion, m_sendTask);
        m_kicker = std::make_unique<LConvertKicker>(*m_worker);
        // As the plug-in's start-up does: its first kick would read the published values.
        m_kicker->Register();
        m_renderer.SetConversion(m_kicker.get(), m_worker.get());
        m_renderer.SetRetryPause(0);
        LRendererOutputSettings& settings = m_renderer.outputSettings;
        // One laser frame per host frame, whose budget is a host frame's points.
        settings.dynamicRendering = 0;
        settings.controllerFileOutput = 1;
        if (settings.controllerFile.IsEmpty()) {
            settings.controllerFile = m_folder.PathOf("show.ani").c_str();
        }
        OpenRender(kind);
        m_renderer.SetDeviceConnectionCheck(&CountConnectCheck);
        m_renderer.UpdateFramePointBudget();
        ASSERT_GT(m_renderer.GetRenderState().framePointBudget, 0);
        m_kicker->GetJob().context.o_dest_dir = "untouched";
        m_kicker->GetJob().keepNoHistory = false;
        m_before = m_kicker->GetJob().context;
        g_connectChecks = 0;
    }

    // The frame `pictureName` with the progress display of the test.
    LLaserFrameOutput Frame(bool sendLaser, bool writeSwf, const char* pictureName) {
        LLaserFrameOutput frame =
            renderer_test::RendererOnGlobals::Frame(sendLaser, writeSwf, pictureName);
        frame.progress = &m_progress;
        return frame;
    }

    bool Output(bool sendLaser, bool writeSwf, const char* pictureName) {
        return m_renderer.ConvertAndOutputFrame(Frame(sendLaser, writeSwf, pictureName));
    }

    // The job's record and flag are as before the frame.
    void ExpectJobPutBack() {
        EXPECT_TRUE(m_kicker->GetJob().context.Equals(m_before, LCvtPars::AllGroups));
        EXPECT_FALSE(m_kicker->GetJob().keepNoHistory);
    }

    const LRenderState& State() const { return m_renderer.GetRenderState(); }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempFolder m_folder;
    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    LSendTask m_sendTask;
    std::unique_ptr<ScriptedConversion> m_conversion;
    std::unique_ptr<LCvtWorker> m_worker;
    std::unique_ptr<LConvertKicker> m_kicker;
    LCvtPars m_before;
    RecordingProgress m_progress;
};

// A converted frame is recorded for the animation file and counted as sent; the conversion saw
// the frame's fields; the trial of the animation file leaves nothing behind.
TEST_F(FrameOutputTest, ConvertsAndRecordsTheFrame) {
    Start();
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    ASSERT_TRUE(Output(true, false, "show0042"));
    ASSERT_TRUE(Output(true, false, "show0043"));
    ASSERT_EQ(State().writtenFrameNames.GetCount(), 2);
    EXPECT_STREQ(State().writtenFrameNames[0].CStr(), "show0042");
    EXPECT_STREQ(State().writtenFrameNames[1].CStr(), "show0043");
    EXPECT_EQ(State().sentFrameCount, 2);
    ASSERT_TRUE(m_renderer.GetRenderResult().resultPictures[1]);
    EXPECT_EQ(m_renderer.GetRenderResult().resultPictures[1]->GetCount(), 3);
    const std::vector<ScriptedConversion::Seen> seen = m_conversion->SeenRecords();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].localWrite);
    EXPECT_EQ(seen[0].destFilename, "show0042");
    EXPECT_EQ(seen[0].overridePoints, State().framePointBudget);
    EXPECT_EQ(g_connectChecks, 0) << "the frame outputs to the laser";
    // The partial catalogue folder beside the animation file is made for the conversion's
    // picture files (the render moves them into the catalogue when it finished); the trial of
    // the animation file leaves nothing.
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.PathOf("show.partial.CATL")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.PathOf("show.partial.CATL")));
    EXPECT_TRUE(responder.Boxes().empty());
    EXPECT_EQ(m_progress.titles.front(), "Rendering...");
    ExpectJobPutBack();
}

// Five failures retry silently; the sixth shows the retry box, a seventh with the same text keeps
// it; a new text replaces it, and Cancel there stops the render.
TEST_F(FrameOutputTest, RetriesThenBoxThenCancel) {
    std::vector<std::string> failures(7, "Laser refused");
    failures.push_back("Laser gone");
    Start(failures);
    RetryBoxUser user(m_progress, "Laser gone", kMessageBoxButton2Id);
    EXPECT_FALSE(Output(true, false, "show0042"));
    EXPECT_EQ(m_renderer.timeSliceExpired.load(), 1);
    // The eighth failure's retry is kicked before the box is read: the worker may take it up
    // before the stop withdraws it.
    EXPECT_THAT(m_conversion->SeenRecords().size(), testing::AnyOf(8u, 9u));
    // The first box stays open while the render retries; a new error replaces it.
    EXPECT_EQ(user.texts, (std::vector<std::string>{"Rendering failed:\n\nLaser refused\n\n",
                                                    "Rendering failed:\n\nLaser gone\n\n"}));
    EXPECT_EQ(user.buttons, (std::vector<std::string>{"Retry|Cancel", "Retry|Cancel"}));
    EXPECT_EQ(FindRetryBox(), nullptr) << "the box goes with the frame";
    const std::vector<std::string> expectedTitles = {
        "Rendering...",
        "Rendering failed! Retry 1...",
        "Rendering failed! Retry 2...",
        "Rendering failed! Retry 3...",
        "Rendering failed! Retry 4...",
        "Rendering failed! Retry 5...",
        "Rendering failed! Retry 6...",
        "Rendering failed! Retry 7...",
        "Rendering failed! Retry 8...",
    };
    EXPECT_EQ(m_progress.titles, expectedTitles);
    EXPECT_EQ(State().writtenFrameNames.GetCount(), 0);
    EXPECT_EQ(State().sentFrameCount, 0);
    ExpectJobPutBack();
}

// A conversion that ends with a notice is done, not failed: a pass left out at its cap still
// gives the picture, which goes out once, without a retry; the frame and its notice go into the
// host's log, and the render's end names the frames that had one.
TEST_F(FrameOutputTest, NoticesAreLoggedNotRetried) {
    Start({"notice:Smart interpolation was left out.", "notice:A pass was left out."});
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    LogSys& log = *GetCOREInterface()->Log();
    log.Clear();
    for (const int32_t number : {42, 43}) {
        LLaserFrameOutput frame = Frame(true, false, number == 42 ? "show0042" : "show0043");
        frame.number = number;
        ASSERT_TRUE(m_renderer.ConvertAndOutputFrame(frame));
    }
    EXPECT_EQ(m_conversion->SeenRecords().size(), 2u) << "each frame converted once";
    ASSERT_TRUE(m_renderer.GetRenderResult().resultPictures[1]);
    EXPECT_EQ(m_renderer.GetRenderResult().resultPictures[1]->GetCount(), 3);
    EXPECT_EQ(State().writtenFrameNames.GetCount(), 2);
    EXPECT_EQ(State().noticedFrames.GetCount(), 2);
    EXPECT_TRUE(responder.Boxes().empty());
    EXPECT_EQ(m_progress.titles, std::vector<std::string>({"Rendering...", "Rendering..."}));
    ExpectJobPutBack();
    m_renderer.EndRender();
    std::vector<std::string> texts;
    for (const LogSys::Entry& entry : log.Entries()) {
        EXPECT_EQ(entry.type, SYSLOG_WARN);
        EXPECT_EQ(entry.title, "vorPane max Renderer");
        texts.push_back(entry.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Frame 42: Smart interpolation was left out.",
                         "Frame 43: A pass was left out.",
                         "2 frame(s) of the render came with a notice: 42, 43",
                     }));
    EXPECT_EQ(State().noticedFrames.GetCount(), 0);
    log.Clear();
}

// A preview frame whose conversion the time limit cut: no picture and no failure box, but the
// frame and the notice that names the limit go into the host's log; a preview's end writes no
// summary.
TEST_F(FrameOutputTest, FrameCutAtTheTimeLimitIsLogged) {
    Start({"cut:The conversion stopped at its time limit of 2.00 s: the frame has no laser "
           "picture."},
          LRenderKind::Interactive);
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    LogSys& log = *GetCOREInterface()->Log();
    log.Clear();
    LLaserFrameOutput frame = Frame(true, false, "");
    frame.number = 7;
    EXPECT_TRUE(m_renderer.ConvertAndOutputFrame(frame));
    EXPECT_EQ(m_conversion->SeenRecords().size(), 1u);
    EXPECT_FALSE(m_renderer.GetRenderResult().resultPictures[1]);
    EXPECT_TRUE(responder.Boxes().empty());
    ASSERT_EQ(State().noticedFrames.GetCount(), 1);
    EXPECT_EQ(State().noticedFrames[0], 7);
    ExpectJobPutBack();
    m_renderer.EndRender();
    const std::vector<LogSys::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Frame 7: The conversion stopped at its time limit of 2.00 s: the "
                               "frame has no laser picture.");
    log.Clear();
}

// Retry in the box closes it and goes on; the next success ends the frame.
TEST_F(FrameOutputTest, RetryInTheBoxGoesOn) {
    Start(std::vector<std::string>(6, "Laser refused"));
    RetryBoxUser user(m_progress, "Laser refused", kMessageBoxButton1Id);
    EXPECT_TRUE(Output(true, false, "show0042"));
    EXPECT_EQ(m_conversion->SeenRecords().size(), 7u);
    EXPECT_EQ(user.texts.size(), 1u);
    EXPECT_EQ(FindRetryBox(), nullptr);
    EXPECT_EQ(State().writtenFrameNames.GetCount(), 1);
    // The progress steps run 2, 3, ... one per pass.
    EXPECT_EQ(m_progress.steps, std::vector<int>({2, 3, 4, 5, 6, 7, 8}));
    ExpectJobPutBack();
}

// Without a screen or played input nobody can answer the box: it counts as "Cancel", so a
// program without a user stops instead of retrying for ever.
TEST_F(FrameOutputTest, NobodyToAnswerTheBoxCancels) {
    Start(std::vector<std::string>(20, "Laser refused"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Output(true, false, "show0042"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_renderer.timeSliceExpired.load(), 1);
    // Five silent retries, then the box; the retry after it may be taken up before the stop.
    EXPECT_THAT(m_conversion->SeenRecords().size(), testing::AnyOf(6u, 7u));
    EXPECT_EQ(m_progress.titles.back(), "Rendering failed! Retry 6...");
    EXPECT_NE(said.find("dialog \"vorPane max\": no input to answer it, taken as cancelled\n"
                        "Rendering failed:\n\nLaser refused\n\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(FindRetryBox(), nullptr);
    ExpectJobPutBack();
}

// Cancel in the host's progress window stops the frame.
TEST_F(FrameOutputTest, ProgressCancelStops) {
    Start(std::vector<std::string>(10, "Laser refused"));
    m_progress.abortAt = 3;
    EXPECT_FALSE(Output(true, false, "show0042"));
    EXPECT_EQ(m_renderer.timeSliceExpired.load(), 1);
    // Three passes, each a failure and its retry kicked before the progress is asked: the last
    // retry may be taken up before the stop withdraws it.
    EXPECT_THAT(m_conversion->SeenRecords().size(), testing::AnyOf(3u, 4u));
    ExpectJobPutBack();
}

// A frame only for the SWF movie sends nothing, writes no picture file and is not counted, but
// its picture becomes the movie's frame; an existing movie file is not touched meanwhile.
TEST_F(FrameOutputTest, SwfOnlyFrame) {
    const std::string movie = m_folder.PathOf("show.swf");
    std::ofstream(movie, std::ios::binary) << "the old movie";
    m_renderer.outputSettings.swfOutput = 1;
    m_renderer.outputSettings.swfFile = movie.c_str();
    Start();
    ASSERT_TRUE(Output(false, true, "show0042"));
    EXPECT_EQ(State().sentFrameCount, 0);
    EXPECT_EQ(State().writtenFrameNames.GetCount(), 0);
    const std::vector<ScriptedConversion::Seen> seen = m_conversion->SeenRecords();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].localWrite);
    EXPECT_FALSE(seen[0].display);
    EXPECT_EQ(g_connectChecks, 0) << "nothing goes to the laser: it need not be there";
    const LSwfOut& swf = m_renderer.GetSwfOut();
    ASSERT_TRUE(swf.IsOpen());
    EXPECT_EQ(swf.GetFrameCount(), 1);
    EXPECT_EQ(swf.GetStageWidth(), 64);
    EXPECT_EQ(Read(movie), "the old movie");
    ExpectJobPutBack();
}

// A render that adds no frame to the movie leaves an existing movie file as it was: its frames
// failed, or the only frame's conversion gave no picture.
TEST_F(FrameOutputTest, ExistingSwfSurvivesARenderWithoutFrames) {
    const std::string movie = m_folder.PathOf("show.swf");
    std::ofstream(movie, std::ios::binary) << "the old movie";
    m_renderer.outputSettings.swfOutput = 1;
    m_renderer.outputSettings.swfFile = movie.c_str();
    Start(std::vector<std::string>(10, "Laser refused"));
    m_progress.abortAt = 2;
    EXPECT_FALSE(Output(true, true, "show0042"));
    ExpectJobPutBack();
    m_renderer.Close(nullptr);
    EXPECT_EQ(Read(movie), "the old movie");

    Start({}, LRenderKind::Final, false);
    m_progress.abortAt = 0;
    EXPECT_TRUE(Output(false, true, "show0043"));
    ExpectJobPutBack();
    EXPECT_FALSE(m_renderer.GetRenderResult().resultPictures[1]);
    EXPECT_EQ(m_renderer.GetSwfOut().GetFrameCount(), 0);
    m_renderer.Close(nullptr);
    EXPECT_FALSE(m_renderer.GetSwfOut().IsOpen());
    EXPECT_EQ(Read(movie), "the old movie");
}

// The first written frame checks that the animation file can be made: a folder in its place
// stops the render with the write error.
TEST_F(FrameOutputTest, UncreatableAnimationFileStops) {
    std::filesystem::create_directory(m_folder.PathOf("show.ani"));
    Start();
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    EXPECT_FALSE(Output(true, false, "show0042"));
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text.rfind("Writing '" + m_folder.PathOf("show.ani") + "'\n\nfailed with:\n\n", 0),
        0u);
    EXPECT_EQ(State().writtenFrameNames.GetCount(), 0);
    ExpectJobPutBack();
}

// A preview frame that sends nothing to the laser checks that the laser is there, and reports
// when it is not; a frame that goes to the laser does not check.
TEST_F(FrameOutputTest, PreviewFrameChecksTheLaser) {
    Start({}, LRenderKind::MaterialEditor);
    ASSERT_TRUE(State().outputs.IsEmpty());
    EXPECT_TRUE(Output(true, false, ""));
    EXPECT_EQ(g_connectChecks, 1);
    m_renderer.SetDeviceConnectionCheck(&FailConnectCheck);
    EXPECT_FALSE(Output(true, false, "")) << "the check's error fails the frame";
    EXPECT_EQ(g_connectChecks, 2);
    EXPECT_EQ(State().sentFrameCount, 1);
    ExpectJobPutBack();

    // The viewport's rendering with the laser display on.
    LCvtPars record = m_manager->GetWorkingRecord();
    record.o_max_enable_zdv_conversion = true;
    record.o_max_enable_zdv_display = true;
    m_manager->PublishRecord(record);
    Start({}, LRenderKind::Interactive);
    ASSERT_TRUE(State().outputs.Has(LRenderOutput::LaserDisplay));
    EXPECT_TRUE(Output(true, false, ""));
    EXPECT_EQ(g_connectChecks, 0);
    EXPECT_EQ(State().sentFrameCount, 1);
    ExpectJobPutBack();
}

// A partial catalogue folder that cannot be taken when the render's files begin (a file in its
// place) fails Open with the write error: no frame is converted, and the file stays.
TEST_F(FrameOutputTest, UncreatablePictureFolderStops) {
    Start();
    m_renderer.Close(nullptr);
    std::ofstream(m_folder.PathOf("show.partial.CATL"), std::ios::binary) << "a file";
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    RendParams rp;
    ViewParams view;
    EXPECT_EQ(m_renderer.Open(GetCOREInterface()->GetRootNode(), nullptr, &view, rp, nullptr), 0);
    EXPECT_TRUE(m_conversion->SeenRecords().empty());
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Writing '", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("show.partial.CATL"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(Read(m_folder.PathOf("show.partial.CATL")), "a file");
}

// An interactive frame whose conversion fails offers to switch the laser display off (with the
// display on) or interactive rendering (with it off); Cancel switches only that one off.
TEST_F(FrameOutputTest, InteractiveFailureSwitchesOneThingOff) {
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display ? "laser display on" : "laser display off");
        LCvtPars record = m_manager->GetWorkingRecord();
        record.o_max_enable_zdv_display = display;
        record.o_max_interactive_rendering = true;
        m_manager->PublishRecord(record);
        Start({"Laser refused"}, LRenderKind::Interactive);
        ScriptedResponder responder({IDCANCEL});
        ScopedResponder scope(responder);
        EXPECT_FALSE(Output(true, false, "show0042"));
        const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  std::string("Rendering failed:\n\nLaser refused\n\n") +
                      (display ? "Select 'Cancel' to disable display in laser!\n"
                               : "Select 'Cancel' to disable interactive rendering!\n") +
                      "(Can be reenabled from vorPane max menu)");
        EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL);
        const LCvtPars& working = m_manager->GetWorkingRecord();
        EXPECT_FALSE(working.o_max_enable_zdv_display);
        EXPECT_EQ(working.o_max_interactive_rendering, display);
        // The switch published by the box reached the job's record and stays there: the record
        // mirrors the published values again.
        EXPECT_TRUE(m_kicker->GetJob().context.Equals(working, LCvtPars::AllGroups));
        EXPECT_FALSE(m_kicker->GetJob().keepNoHistory);
        m_kicker.reset();
        m_worker.reset();
    }
}

} // namespace
