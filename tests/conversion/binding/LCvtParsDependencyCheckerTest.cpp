// The dependency rules: masters that drive their dependants during a user's change, and the
// stereo 3-D modes that exclude each other.

#include "conversion/binding/LCvtParsDependencyChecker.h"

#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueChangeBatch.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Assignment = std::pair<const char*, double>;

class LCvtParsDependencyCheckerTest : public CvtParManagerFixture {
protected:
    void SetUp() override {
        CvtParManagerFixture::SetUp();
        RegisterCvtParHandlers(nullptr);
        ASSERT_TRUE(m_checker->IsConnected());
    }

    /// Publishes `values` as the program does (0x10400, no rule runs).
    void Prepare(std::initializer_list<Assignment> values) {
        for (const auto& [name, value] : values) {
            ASSERT_EQ(Send(name, value, kProgrammatic), "");
        }
    }

    /// Makes the record defaults with `values` changed the reference.
    void MakeReference(std::initializer_list<Assignment> values) {
        LCvtPars reference;
        for (const auto& [name, value] : values) {
            SetNumber(reference, name, value);
        }
        ASSERT_TRUE(
            LCvtParsTransfer::SetAsReference(reference, LCvtPars::AllGroups, kProgrammatic));
    }

    /// Sends `values` in one transaction with `flags`.
    void Change(std::initializer_list<Assignment> values, uint32_t flags) {
        const LValueChangeBatch batch(flags);
        for (const auto& [name, value] : values) {
            static_cast<void>(Send(name, value, flags));
        }
    }

    /// Expects each parameter's committed value.
    void ExpectLive(std::initializer_list<Assignment> values) {
        for (const auto& [name, value] : values) {
            EXPECT_DOUBLE_EQ(Live(name), value) << name;
        }
    }
};

// One master drives three overlap parameters from the reference: close := m, mindist := m plus
// the reference's distance between the two, minlen := m times the reference's ratio.
TEST_F(LCvtParsDependencyCheckerTest, OverlapMasterDrivesCloseMinDistAndMinLen) {
    struct Case {
        const char* name;
        uint32_t flags;
        double master;
        std::initializer_list<Assignment> reference;
        double close;
        double minDist;
        double minLen;
        bool rolledBack;
    };
    const Case cases[] = {
        // With the record defaults (0.003, 0.0031, 0.02): 0.006 gives 0.006 / 0.0061 / 0.04.
        {"user, defaults",
         kUser,
         0.006,
         {},
         0.006,
         0.006 + (0.0031 - 0.003),
         0.006 * 0.02 / 0.003,
         false},
        {"user, master 0", kUser, 0.0, {}, 0.0, 0.0031 - 0.003, 0.0, false},
        {"user, another reference",
         kUser,
         0.008,
         {{"o_overlap_close", 0.004}, {"o_overlap_mindist", 0.005}, {"o_overlap_minlen", 0.01}},
         0.008,
         0.008 + (0.005 - 0.004),
         0.008 * 0.01 / 0.004,
         false},
        // minlen 2.0 lies beyond the range's end 1.0: clamped silently under the quiet flag.
        {"user, dependant clamped", kUser, 0.3, {}, 0.3, 0.3 + (0.0031 - 0.003), 1.0, false},
        // Without the quiet flag the sends (flags less 0x8) report the range, and the user's
        // change rolls back with its dependants.
        {"user, not quiet",
         LValueMsg::kFlagByUser | LValueMsg::kFlagPhaseFinal,
         0.3,
         {},
         0.003,
         0.0031,
         0.02,
         true},
        // The program's changes run no rule.
        {"program", kProgrammatic, 0.006, {}, 0.003, 0.0031, 0.02, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeReference(c.reference);
        Prepare({{"o_overlap_master", 0.003},
                 {"o_overlap_close", 0.003},
                 {"o_overlap_mindist", 0.0031},
                 {"o_overlap_minlen", 0.02}});
        const std::string error = Send("o_overlap_master", c.master, c.flags);
        EXPECT_EQ(!error.empty(), c.rolledBack) << error;
        EXPECT_DOUBLE_EQ(Live("o_overlap_master"), c.rolledBack ? 0.003 : c.master);
        ExpectLive({{"o_overlap_close", c.close},
                    {"o_overlap_mindist", c.minDist},
                    {"o_overlap_minlen", c.minLen}});
    }
}

// The three recombine masters drive both stages: below 0.0002 the first stage alone follows the
// epsilon master and the second stays as the reference has it; from 0.0002 up the first stage
// takes 0.0001 and the second the master's epsilon and switch; both angles follow their master.
TEST_F(LCvtParsDependencyCheckerTest, RecombineMastersDriveBothStages) {
    struct Case {
        const char* name;
        std::initializer_list<Assignment> masters;
        uint32_t flags;
        std::initializer_list<Assignment> expected;
    };
    const Case cases[] = {
        {"small epsilon",
         {{"o_recombine_master", 1},
          {"o_recombine_epsilon_master", 0.00019},
          {"o_recombine_minangle_master", 30.0}},
         kUser,
         {{"o_recombine", 1},
          {"o_recombine2", 0},
          {"o_recombine_epsilon", 0.00019},
          {"o_recombine2_epsilon", 0.005},
          {"o_recombine_minangle", 30.0},
          {"o_recombine2_minangle", 30.0}}},
        {"epsilon at the split",
         {{"o_recombine_master", 1},
          {"o_recombine_epsilon_master", 0.0002},
          {"o_recombine_minangle_master", 45.0}},
         kUser,
         {{"o_recombine", 1},
          {"o_recombine2", 1},
          {"o_recombine_epsilon", 0.0001},
          {"o_recombine2_epsilon", 0.0002},
          {"o_recombine_minangle", 45.0},
          {"o_recombine2_minangle", 45.0}}},
        {"master off",
         {{"o_recombine_master", 0}, {"o_recombine_epsilon_master", 0.001}},
         kUser,
         {{"o_recombine", 0},
          {"o_recombine2", 0},
          {"o_recombine_epsilon", 0.0001},
          {"o_recombine2_epsilon", 0.001},
          {"o_recombine_minangle", 0.0},
          {"o_recombine2_minangle", 0.0}}},
        {"only the angle master",
         {{"o_recombine_minangle_master", 90.0}},
         kUser,
         {{"o_recombine", 1},
          {"o_recombine2", 1},
          {"o_recombine_epsilon", 0.0001},
          {"o_recombine2_epsilon", 0.0031},
          {"o_recombine_minangle", 90.0},
          {"o_recombine2_minangle", 90.0}}},
        {"program",
         {{"o_recombine_master", 0}, {"o_recombine_epsilon_master", 0.001}},
         kProgrammatic,
         {{"o_recombine", 1},
          {"o_recombine2", 1},
          {"o_recombine_epsilon", 0.0007},
          {"o_recombine2_epsilon", 0.0008},
          {"o_recombine_minangle", 0.0},
          {"o_recombine2_minangle", 0.0}}},
    };
    // The second stage's reference differs from its current values, so that the rows show
    // where a value comes from.
    MakeReference({{"o_recombine2", 0}, {"o_recombine2_epsilon", 0.005}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare({{"o_recombine_master", 1},
                 {"o_recombine_epsilon_master", 0.0031},
                 {"o_recombine_minangle_master", 0.0},
                 {"o_recombine", 1},
                 {"o_recombine2", 1},
                 {"o_recombine_epsilon", 0.0007},
                 {"o_recombine2_epsilon", 0.0008},
                 {"o_recombine_minangle", 0.0},
                 {"o_recombine2_minangle", 0.0}});
        Change(c.masters, c.flags);
        ExpectLive(c.expected);
    }
}

// The anchor masters: one length for the four angle anchors, one repeat count for the two
// scanner-simulation anchors.
TEST_F(LCvtParsDependencyCheckerTest, AnchorMastersDriveLengthsAndRepeats) {
    Change({{"o_anchor_minlen_master", 0.03}, {"o_anchor_scsim_master_rep", 7}}, kUser);
    ExpectLive({{"o_anchor_a0_minlen", 0.03},
                {"o_anchor_a1_minlen", 0.03},
                {"o_anchor_a2_minlen", 0.03},
                {"o_anchor_a3_minlen", 0.03},
                {"o_anchor_s0_r", 7},
                {"o_anchor_s1_r", 7}});

    Change({{"o_anchor_minlen_master", 0.05}, {"o_anchor_scsim_master_rep", 9}}, kProgrammatic);
    ExpectLive({{"o_anchor_a0_minlen", 0.03},
                {"o_anchor_a3_minlen", 0.03},
                {"o_anchor_s0_r", 7},
                {"o_anchor_s1_r", 7}});
}

// Of the time-multiplexed mode Z, left-only L and right-only R at most one stays on after a
// user's change; modes switched on together rank L over R over Z. The rule sends only what it
// changes.
TEST_F(LCvtParsDependencyCheckerTest, StereoModesExcludeEachOther) {
    struct Case {
        const char* name;
        std::initializer_list<Assignment> before;
        std::initializer_list<Assignment> change;
        uint32_t flags;
        double z;
        double l;
        double r;
        // The modes whose handlers the transaction touches, as the listeners hear them.
        const char* touched;
    };
    const Case cases[] = {
        {"left on over Z",
         {{"o_max_3d_zorlavan", 1}},
         {{"o_max_3d_left_only", 1}},
         kUser,
         0,
         1,
         0,
         "L Z"},
        {"left off again",
         {{"o_max_3d_left_only", 1}},
         {{"o_max_3d_left_only", 0}},
         kUser,
         0,
         0,
         0,
         "L"},
        {"right on over left",
         {{"o_max_3d_left_only", 1}},
         {{"o_max_3d_right_only", 1}},
         kUser,
         0,
         0,
         1,
         "R L"},
        {"Z on over right",
         {{"o_max_3d_right_only", 1}},
         {{"o_max_3d_zorlavan", 1}},
         kUser,
         1,
         0,
         0,
         "Z R"},
        {"left and right together",
         {},
         {{"o_max_3d_left_only", 1}, {"o_max_3d_right_only", 1}},
         kUser,
         0,
         1,
         0,
         "L R"},
        {"all three together",
         {},
         {{"o_max_3d_zorlavan", 1}, {"o_max_3d_right_only", 1}, {"o_max_3d_left_only", 1}},
         kUser,
         0,
         1,
         0,
         "Z R L"},
        {"another stereo value",
         {{"o_max_3d_zorlavan", 1}},
         {{"o_max_3d_eye_dist", 12.0}},
         kUser,
         1,
         0,
         0,
         ""},
        {"anaglyph is no mode",
         {{"o_max_3d_left_only", 1}},
         {{"o_max_3d_anaglyph", 0}},
         kUser,
         0,
         1,
         0,
         ""},
        {"program",
         {{"o_max_3d_zorlavan", 1}},
         {{"o_max_3d_left_only", 1}},
         kProgrammatic,
         1,
         1,
         0,
         "L"},
    };
    struct ModeListener {
        const char* path;
        const char* name;
    };
    const ModeListener modes[] = {{"Converter.max.3d.zorlavan", "Z"},
                                  {"Converter.max.3d.left.only", "L"},
                                  {"Converter.max.3d.right.only", "R"}};
    std::vector<std::unique_ptr<TraceListener>> listeners;
    std::vector<std::unique_ptr<LMsgRegistryFromRef>> refs;
    for (const ModeListener& mode : modes) {
        listeners.push_back(std::make_unique<TraceListener>(mode.name, &m_trace));
        refs.push_back(std::make_unique<LMsgRegistryFromRef>());
        ASSERT_TRUE(refs.back()->Connect(listeners.back().get(), mode.path, nullptr));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare({{"o_max_3d_zorlavan", 0},
                 {"o_max_3d_left_only", 0},
                 {"o_max_3d_right_only", 0},
                 {"o_max_3d_anaglyph", 1}});
        Prepare(c.before);
        m_trace.text.clear();
        Change(c.change, c.flags);
        ExpectLive({{"o_max_3d_zorlavan", c.z},
                    {"o_max_3d_left_only", c.l},
                    {"o_max_3d_right_only", c.r}});
        // The modes heard changing, in order (each touched handler notifies once).
        std::istringstream events(m_trace.text);
        std::string touched;
        for (std::string event; events >> event;) {
            if (event.find(":changing:") != std::string::npos) {
                touched += (touched.empty() ? "" : " ") + event.substr(0, event.find(':'));
            }
        }
        EXPECT_EQ(touched, c.touched) << m_trace.text;
    }
}

} // namespace
