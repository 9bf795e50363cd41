#include "platform/host/Time.h"

namespace {

/// The scene's frame rate. The host program and the plug-in share this library, and with it
/// this one value.
int frameRate = 30;

} // namespace

int GetFrameRate() {
    return frameRate;
}

int GetTicksPerFrame() {
    return TIME_TICKSPERSEC / frameRate;
}

bool SetFrameRate(int rate) {
    if (rate < 1 || rate > TIME_TICKSPERSEC) {
        return false;
    }
    frameRate = rate;
    return true;
}
