/*
 * Measures the IDEA cipher at two levels: the bare block functions on a buffer in memory, and a
 * whole copy from one container file to another. Both benchmarks prepare keys and input before the
 * timed loop and report bytes per second, so the gap between their figures shows what the
 * container and file layers add. The copy needs its source container written and closed before the
 * loop reads it, and removes both files once the loop has ended.
 */
#include "system/archive/LArchiveFile.h"
#include "system/crypt/CryptKeySetting.h"
#include "system/crypt/IdeaCipher.h"
#include "system/crypt/LArchiveCrypt.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCipherBytes = 64 * 1024;
constexpr int32_t kCopyBytes = 64 * 1024 * 1024;

// The values are the benchmark's arguments: range(0) is cast straight to this type, so they must
// match the Arg(0) and Arg(1) of the registration.
enum class Direction : int64_t { Encipher = 0, Decipher = 1 };

// IDEA alone: range(0) enciphers (0) or deciphers (1) a 64 KiB buffer in place, block by block
// without chaining, as the container does.
void BM_IdeaThroughput(benchmark::State& state) {
    const auto direction = static_cast<Direction>(state.range(0));
    const uint16_t key[kIdeaKeyWords] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint16_t encrypt[kIdeaSubkeys];
    uint16_t decrypt[kIdeaSubkeys];
    IdeaExpandKey(key, encrypt);
    // The decipher subkeys are derived from the encipher subkeys, so the expansion has to come
    // first. Both schedules are made outside the loop and cost the figure nothing.
    IdeaInvertKey(encrypt, decrypt);
    std::vector<uint8_t> data(kCipherBytes);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 131);
    }
    for (auto _ : state) {
        if (direction == Direction::Encipher) {
            // The length is passed in blocks, not bytes: with IDEA's 8-byte block, 65536 / 8 =
            // 8192. Source and destination are the same buffer, so each iteration works on the
            // output of the one before.
            IdeaEncrypt(encrypt, data.data(), kCipherBytes / kIdeaBlockBytes, data.data(),
                        IdeaChaining::kNone);
        } else {
            IdeaDecrypt(decrypt, data.data(), kCipherBytes / kIdeaBlockBytes, data.data(),
                        IdeaChaining::kNone);
        }
        benchmark::DoNotOptimize(data.data());
        // Makes the compiler treat the buffer's writes as observed, so that it cannot drop them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kCipherBytes));
}
BENCHMARK(BM_IdeaThroughput)->Arg(0)->Arg(1);

std::string CryptBenchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A 64 MiB payload copied from one container file into a new one in chunks of range(0) bytes
// (262144: the stream editor's copy buffer), so every byte is deciphered and enciphered again.
// The source container is written once before the timing.
void BM_CryptCopyFiles(benchmark::State& state) {
    const auto chunk = static_cast<int32_t>(state.range(0));
    const std::string source = CryptBenchPath("vp-crypt-bench-source.bin");
    const std::string target = CryptBenchPath("vp-crypt-bench-target.bin");
    LCryptKey key;
    CError error;
    // The default key: the bench leaves the user's registry store alone.
    if (!CryptKeyFromSetting(nullptr, key, error)) {
        state.SkipWithError(error.GetErrorText().CStr());
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (size_t i = 0; i < buffer.size(); ++i) {
        // The i / 256 term shifts the pattern by one every 256 bytes: byte 0 is 0, byte 256 is
        // 1793 cut to 1.
        buffer[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    {
        // The inner block destroys the archive and then its file before the timed loop opens the
        // same path for reading.
        LArchiveFile file(source.c_str(), LArchiveFile::kModeCreate, true);
        LArchiveCrypt out(key);
        if (!out.Attach(&file, false)) {
            state.SkipWithError(out.GetErrorText().CStr());
            return;
        }
        // The chunk must divide kCopyBytes, or the last pass would write past the payload size:
        // 4096 gives 16384 passes, 262144 gives 256.
        for (int32_t done = 0; done < kCopyBytes; done += chunk) {
            out.WriteRaw(buffer.data(), chunk);
        }
        static_cast<void>(out.Close(false));
    }
    for (auto _ : state) {
        // Opening, attaching and closing both containers fall within the timed part, and the
        // target is created anew in each iteration.
        LArchiveFile inFile(source.c_str(), LArchiveFile::kModeRead, true);
        LArchiveFile outFile(target.c_str(), LArchiveFile::kModeCreate, true);
        LArchiveCrypt in(key);
        LArchiveCrypt out(key);
        if (!in.Attach(&inFile, false) || !out.Attach(&outFile, false)) {
            state.SkipWithError("cannot open the containers");
            break;
        }
        for (int32_t done = 0; done < kCopyBytes && !in.HasError() && !out.HasError();
             done += chunk) {
            const int32_t n = in.ReadRaw(buffer.data(), chunk, chunk);
            // Writes the count that ReadRaw returned, not the chunk size.
            out.WriteRaw(buffer.data(), n);
        }
        static_cast<void>(in.Close(false));
        if (!out.Close(false)) {
            state.SkipWithError(out.GetErrorText().CStr());
            break;
        }
    }
    std::remove(source.c_str());
    std::remove(target.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kCopyBytes));
}
BENCHMARK(BM_CryptCopyFiles)->Arg(4096)->Arg(262144)->Unit(benchmark::kMillisecond);

} // namespace
