/*
 * Blocks tasks on a list, using a waiter on the stack and a signal bit of the task. Wait links the
 * waiter and sleeps on its bit; WakeAll unlinks and signals the waiters one by one under the
 * SystemLock.
 */
#include "system/tasks/LWaitList.h"

#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

LWaiter::~LWaiter() {
    SystemLockGuard lock;
    Unlink();
    if (m_bit >= 0) {
        LTask::FreeSignal(m_task, m_bit);
    }
}

bool LWaiter::Link(LList& list) {
    SystemLockGuard lock;
    if (m_bit < 0) {
        m_bit = LTask::AllocSignal(m_task);
        if (m_bit < 0) {
            return false;
        }
    }
    Unlink();
    list.AddTail(this);
    m_linked = true;
    return true;
}

void LWaiter::Wake() {
    SystemLockGuard lock;
    Unlink();
    if (m_bit >= 0) {
        LTask::Signal(m_task, 1u << m_bit);
    }
}

uint32_t LWaiter::WaitUntil(uint64_t deadline) {
    if (m_bit < 0) {
        return 0;
    }
    return LTask::WaitSignalsUntil(m_task, 1u << m_bit, deadline);
}

void LWaiter::Unlink() {
    if (m_linked) {
        Remove();
        m_linked = false;
    }
}

bool LWaitList::Wait(int ticks) {
    if (ticks <= 0) {
        return false;
    }
    uint64_t now = 0;
    GetSysTicks64(&now);
    // Fixed before the lock is taken, so time spent getting the lock counts against the wait.
    const uint64_t deadline = now + static_cast<uint64_t>(ticks);
    SystemLockGuard lock;
    LWaiter waiter(GetTask());
    if (!waiter.Link(m_list)) {
        return false;
    }
    const bool woken = waiter.WaitUntil(deadline) != 0;
    waiter.Unlink();
    return woken;
}

void LWaitList::WakeAll() {
    SystemLockGuard lock;
    // Wake unlinks the first waiter, so each pass finds the next one and the loop ends.
    while (LNode* first = m_list.First()) {
        LWaiter::FromNode(first)->Wake();
    }
}
