/*
 * Manages the life of the window's OpenGL context and of the textures made in it. The device
 * context must be set before CreateContext, and ReadDriverLimits and Bind act on whichever context
 * is current. Release undoes it all and does nothing without a context.
 */
#include "previewwindow/LPreviewGl.h"

#include "stream/LLaserPreviewBitmap.h"

#include <GL/gl.h>

bool LPreviewGl::CreateContext() {
    m_context = wglCreateContext(m_dc);
    if (m_context == nullptr) {
        return false;
    }
    m_state = LPreviewGlState::Context;
    return wglMakeCurrent(m_dc, m_context) != FALSE;
}

bool LPreviewGl::MakeCurrent() {
    if (m_dc == nullptr || m_context == nullptr) {
        return false;
    }
    if (wglGetCurrentContext() == m_context) {
        return true;
    }
    return wglMakeCurrent(m_dc, m_context) != FALSE;
}

void LPreviewGl::Bind(int slot) const {
    if (slot < 0 || slot >= kSuperPreviewTextureSlots) {
        return;
    }
    const LTextureSlot& s = Slot(slot);
    glBindTexture(s.target, s.name);
    // In fixed-function OpenGL an enabled 3-D target takes precedence over a 2-D one, so leaving
    // it on would hide a 2-D texture.
    if (s.target == GL_TEXTURE_3D) {
        glEnable(GL_TEXTURE_3D);
    } else {
        glDisable(GL_TEXTURE_3D);
    }
}

void LPreviewGl::ReadDriverLimits() {
    GLint maxTextureSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSide);
    m_maxTextureSide = maxTextureSide;
}

void LPreviewGl::Release() {
    if (m_context == nullptr) {
        return;
    }
    m_state = LPreviewGlState::Context;
    // Texture names belong to their context; deleting them while another is current could hit that
    // one's textures.
    const bool current = MakeCurrent();
    for (LTextureSlot& slot : m_slots) {
        if (current) {
            DeleteTexture(slot);
        } else {
            slot.name = 0;
            slot.valid = false;
        }
    }
    if (wglGetCurrentContext() == m_context) {
        wglMakeCurrent(nullptr, nullptr);
    }
    wglDeleteContext(m_context);
    m_context = nullptr;
    m_state = LPreviewGlState::NoContext;
}

void LPreviewGl::DeleteTexture(LTextureSlot& slot) {
    if (slot.name != 0) {
        glDeleteTextures(1, &slot.name);
    }
    slot.name = 0;
    slot.valid = false;
}

int32_t LPreviewGl::TextureSideLimit() const noexcept {
    // Release leaves the limit as it was, so the last one read still applies without a context.
    return m_maxTextureSide > 0 ? m_maxTextureSide : LLaserPreviewBitmap::kAnySide;
}
