// The renderer's frame buffer, its check that an output file can be written, and its message
// boxes.
//
// Drawing: a picture's x and y run from -1 to 1 over the longer side of the frame, centred, y up;
// the bitmap's row 0 is its top. Each lit segment becomes a line 1.5 pixels wide: for each column
// (row, for a steep line) the rows from y - 0.75 to y + 0.75, the two edge rows with their
// fractional coverage. Pixels lighten (each channel the larger of old and new), so crossing
// lines and overlapping edges never darken and never sum.

#include "conversion/binding/ConversionCounters.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/record/LCvtPars.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/outputs/RenderOutputSet.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"
#include "plugin/LVorpaneRenderer.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/files/FsFileInfo.h"
#include "system/files/FsLayer.h"
#include "system/files/LTmpFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// An 8-bit channel at full coverage becomes its 16-bit value: 257 x 65536.
constexpr double kCoverageScale = 16842752.0;
// Half the line's width in pixels.
constexpr double kHalfWidth = 0.75;

bool Finite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

bool LVorpaneRenderer::UsesPaletteColors(const LCvtPars& pars) noexcept {
    return pars.o_display_zdv_color && !pars.o_color_hsv && !pars.o_ilda_palette &&
           !pars.o_pangolin_palette;
}

void LVorpaneRenderer::DrawToFrameBuffer(Bitmap& bitmap, int32_t width, int32_t height,
                                         const LPic* picture, bool paletteColors) {
    if (picture == nullptr) {
        return;
    }
    bitmap.Fill(0, 0, 0, 0xffff);
    const int32_t n = picture->GetCount();
    if (n - 1 > 0) {
        const double cx = width / 2.0;
        const double cy = height / 2.0;
        const double s = width > height ? cx : cy;
        for (int32_t i = 0; i + 1 < n; ++i) {
            const LPicPoint& a = (*picture)[i];
            if (a.blank) {
                continue;
            }
            const LPicPoint& b = (*picture)[i + 1];
            DrawSegmentToBitmap(bitmap, cx + s * a.x, cy + s * a.y, cx + s * b.x, cy + s * b.y,
                                a.color.ToColorRef(paletteColors));
        }
    }
    bitmap.RefreshWindow();
}

void LVorpaneRenderer::DrawSegmentToBitmap(Bitmap& bitmap, double x1, double y1, double x2,
                                           double y2, uint32_t rgb) {
    if (!Finite(x1, y1, x2, y2)) {
        return;
    }
    const double w = bitmap.Width();
    const double h = bitmap.Height();
    // Bitmap rows count from the top. The frame's edges are kept where they fall, one past the
    // last column on the right and one above the first row at the top (y = h is row -1), so a
    // line that reaches an edge keeps its slope: a cropped frame then draws the pixels of its
    // region in the whole frame. Ends further out are clamped to the edges.
    x1 = std::clamp(x1, 0.0, w);
    x2 = std::clamp(x2, 0.0, w);
    y1 = std::clamp(h - 1.0 - y1, -1.0, h);
    y2 = std::clamp(h - 1.0 - y2, -1.0, h);
    // Along the major axis u, across it v; plot takes (u, v) in the bitmap's (column, row).
    const bool xMajor = std::fabs(y2 - y1) <= std::fabs(x2 - x1);
    const double u1 = xMajor ? x1 : y1;
    const double u2 = xMajor ? x2 : y2;
    const double v1 = xMajor ? y1 : x1;
    const double v2 = xMajor ? y2 : x2;
    const bool up = u2 >= u1;
    const auto first = static_cast<int32_t>(std::floor(up ? u1 - 0.5 : u1 + 0.5));
    const auto last = static_cast<int32_t>(std::floor(up ? u2 + 0.5 : u2 - 0.5));
    double slope = 0.0;
    double v = v1;
    if (std::fabs(u2 - u1) > 1e-6) {
        slope = (v2 - v1) / (u2 - u1);
        v = v1 + slope * (first + 0.5 - u1);
    }
    const int32_t step = up ? 1 : -1;
    const auto plot = [&](int32_t u, int32_t across, double coverage) {
        if (xMajor) {
            PlotPixel(bitmap, u, across, coverage, rgb);
        } else {
            PlotPixel(bitmap, across, u, coverage, rgb);
        }
    };
    for (int32_t u = first;; u += step) {
        const double lo = v - kHalfWidth;
        const double hi = v + kHalfWidth;
        const auto i = static_cast<int32_t>(std::floor(lo));
        const auto j = static_cast<int32_t>(std::floor(hi));
        plot(u, i, 1.0 - (lo - i));
        for (int32_t row = i + 1; row < j; ++row) {
            plot(u, row, 1.0);
        }
        plot(u, j, hi - j);
        if (u == last) {
            break;
        }
        v += up ? slope : -slope;
    }
}

void LVorpaneRenderer::PlotPixel(Bitmap& bitmap, int32_t x, int32_t y, double coverage,
                                 uint32_t rgb) {
    if (x < 0 || x >= bitmap.Width()) {
        return;
    }
    BMM_Color_64* row = bitmap.Storage()->GetRow(y);
    if (row == nullptr) {
        return;
    }
    const auto w = static_cast<uint32_t>(std::clamp(coverage, 0.0, 1.0) * kCoverageScale);
    const auto channel = [w](uint32_t value) { return static_cast<WORD>((value * w) >> 16); };
    BMM_Color_64& pixel = row[x];
    pixel.r = std::max(pixel.r, channel(rgb & 0xffu));
    pixel.g = std::max(pixel.g, channel((rgb >> 8) & 0xffu));
    pixel.b = std::max(pixel.b, channel((rgb >> 16) & 0xffu));
    pixel.a = std::max(pixel.a, channel(255u));
}

CError LVorpaneRenderer::CheckOutputFileIn(const TakenFolder& folder, const char* name) {
    CError error;
    if (name != nullptr && folder.KindOf(name) == TakenFolder::Entry::Folder) {
        // As an open of the file for writing would fail (ERROR_ACCESS_DENIED), in the words
        // that say the name is a folder.
        SetLastErrorFromErrno(EISDIR);
        return MakeLastWin32Error();
    }
    // A new file beside it, made and deleted through the folder's descriptor, shows that the
    // file can be written there: it is put in place by a rename, so the file itself is never
    // opened.
    LTmpFile probe;
    if (name == nullptr || !probe.CreateForIn(folder, name)) {
        error = MakeLastWin32Error();
    }
    return error;
}

CError LVorpaneRenderer::CheckOutputFile(const XAString<char>& path) {
    CError error;
    FsFileInfo info;
    if (!path.IsEmpty() && FsGetFileInfo(path.AnsiToOem().CStr(), info) == 0 &&
        (info.attributes & FsAttribute::Folder) != 0) {
        SetLastErrorFromErrno(EISDIR);
        return MakeLastWin32Error();
    }
    // Its folders are made when missing, and a new file beside it, made and deleted through
    // its folder, shows that it can be written; an existing file is never opened.
    LTmpFile probe;
    if (!probe.CreateFor(path.CStr(), LTmpFile::MissingFolder::Create)) {
        error = MakeLastWin32Error();
    }
    return error;
}

CError LVorpaneRenderer::FolderNotTakenError(const XAString<char>& path) {
    std::string linux;
    TakenFolder probe;
    const int error = path.IsEmpty() || !TranslatePath(path.CStr(), linux)
                          ? ENOENT
                          : probe.Open(linux.rfind('/') == std::string::npos ? std::string(".")
                                       : linux.rfind('/') == 0               ? std::string("/")
                                                               : linux.substr(0, linux.rfind('/')));
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return MakeLastWin32Error();
    }
    return CError("its folder was not there when the render took its folders", 0);
}

bool LVorpaneRenderer::WriteOutputFile(const XAString<char>& path) {
    // In a render with files, through the folder its set took for the file, and nowhere else.
    std::string linux;
    std::string name;
    const RenderOutputSet* outputs = CurrentOutputs();
    const TakenFolder* folder =
        outputs != nullptr && !path.IsEmpty() && TranslatePath(path.CStr(), linux)
            ? outputs->FolderOfEntry(linux, name)
            : nullptr;
    const CError error = folder != nullptr    ? CheckOutputFileIn(*folder, name.c_str())
                         : outputs != nullptr ? FolderNotTakenError(path)
                                              : CheckOutputFile(path);
    if (error.IsError()) {
        ReportWriteError(path.CStr(), error.GetErrorText().CStr(), MB_OK, nullptr);
        return false;
    }
    return true;
}

int LVorpaneRenderer::ReportRenderFailure(const XAString<char>& errorText) {
    if (renderState.kind == LRenderKind::MaterialEditor) {
        return IDOK;
    }
    filesReport.frameFailure = errorText.CStr();
    XAString<char> text = XAString<char>("Rendering failed:\n\n") + errorText;
    if (renderState.kind == LRenderKind::Final) {
        return MessageBox(text.CStr(), MB_OK, nullptr);
    }
    LCvtParManager* manager = GetCvtParManager();
    const bool display = manager != nullptr && manager->GetWorkingRecord().o_max_enable_zdv_display;
    text += "\n\n";
    text += display ? "Select 'Cancel' to disable display in laser!\n"
                    : "Select 'Cancel' to disable interactive rendering!\n";
    text += "(Can be reenabled from vorPane max menu)";
    const int result = MessageBox(text.CStr(), MB_OKCANCEL, nullptr);
    if (result != IDOK && manager != nullptr) {
        ConversionSuppressGuard suppress;
        LCvtPars record(manager->GetWorkingRecord());
        if (display) {
            record.o_max_enable_zdv_display = false;
        } else {
            record.o_max_interactive_rendering = false;
        }
        manager->PublishRecord(record);
    }
    return result;
}
