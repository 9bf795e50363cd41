#pragma once

// The failure reports' boxes answered from a script, and their debugger's output collected,
// while the outlet lives: each box takes the next answer and is recorded, so a test states which
// boxes the diagnostics show and what the user presses. A box beyond the script answers NotShown
// (a box that could not be shown) and is recorded as well.

#include "system/tasks/Diagnostics.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

class ScriptedReportOutlet final : public ReportOutlet {
public:
    struct Box {
        std::string text;
        std::string caption;
        ReportBoxButtons buttons;
        ReportBoxIcon icon;
    };

    explicit ScriptedReportOutlet(std::initializer_list<ReportBoxAnswer> answers = {})
        : m_answers(answers), m_previous(SetReportOutlet(this)) {}
    ~ScriptedReportOutlet() { SetReportOutlet(m_previous); }
    ScriptedReportOutlet(const ScriptedReportOutlet&) = delete;
    ScriptedReportOutlet& operator=(const ScriptedReportOutlet&) = delete;

    ReportBoxAnswer ShowBox(const char* text, const char* caption, ReportBoxButtons buttons,
                            ReportBoxIcon icon) override {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({text, caption, buttons, icon});
        return m_next < m_answers.size() ? m_answers[m_next++] : ReportBoxAnswer::NotShown;
    }

    void WriteDebugger(const char* text) override {
        std::lock_guard lock(m_mutex);
        m_debugger.emplace_back(text);
    }

    [[nodiscard]] std::vector<Box> Boxes() {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

    /// The debugger's output, one entry per text.
    [[nodiscard]] std::vector<std::string> Debugger() {
        std::lock_guard lock(m_mutex);
        return m_debugger;
    }

private:
    std::mutex m_mutex;
    std::vector<ReportBoxAnswer> m_answers;
    size_t m_next = 0;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_debugger;
    ReportOutlet* m_previous;
};
