#pragma once

// The Super Preview window's side of its player and its screenshots: what the playback commands
// (LPreviewPlayerHost) and the screenshots (LPreviewScreenshotHost) ask of the window, served from
// the window's parts. The window holds one, made with it and gone with it, and builds its player
// and its screenshots over it.

#include "previewwindow/LPreviewPlayerHost.h"
#include "previewwindow/LPreviewScreenshotHost.h"

class LSuperPreview;

class LSuperPreviewPartsLink final : public LPreviewPlayerHost, public LPreviewScreenshotHost {
public:
    /// The link of `window` (borrowed for the link's life: the window holds the link).
    explicit LSuperPreviewPartsLink(LSuperPreview& window) noexcept : m_window(window) {}
    LSuperPreviewPartsLink(const LSuperPreviewPartsLink&) = delete;
    LSuperPreviewPartsLink& operator=(const LSuperPreviewPartsLink&) = delete;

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

    [[nodiscard]] HWND ScreenshotWindow() const override;
    [[nodiscard]] bool MakeGlCurrent() override;
    void Render() override;
    [[nodiscard]] HWND TopLevelWindow() const override;
    void ScreenshotBaseName(std::string& name) const override;

private:
    LSuperPreview& m_window;
};
