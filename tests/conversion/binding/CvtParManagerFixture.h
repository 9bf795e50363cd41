#pragma once

// A fixture for the tests of the dependency rules and the parameter manager: the plug-in's
// conversion globals built per test in their documented order (the manager, the reference
// record, the dependency checker, the handler set given the checker), the two conversion
// counters at 0 as after the plug-in's start-up, a host display that records every redraw
// request, an empty registry store in memory and an environment of the test's own (so that
// neither the user's settings nor the process environment reach a test).

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LCvtParsDependencyChecker.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "conversion/binding/LInteractiveDisplayInterface.h"
#include "conversion/record/LCvtPars.h"
#include "platform/win/RegistryBackend.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/conversion/binding/CvtParGlobals.h"
#include "tests/conversion/record/CvtParsTesting.h"
#include "tests/support/TableEnvironment.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The names of `rows` in record order, joined by blanks.
inline std::string NamesOf(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    std::string names;
    for (const std::size_t i : rows) {
        names += (names.empty() ? "" : " ") + std::string(CvtParsTable[i].name);
    }
    return names;
}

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
        m_globals.SetUp(&m_environment);
        ASSERT_TRUE(m_manager->IsInstalled());
        ASSERT_TRUE(m_handlers->IsInstalled());
        m_manager->SetDisplay(&m_display);
    }

    // In the reverse order of construction, before the fixture checks the registry; the
    // listeners first.
    void TearDown() override {
        m_listenerRefs.clear();
        m_listeners.clear();
        m_globals.TearDown();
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

    /// Listens at `path` with a trace listener named `name`, until the test ends.
    TraceListener& Listen(const char* path, const char* name) {
        m_listeners.push_back(std::make_unique<TraceListener>(name, &m_trace));
        m_listenerRefs.push_back(std::make_unique<LMsgRegistryFromRef>());
        EXPECT_TRUE(m_listenerRefs.back()->Connect(m_listeners.back().get(), path, nullptr));
        return *m_listeners.back();
    }

    /// The record the handlers hold now.
    LCvtPars Published() {
        LCvtPars pars;
        EXPECT_TRUE(LCvtParsTransfer::ReadFromHandlers(pars, LCvtPars::AllGroups));
        return pars;
    }

    RecordingDisplay m_display;
    TableEnvironment m_environment;
    CvtParGlobals m_globals;
    std::unique_ptr<LCvtParManager>& m_manager = m_globals.manager;
    std::unique_ptr<LCvtPars>& m_reference = m_globals.reference;
    std::unique_ptr<LCvtParsDependencyChecker>& m_checker = m_globals.checker;
    std::unique_ptr<LCvtParHandlers>& m_handlers = m_globals.handlers;
    std::vector<std::unique_ptr<TraceListener>> m_listeners;
    std::vector<std::unique_ptr<LMsgRegistryFromRef>> m_listenerRefs;
};
