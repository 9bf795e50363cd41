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
#include "platform/controls/MessageBox.h"
#include "platform/host/Bitmap.h"
#include "platform/outputs/RenderOutputSet.h"
#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "platform/win/SaveFile.h"
#include "platform/win/Time.h"
#include "system/files/Random.h"
#include "tests/controller/LinkFixtures.h"
#include "tests/conversion/engine/PipelinePictures.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The host's frames in the folders its set replaces, whatever the scene ("show0007.png").
const ReplaceSetOwnEntries kHostFrames{"", ".png"};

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

// Every file below `folder`, by its path relative to it, but the records of the pictures the
// render leaves beside them.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != kReplaceSetRecordName) {
            files[std::filesystem::relative(entry.path(), folder).string()] = Read(entry.path());
        }
    }
    return files;
}

// The names of `files` that are not in `earlier`, which are taken out of `files`; the files of
// `earlier` are expected there with their bytes.
std::vector<std::string> NamesBesides(std::map<std::string, std::string>& files,
                                      const std::map<std::string, std::string>& earlier) {
    for (const auto& [name, content] : earlier) {
        EXPECT_TRUE(files[name] == content) << name << " changed";
        files.erase(name);
    }
    std::vector<std::string> names;
    for (const auto& [name, content] : files) {
        names.push_back(name);
    }
    return names;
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
    // `folder`, stopping at a frame that fails, as the host does, and calling `beforeClose`
    // before Close; the frame requests the fake received during the render. The frames rendered
    // are in m_rendered.
    int RenderInto(const std::filesystem::path& folder,
                   const std::function<void()>& beforeClose = nullptr,
                   const std::function<void()>& beforeOpen = nullptr) {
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
        if (beforeOpen) {
            beforeOpen();
        }
        EXPECT_EQ(Open(0, camera, view), 1);
        BitmapInfo info;
        info.SetWidth(rp.width);
        info.SetHeight(rp.height);
        std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                          [](Bitmap* b) { b->DeleteThis(); });
        FrameRendParams frp;
        m_rendered = 0;
        for (const TimeValue t : {0, 1600, 3200, 4800}) {
            if (renderer->Render(t, bitmap.get(), frp, nullptr, nullptr, &view) == 0) {
                break;
            }
            ++m_rendered;
            if (m_afterFrame) {
                m_afterFrame(m_rendered);
            }
        }
        if (beforeClose) {
            beforeClose();
        }
        renderer->Close(nullptr);
        int frames = 0;
        const std::vector<FakeZdvController::Request> requests = m_fake.GetRequests();
        for (size_t i = before; i < requests.size(); ++i) {
            frames += requests[i].opcode == 12 ? 1 : 0;
        }
        return frames;
    }

    // Makes the fake reset the connection of every frame after the first `frames`, and the
    // render try a failed frame again at once.
    void ResetFramesAfter(size_t frames) {
        FakeZdvController::Reply reset;
        reset.end = FakeZdvController::End::Reset;
        m_fake.FailFramesAfter(frames, reset);
        renderer->SetRetryPause(0);
    }

    RealConversion m_realConversion;
    FakeZdvController m_fake{kLaser2};
    ScopedSocketModule m_module{SocketPollTasks::Run};
    HandClock m_clock{1000};
    CountedServices m_services;
    ScopedZdvLinkContext m_link{Settings()};
    TempFolder m_folder;
    int m_rendered = 0;
    // Called after each frame rendered with the number of frames rendered so far: what a user
    // changes while the frames run.
    std::function<void(int)> m_afterFrame;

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
    EXPECT_EQ(m_rendered, 4);
    EXPECT_EQ(renderer->GetRenderState().sentFrameCount, 4);
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_EQ(report.written, (std::vector<std::string>{(first / "show.CATL").string(),
                                                        (first / "show.ani").string(),
                                                        (first / "show.swf").string()}));
    EXPECT_TRUE(report.errors.empty());
    EXPECT_TRUE(report.partial.empty());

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

// A finished render's pictures replace the catalogue folder as a whole, so that no picture of an
// earlier, longer render stays beside them; the host's set (its frames) changes with the render's
// files, committed by the renderer. A render that fails leaves the host's frames alone.
TEST_F(RenderToControllerTest, TheCatalogueAndTheHostsFramesChangeWithTheFiles) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    ASSERT_EQ(RenderInto(folder), 4);
    const auto write = [](const std::filesystem::path& path, const char* text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    write(folder / "show.CATL" / "show0040.PIC", "an earlier render's");
    {
        // The earlier, longer render's record names it.
        TakenFolder catalogue;
        ASSERT_EQ(catalogue.Open((folder / "show.CATL").string()), 0);
        ASSERT_EQ(WriteReplaceSetRecord(catalogue, {"show", ".PIC", "show", 14},
                                        {"show0000.PIC", "show0010.PIC", "show0020.PIC",
                                         "show0030.PIC", "show0040.PIC"}),
                  0);
    }
    write(folder / "frames" / "show0007.png", "earlier");
    write(folder / "frames.partial" / "new.png", "new");
    const std::string staged = (folder / "frames.partial").string();
    const std::string frames = (folder / "frames").string();
    // The host's set: its folder taken before Open, its frames added before Close.
    std::unique_ptr<RenderOutputSet> outputs;
    const auto hand = [&] {
        outputs = std::make_unique<RenderOutputSet>();
        EXPECT_EQ(outputs->TakeFolder(folder.string()).result,
                  RenderOutputSet::Taking::Result::Taken);
        renderer->UseOutputSet(outputs.get());
    };
    const auto add = [&] { EXPECT_EQ(outputs->AddFolder(staged, frames, kHostFrames), 0); };
    ASSERT_EQ(RenderInto(folder, add, hand), 4);
    EXPECT_EQ(outputs->GetState(), RenderOutputSet::State::Committed);
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(report.written, (std::vector<std::string>{(folder / "show.CATL").string(),
                                                        (folder / "show.ani").string(),
                                                        (folder / "show.swf").string()}));
    std::map<std::string, std::string> files = Files(folder);
    EXPECT_EQ(NamesBesides(files, {}),
              (std::vector<std::string>{"frames/new.png", "show.CATL/show0000.PIC",
                                        "show.CATL/show0010.PIC", "show.CATL/show0020.PIC",
                                        "show.CATL/show0030.PIC", "show.ani", "show.swf"}));

    write(folder / "frames.partial" / "newer.png", "newer");
    ResetFramesAfter(1);
    ScriptedResponder responder({IDCANCEL});
    ScopedResponder scope(responder);
    RenderInto(folder, add, hand);
    EXPECT_EQ(outputs->GetState(), RenderOutputSet::State::KeptApart);
    EXPECT_EQ(Read(folder / "frames" / "new.png"), "new");
    EXPECT_EQ(Read(folder / "frames.partial" / "newer.png"), "newer");
    EXPECT_TRUE(renderer->GetFilesReport().errors.empty());
}

// The host's part of a render that fails after the renderer's last frame (a frame it could not
// write) keeps the render's whole set apart: the earlier outputs stay byte for byte, the files
// of this render are kept under names that say so, and the host's frames stay where they are.
TEST_F(RenderToControllerTest, AHostFailureKeepsTheWholeSetApart) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    ASSERT_EQ(RenderInto(folder), 4);
    const std::map<std::string, std::string> complete = Files(folder);
    std::filesystem::create_directories(folder / "frames.partial");
    std::ofstream(folder / "frames.partial" / "new.png", std::ios::binary) << "new";
    const std::string staged = (folder / "frames.partial").string();
    RenderOutputSet outputs;
    ASSERT_EQ(RenderInto(
                  folder,
                  [&] {
                      EXPECT_EQ(
                          outputs.AddFolder(staged, (folder / "frames").string(), kHostFrames), 0);
                      renderer->RenderFailed();
                  },
                  [&] {
                      EXPECT_EQ(outputs.TakeFolder(folder.string()).result,
                                RenderOutputSet::Taking::Result::Taken);
                      renderer->UseOutputSet(&outputs);
                  }),
              4);
    EXPECT_EQ(outputs.GetState(), RenderOutputSet::State::KeptApart);
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(report.partial.size(), 3u);
    std::map<std::string, std::string> files = Files(folder);
    EXPECT_EQ(NamesBesides(files, complete),
              (std::vector<std::string>{
                  "frames.partial/new.png", "show.partial.CATL/show0000.PIC",
                  "show.partial.CATL/show0010.PIC", "show.partial.CATL/show0020.PIC",
                  "show.partial.CATL/show0030.PIC", "show.partial.ani", "show.partial.swf"}));
}

// A link at a ".partial" name of a render that did not finish is replaced as a name: the
// partial movie and animation file take its place, and the files it led to stay as they were.
TEST_F(RenderToControllerTest, LinksAtThePartialNamesAreNotWrittenThrough) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    const std::filesystem::path outside = m_folder.Path() / "outside";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    for (const char* name : {"show.partial.swf", "show.partial.ani"}) {
        std::ofstream(outside / name, std::ios::binary) << "the user's " << name;
        std::filesystem::create_symlink(outside / name, folder / name);
    }
    const std::map<std::string, std::string> before = Files(outside);
    ASSERT_EQ(RenderInto(folder, [&] { renderer->RenderFailed(); }), 4);
    EXPECT_EQ(Files(outside), before);
    for (const char* name : {"show.partial.swf", "show.partial.ani"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(std::filesystem::is_symlink(folder / name));
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / name));
    }
    EXPECT_EQ(SwfFrameCount(Files(folder)["show.partial.swf"]), 4);
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_EQ(report.partial, (std::vector<std::string>{(folder / "show.partial.swf").string(),
                                                        (folder / "show.partial.ani").string(),
                                                        (folder / "show.partial.CATL").string()}));
    EXPECT_TRUE(report.errors.empty());
}

// The folder of the movie and the animation file is taken once: swapped for a link to an outside
// folder while the render runs, the render's files go into the folder it took, wherever that is
// now, and the outside folder stays as it was.
TEST_F(RenderToControllerTest, TheFolderTakenIsTheOneWrittenInto) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    const std::filesystem::path moved = m_folder.Path() / "moved";
    const std::filesystem::path outside = m_folder.Path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "show.swf", std::ios::binary) << "the user's movie";
    const std::map<std::string, std::string> before = Files(outside);
    ASSERT_EQ(RenderInto(folder,
                         [&] {
                             std::filesystem::rename(folder, moved);
                             std::filesystem::create_directory_symlink(outside, folder);
                         }),
              4);
    EXPECT_EQ(Files(outside), before);
    std::map<std::string, std::string> written = Files(moved);
    EXPECT_EQ(NamesBesides(written, {}),
              (std::vector<std::string>{"show.CATL/show0000.PIC", "show.CATL/show0010.PIC",
                                        "show.CATL/show0020.PIC", "show.CATL/show0030.PIC",
                                        "show.ani", "show.swf"}));
}

// The partial catalogue folder is cleared of an earlier render's pictures in the folder taken:
// with that folder swapped for a link to an outside folder once taken, before the renderer's
// Open, the pictures in the outside folder's partial catalogue are never deleted through it.
TEST_F(RenderToControllerTest, ThePartialCatalogueIsClearedInTheFolderTaken) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    const std::filesystem::path moved = m_folder.Path() / "moved";
    const std::filesystem::path outside = m_folder.Path() / "outside";
    for (const auto& [place, text] :
         {std::pair{folder, "an earlier render's"}, std::pair{outside, "the user's picture"}}) {
        std::filesystem::create_directories(place / "show.partial.CATL");
        std::ofstream(place / "show.partial.CATL" / "show0040.PIC", std::ios::binary) << text;
    }
    RenderOutputSet outputs;
    ASSERT_EQ(RenderInto(
                  folder, [] {},
                  [&] {
                      EXPECT_EQ(outputs.TakeFolder(folder.string()).result,
                                RenderOutputSet::Taking::Result::Taken);
                      std::filesystem::rename(folder, moved);
                      std::filesystem::create_directory_symlink(outside, folder);
                      renderer->UseOutputSet(&outputs);
                  }),
              4);
    EXPECT_EQ(Read(outside / "show.partial.CATL" / "show0040.PIC"), "the user's picture");
    EXPECT_FALSE(std::filesystem::exists(moved / "show.partial.CATL" / "show0040.PIC"));
}

// A folder whose lock another process holds is not taken, and nothing in it is touched; once the
// lock is free it is taken, and a Close with no render between makes the renderer forget the
// host's set (the next render keeps its own, and puts nothing of the host's in place).
TEST_F(RenderToControllerTest, AFolderAnotherRenderHoldsIsNotTaken) {
    const std::filesystem::path folder = m_folder.Path() / "held";
    std::filesystem::create_directories(folder / "frames.partial");
    const std::string staged = (folder / "frames.partial").string();
    const std::string frames = (folder / "frames").string();
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Another render: it holds the folder's lock until the test lets it go.
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        char byte = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        static_cast<void>(write(ready[1], &byte, 1));
        static_cast<void>(read(done[0], &byte, 1));
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    RenderOutputSet outputs;
    const RenderOutputSet::Taking held = outputs.TakeFolder(folder.string());
    EXPECT_EQ(held.result, RenderOutputSet::Taking::Result::Held);
    EXPECT_EQ(held.lockError, EWOULDBLOCK);
    static_cast<void>(write(done[1], &byte, 1));
    int status = 0;
    waitpid(holder, &status, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) {
        close(fd);
    }

    EXPECT_EQ(outputs.TakeFolder(folder.string()).result, RenderOutputSet::Taking::Result::Taken);
    EXPECT_EQ(outputs.AddFolder(staged, frames, kHostFrames), 0);
    renderer->UseOutputSet(&outputs);
    renderer->Close(nullptr);
    outputs.KeepApart();
    ASSERT_EQ(RenderInto(folder), 4);
    EXPECT_FALSE(std::filesystem::exists(frames));
    EXPECT_TRUE(std::filesystem::exists(staged));
}

// A render that fails at a frame (the controller resets the connection of its third frame) keeps
// the outputs of the earlier complete render as they were, byte for byte, and what it made
// under names that say so; the next render that finishes puts its files in place and removes
// them.
TEST_F(RenderToControllerTest, AFailedRenderKeepsTheEarlierOutputs) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    ASSERT_EQ(RenderInto(folder), 4);
    const std::map<std::string, std::string> complete = Files(folder);

    ResetFramesAfter(2);
    ScriptedResponder responder({IDCANCEL});
    ScopedResponder scope(responder);
    EXPECT_GE(RenderInto(folder), 2 + 6) << "two frames, then the third tried six times";
    EXPECT_EQ(m_rendered, 2);

    std::map<std::string, std::string> files = Files(folder);
    const std::vector<std::string> names = NamesBesides(files, complete);
    EXPECT_EQ(names, (std::vector<std::string>{"show.partial.CATL/show0000.PIC",
                                               "show.partial.CATL/show0010.PIC", "show.partial.ani",
                                               "show.partial.swf"}));
    EXPECT_EQ(SwfFrameCount(files["show.partial.swf"]), 2);
    EXPECT_NE(files["show.partial.ani"].find("show0010"), std::string::npos);
    EXPECT_EQ(files["show.partial.ani"].find("show0020"), std::string::npos);
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_EQ(report.partial, (std::vector<std::string>{(folder / "show.partial.swf").string(),
                                                        (folder / "show.partial.ani").string(),
                                                        (folder / "show.partial.CATL").string()}));
    EXPECT_TRUE(report.written.empty());
    EXPECT_TRUE(report.errors.empty());

    m_fake.FailFramesAfter(SIZE_MAX, {});
    ASSERT_EQ(RenderInto(folder), 4);
    std::map<std::string, std::string> last = Files(folder);
    EXPECT_EQ(NamesBesides(last, {}),
              (std::vector<std::string>{"show.CATL/show0000.PIC", "show.CATL/show0010.PIC",
                                        "show.CATL/show0020.PIC", "show.CATL/show0030.PIC",
                                        "show.ani", "show.swf"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "show.partial.CATL"));
}

// A disk that is full when the render's files are written at its end: the movie cannot be
// written, so nothing is replaced: the earlier movie, animation file and pictures stay as they
// were, the failure is shown and reported, and the render's pictures stay in the partial
// catalogue folder.
TEST_F(RenderToControllerTest, AFullDiskAtTheEndReplacesNothing) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    ASSERT_EQ(RenderInto(folder), 4);
    const std::map<std::string, std::string> complete = Files(folder);

    ScriptedResponder responder({IDOK});
    ScopedResponder scope(responder);
    ASSERT_EQ(RenderInto(folder, [] { static_cast<void>(SetWriteFileRoom(0)); }), 4);
    static_cast<void>(SetWriteFileRoom(-1));
    std::map<std::string, std::string> files = Files(folder);
    const std::vector<std::string> names = NamesBesides(files, complete);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "show.partial.CATL/show0000.PIC", "show.partial.CATL/show0010.PIC",
                         "show.partial.CATL/show0020.PIC", "show.partial.CATL/show0030.PIC"}));
    CError diskFull;
    diskFull.SetWin32Error(ERROR_DISK_FULL);
    const std::string swf = (folder / "show.swf").string();
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_EQ(report.errors, std::vector<std::string>{swf + ": " + diskFull.GetErrorText().CStr()});
    EXPECT_EQ(report.partial, std::vector<std::string>{(folder / "show.partial.CATL").string()});
    EXPECT_TRUE(report.written.empty());
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Writing '" + swf + "'\n\nfailed with:\n\n" + diskFull.GetErrorText().CStr());
}

// A disk that fails the sync of the set's journal: the render finished, but its set cannot be
// put in place. The earlier outputs stay byte for byte, and the finished movie and animation
// file are kept apart under their ".partial" names with the pictures, whole (the set deletes
// the members it gives back), with nothing else left beside them.
TEST_F(RenderToControllerTest, ACommitFailingBeforeItsJournalsKeepsTheFinishedFilesApart) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    ASSERT_EQ(RenderInto(folder), 4);
    const std::map<std::string, std::string> complete = Files(folder);

    ScriptedResponder responder({IDOK});
    ScopedResponder scope(responder);
    const DiskFault previous = SetDiskFault([](DiskStep step, int fd) {
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        return step == DiskStep::Sync && length > 0 &&
                       std::string(target).find("/replace.~vp") != std::string::npos
                   ? EIO
                   : 0;
    });
    const int rendered = RenderInto(folder);
    static_cast<void>(SetDiskFault(previous));
    ASSERT_EQ(rendered, 4);
    std::map<std::string, std::string> files = Files(folder);
    EXPECT_EQ(NamesBesides(files, complete),
              (std::vector<std::string>{
                  "show.partial.CATL/show0000.PIC", "show.partial.CATL/show0010.PIC",
                  "show.partial.CATL/show0020.PIC", "show.partial.CATL/show0030.PIC",
                  "show.partial.ani", "show.partial.swf"}));
    EXPECT_EQ(SwfFrameCount(files["show.partial.swf"]), 4);
    EXPECT_NE(files["show.partial.ani"].find("show0030"), std::string::npos);
    const RenderFilesReport report = renderer->GetFilesReport();
    EXPECT_TRUE(report.finished);
    EXPECT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(report.partial, (std::vector<std::string>{(folder / "show.partial.swf").string(),
                                                        (folder / "show.partial.ani").string(),
                                                        (folder / "show.partial.CATL").string()}));
}

// What a user changes in the partial catalogue folder while the frames run (after the first):
// links at the later pictures' names are replaced as names, and the folder moved with a link or
// another folder put at its name is still the one the pictures go into, which then never joins
// the set under the catalogue's name. Either way the outside folder the links lead to stays byte
// for byte, and a set that cannot be put in place says so and leaves the earlier outputs whole.
TEST_F(RenderToControllerTest, NamesChangedWhileTheFramesRunReachNothingOutside) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    const std::filesystem::path outside = m_folder.Path() / "outside";
    const std::filesystem::path partial = folder / "show.partial.CATL";
    const std::filesystem::path moved = folder / "moved.CATL";
    const std::vector<std::string> pictures = {"show0000.PIC", "show0010.PIC", "show0020.PIC",
                                               "show0030.PIC"};
    struct Row {
        const char* what;
        std::function<void()> change;
        bool committed;
    };
    const Row rows[] = {
        {"links at the later pictures' names",
         [&] {
             for (size_t i = 1; i < pictures.size(); ++i) {
                 std::filesystem::create_symlink(outside / pictures[i], partial / pictures[i]);
             }
         },
         true},
        {"the partial catalogue moved, a link put at its name",
         [&] {
             std::filesystem::rename(partial, moved);
             std::filesystem::create_directory_symlink(outside, partial);
         },
         false},
        {"the partial catalogue moved, another folder put at its name",
         [&] {
             std::filesystem::rename(partial, moved);
             std::filesystem::create_directories(partial);
             std::ofstream(partial / "planted.PIC", std::ios::binary) << "planted";
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(m_folder.Path());
        std::filesystem::create_directories(outside);
        for (const std::string& picture : pictures) {
            std::ofstream(outside / picture, std::ios::binary) << "the user's " << picture;
        }
        const std::map<std::string, std::string> before = Files(outside);
        ASSERT_EQ(RenderInto(folder), 4);
        const std::map<std::string, std::string> earlier = Files(folder);
        m_afterFrame = [&](int rendered) {
            if (rendered == 1) {
                row.change();
            }
        };
        ScriptedResponder responder({IDOK, IDOK, IDOK});
        ScopedResponder scope(responder);
        EXPECT_EQ(RenderInto(folder), 4);
        m_afterFrame = nullptr;
        EXPECT_EQ(Files(outside), before);
        const RenderFilesReport report = renderer->GetFilesReport();
        if (row.committed) {
            EXPECT_TRUE(report.errors.empty());
            for (const std::string& picture : pictures) {
                EXPECT_EQ(std::filesystem::symlink_status(folder / "show.CATL" / picture).type(),
                          std::filesystem::file_type::regular)
                    << picture;
            }
            continue;
        }
        // The set is not put in place: the catalogue's name no longer leads to the pictures.
        EXPECT_TRUE(report.written.empty());
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_EQ(report.errors[0].rfind((folder / "show.CATL").string() + ": it is no longer "
                                                                           "the folder the "
                                                                           "render wrote into",
                                         0),
                  0u)
            << report.errors[0];
        std::map<std::string, std::string> now = Files(folder);
        for (const auto& [name, content] : earlier) {
            EXPECT_TRUE(now[name] == content) << name << " changed";
        }
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(moved)) {
            if (entry.path().filename() != kReplaceSetRecordName) {
                written.push_back(entry.path().filename().string());
            }
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, pictures) << "the pictures are in the folder the render took";
    }
}

// A link put at the movie's name while the frames run, then a stop: the partial movie is made
// in the folder the render took and renamed to its ".partial" name there; the link stays, and
// the folder it leads to is neither written nor swept (an ended writer's file there stays).
TEST_F(RenderToControllerTest, ALinkAtTheMoviesNameIsNeverFollowed) {
    const std::filesystem::path folder = m_folder.Path() / "show";
    const std::filesystem::path outside = m_folder.Path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "movie.swf", std::ios::binary) << "the user's movie";
    std::ofstream(outside / SaveFileName("movie.swf", EndedProcessId(), 7), std::ios::binary)
        << "an ended writer's";
    const std::map<std::string, std::string> before = Files(outside);
    m_afterFrame = [&](int rendered) {
        if (rendered == 2) {
            std::filesystem::create_symlink(outside / "movie.swf", folder / "show.swf");
        }
    };
    ASSERT_EQ(RenderInto(folder, [&] { renderer->RenderFailed(); }), 4);
    m_afterFrame = nullptr;
    EXPECT_EQ(Files(outside), before);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "show.swf"));
    EXPECT_EQ(SwfFrameCount(Files(folder)["show.partial.swf"]), 4);
    EXPECT_TRUE(renderer->GetFilesReport().errors.empty());
}

} // namespace
