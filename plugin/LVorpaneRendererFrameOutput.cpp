// The second half of a laser frame: the conversion hand-off, the wait for its result (with
// retries and the retry box in a final render), the frame's files, the frame buffer and the SWF
// movie.
//
//     job record (kicker)   edited for the frame under the SystemLock; put back, keep-no-history
//                           flag included, under the SystemLock on every path (a change
//                           committed meanwhile stays)
//     preview frame         one wait of the time limit's rest (+ 1 s); a timeout fails silently,
//                           an error with the failure box
//     final frame           waits in slices of 100 ticks; a failure cancels, pauses and kicks the
//                           same picture again: five times silently, then with the retry box,
//                           which is replaced only when the error's text changes; the laser's
//                           connection is checked only by preview frames that send nothing
//     notices               a conversion that ended with a notice (no picture at the time
//                           limit, a pass left out at its cap) is not retried: the frame and the
//                           notice go into the host's log
//     picture files         go into the partial catalogue folder beside the animation file,
//                           which the render took when its files began: the job gets the folder
//                           held open and writes each picture through it under its plain name
//                           (the render moves them into the catalogue when it finished)

#include "controller/LCvtConnection.h"
#include "conversion/engine/LConvertKicker.h"
#include "conversion/engine/LCvtWorker.h"
#include "conversion/picture/PicFile.h"
#include "conversion/record/LCvtPars.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/host/Time.h"
#include "platform/user/MessageQueue.h"
#include "plugin/DeviceFileName.h"
#include "plugin/LErrorMsgBox.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/archive/CError.h"
#include "system/base/StrHelpers.h"
#include "system/files/FsLayer.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A final frame waits for its conversion in slices of this many ticks.
constexpr int32_t kFetchSlice = 100;
// A preview frame without a time limit waits this long; with one, its rest and this margin.
constexpr int32_t kPreviewFetchWait = 300;
constexpr int32_t kPreviewFetchMargin = 100;
// Silent attempts before the retry box shows.
constexpr int32_t kSilentRetries = 5;
constexpr int32_t kCancelWait = 300;
constexpr const char* kRetryBoxCaption = "vorPane max";

// The kicker's job record, keep-no-history flag and picture folder edited for one frame and put
// back when the frame's conversion ends, whichever way. Both sides take the SystemLock, so that
// nothing that reads the job under it ever sees a half-edited record. Putting back is a three-way
// merge: a parameter still as the frame set it gets its old value back, while one that a committed
// change set meanwhile (the failure box switching the laser display off, say) keeps the new value,
// so that the record keeps mirroring the published values.
class FrameJobEdit {
public:
    template <class Edit>
    FrameJobEdit(LCvtJob& job, bool keepNoHistory, const XRef<TakenFolder>& pictureFolder,
                 Edit edit)
        : m_job(job) {
        LMutexGuard lock(&SystemLock);
        m_saved.Assign(job.context, LCvtPars::AllGroups);
        m_keepNoHistory = job.keepNoHistory;
        m_pictureFolder = job.context.GetPictureFolder();
        edit(static_cast<LCvtPars&>(job.context));
        job.keepNoHistory = keepNoHistory;
        job.context.SetPictureFolder(pictureFolder);
        m_edited.Assign(job.context, LCvtPars::AllGroups);
    }
    ~FrameJobEdit() {
        LMutexGuard lock(&SystemLock);
        static_cast<LCvtPars&>(m_job.context).Merge(m_edited, m_saved, LCvtPars::AllGroups);
        m_job.keepNoHistory = m_keepNoHistory;
        m_job.context.SetPictureFolder(m_pictureFolder);
    }
    FrameJobEdit(const FrameJobEdit&) = delete;
    FrameJobEdit& operator=(const FrameJobEdit&) = delete;

private:
    LCvtJob& m_job;
    LCvtPars m_saved;
    LCvtPars m_edited;
    bool m_keepNoHistory = false;
    XRef<TakenFolder> m_pictureFolder;
};

// The picture file of a frame, or none.
void SetJobFileOutput(LCvtPars& record, const XAFsName<char>& path) {
    if (path.IsEmpty()) {
        record.o_local_write = false;
        return;
    }
    record.o_dest_dir = StripTrailingSlashes(path.GetDirectory());
    record.o_dest_filename = path.GetFileName();
    record.o_local_write = true;
}

// The controller's memory catalogue and picture, or none.
void SetJobDeviceMemoryNames(LCvtPars& record, const XAString<char>& catalogue,
                             const XAString<char>& picture) {
    const bool both = !catalogue.IsEmpty() && !picture.IsEmpty();
    record.o_zdv_cat_name = both ? catalogue : XAString<char>();
    record.o_zdv_pic_name = both ? picture : XAString<char>();
    record.o_zdv_memory = both;
}

} // namespace

LRenderOutputs LVorpaneRenderer::GetFrameOutputs(bool sendLaser) const noexcept {
    LRenderOutputs outputs = renderState.outputs;
    outputs.Set(LRenderOutput::Swf, false);
    return sendLaser ? outputs : LRenderOutputs();
}

XAString<char> LVorpaneRenderer::FramePictureName(const XAString<char>& stem,
                                                  const XAString<char>& numberText) {
    XAString<char> name = XAFsName<char>(stem).GetFileName() + numberText;
    if (name.GetLength() > LVorpaneRenderer::kPictureNameLength) {
        const int32_t keep =
            std::max<int32_t>(0, LVorpaneRenderer::kPictureNameLength - numberText.GetLength());
        name = name.SubString(0, keep) + numberText;
    }
    return MakeDeviceCompatibleName(name);
}

void LVorpaneRenderer::ApplyPaletteName(LCvtPars& record, const XAString<char>& name) noexcept {
    if (name.IsEmpty()) {
        return;
    }
    record.o_color_none = false;
    record.o_color_16 = false;
    record.o_color_hsv = false;
    record.o_ilda_palette = false;
    record.o_pangolin_palette = false;
    const char* text = name.CStr();
    if (StrEqualNoCase(text, "none")) {
        record.o_color_none = true;
    } else if (StrEqualNoCase(text, "pangolin") || StrEqualNoCase(text, "rainbow")) {
        record.o_pangolin_palette = true;
    } else if (StrEqualNoCase(text, "ilda")) {
        record.o_ilda_palette = true;
    } else if (StrEqualNoCase(text, "hsv")) {
        record.o_color_hsv = true;
    } else if (StrEqualNoCase(text, "hsvr")) {
        record.o_pangolin_palette = true;
        record.o_color_hsv = true;
    } else if (StrEqualNoCase(text, "16")) {
        record.o_color_16 = true;
    }
}

int32_t LVorpaneRenderer::SetFrameJobFields(LCvtPars& record, const LLaserFrameOutput& frame,
                                            LRenderOutputs outputs) const {
    const LRenderState& state = renderState;
    record.o_zdv_display = outputs.Has(LRenderOutput::LaserDisplay);
    if (outputs.Has(LRenderOutput::ControllerFile)) {
        // The frames of a render go into a folder named after the animation file, beside it:
        // its partial one until the render puts its files in place (FinishOutputFiles).
        SetJobFileOutput(
            record,
            PictureFolder(PictureStage::Partial).CombineAsWritten(frame.pictureName.CStr()));
    } else {
        record.o_local_write = false;
    }
    if (outputs.Has(LRenderOutput::DeviceMemory)) {
        SetJobDeviceMemoryNames(
            record,
            MakeDeviceCompatibleName(XAFsName<char>(state.renderControllerFile).GetBaseName()),
            frame.pictureName);
    } else {
        SetJobDeviceMemoryNames(record, XAString<char>(), XAString<char>());
    }
    record.o_display_in_super_preview = state.kind != LRenderKind::MaterialEditor;
    if (!state.IsPreview() && outputSettings.maxFpsOn) {
        // Each frame carries at least the points the laser outputs in 1 / limit seconds, so the
        // laser never shows more than limit frames per second. A NaN limit counts as the lowest.
        double limit =
            outputSettings.maxFps >= 10.0 ? std::min(outputSettings.maxFps, 1000.0) : 10.0;
        if (state.pacing != LLaserPacing::Dynamic && state.effectiveFrameRate > limit) {
            limit = state.effectiveFrameRate;
        }
        const double exact = record.o_scp_freq * 1000.0 / limit + 0.5;
        const int32_t points =
            exact >= 1.0 ? static_cast<int32_t>(std::min<double>(
                               exact, static_cast<double>(std::numeric_limits<int32_t>::max())))
                         : 0;
        record.o_point_limit_min = points > 0;
        record.o_point_limit_min_pts = points;
    }
    record.o_override_display_points = state.framePointBudget;
    ApplyPaletteName(record, outputSettings.paletteName);
    int32_t wait = kPreviewFetchWait;
    if (state.IsPreview() && frame.timeLimitTicks >= 0) {
        // Extraction may have used the whole limit already: the conversion then gets none.
        const int32_t remaining = std::max(0, frame.timeLimitTicks - frame.extractionTicks);
        record.o_time_limit = remaining * 0.01;
        record.o_time_limit_en = true;
        wait = remaining + kPreviewFetchMargin;
    } else {
        record.o_time_limit_en = false;
    }
    return wait;
}

bool LVorpaneRenderer::FetchFrameResult(int32_t wait, CError& error) {
    LRenderResult& result = renderResult;
    if (conversionWorker != nullptr) {
        return conversionWorker->Fetch(wait, &error, &result.resultPointCount,
                                       &result.displayedPointCount, &result.resultPictures[1],
                                       &result.connectedDeviceName);
    }
    return FetchConversionResult(wait, &error, &result.resultPointCount,
                                 &result.displayedPointCount, &result.resultPictures[1],
                                 &result.connectedDeviceName);
}

bool LVorpaneRenderer::StopRender(LConvertKicker& kicker) {
    kicker.CancelAndWait(kCancelWait);
    timeSliceExpired.store(1);
    return false;
}

bool LVorpaneRenderer::AwaitFinalConversion(LConvertKicker& kicker,
                                            const LLaserFrameOutput& frame) {
    RendProgressCallback* progress = frame.progress;
    bool done = false;
    int32_t retries = 0;
    int32_t step = 1;
    XRef<LErrorMsgBox> box;
    XAString<char> boxText;
    bool unanswerable = false;
    if (progress != nullptr) {
        progress->SetTitle("Rendering...");
    }
    while (!done) {
        CError error;
        done = FetchFrameResult(kFetchSlice, error);
        if (done) {
            NoteFrameNotice(error, frame);
        }
        if (error.IsError()) {
            // The host says why the frame failed when the render stops at it.
            filesReport.frameFailure = error.GetErrorText().CStr();
            if (retries >= kSilentRetries) {
                const XAString<char> text =
                    XAString<char>("Rendering failed:\n\n") + error.GetErrorText() + "\n\n";
                if (!box || boxText != text) {
                    boxText = text;
                    box = NewErrorMsgBox();
                    if (box) {
                        box->Create(kRetryBoxCaption, text.CStr(), "Retry", "Cancel", nullptr,
                                    LErrorMsgBox::kIconId);
                    }
                    // A program without a screen or played input cannot answer the box: as
                    // with a modal box there, that counts as "Cancel".
                    unanswerable =
                        box && box->m_hWnd != nullptr && !DialogCanBeAnswered(box->m_hWnd);
                }
            }
            done = false;
            ++retries;
            if (progress != nullptr) {
                progress->SetTitle(
                    XAString<char>::Format("Rendering failed! Retry %d...", retries).CStr());
            }
            kicker.CancelAndWait(kCancelWait);
            SysSleep(retryPauseTicks);
            kicker.SetPictureAndKick(frame.picture, aspectX, aspectY);
        }
        step = step <= 100 ? step + 1 : 1;
        if (progress != nullptr && progress->Progress(step, 100) == RENDPROG_ABORT) {
            return StopRender(kicker);
        }
        // Once the message loops end (the X server gone, or the program ends) no one can answer
        // the box any more: as with a box no one could answer from the start.
        if (box && !unanswerable && box->m_hWnd != nullptr && MessageLoopsEnded()) {
            unanswerable = !DialogCanBeAnswered(box->m_hWnd);
        }
        // The box is modeless: its clicks, keys and repaints are handled here, between
        // attempts. An application that quits ends the render as "Cancel" does.
        if (box && !box->PumpMessages(true)) {
            return StopRender(kicker);
        }
        if (box && box->GetResult() == 1) {
            box.Reset();
        } else if (box && (unanswerable || box->GetResult() == 2)) {
            // "Cancel" pressed is the user's cancel; a box no one can answer is none.
            filesReport.cancelled = !unanswerable;
            return StopRender(kicker);
        }
    }
    return true;
}

LConvertKicker* LVorpaneRenderer::GetKicker() const noexcept {
    return conversionKicker != nullptr ? conversionKicker : GetConvertKicker();
}

bool LVorpaneRenderer::ConvertAndOutputFrame(const LLaserFrameOutput& frame) {
    const LRenderOutputs outputs = GetFrameOutputs(frame.sendLaser);
    LConvertKicker* kicker = GetKicker();
    if (frame.picture && kicker != nullptr) {
        int32_t wait = kPreviewFetchWait;
        XAFsName<char> pictureFile;
        // The picture file goes into the partial catalogue folder the render took when its files
        // began, through the folder held open (wherever it is by now), never by its path.
        const XRef<TakenFolder> pictureFolder = outputs.Has(LRenderOutput::ControllerFile)
                                                    ? renderState.pictureFolder
                                                    : XRef<TakenFolder>();
        // A frame only for the SWF movie is no previous picture of the next one.
        const FrameJobEdit edit(
            kicker->GetJob(), !frame.sendLaser, pictureFolder, [&](LCvtPars& record) {
                wait = SetFrameJobFields(record, frame, outputs);
                if (record.o_local_write) {
                    pictureFile = MakePictureFileName(record.o_dest_filename.CStr());
                }
            });
        if (!pictureFile.IsEmpty() && !pictureFolder) {
            // Its folder could not be taken: nothing is written by its path.
            const XAFsName<char> shown =
                MakePictureFolderPath(PictureFolder(PictureStage::Partial).CStr())
                    .CombineAsWritten(pictureFile.CStr());
            ReportWriteError(shown.CStr(), FolderNotTakenError(shown).GetErrorText().CStr(), MB_OK,
                             nullptr);
            return false;
        }
        kicker->SetPictureAndKick(frame.picture, aspectX, aspectY);

        if (renderState.IsPreview()) {
            CError error;
            if (!FetchFrameResult(wait, error)) {
                return false;
            }
            NoteFrameNotice(error, frame);
            // A preview frame that sends nothing to the laser checks that the laser is there
            // (the viewport's status names it). A final one does not: an SWF movie renders
            // without a laser, and a laser that cannot be reached must not fail (and retry) a
            // frame that never goes to it.
            if (outputs.IsEmpty() && !error.IsError()) {
                static_cast<void>(ensureDeviceConnected != nullptr
                                      ? ensureDeviceConnected(&error)
                                      : EnsureLaserDeviceConnected(&error));
            }
            if (error.IsError()) {
                ReportRenderFailure(error.GetErrorText());
                return false;
            }
        } else {
            if (!AwaitFinalConversion(*kicker, frame)) {
                return false;
            }
            if ((outputs.Has(LRenderOutput::ControllerFile) ||
                 outputs.Has(LRenderOutput::DeviceMemory)) &&
                !frame.pictureName.IsEmpty() && !RecordWrittenFrame(frame.pictureName, outputs)) {
                return false;
            }
        }
    }
    renderResult.frameEndTicks = GetSysTicks();
    if (frame.bitmap != nullptr) {
        DrawToFrameBuffer(*frame.bitmap, frame.width, frame.height,
                          renderResult.resultPictures[1].Get(), UsesPaletteColors(cvtPars));
    }
    if (frame.writeSwf && renderState.outputs.Has(LRenderOutput::Swf) && !AddSwfFrame(frame)) {
        return false;
    }
    renderState.sentFrameCount += frame.sendLaser ? 1 : 0;
    return true;
}

void LVorpaneRenderer::NoteFrameNotice(const CError& error, const LLaserFrameOutput& frame) {
    if (error.GetState() != CError::kNotice) {
        return;
    }
    GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, FALSE, kLogTitle, "Frame %d: %s", frame.number,
                                        error.GetMessageText().CStr());
    // Without memory for the number the frame still has its own entry.
    static_cast<void>(renderState.noticedFrames.Append(frame.number));
}

void LVorpaneRenderer::LogNoticedFrames() {
    const XArray<int32_t>& frames = renderState.noticedFrames;
    const int32_t count = frames.GetCount();
    if (count == 0) {
        return;
    }
    XAString<char> numbers;
    for (int32_t i = 0; i < count && i < kNoticedFramesListed; ++i) {
        numbers += XAString<char>::Format(i == 0 ? "%d" : ", %d", frames[i]);
    }
    if (count > kNoticedFramesListed) {
        numbers += ", ...";
    }
    GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, FALSE, kLogTitle,
                                        "%d frame(s) of the render came with a notice: %s", count,
                                        numbers.CStr());
}

bool LVorpaneRenderer::RecordWrittenFrame(const XAString<char>& pictureName,
                                          LRenderOutputs outputs) {
    XArray<XAString<char>>& names = renderState.writtenFrameNames;
    if (outputs.Has(LRenderOutput::ControllerFile) && names.GetCount() == 0 &&
        !WriteOutputFile(renderState.renderControllerFile)) {
        return false;
    }
    if (names.GetReserve() < names.GetCapacity()) {
        static_cast<void>(names.SetReserve(2 * names.GetCapacity()));
    }
    if (!names.Append(pictureName)) {
        // The animation file would lack the frame: the render stops instead.
        ReportRenderFailure(MakeOutOfMemoryError().GetErrorText());
        return false;
    }
    return true;
}

bool LVorpaneRenderer::AddSwfFrame(const LLaserFrameOutput& frame) {
    if (!swfOut.IsOpen()) {
        if (!WriteOutputFile(outputSettings.swfFile)) {
            return false;
        }
        // A movie that cannot start keeps its error, which its close at the end of the render
        // reports.
        static_cast<void>(swfOut.Open(nullptr, false, frame.width, frame.height,
                                      renderState.swfFrameRate, nullptr,
                                      outputSettings.protectSwfLpv != 0));
        swfOut.SetUsePaletteColors(UsesPaletteColors(cvtPars));
    }
    const XRef<LPic>& converted = renderResult.resultPictures[1];
    if (converted) {
        static_cast<void>(swfOut.AddFrame(*converted, outputSettings.swfLineWidth));
    }
    return true;
}
