#pragma once

// The conversion context: what one conversion carries from its submitter through the worker into
// every conversion pass.
//
//     LCvtCtx         the 356 parameters (the base record), the abort flag, the error, the
//                     previous picture for animation correlation, the info text, and the stage
//                     hooks through which the per-picture job reports its pictures and values
//     LCvtCtxResult   the context the worker runs (engine/LCvtCtxResult.h): it also keeps the
//                     final picture with its point count, output-point estimate and the two
//                     aspect factors of the picture area
//
// Stages: stage 1 is the scaled input picture, reported by the per-picture job before the passes
// run; stage 3 is the final converted picture, reported by the output step. `o_stop_after_ps`
// raises the abort flag once a reported stage reaches it: 1 stops every conversion before the
// passes, 2 and 3 after the final picture was kept.
//
// Invariants:
// - The anchor pointers of the base record point into this context (the record's rule).
// - The abort flag goes from 0 to 1 at most once during a run; only the worker clears it, when it
//   takes the next job. It is the one field other threads touch: the kicker's cancel and the
//   worker's stop set it on the user-interface thread, the job's watchdog on the timer task, and
//   the passes poll it; so it is atomic and needs no lock.
// - The error follows the first-error-wins rule of CError. After an abort, ReportPicture and
//   ReportStage do nothing.
// - Copies share the previous picture, the result picture, the info text and the picture folder;
//   they never duplicate a picture.
// - Everything but the abort flag belongs to the thread that runs the conversion.

#include "conversion/record/LCvtPars.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

#include <atomic>
#include <cstdint>

class LPic;
class TakenFolder;

/// A source of stage texts (ReportStageText): asked for one of its two texts.
class LCvtStageTextSourceInterface {
public:
    /// The second text when `second` is set, else the first; `flag` is passed through from the
    /// report. The empty text means there is nothing to report.
    [[nodiscard]] virtual XAString<char> GetStageText(bool second, bool flag) const = 0;

protected:
    ~LCvtStageTextSourceInterface() = default;
};

class LCvtCtx : public LCvtPars {
public:
    /// The scaled input picture, reported before the passes run.
    static constexpr int32_t kInputStage = 1;
    /// The final converted picture, reported by the output step.
    static constexpr int32_t kFinalStage = 3;

    /// Every parameter at its default, abort clear, no error, no previous picture, empty info.
    LCvtCtx() noexcept = default;

    /// A copy of every field: all parameter groups, the abort flag, the error, and the previous
    /// picture, info text and picture folder shared.
    LCvtCtx(const LCvtCtx& other) noexcept;

    /// Copies every field as the copy constructor does. Assigning a context to itself changes
    /// nothing.
    LCvtCtx& operator=(const LCvtCtx& other) noexcept;

    virtual ~LCvtCtx() = default;

    // --- Abort ---

    /// True once the conversion is to stop at the next poll. Any thread.
    [[nodiscard]] bool IsAborted() const noexcept {
        return m_abort.load(std::memory_order_relaxed);
    }

    /// Raises the abort flag. Any thread.
    void SetAbort() noexcept { m_abort.store(true, std::memory_order_relaxed); }

    /// Lowers the abort flag: only the worker, when it takes a job, before the conversion runs.
    void ClearAbort() noexcept { m_abort.store(false, std::memory_order_relaxed); }

    // --- Error, previous picture, info text ---

    /// The conversion's error (first error wins).
    [[nodiscard]] CError& GetError() noexcept { return m_error; }
    [[nodiscard]] const CError& GetError() const noexcept { return m_error; }

    /// Replaces the error by `error` as it stands (an empty record clears it).
    void ResetError(const CError& error = CError()) noexcept { m_error = error; }

    /// On entry the picture kept from the last successful conversion (none after a reset); on exit
    /// the picture to keep for the next one (animation correlation).
    [[nodiscard]] const XRef<LPic>& GetPreviousPicture() const noexcept { return m_previous; }
    void SetPreviousPicture(const XRef<LPic>& picture) noexcept { m_previous = picture; }

    /// A text handed to the caller with the result; no step of the conversion sets it.
    [[nodiscard]] const XAString<char>& GetInfoText() const noexcept { return m_info; }
    void SetInfoText(const XAString<char>& text) noexcept { m_info = text; }

    /// The folder the output step writes the picture file into (`o_local_write`): a folder its
    /// submitter took and holds open (platform/win/TakenFolder.h, a render's catalogue folder),
    /// written through its descriptor under the file's plain name. None: the file goes by the
    /// path `o_dest_dir` names (a job of a caller that names a folder the user gave).
    [[nodiscard]] const XRef<TakenFolder>& GetPictureFolder() const noexcept {
        return m_pictureFolder;
    }
    void SetPictureFolder(const XRef<TakenFolder>& folder) noexcept { m_pictureFolder = folder; }

    /// Applies the output colour model of the parameters to `picture` (LPic::ApplyColorModel).
    void ApplyColorModel(LPic& picture) const noexcept;

    // --- Stage hooks ---

    /// Reports a picture of stage `stage`. Nothing once aborted. When WantsPicture(stage): stage 3
    /// goes to StageResult as it is; any other stage as a copy (grow step 0) with the output
    /// colour model applied, which is discarded afterwards. Then, when `o_stop_after_ps` is not 0
    /// and `stage` reaches it, raises the abort flag.
    virtual void ReportPicture(int32_t stage, LPic& picture);

    /// ReportPicture of the final picture (stage 3) by a caller that is done with it: when
    /// wanted it goes to TakeFinalPicture, which may take its points and leave it empty.
    void ReportFinalPicture(LPic& picture);

    /// Reports a value of stage `stage`. Nothing once aborted. When WantsInfo(stage): StageInfo
    /// with the value and no text. Then, when `o_stop_after_bs` is not 0 and `stage` reaches it,
    /// raises the abort flag.
    virtual void ReportStage(int32_t stage, int32_t value);

    /// The text form of ReportStage: when not aborted and WantsInfo(stage), asks `source` for its
    /// text (`second` selects which, `flag` is passed on) and hands a text that is not empty to
    /// StageInfo with the value 0; then the `o_stop_after_bs` test as in ReportStage.
    virtual void ReportStageText(int32_t stage, const LCvtStageTextSourceInterface& source,
                                 bool second, bool flag);

    /// Whether the stage's picture is wanted: false for every stage here.
    [[nodiscard]] virtual bool WantsPicture(int32_t stage) const;

    /// Whether the stage's values are wanted: false for every stage here.
    [[nodiscard]] virtual bool WantsInfo(int32_t stage) const;

    /// Receives a wanted picture; does nothing here.
    virtual void StageResult(int32_t stage, const LPic& picture);

    /// Receives the wanted final picture of ReportFinalPicture, which its caller no longer needs;
    /// StageResult(kFinalStage, picture) here.
    virtual void TakeFinalPicture(LPic& picture);

    /// Receives a wanted value or text; does nothing here.
    virtual void StageInfo(int32_t stage, int32_t value, const XAString<char>& text);

    /// Whether the range of the scaled input picture is wanted (ReportRange): false here, so the
    /// job does not measure it.
    [[nodiscard]] virtual bool WantsRange() const;

    /// Receives the symmetric range of the scaled input picture, once per conversion, when
    /// WantsRange; does nothing here.
    virtual void ReportRange(double xmin, double xmax, double ymin, double ymax, double zmin,
                             double zmax);

private:
    // ReportPicture and ReportFinalPicture: `deliver` hands a wanted picture on.
    template <class Deliver>
    void Report(int32_t stage, Deliver deliver);

    std::atomic<bool> m_abort{false};
    CError m_error;
    XRef<LPic> m_previous;
    XAString<char> m_info;
    XRef<TakenFolder> m_pictureFolder;
};
