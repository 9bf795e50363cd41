#pragma once

// The conversion parameters as the plug-in publishes them, for the tests of the pages of the
// "Conversion Parameters" window: its conversion globals built in their start-up order and
// registered, over a registry store in memory and an environment of the test's own; and the
// ten pages made in a page manager as the window makes them.

#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "dialogs/LCvtParsPages.h"
#include "dialogs/LDialogManager.h"
#include "platform/user/UiDriver.h"
#include "tests/conversion/binding/CvtParGlobals.h"
#include "tests/conversion/record/CvtParsTesting.h"
#include "tests/support/TableEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

// The plug-in's conversion globals in their start-up order, registered, over a registry store
// in memory and an environment of the test's own; taken down in reverse.
class PagesConversionGlobals {
public:
    PagesConversionGlobals() {
        m_globals.SetUp(&m_environment);
        manager->EnsureRegistered();
    }
    ~PagesConversionGlobals() { m_globals.TearDown(); }
    PagesConversionGlobals(const PagesConversionGlobals&) = delete;
    PagesConversionGlobals& operator=(const PagesConversionGlobals&) = delete;

    /// The handler of the parameter `name`.
    LValueHandler& HandlerOf(std::string_view name) {
        return handlers->GetHandler(static_cast<int32_t>(RowOf(name)));
    }

private:
    TableEnvironment m_environment;
    CvtParGlobals m_globals;

public:
    std::unique_ptr<LCvtParManager>& manager = m_globals.manager;
    std::unique_ptr<LCvtParHandlers>& handlers = m_globals.handlers;
};

/// Makes `manager` in `parent` at `width` x `height` and adds the ten pages in the window's
/// order, all closed but `open` (-1: none); runs the messages.
inline void OpenCvtParsPages(LDialogManager& manager, HWND parent, int width, int height,
                             int open) {
    ASSERT_TRUE(manager.Create(kDialogManagerTemplateId, CWnd::FromHandle(parent)));
    manager.MoveWindow(0, 0, width, height);
    for (int index = 0; index < kCvtParsPageCount; ++index) {
        XRef<LCvtParsPage> page = NewCvtParsPage(index);
        ASSERT_NE(page.Get(), nullptr);
        const CvtParsPageInfo& info = page.Get()->GetInfo();
        ASSERT_TRUE(manager.AddPage(page, info.templateId, info.title, index == open));
    }
    DriverPumpUntilIdle();
}
