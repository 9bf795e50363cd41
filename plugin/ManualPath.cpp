/*
 * Tries ever wider places for the manual, each by a directory walk of which just the first match
 * counts, and returns the first path found or an empty string.
 */
#include "plugin/ManualPath.h"

#include "system/files/CDirItor.h"
#include "system/files/LRegKey.h"
#include "system/files/XAFsName.h"

namespace {

// The full path of the first file the walk of `pattern` with `walkFlags` yields; empty when it
// yields none.
XAString<char> FirstFile(const XAFsName<char>& pattern, int32_t walkFlags) {
    CDirItor walk(pattern.CStr(), walkFlags);
    // The walk already stands on its first match after construction, so no step forward is needed.
    return walk.IsCurrent() ? XAString<char>(walk.GetFullPath()) : XAString<char>();
}

constexpr int32_t kTree = DirKind::File | DirWalk::Recurse | DirWalk::PatternEveryLevel;

} // namespace

XAString<char> SearchManualPath(const XAString<char>& moduleFolder) {
    const XAFsName<char> key = XAFsName<char>(kManualKeyBase).Combine(kManualKeyName);
    LRegKey registry(HKEY_LOCAL_MACHINE, key.CStr(), false);
    XAString<char> product;
    if (registry.IsOpen() && registry.ReadString(kManualPathValue, &product)) {
        const XAFsName<char> docs = XAFsName<char>(product).Combine(kManualFolder);
        XAString<char> found = FirstFile(docs.Combine(kManualFile), DirKind::File);
        // The exact name goes first, so that "vorPane max Old.pdf" in the same folder cannot win
        // by being listed earlier.
        if (found.IsEmpty()) {
            found = FirstFile(docs.Combine(kManualPattern), DirKind::File);
        }
        if (found.IsEmpty()) {
            found = FirstFile(docs.Combine(kManualPattern), kTree);
        }
        if (!found.IsEmpty()) {
            return found;
        }
    }
    // Without a folder the pattern would stand alone and no longer name a place to search.
    if (moduleFolder.IsEmpty()) {
        return XAString<char>();
    }
    return FirstFile(XAFsName<char>(moduleFolder).Combine(kManualPattern), kTree);
}
