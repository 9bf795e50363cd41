/*
 * Runs a toolbar as one window that draws its own buttons, with the button list, image strip and
 * press state in a record per window. Button positions are not stored: ItemRect works them out
 * from the list, and painting, hit testing, tooltip areas and the rectangle messages all use it,
 * so they agree. A press captures the mouse, and a release over the same button sends WM_COMMAND
 * to the parent; drop-downs send TBN_DROPDOWN at the press instead. The tooltip does keep
 * rectangles of its own, so a message that changes buttons or widths must call AddTools again. The
 * image size has to be set before the first image is added.
 */
#include "platform/controls/Toolbar.h"

#include "platform/controls/ControlsInternal.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <vector>

namespace {

using ui::StyleOf;

// Button size is fixed: TB_SETBITMAPSIZE changes how images are cut and centred, not the buttons.
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = kToolbarButtonHeight;
// Used for a separator whose iBitmap gives no positive width.
constexpr int kSeparatorWidth = 8;
// Added to the right of the normal width, for buttons where HasArrow is true.
constexpr int kArrowWidth = 14;
constexpr int kTop = kToolbarTop;
// The most images a toolbar holds.
constexpr int kMaxImages = 1024;
// The image size until TB_SETBITMAPSIZE.
constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;

// The state of one toolbar window. `images` holds exactly imageCount * imageWidth * imageHeight
// pixels, so those four fields may only change together once an image has been added.
struct Toolbar {
    // Separators are entries too, and every index in this code counts them.
    std::vector<TBBUTTON> buttons;
    // The image strip: imageCount images of imageWidth x imageHeight side by side, 0xAARRGGBB,
    // top row first.
    std::vector<uint32_t> images;
    int imageCount = 0;
    int imageWidth = kImageWidth;
    int imageHeight = kImageHeight;
    // Kept whole for TB_GETEXTENDEDSTYLE; the layout looks only at TBSTYLE_EX_DRAWDDARROWS.
    DWORD extended = 0;
    // Null unless the bar was created with TBSTYLE_TOOLTIPS. The bar destroys it at WM_NCDESTROY.
    HWND tooltip = nullptr;
    std::vector<UINT_PTR> tips; // The tools given to the tooltip, by command.
    int pressed = -1;           // The button held down.
    bool inside = false;        // The pointer is over it.
};

// Needs both the button's style and the bar's extended style. A drop-down button without the
// latter has no separate arrow, and a press anywhere on it drops down.
bool HasArrow(const Toolbar& bar, const TBBUTTON& button) {
    return (button.fsStyle & TBSTYLE_DROPDOWN) != 0 &&
           (bar.extended & TBSTYLE_EX_DRAWDDARROWS) != 0;
}

// Adds up the widths from the left until it reaches `index`. A plain button, a separator with
// iBitmap 0 and a drop-down with an arrow span 0 to 23, 23 to 31 and 31 to 68. An index past the
// end gives an empty rectangle.
RECT ItemRect(const Toolbar& bar, size_t index) {
    int x = 0;
    for (size_t at = 0; at <= index && at < bar.buttons.size(); ++at) {
        const TBBUTTON& button = bar.buttons[at];
        // For a separator iBitmap is a width in pixels, not an image index.
        const int width = (button.fsStyle & TBSTYLE_SEP) != 0
                              ? (button.iBitmap > 0 ? button.iBitmap : kSeparatorWidth)
                              : kButtonWidth + (HasArrow(bar, button) ? kArrowWidth : 0);
        if (at == index) {
            return RECT{x, kTop, x + width, kTop + kButtonHeight};
        }
        x += width;
    }
    return RECT{0, 0, 0, 0};
}

// The first button with this command, or -1. Separators are passed over, so one that shares an id
// with a button cannot be found in its place.
int IndexOf(const Toolbar& bar, int id) {
    for (size_t at = 0; at < bar.buttons.size(); ++at) {
        if (bar.buttons[at].idCommand == id && (bar.buttons[at].fsStyle & TBSTYLE_SEP) == 0) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

// Right and bottom edges are exclusive: with two plain buttons, x = 23 belongs to the second.
// Separators never match, but disabled buttons do, so the caller has to check the state.
int HitButton(const Toolbar& bar, POINT point) {
    for (size_t at = 0; at < bar.buttons.size(); ++at) {
        const RECT rect = ItemRect(bar, at);
        if ((bar.buttons[at].fsStyle & TBSTYLE_SEP) == 0 && point.x >= rect.left &&
            point.x < rect.right && point.y >= rect.top && point.y < rect.bottom) {
            return static_cast<int>(at);
        }
    }
    return -1;
}

// The first letter of the button's tooltip, asked of the parent.
char Letter(HWND window, const TBBUTTON& button) {
    // The record starts zeroed with lpszText at its own buffer, so a parent that does not answer
    // leaves an empty string and the result is '\0'. The parent may fill the buffer or point
    // lpszText at a string of its own.
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = window;
    info.hdr.idFrom = static_cast<UINT_PTR>(button.idCommand);
    info.hdr.code = TTN_NEEDTEXTA;
    info.lpszText = info.szText;
    SendMessageA(GetParent(window), WM_NOTIFY, static_cast<WPARAM>(button.idCommand),
                 reinterpret_cast<LPARAM>(&info));
    const char* text = info.lpszText == info.szText ? info.szText : info.lpszText;
    // The callback value is a marker and not an address, so it must be ruled out before the first
    // character is read.
    return text != nullptr && text != LPSTR_TEXTCALLBACKA ? text[0] : '\0';
}

// Draws image `index` of the strip with its top-left corner at (x, y): every pixel but those of
// the mask colour, which leave the face showing; as a lighter grey of its own brightness when
// `enabled` is false. False when the strip has no such image.
bool DrawImage(HDC dc, const Toolbar& bar, int index, int x, int y, bool enabled) {
    // The caller draws a letter instead when this returns false, so a button may have an index
    // with no image behind it.
    if (index < 0 || index >= bar.imageCount) {
        return false;
    }
    // One row of the strip runs across all images. With three images 16 wide the stride is 48, and
    // row 2, column 5 of image 1 is at 2 * 48 + 16 + 5 = 117.
    const auto stride = static_cast<size_t>(bar.imageCount) * static_cast<size_t>(bar.imageWidth);
    for (int row = 0; row < bar.imageHeight; ++row) {
        for (int column = 0; column < bar.imageWidth; ++column) {
            const uint32_t pixel =
                bar.images[static_cast<size_t>(row) * stride +
                           static_cast<size_t>(index) * static_cast<size_t>(bar.imageWidth) +
                           static_cast<size_t>(column)] &
                0xFFFFFFu;
            if (pixel == kToolbarMaskColour) {
                continue;
            }
            // The strip has red in the high byte and blue in the low one. RGB() below puts them
            // into COLORREF order, which is the reverse.
            int red = static_cast<int>((pixel >> 16) & 0xFF);
            int green = static_cast<int>((pixel >> 8) & 0xFF);
            int blue = static_cast<int>(pixel & 0xFF);
            if (!enabled) {
                // Disabled: the image's brightness, moved half-way to white.
                const int grey = (red * 30 + green * 59 + blue * 11) / 100;
                // The result stays between 127 and 255: black becomes 127, white stays 255, and
                // pure red has a brightness of 76 and becomes 165.
                red = green = blue = (grey + 255) / 2;
            }
            SetPixel(dc, x + column, y + row, RGB(red, green, blue));
        }
    }
    return true;
}

// Appends the images of `bitmap` (`count` of them, the strip's width divided among them) to the
// bar; the first one's index, or kToolbarAddBitmapFailed.
LRESULT AddImages(Toolbar& bar, HBITMAP bitmap, int count) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    HDC dc = CreateCompatibleDC(nullptr);
    // With no buffer GetDIBits only fills in the header, which gives the bitmap's size for the
    // allocation below.
    if (dc == nullptr || GetDIBits(dc, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS) == 0) {
        if (dc != nullptr) {
            DeleteDC(dc);
        }
        return kToolbarAddBitmapFailed;
    }
    const int width = info.bmiHeader.biWidth;
    const int height = info.bmiHeader.biHeight;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // A negative height asks for the top row first, the order of the strip.
    info.bmiHeader.biHeight = -height;
    const int rows =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // Checked before the bar is touched, so a refusal leaves it as it was. The limit is tested by
    // subtraction, which cannot overflow for a huge count: with 1000 images held, 24 more fit and
    // 25 are refused.
    if (rows != height || count <= 0 || count > kMaxImages - bar.imageCount) {
        return kToolbarAddBitmapFailed;
    }
    // Every image of the strip, old and new, is cut to the bar's image size.
    const int total = bar.imageCount + count;
    // A longer strip has longer rows, so new images cannot simply be appended. Going from three to
    // five images of 16 pixels, a row grows from 48 to 80, and the old row 1 moves from offset 48
    // to 80, with the new images following at 128. Allocating the strip apart also keeps the old
    // images intact if memory runs out.
    std::vector<uint32_t> strip(static_cast<size_t>(total) * bar.imageWidth * bar.imageHeight);
    const auto stride = static_cast<size_t>(total) * static_cast<size_t>(bar.imageWidth);
    for (int row = 0; row < bar.imageHeight; ++row) {
        for (int column = 0; column < bar.imageCount * bar.imageWidth; ++column) {
            strip[static_cast<size_t>(row) * stride + static_cast<size_t>(column)] =
                bar.images[static_cast<size_t>(row) * bar.imageCount * bar.imageWidth +
                           static_cast<size_t>(column)];
        }
        // Images are taken every imageWidth pixels, whatever the bitmap's width. From a bitmap 40
        // wide, three images of 16 take columns 0 to 47, and the last 8 are mask colour.
        for (int column = 0; column < count * bar.imageWidth; ++column) {
            // Beyond the bitmap's own pixels the images are the mask colour: nothing shows.
            const uint32_t pixel =
                row < height && column < width
                    ? pixels[static_cast<size_t>(row) * width + static_cast<size_t>(column)]
                    : kToolbarMaskColour;
            strip[static_cast<size_t>(row) * stride +
                  static_cast<size_t>(bar.imageCount * bar.imageWidth + column)] = pixel;
        }
    }
    // The old count is the index of the first new image, which the caller adds to its own image
    // numbers for iBitmap.
    const LRESULT first = bar.imageCount;
    bar.images = std::move(strip);
    bar.imageCount = total;
    return first;
}

// Draws the bar from its record alone, apart from the letters, which are asked of the parent
// during the paint.
void PaintToolbar(HWND window, Toolbar& bar, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t at = 0; at < bar.buttons.size(); ++at) {
        const TBBUTTON& button = bar.buttons[at];
        const RECT rect = ItemRect(bar, at);
        if ((button.fsStyle & TBSTYLE_SEP) != 0) {
            // A separator with a width of its own stays an empty gap; only the default kind gets
            // the etched line. For one from 23 to 31 the middle is 27, with shadow in column 26
            // and highlight in column 27.
            if (button.iBitmap <= 0) {
                const int x = (rect.left + rect.right) / 2;
                const RECT line{x - 1, rect.top + 1, x, rect.bottom - 1};
                const RECT light{x, rect.top + 1, x + 1, rect.bottom - 1};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
                FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            }
            continue;
        }
        // A held button looks pressed only while the pointer is over it, whereas a checked one
        // looks pressed all the time.
        const bool down = (static_cast<int>(at) == bar.pressed && bar.inside) ||
                          (button.fsState & TBSTATE_CHECKED) != 0;
        if (down) {
            ui::DrawSunkenBorder(dc, rect, false);
        }
        // The face leaves out the arrow part, so images and letters are centred in the same 23
        // pixels on every button. An image 16 wide starts (23 - 16) / 2 = 3 pixels in.
        RECT face{rect.left, rect.top, rect.left + kButtonWidth, rect.bottom};
        const bool enabled = (button.fsState & TBSTATE_ENABLED) != 0;
        // A pressed image moves one pixel down and right, as a pressed caption does.
        const int shift = down ? 1 : 0;
        if (!DrawImage(dc, bar, button.iBitmap,
                       face.left + (kButtonWidth - bar.imageWidth) / 2 + shift,
                       face.top + (kButtonHeight - bar.imageHeight) / 2 + shift, enabled)) {
            // No image: the first letter of the tip stands in. This sends WM_NOTIFY to the parent
            // for each such button at each paint.
            const char letter[2] = {Letter(window, button), '\0'};
            SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawTextA(dc, letter, -1, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (HasArrow(bar, button)) {
            const int cx = rect.right - kArrowWidth / 2;
            const int cy = (rect.top + rect.bottom) / 2 - 1;
            // Three rows 5, 3 and 1 pixels wide form a triangle pointing down. In a button from 31
            // to 68, cx is 68 - 7 = 61 and the top row covers 59 to 63.
            for (int row = 0; row < 3; ++row) {
                const RECT line{cx - 2 + row, cy + row, cx + 3 - row, cy + row + 1};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNTEXT));
            }
        }
    }
}

// Gives the tooltip a tool per button, over the button's rectangle, in place of the ones given
// before (the buttons or their sizes changed). Their texts are asked of the bar, which asks its
// parent.
void AddTools(HWND window, Toolbar& bar) {
    // Callers need not check whether the bar has a tooltip.
    if (bar.tooltip == nullptr) {
        return;
    }
    // Removal goes by the remembered ids and not by the button list, which may already have lost
    // or renamed the button a tool was made for.
    for (UINT_PTR id : bar.tips) {
        TOOLINFOA tool{sizeof(TOOLINFOA), 0, window, id, RECT{}, nullptr, nullptr, 0};
        SendMessageA(bar.tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    bar.tips.clear();
    for (size_t at = 0; at < bar.buttons.size(); ++at) {
        if ((bar.buttons[at].fsStyle & TBSTYLE_SEP) != 0) {
            continue;
        }
        const auto id = static_cast<UINT_PTR>(bar.buttons[at].idCommand);
        TOOLINFOA tool{sizeof(TOOLINFOA),   0, window, id, ItemRect(bar, at), nullptr,
                       LPSTR_TEXTCALLBACKA, 0};
        // Only tools the tooltip accepted are remembered, so the next round removes just those.
        if (SendMessageA(bar.tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE) {
            bar.tips.push_back(id);
        }
    }
}

// The bar's mouse messages go to its tooltip too, which shows the tips on hover.
void RelayToTooltip(HWND window, const Toolbar& bar, UINT message, WPARAM wParam, LPARAM lParam) {
    if (bar.tooltip == nullptr) {
        return;
    }
    // The tooltip expects a whole MSG, which a window procedure does not get, so one is rebuilt.
    // Its point is in screen coordinates, unlike lParam, hence GetCursorPos.
    POINT pointer{};
    GetCursorPos(&pointer);
    MSG relayed{window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), pointer};
    SendMessageA(bar.tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

} // namespace

namespace ui {

// Handles input, painting and the TB_ messages on the window's record. Messages that change what
// is shown invalidate the whole bar and leave the drawing to WM_PAINT.
LRESULT ToolbarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    // The tooltip's handle is in the record, so it has to be read before ManageControlRecord sees
    // this message. IsWindow covers a tooltip that has already been destroyed.
    if (message == WM_NCDESTROY) {
        Toolbar* bar = ControlRecord<Toolbar>(window);
        if (bar != nullptr && bar->tooltip != nullptr && IsWindow(bar->tooltip) != FALSE) {
            DestroyWindow(bar->tooltip);
        }
    }
    if (ManageControlRecord<Toolbar>(window, message, result)) {
        return result;
    }
    Toolbar* bar = ControlRecord<Toolbar>(window);
    if (bar == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // The button list, the tips and the strip can all run out of memory while growing. The
    // procedure is noexcept, so an exception leaving it would end the program.
    try {
        switch (message) {
        case WM_CREATE:
            // The style is read only here; setting TBSTYLE_TOOLTIPS later creates no tooltip.
            if ((StyleOf(window) & TBSTYLE_TOOLTIPS) != 0) {
                bar->tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0,
                                               0, 0, window, nullptr, nullptr, nullptr);
            }
            return 0;
        case WM_PAINT:
            return PaintControl(window, [&](HDC dc) { PaintToolbar(window, *bar, dc); });
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            RelayToTooltip(window, *bar, message, wParam, lParam);
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int index = HitButton(*bar, point);
            if (index < 0 ||
                (bar->buttons[static_cast<size_t>(index)].fsState & TBSTATE_ENABLED) == 0) {
                return 0;
            }
            const TBBUTTON button = bar->buttons[static_cast<size_t>(index)];
            const RECT rect = ItemRect(*bar, static_cast<size_t>(index));
            // With an arrow only its 14 pixels drop down: on a button from 31 to 68, x = 54 does
            // and x = 53 is an ordinary press. Without one a TBSTYLE_DROPDOWN button drops down
            // over its whole width.
            const bool onArrow = HasArrow(*bar, button) ? point.x >= rect.right - kArrowWidth
                                                        : (button.fsStyle & TBSTYLE_DROPDOWN) != 0;
            if (onArrow) {
                // Sent at the press, and the case ends without capture or pressed state, so the
                // release that follows finds nothing held and sends no WM_COMMAND. rcButton is in
                // the bar's client coordinates.
                NMTOOLBARA notify{};
                notify.hdr.hwndFrom = window;
                notify.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
                notify.hdr.code = TBN_DROPDOWN;
                notify.iItem = button.idCommand;
                notify.tbButton = button;
                notify.rcButton = rect;
                SendMessageA(GetParent(window), WM_NOTIFY, notify.hdr.idFrom,
                             reinterpret_cast<LPARAM>(&notify));
                return 0;
            }
            // Capture brings the moves and the release here even when the pointer leaves the bar;
            // without it the button could stay held.
            SetCapture(window);
            bar->pressed = index;
            bar->inside = true;
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case WM_NOTIFY: {
            // The tooltip's text requests go on to the parent, whose texts they are.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header != nullptr && header->hwndFrom == bar->tooltip &&
                (header->code == TTN_NEEDTEXTA || header->code == TTN_NEEDTEXTW)) {
                return SendMessageA(GetParent(window), WM_NOTIFY, wParam, lParam);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            RelayToTooltip(window, *bar, message, wParam, lParam);
            if (bar->pressed >= 0) {
                const bool inside = HitButton(*bar, POINT{GET_X_LPARAM(lParam),
                                                          GET_Y_LPARAM(lParam)}) == bar->pressed;
                // Repaints only when the pointer crosses the button's edge, not at each move.
                if (inside != bar->inside) {
                    bar->inside = inside;
                    InvalidateRect(window, nullptr, TRUE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED: {
            if (bar->pressed < 0) {
                return 0;
            }
            const int index = bar->pressed;
            // Losing the capture ends the press without a click, and so does a release elsewhere.
            const bool inside =
                message == WM_LBUTTONUP &&
                HitButton(*bar, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == index;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this
            // procedure. That nested call then finds no button held and returns at once.
            bar->pressed = -1;
            bar->inside = false;
            if (GetCapture() == window) {
                ReleaseCapture();
            }
            InvalidateRect(window, nullptr, TRUE);
            if (inside) {
                // HitButton has just found this index in the current list, so it is in range even
                // if buttons were deleted during the press.
                TBBUTTON& button = bar->buttons[static_cast<size_t>(index)];
                if ((button.fsStyle & TBSTYLE_CHECK) != 0) {
                    // Toggled before the command goes out, so a parent that asks TB_GETSTATE while
                    // handling it sees the new state.
                    button.fsState ^= TBSTATE_CHECKED;
                }
                SendMessageA(GetParent(window), WM_COMMAND,
                             MAKEWPARAM(static_cast<WORD>(button.idCommand), BN_CLICKED),
                             reinterpret_cast<LPARAM>(window));
            }
            return 0;
        }
        case TB_BUTTONSTRUCTSIZE:
        case TB_AUTOSIZE:
            return 0;
        case TB_SETBITMAPSIZE:
            // Stored images are laid out by the current size, so it is fixed once there is one. A
            // zero width or height is refused as well.
            if (bar->imageCount > 0 || LOWORD(lParam) == 0 || HIWORD(lParam) == 0) {
                return FALSE;
            }
            bar->imageWidth = LOWORD(lParam);
            bar->imageHeight = HIWORD(lParam);
            return TRUE;
        case TB_ADDBITMAP: {
            const auto* added = reinterpret_cast<const TBADDBITMAP*>(lParam);
            // Only bitmap handles are taken: a null hInst means nID is an HBITMAP, anything else
            // would name a resource.
            if (added == nullptr || added->hInst != nullptr) {
                return kToolbarAddBitmapFailed;
            }
            // The pixels are copied into the strip and the bitmap is not deleted, so it remains
            // the caller's.
            const LRESULT first =
                AddImages(*bar, reinterpret_cast<HBITMAP>(added->nID), static_cast<int>(wParam));
            InvalidateRect(window, nullptr, TRUE);
            return first;
        }
        case TB_ADDBUTTONSA: {
            const auto* added = reinterpret_cast<const TBBUTTON*>(lParam);
            for (WPARAM at = 0; added != nullptr && at < wParam; ++at) {
                bar->buttons.push_back(added[at]);
            }
            if (bar->tooltip != nullptr) {
                AddTools(window, *bar);
            }
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        }
        case TB_DELETEBUTTON:
            if (wParam >= bar->buttons.size()) {
                return FALSE;
            }
            bar->buttons.erase(bar->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
            // Buttons to the right have moved left, so their tooltip rectangles need renewing
            // along with the removal.
            AddTools(window, *bar);
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        case TB_GETBUTTON:
            if (wParam >= bar->buttons.size() || lParam == 0) {
                return FALSE;
            }
            *reinterpret_cast<TBBUTTON*>(lParam) = bar->buttons[wParam];
            return TRUE;
        case TB_BUTTONCOUNT:
            return static_cast<LRESULT>(bar->buttons.size());
        case TB_COMMANDTOINDEX:
            return IndexOf(*bar, static_cast<int>(wParam));
        case TB_GETITEMRECT:
        case TB_GETRECT: {
            // TB_GETRECT names the button by command, TB_GETITEMRECT by index, and only the latter
            // can reach a separator. An unknown command gives -1 and is refused below.
            const int index = message == TB_GETRECT ? IndexOf(*bar, static_cast<int>(wParam))
                                                    : static_cast<int>(wParam);
            if (index < 0 || static_cast<size_t>(index) >= bar->buttons.size() || lParam == 0) {
                return FALSE;
            }
            *reinterpret_cast<RECT*>(lParam) = ItemRect(*bar, static_cast<size_t>(index));
            return TRUE;
        }
        case TB_GETSTATE: {
            const int index = IndexOf(*bar, static_cast<int>(wParam));
            return index >= 0 ? bar->buttons[static_cast<size_t>(index)].fsState : -1;
        }
        case TB_ENABLEBUTTON:
        case TB_CHECKBUTTON: {
            const int index = IndexOf(*bar, static_cast<int>(wParam));
            if (index < 0) {
                return FALSE;
            }
            // Both messages set or clear one bit and leave the others alone, so a checked button
            // keeps its check while disabled.
            const BYTE bit = message == TB_ENABLEBUTTON ? TBSTATE_ENABLED : TBSTATE_CHECKED;
            BYTE& state = bar->buttons[static_cast<size_t>(index)].fsState;
            state = static_cast<BYTE>(LOWORD(lParam) != 0 ? (state | bit) : (state & ~bit));
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        }
        case TB_SETBUTTONINFOA: {
            const auto* info = reinterpret_cast<const TBBUTTONINFOA*>(lParam);
            if (info == nullptr) {
                return FALSE;
            }
            // wParam is an index with TBIF_BYINDEX and a command id otherwise.
            const int index = (info->dwMask & TBIF_BYINDEX) != 0
                                  ? static_cast<int>(wParam)
                                  : IndexOf(*bar, static_cast<int>(wParam));
            if (index < 0 || static_cast<size_t>(index) >= bar->buttons.size()) {
                return FALSE;
            }
            TBBUTTON& button = bar->buttons[static_cast<size_t>(index)];
            if ((info->dwMask & TBIF_COMMAND) != 0) {
                button.idCommand = info->idCommand;
            }
            if ((info->dwMask & TBIF_STYLE) != 0) {
                button.fsStyle = info->fsStyle;
            }
            if ((info->dwMask & TBIF_IMAGE) != 0) {
                button.iBitmap = info->iImage;
            }
            // Comes after the style and image on purpose of order: the test uses the style just
            // set, and for a separator cx replaces an iBitmap set above. For other buttons the
            // size is ignored, their width being fixed.
            if ((info->dwMask & TBIF_SIZE) != 0 && (button.fsStyle & TBSTYLE_SEP) != 0) {
                button.iBitmap = info->cx;
            }
            // Tools are keyed by command and carry rectangles, so a new id, style or width makes
            // the old ones stale.
            AddTools(window, *bar);
            InvalidateRect(window, nullptr, TRUE);
            return TRUE;
        }
        case TB_SETEXTENDEDSTYLE: {
            const DWORD previous = bar->extended;
            bar->extended = static_cast<DWORD>(lParam);
            // Turning the arrows on or off changes the width of drop-down buttons and shifts all
            // that follow.
            AddTools(window, *bar);
            InvalidateRect(window, nullptr, TRUE);
            return static_cast<LRESULT>(previous);
        }
        case TB_GETEXTENDEDSTYLE:
            return static_cast<LRESULT>(bar->extended);
        case TB_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(bar->tooltip);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace ui
