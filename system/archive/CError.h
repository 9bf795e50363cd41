#pragma once

// The result record of every operation that can fail.
//
// Invariants:
// - state is 0 (none), 1 (a notice for the user, not an error), 2 (an error) or 3 (an error of the
//   controller's file system, whose text may be missing). A record holds an error when its state
//   is neither 0 nor 1.
// - The first error recorded wins: SetError, SetOutOfMemory and Merge never replace an error. A
//   notice gives way only to an error, and SetMessage writes only into an empty record.
// - The program's own errors carry code 0; errors received from the laser controller carry the
//   controller's code and text (in the base character set, possibly with colour markup, until
//   TextToAnsi and StripMarkup have been applied).
// - Copies share the text's block. A record belongs to one thread; records handed between threads
//   are copied.

#include "system/base/XAString.h"

#include <cstdint>

class LArchiveBase;

class CError {
public:
    enum State : int32_t {
        kNone = 0,
        kNotice = 1,
        kError = 2,
        kFilesystemError = 3,
    };

    /// The empty record: state 0, code 0, empty text.
    CError() noexcept = default;

    /// A record holding the error `text` with `code` (an empty record on which SetError ran).
    CError(const char* text, int32_t code) noexcept { SetError(text, code); }

    CError(const CError&) noexcept = default;
    CError& operator=(const CError&) noexcept = default;
    virtual ~CError() = default;

    /// Records a notice, only while the record is empty.
    void SetMessage(const char* text, int32_t code) noexcept;

    /// Records an error unless the record already holds one; a notice is replaced.
    void SetError(const char* text, int32_t code) noexcept;

    /// SetError("Out of memory!", 0).
    void SetOutOfMemory() noexcept;

    /// SetError with the system's message text for the Win32 error `code` as the system gives it
    /// (with its line end), and code 0; the Win32 code itself is not kept. A code without a text
    /// records the empty text.
    void SetWin32Error(uint32_t code) noexcept;

    /// SetWin32Error with the calling thread's last Win32 error; when that came from a Linux
    /// call, the text is the C library's reason for its errno (FormatLastErrorMessageA).
    void SetLastWin32Error() noexcept;

    /// Takes over the other record unless this one holds an error: a notice is replaced only by
    /// an error; an empty record takes whatever the other holds. The text is shared.
    void Merge(const CError& other) noexcept;

    /// True when the state is neither 0 nor 1.
    [[nodiscard]] bool IsError() const noexcept { return m_state != kNone && m_state != kNotice; }

    [[nodiscard]] int32_t GetState() const noexcept { return m_state; }
    [[nodiscard]] int32_t GetCode() const noexcept { return m_code; }

    /// The error's text; "Filesystem error (<code>)!" for a state-3 error without text; the
    /// empty string for a notice or an empty record.
    [[nodiscard]] XAString<char> GetErrorText() const noexcept;

    /// The notice's text; the empty string otherwise.
    [[nodiscard]] XAString<char> GetMessageText() const noexcept;

    /// GetErrorText for an error, otherwise GetMessageText.
    [[nodiscard]] XAString<char> GetText() const noexcept;

    /// GetText as a new string, for callers that need a value.
    [[nodiscard]] XAString<char> Text() const noexcept { return GetText(); }

    /// GetErrorText as a new string.
    [[nodiscard]] XAString<char> ErrorText() const noexcept { return GetErrorText(); }

    /// Converts the text from the base character set to the Windows code page; state and code
    /// stay.
    void TextToAnsi() noexcept;

    /// Removes the colour markup of a non-empty text and joins its lines with single blanks (at
    /// most 255 characters).
    void StripMarkup() noexcept;

    /// Replaces the record by one read from `archive`: the state as a count; for states 1 to 3
    /// the code as a count and the text as a counted string. A state outside 0 to 3 gives state
    /// 2 with "CError::Read () invalid!" (the code stays) and records the same text in the
    /// archive's error record; nothing further is read. Errors of the data (its end, a string
    /// too long) are recorded by the archive.
    void Read(LArchiveBase& archive) noexcept { Read(archive, INT32_MAX); }

    /// Read, keeping at most `textMax` bytes of the text and skipping the rest of it (its count
    /// says how much), so a long text costs no error and leaves the archive at the record's end.
    void Read(LArchiveBase& archive, int32_t textMax) noexcept;

protected:
    int32_t m_state = kNone;
    int32_t m_code = 0;
    XAString<char> m_text;
};

/// A record holding "Out of memory!".
[[nodiscard]] CError MakeOutOfMemoryError() noexcept;

/// A record holding the text of the calling thread's last Win32 error.
[[nodiscard]] CError MakeLastWin32Error() noexcept;

/// A record holding the error `text` with `code`, for errors that arise outside an archive.
[[nodiscard]] inline CError MakeError(const char* text, int32_t code) noexcept {
    return CError(text, code);
}
