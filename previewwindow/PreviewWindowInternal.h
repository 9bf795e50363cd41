#pragma once

// Helpers the window's source files share.

#include <cstdint>

class LSuperPreviewPars;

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
