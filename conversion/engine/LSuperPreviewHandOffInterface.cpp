/*
 * Keeps one program-wide hand-off object behind an atomic pointer and forwards pictures to it;
 * with none installed, handing a picture over does nothing.
 */
#include "conversion/engine/LSuperPreviewHandOffInterface.h"

#include <atomic>

namespace {

// Read by the worker, written by the plug-in's start-up and shut-down.
constinit std::atomic<LSuperPreviewHandOffInterface*> g_handOff{nullptr};

} // namespace

LSuperPreviewHandOffInterface*
SetSuperPreviewHandOff(LSuperPreviewHandOffInterface* handOff) noexcept {
    return g_handOff.exchange(handOff, std::memory_order_acq_rel);
}

void HandPictureToSuperPreview(const LCvtCtx& context, const XRef<LPic>& picture, float aspectX,
                               float aspectY) {
    // Loaded once for both the test and the call, so a swap in between cannot make the pointer
    // null.
    if (LSuperPreviewHandOffInterface* handOff = g_handOff.load(std::memory_order_acquire);
        handOff != nullptr) {
        handOff->HandPictureToSuperPreview(context, picture, aspectX, aspectY);
    }
}
