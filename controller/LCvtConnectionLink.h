#pragma once

// The controller link as the conversion engine sees it (LCvtLink.h), made of the connections for
// conversion (LCvtConnection.h): a job's connection comes from the current link context's pool
// and goes back when the job drops it, the Send Task's own connection stays outside the pool, and
// the engine's shut-down is the shut-down of every connection and of the library.
//
// The program installs its link before the first conversion (SetCvtLink (&GetCvtConnectionLink
// ())) and uninstalls it after the conversion worker has ended. The link holds no state of its
// own: everything lives in the link context, so one object serves every context.

#include "conversion/engine/LCvtLink.h"
#include "system/base/XRef.h"

class LCvtConnectionLink final : public LCvtLinkInterface {
public:
    /// GetCvtConnection.
    [[nodiscard]] XRef<LCvtConnectionInterface> GetConnection(const char* deviceName) override;

    /// NewCvtConnection.
    [[nodiscard]] XRef<LCvtConnectionInterface> NewConnection() override;

    /// LCvtConnection::Shutdown on a temporary connection: the pool of the current link context
    /// is emptied for good and the library shut down. Blocking: waits for the discovery's
    /// receiver, releasing the system lock meanwhile.
    void Shutdown() override;
};

/// The program's link, built on first use and never destroyed.
[[nodiscard]] LCvtConnectionLink& GetCvtConnectionLink() noexcept;
