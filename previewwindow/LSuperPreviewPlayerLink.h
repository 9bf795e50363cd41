#pragma once

// The Super Preview window's side of its player: what the playback commands ask of the window
// (LPreviewPlayerHost), served from the window's parts. The window holds one, made with it and
// gone with it, and builds its player over it.

#include "previewwindow/LPreviewPlayerHost.h"

class LSuperPreview;

class LSuperPreviewPlayerLink final : public LPreviewPlayerHost {
public:
    /// The link of `window` (borrowed for the link's life: the window holds the link).
    explicit LSuperPreviewPlayerLink(LSuperPreview& window) noexcept : m_window(window) {}
    LSuperPreviewPlayerLink(const LSuperPreviewPlayerLink&) = delete;
    LSuperPreviewPlayerLink& operator=(const LSuperPreviewPlayerLink&) = delete;

    [[nodiscard]] HWND PlayerWindow() const override;
    [[nodiscard]] CWnd* PlayerDialogParent() override;
    void UpdateCaption() override;
    [[nodiscard]] const std::string& GetCaption() const override;
    void RedrawNow() override;
    void InvalidatePicture() override;
    void ApplyParameters(const XAString<char>& text) override;
    void ResetChannelParameters() override;
    void DropLivePicture() override;
    void BuildStreamTextures(const LLaserPreviewStream& stream) override;
    void DeleteStreamTextures() override;
    void DrawStreamBitmaps() override;
    void DrawStreamImage(const LLaserPreviewImage& image,
                         const LLaserPreviewChannelTable* table) override;
    bool LoadDroppedSettings(const char* path) override;
    bool LoadDroppedImage(const char* path) override;
    [[nodiscard]] bool BeginFileDialog() override;
    void EndFileDialog() override;

private:
    LSuperPreview& m_window;
};
