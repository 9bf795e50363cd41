#pragma once

// Touch-up of stroke ends (`TouchUpBlanks`): strokes whose ends lie within `o_touchup_epsilon` of
// each other are joined into chains that the laser draws without blank moves between them.
//
//     before:  A---B  (blank)  C---D        B within eps of C
//     after:   A---B---C---D  (blank on D)  B lit: the move B -> C is drawn
//
// The ends are kept in a table of kTouchUpEndTable records, two per stroke (its start end at 2k
// and its finish end at 2k + 1), so a picture of more than kTouchUpMaxStrokes strokes is left
// alone: pairing compares every open end with every later one, which the table bounds.

#include <cstdint>

class LCvtCtx;
class LPic;

/// Records in the end table.
inline constexpr int32_t kTouchUpEndTable = 4096;
/// The most strokes the pass handles: listing stops once two more ends would fill the table.
inline constexpr int32_t kTouchUpMaxStrokes = (kTouchUpEndTable - 2) / 2;

/// Joins strokes whose ends nearly touch (above). Every stroke end, in picture
/// order, is paired with the nearest later open end within `o_touchup_epsilon` (strictly; the
/// earlier of equally near ends) whose colour is near (`o_touchup_color_tol`, unless
/// `o_touchup_ignore_color`) and, with `o_check_grp` and `o_touchup_check_grp`, whose group is
/// the same; a stroke is closed onto itself only when its length reaches `o_touchup_minlenf`
/// x eps + `o_touchup_minlena`. The joined strokes are written chain by chain, each entered at
/// the end its chain reaches first (reversed when that is its last point, `ReverseRange`'s
/// rule), with lit moves between them; a closed chain ends on its first point again (its
/// last point blanked when within `o_touchup_same` of it, else that point appended blank).
/// Every chain ends blank; strokes that no join touches come out unchanged, in the order in
/// which their ends are first reached. Returns the number of joins; 0 with the picture
/// unchanged for an empty picture, for more than kTouchUpMaxStrokes strokes, or when the
/// abort flag is seen (before every stroke and every end); -1 when memory is short, the
/// picture then unchanged.
int32_t TouchUpBlanks(LPic& picture, const LCvtCtx& context) noexcept;
