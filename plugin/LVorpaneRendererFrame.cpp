// One laser frame: its abort and time limit, number and file name, view, the line extraction of
// each stereo eye, the depth normalisation, and then its outputs.

#include "platform/host/Interface.h"
#include "plugin/InteractiveView.h"
#include "plugin/LVorpaneRenderer.h"
#include "scene/ExtractLaserFrame.h"
#include "scene/LShadeRequest.h"
#include "system/base/SaturatingCast.h"
#include "system/tasks/LTimerService.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

/// The host's scene as the colouring asks it: the render's root and the host's ambient light.
class HostShadeScene final : public LShadeSceneInterface {
public:
    // Keeps a plain pointer without owning it, so the root node must outlive this object.
    explicit HostShadeScene(INode* root) noexcept : m_root(root) {}
    INode* GetRootNode() override { return m_root; }
    Color GetAmbient(TimeValue t) override {
        // The host also reports how long the ambient value stays valid. That interval is dropped,
        // so each call asks again for its own time.
        Interval valid = FOREVER;
        const Point3 ambient = GetCOREInterface()->GetAmbient(t, valid);
        return Color(ambient.x, ambient.y, ambient.z);
    }

private:
    INode* m_root;
};

/// A new empty picture; empty when memory is short.
XRef<LPic> NewPicture() {
    XRef<LPic> picture;
    static_cast<void>(picture.New());
    return picture;
}

} // namespace

// Pads the digits to four and puts the sign in front separately, because the width in "%04d" would
// count the minus sign: 7 gives "0007", -12 gives "-0012", 12345 stays "12345". The magnitude is
// taken in 64 bits because the lowest int32_t has no positive counterpart in 32.
XAString<char> LaserFrameNumberText(int32_t number) {
    const int64_t magnitude = std::llabs(int64_t{number});
    char text[24];
    if (magnitude > 9999) {
        std::snprintf(text, sizeof text, "%d", number);
    } else {
        std::snprintf(text, sizeof text, "%s%04d", number < 0 ? "-" : "",
                      static_cast<int>(magnitude));
    }
    return XAString<char>(text);
}

// Finds the depth range, derives one shift and one factor from it, and applies both to each point,
// so relative depths survive until the final clamp.
void NormalizePictureDepth(LPic& picture, const LCvtPars& pars) {
    const bool centre = pars.o_preserve_z_auto_center;
    const bool scaleDown = pars.o_preserve_z_auto_scale_down;
    const int32_t count = picture.GetCount();
    // With both automatic options off, the points stay untouched, offset and scale included. The
    // count test also protects the read of the first point below.
    if (!pars.o_preserve_z || !(centre || scaleDown) || count <= 0) {
        return;
    }
    double zmin = picture[0].z;
    double zmax = picture[0].z;
    for (int32_t i = 1; i < count; ++i) {
        zmin = std::min(zmin, picture[i].z);
        zmax = std::max(zmax, picture[i].z);
    }
    double shift = centre ? -(zmax + zmin) / 2.0 : 0.0;
    shift += pars.o_preserve_z_offset;
    // The range moves along with the offset, so the factor below is fitted to the depths as they
    // will be after the shift.
    zmin += shift;
    zmax += shift;
    double factor = 1.0;
    if (scaleDown) {
        if (zmax > 1.0) {
            factor = 1.0 / zmax;
        }
        // The tighter side wins. A shifted range of -3 to 2 first gives 1/2 from the far end, then
        // 1/3 from the near one, and ends as -1 to 0.67.
        if (zmin < -1.0 && -1.0 / zmin < factor) {
            factor = -1.0 / zmin;
        }
    }
    // The user's scale comes after the fit and can push points out of range again, which is why
    // the loop clamps to -1..1.
    factor *= pars.o_preserve_z_scale;
    for (int32_t i = 0; i < count; ++i) {
        picture[i].z = std::clamp((picture[i].z + shift) * factor, -1.0, 1.0);
    }
}

bool LVorpaneRenderer::RenderLaserFrame(bool sendLaser, bool writeSwf, TimeValue t, Bitmap* bitmap,
                                        const FrameRendParams& frp, HWND window,
                                        RendProgressCallback* progress,
                                        const ViewParams* frameView) {
    LRenderState& state = renderState;
    LRenderResult& result = renderResult;
    result.frameStartTicks = GetSysTicks();
    result.extractionEndTicks = 0;
    result.frameEndTicks = 0;
    // Must be cleared before the timer starts and before any extraction, since ExtractEye drops
    // the frame when it finds this flag set.
    timeSliceExpired.store(0);
    // Whatever way the frame ends, the time limit is cancelled, waiting for a callback that runs
    // right now, so that none sets the abort byte of a later frame.
    struct FrameEnd {
        LVorpaneRenderer& renderer;
        ~FrameEnd() { GetTimerService().Cancel(&renderer.frameTimer); }
    } frameEnd{*this};

    if (progress != nullptr && progress->Progress(1, 100) == RENDPROG_ABORT) {
        timeSliceExpired.store(1);
        return false;
    }
    // -1 stands for no limit; SetFrameJobFields tests for a value of at least 0 before it passes a
    // remainder on to the conversion.
    result.timeLimitTicks = -1;
    if (state.IsPreview() && cvtPars.o_time_limit_en) {
        // Seconds become ticks of 1/100 s, with a half added for rounding: a limit of 0.25 s is 25
        // ticks.
        result.timeLimitTicks = SaturateToInt32(cvtPars.o_time_limit * 100.0 + 0.5);
        static_cast<void>(frameTimer.Start(result.timeLimitTicks, this, false));
    }

    // Outside simple pacing the number counts frames sent to the laser, so a frame that is not
    // sent keeps the previous number. Simple pacing derives it from the scene time instead.
    if (state.pacing != LLaserPacing::Simple) {
        state.frameNumber += sendLaser ? 1 : 0;
    } else {
        state.frameNumber = t / GetTicksPerFrame();
    }
    LLaserFrameOutput output;
    output.sendLaser = sendLaser;
    output.writeSwf = writeSwf;
    output.t = t;
    output.number = state.frameNumber;
    const XAString<char> numberText = LaserFrameNumberText(state.frameNumber);
    output.frameFileName = state.framePathStem + numberText + ".AI";
    output.pictureName = FramePictureName(state.framePathStem, numberText);
    output.window = window;
    output.bitmap = bitmap;
    output.progress = progress;
    output.timeLimitTicks = result.timeLimitTicks;

    if (frameView != nullptr) {
        state.viewParams = *frameView;
    }
    // Runs after the caller's view is copied, so a camera node has the last word. A zero render
    // size falls back to the bitmap's, as it does in ExtractEye, so that view and extraction agree
    // on the dimensions.
    if (state.viewNode != nullptr) {
        const RendParams& rp = state.rendParams;
        const int width = rp.width != 0 || bitmap == nullptr ? rp.width : bitmap->Width();
        const int height = rp.height != 0 || bitmap == nullptr ? rp.height : bitmap->Height();
        ViewFromCameraNode(state.viewNode, t, state.viewParams, width, height);
    }

    const bool stereo = cvtPars.o_max_3d_enabled;
    // Two passes are needed only when both eyes go into the same picture; each of the three other
    // stereo options extracts a single eye per frame.
    const int eyes = stereo && !cvtPars.o_max_3d_zorlavan && !cvtPars.o_max_3d_left_only &&
                             !cvtPars.o_max_3d_right_only
                         ? 2
                         : 1;
    // Slot 0 receives the extracted lines and slot 1 the converted picture that FetchFrameResult
    // fills in. Both are replaced here so that nothing of the previous frame remains.
    result.resultPictures[0] = NewPicture();
    result.resultPictures[1] = NewPicture();
    result.resultPointCount = -1;
    result.displayedPointCount = -1;
    result.displayRate = 0.0;
    for (int eye = 0; eye < eyes; ++eye) {
        if (!ExtractEye(eye, eyes, t, frp, bitmap, progress)) {
            return false;
        }
    }
    if (result.resultPictures[0]) {
        // Runs once both eyes are merged, so they share one shift and factor and keep their depths
        // relative to each other.
        NormalizePictureDepth(*result.resultPictures[0], cvtPars);
    }
    result.extractionEndTicks = GetSysTicks();
    output.picture = result.resultPictures[0];
    output.width = frameWidth;
    output.height = frameHeight;
    // SetFrameJobFields subtracts this from the time limit, leaving the conversion the rest: with
    // a limit of 25 ticks and 10 spent here, 15 remain.
    output.extractionTicks = result.extractionEndTicks - result.frameStartTicks;
    return OutputLaserFrame(output);
}

bool LVorpaneRenderer::ExtractEye(int eye, int eyes, TimeValue t, const FrameRendParams& frp,
                                  Bitmap* bitmap, RendProgressCallback* progress) {
    const LRenderState& state = renderState;
    // A reference to the slot itself, so the assignments further down change which picture the
    // frame result holds.
    XRef<LPic>& picture = renderResult.resultPictures[0];
    if (!picture) {
        // No picture to extract into (memory is short): the frame would lose its lines.
        return false;
    }
    const bool stereo = cvtPars.o_max_3d_enabled;
    bool left = true;
    if (stereo) {
        if (eyes == 2) {
            left = eye == 0;
        } else if (cvtPars.o_max_3d_left_only) {
            left = true;
        } else if (cvtPars.o_max_3d_right_only) {
            left = false;
        } else {
            // Alternates the eyes by the parity of the sent frames. The count advances only after
            // a successful frame meant for the laser, so a failed or unsent one does not use up an
            // eye's turn.
            left = state.sentFrameCount % 2 == 0;
        }
    }

    // Lives on the stack while the request holds just its address, so the request must not be used
    // after this call returns.
    HostShadeScene scene(state.sceneRoot);
    LFrameRequest request;
    request.sceneRoot = state.sceneRoot;
    request.t = t;
    request.viewParams = state.viewParams;
    request.rendParams = state.rendParams;
    if (bitmap != nullptr) {
        if (request.rendParams.width == 0) {
            request.rendParams.width = bitmap->Width();
        }
        if (request.rendParams.height == 0) {
            request.rendParams.height = bitmap->Height();
        }
    }
    request.frame = frp;
    request.view = &view;
    request.progress = progress;
    request.materialEditorRender = state.kind == LRenderKind::MaterialEditor;
    request.previewRender = state.IsPreview();
    request.scene = &scene;
    if (stereo) {
        const double half = cvtPars.o_max_3d_eye_dist / 2.0;
        // The eyes move apart symmetrically: a distance of 6 shifts the left one by 3 and the
        // right one by -3.
        request.eyeShift = left ? half : -half;
        request.zeroParallaxDistance = cvtPars.o_max_3d_plane_dist;
    }
    request.picture = picture.Get();
    // The flag is checked even after a successful extraction, so a picture finished too late is
    // dropped as well.
    if (!ExtractLaserFrame(*this, request) || timeSliceExpired.load() != 0) {
        return false;
    }

    if (!stereo) {
        return true;
    }
    if (cvtPars.o_max_3d_anaglyph) {
        // Has to happen before the merge, while the picture still holds the points of one eye
        // only.
        picture->ToAnaglyphColors(left ? LAnaglyphEye::Left : LAnaglyphEye::Right);
    }
    if (eyes == 2) {
        if (eye == 0) {
            // The first eye's picture is parked before the slot gets an empty one for the second
            // pass. If that allocation fails, the second pass stops at its picture check.
            firstEyePicture = picture;
            picture = NewPicture();
        } else {
            const LPic& second = *picture;
            if (!firstEyePicture->AppendPoints(second.GetPoints(), second.GetCount())) {
                firstEyePicture = XRef<LPic>();
                return false;
            }
            // This releases the second eye's picture from the slot, so the reference to it above
            // must not be used from here on.
            picture = firstEyePicture;
            firstEyePicture = XRef<LPic>();
        }
    }
    return true;
}

bool LVorpaneRenderer::OutputLaserFrame(const LLaserFrameOutput& frame) {
    // ConvertAndOutputFrame advances the sent count itself, hence the early return; counting below
    // as well would count the frame twice and upset the eye alternation.
    if (frameOutputs == nullptr) {
        return ConvertAndOutputFrame(frame);
    }
    if (!frameOutputs->OutputLaserFrame(*this, frame, renderResult)) {
        return false;
    }
    renderState.sentFrameCount += frame.sendLaser ? 1 : 0;
    return true;
}

// Restores the picture, count and rate values that RenderLaserFrame starts with, but leaves the
// tick fields alone. Either picture can be empty when memory is short, so users must check.
void LVorpaneRenderer::ResetInteractiveResult() {
    LRenderResult& result = renderResult;
    result.resultPictures[0] = NewPicture();
    result.resultPictures[1] = NewPicture();
    result.resultPointCount = -1;
    result.displayedPointCount = -1;
    result.displayRate = 0.0;
}
