#pragma once

// Helpers shared by the files of the host layer: the list of registered callbacks and the
// replacement of a file through a temporary file.

#include "platform/win/TakenFolder.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace host_internal {

/// The callbacks registered for one kind of event, in the order of registration.
///
/// Invariants: an entry is registered at most once (Add refuses an equal live entry). A removed
/// entry stays in the vector, marked dead, until no walk runs, so a walk's indices stay valid
/// whatever its callbacks register or remove. A walk calls the entries that were live when it
/// started and are still live when their turn comes; entries added during a walk wait for the
/// next one.
template <class Entry>
class CallbackList {
public:
    /// Registers `entry`; false when an equal entry is registered already or memory runs out.
    bool Add(const Entry& entry) {
        for (const Slot& slot : slots) {
            if (slot.live && slot.entry == entry) {
                return false;
            }
        }
        try {
            slots.push_back(Slot{entry, true});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    /// Removes every entry for which `match` holds; returns how many were removed.
    template <class Match>
    int RemoveIf(Match match) {
        int removed = 0;
        for (Slot& slot : slots) {
            if (slot.live && match(slot.entry)) {
                slot.live = false;
                ++removed;
            }
        }
        Compact();
        return removed;
    }

    bool Remove(const Entry& entry) {
        return RemoveIf([&entry](const Entry& e) { return e == entry; }) > 0;
    }

    /// Calls `visit` with a copy of each entry that is live when its turn comes (see above).
    template <class Visit>
    void ForEach(Visit visit) {
        ++walks;
        const size_t count = slots.size();
        for (size_t i = 0; i < count; ++i) {
            if (slots[i].live) {
                const Entry entry = slots[i].entry;
                visit(entry);
            }
        }
        --walks;
        Compact();
    }

    int Count() const {
        int count = 0;
        for (const Slot& slot : slots) {
            count += slot.live ? 1 : 0;
        }
        return count;
    }

    void Clear() {
        for (Slot& slot : slots) {
            slot.live = false;
        }
        Compact();
    }

private:
    struct Slot {
        Entry entry;
        bool live;
    };

    void Compact() {
        if (walks == 0) {
            std::erase_if(slots, [](const Slot& slot) { return !slot.live; });
        }
    }

    std::vector<Slot> slots;
    int walks = 0;
};

/// Writes the file `path` (a Linux path) through a save (platform/win/SaveFile.h): a new file
/// beside it, "<name>.~vp<process id>-<number>.tmp", which `write` fills, goes to the disk and is
/// renamed over `path`, so that the file is either the old one or the new one whole, even when
/// the writer is killed; the new files that ended writers left beside it go first. `write`
/// returns false (after setting `error`) when it fails. False with `error` set on any failure;
/// the new file is then removed and the old file stays.
bool ReplaceFile(const std::string& path,
                 const std::function<bool(std::FILE*, std::string&)>& write, std::string& error);

/// ReplaceFile for the file `name` (a plain name) of the held folder `folder` (TakenFolder.h),
/// made and put in place through the folder's descriptor; `path` names it in messages.
bool ReplaceFileIn(const TakenFolder& folder, const std::string& name, const std::string& path,
                   const std::function<bool(std::FILE*, std::string&)>& write, std::string& error);

} // namespace host_internal
