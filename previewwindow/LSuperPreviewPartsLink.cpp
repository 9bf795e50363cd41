/*
 * Passes requests on to the preview window and to its live picture, textures, beams, pointer and
 * player. Few methods add anything of their own: the repaint request checks for a window, and the
 * file dialog calls keep a busy flag. EndFileDialog belongs only after a BeginFileDialog that
 * returned true.
 */
#include "previewwindow/LSuperPreviewPartsLink.h"

#include "conversion/picture/LPic.h"
#include "previewwindow/LSuperPreview.h"

HWND LSuperPreviewPartsLink::PlayerWindow() const {
    return m_window.m_hWnd;
}

CWnd* LSuperPreviewPartsLink::PlayerDialogParent() {
    return m_window.DialogOwner();
}

void LSuperPreviewPartsLink::UpdateCaption() {
    m_window.UpdateCaption();
}

const std::string& LSuperPreviewPartsLink::GetCaption() const {
    return m_window.GetCaption();
}

void LSuperPreviewPartsLink::RedrawNow() {
    m_window.RedrawNow();
}

void LSuperPreviewPartsLink::ApplyParameters(const XAString<char>& text) {
    m_window.ApplyParameters(text);
}

void LSuperPreviewPartsLink::ResetChannelParameters() {
    m_window.ResetChannelParameters();
}

bool LSuperPreviewPartsLink::LoadDroppedSettings(const char* path) {
    return m_window.LoadSettings(path);
}

void LSuperPreviewPartsLink::InvalidatePicture() {
    // InvalidateRect with a null handle would repaint every window on the screen. The call only
    // queues a paint, and repeated requests merge into one.
    if (m_window.m_hWnd != nullptr) {
        ::InvalidateRect(m_window.m_hWnd, nullptr, FALSE);
    }
}

void LSuperPreviewPartsLink::DropLivePicture() {
    m_window.m_live.Drop();
}

void LSuperPreviewPartsLink::BuildStreamTextures(const LLaserPreviewStream& stream) {
    m_window.m_textures.BuildStreamTextures(stream);
}

void LSuperPreviewPartsLink::DeleteStreamTextures() {
    m_window.m_textures.DeleteStreamTextures();
}

void LSuperPreviewPartsLink::DrawStreamBitmaps() {
    m_window.m_textures.DrawStreamBitmaps();
}

void LSuperPreviewPartsLink::DrawStreamImage(const LLaserPreviewImage& image,
                                             const LLaserPreviewChannelTable* table) {
    m_window.m_beams.DrawImages(image, table);
}

bool LSuperPreviewPartsLink::LoadDroppedImage(const char* path) {
    // Into the first background without a file.
    return m_window.LoadBackgroundImage(path, -1, nullptr);
}

bool LSuperPreviewPartsLink::BeginFileDialog() {
    // A refused call leaves the flag and the nesting count alone. Its caller must not call
    // EndFileDialog, which would end the state of the dialog still open.
    if (m_window.m_fileDialogBusy) {
        return false;
    }
    m_window.m_fileDialogBusy = true;
    m_window.m_pointer.RaiseModalNesting();
    m_window.ShowCursorForAWhile();
    return true;
}

// Does by hand what LSuperPreviewModalScope does in its destructor, because the start and end of
// the dialog arrive as separate calls.
void LSuperPreviewPartsLink::EndFileDialog() {
    m_window.m_pointer.LowerModalNesting();
    m_window.m_fileDialogBusy = false;
}

HWND LSuperPreviewPartsLink::ScreenshotWindow() const {
    return m_window.m_hWnd;
}

bool LSuperPreviewPartsLink::MakeGlCurrent() {
    return m_window.MakeGlCurrent();
}

void LSuperPreviewPartsLink::Render() {
    m_window.Render();
}

HWND LSuperPreviewPartsLink::TopLevelWindow() const {
    return m_window.TopLevelWindow();
}

void LSuperPreviewPartsLink::ScreenshotBaseName(std::string& name) const {
    m_window.m_player.ScreenshotBaseName(name);
}
