#pragma once

// Helpers the window's source files share.

#include "platform/gdi/UiTypes.h"

#include <cstdint>

class LSuperPreviewPars;

/// The room a list of dropped names has beyond the names dropped, for the files found in
/// dropped folders.
inline constexpr int32_t kPreviewDropListRoom = 8192;

/// Where a window of the preview opens next to the preview window.
enum class SuperPreviewSide { kBelow, kRight };

/// Moves the top-level window `window` next to `beside` on the given side, without changing its
/// size or z-order, so that it covers neither the preview (its title bar included) nor
/// `clearOf` when that is shown (null: none): on that side, else on the opposite side, else
/// beyond both windows, wherever the screen's work area holds it first; where none does, on the
/// given side, kept on the work area.
void PlaceBesidePreview(HWND window, HWND beside, SuperPreviewSide side, HWND clearOf) noexcept;

/// Masks of the parameter groups.
inline constexpr uint32_t kSuperPreviewAllGroups = 0xFFFF;
inline constexpr uint32_t kSuperPreviewMainGroup = 0x10;

/// Sets a flag for its life and restores the value it had on every exit.
class SuperPreviewRestoreFlag {
public:
    SuperPreviewRestoreFlag(bool& flag, bool value) noexcept : m_flag(flag), m_saved(flag) {
        m_flag = value;
    }
    ~SuperPreviewRestoreFlag() { m_flag = m_saved; }
    SuperPreviewRestoreFlag(const SuperPreviewRestoreFlag&) = delete;
    SuperPreviewRestoreFlag& operator=(const SuperPreviewRestoreFlag&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

/// The global reference record (the defaults while no values are registered).
[[nodiscard]] LSuperPreviewPars SuperPreviewReference();
