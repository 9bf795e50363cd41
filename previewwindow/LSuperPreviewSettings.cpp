// The window's settings files (".lpp"), its background images and its screenshots.
//
// Settings file, in archive order:
//
//     version pair          3, 0
//     parameter body        the Main and Background groups (group mask 1)
//     background records    slot number (count), bitmap record; ... ; count -1
//     section flags         one bool each for sections 1, 2 and 3 (read only when the file's
//                           version reaches the section's number); a true flag is followed at
//                           once by its section
//     reserved              four counts 0 (written, never read)
//
// Section 1: float, codec options, counted string, counted byte block (read and dropped).
// Section 2: two 32-bit integers, the client width and height. Section 3: two bools (dropped).

#include "dialogs/LFileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Screen.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/LSuperPreviewModalScope.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "stream/LAviCompressOptions.h"
#include "system/archive/LArchiveFile.h"
#include "system/base/MemHelpers.h"
#include "system/files/CDirEntryItor.h"
#include "system/files/XAFsName.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kSettingsVersion = 3;
constexpr uint32_t kSettingsGroups = 0x1;
constexpr int kSettingsSlots = 8;

constexpr DWORD kBackgroundDialogFlags = 0x88100C;
constexpr const char* kBackgroundFilter =
    "All Known Formats|*.jpg;*.jpeg;*.bmp;*.png|JPEG (*.jpg, *.jpeg)|*.jpg;*.jpeg|Bitmaps "
    "(*.bmp)|*.bmp|Portable Network Graphics (*.png)|*.png|All Files (*.*)|*.*||";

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

void SettingsGlReadPixels(int x, int y, int width, int height, unsigned format, unsigned type,
                          void* pixels) {
    glReadPixels(x, y, width, height, format, type, pixels);
}

// Writes the guard words into the band's first two pixels (as far as the band has them).
void SettingsPutGuards(uint8_t* band, int pixels, const std::array<uint32_t, 2>& guards) {
    for (int i = 0; i < 2 && i < pixels; ++i) {
        std::memcpy(band + 4 * i, &guards[static_cast<size_t>(i)], 4);
    }
}

bool SettingsGuardsIntact(const uint8_t* band, int pixels, const std::array<uint32_t, 2>& guards) {
    for (int i = 0; i < 2 && i < pixels; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, band + 4 * i, 4);
        if (word != guards[static_cast<size_t>(i)]) {
            return false;
        }
    }
    return true;
}

// The folder `name` below `folder`, made when missing.
XAFsName<char> SettingsSubFolder(const XAFsName<char>& folder, const char* name) {
    XAFsName<char> sub = folder.CombineAsWritten(name);
    ::CreateDirectoryA(sub.CStr(), nullptr);
    return sub;
}

std::string SettingsSizeText(int width, int height) {
    char text[32];
    std::snprintf(text, sizeof(text), "%dx%d", width, height);
    return text;
}

// The background a load (`named` false) or a clear (`named` true) acts on: `slot` itself when it
// is 0..3; for a negative slot the first background without a file name, or the last with one;
// -1 for none or a slot of 4 or more.
int SettingsBackgroundSlot(const LSuperPreviewPars& pars, int slot, bool named) {
    constexpr int kCount = LSuperPreviewPars::kBackgroundCount;
    if (slot >= 0) {
        return slot < kCount ? slot : -1;
    }
    for (int i = 0; i < kCount; ++i) {
        const int n = named ? kCount - 1 - i : i;
        if (pars.bgFilename[n]->IsEmpty() != named) {
            return n;
        }
    }
    return -1;
}

} // namespace

bool LSuperPreview::SaveSettings(const char* path) {
    if (m_fileDialogBusy) {
        return false;
    }
    SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
    LSuperPreviewModalScope scope(*this);
    XAString<char> target(path);
    if (target.IsEmpty() && !BrowseForLppFile(target, true, this, nullptr)) {
        return false;
    }
    const CError error =
        SaveArchiveFile(target.CStr(), LSaveFolder::MustExist, [this](LArchiveBase& archive) {
            archive.WriteVersion(kSettingsVersion, 0);
            Pars().Write(archive, kSettingsGroups);
            for (int n = 0; n < kSettingsSlots; ++n) {
                const LLaserPreviewBitmap& slot = m_textures.UserBackground(n);
                if (slot.HasData()) {
                    archive.WriteCount(n);
                    slot.Write(archive);
                }
            }
            archive.WriteCount(-1);
            for (int section = 1; section <= 3; ++section) {
                archive.WriteBool(false);
            }
            for (int reserved = 0; reserved < 4; ++reserved) {
                archive.WriteCount(0);
            }
        });
    if (error.IsError()) {
        m_player.ShowLoadFailure(target.CStr(), error.GetErrorText(), "Saving failed");
        return false;
    }
    return true;
}

bool LSuperPreview::LoadSettings(const char* path) {
    if (m_fileDialogBusy) {
        return false;
    }
    SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
    LSuperPreviewModalScope scope(*this);
    XAString<char> source(path);
    if (source.IsEmpty() && !BrowseForLppFile(source, false, this, nullptr)) {
        return false;
    }

    LSuperPreviewPars pars;
    std::array<LLaserPreviewBitmap, kSettingsSlots> slots;
    int32_t width = 0;
    int32_t height = 0;
    LArchiveFile archive;
    int32_t version = 0;
    if (archive.Open(source.CStr(), LArchiveFile::kModeRead, true) &&
        archive.ReadVersionGet(kSettingsVersion, 0, version)) {
        // Fields the file lacks keep the window's values.
        pars.Assign(Pars(), kSettingsGroups);
        pars.Read(archive, false);
        // Every record takes bytes: the list cannot run on beyond the file's end.
        const int32_t size = archive.GetSize();
        while (!archive.HasError() && archive.Tell() < size) {
            const int32_t n = archive.ReadCount();
            if (n < 0 || archive.HasError()) {
                break;
            }
            if (n < kSettingsSlots) {
                slots.at(static_cast<size_t>(n)).Read(archive);
            } else {
                LLaserPreviewBitmap dropped;
                dropped.Read(archive);
            }
        }
        if (version >= 1 && !archive.HasError() && archive.ReadBool()) {
            static_cast<void>(archive.ReadFloat());
            LAviCompressOptions options;
            options.Read(archive);
            XAString<char> text;
            static_cast<void>(archive.ReadString(text, 255));
            XRef<uint8_t> block;
            ReadByteBlock(block, archive);
        }
        if (version >= 2 && !archive.HasError() && archive.ReadBool()) {
            width = static_cast<int32_t>(archive.ReadU32());
            height = static_cast<int32_t>(archive.ReadU32());
        }
        if (version >= 3 && !archive.HasError() && archive.ReadBool()) {
            static_cast<void>(archive.ReadBool());
            static_cast<void>(archive.ReadBool());
        }
    }
    if (archive.HasError()) {
        m_player.ShowLoadFailure(source.CStr(), archive.GetErrorText(), "Load failed!");
        return false;
    }
    static_cast<void>(archive.Close(false));

    // The whole file has been read: now it applies.
    if (width > 0 && height > 0) {
        // A size from the file never makes the window larger than the screen.
        SetClientSize(std::min(width, GetSystemMetrics(SM_CXSCREEN)),
                      std::min(height, GetSystemMetrics(SM_CYSCREEN)));
    }
    for (int n = 0; n < kSettingsSlots; ++n) {
        m_textures.UserBackground(n) = slots.at(static_cast<size_t>(n));
    }
    pars.PushToValues(kSettingsGroups);
    m_textures.BuildBackgroundTextures();
    RedrawNow();
    return true;
}

bool LSuperPreview::LoadBackgroundImage(const char* path, int slot, const XAString<char>* bytes) {
    slot = SettingsBackgroundSlot(Pars(), slot, false);
    if (slot < 0) {
        return false;
    }
    LLaserPreviewBitmap bitmap;
    // A picture larger than a texture is refused before it is decoded.
    const CError error =
        bitmap.LoadFile(path, bytes, 1.0F, 1.0F, 0.0F, 0.0F, 1.0F, m_gl.TextureSideLimit());
    if (error.IsError()) {
        m_player.ShowLoadFailure(path, error.GetErrorText(), "Load failed");
        return false;
    }
    LSuperPreviewPars named(Pars());
    *named.bgFilename[slot] = XAString<char>(path);
    *named.bgMode[slot] = 1;
    named.PushToValues(kSuperPreviewAllGroups);
    m_textures.UserBackground(slot) = bitmap;
    m_textures.BuildBackgroundTexture(slot);
    RedrawNow();
    return true;
}

bool LSuperPreview::ClearBackgroundImage(int slot) {
    slot = SettingsBackgroundSlot(Pars(), slot, true);
    if (slot < 0) {
        return false;
    }
    LSuperPreviewPars cleared(Pars());
    *cleared.bgMode[slot] = 2;
    *cleared.bgFilename[slot] = XAString<char>();
    cleared.PushToValues(kSuperPreviewAllGroups);
    return true;
}

void LSuperPreview::BackgroundFileDialog(int slot) {
    if (m_fileDialogBusy || slot < 0 || slot >= LSuperPreviewPars::kBackgroundCount) {
        return;
    }
    XAString<char> chosen;
    {
        SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
        LSuperPreviewModalScope scope(*this);
        LFileDialog dialog(TRUE, nullptr, Pars().bgFilename[slot]->CStr(), kBackgroundDialogFlags,
                           kBackgroundFilter, this);
        if (dialog.DoModal() != IDOK || !dialog.GetPathName(chosen)) {
            return;
        }
    }
    static_cast<void>(LoadBackgroundImage(chosen.CStr(), slot, nullptr));
}

HBitmap LSuperPreview::ReadPixels(bool flip) {
    if (m_hWnd == nullptr || !MakeGlCurrent()) {
        return {};
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const PixelReader read = m_pixelReader != nullptr ? m_pixelReader : &SettingsGlReadPixels;
    // The driver wrote a band when a guard word changed. A small band whose guards stand is
    // read again with the guards inverted, so that a picture that happens to hold the guard
    // colours still passes and a driver that writes nothing never does.
    const auto readBand = [&](uint8_t* band, int row, int rows) {
        std::array<uint32_t, 2> guards = kReadGuards;
        for (int pass = 0; pass < 2; ++pass) {
            SettingsPutGuards(band, width * rows, guards);
            read(0, row, width, rows, GL_BGRA_EXT, GL_UNSIGNED_BYTE, band);
            if (glGetError() != GL_NO_ERROR) {
                return false;
            }
            if (!SettingsGuardsIntact(band, width * rows, guards)) {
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
        Render();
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

bool LSuperPreview::SaveScreenshot(const char* base, int width, int height) {
    const HBitmap picture = ReadPixels(true);
    if (picture.GetHeader() == nullptr) {
        return false;
    }
    const XAFsName<char> basePath(base);
    const std::string size = SettingsSizeText(width, height);
    const XAFsName<char> folder =
        SettingsSubFolder(StripTrailingSlashes(basePath.GetDirectory()), size.c_str());
    const std::string name = std::string(basePath.GetFileName().CStr()) + "-" + size + ".bmp";
    return !picture.SaveBMPFile(folder.CombineAsWritten(name.c_str()).CStr()).IsError();
}

bool LSuperPreview::ScreenshotAtSize(const char* base, int width, int height) {
    if (m_hWnd == nullptr) {
        return false;
    }
    RECT outer{};
    ::GetWindowRect(m_hWnd, &outer);
    constexpr UINT kFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, kFlags);
    const bool saved = SaveScreenshot(base, width, height);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                   kFlags);
    return saved;
}

bool LSuperPreview::SaveScreenshotSeries(bool allSizes) {
    if (m_hWnd == nullptr) {
        return false;
    }
    // The temporary folder: "TMP", else "TMPDIR", else the system's.
    char temp[1024] = {};
    const DWORD length = ::GetTempPathA(sizeof(temp), temp);
    if (length == 0 || length >= sizeof(temp)) {
        return false;
    }
    const XAFsName<char> series = SettingsSubFolder(
        SettingsSubFolder(StripTrailingSlashes(XAFsName<char>(temp)), "SuperPreview"), "Bmp");
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const std::string size = SettingsSizeText(width, height);

    // A shot of a stream is named after the file and the play position, so that it can be
    // traced back to both (a shot at the same place replaces the earlier one); without a stream
    // the next number whose shot at this size does not exist yet.
    std::string streamName;
    m_player.ScreenshotBaseName(streamName);
    XAFsName<char> base;
    if (!streamName.empty()) {
        base = series.CombineAsWritten(streamName.c_str());
    } else {
        for (;;) {
            char name[32];
            std::snprintf(name, sizeof(name), "SuperPreview-%04i", m_screenshotCounter++);
            base = series.CombineAsWritten(name);
            const std::string pattern = std::string(name) + "*.bmp";
            CDirEntryItor existing(
                series.CombineAsWritten(size.c_str()).CombineAsWritten(pattern.c_str()).CStr());
            if (!existing.IsCurrent()) {
                break;
            }
        }
    }
    static_cast<void>(SaveScreenshot(base.CStr(), width, height));

    if (allSizes) {
        const HWND top = TopLevelWindow();
        if (top != nullptr && (::IsIconic(top) != FALSE || ::IsZoomed(top) != FALSE)) {
            ::ShowWindow(top, SW_RESTORE);
        }
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        bool screenListed = false;
        for (const auto& [w, h] : kSeriesSizes) {
            if (w > screenWidth || h > screenHeight) {
                continue;
            }
            screenListed = screenListed || (w == screenWidth && h == screenHeight);
            if (!ScreenshotAtSize(base.CStr(), w, h)) {
                return false;
            }
        }
        if (!screenListed && !ScreenshotAtSize(base.CStr(), screenWidth, screenHeight)) {
            return false;
        }
    }
    RedrawNow();
    return true;
}
