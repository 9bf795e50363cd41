// Built in place of SoundAlsa.cpp when the build finds no ALSA: every ALSA device is missing.

#include "platform/sound/SoundInternal.h"

HRESULT OpenAlsaSound(const char* name, std::unique_ptr<SoundBackend>& backend) {
    static_cast<void>(name);
    backend.reset();
    return DSERR_NODRIVER;
}
