/*
 * Waits out the beep's duration in silence; both paths return FALSE, so only the last error tells
 * a bad frequency from an accepted one.
 */
#include "platform/win/Beep.h"

#include "platform/win/LastError.h"
#include "platform/win/Thread.h"

namespace {

constexpr DWORD kLowestFrequency = 37;
constexpr DWORD kHighestFrequency = 32767;

} // namespace

BOOL Beep(DWORD frequency, DWORD duration) noexcept {
    if (frequency < kLowestFrequency || frequency > kHighestFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Sleep(duration);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
