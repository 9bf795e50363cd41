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
/// z-order, so that it covers neither the preview (its title bar included), nor `clearOf` (shown
/// or about to be; null: none), nor another window with a caption its owner shows (the
/// "Conversion Parameters" window; `ignore` excepted, null: none): on that side, else on the
/// opposite side, else beyond both windows (below: else beside them at the preview's bottom),
/// else at the free place of the work area nearest the first; a window of a height of its own
/// (WS_THICKFRAME) that no place holds is made shorter where that makes one hold it (no shorter
/// than 160 pixels, the tallest such place). True when it found a free place. Where the screen
/// has none, the window goes whole on the work area where it covers the least of the others and
/// none of their title bars and the row below them (a toolbar), so that the user still reaches
/// each; where even that fails, on the given side, kept on the work area.
bool PlaceBesidePreview(HWND window, HWND beside, SuperPreviewSide side, HWND clearOf,
                        HWND ignore) noexcept;

/// Masks of the parameter groups.
inline constexpr uint32_t kSuperPreviewAllGroups = 0xFFFF;
inline constexpr uint32_t kSuperPreviewMainGroup = 0x10;

/// Sets a value for its life and restores the one it had on every exit.
template <class T>
class SuperPreviewRestoreValue {
public:
    SuperPreviewRestoreValue(T& flag, T value) noexcept : m_flag(flag), m_saved(flag) {
        m_flag = value;
    }
    ~SuperPreviewRestoreValue() { m_flag = m_saved; }
    SuperPreviewRestoreValue(const SuperPreviewRestoreValue&) = delete;
    SuperPreviewRestoreValue& operator=(const SuperPreviewRestoreValue&) = delete;

private:
    T& m_flag;
    T m_saved;
};

/// Sets a flag for its life.
using SuperPreviewRestoreFlag = SuperPreviewRestoreValue<bool>;

/// The global reference record (the defaults while no values are registered).
[[nodiscard]] LSuperPreviewPars SuperPreviewReference();
