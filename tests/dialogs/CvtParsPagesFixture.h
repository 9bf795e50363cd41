#pragma once

// The conversion parameters as the plug-in publishes them, for the tests of the pages of the
// "Conversion Parameters" window: its conversion globals built in their start-up order and
// registered, over a registry store in memory and an environment of the test's own.

#include "conversion/LCvtPars.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "platform/win/RegistryBackend.h"
#include "tests/conversion/CvtParsTesting.h"
#include "tests/support/TableEnvironment.h"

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
