/*
 * Runs one task that both asks the controllers to announce themselves and applies the datagrams
 * that arrive, with the time to the next schedule step as its receive time-out. Start brings up
 * the socket and the task together; Receive then passes what arrives through HandleDatagram to the
 * time-code record, the peer table and the schedule. Callers meet the task through fields under
 * the system lock and through the stopping flag, which Stop sets before it wakes the task. Receive
 * clears m_receiverTask as its last act, and the destructor relies on that.
 */
#include "controller/NetZdvComHandler.h"

#include "controller/LZdvLinkContext.h"
#include "modules/lsockwin/IPv4Text.h"
#include "system/base/FormatText.h"
#include "system/base/XAString.h"
#include "system/tasks/Diagnostics.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cstring>

NetZdvComHandler::NetZdvComHandler(LZdvLinkContext& context) noexcept : m_context(context) {}

NetZdvComHandler::~NetZdvComHandler() {
    static_cast<void>(Stop());
    // The receiver ends once asked (its waits are woken); it must not outlive the handler.
    for (;;) {
        LTask* task = nullptr;
        {
            SystemLockGuard lock;
            task = m_receiverTask;
        }
        // The wait runs in slices without the lock held here, and the task pointer is read afresh
        // for each slice, because the receiver sets it to null itself when it ends.
        if (task == nullptr || WaitTaskEnd(task, kJoinTimeout)) {
            return;
        }
    }
}

void NetZdvComHandler::Start(bool reset) noexcept {
    char failure[kFormatBufferSize] = {};
    {
        SystemLockGuard lock;
        // Testing the stopping flag as well keeps a handler that was stopped before its first
        // start from starting later.
        if (m_started || m_stopping.load(std::memory_order_acquire)) {
            return;
        }
        const LZdvLinkContext::Settings& settings = m_context.GetSettings();
        if (reset) {
            m_schedule.Restart();
        }
        // A failure here does not return: the task is still created, and its receive loop copes
        // with a socket that does not work. The first failure text is the one kept for the log.
        if (!m_socket.Open(LSocket::kProtocolUdp, 0)) {
            FormatText(failure, "%s: cannot open its UDP socket (%s)", kTaskName,
                       m_socket.GetStatusText().CStr());
        } else if (!m_socket.Bind(settings.discoveryAddress, settings.discoveryPort)) {
            FormatText(failure, "%s: cannot listen on UDP %s:%d (%s)", kTaskName,
                       FormatIPv4(settings.discoveryAddress).CStr(),
                       static_cast<int32_t>(settings.discoveryPort),
                       m_socket.GetStatusText().CStr());
        }
        // The task runs once this section is left, so it finds its fields set.
        m_receiverTask = CreateTask(kTaskName, kTaskPriority, &ReceiverEntry, kTaskStack, this, 0);
        if (m_receiverTask == nullptr && failure[0] == '\0') {
            FormatText(failure, "%s: cannot start the task", kTaskName);
        }
        m_started = true;
        const int32_t now = m_context.GetTicks();
        // 0 stands for "no window open", so a start at tick 0 is recorded as tick 1.
        m_discoveryStart = now == 0 ? 1 : now;
    }
    // Logged without the lock: a report may wait for its reader.
    if (failure[0] != '\0') {
        printff("%s\n", failure);
    }
}

int32_t NetZdvComHandler::DiscoveryWaitLeft() noexcept {
    Start(true);
    SystemLockGuard lock;
    if (m_discoveryStart == 0) {
        return 0;
    }
    const int32_t window = m_context.GetSettings().discoveryWindow;
    // In 64 bits: a clock far before the start must not overflow the difference.
    const int64_t left = int64_t{window} - TickDiff(m_context.GetTicks(), m_discoveryStart);
    if (left > 0) {
        // With a window of 500 opened at tick 1000, tick 1200 leaves 300. A clock that reads 900
        // would give 600, which is cut to 500.
        return static_cast<int32_t>(std::min<int64_t>(left, window));
    }
    m_discoveryStart = 0;
    return 0;
}

void NetZdvComHandler::WaitDiscovery() noexcept {
    const int32_t left = DiscoveryWaitLeft();
    if (left <= 0) {
        return;
    }
    static_cast<void>(m_context.Sleep(left, 0));
    SystemLockGuard lock;
    // Closing the window here lets later callers go on at once, even if the sleep ended early.
    m_discoveryStart = 0;
}

bool NetZdvComHandler::Stop() noexcept {
    bool ended = true;
    {
        SystemLockGuard lock;
        // The flag comes before the signal and the close, so a receiver woken by either finds it
        // set and leaves its loop instead of waiting again.
        m_stopping.store(true, std::memory_order_release);
        LTask* task = m_receiverTask;
        if (task != nullptr && m_wakeMask != 0) {
            LTask::Signal(task, m_wakeMask);
        }
        static_cast<void>(m_socket.CloseGraceful(0, true));
        if (task != nullptr) {
            ended = WaitTaskEnd(task, kJoinTimeout);
        }
    }
    // This stands outside the locked block because the table has its own mutex. It also runs when
    // the receiver did not end within the time-out.
    m_context.GetPeerTable().Close();
    return ended;
}

bool NetZdvComHandler::Send(uint32_t type, const void* payload, int32_t length) noexcept {
    uint8_t datagram[kZdvComDatagramMax];
    const int32_t size = BuildZdvComDatagram(datagram, type, payload, length);
    if (size == 0) {
        return false;
    }
    const LZdvLinkContext::Settings& settings = m_context.GetSettings();
    return m_socket.SendTo(datagram, size, 0, 0, settings.requestAddress, settings.requestPort) ==
           size;
}

bool NetZdvComHandler::HandleDatagram(const uint8_t* bytes, int32_t count, uint32_t sender,
                                      uint16_t port) noexcept {
    NetZdvComMessage message;
    CError error;
    const bool accepted = ParseZdvComDatagram(bytes, count, sender, port, message, error);
    // The peer table and the schedule are updated before the system lock is taken, which keeps the
    // lock and the table's mutex apart.
    if (accepted && message.kind == NetZdvComMessage::Kind::Peer) {
        OnPeerMessage(message, sender);
    }
    SystemLockGuard lock;
    if (!accepted) {
        ++m_counts.refused;
        m_counts.lastRefusal = error;
        return false;
    }
    if (message.kind == NetZdvComMessage::Kind::TimeCode) {
        // The result can be dropped: the parser has already refused time codes of an unknown rate.
        static_cast<void>(
            ApplyZdvComTimeCode(m_timeCode, message.rate, message.value, GetSysTimeUsNoResync()));
    }
    ++m_counts.accepted;
    return true;
}

NetZdvComTimeCode NetZdvComHandler::GetTimeCode() const noexcept {
    SystemLockGuard lock;
    return m_timeCode;
}

NetZdvComHandler::Counts NetZdvComHandler::GetCounts() const noexcept {
    SystemLockGuard lock;
    return m_counts;
}

bool NetZdvComHandler::GetLocalAddress(uint32_t& address, uint16_t& port) noexcept {
    return m_socket.GetLocalAddress(address, port);
}

bool NetZdvComHandler::IsStarted() const noexcept {
    SystemLockGuard lock;
    return m_started;
}

void NetZdvComHandler::ReceiverEntry(void* userData, int /*argument*/) {
    static_cast<NetZdvComHandler*>(userData)->Receive();
}

void NetZdvComHandler::Receive() noexcept {
    LTask* self = GetTask();
    int wakeBit = -1;
    uint32_t wake = 0;
    {
        SystemLockGuard lock;
        wakeBit = LTask::AllocSignal(self);
        wake = wakeBit >= 0 ? 1u << wakeBit : 0;
        // If Stop ran before this point it saw a mask of 0 and sent no signal, but the loop's
        // first test of the stopping flag still ends the task. The mask also stays 0 when no
        // signal bit was free.
        m_wakeMask = wake;
    }
    while (!m_stopping.load(std::memory_order_acquire)) {
        const int32_t now = m_context.GetTicks();
        int32_t wait = NextAnnouncementDelay(now);
        if (wait < 1) {
            // The due step is taken before listening, and the delay to the step after it becomes
            // the time-out.
            wait = AnnouncementTick(now);
        }
        // Nothing of an earlier datagram is left where the next one lands.
        std::memset(m_buffer, 0, kZdvComDatagramMax);
        uint32_t sender = 0;
        uint16_t port = 0;
        const int count = m_socket.ReceiveFrom(m_buffer, 1, kReceiveRoom, wait, 0, sender, port);
        if (count > 0) {
            static_cast<void>(HandleDatagram(m_buffer, count, sender, port));
        } else if (count < 0 && !m_stopping.load(std::memory_order_acquire)) {
            // No socket, or it failed at once: the rest of the time-out passes here, so that
            // the loop does not spin. Stop's signal ends the wait.
            const int32_t rest = TickDiff(TickAdd(now, wait), m_context.GetTicks());
            if (rest > 0) {
                static_cast<void>(m_context.Sleep(rest, wake));
            }
        }
    }
    SystemLockGuard lock;
    // Mask, signal bit and task pointer go under one lock, so Stop can't signal a bit that has
    // been freed or a task that has left.
    m_wakeMask = 0;
    LTask::FreeSignal(self, wakeBit);
    m_receiverTask = nullptr;
}

int32_t NetZdvComHandler::NextAnnouncementDelay(int32_t now) noexcept {
    return m_schedule.NextDelay(now, m_context.GetSettings().randomBelow);
}

int32_t NetZdvComHandler::AnnouncementTick(int32_t now) noexcept {
    const uint32_t request = m_schedule.Step();
    if (request != 0) {
        uint8_t payload[kZdvComPeerPayload];
        // Number and address 0 with an empty name make this a pure request, which announces no
        // station.
        BuildZdvComPeerPayload(payload, request, 0, 0, nullptr);
        // A request that does not go out whole is not repeated: the schedule goes on.
        static_cast<void>(Send(kZdvComPeer, payload, kZdvComPeerPayload));
    }
    return NextAnnouncementDelay(now);
}

void NetZdvComHandler::OnPeerMessage(const NetZdvComMessage& message, uint32_t sender) noexcept {
    NetPeerTable& table = m_context.GetPeerTable();
    switch (message.subType) {
    case NetZdvComMessage::kRequest:
    case NetZdvComMessage::kQuickRequest:
        m_schedule.OnRequestHeard(message.subType);
        [[fallthrough]];
    case NetZdvComMessage::kAnnounce:
        // The parser refuses announcements without an address, so this test matters for requests,
        // which may come without one and then add no entry.
        if (message.address != 0) {
            table.AddOrRefresh(XAString<char>(message.name, NetZdvComMessage::kNameSize),
                               message.address, message.number, sender);
        }
        break;
    case NetZdvComMessage::kLeave:
        // Only from where the controller announced itself: anyone can send a leave message.
        table.Remove(message.address, sender);
        break;
    default:
        break;
    }
}
