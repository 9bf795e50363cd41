// The conversion worker: one pending slot in which the newest job wins, the published result and
// its hand-out with time-outs, the accumulated error, the previous picture kept between jobs, a
// task that cannot be started, cancel, and stop.

#include "conversion/engine/LCvtWorker.h"

#include "conversion/engine/LDxfParser.h"
#include "conversion/engine/LSendTask.h"
#include "system/tasks/LTask.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/engine/WorkerFakes.h"
#include "tests/support/TaskFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class CvtWorkerTest : public testing::Test {
protected:
    CvtWorkerTest() : m_link(m_controller), m_sendTask(&m_link, m_clock) {}

    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    LSendTask m_sendTask;
    FakeConversion m_conversion;
    LCvtWorker m_worker{m_conversion, m_sendTask};
};

// A job runs on the task "0" with its 64 MiB stack; its result is published and handed out,
// counts, picture and info text. A job without an input converts nothing and publishes its
// context's counts as they were.
TEST_F(CvtWorkerTest, PublishesTheResult) {
    LCvtJob job = MakeJob(3);
    job.context.SetInfoText("frame info");
    m_worker.Submit(job);
    FetchedResult result = FetchAll(m_worker, kResultWait);
    EXPECT_TRUE(result.idle);
    EXPECT_EQ(result.error.GetState(), CError::kNone);
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.estimate, 103);
    EXPECT_EQ(result.PicturePoints(), 3);
    EXPECT_EQ(result.info, "frame info");
    ASSERT_EQ(m_conversion.Calls().size(), 1u);
    EXPECT_EQ(m_conversion.Calls()[0].taskName, "0");
    EXPECT_EQ(m_conversion.Calls()[0].stackSize, 64 * 1024 * 1024);
    EXPECT_TRUE(m_worker.IsRunning());

    LCvtJob empty;
    empty.present = true;
    m_worker.Submit(empty);
    result = FetchAll(m_worker, kResultWait);
    EXPECT_TRUE(result.idle);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.estimate, 0);
    EXPECT_EQ(result.PicturePoints(), -1);
    EXPECT_EQ(result.error.GetState(), CError::kNone);
    EXPECT_EQ(m_conversion.Calls().size(), 1u);
}

// Two submissions while a job runs: only the second is converted after the running one, and busy
// stays set until it is published. A fetch with time-out 0 meanwhile answers at once with no
// result, but still hands out (and clears) the published error and the info text.
TEST_F(CvtWorkerTest, NewestPendingJobWins) {
    m_conversion.Hold();
    m_conversion.FailWith("First failed");
    LCvtJob first = MakeJob(1);
    first.context.SetInfoText("one");
    m_worker.Submit(first);
    m_conversion.WaitForCalls(1);
    m_worker.Submit(MakeJob(2));
    m_worker.Submit(MakeJob(3));
    m_conversion.FailWith("", CError::kNone);
    m_conversion.Allow(1);
    m_conversion.WaitForCalls(2); // the third, held in turn

    EXPECT_TRUE(m_worker.IsBusy());
    FetchedResult busy = FetchAll(m_worker, 0);
    EXPECT_FALSE(busy.idle);
    EXPECT_EQ(busy.count, -1);
    EXPECT_EQ(busy.estimate, -1);
    EXPECT_EQ(busy.PicturePoints(), -1);
    EXPECT_STREQ(busy.error.GetErrorText().CStr(), "First failed");
    EXPECT_EQ(busy.info, "one");

    m_conversion.Allow(1);
    const FetchedResult done = FetchAll(m_worker, kResultWait);
    EXPECT_TRUE(done.idle);
    EXPECT_EQ(done.count, 3);
    EXPECT_EQ(done.error.GetState(), CError::kNone);
    EXPECT_EQ(m_conversion.Converted(), (std::vector<int32_t>{1, 3}));
}

// The published error accumulates over jobs (the first error wins, a notice gives way to an
// error) until a fetch that asks for it takes it; fetches without an error record leave it. A
// failed job publishes no result.
TEST_F(CvtWorkerTest, ErrorsAccumulateUntilFetched) {
    const auto run = [&](int32_t points) {
        m_worker.Submit(MakeJob(points));
        XRef<LPic> picture;
        int32_t count = 0;
        EXPECT_TRUE(m_worker.Fetch(kResultWait, nullptr, &count, nullptr, &picture, nullptr));
        return count;
    };
    m_conversion.FailWith("Just a notice", CError::kNotice);
    EXPECT_EQ(run(1), 1); // a notice is no failure
    m_conversion.FailWith("First error");
    EXPECT_EQ(run(2), -1);
    m_conversion.FailWith("Second error");
    EXPECT_EQ(run(3), -1);

    CError error;
    EXPECT_TRUE(m_worker.Fetch(0, &error, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(error.GetErrorText().CStr(), "First error");
    CError again;
    EXPECT_TRUE(m_worker.Fetch(0, &again, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(again.GetState(), CError::kNone);

    // An error the caller's record holds already stays.
    EXPECT_EQ(run(4), -1);
    CError own("Caller's own", 5);
    EXPECT_TRUE(m_worker.Fetch(0, &own, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(own.GetErrorText().CStr(), "Caller's own");
    EXPECT_EQ(own.GetCode(), 5);
    CError consumed;
    EXPECT_TRUE(m_worker.Fetch(0, &consumed, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(consumed.GetState(), CError::kNone);
}

// The previous picture that each job is given: the one kept from the last job that succeeded and
// kept history; a reset forgets it for that job.
TEST_F(CvtWorkerTest, KeepsThePreviousPicture) {
    struct Row {
        const char* name;
        int32_t points;
        bool resetHistory;
        bool keepNoHistory;
        bool fails;
        int32_t expectedPrevious; // points of the previous picture given; -1 for none
    };
    const Row rows[] = {
        {"first job", 1, false, false, false, -1},
        {"second job", 2, false, false, false, 1},
        {"reset", 3, true, false, false, -1},
        {"keeps no history", 4, false, true, false, 3},
        {"after one that kept none", 5, false, false, false, 3},
        {"failing", 6, false, false, true, 5},
        {"after a failure", 7, false, false, false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_conversion.FailWith(row.fails ? "Failed" : "",
                              row.fails ? CError::kError : CError::kNone);
        LCvtJob job = MakeJob(row.points);
        job.resetHistory = row.resetHistory;
        job.keepNoHistory = row.keepNoHistory;
        m_worker.Submit(job);
        EXPECT_TRUE(m_worker.Fetch(kResultWait, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(m_conversion.Calls().back().points, row.points);
        EXPECT_EQ(m_conversion.Calls().back().previousPoints, row.expectedPrevious);
    }
}

// Cancel withdraws the pending job and aborts the running one, which publishes no result; the
// old picture is not converted after it. A job that held nothing to run still ends busy.
TEST_F(CvtWorkerTest, CancelWithdrawsThePendingJob) {
    m_conversion.Hold();
    m_worker.Submit(MakeJob(1));
    m_conversion.WaitForCalls(1);
    m_worker.Submit(MakeJob(2));
    m_worker.Cancel();
    const FetchedResult result = FetchAll(m_worker, kResultWait);
    EXPECT_TRUE(result.idle);
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.PicturePoints(), -1);
    ASSERT_EQ(m_conversion.Calls().size(), 1u);
    EXPECT_TRUE(m_conversion.Calls()[0].aborted);

    // A submission that holds no job sets busy; the worker finds nothing to take and clears it.
    m_worker.Submit(LCvtJob());
    EXPECT_TRUE(m_worker.Fetch(kResultWait, nullptr, nullptr, nullptr, nullptr, nullptr));

    // The next job runs with its abort flag lowered.
    m_conversion.ReleaseAll();
    m_worker.Submit(MakeJob(3));
    EXPECT_EQ(FetchAll(m_worker, kResultWait).count, 3);
    EXPECT_EQ(m_conversion.Converted(), (std::vector<int32_t>{1, 3}));
    EXPECT_FALSE(m_conversion.Calls()[1].aborted);
}

// Stop aborts the running job, waits for the worker's end and stops the Send Task. Afterwards
// submissions do nothing and a fetch answers at once with no result in every output, leaving the
// caller's error record alone.
TEST_F(CvtWorkerTest, Stop) {
    m_conversion.Hold();
    m_conversion.FailWith("Kept for later");
    m_worker.Submit(MakeJob(1));
    m_conversion.WaitForCalls(1);
    EXPECT_TRUE(m_worker.Stop());
    EXPECT_TRUE(m_conversion.Calls()[0].aborted);
    EXPECT_FALSE(m_worker.IsRunning());
    EXPECT_TRUE(m_worker.IsStopped());
    EXPECT_TRUE(m_sendTask.IsStopped());

    m_worker.Submit(MakeJob(2));
    EXPECT_FALSE(m_worker.IsRunning());
    CError error;
    int32_t count = 7;
    int32_t estimate = 7;
    XRef<LPic> picture = SharedPoints(2);
    XAString<char> info("old text");
    EXPECT_TRUE(m_worker.Fetch(kResultWait, &error, &count, &estimate, &picture, &info));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(estimate, -1);
    EXPECT_FALSE(picture);
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_EQ(error.GetState(), CError::kNone);
    EXPECT_EQ(m_conversion.Calls().size(), 1u);
}

// A stop whose wait runs out returns false and leaves the worker to end once its job returns.
TEST_F(CvtWorkerTest, StopWhoseWaitRunsOut) {
    m_conversion.Hold();
    m_conversion.IgnoreAbort(true);
    m_worker.Submit(MakeJob(1));
    m_conversion.WaitForCalls(1);
    EXPECT_FALSE(m_worker.Stop(0));
    EXPECT_TRUE(m_worker.IsRunning());
    m_conversion.ReleaseAll();
    EXPECT_TRUE(m_worker.Stop());
    EXPECT_FALSE(m_worker.IsRunning());
    EXPECT_TRUE(m_conversion.Calls()[0].aborted);
    EXPECT_TRUE(m_sendTask.IsStopped());
}

// A worker that cannot be started fails the job at once: the waiter is not kept waiting, the
// error says why and nothing stays pending. The next submission starts it.
TEST_F(CvtWorkerTest, FailedStartIsReportedAndRetried) {
    FirstStartRefused::Reset();
    LCvtWorker worker(m_conversion, m_sendTask, &FirstStartRefused::Start);
    worker.Submit(MakeJob(1));
    EXPECT_FALSE(worker.IsBusy());
    EXPECT_FALSE(worker.IsRunning());
    FetchedResult result = FetchAll(worker, kResultWait);
    EXPECT_TRUE(result.idle);
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.estimate, -1);
    EXPECT_STREQ(result.error.GetErrorText().CStr(), "Cannot start the conversion worker!");

    worker.Submit(MakeJob(2));
    result = FetchAll(worker, kResultWait);
    EXPECT_TRUE(result.idle);
    EXPECT_EQ(result.count, 2);
    EXPECT_EQ(m_conversion.Converted(), std::vector<int32_t>{2});
    EXPECT_TRUE(worker.Stop());
}

// A converter that runs the per-picture job in a test environment.
class JobConverter final : public LCvtConverterInterface {
public:
    explicit JobConverter(const LCvtJobEnvironment& environment) : m_environment(environment) {}
    CError Convert(LCvtCtx& context, const LPic& input, const XAFsName<char>& name) override {
        return ConvertAndOutput(context, input, name, m_environment);
    }

private:
    LCvtJobEnvironment m_environment;
};

// With the per-picture job: the final picture's counts are published; a conversion that ends
// with "Aborted!" publishes the error and no result.
TEST_F(CvtWorkerTest, RunsThePerPictureJob) {
    StubPasses passes;
    LCvtJobEnvironment environment;
    environment.link = &m_link;
    environment.sendTask = &m_sendTask;
    environment.clock = &m_clock;
    environment.passes = &passes.Table();
    JobConverter converter(environment);
    LCvtWorker worker(converter, m_sendTask);

    LCvtJob job = MakeJob(4);
    SetQuietPars(job.context);
    worker.Submit(job);
    FetchedResult result = FetchAll(worker, kResultWait);
    EXPECT_EQ(result.count, 4);
    EXPECT_GT(result.estimate, 0);
    EXPECT_EQ(result.PicturePoints(), 4);
    EXPECT_EQ(result.error.GetState(), CError::kNone);

    job.context.o_stop_after_ps = 3;
    worker.Submit(job);
    result = FetchAll(worker, kResultWait);
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.PicturePoints(), -1);
    EXPECT_STREQ(result.error.GetErrorText().CStr(), "Aborted!");
    EXPECT_TRUE(worker.Stop());
}

} // namespace
