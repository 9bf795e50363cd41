#pragma once

// A known frame of 64 x 48 pixels and its pixels worked out by hand, for the GL layer's tests and
// gl_smoke. Drawn in window coordinates (an orthographic projection of the viewport, y up):
//
//   - clear colour (0, 0, 0, 0.5); blending on with (GL_SRC_ALPHA, GL_ONE), so each primitive
//     adds its colour times its alpha;
//   - quad A, (8, 8) to (40, 32), colour (1, 1, 0, 0.4), untextured: adds (102, 102, 0);
//   - quad B, (24, 16) to (56, 40), colour (0, 1, 1, 1), modulated by an 8 x 8 GL_ALPHA8
//     checkerboard (255 and 102) with nearest filtering, 4 x 3 pixels a texel: adds (0, t, t);
//   - a line at y = 44.5 from x = 2 to x = 62, colour (1, 1, 1, 1): adds (255, 255, 255).
//
// Every factor is a multiple of 1/255, so every sum is exact; sums above 255 saturate.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace known_frame {

inline constexpr int kWidth = 64;
inline constexpr int kHeight = 48;
inline constexpr int kTexels = 8;

struct Quad {
    float left, bottom, right, top;
    std::array<float, 4> colour;
};
inline constexpr Quad kQuadA{8, 8, 40, 32, {1.0f, 1.0f, 0.0f, 0.4f}};
inline constexpr Quad kQuadB{24, 16, 56, 40, {0.0f, 1.0f, 1.0f, 1.0f}};
inline constexpr float kLineY = 44.5f;
inline constexpr float kLineFrom = 2.0f;
inline constexpr float kLineTo = 62.0f;

/// The checkerboard's alpha at texel (s, t).
[[nodiscard]] inline uint8_t TexelAlpha(int s, int t) {
    return (s + t) % 2 == 0 ? 255 : 102;
}

/// An 8 x 8 GL_ALPHA8 texture of the checkerboard, bound to GL_TEXTURE_2D; its name.
inline GLuint MakeTexture() {
    std::array<uint8_t, kTexels * kTexels> texels{};
    for (int t = 0; t < kTexels; ++t) {
        for (int s = 0; s < kTexels; ++s) {
            texels[static_cast<size_t>(t * kTexels + s)] = TexelAlpha(s, t);
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kTexels, kTexels, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return texture;
}

inline void Corners(const Quad& quad, bool textured) {
    glColor4f(quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3]);
    const float s[4] = {0, 1, 1, 0};
    const float t[4] = {0, 0, 1, 1};
    const float x[4] = {quad.left, quad.right, quad.right, quad.left};
    const float y[4] = {quad.bottom, quad.bottom, quad.top, quad.top};
    for (int i = 0; i < 4; ++i) {
        if (textured) {
            glTexCoord2f(s[i], t[i]);
        }
        glVertex2f(x[i], y[i]);
    }
}

/// Draws the frame into the current context's back buffer (texture from MakeTexture).
inline void Draw(GLuint texture) {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    Corners(kQuadA, false);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    Corners(kQuadB, true);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    glColor4f(1, 1, 1, 1);
    glVertex2f(kLineFrom, kLineY);
    glVertex2f(kLineTo, kLineY);
    glEnd();
}

inline bool Inside(const Quad& quad, int x, int y) {
    return x >= quad.left && x < quad.right && y >= quad.bottom && y < quad.top;
}

/// Whether the pixel (y from the bottom) is one that the rules of line ends may or may not
/// light; such pixels are not judged.
[[nodiscard]] inline bool Unjudged(int x, int y) {
    return y == static_cast<int>(kLineY) && (x < kLineFrom + 2 || x >= kLineTo - 2);
}

/// The pixel's (red, green, blue) at (x, y), y from the bottom.
[[nodiscard]] inline std::array<int, 3> Expected(int x, int y) {
    std::array<int, 3> sum{0, 0, 0};
    const auto add = [&](int r, int g, int b) {
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
    };
    if (Inside(kQuadA, x, y)) {
        add(102, 102, 0);
    }
    if (Inside(kQuadB, x, y)) {
        const int s = static_cast<int>(x - kQuadB.left) * kTexels /
                      static_cast<int>(kQuadB.right - kQuadB.left);
        const int t = static_cast<int>(y - kQuadB.bottom) * kTexels /
                      static_cast<int>(kQuadB.top - kQuadB.bottom);
        const int alpha = TexelAlpha(s, t);
        add(0, alpha, alpha);
    }
    if (y == static_cast<int>(kLineY) && x >= kLineFrom && x < kLineTo) {
        add(255, 255, 255);
    }
    for (int& channel : sum) {
        channel = channel > 255 ? 255 : channel;
    }
    return sum;
}

/// Compares a 32-bit BGRA picture of the frame (rows from the bottom, or from the top when
/// `topFirst`) with the worked-out pixels, within `tolerance` a channel; the first differences
/// are described in `report`. The number of pixels that differ.
inline int CountDifferences(const uint8_t* bgra, bool topFirst, int tolerance,
                            std::string& report) {
    int differences = 0;
    for (int y = 0; y < kHeight; ++y) {
        const int row = topFirst ? kHeight - 1 - y : y;
        for (int x = 0; x < kWidth; ++x) {
            if (Unjudged(x, y)) {
                continue;
            }
            const uint8_t* p = bgra + (static_cast<size_t>(row) * kWidth + x) * 4;
            const std::array<int, 3> want = Expected(x, y);
            const int got[3] = {p[2], p[1], p[0]};
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                same = same && got[c] >= want[c] - tolerance && got[c] <= want[c] + tolerance;
            }
            if (!same && ++differences <= 5) {
                char line[128];
                std::snprintf(line, sizeof line, "(%d, %d): got %d %d %d, want %d %d %d\n", x, y,
                              got[0], got[1], got[2], want[0], want[1], want[2]);
                report += line;
            }
        }
    }
    return differences;
}

/// Reads the current context's back buffer with glReadPixels(GL_BGRA) in bands of `band` rows
/// from the bottom, as a screenshot does: the picture, rows from the bottom.
inline std::vector<uint8_t> ReadInBands(int width, int height, int band) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int row = 0; row < height; row += band) {
        const int rows = height - row < band ? height - row : band;
        glReadPixels(0, row, width, rows, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels.data() + static_cast<size_t>(row) * width * 4);
    }
    return pixels;
}

} // namespace known_frame
