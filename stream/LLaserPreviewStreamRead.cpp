// Reading a laser-preview stream: opening a file or a memory image, the payload header and the
// index, the availability of a file that is still arriving, and the image of a channel index at
// a time.

#include "stream/LBitLArchive.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LLaserPreviewStreamInternal.h"
#include "system/base/BigEndian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using lpv_stream::kRecordsPerServer;
using lpv_stream::Position;

constexpr int32_t kWordBytes = 4;

// The count of index bytes that the tag `tag` adds to; null for tags counted in none.
int32_t* IndexBytesOf(int32_t tag, LLaserPreviewIndexBytes& bytes) noexcept {
    using Stream = LLaserPreviewStream;
    switch (tag) {
    case Stream::kTagAudio:
        return &bytes.audioList;
    case Stream::kTagRawListEndsEmpty:
    case Stream::kTagRawList:
    case Stream::kTagCodedListEndsEmpty:
    case Stream::kTagCodedList:
        return &bytes.imageLists;
    case Stream::kTagChannelRecord:
        return &bytes.channelRecords;
    case Stream::kTagCodec:
        return &bytes.codec;
    case Stream::kTagBitmap:
        return &bytes.bitmaps;
    case Stream::kTagUserData:
        return &bytes.userData;
    default:
        return nullptr;
    }
}

} // namespace

bool LLaserPreviewStream::OpenFile(const char* path) noexcept {
    LMutexGuard guard(&m_lock);
    static_cast<void>(Close(false));
    if (!InitPayloadKey()) {
        return false;
    }
    // A file that does not open shows its error through the container, which refuses it.
    static_cast<void>(m_file.Open(path, LArchiveFile::kModeRead, true));
    if (ReadHeaderAndIndex(m_file, path, true, nullptr)) {
        return true;
    }
    static_cast<void>(Close(false));
    return false;
}

bool LLaserPreviewStream::OpenMemory(const XAString<char>& bytes, int32_t length, int32_t* r_needed,
                                     bool clip) noexcept {
    LMutexGuard guard(&m_lock);
    static_cast<void>(Close(false));
    if (r_needed != nullptr) {
        *r_needed = 0;
    }
    // A key setting that is not a key is final, however few bytes were given.
    if (!InitPayloadKey()) {
        return false;
    }
    static_cast<void>(m_memory.OpenRead(bytes, length));
    if (ReadHeaderAndIndex(m_memory, nullptr, clip, r_needed)) {
        return true;
    }
    static_cast<void>(Close(false));
    const int32_t given = length < 0 ? bytes.GetLength() : std::min(length, bytes.GetLength());
    if (r_needed != nullptr && *r_needed == 0 && given < kNeededMinimum) {
        m_payload.Reset();
        *r_needed = kNeededMinimum;
    }
    return false;
}

bool LLaserPreviewStream::ReadHeaderAndIndex(LArchiveBase& raw, const char* fileName, bool clip,
                                             int32_t* r_needed) noexcept {
    // 1. Nothing needed yet.
    if (r_needed != nullptr) {
        *r_needed = 0;
    }

    // 2-3. The plain head. Its errors stay in the raw archive, which the container then refuses
    // with them.
    uint8_t magic[sizeof kMagic] = {};
    static_cast<void>(raw.ReadRaw(magic, sizeof magic, sizeof magic));
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        raw.SetError("Invalid Lpv file!");
    }
    int32_t version = 0;
    static_cast<void>(raw.ReadVersionGet(kFileVersion, kFileOldestReader, version));
    raw.SkipString(); // description
    raw.SkipString(); // reserved block

    // 4. The container.
    if (!m_payload.Attach(&raw, false)) {
        return false;
    }

    // 5-6. The payload header: three fields, and from version 2 on the sub-version and the five
    // positions (a file without them counts as complete).
    m_fileName = fileName != nullptr ? fileName : "";
    m_indexPos = static_cast<int32_t>(m_payload.ReadU32());
    m_startTime = static_cast<int64_t>(m_payload.ReadU64());
    m_endTime = static_cast<int64_t>(m_payload.ReadU64());
    if (version > 1) {
        static_cast<void>(m_payload.ReadSubVersion(kSubVersion, 0));
        for (int32_t* position :
             {&m_headerEnd, &m_indexEnd, &m_dataStart, &m_dataEnd, &m_streamEnd}) {
            *position = static_cast<int32_t>(m_payload.ReadU32());
        }
    }
    if (m_payload.HasError()) {
        return false;
    }

    // 7. The index must be whole.
    const int64_t available = m_payload.GetSize();
    if (available < Position(m_streamEnd) && available < Position(m_indexEnd)) {
        return NeedBytes(Position(m_indexEnd), r_needed);
    }

    // 8-9. The index, up to tag 0 or the first error.
    static_cast<void>(m_payload.Seek(m_indexPos));
    LLaserPreviewIndexBytes& bytes = m_indexBytes;
    bytes = LLaserPreviewIndexBytes{};
    for (;;) {
        const int32_t start = m_payload.Tell();
        const int32_t tag = m_payload.ReadCount();
        if (m_payload.HasError() || tag == kTagEnd) {
            break;
        }
        if (!ReadIndexTag(tag)) {
            return false;
        }
        int32_t* count = IndexBytesOf(tag, bytes);
        if (count != nullptr) {
            *count += m_payload.Tell() - start;
        }
        if (m_payload.HasError()) {
            break;
        }
    }
    if (m_payload.HasError()) {
        return false;
    }
    bytes.total = bytes.channelRecords + bytes.codec + bytes.imageLists + bytes.audioList +
                  bytes.bitmaps + bytes.userData;
    m_indexEnd = m_payload.Tell();

    // 10. What of the data is present.
    UpdateAvailability(clip);

    // 11. A file still arriving opens with its sound once the first audio chunk is there.
    if (m_soundTrackLength > 0 && m_availableSize != 0 && r_needed != nullptr &&
        !m_audioList.IsEmpty()) {
        const int64_t chunkEnd = AudioChunkEnd(0);
        if (m_availableSize < chunkEnd) {
            return NeedBytes(chunkEnd, r_needed);
        }
    }

    // 12.
    return !m_payload.HasError();
}

bool LLaserPreviewStream::NeedBytes(int64_t position, int32_t* r_needed) noexcept {
    static_cast<void>(Close(false));
    const int64_t needed = position + kNeededMargin;
    if (r_needed != nullptr && needed <= std::numeric_limits<int32_t>::max()) {
        m_payload.Reset();
        *r_needed = static_cast<int32_t>(needed);
    } else {
        m_payload.SetError("File too short!");
    }
    return false;
}

bool LLaserPreviewStream::ReadIndexTag(int32_t tag) noexcept {
    LArchiveBase& archive = m_payload;
    switch (tag) {
    case kTagAudio:
        m_soundTrackLength = std::max(archive.ReadCount(), 0);
        m_audioList.ReadCoded(archive, 1);
        m_audioReadPosition = 0;
        m_cachedChunkOffset = 0;
        m_cachedChunk = XAString<char>();
        return true;
    case kTagRawListEndsEmpty:
    case kTagRawList:
    case kTagCodedListEndsEmpty:
    case kTagCodedList:
        ReadImageListTag(tag);
        return true;
    case kTagChannelRecord:
        ReadChannelRecordTag();
        return true;
    case kTagCodec:
        static_cast<void>(m_codecSet.Load(archive));
        return true;
    case kTagBitmap: {
        const int32_t slot = archive.ReadCount();
        if (InRange(slot, kBitmapSlots)) {
            m_bitmaps[slot].Read(archive);
            m_bitmapCount = std::max(m_bitmapCount, slot + 1);
        } else {
            LLaserPreviewBitmap dropped;
            dropped.Read(archive);
        }
        return true;
    }
    case kTagIgnored:
        static_cast<void>(archive.ReadCount());
        static_cast<void>(archive.ReadCount());
        return true;
    case kTagProtections:
        m_protections = archive.ReadU32();
        return true;
    case kTagUserData: {
        const int32_t slot = archive.ReadCount();
        if (InRange(slot, kUserDataSlots)) {
            static_cast<void>(
                archive.ReadString(m_userData[slot], std::numeric_limits<int32_t>::max()));
        } else {
            archive.SkipString();
        }
        return true;
    }
    default:
        return false;
    }
}

void LLaserPreviewStream::ReadImageListTag(int32_t tag) noexcept {
    LArchiveBase& archive = m_payload;
    const int32_t server = archive.ReadCount();
    const int32_t index = archive.ReadCount();
    const bool coded = tag == kTagCodedListEndsEmpty || tag == kTagCodedList;
    const auto read = [&archive, coded](HArray& list) {
        if (coded) {
            list.ReadCoded(archive, kCodedTimeUnit);
        } else {
            list.ReadPlain(archive);
        }
    };
    if (!InRange(server, kServerCount) || !InRange(index, kChannelIndexCount)) {
        HArray dropped;
        read(dropped);
        return;
    }
    read(m_imageLists[index]);
    m_servers[index] = server;
    m_channelIndexCount = std::max(m_channelIndexCount, index + 1);
    m_lastEntryEmpty[index] = tag == kTagRawListEndsEmpty || tag == kTagCodedListEndsEmpty;
}

void LLaserPreviewStream::ReadChannelRecordTag() noexcept {
    LArchiveBase& archive = m_payload;
    const int32_t server = archive.ReadCount();
    const int32_t group = archive.ReadCount();
    const int32_t channel = archive.ReadCount();
    LLaserPreviewChannelPars record;
    record.Read(archive);
    if (!InRange(server, kServerCount) || !InRange(group, LLaserPreviewChannelTable::kGroupCount) ||
        !InRange(channel, LLaserPreviewChannelTable::kChannelCount)) {
        return;
    }
    XRef<LLaserPreviewChannelTable>& table = m_channelTables[server];
    if (!table) {
        bool* flags = m_recordSet[server].NewArray(kRecordsPerServer);
        if (flags == nullptr || table.New() == nullptr) {
            m_recordSet[server].Reset();
            archive.SetError("Out of memory!");
            return;
        }
        std::fill(flags, flags + kRecordsPerServer, false);
    }
    static_cast<void>(table->SetRecord(group, channel, record));
    m_recordSet[server][group * LLaserPreviewChannelTable::kChannelCount + channel] = true;
}

void LLaserPreviewStream::UpdateAvailability(bool clip) noexcept {
    LMutexGuard guard(&m_lock);
    m_growing = !clip;

    // 1. A complete file.
    const int32_t size = m_payload.GetSize();
    if (size >= Position(m_streamEnd)) {
        m_availableSize = 0;
        m_availableTime = 0;
        m_availableShare = 1.0F;
        m_availableSoundTrack = m_soundTrackLength;
        return;
    }

    // 2. The earliest time up to which every channel index's images have begun to arrive.
    m_availableSize = size;
    bool found = false;
    int64_t time = 0;
    for (HArray& list : m_imageLists) {
        if (list.IsEmpty()) {
            continue;
        }
        const LLaserPreviewIndexEntry* entry = list.FindByPosition(size);
        if (entry == nullptr) {
            entry = list.GetFirst();
        }
        time = found ? std::min(time, entry->time) : entry->time;
        found = true;
    }
    m_availableTime = time;
    if (time <= m_startTime) {
        m_availableShare = 0.0F;
    } else if (time >= m_endTime) {
        m_availableShare = 1.0F;
    } else {
        // Start < time < end: both distances are positive and exact as unsigned 64-bit numbers,
        // however far apart the file's times lie.
        const auto done = static_cast<uint64_t>(time) - static_cast<uint64_t>(m_startTime);
        const auto range = static_cast<uint64_t>(m_endTime) - static_cast<uint64_t>(m_startTime);
        m_availableShare =
            static_cast<float>(static_cast<double>(done) / static_cast<double>(range));
    }

    // 3.
    if (clip && m_endTime > m_availableTime) {
        m_endTime = m_availableTime;
    }

    // The sound track up to the last chunk that has begun to arrive.
    const LLaserPreviewIndexEntry* chunk = m_audioList.FindByPosition(size);
    m_availableSoundTrack =
        chunk != nullptr
            ? static_cast<int32_t>(std::clamp<int64_t>(chunk->time, 0, m_soundTrackLength))
            : 0;
}

bool LLaserPreviewStream::GetImage(int32_t channelIndex, int64_t time,
                                   LLaserPreviewImage& image) noexcept {
    LMutexGuard guard(&m_lock);
    if (!InRange(channelIndex, kChannelIndexCount) ||
        (m_availableSize != 0 && time >= m_availableTime)) {
        return false;
    }
    const LLaserPreviewIndexEntry* entry = m_imageLists[channelIndex].FindByTime(time);
    return entry != nullptr && DecodeImage(*entry, image);
}

bool LLaserPreviewStream::DecodeImage(const LLaserPreviewIndexEntry& entry,
                                      LLaserPreviewImage& image) noexcept {
    LMutexGuard guard(&m_lock);
    image.Clear();
    // A recording's archive writes: a seek would move where its next record goes.
    if (!IsReading()) {
        return false;
    }
    static_cast<void>(m_payload.Seek(static_cast<int32_t>(entry.position)));
    switch (m_payload.ReadCount()) {
    case kRecordRawImage:
        ReadRawImage(image);
        break;
    case kRecordCodedImage: {
        LBitLArchive bits(&m_payload);
        static_cast<void>(image.DecodeCoded(m_codecSet, bits));
        break;
    }
    default:
        // Empty images (kinds 3 and 7) and kinds this reader does not know show nothing.
        break;
    }
    return !m_payload.HasError();
}

void LLaserPreviewStream::ReadRawImage(LLaserPreviewImage& image) noexcept {
    // The count is unsigned in the file: every word it announces must be able to arrive, counted
    // in 64 bits, before one is read or skipped.
    const auto count = static_cast<uint32_t>(m_payload.ReadCount());
    if (m_payload.HasError() || !m_payload.CanArrive(uint64_t{count} * kWordBytes, 0)) {
        return;
    }
    const auto kept =
        static_cast<int32_t>(std::min<uint32_t>(count, LLaserPreviewImage::kMaxWords));
    const int32_t keptBytes = kept * kWordBytes;
    if (m_payload.ReadRaw(image.words, keptBytes, keptBytes) != keptBytes) {
        return;
    }
    // The words came in big-endian; in place, each becomes the machine's.
    auto* bytes = reinterpret_cast<const uint8_t*>(image.words);
    for (int32_t i = 0; i < kept; ++i) {
        image.words[i] = GetBE32(bytes);
    }
    image.wordCount = kept;
    // The bytes fit the payload (checked above), so their count fits 32 bits.
    const auto rest = static_cast<int32_t>((count - static_cast<uint32_t>(kept)) * kWordBytes);
    static_cast<void>(m_payload.SkipRaw(rest, rest));
}
