/*
 * Turns symbol counts into a prefix code and moves symbols and the code itself through a bit
 * archive. Build merges nodes in a local block and hands it to the table only once the tree is
 * complete; Load does the same with a tree read from the archive. Decode needs only the root,
 * while Encode climbs from a leaf and so needs the index and buffer that PrepareEncode makes after
 * either of them. Build and Save share one preorder walk, which relies on the parent links, and
 * Load reads the nodes back in that same order.
 */
#include "stream/LHuffTable.h"

#include "stream/LBitArchive.h"
#include "stream/LSymbolHistogram.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t kSymbolBitsWidth = 5;
constexpr int32_t kNodeCountWidth = 32;

// The order of the build list: larger counts first, equal counts by the smaller symbol. Merged
// nodes carry symbol 0, so among equal counts they stand before positive symbols and after
// negative ones; between equals the merge's hint decides.
bool Before(const LHuffNode& a, const LHuffNode& b) noexcept {
    // Both comparisons are strict, so a node never stands before itself; std::sort and the two
    // searches from the hint in Build depend on that.
    return a.count > b.count || (a.count == b.count && a.symbol < b.symbol);
}

// The doubly linked list of nodes still to merge, through the nodes' own links.
class NodeList {
public:
    [[nodiscard]] int32_t GetCount() const noexcept { return m_count; }
    [[nodiscard]] LHuffNode* GetHead() const noexcept { return m_head; }
    [[nodiscard]] LHuffNode* GetTail() const noexcept { return m_tail; }

    // The node must be in this list. Its own links are cleared, so a caller that wants to go on
    // from a neighbour has to step there before the removal.
    void Remove(LHuffNode* node) noexcept {
        (node->prev != nullptr ? node->prev->next : m_head) = node->next;
        (node->next != nullptr ? node->next->prev : m_tail) = node->prev;
        node->prev = nullptr;
        node->next = nullptr;
        --m_count;
    }

    // Inserts `node` before `before`, or at the tail when `before` is null.
    void InsertBefore(LHuffNode* node, LHuffNode* before) noexcept {
        // In an empty list both neighbours are null, so the node becomes head and tail at once.
        LHuffNode* after = before != nullptr ? before->prev : m_tail;
        node->prev = after;
        node->next = before;
        (after != nullptr ? after->next : m_head) = node;
        (before != nullptr ? before->prev : m_tail) = node;
        ++m_count;
    }

private:
    LHuffNode* m_head = nullptr;
    LHuffNode* m_tail = nullptr;
    int32_t m_count = 0;
};

// Calls visit(node, depth) for every node below and including `root`, in preorder (a node, its
// child 0's subtree, its child 1's subtree), climbing back through the parent links instead of
// recursing, so no tree depth exhausts the stack.
template <class Visit>
void WalkPreorder(const LHuffNode* root, Visit visit) noexcept {
    // A null root gives no visit at all. For the tree with counts 5, 3, 1 the depths come as 0, 1,
    // 1, 2, 2.
    const LHuffNode* node = root;
    int32_t depth = 0;
    while (node != nullptr) {
        visit(*node, depth);
        if (!node->IsLeaf()) {
            node = node->child0;
            ++depth;
            continue;
        }
        // Up while the node is a child 1, then over to the sibling.
        while (node != root && node == node->parent->child1) {
            node = node->parent;
            --depth;
        }
        // The climb stopped either at the root, which ends the walk, or at a child 0, whose
        // sibling has the same depth, so the depth stays as it is.
        node = node != root ? node->parent->child1 : nullptr;
    }
}

// The symbol bits of a range: at least 1, enough for maximum - minimum.
int32_t SymbolBitsFor(int32_t minimum, int32_t maximum) noexcept {
    // The difference is taken in 64 bits because it can exceed the signed 32-bit range. A range of
    // 0 still gives 1 bit, a range of 3 gives 2, and a range of 4 gives 3, since 4 is not below
    // 2^2.
    const auto range = static_cast<uint32_t>(static_cast<int64_t>(maximum) - minimum);
    int32_t bits = 1;
    while (bits < 32 && range >= (uint64_t{1} << bits)) {
        ++bits;
    }
    return bits;
}

} // namespace

LHuffTable& LHuffTable::operator=(LHuffTable&& other) noexcept {
    // Without this test a self-assignment would end in the Reset below and empty the table.
    if (this != &other) {
        m_leafCount = other.m_leafCount;
        m_minSymbol = other.m_minSymbol;
        m_maxSymbol = other.m_maxSymbol;
        m_symbolBits = other.m_symbolBits;
        m_maxDepth = other.m_maxDepth;
        m_nodes.MoveFrom(other.m_nodes);
        m_nodeCount = other.m_nodeCount;
        // This raw pointer, like those in the leaf index, points into the node block, so it stays
        // right only because the block changes owner and the nodes stay where they are.
        m_root = other.m_root;
        m_leaves.MoveFrom(other.m_leaves);
        m_leafSymbols.MoveFrom(other.m_leafSymbols);
        m_codeBuffer.MoveFrom(other.m_codeBuffer);
        m_codeBufferSize = other.m_codeBufferSize;
        // Clears the plain fields too; otherwise the other table would keep a root pointing into
        // nodes it no longer owns.
        other.Reset();
    }
    return *this;
}

void LHuffTable::Reset() noexcept {
    m_leafCount = 0;
    m_minSymbol = 0;
    m_maxSymbol = 0;
    m_symbolBits = 0;
    m_maxDepth = 0;
    m_root = nullptr;
    m_nodeCount = 0;
    m_leaves.Reset();
    m_leafSymbols.Reset();
    m_codeBuffer.Reset();
    m_codeBufferSize = 0;
    m_nodes.Reset();
}

// The members are set only at the end, so every early return leaves the table as Reset made it.
bool LHuffTable::Build(const LSymbolHistogram& histogram) noexcept {
    Reset();
    if (!histogram.HasCounts()) {
        return false;
    }
    const int32_t distinct = histogram.GetDistinct();
    // Merging n leaves takes n - 1 inner nodes, 2n - 1 in all, and the rest is spare: 3 symbols
    // get 10 slots and use 5. Without symbols there are still 4 slots, so even an empty table
    // holds a block. The sum is 64-bit because doubling could overflow.
    const int64_t capacity = 2 * static_cast<int64_t>(distinct) + 4;
    XRef<LHuffNode> block;
    if (capacity > INT32_MAX || block.NewArray(static_cast<int32_t>(capacity)) == nullptr) {
        return false;
    }
    LHuffNode* nodes = block.Get();

    // The leaves, in ascending symbol order.
    int32_t used = 0;
    // A 64-bit counter lets the loop end when the maximum is INT32_MAX, where a 32-bit one would
    // overflow.
    for (int64_t symbol = histogram.GetMinimum(); symbol <= histogram.GetMaximum(); ++symbol) {
        const int32_t count = histogram.Count(static_cast<int32_t>(symbol));
        if (count > 0) {
            // Keeps the leaves within the announced number, so that the slots counted on for inner
            // nodes are not used up.
            if (used == distinct) {
                return false;
            }
            nodes[used].symbol = static_cast<int32_t>(symbol);
            nodes[used].count = count;
            ++used;
        }
    }
    const int32_t leafCount = used;

    // The list in build order, largest count first.
    XRef<LHuffNode*> order;
    if (order.NewArray(std::max(leafCount, 1)) == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < leafCount; ++i) {
        order[i] = &nodes[i];
    }
    std::sort(order.Get(), order.Get() + leafCount,
              [](const LHuffNode* a, const LHuffNode* b) { return Before(*a, *b); });
    NodeList list;
    for (int32_t i = 0; i < leafCount; ++i) {
        list.InsertBefore(order[i], nullptr);
    }
    order.Reset();

    // Merge the last two until one is left. The hint is the previous merged node: a new node,
    // which usually counts about as much, looks for its place from there.
    LHuffNode* hint = nullptr;
    // The tail q has the smallest count, and r, just before it, becomes child 0. With counts 5, 3,
    // 1 the first round joins 3 and 1 into 4, which goes behind 5; the second joins 5 and 4 into
    // the root with 9.
    while (list.GetCount() >= 2) {
        LHuffNode* q = list.GetTail();
        LHuffNode* r = q->prev;
        if (used == capacity) {
            return false;
        }
        LHuffNode* merged = &nodes[used++];
        merged->count = r->count + q->count;
        merged->child0 = r;
        merged->child1 = q;
        r->parent = merged;
        q->parent = merged;

        // The hint must step off both nodes before they are removed, because Remove clears the
        // links it would follow. If it runs off the front, the search starts at the tail instead.
        while (hint != nullptr && (hint == r || hint == q)) {
            hint = hint->prev;
        }
        list.Remove(r);
        list.Remove(q);
        if (hint == nullptr) {
            hint = list.GetTail();
        }
        // First towards the head past nodes that belong behind the merged one, then towards the
        // tail past those that belong before it. Among equals the starting point decides the
        // place, which can change the tree's shape; Save writes the tree itself, so a reader need
        // not repeat this choice.
        while (hint != nullptr && Before(*merged, *hint)) {
            hint = hint->prev;
        }
        // Either the merged node belongs before all others or the list is empty; inserting before
        // the head covers both, as a null head means the tail.
        if (hint == nullptr) {
            list.InsertBefore(merged, list.GetHead());
        } else {
            while (hint != nullptr && Before(*hint, *merged)) {
                hint = hint->next;
            }
            list.InsertBefore(merged, hint);
        }
        hint = merged;
    }

    LHuffNode* root = list.GetHead();
    if (root != nullptr) {
        list.Remove(root);
    }
    int32_t maxDepth = 0;
    // The deepest leaf has the longest code, and PrepareEncode sizes the code buffer by this
    // depth.
    WalkPreorder(root, [&maxDepth](const LHuffNode&, int32_t depth) {
        maxDepth = std::max(maxDepth, depth);
    });

    m_leafCount = leafCount;
    m_minSymbol = histogram.GetMinimum();
    m_maxSymbol = histogram.GetMaximum();
    m_symbolBits = leafCount > 0 ? SymbolBitsFor(m_minSymbol, m_maxSymbol) : 0;
    m_maxDepth = maxDepth;
    m_nodes.MoveFrom(block);
    m_nodeCount = used;
    m_root = root;
    return true;
}

bool LHuffTable::PrepareEncode() noexcept {
    if (!m_nodes) {
        return false;
    }
    // The members are set only after all allocations have succeeded, so the leaf index alone tells
    // that the symbols and the code buffer exist too.
    if (m_leaves) {
        return true;
    }
    XRef<const LHuffNode*> leaves;
    // One element more than needed, so a built table without leaves does not ask for an empty
    // array.
    if (leaves.NewArray(m_leafCount + 1) == nullptr) {
        return false;
    }
    int32_t found = 0;
    // Only the used nodes are scanned: a spare slot has no child 0 and would pass for a leaf. The
    // sort below is needed because loaded nodes stand in preorder, not by symbol.
    for (int32_t i = 0; i < m_nodeCount; ++i) {
        const LHuffNode& node = m_nodes[i];
        if (node.IsLeaf()) {
            if (found == m_leafCount) {
                return false;
            }
            leaves[found++] = &node;
        }
    }
    std::sort(leaves.Get(), leaves.Get() + found,
              [](const LHuffNode* a, const LHuffNode* b) { return a->symbol < b->symbol; });
    XRef<int32_t> symbols;
    if (symbols.NewArray(found + 1) == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < found; ++i) {
        symbols[i] = leaves[i]->symbol;
    }
    // One byte for each 8 steps of the longest code, rounded up, and one extra: depth 0 gives 1
    // byte, depth 9 gives 3.
    const int32_t size = (m_maxDepth + 7) / 8 + 1;
    XRef<uint8_t> buffer;
    if (buffer.NewArray(size) == nullptr) {
        return false;
    }
    m_leaves.MoveFrom(leaves);
    m_leafSymbols.MoveFrom(symbols);
    m_codeBuffer.MoveFrom(buffer);
    m_codeBufferSize = size;
    return true;
}

const LHuffNode* LHuffTable::FindLeaf(int32_t symbol) const noexcept {
    if (!m_leaves) {
        return nullptr;
    }
    // The symbols and the leaves share one order, so a position found in the first array serves
    // the second.
    const int32_t* begin = m_leafSymbols.Get();
    const int32_t* end = begin + m_leafCount;
    const int32_t* it = std::lower_bound(begin, end, symbol);
    return it != end && *it == symbol ? m_leaves[it - begin] : nullptr;
}

bool LHuffTable::Encode(int32_t symbol, LBitArchive& archive) noexcept {
    const LHuffNode* leaf = FindLeaf(symbol);
    if (leaf == nullptr) {
        archive.SetError("Encoding Error (3481)");
        return false;
    }
    // The path from the leaf upwards, then written from its root end.
    uint8_t* code = m_codeBuffer.Get();
    // Step n of the climb goes into bit n % 8 of byte n / 8, so the edge at the root ends up as
    // the highest bit used. The buffer belongs to the table, so two calls on the same table must
    // not overlap.
    int32_t bits = 0;
    for (const LHuffNode* node = leaf; node->parent != nullptr; node = node->parent, ++bits) {
        const int32_t byte = bits / 8;
        if (byte >= m_codeBufferSize) {
            archive.SetError("Encoding Error (3482)");
            return false;
        }
        // The buffer still holds the previous code, so each byte is cleared when its first bit
        // comes.
        if (bits % 8 == 0) {
            code[byte] = 0;
        }
        if (node == node->parent->child1) {
            code[byte] = static_cast<uint8_t>(code[byte] | (1u << (bits % 8)));
        }
    }
    // WriteBits sends the highest bit first, so going from the last byte down gives the root edge
    // first. A code of 10 bits goes out as 2 bits from byte 1, then 8 from byte 0; a single leaf
    // writes nothing.
    const int32_t full = bits / 8;
    if (bits % 8 != 0) {
        archive.WriteBits(code[full], bits % 8);
    }
    for (int32_t i = full - 1; i >= 0; --i) {
        archive.WriteBits(code[i], 8);
    }
    return !archive.HasError();
}

bool LHuffTable::Decode(int32_t& symbol, LBitArchive& archive) const noexcept {
    if (m_root == nullptr) {
        archive.SetError("Decoding Error (2480)");
        symbol = 0;
        return false;
    }
    const LHuffNode* node = m_root;
    // Each bit leads one level down, so the loop ends at a leaf whatever bits a failed archive
    // gives. The symbol is then set all the same, and only the result tells of the error.
    while (!node->IsLeaf()) {
        node = archive.ReadBits(1) != 0 ? node->child1 : node->child0;
    }
    symbol = node->symbol;
    return !archive.HasError();
}

bool LHuffTable::Save(LBitArchive& archive) const noexcept {
    archive.WriteUnsignedVar(static_cast<uint32_t>(m_leafCount));
    if (m_leafCount > 0) {
        archive.WriteVersionPair(kVersion, kVersion);
        archive.WriteSignedVar(m_minSymbol);
        archive.WriteBits(static_cast<uint32_t>(m_symbolBits), kSymbolBitsWidth);
        archive.WriteBits(static_cast<uint32_t>(m_maxSymbol - m_minSymbol), m_symbolBits);
        archive.WriteBits(static_cast<uint32_t>(m_nodeCount), kNodeCountWidth);
        const int32_t minimum = m_minSymbol;
        const int32_t symbolBits = m_symbolBits;
        // For symbols 0 to 2 with counts 5, 3, 1 and 2 symbol bits the tree is written as 1, 0 00,
        // 1, 0 01, 0 10, which makes 11 bits.
        WalkPreorder(m_root, [&archive, minimum, symbolBits](const LHuffNode& node, int32_t) {
            if (!node.IsLeaf()) {
                archive.WriteBits(1, 1);
                return;
            }
            archive.WriteBits(0, 1);
            archive.WriteBits(static_cast<uint32_t>(node.symbol - minimum), symbolBits);
        });
    }
    return !archive.HasError();
}

bool LHuffTable::Fail(LBitArchive& archive, const char* text) noexcept {
    if (text != nullptr) {
        archive.SetError(text);
    }
    Reset();
    return false;
}

bool LHuffTable::Load(LBitArchive& archive) noexcept {
    Reset();
    const uint32_t leafCount = archive.ReadUnsignedVar();
    if (leafCount == 0) {
        // A leaf count of 0 is a valid empty table, unless it came from a failed read.
        return !archive.HasError();
    }
    int32_t version = 0;
    if (!archive.ReadVersionPair(kVersion, kVersion, version)) {
        return Fail(archive, nullptr);
    }
    const int32_t minimum = archive.ReadSignedVar();
    const auto symbolBits = static_cast<int32_t>(archive.ReadBits(kSymbolBitsWidth));
    const uint32_t range = archive.ReadBits(symbolBits);
    const uint32_t nodeCount = archive.ReadBits(kNodeCountWidth);
    if (archive.HasError()) {
        return Fail(archive, nullptr);
    }

    // The header must describe the tree Build writes, and the tree must be able to arrive before
    // its nodes are allocated: at least one bit per node and the symbol bits of every leaf.
    const int64_t maximum = static_cast<int64_t>(minimum) + range;
    // Distinct symbols cannot outnumber the values in the range: 3 leaves need a range of at least
    // 2 and exactly 5 nodes. The sums are 64-bit so that large header values cannot wrap round and
    // pass, and the last test makes the cast to int32_t below fit.
    if (symbolBits == 0 || maximum > INT32_MAX || leafCount > static_cast<uint64_t>(range) + 1 ||
        nodeCount != 2 * static_cast<uint64_t>(leafCount) - 1 || nodeCount > INT32_MAX) {
        return Fail(archive, "Invalid format!");
    }
    // With 3 leaves and 2 symbol bits this is 5 + 3 * 2 = 11 bits.
    const uint64_t treeBits = nodeCount + static_cast<uint64_t>(leafCount) * symbolBits;
    if (!archive.CanArrive(treeBits, static_cast<uint64_t>(nodeCount) * sizeof(LHuffNode))) {
        return Fail(archive, nullptr);
    }
    XRef<LHuffNode> block;
    if (block.NewArray(static_cast<int32_t>(nodeCount)) == nullptr) {
        return Fail(archive, "Out of memory!");
    }

    // Preorder, with the parent links as the stack: `parent` is the node whose next child comes
    // next (none once the tree is complete), `depth` the depth of that next node.
    LHuffNode* nodes = block.Get();
    const auto count = static_cast<int32_t>(nodeCount);
    int32_t used = 0;
    int32_t depth = 0;
    int32_t maxDepth = 0;
    LHuffNode* parent = nullptr;
    do {
        if (used == count) {
            return Fail(archive, "Invalid format!");
        }
        LHuffNode* node = &nodes[used++];
        node->parent = parent;
        if (parent != nullptr) {
            (parent->child0 == nullptr ? parent->child0 : parent->child1) = node;
        }
        // An inner node takes the next node as its child 0. The continue goes to the loop's
        // condition, so a failed archive still ends the loop here.
        if (archive.ReadBits(1) != 0) {
            parent = node;
            ++depth;
            continue;
        }
        const uint32_t offset = archive.ReadBits(symbolBits);
        // The symbol bits can hold more than the range: a range of 2 takes 2 bits, which could
        // also say 3.
        if (offset > range) {
            return Fail(archive, "Invalid format!");
        }
        node->symbol = static_cast<int32_t>(minimum + static_cast<int64_t>(offset));
        maxDepth = std::max(maxDepth, depth);
        // Climbs past every node that now has both children. Running out of parents means the tree
        // is complete, at once when the root is a leaf.
        while (parent != nullptr && parent->child1 != nullptr) {
            parent = parent->parent;
            --depth;
        }
    } while (parent != nullptr && !archive.HasError());
    if (archive.HasError()) {
        return Fail(archive, nullptr);
    }
    // The tree closed before all announced nodes were used.
    if (used != count) {
        return Fail(archive, "Invalid format!");
    }

    // The leaf index stays empty after the Reset above, so a loaded table needs PrepareEncode
    // before it can encode.
    m_leafCount = static_cast<int32_t>(leafCount);
    m_minSymbol = minimum;
    m_maxSymbol = static_cast<int32_t>(maximum);
    m_symbolBits = symbolBits;
    m_maxDepth = maxDepth;
    m_root = nodes;
    m_nodes.MoveFrom(block);
    m_nodeCount = count;
    return true;
}
