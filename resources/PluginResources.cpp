/*
 * Serves the plug-in's dialogs, menus, toolbars, bitmaps and cursor from tables built at compile
 * time. A request carries a numeric type and an id; FindPluginResource offers it to the finders of
 * five other resource groups and then matches it against the tables here. The result is the head
 * of a small tree: a dialog or menu points on to its array of items, and these to their texts or
 * submenus. The tables here have static storage, so a caller can keep such a pointer and must not
 * free it. The preview menu takes its command texts from a shared table, and a compile-time walk
 * rejects nameless commands.
 */
#include "resources/PluginResources.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/ScrollBar.h"
#include "platform/controls/Toolbar.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"
#include "resources/AboutPictures.h"
#include "resources/CvtParsPages.h"
#include "resources/PlaybackBarResources.h"
#include "resources/RenderSetupResources.h"
#include "resources/SuperPreviewCommands.h"
#include "resources/SuperPreviewPages.h"
#include "resources/ToolbarBitmaps.h"

#include <array>
#include <cstdint>

namespace {

// The Win32 numbers behind RT_CURSOR, RT_BITMAP, RT_MENU, RT_DIALOG and, at 241, RT_TOOLBAR. Win32
// defines those names as pointer-like resource names, which do not compare directly with the UINT
// that the look-up receives.
constexpr UINT kPluginResourceTypeCursor = 1;
constexpr UINT kPluginResourceTypeBitmap = 2;
constexpr UINT kPluginResourceTypeMenu = 4;
constexpr UINT kPluginResourceTypeDialog = 5;
constexpr UINT kPluginResourceTypeToolbar = 241;
// The device dialog's check box "&Remember" has the number 2195 too. Control ids and resource ids
// are separate number spaces, so the two do not clash.
constexpr UINT kPreviewContextMenuId = 2195;

// The page container: a visible child with a vertical scroll bar, no caption, no controls.
constexpr DialogResource kDialogManagerTemplate = {WS_CHILD | WS_VISIBLE | WS_VSCROLL | DS_SETFONT,
                                                   0,
                                                   0,
                                                   0,
                                                   199,
                                                   290,
                                                   "",
                                                   nullptr,
                                                   8,
                                                   "MS Sans Serif",
                                                   nullptr,
                                                   0};

// The modeless message box, one template per number of buttons: the text 2159, the icon 2161
// and the buttons 2163 (the default one), 2165 and 2147 along the bottom.
constexpr DWORD kMessageBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Buttons 2165 and 2147 take this style. Button 2163 spells out its own, because BS_DEFPUSHBUTTON
// (the button that Enter presses) is an alternative to BS_PUSHBUTTON, not a flag to add to it.
constexpr DWORD kMessageBoxButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// SS_LEFT wraps words at the control's width. A line of text is 8 dialog units high, so the height
// of 22 used below holds two full lines.
constexpr DWORD kMessageBoxText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kMessageBoxIcon = WS_VISIBLE | SS_ICON;
// The last four numbers of an item are x, y, width and height in dialog units. The third button
// ends at 115 + 50 = 165 and the text at 39 + 126 = 165, which leaves a margin of 7 in the
// template's width of 172.
constexpr DialogItemResource kMessageBox3Items[] = {
    {"BUTTON", "", 2163, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 37, 50, 14},
    {"BUTTON", "", 2165, kMessageBoxButton, 0, 62, 37, 50, 14},
    {"BUTTON", "", 2147, kMessageBoxButton, 0, 115, 37, 50, 14},
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 20, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 126, 22},
};
// There is no control 2147 here, so code that addresses the third button must allow for its
// absence. The width follows from the second button: 62 + 50 + 7 = 119.
constexpr DialogItemResource kMessageBox2Items[] = {
    {"BUTTON", "", 2163, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 37, 50, 14},
    {"BUTTON", "", 2165, kMessageBoxButton, 0, 62, 37, 50, 14},
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 20, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 73, 22},
};
// Button 2163 alone sets the width, 7 + 50 + 7 = 64, which leaves the text just 18 units (39 to
// 57). A longer text needs the controls and the window resized.
constexpr DialogItemResource kMessageBox1Items[] = {
    {"BUTTON", "", 2163, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 37, 50, 14},
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 20, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 18, 22},
};
// Without the button row the height falls from 37 + 14 + 7 = 58 to 7 + 22 + 7 = 36. The ids of the
// icon and the text stay the same in all four templates, so the same code can fill them.
constexpr DialogItemResource kMessageBox0Items[] = {
    {"STATIC", "", 2161, kMessageBoxIcon, 0, 7, 7, 21, 20},
    {"STATIC", "", 2159, kMessageBoxText, 0, 39, 7, 18, 22},
};
// The closing number is the item count, written by hand in these four templates. It must change
// with the array: one too many reads past the end, one too few drops the last item, which is the
// message text.
constexpr DialogResource kMessageBox3Template = {
    kMessageBoxStyle, 0, 0, 0, 172, 58, "", nullptr, 8, "MS Sans Serif", kMessageBox3Items, 5};
constexpr DialogResource kMessageBox2Template = {
    kMessageBoxStyle, 0, 0, 0, 119, 58, "", nullptr, 8, "MS Sans Serif", kMessageBox2Items, 4};
constexpr DialogResource kMessageBox1Template = {
    kMessageBoxStyle, 0, 0, 0, 64, 58, "", nullptr, 8, "MS Sans Serif", kMessageBox1Items, 3};
constexpr DialogResource kMessageBox0Template = {
    kMessageBoxStyle, 0, 0, 0, 64, 36, "", nullptr, 8, "MS Sans Serif", kMessageBox0Items, 2};

// The device selection dialog: the controllers heard (2192, ordered by the program, not by the
// list), the typed name or address (2193), OK, Cancel and "&Remember" (2195).
constexpr WORD kNoControlId = 0xFFFF;
// The order of the items is the Tab order. The label must also stand directly before the edit
// field, because a static control's mnemonic (Alt+T here) moves the focus to the next control that
// can take it.
constexpr DialogItemResource kSelectZdvItems[] = {
    {"LISTBOX", "", 2192,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 7, 7,
     198, 74},
    {"STATIC", "&Type name or address:", kNoControlId, WS_VISIBLE | SS_LEFT, 0, 7, 86, 198, 8},
    {"EDIT", "", 2193, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 96, 198, 12},
    {"BUTTON", "&OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 100, 113, 50, 14},
    {"BUTTON", "&Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 155, 113, 50, 14},
    {"BUTTON", "&Remember", 2195, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 115, 80, 10},
};
// DS_CENTER places the window, so the position 0, 0 has no effect. The size encloses the items
// with a margin of 7: 7 + 198 + 7 = 212 wide and 113 + 14 + 7 = 134 high.
constexpr DialogResource kSelectZdvTemplate = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                   DS_CENTER | DS_SETFONT,
                                               0,
                                               0,
                                               0,
                                               212,
                                               134,
                                               "Select Merovantis ZDV",
                                               nullptr,
                                               8,
                                               "MS Sans Serif",
                                               kSelectZdvItems,
                                               6};

// The About box: the two bitmaps 126 and 109 (AboutPictures.h; their controls 87 x 80 units each,
// which take the pictures' size) either side of the centred texts, OK at the bottom.
constexpr DWORD kAboutText = WS_VISIBLE | SS_CENTER | SS_NOPREFIX;
// A text such as "#126" is the Win32 notation for a resource named by number. It must match an id
// that AboutPicture knows, since that is where the look-up below sends bitmap requests. The
// pictures span 7 to 94 and 263 to 350, leaving the texts the room between them.
constexpr DialogItemResource kAboutItems[] = {
    {"BUTTON", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 158, 159, 40, 14},
    {"STATIC", "#126", kNoControlId, WS_VISIBLE | SS_BITMAP, 0, 7, 7, 87, 80},
    {"STATIC", "#109", kNoControlId, WS_VISIBLE | SS_BITMAP, 0, 263, 7, 87, 80},
    {"STATIC", "vorPane max ZDV 2026/07/20", kNoControlId, kAboutText, 0, 105, 19, 145, 12},
    {"STATIC", "Laser frames from 3-D scenes", kNoControlId, kAboutText, 0, 105, 45, 145, 8},
    {"STATIC", "for the Merovantis ZDV controller", kNoControlId, kAboutText, 0, 105, 55, 145, 8},
    {"STATIC", "Ostravel", kNoControlId, kAboutText, 0, 105, 65, 145, 8},
};
constexpr DialogResource kAboutTemplate = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                               DS_CENTER | DS_SETFONT,
                                           0,
                                           0,
                                           0,
                                           357,
                                           180,
                                           "About vorPane max ZDV",
                                           nullptr,
                                           8,
                                           "MS Sans Serif",
                                           kAboutItems,
                                           7};

// The frame of the parameter windows: a captioned popup whose caption its owner always replaces,
// with the etched line 2152 that the frame moves under its toolbar.
constexpr DialogItemResource kFrameDialogItems[] = {
    {"STATIC", "", 2152, WS_VISIBLE | SS_ETCHEDHORZ, 0, 0, 0, 199, 1},
};
// WS_VISIBLE is left out, so a modeless window made from this template stays hidden until it is
// shown, which gives its owner time to set the caption and move the line.
constexpr DialogResource kFrameDialogTemplate = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER |
                                                     DS_MODALFRAME | DS_SETFONT,
                                                 0,
                                                 0,
                                                 0,
                                                 200,
                                                 279,
                                                 "Frame Dialog",
                                                 nullptr,
                                                 8,
                                                 "MS Sans Serif",
                                                 kFrameDialogItems,
                                                 1};

// The "Conversion Parameters" window's toolbar 2151 (buttons of 16 x 15): reset, open, save and
// the place of the set selector; and menu 2154, the reset button's drop-down.
constexpr WORD kCvtParsToolbarItems[] = {42000, 42001, 42002, 42004};
// The fields are button width, button height, command ids and their count. Commands 42003 and
// 42005 are absent from the ids because they belong to the reset button's drop-down.
constexpr ToolbarResource kCvtParsToolbar = {16, 15, kCvtParsToolbarItems, 4};
constexpr MenuItemResource kCvtParsResetItems[] = {
    {MF_STRING, 42003, "Default Real-time Parameters", nullptr, 0},
    {MF_STRING, 42005, "Default Render Parameters", nullptr, 0},
};
// Win32 can track only a popup, not a menu's top level, so the real menu hangs as the first
// submenu under this one entry. Removing the wrapper would break code that fetches submenu 0.
constexpr MenuItemResource kCvtParsResetMenuItems[] = {
    {MF_POPUP, 0, "Dummy", kCvtParsResetItems, 2},
};
constexpr MenuResource kCvtParsResetMenu = {kCvtParsResetMenuItems, 1};

// The Super Preview window's context menu 2195 (the window drops and greys items for its state):
// its layout here, each command's id and text (with the window's key for it after the tab) from
// the table of commands and keys (SuperPreviewCommands.def).
constexpr MenuItemResource PreviewCommandItem(UINT id) {
    // The text is stored without a test here. If the table had none for an id and gave null, the
    // static_assert below would stop the build.
    return {MF_STRING, id, SuperPreviewCommandText(id), nullptr, 0};
}
// The length of this array is repeated by hand as the 4 in the "Info Select" entry, and that of
// the next array as the 3 in "Special". A command added without raising its number would not
// appear in the menu.
constexpr MenuItemResource kPreviewInfoSelectItems[] = {
    PreviewCommandItem(kSuperPreviewCmdTimecode),
    PreviewCommandItem(kSuperPreviewCmdZdvTimecode),
    PreviewCommandItem(kSuperPreviewCmdLaserFps),
    PreviewCommandItem(kSuperPreviewCmdPcFps),
};
constexpr MenuItemResource kPreviewSpecialItems[] = {
    PreviewCommandItem(kSuperPreviewCmdVisualization),
    PreviewCommandItem(kSuperPreviewCmdSendNetTimecode),
    PreviewCommandItem(kSuperPreviewCmdSyncToNetTimecode),
};
// Separators and popups carry id 0, as they send no command. Code that looks for an item by
// command id therefore cannot find them and has to go by position.
constexpr MenuItemResource kPreviewContextItems[] = {
    PreviewCommandItem(kSuperPreviewCmdClear),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdOpen),
    PreviewCommandItem(kSuperPreviewCmdClose),
    PreviewCommandItem(kSuperPreviewCmdCloseAll),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdSelectDevices),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdFullScreen),
    PreviewCommandItem(kSuperPreviewCmdAlwaysOnTop),
    PreviewCommandItem(kSuperPreviewCmdCaptionFrame),
    PreviewCommandItem(kSuperPreviewCmdInfos),
    {MF_POPUP, 0, "Info Select", kPreviewInfoSelectItems, 4},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdPlaybackControl),
    PreviewCommandItem(kSuperPreviewCmdPlayPause),
    PreviewCommandItem(kSuperPreviewCmdStop),
    PreviewCommandItem(kSuperPreviewCmdMute),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdBeginning),
    PreviewCommandItem(kSuperPreviewCmdEnd),
    PreviewCommandItem(kSuperPreviewCmdForward),
    PreviewCommandItem(kSuperPreviewCmdBackward),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdNextFile),
    PreviewCommandItem(kSuperPreviewCmdPreviousFile),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdCut),
    PreviewCommandItem(kSuperPreviewCmdCopy),
    PreviewCommandItem(kSuperPreviewCmdPaste),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdProperties),
    PreviewCommandItem(kSuperPreviewCmdResetProperties),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {MF_POPUP, 0, "Special", kPreviewSpecialItems, 3},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdManual),
    PreviewCommandItem(kSuperPreviewCmdAbout),
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    PreviewCommandItem(kSuperPreviewCmdExit),
};
// The same one-popup wrapper as in the reset menu, but with the count taken from the array, so
// commands can be added to the context menu without touching this line.
constexpr MenuItemResource kPreviewContextMenuItems[] = {
    {MF_POPUP, 0, "Preview", kPreviewContextItems,
     static_cast<int>(std::size(kPreviewContextItems))},
};
constexpr MenuResource kPreviewContextMenu = {kPreviewContextMenuItems, 1};

// Every item of the menu names a command of the table.
constexpr bool PreviewMenuItemsNamed(const MenuItemResource* items, int count) {
    // Only the first `count` items are visited. An entry that a too small hand-written count
    // leaves out is not checked either.
    for (int i = 0; i < count; ++i) {
        const MenuItemResource& item = items[i];
        // MF_STRING is 0, so it cannot be tested as a bit and the flags are compared as a whole. A
        // separator, whose text is null, differs from 0 and passes; a plain command with null text
        // fails. For a popup the answer comes from its submenu, and its own caption is not looked
        // at.
        if ((item.flags & MF_POPUP) != 0 ? !PreviewMenuItemsNamed(item.items, item.itemCount)
                                         : item.flags == MF_STRING && item.text == nullptr) {
            return false;
        }
    }
    return true;
}
// The walk starts at the single wrapper entry and recurses through "Preview" into "Info Select"
// and "Special".
static_assert(PreviewMenuItemsNamed(kPreviewContextMenuItems, 1));

// The "Super Preview Parameters" window's toolbar 2154 (buttons of 16 x 15): reset with the
// stream's parameters, reset ignoring them, load, save.
constexpr WORD kSuperPreviewParamsToolbarItems[] = {
    kSuperPreviewCmdParamsReset, kSuperPreviewCmdParamsResetIgnoringStream,
    kSuperPreviewCmdParamsLoad, kSuperPreviewCmdParamsSave};
// The ids come from the Super Preview command list, unlike the literal ones of the other toolbar,
// so renumbering a command there carries over to its button.
constexpr ToolbarResource kSuperPreviewParamsToolbar = {16, 15, kSuperPreviewParamsToolbarItems, 4};

// Holds a pointer, not a copy, so a look-up returns the address of the template itself.
struct PluginDialogEntry {
    UINT id;
    const DialogResource* dialog;
};
// Searched from the front, so the order is free, but a repeated id would hide the later entry.
constexpr PluginDialogEntry kPluginDialogs[] = {
    {2006, &kDialogManagerTemplate}, {2146, &kMessageBox3Template}, {2138, &kMessageBox2Template},
    {2142, &kMessageBox1Template},   {2200, &kMessageBox0Template}, {2191, &kSelectZdvTemplate},
    {100, &kAboutTemplate},          {2149, &kFrameDialogTemplate},
};

// The open hand of drag scrolling: '#' outline, '.' white, ' ' transparent; hot spot (16, 14).
// clang-format off
constexpr const char* kGrabCursorArt[32] = {
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "               ##               ",
    "          ##  #..###            ",
    "         #..# #..#..#           ",
    "         #..# #..#..#           ",
    "          #..##..#..# #         ",
    "          #..##..#..##.#        ",
    "        ## #..#..#..#..#        ",
    "       #..##.........#..#       ",
    "       #...#............#       ",
    "        #...............#       ",
    "         #..............#       ",
    "         #.............#        ",
    "          #............#        ",
    "          #...........#         ",
    "           #..........#         ",
    "            #.........#         ",
    "            #.........#         ",
    "            ###########         ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
};
// clang-format on

constexpr std::array<uint32_t, 32 * 32> MakeGrabCursorPixels() {
    // The braces set each pixel to 0 first; before C++20 a constexpr function may not leave a
    // variable uninitialised.
    std::array<uint32_t, 32 * 32> pixels{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Each row needs its full 32 characters. A row one short would read its terminating
            // zero as transparent, and a still shorter one would read past the string, which fails
            // to compile in a constant expression.
            const char c = kGrabCursorArt[y][x];
            // Pixels are stored row by row from the top, with alpha in the highest byte. The hot
            // spot (16, 14) has index 14 * 32 + 16 = 464; its character is '.', which gives opaque
            // white.
            pixels[static_cast<std::size_t>(y * 32 + x)] =
                c == '#' ? 0xFF000000u : (c == '.' ? 0xFFFFFFFFu : 0u);
        }
    }
    return pixels;
}

// A named constant rather than a temporary, because the cursor below keeps a pointer into it.
constexpr std::array<uint32_t, 32 * 32> kGrabCursorPixels = MakeGrabCursorPixels();
constexpr ImageResource kGrabCursor = {32, 32, 16, 14, kGrabCursorPixels.data()};

} // namespace

// A null result is the sign of a miss. The branches here write `size` only on a match, so a caller
// must not rely on it after null.
const void* FindPluginResource(UINT type, UINT id, DWORD& size) noexcept {
    // The first finder that answers wins. A type and id pair added to two groups would be served
    // from the earlier one, and the tables below are reached only when all five finders return
    // null.
    if (const void* page = FindRenderSetupResource(type, id, size)) {
        return page;
    }
    if (const void* page = FindCvtParsPageResource(type, id, size)) {
        return page;
    }
    if (const void* page = FindSuperPreviewPageResource(type, id, size)) {
        return page;
    }
    if (const void* bar = FindPlaybackBarResource(type, id, size)) {
        return bar;
    }
    if (const void* images = FindToolbarBitmapResource(type, id, size)) {
        return images;
    }
    // Dialog requests end in this block, found or not, so a dialog handled further down would not
    // be reached.
    if (type == kPluginResourceTypeDialog) {
        for (const PluginDialogEntry& entry : kPluginDialogs) {
            if (entry.id == id) {
                // The size covers the head structure alone, not the items and strings it points
                // to.
                size = sizeof(DialogResource);
                return entry.dialog;
            }
        }
        return nullptr;
    }
    if (type == kPluginResourceTypeToolbar && id == 2151) {
        size = sizeof(kCvtParsToolbar);
        return &kCvtParsToolbar;
    }
    if (type == kPluginResourceTypeToolbar && id == 2154) {
        size = sizeof(kSuperPreviewParamsToolbar);
        return &kSuperPreviewParamsToolbar;
    }
    // Number 2154 names both this menu and the toolbar above, so the type has to be part of the
    // test: (241, 2154) gives the toolbar and (4, 2154) the menu.
    if (type == kPluginResourceTypeMenu && id == 2154) {
        size = sizeof(kCvtParsResetMenu);
        return &kCvtParsResetMenu;
    }
    if (type == kPluginResourceTypeMenu && id == kPreviewContextMenuId) {
        size = sizeof(kPreviewContextMenu);
        return &kPreviewContextMenu;
    }
    // An unknown picture id falls through to the final null, because the cursor test below cannot
    // match a bitmap type.
    if (type == kPluginResourceTypeBitmap) {
        if (const ImageResource* picture = AboutPicture(id); picture != nullptr) {
            size = sizeof(ImageResource);
            return picture;
        }
    }
    // Cursors share ImageResource with bitmaps; here the hot spot fields matter.
    if (type == kPluginResourceTypeCursor && id == 2194) {
        size = sizeof(kGrabCursor);
        return &kGrabCursor;
    }
    return nullptr;
}
