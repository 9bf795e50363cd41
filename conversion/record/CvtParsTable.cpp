#include "conversion/record/CvtParsTable.h"

#include <algorithm>
#include <limits>

// The checks below hold CvtParsTable.def to the record's shape at compile time: a row typed
// into the wrong place, a repeated tag, a default outside its range or a class that changes what
// a mask selects stops the build here.

namespace {

constexpr std::int32_t CountGroup(std::uint32_t group) {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        n += par.group == group ? 1 : 0;
    }
    return n;
}

constexpr bool NumbersFollowRecordOrder() {
    for (std::int32_t i = 0; i < CvtParCount; ++i) {
        if (CvtParsTable[i].number != i + 1) {
            return false;
        }
    }
    return true;
}

constexpr bool IsWhole(double v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max() &&
           v == static_cast<double>(static_cast<std::int32_t>(v));
}

// Defaults (and LD2000 defaults) inside the published range; steps positive; the columns that
// belong to another kind empty.
constexpr bool RowIsConsistent(const CvtParInfo& par) {
    const bool inRange = par.minimum <= par.defaultValue && par.defaultValue <= par.maximum &&
                         par.minimum <= par.ld2000Value && par.ld2000Value <= par.maximum;
    switch (par.kind) {
    case CvtParKind::Bool:
        return (par.defaultValue == 0.0 || par.defaultValue == 1.0) &&
               par.ld2000Value == par.defaultValue && par.minimum == 0.0 && par.maximum == 1.0 &&
               par.step == 0.1 && par.intDigits == 0 && par.decDigits == 0 && par.text.empty() &&
               par.maxLength == 0;
    case CvtParKind::Int:
        return inRange && IsWhole(par.defaultValue) && IsWhole(par.ld2000Value) &&
               IsWhole(par.minimum) && IsWhole(par.maximum) && par.step > 0.0 &&
               par.intDigits == 0 && par.decDigits == 0 && par.text.empty() && par.maxLength == 0;
    case CvtParKind::Double:
        return inRange && par.ld2000Value == par.defaultValue && par.minimum < par.maximum &&
               par.step > 0.0 && par.intDigits > 0 && par.decDigits > 0 && par.text.empty() &&
               par.maxLength == 0;
    case CvtParKind::String:
        return par.defaultValue == 0.0 && par.ld2000Value == 0.0 && par.minimum == 0.0 &&
               par.maximum == 0.0 && par.step == 0.0 && par.maxLength == 255 &&
               static_cast<std::int32_t>(par.text.size()) <= par.maxLength;
    }
    return false;
}

constexpr bool RowsAreConsistent() {
    for (const CvtParInfo& par : CvtParsTable) {
        if (!RowIsConsistent(par)) {
            return false;
        }
    }
    return true;
}

constexpr bool IsOneOfTheClasses(std::uint32_t group) {
    for (std::uint32_t c : {0x00001u, 0x10001u, 0x00010u, 0x20010u, 0x01000u, 0x21000u}) {
        if (group == c) {
            return true;
        }
    }
    return false;
}

constexpr bool GroupsAreClasses() {
    for (const CvtParInfo& par : CvtParsTable) {
        if (!IsOneOfTheClasses(par.group)) {
            return false;
        }
    }
    return true;
}

constexpr bool TagsInRange() {
    for (const CvtParInfo& par : CvtParsTable) {
        if (par.tag < 0x10100 || par.tag > 0x50050) {
            return false;
        }
    }
    return true;
}

// Names are "o_" and words of letters and digits joined by single underscores, so that the
// published path (words joined by points) has no empty segment.
constexpr bool IsWellFormedName(std::string_view name) {
    if (name.size() < 3 || name.substr(0, 2) != "o_" || name.back() == '_') {
        return false;
    }
    char previous = '_';
    for (char c : name.substr(2)) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!word && (c != '_' || previous == '_')) {
            return false;
        }
        previous = c;
    }
    return true;
}

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the path of `name` equals the path of `other`, or (with `asParent`) lies directly or
// further above it; path segments compare without regard to case.
constexpr bool PathCovers(std::string_view name, std::string_view other, bool asParent) {
    if (asParent ? other.size() <= name.size() : other.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiUpper(name[i]) != AsciiUpper(other[i])) {
            return false;
        }
    }
    return !asParent || other[name.size()] == '_';
}

constexpr bool NamesAndPathsAreDistinct() {
    for (std::int32_t i = 0; i < CvtParCount; ++i) {
        if (!IsWellFormedName(CvtParsTable[i].name)) {
            return false;
        }
        for (std::int32_t j = i + 1; j < CvtParCount; ++j) {
            if (PathCovers(CvtParsTable[i].name, CvtParsTable[j].name, false)) {
                return false;
            }
        }
    }
    return true;
}

constexpr std::int32_t CountParentPaths() {
    std::int32_t n = 0;
    for (const CvtParInfo& parent : CvtParsTable) {
        for (const CvtParInfo& child : CvtParsTable) {
            if (PathCovers(parent.name, child.name, true)) {
                ++n;
                break;
            }
        }
    }
    return n;
}

constexpr std::int32_t CountNamePrefix(std::string_view prefix) {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        n += par.name.substr(0, prefix.size()) == prefix ? 1 : 0;
    }
    return n;
}

constexpr std::int32_t CountLd2000Alternatives() {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        if (par.ld2000Value != par.defaultValue) {
            if (par.kind != CvtParKind::Int || par.group != CvtParGroups::GroupConversion) {
                return -1;
            }
            ++n;
        }
    }
    return n;
}

constexpr std::int32_t CountSession(CvtParSession session) {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        n += par.session == session ? 1 : 0;
    }
    return n;
}

// A set's own default holds a value of the row's kind inside the row's range; strings have none.
constexpr bool IsSetDefaultOfRow(const CvtParInfo& par, double v) {
    if (v < par.minimum || v > par.maximum) {
        return false;
    }
    switch (par.kind) {
    case CvtParKind::Bool:
        return v == 0.0 || v == 1.0;
    case CvtParKind::Int:
        return IsWhole(v);
    case CvtParKind::Double:
        return true;
    case CvtParKind::String:
        return false;
    }
    return false;
}

constexpr bool SetDefaultsAreConsistent() {
    for (const CvtParInfo& par : CvtParsTable) {
        for (std::size_t set = 0; set < 2; ++set) {
            if (par.sets.own[set] && !IsSetDefaultOfRow(par, par.sets.value[set])) {
                return false;
            }
        }
    }
    return true;
}

constexpr std::int32_t CountOwnSetDefaults(std::size_t set) {
    std::int32_t n = 0;
    for (const CvtParInfo& par : CvtParsTable) {
        n += par.sets.own[set] ? 1 : 0;
    }
    return n;
}

// Both sets give o_recombine_epsilon_master the default of o_recombine2_epsilon, so that the
// master starts where the dependency rule's second stage does.
constexpr bool MasterEpsilonFollowsSecondStage() {
    const CvtParInfo& master = CvtParsTable[CvtParRow("o_recombine_epsilon_master")];
    const double second = CvtParsTable[CvtParRow("o_recombine2_epsilon")].defaultValue;
    for (std::size_t set = 0; set < 2; ++set) {
        if ((master.sets.own[set] ? master.sets.value[set] : master.defaultValue) != second) {
            return false;
        }
    }
    return true;
}

struct TagEntry {
    std::uint32_t tag;
    std::int32_t index;
};

// The tags in ascending order, each with its row.
constexpr std::array<TagEntry, CvtParCount> MakeTagIndex() {
    std::array<TagEntry, CvtParCount> entries{};
    for (std::int32_t i = 0; i < CvtParCount; ++i) {
        entries[i] = {CvtParsTable[i].tag, i};
    }
    std::sort(entries.begin(), entries.end(),
              [](const TagEntry& a, const TagEntry& b) { return a.tag < b.tag; });
    return entries;
}

constexpr std::array<TagEntry, CvtParCount> TagIndex = MakeTagIndex();

constexpr bool TagsAreDistinct() {
    for (std::int32_t i = 1; i < CvtParCount; ++i) {
        if (TagIndex[i - 1].tag == TagIndex[i].tag) {
            return false;
        }
    }
    return true;
}

// The record: 356 parameters in record order.
static_assert(CvtParsTable.size() == 356);
static_assert(NumbersFollowRecordOrder(), "a row stands out of record order");
static_assert(CountCvtParsOfKind(CvtParKind::Bool, CvtParGroups::AllGroups) == 160);
static_assert(CountCvtParsOfKind(CvtParKind::Int, CvtParGroups::AllGroups) == 76);
static_assert(CountCvtParsOfKind(CvtParKind::Double, CvtParGroups::AllGroups) == 110);
static_assert(CountCvtParsOfKind(CvtParKind::String, CvtParGroups::AllGroups) == 10);
static_assert(NamesAndPathsAreDistinct(), "a name is malformed or two paths coincide");
static_assert(CountParentPaths() == 35, "paths that lie above other parameters' paths");
static_assert(CountNamePrefix("o_max_") == 38, "parameters below Converter.max");
static_assert(RowsAreConsistent(), "a default lies outside its range or a column is misplaced");
static_assert(CountLd2000Alternatives() == 5, "LD2000 defaults differ in rows 295 to 299 only");

// Tags: distinct, within the known span.
static_assert(TagsInRange());
static_assert(TagsAreDistinct(), "two parameters share a tag");

// Membership classes and what the masks select.
static_assert(GroupsAreClasses());
static_assert(CountGroup(0x00001) == 190);
static_assert(CountGroup(0x10001) == 49);
static_assert(CountGroup(0x00010) == 12);
static_assert(CountGroup(0x20010) == 11);
static_assert(CountGroup(0x01000) == 49);
static_assert(CountGroup(0x21000) == 45);
static_assert(CountCvtParsSelected(CvtParGroups::AllGroups) == 356);
static_assert(CountCvtParsSelected(CvtParGroups::StoredGroups) == 300);
static_assert(CountCvtParsSelected(CvtParGroups::GroupMax) == 23);
static_assert(CountCvtParsSelected(CvtParGroups::GroupMax | CvtParGroups::ExcludeOutput) == 12);
static_assert(CountCvtParsSelected(CvtParGroups::GroupConversion) == 239);
static_assert(CountCvtParsSelected(CvtParGroups::GroupExpert) == 94);
static_assert(CountCvtParsSelected(CvtParGroups::ExcludeImport) == 0);

// Session fields and the defaults of the two parameter sets.
static_assert(CountSession(CvtParSession::Device) == 1);
static_assert(CountSession(CvtParSession::Viewport) == 12);
static_assert(CountSession(CvtParSession::ZdvColor) == 1);
static_assert(CountSession(CvtParSession::Extended) == 35);
static_assert(SetDefaultsAreConsistent(), "a set default lies outside its range or kind");
static_assert(CountOwnSetDefaults(0) == 26 && CountOwnSetDefaults(1) == 18);
static_assert(MasterEpsilonFollowsSecondStage());

// Size of the tagged archive form. Items take 1 byte of type code and 4 of tag before the
// value, so a bool item is 6 bytes, an int 9, a double 13 and a string of n < 254 bytes 6 + n.
// With StoredGroups the record writes 122 bools, 69 ints, 109 doubles and no string:
//     2 (version pair) + 122 * 6 + 69 * 9 + 109 * 13 + 17 (end marker)
//   = 2 + 732 + 621 + 1417 + 17 = 2789 bytes.
// With AllGroups all 356 at their defaults, the strings being empty except
// "C:\AutoSave\vorPane" (19 bytes) and "vorPane" (7 bytes):
//     2 + 160 * 6 + 76 * 9 + 110 * 13 + (10 * 6 + 19 + 7) + 17
//   = 2 + 960 + 684 + 1430 + 86 + 17 = 3179 bytes.
static_assert(CountCvtParsOfKind(CvtParKind::Bool, CvtParGroups::StoredGroups) == 122);
static_assert(CountCvtParsOfKind(CvtParKind::Int, CvtParGroups::StoredGroups) == 69);
static_assert(CountCvtParsOfKind(CvtParKind::Double, CvtParGroups::StoredGroups) == 109);
static_assert(CountCvtParsOfKind(CvtParKind::String, CvtParGroups::StoredGroups) == 0);
static_assert(CvtParsDefaultStoredSize(CvtParGroups::StoredGroups) == 2789);
static_assert(CvtParsDefaultStoredSize(CvtParGroups::AllGroups) == 3179);

} // namespace

std::int32_t FindCvtParByTag(std::uint32_t tag) noexcept {
    const auto it = std::lower_bound(TagIndex.begin(), TagIndex.end(), tag,
                                     [](const TagEntry& e, std::uint32_t t) { return e.tag < t; });
    return it != TagIndex.end() && it->tag == tag ? it->index : -1;
}
