#pragma once

// Wait lists: tasks wait on a list until another task wakes every waiter of it.
//
// Invariants (everything guarded by the SystemLock):
// - A waiter is linked into a list only while its task waits on it; it holds a signal bit of its
//   task (or -1 while it has none) that nobody else uses.
// - A wake reaches only the waiters linked at that moment: a wake before a wait is not
//   remembered, so a waiter tests its condition under the SystemLock before it waits.
// - A waiter woken by LWaitList::WakeAll has been unlinked by the waker; one whose wait timed out
//   unlinks itself.

#include "system/base/LList.h"

#include <cstdint>

class LTask;

/// One waiting task; lives on the waiting thread's stack.
class LWaiter : public TSafeNode<LWaiter> {
public:
    /// A waiter for `task`, without a signal bit and not linked.
    explicit LWaiter(LTask* task) : m_task(task) {}
    LWaiter(const LWaiter&) = delete;
    LWaiter& operator=(const LWaiter&) = delete;

    /// Unlinks the waiter if it is linked and frees its signal bit.
    ~LWaiter();

    /// Allocates a signal bit if the waiter has none, unlinks it if it is linked, then appends
    /// it to `list`. False (nothing linked) when its task is null or has no free signal bit.
    bool Link(LList& list);

    /// Unlinks the waiter and signals its task with its bit.
    void Wake();

    /// Waits for the waiter's bit until the absolute tick `deadline` (a GetSysTicks64 value);
    /// returns the bit's mask when it arrived, else 0. Blocking.
    uint32_t WaitUntil(uint64_t deadline);

    /// Unlinks the waiter if it is linked.
    void Unlink();

private:
    LTask* m_task;
    int m_bit = -1;
    bool m_linked = false;
};

class LWaitList {
public:
    LWaitList() = default;
    LWaitList(const LWaitList&) = delete;
    LWaitList& operator=(const LWaitList&) = delete;

    /// Waits at most `ticks` for a LWaitList::WakeAll of this list. True when woken; false on
    /// time-out, at once for `ticks` of 0 or less, and at once when the calling task has no free
    /// signal bit. Blocking: releases the SystemLock completely while it waits.
    bool Wait(int ticks);

    /// Wakes every task waiting on the list; nothing for an empty list.
    void WakeAll();

private:
    LList m_list; // Of LWaiter. Guarded by the SystemLock.
};
