#pragma once

// Scene files: chunks that objects write when the host saves a scene (ISave) and read back when
// it loads one (ILoad).
//
// The file, all integers little-endian:
//
//     offset 0   "VPSC"              magic
//            4   u32 version         kChunkFileVersion
//            8   chunk, chunk, ...   to the end of the file
//
//     chunk      u16 id | u32 length | length bytes of content
//
// A chunk's content is bytes or chunks, as its reader asks: Read takes bytes from the open
// chunk, OpenChunk takes the next chunk inside it. A writer nests chunks by opening a chunk
// inside another (BeginChunk ... EndChunk); lengths are filled in when a chunk ends.
//
// A file is outside data: ILoad refuses a chunk whose stated length runs past the chunk that
// holds it or past the end of the file (OpenChunk answers IO_ERROR), so no read ever leaves its
// chunk, and no length in the file makes the reader allocate anything.

#include "platform/host/HostTypes.h"

#include <string>
#include <vector>

#pragma GCC visibility push(default)

/// The result of the chunk calls.
enum IOResult : int {
    IO_OK = 0,    ///< done
    IO_END = 1,   ///< no further chunk at this level
    IO_ERROR = 2, ///< failed: bad data, a short read, a call out of place
};

/// The magic of a scene file and the newest version this host writes and reads.
inline constexpr char kChunkFileMagic[4] = {'V', 'P', 'S', 'C'};
inline constexpr ULONG kChunkFileVersion = 1;

/// Writes chunks into memory; the host writes the file when the scene is saved.
class ISave {
public:
    /// Starts a chunk with `id` inside the open chunk (or at the top).
    void BeginChunk(USHORT id);
    /// Ends the innermost open chunk and fills in its length. A chunk of more than 2^32 - 1
    /// bytes, or an EndChunk without an open chunk, marks the save failed.
    void EndChunk();
    /// Appends `bytes` bytes to the open chunk; `written` (when given) receives the count.
    /// IO_ERROR, writing nothing, outside a chunk or for a null buffer with a count.
    IOResult Write(const void* buffer, ULONG bytes, ULONG* written);
    /// Appends the text and its terminating NUL to the open chunk; null writes the empty text.
    IOResult WriteCString(const char* text);

    /// Host: whether every call so far succeeded and no chunk is left open.
    bool Good() const { return !failed && open.empty(); }
    /// Host: the whole file (magic, version and the chunks); empty when the save is not Good.
    std::vector<uint8_t> FileBytes() const;
    /// Host: writes the file through a temporary file and a rename. False, with `error` set and
    /// the old file kept, when the save is not Good or the file cannot be written.
    bool WriteFile(const std::string& path, std::string& error) const;

private:
    bool Append(const void* bytes, size_t count);

    std::vector<uint8_t> chunks;
    std::vector<size_t> open; ///< offsets of the headers of the open chunks
    bool failed = false;
};

/// Reads the chunks of a scene file from memory.
class ILoad {
public:
    /// A reader of the file `bytes` (copied). Call ReadHeader before anything else.
    ILoad(const uint8_t* bytes, size_t size);

    /// Host: checks the magic and the version; false with `error` set for a file that is not a
    /// scene file or is newer than this host.
    bool ReadHeader(std::string& error);

    /// Opens the next chunk inside the open chunk (or at the top of the file): IO_OK, IO_END when
    /// the open chunk (or the file) holds no further chunk, IO_ERROR when the rest is too short
    /// for a chunk header or the chunk's length runs past the chunk holding it or past the file.
    /// After IO_ERROR the level stays broken: further calls there answer IO_ERROR too.
    IOResult OpenChunk();
    /// The id and the content length of the innermost open chunk (0 when none is open).
    USHORT CurChunkID() const;
    ULONG CurChunkLength() const;
    /// The id of the chunk the next OpenChunk would open, or 0 when there is none.
    USHORT PeekNextChunkID();
    /// Leaves the innermost open chunk, skipping what was not read of it. IO_ERROR when no chunk
    /// is open.
    IOResult CloseChunk();
    /// Reads up to `bytes` bytes of the open chunk; `read` (when given) receives the count.
    /// IO_ERROR when the chunk holds fewer (what it holds is read), outside a chunk, or for a
    /// null buffer with a count.
    IOResult Read(void* buffer, ULONG bytes, ULONG* read);
    /// Reads the rest of the open chunk as a text, up to its first NUL. `*text` points to a copy
    /// the reader owns until its next ReadCStringChunk. IO_ERROR outside a chunk.
    IOResult ReadCStringChunk(char** text);

private:
    struct Open {
        USHORT id;
        size_t begin;
        size_t end;
    };

    /// The end of the innermost open chunk, or of the file.
    size_t LevelEnd() const;
    /// Whether a chunk header at `pos` is whole and its length fits in `end`.
    bool ChunkFits(size_t pos, size_t end) const;

    std::vector<uint8_t> data;
    size_t pos = 0;
    std::vector<Open> open;
    /// The depth at which OpenChunk met a bad chunk (-1: none).
    int brokenDepth = -1;
    std::string text;
};

#pragma GCC visibility pop
