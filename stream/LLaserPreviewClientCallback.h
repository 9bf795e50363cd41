#pragma once

// The recording input of a laser-preview stream: a client that delivers laser images per
// (server, channel), channel display records and server resets calls these operations on the
// stream that records them (LLaserPreviewStream implements them). Every operation does nothing
// here.
//
// A client may call from any one thread at a time; the stream takes its own lock in each
// operation.

#include "system/base/XRef.h"

#include <cstdint>

class LLaserPreviewChannelPars;
class LLaserPreviewImage;

class LLaserPreviewClientCallback {
public:
    virtual ~LLaserPreviewClientCallback() = default;

    /// The server restarted: its frame counters no longer follow on from the earlier ones.
    virtual void ResetServer(int32_t /*server*/) noexcept {}

    /// The display record of (`serverGroup`, `channel`) of `server` is now `record`; true when it
    /// was taken.
    virtual bool SetChannelPars(int32_t /*server*/, int32_t /*serverGroup*/, int32_t /*channel*/,
                                const LLaserPreviewChannelPars& /*record*/) noexcept {
        return false;
    }

    /// The next image of (`server`, `channel`): `image` with its time words, or null when the
    /// channel shows nothing from now on. `frameB` is the client's frame counter of the image
    /// (0: none); `frameA` is a second counter of the client. True when it was taken.
    virtual bool AddImage(int32_t /*server*/, int32_t /*channel*/,
                          const XRef<LLaserPreviewImage>& /*image*/, int32_t /*frameA*/,
                          int32_t /*frameB*/) noexcept {
        return false;
    }
};
