/*
 * Plays no sound and lets no time pass: a voice is a play cursor, a gap and some flags, and its
 * cursor moves only when a call moves it. The static controls reach a voice through g_null.newest,
 * which the voice's constructor sets and its destructor clears. Backend checks and the opening of
 * the device go through CheckCall, which counts them and hands out armed failures. One mutex in
 * g_null guards this state and the fields of every voice, so the methods ending in Locked rely on
 * the caller holding it and must not take it again.
 */
#include "platform/sound/SoundNull.h"

#include "platform/sound/SoundInternal.h"

#include <mutex>
#include <new>

namespace {

constexpr size_t kCallKinds = static_cast<size_t>(NullSoundCall::Count);

class NullVoice;

// The null device's controls, for the process. Constant-initialised: ready before any code runs.
struct NullState {
    std::mutex lock;
    // Guarded by lock.
    int calls[kCallKinds] = {};
    HRESULT armed[kCallKinds] = {}; // DS_OK: nothing armed
    uint32_t gap = 0;
    NullVoice* newest = nullptr;
};

constinit NullState g_null;

// Rounds down: 10 bytes in blocks of 4 give 8. A blockAlign of 0 would divide by zero.
uint32_t WholeBlocks(uint32_t bytes, uint32_t blockAlign) noexcept {
    return bytes - bytes % blockAlign;
}

// A ring played by the manual clock. Its fields are guarded by g_null.lock.
class NullVoice final : public SoundVoice {
public:
    explicit NullVoice(const SoundRing& ring) noexcept
        : m_size(ring.Size()), m_blockAlign(ring.BlockAlign()) {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        // Picks up a gap set before this voice existed, cut to fit this ring.
        SetGapLocked(g_null.gap);
        g_null.newest = this;
    }

    ~NullVoice() override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        // An older voice that dies must leave a newer one registered; the newest must clear the
        // pointer, or the controls would reach a destroyed voice.
        if (g_null.newest == this) {
            g_null.newest = nullptr;
        }
    }

    HRESULT Play(uint32_t from, bool looping) override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        m_play = from;
        m_looping = looping;
        m_playing = true;
        return DS_OK;
    }

    HRESULT Stop() override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        m_playing = false;
        return DS_OK;
    }

    HRESULT GetCursors(uint32_t& play, uint32_t& write, bool& playing) override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        play = m_play;
        // Wraps at the ring's end: with a size of 16, a cursor at 12 and a gap of 8, write is 4.
        write = (m_play + m_gap) % m_size;
        playing = m_playing;
        return DS_OK;
    }

    HRESULT SetPlayCursor(uint32_t offset) override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        m_play = offset;
        return DS_OK;
    }

    bool IsLost() override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        return m_lost;
    }

    HRESULT Restore() override {
        const std::lock_guard<std::mutex> guard(g_null.lock);
        // Clears the flag alone; MarkLostLocked stopped the voice, so it needs a new Play to run.
        m_lost = false;
        return DS_OK;
    }

    // The controls, with g_null.lock held.
    void AdvanceLocked(uint32_t bytes) noexcept {
        if (!m_playing) {
            return;
        }
        // The sum is 64-bit so that a large step cannot wrap before the end test. With a size of
        // 16, blocks of 4 and the cursor at 12, advancing 7 bytes counts as 4 and gives 16: a
        // looping voice goes on at 0, another one stops there.
        const uint64_t to = uint64_t{m_play} + WholeBlocks(bytes, m_blockAlign);
        if (!m_looping && to >= m_size) {
            m_play = 0;
            m_playing = false;
        } else {
            m_play = static_cast<uint32_t>(to % m_size);
        }
    }
    void SetPlayCursorLocked(uint32_t offset) noexcept {
        m_play = WholeBlocks(offset % m_size, m_blockAlign);
    }
    void SetGapLocked(uint32_t bytes) noexcept {
        // The remainder comes first, so a gap equal to the ring's size becomes 0.
        m_gap = WholeBlocks(bytes % m_size, m_blockAlign);
    }
    void MarkLostLocked() noexcept {
        m_lost = true;
        m_playing = false;
    }

private:
    uint32_t m_size;
    uint32_t m_blockAlign;
    uint32_t m_play = 0;
    uint32_t m_gap = 0;
    bool m_playing = false;
    bool m_looping = false;
    bool m_lost = false;
};

// Reads and disarms the failure under one lock, so each armed failure hits a single call. The call
// is counted even when it fails.
HRESULT CheckCall(NullSoundCall call) noexcept {
    const auto kind = static_cast<size_t>(call);
    const std::lock_guard<std::mutex> guard(g_null.lock);
    ++g_null.calls[kind];
    const HRESULT armed = g_null.armed[kind];
    g_null.armed[kind] = DS_OK;
    return armed;
}

class NullBackend final : public SoundBackend {
public:
    HRESULT CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                        std::unique_ptr<SoundVoice>& voice) override {
        static_cast<void>(format);
        voice.reset(new (std::nothrow) NullVoice(ring));
        return voice != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
    }

    HRESULT Check(NullSoundCall call) override { return CheckCall(call); }
};

} // namespace

HRESULT OpenNullSound(std::unique_ptr<SoundBackend>& backend) {
    // No backend exists yet to ask, so the check is called directly; an armed failure leaves
    // `backend` untouched.
    if (const HRESULT check = CheckCall(NullSoundCall::Create); FAILED(check)) {
        return check;
    }
    backend.reset(new (std::nothrow) NullBackend);
    return backend != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
}

void NullSound::Reset() noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    for (size_t i = 0; i < kCallKinds; ++i) {
        g_null.calls[i] = 0;
        g_null.armed[i] = DS_OK;
    }
    // Affects voices made later; a live voice keeps its own m_gap and stays the newest.
    g_null.gap = 0;
}

int NullSound::Calls(NullSoundCall call) noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    return g_null.calls[static_cast<size_t>(call)];
}

void NullSound::FailNext(NullSoundCall call, HRESULT result) noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    // DS_OK in this table means nothing is armed, so a success code is replaced by a failure.
    // Arming the same kind again overwrites the earlier result.
    g_null.armed[static_cast<size_t>(call)] = FAILED(result) ? result : DSERR_GENERIC;
}

bool NullSound::Advance(uint32_t bytes) noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    if (g_null.newest == nullptr) {
        return false;
    }
    // A stopped voice ignores this, yet the result is still true: it tells only that a voice
    // exists.
    g_null.newest->AdvanceLocked(bytes);
    return true;
}

bool NullSound::SetPlayCursor(uint32_t offset) noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    if (g_null.newest == nullptr) {
        return false;
    }
    g_null.newest->SetPlayCursorLocked(offset);
    return true;
}

void NullSound::SetWriteGap(uint32_t bytes) noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    // Kept uncut because each voice fits it to its own ring: 20 becomes 4 in a ring of 16 bytes
    // but stays 20 in one of 64, with blocks of 4.
    g_null.gap = bytes;
    if (g_null.newest != nullptr) {
        g_null.newest->SetGapLocked(bytes);
    }
}

bool NullSound::MarkLost() noexcept {
    const std::lock_guard<std::mutex> guard(g_null.lock);
    if (g_null.newest == nullptr) {
        return false;
    }
    g_null.newest->MarkLostLocked();
    return true;
}
