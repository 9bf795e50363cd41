#pragma once

// The Super Preview's OpenGL resources: the window's device context and its OpenGL context, the
// 22 texture slots, and the glyph atlas's records (each character's extent and rectangles, the
// line height, the spacing and the atlas's bitmap, drawn once for the window's life).
//
//     texture slots   0 none · 1 glyph atlas · 2 projector dot · 3 fog volume · 4 none (fails)
//                     5 beam profile · 6..13 stream bitmaps 0..7 · 14..21 user backgrounds 0..7
//
// Invariants:
// - The state is NoContext exactly while there is no OpenGL context; Ready (textures may be
//   built) only after the set-up of a context that was made current.
// - A slot has a texture name only while the context it was made in lives, and is valid only
//   after a successful build; Release deletes every texture, or forgets its name when the
//   context cannot be made current, and leaves NoContext.

#include "platform/gl/Wgl.h"
#include "system/bitmaps/HBitmap.h"

#include <array>
#include <cstdint>

/// The number of texture slots.
inline constexpr int kSuperPreviewTextureSlots = 22;

/// One OpenGL texture of the window.
struct LTextureSlot {
    unsigned name = 0;        // GL texture name, 0 = none
    unsigned target = 0x0DE1; // GL_TEXTURE_2D or GL_TEXTURE_3D
    int textureWidth = 0;     // the uploaded, power-of-two size
    int textureHeight = 0;
    int textureDepth = 0;
    int dataWidth = 0; // the image inside the texture
    int dataHeight = 0;
    int dataDepth = 0;
    bool valid = false;
    int builds = 0; // builds run on a ready context (successful or not)
};

/// One character of the glyph atlas: its text extent and its plain and halo rectangles in
/// texture coordinates (left, top, right, bottom; v = 0 the atlas's top row).
struct LGlyph {
    bool present = false;
    int width = 0;
    int height = 0;
    float plain[4] = {0, 0, 0, 0};
    float halo[4] = {0, 0, 0, 0};
};

/// Where the OpenGL resources are.
enum class LPreviewGlState { NoContext, Context, Ready };

class LPreviewGl {
public:
    // --- Device and context ---
    void SetDeviceContext(HDC dc) noexcept { m_dc = dc; }
    [[nodiscard]] HDC GetDeviceContext() const noexcept { return m_dc; }
    [[nodiscard]] HGLRC GetContext() const noexcept { return m_context; }
    [[nodiscard]] bool HasContext() const noexcept { return m_context != nullptr; }
    [[nodiscard]] LPreviewGlState GetState() const noexcept { return m_state; }
    [[nodiscard]] bool IsReady() const noexcept { return m_state == LPreviewGlState::Ready; }
    /// Makes a new context for the device context and makes it current; false when none could
    /// be made current (a context made stays for Release).
    bool CreateContext();
    /// False without a device context or context; true when it is current or becomes so.
    bool MakeCurrent();
    /// Reads the current context's longest texture side.
    void ReadDriverLimits();
    /// The set-up of the current context is done: textures may be built.
    void MarkReady() noexcept { m_state = LPreviewGlState::Ready; }
    /// Deletes the textures and the context (see the invariants).
    void Release();

    // --- Texture slots ---
    [[nodiscard]] LTextureSlot& Slot(int slot) { return m_slots.at(static_cast<size_t>(slot)); }
    [[nodiscard]] const LTextureSlot& Slot(int slot) const {
        return m_slots.at(static_cast<size_t>(slot));
    }
    /// Binds the slot's texture on the current context, enabling 3-D texturing for a 3-D slot
    /// and disabling it otherwise; nothing for a slot out of range.
    void Bind(int slot) const;
    /// Deletes the slot's texture (on the current context) and clears it.
    static void DeleteTexture(LTextureSlot& slot);
    /// The longest side a background picture may have: the driver's texture limit once a
    /// context was ready, else no limit but the pixel cap.
    [[nodiscard]] int32_t TextureSideLimit() const noexcept;
    /// A texture is being built: the frame timer does not draw meanwhile. Nests.
    class BuildScope {
    public:
        explicit BuildScope(LPreviewGl& gl) noexcept : m_gl(gl), m_saved(gl.m_building) {
            m_gl.m_building = true;
        }
        ~BuildScope() { m_gl.m_building = m_saved; }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        LPreviewGl& m_gl;
        bool m_saved;
    };
    [[nodiscard]] bool IsBuildingTexture() const noexcept { return m_building; }

    // --- Glyph atlas ---
    [[nodiscard]] LGlyph& Glyph(int code) { return m_glyphs.at(static_cast<size_t>(code)); }
    [[nodiscard]] const LGlyph& Glyph(int code) const {
        return m_glyphs.at(static_cast<size_t>(code));
    }
    [[nodiscard]] int GetLineHeight() const noexcept { return m_lineHeight; }
    [[nodiscard]] int GetGlyphSpacing() const noexcept { return m_glyphSpacing; }
    void SetGlyphMetrics(int lineHeight, int spacing) noexcept {
        m_lineHeight = lineHeight;
        m_glyphSpacing = spacing;
    }
    [[nodiscard]] HBitmap& GlyphBitmap() noexcept { return m_glyphBitmap; }
    /// The next build of slot 1 draws the atlas again.
    void ForgetGlyphBitmap() noexcept { m_glyphBitmap = HBitmap(); }

private:
    HDC m_dc = nullptr;
    HGLRC m_context = nullptr;
    LPreviewGlState m_state = LPreviewGlState::NoContext;
    bool m_building = false;
    // The driver's longest texture side (GL_MAX_TEXTURE_SIZE); 0 before the first context.
    int m_maxTextureSide = 0;
    std::array<LTextureSlot, kSuperPreviewTextureSlots> m_slots{};
    std::array<LGlyph, 256> m_glyphs{};
    int m_lineHeight = 0;
    int m_glyphSpacing = 1;
    HBitmap m_glyphBitmap;
};
