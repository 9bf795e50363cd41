#include "resources/ToolbarBitmaps.h"

#include "platform/controls/Toolbar.h"
#include "platform/user/Resources.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr UINT kToolbarBitmapType = 2;
constexpr int kToolbarImageWidth = 16;
constexpr int kToolbarImageHeight = 15;

// One 16 x 15 image, a row per line. Letters pick the colours (ToolbarArtColour); ' ' is the
// toolbar's mask colour.
using ToolbarArt = std::array<const char*, kToolbarImageHeight>;

// clang-format off
// Reset to the defaults: a green arrow round a circle.
constexpr ToolbarArt kResetArt = {{
    "                ",
    "      GGGGG  G  ",
    "    GGGGGGGGGG  ",
    "   GGG     GGG  ",
    "  GG      GGGG  ",
    "  GG     GGGGG  ",
    " GG             ",
    " GG             ",
    " GG          GG ",
    "  GG         GG ",
    "  GGG       GGG ",
    "   GGG     GGG  ",
    "    GGGGGGGGG   ",
    "      GGGGG     ",
    "                ",
}};
// Reset ignoring the parameters a stream file carries: the arrow round a red cross.
constexpr ToolbarArt kResetIgnoringStreamArt = {{
    "                ",
    "      GGGGG  G  ",
    "    GGGGGGGGGG  ",
    "   GGG     GGG  ",
    "  GG      GGGG  ",
    "  GG     GGGGG  ",
    " GG             ",
    " GG    R   R    ",
    " GG     R R  GG ",
    "  GG     R   GG ",
    "  GGG   R R GGG ",
    "   GGG R   RGG  ",
    "    GGGGGGGGG   ",
    "      GGGGG     ",
    "                ",
}};
// Open (load) a settings file: an opened folder.
constexpr ToolbarArt kOpenArt = {{
    "                ",
    "                ",
    " kkkk           ",
    "kYYYYk          ",
    "kYYYYYkkkkkkk   ",
    "kYYYYYYYYYYYk   ",
    "kYYYkkkkkkkkkkkk",
    "kYYkyyyyyyyyyyyk",
    "kYYkyyyyyyyyyyk ",
    "kYkyyyyyyyyyyyk ",
    "kYkyyyyyyyyyyk  ",
    "kkyyyyyyyyyyyk  ",
    "kkyyyyyyyyyyk   ",
    "kkkkkkkkkkkkk   ",
    "                ",
}};
// Save a settings file: a disk.
constexpr ToolbarArt kSaveArt = {{
    "kkkkkkkkkkkkkkk ",
    "kBkwwwwwwwwwkBk ",
    "kBkwwwwwwwwwkBk ",
    "kBkwllllllwwkBk ",
    "kBkwwwwwwwwwkBk ",
    "kBkwllllllwwkBk ",
    "kBkwwwwwwwwwkBk ",
    "kBBkkkkkkkkkBBk ",
    "kBBBBBBBBBBBBBk ",
    "kBBBgggggggBBBk ",
    "kBBBgkkgggggBBk ",
    "kBBBgkkgggggBBk ",
    "kBBBgkkgggggBBk ",
    " kkkkkkkkkkkkkk ",
    "                ",
}};
// clang-format on

constexpr ToolbarArt kBlankArt = {{
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
    "                ",
}};

constexpr uint32_t ToolbarArtColour(char c) {
    switch (c) {
    case 'k':
        return 0x303030u; // outlines
    case 'Y':
        return 0xD6A028u; // the folder's back
    case 'y':
        return 0xFFD660u; // the folder's front
    case 'B':
        return 0x2854A8u; // the disk
    case 'w':
        return 0xFFFFFFu; // the disk's label
    case 'l':
        return 0x969696u; // lines on the label
    case 'g':
        return 0xAAAAAAu; // the disk's shutter
    case 'G':
        return 0x188830u; // the reset arrow
    case 'R':
        return 0xD22020u; // the cross
    default:
        return kToolbarMaskColour;
    }
}

constexpr bool RowsAreWhole(const ToolbarArt& art) {
    for (const char* row : art) {
        int length = 0;
        while (row[length] != '\0') {
            ++length;
        }
        if (length != kToolbarImageWidth) {
            return false;
        }
    }
    return true;
}
static_assert(RowsAreWhole(kResetArt) && RowsAreWhole(kResetIgnoringStreamArt) &&
                  RowsAreWhole(kOpenArt) && RowsAreWhole(kSaveArt) && RowsAreWhole(kBlankArt),
              "every image row is 16 pixels wide");

// A strip of four images side by side, opaque.
constexpr int kStripImages = 4;
constexpr int kStripWidth = kStripImages * kToolbarImageWidth;
using StripPixels =
    std::array<uint32_t, static_cast<std::size_t>(kStripWidth) * kToolbarImageHeight>;

constexpr StripPixels MakeStrip(const std::array<const ToolbarArt*, kStripImages>& images) {
    StripPixels pixels{};
    for (int image = 0; image < kStripImages; ++image) {
        for (int y = 0; y < kToolbarImageHeight; ++y) {
            for (int x = 0; x < kToolbarImageWidth; ++x) {
                pixels[static_cast<std::size_t>(y * kStripWidth + image * kToolbarImageWidth + x)] =
                    0xFF000000u |
                    ToolbarArtColour(
                        (*images[static_cast<std::size_t>(image)])[static_cast<std::size_t>(y)][x]);
            }
        }
    }
    return pixels;
}

// Toolbar 2151: 42000 reset, 42001 open, 42002 save, 42004 the set selector's place.
constexpr StripPixels kCvtParsStripPixels =
    MakeStrip({&kResetArt, &kOpenArt, &kSaveArt, &kBlankArt});
// Toolbar 2154: 42081 reset, 42050 reset ignoring the stream's parameters, 42082 load, 42083 save.
constexpr StripPixels kSuperPreviewStripPixels =
    MakeStrip({&kResetArt, &kResetIgnoringStreamArt, &kOpenArt, &kSaveArt});

constexpr ImageResource kCvtParsStrip = {kStripWidth, kToolbarImageHeight, 0, 0,
                                         kCvtParsStripPixels.data()};
constexpr ImageResource kSuperPreviewStrip = {kStripWidth, kToolbarImageHeight, 0, 0,
                                              kSuperPreviewStripPixels.data()};

} // namespace

const void* FindToolbarBitmapResource(UINT type, UINT id, DWORD& size) noexcept {
    if (type != kToolbarBitmapType || (id != 2151 && id != 2154)) {
        return nullptr;
    }
    size = sizeof(ImageResource);
    return id == 2151 ? &kCvtParsStrip : &kSuperPreviewStrip;
}
