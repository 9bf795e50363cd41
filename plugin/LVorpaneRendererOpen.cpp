// The two ends of a render: Open, Close, EndRender and loading the frames into the controller's
// memory (the render's files: LVorpaneRendererFiles.cpp).

#include "controller/LCvtConnection.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/engine/LConvertKicker.h"
#include "platform/host/Interface.h"
#include "plugin/DeviceFileName.h"
#include "plugin/InteractiveView.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/PluginActions.h"
#include "plugin/QXRendererParamDlg.h"
#include "plugin/RendINodeEnums.h"
#include "system/files/XAFsName.h"

#include <algorithm>
#include <cmath>

namespace {

/// Interactive rendering pauses for this long while a production render ends, and for this long
/// after it (ticks).
constexpr int32_t kHoldOffWhileEnding = 6000;
constexpr int32_t kHoldOffAfterRender = 300;

/// Runs EndRender when Open leaves before its end.
class EndRenderGuard {
public:
    explicit EndRenderGuard(LVorpaneRenderer& renderer) noexcept : m_renderer(&renderer) {}
    EndRenderGuard(const EndRenderGuard&) = delete;
    EndRenderGuard& operator=(const EndRenderGuard&) = delete;
    ~EndRenderGuard() {
        if (m_renderer != nullptr) {
            m_renderer->EndRender();
        }
    }
    void Release() noexcept { m_renderer = nullptr; }

private:
    LVorpaneRenderer* m_renderer;
};

} // namespace

LVorpaneRenderer::~LVorpaneRenderer() {
    EndRender();
    // A page the host has not deleted yet no longer reaches this renderer.
    for (QXRendererParamDlg* page : paramDialogs) {
        if (page != nullptr) {
            page->DetachRenderer();
        }
    }
}

namespace {

/// What a render is for: the material editor's sample above all, then the viewport's rendering.
LRenderKind KindOf(const RendParams& rp, bool interactiveMode) noexcept {
    if (rp.inMtlEdit != FALSE) {
        return LRenderKind::MaterialEditor;
    }
    return interactiveMode ? LRenderKind::Interactive : LRenderKind::Final;
}

/// The pacing: a single frame (a preview, or the host renders one) is simple; else dynamic pacing
/// wins over the custom rate.
LLaserPacing PacingOf(const LRendererOutputSettings& settings, bool singleFrame) noexcept {
    if (singleFrame) {
        return LLaserPacing::Simple;
    }
    if (settings.dynamicRendering != 0) {
        return LLaserPacing::Dynamic;
    }
    return settings.customFrameRateOn != 0 ? LLaserPacing::FixedRate : LLaserPacing::Simple;
}

/// The part [timeRelStart, timeRelEnd] of the animation range `range` (both lengths at least a
/// tick), and the time scale that stretches it to timeDuration seconds (1.0 when that is not a
/// positive finite number).
void SetCustomRange(LRenderState& state, const Interval& range,
                    const LRendererOutputSettings& settings) {
    LCustomRange& custom = state.customRange;
    custom.start = range.Start();
    custom.length = std::max(static_cast<double>(range.End()) - custom.start, 1.0);
    custom.partStart = custom.start + RoundHalfUp(custom.length * settings.timeRelStart);
    custom.partLength = std::max(
        custom.start + RoundHalfUp(custom.length * settings.timeRelEnd) - custom.partStart, 1.0);
    state.timeScale = settings.timeDuration / (custom.partLength / kTicksPerSecond);
    if (!(state.timeScale > 0.0) || !std::isfinite(state.timeScale)) {
        state.timeScale = 1.0;
    }
}

} // namespace

int LVorpaneRenderer::Open(INode* scene, INode* camera, ViewParams* view, RendParams& rp, HWND,
                           DefaultLight*, int, RendProgressCallback*) {
    EndRender();
    renderState = LRenderState();
    LRenderState& state = renderState;
    state.open = true;
    EndRenderGuard guard(*this);
    LCvtParManager* manager = GetCvtParManager();
    if (manager == nullptr) {
        // Without the parameter manager no device can be chosen and no parameters read.
        return 0;
    }
    // The first Open of the renderer asks for the laser device and, once the outputs are
    // known, connects it when the render sends to it.
    const bool firstOpen = !deviceChecked;
    if (firstOpen) {
        if (!manager->ChooseDevice(false)) {
            return 0;
        }
        deviceChecked = true;
    }
    // Decided after the first device choice: a render that fails there ends as the renderer
    // stood before it (see IsPreviewForHoldOff).
    state.kind = KindOf(rp, interactiveMode);
    if (!state.IsPreview() && !manager->ChooseDevice(false)) {
        return 0;
    }
    Interface* core = GetCOREInterface();
    const LRendererOutputSettings& settings = outputSettings;
    const bool singleFrame = state.IsPreview() || core->GetRendTimeType() == REND_TIMESINGLE;
    state.pacing = PacingOf(settings, singleFrame);
    state.laserTimeBase = rp.firstFrame;
    state.laserTime = rp.firstFrame;

    const int nth = core->GetRendNThFrame();
    if (state.pacing == LLaserPacing::FixedRate) {
        // std::clamp keeps a NaN; the settings never hold one (Load and the environment refuse
        // it), and a NaN rate would still fail the comparisons into the lower bound.
        state.effectiveFrameRate =
            settings.customFrameRate >= 0.1 ? std::min(settings.customFrameRate, 1000.0) : 0.1;
        state.swfFrameRate = state.effectiveFrameRate;
    } else {
        state.effectiveFrameRate = kTicksPerSecond / GetTicksPerFrame();
        state.swfFrameRate = GetFrameRate();
        if (nth > 1) {
            state.effectiveFrameRate /= nth;
            state.swfFrameRate /= nth;
        }
    }
    if (!state.IsPreview() && settings.durationGiven != 0) {
        // Within a custom range the frames fall at the effective rate (the host's, unless a
        // custom rate is on).
        state.timeline = LLaserTimeline::CustomRange;
        SetCustomRange(state, core->GetAnimRange(), settings);
        if (state.pacing == LLaserPacing::Simple) {
            state.pacing = LLaserPacing::FixedRate;
        }
    }

    if (!state.IsPreview()) {
        ConversionSuppressGuard suppress;
        state.setSwitched = true;
        state.previousSetIndex =
            manager->SelectSet(settings.quickRendering != 0 ? LCvtParManager::kRealTimeSet
                                                            : LCvtParManager::kRenderSet);
        // One render is made with one set of parameters: the parameter window takes no input
        // until the render ends, or a change made there would reach the frames still to come.
        if (LPluginCommands* commands = GetPluginCommands();
            commands != nullptr && !commands->IsParametersDialogHeld()) {
            commands->HoldParametersDialog(true);
            state.parametersHeld = true;
        }
    }
    cvtPars.Assign(manager->GetWorkingRecord(), 0xffff);
    if (!state.IsPreview()) {
        if (LConvertKicker* kicker = GetKicker()) {
            kicker->GetJob().resetHistory = true;
        }
    }

    state.sceneRoot = scene;
    state.viewNode = camera;
    if (view != nullptr) {
        state.viewParams = *view;
    }
    state.rendParams = rp;

    state.renderControllerFile = settings.controllerFile;
    state.catalogueName =
        MakeDeviceCompatibleName(XAFsName<char>(state.renderControllerFile).GetBaseName());
    state.animationCatalogueName = state.catalogueName;
    state.framePathStem = FramePathStemOf(state.renderControllerFile);
    SetRenderOutputs();
    // A render that sends nothing to the laser device waits for no controller to answer (a
    // search waits up to the discovery window for one that does not).
    if (firstOpen && state.outputs.GoToDevice()) {
        static_cast<void>(ensureDeviceConnected != nullptr ? ensureDeviceConnected(nullptr)
                                                           : EnsureLaserDeviceConnected(nullptr));
    }
    if (!BeginOutputFiles()) {
        return 0;
    }

    state.sceneRedrawDisabled = true;
    core->DisableSceneRedraw();
    if (!state.IsPreview()) {
        state.renderBegun = true;
        RendINodeEnumRenderBegin begin(state.rendParams.firstFrame);
        WalkFreshReferences(state.sceneRoot, begin);
    }
    guard.Release();
    core->SetRendTimeType(REND_TIMESINGLE);
    return 1;
}

void LVorpaneRenderer::SetRenderOutputs() {
    LRenderState& state = renderState;
    const LRendererOutputSettings& settings = outputSettings;
    const bool final = !state.IsPreview();
    const bool stem = !state.framePathStem.IsEmpty();
    bool display = false;
    if (state.kind == LRenderKind::Interactive) {
        display = cvtPars.o_max_enable_zdv_conversion && cvtPars.o_max_enable_zdv_display;
    } else if (state.kind == LRenderKind::Final) {
        display = settings.displayWhileRendering != 0;
    }
    LRenderOutputs& outputs = state.outputs;
    outputs.Set(LRenderOutput::ControllerFile, final && settings.controllerFileOutput != 0 && stem);
    outputs.Set(LRenderOutput::LaserDisplay, display);
    outputs.Set(LRenderOutput::DeviceMemory, final && settings.loadIntoDeviceMemory != 0 && stem);
    outputs.Set(LRenderOutput::Swf,
                final && settings.swfOutput != 0 && !settings.swfFile.IsEmpty());
}

void LVorpaneRenderer::Close(HWND, RendProgressCallback*) {
    if (renderState.renderBegun) {
        renderState.renderBegun = false;
        RendINodeEnumRenderEnd end(renderState.rendParams.firstFrame);
        WalkFreshReferences(renderState.sceneRoot, end);
    }
    EndRender();
    // The host's set is the host's again; the renderer's own, had no render ended it, goes.
    hostOutputs = nullptr;
    ownOutputs.reset();
}

bool LVorpaneRenderer::IsPreviewForHoldOff() const noexcept {
    return interactiveMode || renderState.kind == LRenderKind::MaterialEditor;
}

void LVorpaneRenderer::EndRender() {
    LRenderState& state = renderState;
    // Any end but a preview's pauses interactive rendering, also when no render was open; the
    // outputs are finished only when one was.
    const bool preview = IsPreviewForHoldOff();
    if (state.open) {
        state.open = false;
        FinishOutputFiles();
        state.animationCatalogueName = XAString<char>();
        static_cast<void>(state.writtenFrameNames.SetSize(0));
        if (!state.IsPreview()) {
            LogNoticedFrames();
        }
        static_cast<void>(state.noticedFrames.SetSize(0));
    }
    if (!preview) {
        GetInteractiveHoldOff().HoldOff(kHoldOffWhileEnding);
    }
    if (state.setSwitched) {
        ConversionSuppressGuard suppress;
        state.setSwitched = false;
        if (LCvtParManager* manager = GetCvtParManager()) {
            static_cast<void>(manager->SelectSet(state.previousSetIndex));
        }
    }
    if (state.parametersHeld) {
        state.parametersHeld = false;
        if (LPluginCommands* commands = GetPluginCommands()) {
            commands->HoldParametersDialog(false);
        }
    }
    if (state.sceneRedrawDisabled) {
        state.sceneRedrawDisabled = false;
        GetCOREInterface()->EnableSceneRedraw();
    }
    if (!preview) {
        GetInteractiveHoldOff().HoldOff(kHoldOffAfterRender);
    }
}

bool LVorpaneRenderer::HasWrittenFrames() const noexcept {
    const LRenderState& state = renderState;
    return !state.IsPreview() && state.writtenFrameNames.GetCount() > 0 &&
           !state.renderControllerFile.IsEmpty() && !state.catalogueName.IsEmpty() &&
           !state.animationCatalogueName.IsEmpty();
}

bool LVorpaneRenderer::LoadIntoDeviceMemory() {
    if (outputSettings.loadIntoDeviceMemory == 0 || !HasWrittenFrames()) {
        return false;
    }
    const LRenderState& state = renderState;
    const XRef<LCvtConnectionRef> connection = GetCvtConnection(cvtPars.o_zdv_addr_or_name.CStr());
    CError error;
    if (!connection || !connection->Connect(error)) {
        return false;
    }
    return connection->Get().GetDll().LoadFiles(
        state.catalogueName.CStr(), state.animationCatalogueName.CStr(), state.writtenFrameNames);
}

RenderDeviceReport LVorpaneRenderer::GetDeviceReport() {
    RenderDeviceReport report;
    const LRenderState& state = renderState;
    if (!deviceChecked || state.IsPreview()) {
        return report;
    }
    report.device = cvtPars.o_zdv_addr_or_name.CStr();
    report.needed = state.outputs.GoToDevice();
    XAString<char> controller;
    if (FindListedLaserDevice(cvtPars.o_zdv_addr_or_name.CStr(), controller)) {
        report.answer = RenderDeviceReport::Answer::Answered;
        report.controller = controller.CStr();
    } else {
        report.answer = RenderDeviceReport::Answer::NoAnswer;
    }
    return report;
}
