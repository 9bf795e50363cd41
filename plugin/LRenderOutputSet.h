#pragma once

// The set of a render's outputs as the renderer owns it (see "The render's files" in
// LVorpaneRenderer.h): the locks of the folders the render writes into and the folders the host
// adds to the set (its frames). The renderer's files join the set as it puts them in place
// (LVorpaneRendererFiles.cpp), so that one replace set commits every output of the render.

#include "platform/host/Renderer.h"
#include "platform/win/FolderLock.h"

#include <string>
#include <vector>

/// A folder the host made for the render that takes the place of `target` with the render's
/// files (Renderer::AddOutputFolder); Linux paths, as the host names them.
struct LHostOutputFolder {
    std::string staged;
    std::string target;
};

/// The locks and the host's folders of the render's set of outputs, from the host's join (or
/// the render's Open) until the set is in place or kept apart (Release).
///
/// Invariant: every folder of `m_hostFolders` has the folder that holds its target among the
/// folders whose lock `m_locks` holds.
class LRenderOutputSet {
public:
    /// Adds the host's folder `staged` to take the place of `target` (Linux paths): takes the
    /// lock of the folder that holds `target`, then completes there and in `target` the outputs
    /// of an earlier render that was killed while it put them in place. A folder that does not
    /// join leaves nothing held.
    [[nodiscard]] RenderOutputFolderJoin JoinHostFolder(const std::string& staged,
                                                        const std::string& target);

    /// Takes the lock of the folder `folder` (a Linux path) for the render. Returns 0;
    /// EWOULDBLOCK when another render holds it; or the errno value of a folder that cannot be
    /// locked.
    [[nodiscard]] int LockFolder(const std::string& folder);

    /// The host's folders that joined the set, in order.
    [[nodiscard]] const std::vector<LHostOutputFolder>& HostFolders() const noexcept {
        return m_hostFolders;
    }

    /// Ends the set: the host's folders are forgotten and the locks given up.
    void Release() noexcept;

private:
    std::vector<FolderLock> m_locks;
    std::vector<LHostOutputFolder> m_hostFolders;
};
