/*
 * Measures and draws text in the font selected into a device context. Each public call goes
 * through WithTextDc, which holds the table's mutex and gets the font's face ready; the helpers
 * rely on both and must not be called without them. Widths are added up in 1/64 pixels by
 * TextWidth, and DrawGlyphs places glyphs by the same sums, so measured and drawn text agree.
 * DrawTextA splits the text into lines, takes out the prefixes, shortens and measures the lines,
 * and then passes each one to DrawRun, which paints the background before the glyphs.
 */
#include "platform/gdi/Text.h"

#include "platform/gdi/GdiTable.h"
#include "platform/win/LastError.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gdi::Dc;
using gdi::Table;

constexpr char kEllipsis[] = "...";

// Where and how one run of text is drawn.
struct Run {
    int x = 0;
    int y = 0;
    // Not owned and not necessarily terminated: the characters must outlive the run, and `count`
    // alone ends them.
    const char* text = nullptr;
    int count = 0;
    COLORREF colour = 0;
    int underline = -1;          // The index of the character to underline, -1 for none.
    const RECT* limit = nullptr; // Also clipped to this rectangle (the context's coordinates).
};

// The width of `count` characters in the context's font; -1 when no face can be opened.
int TextWidth(Table& table, Dc& dc, const char* text, int count) {
    int width = 0;
    for (int i = 0; i < count; ++i) {
        // The cast keeps codes from 0x80 up positive where char is signed; they index the font's
        // 256 glyphs.
        const gdi::Glyph* glyph = gdi::GlyphOf(table, *dc.font, static_cast<uint8_t>(text[i]));
        if (glyph == nullptr) {
            return -1;
        }
        width += glyph->advance;
    }
    // Rounded once for the whole run: three advances of 416 (6.5 pixels) give (1248 + 32) >> 6 =
    // 20, where rounding each to 7 would give 21. An empty run is 0 wide.
    return (width + 32) >> 6;
}

// Blends the glyphs of a run into the context's bitmap in the run's colour.
void DrawGlyphs(Table& table, Dc& dc, const Run& run) {
    const gdi::Font& font = *dc.font;
    // `run.y` is the top of the character cell; the baseline lies the font's ascent below it.
    const int baseline = run.y + font.ascent;
    // The pen in 1/64 pixels; each glyph stands at the whole pixel nearest to it.
    int pen = run.x * 64;
    const int red = GetRValue(run.colour);
    const int green = GetGValue(run.colour);
    const int blue = GetBValue(run.colour);
    gdi::Bitmap& bitmap = *dc.bitmap;
    // Blends one rectangle, given in the context's coordinates, into the bitmap. `coverageAt` is
    // asked for the strength (0 to 255) at a position counted from the rectangle's corner, so
    // glyphs and underlines share the clipping and the mixing.
    auto blend = [&](const RECT& area, auto coverageAt) {
        RECT onSurface{area.left + dc.origin.x, area.top + dc.origin.y, area.right + dc.origin.x,
                       area.bottom + dc.origin.y};
        if (run.limit != nullptr) {
            // The limit is in the context's coordinates too, so it is moved by the origin before
            // the two are intersected.
            onSurface = gdi::Intersect(
                onSurface, RECT{run.limit->left + dc.origin.x, run.limit->top + dc.origin.y,
                                run.limit->right + dc.origin.x, run.limit->bottom + dc.origin.y});
        }
        gdi::ForEachVisible(dc, onSurface, [&](const RECT& part) {
            bitmap.MarkDirty(part);
            for (LONG sy = part.top; sy < part.bottom; ++sy) {
                uint8_t* row = bitmap.Row(sy);
                for (LONG sx = part.left; sx < part.right; ++sx) {
                    // Counted from the corner of the whole area, not of the visible part, so a
                    // glyph cut at its left or top still reads the right column and row of its
                    // coverage.
                    const int a =
                        coverageAt(sx - dc.origin.x - area.left, sy - dc.origin.y - area.top);
                    if (a == 0) {
                        continue;
                    }
                    uint8_t* p = row + 4 * sx;
                    // Moves each channel towards the run's colour by a / 255: from 200 towards 0
                    // at 128 the step is -25600 / 255 = -100, leaving 100. At 255 the result is
                    // exactly the run's colour.
                    p[0] = static_cast<uint8_t>(p[0] + (blue - p[0]) * a / 255);
                    p[1] = static_cast<uint8_t>(p[1] + (green - p[1]) * a / 255);
                    p[2] = static_cast<uint8_t>(p[2] + (red - p[2]) * a / 255);
                    p[3] = 0;
                }
            }
        });
    };
    for (int i = 0; i < run.count; ++i) {
        const gdi::Glyph* glyph = gdi::GlyphOf(table, *dc.font, static_cast<uint8_t>(run.text[i]));
        // Ends the run at this glyph; what was drawn before it stays.
        if (glyph == nullptr) {
            return;
        }
        const int penX = (pen + 32) >> 6;
        // A glyph without pixels, such as a space, draws nothing but still moves the pen below.
        if (glyph->width > 0 && glyph->rows > 0) {
            // `top` counts upwards from the baseline, hence the subtraction; `left` is the
            // distance from the pen to the glyph's first column.
            const RECT area{penX + glyph->left, baseline - glyph->top,
                            penX + glyph->left + glyph->width, baseline - glyph->top + glyph->rows};
            blend(area, [glyph](int gx, int gy) {
                return glyph->coverage[static_cast<size_t>(gy) * glyph->width + gx];
            });
        }
        if (i == run.underline) {
            // One row of full coverage just below the baseline, from this pen position to the next
            // one. Both ends are rounded like the glyph positions, so the line spans exactly this
            // character's advance.
            blend(RECT{penX, baseline + 1, (pen + glyph->advance + 32) >> 6, baseline + 2},
                  [](int, int) { return 255; });
        }
        pen += glyph->advance;
    }
}

// Draws a run as TextOutA does: the cell filled first in opaque mode. The run's width, or -1.
int DrawRun(Table& table, Dc& dc, const Run& run) {
    // Measuring asks for each glyph before anything is painted, so a glyph that cannot be made
    // fails the run with the bitmap untouched.
    const int width = TextWidth(table, dc, run.text, run.count);
    if (width < 0) {
        return -1;
    }
    if (dc.bkMode == OPAQUE) {
        // A temporary brush on the stack: it never enters the handle table and needs no deletion.
        gdi::Brush back(GetRValue(dc.bkColour), GetGValue(dc.bkColour), GetBValue(dc.bkColour));
        RECT cell{run.x, run.y, run.x + width, run.y + dc.font->ascent + dc.font->descent};
        if (run.limit != nullptr) {
            cell = gdi::Intersect(cell, *run.limit);
        }
        gdi::FillWithBrush(dc, cell, back);
    }
    DrawGlyphs(table, dc, run);
    return width;
}

// Runs `fn(table, context)` with the context's font sized; `failed` when the context or its
// face is missing (the last error set).
template <class Result, class Fn>
Result WithTextDc(HDC dc, Result failed, Fn&& fn) {
    Table& table = gdi::GetTable();
    // Held until `fn` returns. The mutex is not recursive, so `fn` must not call the public
    // functions of this file, which would lock it again.
    std::lock_guard lock(table.mutex);
    Dc* context = gdi::FindDc(table, dc);
    // SizedFace comes before `fn` because the callers read the font's ascent and descent, which
    // depend on its size.
    if (context == nullptr || gdi::SizedFace(table, *context->font) == nullptr) {
        return failed;
    }
    return fn(table, *context);
}

// One line of DrawTextA: its characters and the index of its underlined one.
struct TextLine {
    // Holds the characters as shown, with the prefixes gone; `underline` counts in this string,
    // not in the caller's text.
    std::string text;
    int underline = -1;
};

// Takes the prefixes out of `text`: "&x" underlines x, "&&" is one "&".
TextLine StripPrefixes(const std::string& text, bool prefixes) {
    TextLine line;
    if (!prefixes) {
        line.text = text;
        return line;
    }
    // "Save && E&xit" becomes "Save & Exit" with index 8, the x, underlined. With several single
    // prefixes the last one wins, and a lone "&" at the very end is dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&') {
                // The length so far is the index that the next character gets when it is appended
                // below.
                line.underline = static_cast<int>(line.text.size());
            }
        } else if (text[i] == '&') {
            continue;
        }
        line.text += text[i];
    }
    return line;
}

// Splits the text into lines at breaks (and, with word breaks, between words so that each line
// fits `width`).
std::vector<std::string> SplitLines(Table& table, Dc& dc, const std::string& text, UINT format,
                                    int width) {
    std::vector<std::string> lines;
    // Takes precedence over word breaks: the result is one line however wide it is. Each break
    // character becomes its own space, so "\r\n" leaves two.
    if ((format & DT_SINGLELINE) != 0) {
        std::string one = text;
        std::replace(one.begin(), one.end(), '\r', ' ');
        std::replace(one.begin(), one.end(), '\n', ' ');
        lines.push_back(one);
        return lines;
    }
    size_t start = 0;
    // Each pass takes the text up to the next line feed. There is at least one pass, so empty text
    // gives one empty line, and text ending in a line feed gives an empty last line.
    while (true) {
        const size_t end = text.find('\n', start);
        std::string piece =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Drops the carriage return of a "\r\n" pair, which would otherwise be measured and drawn
        // as a character.
        if (!piece.empty() && piece.back() == '\r') {
            piece.pop_back();
        }
        if ((format & DT_WORDBREAK) == 0) {
            lines.push_back(piece);
        } else {
            // Greedy: words join a line while it fits; a word wider than the line stands alone.
            std::string current;
            size_t at = 0;
            // `<=` lets a piece that is empty or ends in a space yield one last empty word, which
            // keeps that trailing space. After the last word `at` is one past the size, and the
            // loop ends.
            while (at <= piece.size()) {
                size_t next = piece.find(' ', at);
                if (next == std::string::npos) {
                    next = piece.size();
                }
                const std::string word = piece.substr(at, next - at);
                const std::string joined = current.empty() ? word : current + " " + word;
                // Measured without the prefixes, since they are not drawn, but the line keeps
                // them: DrawTextA strips them later and needs them to find the underlined
                // character.
                const std::string shown = StripPrefixes(joined, (format & DT_NOPREFIX) == 0).text;
                // The test for an empty line lets a first word in whatever its width; without it,
                // a word that is too wide would push an empty line ahead of itself.
                if (!current.empty() &&
                    TextWidth(table, dc, shown.data(), static_cast<int>(shown.size())) > width) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = joined;
                }
                at = next + 1;
            }
            // The last line is still pending when the words run out.
            lines.push_back(current);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Cuts a line that is wider than `width` so that it ends in "..." and fits.
void Ellipsize(Table& table, Dc& dc, TextLine& line, int width) {
    const int full = TextWidth(table, dc, line.text.data(), static_cast<int>(line.text.size()));
    // Also leaves the line alone when it could not be measured (-1).
    if (full <= width) {
        return;
    }
    const int dots = TextWidth(table, dc, kEllipsis, 3);
    // Drops characters from the end until the rest and the dots fit together. If the width cannot
    // hold even the dots, the line ends up as the dots alone.
    while (!line.text.empty() &&
           TextWidth(table, dc, line.text.data(), static_cast<int>(line.text.size())) + dots >
               width) {
        line.text.pop_back();
    }
    // Checked before the dots are added: if the underlined character was cut off, its index would
    // otherwise point at one of the dots.
    if (line.underline >= static_cast<int>(line.text.size())) {
        line.underline = -1;
    }
    line.text += kEllipsis;
}

} // namespace

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) noexcept {
    // A null text is accepted only with a count of 0, where it is never read.
    if (count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithTextDc(dc, FALSE, [&](Table& table, Dc& context) {
        Run run;
        run.x = x;
        run.y = y;
        run.text = text;
        run.count = count;
        // No limit and no underline are set: only the context's own clip bounds the text, and "&"
        // is drawn like other characters.
        run.colour = context.textColour;
        return DrawRun(table, context, run) < 0 ? FALSE : TRUE;
    });
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) noexcept {
    if (count < 0 || (text == nullptr && count > 0) || size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithTextDc(dc, FALSE, [&](Table& table, Dc& context) {
        const int width = TextWidth(table, context, text, count);
        if (width < 0) {
            return FALSE;
        }
        // `size` is written only on success; after a failure it keeps what the caller had in it.
        size->cx = width;
        size->cy = context.font->ascent + context.font->descent;
        return TRUE;
    });
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) noexcept {
    if (metrics == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithTextDc(dc, FALSE, [&](Table&, Dc& context) {
        const gdi::Font& font = *context.font;
        *metrics = TEXTMETRICA{};
        metrics->tmAscent = font.ascent;
        metrics->tmDescent = font.descent;
        metrics->tmHeight = font.ascent + font.descent;
        // A negative font height asks for a character height without the leading, so the leading
        // is what the cell has beyond it: ascent 11 and descent 3 with height -12 give 14 - 12 =
        // 2. A positive height asks for the whole cell, and 0 is reported.
        metrics->tmInternalLeading =
            font.height < 0 ? std::max(0, metrics->tmHeight + font.height) : 0;
        metrics->tmAveCharWidth = font.averageWidth;
        metrics->tmMaxCharWidth = font.maxWidth;
        metrics->tmWeight = font.weight != 0 ? font.weight : FW_NORMAL;
        metrics->tmDigitizedAspectX = 96;
        metrics->tmDigitizedAspectY = 96;
        metrics->tmFirstChar = 0x20;
        metrics->tmLastChar = 0xFF;
        metrics->tmDefaultChar = 0x1F;
        metrics->tmBreakChar = 0x20;
        metrics->tmItalic = font.italic ? 1 : 0;
        return TRUE;
    });
}

int GetTextFaceA(HDC dc, int size, LPSTR face) noexcept {
    return WithTextDc(dc, 0, [&](Table& table, Dc& context) {
        // A font without a face of its own, as the stock system font is, reports the default face
        // that its text is drawn with.
        FT_Face opened = context.font->face != nullptr ? context.font->face : table.defaultFace;
        const char* family =
            opened != nullptr && opened->family_name != nullptr ? opened->family_name : "";
        const int length = static_cast<int>(std::strlen(family));
        // Without a buffer, `size` is ignored and the answer is the room needed, terminator
        // included. The count returned after copying leaves the terminator out.
        if (face == nullptr) {
            return length + 1;
        }
        if (size < 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Keeps one byte for the terminator: "Sans" into 3 bytes gives "Sa" and returns 2.
        const int copied = std::min(length, size - 1);
        std::memcpy(face, family, static_cast<size_t>(copied));
        face[copied] = '\0';
        return copied;
    });
}

int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) noexcept {
    if (text == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative count means that the text is terminated; otherwise exactly `count` characters are
    // taken.
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    return WithTextDc(dc, 0, [&](Table& table, Dc& context) {
        // The strings and vectors below may run out of memory, and an exception leaving this
        // noexcept function would end the process.
        try {
            const int width = rect->right - rect->left;
            const int lineHeight = context.font->ascent + context.font->descent;
            const bool prefixes = (format & DT_NOPREFIX) == 0;
            std::vector<TextLine> lines;
            for (const std::string& piece :
                 SplitLines(table, context, std::string(text, length), format, width)) {
                // Lines are split with their prefixes still in, then stripped, then shortened, so
                // that the ellipsis is fitted to the characters really shown.
                lines.push_back(StripPrefixes(piece, prefixes));
                if ((format & DT_END_ELLIPSIS) != 0) {
                    Ellipsize(table, context, lines.back(), width);
                }
            }
            int widest = 0;
            std::vector<int> widths;
            for (const TextLine& line : lines) {
                // Measured after the shortening, so alignment and the calculated rectangle go by
                // the final text.
                widths.push_back(TextWidth(table, context, line.text.data(),
                                           static_cast<int>(line.text.size())));
                widest = std::max(widest, widths.back());
            }
            const int height = lineHeight * static_cast<int>(lines.size());
            // Only measures: nothing is drawn, and the left and top edges stay as given.
            if ((format & DT_CALCRECT) != 0) {
                rect->right = rect->left + widest;
                rect->bottom = rect->top + height;
                return height;
            }
            int y = rect->top;
            // Vertical placement applies to single lines only; other text starts at the top. A
            // 16-pixel line centred in a 30-pixel rectangle starts (30 - 16) / 2 = 7 below its
            // top.
            if ((format & DT_SINGLELINE) != 0) {
                if ((format & DT_VCENTER) != 0) {
                    y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
                } else if ((format & DT_BOTTOM) != 0) {
                    y = rect->bottom - lineHeight;
                }
            }
            // Kept for the result, because `y` moves on with each line.
            const int top = y;
            const RECT limit = *rect;
            for (size_t i = 0; i < lines.size(); ++i) {
                Run run;
                run.x = rect->left;
                if ((format & DT_CENTER) != 0) {
                    // A line wider than the rectangle gets a negative offset and sticks out on
                    // both sides, where `limit` cuts it unless DT_NOCLIP is given.
                    run.x = rect->left + (width - widths[i]) / 2;
                } else if ((format & DT_RIGHT) != 0) {
                    run.x = rect->right - widths[i];
                }
                run.y = y;
                run.text = lines[i].text.data();
                run.count = static_cast<int>(lines[i].text.size());
                run.colour = context.textColour;
                // The prefixes are removed from the text in either case; this flag only suppresses
                // the line under the character.
                run.underline = (format & DT_HIDEPREFIX) != 0 ? -1 : lines[i].underline;
                run.limit = (format & DT_NOCLIP) != 0 ? nullptr : &limit;
                DrawRun(table, context, run);
                y += lineHeight;
            }
            // For a centred or bottom line the result runs from the rectangle's top to the text's
            // bottom: 7 + 16 = 23 in the example above, where top-aligned text would return 16.
            const bool placed =
                (format & DT_SINGLELINE) != 0 && (format & (DT_VCENTER | DT_BOTTOM)) != 0;
            return placed ? top - rect->top + height : height;
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    });
}

BOOL gdi::DrawTextInState(HDC dc, LPARAM data, WPARAM length, int x, int y, int width, int height,
                          UINT flags, COLORREF highlight, COLORREF shadow) noexcept {
    // The low four bits of the flags select the kind of content; the state, such as DSS_DISABLED,
    // is in higher bits.
    const UINT kind = flags & 0x000Fu;
    const auto* text = reinterpret_cast<const char*>(data);
    if ((kind != DST_TEXT && kind != DST_PREFIXTEXT) || text == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of 0 means terminated text here, not empty text.
    const size_t count = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    return WithTextDc(dc, FALSE, [&](Table& table, Dc& context) {
        try {
            // Owns the characters that `run` points at, so it has to live until the last
            // DrawGlyphs call.
            const TextLine line = StripPrefixes(std::string(text, count), kind == DST_PREFIXTEXT);
            const RECT limit{x, y, x + width, y + height};
            Run run;
            run.text = line.text.data();
            run.count = static_cast<int>(line.text.size());
            run.underline = line.underline;
            // Without a positive width and height there is no rectangle to clip to, and only the
            // context's own clip applies.
            run.limit = width > 0 && height > 0 ? &limit : nullptr;
            // State drawing is transparent: only the glyphs are drawn.
            if ((flags & DSS_DISABLED) != 0) {
                // Disabled text is drawn twice: first in the highlight colour one pixel right and
                // down, then in the shadow colour at its real place. The order matters, as the
                // shadow must cover the highlight where they overlap for the text to look
                // engraved.
                run.x = x + 1;
                run.y = y + 1;
                run.colour = highlight;
                DrawGlyphs(table, context, run);
                run.colour = shadow;
            } else {
                run.colour = context.textColour;
            }
            run.x = x;
            run.y = y;
            DrawGlyphs(table, context, run);
            return TRUE;
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    });
}
