/*
 * Checks how XArray sizes its block, moves elements, refuses bad positions and behaves when memory
 * runs out. Make builds an array, a test acts on it, and Values turns the result into plain
 * integers that compare the same way for either element type. Much depends on which calls replace
 * the block: iterators and views hold a reference to the one they started on, so they go on seeing
 * the old contents after the array has moved. The tests at the end use Marked, whose prepared
 * slots hold -1, to look at slots past the count.
 */
#include "system/base/XArray.h"

#include "system/base/XArrayView.h"
#include "tests/support/Counted.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every behaviour runs over a plain element type (moved bitwise, slots zeroed) and a counting
// one (constructed, assigned and destroyed), so that leaks and double destruction show.
template <class T>
class XArrayTest : public ::testing::Test {
protected:
    // The counters are static and outlive a test, so they have to start from zero each time.
    void SetUp() override { Counted::ResetCounters(); }
    // Runs after the locals of the test body are gone, so a count above 0 means a leak and one
    // below 0 a second destruction.
    void TearDown() override {
        EXPECT_EQ(Counted::live, 0) << "elements leaked or destroyed twice";
    }

    // The reserve is set before the first append, so the growth rule applies while the values go
    // in. With the default of 0 the capacity ends up equal to the number of values, and the next
    // growth needs a new block. The checks are EXPECT because gtest's ASSERT macros return without
    // a value and do not compile in a function that returns one.
    static XArray<T> Make(std::initializer_list<int32_t> values, int32_t reserve = 0) {
        XArray<T> a;
        EXPECT_TRUE(a.SetReserve(reserve));
        for (int32_t v : values) {
            EXPECT_TRUE(a.Append(T(v)));
        }
        return a;
    }

    // Walks the counted elements only, so spare capacity never shows here.
    static std::vector<int32_t> Values(const XArray<T>& a) {
        std::vector<int32_t> out;
        for (const T& e : a) {
            out.push_back(ValueOf(e));
        }
        return out;
    }
};

using ElementTypes = ::testing::Types<int32_t, Counted>;
TYPED_TEST_SUITE(XArrayTest, ElementTypes);

// The expected capacities fit one rule. A block is kept while the size fits and the spare slots do
// not exceed the reserve; otherwise the new capacity is the larger of the reserve and size +
// reserve / 2. With reserve 8, size 1 gives max(8, 5) = 8 and size 20 gives 24. Size 16 leaves 8
// slots spare and keeps 24, but size 15 would leave 9, so the block becomes 15 + 4 = 19.
TYPED_TEST(XArrayTest, GrowthRule) {
    struct Step {
        int32_t size;
        int32_t capacity;
    };
    struct Case {
        const char* name;
        int32_t reserve;
        std::vector<Step> steps;
    };
    // The steps of a case run in order on one array, because the result depends on the block the
    // previous step left. With reserve 4096, size 2049 leaves 4096 of 6145 slots spare and keeps
    // them; size 2048 would leave 4097, so the capacity drops to 2048 + 2048 = 4096.
    const Case cases[] = {
        {"reserve 0 follows the count", 0, {{5, 5}, {3, 3}, {4, 4}}},
        {"reserve 8 rounds up to the reserve", 8, {{1, 8}, {20, 24}, {16, 24}, {15, 19}}},
        {"reserve 10", 10, {{1, 10}, {11, 16}}},
        {"reserve 4096", 4096, {{1, 4096}, {4097, 6145}, {2049, 6145}, {2048, 4096}}},
        {"negative reserve acts as 0", -5, {{3, 3}, {2, 2}}},
        {"zero and negative sizes free the block", 8, {{3, 8}, {0, 0}, {2, 8}, {-4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XArray<TypeParam> a;
        ASSERT_TRUE(a.SetSizeAndReserve(0, c.reserve));
        for (const Step& step : c.steps) {
            ASSERT_TRUE(a.SetSize(step.size));
            EXPECT_EQ(a.GetCapacity(), step.capacity) << "size " << step.size;
            EXPECT_EQ(a.GetCount(), step.size > 0 ? step.size : 0);
            // A capacity of 0 means no block at all, not an empty one. The block's own element
            // count follows the capacity and not the array's count.
            EXPECT_EQ(a.GetStorage().IsNull(), step.capacity == 0);
            EXPECT_EQ(a.GetStorage().GetElementCount(), step.capacity);
        }
        EXPECT_GE(a.GetReserve(), 0);
    }
}

// Reserve 0 makes both resizes change blocks. Going from 5 to 3 carries over the first three
// elements, and going from 3 to 4 must give a slot that reads 0, not the 4 that once stood at that
// index.
TYPED_TEST(XArrayTest, ShrinkKeepsElementsAndGrowthCopiesThem) {
    // The fixture is a dependent base inside TYPED_TEST, so its members are found only through
    // this.
    XArray<TypeParam> a = this->Make({1, 2, 3, 4, 5}, 0);
    ASSERT_TRUE(a.SetSize(3));
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_TRUE(a.SetSize(4));
    EXPECT_EQ(ValueOf(a[3]), 0) << "a new block's slot is freshly prepared";
}

TYPED_TEST(XArrayTest, InsertBounds) {
    XArray<TypeParam> empty;
    const TypeParam seven(7);
    EXPECT_TRUE(empty.Insert(empty.Begin(), 1, &seven)) << "Begin of an empty array is accepted";
    EXPECT_EQ(this->Values(empty), std::vector<int32_t>{7});

    XArray<TypeParam> a = this->Make({1, 2, 3});
    const TypeParam nine(9);
    // Refused calls must change nothing: the final list comes from the accepted ones alone.
    // Appending gives 1, 2, 3, 9, and two more at index 1 give 1, 9, 9, 2, 3, 9.
    EXPECT_FALSE(a.Insert(a.ItorAt(4), 1, &nine)) << "index count + 1";
    EXPECT_FALSE(a.Insert(a.ItorAt(-1), 1, &nine)) << "negative index";
    EXPECT_FALSE(a.Insert(a.ItorAt(0), -1, &nine)) << "negative n";
    EXPECT_TRUE(a.Insert(a.ItorAt(1), 0, &nine));
    EXPECT_TRUE(a.Insert(a.ItorAt(3), 1, &nine)) << "index count appends";
    EXPECT_TRUE(a.Insert(a.ItorAt(1), 2, &nine));
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{1, 9, 9, 2, 3, 9}));

    XArray<TypeParam> other = this->Make({1});
    // Index 0 would be valid in a, so the refusal rests on the iterator's block and not on its
    // position.
    EXPECT_FALSE(a.Insert(other.Begin(), 1, &nine)) << "an iterator of another array";
}

// A null element opens the gap without filling it. Moving 2, 3 up by one leaves the old 2 in slot
// 1, hence 1, 2, 2, 3. The reserve of 16 keeps all of this inside one block.
TYPED_TEST(XArrayTest, InsertWithoutElementKeepsTheMovedValues) {
    XArray<TypeParam> a = this->Make({1, 2, 3}, 16);
    EXPECT_TRUE(a.Insert(a.ItorAt(1), 1, nullptr));
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{1, 2, 2, 3}));
    EXPECT_TRUE(a.AppendCount(2));
    EXPECT_EQ(a.GetCount(), 6);
}

// With reserve 0 each append needs a new block, while its argument refers into the old one. The
// value must therefore still be readable when it is copied. The insert at the front has the same
// problem through a pointer to the 5 at index 1.
TYPED_TEST(XArrayTest, AppendOfOwnElementSurvivesReallocation) {
    XArray<TypeParam> a = this->Make({4, 5}, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(a.Append(a[0]));
    }
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{4, 5, 4, 4, 4}));
    const TypeParam* inside = &a[1];
    ASSERT_TRUE(a.Insert(a.Begin(), 1, inside));
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{5, 4, 5, 4, 4, 4}));
}

TYPED_TEST(XArrayTest, RemoveBounds) {
    XArray<TypeParam> a = this->Make({1, 2, 3, 4, 5});
    // Only 3 elements remain from index 2, so 4 is refused outright and not cut down to fit.
    EXPECT_FALSE(a.Remove(a.ItorAt(2), 4)) << "n one larger than count - index";
    EXPECT_FALSE(a.Remove(a.ItorAt(-1), 1));
    EXPECT_FALSE(a.Remove(a.ItorAt(0), -1));
    EXPECT_TRUE(a.Remove(a.ItorAt(0), 0));
    EXPECT_TRUE(a.Remove(a.ItorAt(1), 2));
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{1, 4, 5}));
    EXPECT_TRUE(a.Remove(a.ItorAt(1), 2)) << "n = count - index";
    EXPECT_EQ(this->Values(a), std::vector<int32_t>{1});
    EXPECT_TRUE(a.Remove(a.Begin(), 1));
    EXPECT_TRUE(a.GetStorage().IsNull()) << "removing every element frees the block";
}

TYPED_TEST(XArrayTest, RemoveKeepsTheOldBlockWhenASmallerOneCannotBeMade) {
    XArray<TypeParam> a = this->Make({1, 2, 3, 4, 5}, 0);
    {
        // Four elements with reserve 0 call for a block of 4, which cannot be allocated now.
        // Removal still succeeds by closing the gap in the block of 5.
        ScopedAllocationLimit limit(0);
        EXPECT_TRUE(a.Remove(a.ItorAt(1), 1));
    }
    EXPECT_EQ(a.GetCapacity(), 5);
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{1, 3, 4, 5}));
}

TYPED_TEST(XArrayTest, FailedGrowthLeavesTheArrayUnchanged) {
    XArray<TypeParam> a = this->Make({1, 2}, 0);
    // The limit holds to the end of the test, so the assignment to copy fails as well as the
    // growth of a.
    ScopedAllocationLimit limit(0);
    const TypeParam three(3);
    EXPECT_FALSE(a.Append(three));
    EXPECT_FALSE(a.SetSize(10));
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{1, 2}));
    XArray<TypeParam> copy;
    copy = a;
    EXPECT_EQ(copy.GetCount(), 0) << "a failed assignment leaves the target empty";
}

TYPED_TEST(XArrayTest, IteratorWalksAndEmptiesAtEitherEnd) {
    XArray<TypeParam> a = this->Make({1, 2, 3});
    std::vector<int32_t> forward;
    for (XArrayItor<TypeParam> it = a.Begin(); it; it.Next()) {
        forward.push_back(ValueOf(*it));
    }
    EXPECT_EQ(forward, (std::vector<int32_t>{1, 2, 3}));

    // An iterator owns a reference to the block: the array's plus this one make 2. Stepping past
    // either end drops it, so a finished iterator does not keep a block alive.
    XArrayItor<TypeParam> it = a.Last();
    EXPECT_EQ(a.GetStorage().GetRefCount(), 2);
    it.Next();
    EXPECT_EQ(it.GetPos(), nullptr);
    EXPECT_EQ(it.GetIndex(), 0);
    EXPECT_EQ(it.GetEnd(), 0);
    EXPECT_EQ(a.GetStorage().GetRefCount(), 1) << "an emptied iterator releases its block";

    it = a.Begin();
    it.Prev();
    EXPECT_FALSE(it);
    EXPECT_FALSE(XArray<TypeParam>().Last());
}

// Reserve 0 forces the append onto a new block, so writing 20 there leaves the 2 in the old one.
// Index 1 is still in range for the array, yet Insert and Remove must refuse the iterator because
// it belongs to another block.
TYPED_TEST(XArrayTest, StaleIteratorKeepsItsBlockAndIsRefused) {
    XArray<TypeParam> a = this->Make({1, 2, 3}, 0);
    XArrayItor<TypeParam> stale = a.ItorAt(1);
    ASSERT_TRUE(a.Append(TypeParam(4))); // moves to a new block
    a[1] = TypeParam(20);
    EXPECT_EQ(ValueOf(*stale), 2) << "the stale iterator sees the old contents";
    const TypeParam x(9);
    EXPECT_FALSE(a.Insert(stale, 1, &x));
    EXPECT_FALSE(a.Remove(stale, 1));
    // Only the counting type records destruction. The record is cleared first so that it holds
    // nothing but what releasing the old block adds.
    if constexpr (std::is_same_v<TypeParam, Counted>) {
        Counted::destroyedValues.clear();
        stale.Clear();
        EXPECT_EQ(Counted::destroyedValues, (std::vector<int32_t>{3, 2, 1}))
            << "the old block is freed, last element first, with its last iterator";
    }
}

// Copy construction takes the elements but not the reserve, so the copy fits exactly: 3 slots, not
// 100. Assignment replaces only the elements.
TYPED_TEST(XArrayTest, CopiesNeverShareStorage) {
    XArray<TypeParam> a = this->Make({1, 2, 3}, 100);
    XArray<TypeParam> copy(a);
    EXPECT_EQ(copy.GetCapacity(), 3);
    EXPECT_EQ(copy.GetReserve(), 0);
    EXPECT_NE(copy.GetData(), a.GetData());

    XArray<TypeParam> target = this->Make({7}, 50);
    target = a;
    EXPECT_EQ(target.GetReserve(), 50) << "the target keeps its own reserve";
    EXPECT_EQ(this->Values(target), (std::vector<int32_t>{1, 2, 3}));
    XArray<TypeParam>& self = target;
    // Self-assignment must not drop the contents before they have been copied.
    target = self;
    EXPECT_EQ(this->Values(target), (std::vector<int32_t>{1, 2, 3}));
}

TYPED_TEST(XArrayTest, PopLast) {
    XArray<TypeParam> empty;
    EXPECT_TRUE(empty.PopLast().IsNull());

    XArray<TypeParam> a = this->Make({1, 2});
    // The popped element comes back in a block of its own with one element, so it does not depend
    // on the array's block.
    XRef<TypeParam> last = a.PopLast();
    ASSERT_FALSE(last.IsNull());
    EXPECT_EQ(ValueOf(*last), 2);
    EXPECT_EQ(last.GetElementCount(), 1);
    EXPECT_EQ(this->Values(a), std::vector<int32_t>{1});
}

// Unlike SetSize, nothing is carried over: two kept elements would read 1, 2 here.
TYPED_TEST(XArrayTest, ResetDropsTheContents) {
    XArray<TypeParam> a = this->Make({1, 2, 3}, 4);
    ASSERT_TRUE(a.Reset(2, 0));
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(this->Values(a), (std::vector<int32_t>{0, 0}));
}

// The array ends as 3, 4, while the view still walks the block of 1, 2, 3 it was made on, with
// that block's count.
TYPED_TEST(XArrayTest, ViewKeepsWalkingWhileTheArrayChanges) {
    XArray<TypeParam> a = this->Make({1, 2, 3}, 0);
    XArrayView<TypeParam> view(a);
    ASSERT_TRUE(a.Append(TypeParam(4)));
    ASSERT_TRUE(a.Remove(a.Begin(), 2));
    std::vector<int32_t> seen;
    for (const TypeParam& e : view) {
        seen.push_back(ValueOf(e));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(view.GetCount(), 3);
}

// Copied as bytes but made with a value of its own, as the picture's points are: a slot that was
// prepared holds -1.
struct Marked {
    int32_t value = -1;
};

// Reads the raw slots, which may lie past the count; slots must not exceed the capacity.
std::vector<int32_t> MarkedValues(const XArray<Marked>& a, int32_t slots) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < slots; ++i) {
        out.push_back(a.GetData()[i].value);
    }
    return out;
}

// Size 2 with reserve 4 gives 4 slots, and size 7 gives 7 + 2 = 9. The first two values are
// carried over and the other seven slots must read -1, including the two past the count.
TEST(XArrayFillTest, ANewBlockCopiesTheKeptElementsAndPreparesOnlyTheRest) {
    XArray<Marked> a;
    ASSERT_TRUE(a.SetSizeAndReserve(2, 4));
    a[0].value = 10;
    a[1].value = 11;
    // An iterator on the block makes growth move to a new block.
    const XArrayItor<Marked> holder = a.Begin();
    ASSERT_TRUE(a.SetSize(7));
    ASSERT_NE(a.GetData(), holder.GetPos());
    EXPECT_EQ(MarkedValues(a, a.GetCapacity()),
              (std::vector<int32_t>{10, 11, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(XArrayFillTest, SetSizeForOverwrite) {
    XArray<Marked> a;
    ASSERT_TRUE(a.SetSizeAndReserve(3, 4));
    for (int32_t i = 0; i < 3; ++i) {
        a[i].value = i;
    }
    {
        SCOPED_TRACE("a block the growth rule keeps keeps its elements");
        // Size 3 with reserve 4 made 3 + 2 = 5 slots, so 4 fits and the block stays. Despite the
        // call's name, the old elements are still there, and the fourth slot holds its prepared
        // -1.
        ASSERT_TRUE(a.SetSizeForOverwrite(4));
        EXPECT_EQ(a.GetCapacity(), 5);
        EXPECT_EQ(MarkedValues(a, 4), (std::vector<int32_t>{0, 1, 2, -1}));
    }
    {
        SCOPED_TRACE("a failed allocation leaves the array as it was");
        ScopedAllocationLimit limit(0);
        EXPECT_FALSE(a.SetSizeAndReserveForOverwrite(50, 10));
        EXPECT_EQ(a.GetCount(), 4);
        EXPECT_EQ(a.GetCapacity(), 5);
        EXPECT_EQ(MarkedValues(a, 4), (std::vector<int32_t>{0, 1, 2, -1}));
    }
    {
        SCOPED_TRACE("a new block prepares the slots past the count");
        // Six does not fit in 5 slots, so a new block of 6 + 2 = 8 is made. The test writes the
        // six counted slots before reading them and expects prepared values only in the last two.
        ASSERT_TRUE(a.SetSizeAndReserveForOverwrite(6, 4));
        EXPECT_EQ(a.GetCount(), 6);
        ASSERT_EQ(a.GetCapacity(), 8);
        for (int32_t i = 0; i < 6; ++i) {
            a[i].value = 100 + i;
        }
        EXPECT_EQ(MarkedValues(a, 8), (std::vector<int32_t>{100, 101, 102, 103, 104, 105, -1, -1}));
    }
    {
        SCOPED_TRACE("a count of 0 frees the block");
        ASSERT_TRUE(a.SetSizeForOverwrite(0));
        EXPECT_TRUE(a.GetStorage().IsNull());
    }
}

} // namespace
