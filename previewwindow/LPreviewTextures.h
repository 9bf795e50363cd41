#pragma once

// The Super Preview's texture building and its backgrounds: the user's eight background bitmaps,
// the open stream's four bitmaps with the number of them in use and its protections mask, the
// building of every texture slot of the window's OpenGL resources (glyph atlas, projector dot,
// fog volume, beam profile, stream bitmaps, user backgrounds) by one set of filter and mipmap
// rules, and the drawing of the backgrounds.
//
// It works on the window's OpenGL resources (the slots it fills), reads the current parameter
// record (filters, beam and fog shapes, the backgrounds' modes, names, sizes, positions and
// intensities) and the view extents, and the display's window-handle copy (the window an
// aborted fog generation redraws). The fog volume's build lives with the fog cache
// (LPreviewTexturesFog.cpp), the glyph atlas's with the overlay font (LPreviewTexturesGlyphs.cpp).
//
// Invariants:
// - The stream bitmap count stays within 0..4; slots 6..13 build only from the stream's bitmaps
//   below that count (6 + n from bitmap n), slots 14..21 from the user's backgrounds 0..7.
// - A build deletes the slot's old texture first and leaves the slot valid only when it
//   succeeded; nothing builds unless the OpenGL resources are ready. The frame timer does not
//   draw while a build runs (LPreviewGl::BuildScope).
// - A stream's bitmaps are taken over together with their count and protections, and dropped
//   together with their textures.
// - With a protections mask other than 0 a built stream bitmap shows in place of the user's
//   background of the same number, whatever its mode.

#include "stream/LLaserPreviewBitmap.h"

#include <array>
#include <cstdint>

class LLaserPreviewStream;
class LPreviewDisplay;
class LPreviewGl;
class LSuperPreviewPars;
struct PreviewViewExtents;

class LPreviewTextures {
public:
    /// The number of user background bitmaps and of stream bitmaps.
    static constexpr int kUserBackgrounds = 8;
    static constexpr int kStreamBitmaps = 4;

    /// Works on `gl` and reads `pars`, `view` and `display` (all borrowed for its life).
    LPreviewTextures(LPreviewGl& gl, const LSuperPreviewPars& pars, const PreviewViewExtents& view,
                     const LPreviewDisplay& display) noexcept
        : m_gl(gl), m_pars(pars), m_view(view), m_display(display) {}
    LPreviewTextures(const LPreviewTextures&) = delete;
    LPreviewTextures& operator=(const LPreviewTextures&) = delete;

    // --- Building ---
    /// Builds texture `slot` anew (slot 0 is none and always succeeds, slot 4 always fails);
    /// false for a slot out of range, without ready OpenGL resources, or when its source fails.
    bool BuildTexture(int slot);
    /// Every slot; false when one failed.
    bool BuildAllTextures();
    /// The texture of user background `n` 0..7, when the context can be made current.
    void BuildBackgroundTexture(int n);
    /// The textures of all user backgrounds, when the context can be made current.
    void BuildBackgroundTextures();
    /// Drops the kept glyph bitmap, so that the next build of slot 1 draws the atlas again
    /// (the benchmark measures that drawing).
    void ForgetGlyphBitmap() noexcept;

    // --- The user's backgrounds ---
    /// The user's background bitmap slots 0..7.
    [[nodiscard]] LLaserPreviewBitmap& UserBackground(int n) {
        return m_userBackgrounds.at(static_cast<size_t>(n));
    }
    [[nodiscard]] const LLaserPreviewBitmap& UserBackground(int n) const {
        return m_userBackgrounds.at(static_cast<size_t>(n));
    }
    /// Whether the first background (slot 0) names a file.
    [[nodiscard]] bool HasBackgroundFile() const;

    // --- The stream's bitmaps ---
    /// The open stream's bitmap slots 0..3; the stream playback fills them.
    [[nodiscard]] LLaserPreviewBitmap& StreamBitmap(int n) {
        return m_streamBitmaps.at(static_cast<size_t>(n));
    }
    /// The number of stream bitmaps in use (one more than the highest filled slot; clamped to
    /// 0..4) and the stream's protections mask.
    void SetStreamBitmapInfo(int count, uint32_t protections) noexcept;
    /// Takes over the bitmaps, their count and the protections of the opened `stream` and builds
    /// their textures when the context can be made current.
    void BuildStreamTextures(const LLaserPreviewStream& stream);
    /// Drops the stream's bitmaps and their textures (only their names when the context cannot
    /// be made current).
    void DeleteStreamTextures();

    // --- Drawing ---
    /// The texture slot that shows background `n`: the stream's bitmap when it is protected,
    /// none when the user's mode is off, the user's picture in mode 1 with a file name, else the
    /// stream's bitmap when built; 0 for none.
    [[nodiscard]] int GetBackgroundTextureSlot(int n) const;
    /// The position change of background `n` for a drag of (`dx`, `dy`) pixels; false (both 0)
    /// when it shows no texture.
    bool GetBackgroundDragScale(int n, float dx, float dy, float& fx, float& fy) const;
    /// The user's backgrounds 0..3 in mode 1 with a file name that no protected stream bitmap
    /// replaces.
    void DrawUserBackgrounds();
    /// The stream's built bitmaps, except those the user's backgrounds replace or turn off
    /// (unprotected only); the user's sizes, positions and intensities apply to them then.
    void DrawStreamBitmaps();

private:
    // Uploads `pixels` into the bound slot by the filter and mipmap rules.
    void UploadTexture(int slot, int internalFormat, int format, const void* pixels);
    // Uploads a one-byte alpha picture of `width` x `height` x `depth` that fills the texture.
    void UploadAlphaTexture(int slot, int width, int height, int depth, const uint8_t* alpha);
    bool BuildDotTexture(int slot);
    bool BuildBeamTexture(int slot);
    // The picture of `source` into `slot`; false, with nothing decoded, when its header
    // declares more than a texture takes.
    bool BuildBitmapTexture(int slot, LLaserPreviewBitmap& source);
    // The fog volume of slot 3: 3-D or a slice, from the program-wide cache, a cache file or a
    // generation (which an abort or a full heap ends with the slot failed).
    bool BuildFogTexture(int slot);
    // Makes the glyph bitmap (GDI, once for the window's life).
    bool MakeGlyphBitmap();
    bool BuildGlyphTexture(int slot);
    void DrawBackground(int n, int slot, const LLaserPreviewBitmap& bitmap, bool applyUser);
    void DrawStreamBitmap(int slot);

    LPreviewGl& m_gl;
    const LSuperPreviewPars& m_pars;
    const PreviewViewExtents& m_view;
    const LPreviewDisplay& m_display;
    std::array<LLaserPreviewBitmap, kUserBackgrounds> m_userBackgrounds;
    std::array<LLaserPreviewBitmap, kStreamBitmaps> m_streamBitmaps;
    int m_streamBitmapCount = 0;
    uint32_t m_streamProtections = 0;
};
