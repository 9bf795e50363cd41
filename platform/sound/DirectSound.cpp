/*
 * Puts the DirectSound interfaces on top of a replaceable back end. DirectSoundCreate turns an
 * identifier into a back end and wraps it in a device, whose CreateSoundBuffer validates the
 * description before it makes a buffer. A secondary buffer passes sample memory through its ring
 * and playback through its voice, while a primary buffer has neither and only reaches the format
 * in the shared DeviceState. Buffer calls other than Release first ask the back end through Check
 * and hand a failure straight back. The end of a play is noticed when a later call asks the voice,
 * and the stop event is set then.
 */
#include "platform/sound/DirectSound.h"

#include "platform/sound/SoundInternal.h"
#include "platform/win/Sync.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

namespace {

constexpr WORD kBitsPerSample = 16;

// What a device's objects share: its back end and its primary format. A buffer keeps it alive
// after the device's last release. Used by one thread at a time (the interfaces' rule).
struct DeviceState {
    std::unique_ptr<SoundBackend> backend;
    // Zero is below both cooperative levels, so SetFormat is refused until SetCooperativeLevel has
    // raised this to DSSCL_PRIORITY.
    DWORD level = 0;
    WAVEFORMATEX primaryFormat{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, kBitsPerSample, 0};
};

// A format this layer plays: 16-bit PCM, 1 or 2 channels, the rate in range, the derived fields
// consistent.
bool IsPlayableFormat(const WAVEFORMATEX& format) noexcept {
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != kBitsPerSample ||
        format.nChannels < 1 || format.nChannels > 2 || format.nSamplesPerSec < DSBFREQUENCY_MIN ||
        format.nSamplesPerSec > DSBFREQUENCY_MAX) {
        return false;
    }
    // For stereo this is 2 x 2 = 4 bytes, so 44100 Hz needs 176400 bytes per second. The rate was
    // bounded above, so the product is at most 4 x 200000 and cannot overflow a DWORD.
    const DWORD blockAlign = format.nChannels * (kBitsPerSample / 8u);
    return format.nBlockAlign == blockAlign &&
           format.nAvgBytesPerSec == blockAlign * format.nSamplesPerSec;
}

// The object's reference count: starts at one (the creator's).
class RefCount {
public:
    // Relaxed order is enough because whoever adds a reference already holds one, so the object
    // cannot go away meanwhile.
    void Add() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }
    // The count left.
    ULONG Drop() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<ULONG> m_count{1};
};

class SoundBuffer;

// A separate object with its own count, not a second base of the buffer. Its private destructor
// leaves Release as the way to end it, and the reference it holds keeps the buffer valid even
// after the caller has released the buffer itself.
class SoundNotify final : public IDirectSoundNotify {
public:
    explicit SoundNotify(SoundBuffer& buffer) noexcept;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG Release() override;
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

private:
    ~SoundNotify();

    RefCount m_refs;
    SoundBuffer& m_buffer; // holds a reference on it
};

class SoundBuffer final : public IDirectSoundBuffer {
public:
    // Enough for a primary buffer. A secondary one also needs Init to succeed before use, since
    // m_ring and m_voice are null until then; the methods therefore test IsPrimary before they
    // touch either.
    SoundBuffer(std::shared_ptr<DeviceState> device, DWORD flags) noexcept
        : m_device(std::move(device)), m_flags(flags) {}

    // Makes the ring and its voice of a secondary buffer.
    HRESULT Init(const WAVEFORMATEX& format, DWORD size);

    // Not part of the interface: SoundNotify calls it to keep the buffer alive.
    void AddRef() noexcept { m_refs.Add(); }
    HRESULT Check(NullSoundCall call) { return m_device->backend->Check(call); }
    [[nodiscard]] bool IsPlaying() const noexcept { return m_playing; }
    // Null means that nobody is told of a stop.
    void SetStopEvent(HANDLE event) noexcept { m_stopEvent = event; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG Release() override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT SetCurrentPosition(DWORD offset) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                 DWORD* bytes2, DWORD flags) override;
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Restore() override;

private:
    ~SoundBuffer();

    [[nodiscard]] bool IsPrimary() const noexcept { return (m_flags & DSBCAPS_PRIMARYBUFFER) != 0; }
    // Notes that the voice no longer plays and tells the stop event.
    void NoteStopped() noexcept;
    // Asks the voice whether a play without looping has ended (or the device was lost).
    void PollEnd() noexcept;

    RefCount m_refs;
    // Declared above the ring and the voice so that it is destroyed after them: the back end that
    // made the voice must not go first.
    std::shared_ptr<DeviceState> m_device;
    DWORD m_flags;
    // Stays zeroed in a primary buffer, for which GetFormat reads the device's format instead.
    WAVEFORMATEX m_format{};
    // The ring goes after the voice that borrows it (members are destroyed in reverse order).
    std::unique_ptr<SoundRing> m_ring;
    std::unique_ptr<SoundVoice> m_voice;
    HANDLE m_stopEvent = nullptr; // borrowed from the caller, as in DirectSound
    // What the last call learned, which can lag behind the voice: a play that ran out still counts
    // as playing here until PollEnd, GetCurrentPosition or another call reaches NoteStopped.
    bool m_playing = false;
    // Means something only while m_playing is true.
    bool m_looping = false;
};

class SoundDevice final : public IDirectSound {
public:
    // Not noexcept, because make_shared may throw; DirectSoundCreate catches that.
    explicit SoundDevice(std::unique_ptr<SoundBackend> backend)
        : m_state(std::make_shared<DeviceState>()) {
        m_state->backend = std::move(backend);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG Release() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                              IUnknown* outer) override;

private:
    ~SoundDevice() = default;

    RefCount m_refs;
    std::shared_ptr<DeviceState> m_state;
};

// ---------------------------------------------------------------------------------------------

SoundNotify::SoundNotify(SoundBuffer& buffer) noexcept : m_buffer(buffer) {
    m_buffer.AddRef();
}

SoundNotify::~SoundNotify() {
    // This may be the buffer's last reference and delete it, so m_buffer must not be used after
    // this call.
    m_buffer.Release();
}

HRESULT SoundNotify::QueryInterface(REFIID iid, void** object) {
    // The buffer answers for both objects, so asking a notification object for
    // IID_IDirectSoundNotify gives a new one on the same buffer.
    return m_buffer.QueryInterface(iid, object);
}

ULONG SoundNotify::Release() {
    const ULONG left = m_refs.Drop();
    if (left == 0) {
        delete this;
    }
    // The count was copied to a local because the object may be gone by now.
    return left;
}

HRESULT SoundNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
    if (const HRESULT check = m_buffer.Check(NullSoundCall::SetNotificationPositions);
        FAILED(check)) {
        return check;
    }
    if (count > 0 && positions == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    if (m_buffer.IsPlaying()) {
        return DSERR_INVALIDCALL;
    }
    // Stays null for a count of 0, which removes the earlier event.
    HANDLE event = nullptr;
    for (DWORD i = 0; i < count; ++i) {
        // The list is checked to its end before SetStopEvent is called, so a refused list leaves
        // the earlier event in place. With several valid entries the last event is the one kept.
        if (positions[i].dwOffset != DSBPN_OFFSETSTOP) {
            return DSERR_UNSUPPORTED;
        }
        event = positions[i].hEventNotify;
    }
    m_buffer.SetStopEvent(event);
    return DS_OK;
}

// ---------------------------------------------------------------------------------------------

HRESULT SoundBuffer::Init(const WAVEFORMATEX& format, DWORD size) {
    m_format = format;
    m_ring.reset(new (std::nothrow) SoundRing(size, format.nBlockAlign));
    // An empty ring is reported as lack of memory, as CreateSoundBuffer has already refused sizes
    // below DSBSIZE_MIN.
    if (m_ring == nullptr || m_ring->IsEmpty()) {
        return DSERR_OUTOFMEMORY;
    }
    // The voice borrows the ring, so the ring has to exist first and stay at its address until the
    // voice is gone.
    return m_device->backend->CreateVoice(format, *m_ring, m_voice);
}

SoundBuffer::~SoundBuffer() {
    // The voice is null in a primary buffer and after an Init that failed early. Stopping it
    // directly, without NoteStopped, means that destroying a playing buffer does not set the
    // caller's event.
    if (m_voice != nullptr) {
        static_cast<void>(m_voice->Stop());
    }
}

HRESULT SoundBuffer::QueryInterface(REFIID iid, void** object) {
    if (const HRESULT check = Check(NullSoundCall::QueryInterface); FAILED(check)) {
        return check;
    }
    if (object == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *object = nullptr;
    // The identifiers can be compared as bytes because the members of IID leave no padding between
    // them. A buffer made without DSBCAPS_CTRLPOSITIONNOTIFY answers as if the interface did not
    // exist.
    if (std::memcmp(&iid, &IID_IDirectSoundNotify, sizeof(IID)) != 0 ||
        (m_flags & DSBCAPS_CTRLPOSITIONNOTIFY) == 0) {
        return E_NOINTERFACE;
    }
    // Each successful call makes a new object, born with the one reference the caller must
    // release. Its constructor adds a reference on this buffer.
    auto* notify = new (std::nothrow) SoundNotify(*this);
    if (notify == nullptr) {
        return DSERR_OUTOFMEMORY;
    }
    *object = static_cast<IDirectSoundNotify*>(notify);
    return DS_OK;
}

ULONG SoundBuffer::Release() {
    const ULONG left = m_refs.Drop();
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT SoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (const HRESULT check = Check(NullSoundCall::SetFormat); FAILED(check)) {
        return check;
    }
    if (format == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    if (!IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    // The level belongs to the device, so a change through SetCooperativeLevel also affects a
    // primary buffer made earlier.
    if (m_device->level < DSSCL_PRIORITY) {
        return DSERR_PRIOLEVELNEEDED;
    }
    if (!IsPlayableFormat(*format)) {
        return DSERR_BADFORMAT;
    }
    // The format is only recorded for GetFormat to return; secondary buffers keep playing in the
    // format they were made with.
    m_device->primaryFormat = *format;
    return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    if (const HRESULT check = Check(NullSoundCall::GetFormat); FAILED(check)) {
        return check;
    }
    if (format == nullptr && written == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    const WAVEFORMATEX& own = IsPrimary() ? m_device->primaryFormat : m_format;
    DWORD copied = sizeof(WAVEFORMATEX);
    if (format != nullptr) {
        // A short size gives the caller just the first bytes of the structure: with size 16, 16
        // bytes are copied and 16 is reported. A null format reports the full size.
        copied = size < copied ? size : copied;
        std::memcpy(format, &own, copied);
    }
    if (written != nullptr) {
        *written = copied;
    }
    return DS_OK;
}

void SoundBuffer::NoteStopped() noexcept {
    // Testing m_playing before clearing it sets the event once per play, however many calls notice
    // the same stop.
    if (m_playing && m_stopEvent != nullptr) {
        static_cast<void>(SetEvent(m_stopEvent));
    }
    m_playing = false;
}

void SoundBuffer::PollEnd() noexcept {
    if (!m_playing) {
        return;
    }
    uint32_t play = 0;
    uint32_t write = 0;
    bool playing = false;
    // The order matters: a lost voice is not asked for its cursors. A failure to read them also
    // counts as the end.
    if (m_voice->IsLost() || FAILED(m_voice->GetCursors(play, write, playing)) || !playing) {
        NoteStopped();
    }
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (const HRESULT check = Check(NullSoundCall::GetCurrentPosition); FAILED(check)) {
        return check;
    }
    if (IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    // Loss ends the play too, so a caller waiting on the stop event is woken before the error is
    // returned.
    if (m_voice->IsLost()) {
        NoteStopped();
        return DSERR_BUFFERLOST;
    }
    uint32_t playCursor = 0;
    uint32_t writeCursor = 0;
    bool playing = false;
    if (const HRESULT result = m_voice->GetCursors(playCursor, writeCursor, playing);
        FAILED(result)) {
        return result;
    }
    // A play without looping may have run out since the last call. The cursors are still valid and
    // are returned below.
    if (!playing) {
        NoteStopped();
    }
    if (play != nullptr) {
        *play = playCursor;
    }
    if (write != nullptr) {
        *write = writeCursor;
    }
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD offset) {
    if (const HRESULT check = Check(NullSoundCall::SetCurrentPosition); FAILED(check)) {
        return check;
    }
    if (IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    if (offset >= m_ring->Size()) {
        return DSERR_INVALIDPARAM;
    }
    // Rounds down to a whole block: with a block of 4 bytes, offset 10 becomes 10 - 2 = 8. Loss is
    // deliberately not tested, since a lost buffer may be moved as well.
    return m_voice->SetPlayCursor(offset - offset % m_ring->BlockAlign());
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                          DWORD* bytes2, DWORD flags) {
    if (const HRESULT check = Check(NullSoundCall::Lock); FAILED(check)) {
        return check;
    }
    if (IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    // Replaces both arguments before they are checked, so whatever the caller passed for them is
    // ignored.
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
        offset = 0;
        bytes = m_ring->Size();
    }
    // Only the offset and the count are bounded, not their sum, because a lock may run past the
    // end. In a ring of 1000 bytes, 300 bytes from offset 900 come back as 100 at the end and 200
    // from the start.
    if (part1 == nullptr || bytes1 == nullptr || offset >= m_ring->Size() || bytes == 0 ||
        bytes > m_ring->Size()) {
        return DSERR_INVALIDPARAM;
    }
    if (m_voice->IsLost()) {
        return DSERR_BUFFERLOST;
    }
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    uint32_t firstBytes = 0;
    uint32_t secondBytes = 0;
    // The results go to locals first, so the caller's variables stay untouched when the ring
    // refuses the lock.
    if (!m_ring->Lock(offset, bytes, first, firstBytes, second, secondBytes)) {
        return DSERR_INVALIDCALL;
    }
    *part1 = first;
    *bytes1 = firstBytes;
    if (part2 != nullptr && bytes2 != nullptr) {
        *part2 = second;
        *bytes2 = secondBytes;
    }
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    if (const HRESULT check = Check(NullSoundCall::Unlock); FAILED(check)) {
        return check;
    }
    if (IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    // Loss is not tested here, so a lock taken before the device went away can still be ended.
    return m_ring->Unlock(part1, bytes1, part2, bytes2) ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    if (const HRESULT check = Check(NullSoundCall::Play); FAILED(check)) {
        return check;
    }
    if (IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    if (reserved != 0 || priority != 0) {
        return DSERR_INVALIDPARAM;
    }
    if (m_voice->IsLost()) {
        return DSERR_BUFFERLOST;
    }
    const bool looping = (flags & DSBPLAY_LOOPING) != 0;
    // Must come before the test of m_playing. Otherwise a play that had run out would still look
    // active, and a new Play in the same mode would return DS_OK without starting anything.
    PollEnd();
    // Playing again in the same mode neither restarts the sound nor moves the cursor.
    if (m_playing && looping == m_looping) {
        return DS_OK;
    }
    uint32_t play = 0;
    uint32_t write = 0;
    bool playing = false;
    if (m_playing) {
        // Another looping mode: the play goes on from where it is.
        if (const HRESULT result = m_voice->Stop(); FAILED(result)) {
            return result;
        }
        // Cleared directly and not through NoteStopped: the sound is about to go on, so the stop
        // event must not be set.
        m_playing = false;
    }
    // Read after the voice has stopped, so that it restarts exactly where it halted. Only the play
    // cursor is used; the other two are required by the call.
    if (const HRESULT result = m_voice->GetCursors(play, write, playing); FAILED(result)) {
        return result;
    }
    if (const HRESULT result = m_voice->Play(play, looping); FAILED(result)) {
        return result;
    }
    m_playing = true;
    m_looping = looping;
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    if (const HRESULT check = Check(NullSoundCall::Stop); FAILED(check)) {
        return check;
    }
    if (IsPrimary()) {
        return DS_OK;
    }
    // If the voice cannot be stopped, the buffer still counts as playing and no event is set.
    if (const HRESULT result = m_voice->Stop(); FAILED(result)) {
        return result;
    }
    NoteStopped();
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(DWORD* status) {
    if (const HRESULT check = Check(NullSoundCall::GetStatus); FAILED(check)) {
        return check;
    }
    if (status == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *status = 0;
    if (IsPrimary()) {
        return DS_OK;
    }
    // A lost buffer reports this bit alone, never together with the playing bits.
    if (m_voice->IsLost()) {
        NoteStopped();
        *status = DSBSTATUS_BUFFERLOST;
        return DS_OK;
    }
    PollEnd();
    // A looping play gives 1 | 4 = 5, a play without looping gives 1.
    if (m_playing) {
        *status = DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0);
    }
    return DS_OK;
}

HRESULT SoundBuffer::Restore() {
    if (const HRESULT check = Check(NullSoundCall::Restore); FAILED(check)) {
        return check;
    }
    if (IsPrimary() || !m_voice->IsLost()) {
        return DS_OK;
    }
    // Clears the playing state from before the loss, so the restored buffer counts as stopped and
    // the next Play starts the voice.
    NoteStopped();
    return m_voice->Restore();
}

// ---------------------------------------------------------------------------------------------

HRESULT SoundDevice::QueryInterface(REFIID iid, void** object) {
    // The identifier makes no difference, as the device offers no further interface.
    static_cast<void>(iid);
    if (object == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG SoundDevice::Release() {
    const ULONG left = m_refs.Drop();
    if (left == 0) {
        // Buffers that are still alive share m_state, so the back end outlasts the device object
        // for them.
        delete this;
    }
    return left;
}

HRESULT SoundDevice::SetCooperativeLevel(HWND window, DWORD level) {
    static_cast<void>(window);
    if (const HRESULT check = m_state->backend->Check(NullSoundCall::SetCooperativeLevel);
        FAILED(check)) {
        return check;
    }
    if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY) {
        return DSERR_INVALIDPARAM;
    }
    m_state->level = level;
    return DS_OK;
}

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                       IUnknown* outer) {
    if (const HRESULT check = m_state->backend->Check(NullSoundCall::CreateSoundBuffer);
        FAILED(check)) {
        return check;
    }
    if (buffer == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *buffer = nullptr;
    if (description == nullptr || description->dwSize != sizeof(DSBUFFERDESC) || outer != nullptr) {
        return DSERR_INVALIDPARAM;
    }
    const bool primary = (description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    if (primary) {
        if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr ||
            (description->dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY) != 0) {
            return DSERR_INVALIDPARAM;
        }
    } else {
        if (description->lpwfxFormat == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        // Has to precede the size check: a playable format has a block of 2 or 4 bytes, so the
        // remainder below never divides by zero. For stereo, 4098 bytes are refused because 4098 %
        // 4 is 2.
        if (!IsPlayableFormat(*description->lpwfxFormat)) {
            return DSERR_BADFORMAT;
        }
        const DWORD size = description->dwBufferBytes;
        if (size < DSBSIZE_MIN || size > DSBSIZE_MAX ||
            size % description->lpwfxFormat->nBlockAlign != 0) {
            return DSERR_INVALIDPARAM;
        }
    }
    auto* made = new (std::nothrow) SoundBuffer(m_state, description->dwFlags);
    if (made == nullptr) {
        return DSERR_OUTOFMEMORY;
    }
    if (!primary) {
        if (const HRESULT result =
                made->Init(*description->lpwfxFormat, description->dwBufferBytes);
            FAILED(result)) {
            // The destructor is private, so the failed buffer goes by dropping its only reference.
            // The caller's pointer is still null at this point.
            made->Release();
            return result;
        }
    }
    *buffer = made;
    return DS_OK;
}

// The default device: ALSA's own default when it opens, else the silent device, whose clock runs
// as a sound card's would. That there is no sound is said once per process.
HRESULT OpenDefaultSound(std::unique_ptr<SoundBackend>& backend) {
    // A failure of any kind leads to the silent device, and its reason is not passed on.
    if (SUCCEEDED(OpenAlsaSound("default", backend))) {
        return DS_OK;
    }
    // Static, so later opens of the default device stay quiet, and call_once keeps this true when
    // threads open it together.
    static std::once_flag told;
    std::call_once(
        told, [] { std::fputs("no sound device: sound plays silently, on the clock\n", stderr); });
    return OpenSilentSound(backend);
}

} // namespace

HRESULT DirectSoundCreate(const char* device, IDirectSound** sound, IUnknown* outer) noexcept {
    if (sound == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *sound = nullptr;
    if (outer != nullptr) {
        return DSERR_INVALIDPARAM;
    }
    // The one place where an identifier becomes a back end.
    std::unique_ptr<SoundBackend> backend;
    // Remains the answer for an identifier that matches none of the forms below.
    HRESULT result = DSERR_NODRIVER;
    if (device == nullptr) {
        result = OpenDefaultSound(backend);
    } else {
        const std::string_view name(device);
        if (name == "null") {
            result = OpenNullSound(backend);
        } else if (name == "silent") {
            // The length test refuses a bare "wav:" with no file name, which ends as
            // DSERR_NODRIVER. The prefix is skipped by moving the pointer, so the rest is still a
            // null-terminated string.
            result = OpenSilentSound(backend);
        } else if (name.starts_with("wav:") && name.size() > 4) {
            // "alsa:hw:0", for example, opens the ALSA device "hw:0".
            result = OpenWavSound(device + 4, backend);
        } else if (name.starts_with("alsa:") && name.size() > 5) {
            result = OpenAlsaSound(device + 5, backend);
        }
    }
    if (FAILED(result)) {
        return result;
    }
    // Both the device object and its shared state are allocated here. The function is noexcept, so
    // an exception that got out would end the process.
    try {
        *sound = new SoundDevice(std::move(backend));
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}
