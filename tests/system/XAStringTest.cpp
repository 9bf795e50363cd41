/*
 * Checks the value rules of XAString for char and char16_t: copies share one block, a change gives
 * the changed string a block of its own, and an empty string holds none. Sharing is observed by
 * comparing CStr() addresses, contents by comparing views that include the length. Tests that
 * limit the heap build their operands first and set the limit afterwards, so that only the
 * operation under test meets it. The last group covers formatting, with its cut at 255 characters.
 */
#include "system/base/XAString.h"

#include "tests/support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace {

using String = XAString<char>;
using WString = XAString<char16_t>;

// Uses the stored length instead of searching for a NUL, so a wrong length shows up as a
// difference. The view points into the string's block and must not outlive the string or a change
// to it.
std::string_view View(const String& s) {
    return {s.CStr(), static_cast<size_t>(s.GetLength())};
}

// The length counts char16_t units, not bytes.
std::u16string_view View(const WString& s) {
    return {s.CStr(), static_cast<size_t>(s.GetLength())};
}

// An empty result has no block: it reads as the one static empty text.
void ExpectEmpty(const String& s) {
    EXPECT_EQ(s.GetLength(), 0);
    // This compares addresses. A string that kept a block of length 0 would pass the other two
    // checks and fail only here.
    EXPECT_EQ(s.CStr(), String().CStr()) << "an empty string holds no block";
    EXPECT_STREQ(s.CStr(), "");
}

// Null, an empty text and a count of zero or less all give the empty string. Where a count is
// given, reading ends at the NUL or at the count, whichever comes first.
TEST(XAStringTest, ConstructionFromTexts) {
    ExpectEmpty(String());
    ExpectEmpty(String(nullptr));
    ExpectEmpty(String(""));
    ExpectEmpty(String("abc", 0));
    ExpectEmpty(String("abc", -1));
    ExpectEmpty(String(nullptr, 5));
    EXPECT_EQ(View(String("abc\0def", 7)), "abc") << "stops at the first NUL";
    EXPECT_EQ(View(String("abcdef", 3)), "abc") << "stops at the count";

    String a("hello");
    EXPECT_EQ(View(a), "hello");
    // The NUL lies just past the counted length, so the text can go to C functions.
    EXPECT_EQ(a.CStr()[5], '\0');
    a = "xy";
    EXPECT_EQ(View(a), "xy");
    // The source lies in the block being replaced, so the new text has to be copied out before the
    // old block is released.
    a = a.CStr() + 1; // a text inside the string's own block
    EXPECT_EQ(View(a), "y");
    a = nullptr;
    ExpectEmpty(a);
}

TEST(XAStringTest, CopiesShareTheBlockUntilChanged) {
    String b("ab");
    String a(b);
    EXPECT_EQ(a.CStr(), b.CStr());
    a = b;
    const String& self = a;
    // Self-assignment must leave the text and its block in place; giving up the old block before
    // taking hold of the new one could destroy both.
    a = self;
    EXPECT_EQ(a.CStr(), b.CStr());

    // The block is shared with b at this point, so appending has to move a to a new block and
    // leave b's text as it was.
    a += "x";
    EXPECT_EQ(View(a), "abx");
    EXPECT_EQ(View(b), "ab");
    EXPECT_NE(a.CStr(), b.CStr());

    String moved(std::move(a));
    EXPECT_EQ(View(moved), "abx");
    ExpectEmpty(a); // NOLINT(bugprone-use-after-move): a moved-from string is empty
}

TEST(XAStringTest, ConcatenationWithAnEmptySideAllocatesNothing) {
    const String ab("ab");
    const String empty;
    // From here on no allocation succeeds. An operation that tried one would give an empty string,
    // as the exhausted heap test shows, and its address would differ from that of ab.
    ScopedAllocationLimit noHeap(0);
    EXPECT_EQ((ab + "").CStr(), ab.CStr());
    EXPECT_EQ((ab + nullptr).CStr(), ab.CStr());
    EXPECT_EQ(("" + ab).CStr(), ab.CStr());
    EXPECT_EQ((ab + empty).CStr(), ab.CStr());
    EXPECT_EQ((empty + ab).CStr(), ab.CStr());
    String c = ab;
    c += "";
    EXPECT_EQ(c.CStr(), ab.CStr());
}

TEST(XAStringTest, Concatenation) {
    const String ab("ab");
    const String cd("cd");
    EXPECT_EQ(View(ab + cd), "abcd");
    EXPECT_EQ(View(ab + "x"), "abx");
    EXPECT_EQ(View("x" + ab), "xab");
    // A plain character text has no block to share, so an empty string plus "ab" needs a new one,
    // even though ab already holds the same text.
    const String built = String() + "ab";
    EXPECT_EQ(View(built), "ab");
    EXPECT_NE(built.CStr(), ab.CStr());
    String d("a");
    d += cd;
    EXPECT_EQ(View(d), "acd");
}

// Each result here needs a new block and becomes empty when none can be had; nothing is thrown.
// Callers who must tell failure from a truly empty result have to check for it themselves.
TEST(XAStringTest, ExhaustedHeapGivesEmptyResults) {
    const String ab("ab");
    // Set only after ab is built, since ab needs a block of its own.
    ScopedAllocationLimit noHeap(0);
    ExpectEmpty(String("abc"));
    ExpectEmpty(ab + "cd");
    ExpectEmpty(ab.SubString(1, 2));
    ExpectEmpty(ab.Replace("a", "x"));
    ExpectEmpty(ab.LeftPadded(5));
    String buffer("x");
    // Callers must check for null before they write, because a failed request also leaves the
    // string empty.
    EXPECT_EQ(buffer.GetBuffer(4), nullptr);
    ExpectEmpty(buffer);
    EXPECT_EQ(View(ab), "ab") << "operands are untouched";
}

TEST(XAStringTest, Equality) {
    // Null compares equal to the empty text, and case matters.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"ab", "ab", true},  {"ab", "abc", false}, {"abc", "ab", false},
        {"ab", "AB", false}, {"", nullptr, true},  {"a", nullptr, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a << " vs " << (r.b ? r.b : "(null)"));
        const String a(r.a);
        EXPECT_EQ(a == r.b, r.equal);
        EXPECT_EQ(a != r.b, !r.equal);
        EXPECT_EQ(a == String(r.b), r.equal);
    }
    // A string with an inner NUL is longer than the text that ends there.
    String inner;
    // GetBuffer sets the length to 3 at once, whatever is written afterwards, so a comparison that
    // stopped at the first NUL would miss the rest.
    char* p = inner.GetBuffer(3);
    p[0] = 'a';
    p[2] = 'b';
    EXPECT_TRUE(inner != "a");
    EXPECT_FALSE(inner == String("a"));
}

TEST(XAStringTest, SubString) {
    const String hello("hello");
    EXPECT_EQ(hello.SubString(-5, 99).CStr(), hello.CStr());
    EXPECT_EQ(hello.SubString(0, 5).CStr(), hello.CStr());
    // The range runs from "from" up to but not including "to", and both are clamped to the text:
    // (2, 99) becomes 2 to 5 and gives "llo". A range that is empty or reversed after that, such
    // as (4, 2), gives the empty string.
    const struct {
        int32_t from;
        int32_t to;
        const char* expected;
    } rows[] = {
        {1, 3, "el"}, {0, 2, "he"}, {2, 99, "llo"}, {3, 3, ""}, {5, 9, ""}, {-1, 0, ""}, {4, 2, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << ", " << r.to);
        const String sub = hello.SubString(r.from, r.to);
        EXPECT_EQ(View(sub), r.expected);
        if (sub.IsEmpty()) {
            ExpectEmpty(sub);
        }
    }
}

TEST(XAStringTest, Find) {
    // The positions count from the start of the text, not from the start of the search: "aa" in
    // "aaa" from 1 is found at 1. An empty or null pattern is never found. The literals with hex
    // escapes are split because a following "a" or "A" would be read as another hex digit.
    const struct {
        const char* text;
        const char* pattern;
        int32_t start;
        int32_t exact;
        int32_t noCase;
    } rows[] = {
        {"hello", "lo", 0, 3, 3},
        {"hello", "lo", 4, -1, -1},
        {"hello", "lo", 5, -1, -1},
        {"hello", "lo", -3, 3, 3}, // a start below 1 is 0
        {"hello", "", 0, -1, -1},
        {"hello", nullptr, 0, -1, -1},
        {"hello", "hellos", 0, -1, -1},
        {"aaa", "aa", 1, 1, 1},
        {"Hello", "LL", 0, -1, 2},
        {"\x87"
         "a",
         "\x80"
         "A",
         0, -1, 0}, // ç folds to Ç
        {"", "a", 0, -1, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.text << " / " << (r.pattern ? r.pattern : "(null)")
                                        << " from " << r.start);
        const String s(r.text);
        EXPECT_EQ(s.Find(r.pattern, r.start), r.exact);
        EXPECT_EQ(s.FindNoCase(r.pattern, r.start), r.noCase);
    }
}

TEST(XAStringTest, ReplaceNeverRescansInsertedText) {
    // The search goes on behind each match in the original text. "aaa" with "aa" to "b" uses the
    // first two characters and leaves the third, giving "ba"; replacing "a" by "aa" ends after
    // three matches because the inserted text is not searched. A null replacement deletes, like an
    // empty one.
    const struct {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
    } rows[] = {
        {"aaa", "aa", "b", "ba"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abab", "ab", "abab", "abababab"},
        {"o_fog_3d", "_", ".", "o.fog.3d"},
        {"a.b.c", ".", nullptr, "abc"},
        {"aa", "a", "", ""},
        {"xay", "a", "", "xy"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.text << ": " << r.find << " -> "
                                        << (r.replacement ? r.replacement : "(null)"));
        const String replaced = String(r.text).Replace(r.find, r.replacement);
        EXPECT_EQ(View(replaced), r.expected);
        // Deleting every character must end in the empty string without a block, not in a block of
        // length 0.
        if (replaced.IsEmpty()) {
            ExpectEmpty(replaced);
        }
    }
    const String abc("abc");
    EXPECT_EQ(abc.Replace("x", "y").CStr(), abc.CStr()) << "nothing found: shared";
    EXPECT_EQ(abc.Replace("", "y").CStr(), abc.CStr());
    EXPECT_EQ(abc.Replace(nullptr, "y").CStr(), abc.CStr());
}

TEST(XAStringTest, Tokens) {
    // Neighbouring separators enclose an empty field and a separator at the end is followed by
    // one, so "a b " has three fields. In "a:::b" the first "::" is used up and ":b" remains. An
    // index past the end gives the last field, a negative one an empty text. An empty text or
    // separator gives no fields at all.
    const struct {
        const char* text;
        const char* separator;
        int32_t count;
        int32_t index;
        const char* token;
    } rows[] = {
        {"a b c", " ", 3, 0, "a"}, {"a b c", " ", 3, 1, "b"},   {"a b c", " ", 3, 2, "c"},
        {"a b c", " ", 3, 7, "c"}, // beyond the last field: the last field
        {"a b c", " ", 3, -1, ""}, {"abc", " ", 1, 0, "abc"},   {"abc", " ", 1, 3, "abc"},
        {"a::b", "::", 2, 1, "b"}, {"a:::b", "::", 2, 1, ":b"}, // occurrences do not overlap
        {"a  b", " ", 3, 1, ""},   {"a b ", " ", 3, 2, ""},     {"a b ", " ", 3, 9, ""},
        {"", " ", 0, 0, ""},       {"a b", "", 0, 0, ""},       {"a b", nullptr, 0, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "'" << r.text << "' by '" << (r.separator ? r.separator : "(null)") << "' #"
                     << r.index);
        const String s(r.text);
        EXPECT_EQ(s.CountTokens(r.separator), r.count);
        EXPECT_EQ(View(s.GetToken(r.index, r.separator)), r.token);
    }
    const String single("abc");
    EXPECT_EQ(single.GetToken(0, " ").CStr(), single.CStr()) << "the only field is shared";
}

TEST(XAStringTest, Trim) {
    // Only blanks are trimmed; tabs stay, as does anything between the first and last other
    // character.
    const struct {
        const char* text;
        XTrim ends;
        const char* expected;
    } rows[] = {
        {"  a b  ", XTrim::Both, "a b"},       {"  a b  ", XTrim::Leading, "a b  "},
        {"  a b  ", XTrim::Trailing, "  a b"}, {"  a b  ", XTrim::None, "  a b  "},
        {"   ", XTrim::Leading, ""},           {"   ", XTrim::Trailing, ""},
        {"\ta\t", XTrim::Both, "\ta\t"},       {"", XTrim::Both, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "'" << r.text << "' ends " << static_cast<int32_t>(r.ends));
        const String trimmed = String(r.text).Trim(r.ends);
        EXPECT_EQ(View(trimmed), r.expected);
        if (trimmed.IsEmpty()) {
            ExpectEmpty(trimmed);
        }
    }
    const String padded("  a  ");
    // With nothing to remove the result shares the block, whether that is because no end was
    // chosen or because the text has no blanks at its ends.
    EXPECT_EQ(padded.Trim(XTrim::None).CStr(), padded.CStr());
    const String bare("a");
    EXPECT_EQ(bare.Trim(XTrim::Both).CStr(), bare.CStr());
}

TEST(XAStringTest, LeftPadded) {
    // The text stays at the left and blanks fill it up on the right to n characters. A longer text
    // is cut to n, so "abc" to 2 gives "ab", and n of zero or less gives the empty string.
    const struct {
        const char* text;
        int32_t n;
        const char* expected;
    } rows[] = {
        {"o", 2, "o "}, {"ab", 5, "ab   "}, {"abc", 2, "ab"},
        {"abc", 0, ""}, {"abc", -3, ""},    {"", 3, "   "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "'" << r.text << "' to " << r.n);
        const String padded = String(r.text).LeftPadded(r.n);
        EXPECT_EQ(View(padded), r.expected);
    }
    const String ab("ab");
    // At exactly the right length there is nothing to change and the block is shared.
    EXPECT_EQ(ab.LeftPadded(2).CStr(), ab.CStr());
    EXPECT_TRUE(String("o").LeftPadded(2) != "o_");
}

TEST(XAStringTest, GetBufferGivesAFreshBlock) {
    const String original("shared");
    // Shares its block with original, which is what makes the following writes a real test.
    String s(original);
    char* p = s.GetBuffer(3);
    ASSERT_NE(p, nullptr);
    // The length and the closing NUL are in place before the caller writes, so the caller fills
    // exactly these three characters and leaves p[3] alone.
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(p[3], '\0');
    p[0] = 'x';
    p[1] = 'y';
    p[2] = 'z';
    EXPECT_EQ(View(s), "xyz");
    EXPECT_EQ(View(original), "shared") << "the old block is not written";

    // A size of zero or less drops the text and returns null, so null does not always mean that
    // the heap is exhausted.
    EXPECT_EQ(s.GetBuffer(0), nullptr);
    ExpectEmpty(s);
    EXPECT_EQ(s.GetBuffer(-2), nullptr);
    ExpectEmpty(s);
}

// The same letter has different codes in the two sets: é is 0x82 in OEM and 0xE9 in ANSI. The
// bytes 01 01 open a raw run and 01 02 close it; both markers are kept and the bytes between them
// pass unchanged, so of the two 0xE9 bytes only the second becomes 0xDA.
TEST(XAStringTest, CodePageConversions) {
    EXPECT_EQ(View(String("\x82la").OemToAnsi()), "\xE9la");
    EXPECT_EQ(View(String("\xE9la").AnsiToOem()), "\x82la");
    EXPECT_EQ(View(String("a\xD7").ToOem()), "a ") << "no base code: a blank";
    EXPECT_EQ(View(String("\x01\x01\xE9\x01\x02\xE9").ToAnsi()), "\x01\x01\xE9\x01\x02\xDA");

    const String ascii("Plain Name 42");
    // No byte changes in plain ASCII, so the result shares the block in both directions.
    EXPECT_EQ(ascii.AnsiToOem().CStr(), ascii.CStr());
    EXPECT_EQ(ascii.OemToAnsi().CStr(), ascii.CStr());
    const String raw("\x01\x01\xE9\x82");
    EXPECT_EQ(raw.OemToAnsi().CStr(), raw.CStr()) << "bytes in raw runs do not count as changes";
    ExpectEmpty(String().ToOem());
}

TEST(XAStringTest, WideConversions) {
    const WString wide(u"\u2019\u20AC\u00D7\u4E00A");
    const String ansi = String::FromWide(wide, '?');
    EXPECT_EQ(View(ansi), "\x92\x80??A");

    // The way back is no mirror image: 0x80 becomes the euro sign again, but 0x93 becomes U+0093
    // and not a quotation mark.
    const WString back = WString::FromAnsi(String("\x93\x80\xE9"), u'?');
    EXPECT_EQ(View(back), u"\u0093\u20AC\u00E9");

    ExpectEmpty(String::FromWide(WString(), '?'));
    EXPECT_EQ(WString::FromAnsi(String(), u'?').GetLength(), 0);
}

TEST(XAStringTest, WideStringFollowsTheSameRules) {
    EXPECT_EQ(WString(nullptr).CStr(), WString().CStr());
    EXPECT_EQ(WString(u"").GetLength(), 0);

    const WString hello(u"h\u00E9llo");
    // é takes one char16_t unit, so the length is 5.
    EXPECT_EQ(hello.GetLength(), 5);
    const WString copy(hello);
    EXPECT_EQ(copy.CStr(), hello.CStr());
    EXPECT_EQ(hello.SubString(-1, 9).CStr(), hello.CStr());
    EXPECT_EQ(View(hello.SubString(1, 3)), u"\u00E9l");
    EXPECT_EQ(hello.SubString(5, 9).CStr(), WString().CStr());

    WString w(hello);
    char16_t* p = w.GetBuffer(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2], u'\0');
    p[0] = u'\u4E00';
    p[1] = u'x';
    EXPECT_EQ(View(w), u"\u4E00x");
    EXPECT_EQ(View(hello), u"h\u00E9llo");

    w = u"ab";
    EXPECT_EQ(View(w), u"ab");
}

} // namespace

namespace {

// Colour codes pass through the formatter untouched, since it only acts on "%". "%s" takes an
// XAString as well as a plain text, "%k" groups the digits by thousands, and "%d" without an
// argument prints 0. A null format gives the empty string.
TEST(XAStringFormatTest, FormatsThroughTheSystemFormatter) {
    const XAString<char> name("Converter.max");
    struct Case {
        XAString<char> result;
        const char* expected;
    };
    const Case cases[] = {
        {XAString<char>::Format("Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!", 7, 0, 5),
         "Value ($$c17$$c0) is not in range $$c1[0, 5]$$c0!"},
        {XAString<char>::Format("%s: %k", name, 1234567), "Converter.max: 1,234,567"},
        {XAString<char>::Format("%s", "x"), "x"},
        {XAString<char>::Format(nullptr), ""},
        {XAString<char>::Format("%d"), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_STREQ(c.result.CStr(), c.expected);
    }
    EXPECT_TRUE(XAString<char>::Format(nullptr).IsEmpty());
}

TEST(XAStringFormatTest, OutputBeyond255CharactersIsCut) {
    const std::string long300(300, 'x');
    // The first argument alone exceeds the limit, so its last 45 characters and all of "tail" are
    // lost.
    const XAString<char> s = XAString<char>::Format("%s%s", long300.c_str(), "tail");
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(std::string(s.CStr()), std::string(255, 'x'));
}

// Passes its variable arguments on as a va_list, the way a caller's own wrapper would. The list is
// opened and closed here, and must not be read again after FormatV has used it.
XAString<char> FormatThroughVaList(const char* format, ...) {
    va_list args;
    va_start(args, format);
    XAString<char> s = XAString<char>::FormatV(format, args);
    va_end(args);
    return s;
}

TEST(XAStringFormatTest, FormatVTakesAnArgumentList) {
    EXPECT_STREQ(FormatThroughVaList("%d-%s", 12, "ab").CStr(), "12-ab");
}

} // namespace
