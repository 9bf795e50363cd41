#pragma once

// The enciphered archive: an archive layered over another, already open archive (the raw
// archive, as a rule a file), which stores everything written to it enciphered with IDEA in
// 8-byte blocks behind a small enciphered header, and deciphers it again when read. The
// laser-preview stream files keep their contents this way.
//
// This is obfuscation, not protection. The key is the same for every container and ships with
// the program's settings, the seed is the creation time, blocks are enciphered one by one, and
// the payload carries no integrity check: only the header has a CRC-32. A changed, cut or forged
// container deciphers to arbitrary bytes without any error, so whoever reads deciphered bytes
// treats them as untrusted input and checks every count and offset it takes from them.
//
// Raw archive layout (byte offsets):
//
//   0    64 bytes  head, left to the raw archive's owner (zeros when the container starts a
//                  raw archive shorter than 64 bytes)
//   64   32 bytes  header, enciphered as four blocks at positions 0, 8, 16, 24:
//                    0  8  zero (so the enciphered block carries the seed)
//                    8  8  payload length L, big-endian
//                   16  4  first format word, 0 (negative: an older format, refused)
//                   20  4  second format word, 0 (above 0: a newer format, refused)
//                   24  4  third format word, 0 (not examined)
//                   28  4  CRC-32 of header bytes 0 to 27 before enciphering, big-endian
//   96   L bytes   payload, in blocks of 8; payload byte p lies at position 32 + p; the last
//                  block is padded with zeros
//
// Block transform at position P: the 8 bytes as a big-endian 64-bit number v become
// v + seed + P (modulo 2^64), which is then enciphered with IDEA; deciphering reverses both
// steps. The position and the seed make equal plaintext blocks differ within and between
// containers.
//
// Invariants:
// - The archive reads or writes, as the raw archive did when it was attached: the I/O buffer is
//   installed as the base's read buffer or its write buffer, never both. Closed, it has neither.
// - The block buffer's first byte lies at a payload offset that is a multiple of 8. Reading, it
//   holds deciphered blocks and the cursor is the next byte to hand out; writing, it holds
//   plaintext still to be enciphered. The payload position is the offset of the byte after
//   what the block buffer handed out or took in, and the base's transport position.
// - 0 <= payload position <= L at every seek; reads and skips stop at L.
// - The tracked raw position is where the raw archive's logical position stands; the container
//   moves the raw archive only through its SeekRel, ReadRaw and WriteRaw, so the raw archive's
//   own positions stay right.
// - The raw archive is borrowed: the caller owns it and keeps it alive until Close, which closes
//   it. The key schedules are wiped when the archive is destroyed.

#include "system/archive/LArchiveBase.h"
#include "system/base/XRef.h"
#include "system/crypt/IdeaCipher.h"
#include "system/crypt/LCryptKey.h"

#include <cstdint>

class LArchiveCrypt : public LArchiveBase {
public:
    /// The bytes in front of the header that the container leaves alone.
    static constexpr int64_t kHeadSize = 64;
    static constexpr int64_t kHeaderSize = 32;
    /// Raw offset of the first payload byte.
    static constexpr int64_t kPayloadOffset = kHeadSize + kHeaderSize;
    /// Cipher position of the first payload byte.
    static constexpr int64_t kPayloadPosition = kHeaderSize;

    static constexpr int32_t kIoBufferSize = 1024;
    static constexpr int32_t kFallbackIoBufferSize = 16;

    /// A source of seeds: a 64-bit number for each new container.
    using SeedSource = uint64_t (*)() noexcept;

    /// The current time in UTC as a Windows file time (100-nanosecond intervals since 1 January
    /// 1601): the seed of new containers unless SetSeedSource chose another source.
    [[nodiscard]] static uint64_t FileTimeSeed() noexcept;

    /// A closed archive without a key: Attach fails until InitKeys gave it one.
    LArchiveCrypt() noexcept;

    /// A closed archive that enciphers with `key`.
    explicit LArchiveCrypt(const LCryptKey& key) noexcept;

    /// Close (not forced), then wipes both key schedules.
    ~LArchiveCrypt() override;

    /// Builds both key schedules from `key`: its 16 bytes as eight 16-bit words, each with its
    /// low byte first. Containers read back only under the key they were written with.
    void InitKeys(const LCryptKey& key) noexcept;

    /// Makes `source` give the seeds of the containers this archive starts from now on; null
    /// restores FileTimeSeed.
    void SetSeedSource(SeedSource source) noexcept;

    /// Closes, resets and attaches the open archive `raw`, to read when it has a read buffer and
    /// to write when it has a write buffer. Reading checks the header ("Invalid format!",
    /// "Cannot handle incompatible (newer) format!", "Cannot handle incompatible (older)
    /// format!", or the raw archive's error when it is shorter). Writing uses the container
    /// already in `raw` when its header reads, continuing after its payload when `append` is set
    /// and writing over it from offset 0 otherwise; a raw archive without a valid header gets a
    /// new container (zeros up to offset 64 when shorter, then the header with L = 0). A null,
    /// closed or self-referring raw archive records "RawArchive not valid!", and an archive
    /// without a key "LArchiveCrypt: No key set!". On failure the archive is closed again (which
    /// closes `raw`) and the result is false.
    [[nodiscard]] bool Attach(LArchiveBase* raw, bool append) noexcept;

    /// Delivers up to `maximum` deciphered bytes, stopping at the payload length; records "End
    /// of file!" when fewer than `minimum` were there. Nothing is read while writing.
    [[nodiscard]] int32_t UnbufferedReadRaw(void* buffer, int32_t minimum,
                                            int32_t maximum) noexcept override;

    /// Skips up to `maximum` bytes without reading, stopping at the payload length; records "End
    /// of file!" when fewer than `minimum` were there.
    [[nodiscard]] int32_t UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept override;

    /// Takes `length` bytes at the payload position, enciphering whole block buffers as they
    /// fill; a block only partly overwritten keeps its other bytes. Returns the count taken;
    /// failures of the raw archive show in the error record. Nothing is written while reading.
    [[nodiscard]] int32_t UnbufferedWriteRaw(const void* buffer, int32_t length) noexcept override;

    /// Writing: enciphers what is pending (the last block padded with the payload bytes that
    /// follow it, else zeros), rewrites the header with the final length when there is payload,
    /// and flushes the raw archive. Then closes the raw archive with `force`, takes over its
    /// error and forgets it. True when the archive has no error.
    [[nodiscard]] bool Close(bool force) noexcept override;

    /// The payload length L (its low 32 bits); bytes still in the write buffer are not counted.
    [[nodiscard]] int32_t GetSize() noexcept override { return static_cast<int32_t>(m_length); }

    [[nodiscard]] bool CanSeek() noexcept override { return true; }

    /// Moves the logical position by `distance`; a target outside [0, L] records
    /// "LArchiveCrypt::Invalid seek position!" and is clamped. Returns the new logical position.
    int32_t SeekRel(int32_t distance) noexcept override;

private:
    enum class Mode { kClosed, kReading, kWriting };

    // True when a raw archive is attached and open; otherwise records why.
    [[nodiscard]] bool CheckRaw() noexcept;
    // The I/O buffer and the block buffer; false after recording "Out of memory!".
    [[nodiscard]] bool SetupBuffers() noexcept;
    // Raw size and position from the raw archive, no payload; false when it has an error.
    [[nodiscard]] bool InitRawState() noexcept;
    // Steps of Attach after the raw archive was checked.
    [[nodiscard]] bool Open(bool append) noexcept;
    [[nodiscard]] uint64_t NewSeed() noexcept { return m_seedSource(); }

    // Moves the raw archive to `offset`; false after taking over its error.
    [[nodiscard]] bool RawSeek(int64_t offset) noexcept;
    // Reads `n` bytes at raw `offset`; returns the count, short after taking over the raw
    // archive's error.
    [[nodiscard]] int32_t RawRead(int64_t offset, uint8_t* buffer, int32_t n) noexcept;
    // Writes `n` bytes at raw `offset`; returns the count taken.
    int32_t RawWrite(int64_t offset, const uint8_t* buffer, int32_t n) noexcept;

    // The block transform of `n` / 8 whole blocks, the first at cipher `position`.
    void EncipherBlocks(int64_t position, const uint8_t* source, int32_t n,
                        uint8_t* destination) const noexcept;
    void DecipherBlocks(int64_t position, const uint8_t* source, int32_t n,
                        uint8_t* destination) const noexcept;

    // Reads and checks the header at raw offset 64 (seed and L from it); enciphers and writes
    // it with the seed and L.
    [[nodiscard]] bool ReadHeader() noexcept;
    void WriteHeader() noexcept;

    // Writing, block buffer empty: keeps the first bytes of the block the payload position lies
    // in, so that the buffer stays aligned. False when that block cannot be read.
    [[nodiscard]] bool LoadPartialBlock() noexcept;
    // Writing: enciphers and writes the block buffer and empties it.
    void FlushBlocks() noexcept;
    void EmptyBlockBuffer() noexcept { m_blockFill = m_blockCursor = 0; }

    LArchiveBase* m_raw = nullptr;
    Mode m_mode = Mode::kClosed;
    bool m_hasKey = false;
    uint16_t m_encryptKeys[kIdeaSubkeys] = {};
    uint16_t m_decryptKeys[kIdeaSubkeys] = {};
    uint64_t m_seed = 0;
    SeedSource m_seedSource = &FileTimeSeed;

    // The raw archive's size at attaching, raised as writing passes it; where its logical
    // position stands.
    int64_t m_rawSize = 0;
    int64_t m_rawPos = 0;
    // The payload length L and the payload position.
    int64_t m_length = 0;
    int64_t m_payloadPos = 0;

    // The I/O buffer: kIoBufferSize bytes from the heap, or the fallback inside the object.
    XRef<uint8_t> m_ioBlock;
    uint8_t m_ioFallback[kFallbackIoBufferSize] = {};

    // The block buffer: the I/O buffer's size rounded down to 8, plus 16 bytes.
    XRef<uint8_t> m_blockBlock;
    uint8_t* m_block = nullptr;
    int32_t m_blockCapacity = 0;
    int32_t m_blockFill = 0;
    int32_t m_blockCursor = 0;
};
