// The interactive result over the viewport: the converted picture as lines and markers, and the
// status text, through the viewport's graphics window.
//
// Mapping: the frame's longer side spans the picture's -1..1, s = max(frameWidth, frameHeight) / 2
// pixels per unit, around the window's centre (cx, cy). The picture's y points up (the frame
// buffer flips it into its rows), the window's rows count down, so a point (x, y) lands on the
// pixel (cx + s x, cy - s y), truncated toward zero: a stroke in the picture's upper half shows
// in the viewport's upper half, as in the frame buffer.

#include "conversion/LCvtPars.h"
#include "conversion/binding/LCvtParManager.h"
#include "platform/host/ColorManager.h"
#include "platform/host/Viewport.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/base/XAString.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cmath>

namespace {

/// The longest pause the timing line shows between two of its lines, ticks.
constexpr int32_t kMaxStatusPauseTicks = 9999;
/// Ticks of the system clock in a second.
constexpr double kSysTicksPerSecond = 100.0;
/// The host's user-interface colour that viewports are cleared with.
constexpr int kViewportClearColor = 41;
/// Where the status lines start, and how far apart they are, pixels.
constexpr int kStatusX = 10;
constexpr int kStatusY = 10;
constexpr int kStatusLineStep = 20;

/// A COLORREF (red in the low byte) as the graphics window's colour.
Point3 ViewportColourOf(uint32_t rgb) {
    return Point3(static_cast<float>(rgb & 0xffu) / 255.0f,
                  static_cast<float>((rgb >> 8) & 0xffu) / 255.0f,
                  static_cast<float>((rgb >> 16) & 0xffu) / 255.0f);
}

/// The window's pixel mapping of picture points.
struct ViewportMapping {
    double cx = 0.0;
    double cy = 0.0;
    double s = 0.0;
    int width = 1;
    int height = 1;

    /// The pixel of (x, y) clamped into the window; false for a coordinate that is not finite.
    /// Clamped before the conversion to int, so that no finite value overflows it.
    bool Map(double x, double y, IPoint3& r_pixel) const {
        const double px = cx + s * x;
        const double py = cy - s * y;
        if (!std::isfinite(px) || !std::isfinite(py)) {
            return false;
        }
        r_pixel = IPoint3(static_cast<int>(std::clamp(px, 0.0, width - 1.0)),
                          static_cast<int>(std::clamp(py, 0.0, height - 1.0)), 0);
        return true;
    }
};

/// The half-size of a marker of half-size `r` that fits into `extent` pixels, and `v` moved so
/// that the marker lies inside [0, extent - 1]. The half-size shrinks first, so that the range
/// the centre is clamped into never inverts.
int FitMarker(int v, int& r, int extent) {
    r = std::clamp(r, 0, (extent - 1) / 2);
    return std::clamp(v, r, extent - 1 - r);
}

void DrawViewportLine(GraphicsWindow& gw, int x1, int y1, int x2, int y2) {
    IPoint3 line[2] = {IPoint3(x1, y1, 0), IPoint3(x2, y2, 0)};
    gw.hPolyline(2, line, nullptr, FALSE, nullptr);
}

/// A marker of half-size `r` around `at` (fitted into the window): the diagonal cross, with
/// `upright` also the upright one; `diagonal` false draws the upright cross alone.
void DrawMarker(GraphicsWindow& gw, IPoint3 at, int r, bool diagonal, bool upright) {
    const int x = FitMarker(at.x, r, gw.getWinSizeX());
    const int y = FitMarker(at.y, r, gw.getWinSizeY());
    if (diagonal) {
        DrawViewportLine(gw, x - r, y - r, x + r, y + r);
        DrawViewportLine(gw, x - r, y + r, x + r, y - r);
    }
    if (upright) {
        DrawViewportLine(gw, x - r, y, x + r, y);
        DrawViewportLine(gw, x, y - r, x, y + r);
    }
}

} // namespace

void LVorpaneRenderer::UpdateDisplayRate() noexcept {
    LRenderResult& result = renderResult;
    if (result.displayedPointCount > 0) {
        result.displayRate =
            std::min(cvtPars.o_scp_freq * 1000.0 / result.displayedPointCount, kMaxDisplayRate);
    }
}

void LVorpaneRenderer::DrawViewportResult(const LPic* picture) {
    GraphicsWindow* gw = currentGraphicsWindow;
    if (!cvtPars.o_max_display_in_views || gw == nullptr || picture == nullptr) {
        return;
    }
    if (cvtPars.o_max_clear_bg) {
        gw->setColor(CLEAR_COLOR, 0.0f, 0.0f, 0.0f);
        gw->clearScreen(nullptr);
        gw->setColor(CLEAR_COLOR, ViewportColourOf(GetUIColor(kViewportClearColor)));
    }
    const int32_t n = picture->GetCount();
    if (n - 1 < 1) {
        return;
    }
    gw->setRndLimits(GW_WIREFRAME);

    ViewportMapping mapping;
    mapping.width = gw->getWinSizeX();
    mapping.height = gw->getWinSizeY();
    mapping.s = std::max(frameWidth, frameHeight) / 2.0;
    mapping.cx = mapping.width / 2.0;
    mapping.cy = mapping.height / 2.0;
    const bool palette = UsesPaletteColors(cvtPars);

    Material material;
    material.Kd = Point3(1.0f, 1.0f, 1.0f);
    uint32_t materialRgb = 0xffffffu;
    gw->setMaterial(material);
    // Each point is mapped once: a segment's end is the next one's start.
    IPoint3 end;
    bool endMapped = false;
    bool endValid = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const LPicPoint& a = (*picture)[i];
        if (a.blank) {
            endMapped = false;
            continue;
        }
        IPoint3 line[2];
        const bool startValid = endMapped ? endValid : mapping.Map(a.x, a.y, line[0]);
        if (endMapped) {
            line[0] = end;
        }
        const LPicPoint& b = (*picture)[i + 1];
        endValid = mapping.Map(b.x, b.y, end);
        endMapped = true;
        if (!startValid || !endValid) {
            continue;
        }
        line[1] = end;
        const uint32_t rgb = a.color.ToColorRef(palette) & 0xffffffu;
        if (rgb != materialRgb) {
            materialRgb = rgb;
            material.Kd = ViewportColourOf(rgb);
            gw->setMaterial(material);
        }
        if (line[0] == line[1]) {
            ++line[1].x;
        }
        gw->hPolyline(2, line, nullptr, FALSE, nullptr);
    }

    const bool repeats = cvtPars.o_max_repeat_in_views;
    const bool allPoints = cvtPars.o_max_all_points_in_views;
    if (!repeats && !allPoints) {
        return;
    }
    // A cross on every point that dwells (its repeat count as half-size; at least 4 where a
    // stroke starts or ends), with all points a small cross on each lit point.
    material.Kd = Point3(1.0f, 1.0f, 1.0f);
    gw->setMaterial(material);
    bool previousBlank = true;
    for (int32_t j = 0; j < n; ++j) {
        const LPicPoint& p = (*picture)[j];
        int32_t r = p.repeat;
        const bool blank = j == n - 1 ? true : p.blank;
        const bool change = previousBlank != blank;
        if (change && r < 1) {
            r = 1;
        }
        if ((!previousBlank || !blank) && (allPoints || (repeats && r > 0))) {
            if (change && r >= 1 && r <= 3) {
                r = 4;
            }
            IPoint3 at;
            if (mapping.Map(p.x, p.y, at)) {
                if (repeats && r > 0) {
                    DrawMarker(*gw, at, r, true, r >= 40);
                } else {
                    DrawMarker(*gw, at, 1, false, true);
                }
            }
        }
        previousBlank = p.blank;
    }
}

void LVorpaneRenderer::DrawStatusText(ViewportStatus& status) {
    GraphicsWindow* gw = currentGraphicsWindow;
    if (gw == nullptr) {
        return;
    }
    const LRenderResult& result = renderResult;
    IPoint3 at(kStatusX, kStatusY, 0);
    const auto line = [&](const XAString<char>& text) {
        gw->hText(&at, text.CStr());
        at.y += kStatusLineStep;
    };

    if (result.resultPointCount >= 0) {
        gw->setColor(TEXT_COLOR, 0.8f, 0.8f, 0.8f);
    } else {
        gw->setColor(TEXT_COLOR, 1.0f, 0.3f, 0.3f);
    }
    const LCvtParManager* manager = GetCvtParManager();
    const bool renderSet =
        manager != nullptr && manager->GetActiveSetIndex() == LCvtParManager::kRenderSet;
    const char* prefix = renderSet ? "R: " : "I: ";
    const char* suffix = status.locked ? " locked" : "";
    const double rate = result.displayRate;
    if (IsLD2000DeviceName(cvtPars.o_zdv_addr_or_name.CStr())) {
        line(XAString<char>::Format("%s%f Hz, %d pts%s", prefix, rate, 3, 1,
                                    result.displayedPointCount, suffix));
    } else {
        line(XAString<char>::Format("%s%f Hz, %d pts (%d dpts)%s", prefix, rate, 3, 1,
                                    result.resultPointCount, result.displayedPointCount, suffix));
    }

    if (interactiveMode && cvtPars.o_max_enable_zdv_conversion &&
        cvtPars.o_max_enable_zdv_display) {
        const char* device =
            !cvtPars.o_zdv_addr_or_name.IsEmpty()
                ? cvtPars.o_zdv_addr_or_name.CStr()
                : (!result.connectedDeviceName.IsEmpty() ? result.connectedDeviceName.CStr()
                                                         : "ZDV");
        gw->setColor(TEXT_COLOR, 1.0f, 0.3f, 0.3f);
        line(XAString<char>::Format("Display On %s", device));
    }

    if (cvtPars.o_max_display_timing) {
        const double extraction =
            result.extractionEndTicks != 0
                ? (result.extractionEndTicks - result.frameStartTicks) / kSysTicksPerSecond
                : 0.0;
        const double output =
            result.frameEndTicks != 0
                ? (result.frameEndTicks - result.extractionEndTicks) / kSysTicksPerSecond
                : 0.0;
        const int32_t now = GetSysTicks();
        const auto pause = static_cast<int32_t>(
            std::min<int64_t>(int64_t{now} - status.lastStatusTicks, kMaxStatusPauseTicks));
        status.lastStatusTicks = now;
        ++status.statusCount;
        XAString<char> text = XAString<char>::Format(
            "%fs:%fs %fs (%d, t:%d, ths:%d, ti:%d)", extraction, 2, 2, output, 2, 2,
            pause / kSysTicksPerSecond, 2, 2, status.statusCount, geometry.clipTriangles.GetCount(),
            geometry.treeNodes.GetCount(), geometry.triLists.GetCount());
        if (!result.connectedDeviceName.IsEmpty()) {
            text = XAString<char>::Format("%s %s", text.CStr(), result.connectedDeviceName.CStr());
        }
        gw->setColor(TEXT_COLOR, 0.8f, 0.8f, 0.8f);
        line(text);
    }
}
