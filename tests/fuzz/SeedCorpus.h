#pragma once

// What the seed writer's parts share (FuzzSeeds.cpp): the corpus of a target, the byte helpers,
// and the seeds of each group of targets, one file a group.

#include "system/archive/LArchiveXString.h"
#include "system/bitmaps/HBitmap.h"
#include "tests/support/ImageFixtures.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_seeds {

using Bytes = std::vector<uint8_t>;
using MemoryArchive = LArchiveXString<XAString<char>>;

// Writes the seeds of one target into its folder.
class Corpus {
public:
    Corpus(const std::filesystem::path& top, const char* target) : m_folder(top / target) {
        std::filesystem::create_directories(m_folder);
    }

    void Add(const Bytes& bytes) {
        const std::string path = (m_folder / std::to_string(m_count++)).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return;
        }
        if (!bytes.empty()) {
            static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), file));
        }
        std::fclose(file);
    }

    // The settings bytes, then the data.
    void Add(const Bytes& settings, const Bytes& data) {
        Bytes bytes = settings;
        bytes.insert(bytes.end(), data.begin(), data.end());
        Add(bytes);
    }

    void Add(const std::string& text) { Add(Bytes(text.begin(), text.end())); }

private:
    std::filesystem::path m_folder;
    int m_count = 0;
};

/// The bytes of `text`.
Bytes ToBytes(const XAString<char>& text);

/// A PNG of 3 x 2 grey RGB pixels.
PngSpec SmallRgbPng();

/// A 32-bit RGB bitmap of `width` x `height` with a pattern, with an alpha channel when `alpha`.
HBitmap Rgb32(int width, int height, bool alpha);

void ArchiveSeeds(const std::filesystem::path& top);
void CvtParsSeeds(const std::filesystem::path& top);
void TextSeeds(const std::filesystem::path& top);
void CvtParManagerSeeds(const std::filesystem::path& top);
void ZdvDatagramSeeds(const std::filesystem::path& top);
void PreviewParsSeeds(const std::filesystem::path& top);
void PreviewSettingsSeeds(const std::filesystem::path& top);
void FogCacheSeeds(const std::filesystem::path& top);
void BmpSeeds(const std::filesystem::path& top);
void ImageSeeds(const std::filesystem::path& top);
void LaserImageSeeds(const std::filesystem::path& top);
void ImageCodecSeeds(const std::filesystem::path& top);
void HuffTableSeeds(const std::filesystem::path& top);
void StreamSeeds(const std::filesystem::path& top);
void LpvStreamSeeds(const std::filesystem::path& top);
void OggReaderSeeds(const std::filesystem::path& top);
void SceneSeeds(const std::filesystem::path& top);
void ImportSeeds(const std::filesystem::path& top);
void RendererSeeds(const std::filesystem::path& top);
void FaceParamSeeds(const std::filesystem::path& top);
void ExtractionSeeds(const std::filesystem::path& top);

} // namespace fuzz_seeds
