#pragma once

// The overlap rule: whether two laser points may be treated as lying on top of each other, and,
// for vector pictures with hidden-line handling, which of the two wins. Overlap detection asks it
// before it cuts two crossing segments, overlap removal before it pairs two points and grows two
// runs from them, and overlap resolution for the winner of a pair.
//
// A point's priority is its reserved field; its pass flags carry bit 0 (stroked), bit 1 and bit 2
// (the hidden mark, set on a run that lost to another and was hidden rather than blanked).
//
//     hidden-line handling            groups                 colour
//     priority / pass-flag winner  -> share an overlap   ->  ignored, or near within the
//     (skips the later tests)         group when they        squared tolerance
//                                     differ (checkGroups)
//
// The boolean result does not depend on the order of the two points; the winner and hideOnly do.

#include "conversion/picture/LPicPoint.h"

#include <cstdint>

class LCvtPars;

struct LOverlapRule {
    /// `o_check_grp` and `o_overlap_check_grp`: points of different groups overlap only when they
    /// share an overlap group (bits 8 to 11 of the attribute word).
    bool checkGroups = false;
    /// `o_overlap_ignore_color`: colours play no part.
    bool ignoreColor = false;
    /// `o_overlap_color_tol` squared: the largest squared RGB distance of overlapping points.
    int32_t colorToleranceSq = 0;
    /// `o_hidden_line`: priorities and pass flags decide first.
    bool hiddenLine = false;
    /// `o_hidden_overlap`: a point of higher priority with pass-flag bit 1 wins over one that is
    /// not hidden, whatever its group and colour.
    bool hiddenOverlap = false;
    /// `o_color_favor_stroked`: between equal priorities a stroked point (bit 0) wins.
    bool favorStroked = false;

    /// The rule of the overlap parameters of `pars`; the tolerance is squared in 64 bits and
    /// clamped to the 32-bit range (a negative tolerance counts as its magnitude).
    [[nodiscard]] static LOverlapRule FromPars(const LCvtPars& pars) noexcept;

    /// True when `a` and `b` may be treated as overlapping. `r_winner` is +1 when `a` wins, -1
    /// when `b` wins, 0 when the rule names no winner; `r_hideOnly` is true when the loser's
    /// overlapped part is to be marked hidden instead of blanked. Both are set to 0 and false on
    /// entry.
    ///
    /// With hiddenLine, for priorities pa and pb:
    /// - pa > pb: with hiddenOverlap, when `a` has bit 1 and `b` not bit 2, `a` wins (hideOnly =
    ///   `b` has bit 1) and the result is true; otherwise, when either has bit 2, false. The
    ///   mirror for pb > pa.
    /// - pa = pb: when either has bit 2, false. With favorStroked the one that alone has bit 0
    ///   wins (hideOnly = the loser has bit 1); without it the one that alone has bit 1 wins
    ///   (hideOnly false). A winner makes the result true.
    /// Without a winner: with checkGroups, points of different groups whose attribute words
    /// share no overlap group do not overlap; with ignoreColor they overlap; otherwise they
    /// overlap when their colours are near (`LZdvXColor::IsNear` with colorToleranceSq).
    bool Test(const LPicPoint& a, const LPicPoint& b, int32_t& r_winner,
              bool& r_hideOnly) const noexcept;

    /// `Test` for its result alone. Points alike in everything the rule reads (priority, pass
    /// flags, group and colour, as along most strokes) are answered here: no winner between
    /// them, same group, colour distance 0, so only a hidden mark keeps them apart.
    [[nodiscard]] bool Test(const LPicPoint& a, const LPicPoint& b) const noexcept {
        if (a.reserved == b.reserved && a.passFlags == b.passFlags && a.group == b.group &&
            a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
            colorToleranceSq >= 0) {
            return !hiddenLine || (a.passFlags & LPicPoint::kPassFlagHidden) == 0;
        }
        return TestUnlike(a, b);
    }

private:
    // `Test` of points that differ in something the rule reads.
    [[nodiscard]] bool TestUnlike(const LPicPoint& a, const LPicPoint& b) const noexcept;
};
