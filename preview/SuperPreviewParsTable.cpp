#include "preview/SuperPreviewParsTable.h"

#include "system/base/SaturatingCast.h"

#include <cstddef>

// The checks below hold SuperPreviewParsTable.def to the record's shape at compile time: a row
// typed into the wrong place or group, a repeated tag or a default outside its range stops the
// build here.

namespace {

using Groups = SuperPreviewParGroups;
using Kind = SuperPreviewParKind;

// Number of rows for which `predicate(row, index)` holds.
template <class Predicate>
constexpr std::int32_t CountRows(Predicate predicate) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < SuperPreviewParCount; ++i) {
        n += predicate(SuperPreviewParsTable[i], i) ? 1 : 0;
    }
    return n;
}

template <class Predicate>
constexpr bool AllRows(Predicate predicate) {
    return CountRows(predicate) == SuperPreviewParCount;
}

constexpr std::int32_t CountOf(std::uint32_t group, Kind kind) {
    return CountRows([=](const SuperPreviewParInfo& par, std::int32_t) {
        return par.group == group && par.kind == kind;
    });
}

// The group of record number n: Main 1 to 23 and 36 to 40, OpenGL 24 to 35, Backgrounds 41 to
// 72, Advanced 73 to 132.
constexpr std::uint32_t GroupOfNumber(std::int32_t n) {
    if (n >= 24 && n <= 35) {
        return Groups::OpenGL;
    }
    if (n >= 41 && n <= 72) {
        return Groups::Backgrounds;
    }
    return n >= 73 ? Groups::Advanced : Groups::Main;
}

// A whole number inside the 32-bit range is the one that saturating it gives back.
constexpr bool IsWhole(double v) {
    return v == static_cast<double>(SaturateToInt32(v));
}

constexpr bool InRange(const SuperPreviewParInfo& par, double v) {
    return par.minimum <= v && v <= par.maximum;
}

// Defaults inside the published range (a float's also as the record holds it); steps positive;
// the columns that belong to another kind empty.
constexpr bool RowIsConsistent(const SuperPreviewParInfo& par, std::int32_t) {
    const bool noFormat = par.intDigits == 0 && par.decDigits == 0 && par.fixed == 0;
    switch (par.kind) {
    case Kind::Bool:
        return (par.defaultValue == 0.0 || par.defaultValue == 1.0) && par.minimum == 0.0 &&
               par.maximum == 1.0 && par.step == 0.1 && noFormat && par.maxLength == 0;
    case Kind::Int:
        return InRange(par, par.defaultValue) && IsWhole(par.defaultValue) &&
               IsWhole(par.minimum) && IsWhole(par.maximum) && par.minimum < par.maximum &&
               par.step > 0.0 && noFormat && par.maxLength == 0;
    case Kind::Float:
        return InRange(par, par.defaultValue) &&
               InRange(par, static_cast<double>(NarrowToFloat(par.defaultValue))) &&
               par.minimum < par.maximum && par.step > 0.0 && par.intDigits > 0 &&
               par.decDigits > 0 && (par.fixed == 0 || par.fixed == 1) && par.maxLength == 0;
    case Kind::String:
        return par.defaultValue == 0.0 && par.minimum == 0.0 && par.maximum == 0.0 &&
               par.step == 0.0 && noFormat && par.maxLength == 255;
    }
    return false;
}

constexpr bool TagIsUnique(const SuperPreviewParInfo& par, std::int32_t) {
    return CountRows([&](const SuperPreviewParInfo& other, std::int32_t) {
               return other.tag == par.tag;
           }) == 1;
}

// The record: 132 parameters in record order, each in the group of its number.
static_assert(SuperPreviewParsTable.size() == 132);
static_assert(AllRows([](const SuperPreviewParInfo& par, std::int32_t i) {
                  return par.number == i + 1;
              }),
              "a row stands out of record order");
static_assert(AllRows([](const SuperPreviewParInfo& par, std::int32_t) {
                  return par.group == GroupOfNumber(par.number);
              }),
              "a row stands in another group than its number says");
static_assert(AllRows(RowIsConsistent),
              "a default lies outside its range or a column is misplaced");
static_assert(AllRows(TagIsUnique), "two parameters share a tag");

// The kinds of each group.
static_assert(CountOf(Groups::Main, Kind::Bool) == 3);
static_assert(CountOf(Groups::Main, Kind::Int) == 5);
static_assert(CountOf(Groups::Main, Kind::Float) == 20);
static_assert(CountOf(Groups::Main, Kind::String) == 0);
static_assert(CountOf(Groups::OpenGL, Kind::Bool) == 12);
static_assert(CountOf(Groups::OpenGL, Kind::Int) == 0);
static_assert(CountOf(Groups::OpenGL, Kind::Float) == 0);
static_assert(CountOf(Groups::OpenGL, Kind::String) == 0);
static_assert(CountOf(Groups::Backgrounds, Kind::Bool) == 4);
static_assert(CountOf(Groups::Backgrounds, Kind::Int) == 4);
static_assert(CountOf(Groups::Backgrounds, Kind::Float) == 20);
static_assert(CountOf(Groups::Backgrounds, Kind::String) == 4);
static_assert(CountOf(Groups::Advanced, Kind::Bool) == 25);
static_assert(CountOf(Groups::Advanced, Kind::Int) == 6);
static_assert(CountOf(Groups::Advanced, Kind::Float) == 29);
static_assert(CountOf(Groups::Advanced, Kind::String) == 0);

// What the masks select.
static_assert(CountSuperPreviewParsSelected(Groups::AllGroups) == 132);
static_assert(CountSuperPreviewParsSelected(Groups::MainAndBackgrounds) == 60);
static_assert(CountSuperPreviewParsSelected(Groups::MainOnly) == 28);
static_assert(CountSuperPreviewParsSelected(0x2ffff) == 72, "the exclusion bits drop Advanced");
static_assert(CountSuperPreviewParsSelected(0) == 0);

} // namespace

std::int32_t FindSuperPreviewParByTag(std::uint32_t tag) noexcept {
    // 132 rows, tags in no order: a look through all of them costs less than an index would.
    for (std::int32_t i = 0; i < SuperPreviewParCount; ++i) {
        if (SuperPreviewParsTable[static_cast<std::size_t>(i)].tag == tag) {
            return i;
        }
    }
    return -1;
}
