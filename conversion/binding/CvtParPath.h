#pragma once

// The registry path of a conversion parameter, derived from its name by one rule: the name
// loses its "o_", every "_" becomes ".", and "Converter." goes in front.
//
//     o_smart_interpolate            Converter.smart.interpolate
//     o_max_epsilon_tri_clip_distQ   Converter.max.epsilon.tri.clip.distQ
//     ""                             Converter
//
// The words of a name become registry segments, so name families form sub-trees that listeners
// subscribe to (every parameter lies below "Converter", the o_max_... parameters below
// "Converter.max", the stereo 3-D ones below "Converter.max.3d"). Letters keep their case; the
// registry compares segments without regard to it.

#include "conversion/CvtParsTable.h"
#include "system/base/XAString.h"

/// The path of the parameter `name`: "Converter" for an empty name; otherwise the name without
/// its first two characters when they are exactly "o_" (case significant; a name of one
/// character never has the prefix), every "_" turned into "." (so "__" gives an empty segment),
/// after "Converter.". `typeText` is ignored; callers pass the parameter's type text or the
/// empty text. When memory is short the result is the empty string.
[[nodiscard]] XAString<char> GetCvtParPath(const XAString<char>& name,
                                           const XAString<char>& typeText) noexcept;

/// The six-character type text of a kind, padded with "-": "bool--", "int---", "double",
/// "string".
[[nodiscard]] const char* GetCvtParTypeText(CvtParKind kind) noexcept;
