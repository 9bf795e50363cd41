/*
 * Edits the list of entries separately from the record of the current one, so appending, removing
 * or clearing leaves the current index and path as they were until SetCurrent or ClearCurrent.
 */
#include "previewwindow/LPreviewPlayList.h"

bool LPreviewPlayList::Append(const LSuperPreviewFileEntry& entry) {
    if (m_entries.GetReserve() < kReserve && !m_entries.SetReserve(kReserve)) {
        return false;
    }
    return m_entries.Append(entry);
}

void LPreviewPlayList::Remove(int index) {
    if (index >= 0 && index < m_entries.GetCount()) {
        static_cast<void>(m_entries.Remove(m_entries.ItorAt(index), 1));
    }
}

void LPreviewPlayList::Clear() {
    static_cast<void>(m_entries.SetSize(0));
    m_endedOpens = 0;
}

bool LPreviewPlayList::IsEntry(int index, const XAString<char>& path) const {
    // The index alone is not enough, since a removal shifts later entries: after Remove(0), index
    // 2 names the former entry 3.
    return index >= 0 && index < m_entries.GetCount() && m_entries[index].path == path;
}

void LPreviewPlayList::SetCurrent(int index) {
    m_currentIndex = index;
    m_currentPath = m_entries[index].path;
}

void LPreviewPlayList::ClearCurrent() {
    m_currentIndex = -1;
    m_currentPath = XAString<char>();
}
