#pragma once

// The system's string type, `XAString<char>`, and its 16-bit twin `XAString<char16_t>`.
//
// A string is a value: a reference to a shared block (XRef.h) holding the text followed by one
// terminating zero, and the text's length in units.
//
//     XAString<char> "ab":   data --> [ 'a' | 'b' | 0 ]    element count 3, no destroy action
//                            length = 2
//
// Invariants:
// - The empty string holds no block: data is null and length is 0. No operation builds a block
//   for an empty text; every operation whose result is empty yields the empty string.
// - The length is authoritative; texts are not measured again by the string operations.
// - A block never changes once a string refers to it. An operation that yields a different text
//   builds a new block; one whose result equals an operand shares that operand's block.
// - Copying and assigning share the block (one atomic increment); assignment counts the new
//   block up before it releases the old one, so assigning a string to itself changes nothing.
// - When the heap gives no memory the result is the empty string; nothing throws.
// - Readers of the empty string get a static empty text, never null.
//
// Strings may be copied and released on any thread (the block counts are atomic); one string
// object must not be assigned on one thread while another reads it.

#include "system/base/FormatText.h"
#include "system/base/XRef.h"

#include <cstdarg>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

/// Which ends `XAString<char>::Trim` strips.
enum class XTrim : uint8_t {
    None = 0,
    Leading = 1,
    Trailing = 2,
    Both = 3,
};

/// The two fields and the operations that the 8-bit and the 16-bit string share.
template <class T>
class XAStringBase {
    static_assert(std::is_same_v<T, char> || std::is_same_v<T, char16_t>);

public:
    /// The text, terminated; the static empty text for the empty string.
    [[nodiscard]] const T* CStr() const noexcept {
        return m_data.IsNull() ? kEmptyText : m_data.Get();
    }

    /// Number of units before the terminator.
    [[nodiscard]] int32_t GetLength() const noexcept { return m_length; }

    [[nodiscard]] bool IsEmpty() const noexcept { return m_length == 0; }

protected:
    XAStringBase() noexcept = default;
    XAStringBase(const XAStringBase&) noexcept = default;
    XAStringBase(XAStringBase&& other) noexcept
        : m_data(std::move(other.m_data)), m_length(std::exchange(other.m_length, 0)) {}
    XAStringBase& operator=(const XAStringBase& other) noexcept {
        m_data = other.m_data;
        m_length = other.m_length;
        return *this;
    }
    XAStringBase& operator=(XAStringBase&& other) noexcept {
        if (this != &other) {
            m_data.MoveFrom(other.m_data);
            m_length = std::exchange(other.m_length, 0);
        }
        return *this;
    }
    ~XAStringBase() = default;

    /// Replaces the text by a copy of the NUL-terminated `text` (null gives the empty string).
    void SetText(const T* text) noexcept;

    /// Replaces the text by a copy of `count` units at `text` (0 or less gives the empty string).
    void SetRange(const T* text, int64_t count) noexcept;

    /// Replaces the text by the units [from, to) of `source`, clamped to it; shares the whole
    /// block when the range covers all of it.
    void SetSubString(const XAStringBase& source, int32_t from, int32_t to) noexcept;

    /// Drops the block and gives the string a fresh one of `length` units plus the terminator;
    /// returns the units (not initialised), or null, leaving the empty string, for a length of 0
    /// or less, one that does not fit in 32 bits, or when the heap gives no memory.
    T* SetBuffer(int64_t length) noexcept;

    /// `SetBuffer` with the units zeroed.
    T* SetZeroedBuffer(int64_t length) noexcept;

    static constexpr T kEmptyText[1] = {};

    XRef<T> m_data;
    int32_t m_length = 0;
};

extern template class XAStringBase<char>;
extern template class XAStringBase<char16_t>;

template <class T>
class XAString;

/// The 8-bit string. Texts are in the Windows code page or in the base character set
/// (CharSets.h); comparisons without regard to case fold through `UpperCaseTable`.
template <>
class XAString<char> : public XAStringBase<char> {
public:
    /// The empty string.
    XAString() noexcept = default;

    /// A copy of a NUL-terminated text; null or empty gives the empty string.
    XAString(const char* text) noexcept { SetText(text); }

    /// The bytes of `buffer` up to its first NUL or up to `maxCount` bytes, whichever comes
    /// first; a null buffer or a count of 0 or less gives the empty string.
    XAString(const char* buffer, int32_t maxCount) noexcept;

    XAString(const XAString&) noexcept = default;
    XAString(XAString&&) noexcept = default;
    XAString& operator=(const XAString&) noexcept = default;
    XAString& operator=(XAString&&) noexcept = default;
    ~XAString() = default;

    /// Builds a string from the NUL-terminated text (null gives the empty string) and assigns
    /// it; the text may point into this string.
    XAString& operator=(const char* text) noexcept {
        *this = XAString(text);
        return *this;
    }

    /// Concatenation followed by assignment; the old block is released, never extended.
    XAString& operator+=(const char* text) noexcept;
    XAString& operator+=(const XAString& text) noexcept;

    /// Concatenation. When one side is empty (a null text counts as empty) the result is the
    /// other side: its block shared when it is a string, a new string when it is a text. When
    /// the heap gives no memory, or the result would not fit in 32 bits, the result is empty.
    friend XAString operator+(const XAString& a, const XAString& b) noexcept;
    friend XAString operator+(const XAString& a, const char* b) noexcept;
    friend XAString operator+(const char* a, const XAString& b) noexcept;

    /// True when the texts are equal byte for byte; a null text equals the empty string. (`!=`
    /// is the negation.)
    [[nodiscard]] bool operator==(const char* text) const noexcept;
    [[nodiscard]] bool operator==(const XAString& other) const noexcept;

    /// The characters [from, to): from is raised to 0, to lowered to the length. A range that
    /// covers the whole string shares its block; an empty range gives the empty string.
    [[nodiscard]] XAString SubString(int32_t from, int32_t to) const noexcept;

    /// Index of the first occurrence of `pattern` that begins at or after `start` (a start
    /// below 1 is taken as 0), compared byte for byte; -1 when there is none, when the pattern
    /// is null or empty, or when the start is at or beyond the length.
    [[nodiscard]] int32_t Find(const char* pattern, int32_t start = 0) const noexcept;

    /// `Find` with both sides folded through `UpperCaseTable`.
    [[nodiscard]] int32_t FindNoCase(const char* pattern, int32_t start = 0) const noexcept;

    /// A copy in which every occurrence of `find` is replaced by `replacement`, scanning left to
    /// right from the end of the previous occurrence: occurrences do not overlap and inserted
    /// text is never searched again. A null or empty `find`, or one that does not occur, gives
    /// the string itself (shared); a null replacement removes the occurrences.
    [[nodiscard]] XAString Replace(const char* find, const char* replacement) const noexcept;

    /// Number of fields separated by `separator`: its non-overlapping occurrences plus one. An
    /// empty string, or a null or empty separator, gives 0.
    [[nodiscard]] int32_t CountTokens(const char* separator) const noexcept;

    /// Field `index` (from 0) of the fields separated by `separator`; an index beyond the last
    /// field gives the last field. A negative index, an empty string, or a null or empty
    /// separator gives the empty string.
    [[nodiscard]] XAString GetToken(int32_t index, const char* separator) const noexcept;

    /// A copy without leading and/or trailing blanks; only the space (0x20) is a blank. A string
    /// of blanks gives the empty string when either end is stripped; `XTrim::None` shares the
    /// string.
    [[nodiscard]] XAString Trim(XTrim ends) const noexcept;

    /// Exactly n characters: the string's first n, padded with blanks when it is shorter. n of
    /// 0 or less gives the empty string; a string of exactly n characters is shared.
    [[nodiscard]] XAString LeftPadded(int32_t n) const noexcept;

    /// Discards the text (it is not copied), gives the string a fresh block of n + 1 bytes with
    /// a NUL at index n and length n, and returns the n writable bytes (zeroed). The caller
    /// fills them; the length stays n whatever is written. n of 0 or less, or a heap without
    /// memory, leaves the empty string and returns null.
    [[nodiscard]] char* GetBuffer(int32_t n) noexcept { return SetZeroedBuffer(n); }

    /// GetBuffer without the zeroing, for a caller that overwrites all n bytes before the string
    /// is read (a reader filling them straight from its data); the bytes hold whatever the heap
    /// left there until then.
    [[nodiscard]] char* GetBufferForOverwrite(int32_t n) noexcept { return SetBuffer(n); }

    /// The text converted from the Windows code page to the base character set
    /// (`AnsiToBaseText`), raw runs unchanged. Shares the block when no byte changes.
    [[nodiscard]] XAString AnsiToOem() const noexcept;

    /// The text converted from the base character set to the Windows code page
    /// (`BaseToAnsiText`), raw runs unchanged. Shares the block when no byte changes.
    [[nodiscard]] XAString OemToAnsi() const noexcept;

    /// Checks the string as a path in the base character set against the file-system layer's
    /// name rules (XAStringNameFormat.cpp): 0 when it passes, else the long code of the first rule
    /// it breaks: −102 a UNC root without server or share, −132 a base name longer than 14
    /// characters, −133 an extension longer than 4, −135 a character that is not allowed or a
    /// misplaced dot, −136 an empty component (two separators in a row). The empty string passes.
    [[nodiscard]] int32_t FsCheckNameFormat() const noexcept;

    /// `AnsiToOem`, under the name the controller link uses before sending a text.
    [[nodiscard]] XAString ToOem() const noexcept { return AnsiToOem(); }

    /// `OemToAnsi`, under the name the controller link uses for a received text.
    [[nodiscard]] XAString ToAnsi() const noexcept { return OemToAnsi(); }

    /// A Windows code-page string of the same length as the 16-bit `text`, converted by
    /// `UnicodeToAnsiText`; units without a counterpart become `defaultChar`.
    [[nodiscard]] static XAString FromWide(const XAString<char16_t>& text,
                                           char defaultChar) noexcept;

    /// A string made by the system's formatter (`FormatText`) from ordinary C++ arguments,
    /// checked against the format's letters: at most 255 characters, longer output is cut. A null
    /// format gives the empty string. The format is always the program's own text; outside text
    /// is passed as an argument of "%s".
    template <class... Args>
    [[nodiscard]] static XAString Format(const char* format, const Args&... args) noexcept {
        const FormatArg list[] = {FormatArg(args)..., FormatArg()};
        return FormatArgs(format, std::span<const FormatArg>(list, sizeof...(Args)));
    }

    /// `Format` with an argument list that has been checked already.
    [[nodiscard]] static XAString FormatArgs(const char* format,
                                             std::span<const FormatArg> args) noexcept;

    /// `Format` for callers that hold a `va_list` (unchecked arguments, as `FormatTextV`).
    [[nodiscard]] static XAString FormatV(const char* format, va_list args) noexcept;

private:
    // A new string of the `lengthA` bytes at `a` followed by the `lengthB` bytes at `b`; empty
    // when the heap gives no memory or the result would not fit in 32 bits.
    static XAString Concat(const char* a, int64_t lengthA, const char* b, int64_t lengthB) noexcept;

    // `Find` comparing the bytes of both sides after passing them through `fold`.
    template <class Fold>
    int32_t FindFolded(const char* pattern, int32_t start, Fold fold) const noexcept;
};

/// The 16-bit string; units are UTF-16. The same invariants as the 8-bit string, in units.
template <>
class XAString<char16_t> : public XAStringBase<char16_t> {
public:
    /// The empty string.
    XAString() noexcept = default;

    /// A copy of a NUL-terminated 16-bit text; null or empty gives the empty string.
    XAString(const char16_t* text) noexcept { SetText(text); }

    XAString(const XAString&) noexcept = default;
    XAString(XAString&&) noexcept = default;
    XAString& operator=(const XAString&) noexcept = default;
    XAString& operator=(XAString&&) noexcept = default;
    ~XAString() = default;

    /// Builds a string from the NUL-terminated text and assigns it.
    XAString& operator=(const char16_t* text) noexcept {
        *this = XAString(text);
        return *this;
    }

    /// The units [from, to), with the rules of the 8-bit `SubString`.
    [[nodiscard]] XAString SubString(int32_t from, int32_t to) const noexcept {
        XAString result;
        result.SetSubString(*this, from, to);
        return result;
    }

    /// As the 8-bit `GetBuffer`, in units: n + 1 units with a 0 at index n.
    [[nodiscard]] char16_t* GetBuffer(int32_t n) noexcept { return SetZeroedBuffer(n); }

    /// A 16-bit string of the same length as the Windows code-page `text`, converted by
    /// `AnsiToUnicodeText` with `defaultUnit` for bytes without a unit.
    [[nodiscard]] static XAString FromAnsi(const XAString<char>& text,
                                           char16_t defaultUnit) noexcept;
};
