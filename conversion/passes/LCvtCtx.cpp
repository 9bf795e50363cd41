/*
 * Copies a conversion context and passes the stages of a running conversion on to overridable
 * hooks. Each report keeps one order: nothing happens once the abort flag is up, then a Wants hook
 * decides whether anything is delivered, and last the stop parameter is compared with the stage
 * and may raise the flag. The hooks here want nothing, so a plain context delivers nothing but
 * still honours the stop parameters.
 */
#include "conversion/passes/LCvtCtx.h"

#include "conversion/picture/LPic.h"

// An atomic cannot be copied, so its value is read and seeds a new flag: a copy of an aborted
// context starts aborted.
LCvtCtx::LCvtCtx(const LCvtCtx& other) noexcept
    : LCvtPars(other), m_abort(other.IsAborted()), m_error(other.m_error),
      m_previous(other.m_previous), m_info(other.m_info), m_pictureFolder(other.m_pictureFolder) {}

LCvtCtx& LCvtCtx::operator=(const LCvtCtx& other) noexcept {
    if (this != &other) {
        Assign(other, AllGroups);
        m_abort.store(other.IsAborted(), std::memory_order_relaxed);
        m_error = other.m_error;
        m_previous = other.m_previous;
        m_info = other.m_info;
        m_pictureFolder = other.m_pictureFolder;
    }
    return *this;
}

void LCvtCtx::ApplyColorModel(LPic& picture) const noexcept {
    picture.ApplyColorModel(*this);
}

template <class Deliver>
void LCvtCtx::Report(int32_t stage, Deliver deliver) {
    if (IsAborted()) {
        return;
    }
    if (WantsPicture(stage)) {
        deliver();
    }
    // Tested outside the wanted branch, so an unwanted stage stops the conversion too. With 2,
    // stage 1 passes and stage 3 raises the flag, after its delivery.
    if (o_stop_after_ps != 0 && stage >= o_stop_after_ps) {
        SetAbort();
    }
}

void LCvtCtx::ReportPicture(int32_t stage, LPic& picture) {
    Report(stage, [&] {
        if (stage == kFinalStage) {
            StageResult(stage, picture);
        } else {
            // The colour model changes the picture it is applied to, so it works on a copy and the
            // caller's points keep their colours.
            LPic copy(picture, 0);
            ApplyColorModel(copy);
            StageResult(stage, copy);
        }
    });
}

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

// Forwarding lets a subclass that overrides only StageResult receive the final picture from either
// report method.
void LCvtCtx::TakeFinalPicture(LPic& picture) {
    StageResult(kFinalStage, picture);
}

void LCvtCtx::StageInfo(int32_t /*stage*/, int32_t /*value*/, const XAString<char>& /*text*/) {}

bool LCvtCtx::WantsRange() const {
    return false;
}

void LCvtCtx::ReportRange(double /*xmin*/, double /*xmax*/, double /*ymin*/, double /*ymax*/,
                          double /*zmin*/, double /*zmax*/) {}
