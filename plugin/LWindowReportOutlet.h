#pragma once

// The failure reports' outlet of the plug-in: their boxes become message boxes of the window
// layer (so the host's responder, a terminal's or the default one, answers them) and their
// debugger's output goes to the window layer's debugger output. The plug-in keeps one among its
// ordered globals, first, so that reports made while the other globals are built or destroyed
// reach the user too.
//
// Invariants: installed from construction to destruction; the destructor puts back the outlet it
// replaced.

#include "system/tasks/Diagnostics.h"

class LWindowReportOutlet final : public ReportOutlet {
public:
    LWindowReportOutlet() noexcept;
    ~LWindowReportOutlet();
    LWindowReportOutlet(const LWindowReportOutlet&) = delete;
    LWindowReportOutlet& operator=(const LWindowReportOutlet&) = delete;

    /// MessageBoxA without owner, with the buttons and icon asked for; a box the window layer
    /// cannot show answers NotShown.
    ReportBoxAnswer ShowBox(const char* text, const char* caption, ReportBoxButtons buttons,
                            ReportBoxIcon icon) override;
    /// OutputDebugStringA.
    void WriteDebugger(const char* text) override;

private:
    ReportOutlet* m_previous;
};
