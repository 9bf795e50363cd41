#include "resources/AboutPictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using Pixels =
    std::array<uint32_t, static_cast<std::size_t>(kAboutPictureWidth) * kAboutPictureHeight>;

// A line of a picture, from (x0, y0) to (x1, y1) in pixels, and its colour (0xRRGGBB).
struct Line {
    float x0;
    float y0;
    float x1;
    float y1;
    uint32_t colour;
};

// How far a line's light reaches either side of it, in pixels: full on the line, fading to none
// there.
constexpr float kGlow = 1.6F;

// The distance from (x, y) to the line.
float Distance(const Line& line, float x, float y) {
    const float dx = line.x1 - line.x0;
    const float dy = line.y1 - line.y0;
    const float length = dx * dx + dy * dy;
    const float t = length > 0.0F
                        ? std::clamp(((x - line.x0) * dx + (y - line.y0) * dy) / length, 0.0F, 1.0F)
                        : 0.0F;
    return std::hypot(x - (line.x0 + t * dx), y - (line.y0 + t * dy));
}

// Draws `lines` on black: each pixel takes the light of every line near it, added and held to
// full brightness.
template <std::size_t N>
void Draw(const std::array<Line, N>& lines, Pixels& pixels) {
    for (int y = 0; y < kAboutPictureHeight; ++y) {
        for (int x = 0; x < kAboutPictureWidth; ++x) {
            float light[3] = {0.0F, 0.0F, 0.0F};
            for (const Line& line : lines) {
                const float near = std::max(0.0F, 1.0F - Distance(line, x, y) / kGlow);
                for (int c = 0; c < 3; ++c) {
                    light[c] += near * static_cast<float>((line.colour >> (16 - 8 * c)) & 0xFF);
                }
            }
            uint32_t colour = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                colour |= static_cast<uint32_t>(std::min(255.0F, light[c] + 0.5F)) << (16 - 8 * c);
            }
            pixels[static_cast<std::size_t>(y) * kAboutPictureWidth + x] = colour;
        }
    }
}

constexpr uint32_t kGreen = 0x00FF40;
constexpr uint32_t kCyan = 0x00E0FF;
constexpr uint32_t kRed = 0xFF2020;
constexpr uint32_t kYellow = 0xFFE000;
constexpr uint32_t kBlue = 0x3050FF;
constexpr uint32_t kMagenta = 0xFF30E0;
constexpr uint32_t kWhite = 0xFFFFFF;

// The sphere's outline as a polygon of this many sides.
constexpr int kSphereSides = 24;

// Picture 126: a ground in perspective, a box on it and a sphere above, in outline.
Pixels DrawScene() {
    std::array<Line, 4 + 12 + kSphereSides> lines{};
    std::size_t n = 0;
    // The ground.
    lines[n++] = {12, 250, 140, 250, kGreen};
    lines[n++] = {140, 250, 118, 200, kGreen};
    lines[n++] = {118, 200, 34, 200, kGreen};
    lines[n++] = {34, 200, 12, 250, kGreen};
    // The box: its front face, its back face and the edges between.
    const float front[4][2] = {{46, 236}, {94, 236}, {94, 188}, {46, 188}};
    const float back[4][2] = {{62, 222}, {110, 222}, {110, 174}, {62, 174}};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        lines[n++] = {front[i][0], front[i][1], front[j][0], front[j][1], kCyan};
        lines[n++] = {back[i][0], back[i][1], back[j][0], back[j][1], kCyan};
        lines[n++] = {front[i][0], front[i][1], back[i][0], back[i][1], kCyan};
    }
    // The sphere.
    constexpr float kCentreX = 76.0F;
    constexpr float kCentreY = 90.0F;
    constexpr float kRadius = 40.0F;
    constexpr float kTurn = 6.2831853F;
    for (int i = 0; i < kSphereSides; ++i) {
        const float a = kTurn * static_cast<float>(i) / kSphereSides;
        const float b = kTurn * static_cast<float>(i + 1) / kSphereSides;
        lines[n++] = {kCentreX + kRadius * std::cos(a), kCentreY + kRadius * std::sin(a),
                      kCentreX + kRadius * std::cos(b), kCentreY + kRadius * std::sin(b), kRed};
    }
    Pixels pixels{};
    Draw(lines, pixels);
    return pixels;
}

// Picture 109: a projector at the bottom whose beams fan out to the top.
Pixels DrawBeams() {
    constexpr uint32_t kColours[] = {kRed, kYellow, kGreen, kCyan, kBlue, kMagenta, kWhite};
    constexpr float kSourceX = 76.0F;
    constexpr float kSourceY = 276.0F;
    std::array<Line, std::size(kColours) + 3> lines{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::size(kColours); ++i) {
        const float top = 8.0F + 136.0F * static_cast<float>(i) / (std::size(kColours) - 1);
        lines[n++] = {kSourceX, kSourceY, top, 4.0F, kColours[i]};
    }
    // The projector.
    lines[n++] = {60, 282, 92, 282, kWhite};
    lines[n++] = {60, 282, 68, 272, kWhite};
    lines[n++] = {92, 282, 84, 272, kWhite};
    Pixels pixels{};
    Draw(lines, pixels);
    return pixels;
}

} // namespace

const ImageResource* AboutPicture(unsigned id) noexcept {
    if (id == 126) {
        static const Pixels scene = DrawScene();
        static const ImageResource picture{kAboutPictureWidth, kAboutPictureHeight, 0, 0,
                                           scene.data()};
        return &picture;
    }
    if (id == 109) {
        static const Pixels beams = DrawBeams();
        static const ImageResource picture{kAboutPictureWidth, kAboutPictureHeight, 0, 0,
                                           beams.data()};
        return &picture;
    }
    return nullptr;
}
