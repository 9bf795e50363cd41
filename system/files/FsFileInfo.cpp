#include "system/files/FsFileInfo.h"

#include "system/base/CharSets.h"
#include "system/base/StrHelpers.h"
#include "system/files/Dates.h"

#include <cmath>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr double kSecondsPerDay = 86400.0;

// The longest name `FsFileInfo::name` holds, without its terminator.
constexpr int32_t kShortNameLength = 19;

// The latest day a time stamp can reach (the file time's 63 bits are about 29000 years), so that
// a hostile bias cannot push the day number out of range.
constexpr double kLatestDay = 1.2e7;

} // namespace

void FsFileInfo::FromFindData(const WIN32_FIND_DATAA& data) noexcept {
    longName = XAString<char>(data.cFileName, static_cast<int32_t>(sizeof data.cFileName));
    const XAString<char> shortName(data.cAlternateFileName,
                                   static_cast<int32_t>(sizeof data.cAlternateFileName));
    const bool useLong =
        shortName.IsEmpty() || (!longName.IsEmpty() && longName.FsCheckNameFormat() == 0);
    char cut[kShortNameLength + 1];
    StrCopyN((useLong ? longName : shortName).CStr(), kShortNameLength, cut);
    AnsiToBaseText(cut, name, sizeof name);
    size = data.nFileSizeLow;
    attributes = FsAttributesFromWin32(data.dwFileAttributes);
    time.high = static_cast<int32_t>(data.ftLastWriteTime.dwHighDateTime);
    time.low = data.ftLastWriteTime.dwLowDateTime;
    time.bias = GetTimeZoneBiasDouble();
}

uint8_t FsAttributesFromWin32(uint32_t attributes) noexcept {
    uint8_t result = 0;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        result |= FsAttribute::ReadOnly;
    }
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
        result |= FsAttribute::Hidden;
    }
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
        result |= FsAttribute::System;
    }
    if ((attributes & FILE_ATTRIBUTE_ARCHIVE) != 0) {
        result |= FsAttribute::Archive;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result |= FsAttribute::Folder;
    }
    return result;
}

void FileTimeToPackedDateTime(const FsTimeStamp& time, uint16_t& date,
                              uint16_t& packedTime) noexcept {
    // Whole seconds are divided out exactly, so that a time on a second stays on it.
    const int64_t units = static_cast<int64_t>(time.high) * (int64_t{1} << 32) + time.low;
    const double seconds = static_cast<double>(units / kUnitsPerSecond) +
                           static_cast<double>(units % kUnitsPerSecond) * 1e-7;
    double local = seconds - time.bias;
    if (!(local >= 0.0)) {
        local = 0.0;
    }
    double days = std::trunc(local / kSecondsPerDay);
    if (days > kLatestDay) {
        days = kLatestDay;
        local = days * kSecondsPerDay;
    }
    date = static_cast<uint16_t>(JulianDayToPackedDate(static_cast<int32_t>(days) + JulianDay1601));
    packedTime = static_cast<uint16_t>(static_cast<int32_t>(std::fmod(local, kSecondsPerDay)) >> 1);
}
