#include "stream/EditLpvFile.h"

#include "platform/win/LastError.h"
#include "platform/win/TakenFolder.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewProgressCallback.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LOggVorbisStream.h"
#include "stream/LpvJobInternal.h"
#include "system/base/FormatText.h"
#include "system/base/XRef.h"
#include "system/files/LTmpFile.h"
#include "system/files/Timecode.h"
#include "system/tasks/LMutex.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace {

// Sound goes ahead of each image by this much of the track's time.
constexpr int64_t kAudioLeadUs = 5'000'000;
// The sound track is decoded and copied in blocks of this many bytes.
constexpr int32_t kAudioBlock = LLaserPreviewStream::kAudioChunkBytes;
// What one image may draw and name when its channel records are marked.
constexpr int32_t kSampleCapacity = 65536;
constexpr int32_t kDataEntryCapacity = 1024;
// The frame-rate pass: limits not above this (NaN too) keep images 10 s apart.
constexpr float kMinFpsLimit = 0.1F;
constexpr int64_t kSlowestDistanceUs = 10'000'000;
constexpr float kUsPerSecond = 1'000'000.0F;

constexpr const char* kCompressing = "Compressing...";
constexpr const char* kAudioText = "Compressing (audio)...";
constexpr const char* kRemDupText = "Compressing (remdup)...";
constexpr const char* kReduceText = "Compressing (reduce fps)...";
constexpr const char* kPass1Text = "Compressing (pass1)...";
constexpr const char* kPass2Text = "Compressing (pass2)...";

// The job's arguments beyond the paths.
struct EditOptions {
    uint32_t addProtections;
    uint32_t removeProtections;
    bool compress;
    int32_t quality;
    bool removeDuplicates;
    bool reduceFps;
    float fpsLimit;
    bool replaceAudio;
    const char* audioPath;
    bool deleteBitmaps;
    const LLaserPreviewBitmap* addBitmaps;
    int32_t addBitmapCount;
    bool deleteAllUserData;
    const XAString<char>* userData;
    const bool* deleteUserData;
    int32_t userDataCount;
};

// True for a null or empty text.
bool IsEmptyText(const char* text) noexcept {
    return text == nullptr || text[0] == '\0';
}

// True when `later` lies more than `distance` (>= 0) after `earlier`, without overflow.
bool IsFarAfter(int64_t later, int64_t earlier, int64_t distance) noexcept {
    return later > earlier && static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier) >
                                  static_cast<uint64_t>(distance);
}

// One run of the job: its streams and temporary files, the progress and the result. Every step
// returns false once the result holds an error.
class EditJob {
public:
    EditJob(CError& result, LLaserPreviewProgressCallback* progress, const char* inputPath,
            const char* outputPath, const EditOptions& options) noexcept
        : m_result(result), m_callback(progress), m_reports(progress), m_options(options),
          m_inputPath(inputPath != nullptr ? inputPath : ""),
          m_outputPath(IsEmptyText(outputPath) ? m_inputPath : XAString<char>(outputPath)) {}

    EditJob(const EditJob&) = delete;
    EditJob& operator=(const EditJob&) = delete;

    void Run() noexcept;

private:
    // The steps, in their order.
    [[nodiscard]] bool ProbeOutput() noexcept;
    [[nodiscard]] bool OpenStreams() noexcept;
    [[nodiscard]] bool TakeOver() noexcept;
    [[nodiscard]] bool PrepareAudio() noexcept;
    [[nodiscard]] bool RemoveDuplicates() noexcept;
    [[nodiscard]] bool ReduceFps() noexcept;
    [[nodiscard]] bool CountCodec() noexcept;
    [[nodiscard]] bool Rewrite() noexcept;
    [[nodiscard]] bool CopySound(int64_t time, bool chosen) noexcept;
    void MarkRecords(int32_t server, const LLaserPreviewImage& image) noexcept;
    [[nodiscard]] bool CloseStreams(bool& hasData) noexcept;
    [[nodiscard]] bool Finish(bool hasData) noexcept;

    // The share of the whole job done: the passes completed, plus `share` of the next one.
    [[nodiscard]] float Fraction(double share = 0.0) const noexcept {
        return static_cast<float>((m_passesDone + std::clamp(share, 0.0, 1.0)) / m_passes);
    }
    // The share of the images handled in an image pass: 1 when there are none.
    [[nodiscard]] double ImageShare(int64_t handled) const noexcept {
        return m_imageTotal > 0 ? static_cast<double>(handled) / static_cast<double>(m_imageTotal)
                                : 1.0;
    }
    // Reports now; false, with "Aborted by user!", when the callback asks to stop.
    [[nodiscard]] bool Report(const char* text, float fraction) noexcept;
    // A pass is done: its share is added and reported.
    [[nodiscard]] bool PassDone(const char* text) noexcept;
    // Inside an image pass, at most every few ticks: the callback with `share` of the pass or,
    // without one, the console line `line` formats. False when aborted.
    template <class Line>
    [[nodiscard]] bool LoopReport(const char* text, double share, const Line& line) noexcept {
        if (!m_reports.Due()) {
            return true;
        }
        if (m_callback != nullptr) {
            return Report(text, Fraction(share));
        }
        char buffer[kFormatBufferSize];
        line(buffer);
        lpv_job::PrintLine(buffer);
        return true;
    }
    // The result becomes `error` (or the error of `stream`); false.
    bool Fail(const CError& error) noexcept;
    bool Fail(const LLaserPreviewStream& stream) noexcept;
    bool Fail(const char* text) noexcept;
    // "Error while creating '<output path>'!"; false.
    bool FailCreating() noexcept;
    // The time code of a stream time in the console lines.
    [[nodiscard]] static const char* TimecodeOf(int64_t time) noexcept {
        return FrameToTimecode(lpv_job::TimecodeFrame(time));
    }

    CError& m_result;
    LLaserPreviewProgressCallback* m_callback;
    lpv_job::JobProgress m_reports;
    const EditOptions& m_options;
    XAString<char> m_inputPath;
    XAString<char> m_outputPath;
    // The output's folder, held from the probe on, and the output's name there: the finished
    // file is renamed into it, whatever the path leads to by then.
    TakenFolder m_outputFolder;
    std::string m_outputName;

    int32_t m_passes = 2;
    int32_t m_passesDone = 0;
    // The images of the input's lists, less those removed.
    int64_t m_imageTotal = 0;

    // The temporary files outlive the streams written to them, which close first.
    LTmpFile m_outputFile;
    LTmpFile m_audioFile;
    LLaserPreviewStream m_input;
    LLaserPreviewStream m_output;
    LLaserPreviewStream m_audio;
    // The stream whose sound track the output gets: the input, or m_audio.
    LLaserPreviewStream* m_audioSource = &m_input;
    LOggVorbisStream m_reader;

    XRef<LLaserPreviewImage> m_current;
    XRef<LLaserPreviewImage> m_previous;
    XRef<LLaserPreviewSample> m_samples;
    XRef<LLaserPreviewDataEntry> m_entries;
    XRef<uint8_t> m_audioBuffer;
    // Sound-track bytes copied to the output so far.
    int32_t m_copied = 0;
};

void EditJob::Run() noexcept {
    // 1.
    if (!Report(kCompressing, 0.0F)) {
        return;
    }
    lpv_job::PrintLine("SortFile...\r");

    // 2. Every stream of the job locked, the input first, to the end.
    LMutexGuard inputLock(&m_input.GetLock());
    LMutexGuard outputLock(&m_output.GetLock());
    LMutexGuard audioLock(&m_audio.GetLock());

    bool hasData = false;
    static_cast<void>(ProbeOutput() && OpenStreams() && TakeOver() && PrepareAudio() &&
                      RemoveDuplicates() && ReduceFps() && CountCodec() && Rewrite() &&
                      CloseStreams(hasData) && Finish(hasData));
}

bool EditJob::ProbeOutput() noexcept {
    // 3. The output can be written: its folder is held from here on and takes a new file, and
    // what is at its name is nothing or a file this user may write. A link (dangling or not), a
    // folder, a FIFO or a device there is refused, never followed; nothing is made at the name
    // before the finished file takes it.
    if (!lpv_job::HoldFolderOf(m_outputPath.CStr(), m_outputFolder, m_outputName)) {
        CError error;
        error.SetLastWin32Error();
        return Fail(error);
    }
    switch (m_outputFolder.KindOf(m_outputName)) {
    case TakenFolder::Entry::None:
        break;
    case TakenFolder::Entry::File:
        if (const int error = m_outputFolder.CheckWritable(m_outputName); error != 0) {
            SetLastErrorFromErrno(error);
            CError refused;
            refused.SetLastWin32Error();
            return Fail(refused);
        }
        break;
    case TakenFolder::Entry::Folder:
    case TakenFolder::Entry::Link:
    case TakenFolder::Entry::Fifo:
    case TakenFolder::Entry::Device:
    case TakenFolder::Entry::Socket:
        return FailCreating();
    }
    LTmpFile probe;
    if (!probe.CreateForIn(m_outputFolder, m_outputName.c_str())) {
        CError error;
        error.SetLastWin32Error();
        return Fail(error);
    }
    return true;
}

bool EditJob::OpenStreams() noexcept {
    // 4. The input, its passes and its images.
    if (!m_input.OpenFile(m_inputPath.CStr())) {
        return Fail(m_input);
    }
    m_passes = 2 + (m_options.replaceAudio ? 1 : 0) + (m_options.removeDuplicates ? 1 : 0) +
               (m_options.reduceFps ? 1 : 0) + (m_options.compress || m_input.IsCoded() ? 1 : 0);
    for (int32_t index = 0; index < LLaserPreviewStream::kChannelIndexCount; ++index) {
        m_imageTotal += m_input.GetImageList(index).GetCount();
    }

    // 5. The output on a temporary file, not post-processed when it closes.
    if (!lpv_job::CreateTempFile(m_outputFile)) {
        return Fail(lpv_job::kNoTempFile);
    }
    if (!m_output.CreateFileOn(m_outputFile.TakeHandle(), m_outputFile.CStr())) {
        return Fail(m_output);
    }
    m_output.ClearRecordingFlag();
    return true;
}

bool EditJob::TakeOver() noexcept {
    // 6-8. Time range, protections and channel records from the input.
    m_output.SetTimeRange(m_input.GetStartTime(), m_input.GetEndTime());
    static_cast<void>(m_output.AddProtections(m_input.GetProtections() | m_options.addProtections));
    static_cast<void>(m_output.RemoveProtections(m_options.removeProtections));
    m_output.ShareChannelRecords(m_input);

    // 9. Bitmaps: the input's in their slots, then the new ones in the free slots.
    if (!m_options.deleteBitmaps) {
        for (int32_t slot = 0; slot < m_input.GetBitmapCount(); ++slot) {
            if (m_input.GetBitmap(slot).HasData()) {
                static_cast<void>(m_output.SetBitmap(m_input.GetBitmap(slot), slot));
            }
        }
    }
    for (int32_t i = 0; m_options.addBitmaps != nullptr && i < m_options.addBitmapCount; ++i) {
        const LLaserPreviewBitmap& bitmap = m_options.addBitmaps[i];
        if (m_callback != nullptr &&
            !Report(
                XAString<char>::Format("Adding bitmap '%s'...", bitmap.GetFileName().CStr()).CStr(),
                Fraction())) {
            return false;
        }
        if (!m_output.SetBitmap(bitmap, -1)) {
            return FailCreating();
        }
    }

    // 10. User data: a new block wins, a marked slot goes, the rest is the input's.
    for (int32_t slot = 0; slot < LLaserPreviewStream::kUserDataSlots; ++slot) {
        const bool given = slot < m_options.userDataCount;
        const bool marked =
            given && m_options.deleteUserData != nullptr && m_options.deleteUserData[slot];
        if (given && !marked && m_options.userData != nullptr &&
            !m_options.userData[slot].IsEmpty()) {
            static_cast<void>(m_output.SetUserData(slot, m_options.userData[slot]));
        } else if (!marked && !m_options.deleteAllUserData &&
                   !m_input.GetUserData(slot).IsEmpty()) {
            static_cast<void>(m_output.SetUserData(slot, m_input.GetUserData(slot)));
        }
    }
    return true;
}

bool EditJob::PrepareAudio() noexcept {
    // 11. A new sound track (or none) in a stream of its own, read back as the audio source.
    if (m_options.replaceAudio) {
        if (!lpv_job::CreateTempFile(m_audioFile)) {
            return Fail(lpv_job::kNoTempFile);
        }
        if (!m_audio.CreateFileOn(m_audioFile.TakeHandle(), m_audioFile.CStr())) {
            return Fail(m_audio);
        }
        m_audio.ClearRecordingFlag();
        if (!IsEmptyText(m_options.audioPath)) {
            if (!Report(kAudioText, Fraction())) {
                return false;
            }
            if (!m_audio.SetAudioFile(m_options.audioPath)) {
                return FailCreating();
            }
        }
        if (!m_audio.Close(false)) {
            return Fail(m_audio);
        }
        if (!m_audio.OpenFile(m_audioFile.CStr())) {
            return Fail(m_audio);
        }
        m_audioSource = &m_audio;
        if (!PassDone(kAudioText)) {
            return false;
        }
    }

    // 12. The two image buffers of the passes.
    if (m_current.New() == nullptr || m_previous.New() == nullptr) {
        return FailCreating();
    }
    return true;
}

bool EditJob::RemoveDuplicates() noexcept {
    // 13. On every channel, the images equal to the one kept before them go; the first and the
    // last stay.
    if (!m_options.removeDuplicates) {
        return true;
    }
    int64_t handled = 0;
    int32_t removed = 0;
    for (int32_t index = 0; index < LLaserPreviewStream::kChannelIndexCount; ++index) {
        const HArray& list = m_input.GetImageList(index);
        bool kept = false;
        for (int32_t i = 0; i + 1 < list.GetCount();) {
            const LLaserPreviewIndexEntry entry = list[i];
            const auto line = [&](char* buffer) {
                FormatText(buffer, "Removing duplicates (%d) at Ch%d %s...\r", removed, index,
                           TimecodeOf(entry.time));
            };
            if (!LoopReport(kRemDupText, ImageShare(handled), line)) {
                return false;
            }
            if (!m_input.DecodeImage(entry, *m_current)) {
                return FailCreating();
            }
            ++handled;
            if (kept && m_current->EqualsIgnoringTime(*m_previous)) {
                static_cast<void>(m_input.RemoveImageEntry(index, i));
                ++removed;
                --m_imageTotal;
                continue;
            }
            std::swap(m_current, m_previous);
            kept = true;
            ++i;
        }
    }
    lpv_job::ClearLine();
    return PassDone(kRemDupText);
}

bool EditJob::ReduceFps() noexcept {
    // 14. Of three consecutive images a, b, c, b goes while c follows a within the distance.
    if (!m_options.reduceFps) {
        return true;
    }
    const float limit = m_options.fpsLimit;
    // In single precision, as the limit is given: 0.2 per second is 5 s, not a microsecond less.
    const int64_t distance =
        !(limit > kMinFpsLimit) ? kSlowestDistanceUs : static_cast<int64_t>(kUsPerSecond / limit);
    int64_t handled = 0;
    int32_t removed = 0;
    for (int32_t index = 0; index < LLaserPreviewStream::kChannelIndexCount; ++index) {
        const HArray& list = m_input.GetImageList(index);
        for (int32_t a = 0; a + 2 < list.GetCount();) {
            const auto line = [&](char* buffer) {
                FormatText(buffer, "Reducing fps (%d) at Ch%d %s...\r", removed, index,
                           TimecodeOf(list[a + 1].time));
            };
            if (!LoopReport(kReduceText, ImageShare(handled), line)) {
                return false;
            }
            ++handled;
            if (IsFarAfter(list[a + 2].time, list[a].time, distance)) {
                ++a;
                continue;
            }
            static_cast<void>(m_input.RemoveImageEntry(index, a + 1));
            ++removed;
            --m_imageTotal;
        }
    }
    lpv_job::ClearLine();
    return PassDone(kReduceText);
}

bool EditJob::CountCodec() noexcept {
    // 15. The codec's statistics over every image that stays, then its tables, which code the
    // output's images.
    if (!m_options.compress && !m_input.IsCoded()) {
        return true;
    }
    XRef<LLaserPreviewCodecPars> pars;
    if (pars.New() == nullptr) {
        return FailCreating();
    }
    if (m_options.compress) {
        pars->SetQuality(m_options.quality);
    } else {
        pars->CopyWidths(m_input.GetCodecPars());
    }
    if (!pars->InitHistograms()) {
        return FailCreating();
    }
    int64_t handled = 0;
    for (int32_t index = 0; index < LLaserPreviewStream::kChannelIndexCount; ++index) {
        const HArray& list = m_input.GetImageList(index);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const auto line = [&](char* buffer) {
                FormatText(buffer, "Compression Pass 1 at Ch%d %s...\r", index,
                           TimecodeOf(list[i].time));
            };
            if (!LoopReport(kPass1Text, ImageShare(handled), line)) {
                return false;
            }
            if (!m_input.DecodeImage(list[i], *m_current) ||
                !m_current->EncodeCoded(*pars, nullptr)) {
                return FailCreating();
            }
            ++handled;
        }
    }
    lpv_job::ClearLine();
    if (!pars->BuildTables()) {
        return FailCreating();
    }
    m_output.SetImageCoder(pars);
    return PassDone(kPass1Text);
}

bool EditJob::Rewrite() noexcept {
    // 16. Every image in time order, the sound ahead of it.
    LLaserPreviewStream& source = *m_audioSource;
    if (source.GetAvailableSoundTrackBytes() > 0) {
        static_cast<void>(source.CloseAudio());
        if (!m_reader.Open(&source)) {
            return FailCreating();
        }
    }
    m_output.ClearRecordSetFlags();
    if (m_samples.NewArray(kSampleCapacity) == nullptr ||
        m_entries.NewArray(kDataEntryCapacity) == nullptr) {
        return FailCreating();
    }

    int32_t next[LLaserPreviewStream::kChannelIndexCount] = {};
    int64_t written = 0;
    bool sorted = true;
    bool hasLast = false;
    LLaserPreviewIndexEntry last;
    for (;;) {
        // 16.1
        const int32_t soundBytes = source.GetAvailableSoundTrackBytes();
        const double soundShare =
            soundBytes > 0 ? static_cast<double>(m_copied) / static_cast<double>(soundBytes) : 1.0;
        if (m_callback != nullptr && m_reports.Due() &&
            !Report(kPass2Text, Fraction(std::min(soundShare, ImageShare(written))))) {
            return false;
        }

        // 16.2 The earliest entry not written yet; of equal times the earlier record.
        int32_t chosen = -1;
        LLaserPreviewIndexEntry entry;
        for (int32_t index = 0; index < LLaserPreviewStream::kChannelIndexCount; ++index) {
            const HArray& list = m_input.GetImageList(index);
            if (next[index] >= list.GetCount()) {
                continue;
            }
            const LLaserPreviewIndexEntry& candidate = list[next[index]];
            if (chosen < 0 || candidate.time < entry.time ||
                (candidate.time == entry.time && candidate.position < entry.position)) {
                chosen = index;
                entry = candidate;
            }
        }

        // 16.3
        if (!CopySound(entry.time, chosen >= 0)) {
            return false;
        }

        // 16.4
        if (chosen < 0) {
            break;
        }
        if (hasLast && entry.time != last.time && entry.position < last.position) {
            sorted = false;
        }
        hasLast = true;
        last = entry;
        const int32_t server = m_input.GetServer(chosen);
        if (!m_input.DecodeImage(entry, *m_current) ||
            !m_output.WriteImage(server, chosen, entry.time, m_current.Get(), 0, 0)) {
            return FailCreating();
        }
        ++next[chosen];
        ++written;

        // 16.5
        MarkRecords(server, *m_current);
    }

    // 17-18.
    if (!PassDone(kPass2Text)) {
        return false;
    }
    lpv_job::ClearLine();
    lpv_job::PrintLine(sorted ? "Was sorted!\n"
                              : "Was not sorted! (should not happen unless just recorded...)\n");
    return true;
}

bool EditJob::CopySound(int64_t time, bool chosen) noexcept {
    LLaserPreviewStream& source = *m_audioSource;
    const int32_t soundBytes = source.GetAvailableSoundTrackBytes();
    if (m_copied >= soundBytes) {
        return true;
    }
    if (!m_audioBuffer && m_audioBuffer.NewArray(kAudioBlock) == nullptr) {
        return Fail(MakeOutOfMemoryError());
    }
    // Without an image left, the rest; else what decoding reads to pass the image by the lead.
    int64_t target = soundBytes;
    if (chosen) {
        bool changed = false;
        while (m_reader.GetTimeUs() + LLaserPreviewStream::kTimeOrigin <= time + kAudioLeadUs) {
            // The end of the track, and a reader that fails, read nothing more.
            if (m_reader.Read(m_audioBuffer.Get(), kAudioBlock, changed) <= 0) {
                break;
            }
        }
        target = std::min<int64_t>(source.TellAudio(), soundBytes);
    }
    // Whole blocks at their own offsets, without moving the reader's position.
    while (m_copied < target) {
        const int32_t block = std::min(kAudioBlock, soundBytes - m_copied);
        if (source.ReadSoundTrack(m_copied, m_audioBuffer.Get(), block) != block ||
            !m_output.WriteAudioData(m_copied, m_audioBuffer.Get(), block)) {
            return FailCreating();
        }
        m_copied += block;
    }
    return true;
}

void EditJob::MarkRecords(int32_t server, const LLaserPreviewImage& image) noexcept {
    // The records the image draws with, and those its data entries name.
    const int32_t samples = image.Simulate(m_samples.Get(), kSampleCapacity, nullptr, false, false,
                                           1.0F, 1.0F, 1.0F, 1.0F, 1, nullptr, nullptr);
    for (int32_t i = 0; i < samples; ++i) {
        m_output.MarkRecordSet(server, m_samples[i].serverGroup, m_samples[i].channel);
    }
    const int32_t entries = image.ExtractDataEntries(m_entries.Get(), kDataEntryCapacity);
    for (int32_t i = 0; i < entries; ++i) {
        m_output.MarkRecordSet(server, m_entries[i].serverGroup, m_entries[i].channel);
    }
}

bool EditJob::CloseStreams(bool& hasData) noexcept {
    // 17. The reader lets go of the sound track; the output gets its trailing empty images, its
    // index (only the records marked) and its header.
    m_reader.Close();
    if (!m_input.Close(false)) {
        return Fail(m_input);
    }
    if (m_options.replaceAudio && !m_audio.Close(false)) {
        return Fail(m_audio);
    }
    if (!m_output.FinishRecording()) {
        return Fail(m_output);
    }
    hasData = m_output.GetDataEnd() > m_output.GetDataStart();
    if (!m_output.Close(false)) {
        return Fail(m_output);
    }
    return true;
}

bool EditJob::Finish(bool hasData) noexcept {
    // 19. The output path changes once, by a rename, last: the streamable pass writes it from
    // the temporary file, and a file without data, streamable as it is, is moved there itself.
    if (hasData) {
        CError streamable;
        if (lpv_job::MakeStreamable(streamable, m_callback, Fraction(), Fraction(1.0) - Fraction(),
                                    m_outputFile.CStr(), m_outputName.c_str(), &m_outputFolder)
                .IsError()) {
            return Fail(streamable);
        }
    } else if (!lpv_job::MoveOnto(m_outputFile, m_outputFolder, m_outputName)) {
        return FailCreating();
    }
    // 20. Done: the file is in place, so nothing is left to stop.
    ++m_passesDone;
    static_cast<void>(m_reports.Report(kCompressing, Fraction()));
    return true;
}

bool EditJob::Report(const char* text, float fraction) noexcept {
    if (!m_reports.Report(text, fraction)) {
        return Fail(lpv_job::kAborted);
    }
    return true;
}

bool EditJob::PassDone(const char* text) noexcept {
    ++m_passesDone;
    return Report(text, Fraction());
}

bool EditJob::Fail(const CError& error) noexcept {
    m_result.Merge(error);
    if (!m_result.IsError()) {
        // A failure whose record holds no text still fails.
        m_result.SetError(lpv_job::CreatingError(m_outputPath.CStr()).CStr(), 0);
    }
    return false;
}

bool EditJob::Fail(const LLaserPreviewStream& stream) noexcept {
    CError error;
    stream.GetError(error);
    return Fail(error);
}

bool EditJob::Fail(const char* text) noexcept {
    m_result.SetError(text, 0);
    return false;
}

bool EditJob::FailCreating() noexcept {
    return Fail(lpv_job::CreatingError(m_outputPath.CStr()).CStr());
}

} // namespace

CError& EditLpvFile(CError& result, LLaserPreviewProgressCallback* progress, const char* inputPath,
                    const char* outputPath, uint32_t addProtections, uint32_t removeProtections,
                    bool compress, int32_t quality, bool removeDuplicates, bool reduceFps,
                    float fpsLimit, bool replaceAudio, const char* audioPath, bool deleteBitmaps,
                    const LLaserPreviewBitmap* addBitmaps, int32_t addBitmapCount,
                    bool deleteAllUserData, const XAString<char>* userData,
                    const bool* deleteUserData, int32_t userDataCount) noexcept {
    result = CError();
    const EditOptions options{addProtections,    removeProtections, compress,       quality,
                              removeDuplicates,  reduceFps,         fpsLimit,       replaceAudio,
                              audioPath,         deleteBitmaps,     addBitmaps,     addBitmapCount,
                              deleteAllUserData, userData,          deleteUserData, userDataCount};
    EditJob(result, progress, inputPath, outputPath, options).Run();
    return result;
}
