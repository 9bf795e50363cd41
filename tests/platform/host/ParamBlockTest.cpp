/*
 * Checks how a parameter block made from a static description stores, keys, interpolates, resets
 * and clones values, and how it reports changes. One global description lists five parameters and
 * two rollouts, and each test gets a fresh Owner whose constructor has the class description make
 * a block from it. Two of the parameters share a global accessor that records the changes it
 * hears. The tests read and write through the block and compare values, key counts and validity
 * intervals. The class description and animate mode outlast a test, so what a test opens or
 * switches on has to be undone.
 */
#include "platform/host/ParamBlock.h"

#include "platform/host/ClassDesc.h"
#include "platform/host/Interface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The ids have gaps and do not follow the order of declaration in the description, so mixing up an
// id and an index shows: sorted by id the width would come at index 0, but it is declared at 1.
enum : ParamID { kWidth = 3, kCount = 5, kOn = 7, kColour = 9, kLayer = 11 };

/// What the accessor heard: the parameter and its value as the block then holds it.
struct Heard {
    ParamID id;
    float stored;
};

class RecordingAccessor final : public PBAccessor {
public:
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue t) override {
        // Reads the value back through the owner's block 0 and compares it with v, which fails if
        // the call comes before the store. The owner must be non-null and hold the changed block
        // as its block 0.
        IParamBlock2* block = owner->GetParamBlock(0);
        float stored = 0.0f;
        if (id == kWidth) {
            stored = block->GetFloat(kWidth, t);
            EXPECT_EQ(v.f, stored);
        } else if (id == kColour) {
            stored = block->GetPoint3(kColour, t).x;
            EXPECT_EQ(v.p->x, stored);
        }
        // Recorded before any further set, because the nested SetValue re-enters this method;
        // pushed afterwards, the colour would stand before the width.
        heard.push_back({id, stored});
        // A change of the colour sets the count, which comes back to no accessor (the count has
        // none); a change of the width sets the colour, whose accessor hears it in turn.
        if (id == kColour) {
            block->SetValue(kCount, t, 42);
        } else if (id == kWidth && cascade) {
            block->SetValue(kColour, t, Point3(v.f, 0, 0));
        }
    }

    std::vector<Heard> heard;
    // Governs only the step from width to colour; a colour change sets the count either way. Were
    // it on in the key test, setting the width at 200 would add a third key to the count.
    bool cascade = false;
};

RecordingAccessor accessor;

class TestClassDesc final : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    // The tests construct Owner directly, so no object has to come from here.
    void* Create(BOOL) override { return nullptr; }
    const char* ClassName() override { return "Test"; }
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(1, 2); }
    const char* Category() override { return ""; }
};

// Must stay above the description, which takes its address and registers with it: globals in one
// file are constructed in order of declaration.
TestClassDesc classDesc;

// The flags are mixed on purpose: the layer resets but takes no keys, the count and the truth
// value take keys but do not reset, and the width and the colour do both.
ParamBlockDesc2 desc(4, "test block", 0, &classDesc, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0,
                     {{.map = 0, .dialog = 100, .title = 1}, {.map = 1, .dialog = 101, .title = 2}},
                     {{.id = kLayer,
                       .internalName = "Layer",
                       .type = TYPE_INT,
                       .flags = P_RESET_DEFAULT,
                       .defaultValue = ParamValue::Int(1)},
                      {.id = kWidth,
                       .internalName = "Width",
                       .type = TYPE_FLOAT,
                       .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                       .defaultValue = ParamValue::Float(1.0f),
                       .accessor = &accessor},
                      {.id = kCount,
                       .internalName = "Count",
                       .type = TYPE_INT,
                       .flags = P_ANIMATABLE,
                       .defaultValue = ParamValue::Int(0)},
                      {.id = kOn,
                       .internalName = "On",
                       .type = TYPE_BOOL,
                       .flags = P_ANIMATABLE,
                       .defaultValue = ParamValue::Int(0)},
                      {.id = kColour,
                       .internalName = "Colour",
                       .type = TYPE_RGBA,
                       .flags = P_ANIMATABLE | P_RESET_DEFAULT,
                       .defaultValue = ParamValue::Point(Point3(1, 0, 0)),
                       .accessor = &accessor}});

/// An object that holds its block as reference 0.
class Owner final : public ReferenceTarget {
public:
    // The null initialiser of the block member runs before this body, so it cannot wipe out the
    // pointer that SetReference stores during the call.
    Owner() { classDesc.MakeAutoParamBlocks(this); }
    // Has to happen in this destructor: once the base destructor runs, virtual calls no longer
    // reach the overrides below and the block would not be found.
    ~Owner() override { DeleteAllRefs(); }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override { return i == 0 ? block : nullptr; }
    void SetReference(int i, ReferenceTarget* target) override {
        if (i == 0) {
            // A null target, or one that is not a parameter block, leaves the member null.
            block = dynamic_cast<IParamBlock2*>(target);
        }
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
    IParamBlock2* GetParamBlockByID(short id) override {
        return block && block->ID() == id ? block : nullptr;
    }

    IParamBlock2* block = nullptr;
};

class ParamBlockTest : public testing::Test {
protected:
    void SetUp() override {
        // The fixture's members, and so the block, exist before SetUp runs; clearing here also
        // drops anything heard while they were made.
        accessor.heard.clear();
        accessor.cascade = false;
        AnimateOff();
    }
    // A failed ASSERT returns from the test at once and can skip its own AnimateOff, which would
    // leave the next test keying its values.
    void TearDown() override { AnimateOff(); }

    Owner owner;
    // Copied from the owner, so it must be declared after it. It does not follow if the owner's
    // reference is replaced later.
    IParamBlock2* block = owner.block;
};

TEST_F(ParamBlockTest, TheDescriptionMakesTheBlockWithDefaults) {
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->ID(), 4);
    EXPECT_EQ(block->GetOwner(), &owner);
    EXPECT_EQ(block->NumHolders(), 1);
    EXPECT_EQ(classDesc.GetParamBlockDescByID(4), &desc);
    // Lookup by name ignores case; the parameter is declared as "Width".
    EXPECT_EQ(classDesc.GetParamBlockDescByParamName("wIdTh"), &desc);
    EXPECT_EQ(desc.GetParamDefByName("colour")->id, kColour);
    EXPECT_EQ(block->IndextoID(1), kWidth) << "declaration order";
    EXPECT_EQ(block->IDtoIndex(kColour), 4);

    // One interval goes through all three reads, so a single read that narrowed it would fail the
    // last check.
    Interval valid = FOREVER;
    int layer = 0;
    float width = 0.0f;
    Point3 colour;
    EXPECT_TRUE(block->GetValue(kLayer, 500, layer, valid));
    EXPECT_TRUE(block->GetValue(kWidth, 500, width, valid));
    EXPECT_TRUE(block->GetValue(kColour, 500, colour, valid));
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(width, 1.0f);
    EXPECT_EQ(colour, Point3(1, 0, 0));
    EXPECT_EQ(valid, FOREVER) << "values without keys hold for all time";
}

TEST_F(ParamBlockTest, TypesAndIdsThatDoNotFit) {
    struct Row {
        const char* what;
        ParamID id;
        int tabIndex;
    };
    // The second row uses an existing integer parameter, so the type fits and only the table index
    // can cause the refusal.
    const Row rows[] = {{"an unknown id", 99, 0}, {"a table index", kCount, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A sentinel: a refused read must leave the caller's variable untouched.
        int v = 7;
        Interval valid = FOREVER;
        EXPECT_FALSE(block->GetValue(row.id, 0, v, valid, row.tabIndex));
        EXPECT_FALSE(block->SetValue(row.id, 0, 3, row.tabIndex));
        EXPECT_EQ(v, 7);
    }
    float f = 0.0f;
    int i = 0;
    Point3 p;
    Color c;
    Interval valid = FOREVER;
    EXPECT_FALSE(block->GetValue(kCount, 0, f, valid)) << "an integer is no float";
    EXPECT_FALSE(block->GetValue(kWidth, 0, i, valid)) << "a float is no integer";
    EXPECT_FALSE(block->GetValue(kWidth, 0, p, valid));
    EXPECT_TRUE(block->GetValue(kOn, 0, i, valid)) << "a truth value reads as an integer";
    EXPECT_TRUE(block->GetValue(kColour, 0, c, valid)) << "a colour reads as Color";
    EXPECT_EQ(c, Color(1, 0, 0));
    EXPECT_FALSE(block->SetValue(kColour, 0, 2.0f));
    EXPECT_EQ(valid, FOREVER);
}

// Animate mode keys an animatable parameter; the first key keeps the old value at time 0.
TEST_F(ParamBlockTest, KeysAndTheirIntervals) {
    // Leaves the width with keys 1 at time 0 and 3 at 100, and the count and the truth value with
    // 0 and 1 at the same times.
    AnimateOn();
    ASSERT_TRUE(block->SetValue(kWidth, 100, 3.0f));
    ASSERT_TRUE(block->SetValue(kCount, 100, 1));
    ASSERT_TRUE(block->SetValue(kOn, 100, 1));
    ASSERT_TRUE(block->SetValue(kLayer, 100, 5)) << "not animatable: one value";
    AnimateOff();
    EXPECT_EQ(block->NumKeys(kWidth), 2);
    EXPECT_EQ(block->NumKeys(kLayer), 0);

    struct Row {
        TimeValue t;
        float width;
        int count;
        int on;
        Interval linear; ///< what reading the width (or count) leaves of FOREVER
        Interval step;   ///< what reading the truth value leaves of FOREVER
    };
    const Interval instant50(50, 50);
    // Width and count are linear between keys: at 25 the width is 1 + 2 * 0.25 = 1.5 and the
    // count's 0.25 rounds to 0. Such a value holds for that instant only, while the truth value
    // keeps its step up to 99. At or before the first key the interval ends at 0, even for the
    // step.
    const Row rows[] = {
        {-10, 1.0f, 0, 0, Interval(TIME_NegInfinity, 0), Interval(TIME_NegInfinity, 0)},
        {0, 1.0f, 0, 0, Interval(TIME_NegInfinity, 0), Interval(TIME_NegInfinity, 0)},
        {50, 2.0f, 1, 0, instant50, Interval(0, 99)}, // 0.5 rounds up
        {25, 1.5f, 0, 0, Interval(25, 25), Interval(0, 99)},
        {100, 3.0f, 1, 1, Interval(100, TIME_PosInfinity), Interval(100, TIME_PosInfinity)},
        {400, 3.0f, 1, 1, Interval(100, TIME_PosInfinity), Interval(100, TIME_PosInfinity)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "t = " << row.t);
        // Each read gets its own interval, since a shared one would carry the narrowing of one
        // parameter into the next.
        Interval widthValid = FOREVER;
        Interval countValid = FOREVER;
        Interval onValid = FOREVER;
        Interval layerValid = FOREVER;
        float width = 0.0f;
        int count = -1;
        int on = -1;
        int layer = 0;
        EXPECT_TRUE(block->GetValue(kWidth, row.t, width, widthValid));
        EXPECT_TRUE(block->GetValue(kCount, row.t, count, countValid));
        EXPECT_TRUE(block->GetValue(kOn, row.t, on, onValid));
        EXPECT_TRUE(block->GetValue(kLayer, row.t, layer, layerValid));
        EXPECT_FLOAT_EQ(width, row.width);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(on, row.on);
        EXPECT_EQ(layer, 5);
        EXPECT_EQ(widthValid, row.linear);
        EXPECT_EQ(countValid, row.linear);
        EXPECT_EQ(onValid, row.step);
        EXPECT_EQ(layerValid, FOREVER);
    }

    // A keyed parameter takes a change outside animate mode as a key too: no key is lost.
    ASSERT_TRUE(block->SetValue(kWidth, 200, 5.0f));
    EXPECT_EQ(block->NumKeys(kWidth), 3);
    EXPECT_FLOAT_EQ(block->GetFloat(kWidth, 100), 3.0f);
    // The keys are now 1, 4 and 5 at 0, 100 and 200, so time 150 gives (4 + 5) / 2 = 4.5; with the
    // old key it would be 4.
    ASSERT_TRUE(block->SetValue(kWidth, 100, 4.0f));
    EXPECT_EQ(block->NumKeys(kWidth), 3) << "the key at 100 changes";
    EXPECT_FLOAT_EQ(block->GetFloat(kWidth, 150), 4.5f);

    block->ResetAll();
    EXPECT_EQ(block->NumKeys(kWidth), 0);
    EXPECT_EQ(block->GetFloat(kWidth, 150), 1.0f);
    EXPECT_EQ(block->GetInt(kLayer), 1);
    EXPECT_EQ(block->NumKeys(kCount), 2) << "not flagged to reset";
}

// The block stores first, then calls the accessor, which sees the new value and may set others.
TEST_F(ParamBlockTest, TheAccessorComesAfterTheStore) {
    accessor.cascade = true;
    // Runs through three nested sets: width 0.25, then colour (0.25, 0, 0), then count 42. It
    // stops there because the count has no accessor.
    ASSERT_TRUE(block->SetValue(kWidth, 0, 0.25f));
    ASSERT_EQ(accessor.heard.size(), 2u);
    EXPECT_EQ(accessor.heard[0].id, kWidth);
    EXPECT_EQ(accessor.heard[0].stored, 0.25f);
    EXPECT_EQ(accessor.heard[1].id, kColour);
    EXPECT_EQ(accessor.heard[1].stored, 0.25f);
    EXPECT_EQ(block->GetInt(kCount), 42);
    EXPECT_EQ(block->GetPoint3(kColour), Point3(0.25f, 0, 0));

    accessor.heard.clear();
    ASSERT_TRUE(block->SetValue(kCount, 0, 1));
    EXPECT_TRUE(accessor.heard.empty()) << "the count has no accessor";
}

TEST_F(ParamBlockTest, ACloneTakesItsNewOwner) {
    AnimateOn();
    // Gives keys 1 at time 0 and 2 at 160, so the clone must read 1.5 at 80 if its keys were
    // copied.
    block->SetValue(kWidth, 160, 2.0f);
    AnimateOff();
    RemapDir remap;
    auto* clone = static_cast<IParamBlock2*>(block->Clone(remap));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetOwner(), nullptr);
    EXPECT_EQ(clone->ID(), 4);
    EXPECT_EQ(clone->NumKeys(kWidth), 2);
    EXPECT_FLOAT_EQ(clone->GetFloat(kWidth, 80), 1.5f);

    Owner other;
    // The clone takes the place of the block that the other owner made for itself. This comes
    // before the set below, whose accessor reaches the block through its owner.
    ASSERT_EQ(other.ReplaceReference(0, clone), REF_SUCCEED);
    EXPECT_EQ(clone->GetOwner(), &other);
    clone->SetValue(kWidth, 0, 9.0f);
    EXPECT_FLOAT_EQ(block->GetFloat(kWidth, 0), 1.0f) << "the original stays";
}

TEST_F(ParamBlockTest, EditingOpensTheRollouts) {
    Owner other;
    classDesc.BeginEditParams(GetCOREInterface(), &owner, 0, nullptr);
    classDesc.BeginEditParams(GetCOREInterface(), &other, 0, nullptr);
    // Two objects with two rollouts each; the first object's maps come first, in the order of the
    // description.
    ASSERT_EQ(classDesc.NumParamMaps(), 4);
    EXPECT_EQ(classDesc.GetParamMap(0)->GetParamBlock(), block);
    EXPECT_EQ(classDesc.GetParamMap(1)->GetMapID(), 1);
    EXPECT_EQ(classDesc.GetParamMap(1)->GetRollout().dialog, 101);
    classDesc.EndEditParams(GetCOREInterface(), &owner, 0, nullptr);
    ASSERT_EQ(classDesc.NumParamMaps(), 2);
    // The remaining maps move down, so index 0 now belongs to the other object. An index kept
    // across EndEditParams would point to a different map.
    EXPECT_EQ(classDesc.GetParamMap(0)->GetObject(), &other);
    classDesc.EndEditParams(GetCOREInterface(), &other, 0, nullptr);
    EXPECT_EQ(classDesc.NumParamMaps(), 0);
}

} // namespace
