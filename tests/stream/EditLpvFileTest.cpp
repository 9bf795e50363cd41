// The stream edit job: what each option does to the output (one table), the progress of its
// passes, its console lines, the sound interleaved ahead of the images, the input kept whatever
// fails, and the job a closed recording runs (LLaserPreviewStream::Close). Outputs are read back
// through the stream object and taken apart through LpvPayload.h.

#include "stream/EditLpvFile.h"

#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "tests/stream/CodecTesting.h"
#include "tests/stream/LpvJobTesting.h"
#include "tests/stream/LpvPayload.h"
#include "tests/support/OggFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using lpv_job_testing::Bytes;
using lpv_job_testing::ImageOf;
using lpv_job_testing::kOrigin;
using lpv_job_testing::LpvJobFixture;
using lpv_job_testing::Ms;
using lpv_job_testing::PictureImage;
using lpv_job_testing::ProgressLog;
using lpv_job_testing::Str;
using lpv_job_testing::Words;
using lpv_job_testing::WordsOf;
using lpv_payload::LpvFile;

// Compared with the texts the job reports in the table of passes, in the list of stopping points
// and in MoveFolder, so it has to match the job's wording exactly.
constexpr const char* kPass2 = "Compressing (pass2)...";

// The options of an edit, with the job's neutral values.
struct EditArgs {
    uint32_t addProtections = 0;
    uint32_t removeProtections = 0;
    bool compress = false;
    int32_t quality = 100;
    bool removeDuplicates = false;
    bool reduceFps = false;
    float fpsLimit = 20.0F;
    bool replaceAudio = false;
    // Left empty, it reaches the job as a null path, which together with replaceAudio means that
    // the sound track is removed.
    std::string audioPath{};
    bool deleteBitmaps = false;
    std::vector<LLaserPreviewBitmap> addBitmaps{};
    bool deleteAllUserData = false;
    std::vector<XAString<char>> userData{};
    std::vector<int32_t> deleteUserData{}; // the slots marked
    // Passed on as it stands and not derived from userData, so a case that fills userData must set
    // this to the number of its blocks.
    int32_t userDataCount = 0;
};

// Runs the job with the options of `a`. Empty strings and empty vectors become null pointers, and
// a null output path makes the job replace the input itself. The slots listed in deleteUserData
// are turned into the array of flags that the job takes.
CError Edit(const std::string& input, const std::string& output, const EditArgs& a,
            LLaserPreviewProgressCallback* progress = nullptr) {
    bool marks[LLaserPreviewStream::kUserDataSlots] = {};
    for (const int32_t slot : a.deleteUserData) {
        // The slot is used directly as an index, so a case may list only slots from 0 to
        // kUserDataSlots - 1.
        marks[slot] = true;
    }
    CError result;
    EditLpvFile(result, progress, input.c_str(), output.empty() ? nullptr : output.c_str(),
                a.addProtections, a.removeProtections, a.compress, a.quality, a.removeDuplicates,
                a.reduceFps, a.fpsLimit, a.replaceAudio,
                a.audioPath.empty() ? nullptr : a.audioPath.c_str(), a.deleteBitmaps,
                a.addBitmaps.empty() ? nullptr : a.addBitmaps.data(),
                static_cast<int32_t>(a.addBitmaps.size()), a.deleteAllUserData,
                a.userData.empty() ? nullptr : a.userData.data(),
                a.deleteUserData.empty() ? nullptr : marks, a.userDataCount);
    return result;
}

// Command words of the images below.
constexpr uint32_t SelectChannel(uint32_t group, uint32_t channel) {
    // Group and channel go into separate bytes above the low byte 0x30: group 1, channel 5 gives
    // 0x10000 | 0x500 | 0x30 = 0x10530.
    return group << 16 | channel << 8 | 0x30;
}
constexpr uint32_t kHold3 = 0x000300;

// `count` images of one picture on (0, 0), `stepMs` apart from the origin on.
void Steady(LLaserPreviewStream& stream, int32_t count, int64_t stepMs) {
    // All the images share one picture, so in the frame rate cases only their times differ. The
    // last one stands at stepMs * (count - 1): 13 images 10 ms apart end at 120 ms. A failing
    // ASSERT leaves just this helper, not the test that called it.
    const XRef<LLaserPreviewImage> image = PictureImage(12, 1);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(stream.WriteImage(0, 0, Ms(stepMs * i), image.Get(), 0, 0));
    }
}

class EditLpvFileTest : public LpvJobFixture {
protected:
    void SetUp() override {
        LpvJobFixture::SetUp();
        // The track is kept both on disk, as the path handed to streams and edits, and in memory,
        // as the bytes that must be read back.
        const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
        m_track.assign(track.begin(), track.end());
        lpv_job_testing::WriteFile(Track(), m_track);
    }

    [[nodiscard]] std::string Input() const { return PathOf("show.lpv"); }
    [[nodiscard]] std::string Output() const { return PathOf("out.lpv"); }
    [[nodiscard]] std::string Track() const { return PathOf("track.ogg"); }

    // "Error while creating '<output path>'!".
    [[nodiscard]] std::string Creating(const std::string& path) const {
        // An edit in place reports the input's path here, because the input is then the file being
        // made.
        return "Error while creating '" + path + "'!";
    }

    // True when no file of a save in progress (".~vp") is in the test's folder.
    [[nodiscard]] bool NoSaveFiles() const {
        for (const std::string& name : Entries()) {
            if (name.find(".~vp") != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    // The bytes SetUp wrote to Track(). Tests that write a longer track to that path compare with
    // a copy of their own, since this one is not updated.
    Bytes m_track;
};

// ---- What the options do

struct EditCase {
    const char* name;
    // Writes the input of the case through a recording stream. Each case records afresh, so no
    // case builds on the output of another.
    std::function<void(LLaserPreviewStream&)> record;
    EditArgs args;
    // Looks at the output twice: opened as a stream, and parsed into its tags and records. It may
    // be null when `fails` is set, as it is not called then.
    std::function<void(LLaserPreviewStream& output, const LpvFile& file)> check;
    bool fails = false; // with "Error while creating '<output>'!"
};

// Each case records an input, edits it to a new path and checks the result. The input's bytes and
// the empty temporary folder are checked whether or not the edit was meant to fail.
TEST_F(EditLpvFileTest, Options) {
    const XRef<LLaserPreviewImage> a = PictureImage(20, 0);
    const XRef<LLaserPreviewImage> b = PictureImage(30, 1);
    const XRef<LLaserPreviewImage> c = PictureImage(25, 2);
    const std::string track = Track();
    // Each string lists the image times of one channel in ms, and the "e" marks the empty image
    // that ends it, 100 ms after the last recorded image. "0 120 220e" therefore reads: images at
    // 0 and 120, then empty at 220.
    const auto lists = [](std::vector<std::string> expected) {
        return [expected](LLaserPreviewStream& out, const LpvFile&) {
            EXPECT_EQ(Lists(out), expected);
        };
    };
    // Images at 0, 1000, ... 12000 ms, with the closing empty image at 12100. At 0.2 per second
    // the spacing is 5000 ms, which leaves 0, 5000 and 10000; the image at 12000 goes, while the
    // empty one stays. Limits of 0.1, NaN and -1 all lead to a spacing of 10000 ms.
    const auto thirteenSeconds = [](LLaserPreviewStream& s) { Steady(s, 13, 1000); };
    std::vector<EditCase> cases = {
        {"repeats: A A A B empty leaves A B empty",
         [&](LLaserPreviewStream& s) {
             // The same picture at 0, 40 and 80 ms: only the first may stay, and it then lasts
             // until the other picture at 120.
             for (int32_t i = 0; i < 3; ++i) {
                 ASSERT_TRUE(s.WriteImage(0, 0, Ms(40 * i), a.Get(), 0, 0));
             }
             ASSERT_TRUE(s.WriteImage(0, 0, Ms(120), b.Get(), 0, 0));
         },
         EditArgs{.removeDuplicates = true}, lists({"0 120 220e"})},
        {"13 images 10 ms apart at 20 per second",
         [](LLaserPreviewStream& s) { Steady(s, 13, 10); },
         EditArgs{.reduceFps = true, .fpsLimit = 20.0F}, lists({"0 50 100 120 220e"})},
        {"a limit of 0.2 per second", thirteenSeconds,
         EditArgs{.reduceFps = true, .fpsLimit = 0.2F}, lists({"0 5000 10000 12100e"})},
        {"a limit of 0.1 per second keeps 10 s", thirteenSeconds,
         EditArgs{.reduceFps = true, .fpsLimit = 0.1F}, lists({"0 10000 12100e"})},
        {"a limit of NaN keeps 10 s", thirteenSeconds,
         EditArgs{.reduceFps = true, .fpsLimit = std::numeric_limits<float>::quiet_NaN()},
         lists({"0 10000 12100e"})},
        {"a negative limit keeps 10 s", thirteenSeconds,
         EditArgs{.reduceFps = true, .fpsLimit = -1.0F}, lists({"0 10000 12100e"})},
        {"raw stays raw without compress",
         [&](LLaserPreviewStream& s) {
             ASSERT_TRUE(s.WriteImage(0, 0, Ms(0), a.Get(), 0, 0));
             ASSERT_TRUE(s.WriteImage(0, 0, Ms(40), b.Get(), 0, 0));
         },
         EditArgs{},
         [&](LLaserPreviewStream& out, const LpvFile& file) {
             EXPECT_FALSE(out.IsCoded());
             // A coded output carries the codec's tables under tag 5, as the next case shows;
             // their absence here confirms that the images were copied uncoded.
             EXPECT_EQ(file.TagNumbers(), (std::vector<int32_t>{2, 0}));
             auto image = std::make_unique<LLaserPreviewImage>();
             ASSERT_TRUE(out.GetImage(0, Ms(0), *image));
             EXPECT_EQ(WordsOf(*image), WordsOf(*a));
             ASSERT_TRUE(out.GetImage(0, Ms(40), *image));
             EXPECT_EQ(WordsOf(*image), WordsOf(*b));
         }},
        {"compress codes at the quality",
         [&](LLaserPreviewStream& s) { ASSERT_TRUE(s.WriteImage(0, 0, Ms(0), a.Get(), 0, 0)); },
         EditArgs{.compress = true, .quality = 70},
         [](LLaserPreviewStream& out, const LpvFile& file) {
             EXPECT_TRUE(out.IsCoded());
             // The quality decides the widths: 70 gives 9 position bits here, while the tests
             // below expect 10 at quality 80 and 16 at quality 100.
             EXPECT_EQ(out.GetCodecPars().GetPositionBits(), 9);
             EXPECT_EQ(file.TagNumbers(), (std::vector<int32_t>{5, 6, 0}));
         }},
        {"equal times on two channels in the order of the input's records",
         [&](LLaserPreviewStream& s) {
             ASSERT_TRUE(s.WriteImage(0, 0, Ms(0), a.Get(), 0, 0));
             ASSERT_TRUE(s.WriteImage(1, 0, Ms(40), b.Get(), 0, 0));
             // At 80 ms the second server's image is recorded before the first server's. The order
             // by time alone leaves the two equal, so the output must fall back on the order of
             // the records, which the positions below confirm.
             ASSERT_TRUE(s.WriteImage(1, 0, Ms(80), c.Get(), 0, 0));
             ASSERT_TRUE(s.WriteImage(0, 0, Ms(80), b.Get(), 0, 0));
         },
         EditArgs{},
         [](LLaserPreviewStream& out, const LpvFile&) {
             ASSERT_EQ(out.GetChannelIndexCount(), 2);
             EXPECT_EQ(out.GetServer(0), 0);
             EXPECT_EQ(out.GetServer(1), 1);
             EXPECT_LT(out.GetImageList(1)[1].position, out.GetImageList(0)[1].position);
         }},
        {"only the channel records drawn with or named by data entries stay",
         [](LLaserPreviewStream& s) {
             LLaserPreviewChannelPars record;
             record.referenceFrameRate = 40;
             // Set on the server that the image below is written to, and selected by that image,
             // so this record has to survive with its frame rate of 40.
             ASSERT_TRUE(s.SetChannelPars(1, 0, 2, record));
             // No image is written for this server, so the record has no user and must be gone
             // from the output.
             ASSERT_TRUE(s.SetChannelPars(2, 3, 3, record));
             const XRef<LLaserPreviewImage> image = ImageOf(
                 {SelectChannel(0, 2), kHold3, SelectChannel(1, 5), 0x000744, 0, 0, 0xFFFFFF, 10});
             ASSERT_TRUE(s.WriteImage(1, 0, Ms(0), image.Get(), 0, 0));
         },
         EditArgs{},
         [](LLaserPreviewStream& out, const LpvFile& file) {
             std::set<std::tuple<int32_t, int32_t, int32_t>> records;
             for (const lpv_payload::Tag* tag : file.TagsOf(4)) {
                 records.insert({tag->first, tag->second, tag->third});
             }
             // The pair (1, 5) appears although no SetChannelPars call named it: being selected in
             // the image is enough for a record in the output.
             EXPECT_EQ(records,
                       (std::set<std::tuple<int32_t, int32_t, int32_t>>{{1, 0, 2}, {1, 1, 5}}));
             EXPECT_EQ(out.GetChannelTable(1)->GetRecord(0, 2)->referenceFrameRate, 40);
         }},
        {"replaceAudio without a path removes the sound track",
         [&](LLaserPreviewStream& s) {
             ASSERT_TRUE(s.SetAudioFile(track.c_str()));
             ASSERT_TRUE(s.WriteImage(0, 0, Ms(0), a.Get(), 0, 0));
         },
         EditArgs{.replaceAudio = true},
         [](LLaserPreviewStream& out, const LpvFile& file) {
             // The removal is checked both ways: the stream reports no length, and the file holds
             // no audio list at all.
             EXPECT_EQ(out.GetSoundTrackLength(), 0);
             EXPECT_TRUE(file.TagsOf(1).empty());
         }},
        {"replaceAudio with a path stores the file",
         [&](LLaserPreviewStream& s) { ASSERT_TRUE(s.WriteImage(0, 0, Ms(0), a.Get(), 0, 0)); },
         EditArgs{.replaceAudio = true, .audioPath = track},
         [this](LLaserPreviewStream& out, const LpvFile&) { EXPECT_EQ(SoundTrack(out), m_track); }},
        {"user data: new blocks, and a marked slot goes even with new data",
         [](LLaserPreviewStream& s) {
             ASSERT_TRUE(s.SetUserData(0, "zero"));
             ASSERT_TRUE(s.SetUserData(1, "one"));
             ASSERT_TRUE(s.SetUserData(3, "three"));
         },
         EditArgs{
             .userData = {"", "new one", "new two"}, .deleteUserData = {1}, .userDataCount = 3},
         [](LLaserPreviewStream& out, const LpvFile&) {
             // Slot 0 keeps the input's data and slot 1 is cleared although new data came for it.
             // Slot 2 was free and takes the third block, while slot 3 lies beyond the three
             // blocks given and is left alone.
             EXPECT_EQ(Str(out.GetUserData(0)), "zero");
             EXPECT_EQ(Str(out.GetUserData(1)), "");
             EXPECT_EQ(Str(out.GetUserData(2)), "new two");
             EXPECT_EQ(Str(out.GetUserData(3)), "three");
         }},
        {"user data: all of the input's deleted",
         [](LLaserPreviewStream& s) { ASSERT_TRUE(s.SetUserData(0, "zero")); },
         EditArgs{.deleteAllUserData = true, .userData = {"", "new one"}, .userDataCount = 2},
         [](LLaserPreviewStream& out, const LpvFile&) {
             EXPECT_EQ(Str(out.GetUserData(0)), "");
             EXPECT_EQ(Str(out.GetUserData(1)), "new one");
         }},
        {"protections and bitmaps added to the input's",
         [](LLaserPreviewStream& s) {
             // The protections are added before any are removed: (0x4 | 0x3) without 0x1 is 0x6,
             // so a bit named in both options ends up clear.
             ASSERT_TRUE(s.AddProtections(0x4));
             ASSERT_TRUE(s.SetBitmap(lpv_job_testing::Bitmap("old.png"), 1));
         },
         EditArgs{.addProtections = 0x3,
                  .removeProtections = 0x1,
                  .addBitmaps = {lpv_job_testing::Bitmap("new.png")}},
         [](LLaserPreviewStream& out, const LpvFile&) {
             // The input's bitmap reads back into slot 0 (slots are numbered over those held).
             EXPECT_EQ(out.GetProtections(), 0x6U);
             EXPECT_EQ(Str(out.GetBitmap(0).GetFileName()), "old.png");
             EXPECT_EQ(Str(out.GetBitmap(1).GetFileName()), "new.png");
         }},
        {"the input's bitmaps deleted",
         [](LLaserPreviewStream& s) {
             ASSERT_TRUE(s.SetBitmap(lpv_job_testing::Bitmap("old.png"), 2));
         },
         EditArgs{.deleteBitmaps = true, .addBitmaps = {lpv_job_testing::Bitmap("new.png")}},
         [](LLaserPreviewStream& out, const LpvFile&) {
             // Deleting comes before adding, so the new bitmap is the only one and takes the first
             // slot.
             EXPECT_EQ(out.GetBitmapCount(), 1);
             EXPECT_EQ(Str(out.GetBitmap(0).GetFileName()), "new.png");
         }},
        {"a fifth bitmap finds no slot", [](LLaserPreviewStream&) {},
         EditArgs{.addBitmaps =
                      std::vector<LLaserPreviewBitmap>(5, lpv_job_testing::Bitmap("new.png"))},
         nullptr, true},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An output left by the previous case would otherwise satisfy or upset the checks on
        // whether this case made one.
        std::filesystem::remove(Output());
        lpv_job_testing::Record(Input(), c.record);
        const Bytes before = lpv_payload::ReadFileBytes(Input());
        const CError result = Edit(Input(), Output(), c.args);
        EXPECT_EQ(lpv_payload::ReadFileBytes(Input()), before);
        // The job's work files must be gone from the temporary folder after a failure as well as
        // after a success.
        EXPECT_TRUE(Entries(TempFolder()).empty());
        if (c.fails) {
            EXPECT_EQ(result.GetErrorText().CStr(), Creating(Output()));
            EXPECT_FALSE(std::filesystem::exists(Output()));
            continue;
        }
        ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
        const LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(Output()));
        ASSERT_EQ(file.problem, "");
        // In a finished file the index follows the header directly, ahead of the images, so a
        // reader gets it first. A fresh recording has it behind the data instead. Without any data
        // records the position is not checked.
        if (file.header.dataEnd > file.header.dataStart) {
            EXPECT_EQ(file.header.indexPos, LLaserPreviewStream::kHeaderEnd);
        }
        LLaserPreviewStream output;
        ASSERT_TRUE(output.OpenFile(Output().c_str())) << TextOf(output);
        c.check(output, file);
    }
}

// A coded input edited without compress is coded again with its own widths and tables of its
// own; the images decode as they did.
TEST_F(EditLpvFileTest, CodedInputKeepsItsWidths) {
    // Three pictures are counted for the input's tables but only two are written. The tables
    // therefore cover symbols that the recording does not use, and tables built from the recording
    // alone must come out different.
    const XRef<LLaserPreviewImage> a = PictureImage(20, 0);
    const XRef<LLaserPreviewImage> b = PictureImage(30, 1);
    const XRef<LLaserPreviewImage> other = PictureImage(50, 4);
    lpv_job_testing::Record(Input(), [&](LLaserPreviewStream& s) {
        XRef<LLaserPreviewCodecPars> pars;
        ASSERT_TRUE(codec_testing::CountAndBuild(*pars.New(), 80, {a.Get(), b.Get(), other.Get()}));
        s.SetImageCoder(pars);
        ASSERT_TRUE(s.WriteImage(0, 0, Ms(0), a.Get(), 0, 0));
        ASSERT_TRUE(s.WriteImage(0, 0, Ms(40), b.Get(), 0, 0));
    });
    ASSERT_FALSE(Edit(Input(), Output(), EditArgs{}).IsError());

    LLaserPreviewStream input;
    LLaserPreviewStream output;
    ASSERT_TRUE(input.OpenFile(Input().c_str()));
    ASSERT_TRUE(output.OpenFile(Output().c_str()));
    ASSERT_TRUE(output.IsCoded());
    const LLaserPreviewCodecPars& in = input.GetCodecPars();
    const LLaserPreviewCodecPars& out = output.GetCodecPars();
    EXPECT_EQ(std::make_tuple(out.GetPositionBits(), out.GetColorBits(), out.GetRateBits()),
              std::make_tuple(in.GetPositionBits(), in.GetColorBits(), in.GetRateBits()));
    EXPECT_EQ(out.GetPositionBits(), 10);
    // Cuts the codec tag, number 5, out of the parsed payload, so that the stored tables are
    // compared byte by byte without the rest of the file.
    const auto codecTag = [](const std::string& path) {
        const LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(path));
        const lpv_payload::Tag& tag = *file.TagsOf(5).at(0);
        return Bytes(file.payload.begin() + tag.position, file.payload.begin() + tag.end);
    };
    EXPECT_NE(codecTag(Output()), codecTag(Input())) << "the tables are the output's own";
    EXPECT_EQ(Lists(output), Lists(input));
    auto x = std::make_unique<LLaserPreviewImage>();
    auto y = std::make_unique<LLaserPreviewImage>();
    for (const int64_t time : {Ms(0), Ms(40)}) {
        // Both files are decoded and compared with each other, not with the original pictures,
        // because the input's own coding at quality 80 may already have changed them.
        ASSERT_TRUE(input.GetImage(0, time, *x));
        ASSERT_TRUE(output.GetImage(0, time, *y));
        EXPECT_EQ(WordsOf(*y), WordsOf(*x));
    }
}

// ---- Progress and console

// 2 to 6 passes, each worth an equal share: every pass ends with its text at k / passes, the
// fractions never fall, and the job starts at 0 and ends at 1.
TEST_F(EditLpvFileTest, ProgressOfTwoToSixPasses) {
    lpv_job_testing::Record(Input(), [&](LLaserPreviewStream& s) {
        ASSERT_TRUE(s.SetAudioFile(Track().c_str()));
        Steady(s, 30, 40);
    });
    struct Case {
        EditArgs args;
        std::vector<std::string> passes;
    };
    // Rewriting takes the last two passes in every case, and each option puts its own pass in
    // front. With compress and removeDuplicates there are four, which must end at 0.25, 0.5, 0.75
    // and 1.
    const Case cases[] = {
        {EditArgs{}, {kPass2, "Compressing..."}},
        {EditArgs{.compress = true, .quality = 80},
         {"Compressing (pass1)...", kPass2, "Compressing..."}},
        {EditArgs{.compress = true, .quality = 80, .removeDuplicates = true},
         {"Compressing (remdup)...", "Compressing (pass1)...", kPass2, "Compressing..."}},
        {EditArgs{.compress = true, .quality = 80, .removeDuplicates = true, .reduceFps = true},
         {"Compressing (remdup)...", "Compressing (reduce fps)...", "Compressing (pass1)...",
          kPass2, "Compressing..."}},
        {EditArgs{.compress = true,
                  .quality = 80,
                  .removeDuplicates = true,
                  .reduceFps = true,
                  .replaceAudio = true,
                  .audioPath = Track()},
         {"Compressing (audio)...", "Compressing (remdup)...", "Compressing (reduce fps)...",
          "Compressing (pass1)...", kPass2, "Compressing..."}},
    };
    for (const Case& c : cases) {
        const auto passes = static_cast<int32_t>(c.passes.size());
        SCOPED_TRACE(passes);
        ProgressLog log;
        ASSERT_FALSE(Edit(Input(), Output(), c.args, &log).IsError());
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls.front().text, "Compressing...");
        EXPECT_EQ(log.calls.front().fraction, 0.0F);
        EXPECT_EQ(log.calls.back().text, "Compressing...");
        EXPECT_EQ(log.calls.back().fraction, 1.0F);
        float last = 0.0F;
        size_t next = 0;
        for (const ProgressLog::Call& call : log.calls) {
            EXPECT_GE(call.fraction, last) << call.text;
            last = call.fraction;
            // Looks for the end of the next expected pass only, so the passes must finish in the
            // listed order. With four passes the first is ticked off by its text at 1 / 4. Reports
            // from inside a pass have other fractions and are skipped.
            if (next < c.passes.size() && call.text == c.passes[next] &&
                std::fabs(call.fraction - static_cast<float>(next + 1) / passes) < 1e-6F) {
                ++next;
            }
        }
        EXPECT_EQ(next, c.passes.size());
    }
}

// A show without images (a sound track alone): every image pass counts as done, the fractions
// stay finite and rising, and the sound track is copied whole.
TEST_F(EditLpvFileTest, ProgressWithoutImages) {
    lpv_job_testing::Record(
        Input(), [&](LLaserPreviewStream& s) { ASSERT_TRUE(s.SetAudioFile(Track().c_str())); });
    ProgressLog log;
    // Both optional passes run with no images to go through, so a fraction worked out as images
    // done over images in total would be 0 / 0.
    const CError result =
        Edit(Input(), Output(), EditArgs{.removeDuplicates = true, .reduceFps = true}, &log);
    ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
    float last = 0.0F;
    for (const ProgressLog::Call& call : log.calls) {
        EXPECT_TRUE(std::isfinite(call.fraction)) << call.text;
        EXPECT_GE(call.fraction, last) << call.text;
        last = call.fraction;
    }
    EXPECT_EQ(last, 1.0F);
    LLaserPreviewStream output;
    ASSERT_TRUE(output.OpenFile(Output().c_str()));
    // A track alone makes no channel, so the copied sound is all there is to compare.
    EXPECT_EQ(output.GetChannelIndexCount(), 0);
    EXPECT_EQ(SoundTrack(output), m_track);
}

// Standard error: the job's lines, a console line of the duplicate pass without a callback, and
// whether the input was written in time order.
TEST_F(EditLpvFileTest, ConsoleLines) {
    const XRef<LLaserPreviewImage> a = PictureImage(20, 0);
    const XRef<LLaserPreviewImage> b = PictureImage(30, 1);
    struct Case {
        const char* name;
        int64_t secondMs; // the time of the second image, recorded after the first at 100 ms
        const char* order;
    };
    const Case cases[] = {
        {"in time order", 140, "Was sorted!\n"},
        {"an earlier image recorded later", 50,
         "Was not sorted! (should not happen unless just recorded...)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lpv_job_testing::Record(Input(), [&](LLaserPreviewStream& s) {
            ASSERT_TRUE(s.WriteImage(0, 0, Ms(100), a.Get(), 0, 0));
            // The second image goes to another server. At 140 ms it follows the first, at 50 ms it
            // comes earlier in time but later in the file, which is what makes the input unsorted.
            ASSERT_TRUE(s.WriteImage(1, 0, Ms(c.secondMs), b.Get(), 0, 0));
        });
        testing::internal::CaptureStderr();
        const CError result = Edit(Input(), Output(), EditArgs{.removeDuplicates = true});
        // Ends the capture before any ASSERT can leave the test, as Google Test allows just one
        // capture of standard error at a time.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
        EXPECT_TRUE(err.starts_with("SortFile...\r")) << err;
        EXPECT_NE(err.find("Removing duplicates (0) at Ch0 "), std::string::npos) << err;
        EXPECT_NE(err.find(c.order), std::string::npos) << err;
        EXPECT_NE(err.find("Making streamable...\r"), std::string::npos) << err;
    }
}

// ---- The sound ahead of the images

// Before each image record stand the chunks that hold every byte that decoding the track alone
// reads to pass the image's time - the origin + 5 s; the chunks lie at 0, 8,192, ... and hold the
// track as it was.
TEST_F(EditLpvFileTest, SoundIsInterleavedAheadOfTheImages) {
    const ogg_fixtures::OggBytes long_track = ogg_fixtures::EncodeSine(40.0, 44100, 2, 1, 440.0);
    const Bytes track(long_track.begin(), long_track.end());
    // The track has to span more than eight blocks, or it could all stand ahead of the first image
    // and the test would show no interleaving.
    ASSERT_GT(track.size(), 8U * 8192);
    lpv_job_testing::WriteFile(Track(), track);
    lpv_job_testing::Record(Input(), [&](LLaserPreviewStream& s) {
        ASSERT_TRUE(s.SetAudioFile(Track().c_str()));
        Steady(s, 40, 1000);
    });
    ASSERT_FALSE(Edit(Input(), Output(), EditArgs{.compress = true, .quality = 80}).IsError());

    // What decoding the track reads to pass each time plus the lead, through the input's own
    // stream in the job's blocks.
    LLaserPreviewStream input;
    ASSERT_TRUE(input.OpenFile(Input().c_str()));
    LOggVorbisStream reader;
    ASSERT_TRUE(reader.Open(&input));
    std::vector<uint8_t> block(8192);
    // Decodes on until the sound is past `time` by 5 s, or until the track ends, and returns how
    // many bytes of the track were consumed. For the image at the origin that is whatever the
    // first 5 s of sound need. The reader only moves forward, so the times must be asked for in
    // rising order.
    const auto readTo = [&](int64_t time) {
        bool changed = false;
        while (reader.GetTimeUs() + kOrigin <= time + 5'000'000 &&
               reader.Read(block.data(), 8192, changed) > 0) {
        }
        return input.TellAudio();
    };

    const LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(Output()));
    ASSERT_EQ(file.problem, "");
    std::vector<lpv_payload::Entry> images;
    for (const int32_t number : {6, 7}) {
        for (const lpv_payload::Tag* tag : file.TagsOf(number)) {
            images.insert(images.end(), tag->entries.begin(), tag->entries.end());
        }
    }
    // The lists are grouped by channel and tag. Sorting by position puts the images in the order
    // in which their records stand in the file, so the walk below can take them one by one.
    std::sort(images.begin(), images.end(),
              [](const auto& x, const auto& y) { return x.position < y.position; });
    // The 40 recorded images and the empty one that ends the channel.
    ASSERT_EQ(images.size(), 41U);
    Bytes sound;
    size_t next = 0;
    for (const lpv_payload::Record& record : file.records) {
        if (record.kind == 1) {
            // Each chunk must begin exactly where the collected sound ends, so there can be no
            // gap, overlap or change of order.
            EXPECT_EQ(record.offset, static_cast<int32_t>(sound.size()));
            EXPECT_EQ(record.offset % 8192, 0);
            sound.insert(sound.end(), record.bytes.begin(), record.bytes.end());
            continue;
        }
        ASSERT_LT(next, images.size());
        ASSERT_EQ(record.position, images[next].position);
        const int64_t needed = readTo(images[next].time);
        // At each image, the sound met so far in the file must cover what the decoder has
        // consumed. The demand is capped at the track's size, since the last images need the whole
        // track and no more can be there.
        EXPECT_GE(static_cast<int64_t>(sound.size()), std::min<int64_t>(needed, track.size()))
            << "image at " << images[next].time - kOrigin;
        ++next;
    }
    EXPECT_EQ(sound, track);
    // Kind 1 is a sound chunk, as in the loop above, and the larger kinds are images.
    EXPECT_LT(file.records.front().kind, 2) << "the sound starts ahead of the first image";
}

// A sound track whose reading fails midway (a chunk the audio list names wrongly, beyond what
// opening the track reads): the reader's -1 ends its decoding as its end would, and the job fails
// on the copy instead of decoding for ever.
TEST_F(EditLpvFileTest, SoundTrackThatFailsMidwayFailsTheJob) {
    const ogg_fixtures::OggBytes long_track = ogg_fixtures::EncodeSine(40.0, 44100, 2, 1, 440.0);
    lpv_job_testing::WriteFile(Track(), Bytes(long_track.begin(), long_track.end()));
    lpv_job_testing::Record(Input(), [&](LLaserPreviewStream& s) {
        ASSERT_TRUE(s.SetAudioFile(Track().c_str()));
        Steady(s, 20, 2000);
    });
    LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(Input()));
    // More than 12 entries leave the one to be changed well inside the track, away from both its
    // start and its end.
    ASSERT_GT(file.TagsOf(1).at(0)->entries.size(), 12U);
    const lpv_payload::Entry third = file.TagsOf(1).at(0)->entries[3];
    // Entry 4 now repeats entry 3, so the list no longer leads to the bytes that belong there.
    // Opening the track still works, and the failure shows only while decoding goes on.
    lpv_payload::PatchAudioEntry(file, 4, third);
    // The file is put back with its own head and seed, so the altered entry is the one thing that
    // differs from the recording.
    lpv_job_testing::WriteFile(Input(), lpv_payload::Encipher(file.head, file.seed, file.payload));
    const Bytes before = lpv_payload::ReadFileBytes(Input());

    const CError result = Edit(Input(), Output(), EditArgs{});
    EXPECT_EQ(result.GetErrorText().CStr(), Creating(Output()));
    EXPECT_EQ(lpv_payload::ReadFileBytes(Input()), before);
    EXPECT_FALSE(std::filesystem::exists(Output()));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

// The report that the job is done cannot stop it: the file is in place by then.
TEST_F(EditLpvFileTest, TheLastReportCannotUndoTheJob) {
    class StopAtTheEnd : public LLaserPreviewProgressCallback {
    public:
        // Returning false asks the job to stop. This callback does so only at fraction 1, the
        // report sent when the result is already in place.
        bool Progress(const char*, float fraction) noexcept override { return fraction < 1.0F; }
    };
    lpv_job_testing::Record(Input(), [](LLaserPreviewStream& s) { Steady(s, 3, 40); });
    StopAtTheEnd callback;
    // The output path is null here, so the edit replaces the input, and the input is what gets
    // opened below.
    const CError result = Edit(Input(), "", EditArgs{.compress = true, .quality = 80}, &callback);
    EXPECT_FALSE(result.IsError()) << result.GetErrorText().CStr();
    LLaserPreviewStream edited;
    ASSERT_TRUE(edited.OpenFile(Input().c_str()));
    EXPECT_TRUE(edited.IsCoded());
}

// ---- Never losing the input

// A recording with something for every pass: images with repeats on two channels, an Ogg Vorbis
// track, a bitmap.
void RecordForEveryPass(const std::string& path, const std::string& track) {
    const XRef<LLaserPreviewImage> a = PictureImage(20, 0);
    const XRef<LLaserPreviewImage> b = PictureImage(30, 1);
    lpv_job_testing::Record(path, [&](LLaserPreviewStream& s) {
        ASSERT_TRUE(s.SetAudioFile(track.c_str()));
        ASSERT_TRUE(s.SetBitmap(lpv_job_testing::Bitmap("old.png"), 0));
        for (int32_t i = 0; i < 20; ++i) {
            // The picture changes every three images, 0 to 2 the first, 3 to 5 the second, and so
            // on, which gives the duplicate pass something to remove at each step.
            ASSERT_TRUE(s.WriteImage(0, 0, Ms(40 * i), (i / 3 % 2 == 0 ? a : b).Get(), 0, 0));
            // The other channel shows one picture throughout, 20 ms off the first, so the two
            // channels alternate in time.
            ASSERT_TRUE(s.WriteImage(2, 1, Ms(40 * i + 20), b.Get(), 0, 0));
        }
    });
}

// The running test's temporary folder, read by InTmp from within the file system fakes.
// NeverLosesTheInput sets it before it builds its cases.
std::string g_tmp;

bool InTmp(const char* linuxPath) {
    // The added slash keeps a neighbour whose name merely begins like the folder's from counting
    // as inside it.
    return std::string(linuxPath).starts_with(g_tmp + "/");
}

// Whatever fails, in place or to a new path: the input's bytes stay, no temporary file is left
// behind and a new output path does not exist.
TEST_F(EditLpvFileTest, NeverLosesTheInput) {
    g_tmp = TempFolder();
    RecordForEveryPass(Input(), Track());
    const Bytes original = lpv_payload::ReadFileBytes(Input());
    // Turns on every pass, so that one set of options reaches each point at which the job can be
    // stopped or run out of disk.
    const EditArgs every{.compress = true,
                         .quality = 80,
                         .removeDuplicates = true,
                         .reduceFps = true,
                         .fpsLimit = 30.0F,
                         .replaceAudio = true,
                         .audioPath = Track(),
                         .addBitmaps = {lpv_job_testing::Bitmap("new.png")}};

    // The bytes a whole edit writes.
    constexpr int64_t kRoom = int64_t{1} << 40;
    static_cast<void>(SetWriteFileRoom(kRoom));
    ASSERT_FALSE(Edit(Input(), Output(), every).IsError());
    // Setting a new room returns what was left of the old one, so the difference is the number of
    // bytes the whole edit wrote. The value -1 lifts the limit again.
    const int64_t written = kRoom - SetWriteFileRoom(-1);
    ASSERT_GT(written, 0);

    struct Case {
        std::string name;
        EditArgs args;
        std::function<void()> before; // the fault, made just before the edit
        std::string stopAt;
        std::string error; // empty: any error
        bool nonOgg = false;
    };
    std::vector<Case> cases;
    // The room is cut at nine points spread over the output, so the disk fills in different stages
    // of the job. Ten tenths is left out, since that would be room enough.
    for (int32_t tenth = 1; tenth <= 9; ++tenth) {
        cases.push_back({"the disk full at " + std::to_string(tenth) + "/10 of the output", every,
                         [=] { static_cast<void>(SetWriteFileRoom(written * tenth / 10)); }, "",
                         ""});
    }
    cases.push_back({"renames refused", every,
                     [] {
                         FileSystemFakes fakes;
                         fakes.refuse = [](FakedCall call, const char*) -> DWORD {
                             return call == FakedCall::Move ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
                         };
                         SetFileSystemFakes(fakes);
                     },
                     "", ""});
    cases.push_back({"across file systems, the copy cannot take the output's place", every,
                     [] {
                         FileSystemFakes fakes;
                         fakes.refuse = [](FakedCall call, const char* path) -> DWORD {
                             if (call != FakedCall::Move) {
                                 return ERROR_SUCCESS;
                             }
                             // A move whose path lies in the temporary folder fails as one between
                             // file systems, and every other move is denied. Neither the direct
                             // move nor that of a copy made beside the output can then succeed.
                             return InTmp(path) ? ERROR_NOT_SAME_DEVICE : ERROR_ACCESS_DENIED;
                         };
                         SetFileSystemFakes(fakes);
                     },
                     "", ""});
    // The log answers false at the given text. The first text is also that of the job's opening
    // report at fraction 0, so this list includes a stop before any pass has done its work.
    for (const char* pass :
         {"Compressing...", "Adding bitmap 'new.png'...", "Compressing (audio)...",
          "Compressing (remdup)...", "Compressing (reduce fps)...", "Compressing (pass1)...",
          kPass2, "Compressing (passM)..."}) {
        cases.push_back(
            {std::string("stopped at ") + pass, every, nullptr, pass, "Aborted by user!"});
    }
    cases.push_back({"a sound track that is no Ogg Vorbis track", EditArgs{.compress = true},
                     nullptr, "", "creating", true});
    EditArgs unreadable = every;
    unreadable.audioPath = PathOf("missing.ogg");
    cases.push_back({"an audio file that cannot be read", unreadable, nullptr, "", "creating"});

    for (const Case& c : cases) {
        // Both forms run for every fault. In place, the file that would be replaced is the input
        // itself; with a new path, the output must not come into being.
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(c.name + (inPlace ? ", in place" : ", to a new path"));
            std::filesystem::remove(Output());
            // Each run gets a fresh input, either the sound that is no Ogg Vorbis track or the
            // original bytes, so damage from an earlier run cannot hide or cause a failure.
            if (c.nonOgg) {
                lpv_job_testing::Record(Input(), [](LLaserPreviewStream& s) {
                    const Bytes noise(20000, 0x5A);
                    ASSERT_TRUE(s.WriteAudioData(0, noise.data(), 20000));
                    Steady(s, 3, 40);
                });
            } else {
                lpv_job_testing::WriteFile(Input(), original);
            }
            const Bytes before = lpv_payload::ReadFileBytes(Input());
            const std::string target = inPlace ? Input() : Output();
            // The fault is set only after the input has been written and read, so that it meets
            // the edit and not the preparation.
            if (c.before) {
                c.before();
            }
            ProgressLog log(c.stopAt);
            const CError result = Edit(Input(), inPlace ? "" : Output(), c.args, &log);
            // Both settings stay in force until they are reset, so they are lifted before the next
            // run prepares its files.
            SetFileSystemFakes(FileSystemFakes{});
            static_cast<void>(SetWriteFileRoom(-1));

            EXPECT_TRUE(result.IsError());
            // The word "creating" stands for the text that names the file being made. It cannot be
            // written out in the table because it depends on whether the run is in place.
            if (c.error == "creating") {
                EXPECT_EQ(result.GetErrorText().CStr(), Creating(target));
            } else if (!c.error.empty()) {
                EXPECT_EQ(result.GetErrorText().CStr(), c.error);
            }
            EXPECT_EQ(lpv_payload::ReadFileBytes(Input()), before);
            EXPECT_TRUE(Entries(TempFolder()).empty());
            EXPECT_TRUE(NoSaveFiles());
            // This holds for both forms: an edit in place has no business with the output path,
            // and a failed one to a new path must leave nothing there.
            EXPECT_EQ(std::filesystem::exists(Output()), false);
        }
    }
}

// What is at the output's name before the job: nothing, or a file this user may write, is edited;
// a link (dangling or leading to a file elsewhere), a folder, a FIFO, a file the user may not
// write and a missing folder are refused before anything is written, the entry left as it was,
// nothing made where a link leads and no FIFO waited on.
TEST_F(EditLpvFileTest, WhatIsAtTheOutputsName) {
    RecordForEveryPass(Input(), Track());
    const Bytes original = lpv_payload::ReadFileBytes(Input());
    const std::string elsewhere = PathOf("elsewhere.lpv");
    const std::string output = Output();
    struct Case {
        const char* name;
        // Puts the entry at the output's name before the edit. It runs after the clean-up of the
        // previous case, so each kind of entry is made on a free name.
        std::function<void()> plant;
        std::string output;
        bool edited;
        std::string error; // empty when edited
        bool asRoot;       // false: skipped as root, who may write any file
    };
    const Case cases[] = {
        {"nothing", [] {}, output, true, "", true},
        {"a file of the user's",
         [&] {
             lpv_job_testing::WriteFile(output, Bytes{1, 2, 3});
         },
         output, true, "", true},
        {"a dangling link", [&] { std::filesystem::create_symlink(elsewhere, output); }, output,
         false, Creating(output), true},
        {"a link to a file elsewhere",
         [&] {
             lpv_job_testing::WriteFile(elsewhere, Bytes{4, 5});
             std::filesystem::create_symlink(elsewhere, output);
         },
         output, false, Creating(output), true},
        {"a folder", [&] { std::filesystem::create_directory(output); }, output, false,
         Creating(output), true},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(output.c_str(), 0600), 0); }, output, false,
         Creating(output), true},
        {"a file the user may not write",
         [&] {
             lpv_job_testing::WriteFile(output, Bytes{1, 2, 3});
             std::filesystem::permissions(output, std::filesystem::perms::owner_read);
         },
         output, false, "Permission denied\r\n", false},
        {"a missing folder", [] {}, PathOf("missing/out.lpv"), false,
         "No such file or directory\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root can write to a read-only file, so for root the refusal this case expects would not
        // come.
        if (!c.asRoot && geteuid() == 0) {
            continue;
        }
        std::error_code ignored;
        // Removing a link removes only the link, not the file it leads to, which is why the file
        // elsewhere is removed separately. The error code keeps an absent entry from throwing.
        std::filesystem::remove_all(output, ignored);
        std::filesystem::remove(elsewhere, ignored);
        c.plant();
        // Reads the type of the entry itself without following a link, so that after the edit a
        // link replaced by a regular file would be noticed.
        const std::filesystem::file_status before = std::filesystem::symlink_status(c.output);

        const CError result = Edit(Input(), c.output, EditArgs{.compress = true});

        // For the edited cases the expected text is empty, so this also checks that the job
        // reported no error.
        EXPECT_EQ(result.GetErrorText().CStr(), c.error);
        EXPECT_EQ(lpv_payload::ReadFileBytes(Input()), original);
        EXPECT_TRUE(Entries(TempFolder()).empty());
        EXPECT_TRUE(NoSaveFiles());
        if (c.edited) {
            LLaserPreviewStream edited;
            EXPECT_TRUE(edited.OpenFile(c.output.c_str())) << TextOf(edited);
            continue;
        }
        EXPECT_EQ(std::filesystem::symlink_status(c.output).type(), before.type());
        // The link must still lead to the same path. Behind it, the dangling link must have gained
        // no content, and the existing file must still hold its bytes 4 and 5.
        if (before.type() == std::filesystem::file_type::symlink) {
            EXPECT_EQ(std::filesystem::read_symlink(c.output), elsewhere);
            EXPECT_EQ(std::filesystem::exists(elsewhere) ? lpv_payload::ReadFileBytes(elsewhere)
                                                         : Bytes{},
                      std::string(c.name) == "a dangling link" ? Bytes{} : Bytes({4, 5}));
        }
    }
}

// The output's folder is judged once, when the job starts: a folder renamed while the job runs,
// with a link to another folder put at its name, gets the edited file under its new name, and
// nothing lands where the link leads.
TEST_F(EditLpvFileTest, TheOutputsFolderIsTheOneJudgedAtTheStart) {
    RecordForEveryPass(Input(), Track());
    const std::string folder = PathOf("out");
    const std::string moved = PathOf("moved");
    const std::string other = PathOf("other");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(other);

    // Moves the folder at the first report of the rewrite.
    class MoveFolder final : public LLaserPreviewProgressCallback {
    public:
        MoveFolder(std::string from, std::string to, std::string link)
            : m_from(std::move(from)), m_to(std::move(to)), m_link(std::move(link)) {}
        bool Progress(const char* text, float) noexcept override {
            // The second pass reports more than once, and the flag limits the swap to the first
            // report. A second attempt would move the link that was just put in place.
            if (!m_done && std::string(text) == kPass2) {
                m_done = true;
                // Progress is noexcept, so an exception from the file system calls would end the
                // program. With an error code a failed swap shows up in the checks after the edit
                // instead.
                std::error_code failure;
                // The rename has to come first, as it frees the name that the link then takes.
                std::filesystem::rename(m_from, m_to, failure);
                std::filesystem::create_directory_symlink(m_link, m_from, failure);
            }
            return true;
        }

    private:
        std::string m_from;
        std::string m_to;
        std::string m_link;
        bool m_done = false;
    } mover(folder, moved, other);

    const CError result = Edit(Input(), folder + "/out.lpv", EditArgs{.compress = true}, &mover);

    ASSERT_FALSE(result.IsError()) << result.GetErrorText().CStr();
    // Confirms that the swap really happened; otherwise the checks that follow would pass or fail
    // for the wrong reason.
    EXPECT_TRUE(std::filesystem::is_symlink(folder));
    EXPECT_TRUE(std::filesystem::is_empty(other));
    LLaserPreviewStream edited;
    EXPECT_TRUE(edited.OpenFile((moved + "/out.lpv").c_str())) << TextOf(edited);
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

// ---- A recording closed

class ClosingARecordingTest : public EditLpvFileTest {};

// Closing a recording runs the job in place: coded at quality 100 (widths 16, 8, 16), repeats
// gone, every image as recorded but its time, streamable, and nothing left behind.
TEST_F(ClosingARecordingTest, FinishesItInPlace) {
    // Eight distinct pictures, two for each of the four channels, so an image that ended up on the
    // wrong channel would be recognised.
    std::vector<XRef<LLaserPreviewImage>> pictures;
    for (int32_t i = 0; i < 8; ++i) {
        pictures.push_back(PictureImage(10 + 5 * i, i));
    }
    LLaserPreviewStream stream;
    ASSERT_TRUE(stream.CreateFile(Input().c_str()));
    ASSERT_TRUE(stream.SetAudioFile(Track().c_str()));
    // Four channels, each image shown three times.
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t channel = 0; channel < 4; ++channel) {
            // Channel 0 shows pictures 0 and 1, channel 1 shows 2 and 3, up to 6 and 7 on channel
            // 3. Each channel changes picture at its fourth image.
            const XRef<LLaserPreviewImage>& image = pictures[(i / 3 + 2 * channel) % 8];
            ASSERT_TRUE(stream.WriteImage(0, channel, Ms(40 * i + channel), image.Get(), 0, 0));
        }
    }
    // The argument false means the recording is kept, not discarded. Closing then runs the edit
    // job before it returns, so the file can be checked straight away.
    ASSERT_TRUE(stream.Close(false)) << TextOf(stream);
    EXPECT_TRUE(Entries(TempFolder()).empty());
    EXPECT_TRUE(NoSaveFiles());

    ASSERT_TRUE(stream.OpenFile(Input().c_str())) << TextOf(stream);
    // Header, index and data now follow one another without a gap, the arrangement of a finished
    // file and not that of a fresh recording.
    EXPECT_EQ(stream.GetIndexPos(), LLaserPreviewStream::kHeaderEnd);
    EXPECT_EQ(stream.GetDataStart(), stream.GetIndexEnd());
    ASSERT_TRUE(stream.IsCoded());
    const LLaserPreviewCodecPars& pars = stream.GetCodecPars();
    EXPECT_EQ(std::make_tuple(pars.GetPositionBits(), pars.GetColorBits(), pars.GetRateBits()),
              std::make_tuple(16, 8, 16));
    EXPECT_EQ(SoundTrack(stream), m_track);
    ASSERT_EQ(stream.GetChannelIndexCount(), 4);
    auto image = std::make_unique<LLaserPreviewImage>();
    for (int32_t channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        const std::string c = std::to_string(channel);
        // The leading number is a time, not the channel: the first image stands at 40 * 0 +
        // channel ms. For channel 2 the string is "2 122 302e", with the change of picture at 120
        // + 2, and the empty image 100 ms after the last one, recorded at 200 + 2.
        EXPECT_EQ(Lists(stream)[static_cast<size_t>(channel)],
                  c + " " + std::to_string(120 + channel) + " " + std::to_string(300 + channel) +
                      "e");
        // Images 0 and 3 open the two runs of three, and they are the ones left once the repeats
        // are gone. Their time is left out of the comparison.
        for (const int32_t i : {0, 3}) {
            ASSERT_TRUE(stream.GetImage(channel, Ms(40 * i + channel), *image));
            EXPECT_TRUE(image->EqualsIgnoringTime(*pictures[(i / 3 + 2 * channel) % 8]));
        }
    }
}

// A sound track the job cannot decode fails the close with the job's text; the recording stays
// as it was finished.
TEST_F(ClosingARecordingTest, KeepsTheRecordingWhenTheJobFails) {
    const XRef<LLaserPreviewImage> image = PictureImage(20, 0);
    LLaserPreviewStream stream;
    ASSERT_TRUE(stream.CreateFile(Input().c_str()));
    // Bytes that all have one value are no Ogg Vorbis stream, so the job cannot decode them,
    // though the recording stores them without complaint.
    const Bytes noise(10000, 0x5A);
    ASSERT_TRUE(stream.WriteAudioData(0, noise.data(), 10000));
    ASSERT_TRUE(stream.WriteImage(0, 0, Ms(0), image.Get(), 0, 0));
    // The same picture twice: had the job gone through, the second would have been dropped as a
    // repeat. Finding both times, 0 and 40, in the list below shows the file was not edited.
    ASSERT_TRUE(stream.WriteImage(0, 0, Ms(40), image.Get(), 0, 0));
    EXPECT_FALSE(stream.Close(false));
    EXPECT_EQ(TextOf(stream), Creating(Input()));
    EXPECT_TRUE(Entries(TempFolder()).empty());

    const LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(Input()));
    ASSERT_EQ(file.problem, "");
    EXPECT_EQ(file.header.indexPos, file.header.dataEnd) << "still the recorded arrangement";
    ASSERT_TRUE(stream.OpenFile(Input().c_str())) << TextOf(stream);
    EXPECT_FALSE(stream.IsCoded());
    EXPECT_EQ(Lists(stream), std::vector<std::string>{"0 40 140e"});
    EXPECT_EQ(SoundTrack(stream), noise);
}

// A recording that failed to write, or is discarded, is not edited.
TEST_F(ClosingARecordingTest, NoJobAfterAWriteErrorOrADiscard) {
    const XRef<LLaserPreviewImage> image = PictureImage(20, 0);
    for (const bool writeError : {true, false}) {
        SCOPED_TRACE(writeError ? "a write error" : "discarded");
        LLaserPreviewStream stream;
        ASSERT_TRUE(stream.CreateFile(Input().c_str()));
        if (writeError) {
            // The room is cut to nothing only after the file has been created, so it is the
            // writing of the recording that fails and not its creation.
            static_cast<void>(SetWriteFileRoom(0));
        }
        for (int32_t i = 0; i < 40; ++i) {
            // The result is ignored because both variants share this loop, and with no room left a
            // write may fail. What counts is the answer of Close.
            static_cast<void>(stream.WriteImage(0, 0, Ms(40 * i), image.Get(), 0, 0));
        }
        testing::internal::CaptureStderr();
        // Close(false) after the write error must report failure, while Close(true), the discard,
        // must succeed.
        EXPECT_EQ(stream.Close(!writeError), !writeError);
        const std::string err = testing::internal::GetCapturedStderr();
        static_cast<void>(SetWriteFileRoom(-1));
        // The job begins its console output with "SortFile...", so the absence of that word shows
        // that the job was not started.
        EXPECT_EQ(err.find("SortFile"), std::string::npos);
        EXPECT_TRUE(Entries(TempFolder()).empty());
    }
}

} // namespace
