// The Super Preview's holder shared with the conversion worker: the worker hands pictures on
// while the user-interface thread opens and destroys the window over and over. Every window
// gets pictures and is destroyed exactly once, whichever thread drops its last reference, and
// the ThreadSanitizer run finds no race on the holder.

#include "conversion/passes/LCvtCtx.h"
#include "plugin/SuperPreviewHooks.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "tests/plugin/PluginShellFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace plugin_shell_test;

TEST(SuperPreviewHooksConcurrencyTest, WorkerHandsPicturesWhileTheHolderIsReplaced) {
    LSuperPreviewParsGlobals previewGlobals;
    RecordingUi ui;
    LSuperPreviewHooks hooks;
    constexpr int kWindows = 100;
    std::atomic<bool> stop{false};
    std::atomic<int> handed{0};
    std::thread worker([&] {
        const LCvtCtx context;
        const XRef<LPic> picture = SharedPoints(3);
        while (!stop.load()) {
            hooks.HandPictureToSuperPreview(context, picture, 1.0f, 1.0f);
            handed.fetch_add(1);
        }
    });
    for (int i = 0; i < kWindows; ++i) {
        hooks.SuperPreviewOpen();
        const XRef<LSuperPreviewWindowInterface> window = hooks.GetWindow();
        ASSERT_TRUE(window);
        // The worker reaches this window before it goes.
        auto* fake = static_cast<FakeSuperPreview*>(window.Get());
        while (fake->pictures.load() == 0) {
            std::this_thread::yield();
        }
        hooks.SuperPreviewKill();
    }
    stop.store(true);
    worker.join();
    EXPECT_EQ(ui.previewsDestroyed.load(), kWindows);
    EXPECT_GE(handed.load(), kWindows);
    EXPECT_FALSE(hooks.GetWindow());
}

} // namespace
