// Fuzz target: the stream edit job (EditLpvFile) on a laser-preview stream file made of the
// input, edited to a new path.
//
// Input: an options byte, then the payload, which the target enciphers behind a plain head into a
// whole file under the default key (the key setting of a registry store in memory) and writes
// into a folder of the process's own. Options: bit 0 compress, bit 1 remove duplicates, bit 2
// reduce the frame rate (to 25 per second), bits 3-4 the quality (60, 70, 80 or 90; the colour
// histogram of quality 100 alone would take 64 MiB a run), bit 5 replace the sound track by none.
// The folder for temporary files (TMP) is a folder of its own.
//
// Checked: the input file keeps its bytes; no temporary file stays behind; a failed edit leaves
// no output file; an output opens as a stream file (index first when it holds data) and holds no
// more images than the input.

#include "platform/win/RegistryBackend.h"
#include "stream/EditLpvFile.h"
#include "stream/LLaserPreviewStream.h"
#include "system/archive/CError.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/LpvFuzzFile.h"
#include "tests/support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kQualities[4] = {60, 70, 80, 90};
constexpr float kFpsLimit = 25.0F;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

int32_t ImageCount(const LLaserPreviewStream& stream) {
    int32_t count = 0;
    for (int32_t index = 0; index < LLaserPreviewStream::kChannelIndexCount; ++index) {
        count += stream.GetImageList(index).GetCount();
    }
    return count;
}

// The process's folders: the files, and the folder for temporary files.
struct Folders {
    Folders() {
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        std::filesystem::create_directory(tmp);
        setenv("TMP", tmp.c_str(), 1);
    }
    TempFolder folder;
    std::string tmp = folder.PathOf("tmp");
    std::string input = folder.PathOf("show.lpv");
    std::string output = folder.PathOf("out.lpv");
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > static_cast<size_t>(INT32_MAX) / 2) {
        return 0;
    }
    static Folders folders;
    const uint8_t options = data[0];
    const XAString<char> file = fuzz::LpvFileOf(data + 1, static_cast<int32_t>(size - 1));
    {
        std::ofstream out(folders.input, std::ios::binary | std::ios::trunc);
        out.write(file.CStr(), file.GetLength());
    }
    std::error_code ignored;
    std::filesystem::remove(folders.output, ignored);
    const std::vector<uint8_t> before = ReadBytes(folders.input);

    CError result;
    EditLpvFile(result, nullptr, folders.input.c_str(), folders.output.c_str(), 0, 0,
                (options & 1) != 0, kQualities[(options >> 3) & 3], (options & 2) != 0,
                (options & 4) != 0, kFpsLimit, (options & 32) != 0, nullptr, false, nullptr, 0,
                false, nullptr, nullptr, 0);

    fuzz::Check(ReadBytes(folders.input) == before);
    fuzz::Check(std::filesystem::is_empty(folders.tmp));
    if (result.IsError()) {
        fuzz::Check(!std::filesystem::exists(folders.output));
        return 0;
    }
    LLaserPreviewStream input;
    LLaserPreviewStream output;
    fuzz::Check(output.OpenFile(folders.output.c_str()));
    fuzz::Check(output.GetDataEnd() <= output.GetDataStart() ||
                output.GetIndexPos() == LLaserPreviewStream::kHeaderEnd);
    if (input.OpenFile(folders.input.c_str())) {
        // Every image of the input once at most, and one empty image more per channel at the end.
        fuzz::Check(ImageCount(output) <=
                    ImageCount(input) + LLaserPreviewStream::kChannelIndexCount);
    }
    return 0;
}
