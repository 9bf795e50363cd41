#include "plugin/PluginWindows.h"

namespace {

// Set and read on the user-interface thread.
LPluginUiInterface* g_ui = nullptr;

} // namespace

LPluginUiInterface* SetPluginUi(LPluginUiInterface* ui) noexcept {
    LPluginUiInterface* previous = g_ui;
    g_ui = ui;
    return previous;
}

LPluginUiInterface* GetPluginUi() noexcept {
    return g_ui;
}
