#include "system/files/CDirItor.h"

#include "system/files/FsError.h"

namespace {

bool EndsWithSeparator(const XAString<char>& path) noexcept {
    const int32_t length = path.GetLength();
    if (length == 0) {
        return false;
    }
    const char last = path.CStr()[length - 1];
    return last == '\\' || last == '/' || last == ':';
}

} // namespace

CDirItor& CDirItor::Open(const char* pattern, int32_t walkFlags) noexcept {
    Reset();
    m_walkFlags = walkFlags;
    XAFsName<char> path(pattern);
    XAFsName<char> last = path.GetFileName();
    if (last.IsEmpty()) {
        path = XAFsName<char>(path + "*.*");
        last = "*.*";
    }
    if (last == "." || last == "..") {
        // The folder that holds the entry, made absolute by itself, so that a ".." is reported
        // where it stands instead of being resolved away.
        m_folder = path.GetDirectory().Combine(".").GetFullPath();
        if (!m_folder.IsEmpty() && !EndsWithSeparator(m_folder)) {
            m_folder = XAFsName<char>(m_folder + "\\");
        }
    } else {
        m_folder = path.GetFullPath().GetDirectory();
    }
    const int32_t kindMask = walkFlags | DirKind::Folder;
    const int32_t everyLevel = DirWalk::Recurse | DirWalk::PatternEveryLevel;
    if ((walkFlags & everyLevel) == everyLevel) {
        m_walkPattern = last;
        CDirEntryItor::OpenDir(m_folder.CStr(), kindMask);
    } else {
        CDirEntryItor::Open(path.CStr(), kindMask);
    }
    Next(false);
    return *this;
}

CDirItor& CDirItor::OpenDir(const char* folder, int32_t walkFlags) noexcept {
    return Open(XAFsName<char>(folder).Combine("*.*").CStr(), walkFlags);
}

void CDirItor::Skip() noexcept {
    if (IsCurrent()) {
        Next(true);
    }
}

void CDirItor::Next(bool advance) noexcept {
    const bool recurse = (m_walkFlags & DirWalk::Recurse) != 0;
    const bool foldersAfter = (m_walkFlags & DirWalk::FoldersAfter) != 0;
    // Set while the current entry is the folder this step came back from.
    bool cameBack = false;
    for (;;) {
        // 1. The folder is finished: go back to the parent, or end the walk.
        if (!IsCurrent()) {
            if (GetState() != SysError::NotFound) {
                Close();
                return;
            }
            const XRef<CDirItorSubdirEntry> parent = m_parents.PopHead();
            if (!parent) {
                Close();
                return;
            }
            CopyFrom(parent->parent);
            parent->parent.ForgetSearch();
            m_folder = parent->folder;
            cameBack = true;
        }
        // 2. Folders after their contents: descend first. Folders before: one that was walked
        //    was handled before its contents, so move past it.
        if (recurse && IsEnterableFolder()) {
            if (foldersAfter) {
                if (!cameBack && !advance) {
                    do {
                        if (!EnterNextSubdir()) {
                            return;
                        }
                    } while (IsEnterableFolder());
                }
            } else if (cameBack) {
                CDirEntryItor::Skip();
                cameBack = false;
            }
        }
        // 3. The folder may have ended.
        if (!IsCurrent()) {
            continue;
        }
        // 4. Report the entry when its kind is wanted and its name matches the walk pattern.
        if (!advance && (GetKind() & m_walkFlags) != 0) {
            int32_t match = 1;
            if (!m_walkPattern.IsEmpty()) {
                match = MatchEntryName(GetName(), GetShortName(), m_walkPattern.CStr());
            }
            if (match == 1) {
                SetState(SysError::Ok);
                return;
            }
            if (match < 0) {
                SetState(match);
                Close();
                return;
            }
        }
        // 5. Move on: into a folder reported before its contents, else to the next entry.
        if (recurse && !foldersAfter && !cameBack && IsEnterableFolder()) {
            if (!EnterNextSubdir()) {
                return;
            }
        } else {
            CDirEntryItor::Skip();
        }
        advance = false;
        cameBack = false;
    }
}

bool CDirItor::EnterNextSubdir() noexcept {
    XRef<CDirItorSubdirEntry> saved;
    if (saved.New() == nullptr) {
        SetState(SysError::OutOfMemory);
        Close();
        return false;
    }
    saved->parent.CopyFrom(*this);
    saved->folder = m_folder;
    const XAFsName<char> folder(m_folder.Combine(GetName().CStr()) + "\\");
    // The saved copy alone owns the parent's search now.
    ForgetSearch();
    if (folder.IsEmpty() || !m_parents.PushHead(saved)) {
        SetState(SysError::OutOfMemory);
        Close();
        return false;
    }
    m_folder = folder;
    CDirEntryItor::OpenDir(m_folder.CStr(), m_walkFlags | DirKind::Folder);
    return true;
}

XAFsName<char> CDirItor::GetFullPath() const noexcept {
    return m_folder.Combine(GetName().CStr());
}

void CDirItor::Close() noexcept {
    CDirEntryItor::Close();
    m_walkPattern = XAString<char>();
    m_folder = XAFsName<char>();
    m_parents.Clear();
}

void CDirItor::Reset() noexcept {
    SetState(SysError::Ok);
    Close();
}
