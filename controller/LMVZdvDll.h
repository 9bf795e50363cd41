#pragma once

// The programming interface of the controller client library: start and stop the library, list
// the controllers the UDP discovery has heard, find one by name or address, select it, and send
// it the four requests (LZdvDllConnectionToServer.h). Texts go to the controller in its code page
// (XAString::ToOem) and come back in the Windows code page (ToAnsi); the last error is kept for
// the caller, who reads (and so clears) it with GetLastError.
//
//     constructed --Init (or the first operation)--> initialised --Shutdown--> shut down
//
// There is no single facade: every connection for conversion (LCvtConnection.h) embeds one and
// the library's preload task makes a short-lived one. What they share lives in the link context
// (LZdvLinkContext.h): the discovery handler, the peer table, and the program-wide services that
// a shut-down stops for all facades at once.
//
// Invariants:
// - `m_lastError`, `m_controllers`, `m_cursor` and `m_debug` are guarded by `m_mutex`. Every
//   operation but Init, Shutdown and FindController holds it for its whole run and starts with
//   an empty last error (CheckInit).
// - `m_initialised` and `m_shutDown` each go from false to true once, under `m_mutex`, and are
//   read without it (atomic). After Shutdown, Init fails and selection and requests refuse.
// - `m_context` is the link context that was current at construction; the facade counts as one
//   of its users until it is destroyed.
// - Texts that came from the network (names, error texts) reach a formatted text only as
//   arguments, never as its format.
//
// Lock order: `m_mutex`, then the client's mutex, then the system lock (socket calls) or the
// peer table's mutex. FindController holds no lock while it sleeps; ListControllers waits for the
// discovery window before it takes `m_mutex`.

#include "controller/LZdvDllBase.h"
#include "controller/LZdvDllClient.h"
#include "controller/NetPeerTable.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/tasks/LMutex.h"

#include <atomic>
#include <cstdint>

class LZdvLinkContext;
struct PicRecord;
struct PicColorValue;

class LMVZdvDll final : public LZdvDllBase {
public:
    /// The debug box's caption.
    static constexpr const char* kDebugCaption = "MVZdv.dll::DebugMessage";
    /// What a controller's name contains to be preferred by a search with an empty name.
    static constexpr const char* kPreferredName = "CF-Vekko";

    /// A facade on the current link context (AcquireZdvLinkContext), not initialised. With
    /// `ownsShutdown` its destructor shuts the library down; every facade of the system is made
    /// without (the connections for conversion shut the library down).
    explicit LMVZdvDll(bool ownsShutdown = false) noexcept;

    /// Shuts the library down when the facade owns that; lets the context go.
    ~LMVZdvDll() override;

    /// Starts the library once: the discovery handler of the context (NetZdvComHandler::Start,
    /// which starts once for the whole program). False after Shutdown; true otherwise.
    bool Init() noexcept;

    /// Once: closes the facade (Close) and stops the program-wide services through the context
    /// (LZdvLinkContext::StopServices: the discovery, the socket poll tasks, the clock's
    /// resynchronisation), whichever facade does it. Blocking: waits for the discovery's
    /// receiver, releasing the system lock meanwhile.
    void Shutdown() noexcept;

    /// A copy of the last error, with the colour markup removed when `stripMarkup` is set
    /// (CError::StripMarkup); the kept error is cleared, so a second call returns an empty
    /// record.
    [[nodiscard]] CError GetLastError(bool stripMarkup) noexcept;

    /// A copy of the last error, which stays kept.
    [[nodiscard]] CError PeekLastError() const noexcept;

    /// Takes a snapshot of the controllers of the peer table and puts the cursor on its first
    /// entry. With `wait`, first sleeps what is left of the discovery window (without holding
    /// the facade's mutex). Returns the number of controllers, -1 when an error is recorded.
    int32_t ListControllers(bool wait) noexcept;

    /// The controller at the cursor: its address (most significant byte first) and its name in
    /// the Windows code page; the cursor moves on. Past the last one: address 0, an empty name,
    /// "No more zdvs in current list!" recorded, false.
    bool NextController(uint32_t& r_address, XAString<char>& r_name) noexcept;

    /// Finds a listed controller by the device name `name` (null counts as empty):
    /// - a dotted IPv4 address, or one in the last parentheses of the name ("Laser (10.0.0.7)"):
    ///   the first controller with that address, whatever its name;
    /// - another name: the first controller whose name equals it without regard to case;
    /// - an empty name: once the discovery window is over, the first controller, or the last of
    ///   those whose name contains "CF-Vekko".
    /// Polls the table once a tick of the context's clock while the discovery window is open,
    /// then makes a last pass. True with the address and the controller's name; false with
    /// address 0 and an empty name. Blocking: sleeps on the context's clock without any lock.
    bool FindController(const char* name, uint32_t& r_address,
                        XAString<char>& r_foundName) noexcept;

    /// FindController's last pass alone, at once: whether the peer table lists a controller for
    /// `name` now (an empty name: any), with its address and name. Never waits.
    bool FindListedController(const char* name, uint32_t& r_address,
                              XAString<char>& r_foundName) noexcept;

    /// Makes the controller at `address` the one the requests go to (LZdvDllClient::SelectServer;
    /// the handshake when it has no connection yet), with `timeout` ticks for every later request.
    /// "Dll already shutdown!" after Shutdown.
    bool Select(uint32_t address, int32_t timeout) noexcept;

    /// Forgets the list of controllers and every connection of the facade; clears the last error.
    void Close() noexcept;

    /// Bounds the selections and requests from now on by `deadline`, until the next call
    /// (LZdvDllClient::SetDeadline).
    void SetDeadline(const LZdvDeadline& deadline) noexcept { m_client.SetDeadline(deadline); }

    /// Request 11: the value item `name` (converted to the controller's code page) with the
    /// selectors a to d. On failure value and number are 0.
    bool GetValue(const char* name, int32_t a, int32_t b, int32_t c, int32_t d, uint32_t& r_value,
                  double& r_number) noexcept;

    /// Request 13: the text item `name` with the selectors a to d; the text comes back in the
    /// Windows code page, and is empty on failure.
    bool GetText(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                 XAString<char>& r_text) noexcept;

    /// Request 12: a frame of `count` records (LZdvDllConnectionToServer::SendFrame), the three
    /// texts converted to the controller's code page (null counts as empty).
    bool SendFrame(uint32_t tag, const PicRecord* points, const PicColorValue* colors,
                   int32_t count, int32_t pointEstimate, XAString<char>* r_answer,
                   int32_t answerMax, uint32_t word, bool flag1, bool flag2, bool flag3,
                   const char* text1, const char* text2, const char* text3, bool noWait) noexcept;

    /// Request 17: loads the files of `fileList` as the catalogue `name1` and the animation
    /// catalogue `name2`, every name converted to the controller's code page (an empty file name
    /// is sent empty). "Client: Out of memory!" when the converted list cannot be made.
    bool LoadFiles(const char* name1, const char* name2,
                   const XArray<XAString<char>>& fileList) noexcept;

    /// Whether library errors are also shown in the debug box (a message box captioned
    /// kDebugCaption); off unless set.
    void SetDebug(bool debug) noexcept;

    [[nodiscard]] bool IsInitialised() const noexcept { return m_initialised.load(); }
    [[nodiscard]] bool IsShutDown() const noexcept { return m_shutDown.load(); }

    /// The link context the facade took at construction.
    [[nodiscard]] LZdvLinkContext& GetContext() const noexcept { return m_context; }

private:
    // One pass of FindController over the peer table: an empty `wanted` takes a controller only
    // when `anyNow` (the discovery window is over).
    bool FindInList(const char* wanted, uint32_t address, bool anyNow, uint32_t& r_address,
                    XAString<char>& r_foundName) noexcept;

    // Under m_mutex: initialises the facade when that has not happened (with a note in the debug
    // box), then clears the last error.
    void CheckInit() noexcept;

    // Under m_mutex: "Dll already shutdown!" and true after Shutdown.
    bool RefuseShutDown() noexcept;

    // Under m_mutex: merges `result` into the last error (the first error wins), converts the
    // text to the Windows code page, shows an error in the debug box; true when `result` holds
    // no error.
    bool RecordResult(const CError& result) noexcept;

    // Under m_mutex: with the debug box on, shows `format` formatted with `text` (both may be
    // null texts: nothing is shown for a null format).
    void DebugBox(const char* format, const char* text) noexcept;

    LZdvLinkContext& m_context;
    mutable LMutex m_mutex;
    bool m_debug = false; // Guarded by m_mutex.
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_shutDown{false};
    const bool m_ownsShutdown;
    CError m_lastError;                 // Guarded by m_mutex.
    XArray<NetPeerEntry> m_controllers; // Guarded by m_mutex.
    int32_t m_cursor = 0;               // Guarded by m_mutex. == count: past the last entry.
    LZdvDllClient m_client;
};

/// The address a device name gives: the name as a dotted IPv4 address, else the dotted address
/// between its last "(" and the first ")" after it ("Laser (10.0.0.7)"); 0 for none (also for a
/// null name and for "0.0.0.0", which stands for any controller).
[[nodiscard]] uint32_t DeviceNameAddress(const char* name) noexcept;
