/*
 * Starts, holds back and cancels conversions for the interactive job. A kick first passes the
 * suppress and defer counters; if neither holds it back, the kicker registers itself if needed and
 * submits the job to the worker. Parameter notifications only refresh the job's record, so the
 * next submission carries the new values. The first kicker constructed while none is installed
 * becomes the process-wide one and receives the kick at the end of a deferral.
 */
#include "conversion/engine/LConvertKicker.h"

#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/binding/LCvtParsTransfer.h"
#include "conversion/engine/LCvtWorker.h"
#include "system/archive/CError.h"
#include "system/tasks/LMutex.h"
#include "system/values/LValueMsg.h"
#include "system/values/LValueNotifyMsg.h"

namespace {

// The installed kicker; written only by the constructor and destructor of LConvertKicker.
constinit LConvertKicker* g_installedKicker = nullptr;

} // namespace

LConvertKicker::LConvertKicker() noexcept : LConvertKicker(GetConversionWorker()) {}

LConvertKicker::LConvertKicker(LCvtWorker& worker) noexcept : m_worker(worker) {
    if (g_installedKicker == nullptr) {
        g_installedKicker = this;
        static_cast<void>(SetDeferredKick(this));
    }
}

// Uninstalls only itself, so destroying a second kicker leaves the installed one and its deferred
// kick in place.
LConvertKicker::~LConvertKicker() {
    if (g_installedKicker == this) {
        g_installedKicker = nullptr;
        static_cast<void>(SetDeferredKick(nullptr));
    }
    // While the kicker is whole: its reference lets it go before it does.
    LMsgReceiverMS::DisconnectAll();
}

bool LConvertKicker::IsInstalled() const noexcept {
    return g_installedKicker == this;
}

void LConvertKicker::Register() {
    if (m_registered) {
        return;
    }
    RegisterCvtParHandlers(nullptr);
    static_cast<void>(m_converterRef.Connect(this, kPath, nullptr));
    m_registered = true;
    // Reads after connecting: values committed before the connection are picked up here, later
    // ones through OnValueNotify.
    static_cast<void>(LCvtParsTransfer::ReadFromHandlers(m_job.context, LCvtPars::AllGroups));
}

void LConvertKicker::OnValueNotify(const LValueNotifyMsg& message) {
    const uint32_t flags = message.GetFlags();
    // Flags 0x4 alone return here, while 0x404 or 0 go on to the read.
    if ((flags & LValueMsg::kFlagFinalStepOnly) != 0 && (flags & LValueMsg::kFlagPhaseFinal) == 0) {
        return;
    }
    static_cast<void>(LCvtParsTransfer::ReadFromHandlers(m_job.context, LCvtPars::AllGroups));
}

void LConvertKicker::SetPictureAndKick(const XRef<LPic>& picture, float aspectX, float aspectY) {
    m_job.SetInput(picture, aspectX, aspectY);
    Kick();
}

void LConvertKicker::Kick() {
    // Tested before the defer count: with both counters above 0 the kick is not remembered, though
    // one deferred earlier stays pending.
    if (ConversionSuppressCount > 0) {
        m_worker.ClearResult();
        return;
    }
    if (ConversionDeferCount > 0) {
        m_deferred = true;
        m_worker.ClearResult();
        return;
    }
    m_deferred = false;
    Register();
    if (m_job.present) {
        m_worker.Submit(m_job);
        // Cleared only after Submit, so that the submitted job still carries the flag.
        m_job.resetHistory = false;
    }
}

void LConvertKicker::KickIfDeferred() {
    if (m_deferred) {
        Kick();
    }
}

void LConvertKicker::CancelAndWait(int ticks) {
    SystemLockGuard lock;
    m_deferred = false;
    // A later deferred kick submits nothing.
    m_job.present = false;
    m_worker.Cancel();
    if (ticks > 0) {
        // Gives the SystemLock up while it waits, although the kicker holds it. The error of the
        // cancelled conversion is consumed here.
        CError discarded;
        static_cast<void>(m_worker.Fetch(ticks, &discarded, nullptr, nullptr, nullptr, nullptr));
    }
    m_worker.ClearResult();
}

void LConvertKicker::Shutdown() {
    static_cast<void>(m_worker.Stop());
}

LConvertKicker* GetConvertKicker() noexcept {
    return g_installedKicker;
}
