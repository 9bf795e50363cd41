/*
 * Ties one raise of the pointer's modal nesting to one lower, so nested scopes unwind in step on
 * every exit path.
 */
#include "previewwindow/LSuperPreviewModalScope.h"

#include "previewwindow/LSuperPreview.h"

LSuperPreviewModalScope::LSuperPreviewModalScope(LSuperPreview& window) noexcept
    : m_window(window) {
    m_window.m_pointer.RaiseModalNesting();
    m_window.ShowCursorForAWhile();
}

LSuperPreviewModalScope::~LSuperPreviewModalScope() {
    m_window.m_pointer.LowerModalNesting();
}
