/*
 * Creates a laser preview recording, keeps the tables and lists that describe it in memory, and
 * finishes the file on closing. The create calls write a plain head through m_file and then a
 * payload header through m_payload whose positions are still zero; RewriteHeader goes back and
 * fills them in once the layout is known. Close writes a missing index, releases the archives,
 * empties the members and hands a cleanly closed recording to EditLpvFile. m_payload also holds
 * the stream's error and tells whether it is writing or reading. Locking methods call each other,
 * so m_lock has to be re-entrant.
 */
#include "stream/LLaserPreviewStream.h"

#include "platform/win/Handle.h"
#include "stream/EditLpvFile.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImageCoderInterface.h"
#include "stream/LLaserPreviewStreamInternal.h"
#include "system/base/FormatText.h"
#include "system/crypt/CryptKeySetting.h"
#include "system/crypt/LCryptKey.h"
#include "system/files/Timecode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

using lpv_stream::kRecordsPerServer;

} // namespace

LLaserPreviewStream::LLaserPreviewStream() noexcept {
    Reset();
}

// Destroying an unfinished recording is a full Close: the index is written and the file
// post-processed, and a failure there goes unreported.
LLaserPreviewStream::~LLaserPreviewStream() {
    static_cast<void>(Close(false));
}

// Leaves m_payload, m_file and m_memory alone. Close relies on this: it asks m_payload for the
// error after the reset, and GetError still reports it once the stream is closed.
void LLaserPreviewStream::Reset() noexcept {
    m_fileName = XAString<char>();
    m_recording = false;
    m_imagesWritten = 0;
    m_clock.Reset();
    m_startTime = 0;
    m_endTime = 0;
    m_lastImageTime = 0;
    m_rangeFixed = false;
    m_statusTick = 0;
    m_headerPart1 = m_headerPart2 = 0;
    m_headerEnd = m_indexPos = m_indexEnd = m_dataStart = m_dataEnd = m_streamEnd = 0;
    m_growing = false;
    m_availableSize = 0;
    m_availableTime = 0;
    m_availableShare = 0.0F;
    m_indexBytes = LLaserPreviewIndexBytes{};
    for (int32_t server = 0; server < kServerCount; ++server) {
        m_channelTables[server].Reset();
        m_recordSet[server].Reset();
    }
    m_coder.Reset();
    m_codecSet.Reset();
    ResetChannelMap();
    m_channelIndexCount = 0;
    for (int32_t index = 0; index < kChannelIndexCount; ++index) {
        // -1 marks an index that no server has taken, which GetServer passes on as its answer.
        m_servers[index] = -1;
        m_imageLists[index].Reset();
        m_lastEntryEmpty[index] = true;
    }
    m_skippedCount = 0;
    for (auto& counters : m_frameCounters) {
        std::fill(std::begin(counters), std::end(counters), 0);
    }
    m_audioList.Reset();
    m_soundTrackLength = 0;
    m_availableSoundTrack = 0;
    m_audioReadPosition = 0;
    m_cachedChunkOffset = 0;
    m_cachedChunk = XAString<char>();
    for (LLaserPreviewBitmap& bitmap : m_bitmaps) {
        bitmap.Clear();
    }
    m_bitmapCount = 0;
    for (XAString<char>& bytes : m_userData) {
        bytes = XAString<char>();
    }
    m_protections = 0;
}

// Closing first finishes a recording still in progress. The error of that close is lost, because
// InitPayloadKey clears it for the new file.
bool LLaserPreviewStream::CreateFile(const char* path) noexcept {
    LMutexGuard guard(&m_lock);
    static_cast<void>(Close(false));
    if (!InitPayloadKey()) {
        return false;
    }
    if (!m_file.Open(path, LArchiveFile::kModeCreate, true) || !WriteHeader(path)) {
        // The file's error is merged before the close. The close discards, since otherwise Close
        // would see a writing stream with index position 0 and try to finish a file that has no
        // valid header.
        m_payload.MergeError(m_file.GetError());
        static_cast<void>(Close(true));
        return false;
    }
    return true;
}

// Like CreateFile, but on a handle the caller has already opened. The path only serves as the
// recording's name; with an empty one Close skips the post-processing, which needs a path to open.
bool LLaserPreviewStream::CreateFileOn(HANDLE file, const char* path) noexcept {
    LMutexGuard guard(&m_lock);
    static_cast<void>(Close(false));
    if (!InitPayloadKey()) {
        // m_file has not received the handle yet, so nothing else would close it on this way out.
        if (file != INVALID_HANDLE_VALUE) {
            static_cast<void>(CloseHandle(file));
        }
        return false;
    }
    if (!m_file.OpenHandle(file, true, true) || !WriteHeader(path)) {
        m_payload.MergeError(m_file.GetError());
        static_cast<void>(Close(true));
        return false;
    }
    return true;
}

// Has to run after the old stream is closed and before Attach, because it resets the payload
// archive and then gives it its keys. A key that cannot be read becomes the stream's error, so
// GetError can tell why the creation failed.
bool LLaserPreviewStream::InitPayloadKey() noexcept {
    // A new file starts without the error of the last one.
    m_payload.Reset();
    LCryptKey key;
    CError keyError;
    if (!ReadCryptKeySetting(key, keyError)) {
        m_payload.MergeError(keyError);
        return false;
    }
    m_payload.InitKeys(key);
    return true;
}

bool LLaserPreviewStream::WriteHeader(const char* path) noexcept {
    // 1. The plain head, which the container leaves alone.
    m_file.WriteRaw(kMagic, sizeof kMagic);
    m_file.WriteVersion(kFileVersion, kFileOldestReader);
    m_file.WriteCount(0); // description
    m_file.WriteCount(0); // reserved block
    m_file.Flush();

    // 2. A new container behind it.
    if (!m_payload.Attach(&m_file, false)) {
        return false;
    }

    // 3. A recording with the range of a new stream and no positions yet.
    m_fileName = path;
    m_recording = true;
    m_startTime = m_endTime = kTimeOrigin;
    // Index position 0 is also the sign Close uses to recognise a recording that still lacks its
    // index.
    m_headerEnd = m_indexPos = m_indexEnd = m_dataStart = m_dataEnd = m_streamEnd = 0;

    // 4-6. The payload header, which RewriteHeader fills in at the end.
    m_headerPart1 = m_payload.Tell();
    WriteHeaderPart1(*this);
    m_headerPart2 = m_payload.Tell();
    WriteHeaderPart2(*this);
    // Set after both parts are written, so the first copy of the header carries 0 for these two
    // fields until the rewrite.
    m_headerEnd = m_dataStart = m_payload.Tell();
    return !m_payload.HasError();
}

// The index position comes from the target but the time range from this object, so one stream can
// supply the times for another's file. The fields have fixed widths, one of 32 bits and two of 64,
// and can be overwritten in place.
void LLaserPreviewStream::WriteHeaderPart1(LLaserPreviewStream& target) const noexcept {
    LArchiveBase& archive = target.m_payload;
    archive.WriteU32(static_cast<uint32_t>(target.m_indexPos));
    archive.WriteU64(static_cast<uint64_t>(m_startTime));
    archive.WriteU64(static_cast<uint64_t>(m_endTime));
}

void LLaserPreviewStream::WriteHeaderPart2(LLaserPreviewStream& target) const noexcept {
    LArchiveBase& archive = target.m_payload;
    // As in the plain head, the second number is the oldest reader version: 0 without user data, 1
    // as soon as one slot of this object, not of the target, is filled.
    archive.WriteVersion(kSubVersion, HasUserData() ? 1 : 0);
    for (const int32_t position : {target.m_headerEnd, target.m_indexEnd, target.m_dataStart,
                                   target.m_dataEnd, target.m_streamEnd}) {
        archive.WriteU32(static_cast<uint32_t>(position));
    }
}

// Overwrites both header parts at their remembered offsets and returns to the old position, so
// later writes continue where they left off. The target's layout must be set beforehand. Only this
// object's lock is taken, so the caller keeps a different target to itself meanwhile.
bool LLaserPreviewStream::RewriteHeader(LLaserPreviewStream& target) noexcept {
    LMutexGuard guard(&m_lock);
    LArchiveBase& archive = target.m_payload;
    const int32_t position = archive.Tell();
    static_cast<void>(archive.Seek(target.m_headerPart1));
    WriteHeaderPart1(target);
    static_cast<void>(archive.Seek(target.m_headerPart2));
    WriteHeaderPart2(target);
    static_cast<void>(archive.Seek(position));
    return !archive.HasError();
}

bool LLaserPreviewStream::Close(bool discard) noexcept {
    LMutexGuard guard(&m_lock);

    // 1. A recording without its index is finished, unless it is discarded.
    bool postProcess = false;
    // A stream whose index position was already set, for instance through SetLayout, counts as
    // finished and is only closed.
    if (!discard && IsWriting() && m_indexPos == 0) {
        static_cast<void>(FinishRecording());
        postProcess = m_recording && !m_fileName.IsEmpty();
    }
    // Copied, like the post-processing decision, before Reset empties the name and the recording
    // flag.
    const XAString<char> path = m_fileName;

    // 2. The payload archive closes its raw archive and takes over its error.
    static_cast<void>(m_payload.Close(false));
    static_cast<void>(m_file.Close(false));
    static_cast<void>(m_memory.Close(false));

    // 3. Every member empty.
    Reset();

    // 4-6. A file that closed cleanly is post-processed.
    if (m_payload.HasError()) {
        return false;
    }
    // The job opens the file by its path, so it runs only after the archives have been closed.
    // After an error this point is not reached and the recording stays as it was written.
    if (postProcess) {
        m_payload.MergeError(FinishRecordedLpv(path));
    }
    return !m_payload.HasError();
}

CError LLaserPreviewStream::FinishRecordedLpv(const XAString<char>& path) noexcept {
    // In place, coded at quality 100, repeats dropped, every image kept in time; nothing else
    // changes. The job replaces the file only once its streamable result is complete.
    constexpr int32_t kQuality = 100;
    constexpr float kFpsLimit = 20.0F;
    CError result;
    return EditLpvFile(result, nullptr, path.CStr(), nullptr, 0, 0, true, kQuality, true, false,
                       kFpsLimit, false, nullptr, false, nullptr, 0, false, nullptr, nullptr, 0);
}

void LLaserPreviewStream::GetError(CError& error) const noexcept {
    LMutexGuard guard(&m_lock);
    error = m_payload.GetError();
}

// The mode is not stored separately: the payload archive having a write buffer is what makes this
// a writing stream.
bool LLaserPreviewStream::IsWriting() const noexcept {
    return m_payload.HasWriteBuffer();
}

bool LLaserPreviewStream::IsReading() const noexcept {
    return m_payload.HasReadBuffer();
}

// A coder given through SetImageCoder takes precedence over the stream's own codec set. The
// reference holds only until the coder is replaced or the stream is reset.
LLaserPreviewImageCoderInterface& LLaserPreviewStream::Coder() noexcept {
    if (m_coder) {
        return *m_coder;
    }
    return m_codecSet;
}

const LLaserPreviewImageCoderInterface& LLaserPreviewStream::Coder() const noexcept {
    if (m_coder) {
        return *m_coder;
    }
    return m_codecSet;
}

bool LLaserPreviewStream::IsCoded() const noexcept {
    return Coder().HasTables();
}

// Creating a file resets the range, so this belongs after CreateFile. The new times reach the file
// only with the next header rewrite.
void LLaserPreviewStream::SetTimeRange(int64_t start, int64_t end) noexcept {
    LMutexGuard guard(&m_lock);
    m_startTime = start;
    m_endTime = end;
    m_rangeFixed = true;
}

// An empty reference switches back to the built-in codec set. Close drops the coder, so each new
// file needs it set again.
void LLaserPreviewStream::SetImageCoder(XRef<LLaserPreviewImageCoderInterface> coder) noexcept {
    LMutexGuard guard(&m_lock);
    m_coder = std::move(coder);
}

// Clears only the server's frame counters; its channel indices, tables and image lists stay.
void LLaserPreviewStream::ResetServer(int32_t server) noexcept {
    LMutexGuard guard(&m_lock);
    if (InRange(server, kServerCount)) {
        std::fill(std::begin(m_frameCounters[server]), std::end(m_frameCounters[server]), 0);
    }
}

// Stores one record while writing and creates the server's table and flags on first use. The two
// exist together or not at all, which lets the store below index the flags without testing them.
bool LLaserPreviewStream::SetChannelPars(int32_t server, int32_t serverGroup, int32_t channel,
                                         const LLaserPreviewChannelPars& record) noexcept {
    LMutexGuard guard(&m_lock);
    // A record that cannot be stored leaves the server as it was.
    if (!InRange(server, kServerCount) || !IsWriting() ||
        !InRange(serverGroup, LLaserPreviewChannelTable::kGroupCount) ||
        !InRange(channel, LLaserPreviewChannelTable::kChannelCount)) {
        return false;
    }
    XRef<LLaserPreviewChannelTable>& table = m_channelTables[server];
    if (!table) {
        if (table.New() == nullptr) {
            return false;
        }
        // Every record of a new server counts as set, so the index carries all of them.
        bool* flags = m_recordSet[server].NewArray(kRecordsPerServer);
        if (flags == nullptr) {
            // Without its flags the new table is dropped again, so the next call starts over
            // instead of finding a table with no flags.
            table.Reset();
            return false;
        }
        std::fill(flags, flags + kRecordsPerServer, true);
    }
    static_cast<void>(table->SetRecord(serverGroup, channel, record));
    // Flags lie row by row, one row per server group: group 2, channel 3 is element 2 x
    // kChannelCount + 3. The count is the channel table's, not the stream's constant of the same
    // name.
    m_recordSet[server][serverGroup * LLaserPreviewChannelTable::kChannelCount + channel] = true;

    char line[kFormatBufferSize];
    // The carriage return lets the next status line overwrite this one, and the trailing blanks
    // cover leftovers of a longer one. "Ch" shows the server group and "SubCh" the channel.
    FormatText(line, "%s, Params Srv: %d, Ch: %d, SubCh: %d   \r", FrameToTimecode(0), server,
               serverGroup, channel);
    std::fputs(line, stderr);
    return true;
}

// A negative slot means the first free one and fails when all are taken; a given slot is
// overwritten.
bool LLaserPreviewStream::SetBitmap(const LLaserPreviewBitmap& bitmap, int32_t slot) noexcept {
    LMutexGuard guard(&m_lock);
    if (slot < 0) {
        slot = 0;
        while (slot < kBitmapSlots && m_bitmaps[slot].HasData()) {
            ++slot;
        }
    }
    if (slot >= kBitmapSlots) {
        return false;
    }
    m_bitmaps[slot] = bitmap;
    // The count is the highest used slot plus one, not the number of bitmaps: slots 0 and 2 in use
    // give 3. It is recounted in full because storing an empty bitmap can lower it.
    m_bitmapCount = 0;
    for (int32_t used = 0; used < kBitmapSlots; ++used) {
        if (m_bitmaps[used].HasData()) {
            m_bitmapCount = used + 1;
        }
    }
    return true;
}

bool LLaserPreviewStream::SetUserData(int32_t slot, const XAString<char>& bytes) noexcept {
    LMutexGuard guard(&m_lock);
    if (!InRange(slot, kUserDataSlots)) {
        return false;
    }
    m_userData[slot] = bytes;
    return true;
}

bool LLaserPreviewStream::HasUserData() const noexcept {
    return std::any_of(std::begin(m_userData), std::end(m_userData),
                       [](const XAString<char>& bytes) { return !bytes.IsEmpty(); });
}

// Bits add to those already set: 5 with 2 added becomes 7, and removing 1 from that leaves 6.
bool LLaserPreviewStream::AddProtections(uint32_t bits) noexcept {
    LMutexGuard guard(&m_lock);
    m_protections |= bits;
    return true;
}

bool LLaserPreviewStream::RemoveProtections(uint32_t bits) noexcept {
    LMutexGuard guard(&m_lock);
    m_protections &= ~bits;
    return true;
}

// Hands out indices in order of first use: the first server and channel pair gets 0, the next new
// pair 1, and a known pair its old index. Returns -1 for a pair out of range or when the indices
// are used up. Takes no lock itself.
int32_t LLaserPreviewStream::AssignChannelIndex(int32_t server, int32_t channel) noexcept {
    const int32_t found = FindChannelIndex(server, channel);
    if (found >= 0 || !InRange(server, kServerCount) || !InRange(channel, kChannelCount) ||
        m_channelIndexCount >= kChannelIndexCount) {
        return found;
    }
    const int32_t index = m_channelIndexCount++;
    // The map stores 8-bit values with -1 for unassigned, so kChannelIndexCount must not exceed
    // 128.
    m_channelMap[server][channel] = static_cast<int8_t>(index);
    m_servers[index] = server;
    return index;
}

// -1 stands both for a pair out of range and for one without an index yet.
int32_t LLaserPreviewStream::FindChannelIndex(int32_t server, int32_t channel) const noexcept {
    if (!InRange(server, kServerCount) || !InRange(channel, kChannelCount)) {
        return -1;
    }
    return m_channelMap[server][channel];
}

void LLaserPreviewStream::ResetChannelMap() noexcept {
    for (auto& channels : m_channelMap) {
        std::fill(std::begin(channels), std::end(channels), int8_t{-1});
    }
}

int32_t LLaserPreviewStream::GetServer(int32_t channelIndex) const noexcept {
    return InRange(channelIndex, kChannelIndexCount) ? m_servers[channelIndex] : -1;
}

// Null for a server out of range or without records. The pointer must not be kept across a Close
// or ShareChannelRecords, which replace the table.
const LLaserPreviewChannelTable*
LLaserPreviewStream::GetChannelTable(int32_t server) const noexcept {
    return InRange(server, kServerCount) ? m_channelTables[server].Get() : nullptr;
}

bool LLaserPreviewStream::IsRecordSet(int32_t server, int32_t serverGroup,
                                      int32_t channel) const noexcept {
    if (!InRange(server, kServerCount) ||
        !InRange(serverGroup, LLaserPreviewChannelTable::kGroupCount) ||
        !InRange(channel, LLaserPreviewChannelTable::kChannelCount) || !m_recordSet[server]) {
        return false;
    }
    return m_recordSet[server][serverGroup * LLaserPreviewChannelTable::kChannelCount + channel];
}

// Close then still writes a missing index but no longer runs the post-processing job.
void LLaserPreviewStream::ClearRecordingFlag() noexcept {
    LMutexGuard guard(&m_lock);
    m_recording = false;
}

// Changes only the members; RewriteHeader puts them into the file. A nonzero index position also
// keeps Close from writing an index of its own.
void LLaserPreviewStream::SetLayout(int32_t indexPos, int32_t indexEnd, int32_t dataStart,
                                    int32_t dataEnd, int32_t streamEnd) noexcept {
    LMutexGuard guard(&m_lock);
    m_indexPos = indexPos;
    m_indexEnd = indexEnd;
    m_dataStart = dataStart;
    m_dataEnd = dataEnd;
    m_streamEnd = streamEnd;
}

// Shifts the image lists and then the audio list, stopping at the first that refuses. Lists before
// it are already shifted by then, so after false the index is no longer consistent and must not be
// written.
bool LLaserPreviewStream::ShiftIndexPositions(int64_t delta, int64_t lowest,
                                              int64_t highest) noexcept {
    LMutexGuard guard(&m_lock);
    for (HArray& list : m_imageLists) {
        if (!list.ShiftPositions(delta, lowest, highest)) {
            return false;
        }
    }
    return m_audioList.ShiftPositions(delta, lowest, highest);
}

bool LLaserPreviewStream::RemoveImageEntry(int32_t channelIndex, int32_t entry) noexcept {
    LMutexGuard guard(&m_lock);
    if (!InRange(channelIndex, kChannelIndexCount) ||
        !InRange(entry, m_imageLists[channelIndex].GetCount())) {
        return false;
    }
    HArray& list = m_imageLists[channelIndex];
    return list.Remove(&list[entry]);
}

// Table and flags are taken over as a pair for each server, empty ones included, so a server
// without records in the source has none here afterwards.
void LLaserPreviewStream::ShareChannelRecords(const LLaserPreviewStream& source) noexcept {
    LMutexGuard guard(&m_lock);
    for (int32_t server = 0; server < kServerCount; ++server) {
        m_channelTables[server] = source.m_channelTables[server];
        m_recordSet[server] = source.m_recordSet[server];
    }
}

// Used with MarkRecordSet to narrow the set: clear the flags, then mark the records that are
// wanted. The records themselves stay in the tables.
void LLaserPreviewStream::ClearRecordSetFlags() noexcept {
    LMutexGuard guard(&m_lock);
    for (const XRef<bool>& flags : m_recordSet) {
        if (flags) {
            std::fill(flags.Get(), flags.Get() + kRecordsPerServer, false);
        }
    }
}

// A server without flags is skipped; unlike SetChannelPars, this creates nothing.
void LLaserPreviewStream::MarkRecordSet(int32_t server, int32_t serverGroup,
                                        int32_t channel) noexcept {
    LMutexGuard guard(&m_lock);
    if (InRange(server, kServerCount) && m_recordSet[server] &&
        InRange(serverGroup, LLaserPreviewChannelTable::kGroupCount) &&
        InRange(channel, LLaserPreviewChannelTable::kChannelCount)) {
        m_recordSet[server][serverGroup * LLaserPreviewChannelTable::kChannelCount + channel] =
            true;
    }
}
