#include "stream/MakeLpvStreamable.h"

#include "stream/LLaserPreviewStream.h"
#include "stream/LLaserPreviewStreamInternal.h"
#include "stream/LpvJobInternal.h"
#include "system/archive/LArchiveBase.h"
#include "system/base/XRef.h"
#include "system/files/LTmpFile.h"
#include "system/tasks/LMutex.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace {

using lpv_stream::Position;

constexpr const char* kInvalidData = "passM: Invalid data in Lpv file!";
constexpr const char* kCopyText = "Compressing (passM)...";

// The data section is copied in blocks of this many bytes.
constexpr int32_t kCopyBlock = 256 * 1024;

} // namespace

CError& MakeLpvStreamable(CError& result, LLaserPreviewProgressCallback* progress,
                          float progressBase, float progressSpan, const char* path,
                          const char* newName) noexcept {
    return lpv_job::MakeStreamable(result, progress, progressBase, progressSpan, path, newName,
                                   nullptr);
}

CError& lpv_job::MakeStreamable(CError& result, LLaserPreviewProgressCallback* progress,
                                float progressBase, float progressSpan, const char* path,
                                const char* newName, const TakenFolder* folder) noexcept {
    result = CError();
    // 1. In place unless a new name is given.
    lpv_job::PrintLine("Making streamable...\r");
    if (newName == nullptr || newName[0] == '\0') {
        newName = path;
    }

    // 2. Two private streams, locked to the end. The temporary file outlives the output stream,
    // which closes it first.
    LTmpFile temporary;
    LLaserPreviewStream input;
    LLaserPreviewStream output;
    LMutexGuard inputLock(&input.GetLock());
    LMutexGuard outputLock(&output.GetLock());

    // 3-5. A recording with a data section in front of its index.
    if (!input.OpenFile(path)) {
        input.GetError(result);
        return result;
    }
    if (Position(input.GetIndexPos()) <= Position(input.GetDataStart())) {
        return result;
    }
    const int64_t dataBytes = Position(input.GetDataEnd()) - Position(input.GetDataStart());
    if (dataBytes <= 0) {
        result.SetError(kInvalidData, 0);
        return result;
    }

    // 6-7. The new file, which is not post-processed when it closes.
    if (!lpv_job::CreateTempFile(temporary)) {
        result.SetError(lpv_job::kNoTempFile, 0);
        return result;
    }
    if (!output.CreateFileOn(temporary.TakeHandle(), temporary.CStr())) {
        output.GetError(result);
        return result;
    }
    output.ClearRecordingFlag();

    // 8. The index right after the header, the data after the index.
    const int64_t indexPos = output.GetHeaderEnd();
    const int64_t indexEnd =
        indexPos + (Position(input.GetIndexEnd()) - Position(input.GetIndexPos()));
    const int64_t dataStart = indexEnd;
    const int64_t dataEnd = dataStart + dataBytes;
    if (indexEnd <= indexPos || dataEnd > std::numeric_limits<int32_t>::max()) {
        result.SetError(kInvalidData, 0);
        return result;
    }
    output.SetLayout(static_cast<int32_t>(indexPos), static_cast<int32_t>(indexEnd),
                     static_cast<int32_t>(dataStart), static_cast<int32_t>(dataEnd),
                     static_cast<int32_t>(dataEnd));

    // 9-11. Every list entry moved with the data; the index written again must keep its size,
    // or the data would not start where the positions say.
    if (!input.ShiftIndexPositions(dataStart - Position(input.GetDataStart()), dataStart,
                                   dataEnd)) {
        result.SetError(kInvalidData, 0);
        return result;
    }
    if (!input.WriteIndex(output)) {
        output.GetError(result);
        return result;
    }
    if (output.GetIndexEnd() != indexEnd) {
        result.SetError(kInvalidData, 0);
        return result;
    }

    // 12. The data section, deciphered and enciphered again block by block.
    XRef<uint8_t> buffer;
    if (buffer.NewArray(kCopyBlock) == nullptr) {
        result.SetOutOfMemory();
        return result;
    }
    LArchiveBase& from = input.GetPayloadArchive();
    LArchiveBase& to = output.GetPayloadArchive();
    static_cast<void>(from.Seek(input.GetDataStart()));
    static_cast<void>(to.Seek(static_cast<int32_t>(dataStart)));
    lpv_job::JobProgress reports(progress);
    for (int64_t copied = 0; copied < dataBytes && !from.HasError() && !to.HasError();) {
        const auto done =
            static_cast<float>(static_cast<double>(copied) / static_cast<double>(dataBytes));
        if (!reports.Report(kCopyText, progressBase + done * progressSpan)) {
            result.SetError(lpv_job::kAborted, 0);
            return result;
        }
        const auto block = static_cast<int32_t>(std::min<int64_t>(kCopyBlock, dataBytes - copied));
        if (from.ReadRaw(buffer.Get(), block, block) != block) {
            break;
        }
        to.WriteRaw(buffer.Get(), block);
        copied += block;
    }

    // 13. Both closed, the new file completed, then moved onto its name.
    if (from.HasError()) {
        input.GetError(result);
        return result;
    }
    if (!input.Close(false)) {
        input.GetError(result);
        return result;
    }
    if (!output.Close(false)) {
        output.GetError(result);
        return result;
    }
    // The target's folder is the caller's, or the one its path leads to now, judged once.
    TakenFolder held;
    std::string name;
    try {
        name = newName;
    } catch (const std::bad_alloc&) {
        result.SetOutOfMemory();
        return result;
    }
    if (folder == nullptr && !lpv_job::HoldFolderOf(newName, held, name)) {
        result.SetLastWin32Error();
        return result;
    }
    if (!lpv_job::MoveOnto(temporary, folder != nullptr ? *folder : held, name)) {
        result.SetLastWin32Error();
        return result;
    }
    return result;
}
