// Bound controls: a page of 169 bound check boxes made, bound and painted once, against the same
// page of plain check boxes; one committed change heard by 50 bound controls.

#include "bench/BenchTable.h"
#include "dialogs/LCheckbox.h"
#include "dialogs/LDialog.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Paint.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueHandlerToRef.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueModifyMsg.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// 169 check boxes in 13 rows of 13, in dialog units.
constexpr int kBoundBoxes = 169;

const DialogResource& CheckboxPage() {
    static const std::vector<DialogItemResource> items = [] {
        std::vector<DialogItemResource> made;
        for (int at = 0; at < kBoundBoxes; ++at) {
            made.push_back(DialogItemResource{"BUTTON", "Value", static_cast<WORD>(100 + at),
                                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                              0, static_cast<short>(4 + (at % 13) * 34),
                                              static_cast<short>(4 + (at / 13) * 16), 30, 12});
        }
        return made;
    }();
    static const DialogResource resource = {WS_POPUP | DS_SETFONT,
                                            0,
                                            0,
                                            0,
                                            450,
                                            215,
                                            "Check boxes",
                                            nullptr,
                                            8,
                                            "MS Sans Serif",
                                            items.data(),
                                            static_cast<int>(items.size())};
    return resource;
}

// The published values the boxes bind to: "Bench.flag.0" to "Bench.flag.168", alternately 0
// and 1.
class BenchFlags {
public:
    BenchFlags() {
        for (int at = 0; at < kBoundBoxes; ++at) {
            m_handlers[static_cast<std::size_t>(at)] = std::make_unique<LValueHandlerT<LValueInt>>(
                LValueInt(at % 2, 0, 1, 1, 0, true, true));
            m_handlers[static_cast<std::size_t>(at)]->Register(PathOf(at).c_str(), nullptr);
        }
    }
    static std::string PathOf(int at) { return "Bench.flag." + std::to_string(at); }

private:
    std::array<std::unique_ptr<LValueHandlerT<LValueInt>>, kBoundBoxes> m_handlers;
};

// The page: each box subclassed (owner-drawn) and bound in the initialisation.
class BenchCheckboxPage : public LDialog {
public:
    BOOL OnInitDialog() override {
        LDialog::OnInitDialog();
        for (int at = 0; at < kBoundBoxes; ++at) {
            LCheckbox& box = boxes[static_cast<std::size_t>(at)];
            box.SubclassDlgItem(static_cast<UINT>(100 + at), this);
            box.Bind(BenchFlags::PathOf(at).c_str(), nullptr);
        }
        return TRUE;
    }
    std::array<LCheckbox, kBoundBoxes> boxes;
};

INT_PTR BenchCheckboxProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Making the page of 169 bound check boxes, binding them and painting it once, then destroying
// it.
void BM_BoundCheckboxPage(benchmark::State& state) {
    static BenchFlags flags;
    const DialogResource& resource = CheckboxPage();
    for (auto _ : state) {
        auto page = std::make_unique<BenchCheckboxPage>();
        page->CreateIndirect(&resource, nullptr);
        page->ShowWindow(SW_SHOWNA);
        page->UpdateWindow();
        page->DestroyWindow();
    }
    state.SetItemsProcessed(state.iterations() * kBoundBoxes);
}
BENCHMARK(BM_BoundCheckboxPage)->Unit(benchmark::kMillisecond);

// The baseline: the same page of the window layer's own check boxes, made and painted once.
void BM_PlainCheckboxPage(benchmark::State& state) {
    const DialogResource& resource = CheckboxPage();
    for (auto _ : state) {
        HWND dialog =
            CreateDialogIndirectParamA(nullptr, &resource, nullptr, &BenchCheckboxProc, 0);
        ShowWindow(dialog, SW_SHOWNA);
        UpdateWindow(dialog);
        DestroyWindow(dialog);
    }
    state.SetItemsProcessed(state.iterations() * kBoundBoxes);
}
BENCHMARK(BM_PlainCheckboxPage)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_BoundCheckboxPage, BM_PlainCheckboxPage);

// One committed change of a value that 50 bound check boxes (without windows) listen to: each
// refreshes from the value.
void BM_CommitToBoundControls(benchmark::State& state) {
    LValueHandlerT<LValueInt> handler(LValueInt(0, 0, 1, 1, 0, true, true));
    handler.Register("Bench.listened", nullptr);
    std::vector<std::unique_ptr<LCheckbox>> boxes;
    for (int at = 0; at < state.range(0); ++at) {
        boxes.push_back(std::make_unique<LCheckbox>());
        boxes.back()->Bind("Bench.listened", nullptr);
    }
    LValueHandlerToRef to;
    static_cast<void>(to.SetPath("Bench.listened", nullptr));
    int32_t value = 0;
    for (auto _ : state) {
        value = 1 - value;
        static_cast<void>(to.SendInt(LValueMsg::kFlagsProgrammatic, value, kValueFieldCurrent));
    }
    benchmark::DoNotOptimize(boxes.back()->GetShownValue());
    state.SetItemsProcessed(state.iterations());
    boxes.clear();
}
BENCHMARK(BM_CommitToBoundControls)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
