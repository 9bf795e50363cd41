#pragma once

// A laser-preview stream file taken apart for the tests, independently of the stream object: the
// plain head, the container deciphered with the block transform (CryptFixtures.h) under the
// default key, the payload header, the data records and the index tags as they stand; and the
// way back, a payload (patched or made by hand) enciphered into a whole file.
//
//   LpvFile file = lpv_payload::Parse(bytes);       // never fails; file.problem says what broke
//   file.payload[...] = ...;                        // patch the deciphered payload
//   Bytes again = lpv_payload::Encipher(file.head, file.seed, file.payload);
//
// Payloads are also made by hand (PayloadBuilder: records and index tags of a recorded file, in
// the encodings below, sound tracks cut into chunk records with their audio list) and rearranged
// into the streamable form, index first (Streamable). The audio list of a file taken apart is
// patched in place (PatchAudioEntry).
//
// Coded images (kind 6) are not decoded: a record runs to the next record position the index
// names (or dataEnd), its bytes kept as they are. The codec tag is read in the codec's form (a
// flag, a version pair, four counts and eleven Huffman tables).

#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/BigEndian.h"
#include "system/crypt/CryptKeySetting.h"
#include "system/crypt/LCryptKey.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/CryptFixtures.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lpv_payload {

using Bytes = std::vector<uint8_t>;

/// Raw offsets of the container and the payload.
inline constexpr size_t kHeadBytes = 64;
inline constexpr size_t kPayloadOffset = 96;
/// Payload position of the first record of a recorded file (after the payload header).
inline constexpr uint32_t kFirstRecord = 42;

/// The payload header (positions 0..41).
struct Header {
    uint32_t indexPos = 0;
    int64_t startTime = 0;
    int64_t endTime = 0;
    int32_t subVersion = -1;
    int32_t subOldest = -1;
    uint32_t headerEnd = 0;
    uint32_t indexEnd = 0;
    uint32_t dataStart = 0;
    uint32_t dataEnd = 0;
    uint32_t streamEnd = 0;
};

/// One data record.
struct Record {
    uint32_t position = 0;
    int32_t kind = 0;
    /// Audio chunk: its offset in the sound track and its bytes. Coded image: its bytes.
    int32_t offset = 0;
    Bytes bytes;
    /// Raw image: the words.
    std::vector<uint32_t> words;
};

/// One index list entry, times multiplied back by the unit.
struct Entry {
    uint32_t position = 0;
    int64_t time = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
};

/// One index tag with what its body holds.
struct Tag {
    int32_t tag = 0;
    /// Payload positions of the tag's count and of the byte after its body.
    uint32_t position = 0;
    uint32_t end = 0;
    /// 2, 3, 6, 7: server and channel index. 4: server, group, channel. 8, 32: slot. 1: the
    /// sound-track length in `first`.
    int32_t first = -1;
    int32_t second = -1;
    int32_t third = -1;
    /// 16: the mask.
    uint32_t mask = 0;
    /// 1, 2, 3, 6, 7: the list.
    std::vector<Entry> entries;
    /// 4: the record; 8: the bitmap; 32: the user data.
    LLaserPreviewChannelPars record;
    LLaserPreviewBitmap bitmap;
    Bytes bytes;
};

struct LpvFile {
    /// The raw bytes before the container header (magic, version pair, blocks, zeros).
    Bytes head;
    uint64_t seed = 0;
    /// The container's payload length and the deciphered payload (L bytes).
    uint64_t length = 0;
    Bytes payload;
    Header header;
    std::vector<Record> records;
    std::vector<Tag> tags;
    /// The first thing that did not parse; empty when everything did.
    std::string problem;

    /// The tag numbers in file order.
    [[nodiscard]] std::vector<int32_t> TagNumbers() const {
        std::vector<int32_t> numbers;
        for (const Tag& tag : tags) {
            numbers.push_back(tag.tag);
        }
        return numbers;
    }

    /// The tags numbered `number`, in file order.
    [[nodiscard]] std::vector<const Tag*> TagsOf(int32_t number) const {
        std::vector<const Tag*> found;
        for (const Tag& tag : tags) {
            if (tag.tag == number) {
                found.push_back(&tag);
            }
        }
        return found;
    }

    /// The record at payload `position`, or null.
    [[nodiscard]] const Record* RecordAt(uint32_t position) const {
        for (const Record& record : records) {
            if (record.position == position) {
                return &record;
            }
        }
        return nullptr;
    }
};

/// The key every stream file is enciphered with while no setting names another.
inline LCryptKey DefaultKey() {
    LCryptKey key;
    CError error;
    static_cast<void>(CryptKeyFromSetting(nullptr, key, error));
    return key;
}

/// The bytes of the file at `path` (empty when it cannot be read).
inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The file of `head` (the first 64 bytes; shorter is filled with zeros), a container started
/// with `seed` and the enciphered `payload` (padded with zeros to whole blocks).
inline Bytes Encipher(const Bytes& head, uint64_t seed, const Bytes& payload,
                      const LCryptKey& key = DefaultKey()) {
    const Transform transform(key);
    Bytes out(head.begin(),
              head.begin() + static_cast<std::ptrdiff_t>(std::min(head.size(), kHeadBytes)));
    out.resize(kHeadBytes, 0);
    const std::string header = transform.Encipher(PlainHeader(payload.size(), 0, 0, 0), 0, seed);
    out.insert(out.end(), header.begin(), header.end());
    std::string plain(payload.begin(), payload.end());
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    const std::string cipher = transform.Encipher(plain, kPayloadOffset - kHeadBytes, seed);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

namespace detail {

using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;

inline Bytes Slice(const Bytes& bytes, uint32_t from, uint32_t to) {
    from = std::min<uint32_t>(from, static_cast<uint32_t>(bytes.size()));
    to = std::clamp<uint32_t>(to, from, static_cast<uint32_t>(bytes.size()));
    return Bytes(bytes.begin() + from, bytes.begin() + to);
}

inline std::vector<Entry> ReadList(MemoryArchive& archive, bool coded, int64_t unit) {
    std::vector<Entry> entries;
    const int32_t count = archive.ReadCount();
    for (int32_t i = 0; i < count && !archive.HasError(); ++i) {
        Entry entry;
        entry.position = archive.ReadU32();
        entry.time =
            coded ? int64_t{archive.ReadU32()} * unit : static_cast<int64_t>(archive.ReadU64());
        entries.push_back(entry);
    }
    return entries;
}

// The codec's parameter set: a flag, then a version pair, four counts and eleven tables through
// a bit archive that ends on a byte boundary.
inline void SkipCodec(MemoryArchive& archive) {
    if (!archive.ReadBool()) {
        return;
    }
    for (int32_t i = 0; i < 6; ++i) {
        static_cast<void>(archive.ReadCount());
    }
    LBitLArchive bits(&archive);
    for (int32_t i = 0; i < 11 && !archive.HasError(); ++i) {
        LHuffTable table;
        static_cast<void>(table.Load(bits));
    }
}

inline void ReadIndex(LpvFile& file, MemoryArchive& archive) {
    static_cast<void>(archive.Seek(static_cast<int32_t>(file.header.indexPos)));
    for (;;) {
        Tag tag;
        tag.position = static_cast<uint32_t>(archive.Tell());
        tag.tag = archive.ReadCount();
        if (archive.HasError()) {
            file.problem = "index: " + std::string(archive.GetErrorText().CStr());
            return;
        }
        switch (tag.tag) {
        case 0:
            break;
        case 1:
            tag.first = archive.ReadCount();
            tag.entries = ReadList(archive, true, 1);
            break;
        case 2:
        case 3:
        case 6:
        case 7:
            tag.first = archive.ReadCount();
            tag.second = archive.ReadCount();
            tag.entries = ReadList(archive, tag.tag >= 6, 1000);
            break;
        case 4:
            tag.first = archive.ReadCount();
            tag.second = archive.ReadCount();
            tag.third = archive.ReadCount();
            tag.record.Read(archive);
            break;
        case 5:
            SkipCodec(archive);
            break;
        case 8:
            tag.first = archive.ReadCount();
            tag.bitmap.Read(archive);
            break;
        case 9:
            tag.first = archive.ReadCount();
            tag.second = archive.ReadCount();
            break;
        case 16:
            tag.mask = archive.ReadU32();
            break;
        case 32: {
            tag.first = archive.ReadCount();
            XAString<char> text;
            static_cast<void>(archive.ReadString(text, INT32_MAX));
            tag.bytes.assign(text.CStr(), text.CStr() + text.GetLength());
            break;
        }
        default:
            file.problem = "index: unknown tag " + std::to_string(tag.tag);
            return;
        }
        tag.end = static_cast<uint32_t>(archive.Tell());
        if (archive.HasError()) {
            file.problem = "index: " + std::string(archive.GetErrorText().CStr());
            return;
        }
        file.tags.push_back(tag);
        if (tag.tag == 0) {
            return;
        }
    }
}

// The records from payload position `from` up to `to`.
inline void ReadRecords(LpvFile& file, MemoryArchive& archive, uint32_t from, uint32_t to) {
    // Where a coded record ends: the next position the index names, or the data's end.
    std::set<uint32_t> positions{to};
    for (const Tag& tag : file.tags) {
        for (const Entry& entry : tag.entries) {
            positions.insert(entry.position);
        }
    }
    static_cast<void>(archive.Seek(static_cast<int32_t>(from)));
    while (static_cast<uint32_t>(archive.Tell()) < to) {
        Record record;
        record.position = static_cast<uint32_t>(archive.Tell());
        record.kind = archive.ReadCount();
        switch (record.kind) {
        case 1: {
            record.offset = archive.ReadCount();
            XAString<char> text;
            static_cast<void>(archive.ReadString(text, INT32_MAX));
            record.bytes.assign(text.CStr(), text.CStr() + text.GetLength());
            break;
        }
        case 2: {
            const int32_t count = archive.ReadCount();
            for (int32_t i = 0; i < count && !archive.HasError(); ++i) {
                record.words.push_back(archive.ReadU32());
            }
            break;
        }
        case 3:
            break;
        case 6: {
            const auto next = positions.upper_bound(record.position);
            const uint32_t end = next == positions.end() ? to : *next;
            record.bytes = Slice(file.payload, static_cast<uint32_t>(archive.Tell()), end);
            static_cast<void>(archive.Seek(static_cast<int32_t>(end)));
            break;
        }
        default:
            file.problem = "data: unknown record kind " + std::to_string(record.kind) + " at " +
                           std::to_string(record.position);
            return;
        }
        if (archive.HasError()) {
            file.problem = "data: " + std::string(archive.GetErrorText().CStr());
            return;
        }
        file.records.push_back(record);
    }
}

} // namespace detail

// ---- Payloads made by hand

/// A compact count, a U32 and a U64 in the file's encodings.
inline Bytes Count(int32_t n) {
    const auto u = static_cast<uint32_t>(n);
    if (n >= 0 && n < 254) {
        return {static_cast<uint8_t>(n)};
    }
    if (n >= 0 && n <= 0xFFFF) {
        return {254, static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
    }
    Bytes bytes{255};
    stream_testing::Append32(bytes, u);
    return bytes;
}

inline Bytes U32(uint32_t value) {
    Bytes bytes;
    stream_testing::Append32(bytes, value);
    return bytes;
}

inline Bytes U64(uint64_t value) {
    return stream_testing::Join(
        {U32(static_cast<uint32_t>(value >> 32)), U32(static_cast<uint32_t>(value))});
}

/// The plain head: magic, the version pair, empty description and reserved block.
inline Bytes Head(int32_t version = 2, int32_t oldest = 0) {
    return stream_testing::Join({{'L', 'P', 'V', 0}, Count(version), Count(oldest), {0, 0}});
}

/// The 42 bytes of a version-2 payload header.
inline Bytes HeaderBytes(const Header& header) {
    return stream_testing::Join({U32(header.indexPos), U64(static_cast<uint64_t>(header.startTime)),
                                 U64(static_cast<uint64_t>(header.endTime)),
                                 Count(header.subVersion), Count(header.subOldest),
                                 U32(header.headerEnd), U32(header.indexEnd), U32(header.dataStart),
                                 U32(header.dataEnd), U32(header.streamEnd)});
}

/// A raw image record of `words`, announcing `count` words (by default the number of words).
inline Bytes RawImage(const std::vector<uint32_t>& words,
                      std::optional<int32_t> count = std::nullopt) {
    Bytes bytes =
        stream_testing::Join({Count(2), Count(count.value_or(static_cast<int32_t>(words.size())))});
    for (const uint32_t word : words) {
        stream_testing::Append32(bytes, word);
    }
    return bytes;
}

/// An index list: plain, or coded with times divided by `unit`.
inline Bytes List(const std::vector<Entry>& entries, bool coded, int64_t unit = 1000) {
    Bytes bytes = Count(static_cast<int32_t>(entries.size()));
    for (const Entry& entry : entries) {
        stream_testing::Append32(bytes, entry.position);
        const Bytes time = coded ? U32(static_cast<uint32_t>(entry.time / unit))
                                 : U64(static_cast<uint64_t>(entry.time));
        bytes.insert(bytes.end(), time.begin(), time.end());
    }
    return bytes;
}

/// An image list tag (2, 3, 6 or 7): the tag, server, channel index and the list (coded for 6
/// and 7).
inline Bytes ListTag(int32_t tag, int32_t server, int32_t index,
                     const std::vector<Entry>& entries) {
    return stream_testing::Join(
        {Count(tag), Count(server), Count(index), List(entries, tag == 6 || tag == 7)});
}

/// An audio chunk record: kind 1, the chunk's `offset` in the sound track and `bytes` as a byte
/// block announcing `count` bytes (by default their number).
inline Bytes AudioChunk(int32_t offset, const Bytes& bytes,
                        std::optional<int32_t> count = std::nullopt) {
    return stream_testing::Join({Count(1), Count(offset),
                                 Count(count.value_or(static_cast<int32_t>(bytes.size()))), bytes});
}

/// Tag 1: the sound-track `length` and the audio list (coded, unit 1: each entry a chunk's
/// record position and its offset).
inline Bytes AudioTag(int32_t length, const std::vector<Entry>& entries) {
    return stream_testing::Join({Count(1), Count(length), List(entries, true, 1)});
}

/// One audio chunk of a sound track made by hand: its offset and bytes, and the byte count its
/// record announces (none: the number of bytes).
struct Chunk {
    int32_t offset = 0;
    Bytes bytes;
    std::optional<int32_t> count;
};

/// `track` cut as the recorder cuts a sound track: chunks of `size` bytes in offset order.
inline std::vector<Chunk> CutSoundTrack(const Bytes& track, size_t size = 8192) {
    std::vector<Chunk> chunks;
    for (size_t at = 0; at < track.size(); at += size) {
        const size_t end = std::min(track.size(), at + size);
        Chunk chunk;
        chunk.offset = static_cast<int32_t>(at);
        chunk.bytes.assign(track.begin() + static_cast<std::ptrdiff_t>(at),
                           track.begin() + static_cast<std::ptrdiff_t>(end));
        chunks.push_back(chunk);
    }
    return chunks;
}

/// A payload in the arrangement of a recorded file, made by hand: the header, the records in the
/// order they were added, then the index tags and tag 0.
class PayloadBuilder {
public:
    /// Appends a data record; returns its position.
    uint32_t Record(const Bytes& record) {
        const auto position = static_cast<uint32_t>(kFirstRecord + m_records.size());
        m_records.insert(m_records.end(), record.begin(), record.end());
        return position;
    }

    /// Appends an index tag: its number and body.
    void Tag(const Bytes& tag) { m_tags.insert(m_tags.end(), tag.begin(), tag.end()); }

    /// Appends the records of `chunks` in their order; returns their audio list, each entry the
    /// record's position and the chunk's offset (to be patched before it goes into AudioTag).
    std::vector<Entry> AudioChunks(const std::vector<Chunk>& chunks) {
        std::vector<Entry> entries;
        for (const Chunk& chunk : chunks) {
            entries.push_back(
                {Record(AudioChunk(chunk.offset, chunk.bytes, chunk.count)), chunk.offset});
        }
        return entries;
    }

    /// The payload, with the time range [`start`, `end`].
    [[nodiscard]] Bytes Payload(int64_t start, int64_t end) const {
        Header header;
        header.startTime = start;
        header.endTime = end;
        header.subVersion = 1;
        header.subOldest = 0;
        header.headerEnd = header.dataStart = kFirstRecord;
        header.dataEnd = header.indexPos = static_cast<uint32_t>(kFirstRecord + m_records.size());
        header.indexEnd = header.streamEnd =
            static_cast<uint32_t>(header.indexPos + m_tags.size() + 1);
        return stream_testing::Join({HeaderBytes(header), m_records, m_tags, Count(0)});
    }

private:
    Bytes m_records;
    Bytes m_tags;
};

/// Payload position of entry `index` of the audio list of `file` (taken apart by Parse): its U32
/// record position, then its U32 offset. The list follows tag 1's count and the length's and
/// entry count's compact counts.
inline uint32_t AudioEntryAt(const LpvFile& file, size_t index) {
    const Tag& tag = *file.TagsOf(1).at(0);
    const auto counts =
        Count(tag.first).size() + Count(static_cast<int32_t>(tag.entries.size())).size();
    return static_cast<uint32_t>(tag.position + 1 + counts + 8 * index);
}

/// Patches entry `index` of the audio list of `file` in place: its record position and offset.
inline void PatchAudioEntry(LpvFile& file, size_t index, const Entry& entry) {
    uint8_t* at = file.payload.data() + AudioEntryAt(file, index);
    PutBE32(at, entry.position);
    PutBE32(at, static_cast<uint32_t>(entry.time));
}

/// The recorded `file` (taken apart by Parse) rearranged as a streamable file: the header, the
/// index, then the data section with every record at its old distance from the data's start.
/// The list tags are written again with the records' new positions, the other tags are copied
/// as they stand. With `indexEnd` above the index's own end, a user-data tag of a slot the
/// readers skip (4) pads the index to end there.
inline Bytes Streamable(const LpvFile& file, uint32_t indexEnd = 0) {
    const Header& old = file.header;
    const Bytes data = detail::Slice(file.payload, old.dataStart, old.dataEnd);
    // Writes the index for data starting at `dataStart`.
    const auto index = [&file, &old](uint32_t dataStart) {
        Bytes bytes;
        for (const Tag& tag : file.tags) {
            if (tag.tag == 0) {
                continue;
            }
            std::vector<Entry> moved = tag.entries;
            for (Entry& entry : moved) {
                entry.position = entry.position - old.dataStart + dataStart;
            }
            Bytes part;
            if (tag.tag == 1) {
                part = stream_testing::Join({Count(1), Count(tag.first), List(moved, true, 1)});
            } else if (tag.tag == 2 || tag.tag == 3 || tag.tag == 6 || tag.tag == 7) {
                part = ListTag(tag.tag, tag.first, tag.second, moved);
            } else {
                part = detail::Slice(file.payload, tag.position, tag.end);
            }
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        return bytes;
    };
    // The index's size does not depend on the positions (each a U32).
    const size_t own = kFirstRecord + index(0).size() + 1;
    Bytes pad;
    if (indexEnd > own) {
        // Tag 32, slot 4, a counted block: 2 bytes, the count's bytes and the block.
        const auto rest = static_cast<int32_t>(indexEnd - own);
        int32_t block = rest - 3;
        while (block > 0 && 2 + static_cast<int32_t>(Count(block).size()) + block != rest) {
            --block;
        }
        pad = stream_testing::Join(
            {Count(32), Count(4), Count(block), Bytes(static_cast<size_t>(block), 0x55)});
    }
    Header header = old;
    header.indexPos = header.headerEnd = kFirstRecord;
    header.indexEnd = header.dataStart = static_cast<uint32_t>(own + pad.size());
    header.dataEnd = header.streamEnd = static_cast<uint32_t>(header.dataStart + data.size());
    return stream_testing::Join(
        {HeaderBytes(header), index(header.dataStart), pad, Count(0), data});
}

/// The file `bytes` taken apart (see the top of this header).
inline LpvFile Parse(const Bytes& bytes, const LCryptKey& key = DefaultKey()) {
    LpvFile file;
    if (bytes.size() < kPayloadOffset) {
        file.problem = "shorter than the container header";
        file.head = bytes;
        return file;
    }
    file.head.assign(bytes.begin(), bytes.begin() + kHeadBytes);

    // The first header block carries the seed; the rest deciphers with it.
    const Transform transform(key);
    const std::string raw(bytes.begin(), bytes.end());
    const std::string first = transform.Decipher(raw.substr(kHeadBytes, 8), 0, 0);
    const auto* seedBytes = reinterpret_cast<const uint8_t*>(first.data());
    file.seed = LoadBigEndian64(seedBytes);
    const std::string rest = transform.Decipher(raw.substr(kHeadBytes + 8, 24), 8, file.seed);
    file.length = LoadBigEndian64(reinterpret_cast<const uint8_t*>(rest.data()));
    const size_t blocks = (bytes.size() - kPayloadOffset) / 8 * 8;
    const std::string plain = transform.Decipher(raw.substr(kPayloadOffset, blocks),
                                                 kPayloadOffset - kHeadBytes, file.seed);
    file.payload.assign(
        plain.begin(),
        plain.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(file.length, plain.size())));

    detail::MemoryArchive archive(detail::StringOf(file.payload), -1);
    Header& header = file.header;
    header.indexPos = archive.ReadU32();
    header.startTime = static_cast<int64_t>(archive.ReadU64());
    header.endTime = static_cast<int64_t>(archive.ReadU64());
    header.subVersion = archive.ReadCount();
    header.subOldest = archive.ReadCount();
    header.headerEnd = archive.ReadU32();
    header.indexEnd = archive.ReadU32();
    header.dataStart = archive.ReadU32();
    header.dataEnd = archive.ReadU32();
    header.streamEnd = archive.ReadU32();
    if (archive.HasError()) {
        file.problem = "header: " + std::string(archive.GetErrorText().CStr());
        return file;
    }
    if (header.indexPos == 0) {
        // A recording closed without its index: the records up to the payload's end.
        detail::ReadRecords(file, archive, kFirstRecord,
                            static_cast<uint32_t>(file.payload.size()));
        if (file.problem.empty()) {
            file.problem = "no index";
        }
        return file;
    }
    detail::ReadIndex(file, archive);
    if (file.problem.empty()) {
        detail::ReadRecords(file, archive, header.dataStart, header.dataEnd);
    }
    return file;
}

} // namespace lpv_payload
