// A render's two ends and its pacing: what Open decides (rates, pacing, outputs, the parameter
// set), RenderBegin and RenderEnd, the animation file byte for byte, and the laser frames each
// host frame gets, with scripted point counts; the loops that used to hang (an empty scene under
// dynamic pacing, an SWF-only render at a fixed rate, huge time values) end.

#include "platform/host/Interface.h"
#include "platform/win/Time.h"
#include "plugin/InteractiveView.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using renderer_test::RendererFixture;

const char* KindName(LRenderKind kind) {
    switch (kind) {
    case LRenderKind::Final:
        return "final";
    case LRenderKind::Interactive:
        return "interactive";
    case LRenderKind::MaterialEditor:
        return "material";
    }
    return "?";
}

const char* PacingName(LLaserPacing pacing) {
    switch (pacing) {
    case LLaserPacing::Simple:
        return "simple";
    case LLaserPacing::FixedRate:
        return "fixed";
    case LLaserPacing::Dynamic:
        return "dynamic";
    }
    return "?";
}

// The outputs as words, blank-separated.
std::string OutputNames(LRenderOutputs outputs) {
    const std::pair<LRenderOutput, const char*> names[] = {
        {LRenderOutput::ControllerFile, "file"},
        {LRenderOutput::LaserDisplay, "display"},
        {LRenderOutput::DeviceMemory, "memory"},
        {LRenderOutput::Swf, "swf"},
    };
    std::string text;
    for (const auto& [output, name] : names) {
        if (outputs.Has(output)) {
            text += (text.empty() ? "" : ",") + std::string(name);
        }
    }
    return text;
}

class LVorpaneRendererRenderTest : public RendererFixture {
protected:
    /// The renderer's decisions of Open, one per line.
    std::string Decisions() {
        const LRenderState& r = renderer->GetRenderState();
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", r.effectiveFrameRate);
        return std::string("kind=") + KindName(r.kind) + " pacing=" + PacingName(r.pacing) +
               (r.timeline == LLaserTimeline::CustomRange ? " range" : "") + " rate=" + rate +
               " switched=" + std::to_string(r.setSwitched) +
               " set=" + std::to_string(m_manager->GetActiveSetIndex()) +
               " outputs=" + OutputNames(r.outputs) + " stem=" + r.framePathStem.CStr() +
               " catalogue=" + r.catalogueName.CStr();
    }
};

// Open's decisions, one case per row: the settings and the host's render settings, then what
// Open made of them. After every Open the host's render time type is single frame.
TEST_F(LVorpaneRendererRenderTest, OpenDecides) {
    struct Row {
        const char* what;
        std::function<void(LVorpaneRenderer&, Interface&)> set;
        const char* expected;
    };
    const Row rows[] = {
        {"custom rate 0.05 becomes 0.1",
         [](LVorpaneRenderer& r, Interface&) {
             r.outputSettings.dynamicRendering = 0;
             r.outputSettings.customFrameRateOn = 1;
             r.outputSettings.customFrameRate = 0.05;
         },
         "kind=final pacing=fixed rate=0.1 switched=1 set=1 outputs= stem= catalogue="},
        {"custom rate 5000 becomes 1000",
         [](LVorpaneRenderer& r, Interface&) {
             r.outputSettings.dynamicRendering = 0;
             r.outputSettings.customFrameRateOn = 1;
             r.outputSettings.customFrameRate = 5000.0;
         },
         "kind=final pacing=fixed rate=1000 switched=1 set=1 outputs= stem= catalogue="},
        {"every 2nd frame at 30 fps",
         [](LVorpaneRenderer& r, Interface& core) {
             r.outputSettings.dynamicRendering = 0;
             core.SetRendNThFrame(2);
         },
         "kind=final pacing=simple rate=15 switched=1 set=1 outputs= stem= catalogue="},
        {"single frame with dynamic pacing on",
         [](LVorpaneRenderer& r, Interface& core) {
             r.outputSettings.customFrameRateOn = 1;
             core.SetRendTimeType(REND_TIMESINGLE);
         },
         "kind=final pacing=simple rate=30 switched=1 set=1 outputs= stem= catalogue="},
        {"quick render with every output",
         [](LVorpaneRenderer& r, Interface&) {
             LRendererOutputSettings& s = r.outputSettings;
             s.quickRendering = 1;
             s.controllerFileOutput = 1;
             s.controllerFile = XAString<char>("/shows/#My show.ani");
             s.displayWhileRendering = 1;
             s.loadIntoDeviceMemory = 1;
             s.swfOutput = 1;
             s.swfFile = XAString<char>("/shows/show.swf");
         },
         "kind=final pacing=dynamic rate=30 switched=1 set=0 outputs=file,display,memory,swf "
         "stem=/shows/#My show catalogue=_My-show"},
        {"SWF file only",
         [](LVorpaneRenderer& r, Interface&) {
             r.outputSettings.swfOutput = 1;
             r.outputSettings.swfFile = XAString<char>("/shows/show.swf");
         },
         "kind=final pacing=dynamic rate=30 switched=1 set=1 outputs=swf stem= catalogue="},
        {"controller file on without a name",
         [](LVorpaneRenderer& r, Interface&) {
             r.outputSettings.controllerFileOutput = 1;
             r.outputSettings.loadIntoDeviceMemory = 1;
         },
         "kind=final pacing=dynamic rate=30 switched=1 set=1 outputs= stem= catalogue="},
        {"a duration: a custom range at the host's rate",
         [](LVorpaneRenderer& r, Interface&) {
             r.outputSettings.dynamicRendering = 0;
             r.outputSettings.durationGiven = 1;
         },
         "kind=final pacing=fixed range rate=30 switched=1 set=1 outputs= stem= catalogue="},
        {"a duration with dynamic pacing",
         [](LVorpaneRenderer& r, Interface&) { r.outputSettings.durationGiven = 1; },
         "kind=final pacing=dynamic range rate=30 switched=1 set=1 outputs= stem= catalogue="},
        {"interactive: no files, no set switch",
         [](LVorpaneRenderer& r, Interface&) {
             r.SetInteractiveMode(true);
             LRendererOutputSettings& s = r.outputSettings;
             s.controllerFileOutput = 1;
             s.controllerFile = XAString<char>("/shows/show.ani");
             s.swfOutput = 1;
             s.swfFile = XAString<char>("/shows/show.swf");
             s.displayWhileRendering = 1;
         },
         "kind=interactive pacing=simple rate=30 switched=0 set=0 outputs= stem=/shows/show "
         "catalogue=show"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = NewRenderer();
        Interface& core = *GetCOREInterface();
        core.SetRendTimeType(REND_TIMESEGMENT);
        core.SetRendNThFrame(1);
        row.set(*renderer, core);
        ASSERT_EQ(Open(), 1);
        EXPECT_EQ(Decisions(), row.expected);
        EXPECT_EQ(core.GetRendTimeType(), REND_TIMESINGLE);
        EXPECT_EQ(core.IsSceneRedrawDisabled(), TRUE);
        renderer->Close(nullptr);
        EXPECT_EQ(m_manager->GetActiveSetIndex(), LCvtParManager::kRealTimeSet)
            << "the set active before the render is active again";
        EXPECT_EQ(core.IsSceneRedrawDisabled(), FALSE);
    }
}

// Without a device the render does not start and nothing stays open; a failed choice leaves the
// device unchecked, so that the next Open asks again, even a preview's; once the renderer's
// first Open had its device, a preview render asks for none.
TEST_F(LVorpaneRendererRenderTest, OpenWithoutDevice) {
    const auto noDevice = [this] {
        Publish([](LCvtPars& p) { p.o_zdv_addr_or_name = XAString<char>(); });
    };
    noDevice();
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(m_selector.calls, 1);
    EXPECT_FALSE(renderer->GetRenderState().open);
    EXPECT_EQ(GetCOREInterface()->IsSceneRedrawDisabled(), FALSE);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), LCvtParManager::kRealTimeSet);

    renderer->SetInteractiveMode(true);
    EXPECT_EQ(Open(), 0) << "the device is still unchecked";
    EXPECT_EQ(m_selector.calls, 2);

    m_selector.confirm = true;
    m_selector.answerName = "Laser 2";
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(m_selector.calls, 3);
    renderer->Close(nullptr);

    noDevice();
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(m_selector.calls, 3);
    renderer->Close(nullptr);
}

// The renderer's first Open connects the laser device only when the render sends frames to it
// (the controller file, its memory, the laser while rendering): a render that sends nothing
// waits for no controller. The outputs the settings switch on that the renderer does not write
// are listed from Open on, a final render's only.
TEST_F(LVorpaneRendererRenderTest, FirstOpenAsksTheLaserOnlyWhenTheRenderSendsToIt) {
    static int s_checks = 0;
    struct Row {
        const char* what;
        std::function<void(LVorpaneRenderer&)> set;
        int checks;
        std::vector<std::string> notOffered;
    };
    const Row rows[] = {
        {"nothing but the frame buffer", [](LVorpaneRenderer&) {}, 0, {}},
        {"the SWF movie",
         [](LVorpaneRenderer& r) {
             r.outputSettings.swfOutput = 1;
             r.outputSettings.swfFile = XAString<char>("/shows/show.swf");
         },
         0,
         {}},
        {"the controller file",
         [](LVorpaneRenderer& r) {
             r.outputSettings.controllerFileOutput = 1;
             r.outputSettings.controllerFile = XAString<char>("/shows/show.ani");
         },
         1,
         {}},
        {"the laser while rendering",
         [](LVorpaneRenderer& r) { r.outputSettings.displayWhileRendering = 1; },
         1,
         {}},
        {"the outputs not offered",
         [](LVorpaneRenderer& r) {
             r.outputSettings.ildaOutput = 1;
             r.outputSettings.ildaFile = XAString<char>("/shows/show.ild");
             r.outputSettings.ldsOutput = 1;
             r.outputSettings.lpvFile = XAString<char>("/shows/show.lpv");
         },
         0,
         {"ILDA output '/shows/show.ild'", "LDS output (no file named)"}},
        {"an interactive render lists none",
         [](LVorpaneRenderer& r) {
             r.SetInteractiveMode(true);
             r.outputSettings.lpvOutput = 1;
         },
         0,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = NewRenderer();
        s_checks = 0;
        renderer->SetDeviceConnectionCheck([](CError*) {
            ++s_checks;
            return true;
        });
        row.set(*renderer);
        ASSERT_EQ(Open(), 1);
        EXPECT_EQ(s_checks, row.checks);
        EXPECT_EQ(renderer->GetFilesReport().notOffered, row.notOffered);
        renderer->Close(nullptr);
        EXPECT_EQ(Open(), 1);
        EXPECT_EQ(s_checks, row.checks) << "only the renderer's first Open";
        renderer->Close(nullptr);
    }
}

// Every reference of the scene hears RenderBegin once at Open and RenderEnd once at Close; a
// second Open without Close first ends the first render. A preview
// render sends neither.
TEST_F(LVorpaneRendererRenderTest, RenderBeginAndEndOncePerReference) {
    Describe("box A 1 1 1\nbox B 1 1 1 at 3 0 0\n");
    INode* a = scene->FindNode("A");
    ASSERT_NE(a, nullptr);
    ReferenceTarget* object = a->GetObjectRef();
    ASSERT_NE(object, nullptr);

    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(object->RenderBeginCount(), 1);
    EXPECT_EQ(object->RenderEndCount(), 0);
    ASSERT_EQ(Open(), 1) << "a second Open without Close";
    EXPECT_EQ(object->RenderBeginCount(), 2);
    EXPECT_EQ(object->RenderEndCount(), 0) << "Open ends a render without RenderEnd";
    renderer->Close(nullptr);
    EXPECT_EQ(object->RenderEndCount(), 1);
    renderer->Close(nullptr);
    EXPECT_EQ(object->RenderEndCount(), 1);

    renderer->SetInteractiveMode(true);
    ASSERT_EQ(Open(), 1);
    renderer->Close(nullptr);
    EXPECT_EQ(object->RenderBeginCount(), 2);
    EXPECT_EQ(object->RenderEndCount(), 1);
}

// A production render's end pauses interactive rendering for 300 ticks; a preview's does not.
TEST_F(LVorpaneRendererRenderTest, EndOfRenderHoldsInteractiveRenderingOff) {
    LInteractiveHoldOff& holdOff = GetInteractiveHoldOff();
    holdOff = LInteractiveHoldOff();
    renderer->SetInteractiveMode(true);
    ASSERT_EQ(Open(), 1);
    renderer->Close(nullptr);
    EXPECT_EQ(holdOff.holdOffTicks, 0);
    renderer->SetInteractiveMode(false);
    ASSERT_EQ(Open(), 1);
    renderer->Close(nullptr);
    EXPECT_EQ(holdOff.holdOffTicks, 300);
    EXPECT_TRUE(holdOff.IsHeld(holdOff.holdOffStart + 299));
    EXPECT_FALSE(holdOff.IsHeld(holdOff.holdOffStart + 300));
    EXPECT_EQ(holdOff.holdOffTicks, 0);
}

// The end of a render with none open pauses interactive rendering too, unless the renderer stands
// as a preview: a fresh renderer ending (its destructor, the start of its first Open) pauses the
// viewport; the viewport's own renderer, in interactive mode around its Open, does not; a
// material editor's sample stays a preview until the next Open; a viewport renderer whose mode
// was switched off after its render is no preview any more.
TEST_F(LVorpaneRendererRenderTest, EndWithNoRenderOpenHoldsOffUnlessPreview) {
    struct Row {
        const char* what;
        std::function<void(LVorpaneRenderer&)> before;
        int heldTicks;
    };
    const auto openAndClose = [this](LVorpaneRenderer& r, bool interactive, BOOL material) {
        r.SetInteractiveMode(interactive);
        rp.inMtlEdit = material;
        ASSERT_EQ(Open(), 1);
        r.Close(nullptr);
        rp.inMtlEdit = FALSE;
    };
    const Row rows[] = {
        {"fresh renderer", [](LVorpaneRenderer&) {}, 300},
        {"fresh renderer in interactive mode",
         [](LVorpaneRenderer& r) { r.SetInteractiveMode(true); }, 0},
        {"after a material editor's sample",
         [&](LVorpaneRenderer& r) { openAndClose(r, false, TRUE); }, 0},
        {"after a viewport render, mode off",
         [&](LVorpaneRenderer& r) {
             openAndClose(r, true, FALSE);
             r.SetInteractiveMode(false);
         },
         300},
        {"after a final render", [&](LVorpaneRenderer& r) { openAndClose(r, false, FALSE); }, 300},
    };
    LInteractiveHoldOff& holdOff = GetInteractiveHoldOff();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = NewRenderer();
        row.before(*renderer);
        holdOff = LInteractiveHoldOff();
        renderer->EndRender();
        EXPECT_EQ(holdOff.holdOffTicks, row.heldTicks);
        holdOff = LInteractiveHoldOff();
        renderer.reset();
        EXPECT_EQ(holdOff.holdOffTicks, row.heldTicks) << "destructor";
    }
}

// The first Open of a fresh renderer ends the render it never had, which pauses the viewport.
TEST_F(LVorpaneRendererRenderTest, FirstOpenOfAFinalRendererHoldsOff) {
    LInteractiveHoldOff& holdOff = GetInteractiveHoldOff();
    holdOff = LInteractiveHoldOff();
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(holdOff.holdOffTicks, 300);
    renderer->Close(nullptr);
}

// One render is made with one set of parameters: a final render keeps the parameter window from
// taking input from its Open to its end, and a window opened meanwhile starts without input; the
// viewport's and the material editor's renders leave it as it is.
TEST_F(LVorpaneRendererRenderTest, AFinalRenderHoldsTheParameterWindow) {
    m_commands->ShowParametersDialog();
    ASSERT_NE(m_ui.parameters, nullptr);
    struct Row {
        const char* what;
        bool interactive;
        BOOL material;
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {"final", false, FALSE, {"parameters take no input", "parameters take input"}},
        {"interactive", true, FALSE, {}},
        {"material editor", false, TRUE, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer->SetInteractiveMode(row.interactive);
        rp.inMtlEdit = row.material;
        m_ui.log.Clear();
        ASSERT_EQ(Open(), 1);
        EXPECT_EQ(m_commands->IsParametersDialogHeld(), !row.log.empty());
        renderer->Close(nullptr);
        EXPECT_EQ(m_ui.log.Events(), row.log);
        EXPECT_FALSE(m_commands->IsParametersDialogHeld());
    }
    renderer->SetInteractiveMode(false);
    rp.inMtlEdit = FALSE;

    // Opened during the render (the window made anew), then the render's end.
    m_commands->CloseParametersDialog();
    ASSERT_EQ(Open(), 1);
    m_ui.log.Clear();
    m_commands->ShowParametersDialog();
    renderer.reset();
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"parameters created, pages 1", "parameters take no input",
                                        "parameters to front", "parameters take input"}));
}

void FixedLocalTime(SYSTEMTIME* time) {
    *time = SYSTEMTIME{2026, 7, 1, 20, 12, 34, 56, 0};
}

// The local date and time of the animation file, fixed for a test.
class ScopedLocalTime {
public:
    ScopedLocalTime() : m_previous(SetLocalTimeSource(&FixedLocalTime)) {}
    ~ScopedLocalTime() { SetLocalTimeSource(m_previous); }
    ScopedLocalTime(const ScopedLocalTime&) = delete;
    ScopedLocalTime& operator=(const ScopedLocalTime&) = delete;

private:
    LocalTimeSource m_previous;
};

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A counted string of the archive: its length (below 254: one byte), then its bytes.
std::vector<uint8_t> Counted(const std::string& text) {
    std::vector<uint8_t> bytes(text.size() + 1);
    bytes[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

// Three frames written on 2026-07-20 at 12:34:56: the file holds the version pair, the
// catalogue, the reserved word, date 0x48F4 and time 0x5878, the three entries and the end,
// byte for byte; the names are gone after the render.
TEST_F(LVorpaneRendererRenderTest, AnimationFileBytes) {
    const ScopedLocalTime time;
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "new" / "show.ani";
    renderer->outputSettings.controllerFileOutput = 1;
    renderer->outputSettings.controllerFile = XAString<char>(file.string().c_str());
    ASSERT_EQ(Open(), 1);
    // The render's one host frame: the render finishes, and its files take their places.
    RenderFrames({0});
    for (const char* name : {"show0000", "show0001", "show0002"}) {
        ASSERT_TRUE(renderer->RecordWrittenFrame(name, renderer->GetFrameOutputs(true)));
    }
    renderer->Close(nullptr);

    std::vector<uint8_t> expected = {0x00, 0x00};
    const auto add = [&expected](const std::vector<uint8_t>& bytes) {
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    add(Counted("show"));
    add({0x00, 0x00, 0x48, 0xF4, 0x58, 0x78, 0x03});
    for (const char* name : {"show0000", "show0001", "show0002"}) {
        add(Counted("show"));
        add(Counted(name));
    }
    add({0x00});
    EXPECT_EQ(FileBytes(file), expected);
    EXPECT_EQ(renderer->GetRenderState().writtenFrameNames.GetCount(), 0);
    EXPECT_TRUE(renderer->GetRenderState().animationCatalogueName.IsEmpty());
}

// No frames written: no file. A file that cannot be written shows "Writing '...'" once, and the
// render still ends (set and redraw restored).
TEST_F(LVorpaneRendererRenderTest, AnimationFileFailures) {
    TempFolder folder;
    const std::filesystem::path blocker = folder.Path() / "blocker";
    std::ofstream(blocker) << "a file where a folder should be";
    const std::filesystem::path nothing = folder.Path() / "nothing.ani";

    renderer->outputSettings.controllerFileOutput = 1;
    renderer->outputSettings.controllerFile = XAString<char>(nothing.string().c_str());
    ASSERT_EQ(Open(), 1);
    renderer->Close(nullptr);
    EXPECT_FALSE(std::filesystem::exists(nothing));

    ScriptedResponder responder({IDOK});
    const ScopedResponder scoped(responder);
    const std::string failing = (blocker / "show.ani").string();
    renderer->outputSettings.controllerFile = XAString<char>(failing.c_str());
    ASSERT_EQ(Open(), 1);
    RenderFrames({0});
    // A frame recorded for the controller's memory: no trial of the animation file first.
    LRenderOutputs memory;
    memory.Set(LRenderOutput::DeviceMemory, true);
    ASSERT_TRUE(renderer->RecordWrittenFrame("show0000", memory));
    renderer->Close(nullptr);
    renderer.reset();
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Writing '" + failing + "'\n\nfailed with:\n\n", 0), 0u)
        << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "vorPane max Renderer");
    EXPECT_EQ(GetCOREInterface()->IsSceneRedrawDisabled(), FALSE);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), LCvtParManager::kRealTimeSet);
}

// The budget of each laser frame keeps the output in step with the laser time: after the first
// frame's points per frame, each frame brings the points budgeted up to where they are due at
// its end, making up the rounding of the frames before; none in dynamic pacing. At 7 fps and 30
// kpps a frame is due 4285.7 points, and the frames fall at 0, 686, 1371, 2057 and 2743 ticks,
// where 4288, 8569, 12856 and 17144 points are due.
TEST_F(LVorpaneRendererRenderTest, FramePointBudget) {
    struct Row {
        const char* what;
        double rate; // 0: dynamic pacing
        std::vector<int32_t> budgets;
    };
    const Row rows[] = {
        {"25 fps", 25.0, {1200, 1200, 1200, 1200, 1200}},
        {"12.5 fps", 12.5, {2400, 2400, 2400, 2400, 2400}},
        {"7 fps, the rounding made up", 7.0, {4286, 4288, 4281, 4287, 4288}},
        {"dynamic", 0.0, {0, 0, 0, 0, 0}},
    };
    PublishForRender([](LCvtPars& p) { p.o_scp_freq = 30.0; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = NewRenderer();
        outputs.frames.clear();
        outputs.Display({1500});
        GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
        LRendererOutputSettings& s = renderer->outputSettings;
        s.dynamicRendering = row.rate == 0.0 ? 1 : 0;
        s.customFrameRateOn = row.rate == 0.0 ? 0 : 1;
        s.customFrameRate = row.rate;
        ASSERT_EQ(Open(), 1);
        FrameRendParams frp;
        for (TimeValue t = 0; outputs.frames.size() < row.budgets.size(); t += 160) {
            ASSERT_EQ(renderer->Render(t, nullptr, frp, nullptr), 1);
        }
        std::vector<int32_t> budgets;
        for (size_t i = 0; i < row.budgets.size(); ++i) {
            budgets.push_back(outputs.frames[i].budget);
        }
        EXPECT_EQ(budgets, row.budgets);
        renderer->Close(nullptr);
    }
}

// The laser frames of host frames at 30 fps (160 ticks each), one case per row: the pacing, the
// scripted displayed point counts and the frames the outputs saw ("L" sent, "S" for the SWF
// file, "@" the laser time).
TEST_F(LVorpaneRendererRenderTest, LaserFramesPerHostFrame) {
    struct Row {
        const char* what;
        std::function<void(LRendererOutputSettings&, Interface&)> set;
        std::vector<int32_t> displayed;
        int hostFrames;
        const char* expected;
    };
    const auto rate = [](double fps) {
        return [fps](LRendererOutputSettings& s, Interface&) {
            s.dynamicRendering = 0;
            s.customFrameRateOn = 1;
            s.customFrameRate = fps;
        };
    };
    const auto swf = [](LRendererOutputSettings& s) {
        s.swfOutput = 1;
        s.swfFile = XAString<char>("/shows/show.swf");
    };
    const Row rows[] = {
        {"12.5 fps: round(k * 384)", rate(12.5), {}, 6, "L@0 L@384 L@768"},
        {"60 fps: two per host frame", rate(60.0), {}, 2, "L@0 L@80 L@160 L@240"},
        {"the host's rate",
         [](LRendererOutputSettings& s, Interface&) { s.dynamicRendering = 0; },
         {},
         3,
         "L@0 L@160 L@320"},
        {"dynamic, 3000 points at 30 kpps: 480 ticks each",
         [](LRendererOutputSettings&, Interface&) {},
         {3000},
         7,
         "L@0 L@480 L@960"},
        {"dynamic, 500 points: the SWF frame nearest each host frame",
         [&](LRendererOutputSettings& s, Interface&) {
             swf(s);
             s.displayWhileRendering = 1;
         },
         {500},
         2,
         "LS@0 L@80 LS@160 L@240"},
        {"dynamic far ahead: one SWF frame per host frame",
         [&](LRendererOutputSettings& s, Interface&) {
             swf(s);
             s.displayWhileRendering = 1;
         },
         {30000},
         3,
         "LS@0 S@160 S@320"},
        {"SWF only: not sent, one per host frame",
         [&](LRendererOutputSettings& s, Interface&) { swf(s); },
         {3000},
         3,
         "S@0 S@160 S@320"},
    };
    PublishForRender([](LCvtPars& p) { p.o_scp_freq = 30.0; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = NewRenderer();
        outputs.frames.clear();
        outputs.Display(row.displayed);
        Interface& core = *GetCOREInterface();
        core.SetRendTimeType(REND_TIMESEGMENT);
        row.set(renderer->outputSettings, core);
        ASSERT_EQ(Open(), 1);
        std::vector<TimeValue> times;
        for (int i = 0; i < row.hostFrames; ++i) {
            times.push_back(i * 160);
        }
        RenderFrames(times);
        EXPECT_EQ(outputs.Times(), row.expected);
        const LRenderState& state = renderer->GetRenderState();
        EXPECT_EQ(state.hostFrameCount, row.hostFrames);
        int sent = 0;
        for (const renderer_test::OutputFrame& frame : outputs.frames) {
            sent += frame.sendLaser ? 1 : 0;
        }
        EXPECT_EQ(state.laserFrameCount, sent) << "laserFrameCount counts sent frames";
        renderer->Close(nullptr);
    }
}

// A custom range: a quarter to three quarters of 0..9600 stretched to 10 s is a time scale of 10;
// the first host frame maps to 2400..2480, where laser frames at 30 fps fall every 16 ticks. A
// duration of 0 falls back to a scale of 1.
TEST_F(LVorpaneRendererRenderTest, CustomRange) {
    Interface& core = *GetCOREInterface();
    ASSERT_TRUE(core.SetAnimRange(Interval(0, 9600)));
    core.SetRendTimeType(REND_TIMESEGMENT);
    LRendererOutputSettings& s = renderer->outputSettings;
    s.dynamicRendering = 0;
    s.durationGiven = 1;
    s.timeRelStart = 0.25;
    s.timeRelEnd = 0.75;
    s.timeDuration = 10.0;
    ASSERT_EQ(Open(), 1);
    RenderFrames({0});
    EXPECT_DOUBLE_EQ(renderer->GetRenderState().timeScale, 10.0);
    EXPECT_EQ(outputs.Times(), "L@2400 L@2416 L@2432 L@2448 L@2464");
    renderer->Close(nullptr);

    s.timeDuration = 0.0;
    ASSERT_EQ(Open(), 1);
    RenderFrames({0});
    EXPECT_DOUBLE_EQ(renderer->GetRenderState().timeScale, 1.0);
    renderer->Close(nullptr);
}

// Fault: dynamic pacing of a scene with nothing to show never advanced the laser time. Each host
// frame now ends after its frame of no points, through the renderer's own outputs.
TEST_F(LVorpaneRendererRenderTest, EmptySceneUnderDynamicPacingFinishes) {
    renderer->SetFrameOutputs(nullptr);
    GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
    ASSERT_EQ(Open(), 1);
    const LRenderState& state = renderer->GetRenderState();
    ASSERT_EQ(state.pacing, LLaserPacing::Dynamic);
    RenderFrames({0, 160, 320});
    EXPECT_EQ(state.laserFrameCount, 3);
    EXPECT_EQ(renderer->GetRenderResult().displayedPointCount, 0);
    EXPECT_EQ(state.laserTime, 480);
    renderer->Close(nullptr);
}

// Fault: an SWF-only render at a fixed rate counted no frame, so its laser time never moved.
TEST_F(LVorpaneRendererRenderTest, SwfOnlyFixedRateFinishes) {
    GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
    LRendererOutputSettings& s = renderer->outputSettings;
    s.dynamicRendering = 0;
    s.customFrameRateOn = 1;
    s.customFrameRate = 12.5;
    s.swfOutput = 1;
    s.swfFile = XAString<char>("/shows/show.swf");
    ASSERT_EQ(Open(), 1);
    RenderFrames({0, 160, 320, 480});
    EXPECT_EQ(outputs.Times(), "S@0 S@384");
    EXPECT_EQ(renderer->GetRenderState().laserFrameCount, 0);
    EXPECT_EQ(renderer->GetRenderState().pacingFrameCount, 2);
    renderer->Close(nullptr);
}

// Fault: huge time values (as the environment may give them) overflowed the range mapping and
// the step. Every render of these ends, and the laser time never goes back.
TEST_F(LVorpaneRendererRenderTest, HugeTimeValuesFinish) {
    struct Row {
        const char* what;
        double relStart;
        double relEnd;
        double duration;
        bool dynamic;
    };
    const Row rows[] = {
        {"huge end", 0.0, 1e300, 10.0, false},
        {"huge negative start", -1e300, 1.0, 10.0, false},
        {"huge duration", 0.0, 1.0, 1e300, false},
        {"tiny duration, dynamic", 0.0, 1.0, 1e-300, true},
        {"huge everything, dynamic", -1e300, 1e300, 1e300, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = NewRenderer();
        outputs.frames.clear();
        outputs.Display({1});
        GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
        LRendererOutputSettings& s = renderer->outputSettings;
        s.dynamicRendering = row.dynamic ? 1 : 0;
        s.durationGiven = 1;
        s.timeRelStart = row.relStart;
        s.timeRelEnd = row.relEnd;
        s.timeDuration = row.duration;
        ASSERT_EQ(Open(), 1);
        TimeValue previous = std::numeric_limits<TimeValue>::min();
        for (const TimeValue t : {0, 160, 320, 3200}) {
            FrameRendParams frp;
            ASSERT_EQ(renderer->Render(t, nullptr, frp, nullptr), 1);
            EXPECT_GE(renderer->GetRenderState().laserTime, previous);
            previous = renderer->GetRenderState().laserTime;
        }
        EXPECT_TRUE(std::isfinite(renderer->GetRenderState().timeScale));
        for (size_t i = 1; i < outputs.frames.size(); ++i) {
            EXPECT_GE(outputs.frames[i].t, outputs.frames[i - 1].t);
        }
        renderer->Close(nullptr);
    }
}

} // namespace
