/*
 * Carries the parameters, abort flag, error and previous picture of a conversion, and is where its
 * stages report their progress. Each report first checks the abort flag, then asks a virtual Wants
 * method whether anyone listens, delivers if so, and finally raises the abort flag once the
 * configured stop stage is reached. The base context wants nothing; the result context accepts the
 * final picture only and keeps it with its point count and estimate.
 */
#include "conversion/engine/LCvtCtx.h"

#include "conversion/engine/LSuperPreviewHandOffInterface.h"
#include "conversion/picture/LPic.h"

#include <utility>

// The abort flag is read and passed on by value, so a copy of an aborted context starts out
// aborted.
LCvtCtx::LCvtCtx(const LCvtCtx& other) noexcept
    : LCvtPars(other), m_abort(other.IsAborted()), m_error(other.m_error),
      m_previous(other.m_previous), m_info(other.m_info) {}

LCvtCtx& LCvtCtx::operator=(const LCvtCtx& other) noexcept {
    if (this != &other) {
        Assign(other, AllGroups);
        m_abort.store(other.IsAborted(), std::memory_order_relaxed);
        m_error = other.m_error;
        m_previous = other.m_previous;
        m_info = other.m_info;
    }
    return *this;
}

void LCvtCtx::ApplyColorModel(LPic& picture) const noexcept {
    picture.ApplyColorModel(*this);
}

// Delivery comes before the stop check, so the stop stage itself is still delivered. With
// o_stop_after_ps at 3, stages 1 and 2 pass, and stage 3 is delivered and then aborts; 0 sets no
// limit.
template <class Deliver>
void LCvtCtx::Report(int32_t stage, Deliver deliver) {
    if (IsAborted()) {
        return;
    }
    if (WantsPicture(stage)) {
        deliver();
    }
    if (o_stop_after_ps != 0 && stage >= o_stop_after_ps) {
        SetAbort();
    }
}

void LCvtCtx::ReportPicture(int32_t stage, LPic& picture) {
    Report(stage, [&] {
        if (stage == kFinalStage) {
            StageResult(stage, picture);
        } else {
            // The colour model goes onto a copy, because the conversion continues with the working
            // picture.
            LPic copy(picture, 0);
            ApplyColorModel(copy);
            StageResult(stage, copy);
        }
    });
}

// The picture may be moved from here, so callers must not rely on its contents afterwards.
void LCvtCtx::ReportFinalPicture(LPic& picture) {
    Report(kFinalStage, [&] { TakeFinalPicture(picture); });
}

void LCvtCtx::ReportStage(int32_t stage, int32_t value) {
    if (IsAborted()) {
        return;
    }
    if (WantsInfo(stage)) {
        StageInfo(stage, value, XAString<char>());
    }
    if (o_stop_after_bs != 0 && stage >= o_stop_after_bs) {
        SetAbort();
    }
}

void LCvtCtx::ReportStageText(int32_t stage, const LCvtStageTextSourceInterface& source,
                              bool second, bool flag) {
    if (IsAborted()) {
        return;
    }
    if (WantsInfo(stage)) {
        // The text is built only when wanted. An empty one is not delivered, but the stop check
        // below still applies.
        if (const XAString<char> text = source.GetStageText(second, flag); !text.IsEmpty()) {
            StageInfo(stage, 0, text);
        }
    }
    if (o_stop_after_bs != 0 && stage >= o_stop_after_bs) {
        SetAbort();
    }
}

bool LCvtCtx::WantsPicture(int32_t /*stage*/) const {
    return false;
}

bool LCvtCtx::WantsInfo(int32_t /*stage*/) const {
    return false;
}

void LCvtCtx::StageResult(int32_t /*stage*/, const LPic& /*picture*/) {}

// Forwards by default, so a context that overrides only StageResult also receives the final
// picture.
void LCvtCtx::TakeFinalPicture(LPic& picture) {
    StageResult(kFinalStage, picture);
}

void LCvtCtx::StageInfo(int32_t /*stage*/, int32_t /*value*/, const XAString<char>& /*text*/) {}

bool LCvtCtx::WantsRange() const {
    return false;
}

void LCvtCtx::ReportRange(double /*xmin*/, double /*xmax*/, double /*ymin*/, double /*ymax*/,
                          double /*zmin*/, double /*zmax*/) {}

LCvtCtxResult& LCvtCtxResult::operator=(const LCvtCtxResult& other) noexcept {
    if (this != &other) {
        LCvtCtx::operator=(other);
        m_result = other.m_result;
        m_pointCount = other.m_pointCount;
        m_pointEstimate = other.m_pointEstimate;
        m_aspectX = other.m_aspectX;
        m_aspectY = other.m_aspectY;
    }
    return *this;
}

LCvtCtxResult::~LCvtCtxResult() {
    m_result.Reset();
}

bool LCvtCtxResult::WantsPicture(int32_t stage) const {
    return stage == kFinalStage;
}

void LCvtCtxResult::StageResult(int32_t stage, const LPic& picture) {
    if (stage != kFinalStage) {
        return;
    }
    if (LPic* copy = m_result.New(); copy != nullptr) {
        copy->SetGrowStep(0);
        if (!copy->Assign(picture)) {
            // A copy without the points would be published as the result: none is better.
            m_result.Reset();
        }
    }
    // Takes the counts from the source picture, so they are recorded even when the copy failed.
    KeepResult(picture);
}

void LCvtCtxResult::TakeFinalPicture(LPic& picture) {
    LPic* taken = m_result.New();
    // Without a new picture nothing is moved, so the counts can still come from the intact source.
    if (taken == nullptr) {
        KeepResult(picture);
        return;
    }
    *taken = std::move(picture);
    taken->SetGrowStep(0);
    // Must read the new picture, since the source has been moved from.
    KeepResult(*taken);
}

void LCvtCtxResult::KeepResult(const LPic& picture) {
    if (m_result && o_display_in_super_preview) {
        HandPictureToSuperPreview(*this, m_result, m_aspectX, m_aspectY);
    }
    m_pointCount = picture.GetCount();
    m_pointEstimate = picture.GetPointEstimate();
    // Counts only when the estimate is missing: 500 points with estimate 0 are counted, an
    // estimate of 620 is kept, and an empty picture keeps its estimate.
    if (m_pointCount > 0 && m_pointEstimate <= 0) {
        m_pointEstimate = picture.CountOutputPoints(*this);
    }
}
