#pragma once

// The system's one serialisation layer: buffering in both directions, a logical position, a
// sticky error record and the byte encoding of every primitive. A concrete archive derives from
// it and supplies the transport (LArchiveImplementationInterface); every binary file and wire
// format of the system is a sequence of these primitives, big-endian whatever the machine:
//
//   8/16/32/64-bit integer   1/2/4/8 bytes, big-endian (negative values as two's complement)
//   float                    its IEEE 754 bit pattern as a 32-bit integer
//   double                   its IEEE 754 bit pattern as a 64-bit integer (high word first)
//   truth value              one byte, written 1 or 0, read as true when not 0
//   count                    0..253: one byte; 254..65535: FE + 16 bits; otherwise (65536 and
//                            more, every negative value): FF + 32 bits. The writer always uses
//                            the shortest form, the reader accepts the longer ones.
//   byte string              a count n, then n bytes; no terminator, no code-page conversion
//   version pair             two counts: the data's version, the oldest reader that reads it
//
// Buffers (the derived archive owns their memory and installs them):
//
//   read:   base ......... cursor ......... end ......... base + capacity
//                consumed          unread          free
//   write:  start ........ cursor ......... end = start + capacity
//                pending           free
//
// Invariants:
// - base <= cursor <= end <= base + capacity; a null base (start) means no buffer, and then the
//   pointers are null and the capacity 0.
// - The raw position counts the bytes the transport moved (wrapping at 32 bits), as corrected by
//   SetPos; Tell is the raw position less the unread bytes while a read buffer is installed,
//   otherwise plus the pending bytes.
// - The error record keeps the first error; every text is recorded with code 0. Reading and
//   writing go on after an error; readers past the end return zeros.
// - Counts read from the data are checked against what can still arrive before memory is
//   allocated for them: the rest of the content for archives that can seek, the read ceiling
//   for those that cannot.
//
// An archive belongs to one thread at a time and takes no lock.

#include "system/archive/CError.h"
#include "system/archive/LArchiveImplementationInterface.h"
#include "system/base/BigEndian.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

#include <bit>
#include <cstdint>

class LArchiveBase : public LArchiveImplementationInterface {
public:
    /// The largest block a counted field may make an archive without a size allocate.
    static constexpr int32_t kDefaultReadCeiling = 16 * 1024 * 1024;

    /// An empty archive: no error, no buffers, position 0.
    LArchiveBase() noexcept = default;

    /// Destroys the error record; flushes nothing (derived archives close or flush first).
    ~LArchiveBase() override = default;

    LArchiveBase(const LArchiveBase&) = delete;
    LArchiveBase& operator=(const LArchiveBase&) = delete;

    // Transport defaults. UnbufferedReadRaw, UnbufferedWriteRaw and Close stay for the derived
    // archive.

    /// Reads and discards up to `maximum` bytes in chunks through the read buffer's memory (a
    /// small local block without one), stopping at the first empty read or once `minimum` is
    /// reached; returns the count.
    [[nodiscard]] int32_t UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept override;

    /// 0: the base knows no size.
    [[nodiscard]] int32_t GetSize() noexcept override { return 0; }

    /// False: the base cannot seek.
    [[nodiscard]] bool CanSeek() noexcept override { return false; }

    /// Records "LArchiveBase::SeekRel () unsupported!" and returns the unchanged position.
    int32_t SeekRel(int32_t distance) noexcept override;

    // State.

    /// Flushes pending bytes, clears the error, detaches both buffers, sets the position to 0 and
    /// zeroes both stored version pairs. The read ceiling stays.
    void Reset() noexcept;

    /// Installs `buffer` (`capacity` bytes) as the read buffer, empty; null detaches it. Unread
    /// bytes of an earlier buffer are dropped.
    void SetReadBuffer(void* buffer, int32_t capacity) noexcept;

    /// Flushes pending bytes, then installs `buffer` (`capacity` bytes) as the write buffer,
    /// empty; null detaches it. Without a write buffer every write goes straight to the
    /// transport.
    void SetWriteBuffer(void* buffer, int32_t capacity) noexcept;

    [[nodiscard]] bool HasReadBuffer() const noexcept { return m_readBase != nullptr; }
    [[nodiscard]] bool HasWriteBuffer() const noexcept { return m_writeStart != nullptr; }

    /// Unread bytes in the read buffer.
    [[nodiscard]] int32_t GetReadAvail() const noexcept {
        return static_cast<int32_t>(m_readEnd - m_readCursor);
    }

    /// The next unread byte, for callers that decode straight from the buffer (after
    /// FillReadBuffer; they consume with SkipRaw).
    [[nodiscard]] const uint8_t* GetReadCursor() const noexcept { return m_readCursor; }

    /// Drops the unread bytes without changing the raw position.
    void DiscardReadBuffer() noexcept { m_readCursor = m_readEnd = m_readBase; }

    /// The error record.
    [[nodiscard]] const CError& GetError() const noexcept { return m_error; }

    /// True when the error record holds an error (a notice does not count).
    [[nodiscard]] bool HasError() const noexcept { return m_error.IsError(); }

    /// The error's text; empty without an error.
    [[nodiscard]] XAString<char> GetErrorText() const noexcept { return m_error.GetErrorText(); }

    /// Records `text` with code 0 unless an error stands.
    void SetError(const char* text) noexcept { m_error.SetError(text, 0); }

    /// Takes over `error` unless an error stands (CError::Merge).
    void MergeError(const CError& error) noexcept { m_error.Merge(error); }

    /// The most bytes one counted field may make an archive that cannot seek allocate
    /// (kDefaultReadCeiling unless set). Larger fields are skipped with an error.
    void SetReadCeiling(int32_t bytes) noexcept { m_readCeiling = bytes; }
    [[nodiscard]] int32_t GetReadCeiling() const noexcept { return m_readCeiling; }

    /// The check a reader makes before it allocates for a size taken from the data: true when
    /// `announced` more bytes can still arrive (the unread bytes of the read buffer hold them, or,
    /// on an archive that can seek, the rest of the content does) and, on an archive that cannot
    /// seek, a block of `allocate` bytes for them stays within the read ceiling. Otherwise
    /// records "LArchiveBase: <n> bytes announced, but only <m> left!" or "LArchiveBase: <n>
    /// bytes announced, over the limit of <ceiling>!" and returns false; nothing is read.
    [[nodiscard]] bool CanArrive(uint64_t announced, uint64_t allocate) noexcept;

    /// CanArrive(bytes, bytes): a block of as many bytes as the data announces.
    [[nodiscard]] bool CanArrive(uint64_t bytes) noexcept { return CanArrive(bytes, bytes); }

    // Positions.

    /// The logical position.
    [[nodiscard]] int32_t Tell() const noexcept {
        if (m_readBase != nullptr) {
            return Wrap(static_cast<int64_t>(m_rawPos) - GetReadAvail());
        }
        return Wrap(static_cast<int64_t>(m_rawPos) + (m_writeCursor - m_writeStart));
    }

    /// Sets the raw position so that Tell returns `position`; the transport is not moved.
    void SetPos(int32_t position) noexcept;

    /// Moves to `position` through SeekRel unless the archive is there already; returns the new
    /// logical position.
    int32_t Seek(int32_t position) noexcept;

    // Raw transfers.

    /// Makes at least `count` bytes available when the transport can; returns the unread bytes
    /// in the buffer afterwards (0 without a read buffer).
    int32_t FillReadBuffer(int32_t count) noexcept;

    /// Reads at least `minimum` (when the data has them) and at most `maximum` bytes into
    /// `buffer`; a null buffer skips instead. Reads of at least the buffer's capacity go
    /// straight into the caller's memory. Returns the count delivered.
    int32_t ReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept;

    /// Skips between `minimum` and `maximum` bytes; returns the count skipped.
    int32_t SkipRaw(int32_t minimum, int32_t maximum) noexcept;

    /// Writes `length` bytes (none for 0 or less). Writes that would not fit into the buffer
    /// beside what is pending go straight to the transport after a flush.
    void WriteRaw(const void* buffer, int32_t length) noexcept;

    /// Hands the pending bytes to the transport. They are dropped whether or not it takes them;
    /// a failed write is recorded by the derived archive.
    void Flush() noexcept;

    /// ReadBytesToString of GetSize bytes (the whole content when called at position 0).
    [[nodiscard]] XAString<char> ReadAllToString() noexcept;

    // Primitives.

    void WriteU8(uint8_t value) noexcept {
        WritePrimitive<1>([value](uint8_t*& p) { *p++ = value; });
    }
    void WriteU16(uint16_t value) noexcept {
        WritePrimitive<2>([value](uint8_t*& p) { PutBE16(p, value); });
    }
    void WriteU32(uint32_t value) noexcept {
        WritePrimitive<4>([value](uint8_t*& p) { PutBE32(p, value); });
    }
    void WriteU64(uint64_t value) noexcept {
        WritePrimitive<8>([value](uint8_t*& p) { PutBE64(p, value); });
    }
    void WriteFloat(float value) noexcept { WriteU32(std::bit_cast<uint32_t>(value)); }
    void WriteDouble(double value) noexcept { WriteU64(std::bit_cast<uint64_t>(value)); }
    void WriteBool(bool value) noexcept { WriteU8(value ? 1 : 0); }

    /// Bytes of the shortest count form of `n`, the form WriteCount writes: 1 for 0 to 253, 3
    /// for 254 to 65535, 5 otherwise (negative values included).
    [[nodiscard]] static constexpr int32_t CountSize(int32_t n) noexcept {
        if (n >= 0 && n < kCount16) {
            return 1;
        }
        return n >= 0 && n <= 0xFFFF ? 3 : 5;
    }

    /// Writes `n` in its shortest count form.
    void WriteCount(int32_t n) noexcept {
        const int32_t size = CountSize(n);
        if (size == 1) {
            WriteU8(static_cast<uint8_t>(n));
        } else if (size == 3) {
            WritePrimitive<3>([n](uint8_t*& p) {
                *p++ = kCount16;
                PutBE16(p, static_cast<uint16_t>(n));
            });
        } else {
            WritePrimitive<5>([n](uint8_t*& p) {
                *p++ = kCount32;
                PutBE32(p, static_cast<uint32_t>(n));
            });
        }
    }

    /// A count, then the `length` bytes at `data` (a null pointer or a negative length writes
    /// the count 0).
    void WriteBytes(const void* data, int32_t length) noexcept;

    /// The string's length as a count, then its bytes; the empty string is the byte 00.
    void WriteString(const XAString<char>& text) noexcept {
        WriteBytes(text.CStr(), text.GetLength());
    }

    /// WriteBytes of the NUL-terminated `text` without its NUL; null writes the count 0.
    void WriteCString(const char* text) noexcept;

    /// The version pair: the data's `version`, then `oldest`, the oldest reader version that can
    /// read the data.
    void WriteVersion(int32_t version, int32_t oldest) noexcept {
        WriteCount(version);
        WriteCount(oldest);
    }

    // Readers return 0 (0.0, false) when the data ends before the value; the transport has then
    // recorded the error. The integer readers return the unsigned bit pattern.

    [[nodiscard]] uint8_t ReadU8() noexcept {
        return ReadPrimitive<uint8_t, 1>([](const uint8_t*& p) { return *p++; });
    }
    [[nodiscard]] uint16_t ReadU16() noexcept {
        return ReadPrimitive<uint16_t, 2>([](const uint8_t*& p) { return GetBE16(p); });
    }
    [[nodiscard]] uint32_t ReadU32() noexcept {
        return ReadPrimitive<uint32_t, 4>([](const uint8_t*& p) { return GetBE32(p); });
    }
    [[nodiscard]] uint64_t ReadU64() noexcept {
        return ReadPrimitive<uint64_t, 8>([](const uint8_t*& p) { return GetBE64(p); });
    }
    [[nodiscard]] float ReadFloat() noexcept { return std::bit_cast<float>(ReadU32()); }
    [[nodiscard]] double ReadDouble() noexcept { return std::bit_cast<double>(ReadU64()); }
    [[nodiscard]] bool ReadBool() noexcept { return ReadU8() != 0; }

    /// A count in any of its forms; the 32-bit form comes back signed.
    [[nodiscard]] int32_t ReadCount() noexcept {
        const uint8_t first = ReadU8();
        if (first < kCount16) {
            return first;
        }
        if (first == kCount16) {
            return ReadU16();
        }
        return static_cast<int32_t>(ReadU32());
    }

    /// Reads a counted string into `out`, keeping at most `maximum` bytes and skipping the rest.
    /// A negative count, or a count larger than what can still arrive, records an error and
    /// gives the empty string (the announced bytes are skipped); so does a block the heap cannot
    /// give ("Out of memory while reading AString!"). Returns the length of `out`.
    int32_t ReadString(XAString<char>& out, int32_t maximum) noexcept;

    /// Reads a count and skips that many bytes.
    void SkipString() noexcept;

    /// Reads `n` bytes into `out`. `n` of 0 or less, or an archive that already has an error,
    /// gives the empty string; so does an error while reading. A block larger than what can
    /// still arrive, or one the heap cannot give, records an error and the bytes are skipped.
    void ReadBytesToString(XAString<char>& out, int32_t n) noexcept;

    /// For a block of `available` bytes whose size the caller has read: records an error when
    /// `available` is below `minimum`, or above `maximum` with `complain` set; stores up to
    /// `maximum` bytes into `buffer` (none when null) and skips the rest. The bytes are consumed
    /// even after an error. Returns the number of bytes stored.
    int32_t ReadCountMinMax(void* buffer, int32_t available, int32_t minimum, int32_t maximum,
                            bool complain) noexcept;

    /// Reads the main version pair. Fails with "Cannot handle incompatible (newer) format!" when
    /// `own` is older than the data's oldest reader, with "Cannot handle incompatible (old)
    /// format!" when the data is older than `oldestAccepted`; otherwise true unless the archive
    /// has an error (the end of the data included).
    [[nodiscard]] bool ReadVersion(int32_t own, int32_t oldestAccepted) noexcept;

    /// ReadVersion(own, 0).
    [[nodiscard]] bool ReadVersionNotNewer(int32_t own) noexcept { return ReadVersion(own, 0); }

    /// ReadVersion, also giving the stored data version.
    [[nodiscard]] bool ReadVersionGet(int32_t own, int32_t oldestAccepted,
                                      int32_t& version) noexcept;

    /// Reads the nested version pair with ReadVersion's two checks and texts, but returns true
    /// whenever both pass, whatever the error record holds. The main pair stays.
    [[nodiscard]] bool ReadSubVersion(int32_t own, int32_t oldestAccepted) noexcept;

    /// ReadSubVersion, also giving the stored data version.
    [[nodiscard]] bool ReadSubVersionGet(int32_t own, int32_t oldestAccepted,
                                         int32_t& version) noexcept;

    /// Judges a version pair that the caller read as two counts (`version`, `oldest`), with
    /// ReadVersion's two checks and texts; true when both pass, whatever the error record holds.
    /// A reader that reads its data through before it judges the pair says data cut short or of
    /// other bytes by its reading's own failure ("End of file!", "Format error!"), which stands
    /// first, rather than as a version that no reader has.
    [[nodiscard]] bool JudgeVersionPair(int32_t own, int32_t oldestAccepted, int32_t version,
                                        int32_t oldest) noexcept;

protected:
    /// Empties the error record (state, code and text), for a derived archive that recovers
    /// from a failure it caused itself.
    void ClearError() noexcept { m_error = CError(); }

    /// The first steps of SeekRel for an archive whose transport keeps a position: a distance of
    /// 0, or a forward one inside the read buffer, is done here and gives true with the new
    /// logical position in `position`. Otherwise pending bytes are flushed (writing) or unread
    /// ones dropped (reading), `move` receives the distance the transport must move, and the
    /// result is false.
    [[nodiscard]] bool SeekWithinBuffer(int32_t distance, int64_t& move,
                                        int32_t& position) noexcept;

private:
    static constexpr uint8_t kCount16 = 0xFE;
    static constexpr uint8_t kCount32 = 0xFF;

    // A position arithmetic result, wrapping at 32 bits as the transport's counts do.
    [[nodiscard]] static int32_t Wrap(int64_t value) noexcept {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    }

    void AdvanceRaw(int32_t count) noexcept {
        m_rawPos = Wrap(static_cast<int64_t>(m_rawPos) + count);
    }

    // Room for `k` bytes in the write buffer (flushing when the buffer could hold them), or null
    // when the buffer is missing or smaller than `k`.
    [[nodiscard]] uint8_t* TakeWrite(int32_t k) noexcept {
        if (m_writeEnd - m_writeCursor >= k) {
            uint8_t* p = m_writeCursor;
            m_writeCursor += k;
            return p;
        }
        return TakeWriteSlow(k);
    }
    [[nodiscard]] uint8_t* TakeWriteSlow(int32_t k) noexcept;

    // The next `k` bytes read: in the read buffer, or in `scratch` when the buffer is missing or
    // smaller than `k`; null when the data ended first.
    [[nodiscard]] const uint8_t* TakeRead(int32_t k, uint8_t* scratch) noexcept {
        if (m_readEnd - m_readCursor >= k) {
            const uint8_t* p = m_readCursor;
            m_readCursor += k;
            return p;
        }
        return TakeReadSlow(k, scratch);
    }
    [[nodiscard]] const uint8_t* TakeReadSlow(int32_t k, uint8_t* scratch) noexcept;

    template <int32_t K, class Put>
    void WritePrimitive(Put put) noexcept {
        uint8_t* p = TakeWrite(K);
        if (p != nullptr) {
            put(p);
            return;
        }
        uint8_t scratch[K];
        uint8_t* s = scratch;
        put(s);
        WriteRaw(scratch, K);
    }

    template <class T, int32_t K, class Get>
    [[nodiscard]] T ReadPrimitive(Get get) noexcept {
        uint8_t scratch[K];
        const uint8_t* p = TakeRead(K, scratch);
        return p != nullptr ? get(p) : T{};
    }

    // Reads a version pair into `pair` and checks it as ReadVersion does; returns whether both
    // checks passed.
    bool ReadVersionPair(int32_t own, int32_t oldestAccepted, int32_t* pair) noexcept;

    CError m_error;

    uint8_t* m_readBase = nullptr;
    int32_t m_readCapacity = 0;
    uint8_t* m_readCursor = nullptr;
    uint8_t* m_readEnd = nullptr;

    uint8_t* m_writeStart = nullptr;
    int32_t m_writeCapacity = 0;
    uint8_t* m_writeCursor = nullptr;
    uint8_t* m_writeEnd = nullptr;

    int32_t m_rawPos = 0;

    // Data version and oldest-reader version, as last read by ReadVersion and ReadSubVersion.
    int32_t m_version[2] = {};
    int32_t m_subVersion[2] = {};

    int32_t m_readCeiling = kDefaultReadCeiling;
};

/// Reads a count n, then n raw bytes into a new shared block of n bytes that `r_block` holds
/// afterwards. Before the block is allocated, n is checked against what can still arrive
/// (CanArrive: an announced size past the end fails with the archive's own error, and the
/// announced bytes are skipped). A block the heap cannot give records "Out of memory!". In every
/// case but a whole read (an error before or during it, n of 0 or less) `r_block` ends empty.
void ReadByteBlock(XRef<uint8_t>& r_block, LArchiveBase& archive) noexcept;
