/*
 * Checks the RLE encoder and the two decoders for bitmap data, with tables of exact bytes and with
 * a round trip over pseudo-random rows. Encode allocates by RLE8EncodeBound and trims to the
 * returned length, so each test that encodes also checks the bound. CheckDecode takes the decoder
 * as a function pointer, which lets the RLE8 and RLE4 tables share one row type and one loop.
 */
#include "system/bitmaps/BmpRle.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes into a buffer of exactly RLE8EncodeBound bytes, so that the sanitizer sees any write
// beyond it.
Bytes Encode(const Bytes& row, bool last) {
    Bytes out(RLE8EncodeBound(static_cast<int>(row.size())));
    const size_t n = EncodeRLE8(row.data(), static_cast<int>(row.size()), out.data(), last);
    // Not fatal: if the length were above the bound, the failure is recorded and the resize pads
    // with zeros.
    EXPECT_LE(n, out.size());
    out.resize(n);
    return out;
}

TEST(BmpRleTest, EncodeRLE8ByteExact) {
    Bytes distinct255;
    for (int i = 0; i < 255; ++i) {
        distinct255.push_back(static_cast<uint8_t>(i));
    }
    // An absolute run of 254, then the last pixel as a run of 1, then the end of the line.
    Bytes distinct255Code = {0, 254};
    for (int i = 0; i < 254; ++i) {
        distinct255Code.push_back(distinct255[i]);
    }
    // Here 254 is the value of the last pixel, while the 254 at the head of the code is a count.
    for (const uint8_t byte : {1, 254, 0, 0}) {
        distinct255Code.push_back(byte);
    }

    struct Row {
        const char* name;
        Bytes row;
        bool last;
        Bytes code;
    };
    // A code is a count and a value; a count of 0 starts an escape: 0,0 ends the line, 0,1 ends
    // the bitmap, and 0,n with n from 3 up is an absolute run padded to an even length. Two
    // different pixels cannot be absolute, since 0,2 is the delta escape, so {1, 2} becomes two
    // runs of 1. Runs stop at 254: 300 equal pixels give 254 + 46.
    const Row rows[] = {
        {"width 0", {}, false, {0, 0}},
        {"width 0, last row", {}, true, {0, 1}},
        {"width 1", {7}, false, {1, 7, 0, 0}},
        {"ten equal bytes", Bytes(10, 5), false, {10, 5, 0, 0}},
        {"ten equal bytes, last row", Bytes(10, 5), true, {10, 5, 0, 1}},
        {"two runs", {1, 1, 1, 1, 2, 2, 2, 2}, false, {4, 1, 4, 2, 0, 0}},
        {"pair at the start", {5, 5}, false, {2, 5, 0, 0}},
        {"two different", {1, 2}, false, {1, 1, 1, 2, 0, 0}},
        {"three different: absolute, padded", {1, 2, 3}, false, {0, 3, 1, 2, 3, 0, 0, 0}},
        {"short run inside a literal", {1, 2, 2, 3}, false, {0, 4, 1, 2, 2, 3, 0, 0}},
        {"pair reaching the end", {1, 5, 5}, false, {1, 1, 2, 5, 0, 0}},
        {"run then short runs", {9, 9, 9, 9, 8, 8, 7, 7, 7}, false, {4, 9, 2, 8, 3, 7, 0, 0}},
        {"literal then run", {1, 2, 3, 4, 4, 4, 4}, false, {0, 3, 1, 2, 3, 0, 4, 4, 0, 0}},
        {"run longer than 254", Bytes(300, 9), false, {254, 9, 46, 9, 0, 0}},
        {"literal longer than 254", distinct255, false, distinct255Code},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Encode(row.row, row.last), row.code);
    }
}

// Any row encodes within the bound and decodes to itself.
TEST(BmpRleTest, EncodeThenDecodeGivesTheRow) {
    std::mt19937 random(12345);
    // 253 to 256 surround the run limit of 254, and 509 is two full runs and one pixel more.
    for (int width : {1, 2, 3, 4, 5, 253, 254, 255, 256, 509, 1000}) {
        for (int alphabet : {1, 2, 3, 256}) {
            SCOPED_TRACE(testing::Message() << width << " wide, " << alphabet << " values");
            Bytes row(width);
            for (uint8_t& b : row) {
                // Runs of random length over a small alphabet.
                b = static_cast<uint8_t>(random() % alphabet);
            }
            const Bytes code = Encode(row, true);
            // With an alphabet of 1, 2 or 3, 0xAA is not a pixel value, so a pixel the decoder
            // leaves out shows up.
            Bytes decoded(width, 0xAA);
            DecodeRLE8(code.data(), code.size(), decoded.data(), width, 1);
            EXPECT_EQ(decoded, row);
        }
    }
}

// One decoding case; pixels holds stride * rows bytes, one byte for each pixel in both formats.
struct DecodeRow {
    const char* name;
    Bytes code;
    int stride;
    int rows;
    Bytes pixels;
};

void CheckDecode(const DecodeRow* rows, size_t count,
                 void (*decode)(const uint8_t*, size_t, uint8_t*, int, int)) {
    for (size_t i = 0; i < count; ++i) {
        const DecodeRow& row = rows[i];
        SCOPED_TRACE(row.name);
        // Exactly the output the call is given, so that a write beyond it is caught.
        Bytes out(static_cast<size_t>(row.stride) * row.rows, 0);
        decode(row.code.data(), row.code.size(), out.data(), row.stride, row.rows);
        EXPECT_EQ(out, row.pixels);
    }
}

TEST(BmpRleTest, DecodeRLE8) {
    // Positions count through the whole output. With stride 4, the delta 1,1 moves from 0 to 1 * 4
    // + 1 = 5, where the 9 lands. A run may pass the row end, as the six 4s do, but one that does
    // not fit the rest of the output writes none of its pixels: after one 5, the run of nine 6s
    // leaves three zeros.
    const DecodeRow rows[] = {
        {"run, end of line, absolute",
         {2, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
         4,
         2,
         {7, 7, 0, 0, 1, 2, 3, 0}},
        {"delta", {0, 2, 1, 1, 1, 9}, 4, 2, {0, 0, 0, 0, 0, 9, 0, 0}},
        {"run over the row end", {6, 4}, 4, 2, {4, 4, 4, 4, 4, 4, 0, 0}},
        {"end of bitmap stops", {1, 1, 0, 1, 1, 2}, 2, 1, {1, 0}},
        // Runs that do not fit end the decoding; nothing is written past the output.
        {"run beyond the output", {1, 5, 9, 6}, 4, 1, {5, 0, 0, 0}},
        {"absolute beyond the output", {0, 5, 1, 2, 3, 4, 5, 0}, 4, 1, {0, 0, 0, 0}},
        {"delta beyond the output", {0, 2, 0, 9, 1, 1}, 2, 2, {0, 0, 0, 0}},
        {"end of line after the last row", {0, 0, 0, 0, 1, 1}, 2, 2, {0, 0, 0, 0}},
        // Truncated data: every read is checked first; unwritten pixels stay 0.
        {"count without value", {2, 3, 1}, 4, 1, {3, 3, 0, 0}},
        {"delta without offsets", {1, 3, 0, 2, 1}, 4, 1, {3, 0, 0, 0}},
        {"absolute run cut short", {0, 4, 1, 2}, 4, 1, {0, 0, 0, 0}},
        {"absolute run without its pad", {0, 3, 1, 2, 3}, 4, 1, {1, 2, 3, 0}},
        {"escape alone", {0}, 4, 1, {0, 0, 0, 0}},
        {"no data", {}, 4, 1, {0, 0, 0, 0}},
    };
    CheckDecode(rows, std::size(rows), &DecodeRLE8);
}

TEST(BmpRleTest, DecodeRLE4) {
    // An absolute run of n pixels takes n / 2 bytes rounded up, then a pad if that is odd: 3
    // pixels take 2 bytes, 5 take 3 and a pad. The run after each shows that reading resumes at
    // the right byte.
    const DecodeRow rows[] = {
        {"run alternates nibbles, high first", {5, 0x12, 0, 1}, 6, 1, {1, 2, 1, 2, 1, 0}},
        {"absolute of 3: two bytes, no pad",
         {0, 3, 0xAB, 0xC0, 1, 0xF0},
         4,
         1,
         {0xA, 0xB, 0xC, 0xF}},
        {"absolute of 5: three bytes and a pad",
         {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70},
         6,
         1,
         {1, 2, 3, 4, 5, 7}},
        {"end of line and delta", {1, 0x90, 0, 0, 0, 2, 2, 0, 1, 0x80}, 3, 2, {9, 0, 0, 0, 0, 8}},
        {"run beyond the output", {3, 0x11, 9, 0x22}, 4, 1, {1, 1, 1, 0}},
        {"absolute run cut short", {0, 6, 0x12, 0x34}, 8, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    CheckDecode(rows, std::size(rows), &DecodeRLE4);
}

TEST(BmpRleTest, NullAndEmptyBuffersDoNothing) {
    // As RLE8 this is a run of two 7s, so out[0] would become 7 if the call with stride 0 decoded
    // it.
    const uint8_t code[] = {2, 7};
    uint8_t out[4] = {};
    DecodeRLE8(nullptr, 2, out, 4, 1);
    DecodeRLE8(code, 2, nullptr, 4, 1);
    DecodeRLE8(code, 2, out, 0, 1);
    DecodeRLE4(code, 2, out, 4, 0);
    EXPECT_EQ(out[0], 0);
}

} // namespace
