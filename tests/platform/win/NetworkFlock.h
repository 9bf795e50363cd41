#pragma once

// The locks of a network file system, for the tests of platform/win: while switched on (in this
// process and the children it forks, through its every caller, the layer's too), flock answers
// as such a file system does. A folder's flock is refused with the errno value given; and as a
// file system that emulates flock by a lock over the whole file (EBADF), an exclusive flock on a
// descriptor not open for writing is refused with EBADF. An unlock, and every call while it is
// off, reach the C library's flock.

/// Switches the network file system's answers on with `folderError` (EBADF, ENOLCK,
/// EOPNOTSUPP), or off with 0.
void SetNetworkFlock(int folderError) noexcept;
