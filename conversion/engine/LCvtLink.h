#pragma once

// The conversion engine's view of the laser controller link. The engine sends converted pictures
// to a controller through connections it asks the link for; the controller link implements these
// interfaces and installs itself (SetCvtLink), so the engine never depends on the link's code.
//
//     LDxfParser (one job)   GetConnection(device)  ->  a pooled connection, back to the pool
//                                                       when the job drops its holder
//     LSendTask              NewConnection()        ->  a connection of its own for its life
//     end of the worker      Shutdown()             ->  every connection and the pool closed
//
// A connection is selected by device name, connects on demand (Connect), and sends one picture
// per frame request (SendFrame). A failed frame request leaves its reason in the connection's
// last error; Disconnect then makes the next Connect select the controller anew.
//
// Threads: the link is used from the conversion worker (jobs, the end of the worker) and from the
// Send Task at the same time, so an implementation guards its pool itself. One connection is used
// by one thread at a time (its holder's).
//
// Ownership: connections are handed out in shared blocks (`XRef<LCvtConnectionInterface>`). An
// implementation allocates the block for its own connection class, which must have
// LCvtConnectionInterface as its first (or only) polymorphic base so that the payload address is
// the same seen as either type; the block's destroy callback runs the class's destructor, which
// returns a pooled connection to the pool.

#include "conversion/picture/PicRecord.h"
#include "system/archive/CError.h"
#include "system/base/XRef.h"

#include <cstdint>

class LPic;

/// One frame request: the picture's export records with their colour values, and what the
/// controller is to do with them. The engine never asks for an answer and sends no third name;
/// the link fills those arguments of the request itself.
struct LCvtFrame {
    /// `count` records (at least 1).
    const PicRecord* records = nullptr;
    /// `count` colour values, or null to send none.
    const PicColorValue* colors = nullptr;
    int32_t count = 0;
    /// Points the laser outputs for the picture (0 = not counted).
    int32_t pointEstimate = 0;
    /// Show the picture on the laser.
    bool display = false;
    /// Hand it to the controller's picture editor.
    bool editor = false;
    /// Store it in the controller's memory.
    bool memory = false;
    /// Catalogue and picture name; null counts as "".
    const char* catalogueName = nullptr;
    const char* pictureName = nullptr;
    /// The final flag of the request: the sender does not wait for the controller's answer.
    bool noWait = false;
};

/// One connection to a laser controller.
class LCvtConnectionInterface {
public:
    virtual ~LCvtConnectionInterface() = default;

    /// Names the controller to talk to; when the name differs from the current one (exactly;
    /// null equals ""), the current connection is dropped first.
    virtual void SetDeviceName(const char* name) = 0;

    /// Makes sure the named controller is found, selected and connected. True when the
    /// connection is ready; false with the reason in `r_error` (the first error there wins).
    virtual bool Connect(CError& r_error) = 0;

    /// Sends one frame request on a ready connection. True on success; false with the reason
    /// kept as the connection's last error.
    virtual bool SendFrame(const LCvtFrame& frame) = 0;

    /// A copy of the last error of a request; with `clear` the kept error is emptied.
    [[nodiscard]] virtual CError GetLastError(bool clear) = 0;

    /// Drops the selected controller, so that the next Connect searches and selects it again.
    virtual void Disconnect() = 0;
};

/// Sends `picture` to the controller as one frame (the output step and the Send Task):
/// 1. Without a connection returns false; nothing is recorded.
/// 2. MakePicRecords into `r_error`, with HSV colour values when `hsvColors` is set; false
///    when it gives no records. Its scaling notice stays in `r_error`.
/// 3. `connection->Connect(r_error)`; false when that fails (the reason is in `r_error`).
/// 4. One frame request with the records, the colour values or none, the point estimate, the
///    three flags, the two names and the final flag `noWait`.
/// 5. When the request fails: merges the connection's last error (taking it) into `r_error`,
///    disconnects, so that the next Connect selects the controller anew, and returns false.
[[nodiscard]] bool SendToController(const LPic& picture, LCvtConnectionInterface* connection,
                                    CError& r_error, bool hsvColors, bool display, bool editor,
                                    bool memory, const char* catalogueName, const char* pictureName,
                                    bool noWait) noexcept;

/// The controller link as the conversion engine uses it.
class LCvtLinkInterface {
public:
    virtual ~LCvtLinkInterface() = default;

    /// An idle pooled connection named `deviceName` (without regard to case; null counts as ""),
    /// else a new one given that name. Dropping the last holder returns it to the idle pool.
    /// Empty when no connection could be made.
    [[nodiscard]] virtual XRef<LCvtConnectionInterface> GetConnection(const char* deviceName) = 0;

    /// A connection outside the pool, without a device name, for a holder that keeps it for its
    /// whole life (the Send Task). Empty when none could be made.
    [[nodiscard]] virtual XRef<LCvtConnectionInterface> NewConnection() = 0;

    /// Shuts every controller connection down: the idle pool is emptied and the link's client
    /// closes. Connections still held stay usable objects whose requests fail.
    virtual void Shutdown() = 0;
};

/// Installs the program's controller link (null uninstalls it) and returns the previous one. The
/// plug-in installs it at start-up, before the first conversion, and uninstalls it only after
/// the conversion worker and the Send Task have ended.
LCvtLinkInterface* SetCvtLink(LCvtLinkInterface* link) noexcept;

/// The installed controller link, or null.
[[nodiscard]] LCvtLinkInterface* GetCvtLink() noexcept;
