#pragma once

// The Super Preview's play-list: the stream files in the order they play, the entry whose
// stream is open and the run of entries that were at an end when they opened.
//
// Invariants:
// - An entry is current exactly when the current path is not empty; then the current index
//   names an entry of the list (at the time it became current) and the path is that entry's.
//   Without one the index is -1.
// - The ended run counts the entries opened in a row that were at an end already; it is 0
//   after Clear and after an open that was not at an end.

#include "system/base/XAString.h"
#include "system/base/XArray.h"

/// One entry of the play-list.
struct LSuperPreviewFileEntry {
    XAString<char> path;
};

class LPreviewPlayList {
public:
    /// The list grows and shrinks in steps of this many entries (long lists of dropped files).
    static constexpr int kReserve = 256;

    /// Appends `entry`; false when the list cannot grow.
    bool Append(const LSuperPreviewFileEntry& entry);
    /// Removes entry `index` when it names one.
    void Remove(int index);
    /// Empties the list and ends the ended run (a current entry stays until ClearCurrent).
    void Clear();

    [[nodiscard]] int GetCount() const noexcept { return m_entries.GetCount(); }
    [[nodiscard]] bool IsEmpty() const noexcept { return m_entries.IsEmpty(); }
    /// Entry `index` (in range).
    [[nodiscard]] const LSuperPreviewFileEntry& Entry(int index) const { return m_entries[index]; }
    /// Whether `index` names an entry whose path is `path`.
    [[nodiscard]] bool IsEntry(int index, const XAString<char>& path) const;

    /// Entry `index` (in range) becomes the current one.
    void SetCurrent(int index);
    /// No entry is current.
    void ClearCurrent();
    [[nodiscard]] bool HasCurrent() const noexcept { return !m_currentPath.IsEmpty(); }
    /// The current entry's index; -1 without one.
    [[nodiscard]] int CurrentIndex() const noexcept { return m_currentIndex; }
    /// The current entry's path; empty without one.
    [[nodiscard]] const XAString<char>& CurrentPath() const noexcept { return m_currentPath; }

    /// Counts an open: one at an end lengthens the ended run, any other ends it.
    void CountOpen(bool atAnEnd) noexcept { m_endedOpens = atAnEnd ? m_endedOpens + 1 : 0; }
    /// Whether every entry was at an end when it opened, in a row.
    [[nodiscard]] bool AllOpenedAtAnEnd() const noexcept { return m_endedOpens >= GetCount(); }

private:
    XArray<LSuperPreviewFileEntry> m_entries;
    int m_currentIndex = -1;
    XAString<char> m_currentPath;
    int m_endedOpens = 0;
};
