/*
 * Follows a set of parameter handlers from construction through registration to the messages sent
 * to its published paths. The fixture builds a fresh set over a reference record for each test,
 * and the tests hold it against CvtParsTable, whose row numbers are also the handler numbers. A
 * path resolves only after RegisterCvtParHandlers has run on an installed set, so the tests that
 * look handlers up by path register first. A test that needs a different set must drop the
 * fixture's own before building it, because a set built beside an installed one stays uninstalled.
 */
#include "conversion/binding/LCvtParHandlers.h"

#include "conversion/binding/CvtParPath.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "system/values/LValueHandlerToRef.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/conversion/binding/CvtParHandlersFixture.h"
#include "tests/support/ValueFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using LCvtParHandlersTest = CvtParHandlersFixture;

// The path under which row i is published. The name is copied into a std::string to get the
// terminated text GetCvtParPath takes, and the result is returned as a string of its own,
// independent of the temporary path object.
std::string PathOfRow(std::size_t i) {
    const CvtParInfo& par = CvtParsTable[i];
    return GetCvtParPath(std::string(par.name).c_str(), GetCvtParTypeText(par.kind)).CStr();
}

// Every handler starts with the value its row describes: the default as current and reference
// value, the range, the step per movement unit (a fine step of a hundredth of it), the digits,
// marking off and enabled on.
TEST_F(LCvtParHandlersTest, HandlersStartAsTheirRowsDescribe) {
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        SCOPED_TRACE(par.name);
        const LValueHandler& handler = m_handlers->GetHandler(static_cast<int32_t>(i));
        const LValue& value = handler.GetLiveValue();
        EXPECT_FALSE(handler.HasPending());
        EXPECT_FALSE(value.HasReferenceMarking());
        EXPECT_TRUE(value.IsEnabled());
        switch (par.kind) {
        case CvtParKind::Bool:
        case CvtParKind::Int:
            // Flags and integers share one value type and one branch; a flag differs only in its
            // range. The assertion ends the whole test on a wrong type, before the typed reads
            // that follow.
            ASSERT_EQ(value.GetType(kValueFieldCurrent), kValueTypeInt);
            EXPECT_EQ(value.GetIntValue(kValueFieldCurrent), par.defaultValue);
            EXPECT_EQ(value.GetIntValue(kValueFieldReference), par.defaultValue);
            EXPECT_EQ(value.GetIntValue(kValueFieldMinimum), par.minimum);
            EXPECT_EQ(value.GetIntValue(kValueFieldMaximum), par.maximum);
            break;
        case CvtParKind::Double: {
            // Has to stop the test before the static_cast below, which does no check of its own.
            ASSERT_EQ(value.GetType(kValueFieldCurrent), kValueTypeDouble);
            // Defaults and limits are compared exactly, since they should arrive as the row holds
            // them. The steps further down come out of divisions and get the tolerant comparison
            // instead.
            EXPECT_EQ(value.GetDoubleValue(kValueFieldCurrent), par.defaultValue);
            EXPECT_EQ(value.GetDoubleValue(kValueFieldReference), par.defaultValue);
            EXPECT_EQ(value.GetDoubleValue(kValueFieldMinimum), par.minimum);
            EXPECT_EQ(value.GetDoubleValue(kValueFieldMaximum), par.maximum);
            const auto& typed = static_cast<const LValueDoubleFmt1&>(value);
            EXPECT_EQ(typed.GetIntDigits(), par.intDigits);
            EXPECT_EQ(typed.GetDecDigits(), par.decDigits);
            EXPECT_EQ(typed.GetWidthLimit(), 0);
            break;
        }
        case CvtParKind::String:
            ASSERT_EQ(value.GetType(kValueFieldCurrent), kValueTypeWText);
            EXPECT_EQ(std::string(value.GetTextValue(kValueFieldCurrent).CStr()), par.text);
            EXPECT_EQ(std::string(value.GetTextValue(kValueFieldReference).CStr()), par.text);
            // For a text the maximum field holds the greatest length, the limit that
            // PublishedValuesClampToTheirRanges runs into with 300 characters.
            EXPECT_EQ(value.GetIntValue(kValueFieldMaximum), 255);
            break;
        }
        if (par.kind != CvtParKind::String) {
            // These two lines test the row rather than the handler: the values clamp what is sent
            // to them, so a default outside its range could not be sent back unchanged.
            EXPECT_LE(par.minimum, par.defaultValue);
            EXPECT_LE(par.defaultValue, par.maximum);
            // The row gives the step in 65536ths: a row step of 65536 means 1.0 per movement unit
            // and 0.01 for the fine step.
            EXPECT_DOUBLE_EQ(value.GetDoubleValue(kValueFieldStep), par.step / 65536.0);
            EXPECT_DOUBLE_EQ(value.GetDoubleValue(kValueFieldFineStep), par.step / 65536.0 / 100.0);
        }
    }
    // Spelled out here because the loop compares each handler with its own row, and a wrong text
    // in the row would agree with itself.
    EXPECT_STREQ(HandlerOf("o_zdv_save_path").GetLiveValue().GetTextValue(1).CStr(),
                 "C:\\AutoSave\\vorPane");
    EXPECT_STREQ(HandlerOf("o_dest_dir").GetLiveValue().GetTextValue(1).CStr(), "vorPane");
}

// The first set is the process's; one built beside it is not, and once the first is gone no
// set is installed, so the registration and the transfers find nothing to act on.
TEST_F(LCvtParHandlersTest, OnlyTheFirstSetIsInstalled) {
    EXPECT_EQ(GetCvtParHandlers(), m_handlers.get());
    {
        // Declared before the second set, so that it is destroyed after the set that was given it
        // by reference.
        LCvtPars otherReference;
        const auto other = std::make_unique<LCvtParHandlers>(otherReference);
        EXPECT_FALSE(other->IsInstalled());
        EXPECT_EQ(GetCvtParHandlers(), m_handlers.get());
    }
    m_handlers.reset();
    EXPECT_EQ(GetCvtParHandlers(), nullptr);

    RegisterCvtParHandlers(nullptr);
    EXPECT_EQ(m_root->GetChildCount(), m_rootChildren);
    LCvtPars pars = MakeChangedParsInRange();
    // The record starts out changed from the defaults, so a failed read that reset it would show
    // up as differing rows, just like one that copied something in.
    const LCvtPars before = pars;
    EXPECT_FALSE(LCvtParsTransfer::ReadFromHandlers(pars, LCvtPars::AllGroups));
    EXPECT_FALSE(LCvtParsTransfer::WriteToHandlers(pars, LCvtPars::AllGroups, kProgrammatic));
    EXPECT_FALSE(LCvtParsTransfer::SetAsReference(pars, LCvtPars::AllGroups, kProgrammatic));
    EXPECT_TRUE(DifferingRows(pars, before).empty());
}

// Records what the registration has done when it tells its listener.
class PublishProbe : public LCvtParRegistrationInterface {
public:
    void OnCvtParHandlersPublished() override {
        ++calls;
        // The check is optional, and calling an empty std::function would throw.
        if (check) {
            check();
        }
    }
    int calls = 0;
    std::function<void()> check;
};

// After registration every parameter answers at its path, also written in another case, with
// its own handler; the 300 parameters of the stored groups have reference marking on, the 56
// others off.
TEST_F(LCvtParHandlersTest, RegistrationPublishesEveryPathAndMarksTheStoredGroups) {
    RegisterCvtParHandlers(nullptr);
    ASSERT_TRUE(m_handlers->IsRegistered());
    int32_t marked = 0;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        SCOPED_TRACE(par.name);
        const std::string path = PathOfRow(i);
        LValueHandlerToRef exact;
        ASSERT_TRUE(exact.SetPath(path.c_str(), nullptr));
        EXPECT_EQ(exact.GetHandler(), &m_handlers->GetHandler(static_cast<int32_t>(i)));
        std::string upper = path;
        // Shifts only a to z; digits and dots pass through, so "Converter.max.3d" becomes
        // "CONVERTER.MAX.3D" whatever the locale.
        for (char& c : upper) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        LValueHandlerToRef folded;
        ASSERT_TRUE(folded.SetPath(upper.c_str(), nullptr));
        EXPECT_EQ(folded.GetHandler(), exact.GetHandler());

        const bool marking = exact.GetHandler()->GetLiveValue().HasReferenceMarking();
        // Compared in both directions: a stored parameter without marking fails just as an
        // unstored one with it. The total after the loop also catches a row moved to another
        // group, which this comparison alone would accept.
        EXPECT_EQ(marking, IsCvtParSelected(par.group, LCvtPars::StoredGroups));
        marked += marking ? 1 : 0;
    }
    EXPECT_EQ(marked, 300);
    // Samples given by name, so that they do not depend on IsCvtParSelected, which the loop takes
    // its expectation from.
    for (const char* name : {"o_max_interactive_rendering", "o_debug_int1", "o_zdv_addr_or_name"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HandlerOf(name).GetLiveValue().HasReferenceMarking());
    }
    for (const char* name :
         {"o_max_3d_enabled", "o_max_epsilon_minlen", "o_convert_stroked", "o_scale"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HandlerOf(name).GetLiveValue().HasReferenceMarking());
    }
}

// The listener hears of the registration once, when every handler is published and before the
// first marking message; a second registration, with any node, does nothing at all.
TEST_F(LCvtParHandlersTest, RegistrationRunsOnceAndTellsItsListenerBetweenTheSteps) {
    // The fixture's set must go first; otherwise the new one would not be installed and the
    // registration would pass it by, leaving the probe uncalled.
    m_handlers.reset();
    PublishProbe probe;
    m_handlers = std::make_unique<LCvtParHandlers>(m_reference, &probe);
    probe.check = [this] {
        for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
            SCOPED_TRACE(CvtParsTable[i].name);
            LValueHandlerToRef ref;
            // Inside the lambda a failed assertion leaves only the lambda; the registration and
            // the rest of the test still run.
            ASSERT_TRUE(ref.SetPath(PathOfRow(i).c_str(), nullptr));
            EXPECT_EQ(ref.GetHandler(), &m_handlers->GetHandler(static_cast<int32_t>(i)));
            EXPECT_FALSE(ref.GetHandler()->GetLiveValue().HasReferenceMarking());
        }
        // A registration started from the listener returns at once.
        RegisterCvtParHandlers(nullptr);
    };
    RegisterCvtParHandlers(nullptr);
    // Also proves that the nested registration in the check returned early, since another pass
    // would have called the probe again.
    EXPECT_EQ(probe.calls, 1);

    // Marking switched off by hand stays off through later registrations.
    LValueModifyMsgToReceiver scale(&HandlerOf("o_scale"));
    // o_scale belongs to the stored groups, so a registration that ran its marking step again
    // would switch this back on and give itself away.
    static_cast<void>(scale.SendBool(kProgrammatic, false, kValueFieldReferenceMarking));
    RegisterCvtParHandlers(nullptr);
    // Calls the set directly with a real node, to show that the guard against a second run does
    // not depend on the free function or on a null node.
    m_handlers->Register(m_root);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_FALSE(HandlerOf("o_scale").GetLiveValue().HasReferenceMarking());
    m_handlers.reset(); // before the probe goes
}

// The values clamp what reaches them through their paths: flags to 0 and 1, numbers to their
// ranges (NaN to the minimum), texts to 255 characters.
TEST_F(LCvtParHandlersTest, PublishedValuesClampToTheirRanges) {
    RegisterCvtParHandlers(nullptr);
    const std::string longText(300, 'x');
    struct Case {
        const char* name;
        std::function<void(LValueHandlerToRef&)> send;
        std::function<void(const LValue&)> expect;
    };
    // These helpers build the actions for the table. They capture the number by value because
    // their parameter is gone by the time a row runs, and they drop the send result because the
    // test judges the live value alone.
    const auto sendInt = [](int32_t v) {
        return [v](LValueHandlerToRef& to) {
            static_cast<void>(to.SendInt(kProgrammatic, v, kValueFieldCurrent));
        };
    };
    const auto sendDouble = [](double v) {
        return [v](LValueHandlerToRef& to) {
            static_cast<void>(to.SendDouble(kProgrammatic, v, kValueFieldCurrent));
        };
    };
    const auto isInt = [](int32_t v) {
        return [v](const LValue& value) { EXPECT_EQ(value.GetIntValue(kValueFieldCurrent), v); };
    };
    const auto isDouble = [](double v) {
        return [v](const LValue& value) { EXPECT_EQ(value.GetDoubleValue(kValueFieldCurrent), v); };
    };
    // Most rows go just past a limit: 100000 becomes 99999, and 2 becomes 1 for a flag. The -1e99
    // row sits on its limit and must come through unchanged, while infinity falls back to 1e99.
    // NaN compares false with any limit, so an ordinary comparison would not catch it; it must
    // still end at the minimum, 0.01.
    const Case cases[] = {
        {"o_smart_interpolate", sendInt(2), isInt(1)},
        {"o_smart_interpolate", sendInt(-1), isInt(0)},
        {"o_max_3d_plane_dist", sendDouble(0.0), isDouble(1e-6)},
        {"o_time_limit", sendDouble(0.0), isDouble(0.01)},
        {"o_time_limit", sendDouble(std::numeric_limits<double>::quiet_NaN()), isDouble(0.01)},
        {"o_max_debug_dbl1", sendDouble(-1e99), isDouble(-1e99)},
        {"o_max_debug_dbl1", sendDouble(std::numeric_limits<double>::infinity()), isDouble(1e99)},
        {"o_scsim_oversample", sendInt(0), isInt(1)},
        {"o_ld2000_no", sendInt(100000), isInt(99999)},
        {"o_ilda_frames", sendInt(40000), isInt(32767)},
        {"o_dest_dir",
         [&longText](LValueHandlerToRef& to) {
             static_cast<void>(to.SendString(kProgrammatic, longText.c_str(), kValueFieldCurrent));
         },
         [&longText](const LValue& value) {
             EXPECT_EQ(std::string(value.GetTextValue(kValueFieldCurrent).CStr()),
                       longText.substr(0, 255));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LValueHandlerToRef to;
        // The empty type text is enough, as it has no effect on the path. Sending goes through the
        // path and reading through the handler's number, so a row passes only if both reach the
        // same value.
        ASSERT_TRUE(to.SetPath(GetCvtParPath(c.name, "").CStr(), nullptr));
        c.send(to);
        c.expect(HandlerOf(c.name).GetLiveValue());
    }
}

} // namespace
