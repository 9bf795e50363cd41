#pragma once

// Touch-up of stroke ends (`LPic::TouchUpBlanks`, declared in LPic.h): strokes whose ends lie
// within `o_touchup_epsilon` of each other are joined into chains that the laser draws without
// blank moves between them.
//
//     before:  A---B  (blank)  C---D        B within eps of C
//     after:   A---B---C---D  (blank on D)  B lit: the move B -> C is drawn
//
// The ends are kept in a table of kTouchUpEndTable records, two per stroke (its start end at 2k
// and its finish end at 2k + 1), so a picture of more than kTouchUpMaxStrokes strokes is left
// alone: pairing compares every open end with every later one, which the table bounds.

#include <cstdint>

/// Records in the end table.
inline constexpr int32_t kTouchUpEndTable = 4096;
/// The most strokes the pass handles: listing stops once two more ends would fill the table.
inline constexpr int32_t kTouchUpMaxStrokes = (kTouchUpEndTable - 2) / 2;
