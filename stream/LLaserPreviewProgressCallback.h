#pragma once

// The progress and abort interface of the stream jobs (MakeLpvStreamable, EditLpvFile): the job
// reports what it does and how much of it is done, and stops when asked to.
//
// The job calls it on the caller's thread, with the locks of its own streams held, at the start
// and end of each pass and, inside a pass, at most once per 6 ticks (1/100 s).

class LLaserPreviewProgressCallback {
public:
    /// `text` names the pass ("Compressing (pass2)..."); `fraction` is the share of the whole job
    /// done, 0 .. 1, never falling. Returns false to stop the job, which then fails with
    /// "Aborted by user!" and leaves its input and output files as they were.
    virtual bool Progress(const char* text, float fraction) noexcept = 0;

protected:
    LLaserPreviewProgressCallback() = default;
    LLaserPreviewProgressCallback(const LLaserPreviewProgressCallback&) = default;
    LLaserPreviewProgressCallback& operator=(const LLaserPreviewProgressCallback&) = default;
    ~LLaserPreviewProgressCallback() = default;
};
