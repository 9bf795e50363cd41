#pragma once

// The host's log (Interface::Log): entries that plug-ins write for the user, each of a type, with
// a title (who writes) and a text. The host program keeps them in order and shows them as it sees
// fit; a listener it installs hears each entry as it is written. Any thread may write.

#include "platform/host/HostTypes.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

// Entry types.
inline constexpr DWORD SYSLOG_ERROR = 0x00000001;
inline constexpr DWORD SYSLOG_WARN = 0x00000002;
inline constexpr DWORD SYSLOG_INFO = 0x00000004;
inline constexpr DWORD SYSLOG_DEBUG = 0x00000008;

class LogSys {
public:
    struct Entry {
        DWORD type = SYSLOG_INFO;
        std::string title;
        std::string text;
    };

    /// Adds an entry of `type` with `title` and the text `format` makes with printf's
    /// conversions of the further arguments (a format written in the program: outside text goes
    /// in as the argument of "%s"). `dialogue` asks the host to show the entry in a box as well;
    /// this host shows entries through its listener only.
    void LogEntry(DWORD type, BOOL dialogue, const char* title, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    /// Host: the entries written so far, oldest first.
    [[nodiscard]] std::vector<Entry> Entries() const;
    /// Host: forgets the entries.
    void Clear();
    /// Host: `listener` hears every entry as it is written (an empty one: nobody); it runs on the
    /// writer's thread, after the entry is kept.
    void SetListener(std::function<void(const Entry&)> listener);

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::function<void(const Entry&)> m_listener;
};

#pragma GCC visibility pop
