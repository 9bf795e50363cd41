/*
 * Carries a picture from the conversion worker to the window's thread and draws it there. Show
 * expands the picture and passes it through SetPendingPicture into the mailbox, whose callback
 * asks the window to redraw; DrawPendingPicture later takes it out and draws it. An empty
 * reference takes the same path and clears the display.
 */
#include "previewwindow/LPreviewLivePicture.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "previewwindow/LPreviewBeamPainter.h"
#include "previewwindow/LPreviewDisplay.h"
#include "stream/LLaserPreviewImage.h"

#include <cmath>
#include <new>

namespace {

// A half extent the picture can be drawn with: positive and finite, else 1.
float LivePictureHalfExtent(float value) {
    // Infinity would pass the comparison, so it is tested separately: 0, -2, NaN and infinity all
    // become 1, while 0.5 stays.
    return std::isfinite(value) && value > 0.0F ? value : 1.0F;
}

} // namespace

LPreviewLivePicture::LPreviewLivePicture(LPreviewDisplay& display,
                                         LPreviewBeamPainter& beams) noexcept
    : m_display(display), m_beams(beams) {}

LPreviewLivePicture::~LPreviewLivePicture() = default;

void LPreviewLivePicture::Show(const LCvtCtx& context, const XRef<LPic>& picture, float halfX,
                               float halfY) {
    XRef<LPic> expanded;
    if (picture) {
        LPic* out = expanded.New();
        // Without an object to expand into, nothing is handed over and the earlier picture stays.
        if (out == nullptr) {
            return;
        }
        *out = picture->MakeOutputPoints(context);
    }
    LLivePictureValues values;
    values.halfX = halfX;
    values.halfY = halfY;
    // A context frequency of 30 becomes a scan rate of 30000.
    values.scanRate = static_cast<float>(context.o_scp_freq) * 1000.0F;
    values.colorDelay = context.o_scp_color_delay;
    values.softBlankUp = static_cast<float>(context.o_scp_softblank_up);
    values.softBlankDown = static_cast<float>(context.o_scp_softblank_down);
    SetPendingPicture(expanded, values);
}

void LPreviewLivePicture::SetPendingPicture(const XRef<LPic>& picture,
                                            const LLivePictureValues& values) {
    LLivePictureValues drawn = values;
    drawn.halfX = LivePictureHalfExtent(values.halfX);
    drawn.halfY = LivePictureHalfExtent(values.halfY);
    // Runs under the SystemLock, which also guards the handle copy (cleared at WM_DESTROY).
    const auto notify = [](void* context) {
        // The lambda captures nothing, so the display comes in as its argument. The message is
        // posted because sending it would make the worker wait for the window's thread while
        // holding the lock.
        const HWND window = static_cast<const LPreviewDisplay*>(context)->GetHandleCopyLocked();
        if (window != nullptr) {
            ::InvalidateRect(window, nullptr, FALSE);
            ::PostMessageA(window, kSuperPreviewRedrawMessage, 0, 0);
        }
    };
    m_mailbox.Put(picture, drawn, notify, &m_display);
}

void LPreviewLivePicture::ClearLivePicture() {
    // Here m_current stays until the next DrawPendingPicture, whereas Drop empties it at once.
    SetPendingPicture(XRef<LPic>(), m_values);
}

void LPreviewLivePicture::Drop() {
    // Taking into locals lets the waiting picture go on return and leaves m_values untouched.
    XRef<LPic> dropped;
    LLivePictureValues values;
    static_cast<void>(m_mailbox.Take(dropped, values));
    static_cast<void>(m_mailbox.TakeArrived());
    m_current = XRef<LPic>();
}

void LPreviewLivePicture::DrawPendingPicture() {
    // With nothing waiting, the last picture and its values are drawn again.
    static_cast<void>(m_mailbox.Take(m_current, m_values));
    if (m_current) {
        DrawPicture(*m_current, m_values);
    }
}

void LPreviewLivePicture::DrawPicture(const LPic& picture, const LLivePictureValues& values) {
    if (!m_image) {
        // A failed allocation skips this drawing only; the next one tries again.
        m_image.reset(new (std::nothrow) LLaserPreviewImage);
        if (!m_image) {
            return;
        }
    }
    LLaserPreviewImage& image = *m_image;
    // The image is reused, so the previous picture's content must go before the new one is
    // encoded.
    image.Clear();
    image.EncodePicture(picture, 0, values.scanRate, values.colorDelay, values.softBlankUp,
                        values.softBlankDown, 0, 0);
    m_beams.DrawImagesWithExtents(image, values.halfX, values.halfY);
}
