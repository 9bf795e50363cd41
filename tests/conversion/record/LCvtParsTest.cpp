/*
 * Checks what LCvtPars does in memory: its defaults, the operations limited by a group mask,
 * comparison, three-way merging, copying and cleaning. The expectations lean on the parameter
 * table, whose rows lead to the record's fields through CvtParFields, and on DifferingRows, which
 * lists the rows in which two records differ. A record with every parameter changed is set against
 * one at its defaults, so the number of differing rows tells how many parameters an operation
 * touched. The last test covers how the LD2000 device is recognised by name.
 */
#include "conversion/record/LCvtPars.h"

#include "tests/conversion/record/CvtParsTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(LCvtParsTest, ConstructionGivesTheTableDefaults) {
    const LCvtPars pars;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        const CvtParField& f = CvtParFields[i];
        SCOPED_TRACE(par.name);
        // The kind decides which member pointer of the row is used, and numbers must match
        // exactly, without a tolerance.
        switch (par.kind) {
        case CvtParKind::Bool:
            EXPECT_EQ(pars.*f.boolField, par.defaultValue != 0.0);
            break;
        case CvtParKind::Int:
            EXPECT_EQ(pars.*f.intField, static_cast<int32_t>(par.defaultValue));
            break;
        case CvtParKind::Double:
            EXPECT_EQ(pars.*f.doubleField, par.defaultValue);
            break;
        case CvtParKind::String:
            EXPECT_EQ(std::string_view((pars.*f.stringField).CStr()), par.text);
            break;
        }
    }
    // These literals do not come from the table, so a changed default text in the table itself is
    // noticed here.
    EXPECT_STREQ(pars.o_zdv_save_path.CStr(), "C:\\AutoSave\\vorPane");
    EXPECT_STREQ(pars.o_dest_dir.CStr(), "vorPane");
    EXPECT_TRUE(pars.o_zdv_addr_or_name.IsEmpty());
}

// The LD2000 defaults differ in five display-estimation parameters (o_scp_tsp is 20 either way)
// and apply only with the flag 1 and a mask that selects the conversion group.
TEST(LCvtParsTest, Ld2000DefaultsReplaceFiveDisplayEstimationValues) {
    struct Case {
        const char* name;
        uint32_t mask;
        int32_t flag;
        bool alternatives;
    };
    // Just the flag value 1 selects the alternatives. Other non-zero values such as 2 and -1
    // behave like 0, so the flag is not a plain truth value.
    static const Case cases[] = {
        {"all groups, flag 1", LCvtPars::AllGroups, 1, true},
        {"conversion group, flag 1", LCvtPars::GroupConversion, 1, true},
        {"all groups, flag 0", LCvtPars::AllGroups, 0, false},
        {"all groups, flag 2", LCvtPars::AllGroups, 2, false},
        {"all groups, flag -1", LCvtPars::AllGroups, -1, false},
        {"expert group only, flag 1", LCvtPars::GroupExpert, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCvtPars pars;
        // The record already holds the usual defaults, so when the alternatives do not apply the
        // call must change nothing.
        pars.SetDefaults(c.mask, c.flag);
        if (!c.alternatives) {
            EXPECT_TRUE(DifferingRows(pars, LCvtPars()).empty());
            continue;
        }
        // The list must match exactly: a sixth differing parameter would fail the test just as a
        // missing one would.
        EXPECT_EQ(DifferingRows(pars, LCvtPars()),
                  (std::vector<std::size_t>{RowOf("o_scp_vbon"), RowOf("o_scp_nbon"),
                                            RowOf("o_scp_vboff"), RowOf("o_scp_nboff"),
                                            RowOf("o_scp_color_delay")}));
        EXPECT_EQ(pars.o_scp_tsp, 20);
        EXPECT_EQ(pars.o_scp_vbon, 2);
        EXPECT_EQ(pars.o_scp_nbon, 3);
        EXPECT_EQ(pars.o_scp_vboff, 4);
        EXPECT_EQ(pars.o_scp_nboff, 2);
        EXPECT_EQ(pars.o_scp_color_delay, 3);
    }
}

// Every masked operation touches exactly the parameters the mask selects and leaves the others
// as they were.
TEST(LCvtParsTest, MaskedOperationsTouchTheSelectedParametersOnly) {
    struct Case {
        uint32_t mask;
        std::size_t selected;
    };
    // Bit 0x20000 narrows a selection instead of adding to it: 0xffff selects 356 parameters and
    // 0x2ffff 300, while 0x0010 selects 23 and 0x20010 12. The masks 0x10000 and 0 select nothing.
    static const Case cases[] = {
        {0xffff, 356}, {0x2ffff, 300}, {0x0010, 23},  {0x0001, 239},
        {0x1000, 94},  {0x10000, 0},   {0x20010, 12}, {0x0000, 0},
    };
    const LCvtPars defaults;
    const LCvtPars changed = MakeChangedPars();
    // The counts below hold only if the two records differ in every row, so the test stops here
    // otherwise.
    ASSERT_EQ(DifferingRows(defaults, changed).size(), 356u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);

        LCvtPars assigned;
        assigned.Assign(changed, c.mask);
        const std::vector<std::size_t> taken = DifferingRows(assigned, defaults);
        // The number alone could match with the wrong rows, so the second check makes sure that
        // all of them belong to the mask.
        EXPECT_EQ(taken.size(), c.selected);
        EXPECT_EQ(CountSelected(taken, c.mask), c.selected);

        LCvtPars reset = changed;
        reset.SetDefaults(c.mask, 0);
        const std::vector<std::size_t> kept = DifferingRows(reset, defaults);
        // This is the complement of the assignment: with 0x0010, 23 parameters return to their
        // defaults and 356 - 23 = 333 stay changed.
        EXPECT_EQ(kept.size(), 356 - c.selected);
        EXPECT_EQ(CountSelected(kept, c.mask), 0u);

        // The records differ everywhere, so they count as equal only under a mask that selects
        // nothing.
        EXPECT_EQ(defaults.Equals(changed, c.mask), c.selected == 0);

        // Every parameter of `merged` still equals the base, so each selected one moves.
        LCvtPars merged = changed;
        merged.Merge(changed, defaults, c.mask);
        EXPECT_EQ(DifferingRows(merged, changed).size(), c.selected);
        // Merging in the defaults on top of an unchanged base must give the same record as
        // resetting it under that mask.
        EXPECT_EQ(DifferingRows(merged, reset).size(), 0u);
    }
}

TEST(LCvtParsTest, EqualsComparesByKind) {
    struct Case {
        const char* name;
        void (*change)(LCvtPars&);
        bool equal;
    };
    // Doubles are compared relative to their size: a factor of 1 + 1e-15 still counts as equal, 1
    // + 1e-13 does not. Near zero a relative measure fails, so a tiny absolute bound applies,
    // between 1e-301 and 1e-299. Texts must match exactly, including case and trailing blanks.
    static const Case cases[] = {
        {"double within 1e-14", [](LCvtPars& p) { p.o_scale = 1.0 * (1 + 1e-15); }, true},
        {"double beyond 1e-14", [](LCvtPars& p) { p.o_scale = 1.0 * (1 + 1e-13); }, false},
        {"0.5 within", [](LCvtPars& p) { p.o_gaussian = 0.5 * (1 + 1e-15); }, true},
        {"0 and 1e-301", [](LCvtPars& p) { p.o_preserve_z_offset = 1e-301; }, true},
        {"0 and 1e-299", [](LCvtPars& p) { p.o_preserve_z_offset = 1e-299; }, false},
        {"text case", [](LCvtPars& p) { p.o_dest_dir = "VORPANE"; }, false},
        {"trailing blank", [](LCvtPars& p) { p.o_dest_dir = "vorPane "; }, false},
        {"same text, another block", [](LCvtPars& p) { p.o_dest_dir = "vorPane"; }, true},
        {"an int", [](LCvtPars& p) { p.o_thresh += 1; }, false},
        {"a bool", [](LCvtPars& p) { p.o_hidden_line = false; }, false},
        {"NaN", [](LCvtPars& p) { p.o_scale = std::nan(""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LCvtPars pars;
        c.change(pars);
        // Both directions are checked because the comparison has to be symmetric, also with a NaN
        // on one side only.
        EXPECT_EQ(pars.Equals(LCvtPars(), LCvtPars::AllGroups), c.equal);
        EXPECT_EQ(LCvtPars().Equals(pars, LCvtPars::AllGroups), c.equal);
        EXPECT_TRUE(pars.Equals(pars, LCvtPars::AllGroups)); // itself, even with a NaN
    }

    // A parameter that the stored mask leaves out.
    LCvtPars device;
    device.o_zdv_addr_or_name = "LD2000";
    EXPECT_TRUE(device.Equals(LCvtPars(), LCvtPars::StoredGroups));
    EXPECT_FALSE(device.Equals(LCvtPars(), LCvtPars::AllGroups));
}

TEST(LCvtParsTest, ThreeWayMergeKeepsChangesFromBothSides) {
    const LCvtPars base;
    LCvtPars mine = base;
    mine.o_scale = 2.0;
    mine.o_thresh = 100;
    mine.o_ilda_info = "mine";
    LCvtPars theirs = base;
    theirs.o_gaussian = 0.75;
    theirs.o_thresh = 120;
    theirs.o_zdv_save_path = "D:\\shows";
    theirs.o_max_3d_enabled = true;

    // For each parameter, a value that still equals the base takes the other side's value, and one
    // that was changed here stays.
    mine.Merge(base, theirs, LCvtPars::AllGroups);
    EXPECT_EQ(mine.o_scale, 2.0);                           // changed here only
    EXPECT_EQ(mine.o_gaussian, 0.75);                       // changed there only
    EXPECT_EQ(mine.o_thresh, 100);                          // changed on both sides: ours stays
    EXPECT_STREQ(mine.o_ilda_info.CStr(), "mine");          // a text changed here
    EXPECT_STREQ(mine.o_zdv_save_path.CStr(), "D:\\shows"); // a text changed there
    EXPECT_TRUE(mine.o_max_3d_enabled);
    // Two changes made here, three taken from the other side and the one changed on both sides
    // make six.
    EXPECT_EQ(DifferingRows(mine, base).size(), 6u);

    // Under a mask the unselected changes from the other side stay out.
    LCvtPars stored = base;
    // The conversion group covers o_gaussian and o_thresh but neither the 3D flag nor the save
    // path, so those two keep the base values.
    stored.Merge(base, theirs, LCvtPars::GroupConversion);
    EXPECT_EQ(stored.o_gaussian, 0.75);
    EXPECT_EQ(stored.o_thresh, 120);
    EXPECT_FALSE(stored.o_max_3d_enabled);
    EXPECT_STREQ(stored.o_zdv_save_path.CStr(), "C:\\AutoSave\\vorPane");

    // With itself as the base every selected parameter takes the other's value; with itself as
    // the other nothing changes.
    LCvtPars self = MakeChangedPars();
    // The record is its own base here, so Merge must decide on each parameter before it overwrites
    // it.
    self.Merge(self, base, LCvtPars::AllGroups);
    EXPECT_TRUE(DifferingRows(self, base).empty());
    LCvtPars same = MakeChangedPars();
    same.Merge(base, same, LCvtPars::AllGroups);
    EXPECT_TRUE(DifferingRows(same, MakeChangedPars()).empty());
}

// The device-kind change: parameters still at the controller defaults move to the LD2000
// defaults, the ones the user changed stay.
TEST(LCvtParsTest, MergeMovesDefaultsToAnotherDevice) {
    LCvtPars controller;
    controller.SetDefaults(LCvtPars::AllGroups, 0);
    LCvtPars ld2000;
    ld2000.SetDefaults(LCvtPars::AllGroups, 1);
    LCvtPars user;
    user.o_scp_nbon = 1;
    // The old device's defaults serve as the base and the new device's as the other side. The
    // user's o_scp_nbon of 1 differs from the base, so it stays and does not become 3.
    user.Merge(controller, ld2000, LCvtPars::AllGroups);
    EXPECT_EQ(user.o_scp_vbon, 2);
    EXPECT_EQ(user.o_scp_nbon, 1);
    EXPECT_EQ(user.o_scp_vboff, 4);
    EXPECT_EQ(user.o_scp_color_delay, 3);
}

TEST(LCvtParsTest, AnchorArraysPointIntoTheirOwnRecord) {
    LCvtPars pars;
    // The arrays hold the addresses of the record's own fields. A copy that took over the pointers
    // would read and write the record it came from, so the same check runs on a built, a copied
    // and an assigned record.
    const auto check = [](LCvtPars& p) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.anchor_s_scale[i], i == 0 ? &p.o_anchor_s0_scale : &p.o_anchor_s1_scale);
            EXPECT_EQ(p.anchor_s_h[i], i == 0 ? &p.o_anchor_s0_h : &p.o_anchor_s1_h);
            EXPECT_EQ(p.anchor_s_l[i], i == 0 ? &p.o_anchor_s0_l : &p.o_anchor_s1_l);
            EXPECT_EQ(p.anchor_s_r[i], i == 0 ? &p.o_anchor_s0_r : &p.o_anchor_s1_r);
        }
        bool* en[] = {&p.o_anchor_a0_en, &p.o_anchor_a1_en, &p.o_anchor_a2_en, &p.o_anchor_a3_en};
        double* angle[] = {&p.o_anchor_a0_angle, &p.o_anchor_a1_angle, &p.o_anchor_a2_angle,
                           &p.o_anchor_a3_angle};
        double* minlen[] = {&p.o_anchor_a0_minlen, &p.o_anchor_a1_minlen, &p.o_anchor_a2_minlen,
                            &p.o_anchor_a3_minlen};
        int32_t* repeat[] = {&p.o_anchor_a0_repeat, &p.o_anchor_a1_repeat, &p.o_anchor_a2_repeat,
                             &p.o_anchor_a3_repeat};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.anchor_a_en[i], en[i]);
            EXPECT_EQ(p.anchor_a_angle[i], angle[i]);
            EXPECT_EQ(p.anchor_a_minlen[i], minlen[i]);
            EXPECT_EQ(p.anchor_a_repeat[i], repeat[i]);
        }
    };
    check(pars);
    pars.o_anchor_a2_angle = 17.5;
    EXPECT_EQ(*pars.anchor_a_angle[2], 17.5);

    LCvtPars copy(pars);
    check(copy);
    copy.o_anchor_s1_r = 9;
    // The original still reads its default 4 through its own pointer after the copy was set to 9.
    EXPECT_EQ(*pars.anchor_s_r[1], 4);
    EXPECT_EQ(*copy.anchor_s_r[1], 9);

    // Declaring first and assigning on the next line makes the assignment operator run, not the
    // copy constructor.
    LCvtPars assigned;
    assigned = copy;
    check(assigned);
    EXPECT_EQ(*assigned.anchor_a_angle[2], 17.5);
    EXPECT_EQ(*assigned.anchor_s_r[1], 9);
}

TEST(LCvtParsTest, CopiesShareTheirTexts) {
    LCvtPars source;
    source.o_zdv_save_path = "D:\\laser\\saved";
    source.o_ld2000_info = "info";
    const LCvtPars copy(source);
    // These compare addresses, not characters: equal pointers mean that both records use one text
    // block.
    EXPECT_EQ(copy.o_zdv_save_path.CStr(), source.o_zdv_save_path.CStr());
    LCvtPars assigned;
    assigned.Assign(source, LCvtPars::AllGroups);
    EXPECT_EQ(assigned.o_ld2000_info.CStr(), source.o_ld2000_info.CStr());

    // A new text in the source must not reach the records that shared the old one, and destroying
    // one copy must not release a block that others still use.
    source.o_ld2000_info = "changed";
    EXPECT_STREQ(assigned.o_ld2000_info.CStr(), "info");
    { const LCvtPars gone(copy); }
    EXPECT_STREQ(copy.o_zdv_save_path.CStr(), "D:\\laser\\saved");
}

// Cleaning brings every selected parameter into what its published value accepts: non-finite
// doubles take their defaults, numbers outside their range the nearer end, over-long texts are
// cut; cleaning a clean record changes nothing.
TEST(LCvtParsTest, CleanToTableBringsValuesIntoTheirRanges) {
    const LCvtPars outside = MakeParsOutsideTheTable();
    LCvtPars cleaned = outside;
    // The result is the number of parameters changed: five doubles, three integers and the
    // over-long o_dest_dir make 9. o_overlap_close, o_smoothing_steps and the 255-character
    // o_ilda_info are acceptable already and do not count.
    EXPECT_EQ(cleaned.CleanToTable(LCvtPars::AllGroups), 9);
    for (const CvtParOutsideValue& c : kCvtParOutsideDoubles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleaned.*CvtParFields[RowOf(c.name)].doubleField, c.cleaned);
    }
    for (const CvtParOutsideValue& c : kCvtParOutsideInts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleaned.*CvtParFields[RowOf(c.name)].intField, c.cleaned);
    }
    EXPECT_EQ(std::string(cleaned.o_dest_dir.CStr()), std::string(255, 'd'));
    EXPECT_EQ(cleaned.o_ilda_info, outside.o_ilda_info);
    // Cleaning works on a temporary copy, so `cleaned` and `outside` keep their values for the
    // checks that follow.
    EXPECT_EQ(LCvtPars(cleaned).CleanToTable(LCvtPars::AllGroups), 0);
    // Only the selected groups are cleaned: o_ilda_frame and the texts are output settings.
    EXPECT_EQ(LCvtPars(outside).CleanToTable(LCvtPars::StoredGroups), 6);
    EXPECT_EQ(LCvtPars(outside).CleanToTable(0), 0);
}

TEST(LCvtParsTest, Ld2000DeviceName) {
    struct Case {
        const char* name;
        bool ld2000;
    };
    // The name must match as a whole but in any case: a trailing blank or a missing digit is
    // enough to fail. Null is allowed too, both as an argument and as the value assigned to the
    // text parameter, and counts as no LD2000.
    static const Case cases[] = {
        {"LD2000", true}, {"ld2000", true}, {"Ld2000", true}, {"LD2000 ", false},
        {"", false},      {nullptr, false}, {"LD200", false}, {"192.168.0.20", false},
    };
    EXPECT_STREQ(GetLD2000DeviceName(), "LD2000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(IsLD2000DeviceName(c.name), c.ld2000);
        LCvtPars pars;
        pars.o_zdv_addr_or_name = c.name;
        EXPECT_EQ(pars.IsLD2000(), c.ld2000 ? 1 : 0);
    }
}

} // namespace
