#pragma once

// A fixture for the tests of a render: the plug-in's globals (the parameter manager with the
// device "Laser 2" chosen, the conversion kicker), a host scene of the test's own at 30 frames
// per second, and a renderer whose device was checked already (so that no test reaches for the
// network) and whose frame outputs are a script: each frame is recorded and "displays" the next
// scripted point count.

#include "host/HostScene.h"
#include "host/SceneDescription.h"
#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRenderModifierClassDesc.h"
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
    bool OutputLaserFrame(LVorpaneRenderer& r, const LLaserFrameOutput& frame) override {
        OutputFrame seen;
        seen.sendLaser = frame.sendLaser;
        seen.writeSwf = frame.writeSwf;
        seen.t = frame.t;
        seen.fileName = frame.frameFileName.CStr();
        seen.budget = r.framePointBudget;
        seen.points = r.resultPictures[0] ? r.resultPictures[0]->GetCount() : -1;
        seen.offsetX = r.offsetX;
        seen.picture = r.resultPictures[0];
        frames.push_back(seen);
        int32_t displayed = seen.points;
        if (!m_displayed.empty()) {
            displayed = m_displayed[std::min(m_next, m_displayed.size() - 1)];
            ++m_next;
        }
        r.resultPictures[1] = r.resultPictures[0];
        r.resultPointCount = displayed;
        r.displayedPointCount = displayed;
        r.sentFrameCount += frame.sendLaser ? 1 : 0;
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
        renderer = std::make_unique<LVorpaneRenderer>();
        renderer->deviceChecked = 1;
        renderer->SetFrameOutputs(&outputs);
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

} // namespace renderer_test
