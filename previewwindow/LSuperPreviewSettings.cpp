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
    // Its dialog and its box belong to the window that asked, whichever is active meanwhile.
    SuperPreviewRestoreValue<HWND> owner(m_dialogOwner, DialogOwner()->GetSafeHwnd());
    SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
    LSuperPreviewModalScope scope(*this);
    XAString<char> target(path);
    if (target.IsEmpty() && !BrowseForLppFile(target, true, DialogOwner(), nullptr)) {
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
    // Its dialog and its box belong to the window that asked, whichever is active meanwhile.
    SuperPreviewRestoreValue<HWND> owner(m_dialogOwner, DialogOwner()->GetSafeHwnd());
    SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
    LSuperPreviewModalScope scope(*this);
    XAString<char> source(path);
    if (source.IsEmpty() && !BrowseForLppFile(source, false, DialogOwner(), nullptr)) {
        return false;
    }

    LSuperPreviewPars pars;
    std::array<LLaserPreviewBitmap, kSettingsSlots> slots;
    int32_t width = 0;
    int32_t height = 0;
    LArchiveFile archive;
    if (archive.Open(source.CStr(), LArchiveFile::kModeRead, true)) {
        // The pair is judged last: a file cut short or of other bytes says its reading's fault.
        const int32_t version = archive.ReadCount();
        const int32_t oldest = archive.ReadCount();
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
        static_cast<void>(archive.JudgeVersionPair(kSettingsVersion, 0, version, oldest));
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
    SuperPreviewRestoreValue<HWND> owner(m_dialogOwner, DialogOwner()->GetSafeHwnd());
    XAString<char> chosen;
    {
        SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
        LSuperPreviewModalScope scope(*this);
        LFileDialog dialog(TRUE, nullptr, Pars().bgFilename[slot]->CStr(), kBackgroundDialogFlags,
                           kBackgroundFilter, DialogOwner());
        if (dialog.DoModal() != IDOK || !dialog.GetPathName(chosen)) {
            return;
        }
    }
    static_cast<void>(LoadBackgroundImage(chosen.CStr(), slot, nullptr));
}
