// The fixed list of pixel formats, the choice among them, and the failures tests can inject.

#include "platform/gl/Wgl.h"
#include "platform/win/LastError.h"
#include "tests/platform/gl/GlFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr DWORD kRequested = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;

// The preview's request: 32 colour bits, RGBA, nothing else asked for.
PIXELFORMATDESCRIPTOR Request(DWORD flags, BYTE colour = 32) {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = flags;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = colour;
    return request;
}

// The search among generic formats when the first choice lacks a requested flag: candidates have
// every flag, the pixel type and at least the alpha, accumulation and depth bits asked for; the
// smallest (|colour bits - request|, total bits) wins, a later one only when strictly better.
int SearchGeneric(HDC dc, const PIXELFORMATDESCRIPTOR& request, int chosen) {
    PIXELFORMATDESCRIPTOR description{};
    const int count = DescribePixelFormat(dc, chosen, sizeof description, &description);
    if (count < 1 || (description.dwFlags & request.dwFlags) == request.dwFlags) {
        return chosen;
    }
    int best = 0;
    std::pair<int, int> bestScore;
    for (int format = 1; format <= count; ++format) {
        PIXELFORMATDESCRIPTOR f{};
        if (DescribePixelFormat(dc, format, sizeof f, &f) == 0 ||
            (f.dwFlags & request.dwFlags) != request.dwFlags ||
            f.iPixelType != request.iPixelType || f.cAlphaBits < request.cAlphaBits ||
            f.cAccumBits < request.cAccumBits || f.cDepthBits < request.cDepthBits) {
            continue;
        }
        const std::pair score{std::abs(f.cColorBits - request.cColorBits),
                              f.cColorBits + f.cAlphaBits + f.cAccumBits + f.cDepthBits +
                                  f.cStencilBits};
        if (best == 0 || score < bestScore) {
            best = format;
            bestScore = score;
        }
    }
    return best != 0 ? best : chosen;
}

TEST(PixelFormat, EveryDescription) {
    GlWindow window(8, 8);
    const int count = DescribePixelFormat(window.dc, 1, 0, nullptr);
    ASSERT_EQ(count, 12);
    bool seenGeneric = false;
    int genericAt[33] = {};
    for (int format = 1; format <= count; ++format) {
        SCOPED_TRACE(format);
        PIXELFORMATDESCRIPTOR f{};
        ASSERT_EQ(DescribePixelFormat(window.dc, format, sizeof f, &f), count);
        EXPECT_EQ(f.nSize, sizeof(PIXELFORMATDESCRIPTOR));
        EXPECT_EQ(f.nVersion, 1);
        EXPECT_EQ(f.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL),
                  PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL);
        EXPECT_EQ(f.iPixelType, PFD_TYPE_RGBA);
        EXPECT_EQ(f.cAlphaBits, 0);
        EXPECT_EQ(f.cRedBits + f.cGreenBits + f.cBlueBits, f.cColorBits == 16 ? 16 : 24);
        EXPECT_EQ(f.cAccumRedBits + f.cAccumGreenBits + f.cAccumBlueBits + f.cAccumAlphaBits,
                  f.cAccumBits);
        const bool generic = (f.dwFlags & PFD_GENERIC_FORMAT) != 0;
        EXPECT_TRUE(generic || !seenGeneric) << "accelerated formats come first";
        seenGeneric = seenGeneric || generic;
        if (generic) {
            ++genericAt[f.cColorBits];
        }
    }
    EXPECT_GE(genericAt[32], 2);
    EXPECT_GE(genericAt[24], 2);
    EXPECT_GE(genericAt[16], 2);
    PIXELFORMATDESCRIPTOR f{};
    for (const int format : {0, count + 1, -1}) {
        EXPECT_EQ(DescribePixelFormat(window.dc, format, sizeof f, &f), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(DescribePixelFormat(window.dc, 1, sizeof f - 1, &f), 0);
    EXPECT_EQ(DescribePixelFormat(nullptr, 1, sizeof f, &f), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ChoosePixelFormat ignores PFD_GENERIC_FORMAT and takes the first format with the other flags
// and the nearest colour bits; the generic search then finds the 32-bit generic format with the
// fewest bits, the earlier of two that tie.
TEST(PixelFormat, ChoiceAndGenericSearch) {
    GlWindow window(8, 8);
    struct Row {
        DWORD flags;
        BYTE colour;
        int chosen;
        int afterSearch;
    };
    const Row rows[] = {
        {kRequested, 32, 1, 1},
        {kRequested | PFD_GENERIC_FORMAT, 32, 1, 5},
        {kRequested, 24, 3, 3},
        {kRequested | PFD_GENERIC_FORMAT, 24, 3, 7},
        {kRequested, 16, 9, 9},
        {kRequested, 20, 3, 3}, // 24 and 16 are as near: the earlier wins
        {PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT, 32, 1, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.flags) + " " + std::to_string(row.colour));
        const PIXELFORMATDESCRIPTOR request = Request(row.flags, row.colour);
        const int chosen = ChoosePixelFormat(window.dc, &request);
        EXPECT_EQ(chosen, row.chosen);
        EXPECT_EQ(SearchGeneric(window.dc, request, chosen), row.afterSearch);
    }
    PIXELFORMATDESCRIPTOR indexed = Request(kRequested);
    indexed.iPixelType = PFD_TYPE_COLORINDEX;
    EXPECT_EQ(ChoosePixelFormat(window.dc, &indexed), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    EXPECT_EQ(ChoosePixelFormat(window.dc, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Injected failures: ChoosePixelFormat retried up to ten more times, as the preview does, and a
// SetPixelFormat that fails once.
TEST(PixelFormat, InjectedFailures) {
    GlWindow window(8, 8);
    const PIXELFORMATDESCRIPTOR request = Request(kRequested);
    for (const auto& [failures, want] :
         {std::pair{0, 1}, std::pair{3, 1}, std::pair{10, 1}, std::pair{11, 0}}) {
        SCOPED_TRACE(failures);
        gl::test::FailChoosePixelFormat(failures);
        int chosen = ChoosePixelFormat(window.dc, &request);
        for (int retry = 0; retry < 10 && chosen == 0; ++retry) {
            EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
            chosen = ChoosePixelFormat(window.dc, &request);
        }
        EXPECT_EQ(chosen, want);
        gl::test::FailChoosePixelFormat(0);
    }
    gl::test::FailSetPixelFormat(true);
    EXPECT_FALSE(SetPixelFormat(window.dc, 1, &request));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(GetPixelFormat(window.dc), 0);
    EXPECT_TRUE(SetPixelFormat(window.dc, 1, &request));
    EXPECT_EQ(GetPixelFormat(window.dc), 1);
    GlWindow other(8, 8);
    EXPECT_FALSE(SetPixelFormat(other.dc, 13, &request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
}

} // namespace
