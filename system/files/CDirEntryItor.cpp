/*
 * Finds the entries of a folder that match a pattern and hands them out one at a time. Open splits
 * the pattern, starts the platform search and calls Next, which puts each entry read into
 * m_findData through a kind test and then a name match until one is accepted or the listing ends.
 * FillEntry has to follow every read, because the kind test uses its flags and the lazy getters
 * rely on it to drop the previous entry's details. A non-empty m_name marks a current entry; a
 * negative m_state makes Next close the search.
 */
#include "system/files/CDirEntryItor.h"

#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "system/base/CaseFolding.h"
#include "system/base/StrHelpers.h"
#include "system/files/Dates.h"
#include "system/files/FsError.h"
#include "system/files/FsFileInfo.h"
#include "system/files/XAFsName.h"

namespace {

// At most this many characters of a base name or an extension are compared.
constexpr int32_t kMaxCompared = 256;

// Access bits of an entry that may be read, written and deleted.
constexpr uint16_t kOrdinaryAccess = DirAccess::Read | DirAccess::Write | DirAccess::Delete;

bool SameFolded(char a, char b) noexcept {
    return FoldCase(a) == FoldCase(b);
}

// Compares one part of a name with one part of a pattern: equal characters or '?' go on, and
// the comparison stops at a '*', at the end of the name part or after kMaxCompared characters.
// Returns false on a difference; `p` and `n` are left where the comparison stopped.
bool MatchPart(const char*& p, const char*& n) noexcept {
    int32_t compared = 0;
    while (*p != '*' && compared < kMaxCompared) {
        if (*n == '\0') {
            break;
        }
        // A pattern part that ends before the name part sets its '.' or '\0' against a name
        // character here. That mismatch rejects "a" for "ab" and keeps `p` from running past the
        // terminator.
        if (*p != '?' && !SameFolded(*p, *n)) {
            return false;
        }
        ++p;
        ++n;
        ++compared;
    }
    // A '?' left over matches nothing.
    while (*p == '?') {
        ++p;
    }
    return true;
}

// "*.*", the pattern of a whole listing, matches every base name and every extension: the
// names need not be converted and compared at all.
bool TakesEveryName(const char* pattern) noexcept {
    return pattern != nullptr && pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' &&
           pattern[3] == '\0';
}

} // namespace

int32_t MatchFileName(const char* base, const char* extension, const char* pattern) noexcept {
    // Handled apart because the general comparison would also accept a base name ".": its one dot
    // uses up the first '.', the second passes as the separator, and the empty extension fits.
    if (StrEqual(pattern, "..")) {
        return StrEqual(base, "..") && SafeStrLen(extension) == 0 ? 1 : 0;
    }
    if (TakesEveryName(pattern)) {
        return 1;
    }
    // The converted texts are kept in locals because `p` and `n` point into them until the end.
    const XAString<char> baseText = XAString<char>(base).AnsiToOem();
    const XAString<char> extensionText = XAString<char>(extension).AnsiToOem();
    const XAString<char> patternText = XAString<char>(pattern).AnsiToOem();
    const char* p = patternText.CStr();
    const char* n = baseText.CStr();
    if (!MatchPart(p, n)) {
        return 0;
    }
    if (*p == '*') {
        // The rest of the base name matches; the base part of the pattern must end here.
        ++p;
        if (*p == '.') {
            ++p;
        } else if (*p != '\0') {
            // Reached only by names that match the characters before the '*': "a*b" is a bad
            // pattern for "abc" but simply no match for "xyz".
            return SysError::BadPattern;
        }
    } else if (*p == '.') {
        ++p;
    } else if (*p != '\0') {
        return 0;
    }
    n = extensionText.CStr();
    // `p` carries on from the base part. Without an extension part it already stands at the
    // pattern's end, so only an empty extension passes.
    if (!MatchPart(p, n)) {
        return 0;
    }
    if (*p == '*') {
        return p[1] == '\0' ? 1 : SysError::BadPattern;
    }
    // Pattern characters left over mean the extension was too short, as with "a.txt" against the
    // extension "tx".
    return *p == '\0' ? 1 : 0;
}

int32_t MatchEntryName(const XAString<char>& longName, const XAString<char>& shortName,
                       const char* pattern) noexcept {
    if (TakesEveryName(pattern)) {
        return 1;
    }
    const XAFsName<char> name(longName);
    const int32_t match =
        MatchFileName(name.GetBaseName().CStr(), name.GetExtension().CStr(), pattern);
    // Non-zero covers the negative code too, so a bad pattern is reported at once and not hidden
    // by the short name's result.
    if (match != 0 || shortName.IsEmpty()) {
        return match;
    }
    const XAFsName<char> alternate(shortName);
    return MatchFileName(alternate.GetBaseName().CStr(), alternate.GetExtension().CStr(), pattern);
}

CDirEntryItor& CDirEntryItor::Open(const char* pattern, int32_t kindMask) noexcept {
    Reset();
    const XAFsName<char> path(pattern);
    const XAFsName<char> last = path.GetFileName();
    XAFsName<char> search;
    if (last.IsEmpty()) {
        // For example, "C:\data\" searches "C:\data\*" and filters with "*.*".
        m_pattern = "*.*";
        search = path.GetDirectory().Combine("*");
    } else if (!last.HasWildcards() && last != "." && last != "..") {
        // A plain name: at most that one entry.
        m_pattern = last;
        search = path;
    } else {
        m_pattern = last;
        // The platform lists the whole folder and Next does the filtering, so the wildcard rules
        // are those of MatchFileName.
        search = path.GetDirectory().Combine("*");
    }
    // Names and kinds first: the rest of an entry is read when it is asked for (EnsureDetails).
    const HANDLE find = FindFirstFileKindsA(search.CStr(), &m_findData);
    if (find == INVALID_HANDLE_VALUE) {
        m_pattern = XAString<char>();
        m_state = Win32ErrorToSysError(GetLastError());
        return *this;
    }
    m_kindMask = kindMask;
    m_search = find;
    FillEntry();
    // The search has already delivered its first entry, so it is examined without reading on;
    // advancing here would lose it.
    Next(false);
    return *this;
}

CDirEntryItor& CDirEntryItor::OpenDir(const char* folder, int32_t kindMask) noexcept {
    return Open(XAFsName<char>(folder).Combine("*.*").CStr(), kindMask);
}

void CDirEntryItor::Skip() noexcept {
    // Without this test, a skip on a closed iterator would replace the state it ended with by
    // NotFound.
    if (IsCurrent()) {
        Next(true);
    }
}

void CDirEntryItor::Next(bool advance) noexcept {
    for (;;) {
        if (m_state < 0) {
            Close();
            return;
        }
        if (!advance) {
            // "." and ".." carry the Folder flag as well, so they are tested first; otherwise a
            // mask of Folder alone would list them.
            if ((m_entryFlags & DirEntryFlag::Self) != 0) {
                m_kind = DirKind::Self;
            } else if ((m_entryFlags & DirEntryFlag::Parent) != 0) {
                m_kind = DirKind::Parent;
            } else if ((m_entryFlags & DirEntryFlag::Folder) != 0) {
                m_kind = DirKind::Folder;
            } else {
                m_kind = DirKind::File;
            }
            // The kind test comes first because it is cheap: unwanted entries cost no string
            // building or matching.
            if ((m_kind & m_kindMask) != 0) {
                const XAFsName<char> longName(XAString<char>(
                    m_findData.cFileName, static_cast<int32_t>(sizeof m_findData.cFileName)));
                const XAFsName<char> shortName(
                    XAString<char>(m_findData.cAlternateFileName,
                                   static_cast<int32_t>(sizeof m_findData.cAlternateFileName)));
                const int32_t match = MatchEntryName(longName, shortName, m_pattern.CStr());
                if (match == 1) {
                    // Setting the name is what makes the entry current.
                    m_name = longName;
                    m_shortName = shortName;
                    m_state = SysError::Ok;
                    return;
                }
                if (match < 0) {
                    m_state = match;
                    Close();
                    return;
                }
            }
        }
        advance = false;
        // Also ends a call on a closed iterator: its kind mask is 0, so nothing is accepted above,
        // and no invalid handle reaches FindNextFileA.
        if (m_search == INVALID_HANDLE_VALUE) {
            m_state = SysError::NotFound;
        } else if (FindNextFileA(m_search, &m_findData)) {
            m_state = SysError::Ok;
            FillEntry();
        } else {
            m_state = Win32ErrorToSysError(GetLastError());
        }
    }
}

void CDirEntryItor::Close() noexcept {
    // Resetting the handle makes a second Close, such as the destructor's, harmless.
    if (m_search != INVALID_HANDLE_VALUE) {
        static_cast<void>(FindClose(m_search));
        m_search = INVALID_HANDLE_VALUE;
    }
    m_name = XAString<char>();
    m_kindMask = 0;
    m_kind = 0;
}

void CDirEntryItor::Reset() noexcept {
    m_state = SysError::Ok;
    Close();
}

void CDirEntryItor::CopyFrom(const CDirEntryItor& other) noexcept {
    m_name = other.m_name;
    m_kindMask = other.m_kindMask;
    m_kind = other.m_kind;
    m_state = other.m_state;
    // The handle is overwritten without being closed, so this object must not own an open search
    // when it is called.
    m_search = other.m_search;
    m_findData = other.m_findData;
    m_pattern = other.m_pattern;
    m_entryFlags = other.m_entryFlags;
    m_detailsKnown = other.m_detailsKnown;
    m_access = other.m_access;
    m_date = other.m_date;
    m_time = other.m_time;
    m_size = other.m_size;
}

void CDirEntryItor::FillEntry() noexcept {
    const char* name = m_findData.cFileName;
    const DWORD attributes = m_findData.dwFileAttributes;
    m_entryFlags = 0;
    if (StrEqual(name, ".")) {
        m_entryFlags = DirEntryFlag::Folder | DirEntryFlag::Self;
    } else if (StrEqual(name, "..")) {
        m_entryFlags = DirEntryFlag::Folder | DirEntryFlag::Parent;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        m_entryFlags |= DirEntryFlag::Folder;
    }
    // Otherwise the getters would return the access bits, date, time and size cached for the
    // previous entry.
    m_detailsKnown = false;
}

void CDirEntryItor::EnsureDetails() const noexcept {
    if (m_detailsKnown) {
        return;
    }
    // Set before the read, so a failed read is not repeated by each getter.
    m_detailsKnown = true;
    // An entry removed since the listing keeps what the listing gave (size 0, file time 0).
    if (m_search != INVALID_HANDLE_VALUE) {
        static_cast<void>(FindEntryDetailsA(m_search, &m_findData));
    }
    const DWORD attributes = m_findData.dwFileAttributes;
    m_access = kOrdinaryAccess;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Leaves 0x01 of 0x0B; a hidden read-only entry then ends with 0x11.
        m_access &= static_cast<uint16_t>(~(DirAccess::Write | DirAccess::Delete));
    }
    if ((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        m_access |= DirAccess::HiddenOrSystem;
    }
    if ((attributes & FILE_ATTRIBUTE_ARCHIVE) != 0) {
        m_access |= DirAccess::Archive;
    }
    const FsTimeStamp stamp{static_cast<int32_t>(m_findData.ftLastWriteTime.dwHighDateTime),
                            m_findData.ftLastWriteTime.dwLowDateTime, GetTimeZoneBiasDouble()};
    FileTimeToPackedDateTime(stamp, m_date, m_time);
    // A file of 5 GiB (0x140000000 bytes) therefore reports 0x40000000.
    m_size = m_findData.nFileSizeLow;
}

bool CDirEntryItor::IsEnterableFolder() const noexcept {
    // IsCurrent is needed because Close leaves the entry flags and find data of the last entry in
    // place.
    return IsCurrent() && (m_entryFlags & DirEntryFlag::Folder) != 0 &&
           (m_entryFlags & (DirEntryFlag::Self | DirEntryFlag::Parent)) == 0 &&
           (m_findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
