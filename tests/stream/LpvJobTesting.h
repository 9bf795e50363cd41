#pragma once

// The fixture of the tests of the stream jobs (MakeLpvStreamable, EditLpvFile, and the edit job a
// closed recording runs): LpvFileFixture with the folder for temporary files (TMP) inside the
// test's folder, so that what a job leaves behind shows, and with the test doubles of the file
// layer put back afterwards; recordings made through the stream object; the contents of two
// stream files compared through the stream object; a progress callback that records what it
// hears and can stop the job.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewProgressCallback.h"
#include "stream/LLaserPreviewStream.h"
#include "tests/stream/LpvFileFixture.h"
#include "tests/stream/LpvPayload.h"
#include "tests/stream/StreamTesting.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lpv_job_testing {

using lpv_payload::Bytes;
using Words = std::vector<uint32_t>;

inline constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;

/// Stream time `ms` milliseconds after the origin.
inline constexpr int64_t Ms(int64_t ms) {
    return kOrigin + ms * 1000;
}

/// An image of `points` points along a curve, shifted by `phase`, encoded as the preview does
/// (palette index 0, so that coding at quality 100 keeps every word but the time).
inline XRef<LLaserPreviewImage> PictureImage(int32_t points, int32_t phase, int32_t group = 0,
                                             int32_t channel = 0) {
    LPic picture;
    for (int32_t i = 0; i < points; ++i) {
        LPicPoint point;
        const double t = (i + phase) / static_cast<double>(points + phase);
        point.Init(t - 0.5, 0.5 - t * t, 0.0, 255 * (i % 2), 128, (6 * i + phase) % 256, 0,
                   i % 7 == 6, 0, false);
        static_cast<void>(picture.Append(point));
    }
    XRef<LLaserPreviewImage> image;
    image.New()->EncodePicture(picture, 0, 30000.0F, 3, 0.0F, 0.0F, group, channel);
    return image;
}

/// A shared image holding `words`.
inline XRef<LLaserPreviewImage> ImageOf(const Words& words) {
    XRef<LLaserPreviewImage> image;
    LLaserPreviewImage* record = image.New();
    for (const uint32_t word : words) {
        record->words[record->wordCount++] = word;
    }
    return image;
}

/// The bytes of a string, for comparisons that print.
inline std::string Str(const XAString<char>& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.GetLength()));
}

inline Words WordsOf(const LLaserPreviewImage& image) {
    return Words(image.words, image.words + image.UsableWordCount());
}

/// A 1 x 1 grey PNG.
inline Bytes GreyPng() {
    PngSpec spec;
    spec.rows = Bytes(3, 0x80);
    return EncodePng(spec);
}

/// A bitmap of a 1 x 1 grey PNG named `name`.
inline LLaserPreviewBitmap Bitmap(const char* name) {
    const XAString<char> png = stream_testing::StringOf(GreyPng());
    LLaserPreviewBitmap bitmap;
    static_cast<void>(bitmap.LoadFile(name, &png, 1.0F, 1.0F, 0.0F, 0.0F, 1.0F));
    return bitmap;
}

/// Records what the job reports; returns false (stop) at the first report of `stopAt`.
/// The text of a stream's error.
inline std::string TextOf(const LLaserPreviewStream& stream) {
    CError error;
    stream.GetError(error);
    return error.GetErrorText().CStr();
}

/// Writes `bytes` as the file at `path`.
inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

/// Records a stream file at `path`: `body` on the stream after CreateFile, then the index
/// (FinishRecording) and Close, which leaves a finished recording as it stands.
inline void Record(const std::string& path, const std::function<void(LLaserPreviewStream&)>& body) {
    LLaserPreviewStream stream;
    ASSERT_TRUE(stream.CreateFile(path.c_str())) << TextOf(stream);
    body(stream);
    ASSERT_TRUE(stream.FinishRecording()) << TextOf(stream);
    ASSERT_TRUE(stream.Close(false)) << TextOf(stream);
}

class ProgressLog : public LLaserPreviewProgressCallback {
public:
    struct Call {
        std::string text;
        float fraction;
    };

    explicit ProgressLog(std::string stopAt = "") : m_stopAt(std::move(stopAt)) {}

    bool Progress(const char* text, float fraction) noexcept override {
        calls.push_back({text, fraction});
        return m_stopAt.empty() || m_stopAt != text;
    }

    std::vector<Call> calls;

private:
    std::string m_stopAt;
};

class LpvJobFixture : public LpvFileFixture {
protected:
    void SetUp() override {
        LpvFileFixture::SetUp();
        const char* tmp = std::getenv("TMP");
        m_hadTmp = tmp != nullptr;
        m_savedTmp = m_hadTmp ? tmp : "";
        std::filesystem::create_directory(TempFolder());
        setenv("TMP", TempFolder().c_str(), 1);
    }

    void TearDown() override {
        SetFileSystemFakes(FileSystemFakes{});
        static_cast<void>(SetWriteFileRoom(-1));
        if (m_hadTmp) {
            setenv("TMP", m_savedTmp.c_str(), 1);
        } else {
            unsetenv("TMP");
        }
        LpvFileFixture::TearDown();
    }

    [[nodiscard]] std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    /// The folder for temporary files while the test runs.
    [[nodiscard]] std::string TempFolder() const { return m_temp.PathOf("tmp"); }

    /// The names of the entries of a folder (the test's own by default), sorted.
    [[nodiscard]] std::vector<std::string> Entries(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(
                 folder.empty() ? m_temp.Path().string() : folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    /// The lists of a stream as text, one string per channel index in use: per entry the time in
    /// milliseconds after the origin, "e" after it for an empty image.
    static std::vector<std::string> Lists(LLaserPreviewStream& stream) {
        std::vector<std::string> lists;
        auto image = std::make_unique<LLaserPreviewImage>();
        for (int32_t index = 0; index < stream.GetChannelIndexCount(); ++index) {
            std::string text;
            const HArray& list = stream.GetImageList(index);
            for (int32_t i = 0; i < list.GetCount(); ++i) {
                EXPECT_TRUE(stream.DecodeImage(list[i], *image)) << TextOf(stream);
                text += (i > 0 ? " " : "") + std::to_string((list[i].time - kOrigin) / 1000) +
                        (image->wordCount == 0 ? "e" : "");
            }
            lists.push_back(text);
        }
        return lists;
    }

    /// The whole sound track of an open stream.
    static Bytes SoundTrack(LLaserPreviewStream& stream) {
        Bytes bytes(static_cast<size_t>(stream.GetSoundTrackLength()));
        if (!bytes.empty()) {
            EXPECT_EQ(stream.ReadSoundTrack(0, bytes.data(), static_cast<int32_t>(bytes.size())),
                      static_cast<int32_t>(bytes.size()));
        }
        return bytes;
    }

    /// Expects the stream files at `a` and `b` to hold the same things: time range, channel
    /// indices with their servers and lists (times, and images decoding to the same words),
    /// channel records, codec set, bitmaps, user data, protections and sound track.
    static void ExpectSameContents(const std::string& a, const std::string& b) {
        LLaserPreviewStream first;
        LLaserPreviewStream second;
        ASSERT_TRUE(first.OpenFile(a.c_str())) << TextOf(first);
        ASSERT_TRUE(second.OpenFile(b.c_str())) << TextOf(second);
        EXPECT_EQ(first.GetStartTime(), second.GetStartTime());
        EXPECT_EQ(first.GetEndTime(), second.GetEndTime());
        ASSERT_EQ(first.GetChannelIndexCount(), second.GetChannelIndexCount());
        auto one = std::make_unique<LLaserPreviewImage>();
        auto two = std::make_unique<LLaserPreviewImage>();
        for (int32_t index = 0; index < first.GetChannelIndexCount(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(first.GetServer(index), second.GetServer(index));
            EXPECT_EQ(first.IsLastEntryEmpty(index), second.IsLastEntryEmpty(index));
            const HArray& x = first.GetImageList(index);
            const HArray& y = second.GetImageList(index);
            ASSERT_EQ(x.GetCount(), y.GetCount());
            for (int32_t i = 0; i < x.GetCount(); ++i) {
                EXPECT_EQ(x[i].time, y[i].time);
                ASSERT_TRUE(first.DecodeImage(x[i], *one));
                ASSERT_TRUE(second.DecodeImage(y[i], *two));
                EXPECT_EQ(WordsOf(*one), WordsOf(*two));
            }
        }
        for (int32_t server = 0; server < LLaserPreviewStream::kServerCount; ++server) {
            for (int32_t group = 0; group < LLaserPreviewChannelTable::kGroupCount; ++group) {
                for (int32_t channel = 0; channel < LLaserPreviewChannelTable::kChannelCount;
                     ++channel) {
                    EXPECT_EQ(first.IsRecordSet(server, group, channel),
                              second.IsRecordSet(server, group, channel));
                }
            }
        }
        EXPECT_EQ(first.IsCoded(), second.IsCoded());
        EXPECT_EQ(first.GetCodecPars().GetPositionBits(), second.GetCodecPars().GetPositionBits());
        EXPECT_EQ(first.GetBitmapCount(), second.GetBitmapCount());
        for (int32_t slot = 0; slot < LLaserPreviewStream::kBitmapSlots; ++slot) {
            EXPECT_EQ(Str(first.GetBitmap(slot).GetFileName()),
                      Str(second.GetBitmap(slot).GetFileName()));
            EXPECT_EQ(Str(first.GetBitmap(slot).GetImageBytes()),
                      Str(second.GetBitmap(slot).GetImageBytes()));
        }
        for (int32_t slot = 0; slot < LLaserPreviewStream::kUserDataSlots; ++slot) {
            EXPECT_EQ(Str(first.GetUserData(slot)), Str(second.GetUserData(slot)));
        }
        EXPECT_EQ(first.GetProtections(), second.GetProtections());
        EXPECT_EQ(SoundTrack(first), SoundTrack(second));
    }

private:
    bool m_hadTmp = false;
    std::string m_savedTmp;
};

} // namespace lpv_job_testing
