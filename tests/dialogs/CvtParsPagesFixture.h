#pragma once

// The conversion parameters as the plug-in publishes them, for the tests of the pages of the
// "Conversion Parameters" window: its conversion globals built in their start-up order and
// registered, over a registry store in memory and an environment of the test's own; and the
// ten pages made in a page manager as the window makes them.

#include "conversion/LCvtPars.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "dialogs/LCvtParsPages.h"
#include "dialogs/LDialogManager.h"
#include "platform/ui/UiDriver.h"
#include "platform/win/RegistryBackend.h"
#include "tests/conversion/CvtParsTesting.h"
#include "tests/support/TableEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

// The plug-in's conversion globals in their start-up order (the manager, the reference record,
// the dependency checker, the handler set given the checker), registered, over a registry store
// in memory and an environment of the test's own; taken down in reverse.
class PagesConversionGlobals {
public:
    PagesConversionGlobals() {
        m_savedSuppress = ConversionSuppressCount;
        m_savedDefer = ConversionDeferCount;
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        manager = std::make_unique<LCvtParManager>();
        manager->SetEnvironmentSource(&m_environment);
        m_reference = std::make_unique<LCvtPars>();
        m_checker = std::make_unique<LCvtParsDependencyChecker>();
        handlers = std::make_unique<LCvtParHandlers>(*m_reference, m_checker.get());
        manager->EnsureRegistered();
    }
    ~PagesConversionGlobals() {
        handlers.reset();
        m_checker.reset();
        m_reference.reset();
        manager.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
        ConversionSuppressCount = m_savedSuppress;
        ConversionDeferCount = m_savedDefer;
    }
    PagesConversionGlobals(const PagesConversionGlobals&) = delete;
    PagesConversionGlobals& operator=(const PagesConversionGlobals&) = delete;

    /// The handler of the parameter `name`.
    LValueHandler& HandlerOf(std::string_view name) {
        return handlers->GetHandler(static_cast<int32_t>(RowOf(name)));
    }

    std::unique_ptr<LCvtParManager> manager;
    std::unique_ptr<LCvtParHandlers> handlers;

private:
    TableEnvironment m_environment;
    std::unique_ptr<LCvtPars> m_reference;
    std::unique_ptr<LCvtParsDependencyChecker> m_checker;
    std::unique_ptr<RegistryBackend> m_previousRegistry;
    int32_t m_savedSuppress = 0;
    int32_t m_savedDefer = 0;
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
