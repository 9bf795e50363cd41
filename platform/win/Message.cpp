/*
 * Turns Win32 error numbers into English text from a constant table that is searched by number.
 * One entry point takes the number from its caller; the other starts from the last error and
 * chooses between that table and the C library's text, depending on whether an errno is recorded.
 * Both write into the caller's buffer and return 0 on failure, but only the first leaves a new
 * last error behind.
 */
#include "platform/win/Message.h"

#include "platform/win/LastError.h"

#include <cstring>
#include <string>

namespace {

// `text` points to a string literal, so a pointer from FindMessage stays valid as long as the
// program runs.
struct MessageText {
    DWORD id;
    const char* text;
};

// The texts of every Win32 error this layer records, in the form the system's message table
// gives them: one English sentence ending in CR LF.
constexpr MessageText kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_NOT_READY, "The device is not ready.\r\n"},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_BAD_NETPATH, "The network path was not found.\r\n"},
    {ERROR_FILE_EXISTS, "The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_BUSY, "The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in "
                             "the message file for %2.\r\n"},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits.\r\n"},
    {ERROR_NOACCESS, "Invalid access to memory location.\r\n"},
    {ERROR_BADDB, "The configuration registry database is corrupt.\r\n"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND,
     "The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\r\n"},
};

// Scans from the front, so the first of two entries with the same `id` would win. Null means no
// entry; ERROR_SUCCESS has one, so 0 is looked up like other numbers.
const char* FindMessage(DWORD id) noexcept {
    for (const MessageText& message : kMessages) {
        if (message.id == id) {
            return message.text;
        }
    }
    return nullptr;
}

} // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD /*languageId*/,
                     LPSTR buffer, DWORD size, va_list* arguments) noexcept {
    // With the one optional flag masked out, the rest must equal FORMAT_MESSAGE_FROM_SYSTEM
    // exactly, so flags of 0 are refused just as an extra bit is.
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM ||
        source != nullptr || arguments != nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = FindMessage(messageId);
    if (text == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // A text with inserts needs arguments unless the caller asks for the inserts as they stand.
    if ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && std::strchr(text, '%') != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = std::strlen(text);
    // `length` leaves out the NUL, so equality is already too small: "Access is denied." with CR
    // LF has 19 characters and needs a `size` of 20. A `size` of 0 ends here too, with nothing
    // written.
    if (length >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

DWORD FormatLastErrorMessageA(LPSTR buffer, DWORD size) noexcept {
    // Both values are read first, since a failing FormatMessageA overwrites the last error.
    const DWORD error = GetLastError();
    const int origin = GetLastErrorErrno();
    // A null buffer takes this branch even when an errno is recorded: FormatMessageA refuses it,
    // so the copies further down never see null.
    if (origin == 0 || buffer == nullptr) {
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, buffer, size, nullptr);
        if (length == 0) {
            // The failure's own error is not the one asked about.
            SetLastErrorFromErrno(origin, error);
        }
        return length;
    }
    char reason[256] = {};
    // GNU's strerror_r, which gives its own static text or fills `reason`.
    const char* text = strerror_r(origin, reason, sizeof reason);
    // The 2 makes room for CR LF: "Not a directory" has 15 characters, so `length` is 17 and
    // `size` must be at least 18. A smaller buffer gives 0 and stays untouched.
    const size_t length = std::strlen(text) + 2;
    if (length >= size) {
        return 0;
    }
    std::memcpy(buffer, text, length - 2);
    // Three bytes, because the literal's own NUL ends the text; in the example they land at
    // offsets 15 to 17.
    std::memcpy(buffer + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
}
