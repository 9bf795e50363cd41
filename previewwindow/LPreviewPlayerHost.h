#pragma once

// What the Super Preview's player (LPreviewPlayer) asks of the window that shows it: the window
// handle its boxes and messages go to, the caption, redraws, the stream's parameters and
// textures, the drawing of a frame's images, the loads a drop makes, and the file dialog's
// modal state. The window implements it; the player's tests put a small fake in its place.

#include "platform/gdi/UiTypes.h"
#include "system/base/XAString.h"

#include <string>

class CWnd;
class LLaserPreviewChannelTable;
class LLaserPreviewImage;
class LLaserPreviewStream;

class LPreviewPlayerHost {
public:
    /// The window's handle; null while it has none (the player then opens nothing).
    [[nodiscard]] virtual HWND PlayerWindow() const = 0;
    /// The window the player's file dialog and boxes belong to (null: the player's window).
    [[nodiscard]] virtual CWnd* PlayerDialogParent() = 0;
    /// Rebuilds the caption from the play-list; the caption the bar is told.
    virtual void UpdateCaption() = 0;
    [[nodiscard]] virtual const std::string& GetCaption() const = 0;
    /// Draws a frame at once (nothing without a window).
    virtual void RedrawNow() = 0;
    /// Marks the client area for a redraw without an erase (nothing without a window).
    virtual void InvalidatePicture() = 0;
    /// The open stream's parameter text applied (empty: the previous file's undone).
    virtual void ApplyParameters(const XAString<char>& text) = 0;
    /// The channel defaults back, after a stream closed.
    virtual void ResetChannelParameters() = 0;
    /// The current and the pending live picture dropped.
    virtual void DropLivePicture() = 0;
    /// The stream's bitmaps made into textures, and deleted again.
    virtual void BuildStreamTextures(const LLaserPreviewStream& stream) = 0;
    virtual void DeleteStreamTextures() = 0;
    /// A frame's drawing: the stream's bitmaps, then each channel's image with its table.
    virtual void DrawStreamBitmaps() = 0;
    virtual void DrawStreamImage(const LLaserPreviewImage& image,
                                 const LLaserPreviewChannelTable* table) = 0;
    /// The loads of a drop: a settings file, an image into the first free background.
    virtual bool LoadDroppedSettings(const char* path) = 0;
    virtual bool LoadDroppedImage(const char* path) = 0;
    /// A file dialog of the window begins (false, and nothing changes, when one is open) and
    /// ends: while it is open the window counts one more modal level.
    [[nodiscard]] virtual bool BeginFileDialog() = 0;
    virtual void EndFileDialog() = 0;

protected:
    ~LPreviewPlayerHost() = default;
};
