#pragma once

// A Huffman code for the integer symbols of one histogram: built and prepared on the writing
// side, saved beside the coded data, loaded on the reading side. Codes travel through a bit
// archive, most significant bit first; a 0 bit takes child 0, a 1 bit child 1.
//
// The node array of a table with L > 0 leaves, and its tree (counts 5, 3, 1 for symbols 0, 1, 2):
//
//   built:   [ leaf 0 | leaf 1 | leaf 2 | inner (1,2) | inner (0,(1,2)) | spare ... ]
//              leaves first in ascending symbol order, then the inner nodes as they merged
//   loaded:  [ root | ... ] in preorder, as the saved form lists them
//
//            root (9)                      codes: 0 -> "0", 1 -> "10", 2 -> "11"
//           0/     \1
//        sym 0    (4)
//        (5)    0/   \1
//            sym 1   sym 2
//             (3)     (1)
//
// Saved form (in the bit archive):
//
//   leaf count              unsigned variable-length; nothing follows when it is 0
//   version pair            (0, 0)
//   minimum symbol          signed variable-length
//   symbol bits             5 bits (b)
//   maximum - minimum       b bits
//   node count              32 bits, 2 x leaf count - 1
//   tree, preorder          inner node: 1, child 0's subtree, child 1's subtree;
//                           leaf: 0, then symbol - minimum in b bits
//
// Invariants:
// - Without leaves the table has no root, symbol bits 0 and maximum depth 0; otherwise every
//   inner node has both children, node count = 2 x leaf count - 1, every leaf's symbol lies in
//   minimum .. maximum, symbol bits >= 1 hold maximum - minimum, and parent links lead from every
//   node to the root (built and loaded tables alike, so both can encode once prepared).
// - A single leaf is the root and has the empty code.
// - The root and the leaf index point into the node block, which the table owns alone: tables are
//   not copied, and a moved-from table is empty.
// - Counts of inner nodes are 64-bit sums of the saturated symbol counts.
//
// Errors are recorded in the bit archive's error record (the first one wins) and make the
// operation return false: "Encoding Error (3481)" (a symbol without a code), "Encoding Error
// (3482)" (a code longer than the code buffer), "Decoding Error (2480)" (no tree), "Out of
// memory!", "Invalid format!" (a saved table that contradicts itself) and the version texts.

#include "system/base/XRef.h"

#include <cstdint>

class LBitArchive;
class LSymbolHistogram;

/// One node of a Huffman tree. A node is a leaf when it has no child 0. The list links order the
/// nodes while the tree is built; loaded nodes have none.
struct LHuffNode {
    LHuffNode* next = nullptr;
    LHuffNode* prev = nullptr;
    LHuffNode* parent = nullptr;
    LHuffNode* child0 = nullptr;
    LHuffNode* child1 = nullptr;
    int32_t symbol = 0;
    int64_t count = 0;

    [[nodiscard]] bool IsLeaf() const noexcept { return child0 == nullptr; }
};

class LHuffTable {
public:
    /// The version of the saved form, and the oldest one this reader accepts.
    static constexpr int32_t kVersion = 0;

    /// An empty table: no nodes; decoding fails with "Decoding Error (2480)".
    LHuffTable() noexcept = default;
    virtual ~LHuffTable() = default;

    LHuffTable(const LHuffTable&) = delete;
    LHuffTable& operator=(const LHuffTable&) = delete;

    /// Takes over the other table's nodes; the other is left empty.
    LHuffTable(LHuffTable&& other) noexcept { *this = static_cast<LHuffTable&&>(other); }
    LHuffTable& operator=(LHuffTable&& other) noexcept;

    /// Every field 0, every block released.
    void Reset() noexcept;

    /// Builds the code of `histogram`'s symbols with a count above 0: the two last nodes of the
    /// list ordered by falling count (equal counts: smaller symbol first) merge into one, child 0
    /// the one before, until one node is left; a merged node finds its place from the previous
    /// merged one. False, with the table reset, when the histogram has no counts or memory is
    /// short. A histogram without occurrences gives an empty table and true.
    [[nodiscard]] bool Build(const LSymbolHistogram& histogram) noexcept;

    /// Makes the leaf index and the code buffer Encode needs; true when they exist already.
    /// False without nodes or when memory is short.
    [[nodiscard]] bool PrepareEncode() noexcept;

    /// Writes the code of `symbol`, root edge first. A symbol without a code (or a table not
    /// prepared) records "Encoding Error (3481)" and writes nothing. Returns true when the
    /// archive holds no error afterwards.
    bool Encode(int32_t symbol, LBitArchive& archive) noexcept;

    /// Reads one code and gives its symbol, always within minimum .. maximum. Without a tree it
    /// records "Decoding Error (2480)" and gives 0. Returns true when the archive holds no error
    /// afterwards.
    bool Decode(int32_t& symbol, LBitArchive& archive) const noexcept;

    /// Writes the saved form; true when the archive holds no error afterwards.
    bool Save(LBitArchive& archive) const noexcept;

    /// Replaces the table by one read in the saved form. A table that contradicts itself (node
    /// count other than 2 x leaf count - 1, more leaves than symbols in its range, symbol bits 0,
    /// a maximum beyond 2^31 - 1, a leaf symbol out of range, a tree with more or fewer nodes than
    /// announced) records "Invalid format!"; a tree whose bits cannot arrive records the
    /// archive's text before anything is allocated. The tree is read without recursion, so no
    /// depth exhausts the stack. On any error the table is reset and the result is false.
    bool Load(LBitArchive& archive) noexcept;

    [[nodiscard]] int32_t GetLeafCount() const noexcept { return m_leafCount; }
    [[nodiscard]] int32_t GetMinSymbol() const noexcept { return m_minSymbol; }
    [[nodiscard]] int32_t GetMaxSymbol() const noexcept { return m_maxSymbol; }
    [[nodiscard]] int32_t GetSymbolBits() const noexcept { return m_symbolBits; }
    [[nodiscard]] int32_t GetMaxDepth() const noexcept { return m_maxDepth; }
    [[nodiscard]] int32_t GetNodeCount() const noexcept { return m_nodeCount; }
    [[nodiscard]] const LHuffNode* GetRoot() const noexcept { return m_root; }

    /// True when the table holds a node block (a built table always does, even without leaves).
    [[nodiscard]] bool HasNodes() const noexcept { return static_cast<bool>(m_nodes); }

private:
    [[nodiscard]] const LHuffNode* FindLeaf(int32_t symbol) const noexcept;

    // Records `text` (when not null), resets the table and returns false.
    bool Fail(LBitArchive& archive, const char* text) noexcept;

    int32_t m_leafCount = 0;
    int32_t m_minSymbol = 0;
    int32_t m_maxSymbol = 0;
    int32_t m_symbolBits = 0;
    int32_t m_maxDepth = 0;
    XRef<LHuffNode> m_nodes;
    int32_t m_nodeCount = 0;
    LHuffNode* m_root = nullptr;
    // The leaves in ascending symbol order, made by PrepareEncode.
    XRef<const LHuffNode*> m_leaves;
    // The leaves' symbols in the same order, searched without touching the nodes.
    XRef<int32_t> m_leafSymbols;
    // Scratch of Encode: a code's bits from the leaf upwards, 8 per byte, first step in bit 0.
    XRef<uint8_t> m_codeBuffer;
    int32_t m_codeBufferSize = 0;
};
