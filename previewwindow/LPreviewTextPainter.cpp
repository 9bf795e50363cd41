/*
 * Draws and measures bitmap-font text in the preview's GL view, whose origin is the centre of the
 * window and whose y grows upwards. The corner helpers turn pixel margins into view units by way
 * of the view's pixel size, find the lower left corner of the first line and hand it to DrawText.
 * That sets the GL state and runs DrawTextPass once for the glyphs, with a halo pass before it
 * when asked for. Drawing, measuring and wrapping share their line-break rule: CR, LF and a CR LF
 * pair each end one line.
 */
#include "previewwindow/LPreviewTextPainter.h"

#include "platform/gdi/GdiDraw.h"
#include "preview/LSuperPreviewPars.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/PreviewWindowMath.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Two triangles covering (x, y)..(x + w, y + h) with the rectangle (uL, vT, uR, vB), the lower
// left corner taking (uL, vB).
void EmitPreviewGlyphQuad(float x, float y, float w, float h, const float* r) {
    glTexCoord2f(r[0], r[3]);
    glVertex2f(x, y);
    glTexCoord2f(r[2], r[3]);
    glVertex2f(x + w, y);
    glTexCoord2f(r[2], r[1]);
    glVertex2f(x + w, y + h);
    glTexCoord2f(r[0], r[3]);
    glVertex2f(x, y);
    glTexCoord2f(r[2], r[1]);
    glVertex2f(x + w, y + h);
    glTexCoord2f(r[0], r[1]);
    glVertex2f(x, y + h);
}

} // namespace

// Emits vertices only, so it must run between the caller's glBegin and glEnd, with colour and
// texture already set. `y` is the bottom of the first line; later lines go below it.
void LPreviewTextPainter::DrawTextPass(float x, float y, const char* text, bool halo,
                                       float advanceExtra) const {
    const float s = m_view.pixelSize;
    const float lineStep = static_cast<float>(m_gl.GetLineHeight()) * s;
    float penX = x;
    float penY = y;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') {
                ++p;
            }
            penX = x;
            penY -= lineStep;
            continue;
        }
        // The cast keeps bytes from 128 up from becoming negative indices where char is signed.
        const LGlyph& glyph = m_gl.Glyph(static_cast<uint8_t>(*p));
        if (!glyph.present) {
            continue;
        }
        const int grow = halo ? 2 : 0;
        EmitPreviewGlyphQuad(penX, penY, static_cast<float>(glyph.width + grow) * s,
                             static_cast<float>(glyph.height + grow) * s,
                             halo ? glyph.halo : glyph.plain);
        // The advance leaves out the halo's two extra pixels, so both passes step alike when given
        // the same `advanceExtra`.
        penX += (static_cast<float>(glyph.width) + advanceExtra) * s;
    }
}

void LPreviewTextPainter::DrawText(float x, float y, const char* text, COLORREF colour,
                                   bool halo) const {
    if (!m_gl.Slot(1).valid || text == nullptr || *text == '\0') {
        return;
    }
    // The blend function is read before glBegin, since GL allows no queries inside a primitive,
    // and is put back after glEnd.
    GLint source = GL_SRC_ALPHA;
    GLint destination = GL_ONE;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_gl.Bind(1);
    glBegin(GL_TRIANGLES);
    const float s = m_view.pixelSize;
    // Rounds up to a whole pixel before adding the view's half-pixel offset: with a pixel size of
    // 0.5, x = 0.7 becomes 1.0.
    const float originX = std::ceil(x / s) * s + m_view.halfPixelX;
    const float originY = std::ceil(y / s) * s + m_view.halfPixelY;
    const bool haloPass = halo && m_pars.o_draw_text_shadow;
    const float spacing = static_cast<float>(m_gl.GetGlyphSpacing());
    if (haloPass) {
        glColor3f(0.0F, 0.0F, 0.0F);
        // One pixel down and left, with quads two pixels larger: a glyph 8 wide gets a halo from
        // -1 to 9. It goes first so that the coloured glyphs blend over it.
        DrawTextPass(originX - s, originY - s, text, true, spacing);
    }
    glColor3ub(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    DrawTextPass(originX, originY, text, false, haloPass ? spacing : 0.0F);
    glEnd();
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
}

void LPreviewTextPainter::DrawTextTopLeft(int x, int y, const char* text, COLORREF colour,
                                          bool halo) const {
    const float s = m_view.pixelSize;
    DrawText(static_cast<float>(2 * x - m_view.width) * s / 2.0F,
             static_cast<float>(m_view.height - 2 * (y + m_gl.GetLineHeight())) * s / 2.0F, text,
             colour, halo);
}

void LPreviewTextPainter::DrawTextBottomLeft(int x, int y, const char* text, COLORREF colour,
                                             bool halo) const {
    const float s = m_view.pixelSize;
    const int n = CountTextLines(text);
    // `y` is the margin below the last line, so the start is raised by one line height for each
    // further line.
    float baseY = static_cast<float>(2 * y - m_view.height) * s / 2.0F;
    if (n > 1) {
        baseY += static_cast<float>((n - 1) * m_gl.GetLineHeight()) * s;
    }
    DrawText(static_cast<float>(2 * x - m_view.width) * s / 2.0F, baseY, text, colour, halo);
}

void LPreviewTextPainter::DrawTextBottomRight(int x, int y, const char* text, COLORREF colour,
                                              bool halo) const {
    const float s = m_view.pixelSize;
    int w = 0;
    int h = 0;
    MeasureText(text, w, h, halo);
    // Only the widest line reaches the right margin; the lines share a left edge. With height 600,
    // line height 16, two lines (h = 32) and y = 4, the first line starts at -280 and the second
    // at -296, 4 above the bottom edge at -300.
    DrawText(static_cast<float>(m_view.width - 2 * w - 2 * x) * s / 2.0F,
             static_cast<float>(2 * (h + y - m_gl.GetLineHeight()) - m_view.height) * s / 2.0F,
             text, colour, halo);
}

void LPreviewTextPainter::MeasureText(const char* text, int& width, int& height, bool halo) const {
    width = 0;
    height = 0;
    if (!m_gl.Slot(1).valid || text == nullptr || *text == '\0') {
        return;
    }
    const int extra = halo && m_pars.o_draw_text_shadow ? 2 : 0;
    int lineBottom = m_gl.GetLineHeight();
    int lineWidth = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') {
                ++p;
            }
            lineBottom += m_gl.GetLineHeight();
            lineWidth = 0;
            continue;
        }
        const LGlyph& glyph = m_gl.Glyph(static_cast<uint8_t>(*p));
        if (!glyph.present) {
            continue;
        }
        // Height grows only when a glyph is met, so trailing line breaks add nothing: with line
        // height 16, "A\r" measures 16 and "A\rB" 32.
        height = std::max(height, lineBottom);
        lineWidth += glyph.width + extra;
        width = std::max(width, lineWidth);
    }
}

std::string LPreviewTextPainter::Wrapped(const char* text, int width, bool halo) const {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    if (!m_gl.Slot(1).valid || width <= 0) {
        return text;
    }
    const int extra = halo && m_pars.o_draw_text_shadow ? 2 : 0;
    const auto advance = [&](char c) {
        const LGlyph& glyph = m_gl.Glyph(static_cast<uint8_t>(c));
        return glyph.present ? glyph.width + extra : 0;
    };
    std::string line;
    const auto flush = [&] {
        // Pieces of the line, each as long as fits.
        while (!line.empty()) {
            int used = 0;
            size_t fit = 0;
            size_t breakAfter = 0;
            // The first character is taken even when it is wider than `width`; otherwise nothing
            // would be cut and the loop would never end.
            while (fit < line.size() && (fit == 0 || used + advance(line[fit]) <= width)) {
                used += advance(line[fit]);
                if (line[fit] == '/' || line[fit] == ' ') {
                    breakAfter = fit + 1;
                }
                ++fit;
            }
            // Cuts after the last '/' or space that fits, else at the last character that fits.
            // With glyphs 10 wide and a width of 50, "ab/cdefg" fits five characters but is cut
            // after three, giving "ab/" and "cdefg".
            const size_t cut = fit == line.size() || breakAfter == 0 ? fit : breakAfter;
            out += line.substr(0, cut);
            line.erase(0, cut);
            if (!line.empty()) {
                out += '\r';
            }
        }
    };
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') {
                ++p;
            }
            flush();
            out += '\r';
            continue;
        }
        line += *p;
    }
    // The last line has no break after it, so it is still waiting here.
    flush();
    return out;
}
