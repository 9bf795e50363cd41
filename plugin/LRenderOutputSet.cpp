/*
 * Gathers the folder locks and host folders of one render and gives them up together.
 * JoinHostFolder locks before it rolls earlier replace sets forward and records the pair last, so
 * a failed join leaves both lists as they were.
 */
#include "plugin/LRenderOutputSet.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <utility>

RenderOutputFolderJoin LRenderOutputSet::JoinHostFolder(const std::string& staged,
                                                        const std::string& target) {
    RenderOutputFolderJoin join;
    std::string folder = std::filesystem::path(target).parent_path().string();
    // A bare name such as "frames" has no parent path, so the current folder is locked.
    if (folder.empty()) {
        folder = ".";
    }
    FolderLock lock;
    if (const int error = lock.TryLock(folder); error != 0) {
        join.result = error == EWOULDBLOCK ? RenderOutputFolderJoin::Result::Held
                                           : RenderOutputFolderJoin::Result::Failed;
        join.lockError = error;
        return join;
    }
    try {
        // The holding folder goes first, then the target; the first error ends the join, with its
        // outcome kept in the result.
        for (const std::string& place : {folder, target}) {
            join.rolled.emplace_back(place, RollForwardReplaceSets(place));
            if (join.rolled.back().second.error != 0) {
                join.result = RenderOutputFolderJoin::Result::Failed;
                return join;
            }
        }
        m_locks.push_back(std::move(lock));
        try {
            m_hostFolders.push_back({staged, target});
        } catch (const std::bad_alloc&) {
            // Takes back the lock just added, so that it does not stay without its host folder;
            // the outer catch then reports ENOMEM.
            m_locks.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        join.result = RenderOutputFolderJoin::Result::Failed;
        join.lockError = ENOMEM;
        return join;
    }
    join.result = RenderOutputFolderJoin::Result::Joined;
    return join;
}

int LRenderOutputSet::LockFolder(const std::string& folder) {
    FolderLock lock;
    const int error = lock.TryLock(folder);
    if (error == 0) {
        try {
            m_locks.push_back(std::move(lock));
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
    }
    return error;
}

void LRenderOutputSet::Release() noexcept {
    // Folders go before locks, so that no listed folder is left without its lock.
    m_hostFolders.clear();
    m_locks.clear();
}
