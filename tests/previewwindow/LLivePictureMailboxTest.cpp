// The live-picture mailbox without a window: the latest hand-off wins, a take-over empties the
// slot, and a worker handing over pictures while the user-interface thread takes them over (also
// under ThreadSanitizer).

#include "previewwindow/LLivePictureMailbox.h"

#include "conversion/picture/LPic.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A picture of `n` points at x = 0, 1, ..., n - 1.
XRef<LPic> MailboxPicture(int n) {
    XRef<LPic> picture;
    picture.New();
    for (int i = 0; i < n; ++i) {
        LPicPoint point;
        point.Init(i, 0.0, 0.0, 255, 0, 0, 0, false, 0, false);
        EXPECT_TRUE(picture->Append(point));
    }
    return picture;
}

LLivePictureValues MailboxValues(float halfX) {
    return LLivePictureValues{halfX, 0.75F, 30000.0F, 3, 0.5F, 0.25F};
}

TEST(LLivePictureMailboxTest, TheLatestHandOffIsTakenOverOnce) {
    LLivePictureMailbox mailbox;
    XRef<LPic> picture;
    LLivePictureValues values;
    EXPECT_FALSE(mailbox.Take(picture, values));

    int notified = 0;
    const auto count = [](void* context) { ++*static_cast<int*>(context); };
    mailbox.Put(MailboxPicture(2), MailboxValues(1.0F), count, &notified);
    mailbox.Put(MailboxPicture(5), MailboxValues(2.0F), count, &notified);
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(mailbox.Take(picture, values));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetCount(), 5);
    EXPECT_EQ(values.halfX, 2.0F);
    EXPECT_EQ(values.colorDelay, 3);
    EXPECT_EQ(values.softBlankDown, 0.25F);
    // Taken: the next frame keeps what it has.
    EXPECT_FALSE(mailbox.Take(picture, values));
    EXPECT_EQ(picture->GetCount(), 5);

    // An empty hand-off is a picture too: it replaces the current one with none.
    mailbox.Put(XRef<LPic>(), MailboxValues(3.0F), nullptr, nullptr);
    ASSERT_TRUE(mailbox.Take(picture, values));
    EXPECT_FALSE(picture);

    // Dropping empties the slot and clears both flags.
    mailbox.SetArrived(true);
    mailbox.Put(MailboxPicture(1), MailboxValues(4.0F), nullptr, nullptr);
    mailbox.Drop();
    EXPECT_FALSE(mailbox.Take(picture, values));
    EXPECT_FALSE(mailbox.TakeArrived());

    mailbox.SetArrived(true);
    EXPECT_TRUE(mailbox.TakeArrived());
    EXPECT_FALSE(mailbox.TakeArrived());
}

TEST(LLivePictureMailboxTest, WorkerHandOffsFasterThanFrames) {
    constexpr int kPictures = 400;
    LLivePictureMailbox mailbox;
    std::mutex mutex;
    std::condition_variable posted;
    int postedCount = 0;
    struct Signal {
        std::mutex* mutex;
        std::condition_variable* posted;
        int* count;
    } signal{&mutex, &posted, &postedCount};
    // The window's post: a message the user-interface thread waits for.
    const auto post = [](void* context) {
        auto* s = static_cast<Signal*>(context);
        {
            std::lock_guard<std::mutex> guard(*s->mutex);
            ++*s->count;
        }
        s->posted->notify_one();
    };

    std::thread worker([&] {
        for (int i = 1; i <= kPictures; ++i) {
            mailbox.SetArrived(true);
            mailbox.Put(MailboxPicture(i % 7 + 1), MailboxValues(static_cast<float>(i)), post,
                        &signal);
        }
    });

    // The user-interface thread: at each message it takes over what is waiting, if anything.
    // Every picture taken is newer than the last and whole as the worker made it.
    float last = 0.0F;
    int taken = 0;
    int handled = 0;
    while (last < static_cast<float>(kPictures)) {
        {
            std::unique_lock<std::mutex> guard(mutex);
            posted.wait(guard, [&] { return postedCount > handled; });
            handled = postedCount;
        }
        static_cast<void>(mailbox.TakeArrived());
        XRef<LPic> picture;
        LLivePictureValues values;
        if (!mailbox.Take(picture, values)) {
            continue;
        }
        ++taken;
        ASSERT_GT(values.halfX, last);
        last = values.halfX;
        const int i = static_cast<int>(values.halfX);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->GetCount(), i % 7 + 1);
        EXPECT_EQ((*picture)[picture->GetCount() - 1].x, picture->GetCount() - 1);
    }
    worker.join();
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, kPictures);
}

} // namespace
