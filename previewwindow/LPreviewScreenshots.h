#pragma once

// The Super Preview's screenshots: the client area read back from the driver (with guards that
// catch a driver that writes nothing), a shot written as a bitmap file into a folder per size,
// and the series of shots of the key, at the current size and at every listed size that fits the
// screen. What it needs of the window goes through LPreviewScreenshotHost.
//
// Invariants:
// - A read-back is trusted only when two captures in a row are equal (up to five tries) and every
//   band of rows it read had its guard words overwritten.
// - A shot at another size puts the window's outer size back afterwards, also when it fails.
// - Every picture written is as large as its name says, and a series writes each size once.
// - `m_counter` only grows: a numbered shot never replaces an earlier one of this window.
// - User-interface thread only, with the window's context current while it reads.

#include "platform/win/TakenFolder.h"
#include "system/bitmaps/HBitmap.h"

#include <string>

class LPreviewScreenshotHost;

class LPreviewScreenshots {
public:
    /// Shots of the window `host` stands for (borrowed for the object's life).
    explicit LPreviewScreenshots(LPreviewScreenshotHost& host) noexcept : m_host(host) {}
    LPreviewScreenshots(const LPreviewScreenshots&) = delete;
    LPreviewScreenshots& operator=(const LPreviewScreenshots&) = delete;

    /// Renders a frame and reads the client area back (two equal captures, up to five tries);
    /// with `flip` the first row is the top of the picture. Empty on failure.
    [[nodiscard]] HBitmap ReadPixels(bool flip);
    /// Writes the picture as "<w>x<h>/<base>-<w>x<h>.bmp" in `folder`, never through a link.
    bool SaveScreenshot(const TakenFolder& folder, const char* base, int width, int height);
    /// A shot into the temporary folder's "SuperPreview/Bmp" (never through a planted link),
    /// named after what the window shows (the host's base name), else numbered
    /// "SuperPreview-NNNN"; with `allSizes` also one for every listed window size that fits.
    bool SaveScreenshotSeries(bool allSizes);
    /// What the last series wrote, for the user to be told: how many shots, the shot at the
    /// window's size (the system's name of its file; empty when it was not written) and the
    /// series' folder (empty when it could not be taken).
    struct SeriesReport {
        int written = 0;
        std::string shot;
        std::string folder;
    };
    [[nodiscard]] const SeriesReport& LastSeries() const noexcept { return m_lastSeries; }
    /// What the user is told of the last series: where the shot at the window's size went (the
    /// Linux paths, its folder and name on lines of their own, CR between lines) and how many
    /// more files the series wrote, or that none could be written and where they were to go.
    [[nodiscard]] std::string SeriesNotice() const;
    /// The call that reads pixel rows back (glReadPixels's arguments); null restores
    /// glReadPixels. Tests put a driver that misbehaves in its place.
    using PixelReader = void (*)(int x, int y, int width, int height, unsigned format,
                                 unsigned type, void* pixels);
    void SetPixelReader(PixelReader reader) noexcept { m_pixelReader = reader; }
    /// The number the next numbered shot tries first.
    [[nodiscard]] int GetScreenshotCounter() const noexcept { return m_counter; }

private:
    /// SaveScreenshot with the window's client area sized to `width` x `height` for the shot
    /// (its frame added to its outer size); false, nothing written, when the window does not
    /// take that size (a window manager that keeps it to the screen).
    bool ScreenshotAtSize(const TakenFolder& folder, const char* base, int width, int height);

    LPreviewScreenshotHost& m_host;
    int m_counter = 0;
    SeriesReport m_lastSeries;
    PixelReader m_pixelReader = nullptr;
};
