// Recording and writing of a laser-preview stream: image and audio records, their index entries,
// the client's timed images and the index at the end.

#include "stream/LBitLArchive.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewImageCoderInterface.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LpvJobInternal.h"
#include "system/base/FormatText.h"
#include "system/files/Timecode.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// a + b for b >= 0, stopping at the largest time.
int64_t AddSaturating(int64_t a, int64_t b) noexcept {
    // The sum is tested by subtraction because max - b cannot overflow for b >= 0, while a + b
    // could already have done so.
    return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max()
                                                       : a + b;
}

// a + b for counts of 0 or more, stopping at 2^31 - 1.
int32_t CountUp(int32_t a, int32_t b) noexcept {
    // For a = 2147483000 and b = 1000 the limit is 2147482647, so a lies above it and the result
    // is 2147483647.
    return a > std::numeric_limits<int32_t>::max() - b ? std::numeric_limits<int32_t>::max()
                                                       : a + b;
}

// True when `time` lies more than `distance` (>= 0) before `reference`, without overflow.
bool IsFarBefore(int64_t time, int64_t reference, int64_t distance) noexcept {
    // The first test makes the unsigned difference the true distance, even where the signed one
    // would overflow. A distance reached exactly is not far: 100 against 600 with a distance of
    // 500 gives false.
    return time<reference&& static_cast<uint64_t>(reference) -
                static_cast<uint64_t>(time)> static_cast<uint64_t>(distance);
}

// The width of the word count in the status line.
constexpr int32_t kStatusWordWidth = 5;

} // namespace

bool LLaserPreviewStream::AddImage(int32_t server, int32_t channel,
                                   const XRef<LLaserPreviewImage>& image, int32_t frameA,
                                   int32_t frameB) noexcept {
    // The public methods call one another with m_lock held, so the lock must let the thread that
    // owns it take it again.
    LMutexGuard guard(&m_lock);
    return AddImageTimed(server, channel, image, frameA, frameB);
}

bool LLaserPreviewStream::AddImageTimed(int32_t server, int32_t channel,
                                        const XRef<LLaserPreviewImage>& image, int32_t frameA,
                                        int32_t frameB) noexcept {
    LMutexGuard guard(&m_lock);
    if (!IsWriting()) {
        return false;
    }
    // One reading serves the whole call, so that Advance, TimeAt and Set work from the same
    // moment.
    const auto now = static_cast<int32_t>(GetSysTimeUsNoResync());

    // An image without words shows nothing, like no image: stamping it from its (absent) time
    // words would move the range to 0.
    if (!image || image->UsableWordCount() == 0) {
        // The clock's time stands in for the stamp that the image lacks. It can move only the end
        // of the range, and only while the range is not fixed.
        m_clock.Advance(now);
        const int64_t time = m_clock.TimeAt(now);
        if (!m_rangeFixed && time > m_endTime) {
            m_endTime = time;
        }
        return WriteImage(server, channel, time, nullptr, frameA, frameB);
    }

    LLaserPreviewImageInfo info;
    image->GetInfo(info);
    const auto start = static_cast<int64_t>(info.firstTime);
    const auto end = static_cast<int64_t>(info.endTime);
    // An image with a negative start or with its end before its start is dropped without a record.
    // The result tells only the state of the payload, so true does not prove that the image was
    // written.
    if (start < 0 || start > end) {
        return !m_payload.HasError();
    }
    if (!m_rangeFixed) {
        // The first written image replaces the range, including an end that earlier dark images
        // moved by the clock. Later ones widen it by their start: after 1000 to 3000, an image
        // starting at 500 gives 500 to 3000, and one starting at 4000 gives 500 to 4000.
        if (m_imagesWritten == 0) {
            m_startTime = start;
            m_endTime = end;
        }
        if (start < m_startTime) {
            m_startTime = start;
        }
        if (start > m_endTime) {
            m_endTime = start;
        }
    }
    // The image's end is paired with the present moment, and the next image without words takes
    // its time from this clock.
    m_clock.Set(end, LPlaybackClock::kRealTime, now);
    return WriteImage(server, channel, start, image.Get(), frameA, frameB);
}

// Returns false for a bad pair, when not recording, when no channel index can be had, or after a
// payload error. True can also mean that a dark image needed no record.
bool LLaserPreviewStream::WriteImage(int32_t server, int32_t channel, int64_t time,
                                     const LLaserPreviewImage* image, int32_t /*frameA*/,
                                     int32_t frameB) noexcept {
    LMutexGuard guard(&m_lock);
    // 1. A pair the map holds, on a recording.
    if (!InRange(server, kServerCount) || !InRange(channel, kChannelCount) || !IsWriting()) {
        return false;
    }
    const int32_t wordCount = image != nullptr ? image->UsableWordCount() : 0;

    // 2. A jump back in time starts new channel indices, so that no list runs backwards.
    if (wordCount > 0) {
        // This has to come before AssignChannelIndex, so that the image gets its index from the
        // new map. Steps back of up to kBackJumpUs keep the map and are settled in AddImageEntry.
        // Dark images take no part, as their time comes from the clock.
        if (IsFarBefore(time, m_lastImageTime, kBackJumpUs)) {
            ResetChannelMap();
        }
        m_lastImageTime = time;
    }

    // 3. Images the client skipped.
    FollowFrameCounter(server, channel, frameB);

    // 4-5. The entry and the record.
    int32_t channelIndex = -1;
    if (wordCount > 0) {
        channelIndex = AssignChannelIndex(server, channel);
        if (channelIndex < 0) {
            return false;
        }
        // The entry goes first because it notes the payload's position, which must be where the
        // record begins.
        static_cast<void>(AddImageEntry(channelIndex, time, false));
        WriteImageRecord(*image);
    } else {
        // The index is looked up, not assigned, so a dark image for a pair not seen before uses up
        // no index. With no earlier entry there is nothing to darken, which counts as success.
        channelIndex = FindChannelIndex(server, channel);
        if (channelIndex < 0 || m_imageLists[channelIndex].IsEmpty()) {
            return true;
        }
        WriteEmptyRecord(channelIndex, time);
    }
    m_imagesWritten = CountUp(m_imagesWritten, 1);

    // 6. Progress on the console.
    ReportStatus(time, wordCount, server, channel, channelIndex);
    return !m_payload.HasError();
}

// Adds the entry for a record about to be written at the current payload position, and keeps the
// list's times from descending. False means that the caller must not write the record.
bool LLaserPreviewStream::AddImageEntry(int32_t channelIndex, int64_t time, bool isEmpty) noexcept {
    LMutexGuard guard(&m_lock);
    if (!InRange(channelIndex, m_channelIndexCount)) {
        return false;
    }
    HArray& list = m_imageLists[channelIndex];
    const auto position = static_cast<uint32_t>(m_payload.Tell());
    const LLaserPreviewIndexEntry* last = list.GetLast();
    if (last != nullptr && last->time >= time) {
        // An empty image that is not later than the last entry would wipe out that entry's image,
        // so it is refused.
        if (isEmpty) {
            return false;
        }
        // The new image takes the last entry's place. It may be up to kBackJumpUs older than
        // the entry before the last, and the list must keep ascending for the lookups.
        const int32_t count = list.GetCount();
        // With entries at 100, 200 and 300, a new image at 250 turns the last into 250. One at 150
        // is raised to 200, giving 100, 200, 200.
        const int64_t replaced = count >= 2 ? std::max(time, list[count - 2].time) : time;
        static_cast<void>(list.ReplaceLast(position, replaced));
        m_lastEntryEmpty[channelIndex] = false;
        return true;
    }
    // A failed append still returns true. The caller learns of it through the payload's error
    // state.
    if (!list.Append(position, time)) {
        m_payload.SetError("Out of memory!");
    }
    m_lastEntryEmpty[channelIndex] = isEmpty;
    return true;
}

void LLaserPreviewStream::WriteEmptyRecord(int32_t channelIndex, int64_t time) noexcept {
    // The record is nothing but its kind. Its time stands only in the index entry, so without an
    // entry the record would have no use.
    if (AddImageEntry(channelIndex, time, true)) {
        m_payload.WriteCount(kRecordEmptyImage);
    }
}

void LLaserPreviewStream::WriteImageRecord(const LLaserPreviewImage& image) noexcept {
    if (IsCoded()) {
        m_payload.WriteCount(kRecordCodedImage);
        // The bit archive ends the record on a byte boundary when it goes.
        LBitLArchive bits(&m_payload);
        Coder().EncodeImage(image, bits);
        return;
    }
    // The word count goes ahead of the words, so that a reader can tell where the raw record ends.
    const int32_t count = image.UsableWordCount();
    m_payload.WriteCount(kRecordRawImage);
    m_payload.WriteCount(count);
    for (int32_t i = 0; i < count; ++i) {
        m_payload.WriteU32(image.words[i]);
    }
}

void LLaserPreviewStream::FollowFrameCounter(int32_t server, int32_t channel,
                                             int32_t frameB) noexcept {
    // The indices are not checked here; WriteImage has tested both ranges before the call.
    int32_t& counter = m_frameCounters[server][channel];
    // A counter of 0 means that none is known, so the next image is not compared with an older
    // one.
    if (frameB == 0) {
        counter = 0;
        return;
    }
    if (counter != 0 && counter != frameB) {
        // The client's counters are 16 bits wide and wrap.
        const auto skipped = static_cast<uint16_t>(static_cast<uint32_t>(frameB) -
                                                   static_cast<uint32_t>(counter) - 1U);
        m_skippedCount = CountUp(m_skippedCount, skipped);
    }
    counter = frameB;
}

void LLaserPreviewStream::ReportStatus(int64_t time, int32_t wordCount, int32_t server,
                                       int32_t channel, int32_t channelIndex) noexcept {
    const int32_t now = GetSysTicks();
    // The tick is stored only when a line is printed, so images in quick succession cannot keep
    // putting the next line off.
    if (TickDiff(now, m_statusTick) <= kStatusTicks) {
        return;
    }
    m_statusTick = now;
    char line[kFormatBufferSize];
    const char* timecode = FrameToTimecode(lpv_job::TimecodeFrame(time));
    if (wordCount > 0) {
        // Here %i takes two arguments, the word count and its width, unlike in printf. Keep the
        // argument list in step with that.
        FormatText(line, "%s D%i Srv%d Ch%d ICh%d, Images: %k (%k), A: %kK, F: %kK \r", timecode,
                   wordCount, kStatusWordWidth, server, channel, channelIndex, m_imagesWritten,
                   m_skippedCount, m_soundTrackLength / 1024, m_payload.Tell() / 1024);
    } else {
        FormatText(line, "%s NIL (srv%d, ch%d, ich%d), Images: %k (%k), File: %k   \r", timecode,
                   server, channel, channelIndex, m_imagesWritten, m_skippedCount,
                   m_payload.Tell() / 1024);
    }
    // The text ends in a carriage return, so the next status overwrites it on the same console
    // line.
    std::fputs(line, stderr);
}

bool LLaserPreviewStream::WriteAudioData(int32_t offset, const void* bytes,
                                         int32_t length) noexcept {
    LMutexGuard guard(&m_lock);
    // The length is compared with the room above the offset, which keeps offset + length within 32
    // bits in all the sums below. A null pointer is accepted only with a length of 0.
    if (!IsWriting() || offset < 0 || length < 0 ||
        length > std::numeric_limits<int32_t>::max() - offset || (bytes == nullptr && length > 0)) {
        return false;
    }
    // The track reaches to the furthest end seen, so pieces may overlap or come out of order:
    // after 0 to 100, a piece from 50 to 70 leaves the length at 100.
    m_soundTrackLength = std::max(m_soundTrackLength, offset + length);
    m_availableSoundTrack = m_soundTrackLength;
    const auto* data = static_cast<const uint8_t*>(bytes);
    // Each chunk gets its own index entry, taken before its record is written so that it points to
    // the record's start. If kAudioChunkBytes were 1000, then 2500 bytes at offset 300 would
    // become records at 300, 1300 and 2300, the last with 500 bytes.
    for (int32_t done = 0; done < length;) {
        const int32_t chunk = std::min(kAudioChunkBytes, length - done);
        if (!m_audioList.Append(static_cast<uint32_t>(m_payload.Tell()), offset + done)) {
            m_payload.SetError("Out of memory!");
        }
        m_payload.WriteCount(kRecordAudio);
        m_payload.WriteCount(offset + done);
        m_payload.WriteBytes(data + done, chunk);
        done += chunk;
    }
    return !m_payload.HasError();
}

bool LLaserPreviewStream::WriteAudioString(int32_t offset, const XAString<char>& bytes) noexcept {
    return WriteAudioData(offset, bytes.CStr(), bytes.GetLength());
}

bool LLaserPreviewStream::SetAudioFile(const char* path) noexcept {
    LMutexGuard guard(&m_lock);
    // A whole file goes in at offset 0, so it is taken only while the track has no sound yet.
    if (!IsWriting() || m_soundTrackLength != 0) {
        return false;
    }
    // A missing or unreadable file reads as empty, like an empty one.
    const XAString<char> bytes = ReadFileToString(path);
    if (bytes.IsEmpty()) {
        return false;
    }
    m_audioReadPosition = 0;
    return WriteAudioString(0, bytes);
}

bool LLaserPreviewStream::FinishRecording() noexcept {
    LMutexGuard guard(&m_lock);
    if (!IsWriting()) {
        return false;
    }
    // A set index position means that the recording was finished before. A second call adds
    // neither empty images nor another index.
    if (m_indexPos != 0) {
        return !m_payload.HasError();
    }
    // 1. Every channel ends dark: an empty image after its last image.
    for (int32_t index = 0; index < m_channelIndexCount; ++index) {
        const LLaserPreviewIndexEntry* last = m_imageLists[index].GetLast();
        // Lists that already end with an empty image are left alone. If the last time is already
        // the largest possible, the sum stays equal to it and AddImageEntry refuses the extra
        // entry.
        if (last != nullptr && !m_lastEntryEmpty[index]) {
            WriteEmptyRecord(index, AddSaturating(last->time, kTrailingEmptyUs));
        }
    }
    // 2-3. The index follows the data.
    m_dataEnd = std::max(m_dataEnd, m_payload.Tell());
    m_indexPos = m_dataEnd;
    static_cast<void>(WriteIndex(*this));
    return !m_payload.HasError();
}

// Writes this stream's index into the payload of `target`, which may be this stream itself, as in
// FinishRecording. The positions and sizes are stored in the target.
bool LLaserPreviewStream::WriteIndex(LLaserPreviewStream& target) noexcept {
    LMutexGuard guard(&m_lock);
    LArchiveBase& archive = target.m_payload;
    static_cast<void>(archive.Seek(target.m_indexPos));
    LLaserPreviewIndexBytes bytes;
    WriteIndexTags(archive, bytes);
    archive.WriteCount(kTagEnd);
    target.m_indexBytes = bytes;
    target.m_indexEnd = archive.Tell();
    target.m_streamEnd = std::max(target.m_streamEnd, target.m_indexEnd);
    // The header is rewritten last, when the target's index fields and stream end are up to date.
    static_cast<void>(RewriteHeader(target));
    return !archive.HasError();
}

// Writes the index as a run of tagged items and tallies the bytes by kind. Parts without data
// leave no tag, and the caller adds the end tag.
void LLaserPreviewStream::WriteIndexTags(LArchiveBase& archive,
                                         LLaserPreviewIndexBytes& bytes) const noexcept {
    // Adds the bytes that `write` puts into the archive to `count`.
    const auto counted = [&archive](int32_t& count, const auto& write) {
        const int32_t start = archive.Tell();
        write();
        count += archive.Tell() - start;
    };

    if (m_protections != 0) {
        archive.WriteCount(kTagProtections);
        archive.WriteU32(m_protections);
    }

    const bool coded = IsCoded();
    if (coded) {
        counted(bytes.codec, [&] {
            archive.WriteCount(kTagCodec);
            static_cast<void>(Coder().Save(archive));
        });
    }

    // Bitmaps by slot, numbered over the slots that hold data.
    counted(bytes.bitmaps, [&] {
        int32_t written = 0;
        for (const LLaserPreviewBitmap& bitmap : m_bitmaps) {
            if (bitmap.HasData()) {
                archive.WriteCount(kTagBitmap);
                // The slot number itself is not stored: bitmaps in slots 0 and 3 are written as 0
                // and 1.
                archive.WriteCount(written++);
                bitmap.Write(archive);
            }
        }
    });

    // Every record marked as set, by server, group and channel.
    counted(bytes.channelRecords, [&] {
        for (int32_t server = 0; server < kServerCount; ++server) {
            const LLaserPreviewChannelTable* table = m_channelTables[server].Get();
            if (table == nullptr || !m_recordSet[server]) {
                continue;
            }
            for (int32_t group = 0; group < LLaserPreviewChannelTable::kGroupCount; ++group) {
                for (int32_t channel = 0; channel < LLaserPreviewChannelTable::kChannelCount;
                     ++channel) {
                    if (!IsRecordSet(server, group, channel)) {
                        continue;
                    }
                    archive.WriteCount(kTagChannelRecord);
                    archive.WriteCount(server);
                    archive.WriteCount(group);
                    archive.WriteCount(channel);
                    table->GetRecord(group, channel)->Write(archive, true);
                }
            }
        }
    });

    // The image list of every channel index with entries.
    counted(bytes.imageLists, [&] {
        // The loop covers all possible indices and not just the first m_channelIndexCount, so a
        // filled list beyond that count is written too.
        for (int32_t index = 0; index < kChannelIndexCount; ++index) {
            const HArray& list = m_imageLists[index];
            if (list.IsEmpty()) {
                continue;
            }
            // The entries hold only a position and a time, so the tag has to tell whether the last
            // one is empty. Together with the coding this makes four tags.
            const bool endsEmpty = m_lastEntryEmpty[index];
            if (coded) {
                archive.WriteCount(endsEmpty ? kTagCodedListEndsEmpty : kTagCodedList);
            } else {
                archive.WriteCount(endsEmpty ? kTagRawListEndsEmpty : kTagRawList);
            }
            archive.WriteCount(m_servers[index]);
            archive.WriteCount(index);
            if (coded) {
                list.WriteCoded(archive, kCodedTimeUnit);
            } else {
                list.WritePlain(archive);
            }
        }
    });

    if (m_soundTrackLength > 0) {
        counted(bytes.audioList, [&] {
            archive.WriteCount(kTagAudio);
            archive.WriteCount(m_soundTrackLength);
            // These entries hold byte offsets where the image lists hold times, and they are coded
            // with 1 in place of kCodedTimeUnit.
            m_audioList.WriteCoded(archive, 1);
        });
    }

    counted(bytes.userData, [&] {
        for (int32_t slot = 0; slot < kUserDataSlots; ++slot) {
            if (!m_userData[slot].IsEmpty()) {
                archive.WriteCount(kTagUserData);
                // Unlike a bitmap, a user string keeps its slot number, so gaps between used slots
                // survive.
                archive.WriteCount(slot);
                archive.WriteString(m_userData[slot]);
            }
        }
    });

    // The protections tag and the end tag are not counted, so the total is smaller than the span
    // from m_indexPos to m_indexEnd.
    bytes.total = bytes.channelRecords + bytes.codec + bytes.imageLists + bytes.audioList +
                  bytes.bitmaps + bytes.userData;
}
