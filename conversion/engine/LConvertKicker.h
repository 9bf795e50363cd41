#pragma once

// The conversion kicker: the one place through which the renderer and the menu commands start
// conversions. It owns the interactive job, whose parameter record mirrors the published
// conversion parameters, and hands it to the conversion worker on every kick.
//
//     committed change at or below "Converter"  -->  job's record := the handlers' values
//     SetPictureAndKick(picture, aspect)         -->  job's input := picture; Kick
//     Kick
//       ConversionSuppressCount > 0   nothing converted; the published result is cleared
//       ConversionDeferCount > 0      remembered (deferred); the published result is cleared
//       otherwise                     the job goes to the worker (a copy), once registered
//     ResumeDeferredConversion   -->  KickIfDeferred: the remembered kick, with the record of
//                                     that moment
//     Cancel                     -->  nothing pending any more, here or in the worker; the
//                                     running conversion aborted; its result consumed
//
// A parameter change never starts a conversion by itself: the parameter manager asks the host to
// render again, and the rendering kicks.
//
// The plug-in keeps one kicker, one of its ordered globals right after the system lock. Its
// construction registers nothing and installs it as the process's one kicker (GetConvertKicker)
// and as the kick that the end of a deferral runs (SetDeferredKick). The plug-in's start-up
// registers it (EnsureRegistered), its shut-down stops the worker (Shutdown).
//
// Invariants:
// - registered goes from false to true once (Register) and is never cleared; from then on the
//   kicker listens at "Converter".
// - After a committed change that is not an intermediate step of a change acting on its final
//   step only, the job's record equals the handlers' values.
// - deferred is set only by a kick while conversions are deferred, and cleared by the next kick
//   that is not suppressed and by cancel.
// - The job stays present after a submission: a later kick converts the same picture again with
//   the record of that moment. Only cancel clears it.
// - Used on the user-interface thread only; only CancelAndWait takes the SystemLock, for the
//   hand-over with the worker. The worker gets copies of the job, never the job itself.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/engine/LCvtJob.h"
#include "conversion/picture/LPic.h"
#include "system/base/XRef.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueNotifyMsgDecoder.h"

class LCvtWorker;

class LConvertKicker : public LMsgReceiverMS,
                       public LValueNotifyMsgDecoder,
                       public LDeferredKickInterface {
public:
    /// The registry path the kicker listens at.
    static constexpr const char* kPath = "Converter";
    /// How long Cancel waits for the running conversion: 3 s.
    static constexpr int kCancelWait = 300;

    /// A kicker on the program's worker (GetConversionWorker): an empty job, not registered,
    /// nothing deferred. Installs it when no other kicker is installed.
    LConvertKicker() noexcept;

    /// The same on `worker`, which must outlive the kicker.
    explicit LConvertKicker(LCvtWorker& worker) noexcept;

    LConvertKicker(const LConvertKicker&) = delete;
    LConvertKicker& operator=(const LConvertKicker&) = delete;

    /// Uninstalls the kicker when it is installed, then lets go of "Converter" and releases the
    /// job. The worker is left as it is (Shutdown stops it).
    ~LConvertKicker() override;

    /// True while this kicker is the one GetConvertKicker gives.
    [[nodiscard]] bool IsInstalled() const noexcept;

    /// The first call registers every conversion parameter handler (RegisterCvtParHandlers),
    /// connects the kicker at "Converter", marks it registered and reads the handlers' values
    /// into the job's record (all groups). Later calls return at once. Without an installed
    /// handler set the record keeps its values.
    void Register();

    /// Register, under the name the plug-in's start-up uses.
    void EnsureRegistered() { Register(); }

    /// True once Register has run.
    [[nodiscard]] bool IsRegistered() const noexcept { return m_registered; }

    /// A committed change at or below "Converter": unless it is an intermediate step of a change
    /// acting on its final step only (flags with 0x4 and without 0x400), reads the handlers'
    /// values into the job's record (all groups). Starts no conversion.
    void OnValueNotify(const LValueNotifyMsg& message);

    /// The job's input := `picture` (shared) with the aspect factors, present; then Kick.
    void SetPictureAndKick(const XRef<LPic>& picture, float aspectX, float aspectY);

    /// Submits the job unless conversions are held back:
    /// 1. ConversionSuppressCount above 0: clears the published result; nothing else.
    /// 2. ConversionDeferCount above 0: deferred := true and clears the published result.
    /// 3. deferred := false; registers when not registered yet.
    /// 4. When the job is present: submits a copy of it, then clears the job's reset-history flag
    ///    (a reset applies to one submission only).
    void Kick();

    /// Kick when a kick was deferred; otherwise nothing.
    void KickIfDeferred() override;

    /// Under the SystemLock throughout: deferred := false, the job is no longer present, the
    /// worker's pending job is withdrawn and its running job aborted (LCvtWorker::Cancel); with
    /// `ticks` above 0 waits at most that long for the worker to become idle (releasing the
    /// SystemLock meanwhile) and consumes the published error; then clears the published result.
    void CancelAndWait(int ticks);

    /// CancelAndWait with 300 ticks.
    void Cancel() { CancelAndWait(kCancelWait); }

    /// Stops the worker for good (LCvtWorker::Stop, waiting at most 1000 ticks).
    void Shutdown();

    /// The interactive job: its record, flags and input. Callers set its flags (reset history
    /// when a render opens, keep no history per frame) and may save and restore its record.
    [[nodiscard]] LCvtJob& GetJob() noexcept { return m_job; }
    [[nodiscard]] const LCvtJob& GetJob() const noexcept { return m_job; }

    /// True while a deferred kick waits for the end of the deferral.
    [[nodiscard]] bool IsDeferred() const noexcept { return m_deferred; }

    /// Hands the message to the notify decoder.
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }

    void OnCommitted(LValueNotifyMsg& message) override { OnValueNotify(message); }

private:
    bool m_registered = false;
    // Delivers the notifications of every conversion parameter.
    LMsgRegistryFromRef m_converterRef;
    LCvtJob m_job;
    bool m_deferred = false;
    LCvtWorker& m_worker;
};

/// The installed kicker, or null when none is.
[[nodiscard]] LConvertKicker* GetConvertKicker() noexcept;
