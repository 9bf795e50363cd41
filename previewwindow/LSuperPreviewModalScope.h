#pragma once

// The modal scope of the Super Preview window: the menus and dialogs open over the window hold
// one, so that its cursor shows and the pointer knows a modal level is open.

class LSuperPreview;

/// While it lives, the window's modal nesting count is one higher and its cursor shows (it is not
/// hidden automatically): the play-list dialog, the settings and background dialogs and the context
/// menu hold one while they are open.
class LSuperPreviewModalScope {
public:
    explicit LSuperPreviewModalScope(LSuperPreview& window) noexcept;
    ~LSuperPreviewModalScope();
    LSuperPreviewModalScope(const LSuperPreviewModalScope&) = delete;
    LSuperPreviewModalScope& operator=(const LSuperPreviewModalScope&) = delete;

private:
    LSuperPreview& m_window;
};
