#include "platform/gdi/GdiDraw.h"

#include "platform/classlib/Wnd.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/win/LastError.h"
#include "tests/support/GdiColours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A memory context with a white bitmap of its own; `At` reads a pixel as a colour.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        previous = SelectObject(dc, bitmap);
        Clear(kWhite);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Clear(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // The pixels, for comparing two canvases.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                out.push_back(At(x, y));
            }
        }
        return out;
    }
    // The columns of row `y` that are not white.
    std::vector<int> Marked(int y) const {
        std::vector<int> out;
        for (int x = 0; x < width; ++x) {
            if (At(x, y) != kWhite) {
                out.push_back(x);
            }
        }
        return out;
    }

    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
};

// Lines leave out their last point; a polyline joins its points the same way.
TEST(GdiDrawTest, LinesLeaveOutTheirEnd) {
    struct Row {
        const char* name;
        POINT from;
        POINT to;
        std::vector<POINT> lit;
        POINT unlit;
    };
    const Row rows[] = {
        {"horizontal", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, {5, 1}},
        {"backwards", {5, 2}, {1, 2}, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}, {1, 2}},
        {"vertical", {7, 0}, {7, 3}, {{7, 0}, {7, 1}, {7, 2}}, {7, 3}},
        {"diagonal", {0, 4}, {3, 7}, {{0, 4}, {1, 5}, {2, 6}}, {3, 7}},
        {"a point", {9, 9}, {9, 9}, {}, {9, 9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas canvas(12, 12);
        HPEN pen = CreatePen(PS_SOLID, 0, kRed);
        HGDIOBJ old = SelectObject(canvas.dc, pen);
        MoveToEx(canvas.dc, row.from.x, row.from.y, nullptr);
        ASSERT_TRUE(LineTo(canvas.dc, row.to.x, row.to.y));
        int red = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                red += canvas.At(x, y) == kRed ? 1 : 0;
            }
        }
        EXPECT_EQ(red, static_cast<int>(row.lit.size()));
        for (const POINT& p : row.lit) {
            EXPECT_EQ(canvas.At(p.x, p.y), kRed) << p.x << "," << p.y;
        }
        EXPECT_EQ(canvas.At(row.unlit.x, row.unlit.y), kWhite);
        POINT now{};
        MoveToEx(canvas.dc, 0, 0, &now);
        EXPECT_EQ(now.x, row.to.x);
        SelectObject(canvas.dc, old);
        DeleteObject(pen);
    }
    Canvas canvas(10, 10);
    const POINT points[] = {{1, 1}, {4, 1}, {4, 4}};
    ASSERT_TRUE(Polyline(canvas.dc, points, 3));
    EXPECT_EQ(canvas.At(3, 1), kBlack);
    EXPECT_EQ(canvas.At(4, 1), kBlack); // The joint, drawn by the second line.
    EXPECT_EQ(canvas.At(4, 3), kBlack);
    EXPECT_EQ(canvas.At(4, 4), kWhite);
    SetLastError(0);
    EXPECT_FALSE(Polyline(canvas.dc, points, 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreatePen(3, 0, 0), nullptr);
}

// A rectangle's outline takes its outermost pixels inside right and bottom; the brush fills the
// rest; the null pen and brush leave their parts alone.
TEST(GdiDrawTest, RectanglesAndPixels) {
    Canvas canvas(10, 10);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(canvas.dc, brush);
    ASSERT_TRUE(Rectangle(canvas.dc, 1, 1, 5, 4));
    EXPECT_EQ(canvas.Marked(1), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(canvas.At(1, 2), kBlack);
    EXPECT_EQ(canvas.At(2, 2), kBlue);
    EXPECT_EQ(canvas.At(3, 2), kBlue);
    EXPECT_EQ(canvas.At(4, 2), kBlack);
    EXPECT_EQ(canvas.Marked(3), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(canvas.Marked(4), (std::vector<int>{}));
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    canvas.Clear(kWhite);
    ASSERT_TRUE(Rectangle(canvas.dc, 0, 0, 10, 10));
    EXPECT_EQ(canvas.Marked(0), (std::vector<int>{}));
    EXPECT_EQ(SetPixel(canvas.dc, 3, 3, kRed), kRed);
    EXPECT_EQ(canvas.At(3, 3), kRed);
    EXPECT_EQ(SetPixel(canvas.dc, 30, 3, kRed), CLR_INVALID);
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(brush);
}

// A 3-D frame: the top and left edges in one colour, the bottom and right ones (and the two
// corners they reach) in the other.
TEST(GdiDrawTest, ThreeDFrames) {
    Canvas canvas(8, 8);
    CDC dc(canvas.dc);
    dc.Draw3dRect(1, 1, 5, 4, kRed, kBlue);
    EXPECT_EQ(canvas.At(1, 1), kRed);
    EXPECT_EQ(canvas.At(4, 1), kRed);
    EXPECT_EQ(canvas.At(5, 1), kBlue); // Top-right corner.
    EXPECT_EQ(canvas.At(1, 3), kRed);
    EXPECT_EQ(canvas.At(1, 4), kBlue); // Bottom-left corner.
    EXPECT_EQ(canvas.At(5, 4), kBlue);
    EXPECT_EQ(canvas.At(5, 2), kBlue);
    EXPECT_EQ(canvas.At(3, 2), kWhite);
    EXPECT_EQ(canvas.At(6, 1), kWhite);
    EXPECT_EQ(canvas.At(1, 5), kWhite);
}

// The halftone brush is a checkerboard of the text colour (x + y even) and the background colour;
// the focus rectangle inverts every other pixel of its outline, and twice restores them.
TEST(GdiDrawTest, HalftoneAndFocusRectangle) {
    Canvas canvas(8, 8);
    SetTextColor(canvas.dc, kRed);
    SetBkColor(canvas.dc, kBlue);
    const RECT all{0, 0, 8, 8};
    ASSERT_TRUE(FillRect(canvas.dc, &all, CDC::GetHalftoneBrush()));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(canvas.At(x, y), (x + y) % 2 == 0 ? kRed : kBlue) << x << "," << y;
        }
    }
    canvas.Clear(kWhite);
    const RECT focus{1, 1, 6, 5};
    ASSERT_TRUE(DrawFocusRect(canvas.dc, &focus));
    EXPECT_EQ(canvas.Marked(1), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(canvas.At(1, 1), kBlack);
    EXPECT_EQ(canvas.Marked(2), (std::vector<int>{}));
    EXPECT_EQ(canvas.Marked(3), (std::vector<int>{1, 5}));
    EXPECT_EQ(canvas.Marked(4), (std::vector<int>{2, 4}));
    ASSERT_TRUE(DrawFocusRect(canvas.dc, &focus));
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(canvas.Marked(y), (std::vector<int>{})) << y;
    }
}

// SaveDC and RestoreDC bring back colours, modes, the pen and the position; a level not saved
// fails.
TEST(GdiDrawTest, SavedStates) {
    Canvas canvas(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SetTextColor(canvas.dc, kBlue);
    const int level = SaveDC(canvas.dc);
    EXPECT_EQ(level, 1);
    SelectObject(canvas.dc, pen);
    SetTextColor(canvas.dc, kRed);
    SetBkMode(canvas.dc, TRANSPARENT);
    EXPECT_EQ(SaveDC(canvas.dc), 2);
    EXPECT_TRUE(RestoreDC(canvas.dc, level));
    EXPECT_EQ(GetTextColor(canvas.dc), kBlue);
    EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE);
    EXPECT_EQ(SelectObject(canvas.dc, GetStockObject(BLACK_PEN)), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen)); // No longer selected.
    SetLastError(0);
    EXPECT_FALSE(RestoreDC(canvas.dc, -1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The face a font answers is the family of the file opened.
TEST(GdiDrawTest, TextFaceIsTheFamilyOpened) {
    Canvas canvas(4, 4);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(canvas.dc, font);
    char face[32] = {};
    EXPECT_EQ(GetTextFaceA(canvas.dc, sizeof(face), face), 11);
    EXPECT_STREQ(face, "DejaVu Sans");
    EXPECT_EQ(GetTextFaceA(canvas.dc, 0, nullptr), 12);
    LOGFONTA logical{};
    ASSERT_EQ(GetObjectA(font, sizeof(logical), &logical), static_cast<int>(sizeof(logical)));
    EXPECT_STREQ(logical.lfFaceName, "Arial");
    EXPECT_EQ(logical.lfHeight, -11);
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(canvas.dc, &metrics));
    EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
    EXPECT_GE(metrics.tmHeight, 11);
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

// A fixture of text drawing: a canvas with an 11-pixel font, black text, transparent mode.
class TextTest : public ::testing::Test {
protected:
    TextTest() : canvas(160, 40), other(160, 40) {
        font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
        for (Canvas* c : {&canvas, &other}) {
            SelectObject(c->dc, font);
            SetBkMode(c->dc, TRANSPARENT);
        }
        TEXTMETRICA metrics{};
        GetTextMetricsA(canvas.dc, &metrics);
        lineHeight = metrics.tmHeight;
        ascent = metrics.tmAscent;
    }
    ~TextTest() override {
        for (Canvas* c : {&canvas, &other}) {
            SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
        }
        DeleteObject(font);
    }
    int Width(const std::string& text) {
        SIZE size{};
        GetTextExtentPoint32A(canvas.dc, text.data(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

    Canvas canvas;
    Canvas other;
    HFONT font = nullptr;
    int lineHeight = 0;
    int ascent = 0;
};

// TextOutA draws inside its cell; opaque mode fills the cell with the background colour.
TEST_F(TextTest, TextOutDrawsInItsCell) {
    ASSERT_TRUE(TextOutA(canvas.dc, 2, 3, "Hello", 5));
    int inked = 0;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.At(x, y) != kWhite) {
                ++inked;
                EXPECT_GE(y, 3);
                EXPECT_LT(y, 3 + lineHeight);
                EXPECT_GE(x, 2);
                EXPECT_LT(x, 2 + Width("Hello") + 1);
            }
        }
    }
    EXPECT_GT(inked, 20);
    SetBkMode(other.dc, OPAQUE);
    SetBkColor(other.dc, kBlue);
    ASSERT_TRUE(TextOutA(other.dc, 0, 0, "Hi", 2));
    EXPECT_EQ(other.At(0, lineHeight - 1), kBlue);
    EXPECT_EQ(other.At(Width("Hi") - 1, 0), kBlue);
    EXPECT_EQ(other.At(Width("Hi"), 0), kWhite);
    SetLastError(0);
    EXPECT_FALSE(TextOutA(canvas.dc, 0, 0, nullptr, 2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// DrawTextA: two lines measure as two cells and the wider line; an ellipsis ends a line that
// does not fit; a prefix underlines its letter; single lines centre vertically.
TEST_F(TextTest, DrawTextFormats) {
    RECT calc{10, 5, 10, 5};
    EXPECT_EQ(DrawTextA(canvas.dc, "Short\nMuch longer", -1, &calc, DT_CALCRECT), 2 * lineHeight);
    EXPECT_EQ(calc.right - calc.left, Width("Much longer"));
    EXPECT_EQ(calc.bottom - calc.top, 2 * lineHeight);
    EXPECT_EQ(canvas.Marked(8), (std::vector<int>{})); // Nothing drawn.

    // The ellipsis: the most characters that fit with "..." after them.
    const std::string text = "Conversion Parameters";
    const int room = Width("Conversion") + 2;
    std::string kept = text;
    while (!kept.empty() && Width(kept) + Width("...") > room) {
        kept.pop_back();
    }
    RECT box{0, 0, room, lineHeight};
    DrawTextA(canvas.dc, text.c_str(), -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS);
    const std::string shown = kept + "...";
    TextOutA(other.dc, 0, 0, shown.c_str(), static_cast<int>(shown.size()));
    EXPECT_EQ(canvas.Pixels(), other.Pixels()) << shown;

    // The prefix: "&File" draws "File" with a line under the F only; "&&" draws one "&".
    canvas.Clear(kWhite);
    other.Clear(kWhite);
    RECT line{0, 0, 160, lineHeight + 2};
    DrawTextA(canvas.dc, "&File", -1, &line, DT_SINGLELINE);
    TextOutA(other.dc, 0, 0, "File", 4);
    const int underline = ascent + 1;
    std::vector<int> expected;
    for (int x = 0; x < Width("F"); ++x) {
        expected.push_back(x);
    }
    EXPECT_EQ(canvas.Marked(underline), expected);
    for (int y = 0; y < canvas.height; ++y) {
        if (y != underline) {
            EXPECT_EQ(canvas.Marked(y), other.Marked(y)) << y;
        }
    }
    canvas.Clear(kWhite);
    other.Clear(kWhite);
    DrawTextA(canvas.dc, "A&&B", -1, &line, DT_SINGLELINE | DT_NOCLIP);
    TextOutA(other.dc, 0, 0, "A&B", 3);
    EXPECT_EQ(canvas.Pixels(), other.Pixels());
    canvas.Clear(kWhite);
    other.Clear(kWhite);
    DrawTextA(canvas.dc, "&File", -1, &line, DT_SINGLELINE | DT_NOPREFIX);
    TextOutA(other.dc, 0, 0, "&File", 5);
    EXPECT_EQ(canvas.Pixels(), other.Pixels());

    // Vertical centring of a single line, and centring across.
    canvas.Clear(kWhite);
    other.Clear(kWhite);
    RECT tall{0, 0, 160, 40};
    const int returned =
        DrawTextA(canvas.dc, "Mid", -1, &tall, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    const int top = (40 - lineHeight) / 2;
    EXPECT_EQ(returned, top + lineHeight);
    TextOutA(other.dc, (160 - Width("Mid")) / 2, top, "Mid", 3);
    EXPECT_EQ(canvas.Pixels(), other.Pixels());
}

// DrawStateA: normal text in the text colour, disabled text embossed in the button highlight
// one pixel right and down under the button shadow.
TEST_F(TextTest, DrawStateNormalAndDisabled) {
    SetTextColor(canvas.dc, kRed);
    ASSERT_TRUE(DrawStateA(canvas.dc, nullptr, nullptr, reinterpret_cast<LPARAM>("&OK"), 0, 3, 2, 0,
                           0, DST_PREFIXTEXT | DSS_NORMAL));
    SetTextColor(other.dc, kRed);
    RECT line{3, 2, 160, 40};
    DrawTextA(other.dc, "&OK", -1, &line, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(canvas.Pixels(), other.Pixels());

    canvas.Clear(kBlack);
    other.Clear(kBlack);
    ASSERT_TRUE(DrawStateA(canvas.dc, nullptr, nullptr, reinterpret_cast<LPARAM>("Off"), 3, 3, 2, 0,
                           0, DST_TEXT | DSS_DISABLED));
    SetTextColor(other.dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    TextOutA(other.dc, 4, 3, "Off", 3);
    SetTextColor(other.dc, GetSysColor(COLOR_BTNSHADOW));
    TextOutA(other.dc, 3, 2, "Off", 3);
    EXPECT_EQ(canvas.Pixels(), other.Pixels());
    EXPECT_FALSE(DrawStateA(canvas.dc, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 4));
}

} // namespace
