#pragma once

// A conversion for the worker's tests that records what it was given and blocks until the test
// lets it through, and the pictures and jobs the tests submit.

#include "conversion/engine/LCvtCtx.h"
#include "conversion/engine/LCvtJob.h"
#include "conversion/engine/LCvtWorker.h"
#include "conversion/picture/LPic.h"
#include "system/archive/CError.h"
#include "system/base/XRef.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "tests/conversion/picture/PicTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/// A shared picture of `n` points, told apart by its count.
inline XRef<LPic> SharedPoints(int32_t n) {
    XRef<LPic> picture;
    if (picture.New() != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(picture->Append(Pt(0.01 * i, 0.0, 0.0)));
        }
    }
    return picture;
}

/// A present job converting a picture of `points` points, with every output switched off.
inline LCvtJob MakeJob(int32_t points) {
    LCvtJob job;
    job.SetInput(SharedPoints(points), 1.0f, 1.0f);
    job.context.o_display_in_super_preview = false;
    return job;
}

/// One conversion as the fake saw it.
struct ConversionCall {
    int32_t points = 0;          // the input's point count
    double scale = 0.0;          // o_scale of the job's record
    int32_t previousPoints = -1; // the previous picture's point count; -1 for none
    bool aborted = false;        // the abort flag was up when the conversion returned
    std::string taskName;        // the task it ran on
    int stackSize = 0;           // that task's stack
};

/// A conversion that records each call and, while holding, waits inside until the test allows
/// it through or (as a pass polls) its abort flag goes up. Its result is the input picture with
/// the point estimate points + 100, reported as the final stage; the input also becomes the
/// picture to keep for the next conversion. With an error set it records that error instead.
/// Thread-safe.
class FakeConversion final : public LCvtConverterInterface {
public:
    /// Conversions wait inside until allowed.
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    /// Lets `n` held conversions through.
    void Allow(int n) {
        std::lock_guard lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }
    /// Stops holding; conversions waiting inside go on.
    void ReleaseAll() {
        std::lock_guard lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }
    /// While set, a held conversion does not look at its abort flag.
    void IgnoreAbort(bool ignore) {
        std::lock_guard lock(m_mutex);
        m_ignoreAbort = ignore;
    }
    /// The error that conversions beginning from now on record; state 1 records a notice, 0
    /// nothing.
    void FailWith(const char* text, int32_t state = CError::kError) {
        std::lock_guard lock(m_mutex);
        m_errorText = text;
        m_errorState = state;
    }

    /// Waits until `n` conversions have begun.
    void WaitForCalls(std::size_t n) {
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30),
                                       [&] { return m_calls.size() >= n; }));
    }

    std::vector<ConversionCall> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    /// The input point counts of the conversions so far, in order.
    std::vector<int32_t> Converted() {
        std::vector<int32_t> points;
        for (const ConversionCall& call : Calls()) {
            points.push_back(call.points);
        }
        return points;
    }

    CError Convert(LCvtCtx& context, const LPic& input, const XAFsName<char>& /*name*/) override {
        ConversionCall call;
        {
            SystemLockGuard systemLock;
            LTask* task = GetTask();
            call.taskName = task->GetName();
            call.stackSize = task->GetStackSize();
        }
        std::unique_lock lock(m_mutex);
        call.points = input.GetCount();
        call.scale = context.o_scale;
        const XRef<LPic>& previous = context.GetPreviousPicture();
        call.previousPoints = previous ? previous->GetCount() : -1;
        // What the conversion records is decided when it begins.
        const std::string errorText = m_errorText;
        const int32_t errorState = m_errorState;
        const std::size_t index = m_calls.size();
        m_calls.push_back(call);
        m_changed.notify_all();
        while (m_hold && m_permits == 0 && !(context.IsAborted() && !m_ignoreAbort)) {
            // The abort flag is polled as a pass polls it; the condition wakes on Allow.
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        if (m_hold && m_permits > 0) {
            --m_permits;
        }
        m_calls[index].aborted = context.IsAborted();

        context.ResetError();
        if (errorState == CError::kNotice) {
            context.GetError().SetMessage(errorText.c_str(), 0);
        } else if (errorState != CError::kNone) {
            context.GetError().SetError(errorText.c_str(), 0);
        }
        if (!context.GetError().IsError()) {
            LPic result(input);
            result.SetPointEstimate(input.GetCount() + 100);
            context.ReportPicture(LCvtCtx::kFinalStage, result);
            XRef<LPic> keep;
            if (keep.New() != nullptr && keep->Assign(input)) {
                context.SetPreviousPicture(keep);
            }
        }
        return context.GetError();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    int m_permits = 0;
    bool m_ignoreAbort = false;
    std::string m_errorText;
    int32_t m_errorState = CError::kNone;
    std::vector<ConversionCall> m_calls;
};

/// What one fetch handed out.
struct FetchedResult {
    bool idle = false;
    CError error;
    int32_t count = 0;
    int32_t estimate = 0;
    XRef<LPic> picture;
    std::string info;

    /// The picture's point count; -1 for none.
    [[nodiscard]] int32_t PicturePoints() const { return picture ? picture->GetCount() : -1; }
};

/// Fetches everything from `worker`, waiting at most `timeout` ticks.
inline FetchedResult FetchAll(LCvtWorker& worker, int timeout) {
    FetchedResult result;
    XAString<char> info;
    result.idle = worker.Fetch(timeout, &result.error, &result.count, &result.estimate,
                               &result.picture, &info);
    result.info = info.CStr();
    return result;
}

/// A wait for a result that a sound run publishes soon; it only bounds a test that fails.
inline constexpr int kResultWait = 3000;
