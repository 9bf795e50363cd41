#pragma once

// The colour and hot-key markup of the program's and the controller's texts, and the line
// splitter that reads it.
//
// Markup:
// - "$$C" or "$$c" and a character k: a colour code; the colour is palette entry k - '0' when k
//   is a digit below the palette's count, else entry 0 ("Value ($$c1%d$$c0) is ...").
// - "$$" and any other character x: x itself ("$$$" gives "$").
// - With hot keys on, until the first hot key: "__" gives '_', '_' + CR sets crFlag, '_' + BEL
//   sets bellFlag (both characters removed), '_' + x makes x the hot key (the '_' is removed).
// - CR, LF and CR LF end a line.

#include <cstdint>

/// Whether TextLayout reads '_' markup.
enum class HotKeyMarkup : uint8_t { Off, On };
/// Whether TextLayout returns empty lines as pieces.
enum class EmptyLines : uint8_t { Skip, Keep };
/// Whether a colour change inside a line ends the piece or is recorded as a run.
enum class ColourChanges : uint8_t { EndPiece, RecordRuns };

/// The state of the markup line splitter. NextLine returns the text piece by piece: a piece is
/// the text of one line, or, when colour changes end pieces, the part of a line up to a colour
/// change. Lines are cut at the caller's maximum length, never wrapped.
///
/// Invariants: `text` is the read position (null until Init) and stands on the character after
/// the last piece returned, or on the text's NUL; `column` and `line` are where the next piece
/// starts; `palette`, when not null, points to a count n followed by n colours, and `colour` is
/// always one of them (or 0 for a null or empty palette); runCount <= kMaxRuns.
struct TextLayout {
    static constexpr int32_t kMaxRuns = 10;

    /// Starts reading `markedText` (null reads as nothing) at column 0 of line 0 in the
    /// palette's first colour, with no hot key and both flags clear. The palette is an array
    /// {n, colour 0, ..., colour n-1}; a null palette or one with n < 1 gives colour 0
    /// throughout. The text and the palette must outlive the reading.
    void Init(const char* markedText, const int32_t* colourPalette, HotKeyMarkup hotKeyMarkup,
              EmptyLines emptyLines, ColourChanges colourChanges) noexcept;

    /// Writes the next piece's plain text (at most maxLength characters and a NUL; `output`
    /// holds maxLength + 1 bytes) and gives its length, starting column, line and colour.
    /// Returns whether a piece was produced: false when the text is used up, and for a null
    /// output, a negative maxLength or a layout without text. With EmptyLines::Keep, an empty
    /// line gives an empty piece, and a text ending with a line end gives a last, empty piece.
    [[nodiscard]] bool NextLine(char* output, int32_t maxLength, int32_t& pieceLength,
                                int32_t& pieceColumn, int32_t& pieceLine,
                                int32_t& pieceColour) noexcept;

    const char* text = nullptr;
    int32_t column = 0;
    uint16_t line = 0;
    uint16_t lastLine = 0;
    int32_t colour = 0;
    const int32_t* palette = nullptr;
    bool hotKeys = false;
    /// The hot key found (0 while none), where it stands and its colour.
    char hotKeyChar = 0;
    int32_t hotKeyColumn = 0;
    uint16_t hotKeyLine = 0;
    int32_t hotKeyColour = 0;
    /// Set by the markups "_" + CR and "_" + BEL.
    bool crFlag = false;
    bool bellFlag = false;
    bool keepEmptyLines = false;
    bool colourRuns = false;
    /// With RecordRuns: the colour runs of the last piece, in order (runs of length 0 are not
    /// recorded; a piece with more than kMaxRuns runs keeps the first ones).
    int32_t runLength[kMaxRuns] = {};
    int32_t runColour[kMaxRuns] = {};
    int32_t runCount = 0;

private:
    int32_t PaletteColour(int32_t index) const noexcept;
    void RecordRun(int32_t length, int32_t runColourValue) noexcept;
};

/// Writes the plain text of a marked-up text into `output` (at least kFormatBufferSize bytes):
/// colour codes removed, "$$" + x reduced to x, '_' kept, each line end replaced by one blank,
/// the leading blanks of every line removed, at most 255 characters. A null text gives the
/// empty text. Returns `output` (null for a null output, which is left alone).
char* StripTextMarkup(const char* markedText, char* output) noexcept;
