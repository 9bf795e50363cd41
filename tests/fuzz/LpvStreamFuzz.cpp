// Fuzz target: a laser-preview stream file read from memory (LLaserPreviewStream::OpenMemory),
// then the image of every channel index at the times its list names (GetImage).
//
// Input: the payload, which the target enciphers behind a plain head into a whole file in memory
// under the default key (the key setting of a registry store in memory). The file is opened
// whole with `needed` and the end time clipped, whole without `needed` and growing, and cut to
// half its length with `needed`.
// Checked: a failed open leaves the stream closed; one that asks for more bytes asks for more
// than it was given and leaves no error; an open stream holds at most 32 channel indices, each
// with a server in range, at most 4 bitmaps, an available share within 0 .. 1 and no more
// available sound than its sound track; GetImage gives images only for channel indices 0..31,
// with word counts within the record, and never while the stream holds an error.

#include "platform/win/RegistryBackend.h"
#include "stream/HArray.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "system/defines/CError.h"
#include "system/defines/CryptKeySetting.h"
#include "system/defines/LArchiveCrypt.h"
#include "system/defines/LArchiveXString.h"
#include "system/defines/LCryptKey.h"
#include "tests/fuzz/ArchiveScript.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using MemoryArchive = LArchiveXString<XAString<char>>;

// Times looked up per channel index, at most.
constexpr int32_t kLookups = 16;

// A memory archive that keeps what it holds when the container closes it.
class KeptArchive : public MemoryArchive {
public:
    KeptArchive() { static_cast<void>(OpenWrite(0)); }
    bool Close(bool force) noexcept override {
        kept = GetString();
        return MemoryArchive::Close(force);
    }
    XAString<char> kept;
};

// The file: the plain head of a version-2 stream, then the container holding the payload.
XAString<char> FileOf(const uint8_t* payload, int32_t size) {
    static const LCryptKey key = [] {
        LCryptKey defaultKey;
        CError error;
        static_cast<void>(CryptKeyFromSetting(nullptr, defaultKey, error));
        return defaultKey;
    }();
    KeptArchive raw;
    static constexpr uint8_t kHead[8] = {'L', 'P', 'V', 0, 2, 0, 0, 0};
    raw.WriteRaw(kHead, sizeof kHead);
    LArchiveCrypt container(key);
    if (container.Attach(&raw, false)) {
        container.WriteRaw(payload, size);
    }
    static_cast<void>(container.Close(false));
    return raw.kept;
}

bool HasError(const LLaserPreviewStream& stream) {
    CError error;
    stream.GetError(error);
    return error.IsError();
}

void CheckOpen(LLaserPreviewStream& stream) {
    fuzz::Check(stream.IsReading());
    const int32_t indices = stream.GetChannelIndexCount();
    fuzz::Check(indices >= 0 && indices <= LLaserPreviewStream::kChannelIndexCount);
    for (int32_t index = 0; index < indices; ++index) {
        const int32_t server = stream.GetServer(index);
        fuzz::Check(server >= -1 && server < LLaserPreviewStream::kServerCount);
    }
    fuzz::Check(stream.GetBitmapCount() >= 0 &&
                stream.GetBitmapCount() <= LLaserPreviewStream::kBitmapSlots);
    fuzz::Check(stream.GetAvailableShare() >= 0.0F && stream.GetAvailableShare() <= 1.0F);
    fuzz::Check(stream.GetAvailableSoundTrackBytes() >= 0 &&
                stream.GetAvailableSoundTrackBytes() <= stream.GetSoundTrackLength());

    static LLaserPreviewImage image;
    for (int32_t index = -1; index <= LLaserPreviewStream::kChannelIndexCount; ++index) {
        const bool inRange = index >= 0 && index < LLaserPreviewStream::kChannelIndexCount;
        const int32_t entries = inRange ? stream.GetImageList(index).GetCount() : 0;
        for (int32_t i = 0; i <= std::min(entries, kLookups); ++i) {
            // The start of the stream, then the entries' own times.
            const int64_t time =
                i == 0 ? stream.GetStartTime() : stream.GetImageList(index)[i - 1].time;
            image.wordCount = -1;
            if (stream.GetImage(index, time, image)) {
                fuzz::Check(inRange && !HasError(stream));
                fuzz::Check(image.wordCount >= 0 &&
                            image.wordCount <= LLaserPreviewImage::kMaxWords);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX) / 2) {
        return 0;
    }
    // The default key while no setting names another: a registry store of the target's own.
    static const bool registry = [] {
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        return true;
    }();
    static_cast<void>(registry);

    const XAString<char> file = FileOf(data, static_cast<int32_t>(size));
    static LLaserPreviewStream stream;
    const struct {
        int32_t length;
        bool withNeeded;
        bool clip;
    } opens[] = {{-1, true, true}, {-1, false, false}, {file.GetLength() / 2, true, true}};
    for (const auto& open : opens) {
        int32_t needed = -1;
        if (stream.OpenMemory(file, open.length, open.withNeeded ? &needed : nullptr, open.clip)) {
            fuzz::Check(!open.withNeeded || needed == 0);
            CheckOpen(stream);
        } else {
            fuzz::Check(!stream.IsReading() && stream.GetChannelIndexCount() == 0);
            if (open.withNeeded && needed > 0) {
                const int32_t given = open.length < 0 ? file.GetLength() : open.length;
                fuzz::Check(needed > given && !HasError(stream));
            }
        }
    }
    static_cast<void>(stream.Close(false));
    return 0;
}
