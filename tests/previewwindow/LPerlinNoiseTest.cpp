// The fog noise without a window: the shaping table, the octave count, the generation with its
// abort and its pinned volumes, and the cache file byte for byte with its bad inputs.

#include "preview/LPerlinNoise.h"

#include "platform/win/File.h"
#include "previewwindow/LPerlinMsgBox.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;

// FNV-1a of the volume's bytes.
uint64_t NoiseHash(const LPerlinNoiseUChar& volume) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    const size_t n = static_cast<size_t>(volume.GetSizeX()) * volume.GetSizeY() *
                     static_cast<size_t>(volume.GetSizeZ());
    for (size_t i = 0; i < n; ++i) {
        hash = (hash ^ volume.GetData()[i]) * 0x100000001B3ULL;
    }
    return hash;
}

// Counts the callback's questions and stops at the given one (0: never).
class CountingCallback : public LPerlinNoiseCallback {
public:
    explicit CountingCallback(int stopAt) : m_stopAt(stopAt) {}
    bool CheckAbort() override { return ++asked == m_stopAt; }
    int asked = 0;

private:
    int m_stopAt;
};

// The header of a cache file of nx x ny x nz with the byte count `count`.
Bytes CacheHeader(int nx, int ny, int nz, int32_t count) {
    MemoryArchive out(0);
    out.WriteVersion(0, 0);
    out.WriteCount(nx);
    out.WriteCount(ny);
    out.WriteCount(nz);
    out.WriteCount(count);
    return BytesOf(out.GetString());
}

TEST(FogShapingTest, CloudValueAndOctaves) {
    for (const int v : {0, 50, 115}) {
        EXPECT_EQ(FogCloudValue(115, 0.97F, v), 0) << v;
    }
    EXPECT_EQ(FogCloudValue(115, 0.97F, 116), 8); // 255 - trunc(247.35)
    EXPECT_EQ(FogCloudValue(0, 0.5F, 2), 192);    // 255 - trunc(63.75)
    EXPECT_EQ(FogCloudValue(0, 0.0F, 255), 255);  // no sharpness: fog at once

    struct Row {
        int base, p, q, r, octaves;
    };
    for (const Row row : {Row{3, 256, 256, 256, 6}, Row{3, 64, 64, 64, 4}, Row{3, 256, 256, 1, 6},
                          Row{8, 256, 256, 256, 1}, Row{0, 1, 1, 1, 1}, Row{0, 256, 256, 1, 9}}) {
        EXPECT_EQ(FogOctaveCount(row.base, row.p, row.q, row.r), row.octaves)
            << row.base << " " << row.p;
    }
}

TEST(FogShapingTest, TableByCloudsGainAndStructure) {
    FogShape plain;
    plain.clouds = false;
    plain.gain = 1.0F;
    struct Row {
        const char* name;
        float gain;
        float structure;
        int at0, at100, at200; // entries 0, 100, 200
    };
    const Row rows[] = {
        {"unchanged", 1.0F, 1.0F, 0, 100, 200},
        {"0.999 leaves it", 1.0F, 0.999F, 0, 100, 200},
        {"gain 2, limited", 2.0F, 1.0F, 0, 200, 255},
        {"half structure", 1.0F, 0.5F, 128, 178, 228},
        {"0.001: uniform full fog", 2.0F, 0.001F, 255, 255, 255},
        {"0: uniform full fog", 1.0F, 0.0F, 255, 255, 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FogShape shape = plain;
        shape.gain = row.gain;
        shape.structure = row.structure;
        const std::array<uint8_t, 256> table = MakeFogShapeTable(shape);
        EXPECT_EQ(table[0], row.at0);
        EXPECT_EQ(table[100], row.at100);
        EXPECT_EQ(table[200], row.at200);
    }
    // The defaults: below the coverage the clouds scale by 0.7 before the gain of 1.4; above it
    // they lift towards white.
    const std::array<uint8_t, 256> defaults = MakeFogShapeTable(FogShape{});
    EXPECT_EQ(defaults[0], 0);
    EXPECT_NEAR(defaults[100], 98, 1);
    EXPECT_GT(defaults[180], 180);
    for (size_t v = 1; v < 256; ++v) {
        EXPECT_GE(defaults[v], defaults[v - 1]) << v;
    }
}

TEST(LPerlinNoiseTest, GenerationIsPinnedAndSpansZeroToOne) {
    struct Row {
        int side;
        uint64_t hash;
    };
    for (const Row row : {Row{16, 13622841938530195437ULL}, Row{64, 13009870576462948540ULL}}) {
        SCOPED_TRACE(row.side);
        LPerlinNoiseFloat noise;
        ASSERT_TRUE(noise.Generate(row.side, row.side, row.side, 8,
                                   FogOctaveCount(3, row.side, row.side, row.side), 0.5F, 0));
        LPerlinNoiseUChar bytes;
        ASSERT_TRUE(bytes.FromFloat(noise));
        int low = 255;
        int high = 0;
        const size_t n = static_cast<size_t>(row.side) * row.side * row.side;
        for (size_t i = 0; i < n; ++i) {
            low = std::min<int>(low, bytes.GetData()[i]);
            high = std::max<int>(high, bytes.GetData()[i]);
        }
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 255); // the maximum 1.0 is limited to 255
        EXPECT_EQ(NoiseHash(bytes), row.hash);
    }
}

TEST(LPerlinNoiseTest, AllEqualCellsNormaliseToZero) {
    LPerlinNoiseFloat noise;
    ASSERT_TRUE(noise.Allocate(4, 3, 2));
    ASSERT_TRUE(noise.ZeroPlane(LPerlinNoiseFloat::kPlaneA));
    ASSERT_TRUE(noise.ZeroPlane(LPerlinNoiseFloat::kPlaneC));
    float* a = const_cast<float*>(noise.GetPlane(LPerlinNoiseFloat::kPlaneA));
    std::fill_n(a, 4 * 3 * 2, 1.0F);
    ASSERT_TRUE(noise.Accumulate(0.7F, LPerlinNoiseFloat::kPlaneA, LPerlinNoiseFloat::kPlaneC));
    EXPECT_FLOAT_EQ(noise.GetPlane(LPerlinNoiseFloat::kPlaneC)[23], 0.7F);
    ASSERT_TRUE(noise.Normalise(LPerlinNoiseFloat::kPlaneC));
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(noise.GetPlane(LPerlinNoiseFloat::kPlaneC)[i], 0.0F) << i;
    }
}

TEST(LPerlinNoiseTest, TheCallbackStopsAtItsSliceAndEmptiesTheVolume) {
    // Never stopping: every pass asks once per slice.
    CountingCallback never(0);
    LPerlinNoiseFloat noise(&never);
    ASSERT_TRUE(noise.Generate(8, 8, 8, 8, 1, 0.5F, 0));
    EXPECT_GT(never.asked, 8 * 5);
    for (const int stopAt : {1, never.asked / 2, never.asked}) {
        SCOPED_TRACE(stopAt);
        CountingCallback callback(stopAt);
        noise.SetCallback(&callback);
        EXPECT_FALSE(noise.Generate(8, 8, 8, 8, 1, 0.5F, 0));
        EXPECT_EQ(callback.asked, stopAt);
        EXPECT_TRUE(noise.IsEmpty());
        EXPECT_EQ(noise.GetSizeX(), 0);
    }
    noise.SetCallback(nullptr);
    EXPECT_FALSE(noise.Generate(0, 8, 8, 8, 1, 0.5F, 0));
    EXPECT_TRUE(noise.IsEmpty());
}

// The cache file byte for byte: 262,154 bytes for 64 cubed, 16,777,232 for 256 cubed.
TEST(LPerlinNoiseUCharTest, CacheFileBytes) {
    struct Row {
        int side;
        Bytes header;
        size_t size;
    };
    const Row rows[] = {
        {64, {0, 0, 64, 64, 64, 0xFF, 0x00, 0x04, 0x00, 0x00}, 262154},
        {256, {0, 0, 0xFE, 1, 0, 0xFE, 1, 0, 0xFE, 1, 0, 0xFF, 0x01, 0x00, 0x00, 0x00}, 16777232},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        const int32_t count = row.side * row.side * row.side;
        Bytes file = CacheHeader(row.side, row.side, row.side, count);
        EXPECT_EQ(file, row.header);
        file.resize(row.size, 0);
        file[row.header.size()] = 7;
        file.back() = 9;
        MemoryArchive in(StringOf(file), -1);
        LPerlinNoiseUChar volume;
        volume.Read(in);
        ASSERT_FALSE(in.HasError()) << in.GetErrorText().CStr();
        ASSERT_TRUE(volume.HasData());
        EXPECT_EQ(volume.GetSizeZ(), row.side);
        EXPECT_EQ(volume.GetData()[0], 7);
        EXPECT_EQ(volume.GetData()[count - 1], 9);
        MemoryArchive out(0);
        volume.Write(out);
        EXPECT_TRUE(BytesOf(out.GetString()) == file);
    }
    // An empty volume writes sizes and count 0.
    MemoryArchive out(0);
    LPerlinNoiseUChar().Write(out);
    EXPECT_EQ(BytesOf(out.GetString()), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST(LPerlinNoiseUCharTest, BadCacheFilesAreRefusedBeforeAllocating) {
    struct Row {
        const char* name;
        Bytes data;
        const char* error;
    };
    Bytes shortData = CacheHeader(2, 2, 2, 8);
    shortData.insert(shortData.end(), {1, 2, 3, 4, 5});
    Bytes longerCount = CacheHeader(2, 2, 2, 9);
    longerCount.resize(longerCount.size() + 9, 1);
    Bytes pastEnd = CacheHeader(1290, 1290, 1290, 2146689000);
    pastEnd.insert(pastEnd.end(), {1, 2, 3});
    Bytes negative = CacheHeader(-1, -1, 1, 1);
    negative.push_back(1);
    Bytes overflow = CacheHeader(65536, 65536, 65536, 0);
    Bytes overflow64 = CacheHeader(INT32_MAX, INT32_MAX, INT32_MAX, 1);
    Bytes newer = {1, 1, 2, 2, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    const Row rows[] = {
        {"truncated", shortData, "LArchiveBase: 8 bytes announced, but only 5 left!"},
        {"count past the dimensions", longerCount,
         "LPerlinNoiseUChar: 9 bytes announced for a volume of 2 x 2 x 2!"},
        {"size past the end", pastEnd,
         "LArchiveBase: 2146689000 bytes announced, but only 3 left!"},
        {"negative sizes", negative,
         "LPerlinNoiseUChar: 1 bytes announced for a volume of -1 x -1 x 1!"},
        {"sizes beyond 32 bits", overflow,
         "LPerlinNoiseUChar: 0 bytes announced for a volume of 65536 x 65536 x 65536!"},
        {"sizes beyond 64 bits", overflow64,
         "LPerlinNoiseUChar: 1 bytes announced for a volume of 2147483647 x 2147483647 x "
         "2147483647!"},
        {"newer format", newer, "Cannot handle incompatible (newer) format!"},
        {"no header", {0, 0, 2}, "UnbufferedReadRaw: End of file!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryArchive in(StringOf(row.data), -1);
        LPerlinNoiseUChar volume;
        volume.Read(in);
        EXPECT_FALSE(volume.HasData());
        EXPECT_EQ(volume.GetSizeX(), 0);
        EXPECT_STREQ(in.GetErrorText().CStr(), row.error);
    }
}

// A file: read whole, refused with anything after the volume, and written through a new file
// that replaces the old one only once complete.
TEST(LPerlinNoiseUCharTest, CacheFilesOnDisk) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    Bytes valid = CacheHeader(2, 1, 1, 2);
    valid.insert(valid.end(), {40, 50});
    const auto writeFile = [&](const char* name, const Bytes& bytes) {
        std::ofstream(folder.PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return folder.WindowsPathOf(name);
    };
    LPerlinNoiseUChar cache;
    EXPECT_TRUE(ReadFogCacheFile(writeFile("F2x1x1.dat", valid).c_str(), cache, 2, 1, 1));
    EXPECT_EQ(cache.GetData()[1], 50);
    Bytes trailing = valid;
    trailing.push_back(0);
    EXPECT_FALSE(ReadFogCacheFile(writeFile("F2x1x1.dat", trailing).c_str(), cache, 2, 1, 1));
    EXPECT_FALSE(cache.HasData());
    EXPECT_FALSE(ReadFogCacheFile(folder.WindowsPathOf("missing.dat").c_str(), cache, 2, 1, 1));

    // Written into a folder made for it; no new file stays behind.
    ASSERT_TRUE(ReadFogCacheFile(writeFile("F2x1x1.dat", valid).c_str(), cache, 2, 1, 1));
    const std::string target = folder.WindowsPathOf("Ostravel/SuperPreview/F2x1x1.dat");
    ASSERT_TRUE(WriteFogCacheFile(target.c_str(), cache));
    LPerlinNoiseUChar back;
    ASSERT_TRUE(ReadFogCacheFile(target.c_str(), back, 2, 1, 1));
    EXPECT_EQ(NoiseHash(back), NoiseHash(cache));
    const auto filesInFolder = [&] {
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.Path() / "Ostravel" / "SuperPreview")) {
            ++files;
        }
        return files;
    };
    EXPECT_EQ(filesInFolder(), 1U);

    // A disk that fills up after ten bytes: the write fails, the earlier file reads as before and
    // no cut-short file is left to be read as fog next time.
    Bytes bigger = CacheHeader(4, 4, 1, 16);
    bigger.resize(bigger.size() + 16, 99);
    LPerlinNoiseUChar large;
    ASSERT_TRUE(ReadFogCacheFile(writeFile("F4x4x1.dat", bigger).c_str(), large, 4, 4, 1));
    const int64_t room = SetWriteFileRoom(10);
    EXPECT_FALSE(WriteFogCacheFile(target.c_str(), large));
    SetWriteFileRoom(room);
    ASSERT_TRUE(ReadFogCacheFile(target.c_str(), back, 2, 1, 1));
    EXPECT_EQ(back.GetSizeX(), 2);
    EXPECT_EQ(NoiseHash(back), NoiseHash(cache));
    EXPECT_EQ(filesInFolder(), 1U);
}

// Only what serves the texture is read: a cache of another width or height, or too shallow, is
// refused at its header; of a deeper one the first slices are kept and the rest passed over,
// also for a sparse file of a gibibyte (256 x 256 x 16,384) that serves one slice. A pipe or
// a device in the cache's place is not read at all.
TEST(LPerlinNoiseUCharTest, CacheFilesServeOnlyTheTexture) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    Bytes deep = CacheHeader(2, 2, 3, 12);
    deep.insert(deep.end(), {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
    struct Row {
        const char* name;
        int p, q, r;
        const char* error; // null: served, with `r` slices of the file's first bytes
    };
    const Row rows[] = {
        {"whole", 2, 2, 3, nullptr},
        {"first slice", 2, 2, 1, nullptr},
        {"first two slices", 2, 2, 2, nullptr},
        {"too shallow", 2, 2, 4,
         "LPerlinNoiseUChar: a volume of 2 x 2 x 3 does not serve 2 x 2 x 4!"},
        {"another width", 4, 2, 1,
         "LPerlinNoiseUChar: a volume of 2 x 2 x 3 does not serve 4 x 2 x 1!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryArchive in(StringOf(deep), -1);
        LPerlinNoiseUChar volume;
        volume.ReadServing(in, row.p, row.q, row.r);
        if (row.error != nullptr) {
            EXPECT_STREQ(in.GetErrorText().CStr(), row.error);
            EXPECT_FALSE(volume.HasData());
            continue;
        }
        ASSERT_FALSE(in.HasError()) << in.GetErrorText().CStr();
        EXPECT_EQ(volume.GetSizeZ(), row.r);
        EXPECT_EQ(volume.GetData()[4 * row.r - 1], row.r);
        EXPECT_EQ(in.Tell(), static_cast<int32_t>(deep.size()));
    }

    const std::string sparse = folder.PathOf("F256x256x1.dat");
    {
        Bytes head = CacheHeader(256, 256, 16384, 1 << 30);
        head.resize(head.size() + 256 * 256, 33);
        std::ofstream(sparse, std::ios::binary)
            .write(reinterpret_cast<const char*>(head.data()),
                   static_cast<std::streamsize>(head.size()));
        std::filesystem::resize_file(sparse, head.size() - 256 * 256 + (uintmax_t{1} << 30));
    }
    LPerlinNoiseUChar cache;
    ASSERT_TRUE(ReadFogCacheFile(sparse.c_str(), cache, 256, 256, 1));
    EXPECT_EQ(cache.GetSizeZ(), 1);
    EXPECT_EQ(cache.GetData()[256 * 256 - 1], 33);

    const std::string pipe = folder.PathOf("F64x64x64.dat");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(ReadFogCacheFile(pipe.c_str(), cache, 64, 64, 64));
    EXPECT_FALSE(ReadFogCacheFile("/dev/zero", cache, 64, 64, 64));
    EXPECT_FALSE(cache.HasData());
}

} // namespace
