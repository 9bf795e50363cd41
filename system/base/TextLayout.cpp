/*
 * Turns marked-up text into plain pieces for drawing, one call at a time. The layout itself holds
 * the state between calls: the read position, the colour in force and the line and column where
 * the next piece begins. Init has to run first, then NextLine is called until it returns false,
 * and each call overwrites the runs of the previous piece. StripTextMarkup is such a loop, joining
 * the pieces into one line of text.
 */
#include "system/base/TextLayout.h"

#include "system/base/FormatText.h"

void TextLayout::Init(const char* markedText, const int32_t* colourPalette,
                      HotKeyMarkup hotKeyMarkup, EmptyLines emptyLines,
                      ColourChanges colourChanges) noexcept {
    text = markedText;
    column = 0;
    line = 0;
    lastLine = 0;
    // Must be set before the colour below, because PaletteColour reads this member.
    palette = colourPalette;
    colour = PaletteColour(0);
    hotKeys = hotKeyMarkup == HotKeyMarkup::On;
    hotKeyChar = 0;
    hotKeyColumn = 0;
    hotKeyLine = 0;
    hotKeyColour = 0;
    crFlag = false;
    bellFlag = false;
    keepEmptyLines = emptyLines == EmptyLines::Keep;
    colourRuns = colourChanges == ColourChanges::RecordRuns;
    runCount = 0;
}

int32_t TextLayout::PaletteColour(int32_t index) const noexcept {
    if (palette == nullptr || palette[0] < 1) {
        return 0;
    }
    // An index outside the palette falls back to the first colour: with {2, a, b}, index 5 gives
    // a. Entry 0 of the array is the count, hence the 1 added below.
    if (index < 0 || index >= palette[0]) {
        index = 0;
    }
    return palette[1 + index];
}

// Runs past kMaxRuns are dropped, so the run lengths of a piece can add up to less than its
// length.
void TextLayout::RecordRun(int32_t length, int32_t runColourValue) noexcept {
    if (length > 0 && runCount < kMaxRuns) {
        runLength[runCount] = length;
        runColour[runCount] = runColourValue;
        ++runCount;
    }
}

bool TextLayout::NextLine(char* output, int32_t maxLength, int32_t& pieceLength,
                          int32_t& pieceColumn, int32_t& pieceLine, int32_t& pieceColour) noexcept {
    if (output == nullptr || maxLength < 0 || text == nullptr) {
        return false;
    }
    runCount = 0;
    pieceColumn = column;
    pieceLine = line;
    pieceColour = colour;
    int32_t length = 0;
    int32_t runStart = 0;
    // Characters beyond the maximum length are dropped: lines are cut, not wrapped.
    auto store = [&](char c) {
        if (length < maxLength) {
            output[length++] = c;
        }
    };
    const char* p = text;
    for (;;) {
        const char c = *p;
        if (c == '\0') {
            break;
        }
        if (c == '\r' || c == '\n') {
            p += (c == '\r' && p[1] == '\n') ? 2 : 1;
            column = 0;
            ++line;
            // A line counts as empty only when the piece began at column 0. After "ab" was ended
            // by a colour change, the next piece begins at column 2, and a line end right there is
            // skipped even when empty lines are kept.
            if (length > 0 || (keepEmptyLines && pieceColumn == 0)) {
                break;
            }
            // An empty remainder of a line is no piece: start over on the new line.
            pieceColumn = 0;
            pieceLine = line;
            continue;
        }
        if (c == '$' && p[1] == '$') {
            const char x = p[2];
            // The end of the text is tested before p[3] is read. The skip lands exactly on the
            // NUL, which the test for a produced piece relies on.
            if (x == '\0' || ((x == 'C' || x == 'c') && p[3] == '\0')) {
                // An unfinished colour code at the end: the text is used up.
                p += x == '\0' ? 2 : 3;
                break;
            }
            if (x != 'C' && x != 'c') {
                p += 3;
                store(x);
                continue;
            }
            const char k = p[3];
            p += 4;
            const int32_t next = PaletteColour(k >= '0' && k <= '9' ? k - '0' : 0);
            colour = next;
            // A colour code before the first stored character only recolours the piece, and one
            // that repeats the current colour splits nothing.
            if (length > 0 && next != pieceColour) {
                if (!colourRuns) {
                    // The next piece continues this line in the new colour.
                    column = pieceColumn + length;
                    break;
                }
                // The finished run is recorded before pieceColour takes the new colour.
                RecordRun(length - runStart, pieceColour);
                runStart = length;
            }
            pieceColour = next;
            continue;
        }
        // Once a hot key is found, '_' is an ordinary character, as is a '_' at the very end of
        // the text.
        if (c == '_' && hotKeys && hotKeyChar == 0 && p[1] != '\0') {
            const char x = p[1];
            p += 2;
            if (x == '_') {
                store('_');
            } else if (x == '\r') {
                crFlag = true;
            } else if (x == '\a') {
                bellFlag = true;
            } else {
                hotKeyChar = x;
                // Taken before the character is stored, so it is that character's own column:
                // "Sa_ve" at column 0 gives 'v' at column 2.
                hotKeyColumn = pieceColumn + length;
                hotKeyLine = static_cast<uint16_t>(pieceLine);
                hotKeyColour = pieceColour;
                store(x);
            }
            continue;
        }
        ++p;
        store(c);
    }
    text = p;
    output[length] = '\0';
    if (colourRuns) {
        RecordRun(length - runStart, pieceColour);
    }
    pieceLength = length;
    // With empty lines kept, "a" + LF first gives "a" and leaves line at 1 and lastLine at 0. The
    // next call finds no text but differing lines, so it gives one empty piece and sets lastLine
    // to 1; the call after that returns false.
    const bool produced = length > 0 || *p != '\0' || (keepEmptyLines && line != lastLine);
    if (produced) {
        lastLine = static_cast<uint16_t>(pieceLine);
    }
    return produced;
}

char* StripTextMarkup(const char* markedText, char* output) noexcept {
    if (output == nullptr) {
        return nullptr;
    }
    *output = '\0';
    // With a single colour no colour code is ever a change, so each piece is a whole line.
    static constexpr int32_t kOneColour[] = {1, 0};
    TextLayout layout;
    layout.Init(markedText, kOneColour, HotKeyMarkup::Off, EmptyLines::Skip,
                ColourChanges::EndPiece);
    char piece[kFormatBufferSize];
    int32_t length = 0;
    int32_t column = 0;
    int32_t line = 0;
    int32_t colour = 0;
    // No line has this number, so the first piece also loses its indentation.
    int32_t previousLine = -1;
    while (layout.NextLine(piece, kFormatMaxText, length, column, line, colour)) {
        const char* start = piece;
        if (line != previousLine) {
            // A new line: its indentation goes, one blank stands for the line end.
            previousLine = line;
            while (*start == ' ') {
                ++start;
            }
            // No blank is put in front of the first text: "  a" LF "  b" gives "a b".
            if (*output != '\0') {
                FormatAppend("%s", output, " ");
            }
        }
        // The piece goes in as an argument, so a percent sign in it is not read as a format.
        FormatAppend("%s", output, start);
    }
    return output;
}
