/*
 * Checks the point and symbol tables that BuildVectorSymbolTable fills for a given mode. Expected
 * points are recomputed by RulePoints and expected symbols come from kFullPaths, whose numbers are
 * indices into the points. A table entry holds 0xFF00 with the point index in the low byte, and a
 * bare 0xFF00 ends the path. Mode 2 yields the full set of symbols, while mode 1 yields eight of
 * them in an order of its own.
 */
#include "stream/LVectorSymbolTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// The points as the table's rule defines them, each coordinate worked out in single precision:
// (0, 0), (0, 0.5); x = 0.9 t - 0.9 (1 - t) with t = i / 7 on y = -1; (-3, 1.5), (3, 1.5);
// x = 1.5 c - 1.5 (1 - c) with c = ((k div 3) 6 + k mod 3 - 2) / 40, k = i + 2, on y = 1.5.
std::vector<LVectorSymbolPoint> RulePoints() {
    // Push order sets the indices that paths refer to: 0 and 1 here, 2 to 9 on y = -1, 10 and 11
    // at x = -3 and 3, then 12 to 31 on y = 1.5.
    std::vector<LVectorSymbolPoint> points = {{0.0F, 0.0F}, {0.0F, 0.5F}};
    for (int i = 0; i < 8; ++i) {
        const float t = static_cast<float>(i) / 7.0F;
        // Keep the two products separate: 1.8 t - 0.9 is equal in algebra but may round
        // differently, and the points are compared bit by bit.
        const float a = 0.9F * t;
        const float b = 0.9F * (1.0F - t);
        points.push_back({a - b, -1.0F});
    }
    points.push_back({-3.0F, 1.5F});
    points.push_back({3.0F, 1.5F});
    for (int i = 0; i < 20; ++i) {
        // Starting at 2 puts the first point at c = 0, x = -1.5. Next, k = 3 gives (6 + 0 - 2) /
        // 40 = 0.1, x = -1.2, and the last, k = 21, gives 40 / 40, x = 1.5.
        const int k = i + 2;
        const float c = static_cast<float>((k / 3) * 6 + k % 3 - 2) / 40.0F;
        const float a = 1.5F * c;
        const float b = 1.5F * (1.0F - c);
        points.push_back({a - b, 1.5F});
    }
    return points;
}

// The symbols' paths, by symbol of the full set.
const std::vector<std::vector<int>> kFullPaths = {
    {1, 18, 2, 21}, {1, 28, 2, 12}, {1, 14, 3, 16}, {1, 22, 3, 10}, {1, 12, 4, 22},
    {1, 17, 4, 19}, {1, 24, 4, 12}, {1, 13, 5, 27}, {1, 20, 5, 22}, {1, 27, 5, 13},
    {1, 16, 6, 30}, {1, 23, 6, 21}, {1, 30, 6, 16}, {1, 19, 7, 31}, {1, 26, 7, 24},
    {1, 31, 7, 21}, {1, 21, 8, 11}, {1, 29, 8, 27}, {1, 15, 9, 31}, {1, 25, 9, 22},
};

TEST(LVectorSymbolTableTest, ModesGivePointsAndSymbols) {
    const struct {
        int32_t mode;
        int32_t points;
        int32_t symbols;
    } rows[] = {{0, 0, 0}, {1, 32, 8}, {2, 32, 20}, {3, 32, 8}, {-1, 32, 8}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        LVectorSymbolTable table;
        // Fills all 20 symbols first, so the second build has to clear what a smaller mode leaves
        // over.
        BuildVectorSymbolTable(table, 2);
        BuildVectorSymbolTable(table, row.mode);
        EXPECT_EQ(table.pointCount, row.points);
        EXPECT_EQ(table.symbolCount, row.symbols);
        // Everything past the counts is empty again.
        for (int32_t i = table.pointCount; i < LVectorSymbolTable::kMaxPoints; ++i) {
            EXPECT_EQ(table.points[i].x, 0.0F);
            EXPECT_EQ(table.points[i].y, 0.0F);
        }
        for (int32_t s = table.symbolCount; s < LVectorSymbolTable::kMaxSymbols; ++s) {
            for (const uint16_t entry : table.symbols[s]) {
                EXPECT_EQ(entry, 0);
            }
        }
    }
}

TEST(LVectorSymbolTableTest, PointsFollowTheRuleToTheBit) {
    LVectorSymbolTable table;
    BuildVectorSymbolTable(table, 1);
    const std::vector<LVectorSymbolPoint> expected = RulePoints();
    // Must stop here on a mismatch, since the loop indexes both by the expected size, 2 + 8 + 2 +
    // 20 = 32.
    ASSERT_EQ(table.pointCount, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        // Comparing bits also tells -0.0 from 0.0, which a float comparison treats as equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(table.points[i].x),
                  std::bit_cast<uint32_t>(expected[i].x));
        EXPECT_EQ(std::bit_cast<uint32_t>(table.points[i].y),
                  std::bit_cast<uint32_t>(expected[i].y));
    }
    // The upper points in decimal.
    const float upper[] = {-1.5F,  -1.2F,   -1.125F, -1.05F, -0.75F, -0.675F, -0.6F,
                           -0.3F,  -0.225F, -0.15F,  0.15F,  0.225F, 0.3F,    0.6F,
                           0.675F, 0.75F,   1.05F,   1.125F, 1.2F,   1.5F};
    // Literal values check the rule independently of RulePoints, which could share a mistake with
    // the table.
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(table.points[12 + i].x, upper[i], 1e-6) << "point " << 12 + i;
    }
    EXPECT_FLOAT_EQ(table.points[2].x, -0.9F);
    EXPECT_FLOAT_EQ(table.points[9].x, 0.9F);
}

TEST(LVectorSymbolTableTest, SymbolsArePathsFromPointOne) {
    LVectorSymbolTable full;
    BuildVectorSymbolTable(full, 2);
    LVectorSymbolTable selected;
    BuildVectorSymbolTable(selected, 1);

    // This is full symbol 4, path 1, 12, 4, 22, then the end mark; the unused entries after it are
    // 0, not 0xFF00.
    const uint16_t first[] = {0xFF01, 0xFF0C, 0xFF04, 0xFF16, 0xFF00, 0, 0, 0};
    for (int i = 0; i < LVectorSymbolTable::kSymbolEntries; ++i) {
        EXPECT_EQ(selected.symbols[0][i], first[i]) << "entry " << i;
    }
    const auto check = [](const LVectorSymbolTable& table, int32_t symbol,
                          const std::vector<int>& path) {
        SCOPED_TRACE(testing::Message() << "symbol " << symbol);
        for (size_t i = 0; i < path.size(); ++i) {
            EXPECT_EQ(table.symbols[symbol][i], 0xFF00 | path[i]);
        }
        // No path contains point 0, as its entry would equal this end mark.
        EXPECT_EQ(table.symbols[symbol][path.size()], 0xFF00);
    };
    for (int32_t symbol = 0; symbol < 20; ++symbol) {
        check(full, symbol, kFullPaths[static_cast<size_t>(symbol)]);
    }
    // Position is the symbol in mode 1, value the symbol in the full set: symbol 4 here is full
    // symbol 6, path 1, 24, 4, 12.
    const int selection[] = {4, 7, 10, 13, 6, 9, 12, 15};
    for (int32_t symbol = 0; symbol < 8; ++symbol) {
        check(selected, symbol, kFullPaths[static_cast<size_t>(selection[symbol])]);
    }
}

} // namespace
