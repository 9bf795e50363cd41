#pragma once

// The plug-in's resources for the preview window's tests that open its menu or its templates.

#include "platform/classlib/Dlg.h"
#include "platform/user/Resources.h"
#include "resources/PluginResources.h"

namespace preview_window_test {

/// The plug-in's resources (the context menu, the templates) as a module's and the class
/// library's resources for the life of the object.
class PluginResourcesScope {
public:
    PluginResourcesScope() {
        SetModuleResources(Module(), &FindPluginResource);
        AfxSetResourceHandle(Module());
    }
    ~PluginResourcesScope() {
        AfxSetResourceHandle(nullptr);
        SetModuleResources(Module(), nullptr);
    }
    PluginResourcesScope(const PluginResourcesScope&) = delete;
    PluginResourcesScope& operator=(const PluginResourcesScope&) = delete;
    static HINSTANCE Module() {
        static int anchor = 0;
        return reinterpret_cast<HINSTANCE>(&anchor);
    }
};

} // namespace preview_window_test
