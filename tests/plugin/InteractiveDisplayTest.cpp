// Interactive viewport rendering over the host's viewports: the callbacks registered exactly
// while it is on, the redraws it asks for, which viewport a redraw renders (active, locked,
// maximised, a lock whose viewport went away), the gates (the switch, the conversion counters,
// the pause after a production render on the manual clock, the re-entry guard), the safe frame,
// the view of a viewport without a camera, the status text, and "Lock To Current View".

#include "plugin/InteractiveDisplay.h"

#include "conversion/binding/ConversionCounters.h"
#include "platform/host/Interface.h"
#include "plugin/InteractiveView.h"
#include "plugin/PluginActions.h"
#include "tests/plugin/RendererFixture.h"
#include "tests/support/ManualMilliseconds.h"
#include "tests/support/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using renderer_test::RendererFixture;
using Kind = GraphicsWindow::Call::Kind;

// A box seen by a camera, in four viewports of 320 x 240: 1 top, 2 front, 3 the camera, 4 the
// camera and active.
constexpr const char* kViewportScene = "box A 2 2 2\n"
                                       "camera Cam fov 45 at 0 0 10 target 0 0 0 up 0 1 0\n"
                                       "viewport layout 4\n"
                                       "viewport 1 top size 320 240\n"
                                       "viewport 2 front size 320 240\n"
                                       "viewport 3 camera Cam size 320 240\n"
                                       "viewport 4 camera Cam size 320 240 active\n";

class InteractiveDisplayTest : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        m_display = std::make_unique<LInteractiveDisplay>(*m_manager, *renderer, m_displayCallback,
                                                          m_redrawCallback);
        ASSERT_EQ(GetInteractiveDisplay(), m_display.get());
        Describe(kViewportScene);
    }

    void TearDown() override {
        Publish([](LCvtPars& p) { p.o_max_interactive_rendering = false; });
        EXPECT_FALSE(m_displayCallback.registered);
        EXPECT_FALSE(m_redrawCallback.registered);
        m_display.reset();
        EXPECT_EQ(GetInteractiveDisplay(), nullptr);
        RendererFixture::TearDown();
    }

    /// Interactive rendering on, through the parameter manager, as the menu switches it.
    void SwitchOn() {
        Publish([](LCvtPars& p) {
            p.o_max_interactive_rendering = true;
            p.o_max_display_in_views = true;
        });
    }

    /// Whether viewport i (0-based) shows lines or text since its last redraw.
    static bool Draws(int i) {
        for (const GraphicsWindow::Call& call :
             GetCOREInterface()->GetViewExp(i)->getGW()->Calls()) {
            if (call.kind == Kind::Polyline || call.kind == Kind::Text) {
                return true;
            }
        }
        return false;
    }

    /// The viewports that draw, as "1000" for the first alone.
    static std::string Drawing() {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            text += Draws(i) ? "1" : "0";
        }
        return text;
    }

    /// The texts viewport i shows.
    static std::vector<std::string> Texts(int i) {
        std::vector<std::string> texts;
        for (const GraphicsWindow::Call& call :
             GetCOREInterface()->GetViewExp(i)->getGW()->Calls()) {
            if (call.kind == Kind::Text) {
                texts.push_back(call.text);
            }
        }
        return texts;
    }

    /// Redraws the viewports, every record emptied first (a single layout redraws one).
    static void Redraw() {
        for (int i = 0; i < 4; ++i) {
            GetCOREInterface()->GetViewExp(i)->getGW()->ClearCalls();
        }
        RedrawAllViewports();
    }

    MyViewportDisplayCallback m_displayCallback;
    MyRedrawViewsCallback m_redrawCallback;
    std::unique_ptr<LInteractiveDisplay> m_display;
};

TEST_F(InteractiveDisplayTest, RegisteredExactlyWhileOnWithTheRedrawsAsked) {
    Interface* core = GetCOREInterface();
    struct Step {
        const char* what;
        bool redraw, on, complete;
        int redraws;
        bool registered;
    };
    // Off in the working record: the callbacks are there, but nothing renders.
    const Step steps[] = {
        {"off, no change: nothing", true, false, true, 0, false},
        {"switched on: a redraw and a complete redraw", false, true, false, 2, true},
        {"on, no redraw asked: nothing", false, true, false, 0, true},
        {"on, a redraw", true, true, false, 1, true},
        {"on, a complete redraw", true, true, true, 2, true},
        {"switched off: one redraw", false, false, true, 1, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = core->RedrawCount();
        m_display->SetInteractiveDisplay(step.redraw, step.on, step.complete);
        EXPECT_EQ(core->RedrawCount() - before, step.redraws);
        EXPECT_EQ(m_displayCallback.registered, step.registered);
        EXPECT_EQ(m_redrawCallback.registered, step.registered);
        EXPECT_EQ(m_display->IsOn(), step.on);
    }
    // Unregistered: a redraw reaches neither callback.
    m_displayCallback.viewsThisRedraw = 0;
    Redraw();
    EXPECT_EQ(m_displayCallback.viewsThisRedraw, 0);
    EXPECT_EQ(outputs.frames.size(), 0u);
}

TEST_F(InteractiveDisplayTest, CallbacksGoWithTheLibrary) {
    // The library's globals as they unload while interactive rendering is on: the display goes
    // first, then the redraw callback, then the display callback. A redraw afterwards reaches
    // none of them (AddressSanitizer sees any call into them).
    {
        auto displayCallback = std::make_unique<MyViewportDisplayCallback>();
        auto redrawCallback = std::make_unique<MyRedrawViewsCallback>();
        auto display = std::make_unique<LInteractiveDisplay>(*m_manager, *renderer,
                                                             *displayCallback, *redrawCallback);
        display->SetInteractiveDisplay(true, true, false);
        ASSERT_TRUE(displayCallback->registered);
        ASSERT_TRUE(redrawCallback->registered);
        Redraw();
        EXPECT_NE(displayCallback->activeViewId, 0u) << "the host called it";
        display.reset();
        redrawCallback.reset();
        displayCallback.reset();
    }
    Redraw();
    EXPECT_EQ(outputs.frames.size(), 0u);
}

TEST_F(InteractiveDisplayTest, ParameterManagerSwitchesItThroughItsRequests) {
    SwitchOn();
    EXPECT_TRUE(m_display->IsOn());
    EXPECT_EQ(Drawing(), "0001");
    Publish([](LCvtPars& p) { p.o_max_interactive_rendering = false; });
    EXPECT_FALSE(m_display->IsOn());
    EXPECT_FALSE(m_displayCallback.registered);
}

TEST_F(InteractiveDisplayTest, ChoiceOfViewport) {
    Interface* core = GetCOREInterface();
    SwitchOn();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string drawing;
        bool locked;
    };
    const Step steps[] = {
        {"four viewports, no lock: the active one", [] {}, "0001", false},
        {"another active: the drawing moves", [&] { core->SetActiveViewport(2); }, "0010", false},
        {"locked to it, another active: the locked one",
         [&] {
             m_display->ToggleLockToCurrentView();
             core->SetActiveViewport(0);
         },
         "0010", true},
        {"a single layout showing a viewport of another type: nothing",
         [&] { core->SetViewportLayout(VP_LAYOUT_1); }, "0000", true},
        {"a single layout showing one of the locked type: it draws",
         [&] { core->SetActiveViewport(3); }, "0001", true},
        {"back to four, the locked one is there again",
         [&] { core->SetViewportLayout(VP_LAYOUT_4); }, "0010", true},
        {"the locked viewport gone from a complete redraw: the lock moves to the active one",
         [&] {
             core->SetActiveViewport(1);
             m_displayCallback.lockedViewId = 99;
             Redraw();
         },
         "0100", true},
        {"unlocked by the toggle on the locked viewport",
         [&] { m_display->ToggleLockToCurrentView(); }, "0100", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Redraw();
        EXPECT_EQ(Drawing(), step.drawing);
        EXPECT_EQ(m_display->IsViewLocked(), step.locked);
    }
    EXPECT_EQ(m_displayCallback.lockedViewId, 0u);
}

TEST_F(InteractiveDisplayTest, LockToCurrentViewCommandAndItsCheckMark) {
    SwitchOn();
    LPluginCommands& commands = *m_commands;
    EXPECT_FALSE(commands.IsChecked(PluginCommand::LockToView));
    EXPECT_TRUE(commands.ExecuteAction(PluginCommand::LockToView));
    EXPECT_TRUE(commands.IsChecked(PluginCommand::LockToView));
    EXPECT_EQ(m_displayCallback.lockedViewId, ViewportIdentity(*GetCOREInterface()->GetViewExp(3)));
    EXPECT_EQ(m_displayCallback.lockedViewType, VIEW_CAMERA);
    EXPECT_EQ(Texts(3).at(0).find(" locked") != std::string::npos, true) << Texts(3).at(0);
    EXPECT_TRUE(commands.ExecuteAction(PluginCommand::LockToView));
    EXPECT_FALSE(commands.IsChecked(PluginCommand::LockToView));
}

TEST_F(InteractiveDisplayTest, Gates) {
    SwitchOn();
    ManualMilliseconds clock;
    struct Step {
        const char* what;
        std::function<void()> act;
        bool renders; // the redraw after the step renders a laser frame
    };
    std::unique_ptr<LVorpaneRenderer> production;
    const Step steps[] = {
        {"on", [] {}, true},
        {"interactive rendering off in the working record",
         [&] {
             Publish([](LCvtPars& p) { p.o_max_interactive_rendering = false; });
             m_display->SetInteractiveDisplay(false, true, false);
         },
         false},
        {"back on", [&] { SwitchOn(); }, true},
        {"suppressed", [] { ConversionSuppressCount = 1; }, false},
        {"deferred",
         [] {
             ConversionSuppressCount = 0;
             ConversionDeferCount = 1;
         },
         false},
        {"free again", [] { ConversionDeferCount = 0; }, true},
        {"a production render ends: the pause",
         [&] {
             production = NewRenderer();
             ASSERT_EQ(production->Open(scene->Root(), nullptr, nullptr, rp, nullptr), 1);
             production->Close(nullptr);
         },
         false},
        {"2.99 s later", [] { ManualMilliseconds::Advance(2990); }, false},
        {"3 s later", [] { ManualMilliseconds::Advance(10); }, true},
        {"the pause of a render's end", [] { GetInteractiveHoldOff().HoldOff(6000); }, false},
        {"59.99 s later", [] { ManualMilliseconds::Advance(59990); }, false},
        {"60 s later", [] { ManualMilliseconds::Advance(10); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const size_t before = outputs.frames.size();
        Redraw();
        EXPECT_EQ(outputs.frames.size() - before, step.renders ? 1u : 0u);
    }
    // The production renderer goes with the pause it arms.
    production.reset();
    GetInteractiveHoldOff() = LInteractiveHoldOff();
}

/// Frame outputs that redraw the viewports and call the display again from inside the render, as
/// a message box inside a render can.
class ReentrantOutputs final : public LLaserFrameOutputInterface {
public:
    explicit ReentrantOutputs(LLaserFrameOutputInterface& inner) : m_inner(inner) {}
    bool OutputLaserFrame(const LVorpaneRenderer& r, const LLaserFrameOutput& frame,
                          LRenderResult& result) override {
        ++calls;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (calls == 1) {
            RedrawAllViewports();
            GetInteractiveDisplay()->RenderChosenViewport(0,
                                                          GetCOREInterface()->GetActiveViewExp());
            inside = GetInteractiveDisplay()->IsRenderingInViewport();
        }
        const bool ok = m_inner.OutputLaserFrame(r, frame, result);
        --depth;
        return ok;
    }
    int calls = 0;
    int depth = 0;
    int maxDepth = 0;
    bool inside = false;

private:
    LLaserFrameOutputInterface& m_inner;
};

TEST_F(InteractiveDisplayTest, RedrawInsideARenderRendersNothingMore) {
    SwitchOn();
    ReentrantOutputs reentrant(outputs);
    renderer->SetFrameOutputs(&reentrant);
    Redraw();
    EXPECT_GE(reentrant.calls, 1);
    EXPECT_EQ(reentrant.maxDepth, 1) << "a render started inside a render";
    EXPECT_TRUE(reentrant.inside);
    EXPECT_FALSE(m_display->IsRenderingInViewport());
    renderer->SetFrameOutputs(&outputs);
}

TEST_F(InteractiveDisplayTest, StatusText) {
    struct Case {
        const char* what;
        int displayed;
        bool renderSet;
        std::string first;
    };
    const Case cases[] = {
        {"20 displayed points at 30 kpps: capped", 20, false, "I: 999.9 Hz, 20 pts (20 dpts)"},
        {"300 displayed points", 300, false, "I: 100.0 Hz, 300 pts (300 dpts)"},
        {"the render set active", 300, true, "R: 100.0 Hz, 300 pts (300 dpts)"},
    };
    PublishForRender([](LCvtPars& p) {
        p.o_scp_freq = 30;
        p.o_max_interactive_rendering = true;
        p.o_max_display_in_views = true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static_cast<void>(m_manager->SelectSet(c.renderSet ? LCvtParManager::kRenderSet
                                                           : LCvtParManager::kRealTimeSet));
        outputs.Display({c.displayed});
        Redraw();
        const std::vector<std::string> texts = Texts(3);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], c.first);
        EXPECT_DOUBLE_EQ(renderer->GetRenderResult().displayRate,
                         std::min(30000.0 / c.displayed, 999.9));
    }
    static_cast<void>(m_manager->SelectSet(LCvtParManager::kRealTimeSet));
}

// A rendering of the followed viewport that fails: OK in its box keeps interactive rendering and
// the status line, in the failure's colour; Cancel switches it off and leaves the viewport as the
// scene draws it, with no status line left for a host that does not draw the viewport again.
TEST_F(InteractiveDisplayTest, ACancelledFailureLeavesNoStatusLine) {
    // Frame outputs whose laser cannot be reached: the renderer's failure box, the frame failed.
    class Unreachable final : public LLaserFrameOutputInterface {
    public:
        bool OutputLaserFrame(const LVorpaneRenderer& r, const LLaserFrameOutput&,
                              LRenderResult& result) override {
            result.resultPointCount = -1;
            static_cast<void>(
                const_cast<LVorpaneRenderer&>(r).ReportRenderFailure("Cannot connect"));
            return false;
        }
    } unreachable;
    SwitchOn();
    renderer->SetFrameOutputs(&unreachable);
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        ScriptedResponder responder({answer});
        ScopedResponder scope(responder);
        ViewExp& followed = *GetCOREInterface()->GetViewExp(3);
        followed.getGW()->ClearCalls();
        // As a display callback of the host draws the viewport, once.
        m_display->RenderChosenViewport(0, followed);
        ASSERT_EQ(responder.Boxes().size(), 1u);
        EXPECT_EQ(m_manager->GetWorkingRecord().o_max_interactive_rendering, answer == IDOK);
        EXPECT_EQ(Texts(3).empty(), answer == IDCANCEL) << testing::PrintToString(Texts(3));
    }
    renderer->SetFrameOutputs(&outputs);
}

TEST_F(InteractiveDisplayTest, DisplayOnTheLaserNamesTheDevice) {
    Publish([](LCvtPars& p) {
        p.o_max_enable_zdv_conversion = true;
        p.o_max_enable_zdv_display = true;
    });
    SwitchOn();
    const std::vector<std::string> texts = Texts(3);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Display On Laser 2");
}

TEST_F(InteractiveDisplayTest, SafeFrameFitsTheOutputAspect) {
    struct Case {
        int windowW, windowH, outW, outH, w, h;
    };
    const Case cases[] = {
        {640, 480, 1920, 1080, 640, 360},
        {1000, 500, 4, 3, 666, 500},
        {1, 1, 1920, 1080, 1, 1},
        {640, 480, 0, 0, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowW) + " x " + std::to_string(c.windowH));
        int w = 0;
        int h = 0;
        FitSafeFrame(c.windowW, c.windowH, c.outW, c.outH, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    // The render of a viewport that shows the safe frame takes that frame.
    Interface* core = GetCOREInterface();
    ASSERT_TRUE(core->SetRendSize(1920, 1080));
    ViewExp& viewport = core->GetActiveViewExp();
    viewport.getGW()->SetSize(640, 480);
    viewport.SetSFDisplay(TRUE);
    SwitchOn();
    EXPECT_EQ(renderer->frameWidth, 640);
    EXPECT_EQ(renderer->frameHeight, 360);
    viewport.SetSFDisplay(FALSE);
    Redraw();
    EXPECT_EQ(renderer->frameHeight, 480);
}

TEST_F(InteractiveDisplayTest, WindowOfOnePixel) {
    // The frame is 1 x 1 too (with the safe frame as well): one render, everything inside.
    Interface* core = GetCOREInterface();
    GraphicsWindow& gw = *core->GetActiveViewExp().getGW();
    gw.SetSize(1, 1);
    core->GetActiveViewExp().SetSFDisplay(TRUE);
    Publish([](LCvtPars& p) {
        p.o_max_repeat_in_views = true;
        p.o_max_all_points_in_views = true;
    });
    SwitchOn();
    const size_t before = outputs.frames.size();
    Redraw();
    EXPECT_EQ(outputs.frames.size() - before, 1u);
    EXPECT_EQ(renderer->frameWidth, 1);
    EXPECT_EQ(renderer->frameHeight, 1);
    for (const GraphicsWindow::Call& call : gw.Calls()) {
        if (call.kind == Kind::Polyline) {
            for (const IPoint3& p : call.points) {
                EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y == 0) << p.x << ", " << p.y;
            }
        }
    }
}

TEST_F(InteractiveDisplayTest, ViewFromViewport) {
    Interface* core = GetCOREInterface();
    ViewExp& perspective = *core->GetViewExp(3);
    ASSERT_TRUE(perspective.SetView(VIEW_PERSP_USER));
    ASSERT_TRUE(perspective.SetFOV(1.0f));
    ViewExp& top = *core->GetViewExp(0);
    ASSERT_TRUE(top.SetWidth(800.0f));
    struct Case {
        const char* what;
        ViewExp* viewport;
        int projType;
    };
    const Case cases[] = {{"perspective", &perspective, PROJ_PERSPECTIVE},
                          {"parallel", &top, PROJ_PARALLEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewParams view;
        view.hither = 5.0f;
        ViewFromViewport(*c.viewport, view);
        Matrix3 tm;
        c.viewport->GetAffineTM(tm);
        EXPECT_EQ(view.affineTM.GetTrans(), tm.GetTrans());
        EXPECT_EQ(view.projType, c.projType);
        EXPECT_FLOAT_EQ(view.fov, c.viewport->GetFOV());
        EXPECT_FLOAT_EQ(view.zoom, c.viewport->GetScreenScaleFactor(Point3(0, 0, 0)) / 400.0f);
        EXPECT_FLOAT_EQ(view.hither, 0.1f);
        EXPECT_FLOAT_EQ(view.yon, -1e30f);
        EXPECT_FLOAT_EQ(view.nearRange, 0.0f);
        EXPECT_FLOAT_EQ(view.farRange, 1000.0f);
    }
    EXPECT_FLOAT_EQ(top.GetScreenScaleFactor(Point3(0, 0, 0)), 800.0f);
}

} // namespace
