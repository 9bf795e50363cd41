#pragma once

// The hand-off of converted pictures to the Super Preview window. The conversion engine keeps the
// final picture of a conversion and, when `o_display_in_super_preview` is set, hands it on here;
// the Super Preview implements the interface and installs itself (SetSuperPreviewHandOff), so
// the engine does not depend on the window's code. Without an installed hand-off (no window) a
// picture goes nowhere.

#include "system/base/XRef.h"

class LCvtCtx;
class LPic;

class LSuperPreviewHandOffInterface {
public:
    /// Called on the conversion worker, without the SystemLock, with the context of the
    /// conversion, its final picture and the two aspect factors of the picture area. When a
    /// window exists it expands the picture into output points with the context's parameters,
    /// stores them (under the SystemLock, which it takes itself) and repaints; without a window
    /// it does nothing. Must not change the picture, which the engine publishes as the result.
    virtual void HandPictureToSuperPreview(const LCvtCtx& context, const XRef<LPic>& picture,
                                           float aspectX, float aspectY) = 0;

protected:
    ~LSuperPreviewHandOffInterface() = default;
};

/// Installs the program's hand-off (null uninstalls it) and returns the previous one. Installed
/// before conversions run and uninstalled after the conversion worker has ended.
LSuperPreviewHandOffInterface*
SetSuperPreviewHandOff(LSuperPreviewHandOffInterface* handOff) noexcept;

/// Hands the picture to the installed hand-off; nothing without one.
void HandPictureToSuperPreview(const LCvtCtx& context, const XRef<LPic>& picture, float aspectX,
                               float aspectY);
