/*
 * Builds Huffman tables from symbol counts and follows them through encoding, decoding, saving and
 * loading. A histogram fixes the symbol range and the counts, Build makes the tree, and
 * PrepareEncode must run before Encode, while a loaded table can decode at once. Codes are
 * collected as text of 0 and 1, and saved tables as bytes, so both can be compared exactly. Other
 * tests write tables by hand, with contradictory headers or a very deep tree, or make allocations
 * fail, and check that a table that could not be built or loaded ends up without nodes.
 */
#include "stream/LHuffTable.h"

#include "stream/LBitLArchive.h"
#include "stream/LSymbolHistogram.h"
#include "tests/stream/BitString.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/LargestBlockWatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;
using stream_test::BitString;

using Counts = std::vector<std::pair<int32_t, int32_t>>;

LSymbolHistogram Histogram(int32_t minimum, int32_t maximum, const Counts& counts) {
    LSymbolHistogram histogram;
    // The range is fixed here and may be wider than the symbols counted, which matters to the bits
    // a saved symbol takes.
    EXPECT_TRUE(histogram.Init(minimum, maximum));
    for (const auto& [symbol, n] : counts) {
        EXPECT_TRUE(histogram.Add(symbol, n));
    }
    return histogram;
}

// Builds and prepares `table` from `histogram`; false (with the failure reported) otherwise.
bool BuildPrepared(LHuffTable& table, const LSymbolHistogram& histogram) {
    const bool built = table.Build(histogram);
    EXPECT_TRUE(built);
    const bool prepared = built && table.PrepareEncode();
    EXPECT_TRUE(prepared);
    return prepared;
}

std::string CodeOf(LHuffTable& table, int32_t symbol) {
    BitString bits;
    // The table must be prepared. An empty text may be the valid code of a lone symbol, so failure
    // is told by this check and not by the text.
    EXPECT_TRUE(table.Encode(symbol, bits)) << bits.GetError().GetErrorText().CStr();
    return bits.bits;
}

// Saves `table` through a bit archive over a memory archive.
Bytes Saved(const LHuffTable& table) {
    MemoryArchive out(0);
    {
        // The bit archive has to be gone before the bytes are taken, or the last, partly filled
        // byte would be left out.
        LBitLArchive bits(&out);
        EXPECT_TRUE(table.Save(bits));
    }
    return BytesOf(out.GetString());
}

// The header fields of a saved table, valid or not.
struct Header {
    uint32_t leaves;
    int32_t minimum;
    int32_t symbolBits;
    // The distance from the smallest to the largest symbol, not a count: symbols 0 to 2 have the
    // range 2.
    uint32_t range;
    uint32_t nodes;
};

void WriteHeader(LBitArchive& a, const Header& h) {
    a.WriteUnsignedVar(h.leaves);
    a.WriteVersionPair(0, 0);
    a.WriteSignedVar(h.minimum);
    a.WriteBits(static_cast<uint32_t>(h.symbolBits), 5);
    // The range is written with the width named just before it, the same width as the leaves'
    // offsets in the tree.
    a.WriteBits(h.range, h.symbolBits);
    a.WriteBits(h.nodes, 32);
}

// Writes a tree in the saved form from a text: 'i' an inner node, a number followed by a blank a
// leaf with that offset from the minimum.
void WriteTree(LBitArchive& a, int32_t symbolBits, const std::string& tree) {
    // A node comes before its children, child 0 first. With two symbol bits "i 0 i 1 2 " becomes
    // 1, 0 00, 1, 0 01, 0 10. The text is not checked for being a whole tree, which lets the tests
    // write broken ones.
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i] == 'i') {
            a.WriteBits(1, 1);
        } else if (tree[i] != ' ') {
            // The limit to the text's size covers a number at the very end with no blank after it.
            const size_t end = std::min(tree.find(' ', i), tree.size());
            a.WriteBits(0, 1);
            a.WriteBits(static_cast<uint32_t>(std::stoul(tree.substr(i, end - i))), symbolBits);
            // Stops on the blank, which the loop's own increment then passes.
            i = end;
        }
    }
}

Bytes BytesWritten(const std::function<void(LBitArchive&)>& write) {
    MemoryArchive out(0);
    {
        LBitLArchive bits(&out);
        write(bits);
    }
    return BytesOf(out.GetString());
}

TEST(LHuffTableTest, CodesFollowTheMergeOrder) {
    struct Case {
        const char* name;
        int32_t minimum;
        int32_t maximum;
        Counts counts;
        std::map<int32_t, std::string> codes;
    };
    // The two lightest nodes are merged until one is left, and the heavier of a pair becomes child
    // 0. Counts 5, 3, 1: 3 and 1 merge to 4, which is lighter than 5, so symbol 0 gets "0" and the
    // others "10" and "11". With counts 2, 1, 1, 1, 1, symbols 3 and 4 merge first, then 1 and 2.
    // The later node goes before the earlier one, and both before symbol 0. The earlier node then
    // merges with symbol 0, giving 3 the code "000" and 0 the code "01".
    const std::vector<Case> cases = {
        {"one symbol has the empty code", 0, 9, {{4, 7}}, {{4, ""}}},
        {"counts 5, 3, 1", 0, 2, {{0, 5}, {1, 3}, {2, 1}}, {{0, "0"}, {1, "10"}, {2, "11"}}},
        {"equal counts: the smaller symbol first", 0, 9, {{7, 1}, {3, 1}}, {{3, "0"}, {7, "1"}}},
        {"equal merged nodes: the hint puts the later one first",
         0,
         3,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
         {{0, "00"}, {1, "01"}, {2, "10"}, {3, "11"}}},
        {"between equals a merged node goes right before the previous merged one",
         0,
         4,
         {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}},
         {{0, "01"}, {1, "10"}, {2, "11"}, {3, "000"}, {4, "001"}}},
        {"merged nodes stand before positive symbols of equal count",
         -2,
         5,
         {{-2, 1}, {-1, 1}, {5, 2}},
         {{-2, "00"}, {-1, "01"}, {5, "1"}}},
        {"negative symbols stand before merged nodes of equal count",
         -5,
         -3,
         {{-5, 1}, {-4, 1}, {-3, 2}},
         {{-3, "0"}, {-5, "10"}, {-4, "11"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LHuffTable table;
        if (!BuildPrepared(table, Histogram(c.minimum, c.maximum, c.counts))) {
            continue;
        }
        EXPECT_EQ(table.GetLeafCount(), static_cast<int32_t>(c.codes.size()));
        // Each inner node has two children, so n leaves need n - 1 inner nodes.
        EXPECT_EQ(table.GetNodeCount(), 2 * table.GetLeafCount() - 1);
        size_t longest = 0;
        for (const auto& [symbol, code] : c.codes) {
            EXPECT_EQ(CodeOf(table, symbol), code) << "symbol " << symbol;
            longest = std::max(longest, code.size());
            BitString in(code);
            // A value that is no symbol in these cases, so a Decode that sets nothing is noticed.
            int32_t decoded = -100;
            EXPECT_TRUE(table.Decode(decoded, in));
            EXPECT_EQ(decoded, symbol);
            // Decoding must take exactly the bits of the code, none at all for the lone symbol, or
            // the next symbol would be read out of step.
            EXPECT_EQ(in.next, code.size());
        }
        EXPECT_EQ(table.GetMaxDepth(), static_cast<int32_t>(longest));
    }
}

TEST(LHuffTableTest, SavedFormByteForByte) {
    LHuffTable table;
    ASSERT_TRUE(BuildPrepared(table, Histogram(0, 2, {{0, 5}, {1, 3}, {2, 1}})));
    const Bytes bytes = Saved(table);
    // The bits are 00010 11 for 3 leaves, two empty fields for the version pair, an empty one for
    // the minimum 0, 00010 for the symbol bits, 10 for the range, 32 bits holding 5 nodes, and the
    // tree 1 0 00 1 0 01 0 10. That makes 72 bits, nine bytes without fill.
    EXPECT_EQ(bytes, (Bytes{0x16, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x2C, 0x4A}));

    MemoryArchive in(StringOf(bytes), -1);
    LBitLArchive bits(&in);
    LHuffTable loaded;
    ASSERT_TRUE(loaded.Load(bits));
    EXPECT_EQ(loaded.GetLeafCount(), 3);
    EXPECT_EQ(loaded.GetMinSymbol(), 0);
    EXPECT_EQ(loaded.GetMaxSymbol(), 2);
    EXPECT_EQ(loaded.GetSymbolBits(), 2);
    EXPECT_EQ(loaded.GetNodeCount(), 5);
    EXPECT_EQ(loaded.GetMaxDepth(), 2);
    EXPECT_EQ(Saved(loaded), bytes);
    // A loaded table encodes too, once prepared.
    ASSERT_TRUE(loaded.PrepareEncode());
    EXPECT_EQ(CodeOf(loaded, 1), "10");
}

TEST(LHuffTableTest, SymbolsWithoutCodes) {
    LHuffTable table;
    ASSERT_TRUE(table.Build(Histogram(0, 9, {{2, 4}, {5, 1}})));
    {
        SCOPED_TRACE("not prepared");
        BitString out;
        EXPECT_FALSE(table.Encode(2, out));
        EXPECT_STREQ(out.GetError().GetErrorText().CStr(), "Encoding Error (3481)");
    }
    ASSERT_TRUE(table.PrepareEncode());
    // Preparing a table twice is allowed and succeeds both times.
    ASSERT_TRUE(table.PrepareEncode());
    // Symbol 3 lies in the range but was never counted; -1 and 10 lie just outside it on either
    // side.
    for (const int32_t symbol : {3, -1, 10}) {
        SCOPED_TRACE(testing::Message() << "symbol " << symbol);
        BitString out;
        EXPECT_FALSE(table.Encode(symbol, out));
        EXPECT_STREQ(out.GetError().GetErrorText().CStr(), "Encoding Error (3481)");
        EXPECT_TRUE(out.bits.empty());
    }
}

TEST(LHuffTableTest, EmptyTables) {
    LHuffTable table;
    // A histogram with a range but no counts is valid and gives a table without nodes.
    ASSERT_TRUE(BuildPrepared(table, Histogram(0, 10, {})));
    EXPECT_EQ(table.GetLeafCount(), 0);
    EXPECT_EQ(table.GetSymbolBits(), 0);
    EXPECT_EQ(table.GetRoot(), nullptr);
    BitString saved;
    EXPECT_TRUE(table.Save(saved));
    // An empty table is saved as its leaf count of 0 alone, with no version, range or tree behind
    // it.
    EXPECT_EQ(saved.bits, "00000");
    const Bytes bytes = Saved(table);
    EXPECT_EQ(bytes, Bytes{0x00});

    MemoryArchive in(StringOf(bytes), -1);
    LBitLArchive bits(&in);
    LHuffTable loaded;
    EXPECT_TRUE(loaded.Load(bits));
    EXPECT_FALSE(loaded.HasNodes());
    // Starts at a value other than 0, to show that a failed Decode sets the symbol to 0.
    int32_t symbol = 17;
    EXPECT_FALSE(loaded.Decode(symbol, bits));
    EXPECT_EQ(symbol, 0);
    EXPECT_STREQ(in.GetErrorText().CStr(), "Decoding Error (2480)");

    // A histogram that was never given a range is refused, unlike the one above that has a range
    // but no counts.
    LSymbolHistogram none;
    EXPECT_FALSE(table.Build(none));
    EXPECT_FALSE(table.HasNodes());
}

TEST(LHuffTableTest, SymbolBitsCoverTheRange) {
    struct Case {
        int32_t minimum;
        int32_t maximum;
        int32_t bits;
    };
    // The width must hold maximum - minimum: 131,070 lies below 2^17 and takes 17 bits, as does
    // 0x10000. A range of 0 still takes one bit.
    const Case cases[] = {
        {0, 0xFFFF, 16}, {0, 1, 1}, {-65535, 65535, 17}, {5, 5, 1}, {-3, 0x10000 - 3, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " .. " << c.maximum);
        LHuffTable table;
        // One symbol is counted, yet the widths below follow the whole range of the histogram.
        ASSERT_TRUE(table.Build(Histogram(c.minimum, c.maximum, {{c.maximum, 1}})));
        EXPECT_EQ(table.GetSymbolBits(), c.bits);
        EXPECT_EQ(table.GetMinSymbol(), c.minimum);
        EXPECT_EQ(table.GetMaxSymbol(), c.maximum);
    }
}

// Random histograms with negative minimums and skewed counts, through Build, Save and Load: a
// message of every symbol decodes back, and the loaded table saves and encodes as the built one.
TEST(LHuffTableTest, RandomHistogramsRoundTrip) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int32_t minimum = static_cast<int32_t>(random() % 200001) - 150000;
        // The first 20 rounds have up to 64 symbols, the later ones up to 5000.
        const int32_t size = 1 + static_cast<int32_t>(random() % (round < 20 ? 64 : 5000));
        LSymbolHistogram histogram;
        ASSERT_TRUE(histogram.Init(minimum, minimum + size - 1));
        std::vector<int32_t> message;
        for (int32_t symbol = minimum; symbol < minimum + size; ++symbol) {
            // About a third of the symbols get no count, so the tables have gaps in their range.
            if (random() % 3 == 0) {
                continue;
            }
            // Counts from 1 to about 2^30, most of them small.
            const int32_t count =
                1 + static_cast<int32_t>((random() % 1024) * (random() % 1024) * (random() % 1024) /
                                         (1 + random() % 1000));
            histogram.Add(symbol, count);
            message.push_back(symbol);
        }
        std::shuffle(message.begin(), message.end(), random);

        LHuffTable table;
        ASSERT_TRUE(BuildPrepared(table, histogram));
        MemoryArchive out(0);
        {
            LBitLArchive bits(&out);
            ASSERT_TRUE(table.Save(bits));
            for (const int32_t symbol : message) {
                // The message follows the table in the same bit archive with no fill between them.
                // Load must therefore stop at the last bit of the tree, or the first symbol is
                // decoded wrongly.
                ASSERT_TRUE(table.Encode(symbol, bits));
            }
        }
        const Bytes bytes = BytesOf(out.GetString());

        MemoryArchive in(StringOf(bytes), -1);
        LBitLArchive bits(&in);
        LHuffTable loaded;
        ASSERT_TRUE(loaded.Load(bits)) << in.GetErrorText().CStr();
        EXPECT_EQ(loaded.GetLeafCount(), table.GetLeafCount());
        EXPECT_EQ(loaded.GetMaxDepth(), table.GetMaxDepth());
        for (const int32_t symbol : message) {
            int32_t decoded = 0;
            ASSERT_TRUE(loaded.Decode(decoded, bits));
            ASSERT_EQ(decoded, symbol);
        }
        EXPECT_EQ(Saved(loaded), Saved(table));
        ASSERT_TRUE(loaded.PrepareEncode());
        for (size_t i = 0; i < message.size(); i += 7) {
            EXPECT_EQ(CodeOf(loaded, message[i]), CodeOf(table, message[i]));
        }
    }
}

// Counts saturate at 2^31 - 1, and merged counts add in 64 bits: the node of two 2 x 10^9
// symbols outweighs the saturated one.
TEST(LHuffTableTest, BillionsOfOccurrencesBuild) {
    LSymbolHistogram histogram;
    ASSERT_TRUE(histogram.Init(0, 2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(histogram.Add(0, 1'000'000'000));
    }
    EXPECT_TRUE(histogram.Add(1, 2'000'000'000));
    EXPECT_TRUE(histogram.Add(2, 2'000'000'000));
    // Three times 10^9 would be more than an int32_t holds, so the count stops at 2,147,483,647.
    // The total still adds up what was passed in.
    EXPECT_EQ(histogram.Count(0), INT32_MAX);
    EXPECT_EQ(histogram.GetTotal(), 7'000'000'000);

    LHuffTable table;
    ASSERT_TRUE(BuildPrepared(table, histogram));
    ASSERT_NE(table.GetRoot(), nullptr);
    // 2,147,483,647 + 4,000,000,000 = 6,147,483,647. The merged node of symbols 1 and 2 is the
    // heavier child and takes 0, leaving "1" for symbol 0.
    EXPECT_EQ(table.GetRoot()->count, int64_t{INT32_MAX} + 4'000'000'000);
    EXPECT_EQ(CodeOf(table, 0), "1");
    EXPECT_EQ(CodeOf(table, 1), "00");
    EXPECT_EQ(CodeOf(table, 2), "01");
}

// Saved tables anyone can make: every contradiction is an error, no allocation exceeds one node
// per bit of input, and the table ends reset.
TEST(LHuffTableTest, HostileLoads) {
    struct Case {
        const char* name;
        std::function<void(LBitArchive&)> write;
        testing::Matcher<std::string> error;
    };
    // A header with the fields given, then a tree.
    auto table = [](Header h, std::string tree) {
        return [h, tree](LBitArchive& a) {
            WriteHeader(a, h);
            WriteTree(a, h.symbolBits, tree);
        };
    };
    const auto invalid = testing::StrEq("Invalid format!");
    // Some rows agree with themselves and fail on one check. In the second, 2 x 0x7FFFFFFF - 1 is
    // indeed 0xFFFFFFFD, but too large for a signed count. In the third, a bit for each node and
    // 31 for each leaf come to about 35.4 x 10^9 bits, or 4,429,185,024 bytes. The range row has
    // two symbols for three leaves, and in the maximum row 0x3FFFFFFF + 0x7FFFFFFF passes 2^31 -
    // 1.
    const std::vector<Case> cases = {
        {"node count 0xFFFFFFFF", table({3, 0, 2, 2, 0xFFFFFFFF}, "i 0 i 1 2 "), invalid},
        {"2 x leaf count - 1 beyond 2^31 - 1",
         table({0x7FFFFFFF, 0, 31, 0x7FFFFFFF, 0xFFFFFFFD}, ""), invalid},
        {"a tree that cannot arrive",
         table({0x40000000, 0, 31, 0x7FFFFFFF, 0x7FFFFFFF}, "i i 0 1 2 "),
         testing::StrEq("LArchiveBase: 4429185024 bytes announced, but only 13 left!")},
        {"more leaves than symbols in the range", table({3, 0, 1, 1, 5}, "i 0 i 1 1 "), invalid},
        {"symbol bits 0", table({1, 0, 0, 0, 1}, "0 "), invalid},
        {"a maximum beyond 2^31 - 1", table({2, 0x3FFFFFFF, 31, 0x7FFFFFFF, 3}, "i 0 1 "), invalid},
        {"a leaf symbol out of range", table({2, 0, 2, 2, 3}, "i 1 3 "), invalid},
        {"a missing child: the tree needs more nodes than announced",
         table({2, 0, 1, 1, 3}, "i i 0 1 "), invalid},
        // The bits after the root leaf are never read; they let the tree's least size arrive.
        {"fewer nodes than announced", table({2, 0, 1, 1, 3}, "1 0 0 "), invalid},
        {"a tree cut off by the end of the data", table({2, 0, 1, 1, 3}, "i"),
         testing::StrEq("LArchiveBase: 1 bytes announced, but only 0 left!")},
        {"a header cut off", [](LBitArchive& a) { a.WriteUnsignedVar(2); },
         testing::StrEq("UnbufferedReadRaw: End of file!")},
        {"a newer version",
         [](LBitArchive& a) {
             a.WriteUnsignedVar(2);
             a.WriteVersionPair(1, 1);
         },
         testing::StrEq("Cannot handle incompatible (newer) format!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = BytesWritten(c.write);
        MemoryArchive in(StringOf(bytes), -1);
        LBitLArchive bits(&in);
        LHuffTable table;
        // The table holds nodes before the load, so the checks below show that a failed Load
        // removes them too.
        ASSERT_TRUE(table.Build(Histogram(0, 3, {{1, 1}, {2, 1}})));
        {
            const LargestBlockWatch largest;
            EXPECT_FALSE(table.Load(bits));
            // Eight nodes for each input byte is one for each bit. The announced node count alone
            // can therefore not make Load ask for a huge block.
            EXPECT_LE(LargestBlockWatch::Largest(), 64 + 8 * bytes.size() * sizeof(LHuffNode));
        }
        EXPECT_THAT(std::string(in.GetErrorText().CStr()), c.error);
        EXPECT_FALSE(table.HasNodes());
        EXPECT_EQ(table.GetRoot(), nullptr);
        EXPECT_EQ(table.GetLeafCount(), 0);
        int32_t symbol = 9;
        EXPECT_FALSE(table.Decode(symbol, bits));
        EXPECT_EQ(symbol, 0);
    }
}

// A spine of 100,000 inner nodes, each with a leaf as child 0: loading, saving, encoding and
// decoding walk it without recursion.
TEST(LHuffTableTest, DeepSpine) {
    constexpr int32_t kDepth = 100'000;
    constexpr int32_t kBits = 17;
    const Bytes bytes = BytesWritten([](LBitArchive& a) {
        // The offsets 0 to 100,000 fit in 17 bits, which reach 131,071, and 100,001 leaves need
        // 200,001 nodes.
        WriteHeader(a, {kDepth + 1, -7, kBits, kDepth, 2 * kDepth + 1});
        for (int32_t i = 0; i < kDepth; ++i) {
            a.WriteBits(1, 1);
            a.WriteBits(0, 1);
            a.WriteBits(static_cast<uint32_t>(i), kBits);
        }
        // The last leaf is child 1 of the deepest inner node and closes the tree.
        a.WriteBits(0, 1);
        a.WriteBits(kDepth, kBits);
    });
    MemoryArchive in(StringOf(bytes), -1);
    LBitLArchive bits(&in);
    LHuffTable table;
    {
        const LargestBlockWatch largest;
        ASSERT_TRUE(table.Load(bits)) << in.GetErrorText().CStr();
        EXPECT_LE(LargestBlockWatch::Largest(), 64 + 8 * bytes.size() * sizeof(LHuffNode));
    }
    EXPECT_EQ(table.GetMaxDepth(), kDepth);
    EXPECT_EQ(table.GetMaxSymbol(), kDepth - 7);

    // A 1 goes one level down the spine and a 0 leaves it. 100,000 ones reach the last leaf,
    // symbol 99,993, while five ones and a 0 leave at offset 5, symbol -2.
    BitString deepest(std::string(kDepth, '1'));
    int32_t symbol = 0;
    EXPECT_TRUE(table.Decode(symbol, deepest));
    EXPECT_EQ(symbol, kDepth - 7);
    BitString fifth("111110");
    EXPECT_TRUE(table.Decode(symbol, fifth));
    EXPECT_EQ(symbol, 5 - 7);

    EXPECT_EQ(Saved(table), bytes);
    ASSERT_TRUE(table.PrepareEncode());
    // Offset 99,999 is child 0 of the deepest inner node: 99,999 ones, then a 0.
    EXPECT_EQ(CodeOf(table, kDepth - 8), std::string(kDepth - 1, '1') + "0");
}

TEST(LHuffTableTest, ShortMemoryLeavesTheTableReset) {
    const LSymbolHistogram histogram = Histogram(-50, 50, {{-50, 9}, {0, 4}, {7, 4}, {50, 1}});
    // Each round fails an allocation one later than the round before, until a round ends in which
    // none failed. That last round must succeed, and it ends the loop.
    for (int32_t failing = 0;; ++failing) {
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        LHuffTable table;
        // Set after the trace, the table and the histogram exist, so that counting starts with the
        // allocations of Build.
        ScopedAllocationFailure failure(failing);
        const bool built = table.Build(histogram);
        const bool prepared = built && table.PrepareEncode();
        if (!failure.Failed()) {
            EXPECT_TRUE(prepared);
            break;
        }
        EXPECT_FALSE(prepared);
        // A failed Build leaves no nodes. A failed PrepareEncode keeps the tree that was built,
        // although the table cannot encode.
        EXPECT_EQ(table.HasNodes(), built);
    }

    LHuffTable table;
    ASSERT_TRUE(table.Build(histogram));
    const Bytes bytes = Saved(table);
    MemoryArchive in(StringOf(bytes), -1);
    LBitLArchive bits(&in);
    {
        ScopedAllocationFailure nodes(0);
        EXPECT_FALSE(table.Load(bits));
        EXPECT_TRUE(nodes.Failed());
    }
    EXPECT_STREQ(in.GetErrorText().CStr(), "Out of memory!");
    EXPECT_FALSE(table.HasNodes());
}

TEST(LHuffTableTest, MovedTablesKeepTheirNodes) {
    LHuffTable table;
    ASSERT_TRUE(BuildPrepared(table, Histogram(0, 2, {{0, 5}, {1, 3}, {2, 1}})));
    LHuffTable moved(std::move(table));
    EXPECT_FALSE(table.HasNodes());
    EXPECT_EQ(table.GetRoot(), nullptr);
    // The moved table encodes without another PrepareEncode, so the codes travel with the nodes.
    EXPECT_EQ(CodeOf(moved, 2), "11");
    // Assigns back into the emptied table, which must be able to take nodes again.
    table = std::move(moved);
    EXPECT_EQ(CodeOf(table, 2), "11");
    EXPECT_FALSE(moved.HasNodes());
}

} // namespace
