/*
 * Puts the parameter record through comparing, copying, merging and the trip to the published
 * values and back, one row of the parameter table at a time. The record tests start from
 * MakeChangedPars, which differs from a fresh record in all 132 rows, so the rows that
 * DifferingRows reports show which fields an operation took, and their number is held against the
 * group mask. The transfer tests use the fixture's live handlers: PushToValues sets them,
 * ReadFromValues returns the committed values and ReadFromValueSnapshots the working ones. The two
 * readings differ only while a change transaction is open, so the listener and the nested batch
 * look at them at that moment. Listeners have to be connected before the push they are to hear.
 */
#include "preview/LSuperPreviewPars.h"

#include "system/messages/LMsgReceiverMS.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"
#include "system/values/LValueNotifyMsg.h"
#include "system/values/LValueNotifyMsgDecoder.h"
#include "tests/preview/SuperPreviewParsTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Compares unequal to every number and to itself, so a field holding it can match only where
// something other than its value decides.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The masks the system passes, the exclusion form, and none.
struct MaskCase {
    uint32_t mask;
    // How many of the 132 rows the mask selects.
    std::size_t selected;
};
// The exclusion form 0x2ffff adds a bit to 0xffff and yet selects fewer rows, 72 instead of 132.
// It is not the complement of 0x1, although 60 and 72 add up to 132: o_bg3_size_y is selected by
// both.
const MaskCase kMaskCases[] = {
    {0x10, 28}, {0x1, 60}, {0xffff, 132}, {0x2ffff, 72}, {0, 0},
};

// ---------------------------------------------------------------------------------------------
// The record on its own

TEST(LSuperPreviewParsTest, SetDefaultsRestoresEveryField) {
    LSuperPreviewPars pars = MakeChangedPars();
    // A precondition: a field that already stood at its default would pass the check after
    // SetDefaults without having been restored.
    ASSERT_EQ(DifferingRows(pars, LSuperPreviewPars()).size(), 132u);
    pars.SetDefaults();
    EXPECT_TRUE(DifferingRows(pars, LSuperPreviewPars()).empty());
    // Literal values back up the comparison with a fresh record, which could not show a wrong
    // default that both records share.
    EXPECT_TRUE(pars.o_bg0_filename.IsEmpty());
    EXPECT_EQ(pars.o_fog_dir, -70.0f);
    EXPECT_EQ(pars.o_fog_cloud_coverage, 115);
    EXPECT_TRUE(pars.o_draw_text_shadow);
}

// Numbers are compared with a tolerance, ints, bools and texts exactly. Each case changes one
// field of a fresh record and compares it with another fresh record under all groups.
TEST(LSuperPreviewParsTest, EqualsComparesByKind) {
    struct Case {
        const char* name;
        void (*change)(LSuperPreviewPars&);
        bool equal;
    };
    // The float cases lie on both sides of the tolerance. Near 1 a difference of about 5e-7 still
    // counts as equal and 1e-5 does not; next to 0, where a relative tolerance would shrink to
    // nothing, 1e-31 is equal and 1e-29 is not. The negative case shows that the sign of so small
    // a number does not matter.
    static const Case cases[] = {
        {"1 and 1.0000005", [](LSuperPreviewPars& p) { p.o_graphics_intensity = 1.0000005f; },
         true},
        {"1 and 1.00001", [](LSuperPreviewPars& p) { p.o_graphics_intensity = 1.00001f; }, false},
        {"0 and 1e-31", [](LSuperPreviewPars& p) { p.o_fakt = 1e-31f; }, true},
        {"0 and 1e-29", [](LSuperPreviewPars& p) { p.o_fakt = 1e-29f; }, false},
        {"0 and -1e-31", [](LSuperPreviewPars& p) { p.o_scanner_pos_z = -1e-31f; }, true},
        {"NaN", [](LSuperPreviewPars& p) { p.o_fog_speed = kNaN; }, false},
        {"an int", [](LSuperPreviewPars& p) { p.o_beam_detect_repeat = 1; }, false},
        {"a bool", [](LSuperPreviewPars& p) { p.o_fog_acos = true; }, false},
        {"letter case", [](LSuperPreviewPars& p) { p.o_bg1_filename = "a.png"; }, false},
        {"an empty text", [](LSuperPreviewPars& p) { p.o_bg1_filename = ""; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LSuperPreviewPars pars;
        c.change(pars);
        EXPECT_EQ(pars.Equals(LSuperPreviewPars(), LSuperPreviewPars::AllGroups), c.equal);
        // Asked the other way round as well, since the answer must not depend on which record is
        // the receiver.
        EXPECT_EQ(LSuperPreviewPars().Equals(pars, LSuperPreviewPars::AllGroups), c.equal);
        EXPECT_TRUE(pars.Equals(pars, LSuperPreviewPars::AllGroups)); // itself, even with a NaN
    }

    // The table compares with the default, which is an empty text for this field, so letter case
    // needs two records that both hold a name.
    LSuperPreviewPars upper;
    upper.o_bg1_filename = "A.png";
    LSuperPreviewPars lower;
    lower.o_bg1_filename = "a.png";
    EXPECT_FALSE(upper.Equals(lower, LSuperPreviewPars::AllGroups));
    lower.o_bg1_filename = "A.png";
    EXPECT_TRUE(upper.Equals(lower, LSuperPreviewPars::AllGroups));
}

// A record equals itself under every mask, and any other record under a mask that selects
// nothing; each group's difference counts only under masks that select that group.
TEST(LSuperPreviewParsTest, EqualsLooksAtTheSelectedGroupsOnly) {
    const LSuperPreviewPars defaults;
    const LSuperPreviewPars changed = MakeChangedPars();
    static const uint32_t masks[] = {0, 0x1, 0x10, 0x20, 0xffff, 0x2ffff, 0xffffffff};
    for (const uint32_t mask : masks) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << mask);
        EXPECT_TRUE(changed.Equals(changed, mask));
        // With every row different, the two records can be equal only where the mask selects no
        // row. The row count therefore gives the expected answer, also for 0x20 and 0xffffffff,
        // which kMaskCases does not list.
        EXPECT_EQ(defaults.Equals(changed, mask), CountSuperPreviewParsSelected(mask) == 0);
    }

    struct Case {
        const char* field;
        uint32_t mask;
        bool equal;
    };
    // Each field is the only one changed, so "equal" means that the mask leaves its group out.
    // o_fog_oversample shows the exclusion form: selected by 0xffff, left out by 0x2ffff.
    static const Case cases[] = {
        {"o_fog_rot", 0x10, false},
        {"o_fog_rot", 0x1, false},
        {"o_fog_3d", 0x10, true},
        {"o_fog_3d", 0x1, true},
        {"o_fog_3d", 0xffff, false},
        {"o_bg3_size_y", 0x10, true},
        {"o_bg3_size_y", 0x1, false},
        {"o_bg3_size_y", 0x2ffff, false},
        {"o_fog_oversample", 0xffff, false},
        {"o_fog_oversample", 0x2ffff, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " under 0x" << std::hex << c.mask);
        LSuperPreviewPars pars;
        ChangeRow(pars, RowOf(c.field));
        EXPECT_EQ(pars.Equals(defaults, c.mask), c.equal);
    }
}

// Assign takes the fields the mask selects and leaves the others as they were.
TEST(LSuperPreviewParsTest, AssignCopiesTheSelectedGroupsOnly) {
    const LSuperPreviewPars defaults;
    const LSuperPreviewPars changed = MakeChangedPars();
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        LSuperPreviewPars assigned;
        assigned.Assign(changed, c.mask);
        // The target began at the defaults, so the rows that now differ are the ones taken. Their
        // number matches the mask's count and each of them is selected, which together make them
        // exactly the selected rows: for 0x10, 28 rows taken and all 28 in the mask.
        const std::vector<std::size_t> taken = DifferingRows(assigned, defaults);
        EXPECT_EQ(taken.size(), c.selected);
        EXPECT_EQ(CountSelected(taken, c.mask), c.selected);
        // The pointer arrays are not part of what is assigned: they still lead to this record's
        // own fields.
        EXPECT_EQ(assigned.bgIntensity[2], &assigned.o_bg2_intensity);
    }

    // Main alone: the OpenGL switches, backgrounds and Advanced fields keep their values.
    LSuperPreviewPars main;
    main.Assign(changed, LSuperPreviewPars::MainOnly);
    EXPECT_EQ(main.o_fog_rot, changed.o_fog_rot);
    EXPECT_EQ(main.o_sim_color_delayf, changed.o_sim_color_delayf);
    EXPECT_EQ(main.o_enhanced_lines, defaults.o_enhanced_lines);
    EXPECT_EQ(main.o_bg0, defaults.o_bg0);
    EXPECT_EQ(main.o_fog_cloud_coverage, defaults.o_fog_cloud_coverage);

    // A string shares the other's text block; assigning the record to itself changes nothing.
    EXPECT_EQ(main.o_bg0_filename.CStr(), defaults.o_bg0_filename.CStr());
    LSuperPreviewPars all;
    all.Assign(changed, LSuperPreviewPars::AllGroups);
    EXPECT_EQ(all.o_bg3_filename.CStr(), changed.o_bg3_filename.CStr());
    // With source and target the same object, each string is assigned from itself and must keep
    // its text.
    all.Assign(all, LSuperPreviewPars::AllGroups);
    EXPECT_TRUE(DifferingRows(all, changed).empty());
}

// A three-way merge, decided field by field: a selected field takes the other's value only if this
// record still holds the base's value. A change made here wins, even where the other record
// changed the same field.
TEST(LSuperPreviewParsTest, Merge3KeepsOwnChangesAndFollowsTheOther) {
    struct Case {
        const char* field;
        bool changedHere;
        bool changedThere;
        bool takesOther;
    };
    // Under the mask 0x10 (Main alone), as the window applies a stream file's parameters.
    static const Case cases[] = {
        {"o_fog_rot", false, true, true},             // follows the other
        {"o_line_width", true, true, false},          // changed here: kept
        {"o_beam_detect_repeat", true, false, false}, // changed here only: kept
        {"o_sim_intensity", false, true, true},
        {"o_fog_3d", false, true, false},    // OpenGL: not selected
        {"o_bg1_pos_x", false, true, false}, // Backgrounds: not selected
        {"o_sim_af", false, true, false},    // Advanced: not selected
    };
    const LSuperPreviewPars base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::size_t row = RowOf(c.field);
        LSuperPreviewPars here = base;
        LSuperPreviewPars other = base;
        if (c.changedHere) {
            // The two sides get different variants, 1 here and 2 there, so that a conflict such as
            // o_line_width shows whose value survived.
            ChangeRow(here, row, 1);
        }
        if (c.changedThere) {
            ChangeRow(other, row, 2);
        }
        const LSuperPreviewPars before = here;
        here.Merge3(base, other, LSuperPreviewPars::MainOnly);
        EXPECT_TRUE(SameValue(here, c.takesOther ? other : before, row));
        // Also proves that no neighbouring row moved: one row differs where the other's value was
        // taken, none where it was kept.
        EXPECT_EQ(DifferingRows(here, before).size(), c.takesOther ? 1u : 0u);
    }

    // No shortcut: with itself as the base every selected field takes the other's value, with
    // itself as the other nothing changes.
    const LSuperPreviewPars changed = MakeChangedPars();
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        LSuperPreviewPars self = changed;
        // Here the base is the record being written. Each field equals its own base, so each
        // selected one falls back to the default held by the other record: under 0x10, 28 rows
        // change and 104 stay changed from the defaults.
        self.Merge3(self, base, c.mask);
        EXPECT_EQ(DifferingRows(self, changed).size(), c.selected);
        EXPECT_EQ(DifferingRows(self, base).size(), 132 - c.selected);
        LSuperPreviewPars same = changed;
        // The other is the record being written, so taking its value and keeping one's own come to
        // the same.
        same.Merge3(base, same, c.mask);
        EXPECT_TRUE(DifferingRows(same, changed).empty());
    }
}

// The background arrays of every record point into that record: copies never take the source's
// pointers.
TEST(LSuperPreviewParsTest, BackgroundArraysPointIntoTheirOwnRecord) {
    const LSuperPreviewPars source = MakeChangedPars();
    const LSuperPreviewPars copy(source);
    // Constructed first and assigned afterwards, because copy construction and assignment are
    // separate ways in which the source's pointers could get across.
    LSuperPreviewPars assigned;
    assigned = source;
    for (const LSuperPreviewPars* pars :
         std::initializer_list<const LSuperPreviewPars*>{&source, &copy, &assigned}) {
        const LSuperPreviewPars& p = *pars;
        const std::size_t first = RowOf("o_bg0");
        for (int32_t n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
            SCOPED_TRACE(n);
            // Eight rows per background: mode, load, file name, intensity, size, position.
            const std::size_t row = first + 8 * static_cast<std::size_t>(n);
            // The row is computed, so the table has to keep the backgrounds together and their
            // eight fields in this order. For n = 2 the row is first + 16, and f[3] is the
            // intensity of background 2.
            const SuperPreviewParField* f = &SuperPreviewParFields[row];
            EXPECT_EQ(p.bgMode[n], &(p.*f[0].intField));
            EXPECT_EQ(p.bgLoad[n], &(p.*f[1].boolField));
            EXPECT_EQ(p.bgFilename[n], &(p.*f[2].stringField));
            EXPECT_EQ(p.bgIntensity[n], &(p.*f[3].floatField));
            EXPECT_EQ(p.bgSizeX[n], &(p.*f[4].floatField));
            EXPECT_EQ(p.bgSizeY[n], &(p.*f[5].floatField));
            EXPECT_EQ(p.bgPosX[n], &(p.*f[6].floatField));
            EXPECT_EQ(p.bgPosY[n], &(p.*f[7].floatField));
        }
    }
    EXPECT_EQ(copy.bgFilename[3], &copy.o_bg3_filename);
    EXPECT_TRUE(DifferingRows(copy, source).empty());
    EXPECT_TRUE(DifferingRows(assigned, source).empty());

    // Writing through the copy's array must land in the copy and leave the source alone.
    LSuperPreviewPars edited(source);
    *edited.bgPosY[1] = 5.5f;
    EXPECT_EQ(edited.o_bg1_pos_y, 5.5f);
    EXPECT_NE(source.o_bg1_pos_y, 5.5f);
}

// ---------------------------------------------------------------------------------------------
// The transfer to and from the published values

using LSuperPreviewParsValuesTest = SuperPreviewValuesFixture;

// The push sets current values only: the references stay at their defaults, and no handler is left
// with a pending change once the call returns.
TEST_F(LSuperPreviewParsValuesTest, PushThenReadGivesTheSameRecord) {
    const LSuperPreviewPars changed = MakeChangedPars();
    changed.PushToValues(LSuperPreviewPars::AllGroups);
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        SCOPED_TRACE(SuperPreviewParsTable[i].name);
        EXPECT_TRUE(ValueHoldsRow(Live(i), kValueFieldCurrent, changed, i));
        EXPECT_TRUE(ValueAtDefault(Live(i), kValueFieldReference, i));
        EXPECT_FALSE(m_globals.GetHandler(i).HasPending());
    }
    // Starts at the defaults, from which every pushed row differs, so a field that the reading
    // skipped would show up as a difference.
    LSuperPreviewPars read;
    read.ReadFromValues();
    EXPECT_TRUE(DifferingRows(read, changed).empty()); // floats bit for bit
    // No transaction is open any more, so the snapshots must agree with the committed values.
    LSuperPreviewPars snapshots;
    snapshots.ReadFromValueSnapshots();
    EXPECT_TRUE(DifferingRows(snapshots, changed).empty());
}

TEST_F(LSuperPreviewParsValuesTest, PushSendsTheSelectedGroupsOnly) {
    const LSuperPreviewPars defaults;
    const LSuperPreviewPars changed = MakeChangedPars();
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        // Puts all values back first. The handlers live through the whole loop, and rows sent
        // under the previous mask would otherwise be counted again.
        defaults.PushToValues(LSuperPreviewPars::AllGroups);
        changed.PushToValues(c.mask);
        LSuperPreviewPars read;
        read.ReadFromValues();
        const std::vector<std::size_t> sent = DifferingRows(read, defaults);
        EXPECT_EQ(sent.size(), c.selected);
        EXPECT_EQ(CountSelected(sent, c.mask), c.selected);
        // The rows that were not sent are still at their defaults and differ from the changed
        // record: 132 - 28 = 104 under 0x10.
        EXPECT_EQ(DifferingRows(read, changed).size(), 132 - c.selected);
    }
}

// The published values clamp what the record sends them, silently: NaN becomes the minimum, an
// infinity the nearer end, a long file name its first 255 characters.
TEST_F(LSuperPreviewParsValuesTest, OutOfRangeValuesComeBackClamped) {
    struct Case {
        const char* field;
        // Held as a double so that one table serves int and float fields; it is cast to the
        // field's type when stored.
        double sent;
        double published;
    };
    static const Case cases[] = {
        {"o_beam_detect_repeat", -500, -100},
        {"o_fog_cloud_coverage", 1000, 255},
        {"o_sim_o", 0, 1},
        {"o_fog_force", -3, 0},
        {"o_sim_pic_speed", 0, 0.001},
        {"o_graphics_intensity", 9.5, 9},
        {"o_line_width", -1, 0},
        {"o_fog_speed", kNaN, -1e6},
        {"o_fog_rot", -kInfinity, -360},
        {"o_bg2_intensity", kInfinity, 9},
        {"o_graphics_intensity_dyn_up", 0.5, 1},
    };
    LSuperPreviewPars sent;
    for (const Case& c : cases) {
        // The visitor passes a pointer to member, and its type picks the branch at compile time.
        // The expression sent.*member is an lvalue, so decltype gives a reference type, and the
        // comparison has to be with int32_t& and float&. Bool and string fields match neither
        // branch and stay untouched.
        VisitSuperPreviewParField(RowOf(c.field), [&](auto member) {
            if constexpr (std::is_same_v<decltype(sent.*member), int32_t&>) {
                sent.*member = static_cast<int32_t>(c.sent);
            } else if constexpr (std::is_same_v<decltype(sent.*member), float&>) {
                sent.*member = static_cast<float>(c.sent);
            }
        });
    }
    sent.o_bg2_filename = std::string(300, 'f').c_str();
    sent.PushToValues(LSuperPreviewPars::AllGroups);

    LSuperPreviewPars read;
    read.ReadFromValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const std::size_t row = RowOf(c.field);
        // The published value is a double and must hit the end of the range exactly.
        EXPECT_EQ(NumberOf(Live(row), kValueFieldCurrent), c.published);
        VisitSuperPreviewParField(row, [&](auto member) {
            if constexpr (std::is_arithmetic_v<std::remove_cvref_t<decltype(read.*member)>>) {
                // The record holds a float, so the expected value is rounded to single precision
                // first: 0.001 comes back as 0.001f, which is not the same number as the double
                // 0.001.
                EXPECT_EQ(static_cast<double>(read.*member),
                          static_cast<double>(static_cast<float>(c.published)));
            }
        });
    }
    EXPECT_EQ(read.o_sim_pic_speed, 0.001f);
    EXPECT_EQ(read.o_bg2_filename.GetLength(), 255);
    EXPECT_EQ(read.o_bg2_filename, XAString<char>(std::string(255, 'f').c_str()));
    // One row per case and one for the file name, 12 in all. The other 120 come back as they were
    // sent, at their defaults.
    EXPECT_EQ(DifferingRows(read, LSuperPreviewPars()).size(), std::size(cases) + 1);
}

// Hears every notification of the 132 handlers; at the first one it reads the record both ways.
class RecordListener : public LMsgReceiverMS, public LValueNotifyMsgDecoder {
public:
    // The listener is a local of the test and goes before the fixture's handlers, so it
    // disconnects from them first.
    ~RecordListener() override { DisconnectAll(); }

    // Both base classes have a Receive; this override sends messages to the decoder, which sorts
    // them into the handlers below.
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
    void OnChanging(LValueNotifyMsg& message) override {
        Hear(message);
        // Only the first notification fills the two records, while the transaction is still under
        // way; later ones must not overwrite that view.
        if (!firstCommitted) {
            firstCommitted.emplace();
            firstCommitted->ReadFromValues();
            firstWorking.emplace();
            firstWorking->ReadFromValueSnapshots();
        }
    }
    void OnRolledBack(LValueNotifyMsg& message) override { Hear(message); }
    void OnCommitted(LValueNotifyMsg& message) override { Hear(message); }

    // Per handler, the kinds it was heard with ("0" changing, "1" rolled back, "2" committed).
    std::map<const LValueHandler*, std::string> heard;
    // One entry per notification heard, from whichever handler.
    std::vector<uint32_t> flags;
    std::optional<LSuperPreviewPars> firstCommitted;
    std::optional<LSuperPreviewPars> firstWorking;

private:
    void Hear(const LValueNotifyMsg& message) {
        // Appends, so the string keeps the order as well as the number: "02" is one changing
        // followed by one committed, and a repeated notification would make it longer.
        heard[message.handler] += std::to_string(message.kind);
        flags.push_back(message.GetFlags());
    }
};

// While the record is being sent nobody hears of it: the first notification comes when every
// field is in place, and then each value is heard changing and committed once.
TEST_F(LSuperPreviewParsValuesTest, ListenersHearTheWholeRecordOnceWhenTheBatchCloses) {
    RecordListener listener;
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        ASSERT_TRUE(m_globals.GetHandler(i).Connect(&listener, 0));
    }
    const LSuperPreviewPars changed = MakeChangedPars();
    changed.PushToValues(LSuperPreviewPars::AllGroups);

    // Guards the dereferences below: without a single changing notification both optionals would
    // be empty.
    ASSERT_TRUE(listener.firstWorking.has_value());
    // At the first notification the working values already hold the whole new record, while the
    // committed ones are still the defaults.
    EXPECT_TRUE(DifferingRows(*listener.firstWorking, changed).empty());
    EXPECT_TRUE(DifferingRows(*listener.firstCommitted, LSuperPreviewPars()).empty());
    EXPECT_EQ(listener.heard.size(), 132u);
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        SCOPED_TRACE(SuperPreviewParsTable[i].name);
        EXPECT_EQ(listener.heard[&m_globals.GetHandler(i)], "02");
    }
    // Two notifications for each of the 132 handlers, 264 in all, every one with the same flags.
    EXPECT_EQ(listener.flags, std::vector<uint32_t>(264, 0x10400));
}

// Inside a change transaction the snapshots show the values being set and the committed values
// the ones before; outside one both read the same.
TEST_F(LSuperPreviewParsValuesTest, SnapshotsSeeTheValuesBeingSet) {
    const LSuperPreviewPars first = MakeChangedPars(1);
    const LSuperPreviewPars second = MakeChangedPars(2);
    first.PushToValues(LSuperPreviewPars::AllGroups);
    {
        // The push below runs inside this outer batch, so its values stay uncommitted until the
        // block ends. Without the batch they would be committed as soon as the push returned.
        LValueChangeBatch batch(LValueMsg::kFlagsProgrammatic);
        second.PushToValues(LSuperPreviewPars::AllGroups);
        LSuperPreviewPars committed;
        committed.ReadFromValues();
        LSuperPreviewPars working;
        working.ReadFromValueSnapshots();
        EXPECT_TRUE(DifferingRows(committed, first).empty());
        EXPECT_TRUE(DifferingRows(working, second).empty());

        // A single value changed by hand inside the transaction shows in the snapshots only.
        static_cast<void>(LValueModifyMsgToReceiver(&m_globals.GetHandler(RowOf("o_bg0")))
                              .SendInt(LValueMsg::kFlagsProgrammatic, 2, kValueFieldCurrent));
        // The records are copies taken at the time of reading, so both have to be read again to
        // see the single change.
        working.ReadFromValueSnapshots();
        EXPECT_EQ(working.o_bg0, 2);
        committed.ReadFromValues();
        EXPECT_EQ(committed.o_bg0, first.o_bg0);
    }
    LSuperPreviewPars committed;
    committed.ReadFromValues();
    LSuperPreviewPars working;
    working.ReadFromValueSnapshots();
    EXPECT_TRUE(DifferingRows(committed, working).empty());
    // The commit took the last value set for each row: o_bg0 ends at the 2 set by hand, the others
    // at what the second push sent.
    EXPECT_EQ(DifferingRows(committed, second), std::vector<std::size_t>{RowOf("o_bg0")});
}

// Making a record the reference writes it to the reference field of each value and to the global
// reference record, and leaves the current values where they were.
TEST_F(LSuperPreviewParsValuesTest, SetAsReferenceSetsReferencesAndTheGlobalRecordOnly) {
    RecordListener listener;
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        ASSERT_TRUE(m_globals.GetHandler(i).Connect(&listener, 0));
    }
    const LSuperPreviewPars defaults;
    const LSuperPreviewPars changed = MakeChangedPars();
    changed.SetAsReference();

    EXPECT_TRUE(DifferingRows(m_globals.GetReference(), changed).empty());
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        SCOPED_TRACE(SuperPreviewParsTable[i].name);
        EXPECT_TRUE(ValueHoldsRow(Live(i), kValueFieldReference, changed, i));
        // Current and reference are separate fields of one value, so this would catch a record
        // sent to the wrong one.
        EXPECT_TRUE(ValueAtDefault(Live(i), kValueFieldCurrent, i));
    }
    LSuperPreviewPars read;
    read.ReadFromValues();
    EXPECT_TRUE(DifferingRows(read, defaults).empty());
    // One transaction: every value heard once, changing and committed.
    EXPECT_EQ(listener.heard.size(), 132u);
    // 264 is two notifications for each of 132 handlers; a transaction per value could not be told
    // apart by this number alone, but a value sent twice would raise it.
    EXPECT_EQ(listener.flags.size(), 264u);
}

} // namespace
