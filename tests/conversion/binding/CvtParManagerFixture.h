#pragma once

// A fixture for the tests of the dependency rules and the parameter manager: the plug-in's
// conversion globals built per test in their documented order (the manager, the reference
// record, the dependency checker, the handler set given the checker), the two conversion
// counters at 0 as after the plug-in's start-up, and a host display that records every redraw
// request.

#include "conversion/LCvtPars.h"
#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/binding/LInteractiveDisplayInterface.h"
#include "system/defines/LValueModifyMsgTo.h"
#include "tests/conversion/CvtParsTesting.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A host display that records each request as "redraw,on,force" (each 0 or 1).
class RecordingDisplay : public LInteractiveDisplayInterface {
public:
    void SetInteractiveDisplay(bool redraw, bool on, bool force) override {
        calls.push_back(std::to_string(redraw ? 1 : 0) + "," + std::to_string(on ? 1 : 0) + "," +
                        std::to_string(force ? 1 : 0));
    }
    std::vector<std::string> calls;
};

class CvtParManagerFixture : public ValueFixture {
protected:
    /// The flags of a change made by the user through a control (quiet, final step).
    static constexpr uint32_t kUser = LValueMsg::kFlagsProgrammatic | LValueMsg::kFlagByUser;
    static constexpr uint32_t kProgrammatic = LValueMsg::kFlagsProgrammatic;

    void SetUp() override {
        ValueFixture::SetUp();
        m_savedSuppress = ConversionSuppressCount;
        m_savedDefer = ConversionDeferCount;
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        m_manager = std::make_unique<LCvtParManager>();
        m_reference = std::make_unique<LCvtPars>();
        m_checker = std::make_unique<LCvtParsDependencyChecker>();
        m_handlers = std::make_unique<LCvtParHandlers>(*m_reference, m_checker.get());
        ASSERT_TRUE(m_manager->IsInstalled());
        ASSERT_TRUE(m_handlers->IsInstalled());
        m_manager->SetDisplay(&m_display);
    }

    // In the reverse order of construction, before the fixture checks the registry.
    void TearDown() override {
        m_handlers.reset();
        m_checker.reset();
        m_reference.reset();
        m_manager.reset();
        ConversionSuppressCount = m_savedSuppress;
        ConversionDeferCount = m_savedDefer;
        ValueFixture::TearDown();
    }

    /// The handler of the parameter `name`.
    LValueHandler& HandlerOf(std::string_view name) {
        return m_handlers->GetHandler(static_cast<int32_t>(RowOf(name)));
    }

    /// The committed value of `name` in `field` as a double (flags and integers included).
    double Live(std::string_view name, int32_t field = kValueFieldCurrent) {
        const LValue& value = HandlerOf(name).GetLiveValue();
        return CvtParsTable[RowOf(name)].kind == CvtParKind::Double ? value.GetDoubleValue(field)
                                                                    : value.GetIntValue(field);
    }

    /// Sends a number to `name`'s current value with `flags` (flags and integers with op 2,
    /// doubles with op 3), as a control does: a change of its own transaction. Returns the error
    /// text the change reported ("" for none).
    std::string Send(std::string_view name, double value, uint32_t flags = kUser) {
        LValueModifyMsgToReceiver to(&HandlerOf(name));
        const LValueModifyResult result =
            CvtParsTable[RowOf(name)].kind == CvtParKind::Double
                ? to.SendDouble(flags, value, kValueFieldCurrent)
                : to.SendInt(flags, static_cast<int32_t>(value), kValueFieldCurrent);
        return result.error.Text().CStr();
    }

    /// The record the handlers hold now.
    LCvtPars Published() {
        LCvtPars pars;
        EXPECT_TRUE(pars.ReadFromHandlers(LCvtPars::AllGroups));
        return pars;
    }

    RecordingDisplay m_display;
    std::unique_ptr<LCvtParManager> m_manager;
    std::unique_ptr<LCvtPars> m_reference;
    std::unique_ptr<LCvtParsDependencyChecker> m_checker;
    std::unique_ptr<LCvtParHandlers> m_handlers;

private:
    int32_t m_savedSuppress = 0;
    int32_t m_savedDefer = 0;
};
