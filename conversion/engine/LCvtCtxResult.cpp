/*
 * Keeps a conversion's final picture and its point counts. The picture arrives by copy
 * (StageResult) or by move (TakeFinalPicture), and both paths end in KeepResult, which hands it on
 * before updating the counts.
 */
#include "conversion/engine/LCvtCtxResult.h"

#include "conversion/engine/LSuperPreviewHandOffInterface.h"
#include "conversion/picture/LPic.h"

#include <utility>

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
    // Counts come from the source, so they are right even when the copy failed and m_result is
    // empty.
    KeepResult(picture);
}

void LCvtCtxResult::TakeFinalPicture(LPic& picture) {
    LPic* taken = m_result.New();
    if (taken == nullptr) {
        KeepResult(picture);
        return;
    }
    *taken = std::move(picture);
    taken->SetGrowStep(0);
    // The points have moved out of `picture`, so the counts must be read from `taken`.
    KeepResult(*taken);
}

void LCvtCtxResult::KeepResult(const LPic& picture) {
    if (m_result && o_display_in_super_preview) {
        HandPictureToSuperPreview(*this, m_result, m_aspectX, m_aspectY);
    }
    m_pointCount = picture.GetCount();
    m_pointEstimate = picture.GetPointEstimate();
    // With 5 points and estimate 0 the output points are counted here; with 0 points the estimate
    // stays as given.
    if (m_pointCount > 0 && m_pointEstimate <= 0) {
        m_pointEstimate = picture.CountOutputPoints(*this);
    }
}
