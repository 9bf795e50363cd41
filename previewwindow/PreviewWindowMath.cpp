/*
 * Computes the numbers behind the preview's view, textures, texts and driver setup from the
 * arguments alone, with no state kept between calls. Some functions build on others:
 * PreviewBeamProfileTexel samples PreviewBeamProfile, and SizePreviewGlyphAtlas repeats
 * LayoutPreviewGlyphs with larger sides until the rows fit. FitPreviewBackground returns units and
 * edges of the kind PreviewBackgroundCentre takes. The glyph functions write their result into the
 * caller's boxes, while the others return it.
 */
#include "previewwindow/PreviewWindowMath.h"

#include "previewwindow/PreviewTolerances.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// pi as the preview writes it.
constexpr float kPreviewPi = 3.1415927F;

// A ratio whose denominator is 0 (or which is no finite number) is taken as 1.
float PreviewSafeRatio(float numerator, float denominator) noexcept {
    const float ratio = numerator / denominator;
    return std::isfinite(ratio) && denominator != 0.0F ? ratio : 1.0F;
}

} // namespace

PreviewViewExtents ComputePreviewView(int width, int height) noexcept {
    PreviewViewExtents view;
    view.width = std::max(width, 1);
    view.height = std::max(height, 1);
    const float w = static_cast<float>(view.width);
    const float h = static_cast<float>(view.height);
    if (view.width < view.height) {
        view.halfWidth = w / h;
        view.halfHeight = 1.0F;
        view.fieldOfView = 90.0F;
    } else {
        view.halfWidth = 1.0F;
        view.halfHeight = h / w;
        // At distance 1 the half height is the tangent of half the angle. An 800 x 600 client has
        // a half height of 0.75 and so about 73.7 degrees.
        view.fieldOfView = 2.0F *
                           std::atan(view.halfHeight * std::tan(45.0F * kPreviewPi / 180.0F)) *
                           180.0F / kPreviewPi;
    }
    // One size serves both axes, since the extents keep the client's aspect: for 800 x 600, 2 /
    // 800 and 1.5 / 600 are both 0.0025.
    view.pixelSize = 2.0F * view.halfWidth / w;
    // With an odd number of pixels the centre of the view falls in the middle of a pixel, with an
    // even number between two.
    view.halfPixelX = (view.width % 2) != 0 ? view.pixelSize / 2.0F : 0.0F;
    view.halfPixelY = (view.height % 2) != 0 ? view.pixelSize / 2.0F : 0.0F;
    return view;
}

int SearchPreviewPixelFormat(const PIXELFORMATDESCRIPTOR& request, int chosen,
                             const PIXELFORMATDESCRIPTOR& chosenDescription, int count,
                             PreviewDescribeFormat describe, void* context) noexcept {
    if (count < 1 || (chosenDescription.dwFlags & request.dwFlags) == request.dwFlags) {
        return chosen;
    }
    // Format numbers start at 1, so 0 can stand for "none found yet".
    int best = 0;
    int bestFirst = 0;
    int bestSecond = 0;
    for (int format = 1; format <= count; ++format) {
        PIXELFORMATDESCRIPTOR candidate{};
        if (!describe(context, format, candidate) ||
            (candidate.dwFlags & request.dwFlags) != request.dwFlags ||
            candidate.iPixelType != request.iPixelType ||
            candidate.cAlphaBits < request.cAlphaBits ||
            candidate.cAccumBits < request.cAccumBits ||
            candidate.cDepthBits < request.cDepthBits) {
            continue;
        }
        const int first = std::abs(static_cast<int>(candidate.cColorBits) - 32);
        const int second = candidate.cColorBits + candidate.cAlphaBits + candidate.cAccumBits +
                           candidate.cDepthBits + candidate.cStencilBits;
        // With 32 colour, 8 alpha, 24 depth and 8 stencil bits a format scores 0 and 72; the same
        // with 64 accumulation bits scores 0 and 136 and loses the tie. One with 24 colour bits
        // has a first score of 8 and loses to both.
        if (best == 0 || first < bestFirst || (first == bestFirst && second < bestSecond)) {
            best = format;
            bestFirst = first;
            bestSecond = second;
        }
    }
    return best != 0 ? best : chosen;
}

std::string WrapPreviewExtensionLines(const char* extensions) {
    std::string lines;
    std::string line;
    // Appends the line but does not clear it, so a caller that goes on must assign the next line
    // itself. Only non-empty lines get here, which is why an empty `lines` means that no separator
    // is due.
    const auto closeLine = [&] {
        if (!lines.empty()) {
            lines += '\r';
        }
        lines += line;
    };
    const char* p = extensions != nullptr ? extensions : "";
    while (*p != '\0') {
        while (*p == ' ') {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && *p != ' ') {
            ++p;
        }
        const std::string token(start, p);
        // Blanks at the end of the list leave an empty token; adding it would put a stray blank on
        // the line.
        if (token.empty()) {
            continue;
        }
        if (line.empty()) {
            line = token;
        } else if (line.size() + token.size() + 1 > 80) {
            closeLine();
            line = token;
        } else {
            line += ' ';
            line += token;
        }
    }
    if (!line.empty()) {
        closeLine();
    }
    return lines;
}

float WrapPreviewFogOffset(float offset, float step) noexcept {
    // The sum is made in double to keep small steps exact. Floor also wraps backward moves: 0.1 -
    // 0.25 = -0.15 has floor -1 and gives 0.85.
    const double moved = static_cast<double>(offset) + static_cast<double>(step);
    if (!std::isfinite(moved)) {
        return 0.0F;
    }
    const float wrapped = static_cast<float>(moved - std::floor(moved));
    // Rounding to float can give 1 for a value just below it.
    return wrapped >= 1.0F ? 0.0F : wrapped;
}

float PreviewBeamProfile(const PreviewBeamShape& shape, float x) noexcept {
    // At the edges the rounded pi can make the cosine slightly negative, and a negative base with
    // a fractional exponent would give NaN.
    const float c = std::max(0.0F, std::cos(x * kPreviewPi / 2.0F));
    const float body = std::pow(c, std::exp(shape.power) - 1.0F);
    const float glow = std::pow(c, std::exp(shape.glowPower) - 1.0F);
    const float value = (1.0F - shape.glow) * body + shape.glow * glow;
    // A negative power makes the exponent negative, and a cosine of 0 then gives infinity; such
    // points count as dark.
    return std::isfinite(value) ? value : 0.0F;
}

int PreviewBeamProfileTexel(const PreviewBeamShape& shape, float u, float v) noexcept {
    // The middle half keeps full strength along u. The left quarter maps to -1..0 and the right
    // one to 0..1, so u = 0.125 samples the profile at -0.5. The profile is 1 at 0, so the caps
    // join the middle without a step.
    float d = 1.0F;
    if (u < 0.25F) {
        d = PreviewBeamProfile(shape, (u - 0.25F) * 4.0F);
    } else if (u > 0.75F) {
        d = PreviewBeamProfile(shape, (u - 0.75F) * 4.0F);
    }
    const float texel = d * PreviewBeamProfile(shape, 2.0F * v - 1.0F) * 256.0F;
    // A glow outside 0..1 can make the product negative. The negated test would also catch NaN,
    // which must not reach the cast to int.
    if (!(texel > 0.0F)) {
        return 0;
    }
    // Full strength gives 256, one more than a byte holds.
    return std::min(static_cast<int>(texel), 255);
}

PreviewBackgroundFit FitPreviewBackground(int dataWidth, int dataHeight, float halfWidth,
                                          float halfHeight, float sizeX, float sizeY) noexcept {
    PreviewBackgroundFit fit;
    float dw = static_cast<float>(dataWidth);
    float dh = static_cast<float>(dataHeight);
    const float m = std::max(dw, dh);
    const float view = std::max(halfWidth, halfHeight);
    float a = std::fabs(PreviewSafeRatio(sizeX, sizeY));
    // PreviewSafeRatio lets a ratio of 0 through when only sizeX is 0, and the aspect is a divisor
    // below.
    if (!(a > 0.0F)) {
        a = 1.0F;
    }
    float mx = m;
    float my = m;
    fit.edgeX = view;
    fit.edgeY = view;
    // The aspect only ever enlarges one side, the height below 1 and the width otherwise; the
    // scaling below brings the result back into the view.
    if (a < 1.0F) {
        dh /= a;
        my = m / a;
        fit.edgeY = view / a;
    } else {
        dw *= a;
        mx = m * a;
        fit.edgeX = view * a;
    }
    const float r = PreviewSafeRatio(halfWidth, dw);
    fit.halfWidth = halfWidth;
    fit.halfHeight = dh * r;
    mx *= r;
    my *= r;
    // Fitting to the width can leave the image too tall. A 100 x 200 image in a view of 1 x 0.75
    // first gets half sizes 1 x 2, then shrinks by 0.375 to 0.375 x 0.75, and its units go from 2
    // to 0.75.
    if (fit.halfHeight > halfHeight) {
        const float r2 = PreviewSafeRatio(halfHeight, fit.halfHeight);
        fit.halfWidth *= r2;
        mx *= r2;
        my *= r2;
        fit.halfHeight = halfHeight;
    }
    fit.unitX = mx;
    fit.unitY = my;
    return fit;
}

float PreviewBackgroundCentre(float position, float unit, float edge, float view,
                              float half) noexcept {
    // At 10 the first term vanishes and the image's far side touches the view's edge: view 1 and
    // half 0.5 put the centre at 0.5. Other values shift it from there in steps of `edge`.
    if (position > 5.0F) {
        return (position - 10.0F) * std::fabs(edge) + view - half;
    }
    if (position < -5.0F) {
        return (position + 10.0F) * std::fabs(edge) - view + half;
    }
    return std::fabs(unit) * position;
}

int CountTextLines(const char* text) noexcept {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int lines = 1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r') {
            ++lines;
            // Looking one character ahead stays inside the text, since at worst it reads the
            // terminator.
            if (p[1] == '\n') {
                ++p;
            }
        } else if (*p == '\n') {
            ++lines;
        }
    }
    return lines;
}

size_t FirstTextLinesLength(const char* text, int lines) noexcept {
    if (text == nullptr || lines <= 0) {
        return 0;
    }
    int line = 1;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            // Stopping on the break itself leaves it out of the length: for "ab", CR LF, "cd", one
            // line gives 2 and two lines give 6.
            if (line == lines) {
                break;
            }
            ++line;
            if (*p == '\r' && p[1] == '\n') {
                ++p;
            }
        }
    }
    return static_cast<size_t>(p - text);
}

bool PreviewKeepsRunning(bool visible, bool buildingTexture, const PreviewMovers& movers) noexcept {
    if (!visible || buildingTexture) {
        return false;
    }
    return movers.cursorAutoHidePending || (movers.displayInfos && movers.editTimeSet) ||
           movers.noticeShown || movers.wantsAnimation || movers.drawFromZdv || movers.streamOpen ||
           (movers.fogForce == 1 && IsPreviewIntensityVisible(movers.fogIntensity));
}

int PreviewTextureSide(int size) noexcept {
    int side = 1;
    // The bound ends the doubling at 2^30, because the next power would overflow int.
    while (side < size && side <= (1 << 29)) {
        side *= 2;
    }
    return side < size ? size : side;
}

int LayoutPreviewGlyphs(PreviewGlyphBoxes& boxes, int side) noexcept {
    int x = 0;
    int y = 0;
    int rowBottom = 0;
    // Places a glyph at the pen, wrapping to a new row when it does not fit the side; the row's
    // bottom counts the glyph where it lands.
    const auto place = [&](const PreviewGlyphBox& box) {
        // This runs before the wrap test, so a glyph that wraps also raises the row it leaves.
        // After a row of height 10, a wrapping glyph of height 20 starts its new row at 24, not
        // 14.
        rowBottom = std::max(rowBottom, y + box.height + 4);
        if (x + box.width + 4 > side) {
            x = 0;
            y = rowBottom;
            rowBottom = std::max(rowBottom, y + box.height + 4);
        }
    };
    for (PreviewGlyphBox& box : boxes) {
        if (!box.present) {
            continue;
        }
        place(box);
        box.plain[0] = x + 2;
        box.plain[1] = y + 2;
        box.plain[2] = x + 2 + box.width;
        box.plain[3] = y + 2 + box.height;
        x += box.width + 4;
    }
    for (PreviewGlyphBox& box : boxes) {
        if (!box.present) {
            continue;
        }
        place(box);
        // The halo is the plain box grown by one pixel on each side, within the same cell: for
        // width 10 the cell is 14 wide, plain spans 2..12 and halo 1..13.
        box.halo[0] = x + 1;
        box.halo[1] = y + 1;
        box.halo[2] = x + 3 + box.width;
        box.halo[3] = y + 3 + box.height;
        x += box.width + 4;
    }
    return rowBottom;
}

int SizePreviewGlyphAtlas(PreviewGlyphBoxes& boxes) noexcept {
    long long area = 0;
    for (const PreviewGlyphBox& box : boxes) {
        if (box.present) {
            // Two cells of w + 4 by h + 4, one per copy: a 10 x 12 glyph counts 28 x 16 = 448, so
            // the search starts from side 32.
            area += static_cast<long long>(2 * box.width + 8) * (box.height + 4);
        }
    }
    int side = 1;
    while (static_cast<long long>(side) * side < area && side < (1 << 30)) {
        side *= 2;
    }
    // The area ignores the room lost at row ends, so the layout has the last word. Each try
    // overwrites the boxes, and the final one leaves them matching the returned side.
    while (LayoutPreviewGlyphs(boxes, side) > side && side < (1 << 30)) {
        side *= 2;
    }
    return side;
}

PreviewOpenGlSwitches PreviewDriverSwitches(const char* renderer, float maxLineWidth) noexcept {
    std::string text(renderer != nullptr ? renderer : "");
    for (char& c : text) {
        // Passing a negative char to tolower is undefined, hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto contains = [&text](const char* word) {
        return text.find(word) != std::string::npos;
    };
    PreviewOpenGlSwitches switches;
    if (!contains("radeon")) {
        switches.fog3d = false;
        switches.beamProfile = true;
        // The software renderer is tested before the line width, so its width plays no part in the
        // choice.
        if (contains("microsoft") || contains("gdi")) {
            switches.enhancedLines = true;
            switches.polygonSmooth = false;
        } else if (maxLineWidth >= 1.49F) {
            switches.enhancedLines = false;
        } else {
            switches.enhancedLines = true;
            switches.enhancedLinesBeam = true;
        }
    } else if (contains("radeon 7000")) {
        switches.fog3d = false;
    }
    return switches;
}
