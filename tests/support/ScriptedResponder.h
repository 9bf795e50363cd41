#pragma once

// Message boxes answered from a script: each box takes the next answer and is recorded, so a
// test states which boxes the code shows and what the user presses. A box beyond the script
// answers 0 (a box that could not be shown) and is recorded as well.

#include "platform/controls/MessageBox.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ScriptedResponder final : public MessageBoxResponder {
public:
    struct Box {
        std::string text;
        std::string caption;
        UINT type;
    };

    explicit ScriptedResponder(std::initializer_list<int> answers = {}) : m_answers(answers) {}

    int Answer(const char* text, const char* caption, UINT type) override {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({text, caption, type});
        return m_next < m_answers.size() ? m_answers[m_next++] : 0;
    }

    [[nodiscard]] std::vector<Box> Boxes() {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_answers;
    size_t m_next = 0;
    std::vector<Box> m_boxes;
};

/// Installs a responder for a scope and restores the previous one.
class ScopedResponder {
public:
    explicit ScopedResponder(MessageBoxResponder& responder)
        : m_previous(SetMessageBoxResponder(&responder)) {}
    ~ScopedResponder() { SetMessageBoxResponder(m_previous); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    MessageBoxResponder* m_previous;
};
