// Every caption of every dialog template of the plug-in's resources, measured with the font its
// dialog is made with, fits the control the template gives it, in the pixels the layer makes of
// the template's dialog units.

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "resources/PluginResources.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kTemplateType = 5;
// The left edge of a check box's or radio button's caption: the layer's buttons put it 17 pixels
// right of the control's edge, the bound check boxes of the parameter pages 15 pixels and a
// space.
constexpr int kPlatformCaptionOffset = 17;
constexpr int kBoundCaptionOffset = 15;
// The borders a push button's caption keeps clear of on each side: the frame of the default
// button and the raised edge.
constexpr int kPushButtonBorder = 3;
// A group box's caption starts 10 pixels in and keeps as many from the right edge.
constexpr int kGroupBoxInset = 10;

bool IsCheckOrRadio(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The room a caption has and how it is laid out in it.
struct Room {
    int width = 0;
    int height = 0;
    UINT format = DT_SINGLELINE;
};

// The room of the caption of `item` in its control of `width` x `height` pixels; false for a
// control whose text is no caption (an image's name, an edit's contents).
bool RoomOf(const DialogItemResource& item, int width, int height, int spaceWidth, Room& room) {
    room = Room{width, height, DT_SINGLELINE};
    if (std::strcmp(item.className, "BUTTON") == 0) {
        const DWORD type = item.style & BS_TYPEMASK;
        if (IsCheckOrRadio(type)) {
            room.width -= std::max(kPlatformCaptionOffset, kBoundCaptionOffset + spaceWidth);
        } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW) {
            room.width -= 2 * kPushButtonBorder;
        } else if (type == BS_GROUPBOX) {
            room.width -= 2 * kGroupBoxInset;
        } else {
            return false;
        }
        return true;
    }
    if (std::strcmp(item.className, "STATIC") == 0) {
        switch (item.style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
            room.format = DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
        case SS_SIMPLE:
            break;
        default:
            return false; // Icons, bitmaps, frames and lines.
        }
        if ((item.style & SS_NOPREFIX) != 0) {
            room.format |= DT_NOPREFIX;
        }
        return true;
    }
    return false;
}

struct Caption {
    UINT templateId;
    std::string text;
    SIZE needed;
    Room room;
};

// The captions of template `id`, each with the room its control has in the dialog the layer makes
// of the template (with its controls of other classes left out, which take no caption).
std::vector<Caption> CaptionsOf(UINT id, const DialogResource& resource) {
    std::vector<DialogItemResource> items;
    for (int at = 0; at < resource.itemCount; ++at) {
        const DialogItemResource& item = resource.items[at];
        const DWORD staticType = item.style & SS_TYPEMASK;
        const bool image = std::strcmp(item.className, "STATIC") == 0 &&
                           (staticType == SS_ICON || staticType == SS_BITMAP);
        if (item.text != nullptr && item.text[0] != '\0' && !image &&
            (std::strcmp(item.className, "BUTTON") == 0 ||
             std::strcmp(item.className, "STATIC") == 0)) {
            items.push_back(item);
        }
    }
    std::vector<Caption> captions;
    if (items.empty()) {
        return captions;
    }
    DialogResource copy = resource;
    copy.style = (copy.style & ~(WS_CHILD | DS_CONTROL | WS_VISIBLE)) | WS_POPUP;
    copy.items = items.data();
    copy.itemCount = static_cast<int>(items.size());
    HWND dialog = CreateDialogIndirectParamA(nullptr, &copy, nullptr, nullptr, 0);
    EXPECT_NE(dialog, nullptr) << "template " << id;
    if (dialog == nullptr) {
        return captions;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    // The controls stand in template order from the top of the z-order (labels share an id).
    HWND next = GetWindow(dialog, GW_CHILD);
    for (const DialogItemResource& item : items) {
        HWND control = next;
        next = GetWindow(next, GW_HWNDNEXT);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
        RECT rect{};
        GetClientRect(control, &rect);
        SIZE space{};
        GetTextExtentPoint32A(dc, " ", 1, &space);
        Caption caption{id, item.text, SIZE{}, Room{}};
        if (!RoomOf(item, rect.right, rect.bottom, space.cx, caption.room)) {
            continue;
        }
        RECT needed{0, 0, caption.room.width, 0};
        DrawTextA(dc, item.text, -1, &needed, caption.room.format | DT_CALCRECT);
        caption.needed = SIZE{needed.right, needed.bottom};
        captions.push_back(caption);
    }
    DeleteDC(dc);
    DestroyWindow(dialog);
    return captions;
}

// Every template's captions fit their controls: none is cut, none wraps onto a line its control
// has no room for. A failure names the template, the caption and the pixels it needs.
TEST(DialogTemplateTextTest, EveryCaptionFitsItsControl) {
    std::vector<std::string> cut;
    int checked = 0;
    int templates = 0;
    for (UINT id = 1; id < 0x10000; ++id) {
        DWORD size = 0;
        const auto* resource =
            static_cast<const DialogResource*>(FindPluginResource(kTemplateType, id, size));
        if (resource == nullptr) {
            continue;
        }
        ++templates;
        for (const Caption& caption : CaptionsOf(id, *resource)) {
            ++checked;
            if (caption.needed.cx > caption.room.width || caption.needed.cy > caption.room.height) {
                cut.push_back("template " + std::to_string(caption.templateId) + " \"" +
                              caption.text + "\": " + std::to_string(caption.needed.cx) + " x " +
                              std::to_string(caption.needed.cy) + " in " +
                              std::to_string(caption.room.width) + " x " +
                              std::to_string(caption.room.height));
            }
        }
    }
    // The pages, the message boxes, the device dialog, the About box, the frame, the Render Setup
    // page's two forms and the playback bar.
    EXPECT_GE(templates, 25);
    EXPECT_GE(checked, 170);
    EXPECT_EQ(cut, std::vector<std::string>{});
}

} // namespace
