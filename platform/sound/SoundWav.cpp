// The devices whose play cursor runs on the millisecond counter (timeGetTime, which tests move by
// hand): the WAV sink, which writes every byte the play cursor passes to a 16-bit PCM WAV file,
// and the silent device, which drops them, so that a stream plays at its own rate where no sound
// device opens. The WAV file is created when the device opens; its header is written with the
// first buffer, whose format it takes, and its sizes are brought up to date after every write,
// so the file is whole whenever the device is between calls.

#include "platform/sound/SoundInternal.h"
#include "platform/win/File.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kHeaderBytes = 44;
// The most data a RIFF file's 32-bit sizes can count.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderBytes - 8);
// Bytes copied out of the ring per write.
constexpr uint32_t kChunkBytes = 64 * 1024;

void PutLe16(uint8_t* at, uint32_t value) noexcept {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) noexcept {
    PutLe16(at, value);
    PutLe16(at + 2, value >> 16);
}

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) noexcept {
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec;
}

class WavBackend final : public SoundBackend {
public:
    explicit WavBackend(HANDLE file) noexcept : m_file(file) {}
    ~WavBackend() override { static_cast<void>(CloseHandle(m_file)); }

    HRESULT CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                        std::unique_ptr<SoundVoice>& voice) override;

    void VoiceGone() noexcept { m_voiceLive = false; }

    // Appends `count` bytes of data and updates the header's sizes; false (the file's error
    // kept) when the file refuses them or would outgrow its sizes.
    bool Append(const uint8_t* bytes, uint32_t count) noexcept;

    // The first error of the file, as a result; DS_OK while there was none.
    [[nodiscard]] HRESULT FileError() const noexcept { return HRESULT_FROM_WIN32(m_error); }

private:
    bool WriteAt(uint32_t position, const void* bytes, uint32_t count) noexcept;
    bool WriteHeader() noexcept;

    HANDLE m_file;
    WAVEFORMATEX m_format{};
    bool m_headerWritten = false;
    bool m_voiceLive = false;
    uint32_t m_dataBytes = 0;
    DWORD m_error = 0;
};

// A ring played on the millisecond counter. With a sink, the bytes the play cursor has passed
// are written when the voice is asked (cursors, stop, a move), before anything can overwrite
// them: the caller writes only where the last reported play cursor has been. Without one (the
// silent device) they are dropped.
class ClockVoice final : public SoundVoice {
public:
    ClockVoice(WavBackend* sink, const SoundRing& ring, const WAVEFORMATEX& format) noexcept
        : m_sink(sink), m_ring(ring), m_rate(format.nSamplesPerSec),
          m_blockAlign(format.nBlockAlign) {
        m_head.size = ring.Size();
    }
    ~ClockVoice() override {
        if (m_sink != nullptr) {
            m_sink->VoiceGone();
        }
    }

    HRESULT Play(uint32_t from, bool looping) override {
        m_head.start = from;
        m_head.looping = looping;
        m_startMs = timeGetTime();
        m_written = 0;
        m_playing = true;
        return DS_OK;
    }

    HRESULT Stop() override {
        CatchUp();
        if (m_playing) {
            m_cursor = m_head.Cursor(m_written);
            m_playing = false;
        }
        return DS_OK;
    }

    HRESULT GetCursors(uint32_t& play, uint32_t& write, bool& playing) override {
        CatchUp();
        play = m_playing ? m_head.Cursor(m_written) : m_cursor;
        write = play;
        playing = m_playing;
        return DS_OK;
    }

    HRESULT SetPlayCursor(uint32_t offset) override {
        if (m_playing) {
            CatchUp();
            return Play(offset, m_head.looping);
        }
        m_cursor = offset;
        return DS_OK;
    }

    bool IsLost() override { return m_lost; }

    HRESULT Restore() override {
        if (const HRESULT error = m_sink != nullptr ? m_sink->FileError() : DS_OK; FAILED(error)) {
            return error;
        }
        m_lost = false;
        return DS_OK;
    }

private:
    // Writes what the play cursor has passed since the last call; a play without looping ends
    // at the ring's end. A file that refuses the bytes loses the voice.
    void CatchUp() noexcept {
        if (!m_playing) {
            return;
        }
        const uint64_t elapsedMs = static_cast<DWORD>(timeGetTime() - m_startMs);
        const uint64_t due = std::min(elapsedMs * m_rate / 1000 * m_blockAlign, m_head.Limit());
        if (m_sink == nullptr) {
            m_written = std::max(m_written, due);
        }
        uint8_t chunk[kChunkBytes];
        while (m_written < due) {
            const auto count =
                static_cast<uint32_t>(std::min<uint64_t>(due - m_written, sizeof chunk));
            m_ring.Read(m_head.Cursor(m_written), count, chunk);
            if (!m_sink->Append(chunk, count)) {
                m_lost = true;
                m_playing = false;
                m_cursor = m_head.Cursor(m_written);
                return;
            }
            m_written += count;
        }
        if (m_head.Ended(m_written)) {
            m_playing = false;
            m_cursor = 0;
        }
    }

    WavBackend* m_sink; // null: the silent device
    const SoundRing& m_ring;
    uint64_t m_rate;
    uint64_t m_blockAlign;
    SoundPlayhead m_head;
    DWORD m_startMs = 0;
    uint64_t m_written = 0; // bytes written since the play started
    uint32_t m_cursor = 0;  // the play cursor while stopped
    bool m_playing = false;
    bool m_lost = false;
};

HRESULT WavBackend::CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                                std::unique_ptr<SoundVoice>& voice) {
    if (m_voiceLive) {
        return DSERR_ALLOCATED;
    }
    if (m_headerWritten && !SameFormat(format, m_format)) {
        return DSERR_BADFORMAT;
    }
    if (!m_headerWritten) {
        m_format = format;
        if (!WriteHeader()) {
            return FileError();
        }
        m_headerWritten = true;
    }
    voice.reset(new (std::nothrow) ClockVoice(this, ring, format));
    if (voice == nullptr) {
        return DSERR_OUTOFMEMORY;
    }
    m_voiceLive = true;
    return DS_OK;
}

bool WavBackend::WriteAt(uint32_t position, const void* bytes, uint32_t count) noexcept {
    DWORD written = 0;
    if (SetFilePointer(m_file, static_cast<LONG>(position), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER ||
        !WriteFile(m_file, bytes, count, &written, nullptr)) {
        if (m_error == 0) {
            m_error = GetLastError();
        }
        return false;
    }
    return true;
}

bool WavBackend::WriteHeader() noexcept {
    uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4, kHeaderBytes - 8 + m_dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, WAVE_FORMAT_PCM);
    PutLe16(header + 22, m_format.nChannels);
    PutLe32(header + 24, m_format.nSamplesPerSec);
    PutLe32(header + 28, m_format.nAvgBytesPerSec);
    PutLe16(header + 32, m_format.nBlockAlign);
    PutLe16(header + 34, m_format.wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, m_dataBytes);
    return WriteAt(0, header, sizeof header);
}

bool WavBackend::Append(const uint8_t* bytes, uint32_t count) noexcept {
    if (m_error != 0) {
        return false;
    }
    if (m_dataBytes + uint64_t{count} > kMaxDataBytes) {
        m_error = ERROR_DISK_FULL;
        return false;
    }
    if (!WriteAt(kHeaderBytes + m_dataBytes, bytes, count)) {
        return false;
    }
    m_dataBytes += count;
    uint8_t size[4];
    PutLe32(size, kHeaderBytes - 8 + m_dataBytes);
    if (!WriteAt(4, size, 4)) {
        return false;
    }
    PutLe32(size, m_dataBytes);
    return WriteAt(40, size, 4);
}

// The silent device: any number of voices, each on the clock.
class SilentBackend final : public SoundBackend {
public:
    HRESULT CreateVoice(const WAVEFORMATEX& format, SoundRing& ring,
                        std::unique_ptr<SoundVoice>& voice) override {
        voice.reset(new (std::nothrow) ClockVoice(nullptr, ring, format));
        return voice != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
    }
};

} // namespace

HRESULT OpenSilentSound(std::unique_ptr<SoundBackend>& backend) {
    backend.reset(new (std::nothrow) SilentBackend);
    return backend != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
}

HRESULT OpenWavSound(const char* path, std::unique_ptr<SoundBackend>& backend) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    backend.reset(new (std::nothrow) WavBackend(file));
    if (backend == nullptr) {
        static_cast<void>(CloseHandle(file));
        return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
}
