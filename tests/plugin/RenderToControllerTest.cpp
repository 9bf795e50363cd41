// A render end to end in the plug-in's own process: the bundled example through Open, Render and
// Close with the real conversion on a worker of the test's own, whose output reaches the fake
// controller on loopback through the program's connection link. The frames written for the
// controller are sent to it, one per laser frame, and land as picture files in the catalogue
// folder named after the animation file; the animation file and the SWF movie are written at the
// end; two runs agree byte for byte (the local time fixed, the optimiser's budget never running
// out).

#include "controller/LCvtConnection.h"
#include "controller/LCvtConnectionLink.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/engine/LCvtLink.h"
#include "conversion/engine/LCvtWorker.h"
#include "conversion/engine/LDxfParser.h"
#include "platform/host/Bitmap.h"
#include "platform/win/Time.h"
#include "system/defines/Random.h"
#include "tests/controller/LinkFixtures.h"
#include "tests/conversion/engine/PipelinePictures.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using renderer_test::RendererFixture;

// The conversion as the program runs it, but with a clock that never moves, so that the
// optimiser always works to the end and two runs agree.
class RealConversion final : public LCvtConverterInterface {
public:
    CError Convert(LCvtCtx& context, const LPic& input, const XAFsName<char>& name) override {
        LCvtJobEnvironment environment;
        environment.link = GetCvtLink();
        environment.clock = &m_clock;
        return ConvertAndOutput(context, input, name, environment);
    }

private:
    pipeline_pictures::SteppingCvtClock m_clock;
};

void FixedLocalTime(SYSTEMTIME* time) {
    *time = SYSTEMTIME{};
    time->wYear = 2026;
    time->wMonth = 7;
    time->wDay = 20;
    time->wHour = 12;
    time->wMinute = 34;
    time->wSecond = 56;
}

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `folder`, by its path relative to it.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] = Read(entry.path());
        }
    }
    return files;
}

// The frame count of an SWF movie's header.
int SwfFrameCount(const std::string& movie) {
    if (movie.size() < 9 || movie.compare(0, 3, "FWS") != 0) {
        return -1;
    }
    const int bits = static_cast<uint8_t>(movie[8]) >> 3;
    const size_t at = 8 + (5 + 4 * bits + 7) / 8 + 2;
    if (movie.size() < at + 2) {
        return -1;
    }
    return static_cast<uint8_t>(movie[at]) | static_cast<uint8_t>(movie[at + 1]) << 8;
}

class RenderToControllerTest : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        m_previousTime = SetLocalTimeSource(&FixedLocalTime);
        m_kicker.reset();
        m_worker.reset();
        m_worker = std::make_unique<LCvtWorker>(m_realConversion, m_sendTask);
        m_kicker = std::make_unique<LConvertKicker>(*m_worker);
        m_kicker->Register();
        static_cast<void>(SetCvtLink(&GetCvtConnectionLink()));

        ASSERT_TRUE(m_fake.IsRunning()) << m_fake.GetSetupError();
        m_fake.SetAnnouncedName("Laser 2", false);
        m_link.Get().GetComHandler().Start(true);
        uint32_t address = 0;
        uint16_t port = 0;
        ASSERT_TRUE(m_link.Get().GetComHandler().GetLocalAddress(address, port));
        ASSERT_TRUE(FakeZdvController::SendDatagram(
            kLaser2, FakeZdvController::kLoopback, port,
            FakeZdvController::EncodePeerMessage(FakeZdvController::kAnnounce, 1, kLaser2,
                                                 "Laser 2")));
        ASSERT_TRUE(Eventually([&] { return m_link.Get().GetPeerTable().Snapshot().GetCount(); }));

        renderer->SetFrameOutputs(nullptr);
        renderer->SetConversion(m_kicker.get(), m_worker.get());
        std::string error;
        ASSERT_TRUE(host::LoadSceneDescription(
            std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene", *scene, options, error))
            << error;
    }

    void TearDown() override {
        renderer.reset();
        m_kicker.reset();
        m_worker.reset();
        {
            LCvtConnection last;
            last.Shutdown();
        }
        SetLocalTimeSource(m_previousTime);
        RendererFixture::TearDown();
    }

    // Renders the example's frames 0, 10, 20 and 30 with the animation file and the movie in
    // `folder`; the frame requests the fake received during the render.
    int RenderInto(const std::filesystem::path& folder) {
        // As a process of its own would: the optimiser draws from the program's random
        // generator, which every conversion moves on.
        ResetRandom();
        LRendererOutputSettings& settings = renderer->outputSettings;
        settings.controllerFileOutput = 1;
        settings.controllerFile = (folder / "show.ani").string().c_str();
        settings.swfOutput = 1;
        settings.swfFile = (folder / "show.swf").string().c_str();
        settings.dynamicRendering = 0;
        const size_t before = m_fake.GetRequests().size();
        rp.width = 320;
        rp.height = 240;
        INode* camera = scene->FindNode("Camera");
        EXPECT_NE(camera, nullptr);
        ViewParams view;
        EXPECT_EQ(Open(0, camera, view), 1);
        BitmapInfo info;
        info.SetWidth(rp.width);
        info.SetHeight(rp.height);
        std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                          [](Bitmap* b) { b->DeleteThis(); });
        FrameRendParams frp;
        for (const TimeValue t : {0, 1600, 3200, 4800}) {
            EXPECT_EQ(renderer->Render(t, bitmap.get(), frp, nullptr, nullptr, &view), 1) << t;
        }
        renderer->Close(nullptr);
        int frames = 0;
        const std::vector<FakeZdvController::Request> requests = m_fake.GetRequests();
        for (size_t i = before; i < requests.size(); ++i) {
            frames += requests[i].opcode == 12 ? 1 : 0;
        }
        return frames;
    }

    RealConversion m_realConversion;
    FakeZdvController m_fake{kLaser2};
    ScopedSocketModule m_module{SocketPollTasks::Run};
    HandClock m_clock{1000};
    CountedServices m_services;
    ScopedZdvLinkContext m_link{Settings()};
    TempFolder m_folder;

private:
    LZdvLinkContext::Settings Settings() const {
        LZdvLinkContext::Settings settings = TestLinkSettings(m_fake.GetControlPort());
        settings.discoveryAddress = FakeZdvController::kLoopback;
        settings.discoveryPort = 0;
        settings.requestAddress = kLaser2;
        settings.requestPort = m_fake.GetUdpPort();
        settings.discoveryWindow = 5;
        settings.randomBelow = [](int32_t) { return 0; };
        settings.tickSource = &m_clock;
        settings.services = &m_services;
        return settings;
    }

    LocalTimeSource m_previousTime = nullptr;
};

TEST_F(RenderToControllerTest, FramesReachTheControllerAndTheFiles) {
    const std::filesystem::path first = m_folder.Path() / "first";
    const std::filesystem::path second = m_folder.Path() / "second";
    EXPECT_EQ(RenderInto(first), 4) << "one frame request per sent frame";
    EXPECT_EQ(renderer->GetRenderState().sentFrameCount, 4);

    const std::map<std::string, std::string> files = Files(first);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        names.push_back(name);
    }
    // The pictures in the catalogue folder named after the animation file, beside it.
    const std::vector<std::string> expected = {"show.CATL/show0000.PIC",
                                               "show.CATL/show0010.PIC",
                                               "show.CATL/show0020.PIC",
                                               "show.CATL/show0030.PIC",
                                               "show.ani",
                                               "show.swf"};
    EXPECT_EQ(names, expected);
    const std::string animation = files.at("show.ani");
    for (const char* frame : {"show0000", "show0010", "show0020", "show0030"}) {
        EXPECT_NE(animation.find(frame), std::string::npos) << frame;
    }
    EXPECT_EQ(SwfFrameCount(files.at("show.swf")), 4);

    EXPECT_EQ(RenderInto(second), 4);
    const std::map<std::string, std::string> again = Files(second);
    ASSERT_EQ(again.size(), files.size());
    for (const auto& [name, content] : files) {
        const auto found = again.find(name);
        ASSERT_NE(found, again.end()) << name;
        EXPECT_TRUE(found->second == content) << name << ": a second run writes other bytes";
    }
}

} // namespace
