/*
 * Moves bytes between callers and a derived archive's transport, and builds strings, blocks and
 * version checks on top. The inline primitives of the header come here through TakeReadSlow and
 * TakeWriteSlow once a buffer cannot serve them, and from there reach the Unbuffered calls. The
 * raw position is advanced by whoever called the transport, by the count it returned, so Tell
 * stays right after short transfers. Readers of counted data take the count, ask CanArrive, and
 * only then allocate; when they refuse a field they skip its announced bytes, so that the next
 * field is read from its proper place.
 */
#include "system/archive/LArchiveBase.h"

#include "system/base/FormatNumber.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The chunk for skipping through an archive that has no read buffer.
constexpr int32_t kSkipChunk = 512;

} // namespace

// Uses the read buffer's memory as scratch space, so the buffer must hold no unread bytes; SkipRaw
// empties it first and also advances the raw position afterwards. Without a buffer, a skip of 700
// to 1000 bytes asks for 512 bytes, then, if it got them, for at least 188 and at most 488.
int32_t LArchiveBase::UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept {
    uint8_t local[kSkipChunk];
    uint8_t* chunkMemory = m_readBase != nullptr ? m_readBase : local;
    const int32_t chunkCapacity = m_readBase != nullptr ? m_readCapacity : kSkipChunk;
    int32_t total = 0;
    while (total < maximum) {
        const int32_t chunk = std::min(maximum - total, chunkCapacity);
        const int32_t want = std::clamp(minimum - total, 0, chunk);
        const int32_t n = UnbufferedReadRaw(chunkMemory, want, chunk);
        if (n <= 0) {
            break;
        }
        total += n;
        if (total >= minimum) {
            break;
        }
    }
    return total;
}

int32_t LArchiveBase::SeekRel(int32_t /*distance*/) noexcept {
    SetError("LArchiveBase::SeekRel () unsupported!");
    return Tell();
}

void LArchiveBase::Reset() noexcept {
    // Flushing comes first, while the write pointers are still valid. The error it may record and
    // the position it advances are both cleared below.
    Flush();
    m_error = CError();
    SetReadBuffer(nullptr, 0);
    m_writeStart = m_writeCursor = m_writeEnd = nullptr;
    m_writeCapacity = 0;
    m_rawPos = 0;
    m_version[0] = m_version[1] = 0;
    m_subVersion[0] = m_subVersion[1] = 0;
}

void LArchiveBase::SetReadBuffer(void* buffer, int32_t capacity) noexcept {
    if (buffer == nullptr || capacity <= 0) {
        m_readBase = m_readCursor = m_readEnd = nullptr;
        m_readCapacity = 0;
        return;
    }
    m_readBase = m_readCursor = m_readEnd = static_cast<uint8_t*>(buffer);
    m_readCapacity = capacity;
}

void LArchiveBase::SetWriteBuffer(void* buffer, int32_t capacity) noexcept {
    // The pending bytes still lie in the old buffer, so its memory must be valid until this call
    // has returned.
    Flush();
    if (buffer == nullptr || capacity <= 0) {
        m_writeStart = m_writeCursor = m_writeEnd = nullptr;
        m_writeCapacity = 0;
        return;
    }
    m_writeStart = m_writeCursor = static_cast<uint8_t*>(buffer);
    m_writeCapacity = capacity;
    m_writeEnd = m_writeStart + capacity;
}

// Solves Tell's formula for the raw position. With 20 unread bytes, position 100 gives raw 120,
// and Tell returns 120 - 20 = 100. With 5 pending bytes and no read buffer it gives raw 95, which
// becomes 100 when they are flushed.
void LArchiveBase::SetPos(int32_t position) noexcept {
    if (m_readBase != nullptr) {
        m_rawPos = Wrap(static_cast<int64_t>(position) + GetReadAvail());
    } else {
        m_rawPos = Wrap(static_cast<int64_t>(position) - (m_writeCursor - m_writeStart));
    }
}

int32_t LArchiveBase::Seek(int32_t position) noexcept {
    const int32_t here = Tell();
    if (here == position) {
        return here;
    }
    // Taken in 64 bits because the difference of two 32-bit positions can overflow 32 bits.
    const int64_t distance = static_cast<int64_t>(position) - here;
    return SeekRel(static_cast<int32_t>(std::clamp<int64_t>(distance, INT32_MIN, INT32_MAX)));
}

bool LArchiveBase::SeekWithinBuffer(int32_t distance, int64_t& move, int32_t& position) noexcept {
    move = distance;
    if (distance == 0) {
        position = Tell();
        return true;
    }
    // After the flush the transport stands at the logical position, so the distance in move needs
    // no correction. On a false result position is left unset; the caller fills it after moving
    // the transport.
    if (m_writeStart != nullptr) {
        Flush();
        return false;
    }
    const int32_t unread = GetReadAvail();
    if (distance > 0 && distance <= unread) {
        m_readCursor += distance;
        position = Tell();
        return true;
    }
    // The transport stands after the unread bytes.
    DiscardReadBuffer();
    // The transport is ahead of the logical position by the unread bytes. With 10 unread, a seek
    // by 30 moves it by 20, and a seek by -5 moves it by -15.
    move -= unread;
    return false;
}

int32_t LArchiveBase::FillReadBuffer(int32_t count) noexcept {
    int32_t unread = GetReadAvail();
    if (unread >= count || m_readBase == nullptr) {
        return unread;
    }
    // Slides the unread bytes to the front to make the whole remaining capacity usable. The two
    // ranges can overlap, hence memmove. Pointers taken earlier from GetReadCursor no longer point
    // at the same bytes.
    if (unread > 0 && m_readCursor != m_readBase) {
        std::memmove(m_readBase, m_readCursor, static_cast<size_t>(unread));
    }
    m_readCursor = m_readBase;
    m_readEnd = m_readBase + unread;
    const int32_t room = m_readCapacity - unread;
    // Only the missing part is demanded, but the transport may fill all the room. With capacity
    // 100, 10 unread and a count of 50, it is asked for 40 to 90 bytes. A count above the capacity
    // is cut to the room, so the result can then be less than the count.
    const int32_t minimum = std::clamp(count - unread, 0, room);
    const int32_t n = UnbufferedReadRaw(m_readEnd, minimum, room);
    if (n > 0) {
        m_readEnd += n;
        AdvanceRaw(n);
        unread += n;
    }
    return unread;
}

int32_t LArchiveBase::ReadRaw(void* buffer, int32_t minimum, int32_t maximum) noexcept {
    if (buffer == nullptr) {
        return SkipRaw(minimum, maximum);
    }
    if (maximum <= 0) {
        return 0;
    }
    minimum = std::clamp(minimum, 0, maximum);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t total = std::min(maximum, GetReadAvail());
    if (total > 0) {
        std::memcpy(out, m_readCursor, static_cast<size_t>(total));
        m_readCursor += total;
    }
    // Once the minimum is met the transport is not called, so a caller that accepts less does not
    // wait for more data. Past this point the buffer has been used up completely, because total is
    // below maximum.
    if (total >= minimum) {
        return total;
    }
    const int32_t restMinimum = minimum - total;
    const int32_t restMaximum = maximum - total;
    // Without a read buffer the capacity is 0, so this branch is taken and FillReadBuffer below is
    // not reached.
    if (restMaximum >= m_readCapacity) {
        // As large as the buffer: straight into the caller's memory, not copied twice.
        const int32_t n = UnbufferedReadRaw(out + total, restMinimum, restMaximum);
        if (n > 0) {
            AdvanceRaw(n);
            total += n;
        }
        return total;
    }
    // The fill may fetch more than the caller wants; the surplus stays unread for the next call.
    // The rest is smaller than the capacity here, so its minimum fits into the buffer.
    const int32_t take = std::min(restMaximum, FillReadBuffer(restMinimum));
    if (take > 0) {
        std::memcpy(out + total, m_readCursor, static_cast<size_t>(take));
        m_readCursor += take;
        total += take;
    }
    return total;
}

int32_t LArchiveBase::SkipRaw(int32_t minimum, int32_t maximum) noexcept {
    if (maximum < 0) {
        return 0;
    }
    const int32_t unread = GetReadAvail();
    if (unread >= maximum) {
        m_readCursor += maximum;
        return maximum;
    }
    // The unread bytes are given up before the transport skips, since UnbufferedSkipRaw may
    // overwrite their memory.
    m_readCursor = m_readEnd;
    int32_t total = unread;
    if (total < minimum) {
        const int32_t n = UnbufferedSkipRaw(minimum - total, maximum - total);
        if (n > 0) {
            AdvanceRaw(n);
            total += n;
        }
    }
    return total;
}

void LArchiveBase::WriteRaw(const void* buffer, int32_t length) noexcept {
    if (length <= 0 || buffer == nullptr) {
        return;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    const int32_t room = static_cast<int32_t>(m_writeEnd - m_writeCursor);
    const bool nothingPending = m_writeCursor == m_writeStart;
    // With capacity 100 and 30 bytes pending the room is 70. A write of 170 would leave 100 after
    // filling the room, a full buffer again, so it goes direct. A write of 150 fills the room,
    // flushes, and leaves 80 in the buffer. With nothing pending, 100 bytes already go direct. No
    // buffer means capacity 0, which also leads here.
    if ((length >= m_writeCapacity && nothingPending) || length - room >= m_writeCapacity) {
        // Too large to pass through the buffer: straight to the transport.
        Flush();
        const int32_t n = UnbufferedWriteRaw(in, length);
        if (n > 0) {
            AdvanceRaw(n);
        }
        return;
    }
    const int32_t first = std::min(length, room);
    std::memcpy(m_writeCursor, in, static_cast<size_t>(first));
    m_writeCursor += first;
    if (first == length) {
        return;
    }
    Flush();
    const int32_t rest = length - first;
    // The test above guarantees that the rest is smaller than the capacity, so it fits into the
    // buffer just emptied.
    std::memcpy(m_writeCursor, in + first, static_cast<size_t>(rest));
    m_writeCursor += rest;
}

void LArchiveBase::Flush() noexcept {
    const auto pending = static_cast<int32_t>(m_writeCursor - m_writeStart);
    if (pending <= 0) {
        return;
    }
    m_writeCursor = m_writeStart;
    const int32_t n = UnbufferedWriteRaw(m_writeStart, pending);
    if (n > 0) {
        // Only the bytes taken count. If the transport takes 6 of 10 pending bytes, the logical
        // position falls back by 4.
        AdvanceRaw(n);
    }
}

XAString<char> LArchiveBase::ReadAllToString() noexcept {
    XAString<char> out;
    ReadBytesToString(out, GetSize());
    return out;
}

uint8_t* LArchiveBase::TakeWriteSlow(int32_t k) noexcept {
    // Null sends WritePrimitive to its scratch bytes and WriteRaw. Otherwise the flush leaves the
    // whole capacity free, which is enough for k.
    if (m_writeCapacity < k) {
        return nullptr;
    }
    Flush();
    uint8_t* p = m_writeCursor;
    m_writeCursor += k;
    return p;
}

const uint8_t* LArchiveBase::TakeReadSlow(int32_t k, uint8_t* scratch) noexcept {
    // The pointer returned leads into the read buffer and holds only until the next fill. When the
    // data ends early, the few bytes left stay unread in the buffer, and the primitive reads as 0.
    if (m_readCapacity >= k) {
        if (FillReadBuffer(k) < k) {
            return nullptr;
        }
        const uint8_t* p = m_readCursor;
        m_readCursor += k;
        return p;
    }
    return ReadRaw(scratch, k, k) == k ? scratch : nullptr;
}

void LArchiveBase::WriteBytes(const void* data, int32_t length) noexcept {
    if (data == nullptr || length < 0) {
        // The count written must match the bytes that follow, or a reader would lose its place; so
        // both become 0 together.
        length = 0;
    }
    WriteCount(length);
    WriteRaw(data, length);
}

void LArchiveBase::WriteCString(const char* text) noexcept {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    WriteBytes(text, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
}

bool LArchiveBase::CanArrive(uint64_t announced, uint64_t allocate) noexcept {
    if (announced <= static_cast<uint64_t>(GetReadAvail())) {
        return true;
    }
    char announcedText[kFormatInt64Size];
    if (CanSeek()) {
        const int64_t left = static_cast<int64_t>(GetSize()) - Tell();
        // A position beyond the size makes left negative. It is tested before the cast, which
        // would turn it into a huge number and let the check pass.
        if (left >= 0 && announced <= static_cast<uint64_t>(left)) {
            return true;
        }
        char leftText[kFormatInt64Size];
        FormatUInt64(announcedText, announced);
        FormatInt64(leftText, left);
        SetError(XAString<char>::Format("LArchiveBase: %s bytes announced, but only %s left!",
                                        announcedText, leftText)
                     .CStr());
        return false;
    }
    // Only the memory to be allocated is limited here, not the amount announced: a string of 100
    // MB of which 256 bytes are kept passes the default ceiling, and the rest is skipped.
    if (allocate <= static_cast<uint64_t>(std::max(m_readCeiling, 0))) {
        return true;
    }
    FormatUInt64(announcedText, announced);
    SetError(XAString<char>::Format("LArchiveBase: %s bytes announced, over the limit of %d!",
                                    announcedText, m_readCeiling)
                 .CStr());
    return false;
}

int32_t LArchiveBase::ReadString(XAString<char>& out, int32_t maximum) noexcept {
    const int32_t n = ReadCount();
    if (n > 0 && n <= maximum && n <= GetReadAvail()) {
        // The whole string waits in the read buffer: one copy, nothing to check or skip.
        char* bytes = out.GetBufferForOverwrite(n);
        if (bytes != nullptr) {
            std::memcpy(bytes, m_readCursor, static_cast<size_t>(n));
            m_readCursor += n;
            return n;
        }
    }
    // With a count of 300 and a maximum of 100, 100 bytes are kept and 200 skipped. With a maximum
    // of 0 nothing is allocated, so the check is left out and the whole string is skipped.
    const int32_t keep = std::min(n, std::max(maximum, 0));
    if (keep > 0 && !CanArrive(n, keep)) {
        out = XAString<char>();
        static_cast<void>(SkipRaw(n, n));
        return 0;
    }
    // The block is not cleared first: the read overwrites it, and only what the data does not
    // hold is cleared after.
    char* bytes = out.GetBufferForOverwrite(keep);
    const int32_t length = out.GetLength();
    // The minimum is the length the string really got. A negative count lies below it, so
    // ReadCountMinMax records its own text first, and the out-of-memory text below does not
    // replace it.
    const int32_t stored = ReadCountMinMax(bytes, n, length, length, false);
    if (stored < length) {
        std::memset(bytes + stored, 0, static_cast<size_t>(length - stored));
    }
    // A block the heap could not give, or a negative count.
    if (length != keep) {
        out = XAString<char>();
        SetError("Out of memory while reading AString!");
    }
    return out.GetLength();
}

void LArchiveBase::SkipString() noexcept {
    const int32_t n = ReadCount();
    static_cast<void>(SkipRaw(n, n));
}

void LArchiveBase::ReadBytesToString(XAString<char>& out, int32_t n) noexcept {
    out = XAString<char>();
    if (n <= 0 || HasError()) {
        return;
    }
    if (!CanArrive(n, n)) {
        static_cast<void>(SkipRaw(n, n));
        return;
    }
    // Read into a separate block, so that out stays empty if an error turns up on the way. A short
    // read without a recorded error still gives n bytes, the missing ones zero.
    XAString<char> block;
    char* bytes = block.GetBufferForOverwrite(n);
    if (bytes == nullptr) {
        SetError("Out of memory while reading AString!");
        static_cast<void>(SkipRaw(n, n));
        return;
    }
    const int32_t got = ReadRaw(bytes, n, n);
    if (got < n) {
        std::memset(bytes + got, 0, static_cast<size_t>(n - got));
    }
    if (!HasError()) {
        out = std::move(block);
    }
}

int32_t LArchiveBase::ReadCountMinMax(void* buffer, int32_t available, int32_t minimum,
                                      int32_t maximum, bool complain) noexcept {
    if (available < minimum) {
        SetError(XAString<char>::Format(
                     "LArchiveBase::ReadCountMinMax: %d bytes available, but min %d bytes "
                     "required!",
                     available, minimum)
                     .CStr());
    } else if (available > maximum && complain) {
        SetError(XAString<char>::Format(
                     "LArchiveBase::ReadCountMinMax: %d bytes available, but max %d bytes "
                     "expected!",
                     available, maximum)
                     .CStr());
    }
    if (available <= 0) {
        return 0;
    }
    // With 12 bytes available and a maximum of 8, 8 are stored and 4 skipped. A null buffer takes
    // nothing, so all 12 are skipped.
    const int32_t take = buffer != nullptr ? std::clamp(maximum, 0, available) : 0;
    const int32_t stored = take > 0 ? ReadRaw(buffer, take, take) : 0;
    const int32_t rest = available - take;
    static_cast<void>(SkipRaw(rest, rest));
    return stored;
}

bool LArchiveBase::ReadVersionPair(int32_t own, int32_t oldestAccepted, int32_t* pair) noexcept {
    // Both counts are read before either is judged, so the archive stands behind the pair even
    // when the version is refused.
    pair[0] = ReadCount();
    pair[1] = ReadCount();
    return JudgeVersionPair(own, oldestAccepted, pair[0], pair[1]);
}

bool LArchiveBase::JudgeVersionPair(int32_t own, int32_t oldestAccepted, int32_t version,
                                    int32_t oldest) noexcept {
    // A reader of version 5 accepts the pair 7, 4, because newer data may still allow older
    // readers, but refuses 7, 6. When both checks would fail, the newer-format text is the one
    // recorded.
    if (own < oldest) {
        SetError("Cannot handle incompatible (newer) format!");
        return false;
    }
    if (version < oldestAccepted) {
        SetError("Cannot handle incompatible (old) format!");
        return false;
    }
    return true;
}

bool LArchiveBase::ReadVersion(int32_t own, int32_t oldestAccepted) noexcept {
    // A pair cut off by the end of the data reads as zeros, which can pass both checks; the error
    // test catches that case.
    return ReadVersionPair(own, oldestAccepted, m_version) && !HasError();
}

bool LArchiveBase::ReadVersionGet(int32_t own, int32_t oldestAccepted, int32_t& version) noexcept {
    const bool ok = ReadVersion(own, oldestAccepted);
    version = m_version[0];
    return ok;
}

bool LArchiveBase::ReadSubVersion(int32_t own, int32_t oldestAccepted) noexcept {
    return ReadVersionPair(own, oldestAccepted, m_subVersion);
}

bool LArchiveBase::ReadSubVersionGet(int32_t own, int32_t oldestAccepted,
                                     int32_t& version) noexcept {
    const bool ok = ReadSubVersion(own, oldestAccepted);
    version = m_subVersion[0];
    return ok;
}

void ReadByteBlock(XRef<uint8_t>& r_block, LArchiveBase& archive) noexcept {
    r_block.Reset();
    const int32_t n = archive.ReadCount();
    // After an error the count may be just the zero of a failed read, so nothing is allocated or
    // skipped for it.
    if (archive.HasError() || n <= 0) {
        return;
    }
    if (!archive.CanArrive(static_cast<uint64_t>(n))) {
        static_cast<void>(archive.SkipRaw(n, n));
        return;
    }
    uint8_t* bytes = r_block.NewArrayToFill(n, n);
    if (bytes == nullptr) {
        archive.SetError("Out of memory!");
        static_cast<void>(archive.SkipRaw(n, n));
        return;
    }
    // A partly filled block is dropped, not padded with zeros as ReadBytesToString does, so a
    // block that is held has all n bytes from the data.
    if (archive.ReadRaw(bytes, n, n) < n || archive.HasError()) {
        r_block.Reset();
    }
}
