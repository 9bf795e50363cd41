#pragma once

// Loading the plug-in: a shared library that exports four C functions, and nothing else the host
// calls:
//
//     ULONG pv()          the version of the host interface it was built for (kHostVersion)
//     const char* pd()    its description (null reads as empty)
//     int pn()            the number of its classes
//     ClassDesc* pc(i)    the descriptor of class i, 0 <= i < pn()
//
// The host checks the exports and the version, asks for every class and registers the action
// tables of each. The library stays loaded until the process ends: its objects (descriptors,
// action tables, callbacks registered with the host) must outlive every use.

#include "platform/host/ClassDesc.h"

#include <string>
#include <vector>

namespace host {

/// The version of the host interface this host offers.
inline constexpr ULONG kHostVersion = 0x36B02600;

/// The most classes a plug-in may name.
inline constexpr int kMaxPluginClasses = 1000;

struct Plugin {
    std::string path;
    std::string description;
    std::vector<ClassDesc*> classes;

    /// The class whose internal name is `name` (without regard to case), or null.
    ClassDesc* FindClass(const std::string& name) const;
    /// The first class of the super class `kind`, or null.
    ClassDesc* FindKind(SClass_ID kind) const;
    /// The class with the id `id` and the super class `kind`, or null.
    ClassDesc* FindClass(SClass_ID kind, Class_ID id) const;
};

/// Loads the plug-in at `path` (see above) and registers the action tables of its classes with
/// the host's action manager. False, with `error` naming the file and what is wrong (it cannot
/// be loaded, an export is missing, the version differs, a class is missing), when the plug-in
/// cannot be used.
bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error);

/// The plug-in the host program loads: `option` when given, else the file named by
/// VORPANE_PLUGIN, else libvorpanemax.so beside the program.
std::string PluginPath(const std::string& option);

} // namespace host
