/*
 * Runs marked-up texts through a TextLayout and compares what comes out with tables of expected
 * pieces. In the table tests a fresh layout is set up with Init and then drained by Pieces, which
 * calls NextLine until it returns false. Hot key, flag and colour run results are not returned by
 * NextLine but read from fields of the layout afterwards. StripTextMarkup, which turns a marked-up
 * text into one plain line, is tested on its own at the end.
 */
#include "system/base/TextLayout.h"

#include "system/base/FormatNumber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three colours: index 0 is 100, 1 is 101, 2 is 102.
constexpr int32_t kPalette[] = {3, 100, 101, 102};

struct Piece {
    std::string text;
    // Counts characters shown on the line, not bytes of the source text: in "ab$$c1cd" the piece
    // "cd" starts at column 2, since the code takes no column.
    int32_t column;
    int32_t line;
    int32_t colour;

    // Lets EXPECT_EQ compare whole vectors of pieces, so a missing or extra piece fails as well as
    // a wrong field.
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the same namespace as Piece and keep this name.
void PrintTo(const Piece& p, std::ostream* os) {
    *os << "{\"" << p.text << "\", col " << p.column << ", line " << p.line << ", colour "
        << p.colour << "}";
}

// Every piece NextLine gives until it returns false (at most 100, so a splitter that stops
// making progress fails instead of hanging).
std::vector<Piece> Pieces(TextLayout& layout, int32_t maxLength) {
    std::vector<Piece> pieces;
    // One more than maxLength, for the closing NUL; with maxLength 0 there is still one character
    // to write to.
    std::vector<char> output(static_cast<size_t>(maxLength) + 1);
    int32_t length = 0;
    int32_t column = 0;
    int32_t line = 0;
    int32_t colour = 0;
    while (pieces.size() < 100 &&
           layout.NextLine(output.data(), maxLength, length, column, line, colour)) {
        // The reported length must match the place of the NUL, so callers can use either.
        EXPECT_EQ(std::string(output.data()).size(), static_cast<size_t>(length));
        // The text is copied into the piece here because the next call writes into the same
        // buffer.
        pieces.push_back({output.data(), column, line, colour});
    }
    return pieces;
}

TEST(TextLayoutTest, PiecesOfLinesAndColours) {
    struct Case {
        const char* name;
        const char* text;
        EmptyLines emptyLines;
        int32_t maxLength;
        std::vector<Piece> expected;
    };
    const EmptyLines skip = EmptyLines::Skip;
    const EmptyLines keep = EmptyLines::Keep;
    const Case cases[] = {
        {"plain text", "abc", skip, 255, {{"abc", 0, 0, 100}}},
        {"a colour change ends the piece",
         "ab$$c1cd$$C0ef",
         skip,
         255,
         {{"ab", 0, 0, 100}, {"cd", 2, 0, 101}, {"ef", 4, 0, 100}}},
        {"the same colour does not", "ab$$c0cd", skip, 255, {{"abcd", 0, 0, 100}}},
        {"a code before any text", "$$c2ab", skip, 255, {{"ab", 0, 0, 102}}},
        {"index beyond the palette",
         "$$c9a$$c2b$$cZc",
         skip,
         255,
         {{"a", 0, 0, 100}, {"b", 1, 0, 102}, {"c", 2, 0, 100}}},
        {"dollar escapes", "$$$a$$_b$", skip, 255, {{"$a_b$", 0, 0, 100}}},
        {"CR, LF and CR LF end lines",
         "a\rb\nc\r\nd",
         skip,
         255,
         {{"a", 0, 0, 100}, {"b", 0, 1, 100}, {"c", 0, 2, 100}, {"d", 0, 3, 100}}},
        {"empty lines skipped", "a\n\n\nb\n", skip, 255, {{"a", 0, 0, 100}, {"b", 0, 3, 100}}},
        {"empty lines kept, and a last empty piece after the final line end",
         "a\n\nb\n",
         keep,
         255,
         {{"a", 0, 0, 100}, {"", 0, 1, 100}, {"b", 0, 2, 100}, {"", 0, 3, 100}}},
        {"an empty text gives no piece", "", keep, 255, {}},
        {"an empty rest of a line is no empty line",
         "ab$$c1\ncd",
         keep,
         255,
         {{"ab", 0, 0, 100}, {"cd", 0, 1, 101}}},
        {"lines are cut, not wrapped",
         "abcdef\ngh$$c1ijk",
         skip,
         3,
         {{"abc", 0, 0, 100}, {"gh", 0, 1, 100}, {"ijk", 2, 1, 101}}},
        {"an unfinished code at the end", "ab$$", skip, 255, {{"ab", 0, 0, 100}}},
        {"an unfinished code after the letter", "ab$$c", skip, 255, {{"ab", 0, 0, 100}}},
        {"maximum length 0 keeps nothing", "ab\ncd", skip, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout layout;
        layout.Init(c.text, kPalette, HotKeyMarkup::Off, c.emptyLines, ColourChanges::EndPiece);
        EXPECT_EQ(Pieces(layout, c.maxLength), c.expected);
    }
}

// With markup on, "_" before a character marks it as the hot key and "__" shows one "_". In
// "__a_Bc_d" the text shown begins "_a", so "B" is the hot key at column 2, and the later "_d" is
// kept as it stands. "_" before CR or BEL sets a flag instead; both characters vanish, and that CR
// ends no line.
TEST(TextLayoutTest, HotKeys) {
    struct Case {
        const char* name;
        const char* text;
        HotKeyMarkup markup;
        std::vector<Piece> expected;
        char hotKey;
        int32_t hotKeyColumn;
        int32_t hotKeyLine;
        int32_t hotKeyColour;
        bool cr;
        bool bell;
    };
    const Case cases[] = {
        {"the first hot key only; '_' is ordinary afterwards",
         "__a_Bc_d",
         HotKeyMarkup::On,
         {{"_aBc_d", 0, 0, 100}},
         'B',
         2,
         0,
         100,
         false,
         false},
        {"CR and BEL flags",
         "x_\ry_\az",
         HotKeyMarkup::On,
         {{"xyz", 0, 0, 100}},
         0,
         0,
         0,
         0,
         true,
         true},
        {"hot key on a later line in a colour",
         "ab\n$$c2c_De",
         HotKeyMarkup::On,
         {{"ab", 0, 0, 100}, {"cDe", 0, 1, 102}},
         'D',
         1,
         1,
         102,
         false,
         false},
        {"'_' before the end is ordinary",
         "a_",
         HotKeyMarkup::On,
         {{"a_", 0, 0, 100}},
         0,
         0,
         0,
         0,
         false,
         false},
        {"markup off", "_a__", HotKeyMarkup::Off, {{"_a__", 0, 0, 100}}, 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout layout;
        layout.Init(c.text, kPalette, c.markup, EmptyLines::Skip, ColourChanges::EndPiece);
        // All pieces are fetched before the fields below are checked, so these describe the text
        // as a whole and not just its first line.
        EXPECT_EQ(Pieces(layout, 255), c.expected);
        EXPECT_EQ(layout.hotKeyChar, c.hotKey);
        // Without a hot key only the zero character is checked; the zeros for position and colour
        // in such rows are fillers.
        if (c.hotKey != 0) {
            EXPECT_EQ(layout.hotKeyColumn, c.hotKeyColumn);
            EXPECT_EQ(layout.hotKeyLine, c.hotKeyLine);
            EXPECT_EQ(layout.hotKeyColour, c.hotKeyColour);
        }
        EXPECT_EQ(layout.crFlag, c.cr);
        EXPECT_EQ(layout.bellFlag, c.bell);
    }
}

// With RecordRuns a colour change no longer ends the piece; the layout notes the length and colour
// of each run instead. In the first line "ab", "cde" and "f" give runs of 2, 3 and 1. The repeated
// "$$c1" after "cde" has no text of its own and adds no run.
TEST(TextLayoutTest, ColourRunsKeepThePieceWhole) {
    TextLayout layout;
    layout.Init("ab$$c1cde$$c1$$c2f\ngh", kPalette, HotKeyMarkup::Off, EmptyLines::Skip,
                ColourChanges::RecordRuns);
    char output[16];
    int32_t length = 0;
    int32_t column = 0;
    int32_t line = 0;
    int32_t colour = 0;
    ASSERT_TRUE(layout.NextLine(output, 15, length, column, line, colour));
    EXPECT_STREQ(output, "abcdef");
    // The piece has three colours, and the one reported is that of its last run.
    EXPECT_EQ(colour, 102);
    ASSERT_EQ(layout.runCount, 3);
    const int32_t lengths[] = {2, 3, 1};
    const int32_t colours[] = {100, 101, 102};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layout.runLength[i], lengths[i]);
        EXPECT_EQ(layout.runColour[i], colours[i]);
    }
    ASSERT_TRUE(layout.NextLine(output, 15, length, column, line, colour));
    EXPECT_STREQ(output, "gh");
    // The runs start afresh with each piece, but the colour does not: "gh" has no code and takes
    // 102 from the line before.
    ASSERT_EQ(layout.runCount, 1);
    EXPECT_EQ(layout.runColour[0], 102);

    // Beyond ten runs the first ten stay.
    std::string many;
    // Each character gets a colour other than its neighbour's, so the twelve characters need
    // twelve runs, two more than can be recorded.
    for (int32_t i = 0; i < 12; ++i) {
        many += (i % 2 == 0) ? "$$c1x" : "$$c2y";
    }
    layout.Init(many.c_str(), kPalette, HotKeyMarkup::Off, EmptyLines::Skip,
                ColourChanges::RecordRuns);
    ASSERT_TRUE(layout.NextLine(output, 15, length, column, line, colour));
    // Only the record of runs is limited; the text itself is still complete.
    EXPECT_EQ(length, 12);
    EXPECT_EQ(layout.runCount, TextLayout::kMaxRuns);
}

// Input that cannot be read makes NextLine return false. The cases share one layout, and each Init
// starts it on a new text.
TEST(TextLayoutTest, RefusesWhatItCannotRead) {
    char output[8];
    int32_t length = 0;
    int32_t column = 0;
    int32_t line = 0;
    int32_t colour = 0;
    TextLayout layout;
    // A null text gives no piece even where empty lines are kept.
    layout.Init(nullptr, kPalette, HotKeyMarkup::Off, EmptyLines::Keep, ColourChanges::EndPiece);
    EXPECT_FALSE(layout.NextLine(output, 7, length, column, line, colour));
    layout.Init("abc", kPalette, HotKeyMarkup::Off, EmptyLines::Skip, ColourChanges::EndPiece);
    EXPECT_FALSE(layout.NextLine(nullptr, 7, length, column, line, colour));
    EXPECT_FALSE(layout.NextLine(output, -1, length, column, line, colour));
    // A null palette gives colour 0 throughout.
    layout.Init("a$$c1b", nullptr, HotKeyMarkup::Off, EmptyLines::Skip, ColourChanges::EndPiece);
    ASSERT_TRUE(layout.NextLine(output, 7, length, column, line, colour));
    // Both sides of "$$c1" have colour 0 here, so the code changes nothing and the piece stays
    // whole despite EndPiece.
    EXPECT_STREQ(output, "ab");
    EXPECT_EQ(colour, 0);
}

TEST(TextLayoutTest, StripTextMarkup) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const std::string longLine(300, 'a');
    // Line ends, together with the blanks that follow them, become one blank, while blanks before
    // them stay: "  one  \n  two" keeps two blanks after "one" and gains one, which makes three.
    // Leading blanks go. "_" is not read as hot key markup.
    const Case cases[] = {
        {"Value ($$c112$$c0) is", "Value (12) is"},
        {"a\r\n  b", "a b"},
        {"  x", "x"},
        {"$$$", "$"},
        {"_File_", "_File_"},
        {"a\n\n\nb", "a b"},
        {"  one  \n  two", "one   two"},
        {"x$$", "x"},
        {"", ""},
        {nullptr, ""},
        {longLine.c_str(), std::string(255, 'a')},
    };
    // The result is cut at 255 characters, so the buffer must hold 256 with the NUL.
    char output[kFormatBufferSize];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        // The output pointer itself comes back, so a call can stand directly as an argument.
        EXPECT_EQ(StripTextMarkup(c.text, output), output);
        EXPECT_EQ(std::string(output), c.expected);
    }
    EXPECT_EQ(StripTextMarkup("a", nullptr), nullptr);
}

} // namespace
