#pragma once

// What the stream benchmarks share: the key setting from a registry store in memory, and a raw
// stream file recorded once for the benchmarks that read or rewrite it.

#include "bench/BenchFolder.h"
#include "platform/win/RegistryBackend.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// The key setting while a benchmark makes or reads stream files: a registry store in memory.
class MemoryRegistry {
public:
    MemoryRegistry() : m_previous(SetRegistryBackend(MakeMemoryRegistryBackend())) {}
    ~MemoryRegistry() { static_cast<void>(SetRegistryBackend(std::move(m_previous))); }
    MemoryRegistry(const MemoryRegistry&) = delete;
    MemoryRegistry& operator=(const MemoryRegistry&) = delete;

private:
    std::unique_ptr<RegistryBackend> m_previous;
};

// A raw stream file of `images` images of 8,000 words (Hold commands, 32 KB a record) on one
// channel at 25 images a second, finished as recorded (not edited by Close).
struct RawStreamFile {
    static constexpr int32_t kWords = 8000;

    explicit RawStreamFile(int32_t count) : images(count) {
        const MemoryRegistry registry;
        auto image = std::make_unique<LLaserPreviewImage>();
        for (int32_t i = 0; i < kWords; ++i) {
            image->words[i] = static_cast<uint32_t>(i % 255 + 1) << 8;
        }
        image->wordCount = kWords;
        LLaserPreviewStream stream;
        recorded = stream.CreateFile(path.c_str());
        for (int32_t i = 0; recorded && i < images; ++i) {
            recorded = stream.WriteImage(0, 0, Time(i), image.get(), 0, 0);
        }
        const bool finished = stream.FinishRecording();
        recorded = stream.Close(false) && finished && recorded;
    }

    // The time of image `i`.
    static int64_t Time(int32_t i) { return LLaserPreviewStream::kTimeOrigin + int64_t{40000} * i; }

    int32_t images;
    BenchFolder folder;
    std::string path = folder.Windows("raw.lpv");
    bool recorded = false;
};
