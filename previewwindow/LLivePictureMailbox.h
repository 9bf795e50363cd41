#pragma once

// The one-slot mailbox through which the conversion worker hands converted pictures to the Super
// Preview window. The worker stores a picture with its six drawing values and the window takes it
// over at its next frame; a second hand-off before that replaces the first, so only the latest
// picture is drawn. The slot, its values and the "new" flag are guarded by the SystemLock, held
// only for the pointer and value copies: the worker never waits for the window's drawing. The
// "arrived" flag is atomic and set without the lock; the window consumes it at its redraw
// message.
//
// Header only, so that the concurrency tests build it without the window and OpenGL.

#include "system/base/XRef.h"
#include "system/tasks/LMutex.h"

#include <atomic>
#include <cstdint>
#include <utility>

class LPic;

/// The six values a live picture is drawn with.
struct LLivePictureValues {
    /// The picture spans -halfX..halfX by -halfY..halfY (1 for the longer side).
    float halfX = 1.0F;
    float halfY = 1.0F;
    /// Points per second.
    float scanRate = 0.0F;
    int32_t colorDelay = 0;
    float softBlankUp = 0.0F;
    float softBlankDown = 0.0F;
};

class LLivePictureMailbox {
public:
    /// Worker side, no lock: marks that a hand-off follows.
    void SetArrived(bool flag) noexcept { m_arrived.store(flag, std::memory_order_release); }
    /// Window side: whether a hand-off arrived since the last call (the flag is cleared).
    bool TakeArrived() noexcept { return m_arrived.exchange(false, std::memory_order_acq_rel); }

    /// Under the SystemLock: the slot takes `picture` (shared, possibly empty) and `values`, the
    /// new flag is set, then `notify(context)` runs, still under the lock (so that the window
    /// handle it reads cannot be cleared in between).
    void Put(XRef<LPic> picture, const LLivePictureValues& values, void (*notify)(void*),
             void* context) {
        XRef<LPic> replaced; // released after the lock
        SystemLockGuard lock;
        replaced = std::move(m_pending);
        m_pending = std::move(picture);
        m_pendingValues = values;
        m_new.store(true, std::memory_order_release);
        if (notify != nullptr) {
            notify(context);
        }
    }

    /// Window side: when a picture is waiting, moves it and its values out (the slot empties) and
    /// returns true; otherwise false, with the arguments untouched. The flag is read before the
    /// lock, so a frame without a hand-off takes no lock.
    bool Take(XRef<LPic>& r_picture, LLivePictureValues& r_values) {
        if (!m_new.load(std::memory_order_acquire)) {
            return false;
        }
        SystemLockGuard lock;
        if (!m_new.load(std::memory_order_relaxed)) {
            return false;
        }
        r_picture = std::move(m_pending);
        m_pending.Reset();
        r_values = m_pendingValues;
        m_new.store(false, std::memory_order_release);
        return true;
    }

    /// Empties the slot and clears both flags (a stream file replaces the live picture).
    void Drop() {
        XRef<LPic> dropped; // released after the lock
        SystemLockGuard lock;
        dropped = std::move(m_pending);
        m_new.store(false, std::memory_order_release);
        m_arrived.store(false, std::memory_order_release);
    }

private:
    std::atomic<bool> m_arrived{false};
    XRef<LPic> m_pending;
    LLivePictureValues m_pendingValues;
    std::atomic<bool> m_new{false};
};
