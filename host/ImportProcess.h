#pragma once

// The importer process: the host reads files of other 3-D programs through `vorpane_import`
// (ImportProgram.cpp), a process of its own with limits on its time and memory, and takes the
// scene it writes to a pipe in the byte form of ImportedScene.h. A crash, a hang or a runaway
// allocation of the importer is then an error message, never the host's end.
//
// The watch: the host reads the pipe until it ends, polling every few milliseconds; the
// importer is killed when it runs past its time (wall clock), when its resident memory grows
// past its limit, or when it writes more than that many bytes. After the pipe ends the importer
// must exit with status 0 within the same time, and its bytes must decode whole.

#include "host/ImportedScene.h"

#include <functional>
#include <string>

namespace host {

/// What the importer process may take.
struct ImportLimits {
    int seconds = 60;     ///< wall-clock time, from its start to its exit
    int mebibytes = 4096; ///< resident memory (and, where it can be set, address space)
};

/// The importer program: $VORPANE_IMPORTER when set, else `vorpane_import` beside the running
/// program, else the one this build made.
std::string ImporterProgram();

/// Runs `program` on the file at `path` within `limits`. True with `scene` filled when it
/// handed over a whole scene; false with `error` saying what happened otherwise: the importer's
/// own reason for refusing the file, or that it could not start, ran out of time or memory,
/// crashed (naming the signal), ended without a scene or wrote a damaged one. `waiting`, when
/// set, is called at every look at the importer while it runs (every few milliseconds).
bool RunImporter(const std::string& program, const std::string& path, const ImportLimits& limits,
                 ImportedScene& scene, std::string& error,
                 const std::function<void()>& waiting = {});

} // namespace host
