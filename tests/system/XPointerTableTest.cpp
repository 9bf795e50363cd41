#include "system/base/XPointerTable.h"

#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

struct Member {
    int id = 0;
};

// A random walk of inserts and erases, checked against a set after every step. The hashes come
// from a few values only, among them the last slots of the table, so runs collide, wrap around
// the end and are split by erases (the backward shift must keep every member findable).
TEST(XPointerTableTest, FindsExactlyWhatItHolds) {
    struct Row {
        const char* name;
        uint64_t (*hash)(int id);
    };
    const Row rows[] = {
        {"one hash for all", [](int) -> uint64_t { return 5; }},
        {"hashes at the end of the table", [](int id) -> uint64_t { return 13 + id % 3; }},
        {"spread hashes",
         [](int id) -> uint64_t {
             return XPointerTable<Member>::HashPointer(nullptr) + 977u * id;
         }},
    };
    std::vector<Member> items(200);
    for (int i = 0; i < 200; ++i) {
        items[static_cast<size_t>(i)].id = i;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        XPointerTable<Member> table;
        std::set<int> model;
        uint32_t seed = 11;
        for (int step = 0; step < 3000; ++step) {
            seed = seed * 1664525u + 1013904223u;
            // Up to 40 members at first, then up to 200, so the table grows in between.
            const int id = static_cast<int>((seed >> 8) % (step < 1500 ? 40 : 200));
            Member* item = &items[static_cast<size_t>(id)];
            if (model.count(id) != 0) {
                table.Erase(item, row.hash(id));
                model.erase(id);
            } else {
                ASSERT_TRUE(table.Insert(item, row.hash(id)));
                model.insert(id);
            }
            ASSERT_EQ(table.GetCount(), static_cast<int32_t>(model.size()));
            for (int other = 0; other < 200; ++other) {
                Member* wanted = &items[static_cast<size_t>(other)];
                Member* found = table.Find(row.hash(other), [wanted](const Member* candidate) {
                    return candidate == wanted;
                });
                ASSERT_EQ(found, model.count(other) != 0 ? wanted : nullptr)
                    << "step " << step << ", item " << other;
            }
        }
        // Erasing what is not there changes nothing.
        Member stranger;
        table.Erase(&stranger, row.hash(0));
        EXPECT_EQ(table.GetCount(), static_cast<int32_t>(model.size()));
        table.Clear();
        EXPECT_EQ(table.GetCount(), 0);
        EXPECT_EQ(table.Find(row.hash(0), [](const Member*) { return true; }), nullptr);
    }
}

TEST(XPointerTableTest, AnInsertThatCannotGrowChangesNothing) {
    std::vector<Member> items(XPointerTable<Member>::kFirstCapacity);
    XPointerTable<Member> table;
    {
        ScopedAllocationLimit limit(0);
        EXPECT_FALSE(table.Insert(&items[0], 1));
    }
    EXPECT_EQ(table.GetCount(), 0);
    // Half the first capacity fits; the next insert must grow.
    const int32_t half = XPointerTable<Member>::kFirstCapacity / 2;
    for (int32_t i = 0; i < half; ++i) {
        ASSERT_TRUE(table.Insert(&items[static_cast<size_t>(i)], static_cast<uint64_t>(i)));
    }
    {
        ScopedAllocationLimit limit(0);
        EXPECT_FALSE(table.Insert(&items[static_cast<size_t>(half)], 0));
    }
    EXPECT_EQ(table.GetCount(), half);
    for (int32_t i = 0; i < half; ++i) {
        Member* wanted = &items[static_cast<size_t>(i)];
        EXPECT_EQ(table.Find(static_cast<uint64_t>(i),
                             [wanted](const Member* candidate) { return candidate == wanted; }),
                  wanted);
    }
}

} // namespace
