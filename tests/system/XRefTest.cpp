/*
 * Checks the ownership rules of XRef: when the count changes, when a block is destroyed and what a
 * holder contains after a failure. Counted records constructions and destructions, so each test
 * can compare the count in the block with what really happened to the elements. The later tests
 * cover holders of a base type and the huge-page advice on big blocks, which is read back from the
 * kernel.
 */
#include "system/base/XRef.h"

#include "tests/support/Counted.h"
#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class XRefTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::ResetCounters(); }
    void TearDown() override {
        EXPECT_EQ(Counted::live, 0) << "elements leaked or destroyed twice";
    }
};

// A null holder reports 0 for both counts, so callers may ask without checking first.
TEST_F(XRefTest, NullHolderOperationsDoNothing) {
    XRef<Counted> a;
    XRef<Counted> b(a);
    a = b;
    a.Reset();
    a.MoveFrom(b);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.GetRefCount(), 0);
    EXPECT_EQ(a.GetElementCount(), 0);
}

TEST_F(XRefTest, NewConstructsOnceWithOneReference) {
    XRef<Counted> a;
    ASSERT_NE(a.New(), nullptr);
    EXPECT_EQ(Counted::constructed, 1);
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(a.GetElementCount(), 1);
    {
        XRef<Counted> b(a);
        EXPECT_EQ(a.GetRefCount(), 2);
        EXPECT_EQ(b.Get(), a.Get());
    }
    EXPECT_EQ(a.GetRefCount(), 1);
    a.Reset();
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(XRefTest, AssignmentRules) {
    XRef<Counted> a;
    a.New()->value = 1;
    XRef<Counted>& self = a;
    a = self;
    EXPECT_EQ(a.GetRefCount(), 1) << "self-assignment changes nothing";

    // Both holders already name the same block, so the count must end at 2 again, with nothing
    // destroyed on the way.
    XRef<Counted> shared(a);
    a = shared;
    EXPECT_EQ(a.GetRefCount(), 2) << "assigning a holder of the same block keeps the count";
    EXPECT_EQ(Counted::live, 1);

    XRef<Counted> other;
    other.New()->value = 2;
    XRef<Counted> last;
    last.New()->value = 3;
    last = other; // block 3 loses its last reference
    EXPECT_EQ(Counted::destroyedValues, std::vector<int32_t>{3});
    EXPECT_EQ(other.GetRefCount(), 2);
}

// Before the move, a and keep share one block, and target and targetShare another. The move takes
// over a's reference: the first block stays at 2, now held by target and keep, and the second
// drops from 2 to 1.
TEST_F(XRefTest, MoveFromHandsOnTheReference) {
    XRef<Counted> a;
    a.New()->value = 1;
    a.MoveFrom(a);
    EXPECT_EQ(a.GetRefCount(), 1) << "moving a holder into itself changes nothing";

    XRef<Counted> keep(a);
    XRef<Counted> target;
    target.New()->value = 2;
    XRef<Counted> targetShare(target);
    target.MoveFrom(a);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(target.Get(), keep.Get());
    EXPECT_EQ(keep.GetRefCount(), 2) << "the moved reference is not counted again";
    EXPECT_EQ(targetShare.GetRefCount(), 1) << "the target's old block lost one reference";
}

// The holder is null before the block's destructor runs, so a destructor that looks back at its
// holder sees it empty.
struct SeesHolder {
    // The destructor uses this pointer without a check, so it must be set before any object of the
    // type dies.
    static inline XRef<SeesHolder>* holder = nullptr;
    static inline bool sawNull = false;
    ~SeesHolder() { sawNull = holder->IsNull(); }
};

TEST_F(XRefTest, ResetClearsTheHolderBeforeRelease) {
    XRef<SeesHolder> h;
    ASSERT_NE(h.New(), nullptr);
    SeesHolder::holder = &h;
    h.Reset();
    SeesHolder::holder = nullptr;
    EXPECT_TRUE(SeesHolder::sawNull);
}

TEST_F(XRefTest, ArrayIsDestroyedLastElementFirst) {
    XRef<Counted> a;
    Counted* first = a.NewArray(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a.GetElementCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        first[i].value = i;
    }
    a.Reset();
    EXPECT_EQ(Counted::destroyedValues, (std::vector<int32_t>{3, 2, 1, 0}));
}

// Zero elements still give a real block with one reference, unlike a negative count, which gives
// null.
TEST_F(XRefTest, EmptyArrayStillHasABlock) {
    XRef<Counted> a;
    EXPECT_NE(a.NewArray(0), nullptr);
    EXPECT_EQ(a.GetElementCount(), 0);
    EXPECT_EQ(a.GetRefCount(), 1);
}

TEST_F(XRefTest, PlainArraysAreZeroed) {
    XRef<int32_t> a;
    int32_t* p = a.NewArray(64);
    ASSERT_NE(p, nullptr);
    for (int32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(p[i], 0);
    }
    XRef<int32_t> negative;
    EXPECT_EQ(negative.NewArray(-1), nullptr);
}

// New releases the old block first, so a failure loses the old object too. The constructor count
// stays at 1, which belongs to the object made before the limit.
TEST_F(XRefTest, OutOfMemoryGivesANullHolderAndConstructsNothing) {
    XRef<Counted> a;
    a.New()->value = 7;
    {
        ScopedAllocationLimit limit(0);
        EXPECT_EQ(a.New(), nullptr);
        EXPECT_TRUE(a.IsNull()) << "the old block is dropped before the allocation";
        EXPECT_EQ(Counted::destroyedValues, std::vector<int32_t>{7});
        EXPECT_EQ(a.NewArray(3), nullptr);
        EXPECT_EQ(Counted::constructed, 1);
    }
    EXPECT_NE(a.New(), nullptr);
}

// The exception passes through New to the caller, and the holder must not keep a block whose
// object never came to exist.
TEST_F(XRefTest, ObjectThatThrowsInItsConstructorLeavesNoBlock) {
    struct Throws {
        Throws() { throw 1; }
    };
    XRef<Throws> a;
    EXPECT_THROW(a.New(), int);
    EXPECT_TRUE(a.IsNull());
}

// The destructor is virtual, so destroying through a Base pointer also runs Derived's.
struct Base {
    virtual ~Base() { ++baseDestroyed; }
    static inline int baseDestroyed = 0;
};
struct Derived : Base {
    ~Derived() override { ++derivedDestroyed; }
    static inline int derivedDestroyed = 0;
    Counted payload{5};
};

// After d lets go, the base holder alone keeps the object alive. The cast back shares the same
// block, and when both are gone each destructor has run once; the payload is covered by the live
// count in TearDown.
TEST_F(XRefTest, BaseHolderReleasesTheDerivedObject) {
    Base::baseDestroyed = 0;
    Derived::derivedDestroyed = 0;
    {
        XRef<Derived> d;
        ASSERT_NE(d.New(), nullptr);
        XRef<Base> b(d);
        d.Reset();
        EXPECT_EQ(b.GetRefCount(), 1);
        XRef<Derived> back = XRef<Derived>::StaticCast(b);
        EXPECT_EQ(back.Get()->payload.value, 5);
    }
    EXPECT_EQ(Derived::derivedDestroyed, 1);
    EXPECT_EQ(Base::baseDestroyed, 1);
}

// Whether the mapping that holds `address` carries the huge-page advice (its "hg" flag in
// /proc/self/smaps).
bool HugePagesAdvisedAt(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        // A mapping's header starts with its address range, so its first space comes before its
        // first colon (the one in the device number). Attribute lines have the colon right after
        // their name.
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 &&
            line.find(':') > line.find(' ')) {
            // The end address is exclusive, and each new header replaces the result of the one
            // before.
            inside = at >= start && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // Skips the 8 characters of "VmFlags:" and compares whole words, so a flag cannot
            // match inside another.
            std::istringstream flags(line.substr(8));
            for (std::string flag; flags >> flag;) {
                if (flag == "hg") {
                    return true;
                }
            }
            return false;
        }
    }
    // Also reached when the file cannot be read or no mapping holds the address.
    return false;
}

// Big blocks ask for huge pages, whether they are made at that size or grow to it; the advice
// covers their middle, away from the pages they may share with the heap.
TEST_F(XRefTest, BigBlocksAskForHugePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) {
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    }
    // 16 MiB, as the elements are single bytes; the checks look 8 MiB in, far from either edge.
    constexpr int32_t kBig = 16 << 20;
    XRef<char> made;
    char* block = made.NewArray(kBig);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(HugePagesAdvisedAt(block + kBig / 2));

    XRef<char> grown;
    ASSERT_NE(grown.NewArray(4096), nullptr);
    char* resized = grown.ResizeUnshared(kBig, 4096);
    ASSERT_NE(resized, nullptr);
    // Uses the pointer the resize returned, since growing may move the block.
    EXPECT_TRUE(HugePagesAdvisedAt(resized + kBig / 2));
}

} // namespace
