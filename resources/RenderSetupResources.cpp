#include "resources/RenderSetupResources.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

#include <array>
#include <cstdint>

namespace {

using namespace render_setup; // NOLINT: the ids read as the template's own

constexpr UINT kRenderSetupTypeIcon = 3;
constexpr UINT kRenderSetupTypeDialog = 5;

constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kPathText = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_SUNKEN | SS_NOPREFIX;
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// The normal form: one row per output (check box, "File ..." button, the path), the flags, the
// pacing (three radio buttons, the custom rate's spinner) and the frame-rate limit; the product
// name and the icon at the bottom (its control empty: the page sets icon 128 into it).
constexpr DialogItemResource kNormalItems[] = {
    {"BUTTON", "ZDV", kControllerCheck, kCheck | WS_GROUP, 0, 6, 7, 36, 10},
    {"BUTTON", "File ...", kControllerButton, kButton, 0, 44, 5, 36, 13},
    {"STATIC", "", kControllerText, kPathText, 0, 84, 6, 192, 11},
    {"BUTTON", "ILDA", kIldaCheck, kCheck, 0, 6, 23, 36, 10},
    {"BUTTON", "File ...", kIldaButton, kButton, 0, 44, 21, 36, 13},
    {"STATIC", "", kIldaText, kPathText, 0, 84, 22, 192, 11},
    {"BUTTON", "LDS", kLdsCheck, kCheck, 0, 6, 39, 36, 10},
    {"BUTTON", "File ...", kLdsButton, kButton, 0, 44, 37, 36, 13},
    {"STATIC", "", kLdsText, kPathText, 0, 84, 38, 192, 11},
    {"BUTTON", "SWF", kSwfCheck, kCheck, 0, 6, 55, 36, 10},
    {"BUTTON", "File ...", kSwfButton, kButton, 0, 44, 53, 36, 13},
    {"STATIC", "", kSwfText, kPathText, 0, 84, 54, 192, 11},
    {"BUTTON", "Lpv", kLpvCheck, kCheck, 0, 6, 71, 36, 10},
    {"BUTTON", "File ...", kLpvButton, kButton, 0, 44, 69, 36, 13},
    {"STATIC", "", kLpvText, kPathText, 0, 84, 70, 192, 11},
    {"BUTTON", "Load directly into ZDV/LD memory", kLoadIntoMemoryCheck, kCheck, 0, 6, 90, 180, 10},
    {"BUTTON", "Display with laser while rendering", kDisplayWhileRenderingCheck, kCheck, 0, 6, 102,
     180, 10},
    {"BUTTON", "Protect SWF/Lpv", kProtectCheck, kCheck, 0, 6, 114, 180, 10},
    {"BUTTON", "Quick rendering (Uses real-time parameters)", kQuickRenderingCheck, kCheck, 0, 6,
     126, 220, 10},
    {"BUTTON", "Render with 3ds max frame rate", kHostRateRadio, kRadio | WS_GROUP | WS_TABSTOP, 0,
     6, 142, 180, 10},
    {"BUTTON", "Render this frame rate", kCustomRateRadio, kRadio, 0, 6, 156, 100, 10},
    {"STATIC", "Fps:", 0xFFFF, kLabel, 0, 110, 157, 18, 8},
    {"CustEdit", "", kCustomRateEdit, kEdit, 0, 130, 155, 36, 12},
    {"SpinnerControl", "", kCustomRateSpinner, WS_VISIBLE, 0, 167, 155, 8, 12},
    {"BUTTON", "Render dynamic", kDynamicRadio, kRadio, 0, 6, 170, 100, 10},
    {"BUTTON", "Max fps:", kMaxFpsCheck, kCheck | WS_GROUP, 0, 18, 184, 46, 10},
    {"CustEdit", "", kMaxFpsEdit, kEdit, 0, 66, 183, 36, 12},
    {"SpinnerControl", "", kMaxFpsSpinner, WS_VISIBLE, 0, 103, 183, 8, 12},
    {"STATIC", "Points will be added to\nlimit frequency.", 0xFFFF, kLabel, 0, 118, 182, 120, 18},
    {"STATIC", "vorPane max", 0xFFFF, kLabel, 0, 6, 212, 80, 9},
    {"STATIC", "", kPageIconControl, WS_VISIBLE | SS_ICON, 0, 254, 200, 21, 20},
};
constexpr DialogResource kNormalTemplateData = {DS_SETFONT,
                                                0,
                                                0,
                                                0,
                                                282,
                                                226,
                                                "",
                                                nullptr,
                                                8,
                                                "MS Sans Serif",
                                                kNormalItems,
                                                static_cast<int>(std::size(kNormalItems))};

// The form shown while rendering: the five outputs' labels and paths.
constexpr DialogItemResource kProgressItems[] = {
    {"STATIC", "ZDV:", 0xFFFF, kLabel, 0, 6, 8, 30, 8},
    {"STATIC", "", kControllerText, kPathText, 0, 38, 6, 178, 11},
    {"STATIC", "ILDA:", 0xFFFF, kLabel, 0, 6, 25, 30, 8},
    {"STATIC", "", kIldaText, kPathText, 0, 38, 23, 178, 11},
    {"STATIC", "LDS:", 0xFFFF, kLabel, 0, 6, 42, 30, 8},
    {"STATIC", "", kLdsText, kPathText, 0, 38, 40, 178, 11},
    {"STATIC", "SWF:", 0xFFFF, kLabel, 0, 6, 59, 30, 8},
    {"STATIC", "", kSwfText, kPathText, 0, 38, 57, 178, 11},
    {"STATIC", "Lpv:", 0xFFFF, kLabel, 0, 6, 76, 30, 8},
    {"STATIC", "", kLpvText, kPathText, 0, 38, 74, 178, 11},
};
constexpr DialogResource kProgressTemplateData = {DS_SETFONT,
                                                  0,
                                                  0,
                                                  0,
                                                  222,
                                                  96,
                                                  "",
                                                  nullptr,
                                                  8,
                                                  "MS Sans Serif",
                                                  kProgressItems,
                                                  static_cast<int>(std::size(kProgressItems))};

// The page's icon, 32 x 32: a plain generated image, a laser fan of green rays from a red source
// in the lower left corner on a dark disc.
constexpr std::array<uint32_t, 32 * 32> MakePageIconPixels() {
    std::array<uint32_t, 32 * 32> pixels{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31;
            const int dy = 2 * y - 31;
            uint32_t pixel = 0; // transparent outside the disc
            if (dx * dx + dy * dy <= 31 * 31) {
                pixel = 0xFF202830u;
                const int sx = x - 5;
                const int sy = 26 - y;
                // Rays every 15 degrees or so: a pixel lies on a ray when its slope hits one of
                // the rays' slopes within a pixel.
                for (int ray = 1; ray <= 5 && sx > 0 && sy >= 0; ++ray) {
                    const int onRay = sx * ray - sy * 3;
                    if (onRay >= -3 && onRay <= 3) {
                        pixel = 0xFF30E040u;
                    }
                }
                if (sx * sx + sy * sy <= 6) {
                    pixel = 0xFFE03020u;
                }
            }
            pixels[static_cast<std::size_t>(y * 32 + x)] = pixel;
        }
    }
    return pixels;
}

constexpr std::array<uint32_t, 32 * 32> kPageIconPixels = MakePageIconPixels();
constexpr ImageResource kPageIconImage = {32, 32, 0, 0, kPageIconPixels.data()};

} // namespace

const void* FindRenderSetupResource(UINT type, UINT id, DWORD& size) noexcept {
    if (type == kRenderSetupTypeDialog && (id == kNormalTemplate || id == kProgressTemplate)) {
        size = sizeof(DialogResource);
        return id == kNormalTemplate ? &kNormalTemplateData : &kProgressTemplateData;
    }
    if (type == kRenderSetupTypeIcon && id == kPageIcon) {
        size = sizeof(kPageIconImage);
        return &kPageIconImage;
    }
    return nullptr;
}
