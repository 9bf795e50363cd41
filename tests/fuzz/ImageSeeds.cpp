// The seeds of the image readers, the Super Preview's parameter and settings files and its fog
// cache, laser images and the image codec sets (see FuzzSeeds.cpp).

#include "conversion/binding/LCvtParManager.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/record/LCvtPars.h"
#include "host/HostScene.h"
#include "platform/host/Chunks.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererClassDesc.h"
#include "preview/LPerlinNoise.h"
#include "preview/LSuperPreviewPars.h"
#include "stream/HArray.h"
#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LSymbolHistogram.h"
#include "system/bitmaps/BmpRle.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/stream/LpvPayload.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/CmapFixtures.h"
#include "tests/support/ImageFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace fuzz_seeds {

namespace {

// Builds an 8-bit indexed bitmap in memory. Rows are padded to a multiple of 4 bytes, but the
// buffer is held in shorts, so the row length is counted in shorts: width 13 gives (13 + 3) / 4 *
// 2 = 8 shorts, or 16 bytes, and height 5 gives 40 shorts in all.
HBitmap Indexed(int width, int height) {
    std::vector<short> pixels(static_cast<size_t>((width + 3) / 4 * 2) * height);
    auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
    for (size_t i = 0; i < pixels.size() * 2; ++i) {
        // In every seven bytes the first three are 5 and the other four follow the index, so the
        // rows hold short runs as well as changing values. The cast wraps the index past 255.
        bytes[i] = static_cast<uint8_t>(i % 7 < 3 ? 5 : i);
    }
    std::vector<int> palette(256);
    for (int i = 0; i < 256; ++i) {
        // Each step adds 1, 2 and 3 to the three low bytes, so entry 2 is 0x020406. From entry 86
        // on the lowest byte carries into the next one (3 * 86 = 258).
        palette[static_cast<size_t>(i)] = i * 0x010203;
    }
    return HBitmap::CreateFromData("seed", width, height, (width + 3) / 4 * 2, HBitmap::kIndexed8,
                                   256, palette.data(), pixels.data());
}

} // namespace

// Writes two parameter sets, one with changed values and one with the defaults, under each of four
// group masks, which makes eight seeds. The mask 0 covers a file written with no group selected.
void PreviewParsSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "preview_pars");
    LSuperPreviewPars changed;
    // The changed values are of different kinds, an integer, a negative fraction, a text and a
    // flag, so that more than one form of value differs from the defaults.
    changed.o_graphics_force = 1;
    changed.o_fog_speed = -12.5f;
    changed.o_bg0_filename = "backgrounds\\stage.png";
    changed.o_fog_acos = true;
    for (const uint32_t mask : {LSuperPreviewPars::AllGroups, LSuperPreviewPars::MainAndBackgrounds,
                                LSuperPreviewPars::MainOnly, 0u}) {
        for (const LSuperPreviewPars& pars : {changed, LSuperPreviewPars()}) {
            MemoryArchive archive(0);
            pars.Write(archive, mask);
            corpus.Add(ToBytes(archive.GetString()));
        }
    }
}

// The window's settings files: as it writes them (version 3, the Main and Background values,
// the listed backgrounds, the list's end, three absent sections, four reserved counts), in the
// oldest form (version 0, no sections), with sections 1 to 3 present, and with a slot of 8 and
// more that the window reads and drops.
void PreviewSettingsSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "preview_settings");
    const Bytes images[] = {EncodePng(SmallRgbPng()), WriteBytes(Rgb32(5, 3, false))};
    const char* const names[] = {"bg.png", "bg.bmp"};
    LLaserPreviewBitmap slots[2];
    for (size_t i = 0; i < std::size(images); ++i) {
        XAString<char> bytes;
        // The buffer is requested at the image's full size before the copy, since memcpy does not
        // grow the string.
        std::memcpy(bytes.GetBuffer(static_cast<int32_t>(images[i].size())), images[i].data(),
                    images[i].size());
        static_cast<void>(slots[i].LoadFile(names[i], &bytes, 1, 1, 0, 0, 1));
    }
    LSuperPreviewPars named;
    named.o_bg2 = 1;
    named.o_bg2_filename = "bg.png";
    named.o_graphics_size_x = 0.5F;
    // Builds one settings file from start to end. The version also sets how many section flags
    // follow the list: version 0 writes none, version 3 writes three. The order of the writes is
    // the file format, so a change here has to follow what the window reads.
    const auto file = [&](int32_t version, const LSuperPreviewPars& pars,
                          std::initializer_list<int32_t> listed, bool sections) {
        MemoryArchive archive(0);
        archive.WriteVersion(version, 0);
        pars.Write(archive, LSuperPreviewPars::MainAndBackgrounds);
        for (const int32_t n : listed) {
            archive.WriteCount(n);
            // There are only two bitmaps, so the slot number picks one by parity: 2, 8 and 200
            // carry the PNG, 3 carries the BMP. The number written before it is the full one, and
            // the modulo keeps a number such as 200 from indexing past the array.
            slots[n % 2].Write(archive);
        }
        // Slot numbers are not negative, so -1 can end the list; an empty list is just this one
        // value.
        archive.WriteCount(-1);
        for (int32_t section = 1; section <= version; ++section) {
            // The flag is written for an absent section too. Only the body is left out, so the
            // next section's flag follows directly.
            archive.WriteBool(sections);
            if (!sections) {
                continue;
            }
            if (section == 1) {
                // A frame rate, empty codec options, a text and a byte block.
                archive.WriteFloat(25.0F);
                archive.WriteVersion(0, 0);
                archive.WriteCount(44);
                // The number of bytes written here has to equal the count of 44 written just
                // before, or everything after it shifts.
                for (int32_t i = 0; i < 44; ++i) {
                    archive.WriteU8(0);
                }
                archive.WriteCount(0);
                archive.WriteCount(0);
                archive.WriteCount(0);
                archive.WriteString("codec");
                archive.WriteBytes("abc", 3);
            } else if (section == 2) {
                archive.WriteU32(640);
                archive.WriteU32(480);
            } else {
                archive.WriteBool(true);
                archive.WriteBool(false);
            }
        }
        // These counts are written for every version, including version 0, which has no sections
        // before them.
        for (int32_t reserved = 0; reserved < 4; ++reserved) {
            archive.WriteCount(0);
        }
        corpus.Add(ToBytes(archive.GetString()));
    };
    file(3, LSuperPreviewPars(), {}, false);
    file(3, named, {2}, false);
    // Slots 0 to 7 are all filled, the full range below the numbers that the window drops. The
    // next call mixes a kept slot, 2, with the dropped 8 and 200 and has every section present.
    file(3, named, {0, 1, 2, 3, 4, 5, 6, 7}, false);
    file(3, named, {2, 8, 200}, true);
    file(0, named, {2}, false);
    file(1, named, {3}, true);
}

// The fog's cache files as the noise writes them, each behind the size byte that serves it
// (whole, or its first slice), and an empty volume.
void FogCacheSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "fog_cache");
    // A cube size with the two size bytes that go in front of its file. For side 64 and depth 2
    // the whole is 0x06, side index 2 and depth index 1; the slice is 0x02, the same side with
    // depth index 0, which is depth 1. For the 1 by 1 volume both bytes are 0x00.
    struct Volume {
        int side;
        int depth;
        uint8_t whole;
        uint8_t slice;
    };
    // Size byte: bits 0-1 the side (1, 2, 64, 256), bits 2-3 the depth (1, 2, 64, 256).
    const Volume volumes[] = {{1, 1, 0x00, 0x00}, {2, 2, 0x05, 0x01}, {64, 2, 0x06, 0x02}};
    for (const Volume& volume : volumes) {
        LPerlinNoiseFloat noise;
        LPerlinNoiseUChar cache;
        // The conversion runs only when the noise was generated, because || stops at the first
        // failure. A volume that fails either step adds no seed, and the others still do.
        if (!noise.Generate(volume.side, volume.side, volume.depth, 2, 2, 0.5F, 0) ||
            !cache.FromFloat(noise)) {
            continue;
        }
        MemoryArchive archive(0);
        cache.Write(archive);
        const Bytes bytes = ToBytes(archive.GetString());
        corpus.Add({volume.whole}, bytes);
        corpus.Add({volume.slice}, bytes);
    }
    // This cache was never filled from a noise. The byte 0x00 in front asks for side 1 and depth
    // 1, so the size asked for differs from the empty volume in the file.
    MemoryArchive empty(0);
    LPerlinNoiseUChar().Write(empty);
    corpus.Add({0x00}, ToBytes(empty.GetString()));
}

// Collects seven BMP files, three written from bitmaps and four built field by field for forms
// with their own layout. Each goes to the bmp corpus under four settings bytes and to the dib
// corpus once; the rle corpus gets bare coded rows.
void BmpSeeds(const std::filesystem::path& top) {
    std::vector<Bytes> files = {WriteBytes(Indexed(13, 5)), WriteBytes(Rgb32(7, 3, false)),
                                WriteBytes(Rgb32(5, 4, true))};
    BmpSpec oneBit;
    oneBit.bitCount = 1;
    oneBit.width = 9;
    // A negative height means the rows are stored from the top down. Nine pixels of one bit need
    // two bytes, padded to four, so the first row is 0xA5 plus the top bit of 0x80.
    oneBit.height = -2;
    oneBit.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    oneBit.pixels = {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0};
    files.push_back(oneBit.Build());
    BmpSpec rle4;
    rle4.bitCount = 4;
    rle4.compression = 2;
    rle4.width = 6;
    rle4.height = 2;
    rle4.palette = Bytes(64, 0x40);
    // In order: a run of four pixels 1, 2, 1, 2; end of line; four literal pixels 3, 4, 5, 6; a
    // delta of one right and one up; end of bitmap. The delta goes from column 4 of row 1 to row
    // 2, past the two rows of the bitmap.
    rle4.pixels = {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 2, 1, 1, 0, 1};
    files.push_back(rle4.Build());
    BmpSpec bitFields;
    bitFields.bitCount = 16;
    bitFields.compression = 3;
    bitFields.width = 2;
    bitFields.height = 1;
    // With compression 3 the place of the palette holds three little-endian colour masks, here
    // 0xF800, 0x07E0 and 0x001F (5-6-5). The two pixels are then 0xF81F, full red and blue, and
    // 0x07E0, full green.
    bitFields.palette = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    bitFields.pixels = {0x1F, 0xF8, 0xE0, 0x07};
    files.push_back(bitFields.Build());
    BmpSpec core;
    // A 12-byte header is the old core form, whose palette entries take three bytes instead of
    // four, hence 3 * 256. The pixel row is three bytes and one of padding.
    core.headerSize = 12;
    core.bitCount = 8;
    core.width = 3;
    core.height = 1;
    core.palette = Bytes(3 * 256, 0x11);
    core.pixels = {1, 2, 3, 0};
    files.push_back(core.Build());

    Corpus bmp(top, "bmp");
    Corpus dib(top, "dib");
    for (const Bytes& file : files) {
        for (const uint8_t settings : {0x00, 0x03, 0x05, 0x08}) {
            bmp.Add({settings}, file);
        }
        // A DIB is the same data without the 14-byte file header, so the copy starts at the info
        // header.
        dib.Add({0x01}, Bytes(file.begin() + 14, file.end()));
    }

    Corpus rle(top, "rle");
    const Bytes row = {1, 1, 1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 7, 7, 7, 7, 7, 7, 8};
    Bytes coded(RLE8EncodeBound(static_cast<int>(row.size())));
    // The encoder writes into a buffer of the worst-case size, and its return value then cuts the
    // buffer to the bytes used. The argument is evaluated before the resize, so the buffer is
    // still at full size while it is written.
    coded.resize(EncodeRLE8(row.data(), static_cast<int>(row.size()), coded.data(), true));
    rle.Add({0x00, static_cast<uint8_t>(row.size()), 0, 1}, coded);
    rle.Add({0x01, 8, 0, 2}, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 2, 1, 1, 0, 1});
}

// Seeds the PNG reader with three colour types and the JPEG reader with baseline and progressive
// images. The leading bytes of each seed are the fuzz target's settings, and the file follows
// them.
void ImageSeeds(const std::filesystem::path& top) {
    Corpus png(top, "png");
    PngSpec rgb = SmallRgbPng();
    PngSpec palette;
    palette.width = 4;
    palette.height = 1;
    palette.bitDepth = 2;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    palette.paletteAlpha = {255, 128};
    // At two bits per pixel 0x1B is 00 01 10 11, so the four pixels use palette entries 0, 1, 2
    // and 3. Only the first two have an alpha value; PNG treats the remaining entries as opaque.
    palette.rows = {0x1B};
    PngSpec grey;
    grey.width = 2;
    grey.height = 2;
    grey.bitDepth = 16;
    grey.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey.gAMA = 0.45455;
    grey.bKGD = png_color_16{0, 0, 0, 0, 1000};
    grey.rows = Bytes(2 * 2 * 4, 0x33);
    for (const PngSpec* spec : {&rgb, &palette, &grey}) {
        const Bytes file = EncodePng(*spec);
        png.Add({0x00}, file);
        png.Add({0x05}, file);
    }
    png.Add({0x02}, EncodePng(rgb));

    Corpus jpeg(top, "jpeg");
    const Bytes small = EncodeJpeg(16, 8, SolidRgb(16, 8, 200, 100, 50));
    jpeg.Add({0x00, 255, 255}, small);
    jpeg.Add({0x00, 1, 1}, small);
    // 33 by 17 is one more than a multiple of 8 both ways, so the last column and row of blocks
    // are only partly covered by the image.
    jpeg.Add({0x01, 255, 255}, EncodeJpeg(33, 17, SolidRgb(33, 17, 1, 2, 3), 50));
    jpeg.Add({0x00, 2, 2},
             EncodeJpeg(40, 24, SolidRgb(40, 24, 9, 99, 199), 80, JpegProcess::kProgressive));
}

// Laser images: the settings byte, then the words big-endian (see LaserImageFuzz.cpp).
void LaserImageSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "laser_image");
    // Packs one seed. The given count is written only when bit 0 of the settings is set, and it is
    // independent of the number of words that follow, so a seed can state a count that its data
    // does not match.
    const auto add = [&corpus](uint8_t settings, const uint32_t* words, int32_t count,
                               int32_t givenCount) {
        Bytes bytes = {settings};
        const auto append = [&bytes](uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<uint8_t>(value >> shift));
            }
        };
        if ((settings & 1) != 0) {
            append(static_cast<uint32_t>(givenCount));
        }
        for (int32_t i = 0; i < count; ++i) {
            append(words[i]);
        }
        corpus.Add(bytes);
    };

    // An encoded picture: a lit square with a blank move, colours and soft-blank marks.
    LPic picture;
    const double corners[][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
    for (int32_t i = 0; i < 12; ++i) {
        LPicPoint point;
        const double* corner = corners[i % 5];
        point.Init(corner[0], corner[1], 0.0, 255 * (i % 2), 128, 40 * i, i, i % 5 == 4, 0, false);
        // The marks fall on points 0, 3, 6, 9 (on) and 3, 7, 11 (off), so point 3 carries both at
        // once.
        point.softBlankOnMark = i % 3 == 0;
        point.softBlankOffMark = i % 4 == 3;
        static_cast<void>(picture.Append(point));
        if (i % 6 == 5) {
            static_cast<void>(picture.Append(point)); // a repeat: a hold
        }
    }
    static LLaserPreviewImage image;
    image.EncodePicture(picture, 3600000000LL, 30000.0F, 3, 0.1F, 0.1F, 1, 2);
    for (const uint8_t settings : {0x00, 0x06, 0x46, 0x26}) {
        add(settings, image.words, image.wordCount, 0);
    }

    // Every command by hand, the last one cut by the given word count.
    const uint32_t words[] = {
        0x000032, 0x000001, 0x000200,                     // Time
        0x0A1422, 0x0F0000, 0x030102,                     // ScanSetup
        0x000130, 0x010230,                               // SelectChannel x 2
        0x000120, 0x3FFF12, 0x7FFF05, 0xFF8000,           // SoftBlankSwitch, ColorPoint
        0x000300, 0x400201, 0x00FF00,                     // Hold, ColorHold
        0xC00111, 0x000000,                               // Point
        0x012344, 0x000100, 0xFFFF00, 0x102030, 0x000400, // DataEntry
        0x000020,                                         // SoftBlankSwitch
        0x070724, 0x7FF333, 0x000000, 0x000000, 0x001000, // ScanSetupTimed
        0x0000FF,                                         // unknown, cut
    };
    const auto count = static_cast<int32_t>(std::size(words));
    // The table has 29 words, and the first seed leaves out the unknown last one. The second
    // states 29 and holds all of them; the third states 40000 with only 28 present, so its data
    // ends early.
    add(0x00, words, count - 1, 0);
    add(0x07, words, count, count);
    add(0x01, words, count - 1, 40000);
}

// Image codec sets in their saved form, each followed by an image coded with it: a picture's
// encoding and every command by hand, at qualities 50, 85 and 100; and a set without tables.
void ImageCodecSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "image_codec");
    static LLaserPreviewImage encoded;
    LPic picture;
    for (int32_t i = 0; i < 40; ++i) {
        LPicPoint point;
        const double t = i / 40.0;
        // With t from 0 to 0.975 the curve runs from (-0.5, 0.5) to about (0.475, -0.45), so every
        // point stays within half a unit of the centre.
        point.Init(t - 0.5, 0.5 - t * t, 0.0, 255 * (i % 2), 128, 6 * i, i % 64, i % 7 == 6, 0,
                   false);
        point.softBlankOnMark = i % 9 == 0;
        point.softBlankOffMark = i % 9 == 4;
        static_cast<void>(picture.Append(point));
        if (i % 5 == 0) {
            static_cast<void>(picture.Append(point)); // a repeat: a hold
        }
    }
    encoded.EncodePicture(picture, 3600000000LL, 30000.0F, 3, 0.1F, 0.1F, 1, 2);

    static LLaserPreviewImage commands;
    const uint32_t words[] = {
        0x000032, 0x000001, 0x000200,                     // Time
        0x0A1422, 0x0F0000, 0x030102,                     // ScanSetup
        0x010230,                                         // SelectChannel
        0x000120, 0x3FFF12, 0x7FFF05, 0xFF8000,           // SoftBlankSwitch, ColorPoint
        0x000300, 0x400201, 0x00FF00,                     // Hold, ColorHold
        0xC00111, 0x000000,                               // Point
        0x012344, 0x000100, 0xFFFF00, 0x102030, 0x000400, // DataEntry
        0x000111, 0xFFFF00,                               // Point at the entry
        0x000020,                                         // SoftBlankSwitch
        0x070724, 0x7FF333, 0x000000, 0x000000, 0x001000, // ScanSetupTimed
    };
    commands.wordCount = static_cast<int32_t>(std::size(words));
    std::memcpy(commands.words, words, sizeof words);

    for (const int32_t quality : {50, 85, 100}) {
        LLaserPreviewCodecPars pars;
        pars.SetQuality(quality);
        // Both images go through EncodeCoded without an archive between InitHistograms and
        // BuildTables, so one set of tables serves them both. Keep this order: the coded output
        // below uses those tables. A failing step skips this quality only.
        if (!pars.InitHistograms() || !encoded.EncodeCoded(pars, nullptr) ||
            !commands.EncodeCoded(pars, nullptr) || !pars.BuildTables()) {
            continue;
        }
        for (const LLaserPreviewImage* image : {&encoded, &commands}) {
            MemoryArchive archive(0);
            // The set is saved first and the coded image follows in the same archive, the order in
            // which the image codec target reads them.
            static_cast<void>(pars.Save(archive));
            {
                // The inner scope destroys the bit archive before the string is taken below, so
                // anything its destructor still does to the memory archive is part of the seed.
                LBitLArchive bits(&archive);
                static_cast<void>(image->EncodeCoded(pars, &bits));
            }
            corpus.Add(ToBytes(archive.GetString()));
        }
    }
    // A default set for which no tables were built, saved with no image after it.
    MemoryArchive none(0);
    static_cast<void>(LLaserPreviewCodecPars().Save(none));
    corpus.Add(ToBytes(none.GetString()));
}

} // namespace fuzz_seeds
