/*
 * Formats printf-style entries, keeps them in order under one mutex and hands each to the
 * installed listener once the lock is released.
 */
#include "platform/host/Log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

void LogSys::LogEntry(DWORD type, BOOL /*dialogue*/, const char* title, const char* format, ...) {
    Entry entry;
    entry.type = type;
    entry.title = title != nullptr ? title : "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // Measuring uses up an argument list, so it runs on a copy and leaves args for the writing
        // pass.
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length > 0) {
            // Room for the null that vsnprintf adds: 5 characters need 6 bytes, cut back to 5
            // below.
            entry.text.resize(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(entry.text.data(), entry.text.size(), format, args);
            entry.text.resize(static_cast<std::size_t>(length));
        }
        va_end(args);
    }
    // Called from a copy outside the lock, a listener can itself use the log without deadlocking
    // on the mutex.
    std::function<void(const Entry&)> listener;
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
        listener = m_listener;
    }
    if (listener) {
        listener(entry);
    }
}

std::vector<LogSys::Entry> LogSys::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void LogSys::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void LogSys::SetListener(std::function<void(const Entry&)> listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}
