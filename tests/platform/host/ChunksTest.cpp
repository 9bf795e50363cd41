/*
 * Checks the chunk file format by writing with ISave, reading with ILoad and comparing both with
 * byte lists spelled out by hand. A chunk is a two-byte id, a four-byte length of its content and
 * the content itself, least significant byte first, and content may hold further chunks. The tests
 * pair each BeginChunk with an EndChunk and each successful OpenChunk with a CloseChunk, except
 * where an unpaired call or an early end is the point. Damaged lengths, reads past a chunk's end,
 * bad headers and refused saves must show as error results, with the reader or the earlier file
 * still usable.
 */
#include "platform/host/Chunks.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// The file header: magic and version 1.
const Bytes kHeader = {'V', 'P', 'S', 'C', 1, 0, 0, 0};

Bytes File(std::initializer_list<uint8_t> chunks) {
    Bytes file = kHeader;
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

/// A reader of `file` past its header.
ILoad Reader(const Bytes& file) {
    ILoad load(file.data(), file.size());
    std::string error;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(load.ReadHeader(error)) << error;
    return load;
}

/// A chunk 0x0102 of three bytes holding a chunk 7 with the text "ab".
ISave Nested() {
    ISave save;
    // The two bytes of the id differ, so a swapped byte order would show in the file: 0x0102 is
    // stored as 02 01.
    save.BeginChunk(0x0102);
    const uint8_t bytes[3] = {1, 2, 3};
    ULONG written = 0;
    EXPECT_EQ(save.Write(bytes, 3, &written), IO_OK);
    EXPECT_EQ(written, 3u);
    save.BeginChunk(7);
    EXPECT_EQ(save.WriteCString("ab"), IO_OK);
    save.EndChunk();
    save.EndChunk();
    return save;
}

// The inner length is 3, for 'a', 'b' and the closing NUL. The outer one is 3 + 6 + 3 = 12, known
// only once the inner chunk has ended.
TEST(ChunksTest, NestedChunksByteForByte) {
    const ISave save = Nested();
    ASSERT_TRUE(save.Good());
    // Lengths count the content: 3 bytes and the inner chunk's 6 + 3.
    const Bytes expected = File({0x02, 0x01, 12, 0, 0, 0, 1, 2, 3, 7, 0, 3, 0, 0, 0, 'a', 'b', 0});
    EXPECT_EQ(save.FileBytes(), expected);
}

TEST(ChunksTest, ReadsWhatItWrote) {
    const Bytes file = Nested().FileBytes();
    ILoad load = Reader(file);
    // Peeking does not consume the header: the OpenChunk after it still opens this same chunk.
    EXPECT_EQ(load.PeekNextChunkID(), 0x0102);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 0x0102);
    EXPECT_EQ(load.CurChunkLength(), 12u);
    uint8_t bytes[3] = {};
    ULONG read = 0;
    ASSERT_EQ(load.Read(bytes, 3, &read), IO_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(bytes[2], 3);
    // The rest of the chunk is a chunk, because the reader asks for one.
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 7);
    char* text = nullptr;
    ASSERT_EQ(load.ReadCStringChunk(&text), IO_OK);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    // The 3 raw bytes and the 9 of the inner chunk use up all 12, so the outer chunk has no
    // further child. IO_END speaks for the current level only, and the same answer comes from the
    // file's level once the outer chunk is closed.
    EXPECT_EQ(load.OpenChunk(), IO_END);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    EXPECT_EQ(load.OpenChunk(), IO_END);
    EXPECT_EQ(load.CloseChunk(), IO_ERROR) << "no chunk is open";
}

TEST(ChunksTest, SkipsWhatItDoesNotRead) {
    ISave save;
    for (USHORT id : {1, 2, 3}) {
        save.BeginChunk(id);
        save.WriteCString(id == 2 ? nullptr : "text");
        save.EndChunk();
    }
    const Bytes file = save.FileBytes();
    ILoad load = Reader(file);
    std::vector<std::string> texts;
    while (load.OpenChunk() == IO_OK) {
        char* text = nullptr;
        // Chunk 1 is opened but its text is left unread, so CloseChunk has to move past the
        // remaining content for chunk 2 to be found.
        if (load.CurChunkID() != 1 && load.ReadCStringChunk(&text) == IO_OK) {
            texts.emplace_back(text);
        }
        load.CloseChunk();
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"", "text"})) << "a null text is written empty";
}

// Each row: chunk bytes after the header, and what the first reads give.
TEST(ChunksTest, RefusesChunksLongerThanTheirRoom) {
    struct Row {
        const char* what;
        Bytes chunks;
        IOResult outer;
        IOResult inner; ///< OpenChunk inside the outer chunk, when that opened
    };
    const Row rows[] = {
        {"a chunk past the end of the file", {1, 0, 200, 0, 0, 0, 9}, IO_ERROR, IO_ERROR},
        {"a length of 2^32 - 1", {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9}, IO_ERROR, IO_ERROR},
        {"a header cut short", {1, 0, 1}, IO_ERROR, IO_ERROR},
        {"an inner chunk past its parent",
         {1, 0, 8, 0, 0, 0, 2, 0, 10, 0, 0, 0, 1, 2},
         IO_OK,
         IO_ERROR},
        {"an inner header cut by its parent", {1, 0, 3, 0, 0, 0, 2, 0, 0}, IO_OK, IO_ERROR},
        {"an inner chunk that fits", {1, 0, 7, 0, 0, 0, 2, 0, 1, 0, 0, 0, 5}, IO_OK, IO_OK},
    };
    // A child must fit in what its parent has left. In the fourth row the parent holds 8 bytes, 6
    // for the child's header and 2 of content, while the child claims 10. In the last row 6 + 1
    // fills the parent's 7 exactly.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes file = kHeader;
        file.insert(file.end(), row.chunks.begin(), row.chunks.end());
        ILoad load = Reader(file);
        const IOResult outer = load.OpenChunk();
        EXPECT_EQ(outer, row.outer);
        if (outer != IO_OK) {
            EXPECT_EQ(load.OpenChunk(), IO_ERROR) << "the level stays broken";
            continue;
        }
        EXPECT_EQ(load.OpenChunk(), row.inner);
        if (row.inner == IO_ERROR) {
            uint8_t byte = 0;
            ULONG read = 0;
            // A second try gives the same error instead of taking the leftover bytes for a new
            // header.
            EXPECT_EQ(load.OpenChunk(), IO_ERROR);
            // The broken level is left with its chunk; the file's level goes on.
            EXPECT_EQ(load.CloseChunk(), IO_OK);
            EXPECT_EQ(load.Read(&byte, 1, &read), IO_ERROR) << "outside every chunk";
            // The outer chunk's own length was sound and reached the end of the file, so closing
            // it leaves nothing to open.
            EXPECT_EQ(load.OpenChunk(), IO_END);
        }
    }
}

TEST(ChunksTest, ReadsStopAtTheChunksEnd) {
    const Bytes file = File({1, 0, 2, 0, 0, 0, 'x', 'y', 2, 0, 1, 0, 0, 0, 'z'});
    ILoad load = Reader(file);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    char bytes[8] = {};
    // Starts at a value no read here can give, so the count must come from the call, even when it
    // fails.
    ULONG read = 99;
    EXPECT_EQ(load.Read(bytes, 8, &read), IO_ERROR);
    EXPECT_EQ(read, 2u) << "what the chunk holds is read";
    EXPECT_EQ(std::string(bytes, 2), "xy");
    EXPECT_EQ(load.Read(bytes, 1, &read), IO_ERROR);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(load.Read(nullptr, 1, &read), IO_ERROR);
    load.CloseChunk();
    // The failed reads did not run into the second chunk or spoil the file's level.
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    char* text = nullptr;
    ASSERT_EQ(load.ReadCStringChunk(&text), IO_OK);
    EXPECT_STREQ(text, "z") << "a text without NUL ends with its chunk";
}

TEST(ChunksTest, HeadersAndMisuse) {
    struct Row {
        const char* what;
        Bytes file;
        bool good;
    };
    const Row rows[] = {
        {"empty", {}, false},
        {"another magic", {'V', 'P', 'S', 'X', 1, 0, 0, 0}, false},
        {"a newer version", {'V', 'P', 'S', 'C', 2, 0, 0, 0}, false},
        {"version 0", {'V', 'P', 'S', 'C', 0, 0, 0, 0}, false},
        {"cut short", {'V', 'P', 'S', 'C', 1, 0}, false},
        {"no chunks", kHeader, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ILoad load(row.file.data(), row.file.size());
        std::string error;
        EXPECT_EQ(load.ReadHeader(error), row.good);
        // The error text is filled exactly when the header is refused.
        EXPECT_EQ(error.empty(), row.good);
    }

    ISave save;
    ULONG written = 1;
    EXPECT_EQ(save.Write("x", 1, &written), IO_ERROR) << "bytes belong in chunks";
    EXPECT_EQ(written, 0u);
    save.BeginChunk(1);
    EXPECT_FALSE(save.Good()) << "a chunk is open";
    EXPECT_TRUE(save.FileBytes().empty());
    save.EndChunk();
    EXPECT_TRUE(save.Good());
    save.EndChunk();
    EXPECT_FALSE(save.Good()) << "an end without a chunk";
}

TEST(ChunksTest, WritesTheFileWhole) {
    TempFolder folder;
    const std::string path = folder.PathOf("scene.vps");
    std::string error;
    ASSERT_TRUE(Nested().WriteFile(path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, Nested().FileBytes());

    // A save with a chunk still open is refused before the existing file is changed.
    ISave open;
    open.BeginChunk(1);
    EXPECT_FALSE(open.WriteFile(path, error));
    EXPECT_FALSE(error.empty());
    std::ifstream again(path, std::ios::binary);
    const Bytes kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, read) << "a failed save keeps the old file";
    EXPECT_FALSE(Nested().WriteFile(folder.PathOf("missing/scene.vps"), error));
}

} // namespace
