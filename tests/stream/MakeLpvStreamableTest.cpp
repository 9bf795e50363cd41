// The streamable pass: recordings rewritten index first (checked through LpvPayload.h and against
// the recording read back), files it leaves alone or refuses, the result opened from memory as
// it arrives, and the move of the result onto its name (across file systems through the file
// layer's test double).

#include "stream/MakeLpvStreamable.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/stream/CodecTesting.h"
#include "tests/stream/LpvJobTesting.h"
#include "tests/stream/LpvPayload.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/SaveFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using lpv_job_testing::Bytes;
using lpv_job_testing::kOrigin;
using lpv_job_testing::LpvJobFixture;
using lpv_job_testing::Ms;
using lpv_job_testing::PictureImage;
using lpv_job_testing::ProgressLog;
using lpv_payload::Count;
using lpv_payload::ListTag;
using lpv_payload::PayloadBuilder;
using lpv_payload::RawImage;
using stream_testing::Join;

constexpr const char* kInvalidData = "passM: Invalid data in Lpv file!";

// The system's text of a Win32 error.
std::string Win32Text(DWORD code) {
    CError error;
    error.SetWin32Error(code);
    return error.GetErrorText().CStr();
}

// A recording of everything a file holds: the sound track (`soundBytes` bytes, written before the
// images, so that its first chunk is the first record), images on two channel indices (coded at
// quality 100 when `coded`), a bitmap in slot 1, a channel record, user data and protections.
void RecordShow(const std::string& path, bool coded, int32_t soundBytes = 20000) {
    const XRef<LLaserPreviewImage> images[] = {PictureImage(40, 0), PictureImage(60, 3),
                                               PictureImage(25, 7)};
    lpv_job_testing::Record(path, [&](LLaserPreviewStream& stream) {
        if (coded) {
            XRef<LLaserPreviewCodecPars> pars;
            ASSERT_TRUE(codec_testing::CountAndBuild(
                *pars.New(), 100, {images[0].Get(), images[1].Get(), images[2].Get()}));
            stream.SetImageCoder(pars);
        }
        stream.SetTimeRange(kOrigin, Ms(400));
        ASSERT_TRUE(stream.AddProtections(0x5));
        ASSERT_TRUE(stream.SetBitmap(lpv_job_testing::Bitmap("c:\\shows\\back.png"), 1));
        LLaserPreviewChannelPars record;
        record.referenceFrameRate = 50;
        ASSERT_TRUE(stream.SetChannelPars(3, 1, 5, record));
        ASSERT_TRUE(stream.SetUserData(0, "parameters"));
        Bytes sound(static_cast<size_t>(soundBytes));
        for (size_t i = 0; i < sound.size(); ++i) {
            sound[i] = static_cast<uint8_t>(i * 7 + i / 251);
        }
        ASSERT_TRUE(stream.WriteAudioData(0, sound.data(), soundBytes));
        for (int32_t i = 0; i < 8; ++i) {
            ASSERT_TRUE(stream.WriteImage(3, 0, Ms(40 * i), images[i % 3].Get(), 0, 0));
            ASSERT_TRUE(stream.WriteImage(1, 2, Ms(40 * i + 10), images[(i + 1) % 3].Get(), 0, 0));
        }
    });
}

// Writes a file of `payload` behind the plain head `head`.
void WritePayload(const std::string& path, const Bytes& payload,
                  const Bytes& head = lpv_payload::Head()) {
    lpv_job_testing::WriteFile(path, lpv_payload::Encipher(head, 0x1234, payload));
}

// A payload made by hand: one raw image and its list, with `extra` tags before tag 0.
Bytes HandMade(const std::vector<Bytes>& extra) {
    PayloadBuilder builder;
    const uint32_t position = builder.Record(RawImage({0x000100, 0x000200}));
    builder.Tag(ListTag(3, 0, 0, {{position, kOrigin}}));
    for (const Bytes& tag : extra) {
        builder.Tag(tag);
    }
    return builder.Payload(kOrigin, Ms(40));
}

class MakeLpvStreamableTest : public LpvJobFixture {
protected:
    [[nodiscard]] std::string Input() const { return PathOf("show.lpv"); }
    [[nodiscard]] std::string Output() const { return PathOf("out.lpv"); }

    // True when no file of a save in progress (".~vp") is in the test's folder.
    [[nodiscard]] bool NoSaveFiles() const {
        for (const std::string& name : Entries()) {
            if (name.find(".~vp") != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    // Expects `path` to hold the streamable arrangement of the file `recorded` holds.
    void ExpectStreamable(const std::string& path, const std::string& recorded) const {
        const lpv_payload::LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(path));
        ASSERT_EQ(file.problem, "");
        EXPECT_EQ(file.header.indexPos, LLaserPreviewStream::kHeaderEnd);
        EXPECT_EQ(file.header.dataStart, file.header.indexEnd);
        EXPECT_EQ(file.header.streamEnd, file.header.dataEnd);
        EXPECT_EQ(file.payload.size(), file.header.dataEnd);
        ExpectSameContents(recorded, path);
    }
};

// One table: recordings rewritten (in place and to a new name), files left alone, files refused,
// and a callback that stops the pass.
TEST_F(MakeLpvStreamableTest, Cases) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool toNewName;
        const char* stopAt;
        std::string error;
        bool rewritten;
    };
    const Case cases[] = {
        {"a recording with sound, in place", [](const std::string& p) { RecordShow(p, false); },
         false, "", "", true},
        {"a coded recording, to a new name", [](const std::string& p) { RecordShow(p, true); },
         true, "", "", true},
        {"streamable already",
         [](const std::string& p) {
             RecordShow(p, false);
             const lpv_payload::LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(p));
             WritePayload(p, lpv_payload::Streamable(file));
         },
         true, "", "", false},
        {"a recording without data (indexPos = dataStart = 42)",
         [](const std::string& p) { lpv_job_testing::Record(p, [](LLaserPreviewStream&) {}); },
         true, "", "", false},
        {"a version-1 head without the positions",
         [](const std::string& p) {
             const Bytes image = RawImage({0x000100});
             const auto indexPos = static_cast<uint32_t>(20 + image.size());
             WritePayload(p,
                          Join({lpv_payload::U32(indexPos), lpv_payload::U64(kOrigin),
                                lpv_payload::U64(Ms(40)), image, ListTag(3, 0, 0, {{20, kOrigin}}),
                                Count(0)}),
                          lpv_payload::Head(1, 0));
         },
         false, "", kInvalidData, false},
        {"an index with tag 9",
         [](const std::string& p) {
             WritePayload(p, HandMade({Join({Count(9), Count(1), Count(2)})}));
         },
         true, "", kInvalidData, false},
        {"a list of a server out of range",
         [](const std::string& p) {
             WritePayload(p, HandMade({ListTag(3, 40, 1, {{lpv_payload::kFirstRecord, kOrigin}})}));
         },
         false, "", kInvalidData, false},
        {"a callback that stops it", [](const std::string& p) { RecordShow(p, false); }, true,
         "Compressing (passM)...", "Aborted by user!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Input());
        std::filesystem::remove(Output());
        c.make(Input());
        const Bytes before = lpv_payload::ReadFileBytes(Input());
        lpv_job_testing::WriteFile(PathOf("before.lpv"), before);

        ProgressLog log(c.stopAt);
        CError result;
        MakeLpvStreamable(result, &log, 0.25F, 0.5F, Input().c_str(),
                          c.toNewName ? Output().c_str() : nullptr);
        EXPECT_EQ(result.GetErrorText().CStr(), c.error);
        EXPECT_TRUE(Entries(TempFolder()).empty());
        EXPECT_TRUE(NoSaveFiles());
        const std::string target = c.toNewName ? Output() : Input();
        if (c.rewritten) {
            ExpectStreamable(target, PathOf("before.lpv"));
            float last = 0.25F;
            for (const ProgressLog::Call& call : log.calls) {
                EXPECT_EQ(call.text, "Compressing (passM)...");
                EXPECT_GE(call.fraction, last);
                EXPECT_LT(call.fraction, 0.75F);
                last = call.fraction;
            }
            EXPECT_FALSE(log.calls.empty());
        } else {
            EXPECT_FALSE(std::filesystem::exists(Output()));
        }
        if (!c.rewritten || c.toNewName) {
            EXPECT_EQ(lpv_payload::ReadFileBytes(Input()), before);
        }
    }
}

// The job's temporary file names the job's process, so that what a job that was killed left in
// the folder for temporary files goes with the next job; a running job's file stays. The name is
// what the user finds in that folder.
TEST_F(MakeLpvStreamableTest, NextJobRemovesWhatAKilledJobLeft) {
    constexpr const char* kTempFileName = "vorpane-lpv-job";
    const std::string left = SaveFileName(kTempFileName, EndedProcessId(), 1);
    const std::string running = SaveFileName(kTempFileName, 1, 2);
    for (const std::string& name : {left, running}) {
        lpv_job_testing::WriteFile(TempFolder() + "/" + name, Bytes{1, 2, 3});
    }
    // What the folder holds while the job runs.
    class Look final : public LLaserPreviewProgressCallback {
    public:
        explicit Look(std::function<std::vector<std::string>()> list) : m_list(std::move(list)) {}
        bool Progress(const char*, float) noexcept override {
            seen = m_list();
            return true;
        }
        std::vector<std::string> seen;

    private:
        std::function<std::vector<std::string>()> m_list;
    } look([this] { return Entries(TempFolder()); });
    RecordShow(Input(), false);
    CError result;
    MakeLpvStreamable(result, &look, 0.0F, 1.0F, Input().c_str(), nullptr);
    ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
    ASSERT_EQ(look.seen.size(), 2u);
    const std::string& own = look.seen[0] == running ? look.seen[1] : look.seen[0];
    uint32_t process = 0;
    EXPECT_TRUE(ParseSaveFileName(own, kTempFileName, process)) << own;
    EXPECT_EQ(process, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(Entries(TempFolder()), std::vector<std::string>{running});
}

// A player receiving the result front to back: 300 bytes ask for the whole index; then, with a
// sound track, for its first chunk (which follows the index at dataStart) and its margin.
TEST_F(MakeLpvStreamableTest, ResultOpensFromMemoryAsItArrives) {
    for (const int32_t sound : {0, 8192, 20000}) {
        SCOPED_TRACE(sound);
        RecordShow(Input(), false, sound);
        CError result;
        MakeLpvStreamable(result, nullptr, 0.0F, 1.0F, Input().c_str(), nullptr);
        ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
        const Bytes bytes = lpv_payload::ReadFileBytes(Input());
        const uint32_t indexEnd = lpv_payload::Parse(bytes).header.indexEnd;
        const XAString<char> file = stream_testing::StringOf(bytes);

        LLaserPreviewStream stream;
        int32_t needed = -1;
        EXPECT_FALSE(stream.OpenMemory(file, 300, &needed, true));
        EXPECT_EQ(needed, static_cast<int32_t>(indexEnd + 256));
        EXPECT_FALSE(ErrorOf(stream).IsError());
        if (sound > 0) {
            const int32_t given = needed;
            EXPECT_FALSE(stream.OpenMemory(file, given, &needed, true));
            EXPECT_EQ(needed, static_cast<int32_t>(indexEnd + 8192 + 64 + 256));
        }
        ASSERT_LE(needed, file.GetLength());
        EXPECT_TRUE(stream.OpenMemory(file, needed, &needed, true)) << TextOf(stream);
        EXPECT_EQ(needed, 0);
        EXPECT_EQ(stream.GetSoundTrackLength(), sound);
    }
}

// The folder for temporary files of the test, for the test double's hooks.
std::string g_tmp;

bool InTmp(const char* linuxPath) {
    return std::string(linuxPath).starts_with(g_tmp + "/");
}

DWORD AcrossFileSystems(FakedCall call, const char* linuxPath) {
    return call == FakedCall::Move && InTmp(linuxPath) ? ERROR_NOT_SAME_DEVICE : ERROR_SUCCESS;
}

// The result reaches its name by one rename; across file systems a whole copy beside the target
// is renamed over it. Whatever fails, the target is the old file (a new one absent) and nothing
// is left behind, but a source the test double forbids to delete.
TEST_F(MakeLpvStreamableTest, MovesOntoTheTarget) {
    g_tmp = TempFolder();
    struct Case {
        const char* name;
        DWORD (*refuse)(FakedCall, const char*);
        std::string error;
        size_t leftInTmp;
    };
    const Case cases[] = {
        {"a rename", nullptr, "", 0},
        {"across file systems", AcrossFileSystems, "", 0},
        {"across file systems, the source cannot be deleted",
         [](FakedCall call, const char* path) -> DWORD {
             return call == FakedCall::Delete && InTmp(path) ? ERROR_SHARING_VIOLATION
                                                             : AcrossFileSystems(call, path);
         },
         "", 1},
        {"across file systems, the copy cannot take the target's place",
         [](FakedCall call, const char* path) -> DWORD {
             return call == FakedCall::Move && !InTmp(path) ? ERROR_ACCESS_DENIED
                                                            : AcrossFileSystems(call, path);
         },
         Win32Text(ERROR_ACCESS_DENIED), 0},
        {"across file systems, the disk fills during the copy",
         [](FakedCall call, const char* path) -> DWORD {
             if (call == FakedCall::Move && InTmp(path)) {
                 static_cast<void>(SetWriteFileRoom(1000));
             }
             return AcrossFileSystems(call, path);
         },
         Win32Text(ERROR_DISK_FULL), 0},
        {"renames refused",
         [](FakedCall call, const char*) -> DWORD {
             return call == FakedCall::Move ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
         },
         Win32Text(ERROR_ACCESS_DENIED), 0},
    };
    for (const Case& c : cases) {
        for (const bool toNewName : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toNewName ? ", to a new name" : ", in place"));
            std::filesystem::remove_all(TempFolder());
            std::filesystem::create_directory(TempFolder());
            std::filesystem::remove(Output());
            RecordShow(Input(), false);
            const Bytes before = lpv_payload::ReadFileBytes(Input());
            lpv_job_testing::WriteFile(PathOf("before.lpv"), before);

            FileSystemFakes fakes;
            fakes.refuse = c.refuse;
            SetFileSystemFakes(fakes);
            CError result;
            MakeLpvStreamable(result, nullptr, 0.0F, 1.0F, Input().c_str(),
                              toNewName ? Output().c_str() : nullptr);
            SetFileSystemFakes(FileSystemFakes{});
            static_cast<void>(SetWriteFileRoom(-1));

            EXPECT_EQ(result.GetErrorText().CStr(), c.error);
            EXPECT_EQ(Entries(TempFolder()).size(), c.leftInTmp);
            EXPECT_TRUE(NoSaveFiles());
            if (c.error.empty()) {
                ExpectStreamable(toNewName ? Output() : Input(), PathOf("before.lpv"));
            } else {
                EXPECT_FALSE(std::filesystem::exists(Output()));
            }
            if (!c.error.empty() || toNewName) {
                EXPECT_EQ(lpv_payload::ReadFileBytes(Input()), before);
            }
        }
    }
}

} // namespace
