#pragma once

// The connections through which the renderer and the conversion output reach the laser: a
// connection carries the device name the user chose (a controller name, a name with an address
// in parentheses, a dotted IPv4 address, a host name, or nothing for any controller), resolves it
// to a listed controller, selects that controller through its own facade (LMVZdvDll.h) and checks
// that it answers. Idle connections wait in the link context's pool, found again by device name,
// so that the next user finds the link already up.
//
//     GetCvtConnection (name) --> handle (LCvtConnectionRef) --> Connect, SendFrame ...
//            ^ idle pool (oldest first, at most 4)  <-- the last holder of the handle drops it
//
// Connect, when the connection is not connected under its device name:
//     1. resolve: "" or "0.0.0.0" any controller (step 2); a dotted address; else FindController
//        (an address in the last parentheses, or the name); else the host name (gethostbyname)
//     2. any controller: every listed one is selected (1000 ticks) and asked for "ZdvInfo" value
//        item 0; the lowest address that answers wins
//     3. the address must be listed by the discovery (waited for until it is, at the latest to
//        the end of the discovery window)                                     else code 1010
//     4. Select with a time-out of 3000 ticks                                   else code 1020
//     5. "ZdvInfo" text item 1 and value items 0 and 2 must answer              else code 1030
// A failure is one error, "Cannot connect to ZDV" with the controller's display name when one is
// known and "Error code: <code>", and leaves the connection disconnected.
//
// Exchanges: a Connect begins one, and the frame sent after it belongs to it. Its waits, the
// client's reconnects included, end by one deadline, the context's exchangeDeadline from its
// start (each wait keeps its own time-out besides). An exchange that fails after it waited at
// least the link's time-out (the controller stopped answering, or answers a byte at a time)
// holds that controller off for the same length on the context's clock: exchanges with it then
// fail at once with that error, so a render's retries of a frame cost no further waits. An
// exchange that fails at once (a refused connection, an error the controller sent at once) holds
// nothing off, and a successful connect ends a hold-off.
//
// The shut-down of the whole connection system (LCvtConnection::Shutdown) is for good: the pool
// is emptied, the library is shut down (discovery, socket poll tasks, clock resynchronisation),
// connects fail without a text and returned connections are dropped. No console or signal
// handler is installed: the program's exit path shuts the connections down (the conversion
// worker's end stops the Send Task, whose stop calls the shut-down).
//
// Invariants:
// - A connection is used by one thread at a time: whoever holds its handle. Its fields need no
//   lock; its facade has its own.
// - `m_connected` implies that the facade selected `m_address` under `m_connectedName`.
// - A connection is either lent out (held by one handle) or idle in its context's pool, never
//   both; a connection made for a holder outside the pool (NewConnection) never enters it.
// - The pool's mutex is taken before a facade's: a connection may be destroyed under it.

#include "controller/LMVZdvDll.h"
#include "conversion/engine/LCvtLink.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XList.h"
#include "system/base/XRef.h"

#include <cstdint>

class LZdvLinkContext;

class LCvtConnection final : public GNode<LCvtConnection> {
public:
    /// Connect failures: no listed controller matches the device name (or none answers, for any
    /// controller); the selection failed; the controller did not answer the "ZdvInfo" items.
    static constexpr int32_t kNotListed = 1010;
    static constexpr int32_t kSelectFailed = 1020;
    static constexpr int32_t kInfoFailed = 1030;
    /// Ticks each controller gets to answer when any controller will do, and the time-out of
    /// every request once a controller is selected.
    static constexpr int32_t kProbeTimeout = 1000;
    static constexpr int32_t kSelectTimeout = 3000;
    /// The request items asked for to check that a controller answers.
    static constexpr const char* kInfoItem = "ZdvInfo";
    /// The device name that, like the empty one, stands for any controller.
    static constexpr const char* kAnyAddress = "0.0.0.0";

    /// A connection without device name, not connected, with a facade on the current link
    /// context that does not own the library's shut-down. Use New for a pooled one.
    LCvtConnection() noexcept = default;

    /// Disconnects; the facade closes its connections to the controllers.
    ~LCvtConnection() override;

    /// A new connection in a shared block, named `deviceName` (null counts as ""); null when
    /// memory is short.
    [[nodiscard]] static XRef<LCvtConnection> New(const char* deviceName) noexcept;

    /// Begins an exchange and makes sure the named controller is found, selected and answers
    /// (see the steps above). True when connected; false after the shut-down (nothing
    /// recorded), or with the connect error recorded in `r_error` (the first error there wins),
    /// which for a controller held off is the error of the exchange it stalled. Blocking:
    /// searches and waits for the discovery window on the context's clock, resolves host names
    /// and talks to the controllers, without holding any lock of its own.
    bool Connect(CError& r_error) noexcept;

    /// The frame on the facade as part of the exchange the last Connect began, tagged with the
    /// controller's address: no answer asked for, the word 0, the display, editor and memory
    /// flags, the catalogue and picture names, no third name, and the final flag as noWait.
    /// False with the reason as the facade's last error; a failure after a wait of at least the
    /// link's time-out holds the controller off.
    bool SendFrame(const LCvtFrame& frame) noexcept;

    /// Sets the device name; when it differs from the current one (exactly; null counts as "")
    /// the connection is disconnected first.
    void SetDeviceName(const char* name) noexcept;

    /// Clears `connected`, so that the next Connect resolves and selects the controller anew.
    void Disconnect() noexcept { m_connected = false; }

    /// The controller's name, with its dotted address appended as " (a.b.c.d)" when one is
    /// known (or the address alone); when that is empty, the device name of the last connect
    /// unless it is empty or "0.0.0.0".
    [[nodiscard]] XAString<char> GetDisplayName() const noexcept;

    /// Records "Cannot connect to ZDV \"<display name>\"!\nError code: <code>\n" (without the
    /// name part, "Cannot connect to ZDV!\nError code: <code>\n", when no name is known) in
    /// `r_error` when given, disconnects, and returns false. The name goes into the text as an
    /// argument, so whatever a controller calls itself shows literally.
    bool MakeConnectError(int32_t code, CError* r_error) noexcept;

    /// Shuts the whole connection system of the link context down, once: disconnects this
    /// connection, empties the idle pool and shuts the library down through the facade. Blocking:
    /// waits for the discovery's receiver, releasing the system lock meanwhile.
    void Shutdown() noexcept;

    [[nodiscard]] bool IsConnected() const noexcept { return m_connected; }
    [[nodiscard]] const XAString<char>& GetDeviceName() const noexcept { return m_deviceName; }
    /// The selected controller's address, most significant byte first; 0 while none is found.
    /// It tags every frame sent on the connection.
    [[nodiscard]] uint32_t GetAddress() const noexcept { return m_address; }
    [[nodiscard]] const XAString<char>& GetControllerName() const noexcept {
        return m_controllerName;
    }

    /// The connection's facade: frames and requests go through it, and its last error says why
    /// one failed.
    [[nodiscard]] LMVZdvDll& GetDll() noexcept { return m_dll; }

    /// The link context the connection belongs to (its facade's).
    [[nodiscard]] LZdvLinkContext& GetContext() const noexcept { return m_dll.GetContext(); }

private:
    // The steps of Connect after the shut-down check, within the exchange; false with the error
    // recorded in `r_error`.
    bool ConnectSteps(CError& r_error) noexcept;

    // Steps 1 to 3 of Connect: finds the address (and the name) of the controller; false with
    // the connect error recorded.
    bool Resolve(CError& r_error) noexcept;

    // The exchange failed with `error`: when it waited at least the link's time-out, the
    // controller is held off with that error.
    void NoteFailedExchange(const CError& error) noexcept;

    // True, with the stalled exchange's error merged into `r_error`, while the controller at
    // `m_address` is held off.
    bool HeldOff(CError& r_error) noexcept;

    // A connect succeeded: the controller at `m_address` is no longer held off.
    void ClearStall() noexcept;

    // Step 2: the lowest listed controller that answers; false when none does.
    bool FindAnyController() noexcept;

    // The host name resolution, without the system lock (it may ask the network): the first
    // address of the device name, 0 when it has none.
    [[nodiscard]] uint32_t ResolveHostName() const noexcept;

    XAString<char> m_deviceName;
    bool m_connected = false;
    uint32_t m_address = 0;
    XAString<char> m_controllerName;
    XAString<char> m_connectedName;
    int32_t m_exchangeStart = 0; // GetSysTicks when the last exchange began.
    LMVZdvDll m_dll{false};
};

/// The handle of a connection, as the conversion engine holds it (LCvtConnectionInterface). When
/// its last reference goes, a pooled connection returns to the idle pool of its context (after
/// the shut-down, or for a connection made outside the pool, it is dropped instead).
class LCvtConnectionRef final : public LCvtConnectionInterface {
public:
    /// Whether the connection returns to the pool when the handle goes.
    enum class Return { ToPool, Drop };

    /// Holds `connection` (not null).
    LCvtConnectionRef(XRef<LCvtConnection> connection, Return whenDropped) noexcept;
    LCvtConnectionRef(const LCvtConnectionRef&) = delete;
    LCvtConnectionRef& operator=(const LCvtConnectionRef&) = delete;

    /// Returns the connection to the pool or drops it.
    ~LCvtConnectionRef() override;

    [[nodiscard]] LCvtConnection& Get() const noexcept { return *m_connection; }

    /// LCvtConnection::SetDeviceName.
    void SetDeviceName(const char* name) override;
    /// LCvtConnection::Connect.
    bool Connect(CError& r_error) override;
    /// LCvtConnection::SendFrame.
    bool SendFrame(const LCvtFrame& frame) override;
    /// The facade's last error (reading it always clears it; `clear` false peeks).
    [[nodiscard]] CError GetLastError(bool clear) override;
    /// LCvtConnection::Disconnect.
    void Disconnect() override;

private:
    XRef<LCvtConnection> m_connection;
    const Return m_return;
};

/// A connection for exclusive use: an idle one of the current link context's pool whose device
/// name equals `deviceName` without regard to case (null counts as ""), else a new one with that
/// name. Null when memory is short.
[[nodiscard]] XRef<LCvtConnectionRef> GetCvtConnection(const char* deviceName) noexcept;

/// A connection outside the pool, without device name, for a holder that keeps it for its whole
/// life; dropped when its handle goes. Null when memory is short.
[[nodiscard]] XRef<LCvtConnectionRef> NewCvtConnection() noexcept;

/// The renderer's check that the laser is reachable: connects the device of the parameter
/// manager's working record (`o_zdv_addr_or_name`; "" without a manager) at most once every 500
/// ticks of the context's clock. Within that hold-off after a success it returns true at once;
/// otherwise it takes the device's connection from the pool, connects it (an error goes to
/// `r_error` when given) and returns it to the pool, still connected. Blocking as Connect.
bool EnsureLaserDeviceConnected(CError* r_error) noexcept;

/// The hold-off of EnsureLaserDeviceConnected (ticks).
inline constexpr int32_t kLaserDeviceHoldOff = 500;

/// Whether the discovery lists, now, the controller that the device name `deviceName` stands for
/// (by its address or its name, as Connect resolves it; any controller for an empty name or
/// "0.0.0.0"), asked at once without waiting for the discovery window. True with its name and
/// address ("Laser 2 (10.0.0.7)", as GetDisplayName writes them) in `r_name`.
[[nodiscard]] bool FindListedLaserDevice(const char* deviceName, XAString<char>& r_name) noexcept;
