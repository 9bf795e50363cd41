#pragma once

// The plug-in's conversion globals for one test, in their documented order of construction (the
// parameter manager, the reference record, the dependency checker, the handler set given the
// checker) over an empty registry store in memory, with the two conversion counters at 0 as
// after the plug-in's start-up; torn down in the reverse order, the registry and the counters
// given back.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/record/LCvtPars.h"
#include "platform/win/RegistryBackend.h"

#include <cstdint>
#include <memory>
#include <utility>

class CvtParGlobals {
public:
    /// Builds the globals; the manager reads its environment overrides from `environment`.
    void SetUp(LEnvironmentSourceInterface* environment) {
        m_savedSuppress = ConversionSuppressCount;
        m_savedDefer = ConversionDeferCount;
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        m_previousRegistry = SetRegistryBackend(MakeMemoryRegistryBackend());
        manager = std::make_unique<LCvtParManager>();
        manager->SetEnvironmentSource(environment);
        reference = std::make_unique<LCvtPars>();
        checker = std::make_unique<LCvtParsDependencyChecker>();
        handlers = std::make_unique<LCvtParHandlers>(*reference, checker.get());
    }
    /// Destroys them in the reverse order and gives the registry and the counters back.
    void TearDown() {
        handlers.reset();
        checker.reset();
        reference.reset();
        manager.reset();
        static_cast<void>(SetRegistryBackend(std::move(m_previousRegistry)));
        ConversionSuppressCount = m_savedSuppress;
        ConversionDeferCount = m_savedDefer;
    }

    std::unique_ptr<LCvtParManager> manager;
    std::unique_ptr<LCvtPars> reference;
    std::unique_ptr<LCvtParsDependencyChecker> checker;
    std::unique_ptr<LCvtParHandlers> handlers;

private:
    int32_t m_savedSuppress = 0;
    int32_t m_savedDefer = 0;
    std::unique_ptr<RegistryBackend> m_previousRegistry;
};
