/*
 * Checks a modifier that keeps its settings in a parameter block and evaluates them into a laser
 * record. The fixture builds the modifier through its class description, the tests write
 * parameters into the block, and the evaluation or the block itself is read back. Writing a colour
 * or palette parameter also runs an accessor that brings the related colour parameters into line,
 * except in animate mode, so the tests switch that mode on and off around their writes. The
 * remaining tests compare the block's description, the class's identity, the editing rollouts and
 * cloning with values written out here.
 */
#include "plugin/LKTModifier.h"

#include "platform/host/Interface.h"
#include "plugin/ModifierParams.h"
#include "plugin/QXRenderModifierClassDesc.h"
#include "system/colours/ColorPalettes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Lets unique_ptr end the modifier through its own DeleteThis instead of a plain delete, so the
// object decides how it is freed.
struct DeleteThis {
    void operator()(Animatable* object) const { object->DeleteThis(); }
};
using ModifierPtr = std::unique_ptr<LKTModifier, DeleteThis>;

// Kept at namespace scope because the accessor is given a plain function, which cannot capture a
// fixture member. SetUp resets it, so one test's choice does not reach the next.
bool palette65 = false;
bool Palette65() {
    return palette65;
}

// The modifier is already built when SetUp runs, since its member initialiser calls Make. Anything
// SetUp changes therefore has to matter only from the first parameter write on, not during
// creation.
class LKTModifierTest : public testing::Test {
protected:
    void SetUp() override {
        // Animate mode is global to the process and decides whether a write makes keys and whether
        // the accessor acts, so a test starts with it off.
        AnimateOff();
        SetFrameRate(30);
        palette65 = false;
        // The query is handed over as a function, so a test switches palettes later by changing
        // palette65 alone.
        globals.accessor.SetOutputPaletteQuery(&Palette65);
    }
    // A failed ASSERT between AnimateOn and AnimateOff leaves the test early with the mode still
    // on; this puts it back.
    void TearDown() override { AnimateOff(); }

    // The result is cast to Animatable first and then dynamic_cast down to the modifier, so an
    // object of another class gives a null pointer instead of a wrongly typed one.
    ModifierPtr Make() {
        auto* made = static_cast<Animatable*>(globals.classDesc.Create(FALSE));
        return ModifierPtr(dynamic_cast<LKTModifier*>(made));
    }

    // Returns a reference into the current modifier. Assigning a new modifier ends the old one, so
    // the block is fetched anew at each use rather than kept.
    IParamBlock2& Block() { return *modifier->GetParamBlock(0); }

    // Drops the validity interval, which the test on validity looks at by itself.
    LFaceLaserParams Eval(TimeValue t = 0) {
        LFaceLaserParams params;
        Interval valid;
        modifier->EvalParams(t, params, valid);
        return params;
    }

    /// The custom colour at t as bytes.
    std::vector<int> ColorBytes(TimeValue t = 0) {
        // Adding 0.5 before the cast rounds to the nearest byte. A channel stored as byte / 255
        // may come back as 36.99999 instead of 37, and a bare cast would cut it to 36.
        const Point3 c = Block().GetPoint3(ModParam::CustomColor, t);
        return {static_cast<int>(c.x * 255.0f + 0.5f), static_cast<int>(c.y * 255.0f + 0.5f),
                static_cast<int>(c.z * 255.0f + 0.5f)};
    }

    // Must stay declared before the modifier: Make uses the class description in here, and members
    // are destroyed in reverse order, so the modifier goes while its class and block descriptions
    // still exist.
    ModifierClassGlobals globals;
    ModifierPtr modifier = Make();
};

// Holds whole numbers, which is enough for switches and integer parameters; a float or colour
// parameter needs its own SetValue call.
struct Setting {
    ParamID id;
    int value;
};

// The evaluation of the block into a record, one block per row.
TEST_F(LKTModifierTest, EvalParams) {
    // Nine of these fifteen switches are on by default, so a row that wants to see a single kind's
    // bits has to clear them all first.
    const std::vector<Setting> allKindsOff = {
        {ModParam::EnFold, 0},      {ModParam::EnSilhouette, 0}, {ModParam::EnLocalSilhouette, 0},
        {ModParam::EnBoundary, 0},  {ModParam::EnCrease, 0},     {ModParam::EnISectAct, 0},
        {ModParam::EnISectPass, 0}, {ModParam::EnMatID, 0},      {ModParam::EnMax, 0},
        {ModParam::EnAll, 0},       {ModParam::EnContour, 0},    {ModParam::EnFrontface, 0},
        {ModParam::EnBackface, 0},  {ModParam::EnVisible, 0},    {ModParam::EnHidden, 0},
    };
    // The row's own settings go behind the zeros. They are written in order, so the later value
    // for the same parameter wins.
    const auto with = [&allKindsOff](std::initializer_list<Setting> more) {
        std::vector<Setting> settings = allKindsOff;
        settings.insert(settings.end(), more);
        return settings;
    };
    // The checks written with auto& also fit this function type, as auto then becomes the const
    // record.
    struct Row {
        const char* name;
        std::vector<Setting> settings;
        std::function<void(const LFaceLaserParams&)> check;
    };
    // An empty settings list tests the defaults. The Layer rows show that the block counts from 1
    // and the record from 0, with the ends held: 8 becomes 7, 9 also becomes 7, and 0 gives 0
    // rather than -1.
    const Row rows[] = {
        {"all defaults",
         {},
         [](const LFaceLaserParams& p) {
             EXPECT_EQ(p.layer, 0);
             EXPECT_TRUE(p.mergeLayer);
             // Nine kind switches are on by default but only eight bits are set, because the two
             // intersection switches share bit 0x20; isectGenerate and isectReceive below tell
             // them apart.
             EXPECT_EQ(p.edgeKinds, 0x507E);
             EXPECT_EQ(p.localSilhouette, 0);
             EXPECT_TRUE(p.locSilMatId);
             EXPECT_TRUE(p.isectGenerate);
             EXPECT_TRUE(p.isectReceive);
             EXPECT_TRUE(p.hideFront);
             EXPECT_FALSE(p.hideBack);
             EXPECT_FALSE(p.creaseRepeatOn);
             // The block's default of 4 is passed on although its switch is off; creaseRepeatOn
             // carries the switch separately. The minimum and maximum repeats below work
             // differently.
             EXPECT_EQ(p.creaseRepeat, 4);
             EXPECT_TRUE(p.creaseExtraOn);
             EXPECT_EQ(p.creaseExtra, 1);
             // With their switches off, the repeats become the widest limits, 0 and 15, and the
             // block's own defaults of 4 and 1 are not used.
             EXPECT_EQ(p.minRepeat, 0);
             EXPECT_EQ(p.maxRepeat, 15);
             EXPECT_EQ(p.overlapGroups, 0);
             EXPECT_EQ(p.noiseFilter, 0);
             EXPECT_TRUE(p.fineInterpolation);
             EXPECT_EQ(p.color.source, 0);
             EXPECT_EQ(p.color.customColor[0], 1.0f);
             EXPECT_EQ(p.color.customColor[1], 0.0f);
             EXPECT_EQ(p.color.customColor[2], 0.0f);
             EXPECT_EQ(p.color.paletteEntry, 0);
             EXPECT_TRUE(p.color.useVertexColor);
             // While EnContour is off the contour part keeps the struct's defaults. The later row
             // that sets 50 steps without the switch still reads 8 for the same reason.
             EXPECT_EQ(p.contour, LFaceContourParams{});
             EXPECT_TRUE(p.allowSoftblank);
         }},
        {"Layer 1", {{ModParam::Layer, 1}}, [](auto& p) { EXPECT_EQ(p.layer, 0); }},
        {"Layer 8", {{ModParam::Layer, 8}}, [](auto& p) { EXPECT_EQ(p.layer, 7); }},
        {"Layer 0", {{ModParam::Layer, 0}}, [](auto& p) { EXPECT_EQ(p.layer, 0); }},
        {"Layer 9", {{ModParam::Layer, 9}}, [](auto& p) { EXPECT_EQ(p.layer, 7); }},
        {"EnHidden alone", with({{ModParam::EnHidden, 1}}),
         [](auto& p) { EXPECT_EQ(p.edgeKinds, 0x18000); }},
        {"EnISectPass alone", with({{ModParam::EnISectPass, 1}}),
         [](auto& p) {
             // The passive switch alone sets the shared intersection bit. The row below turns on
             // just the active one and gets the same bit within 0x1F3FF, so the bit by itself does
             // not say which side is meant.
             EXPECT_EQ(p.edgeKinds, 0x20);
             EXPECT_TRUE(p.isectReceive);
             EXPECT_FALSE(p.isectGenerate);
         }},
        {"every kind switch",
         with({{ModParam::EnFold, 1},
               {ModParam::EnSilhouette, 1},
               {ModParam::EnLocalSilhouette, 1},
               {ModParam::EnBoundary, 1},
               {ModParam::EnCrease, 1},
               {ModParam::EnISectAct, 1},
               {ModParam::EnMatID, 1},
               {ModParam::EnMax, 1},
               {ModParam::EnAll, 1},
               {ModParam::EnContour, 1},
               {ModParam::EnFrontface, 1},
               {ModParam::EnBackface, 1},
               {ModParam::EnVisible, 1},
               {ModParam::EnHidden, 1}}),
         [](auto& p) { EXPECT_EQ(p.edgeKinds, 0x1F3FF); }},
        {"CreaseRepeatT 15",
         {{ModParam::CreaseRepeatT, 15}, {ModParam::CreaseRepeat, 40}},
         [](auto& p) {
             // CreaseRepeatT feeds creaseExtra, where 15 comes out as 3, while CreaseRepeat is
             // held at 15 when 40 is set. The two fields have different upper ends.
             EXPECT_EQ(p.creaseExtra, 3);
             EXPECT_EQ(p.creaseRepeat, 15);
         }},
        {"EnMaxRepeat off",
         {{ModParam::MaxRepeat, 2}, {ModParam::MinRepeat, 9}},
         [](auto& p) {
             // The values 2 and 9 were stored, but with neither switch on they have no effect.
             EXPECT_EQ(p.maxRepeat, 15);
             EXPECT_EQ(p.minRepeat, 0);
         }},
        {"EnMaxRepeat on",
         {{ModParam::MaxRepeat, 2},
          {ModParam::EnMaxRepeat, 1},
          {ModParam::EnMinRepeat, 1},
          {ModParam::MinRepeat, -3}},
         [](auto& p) {
             // With the switches on, the stored 2 comes through, and the -3 is raised to 0.
             EXPECT_EQ(p.maxRepeat, 2);
             EXPECT_EQ(p.minRepeat, 0);
         }},
        {"ContourSteps 0, ContourAxis 12",
         {{ModParam::EnContour, 1},
          {ModParam::ContourSteps, 0},
          {ModParam::ContourAxis, 12},
          {ModParam::ContourCh, 150},
          {ModParam::ContourInfinite, 2}},
         [](auto& p) {
             // Out-of-range values move to the nearest end: 0 steps to 1, axis 12 to 8, channel
             // 150 to 99. The axis has no range in the block's description, so its limit of 8
             // belongs to the evaluation, matching the nine axis entries numbered from 0.
             EXPECT_EQ(p.contour.steps, 1);
             EXPECT_EQ(p.contour.axis, 8);
             EXPECT_EQ(p.contour.channel, 99);
             EXPECT_TRUE(p.contour.infinite);
             EXPECT_EQ(p.edgeKinds & LFaceLaserParams::kContour, LFaceLaserParams::kContour);
         }},
        {"contour steps without EnContour",
         {{ModParam::ContourSteps, 50}},
         [](auto& p) { EXPECT_EQ(p.contour.steps, 8); }},
        {"overlap groups, noise filter",
         {{ModParam::OverlapGroup2, 1},
          {ModParam::OverlapGroup4, 1},
          {ModParam::EnNoiseFilter, 1},
          {ModParam::NoiseFilter, 20}},
         [](auto& p) {
             // Group n sets bit n - 1, so groups 2 and 4 give 0x2 + 0x8 = 0xA.
             EXPECT_EQ(p.overlapGroups, 0xA);
             EXPECT_EQ(p.noiseFilter, 15);
         }},
        {"negative switches read as \"> 0\"",
         {{ModParam::EnMergeLayer, -1},
          {ModParam::EnVertColor, -1},
          {ModParam::AllowSoftblank, -1},
          {ModParam::EnHideBack, -1}},
         [](auto& p) {
             // These three switches are on by default, so a false here proves that -1 was read as
             // off.
             EXPECT_FALSE(p.mergeLayer);
             EXPECT_FALSE(p.color.useVertexColor);
             EXPECT_FALSE(p.allowSoftblank);
             // Hiding the back counts any non-zero value as on, so -1 turns it on, unlike the
             // three switches above. Giving all of them one common test would change the result
             // for negative values.
             EXPECT_TRUE(p.hideBack);
         }},
        {"colour source and palette entry",
         {{ModParam::ColorSource, 9}, {ModParam::ZdvPalette, 2}, {ModParam::ZdvIndex, 5}},
         [](auto& p) {
             // Source 9 is not a known choice and falls back to 0. The entry is palette * 16 +
             // index, here 2 * 16 + 5 = 37, and it is filled in although the source is not the
             // palette.
             EXPECT_EQ(p.color.source, 0);
             EXPECT_EQ(p.color.paletteEntry, 37);
         }},
        {"priority and local silhouette",
         {{ModParam::ISectPri, -5000000}, {ModParam::LocalSilhouette, 11}},
         [](auto& p) {
             // The priority passes through unchanged even though the description gives it a range
             // of -999999 to 999999; the local silhouette, by contrast, is held at 10.
             EXPECT_EQ(p.isectPriority, -5000000);
             EXPECT_EQ(p.localSilhouette, 10);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh block for each row keeps the settings of earlier rows out of this one.
        modifier = Make();
        // Set in animate mode (keys at 0), where the accessor leaves the colour parameters as
        // they are set.
        AnimateOn();
        for (const Setting& setting : row.settings) {
            ASSERT_TRUE(Block().SetValue(setting.id, 0, setting.value));
        }
        AnimateOff();
        row.check(Eval());
    }
}

// The validity must cover no more time than all the values read stay constant for; a wider
// interval would let a stale record be used past a key.
TEST_F(LKTModifierTest, EvalParamsNarrowsTheValidityByEveryRead) {
    const TimeValue tpf = GetTicksPerFrame();
    Interval valid;
    LFaceLaserParams params;
    modifier->EvalParams(5 * tpf, params, valid);
    // A block without keys gives the same record at any time.
    EXPECT_EQ(valid, FOREVER);
    EXPECT_EQ(modifier->LocalValidity(5 * tpf), FOREVER);

    AnimateOn();
    // The switch steps at its key instead of blending: off up to the tick before frame 10, on from
    // frame 10.
    ASSERT_TRUE(Block().SetValue(ModParam::EnFold, 10 * tpf, 1));
    AnimateOff();
    modifier->EvalParams(5 * tpf, params, valid);
    EXPECT_EQ(valid, Interval(0, 10 * tpf - 1));
    EXPECT_EQ(params.edgeKinds & LFaceLaserParams::kFold, 0);
    modifier->EvalParams(12 * tpf, params, valid);
    // The interval passed in still holds the result of the previous call, which does not overlap
    // this one, so EvalParams starts afresh instead of intersecting with what it is given.
    EXPECT_EQ(valid, Interval(10 * tpf, TIME_PosInfinity));
    EXPECT_NE(params.edgeKinds & LFaceLaserParams::kFold, 0);
    // LocalValidity has to agree with what EvalParams reports for the same time.
    EXPECT_EQ(modifier->LocalValidity(5 * tpf), Interval(0, 10 * tpf - 1));

    // The minimum repeat is read only while its switch is on, so its keys narrow nothing then.
    AnimateOn();
    // If this parameter were read regardless of its switch, its key would end the interval below
    // before frame 20.
    ASSERT_TRUE(Block().SetValue(ModParam::MinRepeat, 20 * tpf, 9));
    AnimateOff();
    modifier->EvalParams(12 * tpf, params, valid);
    EXPECT_EQ(valid, Interval(10 * tpf, TIME_PosInfinity));

    // While the modifier is being edited it reports no validity at all, whatever its keys say, and
    // clearing the flag brings the interval from the keys back.
    modifier->SetAFlag(A_MOD_BEING_EDITED);
    EXPECT_EQ(modifier->LocalValidity(5 * tpf), NEVER);
    modifier->ClearAFlag(A_MOD_BEING_EDITED);
    EXPECT_EQ(modifier->LocalValidity(5 * tpf), Interval(0, 10 * tpf - 1));
}

// Setting the palette index 5 with palette 2: the source becomes the palette and the custom
// colour entry 37's colour, from the output palette the working record names.
TEST_F(LKTModifierTest, PaletteEntrySetsTheCustomColour) {
    for (const bool pangolin : {false, true}) {
        SCOPED_TRACE(pangolin ? "65-entry output palette" : "64-entry laser palette");
        // Chosen before any parameter is written, because the accessor looks the colour up in the
        // output palette when the write happens.
        palette65 = pangolin;
        modifier = Make();
        ASSERT_TRUE(Block().SetValue(ModParam::ZdvPalette, 0, 2));
        ASSERT_TRUE(Block().SetValue(ModParam::ZdvIndex, 0, 5));
        // Source 4 comes from the accessor. The radio buttons in the description offer 0 to 3 and
        // 5 to 7, so it cannot be picked there.
        EXPECT_EQ(Block().GetInt(ModParam::ColorSource), 4);
        EXPECT_EQ(Block().GetInt(ModParam::ZdvPalette), 2);
        EXPECT_EQ(Block().GetInt(ModParam::ZdvIndex), 5);
        // Entry 37 is 2 * 16 + 5, the same sum the evaluation makes.
        const LPaletteRow& row = pangolin ? kPalette65[37] : kPalette64[37];
        const Point3 color = Block().GetPoint3(ModParam::CustomColor);
        // Exact comparison works because both sides divide the same byte by 255 in float; another
        // conversion in the accessor could differ in the last bit.
        EXPECT_EQ(color.x, static_cast<float>(row.r) / 255.0f);
        EXPECT_EQ(color.y, static_cast<float>(row.g) / 255.0f);
        EXPECT_EQ(color.z, static_cast<float>(row.b) / 255.0f);
        const LFaceLaserParams params = Eval();
        EXPECT_EQ(params.color.source, kColorPalette);
        EXPECT_EQ(params.color.paletteEntry, 37);
    }
}

// Setting a custom colour selects the custom source and the palette entry nearest to it in
// the same output palette the other direction reads, so a palette colour comes back as its own
// entry.
TEST_F(LKTModifierTest, CustomColourSetsTheNearestEntry) {
    // Both palettes are tried, since the nearest entry depends on which one is searched. An entry
    // added here needs a colour no other entry of its palette has, or the search may settle on the
    // other one.
    struct Row {
        bool pangolin;
        int entry;
    };
    for (const Row row : {Row{false, 37}, Row{false, 14}, Row{true, 37}, Row{true, 20}}) {
        SCOPED_TRACE(testing::Message()
                     << (row.pangolin ? "65" : "64") << " entries, entry " << row.entry);
        palette65 = row.pangolin;
        modifier = Make();
        const LPaletteRow& colour = row.pangolin ? kPalette65[static_cast<size_t>(row.entry)]
                                                 : kPalette64[static_cast<size_t>(row.entry)];
        ASSERT_TRUE(Block().SetValue(ModParam::CustomColor, 0,
                                     Point3(static_cast<float>(colour.r) / 255.0f,
                                            static_cast<float>(colour.g) / 255.0f,
                                            static_cast<float>(colour.b) / 255.0f)));
        // Source 3 is the custom colour, as opposed to the 4 that a palette write selects.
        EXPECT_EQ(Block().GetInt(ModParam::ColorSource), 3);
        // Splits the entry back into its two parameters: 37 gives palette 2, index 5; 14 gives 0
        // and 14; 20 gives 1 and 4.
        EXPECT_EQ(Block().GetInt(ModParam::ZdvPalette), row.entry / 16);
        EXPECT_EQ(Block().GetInt(ModParam::ZdvIndex), row.entry % 16);
        // The colour itself stays as it was set.
        EXPECT_EQ(ColorBytes(), (std::vector<int>{colour.r, colour.g, colour.b}));
    }
}

// In animate mode a write touches just the parameter it names, so the colour parameters are not
// adjusted behind an animated value.
TEST_F(LKTModifierTest, AccessorDoesNothingInAnimateMode) {
    AnimateOn();
    ASSERT_TRUE(Block().SetValue(ModParam::CustomColor, 0, Point3(0.0f, 0.0f, 1.0f)));
    ASSERT_TRUE(Block().SetValue(ModParam::ZdvIndex, 0, 7));
    AnimateOff();
    // Outside animate mode the colour write would have made this 3 and the index write 4.
    EXPECT_EQ(Block().GetInt(ModParam::ColorSource), 0);
    EXPECT_EQ(Block().GetInt(ModParam::ZdvPalette), 0);
    // Still the blue that was set: writing index 7 afterwards did not replace it with a palette
    // colour.
    EXPECT_EQ(ColorBytes(), (std::vector<int>{0, 0, 255}));
    // Parameters without the accessor change nothing else either.
    ASSERT_TRUE(Block().SetValue(ModParam::ColorSource, 0, 5));
    EXPECT_EQ(ColorBytes(), (std::vector<int>{0, 0, 255}));
}

// The 50 parameters of the block, in declaration order, against the table written out here.
TEST_F(LKTModifierTest, ParameterBlockDescription) {
    // Two sets of flags are in use. Layer and EnMergeLayer, the first two rows, take R and cannot
    // be animated; the others take A.
    constexpr int A = P_ANIMATABLE | P_RESET_DEFAULT;
    constexpr int R = P_RESET_DEFAULT;
    struct Row {
        ParamID id;
        const char* name;
        ParamType2 type;
        int flags;
        int localName;
        double defaultValue;
        bool hasRange;
        double low;
        double high;
        ParamControl control;
        MapID map;
        std::vector<int> items;
        std::vector<int> values;
        bool accessor;
    };
    const std::vector<int> none;
    // One parameter a line: id, name, type, flags, local name, default, whether it has a range,
    // the range, control, rollout, control items, their values, whether it has an accessor.
    constexpr ParamType2 kBool = TYPE_BOOL;
    constexpr ParamType2 kInt = TYPE_INT;
    constexpr ParamType2 kFloat = TYPE_FLOAT;
    constexpr ParamType2 kRgba = TYPE_RGBA;
    constexpr ParamControl kNoControl = CONTROL_NONE;
    constexpr ParamControl kCheck = CONTROL_CHECKBOX;
    constexpr ParamControl kSpin = CONTROL_SPINNER;
    constexpr ParamControl kRadio = CONTROL_RADIO;
    constexpr ParamControl kSwatch = CONTROL_COLORSWATCH;
    constexpr ParamControl kCombo = CONTROL_COMBOBOX;
    // Items and values pair up by position: 1043 stands for source 0, and 1047 for 5, as 4 is left
    // out.
    const std::vector<int> colorItems = {1043, 1044, 1045, 1046, 1047, 1048, 1049};
    const std::vector<int> colorValues = {0, 1, 2, 3, 5, 6, 7};
    const std::vector<int> axisValues = {1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074};
    // clang-format off
    const Row rows[] = {
        {34, "Layer",               kInt,   R, 1077, 1,   true,  1,       8,      kSpin,      0, {1084, 1085}, none,        false},
        {35, "EnMergeLayer",        kBool,  R, 1078, 1,   false, 0,       0,      kNoControl, 0, none,         none,        false},
        {3,  "EnFold",              kBool,  A, 1011, 0,   false, 0,       0,      kCheck,     1, {1011},       none,        false},
        {0,  "EnSilhouette",        kBool,  A, 1016, 1,   false, 0,       0,      kCheck,     1, {1018},       none,        false},
        {1,  "EnLocalSilhouette",   kBool,  A, 1028, 1,   false, 0,       0,      kCheck,     1, {1019},       none,        false},
        {2,  "LocalSilhouette",     kInt,   A, 1030, 0,   true,  0,       10,     kSpin,      1, {1024, 1040}, none,        false},
        {46, "EnLocSilMatID",       kBool,  A, 1103, 1,   false, 0,       0,      kNoControl, 0, none,         none,        false},
        {4,  "EnBoundary",          kBool,  A, 1029, 1,   false, 0,       0,      kCheck,     1, {1022},       none,        false},
        {5,  "EnCrease",            kBool,  A, 1012, 1,   false, 0,       0,      kCheck,     1, {1012},       none,        false},
        {6,  "EnMatID",             kBool,  A, 1027, 1,   false, 0,       0,      kCheck,     1, {1021},       none,        false},
        {7,  "EnMax",               kBool,  A, 1026, 0,   false, 0,       0,      kCheck,     1, {1020},       none,        false},
        {8,  "EnAll",               kBool,  A, 1015, 0,   false, 0,       0,      kCheck,     1, {1016},       none,        false},
        {13, "EnISectAct",          kBool,  A, 1013, 1,   false, 0,       0,      kCheck,     1, {1014},       none,        false},
        {14, "EnISectPass",         kBool,  A, 1045, 1,   false, 0,       0,      kCheck,     1, {1013},       none,        false},
        {15, "ISectPri",            kInt,   A, 1014, 0,   true,  -999999, 999999, kSpin,      1, {1023, 1039}, none,        false},
        {22, "EnCreaseRepeat",      kBool,  A, 1048, 0,   false, 0,       0,      kCheck,     1, {1025},       none,        false},
        {23, "CreaseRepeat",        kInt,   A, 1049, 4,   true,  0,       15,     kSpin,      1, {1026, 1041}, none,        false},
        {24, "EnCreaseRepeatX",     kBool,  A, 1056, 1,   false, 0,       0,      kCheck,     1, {1032},       none,        false},
        {25, "CreaseRepeatT",       kInt,   A, 1057, 1,   true,  0,       15,     kSpin,      1, {1033, 1042}, none,        false},
        {36, "EnMinRepeat",         kBool,  A, 1091, 0,   false, 0,       0,      kCheck,     1, {1034},       none,        false},
        {38, "MinRepeat",           kInt,   A, 1093, 4,   true,  0,       15,     kSpin,      1, {1035, 1043}, none,        false},
        {37, "EnMaxRepeat",         kBool,  A, 1092, 0,   false, 0,       0,      kCheck,     1, {1036},       none,        false},
        {39, "MaxRepeat",           kInt,   A, 1094, 1,   true,  0,       15,     kSpin,      1, {1037, 1044}, none,        false},
        {16, "EnFrontface",         kBool,  A, 1052, 1,   false, 0,       0,      kCheck,     1, {1017},       none,        false},
        {17, "EnBackface",          kBool,  A, 1053, 0,   false, 0,       0,      kCheck,     1, {1027},       none,        false},
        {18, "EnVisible",           kBool,  A, 1054, 1,   false, 0,       0,      kCheck,     1, {1028},       none,        false},
        {19, "EnHidden",            kBool,  A, 1055, 0,   false, 0,       0,      kCheck,     1, {1029},       none,        false},
        {20, "EnHideFront",         kBool,  A, 1046, 1,   false, 0,       0,      kCheck,     1, {1030},       none,        false},
        {21, "EnHideBack",          kBool,  A, 1051, 0,   false, 0,       0,      kCheck,     1, {1038},       none,        false},
        {40, "OverlapGroup1",       kBool,  A, 1095, 0,   false, 0,       0,      kCheck,     1, {1031},       none,        false},
        {41, "OverlapGroup2",       kBool,  A, 1096, 0,   false, 0,       0,      kCheck,     1, {1045},       none,        false},
        {42, "OverlapGroup3",       kBool,  A, 1097, 0,   false, 0,       0,      kCheck,     1, {1046},       none,        false},
        {43, "OverlapGroup4",       kBool,  A, 1098, 0,   false, 0,       0,      kCheck,     1, {1047},       none,        false},
        {44, "EnNoiseFilter",       kBool,  A, 1101, 0,   false, 0,       0,      kCheck,     1, {1101},       none,        false},
        {45, "NoiseFilter",         kInt,   A, 1102, 5,   true,  0,       15,     kSpin,      1, {1102, 1103}, none,        false},
        {47, "EnFineInterpolation", kBool,  A, 1105, 1,   false, 0,       0,      kCheck,     1, {1104},       none,        false},
        {9,  "ColorSource",         kInt,   A, 1021, 0,   false, 0,       0,      kRadio,     2, colorItems,   colorValues, false},
        {10, "CustomColor",         kRgba,  A, 1022, 0,   false, 0,       0,      kSwatch,    2, {1052},       none,        true},
        {11, "ZdvPalette",          kInt,   A, 1024, 0,   true,  0,       3,      kNoControl, 0, none,         none,        true},
        {12, "ZdvIndex",            kInt,   A, 1025, 0,   true,  0,       15,     kNoControl, 0, none,         none,        true},
        {48, "EnVertColor",         kBool,  A, 1110, 1,   false, 0,       0,      kCheck,     2, {1117},       none,        false},
        {26, "EnContour",           kBool,  A, 1065, 0,   false, 0,       0,      kCheck,     3, {1068},       none,        false},
        {27, "ContourAxis",         kInt,   A, 1058, 0,   false, 0,       0,      kCombo,     3, {1069},       axisValues,  false},
        {28, "ContourCh",           kInt,   A, 1059, 1,   true,  0,       99,     kSpin,      3, {1070, 1078}, none,        false},
        {29, "ContourSteps",        kInt,   A, 1064, 8,   true,  1,       100,    kSpin,      3, {1071, 1077}, none,        false},
        {30, "ContourMin",          kFloat, A, 1060, 0.0, true,  -1e6,    1e6,    kSpin,      3, {1072, 1076}, none,        false},
        {31, "ContourMax",          kFloat, A, 1061, 1.0, true,  -1e6,    1e6,    kSpin,      3, {1073, 1066}, none,        false},
        {32, "ContourShift",        kFloat, A, 1062, 0.0, true,  -1e6,    1e6,    kSpin,      3, {1074, 1075}, none,        false},
        {33, "ContourInfinite",     kBool,  A, 1063, 0,   false, 0,       0,      kCheck,     3, {1067},       none,        false},
        {49, "AllowSoftblank",      kBool,  A, 1121, 1,   false, 0,       0,      kCheck,     5, {1120},       none,        false},
    };
    // clang-format on
    const ParamBlockDesc2& desc = globals.paramBlockDesc;
    EXPECT_EQ(desc.ID(), 0);
    EXPECT_STREQ(desc.InternalName(), "vorPane max Parameters");
    EXPECT_EQ(desc.LocalName(), 0);
    EXPECT_EQ(desc.Owner(), &globals.classDesc);
    EXPECT_EQ(desc.Flags(), 0x26);
    EXPECT_EQ(desc.RefNo(), 0);
    ASSERT_EQ(desc.Count(), 50);
    // Keeps the loop below within the table: a parameter added to the block stops the test here
    // until its row is added too.
    ASSERT_EQ(std::size(rows), 50u);
    for (int i = 0; i < desc.Count(); ++i) {
        // Matched by position, not by id. The ids do not follow the declaration order, so moving a
        // row fails even when its contents are right.
        const Row& want = rows[i];
        const ParamDef& def = *desc.GetParamDef(i);
        SCOPED_TRACE(want.name);
        EXPECT_EQ(def.id, want.id);
        EXPECT_STREQ(def.internalName, want.name);
        EXPECT_EQ(def.type, want.type);
        EXPECT_EQ(def.flags, want.flags);
        EXPECT_EQ(def.localName, want.localName);
        // The default is kept in a different member for each type, so the type decides which one
        // may be read; a switch is read as an integer.
        switch (def.type) {
        case TYPE_BOOL:
        case TYPE_INT:
            EXPECT_EQ(def.defaultValue.i, static_cast<int>(want.defaultValue));
            break;
        case TYPE_FLOAT:
            EXPECT_EQ(def.defaultValue.f, static_cast<float>(want.defaultValue));
            break;
        case TYPE_RGBA:
        case TYPE_POINT3:
            // The table's default column holds a single number, so the colour's default, red, is
            // checked here instead.
            EXPECT_EQ(def.defaultValue.p, Point3(1.0f, 0.0f, 0.0f));
            break;
        }
        EXPECT_EQ(def.hasRange, want.hasRange);
        if (want.hasRange) {
            EXPECT_EQ(def.range.low, want.low);
            EXPECT_EQ(def.range.high, want.high);
        }
        EXPECT_EQ(def.ui.control, want.control);
        // The rollout is compared just for parameters that have a control; the others write 0 in
        // that column without it being checked.
        if (want.control != CONTROL_NONE) {
            EXPECT_EQ(def.ui.map, want.map);
        }
        EXPECT_EQ(def.ui.items, want.items);
        EXPECT_EQ(def.ui.values, want.values);
        // Three parameters carry the accessor: CustomColor, ZdvPalette and ZdvIndex, the ones
        // whose change has to update the rest of the colour settings.
        EXPECT_EQ(def.accessor, want.accessor ? &globals.accessor : nullptr);
        // The description reader finds the parameter by its name, without regard to case.
        EXPECT_EQ(globals.classDesc.GetParamBlockDescByParamName(want.name), &desc);
    }
    // A lower-case name finds EnISectAct. Its id is 13 but its position is 12, so this also tells
    // an id from an index.
    EXPECT_EQ(desc.GetParamDefByName("enisectact")->id, 13);

    struct RolloutRow {
        MapID map;
        int dialog;
        int title;
        bool closed;
        bool userProc;
    };
    // In display order, where map 5 comes before 3 and 4. No parameter in the table above is
    // placed on map 4, yet it has a rollout.
    const RolloutRow rollouts[] = {
        {0, 183, 1076, true, false}, {1, 101, 1018, false, false}, {2, 177, 1019, true, true},
        {5, 186, 1119, true, false}, {3, 182, 1020, true, false},  {4, 178, 1023, false, false},
    };
    ASSERT_EQ(desc.NumRollouts(), 6);
    for (int i = 0; i < desc.NumRollouts(); ++i) {
        SCOPED_TRACE(i);
        const ParamRollout& rollout = desc.GetRollout(i);
        EXPECT_EQ(rollout.map, rollouts[i].map);
        EXPECT_EQ(rollout.dialog, rollouts[i].dialog);
        EXPECT_EQ(rollout.title, rollouts[i].title);
        EXPECT_EQ(rollout.flags, rollouts[i].closed ? APPENDROLL_CLOSED : 0);
        // Map 2, the one with the colour controls, is the single rollout with its own dialog
        // procedure.
        EXPECT_EQ(rollout.proc, rollouts[i].userProc ? &globals.dlgProc : nullptr);
    }
}

TEST_F(LKTModifierTest, ClassAndModifier) {
    QXRenderModifierClassDesc& desc = globals.classDesc;
    EXPECT_EQ(desc.IsPublic(), 1);
    EXPECT_STREQ(desc.ClassName(), "vorPane Parameters");
    EXPECT_EQ(desc.SuperClassID(), 0x810u);
    EXPECT_EQ(desc.ClassID(), Class_ID(0x76980de7, 0x3eeb2a1f));
    EXPECT_STREQ(desc.Category(), "vorPane");
    EXPECT_STREQ(desc.InternalName(), "vorPaneMax");
    EXPECT_EQ(desc.HInstance(), nullptr);
    EXPECT_EQ(globals.dlgProc.DlgProc(0, nullptr, nullptr, 0, 0, 0), FALSE);

    LKTModifier& m = *modifier;
    MSTR name;
    m.GetClassName(name);
    EXPECT_EQ(name, "vorPane Parameters");
    EXPECT_STREQ(m.GetObjectName(), "vorPane Parameters");
    EXPECT_EQ(m.SubAnimName(0), "vorPane Parameters");
    EXPECT_EQ(m.SuperClassID(), 0x810u);
    EXPECT_EQ(m.ClassID(), desc.ClassID());
    EXPECT_EQ(m.ChannelsUsed(), 0x2033u);
    // A subset of the channels used: the 0x30 part is read but not changed. A channel missing from
    // either mask would go unnoticed by the host's pipeline.
    EXPECT_EQ(m.ChannelsChanged(), 0x2003u);
    EXPECT_EQ(m.InputType(), defObjectClassID);
    EXPECT_EQ(m.HasUVW(), TRUE);
    ASSERT_NE(m.GetParamBlock(0), nullptr);
    // The one block is reached as sub-animation, reference and parameter block alike, and all
    // these routes must lead to the same object.
    EXPECT_EQ(m.NumSubs(), 1);
    EXPECT_EQ(m.SubAnim(0), m.GetParamBlock(0));
    EXPECT_EQ(m.NumParamBlocks(), 1);
    EXPECT_EQ(m.NumRefs(), 1);
    EXPECT_EQ(m.GetReference(0), m.GetParamBlock(0));
    EXPECT_EQ(m.GetParamBlockByID(0), m.GetParamBlock(0));
    // An unknown block id gives null instead of falling back to the single block.
    EXPECT_EQ(m.GetParamBlockByID(1), nullptr);
    EXPECT_EQ(m.GetParamBlock(0)->GetDesc(), &globals.paramBlockDesc);
    EXPECT_EQ(m.GetParamBlock(0)->GetOwner(), &m);

    // The six rollouts open in their order and close again.
    m.BeginEditParams(GetCOREInterface(), 0, nullptr);
    ASSERT_EQ(desc.NumParamMaps(), 6);
    // The maps open in the order of the description's rollouts, so position and map id part ways
    // from the fourth on.
    const MapID order[] = {0, 1, 2, 5, 3, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(desc.GetParamMap(i)->GetMapID(), order[i]);
        EXPECT_EQ(desc.GetParamMap(i)->GetParamBlock(), m.GetParamBlock(0));
    }
    EXPECT_EQ(desc.GetParamMap(2)->GetUserDlgProc(), &globals.dlgProc);
    // The open maps are counted on the class description, not on the modifier, so they have to be
    // closed here to leave it as it was.
    m.EndEditParams(GetCOREInterface(), 0, nullptr);
    EXPECT_EQ(desc.NumParamMaps(), 0);
}

// A clone that shared the block would let an edit of one modifier change the other.
TEST_F(LKTModifierTest, CloneHoldsACopyOfTheBlock) {
    ASSERT_TRUE(Block().SetValue(ModParam::Layer, 0, 4));
    RemapDir remap;
    ModifierPtr clone(dynamic_cast<LKTModifier*>(modifier->Clone(remap)));
    ASSERT_NE(clone, nullptr);
    IParamBlock2* copy = clone->GetParamBlock(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &Block());
    EXPECT_EQ(copy->GetOwner(), clone.get());
    // One holder means that the clone alone keeps the copy; a further one would be a reference
    // left behind by the cloning.
    EXPECT_EQ(copy->NumHolders(), 1);
    EXPECT_EQ(copy->GetInt(ModParam::Layer), 4);
    // Written after cloning, so the original still reading 4 shows that the two blocks are
    // separate and not just equal.
    ASSERT_TRUE(copy->SetValue(ModParam::Layer, 0, 6));
    EXPECT_EQ(Block().GetInt(ModParam::Layer), 4);
}

} // namespace
