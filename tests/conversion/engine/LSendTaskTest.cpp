// The Send Task: one mailbox slot in which the newest picture wins, the hand-over of its errors to
// the next submitter within 1000 ticks, its start (and a start that fails), and its stop, which
// shuts the controller connections down only once the task no longer uses them.

#include "conversion/engine/LSendTask.h"

#include "conversion/picture/LPic.h"
#include "system/tasks/LTask.h"
#include "tests/conversion/engine/EngineFakes.h"
#include "tests/conversion/picture/PicTesting.h"
#include "tests/support/Gate.h"
#include "tests/support/TaskFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A picture of `n` points, told apart by its count.
LPic Points(int32_t n) {
    LPic picture;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(picture.Append(Pt(0.01 * i, 0.0, 0.0)));
    }
    return picture;
}

class SendTaskTest : public testing::Test {
protected:
    SendTaskTest() : m_link(m_controller), m_task(&m_link, m_clock) {}

    void Submit(int32_t points, CError* error = nullptr, int32_t estimate = 0) {
        m_task.Submit(Points(points), error, false, estimate, "Laser 1", true, false, "C", "P",
                      false);
    }

    FakeCvtClock m_clock;
    FakeController m_controller;
    FakeLink m_link;
    LSendTask m_task;
};

// The task sends on a connection of its own, with the job's flags and texts; the estimate given
// replaces the picture's when above 0.
TEST_F(SendTaskTest, SendsOnItsOwnConnection) {
    m_task.Submit(Points(2), nullptr, true, 0, "Laser 1", true, true, "Cat", "Pic", true);
    m_controller.WaitForFrames(1);
    LPic withEstimate = Points(3);
    withEstimate.SetPointEstimate(9);
    m_task.Submit(withEstimate, nullptr, false, 0, "Laser 1", true, false, "", "", false);
    m_controller.WaitForFrames(2);
    m_task.Submit(withEstimate, nullptr, false, 500, "Laser 1", true, false, "", "", false);
    m_controller.WaitForFrames(3);
    EXPECT_TRUE(m_task.Stop());

    const std::vector<SentFrame> frames = m_controller.Frames();
    EXPECT_TRUE(frames[0].withColors);
    EXPECT_TRUE(frames[0].display);
    EXPECT_TRUE(frames[0].editor);
    EXPECT_FALSE(frames[0].memory);
    EXPECT_EQ(frames[0].catalogueName, "Cat");
    EXPECT_EQ(frames[0].pictureName, "Pic");
    EXPECT_TRUE(frames[0].noWait);
    EXPECT_EQ(frames[1].pointEstimate, 9);
    EXPECT_EQ(frames[2].pointEstimate, 500);
    // One connection, made once, connected once, and all shut down at the stop.
    EXPECT_EQ(m_controller.Events(),
              (std::vector<std::string>{"new", "connect Laser 1", "frame Laser 1", "frame Laser 1",
                                        "frame Laser 1", "shutdown"}));
}

// Two submissions while the task is busy: the second replaces the first, which is never sent.
TEST_F(SendTaskTest, NewestPictureWins) {
    Gate release;
    m_controller.HoldFrames(&release);
    Submit(1);
    m_controller.entered.Wait();
    Submit(2);
    Submit(3);
    m_controller.HoldFrames(nullptr);
    release.Open();
    m_controller.WaitForFrames(2);
    EXPECT_TRUE(m_task.Stop());
    const std::vector<SentFrame> frames = m_controller.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].records.size(), 1u);
    EXPECT_EQ(frames[1].records.size(), 3u);
}

// An error of the task reaches the next submitter that passes a record, when it is less than
// 1000 ticks old; either way it is then cleared.
TEST_F(SendTaskTest, ErrorWindow) {
    m_controller.SetReachable({});
    Submit(1); // fails on the task, which reads the clock for the error's time
    m_clock.WaitForReads(1);

    CError young;
    Submit(1, &young); // reads the clock; its own send fails again
    EXPECT_STREQ(young.GetErrorText().CStr(), "Cannot connect to ZDV!");
    EXPECT_EQ(young.GetCode(), 1010);
    m_clock.WaitForReads(3);

    m_clock.Advance(LSendTask::kErrorWindow);
    CError old;
    Submit(1, &old);
    EXPECT_EQ(old.GetState(), CError::kNone);
    m_clock.WaitForReads(5);

    m_clock.Advance(LSendTask::kErrorWindow - 1);
    CError justInTime;
    Submit(1, &justInTime);
    EXPECT_STREQ(justInTime.GetErrorText().CStr(), "Cannot connect to ZDV!");
    EXPECT_TRUE(m_task.Stop());
}

// After the stop nothing is sent and the task does not start again.
TEST_F(SendTaskTest, SubmitAfterStop) {
    EXPECT_TRUE(m_task.Stop());
    EXPECT_TRUE(m_task.IsStopped());
    CError error;
    Submit(2, &error);
    EXPECT_FALSE(m_task.IsRunning());
    EXPECT_EQ(error.GetState(), CError::kNone);
    // A task that never ran: the stop still shut the connections down, once.
    EXPECT_EQ(m_controller.Events(), std::vector<std::string>{"shutdown"});
}

// A stop whose wait for the task runs out leaves the shut-down to the task, which does it once it
// has let go of its connection.
TEST_F(SendTaskTest, StopWhileSending) {
    Gate release;
    m_controller.HoldFrames(&release);
    Submit(1);
    m_controller.entered.Wait();
    EXPECT_FALSE(m_task.Stop(0));
    EXPECT_EQ(m_controller.Count("shutdown"), 0);
    EXPECT_TRUE(m_task.IsRunning());
    release.Open();
    m_controller.WaitForEvent("shutdown");
    EXPECT_EQ(m_controller.Frames().size(), 1u);
    // A second stop after the end shuts down again: harmless, and nothing runs any more.
    EXPECT_TRUE(m_task.Stop());
    EXPECT_FALSE(m_task.IsRunning());
}

// A task that cannot be started is reported to the submitter; the next submission starts it.
TEST(SendTaskStartTest, FailedStartIsReportedAndRetried) {
    FirstStartRefused::Reset();
    FakeCvtClock clock;
    FakeController controller;
    FakeLink link(controller);
    LSendTask task(&link, clock, &FirstStartRefused::Start);
    CError error;
    task.Submit(Points(1), &error, false, 0, "Laser 1", true, false, "", "", false);
    EXPECT_STREQ(error.GetErrorText().CStr(), "Cannot start the Send Task!");
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(controller.Frames().empty());

    CError second;
    task.Submit(Points(2), &second, false, 0, "Laser 1", true, false, "", "", false);
    EXPECT_EQ(second.GetState(), CError::kNone);
    controller.WaitForFrames(1);
    EXPECT_EQ(controller.Frames()[0].records.size(), 2u);
    EXPECT_TRUE(task.Stop());
}

} // namespace
