#include "previewwindow/LPreviewScreenshots.h"

#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "previewwindow/LPreviewScreenshotHost.h"
#include "system/base/MemHelpers.h"
#include "system/files/CDirEntryItor.h"
#include "system/files/XAFsName.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Read-back: bands start at this many rows and halve while the driver leaves them untouched.
constexpr int kReadBandRows = 1024;
constexpr int kReadSmallBand = 128;
constexpr int kReadAttempts = 5;
constexpr std::array<uint32_t, 2> kReadGuards = {0x12345678U, 0x9ABCFEF0U};

// The window sizes of the all-sizes series, in order.
constexpr std::array<std::array<int, 2>, 10> kSeriesSizes = {{{160, 120},
                                                              {320, 240},
                                                              {640, 480},
                                                              {800, 600},
                                                              {1024, 768},
                                                              {1024, 1024},
                                                              {1280, 1024},
                                                              {1280, 1280},
                                                              {1600, 1200},
                                                              {2048, 1536}}};

void ScreenshotGlReadPixels(int x, int y, int width, int height, unsigned format, unsigned type,
                            void* pixels) {
    glReadPixels(x, y, width, height, format, type, pixels);
}

// Writes the guard words into the band's first two pixels (as far as the band has them).
void ScreenshotPutGuards(uint8_t* band, int pixels, const std::array<uint32_t, 2>& guards) {
    for (int i = 0; i < 2 && i < pixels; ++i) {
        std::memcpy(band + 4 * i, &guards[static_cast<size_t>(i)], 4);
    }
}

bool ScreenshotGuardsIntact(const uint8_t* band, int pixels,
                            const std::array<uint32_t, 2>& guards) {
    for (int i = 0; i < 2 && i < pixels; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, band + 4 * i, 4);
        if (word != guards[static_cast<size_t>(i)]) {
            return false;
        }
    }
    return true;
}

constexpr TakenFolder::Missing kMake = TakenFolder::Missing::Create;

std::string ScreenshotSizeText(int width, int height) {
    char text[32];
    std::snprintf(text, sizeof(text), "%dx%d", width, height);
    return text;
}

} // namespace

HBitmap LPreviewScreenshots::ReadPixels(bool flip) {
    if (m_host.ScreenshotWindow() == nullptr || !m_host.MakeGlCurrent()) {
        return {};
    }
    RECT client{};
    ::GetClientRect(m_host.ScreenshotWindow(), &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const PixelReader read = m_pixelReader != nullptr ? m_pixelReader : &ScreenshotGlReadPixels;
    // The driver wrote a band when a guard word changed. A small band whose guards stand is
    // read again with the guards inverted, so that a picture that happens to hold the guard
    // colours still passes and a driver that writes nothing never does.
    const auto readBand = [&](uint8_t* band, int row, int rows) {
        std::array<uint32_t, 2> guards = kReadGuards;
        for (int pass = 0; pass < 2; ++pass) {
            ScreenshotPutGuards(band, width * rows, guards);
            read(0, row, width, rows, GL_BGRA_EXT, GL_UNSIGNED_BYTE, band);
            if (glGetError() != GL_NO_ERROR) {
                return false;
            }
            if (!ScreenshotGuardsIntact(band, width * rows, guards)) {
                return true;
            }
            if (rows >= kReadSmallBand) {
                return false;
            }
            guards = {~kReadGuards[0], ~kReadGuards[1]};
        }
        return false;
    };
    const auto capture = [&]() -> HBitmap {
        HBitmap bitmap = HBitmap::CreateRGB32("SuperPreview", width, height, false, false);
        if (bitmap.GetHeader() == nullptr) {
            return {};
        }
        m_host.Render();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int pending = 0; pending < 16 && glGetError() != GL_NO_ERROR; ++pending) {
        }
        int band = kReadBandRows;
        for (int row = 0; row < height;) {
            const int rows = std::min(height - row, band);
            if (readBand(bitmap.GetRow(row), row, rows)) {
                row += rows;
                continue;
            }
            band /= 2;
            if (band == 0) {
                return {};
            }
        }
        return bitmap;
    };

    HBitmap result;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        result = capture();
        const HBitmap second = capture();
        if (result.GetHeader() == nullptr || second.GetHeader() == nullptr) {
            return {};
        }
        if (MemEqual(result.GetRow(0), static_cast<ptrdiff_t>(width) * height * 4,
                     second.GetRow(0)) != 0) {
            break;
        }
    }
    if (!flip) {
        return result;
    }
    // Mirrored top to bottom row by row: the same picture as a scaling to (width, -height).
    HBitmap mirrored = HBitmap::CreateRGB32("SuperPreview", width, height, false, false);
    if (mirrored.GetHeader() == nullptr) {
        return {};
    }
    for (int row = 0; row < height; ++row) {
        std::memcpy(mirrored.GetRow(row), result.GetRow(height - 1 - row),
                    static_cast<size_t>(width) * 4);
    }
    return mirrored;
}

bool LPreviewScreenshots::SaveScreenshot(const TakenFolder& in, const char* name, int w, int h) {
    const HBitmap picture = ReadPixels(true);
    if (picture.GetHeader() == nullptr) {
        return false;
    }
    const std::string size = ScreenshotSizeText(w, h);
    TakenFolder at;
    const std::string file = std::string(name) + "-" + size + ".bmp";
    const bool saved =
        at.OpenIn(in, size, kMake) == 0 && !picture.SaveBMPFile(at, file.c_str()).IsError();
    m_lastSeries.written += saved ? 1 : 0;
    return saved;
}

bool LPreviewScreenshots::ScreenshotAtSize(const TakenFolder& in, const char* name, int w, int h) {
    const HWND window = m_host.ScreenshotWindow();
    if (window == nullptr) {
        return false;
    }
    RECT outer{};
    RECT client{};
    ::GetWindowRect(window, &outer);
    ::GetClientRect(window, &client);
    // The picture is the client area: the window's frame comes on top of the size named.
    const int frameWidth = (outer.right - outer.left) - (client.right - client.left);
    const int frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    // Past the tracking sizes, which keep a window's frame to the screen: the client area takes
    // the screen's size too.
    constexpr UINT kFlags =
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING;
    ::SetWindowPos(window, nullptr, 0, 0, w + frameWidth, h + frameHeight, kFlags);
    ::GetClientRect(window, &client);
    const bool sized = client.right - client.left == w && client.bottom - client.top == h;
    // A frame shown at the new size first: on the X server the driver draws a grown window at its
    // new size only once a frame was shown, and a read-back before that holds the old picture.
    m_host.RedrawNow();
    const bool saved = sized && SaveScreenshot(in, name, w, h);
    ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   kFlags);
    return saved;
}

bool LPreviewScreenshots::SaveScreenshotSeries(bool allSizes) {
    m_lastSeries = SeriesReport{};
    const HWND window = m_host.ScreenshotWindow();
    if (window == nullptr) {
        return false;
    }
    // The temporary folder: "TMP", else "TMPDIR", else the system's.
    char temp[1024] = {};
    const DWORD length = ::GetTempPathA(sizeof(temp), temp);
    if (length == 0 || length >= sizeof(temp)) {
        return false;
    }
    // "SuperPreview/Bmp" in the temporary folder, never through a link planted there.
    const XAFsName<char> tempPath = StripTrailingSlashes(XAFsName<char>(temp));
    const XAFsName<char> series = tempPath.CombineAsWritten("SuperPreview").CombineAsWritten("Bmp");
    std::string linux;
    TakenFolder held[3];
    if (!TranslatePath(tempPath.CStr(), linux) || held[0].Open(linux) != 0 ||
        held[1].OpenIn(held[0], "SuperPreview", kMake) != 0 ||
        held[2].OpenIn(held[1], "Bmp", kMake) != 0) {
        return false;
    }
    m_lastSeries.folder = series.CStr();
    RECT client{};
    ::GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const std::string size = ScreenshotSizeText(width, height);

    // A shot of a stream is named after the file and the play position, so that it can be
    // traced back to both (a shot at the same place replaces the earlier one); without a stream
    // the next number whose shot at this size does not exist yet.
    std::string base;
    m_host.ScreenshotBaseName(base);
    if (base.empty()) {
        for (;;) {
            char name[32];
            std::snprintf(name, sizeof(name), "SuperPreview-%04i", m_counter++);
            base = name;
            const std::string pattern = std::string(name) + "*.bmp";
            CDirEntryItor existing(
                series.CombineAsWritten(size.c_str()).CombineAsWritten(pattern.c_str()).CStr());
            if (!existing.IsCurrent()) {
                break;
            }
        }
    }
    if (SaveScreenshot(held[2], base.c_str(), width, height)) {
        m_lastSeries.shot = series.CombineAsWritten(size.c_str())
                                .CombineAsWritten((base + "-" + size + ".bmp").c_str())
                                .CStr();
    }

    if (allSizes) {
        const HWND top = m_host.TopLevelWindow();
        if (top != nullptr && (::IsIconic(top) != FALSE || ::IsZoomed(top) != FALSE)) {
            ::ShowWindow(top, SW_RESTORE);
        }
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        bool screenListed = false;
        // The window's own size was shot above: shot again it would replace that file.
        const auto shot = [&](int w, int h) {
            return (w == width && h == height) || ScreenshotAtSize(held[2], base.c_str(), w, h);
        };
        for (const auto& [w, h] : kSeriesSizes) {
            if (w > screenWidth || h > screenHeight) {
                continue;
            }
            screenListed = screenListed || (w == screenWidth && h == screenHeight);
            if (!shot(w, h)) {
                return false;
            }
        }
        if (!screenListed && !shot(screenWidth, screenHeight)) {
            return false;
        }
    }
    m_host.RedrawNow();
    return true;
}

std::string LPreviewScreenshots::SeriesNotice() const {
    // The Linux paths in the windows' code page, as the user reads them elsewhere.
    const auto shown = [](const std::string& name) {
        std::string path = name;
        static_cast<void>(UserPathOf(name.c_str(), PathText::kWindows1252, path));
        return path;
    };
    const SeriesReport& series = m_lastSeries;
    std::string notice;
    if (!series.shot.empty()) {
        const XAFsName<char> shot(series.shot.c_str());
        notice = "Screenshot written in\r" + shown(std::string(shot.GetDirectory().CStr())) + "\r" +
                 shot.GetFileName().CStr();
        if (series.written > 1) {
            notice += "\rand " + std::to_string(series.written - 1) +
                      " more, a folder for each size, in\r" + shown(series.folder);
        }
    } else {
        notice = "No screenshot could be written";
        if (!series.folder.empty()) {
            notice += " in\r" + shown(series.folder);
        } else {
            notice += ": the temporary folder's \"SuperPreview/Bmp\" cannot be taken";
        }
    }
    return notice;
}
