// The parameter manager: its default sets, registration, set switches inside one change
// transaction with the session fields carried over, and the coalesced redraw requests.

#include "conversion/binding/LCvtParManager.h"

#include "conversion/binding/LCvtParsTransfer.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueHandlerBiRef.h"
#include "system/values/LValueHandlerDummy.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Counts the events of `kind` ("changing", "committed", ...) in a trace.
int CountEvents(const std::string& trace, const std::string& kind) {
    std::istringstream events(trace);
    int n = 0;
    for (std::string event; events >> event;) {
        n += event.find(":" + kind + ":") != std::string::npos ? 1 : 0;
    }
    return n;
}

class LCvtParManagerTest : public CvtParManagerFixture {
protected:
    /// Registers the manager and forgets what the registration did.
    void Register() {
        m_manager->EnsureRegistered();
        m_display.calls.clear();
        m_trace.text.clear();
    }

    /// Publishes, as the program does, the working record with the session fields of every kind
    /// changed and o_scale (a field of the set) changed; returns what was published.
    LCvtPars PublishSessionAndScale() {
        LCvtPars pars(m_manager->GetWorkingRecord());
        pars.o_zdv_addr_or_name = "Laser1";
        pars.o_max_interactive_rendering = true;
        pars.o_display_zdv_color = true;
        pars.o_color_hsv = true;
        pars.o_max_3d_enabled = true;
        pars.o_softblank = true;
        pars.o_preserve_z_scale = 2.5;
        pars.o_scale = 0.5;
        m_manager->PublishRecord(pars);
        EXPECT_TRUE(m_manager->GetWorkingRecord().Equals(pars, LCvtPars::AllGroups));
        return pars;
    }

    /// Sends `index` to "vorPane.CvtSet" with `flags`, as the selector of the parameters window
    /// does.
    void SendSetIndex(int32_t index, uint32_t flags) {
        LValueHandlerBiRef selector;
        ASSERT_TRUE(selector.Connect(nullptr, LCvtParManager::kSetPath, nullptr));
        static_cast<void>(selector.SendInt(flags, index, kValueFieldCurrent));
    }

    /// The published active-set index.
    int32_t PublishedSetIndex() {
        LValueHandlerBiRef selector;
        EXPECT_TRUE(selector.Connect(nullptr, LCvtParManager::kSetPath, nullptr));
        EXPECT_NE(selector.GetHandler(), GetDummyValueHandler());
        return selector.GetHandler()->GetLiveValue().GetIntValue(kValueFieldCurrent);
    }
};

// Both default sets are the record defaults with the common changes, and differ from each other
// exactly in the columns of set 0 and set 1; each user set starts as its default set, and the
// working record as user set 0.
TEST_F(LCvtParManagerTest, DefaultSetsAreTheRecordDefaultsWithTheirChanges) {
    struct Row {
        const char* name;
        double set0;
        double set1;
    };
    static const Row rows[] = {
        // Both sets (o_recombine_master, o_recombine_epsilon_master, o_recombine, o_recombine2 and
        // o_to_dot are set to their record defaults).
        {"o_check_grp", 1, 1},
        {"o_map_black_to_white", 0, 0},
        {"o_map_black_to_blanking", 0, 0},
        {"o_max_anchor_min_max", 1, 1},
        {"o_overlap_isplitup", 0, 0},
        {"o_to_dot_size", 0.01, 0.01},
        {"o_to_dot_dist0", 1, 1},
        {"o_animation_korr_max_grp", 1, 1},
        {"o_local_write", 0, 0},
        {"o_zdv_display", 1, 1},
        {"o_quiet", 1, 1},
        {"o_time_limit_en", 1, 1},
        // Set 0 alone (set 1 keeps the record default, which o_time_limit 10 is).
        {"o_time_limit", 2.0, 10.0},
        {"o_overlap_removal", 0, 1},
        {"o_overlap_passes_vec", 1, 3},
        {"o_keep_right", 0, 1},
        {"o_anchor_by_scansim", 0, 1},
        {"o_optimize_blanking", 0, 1},
        {"o_reshuffle_pic", 0, 1},
        {"o_animation_korrelation", 0, 1},
        {"o_optimize_timeout", 100, 6000},
    };
    const LCvtPars recordDefaults;
    const LCvtPars& set0 = m_manager->GetDefaultSet(LCvtParManager::kRealTimeSet);
    const LCvtPars& set1 = m_manager->GetDefaultSet(LCvtParManager::kRenderSet);
    std::vector<std::size_t> changed0;
    std::vector<std::size_t> changed1;
    std::vector<std::size_t> between;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(NumberOf(set0, row.name), row.set0);
        EXPECT_DOUBLE_EQ(NumberOf(set1, row.name), row.set1);
        const double recordDefault = NumberOf(recordDefaults, row.name);
        if (row.set0 != recordDefault) {
            changed0.push_back(RowOf(row.name));
        }
        if (row.set1 != recordDefault) {
            changed1.push_back(RowOf(row.name));
        }
        if (row.set0 != row.set1) {
            between.push_back(RowOf(row.name));
        }
    }
    EXPECT_EQ(NamesOf(DifferingRows(set0, recordDefaults)), NamesOf(changed0));
    EXPECT_EQ(NamesOf(DifferingRows(set1, recordDefaults)), NamesOf(changed1));
    EXPECT_EQ(NamesOf(DifferingRows(set0, set1)), NamesOf(between));
    EXPECT_EQ(between.size(), 9u);

    for (const int32_t i : {0, 1}) {
        EXPECT_TRUE(DifferingRows(m_manager->GetUserSet(i), m_manager->GetDefaultSet(i)).empty());
    }
    EXPECT_TRUE(DifferingRows(m_manager->GetWorkingRecord(), set0).empty());
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    EXPECT_FALSE(m_manager->IsRegistered());

    // One manager per process: a second one is not installed.
    const LCvtParManager second;
    EXPECT_FALSE(second.IsInstalled());
    EXPECT_EQ(GetCvtParManager(), m_manager.get());
}

// CopySessionFields carries from the working record exactly the rows whose session class its
// flags select: the device always, the viewport switches unless only the device is carried, the
// controller colour switch like them unless it is kept, the extended fields on request.
TEST_F(LCvtParManagerTest, CopySessionFieldsCarriesTheSelectedSessionClasses) {
    struct Case {
        bool extended;
        bool keepZdvColor;
        bool deviceOnly;
        std::vector<CvtParSession> carried;
        std::size_t rows;
    };
    using S = CvtParSession;
    const Case cases[] = {
        {false, false, false, {S::Device, S::Viewport, S::ZdvColor}, 14},
        {true, false, false, {S::Device, S::Viewport, S::ZdvColor, S::Extended}, 49},
        {false, true, false, {S::Device, S::Viewport}, 13},
        {true, true, false, {S::Device, S::Viewport, S::Extended}, 48},
        {false, false, true, {S::Device}, 1},
        {true, true, true, {S::Device}, 1},
    };
    Register();
    m_manager->PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
    const LCvtPars& working = m_manager->GetWorkingRecord();
    const LCvtPars defaults;
    ASSERT_EQ(DifferingRows(working, defaults).size(), CvtParsTable.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extended " << c.extended << " keepZdvColor "
                                        << c.keepZdvColor << " deviceOnly " << c.deviceOnly);
        LCvtPars record;
        m_manager->CopySessionFields(record, c.extended, c.keepZdvColor, c.deviceOnly);
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
            if (std::find(c.carried.begin(), c.carried.end(), CvtParsTable[i].session) !=
                c.carried.end()) {
                expected.push_back(i);
            }
        }
        EXPECT_EQ(expected.size(), c.rows);
        EXPECT_EQ(NamesOf(DifferingRows(record, defaults)), NamesOf(expected));
        for (const std::size_t i : expected) {
            EXPECT_TRUE(SameValue(record, working, i)) << CvtParsTable[i].name;
        }
    }
}

// The first registration publishes the index, the active default set as current and reference
// values, and the working record, without a redraw; later calls do nothing.
TEST_F(LCvtParManagerTest, EnsureRegisteredPublishesOnceWithoutARedraw) {
    Listen("Converter", "C");
    Listen(LCvtParManager::kSetPath, "S");
    m_manager->EnsureRegistered();
    EXPECT_TRUE(m_manager->IsRegistered());
    EXPECT_TRUE(m_handlers->IsRegistered());
    EXPECT_TRUE(m_checker->IsConnected());
    EXPECT_EQ(PublishedSetIndex(), 0);

    const LCvtPars& defaults = m_manager->GetDefaultSet(0);
    EXPECT_TRUE(DifferingRows(Published(), defaults).empty());
    EXPECT_TRUE(DifferingRows(m_manager->GetWorkingRecord(), defaults).empty());
    EXPECT_TRUE(DifferingRows(*m_reference, defaults).empty());
    EXPECT_DOUBLE_EQ(Live("o_time_limit", kValueFieldReference), 2.0);
    EXPECT_TRUE(m_display.calls.empty());
    EXPECT_FALSE(m_manager->IsRequestPending());
    EXPECT_EQ(ConversionSuppressCount, 0);
    EXPECT_EQ(ConversionDeferCount, 0);
    EXPECT_GT(CountEvents(m_trace.text, "committed"), 0);

    m_trace.text.clear();
    m_manager->EnsureRegistered();
    EXPECT_EQ(m_trace.text, "");
}

// SelectSet switches inside the one transaction of the index: the old user set keeps the
// published values, the new user set is published with the session fields carried over, its
// defaults become the reference, the index changes, and the host is asked for one redraw.
TEST_F(LCvtParManagerTest, SelectSetSwitchesInOneTransaction) {
    Register();
    const LCvtPars before = PublishSessionAndScale();
    Listen("Converter", "C");
    Listen(LCvtParManager::kSetPath, "S");
    m_display.calls.clear();
    m_trace.text.clear();

    EXPECT_EQ(m_manager->SelectSet(1), 0);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
    EXPECT_EQ(PublishedSetIndex(), 1);
    EXPECT_TRUE(DifferingRows(m_manager->GetUserSet(0), before).empty());
    LCvtPars expected(m_manager->GetDefaultSet(1));
    for (const char* name :
         {"o_zdv_addr_or_name", "o_max_interactive_rendering", "o_display_zdv_color", "o_color_hsv",
          "o_max_3d_enabled", "o_softblank", "o_preserve_z_scale"}) {
        expected.AssignPar(before, static_cast<int32_t>(RowOf(name)));
    }
    EXPECT_EQ(NamesOf(DifferingRows(Published(), expected)), "");
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), expected)), "");
    EXPECT_DOUBLE_EQ(Live("o_scale"), 1.0);
    EXPECT_TRUE(DifferingRows(*m_reference, m_manager->GetDefaultSet(1)).empty());
    EXPECT_DOUBLE_EQ(Live("o_time_limit", kValueFieldReference), 10.0);
    // One transaction: each listener hears one change and one commit, with the program's flags.
    EXPECT_EQ(m_trace.text, "S:changing:?:10400 C:changing:-:10400 S:committed:?:10400 "
                            "C:committed:-:10400");
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,1,0"});

    // The active set again: nothing is sent.
    m_trace.text.clear();
    EXPECT_EQ(m_manager->SelectSet(1), 1);
    EXPECT_EQ(m_trace.text, "");

    // Back to set 0: its values as they were left.
    EXPECT_EQ(m_manager->SelectSet(0), 1);
    EXPECT_EQ(NamesOf(DifferingRows(Published(), before)), "");
    EXPECT_TRUE(DifferingRows(*m_reference, m_manager->GetDefaultSet(0)).empty());
}

// The selector of the parameters window switches sets with the user flag: the dependency rules
// then bring the new set's dependants in line with its masters in the same transaction, which
// SelectSet (the program's flags) does not.
TEST_F(LCvtParManagerTest, UserSwitchRunsTheRulesOfTheNewSet) {
    Register();
    // Set 1 with an overlap master its dependants do not follow.
    m_manager->SelectSet(1);
    LCvtPars odd(m_manager->GetWorkingRecord());
    odd.o_overlap_master = 0.006;
    m_manager->PublishRecord(odd);
    m_manager->SelectSet(0);

    m_manager->SelectSet(1);
    EXPECT_DOUBLE_EQ(Live("o_overlap_master"), 0.006);
    EXPECT_DOUBLE_EQ(Live("o_overlap_close"), 0.003);
    m_manager->SelectSet(0);

    SendSetIndex(1, kUser);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
    EXPECT_DOUBLE_EQ(Live("o_overlap_master"), 0.006);
    EXPECT_DOUBLE_EQ(Live("o_overlap_close"), 0.006);
    EXPECT_DOUBLE_EQ(Live("o_overlap_mindist"), 0.006 + (0.0031 - 0.003));
    EXPECT_DOUBLE_EQ(Live("o_overlap_minlen"), 0.006 * 0.02 / 0.003);
}

// An interactive change of the index that acts on its final step only switches nothing before
// that step.
TEST_F(LCvtParManagerTest, InteractiveSwitchWaitsForTheFinalStep) {
    Register();
    constexpr uint32_t kInteractive = kUser | LValueMsg::kFlagFinalStepOnly;
    SendSetIndex(1, (kInteractive & ~LValueMsg::kFlagPhaseFinal) | LValueMsg::kFlagPhaseFirst);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    EXPECT_DOUBLE_EQ(Live("o_time_limit"), 2.0);

    SendSetIndex(1, kInteractive);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
    EXPECT_DOUBLE_EQ(Live("o_time_limit"), 10.0);
}

// A switch whose transaction fails rolls back as a whole: index, values and reference (the
// reference record, written at once by the switch, is put back too).
TEST_F(LCvtParManagerTest, FailedSwitchRollsBackAsAWhole) {
    Register();
    const LCvtPars before = Published();
    TraceListener& converter = Listen("Converter", "C");
    converter.onChanging = [this](LValueNotifyMsg&) {
        // Not quiet and out of range: the transaction fails.
        static_cast<void>(Send("o_overlap_close", 5.0, LValueMsg::kFlagPhaseFinal));
    };
    EXPECT_EQ(m_manager->SelectSet(1), 0);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    EXPECT_EQ(PublishedSetIndex(), 0);
    EXPECT_EQ(NamesOf(DifferingRows(Published(), before)), "");
    EXPECT_EQ(NamesOf(DifferingRows(*m_reference, m_manager->GetDefaultSet(0))), "");
    EXPECT_DOUBLE_EQ(Live("o_time_limit", kValueFieldReference), 2.0);

    // The next switch works.
    EXPECT_EQ(m_manager->SelectSet(1), 0);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
}

// Every committed change is read into the working record and asks for one redraw, however many
// values it changed and through however many of the manager's paths it is heard; intermediate
// steps of a change that acts on its final step are ignored.
TEST_F(LCvtParManagerTest, EachCommittedChangeIsReadAndRedrawsOnce) {
    Register();
    struct Case {
        const char* name;
        const char* parameter;
        double value;
        uint32_t flags;
        std::size_t redraws;
        bool read;
    };
    constexpr uint32_t kInteractive = kUser | LValueMsg::kFlagFinalStepOnly;
    const Case cases[] = {
        {"a conversion value", "o_scale", 0.75, kUser, 1, true},
        {"a host value below Converter.max", "o_max_3d_enabled", 1, kUser, 1, true},
        {"a master and its dependants", "o_anchor_minlen_master", 0.02, kUser, 1, true},
        {"an intermediate step", "o_scale", 0.5, kInteractive & ~LValueMsg::kFlagPhaseFinal, 0,
         false},
        {"its final step", "o_scale", 0.5, kInteractive, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_display.calls.clear();
        EXPECT_EQ(Send(c.parameter, c.value, c.flags), "");
        EXPECT_EQ(m_display.calls.size(), c.redraws);
        EXPECT_EQ(NumberOf(m_manager->GetWorkingRecord(), c.parameter) == c.value, c.read);
        if (c.read) {
            EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), Published())), "");
        }
    }

    // A whole record written in one batch.
    m_display.calls.clear();
    const LCvtPars changed = MakeChangedPars(1, CvtParChange::InRange);
    ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(changed, LCvtPars::AllGroups, kProgrammatic));
    EXPECT_EQ(m_display.calls.size(), 1u);
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), changed)), "");
    // The redraw says what the working record says about the interactive rendering.
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,1,0"});
}

// Requests are dropped while suppressed, remembered and merged while deferred (a complete
// redraw once asked for stays asked for), and run once when the last deferral ends.
TEST_F(LCvtParManagerTest, RequestsAreDroppedOrMergedUntilTheyRun) {
    struct Request {
        bool redraw;
        bool force;
    };
    enum class Hold { Nothing, Suppress, Defer, NoDisplay };
    struct Case {
        const char* name;
        Hold hold;
        std::vector<Request> requests;
        bool pending;
        std::vector<std::string> calls; // after the hold ends
    };
    const Case cases[] = {
        {"free", Hold::Nothing, {{true, false}}, false, {"1,0,0"}},
        {"suppressed", Hold::Suppress, {{true, true}}, false, {}},
        {"deferred, force then nothing",
         Hold::Defer,
         {{true, true}, {false, false}},
         true,
         {"1,0,1"}},
        {"deferred, force then a plain redraw",
         Hold::Defer,
         {{true, true}, {true, false}},
         true,
         {"1,0,1"}},
        {"deferred, no redraw", Hold::Defer, {{false, true}}, true, {"0,0,0"}},
        {"deferred, several plain redraws",
         Hold::Defer,
         {{true, false}, {true, false}},
         true,
         {"1,0,0"}},
        {"no display yet", Hold::NoDisplay, {{true, true}}, true, {"1,0,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_display.calls.clear();
        {
            std::unique_ptr<ConversionSuppressGuard> suppress;
            std::unique_ptr<ConversionDeferGuard> defer;
            if (c.hold == Hold::Suppress) {
                suppress = std::make_unique<ConversionSuppressGuard>();
            } else if (c.hold == Hold::Defer) {
                defer = std::make_unique<ConversionDeferGuard>();
            } else if (c.hold == Hold::NoDisplay) {
                m_manager->SetDisplay(nullptr);
            }
            for (const Request& request : c.requests) {
                m_manager->RequestConversion(request.redraw, request.force);
            }
            EXPECT_EQ(m_manager->IsRequestPending(), c.pending);
            if (c.hold != Hold::Nothing) {
                EXPECT_TRUE(m_display.calls.empty());
            }
            m_manager->SetDisplay(&m_display);
            if (c.hold == Hold::NoDisplay) {
                m_manager->RunPendingConversion();
            }
        }
        EXPECT_EQ(m_display.calls, c.calls);
        EXPECT_FALSE(m_manager->IsRequestPending());
        EXPECT_FALSE(m_manager->IsPendingRedraw());
        EXPECT_FALSE(m_manager->IsPendingForce());
        // Nothing is left to run.
        m_manager->RunPendingConversion();
        EXPECT_EQ(m_display.calls, c.calls);
    }
}

// LoadDefaultSet publishes a default set as the current values of the active set: the device
// and the viewport switches stay, o_display_zdv_color and the colour model take the default
// set's values, the index and the reference stay; one redraw at the end.
TEST_F(LCvtParManagerTest, LoadDefaultSetPublishesDefaultsAsCurrentValues) {
    Register();
    const LCvtPars before = PublishSessionAndScale();
    m_display.calls.clear();

    m_manager->LoadDefaultSet(1);
    LCvtPars expected(m_manager->GetDefaultSet(1));
    for (const char* name : {"o_zdv_addr_or_name", "o_max_interactive_rendering"}) {
        expected.AssignPar(before, static_cast<int32_t>(RowOf(name)));
    }
    EXPECT_EQ(NamesOf(DifferingRows(Published(), expected)), "");
    EXPECT_DOUBLE_EQ(Live("o_display_zdv_color"), 0);
    EXPECT_DOUBLE_EQ(Live("o_time_limit"), 10.0);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    EXPECT_DOUBLE_EQ(Live("o_time_limit", kValueFieldReference), 2.0);
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,1,0"});

    // No such set: nothing happens.
    m_display.calls.clear();
    m_manager->LoadDefaultSet(2);
    m_manager->LoadDefaultSet(-1);
    EXPECT_EQ(NamesOf(DifferingRows(Published(), expected)), "");
    EXPECT_TRUE(m_display.calls.empty());
}

// ResetAllSets puts both user sets back to their defaults and publishes set 0 with the device
// and, unless only the device is kept, the viewport switches and o_display_zdv_color; one
// complete redraw at the end.
TEST_F(LCvtParManagerTest, ResetAllSetsKeepsTheSessionAsAsked) {
    struct Case {
        bool deviceOnly;
        std::vector<const char*> kept;
        const char* redraw;
    };
    const Case cases[] = {
        {true, {"o_zdv_addr_or_name"}, "1,0,1"},
        {false,
         {"o_zdv_addr_or_name", "o_max_interactive_rendering", "o_display_zdv_color"},
         "1,1,1"},
    };
    Register();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceOnly);
        m_manager->SelectSet(1);
        const LCvtPars before = PublishSessionAndScale();
        m_manager->SelectSet(0);
        PublishSessionAndScale();
        m_display.calls.clear();

        m_manager->ResetAllSets(c.deviceOnly);
        EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
        EXPECT_EQ(PublishedSetIndex(), 0);
        for (const int32_t i : {0, 1}) {
            EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetUserSet(i), m_manager->GetDefaultSet(i))),
                      "");
        }
        LCvtPars expected(m_manager->GetDefaultSet(0));
        for (const char* name : c.kept) {
            expected.AssignPar(before, static_cast<int32_t>(RowOf(name)));
        }
        EXPECT_EQ(NamesOf(DifferingRows(Published(), expected)), "");
        EXPECT_EQ(NamesOf(DifferingRows(*m_reference, m_manager->GetDefaultSet(0))), "");
        EXPECT_EQ(m_display.calls, std::vector<std::string>{c.redraw});
    }
}

} // namespace
