// The glyph atlas of texture slot 4 (LPreviewTextures): the overlay font drawn into a bitmap
// and made into the slot's texture.

#include "platform/gdi/Font.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewTextures.h"
#include "previewwindow/PreviewWindowMath.h"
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
// A positive height asks CreateFontA for the cell height, internal leading included, not for the
// height of the characters alone.
constexpr int kPreviewGlyphHeight = 16;
// Logical font fields: ANSI character set, antialiased quality (taken and not used here).
constexpr DWORD kPreviewAnsiCharset = 0;
constexpr DWORD kPreviewAntialiasedQuality = 4;

// A null face leaves the choice of font to GDI, guided by the other fields. The returned handle
// belongs to the caller, who must delete it.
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
        // A rejected candidate is deleted before the next one is made, so no more than one font
        // handle leaves the function.
        DeleteObject(font);
    }
    // This last font can be null too; LSelectObjectGuard then falls back to the stock system font.
    return CreatePreviewGlyphFont(nullptr);
}

// Selects a GDI object into a device context for its life (the stock system font when the
// object is null); selects the previous one back and deletes its own object at the end.
class LSelectObjectGuard {
public:
    LSelectObjectGuard(HDC dc, HGDIOBJ object) noexcept
        : m_dc(dc), m_object(object),
          m_previous(SelectObject(dc, object != nullptr ? object : GetStockObject(SYSTEM_FONT))) {}
    // The previous object goes back first because GDI objects must not be deleted while selected
    // into a device context. The stock font is not deleted, since m_object is null in that case.
    ~LSelectObjectGuard() {
        SelectObject(m_dc, m_previous);
        if (m_object != nullptr) {
            DeleteObject(m_object);
        }
    }
    // A copy would restore and delete the same handle a second time.
    LSelectObjectGuard(const LSelectObjectGuard&) = delete;
    LSelectObjectGuard& operator=(const LSelectObjectGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_previous;
};

} // namespace

// Measures the glyphs in a 256 pixel square and starts again with a larger bitmap if the atlas
// needs more. With a needed side of 512, the first pass only measures; the second measures again
// in a 512 bitmap and draws. GlyphBitmap is assigned on success alone, though line height and
// glyph table may already have changed when false is returned.
bool LPreviewTextures::MakeGlyphBitmap() {
    int r = 256;
    for (;;) {
        LWBmp bitmap;
        HDC dc = bitmap.CreateSized(r, r, r, r, 0, 0, true);
        if (dc == nullptr) {
            return false;
        }
        // Declared after the bitmap, so it is destroyed first: the font leaves the device context
        // while that still exists, on every return and on the restart as well.
        LSelectObjectGuard fontGuard(dc, ChoosePreviewGlyphFont());

        uint8_t available[256] = {};
        LW32GetGlyphIndices indices(dc);
        if (!indices.IsLoaded() || !indices.GetAvailableChars(available, 255)) {
            // Without usable glyph data, codes 32 to 255 count as present and the control codes 0
            // to 31 as absent.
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
            lineHeight = std::max(lineHeight, static_cast<int>(extent.cy));
        }
        m_gl.SetGlyphMetrics(lineHeight, 1);
        // Nothing else here fills box.plain and box.halo, so the drawing below depends on this
        // call having placed the boxes.
        const int side = SizePreviewGlyphAtlas(boxes);
        if (r < side) {
            r = side;
            continue;
        }

        RECT corner{0, 0, side, side};
        HBRUSH black = CreateSolidBrush(0);
        FillRect(dc, &corner, black);
        DeleteObject(black);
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
            // The halo copy is built from six offset prints. For a halo corner at (10, 20), a and
            // b are 11 and 21: dark grey goes to (10, 20), (11, 20) and (10, 21), then white over
            // it to (12, 22), (12, 21) and (11, 22). The print therefore reaches two pixels beyond
            // the plain glyph's size.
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
        // Turns atlas pixels into texture coordinates: with a side of 256, pixel 64 becomes 0.25.
        // Width and height stay in pixels.
        const float scale = 1.0F / static_cast<float>(side);
        for (int code = 0; code < 256; ++code) {
            const PreviewGlyphBox& box = boxes[static_cast<size_t>(code)];
            LGlyph& glyph = m_gl.Glyph(code);
            // Absent codes are reset as well, so a rebuild leaves no old coordinates behind.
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
        // An atlas smaller than the first bitmap, say 128 in 256, is cut to its own side;
        // otherwise the coordinates, which were divided by side, would point at the wrong texels.
        if (r > side) {
            pixels = pixels.ScaleRect(side, side, 0, 0, side, side);
        }
        // BuildGlyphTexture steps through the rows four bytes at a time, so the stored bitmap must
        // have 32 bits per pixel.
        pixels = pixels.IsEmpty() ? pixels : pixels.ToRGB32();
        if (pixels.IsEmpty()) {
            return false;
        }
        m_gl.GlyphBitmap() = pixels;
        return true;
    }
}

// Draws the atlas on first use and takes the stored bitmap on later calls. The GL context must be
// current and the slot's texture bound beforehand, as nothing is bound here.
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
            // The glyphs are drawn in white and grey on black, so one colour byte, here the second
            // of four, can serve as the alpha value.
            alpha[static_cast<size_t>(row) * w + x] = source[x * 4 + 1];
        }
    }
    LTextureSlot& s = m_gl.Slot(slot);
    // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
    // texture incomplete, so a filter without them has to be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    s.textureWidth = s.dataWidth = w;
    s.textureHeight = s.dataHeight = h;
    s.textureDepth = s.dataDepth = 1;
    s.valid = true;
    return true;
}
