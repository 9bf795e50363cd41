/*
 * Streams PCM sound through a DirectSound buffer used as a ring. Init opens the device,
 * CreateStreamBuffer makes the ring, and Write fills it; sound starts once Play has been requested
 * and enough bytes are queued. Two running 64-bit byte positions, played and written, stand beside
 * two offsets into the ring, the last play cursor and the next write offset. UpdatePositions
 * carries the device's cursor over into the played position and restarts the ring when playback
 * has overtaken the written bytes. Restart is the common way back to an empty queue after an
 * underrun, a lost buffer or a forced sync.
 */
#include "stream/LW32DSnd.h"

#include "platform/sound/DirectSound.h"
#include "platform/win/Handle.h"
#include "platform/win/Sync.h"
#include "system/tasks/LTask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A PCM format: block align = bits / 8 x channels, bytes per second = block align x rate. False
// for values no format can hold.
bool MakeFormat(int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                WAVEFORMATEX& format) noexcept {
    if (sampleRate <= 0 || channels <= 0 || channels > 0xFFFF || bitsPerSample <= 0 ||
        bitsPerSample > 0xFFFF) {
        return false;
    }
    // Whole bytes per sample: 16 bits and 2 channels give 4, at 44100 Hz 176400 bytes per second.
    // Fewer than 8 bits give a block align of 0, which is refused below.
    const int64_t blockAlign = int64_t{bitsPerSample} / 8 * channels;
    const int64_t bytesPerSecond = blockAlign * sampleRate;
    if (blockAlign <= 0 || blockAlign > 0xFFFF || bytesPerSecond > INT32_MAX) {
        return false;
    }
    format = WAVEFORMATEX{WAVE_FORMAT_PCM,
                          static_cast<WORD>(channels),
                          static_cast<DWORD>(sampleRate),
                          static_cast<DWORD>(bytesPerSecond),
                          static_cast<WORD>(blockAlign),
                          static_cast<WORD>(bitsPerSample),
                          0};
    return true;
}

template <typename T>
void ReleaseInterface(T*& object) noexcept {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// (to - from) modulo size, for cursors below size.
int32_t RingDistance(int64_t from, int64_t to, int32_t size) noexcept {
    // In a ring of 1000 bytes, from 900 to 100 is -800, which becomes 200.
    const int64_t distance = to - from;
    return static_cast<int32_t>(distance < 0 ? distance + size : distance);
}

} // namespace

LW32DSnd::~LW32DSnd() {
    Shutdown();
}

bool LW32DSnd::Init(HWND window, int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                    const char* device) {
    Shutdown();
    WAVEFORMATEX format{};
    if (!MakeFormat(sampleRate, channels, bitsPerSample, format) ||
        FAILED(DirectSoundCreate(device, &m_device, nullptr))) {
        Shutdown();
        return false;
    }
    // The sound follows a window's focus: the caller's, else the console's. Without either the
    // layer takes no window (it has no focus to follow).
    HWND owner = window != nullptr ? window : FindConsoleWindow();
    if (FAILED(m_device->SetCooperativeLevel(owner, DSSCL_PRIORITY))) {
        Shutdown();
        return false;
    }
    m_priorityLevel = true;
    // DirectSound lets only a caller with at least the priority level set the primary format, so
    // this follows SetCooperativeLevel.
    if (!SetPrimaryFormat(format)) {
        Shutdown();
        return false;
    }
    return true;
}

bool LW32DSnd::SetPrimaryFormat(const WAVEFORMATEX& format) {
    DSBUFFERDESC description{};
    // A primary buffer must be described without size or format; its format is set afterwards
    // through SetFormat.
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    if (FAILED(m_device->CreateSoundBuffer(&description, &primary, nullptr))) {
        return false;
    }
    m_primaryRequested = format;
    const bool set = SUCCEEDED(primary->SetFormat(&m_primaryRequested));
    // Read back because the device may settle on another format than the one requested. A failure
    // here does not change the result.
    static_cast<void>(primary->GetFormat(&m_primaryObtained, sizeof m_primaryObtained, nullptr));
    primary->Release();
    return set;
}

// A failure over the format, size, buffer or stop event goes through Shutdown, which releases the
// device too, so Init must run again before another attempt. A failure of the closing Restart
// leaves device and buffer in place.
bool LW32DSnd::CreateStreamBuffer(int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                                  DWORD flags, int32_t size) {
    if (m_device == nullptr) {
        return false;
    }
    ReleaseStreamBuffer();
    WAVEFORMATEX format{};
    if (!MakeFormat(sampleRate, channels, bitsPerSample, format)) {
        Shutdown();
        return false;
    }
    const int64_t blockAlign = format.nBlockAlign;
    // A size below 1 means five seconds of sound. The size is rounded up to whole blocks, so 1001
    // bytes with 4-byte blocks become 1004.
    int64_t bytes = size < 1 ? int64_t{5} * format.nAvgBytesPerSec : size;
    bytes = (bytes + blockAlign - 1) / blockAlign * blockAlign;
    if (bytes > INT32_MAX) {
        Shutdown();
        return false;
    }
    m_streamFormat = format;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    // The position notify flag is needed for the notification set below; the other flag asks
    // DirectSound for the more accurate play cursor.
    description.dwFlags = flags | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY;
    description.dwBufferBytes = static_cast<DWORD>(bytes);
    description.lpwfxFormat = &m_streamFormat;
    void* notify = nullptr;
    if (FAILED(m_device->CreateSoundBuffer(&description, &m_streamBuffer, nullptr)) ||
        FAILED(m_streamBuffer->QueryInterface(IID_IDirectSoundNotify, &notify))) {
        Shutdown();
        return false;
    }
    m_notify = static_cast<IDirectSoundNotify*>(notify);
    // An auto-reset event that DirectSound signals when the buffer stops. Notifications can only
    // be set while the buffer is not playing, so this comes before any start.
    m_stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const DSBPOSITIONNOTIFY stop{DSBPN_OFFSETSTOP, m_stopEvent};
    if (m_stopEvent == nullptr || FAILED(m_notify->SetNotificationPositions(1, &stop))) {
        Shutdown();
        return false;
    }
    m_frameBytes = bitsPerSample * channels / 8;
    m_bufferSize = static_cast<int32_t>(bytes);
    // A tenth of a second must be queued before playback starts, but no more than the ring holds,
    // or a small ring could never reach the threshold.
    m_startThreshold = std::min(static_cast<int32_t>(format.nAvgBytesPerSec / 10), m_bufferSize);
    // A forward step of nine tenths of the ring or more is read as a small step back. The
    // positions must therefore be updated before the cursor can travel that far, or real progress
    // is taken for jitter.
    m_jitterLimit = m_bufferSize - m_bufferSize / 10;
    // The written position of an earlier stream buffer is kept, and so is a pending Play request:
    // the queue starts empty and the byte count goes on from there.
    return Restart(false, false, 0);
}

int64_t LW32DSnd::Queued() const noexcept {
    // The unsigned difference is read as signed, so a played position beyond the written one
    // counts as an empty queue and not as a huge one.
    return std::max<int64_t>(0, static_cast<int64_t>(m_writtenPosition - m_playedPosition));
}

bool LW32DSnd::StartWhenQueued() {
    // Having nothing to start yet counts as success; false is left for a Play call that the device
    // refuses.
    if (!m_playbackRequested || m_playing || Queued() < m_startThreshold) {
        return true;
    }
    if (FAILED(m_streamBuffer->Play(0, 0, m_loopMode ? DSBPLAY_LOOPING : 0))) {
        return false;
    }
    m_playing = true;
    return true;
}

// Returns the bytes taken, which may be fewer than `count`; the rest has to be offered again. It
// gives 0 when there is no room, nothing to write or Refresh fails, and -1 without a buffer or
// when the positions or the lock fail.
int32_t LW32DSnd::Write(const void* bytes, int32_t count) {
    if (m_streamBuffer == nullptr) {
        return -1;
    }
    if (count < 1 || !Refresh()) {
        return 0;
    }
    DWORD play = 0;
    DWORD write = 0;
    if (!UpdatePositions(&play, &write)) {
        return -1;
    }
    // Two limits apply: queued bytes must not be overwritten, and the stretch from the play to the
    // write cursor already belongs to the device. With a ring of 10000, 7000 queued and a gap of
    // 1500, the room is min(3000, 8500) = 3000.
    const int64_t room = std::min<int64_t>(m_bufferSize - Queued(),
                                           m_bufferSize - RingDistance(play, write, m_bufferSize));
    int32_t taken = 0;
    if (room > 0) {
        const auto wanted = static_cast<DWORD>(std::min<int64_t>(count, room));
        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0;
        DWORD bytes2 = 0;
        // The lock comes back in two parts when it runs over the ring's end: 3000 bytes from
        // offset 9000 of 10000 give 1000 and 2000.
        if (FAILED(m_streamBuffer->Lock(static_cast<DWORD>(m_writeOffset), wanted, &part1, &bytes1,
                                        &part2, &bytes2, 0))) {
            return -1;
        }
        // Whole blocks only: the cut comes off the second part, off the first when the second
        // is shorter.
        const DWORD cut = (bytes1 + bytes2) % static_cast<DWORD>(m_frameBytes);
        // With 4-byte frames, 102 bytes in the first part and none in the second give a cut of 2,
        // leaving 100.
        if (bytes2 >= cut) {
            bytes2 -= cut;
        } else {
            bytes1 -= cut - bytes2;
            bytes2 = 0;
        }
        const auto* source = static_cast<const uint8_t*>(bytes);
        if (bytes1 > 0) {
            std::memcpy(part1, source, bytes1);
            if (bytes2 > 0) {
                std::memcpy(part2, source + bytes1, bytes2);
            }
        }
        static_cast<void>(m_streamBuffer->Unlock(part1, bytes1, part2, bytes2));
        taken = static_cast<int32_t>(bytes1 + bytes2);
        m_writtenPosition += static_cast<uint64_t>(taken);
        m_writeOffset += taken;
        if (m_writeOffset >= m_bufferSize) {
            m_writeOffset -= m_bufferSize;
        }
    }
    // Tried even when nothing was taken, since the ring may already hold enough. A failed start is
    // not reported, because the bytes are in the ring and a later call tries again.
    static_cast<void>(StartWhenQueued());
    return taken;
}

// Makes `position` the played position. A forced or zero-filled sync, or one whose cursors cannot
// be read, empties the queue through Restart; otherwise the ring keeps running and only the
// bookkeeping moves.
bool LW32DSnd::SyncTo(uint64_t position, bool forceRestart, bool zeroFill) {
    if (m_streamBuffer == nullptr) {
        return false;
    }
    DWORD play = 0;
    DWORD write = 0;
    if (forceRestart || zeroFill || !UpdatePositions(&play, &write)) {
        return Restart(zeroFill, true, position);
    }
    const int32_t gap = RingDistance(play, write, m_bufferSize);
    // Without a lead the write offset would sit right on the device's write cursor and the next
    // update could find an underrun. The lead is a fifth of the sample rate, used as bytes and
    // rounded up to whole frames: 22050 Hz gives 4410, with 4-byte frames 4412.
    const int32_t lead =
        (static_cast<int32_t>(m_streamFormat.nSamplesPerSec / 5) + m_frameBytes - 1) /
        m_frameBytes * m_frameBytes;
    int32_t start = gap + lead;
    if (start >= m_bufferSize) {
        // One frame short of the full ring, since a full turn would put the write offset back on
        // the play cursor.
        start = m_bufferSize - m_frameBytes;
    }
    m_playedPosition = position;
    m_writtenPosition = position + static_cast<uint64_t>(start);
    // UpdatePositions has just set the last play cursor, so the offset and both positions refer to
    // the same moment.
    m_writeOffset = m_lastPlayCursor + start;
    if (m_writeOffset >= m_bufferSize) {
        m_writeOffset -= m_bufferSize;
    }
    return true;
}

// Renumbers the stream without touching the ring: both positions move alike, so the queued amount
// stays. A negative delta works through unsigned wraparound.
void LW32DSnd::ShiftPositions(int64_t delta) noexcept {
    m_playedPosition += static_cast<uint64_t>(delta);
    m_writtenPosition += static_cast<uint64_t>(delta);
}

bool LW32DSnd::Play(bool loop) {
    if (m_streamBuffer == nullptr) {
        return false;
    }
    if (loop != m_loopMode) {
        // The loop flag takes effect only when the buffer is started, so a change of mode needs a
        // stop. Stop clears the request and the mode, which is why both are set after it.
        static_cast<void>(Stop());
    }
    m_playbackRequested = true;
    m_loopMode = loop;
    // The request stands even when this fails, so a later Write can still start playback. True may
    // also mean that playback is waiting for enough bytes.
    if (!Refresh() || !UpdatePositions(nullptr, nullptr)) {
        return false;
    }
    return StartWhenQueued();
}

bool LW32DSnd::Stop() {
    if (m_streamBuffer == nullptr) {
        return false;
    }
    // Cleared first, so that neither Write nor Restart starts the buffer again. The positions and
    // queued bytes stay for the next Play.
    m_playbackRequested = false;
    m_loopMode = false;
    const bool stopped = SUCCEEDED(m_streamBuffer->Stop());
    if (m_playing && stopped) {
        m_playing = false;
    }
    return stopped;
}

// More than a plain read: the update moves the played position on and may restart the ring after
// an underrun. Both values are -1 on failure.
bool LW32DSnd::GetPositions(int64_t& played, int64_t& written) {
    if (m_streamBuffer == nullptr || !UpdatePositions(nullptr, nullptr)) {
        played = -1;
        written = -1;
        return false;
    }
    played = static_cast<int64_t>(m_playedPosition);
    written = static_cast<int64_t>(m_writtenPosition);
    return true;
}

bool LW32DSnd::UpdatePositions(DWORD* playCursor, DWORD* writeCursor) {
    DWORD play = 0;
    DWORD write = 0;
    if (m_streamBuffer == nullptr || FAILED(m_streamBuffer->GetCurrentPosition(&play, &write))) {
        return false;
    }
    // In a ring of 10000, a cursor going from 9800 to 200 has played 400 bytes.
    const int32_t step = RingDistance(m_lastPlayCursor, play, m_bufferSize);
    if (step < m_jitterLimit) {
        m_playedPosition += static_cast<uint64_t>(step);
        m_lastPlayCursor = static_cast<int32_t>(play);
    } else {
        // The play cursor stepped back: hold it where it was, and the write cursor as far ahead
        // of it as the device's own gap reaches past the step back.
        const int32_t gap = RingDistance(play, write, m_bufferSize);
        // With a ring of 10000, a last cursor of 500 and a device at play 300 and write 1000, the
        // step is 9800 and the gap 700. That leaves 500 ahead, so the write cursor is still
        // reported as 1000.
        const int64_t ahead = std::max<int64_t>(0, int64_t{gap} + step - m_bufferSize);
        int64_t reported = m_lastPlayCursor + ahead;
        if (reported >= m_bufferSize) {
            reported -= m_bufferSize;
        }
        play = static_cast<DWORD>(m_lastPlayCursor);
        write = static_cast<DWORD>(reported);
    }
    if (playCursor != nullptr) {
        *playCursor = play;
    }
    if (writeCursor != nullptr) {
        *writeCursor = write;
    }
    // Underrun: the device's write cursor has passed the bytes written.
    if (m_playedPosition + static_cast<uint64_t>(RingDistance(play, write, m_bufferSize)) >
        m_writtenPosition) {
        ++m_underrunCount;
        // The running count goes on from the written position, and playback waits until the
        // threshold is queued again instead of repeating old bytes from the ring.
        if (!Restart(false, false, 0)) {
            return false;
        }
        if (playCursor != nullptr || writeCursor != nullptr) {
            // The cursors read above date from before the restart, so the caller gets fresh ones.
            if (FAILED(m_streamBuffer->GetCurrentPosition(&play, &write))) {
                return false;
            }
            if (playCursor != nullptr) {
                *playCursor = play;
            }
            if (writeCursor != nullptr) {
                *writeCursor = write;
            }
        }
    }
    return true;
}

bool LW32DSnd::Restart(bool zeroFill, bool setPosition, uint64_t position) {
    DWORD status = 0;
    if (!GetStatus(status)) {
        return false;
    }
    if ((status & DSBSTATUS_PLAYING) != 0) {
        static_cast<void>(m_streamBuffer->Stop());
    }
    m_playing = false;
    if (setPosition) {
        m_writtenPosition = position;
    }
    // Playing from the written position on means that whatever was still queued is dropped.
    m_playedPosition = m_writtenPosition;
    m_writeOffset = 0;
    m_lastPlayCursor = 0;
    static_cast<void>(m_streamBuffer->SetCurrentPosition(0));
    // Restore brings back the buffer's memory but not its contents, which is why the queue has
    // been emptied by now.
    if ((status & DSBSTATUS_BUFFERLOST) != 0 && FAILED(m_streamBuffer->Restore())) {
        return false;
    }
    if (zeroFill) {
        void* part1 = nullptr;
        DWORD bytes1 = 0;
        // With the entire-buffer flag the lock covers the ring from its start in one piece, so no
        // second part is asked for.
        if (SUCCEEDED(m_streamBuffer->Lock(0, 0, &part1, &bytes1, nullptr, nullptr,
                                           DSBLOCK_ENTIREBUFFER))) {
            std::memset(part1, 0, bytes1);
            static_cast<void>(m_streamBuffer->Unlock(part1, bytes1, nullptr, 0));
        }
    }
    return StartWhenQueued();
}

bool LW32DSnd::Refresh() {
    DWORD status = 0;
    if (!GetStatus(status)) {
        return false;
    }
    // A lost buffer no longer holds its queued bytes, so they are given up and writing resumes at
    // the ring's start.
    if ((status & DSBSTATUS_BUFFERLOST) != 0) {
        return Restart(false, false, 0);
    }
    return true;
}

bool LW32DSnd::GetStatus(DWORD& status) {
    status = 0;
    if (m_streamBuffer == nullptr || FAILED(m_streamBuffer->GetStatus(&status))) {
        status = 0;
        return false;
    }
    // Taken from the device, so a buffer that has stopped without a call to Stop is noticed and
    // can be started again.
    m_playing = (status & DSBSTATUS_PLAYING) != 0;
    return true;
}

void LW32DSnd::ReleaseStreamBuffer() {
    if (m_streamBuffer != nullptr) {
        static_cast<void>(m_streamBuffer->Stop());
    }
    // The interfaces go before the event, which the buffer's stop notification still refers to.
    ReleaseInterface(m_notify);
    ReleaseInterface(m_streamBuffer);
    if (m_stopEvent != nullptr) {
        static_cast<void>(CloseHandle(m_stopEvent));
        m_stopEvent = nullptr;
    }
}

// Works from any stage of a partly finished set-up, because each release skips what was not made.
// The stream buffer goes before the device that created it.
void LW32DSnd::Shutdown() {
    ReleaseStreamBuffer();
    ReleaseInterface(m_device);
    m_primaryRequested = WAVEFORMATEX{};
    m_primaryObtained = WAVEFORMATEX{};
    m_priorityLevel = false;
    m_streamFormat = WAVEFORMATEX{};
    m_frameBytes = 4;
    m_bufferSize = 0;
    m_startThreshold = 0;
    m_jitterLimit = 0;
    m_playbackRequested = false;
    m_loopMode = false;
    m_playing = false;
    m_underrunCount = 0;
    m_playedPosition = 0;
    m_lastPlayCursor = 0;
    m_writtenPosition = 0;
    m_writeOffset = 0;
}
