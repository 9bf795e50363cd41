#pragma once

// Packed device-independent bitmaps (a BITMAPINFOHEADER, its colour table and the pixels in one
// piece of memory) in global memory, and the exchange of bitmaps with the clipboard in the
// CF_DIB format. The bitmap's own way onto the clipboard is HBitmap::PutClipboardBitmap.

#include "platform/gdi/UiTypes.h"
#include "system/archive/CError.h"
#include "system/bitmaps/HBitmap.h"

#include <cstddef>
#include <cstdint>

class LArchiveBase;

/// The colours of a DIB's colour table: biClrUsed of a 40-byte header when not 0, else by the
/// bit count (of the 40-byte or the 12-byte core header) 1 -> 2, 4 -> 16, 8 -> 256, others 0.
/// `header` holds at least the header its first four bytes announce.
[[nodiscard]] uint32_t DIBNumColors(const void* header) noexcept;

/// Writes a BMP file made from the packed DIB of `size` bytes at `dib`: file header, the 40-byte
/// header (with the image size worked out for uncompressed data), colour table and pixels. The
/// colour table is read from `palette` and the pixels from `pixels` when given (the caller
/// vouches for their sizes), otherwise from their places in the block, which must hold them.
/// Returns true when the archive holds no error. Errors: "SaveDIB, bitmap NIL!" (null DIB),
/// "SaveDIB, Unsupported format!" (a header size other than 40), "Not a valid BMP/DIB file!"
/// (a width or height that cannot be), "Invalid BMP file!" (the header claims more than the
/// block holds).
[[nodiscard]] bool SaveDIB(LArchiveBase& archive, const void* dib, size_t size,
                           const void* palette = nullptr, const void* pixels = nullptr) noexcept;

/// SaveDIB of the DIB in the global-memory block `dib`, its size the block's. "Cannot lock
/// HDIB!" when the block cannot be locked.
[[nodiscard]] bool SaveHDIB(LArchiveBase& archive, HGLOBAL dib) noexcept;

/// Reads a BMP file at the archive's position into a new fixed global-memory block holding the
/// packed DIB (the file without its 14-byte header) and stores it in `dib` (null first, and on
/// every failure). Errors: the archive's read error, "Invalid BMP file!" (not "BM", a file size
/// of 14 or less, or more than the archive holds, or for an archive that cannot seek more than
/// its read ceiling), "Out of memory!".
[[nodiscard]] bool ReadBMPToHDIB(LArchiveBase& archive, HGLOBAL& dib) noexcept;

/// Reads the packed DIB in the global-memory block `dib` into `target` (freed first) as LoadBMP
/// does with `name`, `trueColor` and `alpha`. Returns the error: "HDIB is NULL!", or that of
/// writing or reading the DIB; an empty record on success.
[[nodiscard]] CError BitmapFromHDIB(HGLOBAL dib, HBitmap& target, const char* name, bool trueColor,
                                    bool alpha) noexcept;

/// Reads the CF_DIB bitmap on the clipboard into `target` (freed first), as BitmapFromHDIB.
/// Errors: "Cannot open Clipboard!" (another thread holds it open), "No bitmap on Clipboard!",
/// or those of BitmapFromHDIB.
[[nodiscard]] CError GetClipboardBitmap(HBitmap& target, const char* name, bool trueColor,
                                        bool alpha) noexcept;
