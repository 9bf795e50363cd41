#pragma once

// The settings of the laser controller link and its shared state: the control port of the connect
// handshake, the time-outs of connects and of each exchange, the limits on the texts a controller
// may send and on the peer table, the discovery's addresses, window and random source, the clock
// the link's ages, windows and sleeps follow, the program-wide services its shut-down stops, the
// table of the controllers heard on the network and the discovery handler that fills it, and the
// state of the connections for conversion (LCvtConnection.h): their idle pool, the shut-down flag
// and the hold-off of EnsureLaserDeviceConnected.
//
// The program has one context in static storage, made on first use and never destroyed, with the
// user's discovery settings (ReadZdvDiscoverySettings); tests make their own with shortened
// time-outs and a hand-moved clock and install them with SetZdvLinkContext.
//
// Invariants:
// - The settings never change after construction, so any thread reads them without a lock. The
//   tick source they name outlives the context.
// - The peer table and the discovery handler are the context's own and guard themselves
//   (NetPeerTable.h, NetZdvComHandler.h); the handler is destroyed (and so stopped) before the
//   table.
// - The idle pool, the hold-off and the stalled controller are guarded by mutexes of their own
//   (LCvtConnectionPool, LCvtHoldOff, LCvtStall). The pool is destroyed first: its connections
//   use the handler and the table.
// - A connection takes the context that is current when it is made (AcquireZdvLinkContext) and
//   keeps it to its end; `m_users` counts those connections. The current context changes only
//   while it has none, so every context outlives the connections that use it. The current
//   context and the counting on acquisition are guarded by the system lock.

#include "controller/NetPeerTable.h"
#include "controller/NetZdvComHandler.h"
#include "system/archive/CError.h"
#include "system/base/XList.h"
#include "system/tasks/LMutex.h"

#include <atomic>
#include <cstdint>

class LCvtConnection;
class LEnvironmentSourceInterface;

/// A clock of ticks (1/100 s) for the link: GetSysTicks unless a test gives one it moves by hand.
/// Read from any thread.
class LZdvTickSourceInterface {
public:
    /// The current tick; wraps as GetSysTicks does (compare through TickDiff).
    [[nodiscard]] virtual int32_t GetTicks() const noexcept = 0;

    /// Waits `ticks` of this clock (none for 0 or less), ending early when the calling task
    /// receives a signal of `mask` (0: none); returns the received bits of `mask`, cleared. The
    /// default waits on the tick clock (LTask::WaitSignals, or SysSleep without a mask); a clock
    /// moved by hand moves itself on instead. Blocking: releases the SystemLock completely while
    /// it waits.
    virtual uint32_t Sleep(int32_t ticks, uint32_t mask) const noexcept;

protected:
    LZdvTickSourceInterface() noexcept = default;
    LZdvTickSourceInterface(const LZdvTickSourceInterface&) = default;
    LZdvTickSourceInterface& operator=(const LZdvTickSourceInterface&) = default;
    ~LZdvTickSourceInterface() = default;
};

/// The program-wide services that the link's shut-down stops besides the discovery: the socket
/// layer's poll tasks and the clock's resynchronisation task. The defaults stop the program's
/// own; a test's records the calls instead, so that a shut-down in a test stops nothing the
/// other tests use.
class LZdvLinkServicesInterface {
public:
    /// StopSocketPollTasks (LSockWin.h).
    virtual void StopSocketPollTasks() const noexcept;
    /// StopSysTimeResync (LTask.h).
    virtual void StopSysTimeResync() const noexcept;

protected:
    LZdvLinkServicesInterface() noexcept = default;
    LZdvLinkServicesInterface(const LZdvLinkServicesInterface&) = default;
    LZdvLinkServicesInterface& operator=(const LZdvLinkServicesInterface&) = default;
    ~LZdvLinkServicesInterface() = default;
};

/// The idle connections for conversion of one link context and the shut-down of them all
/// (LCvtConnection.h).
///
/// Invariants:
/// - `idle` holds at most kIdleMax connections, oldest first, none lent out.
/// - `shutDown` goes from false to true once, under `mutex`, and stays set; after it nothing
///   enters `idle`. It is read without the mutex (atomic).
struct LCvtConnectionPool {
    /// The most idle connections the pool keeps.
    static constexpr int32_t kIdleMax = 4;

    LMutex mutex;
    XList<LCvtConnection> idle; // Guarded by mutex.
    std::atomic<bool> shutDown{false};
};

/// When EnsureLaserDeviceConnected last connected successfully, on the context's clock.
struct LCvtHoldOff {
    LMutex mutex;
    bool known = false; // Guarded by mutex. False: no success to hold off from.
    int32_t tick = 0;   // Guarded by mutex.
};

/// The controller that last kept an exchange of a connection for conversion waiting (at least
/// the link's time-out) and then failed it: its address, when (on the context's clock) and the
/// error the exchange ended with (LCvtConnection.h).
struct LCvtStall {
    LMutex mutex;
    bool known = false;   // Guarded by mutex. False: no controller is held off.
    uint32_t address = 0; // Guarded by mutex.
    int32_t tick = 0;     // Guarded by mutex.
    CError error;         // Guarded by mutex.
};

class LZdvLinkContext {
public:
    /// The controller's port for the connect handshake.
    static constexpr uint16_t kDefaultControlPort = 8204;
    /// Ticks of every time-out of the link.
    static constexpr int32_t kDefaultTimeout = 1000;
    /// The longest error text a reply may carry (64 KiB).
    static constexpr int32_t kDefaultErrorTextMax = 64 * 1024;
    /// The longest text a text query's reply may carry (1 MiB).
    static constexpr int32_t kDefaultQueryTextMax = 1024 * 1024;
    /// The most controllers the peer table holds.
    static constexpr int32_t kDefaultPeerTableMax = 256;
    /// The UDP port of the discovery and time code.
    static constexpr uint16_t kDefaultDiscoveryPort = 8201;
    /// Where requests to announce go: the broadcast address.
    static constexpr uint32_t kDefaultRequestAddress = 0xFFFFFFFF;
    /// Ticks one exchange with a controller may take in all: the longest wait of one request to a
    /// selected controller (the 3000 ticks it is given to answer and the link's time-out).
    static constexpr int32_t kDefaultExchangeDeadline = 4000;
    /// Ticks the discovery window stays open after the start.
    static constexpr int32_t kDefaultDiscoveryWindow = 150;

    struct Settings {
        /// The port the handshake connects to.
        uint16_t controlPort = kDefaultControlPort;
        /// Ticks each connect of the handshake (control and data connection) may take.
        int32_t connectTimeout = kDefaultTimeout;
        /// Ticks of the connection's time-out word: the handshake's exchange in all, the writing
        /// of a request in all, each wait for a reply's error record beyond the time-out the
        /// request gives the controller, and the rest of a reply in all.
        int32_t timeout = kDefaultTimeout;
        /// The longest error text of a reply, in bytes; a longer one fails the reply.
        int32_t errorTextMax = kDefaultErrorTextMax;
        /// The longest text of a text query's reply, in bytes; a longer one fails the reply.
        int32_t queryTextMax = kDefaultQueryTextMax;
        /// The most entries of the peer table; a new controller beyond it evicts the entry seen
        /// longest ago.
        int32_t peerTableMax = kDefaultPeerTableMax;
        /// The address and port the discovery handler listens on (0: any address).
        uint32_t discoveryAddress = 0;
        uint16_t discoveryPort = kDefaultDiscoveryPort;
        /// Where the discovery handler sends its requests to announce.
        uint32_t requestAddress = kDefaultRequestAddress;
        uint16_t requestPort = kDefaultDiscoveryPort;
        /// Ticks the discovery window stays open after the handler's start.
        int32_t discoveryWindow = kDefaultDiscoveryWindow;
        /// Ticks one exchange of a connection for conversion (its connect and the request after
        /// it, every reconnect included) may take in all; a controller that kept an exchange
        /// waiting as long as the time-out and failed it is held off for as long
        /// (LCvtConnection.h).
        int32_t exchangeDeadline = kDefaultExchangeDeadline;
        /// The random source of the request schedule; null for RandomBelow.
        NetZdvComSchedule::RandomBelowFn randomBelow = nullptr;
        /// The clock of the link's ages, windows and sleeps; null for GetSysTicks. Must outlive
        /// the context.
        const LZdvTickSourceInterface* tickSource = nullptr;
        /// What the shut-down stops besides the discovery; null for the program's services. Must
        /// outlive the context.
        const LZdvLinkServicesInterface* services = nullptr;
    };

    /// A context with the default settings.
    LZdvLinkContext() noexcept;

    /// A context with `settings` (negative time-outs and limits count as 0).
    explicit LZdvLinkContext(const Settings& settings) noexcept;

    LZdvLinkContext(const LZdvLinkContext&) = delete;
    LZdvLinkContext& operator=(const LZdvLinkContext&) = delete;

    /// Must not run while connections use the context. Stops the discovery handler, then
    /// empties and closes the peer table.
    ~LZdvLinkContext() = default;

    [[nodiscard]] const Settings& GetSettings() const noexcept { return m_settings; }

    /// The current tick of the context's clock (the tick source, else GetSysTicks).
    [[nodiscard]] int32_t GetTicks() const noexcept;

    /// Sleep of the context's clock (the tick source's, else the default on GetSysTicks).
    /// Blocking: releases the SystemLock completely while it waits.
    uint32_t Sleep(int32_t ticks, uint32_t mask) const noexcept;

    /// The controllers heard on the network.
    [[nodiscard]] NetPeerTable& GetPeerTable() noexcept { return m_peerTable; }

    /// The discovery and time-code handler that fills the peer table.
    [[nodiscard]] NetZdvComHandler& GetComHandler() noexcept { return m_comHandler; }

    /// The idle connections for conversion and their shut-down flag.
    [[nodiscard]] LCvtConnectionPool& GetCvtPool() noexcept { return m_cvtPool; }

    /// The hold-off of EnsureLaserDeviceConnected.
    [[nodiscard]] LCvtHoldOff& GetHoldOff() noexcept { return m_holdOff; }

    /// The controller held off after it stalled an exchange.
    [[nodiscard]] LCvtStall& GetStall() noexcept { return m_stall; }

    /// The controller library's shut-down of the program-wide services: stops the discovery
    /// handler (which closes the peer table for good), then the socket layer's poll tasks and
    /// the clock's resynchronisation task through the settings' services. Blocking: waits for
    /// the receiver task, releasing the system lock meanwhile.
    void StopServices() noexcept;

    /// The connections that use the context.
    [[nodiscard]] int32_t GetUserCount() const noexcept {
        return m_users.load(std::memory_order_acquire);
    }

    /// A connection that took the context (AcquireZdvLinkContext) lets it go.
    void Release() noexcept { m_users.fetch_sub(1, std::memory_order_acq_rel); }

private:
    friend LZdvLinkContext& AcquireZdvLinkContext() noexcept;

    const Settings m_settings;
    std::atomic<int32_t> m_users{0};
    NetPeerTable m_peerTable{*this};
    NetZdvComHandler m_comHandler{*this};
    LCvtConnectionPool m_cvtPool;
    LCvtHoldOff m_holdOff;
    LCvtStall m_stall;
};

/// The discovery's settings of the user, from the values "DiscoveryAddress", "DiscoveryPort" and
/// "DiscoveryWindow" of the registry key "vorPane max ZDV" (beside the laser device,
/// "LaserDevice"), each overridden by the environment variable named like the renderer's,
/// "vorPaneMaxDiscoveryAddress", "vorPaneMaxDiscoveryPort" and "vorPaneMaxDiscoveryWindow" (an
/// empty variable counts as unset), read from `environment` (null: the process environment)
/// into `r_settings`:
/// - the address (dotted IPv4, not 0.0.0.0) becomes the destination of the requests to announce;
///   without one, a laser device that names an address (dotted, or in its last parentheses, as
///   the facade reads it) is asked alone, so that a render for an address sends no broadcast;
///   otherwise the requests stay broadcast (255.255.255.255);
/// - the port (1 to 65535) is where the requests go and where the discovery listens;
/// - the window, seconds in decimal from 0 to 60 ("1.5", the default), is how long a search for
///   a controller that does not answer waits (one that answers ends the search at once).
/// A value that is neither leaves its setting as it was and comes back as the error, which names
/// the value; the first bad value wins.
[[nodiscard]] CError ReadZdvDiscoverySettings(LZdvLinkContext::Settings& r_settings,
                                              LEnvironmentSourceInterface* environment) noexcept;

/// The context new connections take: the one installed by SetZdvLinkContext, else the program's
/// own.
[[nodiscard]] LZdvLinkContext& GetZdvLinkContext() noexcept;

/// The current context, counted as used by one more connection until it calls Release. Takes the
/// system lock for the moment.
[[nodiscard]] LZdvLinkContext& AcquireZdvLinkContext() noexcept;

/// Installs `context` (null: the program's own) as the context new connections take. False, and
/// nothing changes, while connections use the current one. Takes the system lock for the moment.
[[nodiscard]] bool SetZdvLinkContext(LZdvLinkContext* context) noexcept;
