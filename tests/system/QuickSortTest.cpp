/*
 * Pins down the exact permutation QuickSort produces, not just sorted keys. Records carry their
 * starting index as id, so the ids left after a sort show where each tied element went. Small
 * inputs have their id order written out, while large generated ones are compared with
 * ReferenceSort run on a copy.
 */
#include "system/base/XArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Record {
    int32_t key;
    int32_t id;
};

bool KeyLess(const Record& a, const Record& b) {
    return a.key < b.key;
}

// The sort as a plain double recursion, lo..j before i..hi: the order of equal elements that the
// library's sort must reproduce exactly.
void ReferenceSort(Record* e, int32_t lo, int32_t hi) {
    if (lo >= hi) {
        return;
    }
    int32_t i = lo;
    int32_t j = hi;
    int32_t m = (lo + hi) / 2;
    while (i <= j) {
        // The pivot stops both scans on the first pass and elements already swapped stop them
        // later, so neither needs a bounds check. This relies on KeyLess being strict: equal keys
        // stop a scan.
        while (KeyLess(e[i], e[m])) {
            ++i;
        }
        while (KeyLess(e[m], e[j])) {
            --j;
        }
        if (i <= j) {
            // The pivot is tracked by index, so m must follow it when the swap below moves it;
            // otherwise later comparisons would use another element.
            if (m == i) {
                m = j;
            } else if (m == j) {
                m = i;
            }
            Record t = e[i];
            e[i] = e[j];
            e[j] = t;
            ++i;
            --j;
        }
    }
    ReferenceSort(e, lo, j);
    ReferenceSort(e, i, hi);
}

std::vector<int32_t> Ids(const std::vector<Record>& records) {
    std::vector<int32_t> ids;
    for (const Record& r : records) {
        ids.push_back(r.id);
    }
    return ids;
}

TEST(QuickSortTest, ExactPermutationOfSmallInputsWithTies) {
    struct Case {
        const char* name;
        std::vector<int32_t> keys;
        std::vector<int32_t> expectedIds;
    };
    // For keys {1, 1}, neither scan moves, i = 0 and j = 1 are swapped, and the ids become {1, 0}.
    const Case cases[] = {
        {"empty run", {}, {}},
        {"one element", {5}, {0}},
        {"two equal elements swap", {1, 1}, {1, 0}},
        {"pairs of ties", {2, 1, 2, 1}, {3, 1, 0, 2}},
        {"already sorted", {1, 2, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Record> records;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            records.push_back({c.keys[i], static_cast<int32_t>(i)});
        }
        Record tmp{};
        // The size is cast before subtracting, so an empty vector gives an upper bound of -1
        // rather than a wrapped size_t.
        QuickSort(records.data(), tmp, 0, static_cast<int32_t>(records.size()) - 1, KeyLess);
        EXPECT_EQ(Ids(records), c.expectedIds);
    }
}

TEST(QuickSortTest, MatchesTheDoubleRecursionOnLargeInputs) {
    struct Case {
        int32_t count;
        int32_t distinctKeys;
    };
    const Case cases[] = {{100, 3}, {1000, 1}, {5000, 50}, {20000, 20000}};
    uint32_t state = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records, " << c.distinctKeys << " keys");
        std::vector<Record> records;
        for (int32_t i = 0; i < c.count; ++i) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same inputs on
            // each run.
            state = state * 1664525u + 1013904223u;
            records.push_back({static_cast<int32_t>((state >> 8) % c.distinctKeys), i});
        }
        std::vector<Record> expected = records;
        ReferenceSort(expected.data(), 0, c.count - 1);
        Record tmp{};
        QuickSort(records.data(), tmp, 0, c.count - 1, KeyLess);
        EXPECT_EQ(Ids(records), Ids(expected));
        // Checks the order without relying on ReferenceSort.
        for (int32_t i = 1; i < c.count; ++i) {
            ASSERT_LE(records[i - 1].key, records[i].key);
        }
    }
}

TEST(QuickSortTest, SortsASubrangeOnly) {
    std::vector<int32_t> v{9, 5, 4, 3, 8};
    int32_t tmp = 0;
    // Both bounds are inclusive: indexes 1 to 3 are sorted, and 9 and 8 stay put.
    QuickSort(v.data(), tmp, 1, 3);
    EXPECT_EQ(v, (std::vector<int32_t>{9, 3, 4, 5, 8}));
}

} // namespace
