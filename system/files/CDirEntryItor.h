#pragma once

// Lists the entries of one folder that match a file-name pattern, by kind.
//
// Names and patterns are in the Windows code page; matching compares in the base character set
// without regard to case. An entry is current while the current name is not empty: callers test
// that (IsCurrent), read the fields, then call Skip. Every failure ends in the state as a long
// code (FsError.h) and closes the iterator; −142 means nothing (more) was found. A folder is
// listed by names and kinds (FindFirstFileKindsA); an entry's access bits, date, time and size
// are read when first asked for, so a walk that needs only names and kinds reads no entry.

#include "platform/win/Find.h"
#include "system/base/XAString.h"

#include <cstdint>

/// The entry kinds of a kind mask.
namespace DirKind {
inline constexpr int32_t File = 1;
inline constexpr int32_t Folder = 2;
inline constexpr int32_t Parent = 4; ///< The ".." entry.
inline constexpr int32_t Self = 8;   ///< The "." entry.
} // namespace DirKind

/// Bits of the entry flags.
namespace DirEntryFlag {
inline constexpr uint16_t Self = 0x01;   ///< The "." entry (with Folder: 0x11).
inline constexpr uint16_t Parent = 0x02; ///< The ".." entry (with Folder: 0x12).
inline constexpr uint16_t Folder = 0x10;
} // namespace DirEntryFlag

/// Bits of the access bits. An ordinary entry has 0x0B; a read-only one lacks 0x02 and 0x08.
namespace DirAccess {
inline constexpr uint16_t Read = 0x01;
inline constexpr uint16_t Write = 0x02;
/// Tested by the tree deletion: the entry may be deleted.
inline constexpr uint16_t Delete = 0x08;
inline constexpr uint16_t HiddenOrSystem = 0x10;
inline constexpr uint16_t Archive = 0x20;
} // namespace DirAccess

/// Matches a name, given as its base name and extension (`XAFsName::GetBaseName` and
/// `GetExtension`), against a pattern with the wildcards '*' and '?', without regard to case.
/// The pattern has a base part and, after a '.', an extension part; '?' matches one character
/// or, at the end of a part, nothing; '*' matches the rest of its part and must end it. So "*.*"
/// matches every name, "*" and "abc" only names without an extension, "*.txt" matches "a.TXT"
/// but not "a.txt2", and ".." only the ".." entry. Returns 1 for a match, 0 for none, −140 for a
/// pattern that cannot be used (a '*' that does not end its part). Null texts count as empty.
[[nodiscard]] int32_t MatchFileName(const char* base, const char* extension,
                                    const char* pattern) noexcept;

/// `MatchFileName` of an entry's long name (split into base name and extension); when that is no
/// match and the entry has a short name, of the short name.
[[nodiscard]] int32_t MatchEntryName(const XAString<char>& longName,
                                     const XAString<char>& shortName, const char* pattern) noexcept;

/// Invariants: `m_search` is INVALID_HANDLE_VALUE while no search is open (a copy made by
/// CopyFrom shares the search; its owner makes sure only one of them closes it); an entry is
/// current exactly while `m_name` is not empty; `m_kind` is 0 once the iterator is closed.
class CDirEntryItor {
public:
    /// Closed, state 0.
    CDirEntryItor() noexcept = default;

    /// Opened on `pattern` for files only.
    explicit CDirEntryItor(const char* pattern) noexcept { Open(pattern, DirKind::File); }

    /// Opened on `pattern` for the kinds in `kindMask`.
    CDirEntryItor(const char* pattern, int32_t kindMask) noexcept { Open(pattern, kindMask); }

    CDirEntryItor(const CDirEntryItor&) = delete;
    CDirEntryItor& operator=(const CDirEntryItor&) = delete;

    /// Closes an open search.
    ~CDirEntryItor() { Close(); }

    /// Starts over on `pattern` and positions on its first entry of a kind in `kindMask`. A
    /// pattern that ends with a separator lists its folder ("*.*"); a last component without
    /// wildcards (other than "." and "..") finds at most that entry; otherwise the folder is
    /// listed and filtered with the last component. A search that cannot start leaves no entry
    /// and the long code of the failure in the state (−142 for a missing file or folder).
    CDirEntryItor& Open(const char* pattern, int32_t kindMask) noexcept;

    /// `Open` for files only.
    CDirEntryItor& OpenFiles(const char* pattern) noexcept { return Open(pattern, DirKind::File); }

    /// `Open` of `folder` combined with "*.*".
    CDirEntryItor& OpenDir(const char* folder, int32_t kindMask) noexcept;

    /// Moves to the next matching entry when one is current.
    void Skip() noexcept;

    /// Examines the entry last read (`advance` clear) or reads the next one first (set), and
    /// stops on the next entry whose kind is in the mask and whose long or short name matches;
    /// closes the iterator at the end (state −142) or on a failure.
    void Next(bool advance) noexcept;

    /// Closes the search, empties the current name, sets the kind mask and the current kind to
    /// 0; the state and the pattern stay.
    void Close() noexcept;

    /// State 0, then Close.
    void Reset() noexcept;

    /// Copies every field of `other` except the short name, the search handle included: the two
    /// then share one search, and only one of them may close it.
    void CopyFrom(const CDirEntryItor& other) noexcept;

    /// Derives the entry flags from the find data of the entry just read; its access bits, date,
    /// time and size follow when first asked for.
    void FillEntry() noexcept;

    [[nodiscard]] bool IsCurrent() const noexcept { return !m_name.IsEmpty(); }
    [[nodiscard]] const XAString<char>& GetName() const noexcept { return m_name; }
    [[nodiscard]] const XAString<char>& GetShortName() const noexcept { return m_shortName; }
    /// 1, 2, 4 or 8 (DirKind) for the entry last examined; 0 once closed.
    [[nodiscard]] int32_t GetKind() const noexcept { return m_kind; }
    /// 0, or a negative long code.
    [[nodiscard]] int32_t GetState() const noexcept { return m_state; }
    [[nodiscard]] uint16_t GetEntryFlags() const noexcept { return m_entryFlags; }
    [[nodiscard]] uint16_t GetAccess() const noexcept {
        EnsureDetails();
        return m_access;
    }
    /// The packed local date and time of the last write (FileTimeToPackedDateTime).
    [[nodiscard]] uint16_t GetDate() const noexcept {
        EnsureDetails();
        return m_date;
    }
    [[nodiscard]] uint16_t GetTime() const noexcept {
        EnsureDetails();
        return m_time;
    }
    /// The low 32 bits of the size.
    [[nodiscard]] uint32_t GetSize() const noexcept {
        EnsureDetails();
        return m_size;
    }

    /// True when the current entry is a folder that a walk may enter: not "." or "..", and not a
    /// symbolic link (a walk through a link could leave the tree or run in a circle).
    [[nodiscard]] bool IsEnterableFolder() const noexcept;

    /// Gives up the search without closing it, for a copy (CopyFrom) that owns it now.
    void ForgetSearch() noexcept { m_search = INVALID_HANDLE_VALUE; }

protected:
    /// Sets the state (a long code).
    void SetState(int32_t state) noexcept { m_state = state; }

private:
    /// Reads the rest of the current entry (FindEntryDetailsA) once, for the access bits, date,
    /// time and size: a walk that needs only names and kinds never reads an entry. An entry
    /// removed since its folder was listed keeps the listing's name and kind, with size 0 and the
    /// file time 0.
    void EnsureDetails() const noexcept;

    XAString<char> m_name;
    int32_t m_kindMask = 0;
    int32_t m_kind = 0;
    int32_t m_state = 0;
    HANDLE m_search = INVALID_HANDLE_VALUE;
    mutable WIN32_FIND_DATAA m_findData = {};
    XAString<char> m_shortName;
    XAString<char> m_pattern;
    uint16_t m_entryFlags = 0;
    mutable bool m_detailsKnown = false;
    mutable uint16_t m_access = 0;
    mutable uint16_t m_date = 0;
    mutable uint16_t m_time = 0;
    mutable uint32_t m_size = 0;
};
