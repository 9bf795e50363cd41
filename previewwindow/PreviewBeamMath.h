#pragma once

// The arithmetic of the beam drawing that needs no OpenGL: the combination of a channel's
// adjustment with the window's parameter, the set-ups that place one channel's picture, fog and
// beams in the view, the colour normalisation and the list of projector positions a frame used.
// The window's drawing calls these; tests check them directly.

#include "preview/LSuperPreviewPars.h"
#include "previewwindow/PreviewWindowMath.h"
#include "stream/LLaserPreviewChannelPars.h"

#include <array>
#include <cstdint>

/// A channel's value `v` with the window's parameter `p`: v + (p - 1) when p > 1, else v p.
[[nodiscard]] float CombinePreviewValue(float v, float p) noexcept;

/// numerator / denominator, or 1 when the denominator is 0 (so a size of 0 never divides).
[[nodiscard]] float PreviewRatio(float numerator, float denominator) noexcept;

/// Scales a colour down so that no component exceeds 1 (the hue of an over-bright beam stays).
void NormalisePreviewColour(float (&colour)[3]) noexcept;

/// The drawing state of the channel set being drawn. An image point (x, y) is drawn at
/// (x scaleX + offsetX, y scaleY + offsetY, depth); its far point, on the ray from the projector
/// through it, at (x farScaleX + farOffsetX, y farScaleY + farOffsetY, farDepth).
struct LChannelDrawState {
    float graphicsIntensity = 0.0F;
    float scaleX = 0.0F;
    float scaleY = 0.0F;
    float offsetX = 0.0F;
    float offsetY = 0.0F;
    float depth = 0.0F;
    float fogIntensity = 0.0F;
    float fogEndIntensity = 0.0F;
    float farScaleX = 0.0F;
    float farScaleY = 0.0F;
    float farOffsetX = 0.0F;
    float farOffsetY = 0.0F;
    float farDepth = 1.0F;
    float projectorX = 0.0F;
    float projectorY = 0.0F;
    float projectorZ = 0.0F;
    float beamNear = 0.0F;
    float beamFar = 0.0F;
    int32_t beamRepeat = 0;
    float tableIntensity = 0.0F;
    /// The projector entry colours are recorded into; -1 = none.
    int32_t projector = -1;
};

/// The picture of `set` of `record` in `view`: graphics intensity, scale, offset and depth; the
/// projector index becomes -1. A size of 0 (channel or window) never divides: the offsets use
/// the position times the scale factors without the size, and depth falls to 0.
void SetupPreviewGraphics(LChannelDrawState& state, const PreviewViewExtents& view,
                          const LSuperPreviewPars& pars, const LLaserPreviewChannelPars& record,
                          const LLaserPreviewGfxPars& set) noexcept;
/// SetupPreviewGraphics, then the fog intensities, the projector position and the far plane
/// (the projector itself is registered by the caller).
void SetupPreviewFog(LChannelDrawState& state, const PreviewViewExtents& view,
                     const LSuperPreviewPars& pars, const LLaserPreviewChannelPars& record,
                     const LLaserPreviewGfxPars& set) noexcept;
/// The detected beams' near and far intensities and repeat threshold (after SetupPreviewFog).
void SetupPreviewBeamDetect(LChannelDrawState& state, const LSuperPreviewPars& pars,
                            const LLaserPreviewGfxPars& set) noexcept;
/// The beam table's intensity (after SetupPreviewFog).
void SetupPreviewBeamTab(LChannelDrawState& state, const LSuperPreviewPars& pars,
                         const LLaserPreviewGfxPars& set) noexcept;

/// The half-width factors of a drawn line along x and y at `depth`: (1 - depth) s, one of them
/// widened by the window's graphics aspect |size x / size y| (a size of 0 counts as aspect 1).
void PreviewLineHalfWidths(const PreviewViewExtents& view, const LSuperPreviewPars& pars,
                           float depth, float& hx, float& hy) noexcept;

/// One projector position of the frame and the brightest colour drawn from it.
struct LProjectorDot {
    float x = 0.0F;
    float y = 0.0F;
    float colour[3] = {0.0F, 0.0F, 0.0F};
    bool used = false;
};

/// The projector positions a frame used, at most 32.
class LProjectorDotList {
public:
    static constexpr int32_t kMaxDots = 32;
    /// Positions closer than this in both coordinates share an entry.
    static constexpr float kSamePosition = 0.001F;

    /// The entry of (x, y): the first free entry (which takes the position) or the first within
    /// kSamePosition, else a new one; -1 when the list is full. It becomes the current one.
    int32_t Register(float x, float y) noexcept;
    /// Raises entry `index`'s colour component-wise to `colour` and marks it used.
    void Record(int32_t index, const float (&colour)[3]) noexcept;
    /// Empties the list (count 0, current index 0).
    void Clear() noexcept;

    [[nodiscard]] int32_t Count() const noexcept { return m_count; }
    [[nodiscard]] int32_t Current() const noexcept { return m_current; }
    [[nodiscard]] const LProjectorDot& At(int32_t i) const { return m_dots.at(i); }

private:
    std::array<LProjectorDot, kMaxDots> m_dots{};
    int32_t m_count = 0;
    int32_t m_current = 0;
};
