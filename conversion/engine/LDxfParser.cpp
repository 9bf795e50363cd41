// The per-picture job: construction with its connection and watchdog, auto-scaling, the range
// and stage-1 reports, and the sequence that runs the pipeline and the output. The pipeline is in
// ConversionPipeline.cpp, the output step in OutputStep.cpp.

#include "conversion/engine/LDxfParser.h"

#include "conversion/engine/LSendTask.h"
#include "conversion/passes/LCvtClock.h"
#include "conversion/passes/ScalingAndClipping.h"
#include "system/base/SaturatingCast.h"

#include <algorithm>

namespace {

// The box of a picture's drawn segments.
struct Bounds {
    double xmin = 0.0;
    double xmax = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    double zmin = 0.0;
    double zmax = 0.0;
};

Bounds GetLitBounds(const LPic& picture) noexcept {
    Bounds b;
    picture.GetBounds(b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax, LPicBoundsMode::LitPoints);
    return b;
}

// An axis made symmetric around 0: the larger of max and -min.
double SymmetricExtent(double min, double max) noexcept {
    // A range of -3 .. 2 gives 3 and one of 2 .. 5 gives 5, so the interval from -result to result
    // covers both ends.
    return std::max(max, -min);
}

} // namespace

// The observer keeps its null default, so the program's own jobs run unobserved.
LCvtJobEnvironment GetProgramJobEnvironment() noexcept {
    LCvtJobEnvironment environment;
    environment.link = GetCvtLink();
    environment.sendTask = &GetSendTask();
    environment.clock = &GetProgramCvtClock();
    environment.passes = &GetBuiltCvtPasses();
    return environment;
}

int32_t GetWatchdogDelay(double seconds) noexcept {
    // Ticks are hundredths of a second: 2.5 s becomes 250.5 and so 250 ticks, while 0.004 s
    // becomes 0.9, which would be 0 ticks without the lower bound of 1.
    return std::max(1, SaturateToInt32(seconds * 100.0 + 0.5));
}

LDxfParser::LDxfParser(LCvtCtx& context, const LCvtJobEnvironment& environment,
                       const char* text) noexcept
    : LSimpleParser(text), m_context(&context), m_environment(environment),
      m_clock(environment.clock != nullptr ? *environment.clock : GetProgramCvtClock()) {
    // Filled in on the job's own copy, so the caller's environment stays as it was.
    if (m_environment.passes == nullptr) {
        m_environment.passes = &GetBuiltCvtPasses();
    }
    m_deviceName = context.o_zdv_addr_or_name;
    if (m_environment.link != nullptr) {
        m_connection = m_environment.link->GetConnection(m_deviceName.CStr());
        if (!m_connection) {
            context.GetError().SetOutOfMemory();
            return;
        }
    }
    m_explicitClip = context.o_clip_explicit;
    m_clipBox = {context.o_clip_xmin, context.o_clip_xmax, context.o_clip_ymin,
                 context.o_clip_ymax};
    // Started last, because the callback may run on the timer thread before the constructor
    // returns and needs the context pointer and the fired flag in place. The early return above
    // leaves m_watchdogStarted false, so the destructor then has nothing to cancel.
    if (context.o_time_limit_en) {
        m_watchdogStarted =
            m_clock.StartTimer(m_watchdog, GetWatchdogDelay(context.o_time_limit), this);
    }
}

LDxfParser::~LDxfParser() {
    // Done in the destructor's body, while the members that the callback touches still exist.
    if (m_watchdogStarted) {
        m_clock.CancelTimer(m_watchdog);
    }
}

void LDxfParser::TimerFired() noexcept {
    // Stored before the abort goes up: once the pipeline has stopped on that abort, Process finds
    // this flag set and can tell a time limit from another abort.
    m_watchdogFired.store(true);
    m_context->SetAbort();
}

bool LDxfParser::AutoScaling(const LPic& input) {
    LCvtCtx& ctx = *m_context;
    if (!m_picture.Assign(input)) {
        ctx.GetError().SetOutOfMemory();
        return true;
    }
    if (!ctx.o_auto_maximize) {
        return true;
    }
    Bounds b;
    if (m_explicitClip) {
        // Only the part that the clip will keep counts.
        LPic visible(m_picture);
        // Clips a scratch copy only; m_picture keeps its full content here. The z bounds are open
        // because the explicit box has only x and y.
        static_cast<void>(ClipToBox(visible, m_clipBox.xmin, m_clipBox.xmax, m_clipBox.ymin,
                                    m_clipBox.ymax, -kOpenBoxBound, kOpenBoxBound));
        b = GetLitBounds(visible);
    } else {
        b = GetLitBounds(m_picture);
    }
    double cx = 0.0;
    double cy = 0.0;
    double cz = 0.0;
    double s = 1.0;
    // The offsets are added before scaling. Drawn content with x 2 .. 6, y 0 .. 2 and z 0 gives
    // offsets -4, -1, 0 and factor 0.5, so x becomes -1 .. 1 and y -0.5 .. 0.5.
    GetBoxCenterScale(b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax, cx, cy, cz, s);
    Translate(m_picture, cx, cy, cz);
    Scale(m_picture, s);
    if (m_explicitClip) {
        // Same order as for the picture, offset first and then factor, or the box would cut
        // different content: with offset -4 and factor 0.5 an edge at 3 moves to -0.5.
        m_clipBox.xmin = (m_clipBox.xmin + cx) * s;
        m_clipBox.xmax = (m_clipBox.xmax + cx) * s;
        m_clipBox.ymin = (m_clipBox.ymin + cy) * s;
        m_clipBox.ymax = (m_clipBox.ymax + cy) * s;
    }
    return true;
}

bool LDxfParser::ReportInputRange(bool /*vector*/, const XAString<char>& /*name*/) {
    // Measured only for a context that takes it: a sweep over every point.
    if (m_context->WantsRange()) {
        const Bounds b = GetLitBounds(m_picture);
        const double mx = SymmetricExtent(b.xmin, b.xmax);
        const double my = SymmetricExtent(b.ymin, b.ymax);
        const double mz = SymmetricExtent(b.zmin, b.zmax);
        m_context->ReportRange(-mx, mx, -my, my, -mz, mz);
    }
    m_context->ReportPicture(LCvtCtx::kInputStage, m_picture);
    return true;
}

bool LDxfParser::Process(bool vector, bool second, const XAString<char>& name) {
    LCvtCtx& ctx = *m_context;
    // Catches a failed copy in AutoScaling, which shows only in the context's error and not in its
    // return value.
    if (ctx.GetError().IsError()) {
        return false;
    }
    ReportInputRange(vector, name);
    if (!ConvertPicture(vector, second)) {
        if (m_watchdogFired.load()) {
            ctx.GetError().SetMessage(
                XAString<char>::Format(kTimeLimitNotice, ctx.o_time_limit, 1, 2, 16).CStr(), 0);
        }
        return false;
    }
    ctx.ApplyColorModel(m_picture);
    Output(name);
    // This also covers a watchdog that fires after the passes have finished: the error is then
    // "Aborted!" and not the time limit notice.
    if (ctx.IsAborted()) {
        ctx.ResetError(CError("Aborted!", 0));
    }
    return true;
}

CError ConvertAndOutput(LCvtCtx& context, const LPic& input, const XAFsName<char>& name,
                        const LCvtJobEnvironment& environment) {
    context.ResetError();
    XAString<char> jobName = name.GetBaseName();
    if (!context.o_dest_filename.IsEmpty()) {
        jobName = context.o_dest_filename;
    }
    {
        // The inner scope destroys the job before the error is copied for the return, so the
        // watchdog can no longer raise the abort flag by then.
        LDxfParser job(context, environment);
        if (!context.GetError().IsError()) {
            try {
                job.AutoScaling(input);
                job.Process(true, false, jobName);
            } catch (...) {
                // Whatever escapes a step ends the job, with this as its only error.
                context.ResetError(CError("Exception!", 0));
            }
        }
    }
    return context.GetError();
}

CError ConvertAndOutput(LCvtCtx& context, const LPic& input, const XAFsName<char>& name) {
    return ConvertAndOutput(context, input, name, GetProgramJobEnvironment());
}
