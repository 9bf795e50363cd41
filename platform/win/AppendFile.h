#pragma once

// A log that outlives the run, in a folder other users may share (the layer's own; no Win32 call
// does this): the user's own file there, made through the one function that makes files
// (TakenFolder.h) when missing and otherwise only appended to, never through a link.

#include "platform/win/TakenFolder.h"

#include <cstdio>
#include <string>

#pragma GCC visibility push(default)

/// Opens the file `name` (a plain name) of the held folder `folder` to append to it, as a log
/// that outlives the run: made for the user alone (0600) through CreateFileIn when nothing is at
/// the name; else opened only when it is a regular file of this process's user, never through a
/// link, never cut short and never waiting on a FIFO. Returns the stream (the caller's), or null
/// with errno: ELOOP (a link at the name), EPERM (no regular file, or another user's), EMLINK (a
/// file of more than one name, which a hard link may have made of another file), EINVAL
/// (no plain name), EBADF (`folder` holds nothing), or the file system's.
[[nodiscard]] std::FILE* AppendToFileIn(const TakenFolder& folder,
                                        const std::string& name) noexcept;

#pragma GCC visibility pop
