// Fuzz target: a Huffman table in its saved form (LHuffTable::Load) through a bit archive on a
// memory archive, then symbols decoded with it until an error.
//
// Input: the bytes of the bit archive, a table followed by coded symbols.
// Checked: a table that fails to load is empty and the archive holds the error; every decoded
// symbol lies in the table's range; a loaded table saves to a form that loads again and saves
// the same bytes.

#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/ArchiveScript.h"

#include <cstddef>
#include <cstdint>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

XAString<char> Saved(const LHuffTable& table) {
    MemoryArchive out(0);
    {
        LBitLArchive bits(&out);
        fuzz::Check(table.Save(bits));
    }
    return out.GetString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX) / 8) {
        return 0;
    }
    MemoryArchive archive(data, static_cast<int32_t>(size), false);
    LBitLArchive bits(&archive);
    LHuffTable table;
    if (!table.Load(bits)) {
        fuzz::Check(bits.HasError());
        fuzz::Check(!table.HasNodes() && table.GetRoot() == nullptr && table.GetLeafCount() == 0);
        return 0;
    }

    // A single leaf reads no bits, so the decodes are bounded by the bits of the input.
    int32_t symbol = 0;
    for (size_t i = 0; i <= 8 * size && table.Decode(symbol, bits); ++i) {
        fuzz::Check(symbol >= table.GetMinSymbol() && symbol <= table.GetMaxSymbol());
    }

    const XAString<char> saved = Saved(table);
    MemoryArchive again(saved, -1);
    LBitLArchive againBits(&again);
    LHuffTable reloaded;
    fuzz::Check(reloaded.Load(againBits));
    fuzz::Check(Saved(reloaded) == saved);
    return 0;
}
