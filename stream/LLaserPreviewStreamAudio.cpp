// The sound track of a laser-preview stream as the Ogg reader's data source: reading through the
// audio chunks, seeking, and the read position.

#include "stream/LLaserPreviewStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

int64_t LLaserPreviewStream::ReadAudio(void* buffer, size_t size, size_t count) noexcept {
    LMutexGuard guard(&m_lock);
    if (size == 0 || count == 0 || buffer == nullptr) {
        return 0;
    }
    // The request in 64 bits; no call copies more than one chunk and one element anyway.
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const uint64_t asked = count > kMax / size ? kMax : uint64_t{size} * count;
    auto* out = static_cast<uint8_t*>(buffer);
    const int32_t start = m_audioReadPosition;

    const int64_t first = CopyAudio(out, asked);
    if (first <= 0) {
        return first;
    }
    // An element that straddles the end of the chunk is completed from the chunks after it.
    uint64_t copied = static_cast<uint64_t>(first);
    int64_t more = 0;
    while (copied % size != 0) {
        more = CopyAudio(out + copied, size - copied % size);
        if (more <= 0) {
            break;
        }
        copied += static_cast<uint64_t>(more);
    }
    // Whole elements only: the bytes of one left incomplete go back.
    const uint64_t elements = copied / size;
    m_audioReadPosition = start + static_cast<int32_t>(elements * size);
    if (elements == 0) {
        return more < 0 ? -1 : 0;
    }
    return static_cast<int64_t>(elements);
}

int32_t LLaserPreviewStream::ReadSoundTrack(int32_t offset, void* buffer, int32_t length) noexcept {
    LMutexGuard guard(&m_lock);
    if (offset < 0 || length < 0 || buffer == nullptr || !IsReading()) {
        return -1;
    }
    // The chunks are read through the read position, which is put back afterwards.
    const int32_t kept = m_audioReadPosition;
    m_audioReadPosition = offset;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    while (copied < length) {
        const int64_t n = CopyAudio(out + copied, static_cast<uint64_t>(length - copied));
        if (n <= 0) {
            break;
        }
        copied += static_cast<int32_t>(n);
    }
    m_audioReadPosition = kept;
    return copied;
}

int64_t LLaserPreviewStream::CopyAudio(uint8_t* out, uint64_t asked) noexcept {
    const int32_t position = m_audioReadPosition;
    if (position >= m_soundTrackLength) {
        return 0;
    }
    const int32_t length = m_cachedChunk.GetLength();
    const bool cached = length > 0 && position >= m_cachedChunkOffset &&
                        int64_t{position} - m_cachedChunkOffset < length;
    if (!cached) {
        const int32_t loaded = LoadAudioChunk();
        if (loaded <= 0) {
            return loaded;
        }
    }
    // From the read position to the chunk's end, and never beyond the sound track.
    const int32_t from = position - m_cachedChunkOffset;
    const int32_t left = std::min(m_cachedChunk.GetLength() - from, m_soundTrackLength - position);
    const auto n = static_cast<int32_t>(std::min<uint64_t>(asked, static_cast<uint64_t>(left)));
    std::memcpy(out, m_cachedChunk.CStr() + from, static_cast<size_t>(n));
    m_audioReadPosition = position + n;
    return n;
}

int32_t LLaserPreviewStream::LoadAudioChunk() noexcept {
    // A recording's archive writes: a seek would move where its next record goes.
    if (!IsReading()) {
        return -1;
    }
    const int32_t position = m_audioReadPosition;
    const LLaserPreviewIndexEntry* entry = m_audioList.FindByTime(position);
    if (entry == nullptr) {
        return -1;
    }
    const auto index = static_cast<int32_t>(entry - &m_audioList[0]);
    // A chunk of a file still arriving reads once its record and the margin after it are there.
    if (m_availableSize != 0 && m_availableSize < AudioChunkEnd(index)) {
        return 0;
    }

    m_cachedChunk = XAString<char>();
    m_cachedChunkOffset = 0;
    static_cast<void>(m_payload.Seek(static_cast<int32_t>(entry->position)));
    const int32_t kind = m_payload.ReadCount();
    const int32_t offset = m_payload.ReadCount();
    const int32_t bytes = m_payload.ReadCount();
    // The record the entry names, its size checked before anything is allocated for it, and
    // holding the read position (a gap in the list, a chunk shorter than listed, or a list out
    // of order does not).
    if (m_payload.HasError() || kind != kRecordAudio || offset != entry->time || bytes <= 0 ||
        bytes > kAudioChunkBytes || offset > position || int64_t{offset} + bytes <= position) {
        return -1;
    }
    m_payload.ReadBytesToString(m_cachedChunk, bytes);
    if (m_payload.HasError() || m_cachedChunk.GetLength() != bytes) {
        m_cachedChunk = XAString<char>();
        return -1;
    }
    m_cachedChunkOffset = offset;
    return 1;
}

int64_t LLaserPreviewStream::AudioChunkEnd(int32_t index) const noexcept {
    const LLaserPreviewIndexEntry& chunk = m_audioList[index];
    // The chunk runs to the next chunk's offset, the last one to the end of the sound track.
    const int64_t end =
        index + 1 < m_audioList.GetCount() ? m_audioList[index + 1].time : m_soundTrackLength;
    const int64_t length = std::max<int64_t>(end - chunk.time, 0);
    return int64_t{chunk.position} + length + kAudioChunkMargin;
}

int32_t LLaserPreviewStream::SeekAudio(int64_t offset, int32_t origin) noexcept {
    LMutexGuard guard(&m_lock);
    int64_t base = 0;
    switch (origin) {
    case 0:
        break;
    case 1:
        base = m_audioReadPosition;
        break;
    case 2:
        base = m_availableSoundTrack;
        break;
    default:
        return -1;
    }
    // The base is 0 or more: only a large positive offset can overflow, and it stops at the top.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t target = offset > kMax - base ? kMax : base + offset;
    if (target < 0) {
        m_audioReadPosition = 0;
        return -1;
    }
    if (target > m_availableSoundTrack) {
        m_audioReadPosition = m_availableSoundTrack;
        return -1;
    }
    m_audioReadPosition = static_cast<int32_t>(target);
    return 0;
}

int32_t LLaserPreviewStream::CloseAudio() noexcept {
    LMutexGuard guard(&m_lock);
    m_audioReadPosition = 0;
    return 0;
}

int64_t LLaserPreviewStream::TellAudio() const noexcept {
    LMutexGuard guard(&m_lock);
    return m_audioReadPosition;
}
