#pragma once

// The speaker beep.

#include "platform/win/Win32Types.h"

#pragma GCC visibility push(default)

/// Beeps at `frequency` Hz (37 to 32767) for `duration` milliseconds and returns when the
/// duration has passed. There is no speaker to drive here: the call takes its duration and then
/// fails with ERROR_NOT_SUPPORTED. A frequency outside the range fails at once with
/// ERROR_INVALID_PARAMETER.
BOOL Beep(DWORD frequency, DWORD duration) noexcept;

#pragma GCC visibility pop
