// The fog volume of texture slot 3 (LPreviewTextures): its size after the driver's test, the
// program-wide noise cache read or generated behind the progress box (LPerlinMsgBox.h), and the
// shaping into the alpha texture.

#include "platform/gl/Wgl.h"
#include "platform/user/Paint.h"
#include "platform/user/ShellFolder.h"
#include "preview/LSuperPreviewPars.h"
#include "previewwindow/LPerlinMsgBox.h"
#include "previewwindow/LPreviewDisplay.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewTextures.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "system/archive/LArchiveFile.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <memory>

namespace {

// The sizes of the 3-D fog and of the slice.
constexpr int kFogSide = 256;
constexpr int kFogSmallSide = 64;
// The noise's persistence and seed.
constexpr float kFogPersistence = 0.5F;
constexpr uint32_t kFogSeed = 0;

// A cache that cannot serve a texture of P x Q x R: another width or height, or too shallow.
bool FogCacheMisfits(const LPerlinNoiseUChar& cache, int p, int q, int r) noexcept {
    return cache.HasData() &&
           (cache.GetSizeX() != p || cache.GetSizeY() != q || cache.GetSizeZ() < r);
}

} // namespace

bool LPreviewTextures::BuildFogTexture(int slot) {
    LTextureSlot& s = m_gl.Slot(slot);
    FogProgramState& fog = FogState();

    // Target: 3-D when asked for, not given up after an abort, and the driver has the call. A
    // name that was bound as 2-D cannot become 3-D, so the slot gets a fresh one.
    PFNGLTEXIMAGE3DPROC texImage3D = nullptr;
    if (m_pars.o_fog_3d && !fog.aborted) {
        texImage3D = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(wglGetProcAddress("glTexImage3D"));
    }
    int p = kFogSide;
    int q = kFogSide;
    int r = 1;
    if (texImage3D != nullptr) {
        m_gl.Bind(0);
        glDeleteTextures(1, &s.name);
        glGenTextures(1, &s.name);
        s.target = GL_TEXTURE_3D;
        m_gl.Bind(slot);
        // Size: the proxy of n x n x n must come back whole, else the slice.
        const int n = m_pars.o_fog_3d_64 ? kFogSmallSide : kFogSide;
        texImage3D(GL_PROXY_TEXTURE_3D, 0, GL_ALPHA8, n, n, n, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                   nullptr);
        GLint width = 0;
        GLint height = 0;
        GLint depth = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
        if (width == n && height == n && depth == n) {
            p = q = r = n;
        } else {
            m_gl.Bind(0);
            glDeleteTextures(1, &s.name);
            glGenTextures(1, &s.name);
            s.target = GL_TEXTURE_2D;
            m_gl.Bind(slot);
        }
    }

    // The cache: kept when it fits, else looked for in the cache files.
    if (FogCacheMisfits(fog.cache, p, q, r)) {
        fog.cache.Clear();
    }
    // The from-file flag follows the files read here; a cache already in memory keeps it.
    if (!fog.cache.HasData()) {
        const XAString<char> name = FogCacheFileName(p, q, r);
        for (const XAFsName<char>& folder : FogCacheReadFolders()) {
            // What does not serve P x Q x R is refused at its header; of a deeper volume only
            // the slices served are read.
            static_cast<void>(
                ReadFogCacheFile(folder.Combine(name.CStr()).CStr(), fog.cache, p, q, r));
            if (fog.cache.HasData()) {
                fog.fromFile = true;
                break;
            }
        }
    }

    // Generation when no cache serves, behind the progress box when it makes more than a slice.
    if (!fog.cache.HasData()) {
        fog.fromFile = false;
        auto noise = std::make_unique<LPerlinNoiseFloat>();
        std::unique_ptr<LPerlinMsgBox> box;
        if (r > 1) {
            box = std::make_unique<LPerlinMsgBox>();
            // The box belongs to this preview: it holds this window, not the window that holds
            // the main window's input (a render's progress window, which goes on meanwhile).
            box->SetRaisedBy(m_display.GetHandleCopy());
            if (box->Create("Super Preview", "Creating Fog data, please wait...", "&Abort", nullptr,
                            nullptr, kWarningIconId)) {
                box->EnableOwner(false);
                noise->SetCallback(box.get());
            }
        }
        const int base = std::clamp(m_pars.o_fog_base_freqs, 0, 30);
        const int octaves = FogOctaveCount(base, p, q, r);
        static_cast<void>(noise->Generate(p, q, r, 1 << base, octaves, kFogPersistence, kFogSeed));
        fog.cache.Clear();
        if (!noise->IsEmpty()) {
            static_cast<void>(fog.cache.FromFloat(*noise));
        }
        if (!fog.cache.HasData()) {
            fog.aborted = true;
            const HWND window = m_display.GetHandleCopy();
            if (window != nullptr) {
                ::InvalidateRect(window, nullptr, FALSE);
            }
            return false;
        }
        if (r > 1) {
            fog.aborted = false;
            const XAFsName<char> folder = FogCacheWriteFolder();
            if (!folder.IsEmpty()) {
                static_cast<void>(WriteFogCacheFile(
                    folder.Combine(FogCacheFileName(p, q, r).CStr()).CStr(), fog.cache));
            }
            // The box's messages may have drawn other windows: the slot is built anew from the
            // cache with this window's context current again.
            if (fog.nestedBuild || !m_gl.MakeCurrent()) {
                return false;
            }
            SuperPreviewRestoreFlag nested(fog.nestedBuild, true);
            return BuildTexture(slot);
        }
    }

    // Shaping: clouds, gain and structure through one table.
    FogShape shape;
    shape.clouds = m_pars.o_fog_clouds;
    shape.cloudCoverage = m_pars.o_fog_cloud_coverage;
    shape.cloudSharpness = m_pars.o_fog_cloud_sharpness;
    shape.cloudMix = m_pars.o_fog_cloud_mix;
    shape.gain = m_pars.o_fog_mul;
    shape.structure = m_pars.o_fog_structure;
    const std::array<uint8_t, 256> table = MakeFogShapeTable(shape);
    // A deeper cache serves a slice with its first slice.
    const size_t texels = static_cast<size_t>(p) * static_cast<size_t>(q) * static_cast<size_t>(r);
    std::vector<uint8_t> alpha(texels);
    const uint8_t* bytes = fog.cache.GetData();
    for (size_t i = 0; i < texels; ++i) {
        alpha[i] = table[bytes[i]];
    }
    if (r <= 1 && fog.fromFile) {
        fog.cache.Clear();
    }
    UploadAlphaTexture(slot, p, q, r, alpha.data());
    return true;
}
