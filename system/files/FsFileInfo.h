#pragma once

// What the file-system layer tells about one directory entry, and the conversions of its
// attributes and time stamp.

#include "platform/win/Find.h"
#include "system/base/XAString.h"

#include <cstdint>

/// The library's own attribute bits (not the Win32 ones: the archive bit is 0x08, not 0x20).
namespace FsAttribute {
inline constexpr uint8_t ReadOnly = 0x01;
inline constexpr uint8_t Hidden = 0x02;
inline constexpr uint8_t System = 0x04;
inline constexpr uint8_t Archive = 0x08;
inline constexpr uint8_t Folder = 0x10;
} // namespace FsAttribute

/// A last-write time: the Win32 file time (100-ns units since 1 January 1601 UTC) split into its
/// words, and the local time-zone bias (UTC minus local standard time, in seconds) taken when
/// the entry was read.
struct FsTimeStamp {
    int32_t high = 0;
    uint32_t low = 0;
    double bias = 0.0;
};

/// One directory entry.
struct FsFileInfo {
    /// The entry's name as the platform gave it (Windows code page).
    XAString<char> longName;
    /// At most 19 characters in the base character set, terminated: the long name when the
    /// entry has no short name or the long name passes `FsCheckNameFormat`, else the short name.
    char name[20] = {};
    /// The low 32 bits of the file size.
    uint32_t size = 0;
    /// `FsAttribute` bits.
    uint8_t attributes = 0;
    FsTimeStamp time;

    /// Fills every field from the platform's find data; the bias is read now.
    void FromFindData(const WIN32_FIND_DATAA& data) noexcept;
};

/// The library's attribute bits of the Win32 attribute bits: read-only, hidden, system, archive
/// and folder are kept, every other bit is dropped.
[[nodiscard]] uint8_t FsAttributesFromWin32(uint32_t attributes) noexcept;

/// The packed local date and time of a time stamp. Local seconds since 1601 are
/// (high x 2^32 + low) x 10^-7 - bias; the date is `JulianDayToPackedDate` of the day
/// ((year - 1990) << 9 | month << 5 | day), the time the second of the day halved (0 to 43199).
/// A moment before 1601 in local time counts as its first second.
void FileTimeToPackedDateTime(const FsTimeStamp& time, uint16_t& date,
                              uint16_t& packedTime) noexcept;
