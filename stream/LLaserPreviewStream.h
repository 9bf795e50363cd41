#pragma once

// One laser-preview stream file (.lpv) in memory: a recorded laser show of images per channel
// over time, channel display records, bitmaps, user data, a protections mask and a sound track.
// The same object records a new file (CreateFile and the writing operations) and reads one
// (OpenFile or OpenMemory, then GetImage at playback times).
//
// File layout. A plain head, then the enciphered container (LArchiveCrypt) whose payload holds
// a payload header, the data records and the tagged index:
//
//   raw  0   'L' 'P' 'V' 00, version pair (2, 0), empty description, empty reserved block
//        8   zeros up to 64 (written by the container)
//        64  container header (32 enciphered bytes), then the payload from raw byte 96
//
//   payload 0   indexPos U32, startTime U64, endTime U64          header part 1
//           20  sub-version (1, 1 with user data else 1, 0),      header part 2
//               headerEnd, indexEnd, dataStart, dataEnd, streamEnd U32
//           42  data records ... | index tags ... tag 0
//
// A recorded file keeps its data first: dataStart = headerEnd = 42, indexPos = dataEnd,
// streamEnd = indexEnd. A streamable file has its index first (indexPos = headerEnd, dataStart =
// indexEnd, streamEnd = dataEnd).
//
// Data records, each a compact count (the kind) and its body:
//   1 audio chunk   count: byte offset in the sound track; byte block: at most 8,192 bytes
//   2 raw image     count n; n x U32: the command words
//   3 empty image   nothing: the channel shows no image from here on
//   6 coded image   the image through a bit archive on the payload, written by the coder
//
// Index tags, in the order the writer emits them, each a compact count and its body:
//   16  protections mask (U32), when not 0
//   5   the codec's parameter set, when images are coded
//   8   per bitmap slot holding data: slot counted over the written slots from 0, the bitmap
//   4   per channel record marked as set (by server, group, channel): server, group, channel,
//       the record (compact form)
//   2/3 per channel index with entries, raw images: server, channel index, the image list in
//       plain form; 2 when its last entry is an empty image, else 3
//   6/7 the same for coded images, the list in coded form with unit 1000 (whole milliseconds)
//   1   when the sound track is not empty: its length, the audio list in coded form with unit 1
//   32  per non-empty user-data slot: slot, byte block
//   0   end
//
// Times are signed 64-bit microseconds; a stream's clock starts at kTimeOrigin (time code
// 01:00:00:00). A channel index (0..31) stands for one (server, channel) pair that delivered
// images, numbered in the order of their first image.
//
// Reading. Opening reads the plain head, attaches the container and reads the payload header and
// the whole index into the members: the image lists, the channel records, the codec set, the
// bitmaps, the user data, the protections and the audio list. Images are read from the data only
// when asked for (GetImage, DecodeImage). Every count and position of the payload is untrusted:
// the container deciphers whatever it is given without a check, so lists, records, bitmaps and
// the codec set are read through their bounded readers (nothing is allocated or skipped for
// bytes that cannot arrive), the index stops at the first error, and a raw image's word count is
// checked against the bytes left before a word is read.
//
// A file may be read while it still arrives (a streamable file, index first, given to
// OpenMemory as far as it has come): the container then holds fewer payload bytes than
// streamEnd. UpdateAvailability works out from the index how far every channel index's images
// are present (the available time) and GetImage refuses times from there on. OpenMemory tells
// its caller how many bytes it needs before trying again (`needed`):
//
//   bytes given            needed
//   below 256              256 (whatever failed)
//   below indexEnd         indexEnd + 256 (the index must be whole)
//   index whole, sound     position of the first audio chunk + its length + 64 + 256, when that
//     track not empty        chunk is not present yet
//
// Sound track. The bytes of one Ogg Vorbis file, cut into audio chunks of at most 8,192 bytes in
// offset order; the audio list names each chunk's record and offset. The stream is the data
// source of the Ogg reader (LOggVorbisDataInterface: ReadAudio, SeekAudio, CloseAudio, TellAudio
// behind Read, Seek, Close and Tell), reading through the chunk of the read position, which it
// keeps in a cache:
//
//   sound track   [chunk 0: 0 .. 8191][chunk 1: 8192 .. 16383] ... [last: .. length - 1]
//   available     the whole length in a complete file; in a file still arriving the offset of
//                 the last chunk whose record has begun to arrive (where SeekAudio(0, 2) lands)
//   chunk length  the next list offset minus its own, the last chunk's the length minus its own
//
// A chunk of a file still arriving reads once its record position + chunk length + 64 bytes are
// present; until then a read there is the end for now (0). A chunk is taken only as the list
// names it: a record of kind 1 with its entry's offset, at most 8,192 bytes (checked before
// anything is allocated for them) that reach the read position; anything else fails the read
// (-1), the cache emptied, and records no error of its own, so the images still play (a record
// that cannot be read at all records the payload archive's error, as an image would).
//
// Invariants:
// - The payload archive writes exactly while a recording is open (CreateFile until Close) and
//   reads exactly while a file or memory image is open for reading (OpenFile or OpenMemory until
//   Close); the error of every step is the payload archive's error record, which stays readable
//   after Close until the next CreateFile or open.
// - Each image list ascends in time (entries of equal time may follow one another); every entry
//   points at an image record written before it was entered. The audio list holds one entry per
//   audio chunk, its byte offset in the time field.
// - Channel indices 0 .. channel index count - 1 are in use, each with its server; the channel
//   map sends a (server, channel) pair to its index or to -1.
// - The last-entry-empty flag of a channel index says whether its list's last entry is an empty
//   image; an unused channel index has it set.
// - indexPos is 0 until the index is written (FinishRecording); a stream closed with it 0 and
//   without discarding is finished first.
// - A server's record-set flags exist exactly when its channel table does.
// - The audio read position lies within 0 .. sound-track length; the cached chunk is empty or the
//   bytes of the chunk at m_cachedChunkOffset as its record holds them; every open and Close
//   clear both.
//
// Locking. Every operation takes the stream's own recursive lock (GetLock), except the getters,
// which a caller reads under the lock while another thread may write. The stream jobs hold the
// locks of all their streams for their whole run; WriteIndex and RewriteHeader expect the caller
// to hold the target's lock as well. The lock is independent of the system lock.

#include "stream/HArray.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewClientCallback.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewIndexEntry.h"
#include "stream/LOggVorbisDataInterface.h"
#include "stream/LPlaybackClock.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "system/crypt/LArchiveCrypt.h"
#include "system/tasks/LMutex.h"

#include <cstddef>
#include <cstdint>

class LLaserPreviewChannelTable;
class LLaserPreviewImage;
class LLaserPreviewImageCoderInterface;

/// The bytes of a stream's index by kind of content (statistics only).
struct LLaserPreviewIndexBytes {
    int32_t channelRecords = 0;
    int32_t codec = 0;
    int32_t imageLists = 0;
    int32_t audioList = 0;
    int32_t bitmaps = 0;
    int32_t userData = 0;
    /// The sum of the six.
    int32_t total = 0;
};

class LLaserPreviewStream : public LLaserPreviewClientCallback, public LOggVorbisDataInterface {
public:
    /// Time 0 of a stream and of its sound track, shown as 01:00:00:00.
    static constexpr int64_t kTimeOrigin = 3'600'000'000;

    static constexpr int32_t kServerCount = 32;
    /// Channels per server that the channel map tells apart.
    static constexpr int32_t kChannelCount = 32;
    static constexpr int32_t kChannelIndexCount = 32;
    static constexpr int32_t kBitmapSlots = 4;
    static constexpr int32_t kUserDataSlots = 4;

    /// The most bytes one audio chunk holds.
    static constexpr int32_t kAudioChunkBytes = 8192;

    /// OpenMemory: the bytes asked for when fewer were given and what failed needs no more
    /// precise count, and the bytes asked for beyond a payload position that must be present
    /// (the container's head and header, and its last cipher block).
    static constexpr int32_t kNeededMinimum = 256;
    static constexpr int32_t kNeededMargin = 256;
    /// Bytes after the first audio chunk that must be present before a file still arriving
    /// opens with its sound.
    static constexpr int32_t kAudioChunkMargin = 64;

    /// Payload position of the first byte after the payload header.
    static constexpr int32_t kHeaderEnd = 42;

    /// An image more than this much earlier than the last one starts new channel indices.
    static constexpr int64_t kBackJumpUs = 2'000'000;
    /// The empty image that ends a channel at the end of a recording follows its last entry by
    /// this much.
    static constexpr int64_t kTrailingEmptyUs = 100'000;
    /// A console status line at most once per this many ticks (1/100 s) and one more.
    static constexpr int32_t kStatusTicks = 33;

    /// The time unit of the image lists of coded streams: whole milliseconds.
    static constexpr int64_t kCodedTimeUnit = 1000;

    /// Data record kinds.
    static constexpr int32_t kRecordAudio = 1;
    static constexpr int32_t kRecordRawImage = 2;
    static constexpr int32_t kRecordEmptyImage = 3;
    static constexpr int32_t kRecordCodedImage = 6;
    /// Read like an empty image.
    static constexpr int32_t kRecordEmptyImageAlias = 7;

    /// Index tags.
    static constexpr int32_t kTagEnd = 0;
    static constexpr int32_t kTagAudio = 1;
    static constexpr int32_t kTagRawListEndsEmpty = 2;
    static constexpr int32_t kTagRawList = 3;
    static constexpr int32_t kTagChannelRecord = 4;
    static constexpr int32_t kTagCodec = 5;
    static constexpr int32_t kTagCodedListEndsEmpty = 6;
    static constexpr int32_t kTagCodedList = 7;
    static constexpr int32_t kTagBitmap = 8;
    static constexpr int32_t kTagIgnored = 9;
    static constexpr int32_t kTagProtections = 16;
    static constexpr int32_t kTagUserData = 32;

    /// A closed stream (Close's reset).
    LLaserPreviewStream() noexcept;

    /// Close without discarding (a recording in progress is finished), then releases everything.
    ~LLaserPreviewStream() override;

    LLaserPreviewStream(const LLaserPreviewStream&) = delete;
    LLaserPreviewStream& operator=(const LLaserPreviewStream&) = delete;

    // ---- Opening and closing

    /// Closes the stream (without discarding), reads the key setting of the enciphered container
    /// (ReadCryptKeySetting), creates or truncates the file at `path` (Windows path rules) for
    /// this process alone, and writes the plain head and the payload header (WriteHeader). The
    /// stream then records: the recording flag is set, the time range is [kTimeOrigin,
    /// kTimeOrigin] and not fixed. On failure (the key setting's error, the file's error, the
    /// container's) the stream is closed again, the error stays readable (GetError) and the
    /// result is false.
    [[nodiscard]] bool CreateFile(const char* path) noexcept;

    /// CreateFile on the new, empty file `file` its caller made (LTmpFile::TakeHandle: a file
    /// made in a held folder, never opened again by its name), open for writing, which the
    /// stream takes and closes (on failure too); `path` is the name the file is shown by and
    /// that a recording's post-processing would use.
    [[nodiscard]] bool CreateFileOn(HANDLE file, const char* path) noexcept;

    /// Closes the stream. Without `discard`, a stream that is writing and has no index yet is
    /// finished first (FinishRecording); a finished recording made by CreateFile then goes
    /// through its post-processing (FinishRecordedLpv). With `discard` nothing is finished: a
    /// recording keeps the header written at its creation (indexPos 0) and no index. The
    /// archives are closed and every member goes back to its empty state; the payload error
    /// stays readable. False when the payload archive holds an error (the post-processing is
    /// then skipped) or the post-processing failed.
    bool Close(bool discard) noexcept;

    /// Copies the stream's error record (the payload archive's) into `error`.
    void GetError(CError& error) const noexcept;

    // ---- Reading

    /// Closes the stream (without discarding, so a recording in progress is finished first),
    /// reads the key setting, opens the file at `path` (Windows path rules) for reading, shared
    /// with other readers, and reads its header and index with the end time clipped to the data
    /// present. False on failure, the stream closed and reset and its error readable: the key
    /// setting's or the file's error, "Invalid Lpv file!" (wrong magic), the container's texts
    /// ("Invalid format!", "Cannot handle incompatible (newer) format!", ...), "File too
    /// short!" (the file ends before indexEnd), the texts of the lists, records, bitmaps and
    /// codec set, or no text for an index tag this reader does not know.
    [[nodiscard]] bool OpenFile(const char* path) noexcept;

    /// Closes the stream as OpenFile does and reads the header and index of the first `length`
    /// bytes of `bytes` (all of them for a negative length; the block is shared, not copied),
    /// with the end time clipped to the data present when `clip` is set. When `r_needed` is not
    /// null it receives 0 on success and when the failure is final, or else the number of bytes
    /// to give before trying again (the table at the top); the stream's error is then cleared.
    /// Otherwise as OpenFile.
    [[nodiscard]] bool OpenMemory(const XAString<char>& bytes, int32_t length, int32_t* r_needed,
                                  bool clip) noexcept;

    /// Works out what of an open stream is present. A complete file (the container holds
    /// streamEnd bytes or more): available size and time 0, share 1.0, every sound-track byte
    /// available. Otherwise the available size is the container's payload bytes; per channel
    /// index with entries the last entry whose record starts within them (or its first entry)
    /// counts, and the available time is the earliest of these; the share is where that time
    /// lies in the time range (0 at or before the start, 1.0 at or after the end); the
    /// available sound-track bytes are the offset of the last audio chunk whose record starts
    /// within the available size (0 when none). With `clip` an end time later than the
    /// available time is lowered to it; without, the stream counts as growing. Takes the lock.
    void UpdateAvailability(bool clip) noexcept;

    /// Fills `image` with the image of `channelIndex` that is current at `time`: the record of
    /// the last entry of its list whose time is not after `time` (the list's cursor lookup),
    /// read by DecodeImage. False, `image` untouched, for a channel index outside 0..31, a time
    /// at or after the available time of a stream that is still arriving, or a time before the
    /// list's first entry; false when DecodeImage fails. Takes the lock.
    [[nodiscard]] bool GetImage(int32_t channelIndex, int64_t time,
                                LLaserPreviewImage& image) noexcept;

    /// Reads the image record at `entry` into `image`: a raw image's words (at most
    /// LLaserPreviewImage::kMaxWords; the words beyond are skipped), a coded image decoded with
    /// the codec set (LLaserPreviewImage::DecodeCoded: no time words), an image without words
    /// for the kinds 3 and 7 and any other kind. A raw image whose words cannot all be in the
    /// payload records the archive's announced-bytes error and reads none. True unless the
    /// payload archive holds an error (from here on every read fails); false also when the
    /// stream is not open for reading. Takes the lock (the stream jobs call it holding it).
    [[nodiscard]] bool DecodeImage(const LLaserPreviewIndexEntry& entry,
                                   LLaserPreviewImage& image) noexcept;

    // ---- Sound track (the Ogg reader's data source; each takes the lock)

    /// Reads whole elements of `size` bytes, at most `count` of them, from the read position
    /// into `buffer`; returns the elements read, 0 at the end of the sound track (and for a size
    /// or count of 0), -1 on failure. The bytes come from the chunk that holds the read
    /// position and, only to complete an element that straddles its end, from the chunks after
    /// it; the position advances by the bytes of the elements returned (the bytes of an element
    /// left incomplete are given back). In a file still arriving a chunk not yet present reads
    /// as the end (0). -1 for a chunk that is not as the audio list names it (see the top), or a
    /// stream that is recording.
    [[nodiscard]] int64_t ReadAudio(void* buffer, size_t size, size_t count) noexcept;

    /// Moves the read position to `offset` from the start (origin 0), from the read position (1)
    /// or from the available sound-track bytes (2); 0 when the target lies within 0 .. the
    /// available bytes. A target below 0 moves to 0, one beyond moves to the available bytes, and
    /// both give -1 (the sum saturates: an offset however large never wraps); any other origin
    /// gives -1 and leaves the position.
    int32_t SeekAudio(int64_t offset, int32_t origin) noexcept;

    /// The reader lets go of the sound track: the read position goes back to 0; returns 0.
    int32_t CloseAudio() noexcept;

    /// The read position.
    [[nodiscard]] int64_t TellAudio() const noexcept;

    /// The stream's lock: recursive, independent of the system lock. The stream jobs hold it
    /// around the low-level operations and the getters.
    [[nodiscard]] LMutex& GetLock() const noexcept { return m_lock; }

    // ---- Recording input (LLaserPreviewClientCallback)

    /// Forgets the frame counters of the 32 channels of `server`; servers outside 0..31 are
    /// ignored. Takes the lock.
    void ResetServer(int32_t server) noexcept override;

    /// Stores `record` as the display record of (`serverGroup`, `channel`) of `server` and marks
    /// it as set. A server's first record creates its table with every one of its 96 records
    /// marked as set (the others keep their defaults), so the index carries all 96. Prints
    /// "<time code>, Params Srv: <server>, Ch: <group>, SubCh: <channel>" to standard error.
    /// False when the stream is not recording, the server is outside 0..31, the group outside
    /// 0..3, the channel outside 0..23, or memory is short.
    bool SetChannelPars(int32_t server, int32_t serverGroup, int32_t channel,
                        const LLaserPreviewChannelPars& record) noexcept override;

    /// AddImageTimed under the lock.
    bool AddImage(int32_t server, int32_t channel, const XRef<LLaserPreviewImage>& image,
                  int32_t frameA, int32_t frameB) noexcept override;

    /// Writes the next image of (`server`, `channel`), stamped from its own time words and the
    /// recording clock:
    /// - An image with words: its first time and end time (LLaserPreviewImage::GetInfo). A
    ///   start after the end (or beyond the 63-bit range) writes nothing. Unless the range is
    ///   fixed, the first image sets the range to [start, end], and later a start before the
    ///   range lowers its start and a start after it raises its end to the start. The recording
    ///   clock then reads the image's end time, running at real time from now; the image is
    ///   written at its start (WriteImage).
    /// - No image, or one without words: the recording clock advances to now; unless the range
    ///   is fixed its time raises the range's end; an empty image is written at that time.
    /// False when the stream is not recording or the write fails (see WriteImage).
    bool AddImageTimed(int32_t server, int32_t channel, const XRef<LLaserPreviewImage>& image,
                       int32_t frameA, int32_t frameB) noexcept;

    // ---- Settings of a recording (each takes the lock)

    /// Sets the time range and fixes it: images no longer widen it.
    void SetTimeRange(int64_t start, int64_t end) noexcept;

    /// Makes `coder` write the images from now on, coded while it holds tables (null: raw
    /// images). Set it before the first image: the index tells raw and coded lists apart for the
    /// whole stream. Close drops it.
    void SetImageCoder(XRef<LLaserPreviewImageCoderInterface> coder) noexcept;

    /// Copies `bitmap` into slot 0..3; a negative slot means the first slot without image data.
    /// False for a slot of 4 or more, or when no slot is free.
    bool SetBitmap(const LLaserPreviewBitmap& bitmap, int32_t slot) noexcept;

    /// Stores `bytes` as the user data of slot 0..3 (empty bytes empty the slot); false for other
    /// slots.
    bool SetUserData(int32_t slot, const XAString<char>& bytes) noexcept;

    /// Sets and clears bits of the protections mask; true.
    bool AddProtections(uint32_t bits) noexcept;
    bool RemoveProtections(uint32_t bits) noexcept;

    /// Appends `length` sound-track bytes that belong at byte `offset` of the sound track, as
    /// audio chunks of at most kAudioChunkBytes, each entered in the audio list; the sound-track
    /// length rises to at least `offset` + `length`. False when the stream is not recording,
    /// for a negative offset or length, an end beyond 2^31 - 1, null bytes with a length above
    /// 0, or when the payload archive holds an error ("Out of memory!" when the audio list
    /// cannot grow; the chunk is still written).
    bool WriteAudioData(int32_t offset, const void* bytes, int32_t length) noexcept;

    /// WriteAudioData of the whole string.
    bool WriteAudioString(int32_t offset, const XAString<char>& bytes) noexcept;

    /// Stores the whole file at `path` (an Ogg Vorbis file; Windows path rules) as the sound
    /// track: its bytes at offset 0 (WriteAudioData), the read position back to 0. False, nothing
    /// written, when the stream is not recording, its sound track is not empty, or the file is
    /// missing, unreadable or empty; false too when writing fails (see WriteAudioData).
    bool SetAudioFile(const char* path) noexcept;

    /// Writes the trailing empty images, the index and the final payload header: every channel
    /// index whose last entry is an image gets an empty image kTrailingEmptyUs after it; then
    /// dataEnd rises to the payload position, the index is written there (WriteIndex) and
    /// indexPos points at it. Takes the lock. Nothing when the index is written already. False
    /// when the stream is not recording or the payload archive holds an error.
    bool FinishRecording() noexcept;

    // ---- Low-level writing, which the stream jobs call directly

    /// Appends one image record of (`server`, `channel`) at `time`:
    /// - An image with words: an image more than kBackJumpUs before the last image forgets the
    ///   channel map, so every pair gets a new channel index from its next image on; the pair's
    ///   channel index (assigned when new; none free: false, nothing written) gets the entry and
    ///   the record (coded while the coder holds tables, else raw).
    /// - No image, or one without words: a pair without a channel index, or one whose list is
    ///   empty, writes nothing (true). Otherwise the entry is made (AddImageEntry) and, when it is
    ///   accepted, an empty-image record is written.
    /// Every image after the pair lookup counts as written. The pair's frame counter follows
    /// `frameB` (0 clears it); a jump from a set counter adds (frameB - counter - 1) as an
    /// unsigned 16-bit number to the skipped count. `frameA` is not used. A status line goes to
    /// standard error once more than kStatusTicks ticks passed since the last one. False when
    /// server or channel is outside 0..31, the stream is not recording, or the payload archive
    /// holds an error.
    bool WriteImage(int32_t server, int32_t channel, int64_t time, const LLaserPreviewImage* image,
                    int32_t frameA, int32_t frameB) noexcept;

    /// Enters the record about to be written at the payload position in the list of
    /// `channelIndex`:
    /// - When the last entry's time is not before `time`: an empty image is refused (false,
    ///   nothing changes); an image replaces the last entry, which points at the new record with
    ///   the time max(`time`, the time of the entry before it), so the list keeps ascending, and
    ///   the channel's last entry is no longer empty.
    /// - Otherwise the entry is appended and the last-entry-empty flag becomes `isEmpty`; a list
    ///   that cannot grow records "Out of memory!" (the result is still true).
    /// False for a channel index outside 0 .. channel index count - 1.
    bool AddImageEntry(int32_t channelIndex, int64_t time, bool isEmpty) noexcept;

    /// The channel index of (`server`, `channel`); a new pair gets the next one while fewer than
    /// 32 are in use. -1 when all 32 are taken, or for a server or channel outside 0..31.
    int32_t AssignChannelIndex(int32_t server, int32_t channel) noexcept;

    /// The channel index of (`server`, `channel`), or -1 (also outside 0..31).
    [[nodiscard]] int32_t FindChannelIndex(int32_t server, int32_t channel) const noexcept;

    /// Forgets every pair of the channel map; the channel indices keep their lists and servers.
    void ResetChannelMap() noexcept;

    /// Writes this stream's index at `target`'s indexPos through `target`'s payload archive: the
    /// tags in their order from this stream's contents, then tag 0. `target` gets the index byte
    /// counts, its indexEnd (the position reached) and a streamEnd of at least that, and its
    /// header is rewritten (RewriteHeader); its payload archive is left at its indexEnd. `target`
    /// is this stream or the output stream of a stream job. True unless `target`'s payload
    /// archive holds an error.
    bool WriteIndex(LLaserPreviewStream& target) noexcept;

    /// Rewrites `target`'s payload header in place: `target`'s indexPos with this stream's time
    /// range, then the sub-version for this stream's user data with `target`'s five positions;
    /// the payload archive returns to where it stood. True unless `target`'s payload archive
    /// holds an error.
    bool RewriteHeader(LLaserPreviewStream& target) noexcept;

    // ---- For the stream jobs (MakeLpvStreamable, EditLpvFile), which hold the lock

    /// Clears the recording flag: the stream's file is not post-processed when it closes. The
    /// jobs clear it on the streams they write themselves.
    void ClearRecordingFlag() noexcept;

    /// Sets the five payload positions the header and the index are written with (a layout
    /// planned before the data is written, for the streamable pass).
    void SetLayout(int32_t indexPos, int32_t indexEnd, int32_t dataStart, int32_t dataEnd,
                   int32_t streamEnd) noexcept;

    /// Adds `delta` to the record position of every entry of the 32 image lists and of the audio
    /// list (HArray::ShiftPositions). False at the first position that would leave `lowest` ..
    /// `highest` (the lists then stand partly shifted).
    [[nodiscard]] bool ShiftIndexPositions(int64_t delta, int64_t lowest, int64_t highest) noexcept;

    /// Removes entry `entry` of the list of `channelIndex`; false, nothing removed, for an index
    /// or entry out of range.
    bool RemoveImageEntry(int32_t channelIndex, int32_t entry) noexcept;

    /// Shares the channel tables and record-set flags of `source` (the blocks, not copies).
    void ShareChannelRecords(const LLaserPreviewStream& source) noexcept;

    /// Clears every record-set flag of every server; the tables stay.
    void ClearRecordSetFlags() noexcept;

    /// Sets the record-set flag of (`serverGroup`, `channel`) of `server` when that server has
    /// flags; nothing outside the ranges.
    void MarkRecordSet(int32_t server, int32_t serverGroup, int32_t channel) noexcept;

    /// Copies up to `length` sound-track bytes from byte `offset` on into `buffer`, through as
    /// many chunks as they span, without moving the read position (an Ogg reader may be reading
    /// the track meanwhile). Returns the bytes copied: fewer at the end of the sound track, or
    /// when a chunk is missing or not as the audio list names it (as ReadAudio takes chunks);
    /// -1 for a negative offset or length, a null buffer or a stream not open for reading.
    [[nodiscard]] int32_t ReadSoundTrack(int32_t offset, void* buffer, int32_t length) noexcept;

    /// The payload archive, through which the streamable pass copies the data section block by
    /// block (positioned with Seek; its error is the stream's).
    [[nodiscard]] LArchiveBase& GetPayloadArchive() noexcept { return m_payload; }

    // ---- State (read under the lock while another thread may write)

    [[nodiscard]] const XAString<char>& GetFileName() const noexcept { return m_fileName; }
    /// True from CreateFile on: the closed file is post-processed.
    [[nodiscard]] bool IsRecording() const noexcept { return m_recording; }
    /// True while the payload archive writes.
    [[nodiscard]] bool IsWriting() const noexcept;
    [[nodiscard]] int32_t GetImagesWritten() const noexcept { return m_imagesWritten; }
    [[nodiscard]] int32_t GetSkippedCount() const noexcept { return m_skippedCount; }
    [[nodiscard]] int64_t GetStartTime() const noexcept { return m_startTime; }
    [[nodiscard]] int64_t GetEndTime() const noexcept { return m_endTime; }
    [[nodiscard]] const LPlaybackClock& GetRecordingClock() const noexcept { return m_clock; }

    /// True when images are coded: while recording, a coder is set and holds its tables;
    /// otherwise the codec set (read from a coded file's index) holds tables.
    [[nodiscard]] bool IsCoded() const noexcept;
    /// The codec set of the file read (tag 5); quality 100 without tables otherwise.
    [[nodiscard]] const LLaserPreviewCodecPars& GetCodecPars() const noexcept { return m_codecSet; }
    /// True while a file or memory image is open for reading.
    [[nodiscard]] bool IsReading() const noexcept;

    [[nodiscard]] int32_t GetHeaderEnd() const noexcept { return m_headerEnd; }
    [[nodiscard]] int32_t GetIndexPos() const noexcept { return m_indexPos; }
    [[nodiscard]] int32_t GetIndexEnd() const noexcept { return m_indexEnd; }
    [[nodiscard]] int32_t GetDataStart() const noexcept { return m_dataStart; }
    [[nodiscard]] int32_t GetDataEnd() const noexcept { return m_dataEnd; }
    [[nodiscard]] int32_t GetStreamEnd() const noexcept { return m_streamEnd; }
    [[nodiscard]] const LLaserPreviewIndexBytes& GetIndexBytes() const noexcept {
        return m_indexBytes;
    }

    /// Reading: the end time was not clipped to the data present; the payload bytes, the time
    /// before which every channel's images are present, and the share of the range present (0
    /// and 0 and 1.0 for a complete file).
    [[nodiscard]] bool IsGrowing() const noexcept { return m_growing; }
    [[nodiscard]] int32_t GetAvailableSize() const noexcept { return m_availableSize; }
    [[nodiscard]] int64_t GetAvailableTime() const noexcept { return m_availableTime; }
    [[nodiscard]] float GetAvailableShare() const noexcept { return m_availableShare; }

    [[nodiscard]] int32_t GetChannelIndexCount() const noexcept { return m_channelIndexCount; }
    /// The server of a channel index; -1 when it is not in use or outside 0..31.
    [[nodiscard]] int32_t GetServer(int32_t channelIndex) const noexcept;
    /// The image list of a channel index, which must be 0..31.
    [[nodiscard]] const HArray& GetImageList(int32_t channelIndex) const noexcept {
        return m_imageLists[channelIndex];
    }
    /// Whether the list of a channel index (0..31) ends with an empty image.
    [[nodiscard]] bool IsLastEntryEmpty(int32_t channelIndex) const noexcept {
        return m_lastEntryEmpty[channelIndex];
    }

    /// The channel table of a server, null when it has none or the server is outside 0..31.
    [[nodiscard]] const LLaserPreviewChannelTable* GetChannelTable(int32_t server) const noexcept;
    /// Whether the record of (`serverGroup`, `channel`) of `server` is set; false outside the
    /// ranges.
    [[nodiscard]] bool IsRecordSet(int32_t server, int32_t serverGroup,
                                   int32_t channel) const noexcept;

    [[nodiscard]] const HArray& GetAudioList() const noexcept { return m_audioList; }
    [[nodiscard]] int32_t GetSoundTrackLength() const noexcept { return m_soundTrackLength; }
    [[nodiscard]] int32_t GetAvailableSoundTrackBytes() const noexcept {
        return m_availableSoundTrack;
    }
    /// The read position of the sound track.
    [[nodiscard]] int32_t GetAudioReadPosition() const noexcept { return m_audioReadPosition; }

    /// The bitmap of slot 0..3, which must be in range.
    [[nodiscard]] const LLaserPreviewBitmap& GetBitmap(int32_t slot) const noexcept {
        return m_bitmaps[slot];
    }
    /// The highest slot holding data, plus 1.
    [[nodiscard]] int32_t GetBitmapCount() const noexcept { return m_bitmapCount; }
    /// The user data of slot 0..3, which must be in range.
    [[nodiscard]] const XAString<char>& GetUserData(int32_t slot) const noexcept {
        return m_userData[slot];
    }
    [[nodiscard]] uint32_t GetProtections() const noexcept { return m_protections; }

private:
    static constexpr uint8_t kMagic[4] = {'L', 'P', 'V', 0};
    // The plain head's version pair as written, and the newest version that reads files.
    static constexpr int32_t kFileVersion = 2;
    static constexpr int32_t kFileOldestReader = 0;
    // The sub-version of the payload header: 1, read by readers from 0 on, or from 1 on when the
    // file carries user data.
    static constexpr int32_t kSubVersion = 1;

    [[nodiscard]] static bool InRange(int32_t value, int32_t count) noexcept {
        return value >= 0 && value < count;
    }

    // LOggVorbisDataInterface, in its slot order: the sound-track operations above. Private, so
    // that the interface's Close cannot be taken for the stream's own.
    int64_t Read(void* buffer, size_t elementSize, size_t elementCount) noexcept override {
        return ReadAudio(buffer, elementSize, elementCount);
    }
    int32_t Seek(int64_t offset, int32_t origin) noexcept override {
        return SeekAudio(offset, origin);
    }
    int32_t Close() noexcept override { return CloseAudio(); }
    int64_t Tell() noexcept override { return TellAudio(); }

    // The payload archive without an error and with the key of the key setting; false, with
    // the setting's error recorded, when the setting is not a key.
    [[nodiscard]] bool InitPayloadKey() noexcept;
    // The coder of the images: the one set for a recording, else the codec set.
    [[nodiscard]] LLaserPreviewImageCoderInterface& Coder() noexcept;
    [[nodiscard]] const LLaserPreviewImageCoderInterface& Coder() const noexcept;

    // Opening steps on the open raw archive `raw`: plain head, container, payload header, index
    // and availability; `fileName` is kept (null for memory). False when reading failed (the
    // caller closes), or when more bytes are needed (the stream is closed, its error cleared and
    // `*r_needed` set).
    [[nodiscard]] bool ReadHeaderAndIndex(LArchiveBase& raw, const char* fileName, bool clip,
                                          int32_t* r_needed) noexcept;
    // The body of index tag `tag` into the members; false for a tag this reader does not know.
    [[nodiscard]] bool ReadIndexTag(int32_t tag) noexcept;
    // Tags 2, 3, 6 and 7: a channel index's image list.
    void ReadImageListTag(int32_t tag) noexcept;
    // Tag 4: a channel display record.
    void ReadChannelRecordTag() noexcept;
    // The payload bytes from `position` on must be present before trying again: closes the
    // stream and, with `r_needed` and a count that fits, clears the error and asks for
    // `position` + kNeededMargin bytes; otherwise records "File too short!". False.
    bool NeedBytes(int64_t position, int32_t* r_needed) noexcept;
    // The payload position up to which audio chunk `index` (an index of the audio list) must be
    // present: its record position, its length (the next chunk's offset, or the sound-track
    // length, minus its own; 0 when that is negative) and kAudioChunkMargin.
    [[nodiscard]] int64_t AudioChunkEnd(int32_t index) const noexcept;
    // Copies up to `asked` bytes at the read position from the one chunk that holds it, loading
    // that chunk into the cache when needed, and advances the position by them; the bytes
    // copied, 0 at the end of the sound track or for a chunk not yet present, -1 on failure.
    [[nodiscard]] int64_t CopyAudio(uint8_t* out, uint64_t asked) noexcept;
    // Loads the chunk of the audio list that holds the read position into the cache: 1, 0 when
    // it is not present yet, -1 (the cache empty) when it is not as the list names it.
    [[nodiscard]] int32_t LoadAudioChunk() noexcept;
    // A raw image's words at the payload position, after its kind.
    void ReadRawImage(LLaserPreviewImage& image) noexcept;

    // Plain head and payload header of a new file on the file archive; false when the container
    // cannot start.
    [[nodiscard]] bool WriteHeader(const char* path) noexcept;
    // Header part 1 (indexPos and `this` time range) and part 2 (sub-version and the five
    // positions) of `target`, at the payload archive's position.
    void WriteHeaderPart1(LLaserPreviewStream& target) const noexcept;
    void WriteHeaderPart2(LLaserPreviewStream& target) const noexcept;
    // Every member to its empty state.
    void Reset() noexcept;
    // The post-processing of a closed recording at `path`.
    [[nodiscard]] static CError FinishRecordedLpv(const XAString<char>& path) noexcept;

    // An empty-image entry on `channelIndex` at `time` and, when it is accepted, its record.
    void WriteEmptyRecord(int32_t channelIndex, int64_t time) noexcept;
    // The record of an image with words: raw, or coded through the coder.
    void WriteImageRecord(const LLaserPreviewImage& image) noexcept;
    // Follows the pair's frame counter to `frameB`, counting the images skipped.
    void FollowFrameCounter(int32_t server, int32_t channel, int32_t frameB) noexcept;
    // The console status line of an image (with words: `wordCount` > 0) or of an empty one,
    // when more than kStatusTicks ticks passed since the last one.
    void ReportStatus(int64_t time, int32_t wordCount, int32_t server, int32_t channel,
                      int32_t channelIndex) noexcept;

    // The tags of the index of this stream, each group counted into `bytes`.
    void WriteIndexTags(LArchiveBase& archive, LLaserPreviewIndexBytes& bytes) const noexcept;
    [[nodiscard]] bool HasUserData() const noexcept;

    // Guards every member below; recursive.
    mutable LMutex m_lock;

    XAString<char> m_fileName;
    bool m_recording = false;
    int32_t m_imagesWritten = 0;
    LPlaybackClock m_clock;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    int64_t m_lastImageTime = 0;
    bool m_rangeFixed = false;
    int32_t m_statusTick = 0;

    // The raw archive is one of the first two; the payload archive is attached to it.
    LArchiveFile m_file;
    LArchiveXString<XAString<char>> m_memory;
    LArchiveCrypt m_payload;

    // Payload positions of the two header parts.
    int32_t m_headerPart1 = 0;
    int32_t m_headerPart2 = 0;
    int32_t m_headerEnd = 0;
    int32_t m_indexPos = 0;
    int32_t m_indexEnd = 0;
    int32_t m_dataStart = 0;
    int32_t m_dataEnd = 0;
    int32_t m_streamEnd = 0;

    bool m_growing = false;
    int32_t m_availableSize = 0;
    int64_t m_availableTime = 0;
    float m_availableShare = 0.0F;
    LLaserPreviewIndexBytes m_indexBytes;

    // Per server: its display records and the 4 x 24 flags of the records that are set; both
    // or neither.
    XRef<LLaserPreviewChannelTable> m_channelTables[kServerCount];
    XRef<bool> m_recordSet[kServerCount];

    // Images are written coded while the coder holds tables; null: the codec set codes them
    // (raw while it holds no tables).
    XRef<LLaserPreviewImageCoderInterface> m_coder;
    // The codec set of a coded file read; quality 100 without tables otherwise.
    LLaserPreviewCodecPars m_codecSet;

    HArray m_imageLists[kChannelIndexCount];
    bool m_lastEntryEmpty[kChannelIndexCount] = {};
    int32_t m_servers[kChannelIndexCount] = {};
    int32_t m_channelIndexCount = 0;
    // (server, channel) to channel index, -1 when unassigned.
    int8_t m_channelMap[kServerCount][kChannelCount] = {};

    int32_t m_skippedCount = 0;
    // Per (server, channel): the client's last frame counter, 0 when none.
    int32_t m_frameCounters[kServerCount][kChannelCount] = {};

    HArray m_audioList;
    int32_t m_soundTrackLength = 0;
    int32_t m_availableSoundTrack = 0;
    int32_t m_audioReadPosition = 0;
    int32_t m_cachedChunkOffset = 0;
    XAString<char> m_cachedChunk;

    LLaserPreviewBitmap m_bitmaps[kBitmapSlots];
    int32_t m_bitmapCount = 0;
    XAString<char> m_userData[kUserDataSlots];
    uint32_t m_protections = 0;
};
