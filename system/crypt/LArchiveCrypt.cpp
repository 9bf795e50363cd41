/*
 * Keeps a payload enciphered inside another archive and presents it as an archive with its own
 * length and position. Attach fixes the direction, sets up the buffers and reads or writes the
 * header, which holds the seed and the payload length that later block work needs. Written bytes
 * go from the base's I/O buffer through UnbufferedWriteRaw into the block buffer, are enciphered
 * there and leave through RawWrite; reading runs the other way through RawRead. A seek outside the
 * I/O buffer empties the block buffer, and Close must run to write the pending bytes and the final
 * length.
 */
#include "system/crypt/LArchiveCrypt.h"

#include "platform/win/Time.h"
#include "system/base/BigEndian.h"
#include "system/base/MemHelpers.h"
#include "system/files/Crc32.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int64_t kBlock = kIdeaBlockBytes;

// Header bytes the CRC-32 covers: everything before the CRC itself.
constexpr int32_t kCrcCovered = 28;

// The block buffer holds the I/O buffer's worth of whole blocks and two blocks more, so that a
// flush of the I/O buffer behind a partly filled first block still fits.
constexpr int32_t kBlockBufferExtra = 16;

[[nodiscard]] int64_t RoundDownToBlock(int64_t value) noexcept {
    return value - value % kBlock;
}

[[nodiscard]] int64_t RoundUpToBlock(int64_t value) noexcept {
    return RoundDownToBlock(value + kBlock - 1);
}

// The seed and the position are added to the plaintext blocks (and subtracted from the
// deciphered ones) modulo 2^64.
void AddToBlocks(uint8_t* blocks, int32_t n, uint64_t first, int32_t sign) noexcept {
    uint64_t offset = first;
    for (int32_t i = 0; i + kBlock <= n; i += kBlock, offset += kBlock) {
        // GetBE64 and PutBE64 advance the pointer they are given, as the header code relies on, so
        // reading and writing the same block takes two pointers.
        const uint8_t* in = blocks + i;
        uint8_t* out = blocks + i;
        const uint64_t value = GetBE64(in);
        PutBE64(out, sign > 0 ? value + offset : value - offset);
    }
}

} // namespace

uint64_t LArchiveCrypt::FileTimeSeed() noexcept {
    SYSTEMTIME now;
    GetSystemTime(&now);
    // A clock outside the file-time range leaves the seed 0: it varies the containers, nothing
    // depends on its value.
    FILETIME fileTime = {};
    static_cast<void>(SystemTimeToFileTime(&now, &fileTime));
    return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

LArchiveCrypt::LArchiveCrypt() noexcept = default;

LArchiveCrypt::LArchiveCrypt(const LCryptKey& key) noexcept {
    InitKeys(key);
}

LArchiveCrypt::~LArchiveCrypt() {
    // Closes before the wipe because the last flush and the header still need m_encryptKeys.
    static_cast<void>(LArchiveCrypt::Close(false));
    MemWipe(sizeof m_encryptKeys, m_encryptKeys);
    MemWipe(sizeof m_decryptKeys, m_decryptKeys);
}

void LArchiveCrypt::InitKeys(const LCryptKey& key) noexcept {
    const uint8_t* bytes = key.GetBytes();
    uint16_t words[kIdeaKeyWords];
    for (int32_t i = 0; i < kIdeaKeyWords; ++i) {
        // Bytes 01 02 make the word 0x0201, the opposite order to the cipher's blocks; changing it
        // would make existing containers unreadable.
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    IdeaExpandKey(words, m_encryptKeys);
    IdeaInvertKey(m_encryptKeys, m_decryptKeys);
    MemWipe(sizeof words, words);
    m_hasKey = true;
}

void LArchiveCrypt::SetSeedSource(SeedSource source) noexcept {
    m_seedSource = source != nullptr ? source : &FileTimeSeed;
}

bool LArchiveCrypt::Attach(LArchiveBase* raw, bool append) noexcept {
    static_cast<void>(Close(false));
    Reset();
    // An archive layered over itself would recurse without end.
    m_raw = raw != this ? raw : nullptr;
    bool ok = CheckRaw();
    if (ok) {
        MergeError(m_raw->GetError());
        ok = !HasError();
    }
    if (ok && !m_hasKey) {
        SetError("LArchiveCrypt: No key set!");
        ok = false;
    }
    if (ok) {
        // The mode must stand before Open, whose buffer setup and raw reads depend on it. Until
        // here it is kClosed, so after a failed check the Close below closes the raw archive
        // without writing a header into it.
        m_mode = m_raw->HasWriteBuffer() ? Mode::kWriting : Mode::kReading;
        ok = Open(append);
    }
    if (!ok) {
        static_cast<void>(Close(false));
    }
    return ok;
}

bool LArchiveCrypt::CheckRaw() noexcept {
    if (m_raw != nullptr && (m_raw->HasReadBuffer() || m_raw->HasWriteBuffer())) {
        return true;
    }
    if (m_raw != nullptr) {
        MergeError(m_raw->GetError());
    }
    SetError("RawArchive not valid!");
    return false;
}

bool LArchiveCrypt::SetupBuffers() noexcept {
    uint8_t* io = m_ioBlock.Alloc(kIoBufferSize, nullptr, kIoBufferSize);
    int32_t ioSize = kIoBufferSize;
    // Without heap memory the 16 bytes inside the object serve, giving a block buffer of 16 + 16 =
    // 32 bytes instead of 1024 + 16 = 1040. The block buffer itself has no such substitute.
    if (io == nullptr) {
        io = m_ioFallback;
        ioSize = kFallbackIoBufferSize;
    }
    const int32_t blockSize = static_cast<int32_t>(RoundDownToBlock(ioSize)) + kBlockBufferExtra;
    m_block = m_blockBlock.Alloc(static_cast<size_t>(blockSize), nullptr, blockSize);
    if (m_block == nullptr) {
        SetError("Out of memory!");
        return false;
    }
    m_blockCapacity = blockSize;
    EmptyBlockBuffer();
    if (m_mode == Mode::kWriting) {
        SetWriteBuffer(io, ioSize);
    } else {
        SetReadBuffer(io, ioSize);
    }
    return true;
}

bool LArchiveCrypt::InitRawState() noexcept {
    m_rawSize = m_raw->GetSize();
    m_rawPos = m_raw->Tell();
    MergeError(m_raw->GetError());
    m_length = 0;
    m_payloadPos = 0;
    return !HasError();
}

bool LArchiveCrypt::Open(bool append) noexcept {
    if (!CheckRaw() || !SetupBuffers() || !InitRawState()) {
        return false;
    }
    if (m_mode == Mode::kReading) {
        static_cast<void>(ReadHeader());
        return !HasError();
    }
    if (m_rawSize >= kPayloadOffset) {
        if (ReadHeader()) {
            if (append) {
                // The payload position and the base's position must agree, so both move to the
                // end. Without `append` writing starts at 0 while m_length keeps its old value:
                // writing 10 bytes over 100 leaves the length at 100.
                m_payloadPos = m_length;
                SetPos(static_cast<int32_t>(m_length));
            }
            return true;
        }
        // Not a container (or one this version cannot read): a new one is written over it.
        ClearError();
        if (!InitRawState()) {
            return false;
        }
    }
    // WriteHeader enciphers with m_seed, so the seed comes first. A container whose header was
    // read keeps its old seed, as its existing blocks depend on it.
    m_seed = NewSeed();
    WriteHeader();
    return !HasError();
}

bool LArchiveCrypt::RawSeek(int64_t offset) noexcept {
    while (m_rawPos != offset) {
        // SeekRel takes 32 bits, so a long way is covered in steps: 3000000000 bytes become
        // 2147483647 and then 852516353.
        const int64_t distance = std::clamp<int64_t>(offset - m_rawPos, INT32_MIN, INT32_MAX);
        const int32_t before = m_raw->Tell();
        static_cast<void>(m_raw->SeekRel(static_cast<int32_t>(distance)));
        MergeError(m_raw->GetError());
        // Only the raw archive's own error stops the seek; an earlier error of this archive, such
        // as a refused seek position, must not block later writes.
        if (m_raw->HasError()) {
            return false;
        }
        // Positions wrap at 32 bits, so the move is their difference taken the same way.
        const auto moved = static_cast<int32_t>(static_cast<uint32_t>(m_raw->Tell()) -
                                                static_cast<uint32_t>(before));
        // Without this check a raw archive that stays put would keep the loop running for good.
        if (moved == 0) {
            SetError("LArchiveCrypt: RawArchive does not seek!");
            return false;
        }
        m_rawPos += moved;
    }
    return true;
}

int32_t LArchiveCrypt::RawRead(int64_t offset, uint8_t* buffer, int32_t n) noexcept {
    if (n <= 0) {
        return 0;
    }
    if (m_mode == Mode::kWriting) {
        // Bytes still pending in the raw archive's write buffer have to be written out before the
        // same range can be read back.
        m_raw->Flush();
    }
    int32_t count = 0;
    if (RawSeek(offset)) {
        count = std::max(m_raw->ReadRaw(buffer, n, n), 0);
        m_rawPos += count;
    }
    MergeError(m_raw->GetError());
    return count;
}

int32_t LArchiveCrypt::RawWrite(int64_t offset, const uint8_t* buffer, int32_t n) noexcept {
    if (n <= 0 || !RawSeek(offset)) {
        return 0;
    }
    // What the raw archive took, pending in its buffer or written.
    const int32_t before = m_raw->Tell();
    m_raw->WriteRaw(buffer, n);
    const auto count =
        static_cast<int32_t>(static_cast<uint32_t>(m_raw->Tell()) - static_cast<uint32_t>(before));
    MergeError(m_raw->GetError());
    m_rawPos += count;
    // Raising the size past 64 also keeps the header rewrite in Close from padding the head again.
    m_rawSize = std::max(m_rawSize, m_rawPos);
    return count;
}

void LArchiveCrypt::EncipherBlocks(int64_t position, const uint8_t* source, int32_t n,
                                   uint8_t* destination) const noexcept {
    if (destination != source) {
        std::memmove(destination, source, static_cast<size_t>(n));
    }
    // The addition comes before the cipher, and deciphering subtracts after it. Blocks are not
    // chained, so one can be read or rewritten alone; with seed 1000, the block at payload offset
    // 8 has position 40 and gets 1040 added.
    AddToBlocks(destination, n, m_seed + static_cast<uint64_t>(position), 1);
    IdeaEncrypt(m_encryptKeys, destination, n / kIdeaBlockBytes, destination, IdeaChaining::kNone);
}

void LArchiveCrypt::DecipherBlocks(int64_t position, const uint8_t* source, int32_t n,
                                   uint8_t* destination) const noexcept {
    IdeaDecrypt(m_decryptKeys, source, n / kIdeaBlockBytes, destination, IdeaChaining::kNone);
    AddToBlocks(destination, n, m_seed + static_cast<uint64_t>(position), -1);
}

bool LArchiveCrypt::ReadHeader() noexcept {
    uint8_t header[kHeaderSize];
    if (RawRead(kHeadSize, header, kHeaderSize) < kHeaderSize) {
        if (!HasError()) {
            SetError("End of file!");
        }
        return false;
    }
    // The first block deciphers to the seed (it held zeros); the others use it.
    m_seed = 0;
    DecipherBlocks(0, header, kBlock, header);
    const uint8_t* cursor = header;
    m_seed = GetBE64(cursor);
    // Puts back the zeros the block held when the CRC was computed; the seed left in their place
    // would spoil the check.
    std::memset(header, 0, kBlock);
    DecipherBlocks(kBlock, header + kBlock, kHeaderSize - kBlock, header + kBlock);

    const auto length = static_cast<int64_t>(GetBE64(cursor));
    const auto first = static_cast<int32_t>(GetBE32(cursor));
    const auto second = static_cast<int32_t>(GetBE32(cursor));
    static_cast<void>(GetBE32(cursor)); // the third format word
    const uint32_t stored = GetBE32(cursor);
    // The CRC comes first because the format words mean something only in a header that deciphered
    // correctly; a different key normally ends here as well.
    if (Crc32(header, kCrcCovered) != stored) {
        SetError("Invalid format!");
        return false;
    }
    if (second > 0) {
        SetError("Cannot handle incompatible (newer) format!");
        return false;
    }
    if (first < 0) {
        SetError("Cannot handle incompatible (older) format!");
        return false;
    }
    // Only whole blocks the raw archive holds count; a negative length counts as none.
    const int64_t present = std::max<int64_t>(RoundDownToBlock(m_rawSize - kPayloadOffset), 0);
    // A raw size of 117 leaves 21 bytes behind the header, so 16 count, and a stored length of 20
    // becomes 16.
    m_length = std::clamp<int64_t>(length, 0, present);
    return !HasError();
}

void LArchiveCrypt::WriteHeader() noexcept {
    // A raw archive of 10 bytes gets 54 zeros, so that the header lands at offset 64; head bytes
    // already there stay as they are.
    if (m_rawSize < kHeadSize) {
        const uint8_t zeros[kHeadSize] = {};
        static_cast<void>(RawWrite(m_rawSize, zeros, static_cast<int32_t>(kHeadSize - m_rawSize)));
    }
    uint8_t header[kHeaderSize];
    uint8_t* cursor = header;
    // A zero block enciphered at position 0 carries the bare seed, which ReadHeader can recover
    // with nothing but the key.
    PutBE64(cursor, 0);
    PutBE64(cursor, static_cast<uint64_t>(m_length));
    PutBE32(cursor, 0);
    PutBE32(cursor, 0);
    PutBE32(cursor, 0);
    PutBE32(cursor, Crc32(header, kCrcCovered));
    EncipherBlocks(0, header, kHeaderSize, header);
    static_cast<void>(RawWrite(kHeadSize, header, kHeaderSize));
}

bool LArchiveCrypt::LoadPartialBlock() noexcept {
    const int64_t r = m_payloadPos % kBlock;
    if (r == 0) {
        return true;
    }
    const int64_t start = m_payloadPos - r;
    // At payload position 13, r is 5 and start is 8: the block comes from raw offset 104 and is
    // deciphered at cipher position 40.
    if (RawRead(start + kPayloadOffset, m_block, kBlock) < kBlock) {
        if (!HasError()) {
            SetError("End of file!");
        }
        return false;
    }
    DecipherBlocks(start + kPayloadPosition, m_block, kBlock, m_block);
    // Only the bytes before the position count as filled; FlushBlocks fetches those after it again
    // if they are not overwritten.
    m_blockFill = static_cast<int32_t>(r);
    return true;
}

void LArchiveCrypt::FlushBlocks() noexcept {
    if (m_mode != Mode::kWriting || m_blockFill == 0) {
        return;
    }
    int32_t n = m_blockFill;
    const int32_t r = n % kIdeaBlockBytes;
    if (r > 0) {
        // The last block keeps the payload bytes that follow what was written, and is padded
        // with zeros after the payload's end.
        const int64_t follow = std::min<int64_t>(kBlock - r, m_length - m_payloadPos);
        // With a length of 20 and 3 bytes written at offset 8, the position is 11, `follow` is
        // min(5, 9) = 5 and the old bytes 11 to 15 are kept. With a length of 11 it is 0 and five
        // zeros fill the block.
        int32_t kept = 0;
        if (follow > 0) {
            uint8_t tail[kIdeaBlockBytes];
            const int64_t start = m_payloadPos - r;
            if (RawRead(start + kPayloadOffset, tail, kIdeaBlockBytes) == kIdeaBlockBytes) {
                DecipherBlocks(start + kPayloadPosition, tail, kIdeaBlockBytes, tail);
                kept = static_cast<int32_t>(follow);
                std::memcpy(m_block + n, tail + r, static_cast<size_t>(kept));
            }
        }
        std::memset(m_block + n + kept, 0, static_cast<size_t>(kIdeaBlockBytes - r - kept));
        n += kIdeaBlockBytes - r;
    }
    const int64_t start = m_payloadPos - m_blockFill;
    // m_payloadPos does not count the padding, so a later write at an unaligned position reloads
    // this block through LoadPartialBlock.
    EncipherBlocks(start + kPayloadPosition, m_block, n, m_block);
    static_cast<void>(RawWrite(start + kPayloadOffset, m_block, n));
    EmptyBlockBuffer();
}

int32_t LArchiveCrypt::UnbufferedReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept {
    if (m_mode != Mode::kReading) {
        SetError(m_mode == Mode::kClosed ? "RawArchive not valid!"
                                         : "LArchiveCrypt: Cannot read while writing!");
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    // Each pass hands out what the buffer holds, refilling it first when empty; the loop ends once
    // `minimum` is reached, so fewer than `maximum` bytes may come back.
    for (;;) {
        if (m_blockFill == 0) {
            const int64_t r = m_payloadPos % kBlock;
            const int64_t start = m_payloadPos - r;
            // For a length of 20 at position 13, start is 8 and n is 16; the cursor then begins at
            // 5, and 7 bytes are available.
            const int64_t n = std::min<int64_t>(RoundUpToBlock(m_length) - start, m_blockCapacity);
            if (n > 0) {
                // An incomplete block at the end of a short read cannot be deciphered and is
                // dropped; with no whole block left, b becomes 0 below and the loop ends.
                const auto count = static_cast<int32_t>(RoundDownToBlock(
                    RawRead(start + kPayloadOffset, m_block, static_cast<int32_t>(n))));
                if (count > 0) {
                    DecipherBlocks(start + kPayloadPosition, m_block, count, m_block);
                    m_blockCursor = static_cast<int32_t>(r);
                    m_blockFill = count;
                }
            }
        }
        // Deciphered bytes past the payload's end are padding, not data.
        const int64_t available =
            std::min<int64_t>(m_blockFill - m_blockCursor, m_length - m_payloadPos);
        const auto b = static_cast<int32_t>(
            std::clamp<int64_t>(std::min<int64_t>(available, maximum - delivered), 0, INT32_MAX));
        if (b > 0) {
            std::memcpy(out + delivered, m_block + m_blockCursor, static_cast<size_t>(b));
            m_blockCursor += b;
            if (m_blockCursor == m_blockFill) {
                EmptyBlockBuffer();
            }
            m_payloadPos += b;
            delivered += b;
        }
        if (b == 0 || delivered >= minimum) {
            break;
        }
    }
    if (delivered < minimum) {
        SetError("End of file!");
    }
    return delivered;
}

int32_t LArchiveCrypt::UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept {
    if (m_mode != Mode::kReading) {
        SetError(m_mode == Mode::kClosed ? "RawArchive not valid!"
                                         : "LArchiveCrypt: Cannot read while writing!");
        return 0;
    }
    const int64_t left = std::max<int64_t>(m_length - m_payloadPos, 0);
    const auto inBuffer = static_cast<int32_t>(std::clamp<int64_t>(
        std::min<int64_t>({m_blockFill - m_blockCursor, maximum, left}), 0, INT32_MAX));
    m_blockCursor += inBuffer;
    if (m_blockFill > 0 && m_blockCursor == m_blockFill) {
        EmptyBlockBuffer();
    }
    m_payloadPos += inBuffer;
    // Past the block buffer (which is now empty, or the skip ended inside it) nothing is read.
    const auto beyond = static_cast<int32_t>(std::clamp<int64_t>(
        std::min<int64_t>(static_cast<int64_t>(maximum) - inBuffer, m_length - m_payloadPos), 0,
        INT32_MAX));
    // With 11 bytes left in a buffer that ends at offset 16, skipping 20 of a long payload takes
    // 11 there and moves 9 further to 25; the next read starts at block offset 24 with the cursor
    // at 1.
    m_payloadPos += beyond;
    const int32_t total = inBuffer + beyond;
    if (total < minimum) {
        SetError("End of file!");
    }
    return total;
}

int32_t LArchiveCrypt::UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept {
    if (m_mode != Mode::kWriting) {
        SetError(m_mode == Mode::kClosed ? "RawArchive not valid!"
                                         : "LArchiveCrypt: Cannot write while reading!");
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t taken = 0;
    // A failing raw archive ends the write; an error of this archive's own (a refused seek, a
    // read in the wrong direction) does not drop the bytes that follow it.
    while (taken < length && !m_raw->HasError()) {
        if (m_blockFill == 0 && !LoadPartialBlock()) {
            break;
        }
        const int32_t k = std::min(m_blockCapacity - m_blockFill, length - taken);
        std::memcpy(m_block + m_blockFill, in + taken, static_cast<size_t>(k));
        m_blockFill += k;
        taken += k;
        m_payloadPos += k;
        m_length = std::max(m_length, m_payloadPos);
        if (m_blockFill == m_blockCapacity) {
            // A full buffer holds whole blocks: its size and its start are multiples of 8.
            const int64_t start = m_payloadPos - m_blockFill;
            EncipherBlocks(start + kPayloadPosition, m_block, m_blockFill, m_block);
            static_cast<void>(RawWrite(start + kPayloadOffset, m_block, m_blockFill));
            EmptyBlockBuffer();
        }
    }
    return taken;
}

bool LArchiveCrypt::Close(bool force) noexcept {
    if (m_mode == Mode::kWriting) {
        // The order matters: the base's bytes pass into the block buffer, that goes to the raw
        // archive, and only then is m_length final for the header. With length 0 the header
        // already in place is left alone.
        Flush();
        FlushBlocks();
        if (m_length != 0) {
            WriteHeader();
        }
        m_raw->Flush();
        MergeError(m_raw->GetError());
        // The base must let go of the I/O buffer before m_ioBlock.Reset gives it up.
        SetWriteBuffer(nullptr, 0);
    } else if (m_mode == Mode::kReading) {
        SetReadBuffer(nullptr, 0);
    }
    m_ioBlock.Reset();
    if (m_raw != nullptr) {
        static_cast<void>(m_raw->Close(force));
        MergeError(m_raw->GetError());
        // Forgetting the borrowed pointer makes a second Close, such as the destructor's, skip the
        // raw archive.
        m_raw = nullptr;
    }
    m_mode = Mode::kClosed;
    m_seed = 0;
    m_rawSize = m_rawPos = m_length = m_payloadPos = 0;
    EmptyBlockBuffer();
    m_blockBlock.Reset();
    m_block = nullptr;
    m_blockCapacity = 0;
    return !HasError();
}

int32_t LArchiveCrypt::SeekRel(int32_t distance) noexcept {
    if (distance != 0 && m_mode == Mode::kClosed) {
        SetError("RawArchive not valid!");
        return Tell();
    }
    int64_t move = 0;
    int32_t position = 0;
    if (SeekWithinBuffer(distance, move, position)) {
        return position;
    }
    // The base's pending bytes are in the block buffer now (writing), or its unread ones were
    // dropped and `move` counts from the transport's position (reading).
    if (m_mode == Mode::kWriting) {
        // Flushing computes its offsets from the old m_payloadPos, so it has to come before the
        // position changes.
        FlushBlocks();
    } else {
        EmptyBlockBuffer();
    }
    int64_t target = m_payloadPos + move;
    // L itself is a valid target, where appending starts. With L = 20, position 16 and a move of
    // 10, the error is recorded and the seek still ends at 20.
    if (target < 0 || target > m_length) {
        SetError("LArchiveCrypt::Invalid seek position!");
        target = std::clamp<int64_t>(target, 0, m_length);
    }
    m_payloadPos = target;
    SetPos(static_cast<int32_t>(target));
    return Tell();
}
