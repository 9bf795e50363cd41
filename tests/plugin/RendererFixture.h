#pragma once

// A fixture for the tests of a render: the plug-in's globals (the parameter manager with the
// device "Laser 2" chosen, the conversion kicker), a host scene of the test's own at 30 frames
// per second, and a renderer whose laser check always succeeds (so that no test reaches for the
// network) and whose frame outputs are a script: each frame is recorded and "displays" the next
// scripted point count. And a lighter fixture for a render's single steps: a renderer opened on
// the conversion globals alone.

#include "host/HostScene.h"
#include "host/SceneDescription.h"
#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRenderModifierClassDesc.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"
#include "tests/conversion/engine/WorkerFakes.h"
#include "tests/plugin/PluginShellFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace renderer_test {

/// One laser frame as the outputs saw it.
struct OutputFrame {
    bool sendLaser = false;
    bool writeSwf = false;
    TimeValue t = 0;
    std::string fileName;
    int32_t budget = 0;
    int32_t points = 0;
    double offsetX = 0.0;
    XRef<LPic> picture;
};

/// Frame outputs that record each frame and display the scripted point counts in turn (the last
/// one for every later frame; the picture's own count when there is no script).
class ScriptedOutputs final : public LLaserFrameOutputInterface {
public:
    bool OutputLaserFrame(const LVorpaneRenderer& r, const LLaserFrameOutput& frame,
                          LRenderResult& result) override {
        OutputFrame seen;
        seen.sendLaser = frame.sendLaser;
        seen.writeSwf = frame.writeSwf;
        seen.t = frame.t;
        seen.fileName = frame.frameFileName.CStr();
        seen.budget = r.GetRenderState().framePointBudget;
        seen.points = frame.picture ? frame.picture->GetCount() : -1;
        seen.offsetX = r.offsetX;
        seen.picture = frame.picture;
        frames.push_back(seen);
        int32_t displayed = seen.points;
        if (!m_displayed.empty()) {
            displayed = m_displayed[std::min(m_next, m_displayed.size() - 1)];
            ++m_next;
        }
        result.resultPictures[1] = frame.picture;
        result.resultPointCount = displayed;
        result.displayedPointCount = displayed;
        return true;
    }

    /// The frames as "L@t" (sent), "S@t" (SWF only) or "LS@t" (both), blank-separated.
    std::string Times() const {
        std::string text;
        for (const OutputFrame& f : frames) {
            text += (text.empty() ? "" : " ") + std::string(f.sendLaser ? "L" : "") +
                    (f.writeSwf ? "S" : "") + "@" + std::to_string(f.t);
        }
        return text;
    }

    void Display(std::vector<int32_t> counts) {
        m_displayed = std::move(counts);
        m_next = 0;
    }

    std::vector<OutputFrame> frames;

private:
    std::vector<int32_t> m_displayed;
    size_t m_next = 0;
};

class RendererFixture : public plugin_shell_test::PluginShellFixture {
protected:
    void SetUp() override {
        PluginShellFixture::SetUp();
        m_manager->EnsureRegistered();
        Publish([](LCvtPars& p) { p.o_zdv_addr_or_name = XAString<char>("Laser 2"); });
        Interface* core = GetCOREInterface();
        core->ResetScene();
        SetFrameRate(30);
        scene = std::make_unique<host::HostScene>();
        core->SetRootNode(scene->Root());
        renderer = NewRenderer();
        options.allowImport = true;
        options.classes = [this](const std::string& name) -> ClassDesc* {
            return strcasecmp(name.c_str(), modifierGlobals.classDesc.InternalName()) == 0
                       ? &modifierGlobals.classDesc
                       : nullptr;
        };
    }

    void TearDown() override {
        renderer.reset();
        Interface* core = GetCOREInterface();
        core->SetRootNode(nullptr);
        scene.reset();
        core->ResetScene();
        SetFrameRate(30);
        PluginShellFixture::TearDown();
    }

    /// A renderer whose laser check succeeds, with the scripted outputs.
    std::unique_ptr<LVorpaneRenderer> NewRenderer() {
        auto made = std::make_unique<LVorpaneRenderer>();
        made->SetDeviceConnectionCheck(&LaserAlwaysThere);
        made->SetFrameOutputs(&outputs);
        return made;
    }

    static bool LaserAlwaysThere(CError*) { return true; }

    /// Publishes `change` into both parameter sets, so that the next Open's conversion record
    /// has it whichever set the render selects; the real-time set stays active.
    void PublishForRender(const std::function<void(LCvtPars&)>& change) {
        static_cast<void>(m_manager->SelectSet(LCvtParManager::kRenderSet));
        Publish(change);
        static_cast<void>(m_manager->SelectSet(LCvtParManager::kRealTimeSet));
        Publish(change);
    }

    /// Reads a scene description into the test's scene.
    void Describe(const std::string& text) {
        std::string error;
        ASSERT_TRUE(host::ReadSceneDescription(text, "/shows/test.vpscene", *scene, options, error))
            << error;
    }

    /// Opens a render of the test's scene, through `camera` (null: `view`), from `firstFrame`.
    int Open(TimeValue firstFrame = 0, INode* camera = nullptr, ViewParams view = ViewParams()) {
        rp.firstFrame = firstFrame;
        return renderer->Open(scene->Root(), camera, &view, rp, nullptr);
    }

    /// Renders the host frames `times` (each must succeed) through the view `view`.
    void RenderFrames(const std::vector<TimeValue>& times, ViewParams view = ViewParams()) {
        FrameRendParams frp;
        for (const TimeValue t : times) {
            ASSERT_EQ(renderer->Render(t, nullptr, frp, nullptr, nullptr, &view), 1) << "at " << t;
        }
    }

    ModifierClassGlobals modifierGlobals;
    host::DescriptionOptions options;
    std::unique_ptr<host::HostScene> scene;
    std::unique_ptr<LVorpaneRenderer> renderer;
    ScriptedOutputs outputs;
    RendParams rp;
};

/// A renderer of the test's own, opened on the conversion globals alone, with the device "Laser 2"
/// and a laser check that succeeds.
class RendererOnGlobals : public CvtParManagerFixture {
protected:
    void SetUp() override {
        CvtParManagerFixture::SetUp();
        LCvtPars record = m_manager->GetWorkingRecord();
        record.o_zdv_addr_or_name = "Laser 2";
        m_manager->PublishRecord(record);
    }

    void TearDown() override {
        m_renderer.Close(nullptr);
        CvtParManagerFixture::TearDown();
    }

    static bool LaserThere(CError*) { return true; }

    /// Opens a render of `kind` over the host's scene; the host renders a segment.
    void OpenRender(LRenderKind kind = LRenderKind::Final) {
        m_renderer.SetDeviceConnectionCheck(&LaserThere);
        m_renderer.SetInteractiveMode(kind == LRenderKind::Interactive);
        GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
        RendParams rp;
        rp.inMtlEdit = kind == LRenderKind::MaterialEditor ? TRUE : FALSE;
        ViewParams view;
        ASSERT_EQ(m_renderer.Open(GetCOREInterface()->GetRootNode(), nullptr, &view, rp, nullptr),
                  1);
        ASSERT_EQ(m_renderer.GetRenderState().kind, kind);
    }

    /// A frame with `pictureName` and a picture of three points, 64 x 48 pixels.
    static LLaserFrameOutput Frame(bool sendLaser, bool writeSwf, const char* pictureName) {
        LLaserFrameOutput frame;
        frame.sendLaser = sendLaser;
        frame.writeSwf = writeSwf;
        frame.pictureName = pictureName;
        frame.picture = SharedPoints(3);
        frame.width = 64;
        frame.height = 48;
        return frame;
    }

    LVorpaneRenderer m_renderer;
};

} // namespace renderer_test
