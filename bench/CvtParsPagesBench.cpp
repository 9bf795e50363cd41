// The pages of the "Conversion Parameters" window: the ten pages made open in a page manager,
// bound and painted once, against the same ten templates as plain pages (the binding's share);
// a set switch repainting the 169 bound controls. The same for the whole window: opened with its
// ten pages bound and painted once, against the window with plain pages; a set switch with every
// page unfolded.

#include "bench/BenchRender.h"
#include "bench/BenchTable.h"
#include "dialogs/LCvtParsDialog.h"
#include "dialogs/LCvtParsPages.h"
#include "dialogs/LDialogManager.h"
#include "platform/classlib/Dlg.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Resources.h"
#include "platform/user/UiDriver.h"
#include "resources/PluginResources.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

// The top-level window the page manager lives in: 240 x 900 dialog units, no controls.
constexpr DialogResource kCvtParsBenchHost = {
    WS_POPUP | DS_SETFONT, 0, 0, 0, 240, 900, "Pages", nullptr, 8, "MS Sans Serif", nullptr, 0};

INT_PTR CvtParsBenchHostProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The plug-in's resources (the manager's template and the page templates) for the benchmark's
// life, and the host window.
class CvtParsBenchWindow {
public:
    CvtParsBenchWindow() {
        SetModuleResources(Module(), &FindPluginResource);
        AfxSetResourceHandle(Module());
        host = CreateDialogIndirectParamA(nullptr, &kCvtParsBenchHost, nullptr,
                                          &CvtParsBenchHostProc, 0);
        ShowWindow(host, SW_SHOWNA);
        DriverPumpUntilIdle();
    }
    ~CvtParsBenchWindow() {
        DestroyWindow(host);
        DriverPumpUntilIdle();
        AfxSetResourceHandle(nullptr);
        SetModuleResources(Module(), nullptr);
    }
    CvtParsBenchWindow(const CvtParsBenchWindow&) = delete;
    CvtParsBenchWindow& operator=(const CvtParsBenchWindow&) = delete;

    // Makes the manager in the host with the ten pages open (bound pages, or plain pages of the
    // same templates) and paints everything once.
    void Open(LDialogManager& manager, bool bound) const {
        manager.Create(kDialogManagerTemplateId, CWnd::FromHandle(host));
        manager.MoveWindow(0, 0, 360, 1400);
        for (int index = 0; index < kCvtParsPageCount; ++index) {
            const CvtParsPageInfo& info = kCvtParsPages[static_cast<std::size_t>(index)];
            XRef<LDialog> page;
            if (bound) {
                page = NewCvtParsPage(index);
            } else {
                static_cast<void>(page.New());
            }
            static_cast<void>(manager.AddPage(page, info.templateId, info.title, true));
        }
        DriverPumpUntilIdle();
    }

    HWND host = nullptr;

private:
    static HINSTANCE Module() {
        static int anchor = 0;
        return reinterpret_cast<HINSTANCE>(&anchor);
    }
};

// Opening the ten pages and painting them once, then closing them: `bound` the pages bound to
// the published parameters (169 controls subclassed, owner-drawn and bound), otherwise the same
// templates as plain pages.
void RunCvtParsPagesOpen(benchmark::State& state, bool bound) {
    const auto plugin = std::make_unique<StartedPlugin>();
    const CvtParsBenchWindow window;
    for (auto _ : state) {
        LDialogManager manager;
        window.Open(manager, bound);
        manager.DestroyWindow();
    }
    state.SetItemsProcessed(state.iterations() * kCvtParsPageCount);
}

void BM_CvtParsPagesOpen(benchmark::State& state) {
    RunCvtParsPagesOpen(state, true);
}
BENCHMARK(BM_CvtParsPagesOpen)->Unit(benchmark::kMillisecond);
void BM_CvtParsPagesOpenUnbound(benchmark::State& state) {
    RunCvtParsPagesOpen(state, false);
}
BENCHMARK(BM_CvtParsPagesOpenUnbound)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_CvtParsPagesOpen, BM_CvtParsPagesOpenUnbound);

// A switch between the real-time and the render set with the ten pages open: every bound
// control that shows a changed value refreshes, and the pages are painted again.
void BM_CvtParsPagesSetSwitch(benchmark::State& state) {
    const auto plugin = std::make_unique<StartedPlugin>();
    const CvtParsBenchWindow window;
    LDialogManager manager;
    window.Open(manager, true);
    int32_t index = 0;
    for (auto _ : state) {
        index = 1 - index;
        static_cast<void>(plugin->manager.SelectSet(index));
        DriverPumpUntilIdle();
    }
    manager.DestroyWindow();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvtParsPagesSetSwitch)->Unit(benchmark::kMillisecond);

// The window with plain pages of the same templates in place of the bound ones.
class CvtParsBenchPlainWindow final : public LCvtParsDialog {
protected:
    XRef<LDialog> MakePage(int) override {
        XRef<LDialog> page;
        static_cast<void>(page.New());
        return page;
    }
};

// Makes `window` over the host as the plug-in does, shows it and paints it once; with `unfold`
// every page is opened by a click on its header first, the window tall enough for all of them.
void OpenCvtParsBenchWindow(LCvtParsDialog& window, HWND host, bool unfold) {
    static_cast<void>(window.Create(CWnd::FromHandle(host), kCvtParsAllPages));
    if (unfold) {
        window.SetWindowPos(nullptr, 0, 0, 0, 3200, SWP_NOZORDER | SWP_NOACTIVATE);
        LDialogManager& pages = *window.GetDialogManager();
        for (int index = 0; index < kCvtParsPageCount; ++index) {
            pages.GetHeader(index)->SendMessage(BM_CLICK);
        }
    }
    static_cast<void>(window.BringToFront());
    DriverPumpUntilIdle();
}

// Opening the window and painting it once, then destroying it: `bound` the plug-in's window,
// otherwise the window with plain pages.
void RunCvtParsWindowOpen(benchmark::State& state, bool bound) {
    const auto plugin = std::make_unique<StartedPlugin>();
    const CvtParsBenchWindow host;
    for (auto _ : state) {
        std::unique_ptr<LCvtParsDialog> window = bound
                                                     ? std::make_unique<LCvtParsDialog>()
                                                     : std::make_unique<CvtParsBenchPlainWindow>();
        OpenCvtParsBenchWindow(*window, host.host, false);
        window.reset();
        DriverPumpUntilIdle();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CvtParsWindowOpen(benchmark::State& state) {
    RunCvtParsWindowOpen(state, true);
}
BENCHMARK(BM_CvtParsWindowOpen)->Unit(benchmark::kMillisecond);
void BM_CvtParsWindowOpenUnbound(benchmark::State& state) {
    RunCvtParsWindowOpen(state, false);
}
BENCHMARK(BM_CvtParsWindowOpenUnbound)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_CvtParsWindowOpen, BM_CvtParsWindowOpenUnbound);

// A switch between the sets with the window open and every page unfolded: the 169 bound
// controls follow and are painted again.
void BM_CvtParsWindowSetSwitch(benchmark::State& state) {
    const auto plugin = std::make_unique<StartedPlugin>();
    const CvtParsBenchWindow host;
    LCvtParsDialog window;
    OpenCvtParsBenchWindow(window, host.host, true);
    for (int page = 0; page < kCvtParsPageCount; ++page) {
        if (!window.GetDialogManager()->GetHeader(page)->IsOpen()) {
            state.SkipWithError("a page did not unfold");
            return;
        }
    }
    int32_t index = 0;
    for (auto _ : state) {
        index = 1 - index;
        static_cast<void>(plugin->manager.SelectSet(index));
        DriverPumpUntilIdle();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvtParsWindowSetSwitch)->Unit(benchmark::kMillisecond);

} // namespace
