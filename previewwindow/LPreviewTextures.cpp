// The building of the window's texture slots, the backgrounds' and stream bitmaps' slots, and
// the drawing of background images.

#include "previewwindow/LPreviewTextures.h"

#include "preview/LSuperPreviewPars.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/PreviewWindowMath.h"
#include "stream/LLaserPreviewStream.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The projector dot: 32 x 32 grey, a soft round spot about 26 pixels across, 253 at its centre
// and 0 towards the corners (the window's built-in dot bitmap).
constexpr int kPreviewDotSide = 32;

// The centre (16, 16) lies between texels 15 and 16, so the four middle texels get r2 of about
// 0.003 and a value of 252. Column 3 on a middle row still gets 1, while column 2 is already past
// the radius of 13 and gets 0.
uint8_t PreviewDotTexel(int column, int row) noexcept {
    const float dx = (static_cast<float>(column) + 0.5F - 16.0F) / 13.0F;
    const float dy = (static_cast<float>(row) + 0.5F - 16.0F) / 13.0F;
    const float r2 = dx * dx + dy * dy;
    if (r2 >= 1.0F) {
        return 0;
    }
    // Squaring makes both the value and its slope reach 0 at the radius, so the spot has no
    // visible rim. The 0.5 added below rounds to nearest, as the cast alone would cut off the
    // fraction.
    const float falloff = (1.0F - r2) * (1.0F - r2);
    return static_cast<uint8_t>(253.0F * falloff + 0.5F);
}

// The beam profile's texture size.
constexpr int kPreviewBeamWidth = 512;
constexpr int kPreviewBeamHeight = 256;

} // namespace

void LPreviewTextures::SetStreamBitmapInfo(int count, uint32_t protections) noexcept {
    // The clamp keeps every index below the count inside m_streamBitmaps, whatever a stream
    // reports: -1 becomes 0 and 9 becomes 4. BuildTexture and DrawStreamBitmap index by it without
    // a further check.
    m_streamBitmapCount = std::clamp(count, 0, kStreamBitmaps);
    m_streamProtections = protections;
}

bool LPreviewTextures::BuildAllTextures() {
    bool all = true;
    for (int slot = 0; slot < kSuperPreviewTextureSlots; ++slot) {
        // BuildTexture stands left of && so that it runs for every slot. With the operands
        // swapped, the first failure would skip all later builds.
        all = BuildTexture(slot) && all;
    }
    return all;
}

void LPreviewTextures::BuildBackgroundTexture(int n) {
    // The range is tested on n and not left to BuildTexture, because a wrong n can still give a
    // slot in range: -1 would rebuild slot 13, a stream slot.
    if (n >= 0 && n < kUserBackgrounds && m_gl.MakeCurrent()) {
        BuildTexture(14 + n);
    }
}

void LPreviewTextures::BuildBackgroundTextures() {
    if (m_gl.MakeCurrent()) {
        for (int slot = 14; slot < kSuperPreviewTextureSlots; ++slot) {
            BuildTexture(slot);
        }
    }
}

void LPreviewTextures::ForgetGlyphBitmap() noexcept {
    m_gl.ForgetGlyphBitmap();
}

// Common frame of every build: drop the old texture, create and bind a new name, let the slot's
// builder fill it, and delete the name again if the builder fails. The builders rely on the slot
// being bound already. The fog builder can call back into this method for the same slot after
// generating its noise, and returns that inner result.
bool LPreviewTextures::BuildTexture(int slot) {
    if (slot < 0 || slot >= kSuperPreviewTextureSlots) {
        return false;
    }
    if (slot == 0) {
        return true;
    }
    LPreviewGl::BuildScope busy(m_gl);
    LTextureSlot& s = m_gl.Slot(slot);
    // Deleting comes before the readiness test, so a build that cannot start still leaves no stale
    // picture in the slot.
    LPreviewGl::DeleteTexture(s);
    if (!m_gl.IsReady()) {
        return false;
    }
    ++s.builds;
    glGenTextures(1, &s.name);
    s.target = GL_TEXTURE_2D;
    m_gl.Bind(slot);
    // Rows are read as padded to 4 bytes. The alpha rows built in this file (32 and 512 bytes) and
    // the four-byte colour rows are multiples of 4, so they can be packed tightly; another alpha
    // width would need padding or a different alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    bool built = false;
    switch (slot) {
    case 1:
        built = BuildGlyphTexture(slot);
        break;
    case 2:
        built = BuildDotTexture(slot);
        break;
    case 3:
        built = BuildFogTexture(slot);
        break;
    case 4:
        built = false;
        break;
    case 5:
        built = BuildBeamTexture(slot);
        break;
    default:
        // Slots 6 to 13 give n from 0 to 7, but the count is at most 4, so slots 10 to 13 never
        // get past the test below. Their old texture is deleted all the same.
        if (slot < 14) {
            const int n = slot - 6;
            if (n < m_streamBitmapCount) {
                built = BuildBitmapTexture(slot, m_streamBitmaps[static_cast<size_t>(n)]);
            }
        } else {
            built = BuildBitmapTexture(slot, m_userBackgrounds[static_cast<size_t>(slot - 14)]);
        }
        break;
    }
    if (!built) {
        // The reference s is read again here, so the name deleted is the one the slot holds now,
        // even where the fog builder has replaced the one generated above.
        LPreviewGl::DeleteTexture(s);
    }
    return built;
}

// Needs the slot bound and its target and texture sizes set beforehand, since all three are read
// from the slot. The filters are fixed at upload, so a changed filter option shows only after the
// slot is built again.
void LPreviewTextures::UploadTexture(int slot, int internalFormat, int format, const void* pixels) {
    LTextureSlot& s = m_gl.Slot(slot);
    const bool linear = m_pars.o_texture_bi_linear || m_pars.o_texture_tri_linear;
    // A volume gets a single level and plain filters even when mipmaps are on. Its minifying
    // filter must not be a mipmap one, because without the further levels the texture would be
    // incomplete.
    if (s.target == GL_TEXTURE_3D) {
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, s.textureWidth, s.textureHeight,
                     s.textureDepth, 0, static_cast<GLenum>(format), GL_UNSIGNED_BYTE, pixels);
    } else if (m_pars.o_texture_mipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Trilinear wins when both options are set. With mipmaps on, magnification above is linear
        // whatever the two options say.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        m_pars.o_texture_tri_linear  ? GL_LINEAR_MIPMAP_LINEAR
                        : m_pars.o_texture_bi_linear ? GL_NEAREST_MIPMAP_LINEAR
                                                     : GL_NEAREST_MIPMAP_NEAREST);
        gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, s.textureWidth, s.textureHeight,
                          static_cast<GLenum>(format), GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, s.textureWidth, s.textureHeight, 0,
                     static_cast<GLenum>(format), GL_UNSIGNED_BYTE, pixels);
    }
    // The two-dimensional and alpha builders here reach this only after all their checks, so an
    // early return from them leaves the slot invalid for the drawing code.
    s.valid = true;
}

// Data and texture sizes are set equal because the alpha picture has no padding. They must be
// stored before UploadTexture, which takes its dimensions from the slot.
void LPreviewTextures::UploadAlphaTexture(int slot, int width, int height, int depth,
                                          const uint8_t* alpha) {
    LTextureSlot& s = m_gl.Slot(slot);
    s.textureWidth = s.dataWidth = width;
    s.textureHeight = s.dataHeight = height;
    s.textureDepth = s.dataDepth = depth;
    UploadTexture(slot, GL_ALPHA8, GL_ALPHA, alpha);
}

bool LPreviewTextures::BuildDotTexture(int slot) {
    std::vector<uint8_t> alpha(static_cast<size_t>(kPreviewDotSide) * kPreviewDotSide);
    for (int row = 0; row < kPreviewDotSide; ++row) {
        for (int column = 0; column < kPreviewDotSide; ++column) {
            alpha[static_cast<size_t>(row) * kPreviewDotSide + column] =
                PreviewDotTexel(column, row);
        }
    }
    UploadAlphaTexture(slot, kPreviewDotSide, kPreviewDotSide, 1, alpha.data());
    return true;
}

// The beam parameters are baked into the texels, so a change to them needs a new build of this
// slot.
bool LPreviewTextures::BuildBeamTexture(int slot) {
    PreviewBeamShape shape;
    shape.power = m_pars.o_beam_pow;
    shape.glow = m_pars.o_beam_glow;
    shape.glowPower = m_pars.o_beam_glow_pow;
    std::vector<uint8_t> alpha(static_cast<size_t>(kPreviewBeamWidth) * kPreviewBeamHeight);
    for (int row = 0; row < kPreviewBeamHeight; ++row) {
        for (int column = 0; column < kPreviewBeamWidth; ++column) {
            // Both coordinates start at 0 and stop one step short of 1: the last column is 511/512
            // and the last row 255/256.
            alpha[static_cast<size_t>(row) * kPreviewBeamWidth + column] = static_cast<uint8_t>(
                PreviewBeamProfileTexel(shape, static_cast<float>(column) / kPreviewBeamWidth,
                                        static_cast<float>(row) / kPreviewBeamHeight));
        }
    }
    UploadAlphaTexture(slot, kPreviewBeamWidth, kPreviewBeamHeight, 1, alpha.data());
    return true;
}

bool LPreviewTextures::BuildBitmapTexture(int slot, LLaserPreviewBitmap& source) {
    // What the header declares decides before anything is decoded: a picture that cannot
    // become a texture (a stream's, or a settings file's) is never decoded.
    int32_t width = 0;
    int32_t height = 0;
    if (source.GetDeclaredSize(width, height) < 0 ||
        LLaserPreviewBitmap::CheckDeclaredSize(width, height, m_gl.TextureSideLimit()).IsError()) {
        return false;
    }
    HBitmap bitmap = source.Decode();
    if (bitmap.IsEmpty()) {
        return false;
    }
    // The copy below reads four bytes per pixel, so any other format has to be converted first or
    // it would read past the row.
    if ((bitmap.GetFlags() & HBitmap::kRgb32) == 0) {
        bitmap = bitmap.ToRGB32();
        if (bitmap.IsEmpty()) {
            return false;
        }
    }
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    if (w < 1 || h < 1) {
        return false;
    }
    LTextureSlot& s = m_gl.Slot(slot);
    s.dataWidth = w;
    s.dataHeight = h;
    s.dataDepth = 1;
    // The texture may be larger than the picture. The copy needs each side to be at least the
    // picture's; the surplus texels stay 0, and DrawBackground keeps them out of view by its
    // texture coordinates.
    s.textureWidth = PreviewTextureSide(w);
    s.textureHeight = PreviewTextureSide(h);
    s.textureDepth = 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(s.textureWidth) * s.textureHeight * 4, 0);
    for (int r = 0; r < h; ++r) {
        // The rows are turned over: with h = 3, target rows 0, 1, 2 take bitmap rows 2, 1, 0.
        // DrawBackground puts texture row 0 at the lower edge of the quad, so the two must change
        // together.
        const uint8_t* source = bitmap.GetRow(h - 1 - r);
        uint8_t* target = &pixels[static_cast<size_t>(r) * s.textureWidth * 4];
        for (int x = 0; x < w; ++x) {
            target[x * 4 + 0] = source[x * 4 + 0];
            target[x * 4 + 1] = source[x * 4 + 1];
            target[x * 4 + 2] = source[x * 4 + 2];
            // The source's fourth byte is ignored and the picture made fully opaque.
            target[x * 4 + 3] = 255;
        }
    }
    UploadTexture(slot, GL_RGBA8, GL_BGRA, pixels.data());
    return true;
}

int LPreviewTextures::GetBackgroundTextureSlot(int n) const {
    if (n < 0) {
        return 0;
    }
    const auto validSlot = [this](int slot) {
        return slot >= 0 && slot < kSuperPreviewTextureSlots && m_gl.Slot(slot).valid;
    };
    // A protected stream is asked first, so the user's mode cannot hide or replace its bitmap. If
    // that bitmap was not built, the user's settings below still decide.
    if (n + 6 <= 13 && validSlot(n + 6) && m_streamProtections != 0) {
        return n + 6;
    }
    if (n < 4) {
        const int mode = *m_pars.bgMode[n];
        if (mode == 0) {
            return 0;
        }
        if (mode == 1 && !m_pars.bgFilename[n]->IsEmpty()) {
            // This slot is returned without a validity test, unlike the stream slots, so a caller
            // must check it, as GetBackgroundDragScale does.
            return n + 14;
        }
    }
    // Reached in mode 1 without a file name, in other modes, and for n of 4 or more. An n too
    // large for the slots yields 0, because validSlot tests the range before it touches the slot.
    return validSlot(n + 6) ? n + 6 : 0;
}

bool LPreviewTextures::HasBackgroundFile() const {
    return !m_pars.o_bg0_filename.IsEmpty();
}

void LPreviewTextures::DrawUserBackgrounds() {
    for (int n = 0; n < 4; ++n) {
        if (*m_pars.bgMode[n] == 1 && !m_pars.bgFilename[n]->IsEmpty() &&
            !(m_gl.Slot(n + 6).valid && m_streamProtections != 0)) {
            DrawBackground(n, n + 14, m_userBackgrounds[static_cast<size_t>(n)], true);
        }
    }
}

void LPreviewTextures::DrawBackground(int n, int slot, const LLaserPreviewBitmap& bitmap,
                                      bool applyUser) {
    if (slot < 0 || slot >= kSuperPreviewTextureSlots) {
        return;
    }
    const LTextureSlot& s = m_gl.Slot(slot);
    if (!s.valid || !bitmap.HasData()) {
        return;
    }
    // The fit takes the picture's own size, not the padded texture size, so padding does not
    // change the proportions.
    const PreviewBackgroundFit fit =
        FitPreviewBackground(s.dataWidth, s.dataHeight, m_view.halfWidth, m_view.halfHeight,
                             m_pars.o_graphics_size_x, m_pars.o_graphics_size_y);
    float sizeX = bitmap.GetSizeX();
    float sizeY = bitmap.GetSizeY();
    float posX = bitmap.GetPositionX();
    float posY = bitmap.GetPositionY();
    float intensity = bitmap.GetIntensity();
    if (applyUser && n >= 0 && n < 4 && *m_pars.bgMode[n] == 1) {
        sizeX *= *m_pars.bgSizeX[n];
        sizeY *= *m_pars.bgSizeY[n];
        posX += *m_pars.bgPosX[n];
        posY += *m_pars.bgPosY[n];
        const float p = *m_pars.bgIntensity[n];
        // Up to 1 the user's value dims by multiplying, above 1 it brightens by adding. From 0.8,
        // a p of 0.5 gives 0.4 and 1.5 gives 1.3. Both forms agree at p = 1, so there is no jump.
        intensity = p > 1.0F ? intensity + (p - 1.0F) : intensity * p;
    }
    const float hw = fit.halfWidth * sizeX;
    const float hh = fit.halfHeight * sizeY;
    const float cx = PreviewBackgroundCentre(posX, fit.unitX, fit.edgeX, m_view.halfWidth, hw);
    const float cy = PreviewBackgroundCentre(posY, fit.unitY, fit.edgeY, m_view.halfHeight, hh);
    // Only the part holding the picture is mapped: 300 pixels in a texture 512 wide end at about
    // 0.586.
    const float umax = static_cast<float>(s.dataWidth) / static_cast<float>(s.textureWidth);
    const float vmax = static_cast<float>(s.dataHeight) / static_cast<float>(s.textureHeight);
    m_gl.Bind(slot);
    glColor3f(intensity, intensity, intensity);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0F, 0.0F);
    glVertex3f(cx - hw, cy - hh, 0.0F);
    glTexCoord2f(umax, 0.0F);
    glVertex3f(cx + hw, cy - hh, 0.0F);
    glTexCoord2f(umax, vmax);
    glVertex3f(cx + hw, cy + hh, 0.0F);
    glTexCoord2f(0.0F, vmax);
    glVertex3f(cx - hw, cy + hh, 0.0F);
    glEnd();
}

bool LPreviewTextures::GetBackgroundDragScale(int n, float dx, float dy, float& fx,
                                              float& fy) const {
    fx = 0.0F;
    fy = 0.0F;
    const int slot = GetBackgroundTextureSlot(n);
    // Slot 0 means no background, and a user slot may come back unbuilt, with sizes that describe
    // no current picture.
    if (slot == 0 || !m_gl.Slot(slot).valid) {
        return false;
    }
    const LTextureSlot& s = m_gl.Slot(slot);
    const PreviewBackgroundFit fit =
        FitPreviewBackground(s.dataWidth, s.dataHeight, m_view.halfWidth, m_view.halfHeight,
                             m_pars.o_graphics_size_x, m_pars.o_graphics_size_y);
    const float width = static_cast<float>(m_view.width);
    const auto scale = [width](float d, float unit) {
        const float denominator = std::fabs(unit) * width;
        // A unit of 0 (which the fit never gives) is taken as a ratio of 1.
        return denominator > 0.0F && std::isfinite(denominator) ? 2.0F * d / denominator : 1.0F;
    };
    fx = scale(dx, fit.unitX) / width;
    fy = scale(dy, fit.unitY) / width;
    return true;
}

// --- Stream bitmaps ---

void LPreviewTextures::BuildStreamTextures(const LLaserPreviewStream& stream) {
    const int count = stream.GetBitmapCount();
    for (int n = 0; n < static_cast<int>(m_streamBitmaps.size()); ++n) {
        if (n < count) {
            m_streamBitmaps[static_cast<size_t>(n)] = stream.GetBitmap(n);
        } else {
            // Entries beyond the new stream's count are emptied, so nothing of an earlier stream
            // stays behind.
            m_streamBitmaps[static_cast<size_t>(n)].Clear();
        }
    }
    // Must come before the builds, because BuildTexture compares each stream slot with this count.
    SetStreamBitmapInfo(count, stream.GetProtections());
    if (!m_gl.MakeCurrent()) {
        return;
    }
    // The loop covers all eight slots so that unused ones lose their old texture: with two
    // bitmaps, slots 6 and 7 are built and 8 to 13 are emptied.
    for (int slot = 6; slot <= 13; ++slot) {
        static_cast<void>(BuildTexture(slot));
    }
}

void LPreviewTextures::DeleteStreamTextures() {
    for (LLaserPreviewBitmap& bitmap : m_streamBitmaps) {
        bitmap.Clear();
    }
    // A mask of 0 also gives the user's backgrounds their precedence back.
    SetStreamBitmapInfo(0, 0);
    const bool current = m_gl.MakeCurrent();
    for (int slot = 6; slot <= 13; ++slot) {
        LTextureSlot& s = m_gl.Slot(slot);
        if (current) {
            LPreviewGl::DeleteTexture(s);
        } else {
            // OpenGL calls need a current context, so here the slot is only marked empty and the
            // drawing code passes over it.
            s.name = 0;
            s.valid = false;
        }
    }
}

void LPreviewTextures::DrawStreamBitmaps() {
    for (int slot = 6; slot <= 13; ++slot) {
        DrawStreamBitmap(slot);
    }
}

void LPreviewTextures::DrawStreamBitmap(int slot) {
    const int n = slot - 6;
    if (slot < 6 || slot > 13 || !m_gl.Slot(slot).valid || n >= m_streamBitmapCount) {
        return;
    }
    // Without protections, mode 0 hides the bitmap, and mode 1 with a file name leaves the place
    // to DrawUserBackgrounds, which would otherwise draw a second picture there.
    if (m_streamProtections == 0 && n < 4) {
        const int mode = *m_pars.bgMode[n];
        if (mode == 0 || (mode == 1 && !m_pars.bgFilename[n]->IsEmpty())) {
            return;
        }
    }
    // DrawBackground applies the user's values only in mode 1, and mode 1 with a file name has
    // returned above, so they take effect here only when the file name is empty. A protected
    // bitmap keeps the stream's own size, position and intensity.
    DrawBackground(n, slot, m_streamBitmaps[static_cast<size_t>(n)], m_streamProtections == 0);
}
