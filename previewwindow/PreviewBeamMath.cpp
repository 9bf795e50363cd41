/*
 * Turns channel records and the window's parameters into the numbers the drawing needs: scales,
 * offsets, depth, intensities, line widths and projector positions. The graphics and fog set-ups
 * share one fit of the channel's picture into the view, and the fog set-up extends the picture
 * along rays from the projector to a far plane. The beam set-up then builds on the fog intensities
 * left in the same state, so it must run after the fog set-up for the same channel set. The
 * projector list separately gathers the brightest colour per position.
 */
#include "previewwindow/PreviewBeamMath.h"

#include "previewwindow/PreviewTolerances.h"

#include <algorithm>
#include <cmath>

// Up to 1 the parameter dims by factor, above 1 it adds, so even a dark value can be raised. With
// v = 0.5, p = 0.5 gives 0.25 and p = 1.4 gives 0.9. Both branches give v at p = 1, so there is no
// jump.
float CombinePreviewValue(float v, float p) noexcept {
    return p > 1.0F ? v + (p - 1.0F) : v * p;
}

float PreviewRatio(float numerator, float denominator) noexcept {
    return denominator == 0.0F ? 1.0F : numerator / denominator;
}

// One factor for all components keeps their proportions: (2, 1, 0.5) becomes (1, 0.5, 0.25).
// Colours whose largest component is 1 or less are left alone, not brightened.
void NormalisePreviewColour(float (&colour)[3]) noexcept {
    const float m = std::max({colour[0], colour[1], colour[2]});
    if (m > 1.0F) {
        const float f = 1.0F / m;
        for (float& c : colour) {
            c *= f;
        }
    }
}

namespace {

// The share of the view a channel's picture fills: the view half extents fitted to the
// channel's extents (Wc / fx and Hc / fy), the picture depth and its complement.
struct PreviewChannelFit {
    float wideX = 0.0F; // Wc / fx
    float wideY = 0.0F; // Hc / fy
    float depth = 0.0F; // k
};

PreviewChannelFit FitPreviewChannel(const PreviewViewExtents& view, const LSuperPreviewPars& pars,
                                    const LLaserPreviewChannelPars& record,
                                    const LLaserPreviewGfxPars& set) noexcept {
    // The extent factors never fall below 0.01, so they always divide.
    float fx = 0.01F;
    float fy = 0.01F;
    if (record.useViewExtents) {
        // The picture stays centred, so the edge farther from the centre decides: a range of -0.8
        // to 0.5 gives 0.8.
        fx = std::max({fx, record.viewExtentsXMax, -record.viewExtentsXMin});
        fy = std::max({fy, record.viewExtentsYMax, -record.viewExtentsYMin});
    } else {
        fx = 1.0F;
        fy = 1.0F;
    }
    const float w = view.halfWidth;
    const float h = view.halfHeight;
    const float rx = w / fx;
    const float ry = h / fy;
    PreviewChannelFit fit;
    float wc = w;
    float hc = h;
    if (ry < rx) {
        wc = w * ry / rx;
        // The magnitude is used because a negative size mirrors the picture through the scale but
        // must not make the depth negative. A size of 0 gives depth 0, and growing sizes approach
        // 1.
        const float a = std::fabs(pars.o_graphics_size_y * set.graphicsSizeY);
        fit.depth = a * h / (a * h + fy);
    } else {
        hc = h * rx / ry;
        const float a = std::fabs(pars.o_graphics_size_x * set.graphicsSizeX);
        fit.depth = a * w / (a * w + fx);
    }
    fit.wideX = wc / fx;
    fit.wideY = hc / fy;
    return fit;
}

void PlacePreviewGraphics(LChannelDrawState& state, const PreviewViewExtents& view,
                          const LSuperPreviewPars& pars, const LLaserPreviewGfxPars& set,
                          const PreviewChannelFit& fit) noexcept {
    const float k = fit.depth;
    state.projector = -1;
    state.graphicsIntensity = CombinePreviewValue(set.graphicsIntensity, pars.o_graphics_intensity);
    state.depth = k;
    // sX / G size x, kept apart so that the offset needs no division by the size.
    const float unitX = fit.wideX * pars.o_graphics_size_x * (1.0F - k);
    // The factor 1 - k shrinks the picture as its depth grows. With `wideX` = 1, window size 1 and
    // k = 0.5, `unitX` is 0.5.
    const float unitY = fit.wideY * pars.o_graphics_size_y * (1.0F - k);
    state.scaleX = unitX * set.graphicsSizeX;
    state.scaleY = unitY * set.graphicsSizeY;
    // The channel's position scales with the fit and the window's size, while the window's
    // position scales with the view. Taking `unitX` = 0.5, k = 0.5 and half width 1.6, a channel
    // position of 0.2 and a window position of 0.1 give 0.1 + 0.08 = 0.18.
    state.offsetX =
        set.graphicsPositionX * unitX + pars.o_graphics_pos_x * (1.0F - k) * view.halfWidth;
    state.offsetY =
        set.graphicsPositionY * unitY + pars.o_graphics_pos_y * (1.0F - k) * view.halfHeight;
}

} // namespace

void SetupPreviewGraphics(LChannelDrawState& state, const PreviewViewExtents& view,
                          const LSuperPreviewPars& pars, const LLaserPreviewChannelPars& record,
                          const LLaserPreviewGfxPars& set) noexcept {
    PlacePreviewGraphics(state, view, pars, set, FitPreviewChannel(view, pars, record, set));
}

void SetupPreviewFog(LChannelDrawState& state, const PreviewViewExtents& view,
                     const LSuperPreviewPars& pars, const LLaserPreviewChannelPars& record,
                     const LLaserPreviewGfxPars& set) noexcept {
    const PreviewChannelFit fit = FitPreviewChannel(view, pars, record, set);
    PlacePreviewGraphics(state, view, pars, set, fit);
    state.fogIntensity = CombinePreviewValue(set.fogIntensity, pars.o_fog_intensity);
    // The end intensity starts from the combined fog intensity, so dimming the fog dims both ends.
    // Fog 0.8 with a channel minimum of 0.5 gives 0.4, and a window value of 1.2 raises that to
    // 0.6.
    state.fogEndIntensity = CombinePreviewValue(
        CombinePreviewValue(state.fogIntensity, set.fogMinimumIntensity), pars.o_fog_min_int);
    // sX / (G size x o_graphics_size_x) / (1 - k) is Wc / fx: no size divides.
    state.projectorX = set.scannerPositionX * fit.wideX + pars.o_scanner_pos_x * view.halfWidth;
    state.projectorY = set.scannerPositionY * fit.wideY + pars.o_scanner_pos_y * view.halfHeight;
    // The projector lies at depth 0, the picture at k and the far plane at 1, so a ray is
    // lengthened by 1 / k beyond the projector.
    state.projectorZ = 0.0F;
    const float k = state.depth;
    if (k >= kPreviewShortestLength) {
        state.farScaleX = state.scaleX / k;
        state.farScaleY = state.scaleY / k;
        // With k = 0.5, offset 0.18 and projector 0.1, the far offset is 0.08 / 0.5 + 0.1 = 0.26.
        state.farOffsetX = (state.offsetX - state.projectorX) / k + state.projectorX;
        state.farOffsetY = (state.offsetY - state.projectorY) / k + state.projectorY;
    } else {
        // Too shallow a picture gives no usable ray direction, so every far point collapses onto
        // the projector's x and y.
        state.farScaleX = 0.0F;
        state.farScaleY = 0.0F;
        state.farOffsetX = state.projectorX;
        state.farOffsetY = state.projectorY;
    }
    state.farDepth = 1.0F;
}

void SetupPreviewBeamDetect(LChannelDrawState& state, const LSuperPreviewPars& pars,
                            const LLaserPreviewGfxPars& set) noexcept {
    state.beamNear = state.fogIntensity;
    state.beamFar = state.fogEndIntensity;
    // The order matters, channel first and window second, because adding and multiplying do not
    // commute. From 0.5, factors 0.5 then 1.2 give 0.45; reversed they would give 0.35.
    for (const float f : {set.beamDetectIntensity, pars.o_beam_detect_intensity}) {
        state.beamNear = CombinePreviewValue(state.beamNear, f);
        state.beamFar = CombinePreviewValue(state.beamFar, f);
    }
    state.beamRepeat = set.beamDetectRepeat + pars.o_beam_detect_repeat;
}

void SetupPreviewBeamTab(LChannelDrawState& state, const LSuperPreviewPars& pars,
                         const LLaserPreviewGfxPars& set) noexcept {
    // Unlike the detected beams, this starts from the channel's own table intensity and does not
    // depend on the fog.
    state.tableIntensity = CombinePreviewValue(set.beamTabIntensity, pars.o_beam_tab_intensity);
}

void PreviewLineHalfWidths(const PreviewViewExtents& view, const LSuperPreviewPars& pars,
                           float depth, float& hx, float& hy) noexcept {
    hx = (1.0F - depth) * view.pixelSize;
    hy = hx;
    const float q =
        PreviewRatio(std::fabs(pars.o_graphics_size_x), std::fabs(pars.o_graphics_size_y));
    // The aspect is corrected by widening one side: sizes 2 and 1 give q = 2 and double `hx`,
    // while 1 and 2 give q = 0.5 and double `hy`.
    if (q <= 1.0F) {
        hy = PreviewRatio(hy, q);
    } else {
        hx *= q;
    }
}

int32_t LProjectorDotList::Register(float x, float y) noexcept {
    for (int32_t i = 0; i < m_count; ++i) {
        LProjectorDot& dot = m_dots[static_cast<size_t>(i)];
        // An entry nothing was recorded into is moved to the new position, so an index is only
        // firm once `Record` has used it. New entries are appended only when all others are used,
        // so at most the last one is free.
        if (!dot.used) {
            dot.x = x;
            dot.y = y;
            m_current = i;
            return i;
        }
        if (std::fabs(dot.x - x) <= kSamePosition && std::fabs(dot.y - y) <= kSamePosition) {
            m_current = i;
            return i;
        }
    }
    if (m_count < kMaxDots) {
        // Writes the whole entry, because `Clear` leaves old colours and used marks in the array.
        m_dots[static_cast<size_t>(m_count)] = LProjectorDot{x, y, {0.0F, 0.0F, 0.0F}, false};
        m_current = m_count++;
        return m_current;
    }
    m_current = -1;
    return -1;
}

void LProjectorDotList::Record(int32_t index, const float (&colour)[3]) noexcept {
    // Index -1, from a full list or a channel without a projector, ends here, so callers can pass
    // it on untested.
    if (index < 0 || index >= m_count) {
        return;
    }
    LProjectorDot& dot = m_dots[static_cast<size_t>(index)];
    for (int c = 0; c < 3; ++c) {
        // Components are raised separately: (0.2, 0.9, 0) and (0.5, 0.1, 0) leave (0.5, 0.9, 0).
        dot.colour[c] = std::max(dot.colour[c], colour[c]);
    }
    dot.used = true;
}

void LProjectorDotList::Clear() noexcept {
    m_count = 0;
    m_current = 0;
}
