#pragma once

// The stream edit job: rewrites a laser-preview stream file into a compact, streamable one. It
// can change the protections mask, drop or add bitmaps, set or delete user data, replace or
// remove the sound track, drop images that repeat the one before on their channel, thin images
// to a frame rate and Huffman-code the images; it always writes every image again in time order
// with the sound track ahead of it, keeps only the channel records the images use, and makes the
// result streamable (MakeLpvStreamable). A recording is finished this way when it closes
// (LLaserPreviewStream::Close).
//
// Passes, in order, each worth an equal share of the progress:
//
//   audio            (replaceAudio) the new sound track stored in a stream of its own
//   remdup           (removeDuplicates) repeats removed from the input's lists in memory
//   reduce fps       (reduceFps) images closer than 1 / fpsLimit removed likewise
//   pass1            (compress, or coded input) the codec's statistics over every image kept,
//                    then its tables
//   pass2            every image decoded and written in time order (equal times in the order of
//                    the input's records), the sound track copied ahead of it: before an image
//                    stand all the sound bytes that decoding the track reads to pass the image's
//                    time + 5 s, in chunks of 8,192 bytes at offsets 0, 8,192, ...
//   passM            the streamable pass on the result
//
// The input file is only read. The result is written to temporary files and reaches the output
// path by one rename, last (see LpvJobInternal.h): whatever fails, the output path holds the old
// file or the whole new one, and no temporary file stays behind.

#include "system/archive/CError.h"
#include "system/base/XAString.h"

#include <cstdint>

class LLaserPreviewBitmap;
class LLaserPreviewProgressCallback;

/// Edits the stream file `inputPath` into `outputPath` (null or empty: `inputPath`, in place) and
/// returns `result`, which holds no error on success.
/// - `progress` (optional) hears "Compressing...", "Adding bitmap '<name>'...", "Compressing
///   (audio)...", "Compressing (remdup)...", "Compressing (reduce fps)...", "Compressing
///   (pass1)...", "Compressing (pass2)..." and "Compressing (passM)..." with the share done
///   (rising to 1), and stops the job when it returns false ("Aborted by user!"). Without one the
///   image passes print console lines to standard error.
/// - The output's protections are the input's with `addProtections` set, then
///   `removeProtections` cleared.
/// - `compress` codes the images at `quality` (LLaserPreviewCodecPars::SetQuality); without it a
///   coded input is coded again with its own widths and new tables, a raw input stays raw.
/// - `removeDuplicates` drops every image equal to the one kept before it on its channel, times
///   apart (LLaserPreviewImage::EqualsIgnoringTime); `reduceFps` drops images until no three
///   consecutive ones lie within 1,000,000 / `fpsLimit` microseconds (10 s for a limit that is
///   not above 0.1, NaN included). The first and the last image of a channel always stay.
/// - `replaceAudio` replaces the sound track by the Ogg Vorbis file `audioPath`, or removes it
///   when `audioPath` is null or empty.
/// - `deleteBitmaps` drops the input's bitmaps; the `addBitmapCount` bitmaps of `addBitmaps` go
///   to the first free slots.
/// - User data, per slot 0..3: the block of `userData` when the slot is below `userDataCount`,
///   the block is not empty and `deleteUserData` does not mark the slot; otherwise the input's,
///   unless `deleteAllUserData` is set or `deleteUserData` marks the slot. `userData` and
///   `deleteUserData` may be null.
///
/// Errors, with the input file unchanged, a new output path absent and no temporary file left:
/// the output's or the input's file error; "Cannot create tmp file!"; "Error while creating
/// '<output path>'!" (no free bitmap slot, an unreadable audio file, a sound track that is no Ogg
/// Vorbis track, an image that does not decode or write, the codec's statistics or tables, the
/// sound copy, the final move); "Out of memory!"; "Aborted by user!"; the streamable pass's
/// errors (MakeLpvStreamable).
CError& EditLpvFile(CError& result, LLaserPreviewProgressCallback* progress, const char* inputPath,
                    const char* outputPath, uint32_t addProtections, uint32_t removeProtections,
                    bool compress, int32_t quality, bool removeDuplicates, bool reduceFps,
                    float fpsLimit, bool replaceAudio, const char* audioPath, bool deleteBitmaps,
                    const LLaserPreviewBitmap* addBitmaps, int32_t addBitmapCount,
                    bool deleteAllUserData, const XAString<char>* userData,
                    const bool* deleteUserData, int32_t userDataCount) noexcept;
