#pragma once

// The job record handed to the conversion worker: the picture to convert, the context it is
// converted in (parameters, run state, result) and two flags about the previous picture that
// animation correlation compares against.
//
//     present          the record holds a job to run
//     reset history    the worker forgets its kept previous picture before this job
//     keep no history  this job's picture does not become the next previous picture
//     input            the picture to convert; none: the job converts nothing
//     context          the parameter record, run state and result of the job
//
// Invariants:
// - Copies share the input picture (and what the context shares); the parameter record is
//   copied in full, so a submitter may change its record as soon as a copy was taken.
// - A record belongs to one thread at a time; the worker's slots are guarded by its lock.

#include "conversion/engine/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "system/base/XRef.h"

struct LCvtJob {
    /// An empty record: flags clear, no input, a default context (no result picture, both counts
    /// 0, both aspect factors 1).
    LCvtJob() noexcept = default;

    /// present, reset history and keep no history := false; the input and context stay.
    void Reset() noexcept;

    /// input := `picture` (shared), the context's aspect factors := `aspectX`, `aspectY`,
    /// present := true.
    void SetInput(const XRef<LPic>& picture, float aspectX, float aspectY) noexcept;

    bool present = false;
    bool resetHistory = false;
    bool keepNoHistory = false;
    XRef<LPic> input;
    LCvtCtxResult context;
};
