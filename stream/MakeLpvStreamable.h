#pragma once

// The streamable pass: rewrites a recorded laser-preview stream file (data first, index last) so
// that its index comes right after the payload header and the data follows, every record
// position moved with it. A player that receives the file front to back then opens it as soon as
// the index and the first audio chunk are there (LLaserPreviewStream::OpenMemory's `needed`) and
// plays as far as the data has come.
//
//   recorded     header | data records          | index
//                42       dataStart .. dataEnd    indexPos .. indexEnd = streamEnd
//   streamable   header | index                 | data records
//                42       indexPos .. indexEnd    dataStart = indexEnd .. dataEnd = streamEnd
//
// The index is written anew from the lists read (their positions shifted), not copied, and the
// data section is copied in blocks of 256 KiB through both containers, so every byte is
// deciphered and enciphered again. The result is written to a temporary file and moved onto its
// name last (see LpvJobInternal.h), so the file there is the old one or the whole new one.

#include "system/archive/CError.h"

class LLaserPreviewProgressCallback;

/// Makes the stream file at `path` streamable into `newName` (null or empty: `path` itself) and
/// returns `result`, which holds no error on success, including when the file is streamable
/// already or holds no index behind its data (indexPos not above dataStart): then nothing is
/// written at all. `progress` (optional) hears "Compressing (passM)..." before each block with
/// `progressBase` + the share copied x `progressSpan`, and stops the pass when it returns false.
/// Prints "Making streamable...\r" to standard error.
///
/// Errors, with the file at `path` and at `newName` unchanged and no temporary file left:
/// - the file cannot be opened or read: the stream's error (LLaserPreviewStream::OpenFile);
/// - "passM: Invalid data in Lpv file!": no data section, a record position that leaves the data
///   once shifted, or an index that does not write again to its own size (a tag 9, or an item
///   out of range, which the reader drops);
/// - "Cannot create tmp file!"; the temporary stream's error when it cannot be written or
///   closed; "Out of memory!" without a copy buffer; "Aborted by user!";
/// - the Win32 error's text when the result cannot be moved onto `newName`.
CError& MakeLpvStreamable(CError& result, LLaserPreviewProgressCallback* progress,
                          float progressBase, float progressSpan, const char* path,
                          const char* newName) noexcept;
