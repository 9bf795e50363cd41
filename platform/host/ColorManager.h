#pragma once

// The colours of the host's user interface: one table, which GetUIColor and the colour manager
// both answer from. It is one light scheme with the window system's colours (GetSysColor): panels,
// texts, edges and fields are those colours, so that the plug-in's controls, which take their
// colours from here, agree with the dialogs and controls around them. The host has no themes.

#include "platform/host/HostTypes.h"

#pragma GCC visibility push(default)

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

#pragma GCC visibility pop
