#pragma once

// The Super Preview's live picture: the picture the conversion worker hands over (through the
// mailbox, LLivePictureMailbox.h) and the one the window draws, with the values each is drawn
// with, and the drawing of it through the beam painter.
//
// Invariants:
// - The worker side (SetArrived, Show, SetPendingPicture) touches only the mailbox and the
// display's
//   handle copy under the SystemLock; everything else runs on the user-interface thread.
// - `m_current` is the picture the frames draw until the next hand-off (empty: none); its values
//   are `m_values`, with both half extents positive and finite.
// - The encoded image is made on the first draw and reused for every later one.

#include "platform/gdi/UiTypes.h"
#include "previewwindow/LLivePictureMailbox.h"
#include "system/base/XRef.h"

#include <memory>

class LCvtCtx;
class LLaserPreviewImage;
class LPic;
class LPreviewBeamPainter;
class LPreviewDisplay;

/// The message that asks the window to redraw because a live picture may have arrived.
inline constexpr UINT kSuperPreviewRedrawMessage = 0x0400 + 1000;

class LPreviewLivePicture {
public:
    /// No picture; the redraw goes to `display`'s window, the drawing through `beams` (both
    /// borrowed for the object's life).
    LPreviewLivePicture(LPreviewDisplay& display, LPreviewBeamPainter& beams) noexcept;
    ~LPreviewLivePicture();
    LPreviewLivePicture(const LPreviewLivePicture&) = delete;
    LPreviewLivePicture& operator=(const LPreviewLivePicture&) = delete;

    /// Worker side, no lock: a hand-off follows.
    void SetArrived(bool flag) noexcept { m_mailbox.SetArrived(flag); }
    /// Whether a hand-off was announced since the last call (the flag is cleared).
    [[nodiscard]] bool TakeArrived() noexcept { return m_mailbox.TakeArrived(); }
    /// Worker side: expands `picture` into the points the laser runs with the context's scanner
    /// values and hands it over with its half extents; an empty reference clears the display.
    void Show(const LCvtCtx& context, const XRef<LPic>& picture, float halfX, float halfY);
    /// Stores the picture and its values in the mailbox (a half extent that is not positive and
    /// finite becomes 1); with a window, invalidates it (no erase) and posts the redraw message,
    /// under the SystemLock.
    void SetPendingPicture(const XRef<LPic>& picture, const LLivePictureValues& values);
    /// Takes over a waiting picture and draws the current one.
    void DrawPendingPicture();
    /// Hands over an empty picture: the next frame draws none.
    void ClearLivePicture();
    /// The current and the waiting picture dropped at once (a stream replaces them).
    void Drop();
    [[nodiscard]] const XRef<LPic>& Current() const noexcept { return m_current; }
    [[nodiscard]] const LLivePictureValues& Values() const noexcept { return m_values; }

private:
    // Encodes `picture` and draws it with its own view extents.
    void DrawPicture(const LPic& picture, const LLivePictureValues& values);

    LPreviewDisplay& m_display;
    LPreviewBeamPainter& m_beams;
    LLivePictureMailbox m_mailbox;
    XRef<LPic> m_current;
    LLivePictureValues m_values;
    std::unique_ptr<LLaserPreviewImage> m_image;
};
