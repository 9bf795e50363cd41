#pragma once

// What the X11 backend reads of the process's clipboard to serve other programs
// (X11Clipboard.cpp). Either call takes the clipboard's own mutex; neither needs it open.

#include "platform/gdi/UiTypes.h"

#include <cstdint>
#include <vector>

namespace ui {

/// A copy of the block the clipboard holds under `format`; false when it holds none (or memory
/// is short).
bool ClipboardContents(UINT format, std::vector<uint8_t>& bytes) noexcept;

} // namespace ui
