/*
 * Supplies the two dialog templates and the icon of the renderer's setup page as constant data.
 * FindRenderSetupResource matches a type and id and returns a pointer to a static structure, or
 * null so that the caller can go on to other sources. Both templates use the same ids for the
 * output path texts, so one routine can fill either form. The icon is not stored as a picture but
 * computed pixel by pixel at compile time.
 */
#include "resources/RenderSetupResources.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/user/Resources.h"

#include <array>
#include <cstdint>

// Inside the ids' namespace, so that the tables name them as they stand.
namespace render_setup {
namespace {

// The Win32 numbers of RT_ICON and RT_DIALOG.
constexpr UINT kRenderSetupTypeIcon = 3;
constexpr UINT kRenderSetupTypeDialog = 5;

constexpr DWORD kSetupCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP and WS_TABSTOP are missing on purpose of grouping: the first radio button adds both,
// and the group runs until the next WS_GROUP, on "Max fps:". Inside it the arrow keys move between
// the three choices and selecting one clears the others. A WS_GROUP on an item in between would
// split them.
constexpr DWORD kSetupRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kSetupButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// SS_NOPREFIX shows an '&' in a path as it is instead of underlining the next letter.
// SS_LEFTNOWORDWRAP cuts a long path at the edge rather than wrapping it.
constexpr DWORD kSetupPathText = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_SUNKEN | SS_NOPREFIX;
constexpr DWORD kSetupLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kSetupEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// The normal form: one row per output (check box, "File ..." button, the path), the flags, the
// pacing (three radio buttons, the custom rate's spinner) and the frame-rate limit; the product
// name and the icon at the bottom (its control empty: the page sets icon 128 into it).
constexpr DialogItemResource kSetupNormalItems[] = {
    {"BUTTON", "ZDV", kControllerCheck, kSetupCheck | WS_GROUP, 0, 6, 7, 36, 10},
    {"BUTTON", "File ...", kControllerButton, kSetupButton, 0, 44, 5, 36, 13},
    {"STATIC", "", kControllerText, kSetupPathText, 0, 84, 6, 192, 11},
    {"BUTTON", "ILDA", kIldaCheck, kSetupCheck, 0, 6, 23, 36, 10},
    {"BUTTON", "File ...", kIldaButton, kSetupButton, 0, 44, 21, 36, 13},
    {"STATIC", "", kIldaText, kSetupPathText, 0, 84, 22, 192, 11},
    {"BUTTON", "LDS", kLdsCheck, kSetupCheck, 0, 6, 39, 36, 10},
    {"BUTTON", "File ...", kLdsButton, kSetupButton, 0, 44, 37, 36, 13},
    {"STATIC", "", kLdsText, kSetupPathText, 0, 84, 38, 192, 11},
    {"BUTTON", "SWF", kSwfCheck, kSetupCheck, 0, 6, 55, 36, 10},
    {"BUTTON", "File ...", kSwfButton, kSetupButton, 0, 44, 53, 36, 13},
    {"STATIC", "", kSwfText, kSetupPathText, 0, 84, 54, 192, 11},
    {"BUTTON", "Lpv", kLpvCheck, kSetupCheck, 0, 6, 71, 36, 10},
    {"BUTTON", "File ...", kLpvButton, kSetupButton, 0, 44, 69, 36, 13},
    {"STATIC", "", kLpvText, kSetupPathText, 0, 84, 70, 192, 11},
    {"BUTTON", "Load directly into ZDV/LD memory", kLoadIntoMemoryCheck, kSetupCheck, 0, 6, 90, 180,
     10},
    {"BUTTON", "Display with laser while rendering", kDisplayWhileRenderingCheck, kSetupCheck, 0, 6,
     102, 180, 10},
    {"BUTTON", "Protect SWF/Lpv", kProtectCheck, kSetupCheck, 0, 6, 114, 180, 10},
    {"BUTTON", "Quick rendering (Uses real-time parameters)", kQuickRenderingCheck, kSetupCheck, 0,
     6, 126, 220, 10},
    {"BUTTON", "Render with host frame rate", kHostRateRadio, kSetupRadio | WS_GROUP | WS_TABSTOP,
     0, 6, 142, 180, 10},
    {"BUTTON", "Render this frame rate", kCustomRateRadio, kSetupRadio, 0, 6, 156, 100, 10},
    {"STATIC", "Fps:", 0xFFFF, kSetupLabel, 0, 110, 157, 18, 8},
    {"CustEdit", "", kCustomRateEdit, kSetupEdit, 0, 130, 155, 36, 12},
    {"SpinnerControl", "", kCustomRateSpinner, WS_VISIBLE, 0, 167, 155, 8, 12},
    {"BUTTON", "Render dynamic", kDynamicRadio, kSetupRadio, 0, 6, 170, 100, 10},
    {"BUTTON", "Max fps:", kMaxFpsCheck, kSetupCheck | WS_GROUP, 0, 18, 184, 46, 10},
    {"CustEdit", "", kMaxFpsEdit, kSetupEdit, 0, 66, 183, 36, 12},
    {"SpinnerControl", "", kMaxFpsSpinner, WS_VISIBLE, 0, 103, 183, 8, 12},
    {"STATIC", "Points will be added to\nlimit frequency.", 0xFFFF, kSetupLabel, 0, 118, 182, 120,
     18},
    {"STATIC", "vorPane max", 0xFFFF, kSetupLabel, 0, 6, 212, 80, 9},
    {"STATIC", "", kPageIconControl, WS_VISIBLE | SS_ICON, 0, 254, 200, 21, 20},
};
// The item count is derived from the array, so rows can be added freely, but the size is not. The
// output rows are 16 units apart and the paths end at 84 + 192 = 276, 6 short of the width.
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
                                                kSetupNormalItems,
                                                static_cast<int>(std::size(kSetupNormalItems))};

// The form shown while rendering: the five outputs' labels and paths.
constexpr DialogItemResource kSetupProgressItems[] = {
    {"STATIC", "ZDV:", 0xFFFF, kSetupLabel, 0, 6, 8, 30, 8},
    {"STATIC", "", kControllerText, kSetupPathText, 0, 38, 6, 178, 11},
    {"STATIC", "ILDA:", 0xFFFF, kSetupLabel, 0, 6, 25, 30, 8},
    {"STATIC", "", kIldaText, kSetupPathText, 0, 38, 23, 178, 11},
    {"STATIC", "LDS:", 0xFFFF, kSetupLabel, 0, 6, 42, 30, 8},
    {"STATIC", "", kLdsText, kSetupPathText, 0, 38, 40, 178, 11},
    {"STATIC", "SWF:", 0xFFFF, kSetupLabel, 0, 6, 59, 30, 8},
    {"STATIC", "", kSwfText, kSetupPathText, 0, 38, 57, 178, 11},
    {"STATIC", "Lpv:", 0xFFFF, kSetupLabel, 0, 6, 76, 30, 8},
    {"STATIC", "", kLpvText, kSetupPathText, 0, 38, 74, 178, 11},
};
// This form has no check boxes or buttons, so code that runs for both forms must not expect their
// ids. Its rows are 17 units apart, and the paths end at 38 + 178 = 216 of 222.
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
                                                  kSetupProgressItems,
                                                  static_cast<int>(std::size(kSetupProgressItems))};

// The page's icon, 32 x 32: a plain generated image, a laser fan of green rays from a red source
// in the lower left corner on a dark disc.
constexpr std::array<uint32_t, 32 * 32> MakeSetupPageIconPixels() {
    std::array<uint32_t, 32 * 32> pixels{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The centre of 32 pixels lies between columns 15 and 16, so coordinates are doubled
            // to stay whole: columns 15 and 16 become -1 and 1, columns 0 and 31 become -31 and
            // 31.
            const int dx = 2 * x - 31;
            const int dy = 2 * y - 31;
            uint32_t pixel = 0; // transparent outside the disc
            // The outermost rows and columns stay transparent: at x = 0, y = 15 the sum is 961 + 1
            // = 962, just over 961.
            if (dx * dx + dy * dy <= 31 * 31) {
                pixel = 0xFF202830u;
                // Offsets from the laser source at (5, 26); sy is flipped because y grows
                // downwards while the rays rise.
                const int sx = x - 5;
                const int sy = 26 - y;
                // Rays every 15 degrees or so: a pixel lies on a ray when its slope hits one of
                // the rays' slopes within a pixel.
                for (int ray = 1; ray <= 5 && sx > 0 && sy >= 0; ++ray) {
                    // Zero when sy / sx = ray / 3, so the slopes run from 1/3 to 5/3 without any
                    // division. The limit of 3 is one pixel of height. Pixel (11, 20) has sx = sy
                    // = 6 and gives 0 for ray 3, hence green; (17, 20) has sx = 12 and gives -6, 6
                    // and more, hence dark.
                    const int onRay = sx * ray - sy * 3;
                    if (onRay >= -3 && onRay <= 3) {
                        pixel = 0xFF30E040u;
                    }
                }
                // Comes after the rays so that the red source covers their common start. Offset
                // (2, 1) gives 5 and is red, (2, 2) gives 8 and is not. Being inside the disc
                // test, the source is clipped at the disc's edge.
                if (sx * sx + sy * sy <= 6) {
                    pixel = 0xFFE03020u;
                }
            }
            pixels[static_cast<std::size_t>(y * 32 + x)] = pixel;
        }
    }
    return pixels;
}

constexpr std::array<uint32_t, 32 * 32> kSetupPageIconPixels = MakeSetupPageIconPixels();
constexpr ImageResource kSetupPageIconImage = {32, 32, 0, 0, kSetupPageIconPixels.data()};

} // namespace
} // namespace render_setup

const void* FindRenderSetupResource(UINT type, UINT id, DWORD& size) noexcept {
    using namespace render_setup;
    // Only two ids pass this test, which is why the choice below needs no third case.
    if (type == kRenderSetupTypeDialog && (id == kNormalTemplate || id == kProgressTemplate)) {
        size = sizeof(DialogResource);
        return id == kNormalTemplate ? &kNormalTemplateData : &kProgressTemplateData;
    }
    if (type == kRenderSetupTypeIcon && id == kPageIcon) {
        size = sizeof(kSetupPageIconImage);
        return &kSetupPageIconImage;
    }
    return nullptr;
}
