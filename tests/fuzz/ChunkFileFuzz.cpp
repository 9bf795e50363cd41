// Fuzz target: the scene-file reader (ILoad) over a file, walking its chunks as readers do: each
// chunk's id picks whether its content is read as bytes (in pieces), as a text, or as chunks
// (descending into them), or is skipped. Checks that no read leaves its chunk.
//
// Input: the file (magic, version, chunks).

#include "platform/host/Chunks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// Stops the fuzzer when the reader breaks its own rules.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ILoad load(data, size);
    std::string error;
    if (!load.ReadHeader(error)) {
        Check(!error.empty());
        return 0;
    }
    // The depth of open chunks the walk made; the loop runs until the top level ends.
    int depth = 0;
    for (;;) {
        const USHORT peeked = load.PeekNextChunkID();
        const IOResult opened = load.OpenChunk();
        if (opened != IO_OK) {
            Check(opened == IO_END || opened == IO_ERROR);
            if (depth == 0) {
                break;
            }
            Check(load.CloseChunk() == IO_OK);
            --depth;
            continue;
        }
        ++depth;
        const USHORT id = load.CurChunkID();
        Check(id == peeked);
        Check(load.CurChunkLength() <= size);
        switch (id % 4) {
        case 0: // bytes, in pieces of up to 7
            for (;;) {
                uint8_t bytes[7];
                ULONG read = 99;
                const IOResult result = load.Read(bytes, 1 + id % 7, &read);
                Check(read <= 1 + id % 7u);
                if (result != IO_OK) {
                    break;
                }
            }
            break;
        case 1: { // a text
            char* text = nullptr;
            Check(load.ReadCStringChunk(&text) == IO_OK);
            Check(std::strlen(text) <= load.CurChunkLength());
            break;
        }
        case 2: // chunks: descend
            continue;
        case 3: // skipped
            break;
        }
        Check(load.CloseChunk() == IO_OK);
        --depth;
    }
    Check(load.OpenChunk() != IO_OK);
    return 0;
}
