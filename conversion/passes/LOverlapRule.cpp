// The overlap rule: hidden-line priorities and pass flags first, then groups, then colours.

#include "conversion/passes/LOverlapRule.h"

#include "conversion/record/LCvtPars.h"

#include <algorithm>
#include <cstdint>

namespace {

bool Has(const LPicPoint& p, int32_t bit) noexcept {
    return (p.passFlags & bit) != 0;
}

// The winner `w` (+1 for `a`, -1 for `b`) whose loser is `loser`: hidden only when the loser
// has bit 1 and `hideWhenBit1` says so.
bool Win(int32_t w, const LPicPoint& loser, bool hideWhenBit1, int32_t& r_winner,
         bool& r_hideOnly) noexcept {
    r_winner = w;
    r_hideOnly = hideWhenBit1 && Has(loser, LPicPoint::kPassFlag1);
    return true;
}

} // namespace

LOverlapRule LOverlapRule::FromPars(const LCvtPars& pars) noexcept {
    LOverlapRule rule;
    // Either switch alone leaves groups out of the rule.
    rule.checkGroups = pars.o_check_grp && pars.o_overlap_check_grp;
    rule.ignoreColor = pars.o_overlap_ignore_color;
    // Widened before squaring: 50000 gives 2,500,000,000, which is stored as INT32_MAX, and -10
    // gives 100. The result is never negative, as the shortcut in the two-argument Test requires.
    const int64_t tolerance = pars.o_overlap_color_tol;
    rule.colorToleranceSq =
        static_cast<int32_t>(std::min<int64_t>(tolerance * tolerance, INT32_MAX));
    rule.hiddenLine = pars.o_hidden_line;
    rule.hiddenOverlap = pars.o_hidden_overlap;
    rule.favorStroked = pars.o_color_favor_stroked;
    return rule;
}

bool LOverlapRule::Test(const LPicPoint& a, const LPicPoint& b, int32_t& r_winner,
                        bool& r_hideOnly) const noexcept {
    r_winner = 0;
    r_hideOnly = false;
    constexpr int32_t kStroked = LPicPoint::kPassFlag0;
    constexpr int32_t kBit1 = LPicPoint::kPassFlag1;
    constexpr int32_t kHidden = LPicPoint::kPassFlagHidden;
    if (hiddenLine) {
        const bool eitherHidden = Has(a, kHidden) || Has(b, kHidden);
        if (a.reserved > b.reserved) {
            // Must come before the eitherHidden test: only the mark of `b` matters here, so an `a`
            // that is itself hidden still wins when it has bit 1.
            if (hiddenOverlap && Has(a, kBit1) && !Has(b, kHidden)) {
                return Win(+1, b, true, r_winner, r_hideOnly);
            }
            // Higher priority alone names no winner: with neither point hidden, the group and
            // colour tests below decide and r_winner stays 0.
            if (eitherHidden) {
                return false;
            }
        } else if (b.reserved > a.reserved) {
            if (hiddenOverlap && Has(b, kBit1) && !Has(a, kHidden)) {
                return Win(-1, a, true, r_winner, r_hideOnly);
            }
            if (eitherHidden) {
                return false;
            }
        } else {
            if (eitherHidden) {
                return false;
            }
            // Between equal priorities the stroked point wins, or, without favouring strokes,
            // the point with bit 1.
            const int32_t bit = favorStroked ? kStroked : kBit1;
            // When both points or neither have the bit, there is no winner and the later tests go
            // on. With favorStroked, an `a` with only bit 0 against a `b` with only bit 1 gives +1
            // and hideOnly true.
            if (Has(a, bit) && !Has(b, bit)) {
                return Win(+1, b, favorStroked, r_winner, r_hideOnly);
            }
            if (Has(b, bit) && !Has(a, bit)) {
                return Win(-1, a, favorStroked, r_winner, r_hideOnly);
            }
        }
    }
    // One common bit under the mask is enough: 0x300 and 0x200 share bit 9 and go on to the colour
    // test, while 0x100 and 0x200 share none and fail.
    if (checkGroups && a.group != b.group &&
        (a.attributes & b.attributes & LPicPoint::kAttrOverlapGroupMask) == 0) {
        return false;
    }
    if (ignoreColor) {
        return true;
    }
    return a.color.IsNear(b.color, colorToleranceSq);
}

// The locals for winner and hideOnly select the full Test; the two-argument form would call back
// into this method without end.
bool LOverlapRule::TestUnlike(const LPicPoint& a, const LPicPoint& b) const noexcept {
    int32_t winner = 0;
    bool hideOnly = false;
    return Test(a, b, winner, hideOnly);
}
