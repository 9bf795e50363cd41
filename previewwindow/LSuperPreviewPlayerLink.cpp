/*
 * Passes the player's requests on to the window or to the part of it that does the work: textures,
 * beams, live picture or pointer. The link keeps no state beyond the window reference, so results
 * and failures are the window's own. A file dialog of the player is bracketed by the Begin and End
 * calls, which share the window's busy flag with its settings and background dialogs.
 */
#include "previewwindow/LSuperPreviewPlayerLink.h"

#include "conversion/picture/LPic.h"
#include "previewwindow/LSuperPreview.h"

HWND LSuperPreviewPlayerLink::PlayerWindow() const {
    return m_window.m_hWnd;
}

CWnd* LSuperPreviewPlayerLink::PlayerDialogParent() {
    return &m_window;
}

void LSuperPreviewPlayerLink::UpdateCaption() {
    m_window.UpdateCaption();
}

const std::string& LSuperPreviewPlayerLink::GetCaption() const {
    return m_window.GetCaption();
}

void LSuperPreviewPlayerLink::RedrawNow() {
    m_window.RedrawNow();
}

void LSuperPreviewPlayerLink::ApplyParameters(const XAString<char>& text) {
    m_window.ApplyParameters(text);
}

void LSuperPreviewPlayerLink::ResetChannelParameters() {
    m_window.ResetChannelParameters();
}

// Returns false while a file dialog is open; an empty path would make LoadSettings open its own
// dialog.
bool LSuperPreviewPlayerLink::LoadDroppedSettings(const char* path) {
    return m_window.LoadSettings(path);
}

void LSuperPreviewPlayerLink::InvalidatePicture() {
    // InvalidateRect with a null handle would repaint all windows on the desktop.
    if (m_window.m_hWnd != nullptr) {
        ::InvalidateRect(m_window.m_hWnd, nullptr, FALSE);
    }
}

void LSuperPreviewPlayerLink::DropLivePicture() {
    m_window.m_live.Drop();
}

void LSuperPreviewPlayerLink::BuildStreamTextures(const LLaserPreviewStream& stream) {
    m_window.m_textures.BuildStreamTextures(stream);
}

void LSuperPreviewPlayerLink::DeleteStreamTextures() {
    m_window.m_textures.DeleteStreamTextures();
}

void LSuperPreviewPlayerLink::DrawStreamBitmaps() {
    m_window.m_textures.DrawStreamBitmaps();
}

void LSuperPreviewPlayerLink::DrawStreamImage(const LLaserPreviewImage& image,
                                              const LLaserPreviewChannelTable* table) {
    m_window.m_beams.DrawImages(image, table);
}

bool LSuperPreviewPlayerLink::LoadDroppedImage(const char* path) {
    // Into the first background without a file.
    return m_window.LoadBackgroundImage(path, -1, nullptr);
}

bool LSuperPreviewPlayerLink::BeginFileDialog() {
    if (m_window.m_fileDialogBusy) {
        return false;
    }
    m_window.m_fileDialogBusy = true;
    m_window.m_pointer.RaiseModalNesting();
    m_window.ShowCursorForAWhile();
    return true;
}

// Call this only after BeginFileDialog returned true: it clears the flag unconditionally, so a
// call after a refusal would release another dialog's hold.
void LSuperPreviewPlayerLink::EndFileDialog() {
    m_window.m_pointer.LowerModalNesting();
    m_window.m_fileDialogBusy = false;
}
