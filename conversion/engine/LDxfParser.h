#pragma once

// The per-picture conversion job: for every job the conversion worker calls ConvertAndOutput,
// which builds one LDxfParser around the job's context and runs it:
//
//     construct        device name, pooled controller connection, explicit clip box, watchdog
//     AutoScaling      working picture := input; with o_auto_maximize centred and scaled into
//                      -1 .. 1 (the clip box moved along)
//     Process          ReportInputRange (range, stage 1), ConvertPicture (the pass pipeline,
//                      ConversionPipeline.cpp), the output colour model, Output (OutputStep.cpp:
//                      controller, picture file, Send Task; stage 3), "Aborted!" when the abort
//                      flag went up on the way
//     destroy          watchdog cancelled, connection back to the pool
//
// Despite its name the job parses no text: its text-parser base stays empty.
//
// Invariants:
// - The context outlives the job; the job holds no other reference into it.
// - The watchdog, when started, runs from construction to destruction and fires at most once;
//   its callback only raises the context's abort flag (on the clock's timer thread, without the
//   SystemLock). The destructor cancels it and waits for a running callback, so the callback
//   never outlives the job.
// - The working picture is the job's alone; every step changes it in place.
// - Everything but the watchdog's callback runs on the conversion worker.

#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtLink.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LTimerEvent.h"
#include "system/values/LSimpleParser.h"

#include <atomic>
#include <cstdint>

class LCvtClockInterface;
class LSendTask;

/// What a per-picture job uses from outside the conversion. The program's jobs run in
/// GetProgramJobEnvironment; tests and benchmarks give their own.
struct LCvtJobEnvironment {
    /// The controller link; null: the job has no connection, and a picture that must go to the
    /// controller at once fails with "Write failed".
    LCvtLinkInterface* link = nullptr;
    /// Where pictures for live display only go; null: nowhere.
    LSendTask* sendTask = nullptr;
    /// The watchdog's timer and the optimiser's budget; null: the program's clock.
    LCvtClockInterface* clock = nullptr;
    /// The passes; null: the built ones.
    const LCvtPassTable* passes = nullptr;
    /// Hears every pass that runs; null: none.
    LCvtPassObserverInterface* observer = nullptr;
};

/// The program's environment: the installed controller link (GetCvtLink), the program's Send
/// Task, the program's clock and the built passes, no observer.
[[nodiscard]] LCvtJobEnvironment GetProgramJobEnvironment() noexcept;

/// The notice of a conversion that the watchdog stopped in its passes (a format of the program's
/// formatter with the time limit in seconds, its width, its decimals and its longest text): the
/// job publishes no picture, and the notice says why.
inline constexpr const char* kTimeLimitNotice =
    "The conversion stopped at its time limit of %.^F s: the frame has no laser picture.";

/// The watchdog's delay for a time limit of `seconds`: rounded to the nearest tick, at least 1
/// (a limit that is NaN counts as none left).
[[nodiscard]] int32_t GetWatchdogDelay(double seconds) noexcept;

class LDxfParser : public LSimpleParser, public LTimerCallbackInterface {
public:
    /// Builds the job for `context` (which must outlive it):
    /// 1. An empty working picture; device name := `o_zdv_addr_or_name`.
    /// 2. With a link: a connection from its pool for the device name. When the link gives none,
    ///    records "Out of memory!" in the context's error and stops here (no clip box, no
    ///    watchdog). Without a link the job has no connection.
    /// 3. Explicit clip flag and box := `o_clip_explicit`, `o_clip_xmin` ... `o_clip_ymax`.
    /// 4. With `o_time_limit_en`: starts the watchdog, due after `o_time_limit` seconds
    ///    (GetWatchdogDelay). When it fires, the abort flag goes up and the passes stop at their
    ///    next poll.
    /// `text` is the parser base's text; no step reads it.
    LDxfParser(LCvtCtx& context, const LCvtJobEnvironment& environment,
               const char* text = nullptr) noexcept;

    LDxfParser(const LDxfParser&) = delete;
    LDxfParser& operator=(const LDxfParser&) = delete;

    /// Cancels the watchdog (waiting for a running callback), then releases the working
    /// picture, the connection (back to its pool) and the device name.
    ~LDxfParser() override;

    /// The watchdog's callback: notes that the time limit was reached and raises the context's
    /// abort flag. Any thread.
    void TimerFired() noexcept;

    /// Working picture := `input`. With `o_auto_maximize`: measures the bounds of the drawn
    /// segments (LitPoints), of the part inside the explicit clip box when clipping explicitly
    /// (z open), and moves the picture by GetBoxCenterScale's offset and scales it by its factor,
    /// so that the drawn content is centred on the origin with its largest half-extent 1; the
    /// explicit clip box moves the same way in x and y. When memory is short for the copy the
    /// context records "Out of memory!" (and Process then converts nothing). Always true.
    bool AutoScaling(const LPic& input);

    /// When the context wants it (LCvtCtx::WantsRange), reports the range of the drawn segments
    /// (LitPoints), each axis made symmetric around 0 (LCvtCtx::ReportRange); then the working
    /// picture as stage 1 (LCvtCtx::ReportPicture). `vector` and `name` are not used. Always true.
    bool ReportInputRange(bool vector, const XAString<char>& name);

    /// When the context holds an error, returns false at once. Otherwise ReportInputRange, then
    /// ConvertPicture; when the pipeline was abandoned returns false (no colour model, no output,
    /// no further error); when it was abandoned because the watchdog fired, the context records
    /// the notice kTimeLimitNotice with the time limit, so that the frame without a picture is
    /// not lost in silence. Then the output colour model, Output(name), and, when the abort flag
    /// is up now, the context's error becomes "Aborted!" (replacing any error of the output).
    /// Returns true.
    bool Process(bool vector, bool second, const XAString<char>& name);

    /// The pass pipeline (ConversionPipeline.cpp): runs the passes in their fixed order on the
    /// working picture, polling the abort flag after every pass, and sets the picture's point
    /// estimate. True when it ran to its end; false when it was abandoned (abort flag seen, or a
    /// pass that could not do its work). `vector` is true and `second` false from Process.
    bool ConvertPicture(bool vector, bool second);

    /// The output step (OutputStep.cpp). Returns false without doing anything once aborted.
    /// With any of `o_zdv_tavro`, `o_local_write` and `o_zdv_memory` the picture goes out at
    /// once: SendToController on the job's connection (with `o_override_display_points`, when
    /// above 0, as the point estimate meanwhile), "Write failed" and false when that fails and
    /// the context holds no error of its own; then with `o_local_write` the picture file
    /// (WritePictureFile with `o_dest_dir`), false when it fails. Otherwise, with
    /// `o_zdv_display`, the picture goes to the Send Task. Then hands the picture over as stage 3
    /// (LCvtCtx::ReportFinalPicture: a context that keeps it takes its points, leaving the
    /// working picture empty) and returns true.
    bool Output(const XAString<char>& name);

    /// Writes the working picture as the picture file `name` (MakePictureFileName: ".PIC",
    /// "Default") in the folder the context holds (LCvtCtx::GetPictureFolder: through its
    /// descriptor, never by a path), else in `folder` (MakePictureFilePath: its ".CATL" folder),
    /// with colour values when `o_color_hsv` is set and `o_override_display_points` (when above
    /// 0) as its point estimate; the picture keeps its own estimate. On failure merges the error
    /// into the context and returns false.
    bool WritePictureFile(const XAString<char>& name, const XAString<char>& folder);

    /// The job's controller connection, or null.
    [[nodiscard]] LCvtConnectionInterface* GetConnection() const noexcept {
        return m_connection.Get();
    }

private:
    void OnTimer() override { TimerFired(); }

    // Runs `write` with `o_override_display_points` as the picture's point estimate when that is
    // above 0, and restores the estimate afterwards.
    template <class Write>
    bool WithDisplayPoints(Write write);

    LCvtCtx* m_context;
    LCvtJobEnvironment m_environment;
    LCvtClockInterface& m_clock;
    LTimerEvent m_watchdog;
    bool m_watchdogStarted = false;
    // Set by the watchdog's callback (the timer's task) before it raises the abort flag.
    std::atomic<bool> m_watchdogFired{false};
    XAString<char> m_deviceName;
    XRef<LCvtConnectionInterface> m_connection;
    bool m_explicitClip = false;
    LCvtClipBox m_clipBox;
    LPic m_picture;
};

/// Runs one job on the conversion worker:
/// 1. Clears the context's error.
/// 2. Job name := the base name of `name` (the worker passes none); `o_dest_filename` when it is
///    not empty.
/// 3. Builds an LDxfParser; unless that recorded an error, AutoScaling(input) and
///    Process(true, false, job name). An exception that escapes them leaves "Exception!" as the
///    context's only error.
/// 4. Destroys the job (which stops the watchdog) and returns a copy of the context's error.
/// The job makes exactly one attempt.
[[nodiscard]] CError ConvertAndOutput(LCvtCtx& context, const LPic& input,
                                      const XAFsName<char>& name,
                                      const LCvtJobEnvironment& environment);

/// ConvertAndOutput in the program's environment.
[[nodiscard]] CError ConvertAndOutput(LCvtCtx& context, const LPic& input,
                                      const XAFsName<char>& name);
