#pragma once

// The frame buffer: a bitmap of 64-bit pixels in memory. Row 0 is the top row. The host shows it
// in no window of its own: RefreshWindow runs the bitmap's refresh hook, if the host program set
// one, so that it can show or save what the renderer drew.

#include "platform/gdi/Gdi.h"
#include "platform/host/HostTypes.h"

#include <functional>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

class TakenFolder;

/// A pixel: 16 bits each of red, green, blue and alpha.
struct BMM_Color_64 {
    WORD r = 0;
    WORD g = 0;
    WORD b = 0;
    WORD a = 0;

    bool operator==(const BMM_Color_64& other) const = default;
};

/// The description a bitmap is made from.
class BitmapInfo {
public:
    int Width() const { return width; }
    int Height() const { return height; }
    void SetWidth(int w) { width = w; }
    void SetHeight(int h) { height = h; }

private:
    int width = 0;
    int height = 0;
};

/// The pixels of a bitmap. A run of pixels lies within one row: calls whose run leaves the row
/// or the bitmap do nothing and return 0.
class BitmapStorage {
public:
    int Width() const { return width; }
    int Height() const { return height; }
    /// Reads `count` pixels from (x, y) on to the right; 1 when it did, 0 otherwise.
    int GetPixels(int x, int y, int count, BMM_Color_64* pixels) const;
    /// Writes `count` pixels from (x, y) on to the right; 1 when it did, 0 otherwise.
    int PutPixels(int x, int y, int count, const BMM_Color_64* pixels);
    /// The pixels of row `y` (`Width()` of them, left to right), for drawing that reaches them
    /// directly; null for a row outside the bitmap. Valid while the bitmap lives.
    BMM_Color_64* GetRow(int y);

private:
    friend class Bitmap;

    bool Run(int x, int y, int count) const;

    int width = 0;
    int height = 0;
    std::vector<BMM_Color_64> pixels;
};

class Bitmap : public MaxHeapOperators {
public:
    /// A bitmap of the description's size, every pixel zero; null when the size is negative, has
    /// more than 2^28 pixels, or memory runs out.
    static Bitmap* Create(const BitmapInfo& info);
    void DeleteThis() { delete this; }

    int Width() const { return storage.width; }
    int Height() const { return storage.height; }
    BitmapStorage* Storage() { return &storage; }

    /// Sets every pixel to the colour; returns 1.
    int Fill(int r, int g, int b, int alpha);
    int GetPixels(int x, int y, int count, BMM_Color_64* pixels) const {
        return storage.GetPixels(x, y, count, pixels);
    }
    int PutPixels(int x, int y, int count, const BMM_Color_64* pixels) {
        return storage.PutPixels(x, y, count, pixels);
    }

    /// Host: writes the bitmap as a PNG file of 16-bit red, green, blue and alpha, through a
    /// temporary file and a rename. False, with `error` set and an older file kept, when the
    /// bitmap is empty or the file cannot be written.
    bool WritePng(const std::string& path, std::string& error) const;

    /// Host: WritePng for the file `name` (a plain name) of the held folder `folder`
    /// (TakenFolder.h), made and put in place through the folder's descriptor and never through
    /// a link at the name; `path` names the file in `error`.
    bool WritePng(const TakenFolder& folder, const std::string& name, const std::string& path,
                  std::string& error) const;

    /// Shows the bitmap (or the part in `rect`) anew: runs the refresh hook.
    void RefreshWindow(RECT* rect = nullptr);
    /// The host program's hook that RefreshWindow runs; an empty one removes it.
    void SetRefreshHook(std::function<void(Bitmap&, const RECT*)> hook);

private:
    Bitmap() = default;

    BitmapStorage storage;
    std::function<void(Bitmap&, const RECT*)> refreshHook;
};

#pragma GCC visibility pop
