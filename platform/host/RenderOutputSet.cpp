#include "platform/host/RenderOutputSet.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>

RenderOutputSet::Taking RenderOutputSet::TakeFolder(const std::string& folder) {
    Taking taking;
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        taking.lockError = errno;
        return taking;
    }
    for (const TakenFolder& taken : m_folders) {
        if (taken.device == info.st_dev && taken.inode == info.st_ino) {
            taking.result = Taking::Result::Taken;
            return taking;
        }
    }
    FolderLock lock;
    if (const int error = lock.TryLock(folder); error != 0) {
        taking.result = error == EWOULDBLOCK ? Taking::Result::Held : Taking::Result::Failed;
        taking.lockError = error;
        return taking;
    }
    taking.rolled = RollForwardReplaceSets(folder);
    if (taking.rolled.error != 0) {
        return taking;
    }
    try {
        m_folders.push_back({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                             taking.rolled.Settled()});
        m_locks.push_back(std::move(lock));
    } catch (const std::bad_alloc&) {
        if (m_folders.size() > m_locks.size()) {
            m_folders.pop_back();
        }
        taking.lockError = ENOMEM;
        return taking;
    }
    taking.result = Taking::Result::Taken;
    return taking;
}

bool RenderOutputSet::IsSettled(const std::string& folder) const noexcept {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        return false;
    }
    for (const TakenFolder& taken : m_folders) {
        if (taken.device == info.st_dev && taken.inode == info.st_ino) {
            return taken.settled;
        }
    }
    return false;
}

int RenderOutputSet::Add(int (ReplaceSet::*add)(const std::string&, const std::string&) noexcept,
                         const std::string& staged, const std::string& target) {
    if (m_state != State::Open) {
        m_failedPath = target;
        return EINVAL;
    }
    if (!m_set) {
        m_set.emplace();
    }
    const int error = ((*m_set).*add)(staged, target);
    m_failedPath = m_set->FailedPath();
    return error;
}

int RenderOutputSet::AddFile(const std::string& staged, const std::string& target) {
    return Add(&ReplaceSet::AddFile, staged, target);
}

int RenderOutputSet::AddFolder(const std::string& staged, const std::string& target) {
    return Add(&ReplaceSet::AddFolder, staged, target);
}

bool RenderOutputSet::IsEmpty() const noexcept {
    return !m_set || m_set->IsEmpty();
}

int RenderOutputSet::Commit() {
    if (m_state != State::Open) {
        return EINVAL;
    }
    if (!m_set) {
        m_state = State::Committed;
        return 0;
    }
    const int error = m_set->Commit();
    m_failedPath = m_set->FailedPath();
    if (error == 0) {
        m_state = State::Committed;
    } else if (m_set->JournalWritten()) {
        m_state = State::InPart;
        m_journals = m_set->Journals();
        m_inPlace = m_set->InPlace();
    } else {
        m_state = State::KeptApart;
    }
    // The journals' locks go with it, so that the next render completes what is left.
    m_set.reset();
    return error;
}

void RenderOutputSet::KeepApart() noexcept {
    if (m_state != State::Open) {
        return;
    }
    m_set.reset();
    m_state = State::KeptApart;
}
