/*
 * Builds scene files in memory and walks them again. ISave appends everything to one byte vector
 * and stacks the offsets of open headers, so that EndChunk can go back and fill in a length; a
 * failure is remembered, and no file comes out until every chunk is closed. ILoad works on its own
 * copy with one position and a stack of open content ranges. ReadHeader must come first, as it
 * puts the position behind the file header; from there OpenChunk checks each length against the
 * enclosing range, which is what the bounds in the read calls rest on.
 */
#include "platform/host/Chunks.h"

#include "platform/host/HostInternal.h"

#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 8;      ///< magic and version
constexpr size_t kChunkHeaderBytes = 6; ///< id and length

void PutLittle(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Takes at most 4 bytes, highest first: the bytes 34 12 (hex) give 0x12, then 0x1200 | 0x34 =
// 0x1234.
uint32_t GetLittle(const uint8_t* in, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

} // namespace

bool ISave::Append(const void* bytes, size_t count) {
    try {
        const auto* first = static_cast<const uint8_t*>(bytes);
        chunks.insert(chunks.end(), first, first + count);
    } catch (const std::bad_alloc&) {
        failed = true;
        return false;
    }
    return true;
}

void ISave::BeginChunk(USHORT id) {
    uint8_t header[kChunkHeaderBytes] = {};
    PutLittle(header, id, 2);
    // An offset rather than a pointer, since later appends may move the vector's memory.
    const size_t at = chunks.size();
    if (!Append(header, sizeof header)) {
        return;
    }
    try {
        open.push_back(at);
    } catch (const std::bad_alloc&) {
        failed = true;
        // Takes the header back out, because without an entry in `open` its length could never be
        // filled in.
        chunks.resize(at);
    }
}

void ISave::EndChunk() {
    if (open.empty()) {
        failed = true;
        return;
    }
    const size_t at = open.back();
    open.pop_back();
    // Content starts after the 6-byte header: a header at 0 and 10 bytes of content make the size
    // 16, so the length is 16 - 0 - 6 = 10. Nested chunks count with their headers.
    const size_t length = chunks.size() - at - kChunkHeaderBytes;
    if (length > 0xFFFFFFFFu) {
        failed = true;
        return;
    }
    PutLittle(chunks.data() + at + 2, length, 4);
}

IOResult ISave::Write(const void* buffer, ULONG bytes, ULONG* written) {
    if (written) {
        *written = 0;
    }
    if (open.empty() || (buffer == nullptr && bytes > 0)) {
        return IO_ERROR;
    }
    if (bytes > 0 && !Append(buffer, bytes)) {
        return IO_ERROR;
    }
    if (written) {
        *written = bytes;
    }
    return IO_OK;
}

IOResult ISave::WriteCString(const char* text) {
    const char* value = text ? text : "";
    const size_t length = std::strlen(value) + 1;
    // Write takes a ULONG, so a longer text would be cut short by the cast below.
    if (length > 0xFFFFFFFFu) {
        return IO_ERROR;
    }
    ULONG written = 0;
    return Write(value, static_cast<ULONG>(length), &written);
}

std::vector<uint8_t> ISave::FileBytes() const {
    std::vector<uint8_t> file;
    if (!Good()) {
        return file;
    }
    file.resize(kHeaderBytes);
    std::memcpy(file.data(), kChunkFileMagic, 4);
    PutLittle(file.data() + 4, kChunkFileVersion, 4);
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

bool ISave::WriteFile(const std::string& path, std::string& error) const {
    if (!Good()) {
        error = "the scene's chunks could not be written completely";
        return false;
    }
    std::vector<uint8_t> file;
    try {
        file = FileBytes();
    } catch (const std::bad_alloc&) {
        error = "out of memory writing '" + path + "'";
        return false;
    }
    return host_internal::ReplaceFile(
        path,
        [&file, &path](std::FILE* out, std::string& failure) {
            if (std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
                failure = "cannot write '" + path + "'";
                return false;
            }
            return true;
        },
        error);
}

ILoad::ILoad(const uint8_t* bytes, size_t size) {
    if (bytes != nullptr && size > 0) {
        data.assign(bytes, bytes + size);
    }
}

bool ILoad::ReadHeader(std::string& error) {
    if (data.size() < kHeaderBytes || std::memcmp(data.data(), kChunkFileMagic, 4) != 0) {
        error = "not a scene file (no \"VPSC\" at its start)";
        return false;
    }
    const uint32_t version = GetLittle(data.data() + 4, 4);
    if (version == 0 || version > kChunkFileVersion) {
        error = "scene file version " + std::to_string(version) + " (this host reads version " +
                std::to_string(kChunkFileVersion) + ")";
        return false;
    }
    pos = kHeaderBytes;
    open.clear();
    // Together with the two lines above, this lets a second call start again at the first chunk.
    brokenDepth = -1;
    return true;
}

size_t ILoad::LevelEnd() const {
    return open.empty() ? data.size() : open.back().end;
}

bool ILoad::ChunkFits(size_t at, size_t end) const {
    // The order matters: the sizes are unsigned, so `end - at` would wrap if `at` were beyond
    // `end`.
    if (at > end || end - at < kChunkHeaderBytes) {
        return false;
    }
    const size_t length = GetLittle(data.data() + at + 2, 4);
    // Comparing with the room left avoids a sum that could overflow. With 16 bytes from `at` to
    // `end`, lengths up to 10 fit.
    return length <= end - at - kChunkHeaderBytes;
}

IOResult ILoad::OpenChunk() {
    const int depth = static_cast<int>(open.size());
    if (brokenDepth == depth) {
        return IO_ERROR;
    }
    const size_t end = LevelEnd();
    // Only a level used up exactly ends normally; 1 to 5 leftover bytes cannot hold a header and
    // fail in the check below.
    if (pos >= end) {
        return IO_END;
    }
    if (!ChunkFits(pos, end)) {
        brokenDepth = depth;
        return IO_ERROR;
    }
    const USHORT id = static_cast<USHORT>(GetLittle(data.data() + pos, 2));
    const size_t begin = pos + kChunkHeaderBytes;
    const size_t length = GetLittle(data.data() + pos + 2, 4);
    try {
        open.push_back(Open{id, begin, begin + length});
    } catch (const std::bad_alloc&) {
        brokenDepth = depth;
        return IO_ERROR;
    }
    // The position moves to the content, not past it, so Read and a nested OpenChunk both continue
    // from here. CloseChunk is what leads to the next sibling.
    pos = begin;
    return IO_OK;
}

USHORT ILoad::CurChunkID() const {
    return open.empty() ? 0 : open.back().id;
}

ULONG ILoad::CurChunkLength() const {
    return open.empty() ? 0 : static_cast<ULONG>(open.back().end - open.back().begin);
}

USHORT ILoad::PeekNextChunkID() {
    const int depth = static_cast<int>(open.size());
    // Peeking at a bad chunk answers 0 without marking the level broken; that is left to
    // OpenChunk. A chunk whose id is 0 looks the same as none.
    if (brokenDepth == depth || !ChunkFits(pos, LevelEnd())) {
        return 0;
    }
    return static_cast<USHORT>(GetLittle(data.data() + pos, 2));
}

IOResult ILoad::CloseChunk() {
    if (open.empty()) {
        return IO_ERROR;
    }
    // Jumps to the stored end wherever reading stopped, so unread content or a broken level inside
    // does not disturb the chunks that follow.
    pos = open.back().end;
    open.pop_back();
    // A level that broke inside the chunk is left with it.
    if (brokenDepth > static_cast<int>(open.size())) {
        brokenDepth = -1;
    }
    return IO_OK;
}

IOResult ILoad::Read(void* buffer, ULONG bytes, ULONG* read) {
    if (read) {
        *read = 0;
    }
    if (open.empty() || (buffer == nullptr && bytes > 0)) {
        return IO_ERROR;
    }
    // Cannot wrap: the position never passes the innermost chunk's end, as a nested chunk was
    // checked to end within its parent.
    const size_t available = open.back().end - pos;
    const size_t count = bytes < available ? bytes : available;
    if (count > 0) {
        std::memcpy(buffer, data.data() + pos, count);
    }
    pos += count;
    if (read) {
        *read = static_cast<ULONG>(count);
    }
    // A short read still hands over and consumes what was there: asking for 8 bytes with 5 left
    // copies 5 and answers IO_ERROR.
    return count == bytes ? IO_OK : IO_ERROR;
}

IOResult ILoad::ReadCStringChunk(char** out) {
    if (out) {
        *out = nullptr;
    }
    if (open.empty() || out == nullptr) {
        return IO_ERROR;
    }
    const size_t end = open.back().end;
    const auto* first = data.data() + pos;
    const auto* last = data.data() + end;
    // The search stops at the chunk's end, so a text without a NUL is taken whole instead of
    // running into the next chunk.
    const auto* nul = static_cast<const uint8_t*>(std::memchr(first, 0, end - pos));
    try {
        text.assign(first, nul ? nul : last);
    } catch (const std::bad_alloc&) {
        return IO_ERROR;
    }
    // Bytes after the NUL are skipped too, leaving nothing more to read in this chunk.
    pos = end;
    *out = text.data();
    return IO_OK;
}
