// The ALSA device: a task of the voice feeds the ring to snd_pcm_writei, never faster than the
// clock plus the device's own buffer (a device that takes bytes at once, as ALSA's "null" does,
// would otherwise be fed the ring over and over). Cursors: write = bytes handed over, play =
// bytes handed over - snd_pcm_delay, both read by the task after each write. An xrun is
// recovered; a device that cannot recover (unplugged) loses the buffer until Restore opens the
// device again.

#include "platform/sound/SoundInternal.h"
#include "platform/win/LastError.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The latency asked of the device; the task feeds at most this much ahead of the clock.
constexpr unsigned kLatencyUs = 100000;
// How long the task waits when the device or the clock takes nothing more.
constexpr std::chrono::milliseconds kIdleWait{5};

constinit UnmappedErrnoReporter g_unmapped("platform/sound", "DSERR_GENERIC");

// ALSA's errors (negated errno values) as results.
HRESULT ResultFromAlsa(int error) noexcept {
    switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return DSERR_NODRIVER;
    case EBUSY:
        return DSERR_ALLOCATED;
    case EINVAL:
        return DSERR_BADFORMAT;
    case ENOMEM:
        return DSERR_OUTOFMEMORY;
    default:
        g_unmapped.Report(-error);
        return DSERR_GENERIC;
    }
}

// ALSA writes its errors to stderr unless told otherwise; the results carry them here.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() noexcept {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaError); });
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmOwner = std::unique_ptr<snd_pcm_t, PcmCloser>;

HRESULT OpenPcm(const std::string& name, PcmOwner& pcm) noexcept {
    snd_pcm_t* opened = nullptr;
    const int error =
        snd_pcm_open(&opened, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        return ResultFromAlsa(error);
    }
    pcm.reset(opened);
    return DS_OK;
}

class AlsaBackend final : public SoundBackend {
public:
    AlsaBackend(std::string name, PcmOwner pcm) : m_name(std::move(name)), m_pcm(std::move(pcm)) {}

    HRESULT CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                        std::unique_ptr<SoundVoice>& voice) override;

    // Sets the device up for `format`; opens it again first when `reopen` (after a loss).
    HRESULT Configure(const WAVEFORMATEX& format, bool reopen) noexcept {
        if (reopen) {
            m_pcm.reset();
            if (const HRESULT result = OpenPcm(m_name, m_pcm); FAILED(result)) {
                return result;
            }
        }
        const int error =
            snd_pcm_set_params(m_pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               format.nChannels, format.nSamplesPerSec, 1, kLatencyUs);
        return error < 0 ? ResultFromAlsa(error) : DS_OK;
    }

    [[nodiscard]] snd_pcm_t* Pcm() const noexcept { return m_pcm.get(); }
    void VoiceGone() noexcept { m_voiceLive = false; }

private:
    std::string m_name;
    PcmOwner m_pcm; // null only after a reopen failed
    bool m_voiceLive = false;
};

class AlsaVoice final : public SoundVoice {
public:
    AlsaVoice(AlsaBackend& device, const SoundRing& ring, const WAVEFORMATEX& format)
        : m_device(device), m_ring(ring), m_format(format),
          m_chunk(size_t{format.nSamplesPerSec} / 100 * format.nBlockAlign + format.nBlockAlign) {
        m_head.size = ring.Size();
    }

    ~AlsaVoice() override {
        static_cast<void>(Stop());
        m_device.VoiceGone();
    }

    HRESULT Play(uint32_t from, bool looping) override {
        EndTask();
        if (m_device.Pcm() == nullptr) {
            return DSERR_NODRIVER;
        }
        if (const int error = snd_pcm_prepare(m_device.Pcm()); error < 0) {
            return ResultFromAlsa(error);
        }
        m_head.start = from;
        m_head.looping = looping;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_handed = 0;
            m_delay = 0;
            m_stop = false;
            m_ended = false;
        }
        try {
            m_task = std::thread([this] { Feed(); });
        } catch (const std::system_error&) {
            return DSERR_GENERIC;
        }
        m_playing = true;
        return DS_OK;
    }

    HRESULT Stop() override {
        if (!m_playing) {
            return DS_OK;
        }
        EndTask();
        if (m_device.Pcm() != nullptr) {
            snd_pcm_drop(m_device.Pcm());
        }
        const std::lock_guard<std::mutex> guard(m_lock);
        m_cursor = m_head.Cursor(Played());
        m_playing = false;
        return DS_OK;
    }

    HRESULT GetCursors(uint32_t& play, uint32_t& write, bool& playing) override {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (!m_playing) {
            play = write = m_cursor;
            playing = false;
            return DS_OK;
        }
        play = m_head.Cursor(Played());
        write = m_head.Cursor(m_handed * m_format.nBlockAlign);
        playing = !m_ended && !m_lost;
        return DS_OK;
    }

    HRESULT SetPlayCursor(uint32_t offset) override {
        const bool replay = m_playing && !IsLost();
        const bool looping = m_head.looping;
        static_cast<void>(Stop());
        m_cursor = offset;
        return replay ? Play(offset, looping) : DS_OK;
    }

    bool IsLost() override {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_lost;
    }

    HRESULT Restore() override {
        static_cast<void>(Stop());
        if (const HRESULT result = m_device.Configure(m_format, true); FAILED(result)) {
            return result;
        }
        const std::lock_guard<std::mutex> guard(m_lock);
        m_lost = false;
        return DS_OK;
    }

private:
    // Bytes played: handed over less what the device still holds. Needs m_lock.
    [[nodiscard]] uint64_t Played() const noexcept {
        return (m_handed - m_delay) * m_format.nBlockAlign;
    }

    void EndTask() noexcept {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_task.joinable()) {
            m_task.join();
        }
    }

    // The task: hands the ring to the device, paced by the clock, until stopped, lost or (a play
    // without looping) drained.
    void Feed() noexcept {
        snd_pcm_t* pcm = m_device.Pcm();
        const uint64_t blockAlign = m_format.nBlockAlign;
        const uint64_t rate = m_format.nSamplesPerSec;
        const uint64_t ahead = rate * kLatencyUs / 1000000;
        const uint64_t limit = m_head.Limit() / blockAlign;
        const uint64_t chunkFrames = m_chunk.size() / blockAlign;
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_stop) {
            const uint64_t handed = m_handed;
            lock.unlock();
            const auto elapsedUs =
                static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
            const uint64_t due = elapsedUs * rate / 1000000 + ahead;
            uint64_t frames =
                std::min({chunkFrames, limit - handed, due > handed ? due - handed : uint64_t{0}});
            bool lost = false;
            snd_pcm_sframes_t taken = 0;
            const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room < 0) {
                lost = snd_pcm_recover(pcm, static_cast<int>(room), 1) < 0;
                frames = 0;
            } else {
                frames = std::min(frames, static_cast<uint64_t>(room));
            }
            if (frames > 0) {
                m_ring.Read(m_head.Cursor(handed * blockAlign),
                            static_cast<uint32_t>(frames * blockAlign), m_chunk.data());
                taken = snd_pcm_writei(pcm, m_chunk.data(), frames);
                if (taken == -EAGAIN) {
                    taken = 0;
                } else if (taken < 0) {
                    lost = snd_pcm_recover(pcm, static_cast<int>(taken), 1) < 0;
                    taken = 0;
                }
            }
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) {
                delay = 0;
            }
            lock.lock();
            m_handed += static_cast<uint64_t>(taken);
            m_delay = std::min(static_cast<uint64_t>(delay), m_handed);
            if (lost) {
                m_lost = true;
                return;
            }
            if (m_handed >= limit && m_delay == 0) {
                m_ended = true;
                return;
            }
            if (taken == 0) {
                m_wake.wait_for(lock, kIdleWait, [this] { return m_stop; });
            }
        }
    }

    AlsaBackend& m_device;
    const SoundRing& m_ring;
    WAVEFORMATEX m_format;
    SoundPlayhead m_head;         // set before the task starts, read by it
    std::vector<uint8_t> m_chunk; // the task's copy of the ring, 10 ms of sound
    std::thread m_task;
    bool m_playing = false; // the caller's view: a task was started and not stopped
    uint32_t m_cursor = 0;  // the play cursor while stopped
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Guarded by m_lock.
    uint64_t m_handed = 0; // frames handed over since the play started
    uint64_t m_delay = 0;  // frames the device held at the last look
    bool m_stop = false;
    bool m_ended = false;
    bool m_lost = false;
};

HRESULT AlsaBackend::CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                                 std::unique_ptr<SoundVoice>& voice) {
    if (m_voiceLive) {
        return DSERR_ALLOCATED;
    }
    if (const HRESULT result = Configure(format, m_pcm == nullptr); FAILED(result)) {
        return result;
    }
    try {
        voice = std::make_unique<AlsaVoice>(*this, ring, format);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    m_voiceLive = true;
    return DS_OK;
}

} // namespace

HRESULT OpenAlsaSound(const char* name, std::unique_ptr<SoundBackend>& backend) {
    QuietAlsa();
    try {
        const std::string device(name);
        PcmOwner pcm;
        if (const HRESULT result = OpenPcm(device, pcm); FAILED(result)) {
            return result == DSERR_ALLOCATED ? result : DSERR_NODRIVER;
        }
        backend = std::make_unique<AlsaBackend>(device, std::move(pcm));
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}
