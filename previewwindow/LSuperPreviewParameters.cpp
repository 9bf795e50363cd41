// The window's parameter application: it listens to the "SuperPreview." values, keeps its record
// in step with them and turns each committed change into the least work that shows it; it
// applies and undoes a stream file's parameters, resets to the reference values, and sets the
// OpenGL setup switches from the driver and from their stored defaults.

#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewValues.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueMsg.h"
#include "system/values/LValueNotifyMsg.h"

#include <GL/gl.h>

// ApplyParameters and ResetParameters call this first each time, so it must stand being repeated;
// the channel defaults are reset only when Attach returns true.
void LSuperPreview::AttachToValues() {
    if (m_parameters.Attach(this)) {
        ResetChannelDefaults();
    }
}

// Compares the values as they stand with the snapshots of the pending change and amends the
// latter. Only the step from off to on counts: with the generic renderer already on, polygon
// smoothing can be switched on again. Once smoothing is off in the snapshots the test fails, so a
// notification raised by the push does not push again.
void LSuperPreview::OnValueNotifyKind0(LValueNotifyMsg&) {
    LSuperPreviewPars live;
    live.ReadFromValues();
    LSuperPreviewPars pending;
    pending.ReadFromValueSnapshots();
    // Switching the generic renderer on switches polygon smoothing off in the same change.
    if (!live.o_force_generic_opengl && pending.o_force_generic_opengl &&
        pending.o_polygon_smooth) {
        pending.o_polygon_smooth = false;
        pending.PushToValues(kSuperPreviewAllGroups);
    }
}

void LSuperPreview::OnValueNotify(LValueNotifyMsg& message) {
    LSuperPreviewPars next;
    next.ReadFromValues();
    // Without a window or a current context there is nothing to rebuild, so the record just takes
    // over the values. A request switch changed meanwhile is absorbed too and does not show up as
    // a difference later.
    if (m_hWnd == nullptr || !MakeGlCurrent()) {
        Pars().Assign(next, kSuperPreviewAllGroups);
        ResetChannelDefaults();
        return;
    }
    // `now` refers to the record itself, not to a copy. Every difference has to be taken before
    // the Assign below; after it both sides are equal and each comparison would give false.
    const LSuperPreviewPars& now = Pars();
    const bool recreate = next.o_force_generic_opengl != now.o_force_generic_opengl;
    // A request is a change of the value in either direction: true to false counts as a press just
    // as false to true does.
    const bool resetRequest = next.o_opengl_reset != now.o_opengl_reset;
    const bool defaultRequest = next.o_opengl_default != now.o_opengl_default;
    const bool saveRequest = next.o_opengl_save_as_default != now.o_opengl_save_as_default;
    int loadRequest = -1;
    // Only the first changed load switch is kept. If several change in one notification, the
    // Assign absorbs the others and they open no dialog.
    for (int n = 0; n < LSuperPreviewPars::kBackgroundCount && loadRequest < 0; ++n) {
        if (*next.bgLoad[n] != *now.bgLoad[n]) {
            loadRequest = n;
        }
    }
    bool backgroundsChanged = false;
    for (int n = 0; n < LSuperPreviewPars::kBackgroundCount; ++n) {
        LLaserPreviewBitmap& bitmap = m_textures.UserBackground(n);
        // An emptied file name removes the background. The bitmap goes now, but its textures are
        // rebuilt only after the record is up to date; a slot without data causes no rebuild.
        if (bitmap.HasData() && next.bgFilename[n]->IsEmpty()) {
            bitmap.Clear();
            backgroundsChanged = true;
        }
    }
    const bool fogTexture =
        next.o_fog_3d != now.o_fog_3d || next.o_fog_3d_64 != now.o_fog_3d_64 ||
        next.o_fog_clouds != now.o_fog_clouds || next.o_fog_cloud_mix != now.o_fog_cloud_mix ||
        next.o_fog_cloud_coverage != now.o_fog_cloud_coverage ||
        next.o_fog_cloud_sharpness != now.o_fog_cloud_sharpness ||
        next.o_fog_mul != now.o_fog_mul || next.o_fog_base_freqs != now.o_fog_base_freqs ||
        next.o_fog_structure != now.o_fog_structure;
    const bool allTextures = next.o_texture_bi_linear != now.o_texture_bi_linear ||
                             next.o_texture_tri_linear != now.o_texture_tri_linear ||
                             next.o_texture_mipmap != now.o_texture_mipmap;
    const bool beamTexture = next.o_beam_pow != now.o_beam_pow ||
                             next.o_beam_glow != now.o_beam_glow ||
                             next.o_beam_glow_pow != now.o_beam_glow_pow;
    // Includes the three texture flags, so InitGlState runs before any fog, beam or full texture
    // rebuild. A change of o_fog_mul alone, for example, leads to InitGlState, BuildTexture(3) and
    // a redraw.
    const bool glState =
        fogTexture || allTextures || beamTexture || next.o_point_smooth != now.o_point_smooth ||
        next.o_line_smooth != now.o_line_smooth || next.o_polygon_smooth != now.o_polygon_smooth ||
        next.o_enable_hints != now.o_enable_hints ||
        next.o_point_smooth_nicest != now.o_point_smooth_nicest ||
        next.o_line_smooth_nicest != now.o_line_smooth_nicest ||
        next.o_polygon_smooth_nicest != now.o_polygon_smooth_nicest ||
        next.o_perspective_nicest != now.o_perspective_nicest ||
        next.o_line_width != now.o_line_width || next.o_no_blending != now.o_no_blending;

    Pars().Assign(next, kSuperPreviewAllGroups);
    ResetChannelDefaults();

    if (recreate) {
        // A failed recreation also skips the request switches below; after a successful one they
        // are still handled.
        if (!RecreateWindowKeepMode()) {
            return;
        }
    } else {
        if (glState) {
            InitGlState();
        }
        if (allTextures) {
            m_textures.BuildAllTextures();
        } else {
            if (fogTexture) {
                m_textures.BuildTexture(3);
            }
            if (beamTexture) {
                m_textures.BuildTexture(5);
            }
            if (backgroundsChanged) {
                m_textures.BuildBackgroundTextures();
            }
        }
        RedrawNow();
    }
    // The request switches act as buttons, and only when the user pressed them.
    if ((message.GetFlags() & LValueMsg::kFlagByUser) == 0) {
        // A change without the user flag has already updated the record and the picture. Stopping
        // here keeps it from opening a dialog or overwriting the stored defaults.
        return;
    }
    if (resetRequest) {
        ApplyDriverOpenGlDefaults();
    }
    if (defaultRequest) {
        static_cast<void>(LoadOpenGlDefaults(true));
    }
    if (saveRequest) {
        static_cast<void>(SaveOpenGlDefaults());
    }
    if (loadRequest >= 0) {
        BackgroundFileDialog(loadRequest);
    }
}

void LSuperPreview::ApplyParameters(const XAString<char>& text) {
    AttachToValues();
    m_parameters.ApplyFileText(text);
}

void LSuperPreview::ResetChannelParameters() {
    // Empty text takes the same path as a stream file's parameters, so undoing them needs no
    // separate code.
    ApplyParameters(XAString<char>());
}

void LSuperPreview::ResetParameters(bool withFileSettings, uint32_t mask) {
    AttachToValues();
    m_parameters.ResetToReference(withFileSettings, mask);
}

// Overwrites six switches of `record` and leaves its other fields alone. Without a current context
// the record stays as it was, so the callers find no difference and write nothing.
void LSuperPreview::ApplyDriverQuirks(LSuperPreviewPars& record) {
    if (!MakeGlCurrent()) {
        return;
    }
    // If the query fails OpenGL leaves the array untouched, and the widest line, range[1], then
    // counts as 1.
    GLfloat range[2] = {1.0F, 1.0F};
    glGetFloatv(GL_LINE_WIDTH_RANGE, range);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const PreviewOpenGlSwitches switches = PreviewDriverSwitches(renderer, range[1]);
    record.o_force_generic_opengl = switches.forceGeneric;
    record.o_enhanced_lines = switches.enhancedLines;
    record.o_enhanced_lines_beam = switches.enhancedLinesBeam;
    record.o_beam_profile = switches.beamProfile;
    record.o_polygon_smooth = switches.polygonSmooth;
    record.o_fog_3d = switches.fog3d;
}

void LSuperPreview::ApplyDriverOpenGlDefaults() {
    m_parameters.MarkOpenGlDefaultsEstablished();
    if (!LSuperPreviewParsGlobals::Exists()) {
        return;
    }
    RegisterSuperPreviewValues(nullptr);
    // Read once, before the first push. That push can switch the generic renderer off, which
    // recreates the window, and the new context may report a different renderer; the second pass
    // then asks that one.
    const int passes = Pars().o_force_generic_opengl ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // The batch lives for one pass, so it has ended before the next pass reads the record.
        LValueChangeBatch batch(LValueMsg::kFlagsProgrammatic);
        const LSuperPreviewPars& reference = LSuperPreviewParsGlobals::Get().GetReference();
        LSuperPreviewPars work;
        work.Assign(reference, kSuperPreviewAllGroups);
        ApplyDriverQuirks(work);
        if (!work.Equals(reference, kSuperPreviewAllGroups)) {
            work.SetAsReference();
        }
        // The same switches go over the current record, separately from the reference above, so
        // the user's other settings survive. Either side is written only when it differs.
        work.Assign(Pars(), kSuperPreviewAllGroups);
        ApplyDriverQuirks(work);
        if (!work.Equals(Pars(), kSuperPreviewAllGroups)) {
            work.PushToValues(kSuperPreviewAllGroups);
        }
    }
}

bool LSuperPreview::LoadOpenGlDefaults(bool fallBack) {
    if (!LSuperPreviewParsGlobals::Exists()) {
        return false;
    }
    RegisterSuperPreviewValues(nullptr);
    // Twice: the first pass's notifications may change the record the second one starts from.
    for (int pass = 0; pass < 2; ++pass) {
        LSuperPreviewPars work;
        work.Assign(Pars(), kSuperPreviewAllGroups);
        // The result is false even when the driver's defaults were applied instead, so true means
        // that both passes read the stored defaults.
        if (!work.ReadOpenGlDefaults()) {
            if (fallBack) {
                ApplyDriverOpenGlDefaults();
            }
            return false;
        }
        if (!work.Equals(Pars(), kSuperPreviewAllGroups)) {
            work.PushToValues(kSuperPreviewAllGroups);
        }
    }
    return true;
}

bool LSuperPreview::SaveOpenGlDefaults() {
    // Writes the window's record, not the live values. OnValueNotify assigns the record before it
    // handles a save request, so the new settings are included.
    return Pars().WriteOpenGlDefaults();
}
