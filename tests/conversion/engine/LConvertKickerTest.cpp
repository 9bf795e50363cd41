// The conversion kicker: what a kick does under the suppress and defer counters, the deferred
// kick that the end of a deferral runs, the job's record mirroring the published values, cancel
// (which leaves nothing to convert, here or in the worker), and the reset of the history for one
// submission.

#include "conversion/engine/LConvertKicker.h"

#include "conversion/binding/ConversionCounters.h"
#include "conversion/engine/LCvtWorker.h"
#include "conversion/engine/LSendTask.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/engine/WorkerFakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The plug-in's conversion globals (the manager, the reference record, the dependency checker,
// the handler set) with the counters at 0, and a kicker on a worker of the test's own.
class ConvertKickerTest : public CvtParManagerFixture {
protected:
    ConvertKickerTest() : m_link(m_controller), m_sendTask(&m_link, m_clock) {}

    void SetUp() override {
        CvtParManagerFixture::SetUp();
        m_worker = std::make_unique<LCvtWorker>(m_conversion, m_sendTask);
        m_kicker = std::make_unique<LConvertKicker>(*m_worker);
        ASSERT_TRUE(m_kicker->IsInstalled());
    }

    // The kicker leaves "Converter" before the globals and the registry are checked.
    void TearDown() override {
        m_conversion.ReleaseAll();
        m_kicker.reset();
        m_worker.reset();
        CvtParManagerFixture::TearDown();
    }

    /// Kicks a picture of `points` points and waits for its result.
    FetchedResult KickAndFetch(int32_t points) {
        m_kicker->SetPictureAndKick(SharedPoints(points), 1.0f, 1.0f);
        return FetchAll(*m_worker, kResultWait);
    }

    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    LSendTask m_sendTask;
    FakeConversion m_conversion;
    std::unique_ptr<LCvtWorker> m_worker;
    std::unique_ptr<LConvertKicker> m_kicker;
};

// A kick under each state of the counters: suppression wins and only clears the result,
// deferral remembers the kick and clears the result, otherwise the job goes to the worker and
// nothing stays deferred. A count of 0 or below holds nothing back.
TEST_F(ConvertKickerTest, KickUnderTheCounters) {
    struct Row {
        const char* name;
        int32_t suppress;
        int32_t defer;
        bool deferredBefore;
        bool converts;
        bool deferredAfter;
    };
    const Row rows[] = {
        {"both at the load state", 1, 1, false, false, false},
        {"suppressed", 2, 0, false, false, false},
        {"suppressed keeps an earlier deferral", 1, 0, true, false, true},
        {"deferred", 0, 1, false, false, true},
        {"free", 0, 0, false, true, false},
        {"free after a deferral", 0, 0, true, true, false},
        {"negative counts", -1, -2, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConversionSuppressCount = 0;
        ConversionDeferCount = 0;
        ASSERT_EQ(KickAndFetch(2).count, 2); // a result to clear
        if (row.deferredBefore) {
            ConversionDeferCount = 1;
            m_kicker->Kick();
        }
        ASSERT_EQ(m_kicker->IsDeferred(), row.deferredBefore);
        const std::size_t before = m_conversion.Calls().size();

        ConversionSuppressCount = row.suppress;
        ConversionDeferCount = row.defer;
        m_kicker->SetPictureAndKick(SharedPoints(5), 1.0f, 1.0f);
        const FetchedResult result = FetchAll(*m_worker, kResultWait);
        EXPECT_EQ(m_kicker->IsDeferred(), row.deferredAfter);
        EXPECT_EQ(m_conversion.Calls().size(), before + (row.converts ? 1 : 0));
        EXPECT_EQ(result.count, row.converts ? 5 : -1);
        EXPECT_EQ(result.PicturePoints(), row.converts ? 5 : -1);
    }
}

// The first kick that is not held back registers the kicker, which reads the published values;
// from then on every committed change reaches the job's record. A parameter change starts no
// conversion.
TEST_F(ConvertKickerTest, RegistersAndMirrorsThePublishedValues) {
    Send("o_scale", 5.0, kProgrammatic);
    EXPECT_FALSE(m_kicker->IsRegistered());
    EXPECT_EQ(m_kicker->GetJob().context.o_scale, 1.0);
    ASSERT_EQ(KickAndFetch(1).count, 1);
    EXPECT_TRUE(m_kicker->IsRegistered());
    EXPECT_EQ(m_conversion.Calls().back().scale, 5.0);

    Send("o_scale", 6.0, kProgrammatic);
    EXPECT_EQ(m_kicker->GetJob().context.o_scale, 6.0);
    EXPECT_EQ(m_conversion.Calls().size(), 1u);
}

// A committed change refreshes the record unless it is an intermediate step of a change that acts
// on its final step only.
TEST_F(ConvertKickerTest, NotificationFlags) {
    m_kicker->EnsureRegistered();
    struct Row {
        const char* name;
        uint32_t flags;
        bool refreshes;
    };
    const Row rows[] = {
        {"programmatic", kProgrammatic, true},
        {"final step of a final-step-only change", 0x4 | 0x400, true},
        {"final-step-only without a phase", 0x4, false},
        {"first step of a final-step-only change", 0x4 | 0x300, false},
        {"intermediate step of a final-step-only change", 0x4 | 0x200, false},
        {"intermediate step of an ordinary change", 0x200, true},
        {"by the user", 0x8, true},
    };
    double value = 1.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double before = m_kicker->GetJob().context.o_scale;
        value += 1.0;
        Send("o_scale", value, row.flags);
        EXPECT_EQ(m_kicker->GetJob().context.o_scale, row.refreshes ? value : before);
    }
    EXPECT_TRUE(m_conversion.Calls().empty());
}

// Kicks while conversions are deferred convert once, when the deferral ends, with the picture
// and the parameters current then.
TEST_F(ConvertKickerTest, DeferredKicksConvertOnceWhenTheDeferralEnds) {
    m_kicker->EnsureRegistered();
    {
        ConversionDeferGuard defer;
        m_kicker->SetPictureAndKick(SharedPoints(2), 1.0f, 1.0f);
        Send("o_scale", 2.0, kProgrammatic);
        m_kicker->SetPictureAndKick(SharedPoints(3), 1.0f, 1.0f);
        Send("o_scale", 3.0, kProgrammatic);
        EXPECT_TRUE(m_kicker->IsDeferred());
        EXPECT_EQ(FetchAll(*m_worker, 0).count, -1);
    }
    EXPECT_FALSE(m_kicker->IsDeferred());
    EXPECT_EQ(FetchAll(*m_worker, kResultWait).count, 3);
    ASSERT_EQ(m_conversion.Calls().size(), 1u);
    EXPECT_EQ(m_conversion.Calls()[0].scale, 3.0);

    // With nothing deferred, the end of a deferral converts nothing.
    ResumeDeferredConversion();
    EXPECT_TRUE(m_worker->Fetch(kResultWait, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(m_conversion.Calls().size(), 1u);
}

// Cancel aborts the running conversion and withdraws the one pending in the worker, consumes the
// error and clears the result; a deferred kick and a resume afterwards convert nothing, because
// the job is no longer present.
TEST_F(ConvertKickerTest, CancelLeavesNothingToConvert) {
    m_conversion.Hold();
    m_conversion.FailWith("Aborted conversion");
    m_kicker->SetPictureAndKick(SharedPoints(1), 1.0f, 1.0f);
    m_conversion.WaitForCalls(1);
    m_kicker->SetPictureAndKick(SharedPoints(2), 1.0f, 1.0f); // pending in the worker
    m_kicker->Cancel();
    EXPECT_FALSE(m_worker->IsBusy());
    EXPECT_FALSE(m_kicker->GetJob().present);
    m_conversion.ReleaseAll();

    const FetchedResult result = FetchAll(*m_worker, kResultWait);
    EXPECT_TRUE(result.idle);
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.PicturePoints(), -1);
    EXPECT_EQ(result.error.GetState(), CError::kNone);

    ConversionDeferCount = 1;
    m_kicker->Kick();
    EXPECT_TRUE(m_kicker->IsDeferred());
    m_kicker->Cancel();
    EXPECT_FALSE(m_kicker->IsDeferred());
    ResumeDeferredConversion();
    m_kicker->Kick();
    EXPECT_TRUE(m_worker->Fetch(kResultWait, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(m_conversion.Converted(), std::vector<int32_t>{1});
    EXPECT_TRUE(m_conversion.Calls()[0].aborted);
}

// A reset of the history applies to the one submission that follows it.
TEST_F(ConvertKickerTest, ResetHistoryAppliesToOneSubmission) {
    ASSERT_EQ(KickAndFetch(1).count, 1);
    m_kicker->GetJob().resetHistory = true;
    ASSERT_EQ(KickAndFetch(2).count, 2);
    EXPECT_FALSE(m_kicker->GetJob().resetHistory);
    ASSERT_EQ(KickAndFetch(3).count, 3);
    const std::vector<ConversionCall> calls = m_conversion.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].previousPoints, -1);
    EXPECT_EQ(calls[2].previousPoints, 2);
}

// Only the first kicker is installed, and only it hears the end of a deferral. Shutdown stops the
// worker: kicks convert nothing afterwards.
TEST_F(ConvertKickerTest, InstallationAndShutdown) {
    {
        LConvertKicker second(*m_worker);
        EXPECT_FALSE(second.IsInstalled());
        EXPECT_EQ(GetConvertKicker(), m_kicker.get());
        ConversionDeferCount = 1;
        second.SetPictureAndKick(SharedPoints(4), 1.0f, 1.0f);
        ResumeDeferredConversion();
        EXPECT_TRUE(second.IsDeferred());
    }
    EXPECT_TRUE(m_kicker->IsInstalled());

    m_kicker->Shutdown();
    EXPECT_TRUE(m_worker->IsStopped());
    EXPECT_TRUE(m_sendTask.IsStopped());
    m_kicker->SetPictureAndKick(SharedPoints(1), 1.0f, 1.0f);
    EXPECT_EQ(FetchAll(*m_worker, kResultWait).count, -1);
    EXPECT_TRUE(m_conversion.Calls().empty());
}

} // namespace
