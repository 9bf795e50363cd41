/*
 * Builds and examines immutable, shared strings in two widths. Operations that make new text
 * reserve a block of the exact length through SetBuffer, directly or by way of SetRange or
 * GetBuffer, and fill it before the string is handed on. Where the result equals an operand, they
 * return that operand and its block instead. A failed or oversized allocation surfaces as a null
 * buffer and an empty string, so the code that fills a buffer directly tests the pointer first.
 * Searching, splitting and replacing all rest on Find.
 */
#include "system/base/XAString.h"

#include "system/base/CaseFolding.h"
#include "system/base/CharSets.h"
#include "system/base/CharSetsInternal.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// The longest text a string holds: its length and the terminator must both fit in 32 bits.
constexpr int64_t kMaxLength = INT32_MAX - 1;

constexpr char kSpace = ' ';

// Length of a text, or a value above kMaxLength when it is longer than any string can be.
template <class T>
int64_t MeasureText(const T* text) {
    if (text == nullptr) {
        return 0;
    }
    const size_t length = std::char_traits<T>::length(text);
    // The limit is tested before narrowing. An oversized text gives kMaxLength + 1, which
    // SetBuffer refuses, so it ends as the empty string and is not cut.
    return length > static_cast<size_t>(kMaxLength) ? kMaxLength + 1 : static_cast<int64_t>(length);
}

} // namespace

// ---- Shared by both widths ----

template <class T>
void XAStringBase<T>::SetText(const T* text) noexcept {
    SetRange(text, MeasureText(text));
}

template <class T>
void XAStringBase<T>::SetRange(const T* text, int64_t count) noexcept {
    if (text == nullptr || count <= 0) {
        m_data.Reset();
        m_length = 0;
        return;
    }
    // The copy goes into a new block before the old one is released, so `text` may point into
    // this string's own block.
    XAStringBase fresh;
    // When this fails, fresh stays empty and is still moved in below, so the old text is lost and
    // not kept.
    T* units = fresh.SetBuffer(count);
    if (units != nullptr) {
        std::memcpy(units, text, static_cast<size_t>(count) * sizeof(T));
    }
    *this = std::move(fresh);
}

template <class T>
void XAStringBase<T>::SetSubString(const XAStringBase& source, int32_t from, int32_t to) noexcept {
    // Tested before clamping, so [-1, 9) of a 5-character string shares the block and copies
    // nothing.
    if (from <= 0 && to >= source.m_length) {
        *this = source;
        return;
    }
    if (from < 0) {
        from = 0;
    }
    if (to > source.m_length) {
        to = source.m_length;
    }
    // A negative `to` also ends here, because `from` is at least 0 by now.
    if (from >= source.m_length || from >= to) {
        m_data.Reset();
        m_length = 0;
        return;
    }
    SetRange(source.CStr() + from, to - from);
}

template <class T>
T* XAStringBase<T>::SetBuffer(int64_t length) noexcept {
    // The old block is let go first, so a caller must not fill the new one from a pointer into
    // this same string. SetRange and Concat therefore fill a separate string.
    m_data.Reset();
    m_length = 0;
    if (length <= 0 || length > kMaxLength) {
        return nullptr;
    }
    // The count includes the terminator: "ab" takes 3 units. At the largest allowed length this is
    // exactly INT32_MAX, so the addition cannot overflow.
    const int32_t units = static_cast<int32_t>(length) + 1;
    T* data = m_data.Alloc(static_cast<size_t>(units) * sizeof(T), nullptr, units);
    if (data == nullptr) {
        return nullptr;
    }
    data[length] = 0;
    // Set only once the block exists, which keeps a failed allocation at null data and length 0.
    m_length = static_cast<int32_t>(length);
    return data;
}

template <class T>
T* XAStringBase<T>::SetZeroedBuffer(int64_t length) noexcept {
    T* data = SetBuffer(length);
    if (data != nullptr) {
        std::memset(data, 0, static_cast<size_t>(length) * sizeof(T));
    }
    return data;
}

// The header declares these two as extern templates, so the member definitions above are compiled
// for both widths here and nowhere else.
template class XAStringBase<char>;
template class XAStringBase<char16_t>;

// ---- 8-bit string ----

XAString<char>::XAString(const char* buffer, int32_t maxCount) noexcept {
    if (buffer == nullptr || maxCount <= 0) {
        return;
    }
    // The buffer needs no terminator within maxCount: 'a', 'b', NUL, 'x' with a count of 4 gives
    // "ab", and four bytes without a NUL give all four.
    const void* nul = std::memchr(buffer, '\0', static_cast<size_t>(maxCount));
    SetRange(buffer, nul != nullptr ? static_cast<const char*>(nul) - buffer : maxCount);
}

XAString<char> XAString<char>::Concat(const char* a, int64_t lengthA, const char* b,
                                      int64_t lengthB) noexcept {
    XAString result;
    // The sum is formed in 64 bits, so two long operands cannot wrap to a small length; SetBuffer
    // sees the true total and refuses it.
    char* out = result.SetBuffer(lengthA + lengthB);
    if (out != nullptr) {
        std::memcpy(out, a, static_cast<size_t>(lengthA));
        std::memcpy(out + lengthA, b, static_cast<size_t>(lengthB));
    }
    return result;
}

XAString<char> operator+(const XAString<char>& a, const XAString<char>& b) noexcept {
    if (b.IsEmpty()) {
        return a;
    }
    if (a.IsEmpty()) {
        return b;
    }
    return XAString<char>::Concat(a.CStr(), a.m_length, b.CStr(), b.m_length);
}

XAString<char> operator+(const XAString<char>& a, const char* b) noexcept {
    // Measured once and passed on to Concat.
    const int64_t lengthB = MeasureText(b);
    if (lengthB == 0) {
        return a;
    }
    if (a.IsEmpty()) {
        return XAString<char>(b);
    }
    return XAString<char>::Concat(a.CStr(), a.m_length, b, lengthB);
}

XAString<char> operator+(const char* a, const XAString<char>& b) noexcept {
    const int64_t lengthA = MeasureText(a);
    if (lengthA == 0) {
        return b;
    }
    if (b.IsEmpty()) {
        return XAString<char>(a);
    }
    return XAString<char>::Concat(a, lengthA, b.CStr(), b.m_length);
}

// The sum is complete before the assignment releases the old block, so `text` may point into this
// string. If memory runs out, the string becomes empty and does not keep its old text.
XAString<char>& XAString<char>::operator+=(const char* text) noexcept {
    *this = *this + text;
    return *this;
}

XAString<char>& XAString<char>::operator+=(const XAString& text) noexcept {
    *this = *this + text;
    return *this;
}

bool XAString<char>::operator==(const char* text) const noexcept {
    const char* other = text != nullptr ? text : "";
    const char* own = CStr();
    // Stops at the other text's terminator, so a shorter text is never read past its end.
    for (int32_t i = 0; i < m_length; ++i) {
        if (other[i] == '\0' || other[i] != own[i]) {
            return false;
        }
    }
    // The other text must end here too: "ab" against "abc" passes the loop but finds 'c' at index
    // 2. A string with a NUL inside its length never equals a text, since the loop stops at the
    // text's terminator.
    return other[m_length] == '\0';
}

bool XAString<char>::operator==(const XAString& other) const noexcept {
    // Equal lengths are established first, so memcmp stays inside both blocks. Unlike the overload
    // for texts, this one also compares bytes after an embedded NUL.
    return m_length == other.m_length &&
           (m_data == other.m_data ||
            std::memcmp(CStr(), other.CStr(), static_cast<size_t>(m_length)) == 0);
}

XAString<char> XAString<char>::SubString(int32_t from, int32_t to) const noexcept {
    XAString result;
    result.SetSubString(*this, from, to);
    return result;
}

template <class Fold>
int32_t XAString<char>::FindFolded(const char* pattern, int32_t start, Fold fold) const noexcept {
    if (pattern == nullptr || pattern[0] == '\0' || start >= m_length) {
        return -1;
    }
    if (start < 1) {
        start = 0;
    }
    const int64_t patternLength = MeasureText(pattern);
    const char* text = CStr();
    // The sum is 64-bit and keeps text[i + j] inside the string: for "abcd" and a pattern of 2 the
    // last start tried is 2.
    for (int64_t i = start; i + patternLength <= m_length; ++i) {
        int64_t j = 0;
        while (j < patternLength && fold(text[i + j]) == fold(pattern[j])) {
            ++j;
        }
        if (j == patternLength) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t XAString<char>::Find(const char* pattern, int32_t start) const noexcept {
    // The empty pattern is refused here because the library search would report a match at the
    // start position, and the loops that step by the pattern's length would never advance.
    if (pattern == nullptr || pattern[0] == '\0' || start >= m_length) {
        return -1;
    }
    // The view takes the stored length, so the search goes on past a NUL inside the string.
    const std::string_view text(CStr(), static_cast<size_t>(m_length));
    const size_t at = text.find(pattern, start < 1 ? 0 : static_cast<size_t>(start));
    return at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t XAString<char>::FindNoCase(const char* pattern, int32_t start) const noexcept {
    return FindFolded(pattern, start, FoldCase);
}

XAString<char> XAString<char>::Replace(const char* find, const char* replacement) const noexcept {
    const int32_t first = Find(find);
    if (first < 0) {
        return *this;
    }
    const int64_t findLength = MeasureText(find);
    const int64_t replacementLength = MeasureText(replacement);
    int64_t occurrences = 0;
    // Counts first, so that the result can be allocated once at its exact size. The step never
    // passes the end of the string, where Find returns -1 and ends the loop.
    for (int32_t at = first; at >= 0; at = Find(find, at + static_cast<int32_t>(findLength))) {
        ++occurrences;
    }
    XAString result;
    // "a,b,c" with "," replaced by "--" needs 5 + 2 * (2 - 1) = 7 bytes. When everything is
    // removed the length is 0, the buffer is null and the empty string is returned below.
    char* out = result.SetBuffer(m_length + occurrences * (replacementLength - findLength));
    if (out == nullptr) {
        return result;
    }
    const char* text = CStr();
    int32_t copied = 0;
    // Must visit the same occurrences as the counting loop, or the bytes written would not match
    // the size reserved.
    for (int32_t at = first; at >= 0; at = Find(find, at + static_cast<int32_t>(findLength))) {
        std::memcpy(out, text + copied, static_cast<size_t>(at - copied));
        out += at - copied;
        // A null replacement has length 0, and memcpy must not be given a null pointer.
        if (replacementLength > 0) {
            std::memcpy(out, replacement, static_cast<size_t>(replacementLength));
            out += replacementLength;
        }
        copied = at + static_cast<int32_t>(findLength);
    }
    std::memcpy(out, text + copied, static_cast<size_t>(m_length - copied));
    return result;
}

int32_t XAString<char>::CountTokens(const char* separator) const noexcept {
    if (IsEmpty() || separator == nullptr || separator[0] == '\0') {
        return 0;
    }
    const int32_t separatorLength = static_cast<int32_t>(MeasureText(separator));
    int32_t count = 1;
    // Empty fields count as well: "a,b," has 3 fields, the last one empty.
    for (int32_t at = Find(separator); at >= 0; at = Find(separator, at + separatorLength)) {
        ++count;
    }
    return count;
}

XAString<char> XAString<char>::GetToken(int32_t index, const char* separator) const noexcept {
    if (index < 0 || IsEmpty() || separator == nullptr || separator[0] == '\0') {
        return {};
    }
    const int32_t separatorLength = static_cast<int32_t>(MeasureText(separator));
    int32_t start = 0;
    for (int32_t field = 0; field < index; ++field) {
        const int32_t at = Find(separator, start);
        if (at < 0) {
            // The field that begins at `start` is the last one.
            return SubString(start, m_length);
        }
        start = at + separatorLength;
    }
    // After a trailing separator `start` equals the length, so Find gives -1 and the field is
    // empty: index 1 of "a,". For "a,b", index 0 ends at 1 and gives "a".
    const int32_t end = Find(separator, start);
    return SubString(start, end < 0 ? m_length : end);
}

XAString<char> XAString<char>::Trim(XTrim ends) const noexcept {
    const char* text = CStr();
    int32_t from = 0;
    int32_t to = m_length;
    // The enum values are bits, so Both (3) passes this test and the one below.
    if ((static_cast<uint8_t>(ends) & static_cast<uint8_t>(XTrim::Leading)) != 0) {
        while (from < to && text[from] == kSpace) {
            ++from;
        }
    }
    if ((static_cast<uint8_t>(ends) & static_cast<uint8_t>(XTrim::Trailing)) != 0) {
        // Stops at `from`, so a string of blanks already used up by the leading loop gives an
        // empty range. For " ab " the range is [1, 3).
        while (to > from && text[to - 1] == kSpace) {
            --to;
        }
    }
    return SubString(from, to);
}

XAString<char> XAString<char>::LeftPadded(int32_t n) const noexcept {
    if (n <= m_length) {
        // Covers three cases: a smaller n cuts, an equal n shares the block, and a negative n
        // gives the empty string.
        return SubString(0, n);
    }
    XAString result;
    char* out = result.SetBuffer(n);
    if (out != nullptr) {
        std::memcpy(out, CStr(), static_cast<size_t>(m_length));
        // "ab" padded to 5 copies 2 bytes and sets 3 blanks; SetBuffer has already placed the
        // terminator.
        std::memset(out + m_length, kSpace, static_cast<size_t>(n - m_length));
    }
    return result;
}

namespace {

// A copy of `text` converted through `table`, or `text` itself when no byte changes.
XAString<char> ConvertString(const std::array<uint8_t, 256>& table, const XAString<char>& text) {
    // A string in which some byte changes is not empty, so the buffer below is asked for with a
    // length above 0.
    if (!TextChangesThrough(table, text.CStr())) {
        return text;
    }
    XAString<char> result;
    char* out = result.GetBuffer(text.GetLength());
    // The room comes from the result and not from `text`, so after a failed allocation it does not
    // claim the full length. The 1 is for the terminator.
    ConvertThrough(table, text.CStr(), out, static_cast<size_t>(result.GetLength()) + 1);
    return result;
}

} // namespace

XAString<char> XAString<char>::AnsiToOem() const noexcept {
    return ConvertString(AnsiToBaseTable, *this);
}

XAString<char> XAString<char>::OemToAnsi() const noexcept {
    return ConvertString(BaseToAnsiTable, *this);
}

XAString<char> XAString<char>::FromWide(const XAString<char16_t>& text, char defaultChar) noexcept {
    XAString result;
    // One byte is reserved for each 16-bit unit, and the length stays that of the source whatever
    // the converter writes.
    char* out = result.GetBuffer(text.GetLength());
    UnicodeToAnsiText(text.CStr(), out, static_cast<size_t>(result.GetLength()) + 1, defaultChar);
    return result;
}

// ---- 16-bit string ----

XAString<char16_t> XAString<char16_t>::FromAnsi(const XAString<char>& text,
                                                char16_t defaultUnit) noexcept {
    XAString result;
    char16_t* out = result.GetBuffer(text.GetLength());
    // The room is counted in 16-bit units including the terminator, not in bytes.
    AnsiToUnicodeText(text.CStr(), out, static_cast<size_t>(result.GetLength()) + 1, defaultUnit);
    return result;
}

XAString<char> XAString<char>::FormatArgs(const char* format,
                                          std::span<const FormatArg> args) noexcept {
    // Zeroed, so the buffer reads as an empty text until the formatter writes to it. The returned
    // string copies the text up to its first NUL and does not refer to this local array.
    char buffer[kFormatBufferSize] = {};
    FormatTextV(buffer, format, args);
    return XAString(buffer);
}

XAString<char> XAString<char>::FormatV(const char* format, va_list args) noexcept {
    char buffer[kFormatBufferSize] = {};
    // The caller should treat its argument list as used up after this call and only end it.
    FormatTextV(buffer, format, args);
    return XAString(buffer);
}
