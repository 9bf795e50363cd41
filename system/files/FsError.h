#pragma once

// The error codes of the file-system layer and their mappings.
//
// Short codes (`FsError`) are what the file-system functions return: 0 for success, a negative
// code for the kind of failure. Long codes (`SysError`) are a second, finer code space used by
// the directory iterators (CDirEntryItor.h); −142 is their code for "not found" and also for "no
// more entries". Win32 error numbers map to short codes through one table, short codes to long
// ones through another, long codes back to short ones through a third; a short code survives
// the round trip short -> long -> short.

#include <cstdint>

/// The short codes.
namespace FsError {
inline constexpr int32_t Ok = 0;
/// Any failure without a code of its own.
inline constexpr int32_t Other = -1;
inline constexpr int32_t InvalidArgument = -10;
inline constexpr int32_t NotSupported = -11;
/// An invalid name or path, also a name without a last component.
inline constexpr int32_t InvalidName = -12;
/// An invalid handle, also a search handle closed twice.
inline constexpr int32_t InvalidHandle = -13;
inline constexpr int32_t OutOfResources = -20;
/// Access denied, a sharing violation or busy; also a file where a folder was expected.
inline constexpr int32_t AccessDenied = -21;
/// Write-protected; also a read-only entry that is to be deleted.
inline constexpr int32_t WriteProtected = -22;
inline constexpr int32_t DeviceFailure = -30;
inline constexpr int32_t NotReady = -31;
inline constexpr int32_t DataError = -32;
inline constexpr int32_t UnrecognisedMedium = -33;
inline constexpr int32_t NotFound = -40;
inline constexpr int32_t AlreadyExists = -41;
inline constexpr int32_t EndOfFile = -42;
inline constexpr int32_t DiskFull = -43;
/// Occurs only as a result of `SysErrorToFsError`.
inline constexpr int32_t LongOnly = -80;
inline constexpr int32_t Cancelled = -90;
} // namespace FsError

/// The long codes the directory iterators set themselves.
namespace SysError {
inline constexpr int32_t Ok = 0;
/// A pattern that cannot be used.
inline constexpr int32_t BadPattern = -140;
/// Not found; also the end of a folder's entries.
inline constexpr int32_t NotFound = -142;
/// A walk could not save a parent folder.
inline constexpr int32_t OutOfMemory = -233;
/// The long code of every short code without one of its own.
inline constexpr int32_t Other = -11000;
} // namespace SysError

/// The short code of a Win32 error number; −1 for a number the table does not list.
[[nodiscard]] int32_t Win32ErrorToFsError(uint32_t error) noexcept;

/// The short code of the calling thread's last Win32 error.
[[nodiscard]] int32_t GetLastFsError() noexcept;

/// The long code of a short code; −11000 for a code without one.
[[nodiscard]] int32_t FsErrorToSysError(int32_t code) noexcept;

/// The long code of a Win32 error number (through its short code).
[[nodiscard]] int32_t Win32ErrorToSysError(uint32_t error) noexcept;

/// The short code of a long code; −1 for a code the table does not list (−11000 included).
[[nodiscard]] int32_t SysErrorToFsError(int32_t code) noexcept;
