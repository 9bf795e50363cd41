// The glyph atlas of the window's overlay and its text primitives.

#include "platform/gdi/Font.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "previewwindow/LSuperPreview.h"
#include "system/base/StrHelpers.h"
#include "system/images/LW32GetGlyphIndices.h"
#include "system/images/LWBmp.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The faces tried for the atlas, in order; after them the font made with no face name.
constexpr const char* kPreviewGlyphFaces[] = {"Tahoma", "Arial", "Helvetica", "Courier"};
// A positive height asks GDI for the height of the whole character cell, not of the letters alone.
constexpr int kPreviewGlyphHeight = 16;
// Logical font fields: ANSI character set, antialiased quality (taken and not used here).
constexpr DWORD kPreviewAnsiCharset = 0;
constexpr DWORD kPreviewAntialiasedQuality = 4;

HFONT CreatePreviewGlyphFont(const char* face) {
    return CreateFontA(kPreviewGlyphHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       kPreviewAnsiCharset, 0, 0, kPreviewAntialiasedQuality, 0, face);
}

// The first face of the list whose font keeps the requested name, else the nameless font.
HFONT ChoosePreviewGlyphFont() {
    for (const char* face : kPreviewGlyphFaces) {
        HFONT font = CreatePreviewGlyphFont(face);
        if (font == nullptr) {
            continue;
        }
        LOGFONTA logical{};
        if (GetObjectA(font, sizeof(logical), &logical) != 0 &&
            StrEqualNoCase(logical.lfFaceName, face)) {
            return font;
        }
        // A font that is not returned has no other owner, so it is deleted before the next face is
        // tried.
        DeleteObject(font);
    }
    // This can still be null; LSelectObjectGuard then selects the stock system font.
    return CreatePreviewGlyphFont(nullptr);
}

// Two triangles covering (x, y)..(x + w, y + h) with the rectangle (uL, vT, uR, vB), the lower
// left corner taking (uL, vB).
void EmitPreviewGlyphQuad(float x, float y, float w, float h, const float* r) {
    // Works only between glBegin(GL_TRIANGLES) and glEnd. Each texture coordinate must precede its
    // vertex, because glVertex takes the coordinate current at that moment. Atlas rows run
    // downwards while y runs upwards, so the lower edge y takes the larger coordinate r[3].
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

// Selects a GDI object into a device context for its life (the stock system font when the
// object is null); selects the previous one back and deletes its own object at the end.
class LSelectObjectGuard {
public:
    LSelectObjectGuard(HDC dc, HGDIOBJ object) noexcept
        : m_dc(dc), m_object(object),
          m_previous(SelectObject(dc, object != nullptr ? object : GetStockObject(SYSTEM_FONT))) {}
    ~LSelectObjectGuard() {
        // GDI does not delete a font that is still selected into a device context, so the previous
        // object goes back first. The stock font is not deleted, as m_object is null in that case.
        SelectObject(m_dc, m_previous);
        if (m_object != nullptr) {
            DeleteObject(m_object);
        }
    }
    // A copy would delete the same object a second time.
    LSelectObjectGuard(const LSelectObjectGuard&) = delete;
    LSelectObjectGuard& operator=(const LSelectObjectGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_previous;
};

} // namespace

// Draws each available character twice into one square atlas, once plain and once as a halo, and
// fills the glyph table with their places. The side needed is known only after measuring with the
// font selected, so the loop starts at 256 and, if SizePreviewGlyphAtlas asks for more, say 512,
// starts again with a bitmap of that side.
bool LPreviewTextures::MakeGlyphBitmap() {
    int r = 256;
    for (;;) {
        LWBmp bitmap;
        HDC dc = bitmap.CreateSized(r, r, r, r, 0, 0, true);
        if (dc == nullptr) {
            return false;
        }
        // Declared after the bitmap, so that it is destroyed first and the font leaves the device
        // context before the bitmap goes, also on a retry or an early return.
        LSelectObjectGuard fontGuard(dc, ChoosePreviewGlyphFont());

        uint8_t available[256] = {};
        LW32GetGlyphIndices indices(dc);
        if (!indices.IsLoaded() || !indices.GetAvailableChars(available, 255)) {
            // Without the font's own table, codes 32 to 255 count as available and the control
            // codes do not.
            for (int code = 0; code < 256; ++code) {
                available[code] = code >= 32 ? 1 : 0;
            }
        }
        int lineHeight = 0;
        PreviewGlyphBoxes boxes{};
        for (int code = 0; code < 256; ++code) {
            const char c = static_cast<char>(code);
            SIZE extent{};
            if (available[code] == 0 || GetTextExtentPoint32A(dc, &c, 1, &extent) == FALSE) {
                continue;
            }
            PreviewGlyphBox& box = boxes[static_cast<size_t>(code)];
            box.present = true;
            box.width = extent.cx;
            box.height = extent.cy;
            // The tallest character sets the step between lines that DrawTextPass and MeasureText
            // share.
            lineHeight = std::max(lineHeight, static_cast<int>(extent.cy));
        }
        m_gl.SetGlyphMetrics(lineHeight, 1);
        const int side = SizePreviewGlyphAtlas(boxes);
        if (r < side) {
            r = side;
            continue;
        }

        RECT corner{0, 0, side, side};
        HBRUSH black = CreateSolidBrush(0);
        FillRect(dc, &corner, black);
        DeleteObject(black);
        // An opaque background would fill each character's cell and wipe out the overlapping
        // strokes of the halo below.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        for (int code = 0; code < 256; ++code) {
            const PreviewGlyphBox& box = boxes[static_cast<size_t>(code)];
            if (box.present) {
                const char c = static_cast<char>(code);
                TextOutA(dc, box.plain[0], box.plain[1], &c, 1);
            }
        }
        for (int code = 0; code < 256; ++code) {
            const PreviewGlyphBox& box = boxes[static_cast<size_t>(code)];
            if (!box.present) {
                continue;
            }
            const char c = static_cast<char>(code);
            // The strokes are shifted by -1 to +1 around (a, b), so a halo needs a cell two pixels
            // wider and higher than the plain glyph; DrawTextPass adds the same 2. Grey goes up
            // and left first, then white down and right over it, so white wins where they overlap.
            const int a = box.halo[0] + 1;
            const int b = box.halo[1] + 1;
            SetTextColor(dc, RGB(64, 64, 64));
            TextOutA(dc, a - 1, b - 1, &c, 1);
            TextOutA(dc, a, b - 1, &c, 1);
            TextOutA(dc, a - 1, b, &c, 1);
            SetTextColor(dc, RGB(255, 255, 255));
            TextOutA(dc, a + 1, b + 1, &c, 1);
            TextOutA(dc, a + 1, b, &c, 1);
            TextOutA(dc, a, b + 1, &c, 1);
        }
        // Pixel places become texture coordinates by division by the side: pixel 32 in an atlas of
        // 256 gives 0.125.
        const float scale = 1.0F / static_cast<float>(side);
        for (int code = 0; code < 256; ++code) {
            const PreviewGlyphBox& box = boxes[static_cast<size_t>(code)];
            LGlyph& glyph = m_gl.Glyph(code);
            glyph = LGlyph{};
            glyph.present = box.present;
            glyph.width = box.width;
            glyph.height = box.height;
            for (int i = 0; i < 4 && box.present; ++i) {
                glyph.plain[i] = static_cast<float>(box.plain[i]) * scale;
                glyph.halo[i] = static_cast<float>(box.halo[i]) * scale;
            }
        }
        HBitmap pixels;
        if (!bitmap.ToBitmap(pixels, false) || pixels.IsEmpty()) {
            return false;
        }
        if (r > side) {
            // Source and target are both side by side pixels, so this cuts the corner out without
            // scaling. The coordinates above are fractions of that side and would be wrong for the
            // larger bitmap.
            pixels = pixels.ScaleRect(side, side, 0, 0, side, side);
        }
        pixels = pixels.IsEmpty() ? pixels : pixels.ToRGB32();
        if (pixels.IsEmpty()) {
            return false;
        }
        // Stored last, because BuildGlyphTexture takes a non-empty bitmap as a finished atlas;
        // after a failure it stays empty and the next call tries again.
        m_gl.GlyphBitmap() = pixels;
        return true;
    }
}

// Loads into the texture bound at the time of the call, since nothing is bound here; the slot only
// receives the sizes and the valid flag. The atlas is made on the first call and reused
// afterwards.
bool LPreviewTextures::BuildGlyphTexture(int slot) {
    if (m_gl.GlyphBitmap().IsEmpty() && !MakeGlyphBitmap()) {
        return false;
    }
    const int w = m_gl.GlyphBitmap().GetWidth();
    const int h = m_gl.GlyphBitmap().GetHeight();
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        const uint8_t* source = m_gl.GlyphBitmap().GetRow(row);
        for (int x = 0; x < w; ++x) {
            // The atlas holds only black, greys and white, so one colour byte serves as opacity:
            // white 255 is solid, the halo's grey 64 about a quarter, black clear.
            alpha[static_cast<size_t>(row) * w + x] = source[x * 4 + 1];
        }
    }
    LTextureSlot& s = m_gl.Slot(slot);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // GL's default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    s.textureWidth = s.dataWidth = w;
    s.textureHeight = s.dataHeight = h;
    s.textureDepth = s.dataDepth = 1;
    s.valid = true;
    return true;
}

// Here y is the lower edge of the first line, and further lines go down by subtraction. Sizes in
// pixels are multiplied by pixelSize: a glyph 7 wide at 0.5 moves the pen 3.5. CR LF counts as one
// break, a lone CR or LF as one each.
void LSuperPreview::DrawTextPass(float x, float y, const char* text, bool halo,
                                 float advanceExtra) {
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
        // The cast keeps codes from 128 up from becoming negative indexes where char is signed.
        const LGlyph& glyph = m_gl.Glyph(static_cast<uint8_t>(*p));
        if (!glyph.present) {
            continue;
        }
        const int grow = halo ? 2 : 0;
        EmitPreviewGlyphQuad(penX, penY, static_cast<float>(glyph.width + grow) * s,
                             static_cast<float>(glyph.height + grow) * s,
                             halo ? glyph.halo : glyph.plain);
        // The halo's two extra pixels are left out of the advance, so both passes step alike as
        // long as they get the same advanceExtra.
        penX += (static_cast<float>(glyph.width) + advanceExtra) * s;
    }
}

void LSuperPreview::DrawText(float x, float y, const char* text, COLORREF colour, bool halo) {
    if (!m_gl.Slot(1).valid || text == nullptr || *text == '\0') {
        return;
    }
    // The caller's blend factors are read before glBegin, as GL allows no such query inside it,
    // and put back at the end.
    GLint source = GL_SRC_ALPHA;
    GLint destination = GL_ONE;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_gl.Bind(1);
    glBegin(GL_TRIANGLES);
    const float s = m_view.pixelSize;
    // Snaps the origin up to the pixel grid: x 1.3 with a pixel size of 0.5 becomes 1.5, then half
    // a pixel is added.
    const float originX = std::ceil(x / s) * s + m_view.halfPixelX;
    const float originY = std::ceil(y / s) * s + m_view.halfPixelY;
    const bool haloPass = halo && Pars().o_draw_text_shadow;
    const float spacing = static_cast<float>(m_gl.GetGlyphSpacing());
    if (haloPass) {
        glColor3f(0.0F, 0.0F, 0.0F);
        // One pixel left and down, to match the margin of the halo's cell, so that the plain glyph
        // drawn next lies in its middle.
        DrawTextPass(originX - s, originY - s, text, true, spacing);
    }
    glColor3ub(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    DrawTextPass(originX, originY, text, false, haloPass ? spacing : 0.0F);
    glEnd();
    glBlendFunc(static_cast<GLenum>(source), static_cast<GLenum>(destination));
}

void LSuperPreview::DrawTextTopLeft(int x, int y, const char* text, COLORREF colour, bool halo) {
    const float s = m_view.pixelSize;
    // The view's origin is its centre with y upwards. In an 800 by 600 view with pixel size 1 and
    // line height 16, (10, 10) gives (-390, 274), the lower edge of the first line.
    DrawText(static_cast<float>(2 * x - m_view.width) * s / 2.0F,
             static_cast<float>(m_view.height - 2 * (y + m_gl.GetLineHeight())) * s / 2.0F, text,
             colour, halo);
}

void LSuperPreview::DrawTextBottomLeft(int x, int y, const char* text, COLORREF colour, bool halo) {
    const float s = m_view.pixelSize;
    const int n = CountTextLines(text);
    float baseY = static_cast<float>(2 * y - m_view.height) * s / 2.0F;
    if (n > 1) {
        // DrawText starts at the first line, so the base rises until the last line stands at y:
        // three lines of 16 start 32 pixels higher.
        baseY += static_cast<float>((n - 1) * m_gl.GetLineHeight()) * s;
    }
    DrawText(static_cast<float>(2 * x - m_view.width) * s / 2.0F, baseY, text, colour, halo);
}

void LSuperPreview::DrawTextBottomRight(int x, int y, const char* text, COLORREF colour,
                                        bool halo) {
    const float s = m_view.pixelSize;
    int w = 0;
    int h = 0;
    MeasureText(text, w, h, halo);
    // Places the block's right edge x pixels from the view's: width 800, w 100 and x 10 give 290,
    // and the text ends at 390 of 400. Lines within the block still start at its left edge.
    DrawText(static_cast<float>(m_view.width - 2 * w - 2 * x) * s / 2.0F,
             static_cast<float>(2 * (h + y - m_gl.GetLineHeight()) - m_view.height) * s / 2.0F,
             text, colour, halo);
}

// Results are in pixels, and 0 for text that DrawText would not draw. Breaks and absent characters
// must be treated as in DrawTextPass, since DrawTextBottomRight places its text by these sizes.
void LSuperPreview::MeasureText(const char* text, int& width, int& height, bool halo) const {
    width = 0;
    height = 0;
    if (!m_gl.Slot(1).valid || text == nullptr || *text == '\0') {
        return;
    }
    const int extra = halo && Pars().o_draw_text_shadow ? 2 : 0;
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
        // Height grows only at a present character, so trailing breaks add nothing: with lines of
        // 16, "A\n" measures 16 and "A\n\nB" 48.
        height = std::max(height, lineBottom);
        lineWidth += glyph.width + extra;
        width = std::max(width, lineWidth);
    }
}
