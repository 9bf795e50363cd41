#pragma once

// The arithmetic of the Super Preview window that needs no window and no OpenGL: the view
// extents of a client size, the pixel-format score, the wrapped extension list, the fog drift,
// the beam profile, the fit of a background image, the line count of overlay text and the
// keep-running test of the frame timer. The window calls these; tests check them directly.

#include "platform/gl/Wgl.h"

#include <array>
#include <string>

/// The view of a client area: -W..W by -H..H at distance 1, the longer side spanning -1..1.
struct PreviewViewExtents {
    int width = 1;             // client width, at least 1
    int height = 1;            // client height, at least 1
    float halfWidth = 1.0F;    // W
    float halfHeight = 1.0F;   // H
    float fieldOfView = 90.0F; // vertical, degrees
    float pixelSize = 0.0F;    // s = 2 W / width
    float halfPixelX = 0.0F;   // s / 2 when the width is odd, else 0
    float halfPixelY = 0.0F;   // s / 2 when the height is odd, else 0
};

/// The view of a `width` x `height` client; sides below 1 count as 1.
[[nodiscard]] PreviewViewExtents ComputePreviewView(int width, int height) noexcept;

/// The number of the format that replaces `chosen` when the preview asks for a generic format:
/// among formats 1..count that `describe` can describe, with every flag of `request`, its pixel
/// type and at least its alpha, accumulation and depth bits, the one with the smallest
/// |colour bits - 32|, ties to the smallest sum of colour, alpha, accumulation, depth and
/// stencil bits (a later format replaces the best only when strictly better). `chosen` when it
/// already has every flag, when `count` < 1, or when no format qualifies.
using PreviewDescribeFormat = bool (*)(void* context, int format, PIXELFORMATDESCRIPTOR& out);
[[nodiscard]] int SearchPreviewPixelFormat(const PIXELFORMATDESCRIPTOR& request, int chosen,
                                           const PIXELFORMATDESCRIPTOR& chosenDescription,
                                           int count, PreviewDescribeFormat describe,
                                           void* context) noexcept;

/// The driver's extension list in lines of at most 80 characters, joined by "\r": tokens split at
/// blanks, joined by one blank; a token that would make its line longer starts the next one (a
/// token longer than 80 characters stands on a line of its own).
[[nodiscard]] std::string WrapPreviewExtensionLines(const char* extensions);

/// A fog offset moved by `step` and wrapped into [0, 1): x - floor(x); a non-finite result is 0.
[[nodiscard]] float WrapPreviewFogOffset(float offset, float step) noexcept;

/// The parameters of the beam profile.
struct PreviewBeamShape {
    float power = 1.0F;     // o_beam_pow
    float glow = 0.0F;      // o_beam_glow
    float glowPower = 1.0F; // o_beam_glow_pow
};

/// The cross profile at x in [-1, 1]: (1 - glow) cos(x pi/2)^(e^power - 1) + glow cos(x
/// pi/2)^(e^glowPower - 1), the cosine taken as at least 0 (so the edges are 0, never NaN).
[[nodiscard]] float PreviewBeamProfile(const PreviewBeamShape& shape, float x) noexcept;

/// The texel (u, v) of the 512 x 256 beam texture, 0..255: caps along u in the outer quarters,
/// the cross profile along v.
[[nodiscard]] int PreviewBeamProfileTexel(const PreviewBeamShape& shape, float u, float v) noexcept;

/// A background image fitted into the view: half width and height, and the position units.
struct PreviewBackgroundFit {
    float halfWidth = 0.0F;  // hw
    float halfHeight = 0.0F; // hh
    float unitX = 0.0F;      // mx
    float unitY = 0.0F;      // my
    float edgeX = 0.0F;      // Vx
    float edgeY = 0.0F;      // Vy
};

/// Fits a `dataWidth` x `dataHeight` image into the view -W..W by -H..H, stretched by the
/// aspect |sizeX / sizeY| (1 when that is 0 or not a finite number, as for a size of 0).
[[nodiscard]] PreviewBackgroundFit FitPreviewBackground(int dataWidth, int dataHeight,
                                                        float halfWidth, float halfHeight,
                                                        float sizeX, float sizeY) noexcept;

/// The centre of a background on one axis for position `position` (see the window's
/// DrawBackground): within [-5, 5] `position` units; beyond, 10 and -10 put the image against
/// the view's edges.
[[nodiscard]] float PreviewBackgroundCentre(float position, float unit, float edge, float view,
                                            float half) noexcept;

/// 0 for a null or empty text, else 1 plus the line breaks (CR, LF, CR LF each once).
[[nodiscard]] int CountTextLines(const char* text) noexcept;

/// The length of the first `lines` lines of `text` (line breaks as CountTextLines counts them),
/// without the break after the last one: the whole length when the text has no more lines, 0
/// for `lines` 0 or below and for a null text.
[[nodiscard]] size_t FirstTextLinesLength(const char* text, int lines) noexcept;

/// What keeps the frame timer running, besides a visible window with no texture being built.
struct PreviewMovers {
    bool cursorAutoHidePending = false;
    bool displayInfos = false;
    bool editTimeSet = false;
    bool noticeShown = false;
    bool wantsAnimation = false;
    bool drawFromZdv = false;
    bool streamOpen = false;
    int fogForce = 0;
    float fogIntensity = 0.0F;
};

/// Whether the timer keeps running: visible, not building, and one mover holds (moving fog is
/// force 1 with a visible intensity).
[[nodiscard]] bool PreviewKeepsRunning(bool visible, bool buildingTexture,
                                       const PreviewMovers& movers) noexcept;

/// The smallest power of two (from 1) not below `size`; `size` itself when it is above 2^30.
[[nodiscard]] int PreviewTextureSide(int size) noexcept;

/// One character of the glyph atlas as it is laid out, in pixels: its text extent, and where
/// its plain and halo copies lie (left, top, right, bottom).
struct PreviewGlyphBox {
    bool present = false;
    int width = 0;
    int height = 0;
    int plain[4] = {0, 0, 0, 0};
    int halo[4] = {0, 0, 0, 0};
};
using PreviewGlyphBoxes = std::array<PreviewGlyphBox, 256>;

/// Lays the present glyphs out in a `side` x `side` atlas, the plain pass and then the halo pass
/// from the same pen: each takes w + 4 by h + 4 pixels, a row wraps where the next glyph would
/// pass the side. Returns the bottom of the last row, counting every glyph where it lands (also
/// one that wrapped to a new row): the layout fits when that is at most `side`.
int LayoutPreviewGlyphs(PreviewGlyphBoxes& boxes, int side) noexcept;

/// The side of the atlas for the present glyphs: the smallest power of two whose square holds
/// (2 w + 8) x (h + 4) for each glyph, doubled until the layout fits; the boxes hold that layout.
int SizePreviewGlyphAtlas(PreviewGlyphBoxes& boxes) noexcept;

/// The six OpenGL setup switches the driver decides.
struct PreviewOpenGlSwitches {
    bool forceGeneric = false;
    bool enhancedLines = true;
    bool enhancedLinesBeam = false;
    bool beamProfile = false;
    bool polygonSmooth = true;
    bool fog3d = true;
};

/// The switches that suit a driver, from its renderer text (searched without regard to case) and
/// the widest line it draws: any "radeon" keeps the starting values, except that "radeon 7000"
/// has no 3-D fog; others have no 3-D fog but the beam profile, and then the software renderer
/// ("microsoft" or "gdi") draws enhanced lines without polygon smoothing, a driver with lines of
/// 1.49 or wider plain lines, any other one enhanced lines for the picture and the beams.
[[nodiscard]] PreviewOpenGlSwitches PreviewDriverSwitches(const char* renderer,
                                                          float maxLineWidth) noexcept;
