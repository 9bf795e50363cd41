#pragma once

// The discovery of the laser controllers on the network and their time code, over UDP
// (NetZdvComDatagram.h). Controllers announce themselves with broadcasts on port 8201; the
// handler listens there in its task "NZdvCom Receiver", keeps its link context's peer table from
// the announcements and leave messages it hears, asks the controllers to announce themselves on
// a schedule (NetZdvComSchedule.h), and records the time code a controller broadcasts. The
// facade waits out a discovery window after the start before it picks a controller by name.
//
//     not started --Start--> started: socket bound, receiver running, window open
//                 --Stop---> stopped: socket closed, receiver ended, peer table closed for good
//
// Each link context holds one handler (LZdvLinkContext::GetComHandler); the context's settings
// give its listening address and port, the destination of its requests, its window, its random
// source, and the clock its window, schedule and sleeps follow.
//
// The receiver task, one loop until Stop:
//     1. take the schedule's step when it is due (a request to announce may go out)
//     2. wait for one datagram until the next step is due (on the context clock)
//     3. read it (ParseZdvComDatagram) and apply it: time code, peer table, schedule
//     A receive that fails (no socket) waits the rest of the time out on the context clock
//     instead of spinning; Stop wakes that wait (a signal) and the socket wait (closing the
//     socket ends it).
//
// Datagrams come from anyone: one that is refused changes nothing but the count of refusals and
// the last refusal's error (GetCounts), which names its sender and its fault. The peer table's
// cap bounds what forged announcements can cost.
//
// Invariants:
// - `m_started`, `m_receiverTask`, `m_wakeMask`, `m_discoveryStart`, `m_timeCode` and the counts
//   are guarded by the system lock; `m_stopping` is atomic and set only under it.
// - The schedule and the receive buffer belong to the receiver task once it runs (Start
//   restarts the schedule before the task starts); HandleDatagram on a handler that is not
//   started belongs to its caller.
// - The socket is used by the receiver (receive, send) and closed by Stop; LSocket takes the
//   system lock inside each call and holds its implementation for the call, so a close while
//   the receiver waits ends the wait safely.
// - Once stopped, the handler never starts again.
//
// Lock order: the system lock and the peer table's mutex are never held together here.

#include "controller/NetZdvComDatagram.h"
#include "controller/NetZdvComSchedule.h"
#include "modules/lsockwin/LSocket.h"
#include "system/archive/CError.h"

#include <atomic>
#include <cstdint>

class LTask;
class LZdvLinkContext;

class NetZdvComHandler {
public:
    /// The receiver task's name, priority and stack request.
    static constexpr const char* kTaskName = "NZdvCom Receiver";
    static constexpr int kTaskPriority = 1;
    static constexpr int kTaskStack = 4096;
    /// Ticks Stop waits for the receiver to end.
    static constexpr int32_t kJoinTimeout = 1000;
    /// The receive buffer: room for the largest UDP datagram, so that the socket layer never
    /// cuts or drops one for its size and the reader refuses what the format does not hold.
    static constexpr int32_t kReceiveRoom = 65536;

    /// What the receiver made of the datagrams it read.
    struct Counts {
        /// Datagrams read and applied (a checked message with a correct CRC included).
        int64_t accepted = 0;
        /// Datagrams refused, and the error of the last one.
        int64_t refused = 0;
        CError lastRefusal;
    };

    /// A handler of `context` (which owns it and outlives it), not started.
    explicit NetZdvComHandler(LZdvLinkContext& context) noexcept;
    NetZdvComHandler(const NetZdvComHandler&) = delete;
    NetZdvComHandler& operator=(const NetZdvComHandler&) = delete;

    /// Stop, then waits for the receiver without limit (it always ends once asked).
    ~NetZdvComHandler();

    /// Once per handler (nothing when it was started or stopped before), under the system lock:
    /// with `reset`, restarts the schedule's quick requests; opens the UDP socket and binds it to
    /// the context's discovery address and port; starts the receiver task; opens the discovery
    /// window. A socket that cannot be opened or bound, and a task that cannot be started, are
    /// logged through printff; the receiver runs regardless and then hears nothing on the
    /// port.
    void Start(bool reset) noexcept;

    /// Ticks left of the discovery window: starts the handler (with reset) first when needed;
    /// 0 when no window is open; otherwise the window's length less the ticks since the start on
    /// the context clock, at most the length; when that is 0 or less the window closes and 0
    /// comes back.
    [[nodiscard]] int32_t DiscoveryWaitLeft() noexcept;

    /// Sleeps what is left of the discovery window on the context clock, then closes it.
    /// Blocking: releases the system lock while it sleeps.
    void WaitDiscovery() noexcept;

    /// Asks the receiver to end, closes the socket (which ends its wait), waits at most
    /// kJoinTimeout ticks for it and closes the context's peer table. True when no receiver
    /// runs any more. Blocking: releases the system lock while it waits.
    bool Stop() noexcept;

    /// Sends the datagram of `type` with `length` payload bytes to the context's request
    /// destination without waiting. True when the whole datagram went out; false for a payload
    /// the datagram cannot hold, without socket, or when the socket took less.
    [[nodiscard]] bool Send(uint32_t type, const void* payload, int32_t length) noexcept;

    /// Reads and applies one datagram of `count` bytes from `sender`:`port` as the receiver
    /// does: a time code is recorded, an announcement adds or refreshes its peer-table entry, a
    /// leave message removes it when it comes from where the entry was announced from, a request
    /// to announce may reopen the schedule's rounds and
    /// counts as an announcement, a checked message with a correct CRC has no effect. A refused
    /// datagram changes nothing but the counts. Returns whether it was accepted. Called by the
    /// receiver task, or by the owner of a handler that is not started.
    bool HandleDatagram(const uint8_t* bytes, int32_t count, uint32_t sender,
                        uint16_t port) noexcept;

    /// The time-code record as it stands.
    [[nodiscard]] NetZdvComTimeCode GetTimeCode() const noexcept;

    /// The counts as they stand.
    [[nodiscard]] Counts GetCounts() const noexcept;

    /// The address and port the socket is bound to; false when it is not bound.
    [[nodiscard]] bool GetLocalAddress(uint32_t& address, uint16_t& port) noexcept;

    /// Whether Start has run.
    [[nodiscard]] bool IsStarted() const noexcept;

private:
    static void ReceiverEntry(void* userData, int argument);

    // The receiver task's loop.
    void Receive() noexcept;

    // Ticks until the schedule's next step (scheduling it when needed).
    int32_t NextAnnouncementDelay(int32_t now) noexcept;

    // Takes one step of the schedule, sending its request, and returns the delay to the next.
    int32_t AnnouncementTick(int32_t now) noexcept;

    // Applies a peer message that came from `sender` to the table and the schedule.
    void OnPeerMessage(const NetZdvComMessage& message, uint32_t sender) noexcept;

    LZdvLinkContext& m_context;
    LSocket m_socket;
    bool m_started = false;          // Guarded by the system lock.
    LTask* m_receiverTask = nullptr; // Guarded by the system lock.
    uint32_t m_wakeMask = 0;         // The receiver's stop signal. Guarded by the system lock.
    std::atomic<bool> m_stopping{false};
    int32_t m_discoveryStart = 0;        // 0: no window open. Guarded by the system lock.
    NetZdvComTimeCode m_timeCode;        // Guarded by the system lock.
    Counts m_counts;                     // Guarded by the system lock.
    NetZdvComSchedule m_schedule;        // The receiver's.
    uint8_t m_buffer[kReceiveRoom] = {}; // The receiver's.
};
