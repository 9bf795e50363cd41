#pragma once

// Picture files: a picture's export records (`PicRecord.h`) in a file with the extension "PIC",
// kept in a folder whose name ends in ".CATL". Every integer is big-endian:
//
//     offset  size  content
//     0       2     20
//     2       2     0
//     4       2     0
//     6       2     n, the number of records (at most 32767)
//     8       2     1
//     10      4     size in bytes of the optional blocks that follow
//     14      ...   colour block, when colours are given and n > 0:
//                     32-bit 2, 32-bit length 4 n, n colour values of 4 bytes
//     ...     ...   tagged block, when the point estimate is not 0:
//                     32-bit 3, 32-bit length m, m bytes of a tagged list written as an
//                     archive: count 1, the estimate as 32 bits, count 0 (so m is 6)
//     ...     8 n   the n records: status, x, y, z
//
// The size field is the sum, over the blocks present, of 8 plus the block's length.

#include "conversion/picture/PicRecord.h"
#include "system/archive/CError.h"
#include "system/files/XAFsName.h"

#include <cstdint>

class TakenFolder;

/// The first header word of a picture file.
inline constexpr uint16_t kPicFileMagic = 20;
/// The fifth header word of a picture file.
inline constexpr uint16_t kPicFileVersion = 1;
/// Block type of the colour block.
inline constexpr uint32_t kPicFileColorBlock = 2;
/// Block type of the tagged block.
inline constexpr uint32_t kPicFileTaggedBlock = 3;
/// Tag of the point estimate in the tagged block; 0 ends the list.
inline constexpr int32_t kPicFileEstimateTag = 1;
inline constexpr int32_t kPicFileEndTag = 0;

/// The extension of picture files and of their folders (compared without regard to case).
inline constexpr const char* kPicFileExtension = "PIC";
inline constexpr const char* kPicFolderExtension = "CATL";
/// The file name of a picture that has none.
inline constexpr const char* kPicDefaultFileName = "Default";

/// Writes the picture file `fileName` with `n` records (at most 32767 are written; a negative n
/// counts as 0), the colour values when `colors` is not null, and the point estimate when it is
/// not 0. The file is written through a new file beside it that replaces it in one step
/// (`SaveArchiveFile`; the folder must exist): when anything fails, an earlier file of that name
/// stays as it was and nothing else is left. Returns the error of the writing (the empty record
/// on success).
[[nodiscard]] CError WritePicFile(const PicRecord* records, const PicColorValue* colors, int32_t n,
                                  int32_t pointEstimate, const char* fileName) noexcept;

/// WritePicFile for the file `name` (a plain name) of the held folder `folder` (TakenFolder.h):
/// made there and renamed over the entry `name` through the folder's descriptor
/// (`SaveArchiveFileIn`), never through a path looked up again, so that a link planted at the
/// name is replaced as a name and nothing outside the folder is written.
[[nodiscard]] CError WritePicFile(const PicRecord* records, const PicColorValue* colors, int32_t n,
                                  int32_t pointEstimate, const TakenFolder& folder,
                                  const char* name) noexcept;

/// The name of the picture file named `fileName`: "Default" when that is empty, with ".PIC"
/// appended unless its extension is "PIC" in any case.
[[nodiscard]] XAFsName<char> MakePictureFileName(const char* fileName) noexcept;

/// The catalogue folder of the picture files written into `folder`: the folder without trailing
/// separators, with ".CATL" appended unless its extension is "CATL" in any case; empty for an
/// empty folder. Nothing is made.
[[nodiscard]] XAFsName<char> MakePictureFolderPath(const char* folder) noexcept;

/// The path a picture file named `fileName` gets in the folder `folder`, the folder being created
/// first (one level; an existing folder is fine, a failure shows when the file is written):
/// - the name is `fileName`, "Default" when that is empty, with ".PIC" appended unless its
///   extension is "PIC" in any case;
/// - an empty folder leaves the name alone; otherwise the name is put in the catalogue folder
///   (`MakePictureFolderPath`), joined with the separator the folder is written with
///   (`XAFsName::CombineAsWritten`).
/// So "frame" in "C:\Show" is "C:\Show.CATL\frame.PIC", "a.pic" in "D:\Out.catl" stays
/// "D:\Out.catl\a.pic", and "frame" in "out/show" is "out/show.CATL/frame.PIC".
[[nodiscard]] XAFsName<char> MakePictureFilePath(const char* fileName, const char* folder) noexcept;
