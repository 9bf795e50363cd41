// The beam painter's steps: the set-ups, the drawing primitives, the four passes of DrawImages,
// the projector dots and the test patterns.

#include "previewwindow/LPreviewBeamPainter.h"

#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "previewwindow/PreviewTolerances.h"
#include "stream/LLaserPreviewImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Turns a sample coordinate into image units: 16384 becomes 0.5 and -32768 becomes -1.0.
constexpr float kBeamImageUnit = 1.0F / 32768.0F;

// The sweep of the test plane: position and orientation, shared by every window.
float g_superPreviewPlaneSweep = -1.0F;
// False sweeps a horizontal line through y, true a vertical one through x; DrawTestPlane flips it
// when the sweep passes 1.
bool g_superPreviewPlaneVertical = false;

// A run of consecutive items with the same server group and sub-channel: [first, end).
template <class Item>
int32_t BeamRunEnd(const Item* items, int32_t first, int32_t count) {
    // The item at `first` is taken untested, so `first` must be below `count`; the result then
    // exceeds `first`, and the passes' loops advance. Channels 0, 0, 1 in one group, from 0, give
    // 2.
    int32_t end = first + 1;
    while (end < count && items[end].serverGroup == items[first].serverGroup &&
           items[end].channel == items[first].channel) {
        ++end;
    }
    return end;
}

// The record a run draws with: its own, or the table's first one outside the table.
const LLaserPreviewChannelPars& BeamRunRecord(const LLaserPreviewChannelTable& table, int group,
                                              int channel) {
    // Record (0, 0) has to exist, being the fallback for a null result.
    const LLaserPreviewChannelPars* record = table.GetRecord(group, channel);
    return record != nullptr ? *record : *table.GetRecord(0, 0);
}

// Intensity plays no part here: a coloured sample at intensity 0 is not black, so callers test
// that as well.
bool BeamSampleIsBlack(const LLaserPreviewSample& s) {
    return s.red == 0 && s.green == 0 && s.blue == 0;
}

// A force parameter: 0 off, 1 every enabled set, 2 the sets whose own flag is on.
bool BeamForceTakes(int force, bool own) {
    return force == 1 || (force != 0 && own);
}

// The line width factor B.
float BeamLineWidth(const LSuperPreviewPars& pars) {
    // The beam factor counts just with the profile on: widths 2 and 3 give 6 with it, 2 without.
    return pars.o_beam_profile ? pars.o_line_width * pars.o_beam_line_width : pars.o_line_width;
}

} // namespace

// --- Construction ---

LPreviewBeamPainter::LPreviewBeamPainter(const LPreviewParameterLink& parameters,
                                         const PreviewViewExtents& view, LPreviewFrameClock& clock,
                                         const LPreviewGl& gl) noexcept
    : m_parameters(parameters), m_view(view), m_clock(clock), m_gl(gl) {
    // Symbol set 1 goes to index 0 and set 2 to index 1, as DrawBeamTablePass picks them.
    BuildVectorSymbolTable(m_symbolTables[0], 1);
    BuildVectorSymbolTable(m_symbolTables[1], 2);
    // Comes last because its set-ups already read the view and the parameters, so `parameters`
    // must be able to answer Current() when the painter is made.
    ResetChannelDefaults();
}

LPreviewBeamPainter::~LPreviewBeamPainter() = default;

const LSuperPreviewPars& LPreviewBeamPainter::Pars() const noexcept {
    return m_parameters.Current();
}

// --- Set-ups ---

void LPreviewBeamPainter::ResetChannelDefaults() {
    // The order matters: the graphics set goes into the default channel before that record is
    // copied into the table, else the table would hold the channel's older set.
    m_defaultGfx.SetDefaults(true);
    m_defaultChannel.SetDefaults(true);
    m_defaultChannel.gfx[0] = m_defaultGfx;
    m_channelTable.SetDefaults();
    for (int group = 0; group < LLaserPreviewChannelTable::kGroupCount; ++group) {
        // Just channel 0 of a group gets the default record; the other channels keep what
        // SetDefaults gave them.
        static_cast<void>(m_channelTable.SetRecord(group, 0, m_defaultChannel));
    }
    // Fills m_draw before the first image: DrawProjectorDots, for one, reads projectorZ without a
    // set-up of its own. The four share m_draw, so later ones write over earlier values.
    SetupDefaultGraphics();
    SetupDefaultFog();
    SetupDefaultBeamDetect();
    SetupDefaultBeamTab();
}

void LPreviewBeamPainter::SetupGraphics(const LLaserPreviewChannelPars& record,
                                        const LLaserPreviewGfxPars& set) {
    // No projector is registered here; the graphics primitives pass `record` as false, so they add
    // nothing to the projector dots.
    SetupPreviewGraphics(m_draw, m_view, Pars(), record, set);
}

void LPreviewBeamPainter::SetupFog(const LLaserPreviewChannelPars& record,
                                   const LLaserPreviewGfxPars& set) {
    SetupPreviewFog(m_draw, m_view, Pars(), record, set);
    // Must follow the fog set-up, since it registers the projectorX and projectorY found in
    // m_draw.
    RegisterProjector();
}

void LPreviewBeamPainter::SetupBeamDetect(const LLaserPreviewChannelPars& record,
                                          const LLaserPreviewGfxPars& set) {
    // The fog set-up comes first because the beam primitives also use its projector, far scale and
    // fog intensities.
    SetupFog(record, set);
    SetupPreviewBeamDetect(m_draw, Pars(), set);
}

void LPreviewBeamPainter::SetupBeamTab(const LLaserPreviewChannelPars& record,
                                       const LLaserPreviewGfxPars& set) {
    // As for the beams: table lines start from the projector position the fog set-up provides, and
    // their colour is recorded under its dot.
    SetupFog(record, set);
    SetupPreviewBeamTab(m_draw, Pars(), set);
}

void LPreviewBeamPainter::SetupDefaultGraphics() {
    SetupGraphics(m_defaultChannel, m_defaultGfx);
}
void LPreviewBeamPainter::SetupDefaultFog() {
    SetupFog(m_defaultChannel, m_defaultGfx);
}
void LPreviewBeamPainter::SetupDefaultBeamDetect() {
    SetupBeamDetect(m_defaultChannel, m_defaultGfx);
}
void LPreviewBeamPainter::SetupDefaultBeamTab() {
    SetupBeamTab(m_defaultChannel, m_defaultGfx);
}

void LPreviewBeamPainter::RegisterProjector() {
    // A negative index stands for no dot; SetColor then skips the recording.
    m_draw.projector = m_dots.Register(m_draw.projectorX, m_draw.projectorY);
}

// --- Primitives ---

void LPreviewBeamPainter::SetColor(int red, int green, int blue, float intensity, bool record) {
    // Colours run from 0 to 255 and are brought to 0 to 1: red 255 at intensity 0.5 gives 0.5,
    // before NormalisePreviewColour works on the three values in place.
    const float f = intensity * (1.0F / 255.0F);
    float c[3] = {static_cast<float>(red) * f, static_cast<float>(green) * f,
                  static_cast<float>(blue) * f};
    NormalisePreviewColour(c);
    // The dot takes the colour after normalising, the same one GL gets.
    if (record && m_draw.projector >= 0) {
        m_dots.Record(m_draw.projector, c);
    }
    glColor3f(c[0], c[1], c[2]);
}

void LPreviewBeamPainter::SetColorF(float red, float green, float blue, float intensity) {
    // For sums that are already floating-point, without the 255 scale; the colour goes to GL
    // alone, not to a projector dot.
    float c[3] = {red * intensity, green * intensity, blue * intensity};
    NormalisePreviewColour(c);
    glColor3f(c[0], c[1], c[2]);
}

void LPreviewBeamPainter::FogTexCoord(float x, float y, float z) {
    // Runs per fog vertex, so sine and cosine are kept and worked out again just when the rotation
    // parameter differs from the kept one.
    if (Pars().o_fog_rot != m_fogRotation) {
        m_fogRotation = Pars().o_fog_rot;
        const float angle = m_fogRotation * 3.1415927F / 180.0F;
        m_fogRotationSin = std::sin(angle);
        m_fogRotationCos = std::cos(angle);
    }
    const float f = Pars().o_fog_scale;
    const float sn = m_fogRotationSin;
    const float cs = m_fogRotationCos;
    // Depth goes to the first texture axis; y and x, turned about the depth axis, go to the second
    // and third. At 90 degrees the second follows x and the third -y. The clock's offset is added
    // after scaling, so the fog scale does not multiply it.
    glTexCoord3f(2.0F * z * f * Pars().o_fog_scale_z + m_clock.GetFogOffset()[0],
                 (x * sn + y * cs) * f * Pars().o_fog_scale_y + m_clock.GetFogOffset()[1],
                 (x * cs - y * sn) * f * Pars().o_fog_scale_x + m_clock.GetFogOffset()[2]);
}

void LPreviewBeamPainter::DrawFogTriangle(float x0, float y0, float x1, float y1, int red,
                                          int green, int blue, float i0, float i1) {
    // Sends three vertices, so the caller must have GL_TRIANGLES open.
    DrawFogSheet(false, x0, y0, x1, y1, red, green, blue, i0, i1);
}

void LPreviewBeamPainter::DrawFogQuad(float x0, float y0, float x1, float y1, int red, int green,
                                      int blue, float i0, float i1) {
    // Sends four vertices, so the caller must have GL_QUADS open.
    DrawFogSheet(true, x0, y0, x1, y1, red, green, blue, i0, i1);
}

void LPreviewBeamPainter::DrawFogSheet(bool quad, float x0, float y0, float x1, float y1, int red,
                                       int green, int blue, float i0, float i1) {
    const LChannelDrawState& d = m_draw;
    // The projector corner: one vertex in the brighter colour, or two for a quad.
    SetColor(red, green, blue, d.fogIntensity * (quad ? i0 : std::max(i0, i1)), true);
    FogTexCoord(d.projectorX, d.projectorY, d.projectorZ);
    glVertex3f(d.projectorX, d.projectorY, d.projectorZ);
    if (quad) {
        // A quad keeps a brightness per edge: the projector point is sent twice, at i0 and at i1.
        // The fog coordinate set above is still current for the second vertex.
        SetColor(red, green, blue, d.fogIntensity * i1, true);
        glVertex3f(d.projectorX, d.projectorY, d.projectorZ);
    }
    // The far edge: image coordinates are scaled and shifted to the plane at farDepth.
    const float ax = x0 * d.farScaleX + d.farOffsetX;
    const float ay = y0 * d.farScaleY + d.farOffsetY;
    const float bx = x1 * d.farScaleX + d.farOffsetX;
    const float by = y1 * d.farScaleY + d.farOffsetY;
    SetColor(red, green, blue, d.fogEndIntensity * i0, true);
    FogTexCoord(ax, ay, d.farDepth);
    glVertex3f(ax, ay, d.farDepth);
    // With equal intensities the current colour already fits the second far vertex.
    if (i1 != i0) {
        SetColor(red, green, blue, d.fogEndIntensity * i1, true);
    }
    FogTexCoord(bx, by, d.farDepth);
    glVertex3f(bx, by, d.farDepth);
}

void LPreviewBeamPainter::DrawBeamLine(float x, float y, const float (&sums)[3], float weight) {
    const LChannelDrawState& d = m_draw;
    const float ax = x * d.farScaleX + d.farOffsetX;
    const float ay = y * d.farScaleY + d.farOffsetY;
    // `weight` is one over the number of points in the cluster, so the sums become their average.
    SetColorF(sums[0], sums[1], sums[2], d.beamNear * weight);
    if (Pars().o_beam_detect_texture) {
        FogTexCoord(d.projectorX, d.projectorY, d.projectorZ);
    }
    glVertex3f(d.projectorX, d.projectorY, d.projectorZ);
    // With equal near and far fog intensities the near colour stays current, and beamFar is not
    // used.
    if (d.fogIntensity != d.fogEndIntensity) {
        SetColorF(sums[0], sums[1], sums[2], d.beamFar * weight);
    }
    if (Pars().o_beam_detect_texture) {
        FogTexCoord(ax, ay, d.farDepth);
    }
    glVertex3f(ax, ay, d.farDepth);
}

void LPreviewBeamPainter::LineVectors(float dx, float dy, float hx, float hy, float (&n)[2],
                                      float (&e)[2]) const {
    // Gives half the line's width across it in `n` and along it in `e`. With dx 3, dy 4, hx = hy =
    // 1 and a line width of 1, `n` is (-0.4, 0.3) and `e` is (0.3, 0.4).
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line of almost no length multiplies by its own tiny length instead of dividing by it, so
    // the vectors shrink towards zero and no division by zero occurs.
    const float u = length > kPreviewShortestLength ? 1.0F / length : length;
    const float b = BeamLineWidth(Pars()) * 0.5F;
    n[0] = -dy * u * hx * b;
    n[1] = dx * u * hy * b;
    e[0] = dx * u * hx * b;
    e[1] = dy * u * hy * b;
}

void LPreviewBeamPainter::DrawBeam(bool enhanced, float x, float y, const float (&sums)[3],
                                   float weight) {
    if (!enhanced) {
        DrawBeamLine(x, y, sums, weight);
        return;
    }
    const LChannelDrawState& d = m_draw;
    const float px = d.projectorX;
    const float py = d.projectorY;
    const float pz = d.projectorZ;
    const float ax = x * d.farScaleX + d.farOffsetX;
    const float ay = y * d.farScaleY + d.farOffsetY;
    // The width unit follows the projector's depth: with pz 0 it is a full pixelSize, with pz 0.5
    // half of it.
    const float h = (1.0F - pz) * m_view.pixelSize;
    float n[2];
    float e[2];
    LineVectors(ax - px, ay - py, h, h, n, e);
    const bool profile = Pars().o_beam_profile;
    // Profile and fog coordinates exclude each other, matching the one texture DrawBeamDetectPass
    // has bound.
    const bool fogCoordinates = !profile && Pars().o_beam_detect_texture;
    SetColorF(sums[0], sums[1], sums[2], d.beamNear * weight);
    // The cap is a quad of its own, reaching back behind the projector by `e` and taking the first
    // quarter of the profile texture; the far end gets none.
    if (profile && Pars().o_beam_cap) {
        glTexCoord2f(0.0F, 1.0F);
        glVertex3f(px + n[0] - e[0], py + n[1] - e[1], pz);
        glTexCoord2f(0.0F, 0.0F);
        glVertex3f(px - n[0] - e[0], py - n[1] - e[1], pz);
        glTexCoord2f(0.25F, 0.0F);
        glVertex3f(px - n[0], py - n[1], pz);
        glTexCoord2f(0.25F, 1.0F);
        glVertex3f(px + n[0], py + n[1], pz);
    }
    // The texture coordinate goes first, because GL attaches the current one to a vertex when
    // glVertex is called.
    const auto corner = [&](float cx, float cy, float cz, float v) {
        if (profile) {
            glTexCoord2f(0.5F, v);
        } else if (fogCoordinates) {
            FogTexCoord(cx, cy, cz);
        }
        glVertex3f(cx, cy, cz);
    };
    // The corners go round the strip: +n, -n here, then -n, +n at the far end. Swapping the last
    // two would make the quad cross itself.
    corner(px + n[0], py + n[1], pz, 1.0F);
    corner(px - n[0], py - n[1], pz, 0.0F);
    if (d.fogIntensity != d.fogEndIntensity) {
        SetColorF(sums[0], sums[1], sums[2], d.beamFar * weight);
    }
    // The strip narrows to a tenth of its near width at the far depth.
    corner(ax - 0.1F * n[0], ay - 0.1F * n[1], d.farDepth, 0.0F);
    corner(ax + 0.1F * n[0], ay + 0.1F * n[1], d.farDepth, 1.0F);
}

void LPreviewBeamPainter::DrawTabLine(float ax, float ay, float bx, float by, float z, int red,
                                      int green, int blue) {
    // One colour serves both ends, and it is recorded, so table lines light the projector's dot
    // too.
    SetColor(red, green, blue, m_draw.tableIntensity, true);
    FogTexCoord(ax, ay, z);
    glVertex3f(ax, ay, z);
    FogTexCoord(bx, by, z);
    glVertex3f(bx, by, z);
}

void LPreviewBeamPainter::DrawTab(bool enhanced, float ax, float ay, float bx, float by, float z,
                                  int red, int green, int blue) {
    if (!enhanced) {
        DrawTabLine(ax, ay, bx, by, z, red, green, blue);
        return;
    }
    float hx = 0.0F;
    float hy = 0.0F;
    // The line lies at one depth, so one pair of half widths serves both ends; x and y have their
    // own.
    PreviewLineHalfWidths(m_view, Pars(), z, hx, hy);
    float n[2];
    float e[2];
    LineVectors(bx - ax, by - ay, hx, hy, n, e);
    SetColor(red, green, blue, m_draw.tableIntensity, true);
    const bool profile = Pars().o_beam_profile;
    // Fog is looked up at the line's end point (px, py), not at the shifted corner, so it does not
    // vary across the width.
    const auto corner = [&](float px, float py, float cx, float cy, float v) {
        if (profile) {
            glTexCoord2f(0.5F, v);
        } else {
            FogTexCoord(px, py, z);
        }
        glVertex3f(cx, cy, z);
    };
    corner(ax, ay, ax + n[0], ay + n[1], 1.0F);
    corner(ax, ay, ax - n[0], ay - n[1], 0.0F);
    corner(bx, by, bx - n[0], by - n[1], 0.0F);
    corner(bx, by, bx + n[0], by + n[1], 1.0F);
}

void LPreviewBeamPainter::DrawGraphicsLine(float x0, float y0, float x1, float y1, int red,
                                           int green, int blue, float i0, float i1) {
    const LChannelDrawState& d = m_draw;
    // No texture coordinate is sent: DrawGraphicsPass and DrawTestCircle bind 0 for plain lines.
    SetColor(red, green, blue, i0, false);
    glVertex3f(x0 * d.scaleX + d.offsetX, y0 * d.scaleY + d.offsetY, d.depth);
    if (i1 != i0) {
        SetColor(red, green, blue, i1, false);
    }
    glVertex3f(x1 * d.scaleX + d.offsetX, y1 * d.scaleY + d.offsetY, d.depth);
}

void LPreviewBeamPainter::DrawGraphicsSegment(bool enhanced, float x0, float y0, float x1, float y1,
                                              int red, int green, int blue, float i0, float i1) {
    if (!enhanced) {
        DrawGraphicsLine(x0, y0, x1, y1, red, green, blue, i0, i1);
        return;
    }
    const LChannelDrawState& d = m_draw;
    const float k = d.depth;
    const float a0x = x0 * d.scaleX + d.offsetX;
    const float a0y = y0 * d.scaleY + d.offsetY;
    const float a1x = x1 * d.scaleX + d.offsetX;
    const float a1y = y1 * d.scaleY + d.offsetY;
    float hx = 0.0F;
    float hy = 0.0F;
    PreviewLineHalfWidths(m_view, Pars(), k, hx, hy);
    float n[2];
    float e[2];
    LineVectors(a1x - a0x, a1y - a0y, hx, hy, n, e);
    const bool profile = Pars().o_beam_profile;
    // Without the profile the coordinates are dropped, since the callers then bind 0.
    const auto vertex = [&](float u, float v, float x, float y) {
        if (profile) {
            glTexCoord2f(u, v);
        }
        glVertex3f(x, y, k);
    };
    SetColor(red, green, blue, i0, false);
    // Texture u runs from 0 to 0.25 over the start cap, stays at 0.5 along the body and runs from
    // 0.75 to 1 over the end cap. A cap adds four vertices, which keeps GL_QUADS in step.
    if (profile && Pars().o_beam_cap) {
        vertex(0.0F, 1.0F, a0x + n[0] - e[0], a0y + n[1] - e[1]);
        vertex(0.0F, 0.0F, a0x - n[0] - e[0], a0y - n[1] - e[1]);
        vertex(0.25F, 0.0F, a0x - n[0], a0y - n[1]);
        vertex(0.25F, 1.0F, a0x + n[0], a0y + n[1]);
    }
    vertex(0.5F, 1.0F, a0x + n[0], a0y + n[1]);
    vertex(0.5F, 0.0F, a0x - n[0], a0y - n[1]);
    if (i1 != i0) {
        SetColor(red, green, blue, PreviewRatio(i1, static_cast<float>(Pars().o_graphics_passes)),
                 false);
    }
    vertex(0.5F, 0.0F, a1x - n[0], a1y - n[1]);
    vertex(0.5F, 1.0F, a1x + n[0], a1y + n[1]);
    // The end cap has its own switch, o_beam_cap2, and extends past the end point by `e`.
    if (profile && Pars().o_beam_cap2) {
        vertex(0.75F, 1.0F, a1x + n[0], a1y + n[1]);
        vertex(0.75F, 0.0F, a1x - n[0], a1y - n[1]);
        vertex(1.0F, 0.0F, a1x - n[0] + e[0], a1y - n[1] + e[1]);
        vertex(1.0F, 1.0F, a1x + n[0] + e[0], a1y + n[1] + e[1]);
    }
}

// --- DrawImages ---

void LPreviewBeamPainter::DrawImages(const LLaserPreviewImage& image,
                                     const LLaserPreviewChannelTable* table) {
    // An image without usable words leaves the clock, the buffers and GL untouched.
    if (image.UsableWordCount() <= 0) {
        return;
    }
    const LLaserPreviewChannelTable& records = table != nullptr ? *table : m_channelTable;
    // The sample buffer is made on first use and kept for later images; if memory runs out, this
    // image is skipped and the next one tries again.
    if (!m_samples) {
        m_samples.reset(new (std::nothrow) LLaserPreviewSample[kMaxSamples]);
        if (!m_samples) {
            return;
        }
    }
    LLaserPreviewImageInfo info;
    image.GetInfo(info);
    if (info.hasTime) {
        // Both times are unsigned, so the smaller is subtracted from the larger; the difference
        // would otherwise wrap. A span of 40000 gives 0.04.
        const uint64_t span = info.endTime > info.firstTime ? info.endTime - info.firstTime
                                                            : info.firstTime - info.endTime;
        m_clock.RaiseImageDuration(static_cast<float>(span) / 1000000.0F);
    }
    // The fog and beam passes share this one run of samples, so both must be done before the
    // graphics run below refills m_samples. With o_fog_force 0 beam detection is off too.
    if (Pars().o_fog_force != 0) {
        const int32_t count = image.Simulate(m_samples.get(), kMaxSamples, &info, false, false,
                                             Pars().o_sim_freqf, Pars().o_sim_color_delayf,
                                             Pars().o_sim_af, Pars().o_sim_bf, 1, nullptr, nullptr);
        DrawFogPass(records, count);
        DrawBeamDetectPass(records, count);
    }
    // A second run, now with the simulation settings and the records; its mean speed feeds the
    // speed-dependent brightness.
    if (Pars().o_graphics_force != 0) {
        LLaserPreviewImageInfo stats;
        const int32_t count =
            image.Simulate(m_samples.get(), kMaxSamples, &stats, Pars().o_simulate,
                           Pars().o_sim_pos, Pars().o_sim_freqf, Pars().o_sim_color_delayf,
                           Pars().o_sim_af, Pars().o_sim_bf, Pars().o_sim_o, &records, nullptr);
        DrawGraphicsPass(records, count, stats.meanSpeed);
    }
    // Works from the image's data entries, not from m_samples.
    if (Pars().o_beam_tab_force != 0) {
        DrawBeamTablePass(image, records);
    }
}

void LPreviewBeamPainter::DrawImagesWithExtents(const LLaserPreviewImage& image, float halfX,
                                                float halfY) {
    // The extents apply to the records the drawing reads (the own table, filled from the
    // default record) and to the default record, for this image only.
    const LLaserPreviewChannelPars savedDefault = m_defaultChannel;
    // The copy of the table sits in a member, so a nested call would lose the outer one's saved
    // records.
    m_savedChannelTable = m_channelTable;
    // A half width of 0.5 gives extents from -0.5 to 0.5.
    const auto setExtents = [halfX, halfY](LLaserPreviewChannelPars& record) {
        record.viewExtentsXMin = -halfX;
        record.viewExtentsXMax = halfX;
        record.viewExtentsYMin = -halfY;
        record.viewExtentsYMax = halfY;
    };
    setExtents(m_defaultChannel);
    for (int group = 0; group < LLaserPreviewChannelTable::kGroupCount; ++group) {
        for (int channel = 0; channel < LLaserPreviewChannelTable::kChannelCount; ++channel) {
            // Works on a copy and writes it back, so the record's other fields stay as they are.
            LLaserPreviewChannelPars record = *m_channelTable.GetRecord(group, channel);
            setExtents(record);
            static_cast<void>(m_channelTable.SetRecord(group, channel, record));
        }
    }
    // Null makes DrawImages read m_channelTable, which now carries the new extents.
    DrawImages(image, nullptr);
    // Reached after an early return of DrawImages as well. m_draw is not restored and keeps the
    // values of the last set-up.
    m_channelTable = m_savedChannelTable;
    m_defaultChannel = savedDefault;
}

void LPreviewBeamPainter::DrawFogSegment(float x0, float y0, const LLaserPreviewSample& sample) {
    const float x1 = static_cast<float>(sample.x) * kBeamImageUnit;
    const float y1 = static_cast<float>(sample.y) * kBeamImageUnit;
    const float i0 = sample.startIntensity;
    const float i1 = sample.endIntensity;
    if (Pars().o_fog_draw_quads) {
        DrawFogQuad(x0, y0, x1, y1, sample.red, sample.green, sample.blue, i0, i1);
        return;
    }
    const int steps = Pars().o_fog_oversample;
    // Equal ends or fewer than two steps need no cutting; a step count of 0 must not reach the
    // division below.
    if (i0 == i1 || steps < 2) {
        DrawFogTriangle(x0, y0, x1, y1, sample.red, sample.green, sample.blue, i0, i1);
        return;
    }
    // A triangle has one colour at the projector, so a brightness change is cut into narrower
    // triangles. From 0 to 1 in 4 steps, their projector corners get 0.25, 0.5, 0.75 and 1, the
    // brighter end of each piece.
    const float f = 1.0F / static_cast<float>(steps);
    for (int step = 0; step < steps; ++step) {
        const float t0 = static_cast<float>(step) * f;
        const float t1 = static_cast<float>(step + 1) * f;
        DrawFogTriangle(x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0, x0 + (x1 - x0) * t1,
                        y0 + (y1 - y0) * t1, sample.red, sample.green, sample.blue,
                        i0 + (i1 - i0) * t0, i0 + (i1 - i0) * t1);
    }
}

void LPreviewBeamPainter::DrawFogPass(const LLaserPreviewChannelTable& table, int32_t count) {
    // The texture is bound before glBegin because GL accepts no binding between glBegin and glEnd.
    // The set-ups in the loop run inside the pair, so they must not make GL calls that are barred
    // there.
    m_gl.Bind(3);
    glBegin(Pars().o_fog_draw_quads ? GL_QUADS : GL_TRIANGLES);
    const LLaserPreviewSample* samples = m_samples.get();
    for (int32_t first = 0; first < count;) {
        const int32_t end = BeamRunEnd(samples, first, count);
        const LLaserPreviewChannelPars& record =
            BeamRunRecord(table, samples[first].serverGroup, samples[first].channel);
        // The run is drawn once per matching set of its record, with m_draw filled anew for it.
        for (const LLaserPreviewGfxPars& set : record.gfx) {
            if (!set.enabled || !(set.fogForce || Pars().o_fog_force == 1)) {
                continue;
            }
            SetupFog(record, set);
            // The projector is registered by now, even if the set is too dark to draw.
            if (m_draw.fogIntensity <= kPreviewVisibleIntensity) {
                continue;
            }
            // A run starts from the image centre, for each set afresh.
            float px = 0.0F;
            float py = 0.0F;
            for (int32_t i = first; i < end; ++i) {
                const LLaserPreviewSample& s = samples[i];
                // A sample describes the segment that ends at it, from the previous position; dark
                // ones just move the position.
                if (!BeamSampleIsBlack(s) && (s.startIntensity > 0.0F || s.endIntensity > 0.0F)) {
                    DrawFogSegment(px, py, s);
                }
                px = static_cast<float>(s.x) * kBeamImageUnit;
                py = static_cast<float>(s.y) * kBeamImageUnit;
            }
        }
        first = end;
    }
    glEnd();
}

void LPreviewBeamPainter::DrawBeamDetectPass(const LLaserPreviewChannelTable& table,
                                             int32_t count) {
    const bool enhanced = Pars().o_enhanced_lines_beam;
    // Texture 5 goes with profile strips, 3 with fog-textured beams and 0 with plain ones;
    // DrawBeam and DrawBeamLine send coordinates to match.
    m_gl.Bind(enhanced && Pars().o_beam_profile ? 5 : Pars().o_beam_detect_texture ? 3 : 0);
    glBegin(enhanced ? GL_QUADS : GL_LINES);
    const LLaserPreviewSample* samples = m_samples.get();
    const float epsilon = Pars().o_beam_detect_epsilon;
    const float epsilon2 = epsilon * epsilon;
    // With beam detection off the loop does not start, and an empty glBegin/glEnd pair remains.
    for (int32_t first = 0; first < count && Pars().o_beam_detect_force != 0;) {
        const int32_t end = BeamRunEnd(samples, first, count);
        const LLaserPreviewChannelPars& record =
            BeamRunRecord(table, samples[first].serverGroup, samples[first].channel);
        for (const LLaserPreviewGfxPars& set : record.gfx) {
            // A set must take part in the fog as well as in beam detection.
            if (!set.enabled || !(set.fogForce || Pars().o_fog_force == 1) ||
                !BeamForceTakes(Pars().o_beam_detect_force, set.beamDetectForce)) {
                continue;
            }
            SetupBeamDetect(record, set);
            if (m_draw.beamNear <= kPreviewVisibleIntensity) {
                continue;
            }
            float startX = 0.0F;
            float startY = 0.0F;
            float sums[3] = {0.0F, 0.0F, 0.0F};
            int32_t clustered = 0;
            // Ends a cluster. It needs more points than beamRepeat: with 2, three points are drawn
            // and two are not. The sums are left alone, since the next cluster's first point
            // replaces them.
            const auto close = [&]() {
                if (clustered > m_draw.beamRepeat) {
                    DrawBeam(enhanced, startX, startY, sums, 1.0F / static_cast<float>(clustered));
                }
                clustered = 0;
            };
            for (int32_t i = first; i < end; ++i) {
                const LLaserPreviewSample& v = samples[i];
                const float x = static_cast<float>(v.x) * kBeamImageUnit;
                const float y = static_cast<float>(v.y) * kBeamImageUnit;
                if (clustered > 0) {
                    const float dx = x - startX;
                    const float dy = y - startY;
                    // The distance counts from the cluster's first point, so a slow drift ends it:
                    // with epsilon 0.01, points at 0, 0.008 and 0.016 split at the third.
                    if (dx * dx + dy * dy > epsilon2) {
                        close();
                    }
                }
                // A point counts if a lit segment leaves it. The last sample of a run has no
                // successor and is left out, which also keeps the read of i + 1 inside the run. An
                // open cluster stays open meanwhile.
                if (i + 1 >= end || !(samples[i + 1].startIntensity > 0.0F)) {
                    continue;
                }
                const LLaserPreviewSample& w = samples[i + 1];
                const float fv = v.endIntensity / 255.0F;
                const float fw = w.startIntensity / 255.0F;
                // The brighter of the arriving and the leaving segment, component by component:
                // red 255 at intensity 0.4 against 255 at 1.0 gives 1.0.
                const float colour[3] = {
                    std::max(static_cast<float>(v.red) * fv, static_cast<float>(w.red) * fw),
                    std::max(static_cast<float>(v.green) * fv, static_cast<float>(w.green) * fw),
                    std::max(static_cast<float>(v.blue) * fv, static_cast<float>(w.blue) * fw)};
                if (!(colour[0] > 0.0F || colour[1] > 0.0F || colour[2] > 0.0F)) {
                    continue;
                }
                if (clustered == 0) {
                    // The first point fixes the place at which the beam is drawn; later ones add
                    // colour and count.
                    startX = x;
                    startY = y;
                    std::copy(colour, colour + 3, sums);
                } else {
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += colour[c];
                    }
                }
                ++clustered;
            }
            // The loop closes a cluster when a later sample moves away, so one still open at the
            // run's end needs this call.
            close();
        }
        first = end;
    }
    glEnd();
}

void LPreviewBeamPainter::DrawGraphicsPass(const LLaserPreviewChannelTable& table, int32_t count,
                                           float meanSpeed) {
    const bool enhanced = Pars().o_enhanced_lines;
    m_gl.Bind(enhanced && Pars().o_beam_profile ? 5 : 0);
    glBegin(enhanced ? GL_QUADS : GL_LINES);
    const LLaserPreviewSample* samples = m_samples.get();
    // Brightness by speed needs the simulated speeds, so it is off without o_simulate.
    const bool dynamic = Pars().o_simulate && Pars().o_sim_intensity;
    float previousX = 0.0F;
    float previousY = 0.0F;
    int previousGroup = -1;
    for (int32_t first = 0; first < count;) {
        const int32_t end = BeamRunEnd(samples, first, count);
        const LLaserPreviewChannelPars& record =
            BeamRunRecord(table, samples[first].serverGroup, samples[first].channel);
        // A channel change within a group goes on from the last position; a new group starts from
        // the centre.
        if (samples[first].serverGroup != previousGroup) {
            previousX = 0.0F;
            previousY = 0.0F;
        }
        previousGroup = samples[first].serverGroup;
        for (const LLaserPreviewGfxPars& set : record.gfx) {
            if (!set.enabled || !(set.graphicsForce || Pars().o_graphics_force == 1)) {
                continue;
            }
            SetupGraphics(record, set);
            if (m_draw.graphicsIntensity <= kPreviewVisibleIntensity) {
                continue;
            }
            // The line width in sample units: scaleX is taken out here because DrawGraphicsSegment
            // applies it again.
            const float dot = PreviewRatio(1.0F - m_draw.depth, m_draw.scaleX) * m_view.pixelSize *
                              Pars().o_line_width;
            // Each set starts from the same point, so the position left by the run before is
            // copied and stays unchanged until the sets are done.
            float px = previousX;
            float py = previousY;
            bool open = false;
            bool shortCluster = false;
            float clusterX = 0.0F;
            float clusterY = 0.0F;
            int clusterColour[3] = {0, 0, 0};
            float clusterIntensity = 0.0F;
            float previousFactor = 0.0F;
            for (int32_t i = first; i < end; ++i) {
                const LLaserPreviewSample& v = samples[i];
                float i0 = v.startIntensity;
                float i1 = v.endIntensity;
                if (dynamic) {
                    const float r = PreviewRatio(v.speed, meanSpeed);
                    // Slow parts get brighter: at half the mean speed the factor is 2, at twice
                    // the mean 0.5. Near standstill a fixed factor replaces 1 / r, which would
                    // grow without bound.
                    float f = r < kPreviewLeastSpeedRatio ? kPreviewLargestSpeedFactor : 1.0F / r;
                    f = std::min(f, Pars().o_graphics_intensity_dyn_up);
                    // The lower limit is applied last and wins if the two limits cross.
                    f = std::max(f, Pars().o_graphics_intensity_dyn_down);
                    // The start takes the factor of the sample before, so brightness does not jump
                    // where two segments meet; the first segment of a run starts at 0.
                    i0 *= previousFactor;
                    i1 *= f;
                    previousFactor = f;
                }
                i0 *= m_draw.graphicsIntensity;
                i1 *= m_draw.graphicsIntensity;
                float x = static_cast<float>(v.x) * kBeamImageUnit;
                const float y = static_cast<float>(v.y) * kBeamImageUnit;
                // A dark sample ends the lit stretch and moves the position. Its speed factor is
                // already stored, so the next segment starts with it.
                if (BeamSampleIsBlack(v) || (i0 <= 0.0F && i1 <= 0.0F)) {
                    open = false;
                    px = x;
                    py = y;
                    continue;
                }
                int colour[3] = {v.red, v.green, v.blue};
                // A lit stretch starts at the position before this sample and counts as short
                // until it gets one line width away.
                if (!open) {
                    open = true;
                    shortCluster = true;
                    clusterX = px;
                    clusterY = py;
                    std::copy(colour, colour + 3, clusterColour);
                    clusterIntensity = std::max(i0, i1);
                } else {
                    // The stretch's brightest colour and intensity are kept for the dot that may
                    // replace its last piece.
                    for (int c = 0; c < 3; ++c) {
                        clusterColour[c] = std::max(clusterColour[c], colour[c]);
                    }
                    clusterIntensity = std::max({clusterIntensity, i0, i1});
                }
                float x0 = px;
                if (shortCluster) {
                    const float dx = x - clusterX;
                    const float dy = y - clusterY;
                    // Measured from the stretch's start, not from the previous sample. Once the
                    // width is reached, the stretch stays a line until it ends.
                    if (dx * dx + dy * dy >= dot * dot) {
                        shortCluster = false;
                    } else if (i + 1 >= end || (samples[i + 1].startIntensity <= 0.0F &&
                                                samples[i + 1].endIntensity <= 0.0F)) {
                        // A spot the scanner dwells on: a dot one line width wide.
                        const float m = (clusterX + x) * 0.5F;
                        // The dot is centred between the stretch's start and end: from 0.10 to
                        // 0.12 with a width of 0.04 it covers 0.09 to 0.13. Just x is widened; y
                        // still runs from the previous sample.
                        x0 = m - dot * 0.5F;
                        x = m + dot * 0.5F;
                        std::copy(clusterColour, clusterColour + 3, colour);
                        i0 = clusterIntensity;
                        i1 = clusterIntensity;
                        open = false;
                    }
                }
                DrawGraphicsSegment(enhanced, x0, py, x, y, colour[0], colour[1], colour[2], i0,
                                    i1);
                px = x;
                py = y;
            }
        }
        // Read from the samples again, because px may hold the widened end of a dot. A run has at
        // least one sample, so end - 1 is valid.
        previousX = static_cast<float>(samples[end - 1].x) * kBeamImageUnit;
        previousY = static_cast<float>(samples[end - 1].y) * kBeamImageUnit;
        first = end;
    }
    glEnd();
}

void LPreviewBeamPainter::DrawBeamTablePass(const LLaserPreviewImage& image,
                                            const LLaserPreviewChannelTable& table) {
    // Made on first use and kept, like the sample buffer; without memory the pass is skipped.
    if (!m_dataEntries) {
        m_dataEntries.reset(new (std::nothrow) LLaserPreviewDataEntry[kMaxDataEntries]);
        if (!m_dataEntries) {
            return;
        }
    }
    const int32_t count = image.ExtractDataEntries(m_dataEntries.get(), kMaxDataEntries);
    if (count <= 0) {
        return;
    }
    const bool enhanced = Pars().o_enhanced_lines_beam;
    // Unlike the beam pass, this one has no untextured case: table lines send fog coordinates when
    // they are not profile strips.
    m_gl.Bind(enhanced && Pars().o_beam_profile ? 5 : 3);
    glBegin(enhanced ? GL_QUADS : GL_LINES);
    const LLaserPreviewDataEntry* entries = m_dataEntries.get();
    // Symbol points are scaled to the view's half size: a point at x 0.5 with a half width of 1.6
    // lies at 0.8.
    const float w = m_view.halfWidth;
    const float h = m_view.halfHeight;
    for (int32_t first = 0; first < count;) {
        const int32_t end = BeamRunEnd(entries, first, count);
        const LLaserPreviewChannelPars& record =
            BeamRunRecord(table, entries[first].serverGroup, entries[first].channel);
        // Goes by index because set 1 is drawn mirrored in x.
        for (int set = 0; set < LLaserPreviewChannelPars::kSetCount; ++set) {
            const LLaserPreviewGfxPars& g = record.gfx[set];
            if (!g.enabled || !BeamForceTakes(Pars().o_beam_tab_force, g.beamTabForce)) {
                continue;
            }
            SetupBeamTab(record, g);
            if (m_draw.tableIntensity <= kPreviewVisibleIntensity) {
                continue;
            }
            const LVectorSymbolTable* symbols = nullptr;
            // Symbol set 0 leaves no symbols, 2 takes the second table and other values the first.
            if (g.beamTabSymbolSet == 2) {
                symbols = &m_symbolTables[1];
            } else if (g.beamTabSymbolSet != 0) {
                symbols = &m_symbolTables[0];
            }
            const float mirror = set == 1 ? -1.0F : 1.0F;
            const float pz = m_draw.projectorZ;
            for (int32_t i = first; i < end; ++i) {
                const LLaserPreviewDataEntry& entry = entries[i];
                const int v = entry.value;
                // A negative value, or a set without symbols, becomes one line from the projector
                // to the entry's own position, which is not scaled by the view's half size.
                if (v < 0 || symbols == nullptr) {
                    DrawTab(enhanced, mirror * m_draw.projectorX, m_draw.projectorY,
                            mirror * static_cast<float>(entry.x) * kBeamImageUnit,
                            static_cast<float>(entry.y) * kBeamImageUnit, pz, entry.red,
                            entry.green, entry.blue);
                    continue;
                }
                // Values past the table's end draw nothing.
                if (v >= symbols->symbolCount) {
                    continue;
                }
                // A symbol is a list of point indices ended by 0, so index 0 cannot name a point
                // and a leading 0 means an empty symbol.
                const uint16_t* indices = symbols->symbols[v];
                int from = indices[0];
                if (from == 0) {
                    continue;
                }
                bool firstSegment = true;
                // Draws the symbol as joined lines, the first one from the projector: the indices
                // 4, 5, 6, 0 give projector to point 5, then 5 to 6. The entry limit stops a list
                // that has no 0.
                for (int j = 1; j < LVectorSymbolTable::kSymbolEntries && indices[j] != 0; ++j) {
                    const int to = indices[j];
                    // An index outside the point table drops the lines that touch it.
                    if (from < symbols->pointCount && to < symbols->pointCount) {
                        const float ax =
                            firstSegment ? m_draw.projectorX : symbols->points[from].x * w;
                        const float ay =
                            firstSegment ? m_draw.projectorY : symbols->points[from].y * h;
                        DrawTab(enhanced, mirror * ax, ay, mirror * symbols->points[to].x * w,
                                symbols->points[to].y * h, pz, entry.red, entry.green, entry.blue);
                        firstSegment = false;
                    }
                    // Moves on after a dropped line too, so the next one does not start from an
                    // older point.
                    from = to;
                }
            }
        }
        first = end;
    }
    glEnd();
}

// --- Projector dots and test patterns ---

void LPreviewBeamPainter::DrawProjectorDots() {
    const float a = m_view.pixelSize * Pars().o_scanner_dot_size;
    // The negated comparison also returns for a NaN size.
    if (!Pars().o_draw_scanner || !(a >= kPreviewLeastDotSize)) {
        return;
    }
    for (int32_t i = 0; i < m_dots.Count(); ++i) {
        const LProjectorDot& dot = m_dots.At(i);
        const float m = std::max({dot.colour[0], dot.colour[1], dot.colour[2]});
        if (m < kPreviewDarkDot) {
            continue;
        }
        float c[3];
        for (int k = 0; k < 3; ++k) {
            // Components are raised to at least half the brightest, which pales strong colours:
            // (1, 0, 0) becomes (1, 0.5, 0.5) before the brightness factor.
            c[k] = std::max(dot.colour[k], m * 0.5F) * Pars().o_scanner_dot_bright;
        }
        m_gl.Bind(2);
        glBegin(GL_TRIANGLES);
        glColor3f(c[0], c[1], c[2]);
        // m_draw holds one depth, that of the last set-up, and the dots share it.
        const float z = m_draw.projectorZ;
        // Sent twice, so with additive blending the square adds its light two times.
        for (int twice = 0; twice < 2; ++twice) {
            glTexCoord2f(0.0F, 0.0F);
            glVertex3f(dot.x - a, dot.y - a, z);
            glTexCoord2f(1.0F, 0.0F);
            glVertex3f(dot.x + a, dot.y - a, z);
            glTexCoord2f(1.0F, 1.0F);
            glVertex3f(dot.x + a, dot.y + a, z);
            glTexCoord2f(0.0F, 0.0F);
            glVertex3f(dot.x - a, dot.y - a, z);
            glTexCoord2f(1.0F, 1.0F);
            glVertex3f(dot.x + a, dot.y + a, z);
            glTexCoord2f(0.0F, 1.0F);
            glVertex3f(dot.x - a, dot.y + a, z);
        }
        glEnd();
    }
    // Drops the dots for the next frame. m_draw.projector keeps its old index, so a fog, beam or
    // table set-up must register again before the next recorded colour.
    m_dots.Clear();
}

void LPreviewBeamPainter::DrawTestPatterns() {
    DrawTestCircle();
    DrawTestPlane();
}

void LPreviewBeamPainter::DrawTestCircle() {
    if (!Pars().o_draw_circle) {
        return;
    }
    // Steps of one degree: 380 go 20 past the full turn, so the last 20 retrace the first 20.
    constexpr int kSegments = 380;
    constexpr float kDegree = 3.1415927F / 180.0F;
    const auto point = [](int i, float& x, float& y) {
        // Starts at the top, (0, 1) for 0, and reaches (1, 0) at 90.
        x = std::sin(static_cast<float>(i) * kDegree);
        y = std::cos(static_cast<float>(i) * kDegree);
    };
    float x0 = 0.0F;
    float y0 = 0.0F;
    float x1 = 0.0F;
    float y1 = 0.0F;
    SetupDefaultFog();
    // Just the fog part depends on this test; the flat circle below is drawn in either case.
    if (IsPreviewIntensityVisible(m_draw.fogIntensity)) {
        m_gl.Bind(3);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < kSegments; ++i) {
            point(i, x0, y0);
            point(i + 1, x1, y1);
            DrawFogTriangle(x0, y0, x1, y1, 255, 255, 0, 1.0F, 1.0F);
        }
        glEnd();
    }
    // Comes after the fog triangles, because it writes new values into the m_draw they read.
    SetupDefaultGraphics();
    const bool enhanced = Pars().o_enhanced_lines;
    m_gl.Bind(enhanced && Pars().o_beam_profile ? 5 : 0);
    glBegin(enhanced ? GL_QUADS : GL_LINES);
    const float intensity = Pars().o_graphics_intensity;
    for (int i = 0; i < kSegments; ++i) {
        point(i, x0, y0);
        point(i + 1, x1, y1);
        DrawGraphicsSegment(enhanced, x0, y0, x1, y1, 255, 255, 0, intensity, intensity);
    }
    glEnd();
}

void LPreviewBeamPainter::DrawTestPlane() {
    // While the plane is off or the fog too faint, the sweep stands still.
    if (!Pars().o_draw_plane || !IsPreviewIntensityVisible(Pars().o_fog_intensity)) {
        return;
    }
    SetupDefaultFog();
    m_gl.Bind(3);
    glBegin(GL_TRIANGLES);
    float& p = g_superPreviewPlaneSweep;
    // A window that draws the plane moves the shared sweep on, so several windows make it run
    // faster.
    p += m_clock.GetFrameStep();
    // Past 1 the sweep restarts at -1 with the other orientation: 0.99 with a step of 0.02 gives
    // 1.01, then -1. Below -1, with a negative step, the orientation stays.
    if (p > 1.0F) {
        p = -1.0F;
        g_superPreviewPlaneVertical = !g_superPreviewPlaneVertical;
    } else if (p < -1.0F) {
        p = 1.0F;
    }
    // The line from -1 to 1 is cut into 100 pieces 0.02 long; the first runs from -1 to -0.98 and
    // the last ends at 1.
    constexpr int kSteps = 100;
    for (int i = 0; i < kSteps; ++i) {
        const float t0 = -1.0F + 2.0F * static_cast<float>(i) / kSteps;
        const float t1 = -1.0F + 2.0F * static_cast<float>(i + 1) / kSteps;
        if (g_superPreviewPlaneVertical) {
            DrawFogTriangle(p, t0, p, t1, 0, 255, 255, 1.0F, 1.0F);
        } else {
            DrawFogTriangle(t0, p, t1, p, 0, 255, 255, 1.0F, 1.0F);
        }
    }
    glEnd();
}
