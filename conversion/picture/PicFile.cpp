/*
 * Writes a picture's export records to a file and builds the names such files get. ExportToFile
 * has the records and colour values made in memory, then hands them to WritePicFile, where one
 * shared routine lays out the bytes and a small callable decides how the file is saved, by path or
 * in a held folder. The name helpers stand apart from the writing; MakePictureFilePath also
 * creates the folder, so it comes before a save into that folder.
 */
#include "conversion/picture/PicFile.h"

#include "conversion/picture/LPic.h"
#include "platform/win/File.h"
#include "system/archive/LArchiveBase.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/StrHelpers.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

#include <algorithm>
#include <cstdint>

namespace {

// Bytes of a block's type and length words.
constexpr uint32_t kBlockHeaderSize = 8;
// Bytes of one colour value.
constexpr uint32_t kColorValueSize = 4;

// The tagged list of the point estimate, written as an archive; errors land in `r_error`.
XAString<char> MakeTaggedBlock(int32_t pointEstimate, CError& r_error) noexcept {
    LArchiveXString<XAString<char>> tagged;
    if (tagged.OpenWrite(LArchiveXString<XAString<char>>::kMinBlock)) {
        tagged.WriteCount(kPicFileEstimateTag);
        tagged.WriteU32(static_cast<uint32_t>(pointEstimate));
        tagged.WriteCount(kPicFileEndTag);
    }
    // The error is read last, so a failure recorded at any step above, a failed open included,
    // reaches the caller.
    XAString<char> bytes = tagged.GetString();
    r_error.Merge(tagged.GetError());
    return bytes;
}

// `name` with "." and `extension` appended unless it has that extension in any case.
XAFsName<char> WithExtension(const XAFsName<char>& name, const char* extension) noexcept {
    if (StrEqualNoCase(name.GetExtension().CStr(), extension)) {
        return name;
    }
    return name.AppendExtension(extension);
}

} // namespace

namespace {

// The picture file's bytes, written by `save` (a save of the file with the writer it gets).
template <class Save>
CError WritePicFileThrough(const PicRecord* records, const PicColorValue* colors, int32_t n,
                           int32_t pointEstimate, Save save) noexcept {
    // Header and loops all use this clamped count: -5 becomes 0 and 40000 becomes 32767, which
    // fits the 16-bit count word.
    const int32_t count = std::clamp(n, 0, kMaxPicRecords);
    const bool withColors = colors != nullptr && count > 0;

    // The tagged block is built in memory before the file is begun, because its length enters the
    // size field that precedes it.
    CError taggedError;
    XAString<char> tagged;
    if (pointEstimate != 0) {
        tagged = MakeTaggedBlock(pointEstimate, taggedError);
    }
    const auto colorBytes = static_cast<uint32_t>(count) * kColorValueSize;
    const auto taggedBytes = static_cast<uint32_t>(tagged.GetLength());
    // Each block present adds its 8 header bytes to its data: 100 points with colours and no
    // estimate give 8 + 400 = 408.
    const uint32_t optionalBytes = (withColors ? kBlockHeaderSize + colorBytes : 0) +
                                   (taggedBytes > 0 ? kBlockHeaderSize + taggedBytes : 0);

    // The lambda refers to locals of this call, so save has to run it before it returns.
    return save([&](LArchiveBase& file) {
        // A failed tagged block fails the file.
        file.MergeError(taggedError);
        file.WriteU16(kPicFileMagic);
        file.WriteU16(0);
        file.WriteU16(0);
        file.WriteU16(static_cast<uint16_t>(count));
        file.WriteU16(kPicFileVersion);
        file.WriteU32(optionalBytes);
        if (withColors) {
            file.WriteU32(kPicFileColorBlock);
            // This length covers the colour values alone, without the type and length words; the
            // size field in the header counts those as well.
            file.WriteU32(colorBytes);
            WritePicColorValues(file, colors, count);
        }
        if (taggedBytes > 0) {
            file.WriteU32(kPicFileTaggedBlock);
            file.WriteU32(taggedBytes);
            file.WriteRaw(tagged.CStr(), tagged.GetLength());
        }
        // The records have no length word of their own. They begin at offset 14 + optionalBytes,
        // and their number is the count in the header.
        WritePicRecords(file, records, count);
    });
}

} // namespace

CError WritePicFile(const PicRecord* records, const PicColorValue* colors, int32_t n,
                    int32_t pointEstimate, const char* fileName) noexcept {
    return WritePicFileThrough(records, colors, n, pointEstimate, [fileName](auto&& write) {
        return SaveArchiveFile(fileName, LSaveFolder::MustExist, write);
    });
}

CError WritePicFile(const PicRecord* records, const PicColorValue* colors, int32_t n,
                    int32_t pointEstimate, const TakenFolder& folder, const char* name) noexcept {
    return WritePicFileThrough(records, colors, n, pointEstimate, [&folder, name](auto&& write) {
        return SaveArchiveFileIn(folder, name, write);
    });
}

// Only an extension equal to PIC counts, so "show.v2" becomes "show.v2.PIC", while "a.pic" keeps
// its spelling.
XAFsName<char> MakePictureFileName(const char* fileName) noexcept {
    const XAFsName<char> given(fileName);
    return WithExtension(given.IsEmpty() ? XAFsName<char>(kPicDefaultFileName) : given,
                         kPicFileExtension);
}

XAFsName<char> MakePictureFolderPath(const char* folder) noexcept {
    // Separators are stripped first, otherwise the extension would land behind them, as in
    // "Show\.CATL". An empty folder is returned as it is, so that it does not turn into a folder
    // named by the extension alone.
    const XAFsName<char> place = StripTrailingSlashes(XAFsName<char>(folder));
    return place.IsEmpty() ? place : WithExtension(place, kPicFolderExtension);
}

XAFsName<char> MakePictureFilePath(const char* fileName, const char* folder) noexcept {
    const XAFsName<char> name = MakePictureFileName(fileName);
    const XAFsName<char> catalogue = MakePictureFolderPath(folder);
    // Without a folder nothing is created, and the name is used just as MakePictureFileName gives
    // it.
    if (catalogue.IsEmpty()) {
        return name;
    }
    // An existing folder is fine; any other failure shows when the file is written.
    static_cast<void>(CreateDirectoryA(catalogue.CStr(), nullptr));
    return catalogue.CombineAsWritten(name.CStr());
}

// Makes the records and passes them to `write` while the two local references still hold the
// arrays, so `write` must not keep the pointers.
template <class Write>
CError LPic::ExportThrough(bool withColors, Write write) const noexcept {
    CError error;
    XRef<PicRecord> records;
    XRef<PicColorValue> colors;
    const int32_t n = MakePicRecords(error, records, withColors ? &colors : nullptr);
    // Zero means that memory ran out, since an empty picture still yields one record. No file is
    // begun in that case.
    if (n == 0) {
        return error;
    }
    return write(records.Get(), withColors ? colors.Get() : nullptr, n);
}

// The point estimate comes from the picture itself; when it is 0 the file gets no tagged block.
CError LPic::ExportToFile(const char* fileName, bool withColors) const noexcept {
    return ExportThrough(withColors,
                         [&](const PicRecord* records, const PicColorValue* colors, int32_t n) {
                             return WritePicFile(records, colors, n, m_pointEstimate, fileName);
                         });
}

CError LPic::ExportToFile(const TakenFolder& folder, const char* name,
                          bool withColors) const noexcept {
    return ExportThrough(withColors,
                         [&](const PicRecord* records, const PicColorValue* colors, int32_t n) {
                             return WritePicFile(records, colors, n, m_pointEstimate, folder, name);
                         });
}
