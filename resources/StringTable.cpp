/*
 * Finds a text by its numeric id through a binary search over rows generated from StringTable.def,
 * whose ascending order is checked at compile time.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringRow {
    uint32_t id;
    const char* text;
};

constexpr StringRow kStrings[] = {
#define VP_STRING(id, text) {id, text},
#include "resources/StringTable.def"
#undef VP_STRING
};

constexpr bool IdsAscend() {
    for (size_t i = 1; i < std::size(kStrings); ++i) {
        if (kStrings[i - 1].id >= kStrings[i].id) {
            return false;
        }
    }
    return true;
}
static_assert(IdsAscend(), "StringTable.def: ids must ascend without repeats");

} // namespace

const char* FindStringResource(uint32_t id) noexcept {
    const auto* end = std::end(kStrings);
    // Gives the first id not below the key: with ids 10 and 20, key 15 lands on 20, hence the
    // equality test.
    const auto* row = std::lower_bound(std::begin(kStrings), end, id,
                                       [](const StringRow& r, uint32_t key) { return r.id < key; });
    return row != end && row->id == id ? row->text : nullptr;
}
