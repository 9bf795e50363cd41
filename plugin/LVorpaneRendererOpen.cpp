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
#include "plugin/RendINodeEnums.h"
#include "system/defines/XAFsName.h"

#include <algorithm>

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
}

int LVorpaneRenderer::Open(INode* scene, INode* camera, ViewParams* view, RendParams& rp, HWND,
                           DefaultLight*, int, RendProgressCallback*) {
    EndRender();
    EndRenderGuard guard(*this);
    LCvtParManager* manager = GetCvtParManager();
    if (manager == nullptr) {
        // Without the parameter manager no device can be chosen and no parameters read.
        return 0;
    }
    if (deviceChecked == 0) {
        if (!manager->ChooseDevice(false)) {
            return 0;
        }
        deviceChecked = 1;
        static_cast<void>(EnsureLaserDeviceConnected(nullptr));
    }
    materialEditorRender = rp.inMtlEdit != FALSE ? 1 : 0;
    previewRender = interactiveMode != 0 || materialEditorRender != 0 ? 1 : 0;
    if (previewRender == 0 && !manager->ChooseDevice(false)) {
        return 0;
    }
    Interface* core = GetCOREInterface();
    singleFrameRender = previewRender != 0 || core->GetRendTimeType() == REND_TIMESINGLE ? 1 : 0;

    customRangeActive = 0;
    timeScale = 1.0;
    laserTimeBase = rp.firstFrame;
    laserTime = rp.firstFrame;
    laserFrameCount = 0;
    pacingFrameCount = 0;
    pointsOutput = 0;

    const LRendererOutputSettings& settings = outputSettings;
    dynamicActive = settings.dynamicRendering != 0 && singleFrameRender == 0 ? 1 : 0;
    fixedRateActive =
        settings.customFrameRateOn != 0 && dynamicActive == 0 && singleFrameRender == 0 ? 1 : 0;
    if (fixedRateActive != 0) {
        // std::clamp keeps a NaN; the settings never hold one (Load and the environment refuse
        // it), and a NaN rate would still fail the comparisons into the lower bound.
        effectiveFrameRate =
            settings.customFrameRate >= 0.1 ? std::min(settings.customFrameRate, 1000.0) : 0.1;
    } else {
        effectiveFrameRate = 4800.0 / GetTicksPerFrame();
        if (core->GetRendNThFrame() > 1) {
            effectiveFrameRate /= core->GetRendNThFrame();
        }
    }

    setSwitched = 0;
    if (previewRender == 0) {
        ConversionSuppressGuard suppress;
        setSwitched = 1;
        previousSetIndex =
            manager->SelectSet(settings.quickRendering != 0 ? LCvtParManager::kRealTimeSet
                                                            : LCvtParManager::kRenderSet);
    }
    cvtPars.Assign(manager->GetWorkingRecord(), 0xffff);
    if (previewRender == 0) {
        if (LConvertKicker* kicker = GetConvertKicker()) {
            kicker->GetJob().resetHistory = true;
        }
    }

    sceneRoot = scene;
    viewNode = camera;
    if (view != nullptr) {
        viewParams = *view;
    }
    rendParams = rp;

    renderControllerFile = settings.controllerFile;
    const XAFsName<char> controllerPath(renderControllerFile);
    const XAFsName<char> baseName = controllerPath.GetBaseName();
    catalogueName = MakeDeviceCompatibleName(baseName);
    animationCatalogueName = catalogueName;
    framePathStem = renderControllerFile.IsEmpty()
                        ? XAString<char>()
                        : XAString<char>(controllerPath.GetDirectory().Combine(baseName.CStr()));

    frameNumber = 0;
    hostFrameCount = 0;
    sentFrameCount = 0;
    const bool stem = !framePathStem.IsEmpty();
    controllerFileActive = previewRender == 0 && settings.controllerFileOutput != 0 && stem;
    laserDisplayActive =
        materialEditorRender == 0 && (interactiveMode != 0 ? cvtPars.o_max_enable_zdv_conversion &&
                                                                 cvtPars.o_max_enable_zdv_display
                                                           : settings.displayWhileRendering != 0);
    deviceMemoryActive = previewRender == 0 && settings.loadIntoDeviceMemory != 0 && stem;
    swfActive = previewRender == 0 && settings.swfOutput != 0 && !settings.swfFile.IsEmpty();
    swfOnly = swfActive != 0 && controllerFileActive == 0 && laserDisplayActive == 0 &&
              deviceMemoryActive == 0;

    BeginOutputFiles();

    if (sceneRedrawDisabled == 0) {
        sceneRedrawDisabled = 1;
        core->DisableSceneRedraw();
    }
    renderBegun = 0;
    if (previewRender == 0) {
        renderBegun = 1;
        RendINodeEnumRenderBegin begin(rendParams.firstFrame);
        WalkFreshReferences(sceneRoot, begin);
    }
    guard.Release();
    core->SetRendTimeType(REND_TIMESINGLE);
    return 1;
}

void LVorpaneRenderer::Close(HWND, RendProgressCallback*) {
    if (renderBegun != 0) {
        renderBegun = 0;
        RendINodeEnumRenderEnd end(rendParams.firstFrame);
        WalkFreshReferences(sceneRoot, end);
    }
    EndRender();
}

void LVorpaneRenderer::EndRender() {
    FinishOutputFiles();
    animationCatalogueName = XAString<char>();
    static_cast<void>(writtenFrameNames.SetSize(0));
    if (previewRender == 0) {
        GetInteractiveHoldOff().HoldOff(kHoldOffWhileEnding);
    }
    if (setSwitched != 0) {
        ConversionSuppressGuard suppress;
        setSwitched = 0;
        if (LCvtParManager* manager = GetCvtParManager()) {
            static_cast<void>(manager->SelectSet(previousSetIndex));
        }
    }
    if (sceneRedrawDisabled != 0) {
        sceneRedrawDisabled = 0;
        GetCOREInterface()->EnableSceneRedraw();
    }
    if (previewRender == 0) {
        GetInteractiveHoldOff().HoldOff(kHoldOffAfterRender);
    }
}

bool LVorpaneRenderer::LoadIntoDeviceMemory() {
    if (previewRender != 0 || outputSettings.loadIntoDeviceMemory == 0 ||
        writtenFrameNames.GetCount() == 0 || renderControllerFile.IsEmpty() ||
        catalogueName.IsEmpty() || animationCatalogueName.IsEmpty()) {
        return false;
    }
    const XRef<LCvtConnectionRef> connection = GetCvtConnection(cvtPars.o_zdv_addr_or_name.CStr());
    CError error;
    if (!connection || !connection->Connect(error)) {
        return false;
    }
    return connection->Get().GetDll().LoadFiles(catalogueName.CStr(), animationCatalogueName.CStr(),
                                                writtenFrameNames);
}
