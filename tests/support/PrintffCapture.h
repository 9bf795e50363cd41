#pragma once

// The texts printff writes while the capture lives: printff in debugger mode, its output
// collected from the debugger sink. The diagnostics are reset when it goes.

#include "platform/user/DebugOutput.h"
#include "system/tasks/Diagnostics.h"

#include <mutex>
#include <string>

class PrintffCapture {
public:
    PrintffCapture() {
        SetDebugOutputSink(&Collect, this);
        SetDiagnosticsSwitches({.printffDebugger = true});
    }
    ~PrintffCapture() {
        ResetDiagnostics();
        SetDebugOutputSink(nullptr, nullptr);
    }
    PrintffCapture(const PrintffCapture&) = delete;
    PrintffCapture& operator=(const PrintffCapture&) = delete;

    /// What was written so far.
    std::string Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    static void Collect(const char* text, void* context) {
        auto* capture = static_cast<PrintffCapture*>(context);
        std::lock_guard lock(capture->m_mutex);
        capture->m_text += text;
    }

    std::mutex m_mutex;
    std::string m_text;
};
