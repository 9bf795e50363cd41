#pragma once

// The registry paths of the preview parameters, derived by one rule: a name loses its "o_",
// every "_" becomes ".", and "SuperPreview." goes in front.
//
//     o_graphics_force   SuperPreview.graphics.force
//     fog_3d             SuperPreview.fog.3d          (no prefix to drop)
//     0x10010            SuperPreview.0x10010
//     ""                 SuperPreview
//
// The parameters register under their names, except the Advanced ones, which no page binds: they
// register under their tag, so that their paths do not collide with the words of the others.
// Letters keep their case; the registry compares segments without regard to it.

#include "preview/SuperPreviewParsTable.h"
#include "system/base/XAString.h"

/// The path of `name`: "SuperPreview" for an empty name; otherwise the name without its first
/// two characters when they are exactly "o_" (case significant; a one-character name never has
/// the prefix), every "_" turned into ".", after "SuperPreview.". When memory is short the
/// result is the empty string.
[[nodiscard]] XAString<char> GetSuperPreviewParPath(XAString<char> name) noexcept;

/// The name under which `par` is registered: "0x" and its tag in lower-case hexadecimal without
/// leading zeros ("0x9010") when its group word carries 0x20000 (the Advanced group), its own
/// name otherwise.
[[nodiscard]] XAString<char>
GetSuperPreviewParRegistrationName(const SuperPreviewParInfo& par) noexcept;
