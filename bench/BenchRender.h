#pragma once

// The conversion globals as the plug-in has them after its start-up, and a render of the
// renderer opened on them, for the benchmarks that time the renderer's steps.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/binding/LInteractiveDisplayInterface.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/record/LCvtPars.h"
#include "host/HostScene.h"
#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"

#include <cstdint>
#include <string>

/// The side of the square frames the render benchmarks make.
inline constexpr int kRenderBenchFrame = 1024;

/// The shared test scenes the render benchmarks render.
inline const char* const kRenderBenchScenes[] = {"spheres_100k", "knot_100k", "planes_100k",
                                                 "boxes_100k"};

/// A shared scene as loaded, or the error that kept it from loading.
struct RenderBenchScene {
    host::HostScene scene;
    std::string error;
};

// A host display that only counts the redraws it is asked for.
class CountingDisplay : public LInteractiveDisplayInterface {
public:
    void SetInteractiveDisplay(bool /*redraw*/, bool /*on*/, bool /*force*/) override { ++redraws; }
    int64_t redraws = 0;
};

// The conversion globals as the plug-in has them after its start-up, in their order, with the
// counters at 0 (they hold 1 from the load until then) and the manager registered; the counters
// come back afterwards.
struct StartedPlugin {
    StartedPlugin() {
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        manager.SetDisplay(&display);
        manager.EnsureRegistered();
    }
    ~StartedPlugin() {
        ConversionSuppressCount = suppress;
        ConversionDeferCount = defer;
    }
    StartedPlugin(const StartedPlugin&) = delete;
    StartedPlugin& operator=(const StartedPlugin&) = delete;

    int32_t suppress = ConversionSuppressCount;
    int32_t defer = ConversionDeferCount;
    CountingDisplay display;
    LCvtParManager manager;
    LCvtPars reference;
    LCvtParsDependencyChecker checker;
    LCvtParHandlers handlers{reference, &checker};
};

// The program's kicker with conversions let through for the benchmark's life; the counters come
// back afterwards.
class BenchConversion {
public:
    BenchConversion() {
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
    }
    ~BenchConversion() {
        kicker.CancelAndWait(300);
        ConversionSuppressCount = m_suppress;
        ConversionDeferCount = m_defer;
    }
    BenchConversion(const BenchConversion&) = delete;
    BenchConversion& operator=(const BenchConversion&) = delete;

    LConvertKicker kicker;

private:
    int32_t m_suppress = ConversionSuppressCount;
    int32_t m_defer = ConversionDeferCount;
};

// A final render of `renderer` over `scene` through `camera`, `size` pixels square, on the
// started conversion globals with the device "Bench" (a render needs one to open) and a laser
// check that needs no laser; the host renders a segment. Once it is open, the render's record and
// the published one (which a registered kicker takes up) are the record's defaults, with which the
// figures have always been measured (the parameter sets' defaults differ). Closed at the end.
class BenchRender {
public:
    BenchRender(LVorpaneRenderer& renderer, INode* scene, INode* camera, int size)
        : m_renderer(renderer) {
        LCvtPars record;
        record.o_zdv_addr_or_name = "Bench";
        m_plugin.manager.PublishRecord(record);
        renderer.SetDeviceConnectionCheck([](CError*) { return true; });
        GetCOREInterface()->SetRendTimeType(REND_TIMESEGMENT);
        RendParams rp;
        rp.width = size;
        rp.height = size;
        m_open = renderer.Open(scene, camera, nullptr, rp, nullptr) == 1;
        m_plugin.manager.PublishRecord(LCvtPars());
        renderer.cvtPars = LCvtPars();
    }
    ~BenchRender() { m_renderer.Close(nullptr); }
    BenchRender(const BenchRender&) = delete;
    BenchRender& operator=(const BenchRender&) = delete;

    [[nodiscard]] bool IsOpen() const noexcept { return m_open; }

private:
    StartedPlugin m_plugin;
    LVorpaneRenderer& m_renderer;
    bool m_open = false;
};
