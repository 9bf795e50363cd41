#pragma once

// What must read against what in a colour scheme of the bound controls: each text or mark role
// against the ground it is drawn on, by brightness, and the two looks that must show apart (a
// value off its reference, a page header against the page).

#include "platform/gdi/UiTypes.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

/// The brightness of a colour, 0 to 255 (30 % red, 59 % green, 11 % blue).
inline int ColourBrightness(COLORREF colour) {
    return (GetRValue(colour) * 30 + GetGValue(colour) * 59 + GetBValue(colour) * 11) / 100;
}

/// The pairs of roles of `colourOf` that do not stand apart as they must, as "role a on role b:
/// difference" lines; empty for a scheme in which every text and mark reads.
inline std::vector<std::string>
ControlColourProblems(const std::function<COLORREF(int)>& colourOf) {
    struct Pair {
        int ink;
        int ground;
        int least; // Brightness apart, at least.
    };
    const Pair pairs[] = {
        {0, 1, 128},   // caption text on the control face
        {7, 6, 128},   // header text on the header face
        {11, 12, 128}, // check mark and field text at reference on their ground
        {13, 14, 128}, // the same off reference
        {3, 2, 90},    // the third state's mark (and disabled marks) on its ground
    };
    std::vector<std::string> problems;
    for (const Pair& pair : pairs) {
        const int apart = std::abs(ColourBrightness(colourOf(pair.ink)) -
                                   ColourBrightness(colourOf(pair.ground)));
        if (apart < pair.least) {
            problems.push_back("role " + std::to_string(pair.ink) + " on role " +
                               std::to_string(pair.ground) + ": " + std::to_string(apart));
        }
    }
    // The reference look and the header's own face show.
    if (colourOf(14) == colourOf(12)) {
        problems.emplace_back("role 14 is role 12: no value shows off its reference");
    }
    if (colourOf(6) == colourOf(1)) {
        problems.emplace_back("role 6 is role 1: the page headers do not stand out");
    }
    return problems;
}

} // namespace test_support
