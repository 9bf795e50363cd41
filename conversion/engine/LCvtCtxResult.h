#pragma once

// The context the conversion worker runs: the conversion context (LCvtCtx.h) that also keeps the
// final picture, hands it to the Super Preview and counts its points.

#include "conversion/passes/LCvtCtx.h"
#include "system/base/XRef.h"

#include <cstdint>

class LPic;

/// The context the conversion worker runs: keeps the final picture so that the worker can publish
/// it, and hands it to the Super Preview.
///
/// Invariants: the result picture, when there is one, is a picture of its own (not shared with
/// the job's working picture), with grow step 0; the point count and estimate describe the last
/// final picture reported, also when its copy could not be made.
class LCvtCtxResult : public LCvtCtx {
public:
    /// A default context with no result picture, both counts 0 and both aspect factors 1.
    LCvtCtxResult() noexcept = default;

    /// A copy of the context, with the result picture shared, the counts and aspect factors.
    LCvtCtxResult(const LCvtCtxResult& other) noexcept = default;

    /// LCvtCtx::operator=, then the result picture (shared), the counts and the aspect factors.
    LCvtCtxResult& operator=(const LCvtCtxResult& other) noexcept;

    /// Releases the result picture first, then the context.
    ~LCvtCtxResult() override;

    /// True for stage 3 only.
    [[nodiscard]] bool WantsPicture(int32_t stage) const override;

    /// For stage 3 (others return at once):
    /// 1. A new shared picture with grow step 0 becomes the result picture, a copy of `picture`;
    ///    when `o_display_in_super_preview` is set it goes to the Super Preview
    ///    (HandPictureToSuperPreview) with the aspect factors. When memory is short there is no
    ///    result picture and nothing is handed on.
    /// 2. Point count := the picture's number of points; estimate := its point estimate.
    /// 3. When the count is above 0 and the estimate is not, estimate := CountOutputPoints with
    ///    this context's parameters.
    void StageResult(int32_t stage, const LPic& picture) override;

    /// StageResult for stage 3 without the copy: the result picture takes the points of
    /// `picture` (left empty) and then gets grow step 0, which moves them to a block without
    /// slack only when theirs has some. When memory is short for the result picture there is
    /// none, as in StageResult.
    void TakeFinalPicture(LPic& picture) override;

    /// The copy of the final picture; empty until stage 3 was reported (or when it failed).
    [[nodiscard]] const XRef<LPic>& GetResultPicture() const noexcept { return m_result; }

    /// Point records of the final picture.
    [[nodiscard]] int32_t GetPointCount() const noexcept { return m_pointCount; }

    /// Points the laser outputs for the final picture.
    [[nodiscard]] int32_t GetPointEstimate() const noexcept { return m_pointEstimate; }

    /// The aspect factors of the picture area, from the submitter: 1 for the larger side and the
    /// ratio of the smaller to the larger for the other. Nothing in the conversion reads them.
    [[nodiscard]] float GetAspectY() const noexcept { return m_aspectY; }
    void SetAspect(float x, float y) noexcept {
        m_aspectX = x;
        m_aspectY = y;
    }

private:
    // Steps 1 (the hand-off) to 3 of StageResult for the result picture made of `picture`.
    void KeepResult(const LPic& picture);

    XRef<LPic> m_result;
    int32_t m_pointCount = 0;
    int32_t m_pointEstimate = 0;
    float m_aspectX = 1.0f;
    float m_aspectY = 1.0f;
};
