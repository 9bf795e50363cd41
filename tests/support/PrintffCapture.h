#pragma once

// The texts printff writes while the capture lives: printff in debugger mode, its output
// collected from the report outlet's debugger output (boxes go on to the outlet it replaced).
// The diagnostics are reset when it goes.

#include "system/tasks/Diagnostics.h"

#include <mutex>
#include <string>

class PrintffCapture final : public ReportOutlet {
public:
    PrintffCapture() : m_previous(SetReportOutlet(this)) {
        SetDiagnosticsSwitches({.printffDebugger = true});
    }
    ~PrintffCapture() {
        ResetDiagnostics();
        SetReportOutlet(m_previous);
    }
    PrintffCapture(const PrintffCapture&) = delete;
    PrintffCapture& operator=(const PrintffCapture&) = delete;

    /// What was written so far.
    std::string Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

    ReportBoxAnswer ShowBox(const char* text, const char* caption, ReportBoxButtons buttons,
                            ReportBoxIcon icon) override {
        return m_previous->ShowBox(text, caption, buttons, icon);
    }

    void WriteDebugger(const char* text) override {
        std::lock_guard lock(m_mutex);
        m_text += text;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    ReportOutlet* m_previous;
};
