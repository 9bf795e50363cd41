#pragma once

// The colours of the host's user interface: one fixed table, which GetUIColor and the colour
// manager both answer from. The host has no themes.

#include "platform/host/HostTypes.h"

/// A colour as Win32 keeps it: red in bits 0-7, green in 8-15, blue in 16-23.
using COLORREF = DWORD;

/// A colour of the host's user interface; black (0) for an id the host does not know.
COLORREF GetUIColor(int which);

/// The number of colours the host knows (ids 0 to kUiColorCount - 1).
inline constexpr int kUiColorCount = 48;

class IColorManager {
public:
    /// The colour of `id` from the host's table; black for an unknown id.
    COLORREF GetColor(int id) const { return GetUIColor(id); }
};

/// The host's colour manager.
IColorManager* GetColorManager();
