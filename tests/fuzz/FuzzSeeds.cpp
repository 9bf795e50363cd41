// Makes the seed corpora of the fuzz targets with the system's own writers (and, for the image
// formats, with libpng and libjpeg, for the sound tracks with libvorbisenc), so each target starts
// from valid inputs:
//
//     fuzz_seeds <folder>     writes <folder>/<target>/<n> for every target
//
// Each seed carries the settings bytes its target reads in front of the data.

#include "controller/NetZdvComDatagram.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/record/LCvtPars.h"
#include "host/ExampleScene.h"
#include "host/HostScene.h"
#include "host/ImportProcess.h"
#include "host/ImportedScene.h"
#include "host/SceneDescription.h"
#include "host/SceneFile.h"
#include "platform/host/Camera.h"
#include "platform/host/Chunks.h"
#include "platform/host/Interface.h"
#include "platform/host/TriObject.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryTree.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererClassDesc.h"
#include "preview/LSuperPreviewPars.h"
#include "previewwindow/LPerlinNoise.h"
#include "stream/HArray.h"
#include "stream/LBitLArchive.h"
#include "stream/LHuffTable.h"
#include "stream/LLaserPreviewBitmap.h"
#include "stream/LLaserPreviewChannelPars.h"
#include "stream/LLaserPreviewCodecPars.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"
#include "stream/LSymbolHistogram.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/BigEndian.h"
#include "system/bitmaps/BmpFile.h"
#include "system/bitmaps/BmpRle.h"
#include "system/crypt/LArchiveCrypt.h"
#include "system/files/Crc32.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/CryptKeys.h"
#include "tests/fuzz/ExtractionScript.h"
#include "tests/fuzz/FaceParamScript.h"
#include "tests/fuzz/SceneImportFormats.h"
#include "tests/plugin/ChangedSettings.h"
#include "tests/stream/LpvPayload.h"
#include "tests/support/Base64.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/CmapFixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/OggFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using fuzz::Step;
using MemoryArchive = LArchiveXString<XAString<char>>;

// Writes the seeds of one target into its folder.
class Corpus {
public:
    Corpus(const std::filesystem::path& top, const char* target) : m_folder(top / target) {
        std::filesystem::create_directories(m_folder);
    }

    void Add(const Bytes& bytes) {
        const std::string path = (m_folder / std::to_string(m_count++)).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return;
        }
        if (!bytes.empty()) {
            static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), file));
        }
        std::fclose(file);
    }

    // The settings bytes, then the data.
    void Add(const Bytes& settings, const Bytes& data) {
        Bytes bytes = settings;
        bytes.insert(bytes.end(), data.begin(), data.end());
        Add(bytes);
    }

    void Add(const std::string& text) { Add(Bytes(text.begin(), text.end())); }

private:
    std::filesystem::path m_folder;
    int m_count = 0;
};

Bytes ToBytes(const XAString<char>& text) {
    return Bytes(text.CStr(), text.CStr() + text.GetLength());
}

// Writes one script of every step into `archive`.
void WriteScript(LArchiveBase& archive) {
    auto step = [&archive](Step s) { archive.WriteU8(static_cast<uint8_t>(s)); };
    step(Step::kU8);
    archive.WriteU8(0x81);
    step(Step::kU16);
    archive.WriteU16(0x1234);
    step(Step::kU32);
    archive.WriteU32(0xDEADBEEF);
    step(Step::kU64);
    archive.WriteU64(0x0123456789ABCDEFull);
    step(Step::kFloat);
    archive.WriteFloat(1.5F);
    step(Step::kDouble);
    archive.WriteDouble(-2.25);
    step(Step::kBool);
    archive.WriteBool(true);
    step(Step::kCount);
    archive.WriteCount(300);
    step(Step::kString);
    archive.WriteCount(100);
    archive.WriteString(XAString<char>("a counted string"));
    step(Step::kString);
    archive.WriteCount(3);
    archive.WriteString(XAString<char>("kept in part"));
    step(Step::kSkipString);
    archive.WriteCString("skipped");
    step(Step::kBytes);
    archive.WriteCount(5);
    archive.WriteRaw("bytes", 5);
    step(Step::kCountMinMax);
    archive.WriteCount(6);
    archive.WriteCount(2);
    archive.WriteU8(4);
    archive.WriteBool(true);
    archive.WriteRaw("minmax", 6);
    step(Step::kVersion);
    archive.WriteCount(3);
    archive.WriteCount(1);
    archive.WriteVersion(2, 1);
    step(Step::kSubVersion);
    archive.WriteCount(3);
    archive.WriteCount(1);
    archive.WriteVersion(70000, 1);
    step(Step::kError);
    archive.WriteCount(2);
    archive.WriteCount(17);
    archive.WriteCString("$$c1Controller$$c0 error\r\n  in _line two");
    step(Step::kError);
    archive.WriteCount(0);
    step(Step::kSkip);
    archive.WriteCount(3);
    archive.WriteCount(3);
    archive.WriteRaw("xyz", 3);
    step(Step::kRaw);
    archive.WriteCount(2);
    archive.WriteCount(4);
    archive.WriteRaw("raw!", 4);
    step(Step::kFill);
    archive.WriteCount(8);
    step(Step::kSeek);
    archive.WriteU32(1);
}

Bytes ScriptBytes() {
    MemoryArchive archive(0);
    WriteScript(archive);
    return ToBytes(archive.GetString());
}

// A memory archive that keeps what it holds when a container closes it.
class KeptArchive : public MemoryArchive {
public:
    KeptArchive() { static_cast<void>(OpenWrite(0)); }
    bool Close(bool force) noexcept override {
        kept = GetString();
        return MemoryArchive::Close(force);
    }
    XAString<char> kept;
};

Bytes ContainerBytes(const Bytes& payload) {
    KeptArchive raw;
    LArchiveCrypt container(fuzz::FuzzKey());
    if (container.Attach(&raw, false)) {
        container.WriteRaw(payload.data(), static_cast<int32_t>(payload.size()));
    }
    static_cast<void>(container.Close(false));
    return ToBytes(raw.kept);
}

void ArchiveSeeds(const std::filesystem::path& top) {
    const Bytes script = ScriptBytes();
    Corpus(top, "archive_memory").Add(script);
    Corpus(top, "archive_file").Add(script);
    Corpus(top, "archive_socket").Add(script);
    Corpus stream(top, "archive_stream");
    for (const uint8_t settings : {0x00, 0x09, 0x52, 0xBF, 0xC7}) {
        stream.Add({settings}, script);
    }
    Corpus crypt(top, "archive_crypt");
    crypt.Add(ContainerBytes(script));
    crypt.Add(ContainerBytes(Bytes()));

    // Header fields: seed, length, the three format words, settings; then the plaintext.
    Corpus header(top, "crypt_header");
    for (const uint8_t settings : {0x00, 0x01, 0x04, 0x05}) {
        Bytes fields(29, 0);
        fields[7] = 0x2A;
        fields[15] = static_cast<uint8_t>(script.size());
        fields[28] = settings;
        Bytes payload = script;
        payload.resize((payload.size() + 7) / 8 * 8, 0);
        header.Add(fields, payload);
    }
}

void CvtParsSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "cvtpars");
    LCvtPars changed;
    changed.o_zdv_addr_or_name = "192.168.1.20";
    changed.o_scp_nbon = 4;
    for (const uint32_t mask : {LCvtPars::AllGroups, LCvtPars::StoredGroups}) {
        for (const LCvtPars& pars : {changed, LCvtPars()}) {
            MemoryArchive archive(0);
            pars.Write(archive, mask);
            const Bytes bytes = ToBytes(archive.GetString());
            corpus.Add({0x00}, bytes);
            corpus.Add({0x03}, bytes);
        }
    }
    // An older version: the colour delay is derived.
    MemoryArchive archive(0);
    archive.WriteVersion(1, 1);
    archive.WriteCount(0);
    for (int i = 0; i < 4; ++i) {
        archive.WriteU32(0);
    }
    corpus.Add({0x01}, ToBytes(archive.GetString()));
}

// Huffman tables as Build makes them, each followed by a few of its codes: one symbol, the
// counts 5, 3, 1, a wide range with negative symbols and skewed counts, and the empty table.
void HuffTableSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "huff_table");
    struct Seed {
        int32_t minimum;
        int32_t maximum;
        std::vector<std::pair<int32_t, int32_t>> counts;
    };
    std::vector<Seed> seeds = {
        {0, 9, {{4, 7}}},
        {0, 2, {{0, 5}, {1, 3}, {2, 1}}},
        {0, 10, {}},
        {-65535, 65535, {}},
    };
    for (int32_t i = 0; i < 300; ++i) {
        seeds.back().counts.push_back({(i * 7919) % 131071 - 65535, 1 + (i * i) % 997});
    }
    for (const Seed& seed : seeds) {
        LSymbolHistogram histogram;
        if (!histogram.Init(seed.minimum, seed.maximum)) {
            continue;
        }
        for (const auto& [symbol, n] : seed.counts) {
            histogram.Add(symbol, n);
        }
        LHuffTable table;
        if (!table.Build(histogram) || !table.PrepareEncode()) {
            continue;
        }
        MemoryArchive archive(0);
        {
            LBitLArchive bits(&archive);
            static_cast<void>(table.Save(bits));
            for (const auto& [symbol, n] : seed.counts) {
                static_cast<void>(table.Encode(symbol, bits));
            }
        }
        corpus.Add(ToBytes(archive.GetString()));
    }
}

HBitmap Indexed(int width, int height) {
    std::vector<short> pixels(static_cast<size_t>((width + 3) / 4 * 2) * height);
    auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
    for (size_t i = 0; i < pixels.size() * 2; ++i) {
        bytes[i] = static_cast<uint8_t>(i % 7 < 3 ? 5 : i);
    }
    std::vector<int> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[static_cast<size_t>(i)] = i * 0x010203;
    }
    return HBitmap::CreateFromData("seed", width, height, (width + 3) / 4 * 2, HBitmap::kIndexed8,
                                   256, palette.data(), pixels.data());
}

// A PNG of 3 x 2 grey RGB pixels.
PngSpec SmallRgbPng() {
    PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.rows = Bytes(3 * 3 * 2, 0x80);
    return spec;
}

HBitmap Rgb32(int width, int height, bool alpha) {
    HBitmap bitmap = HBitmap::CreateRGB32("seed", width, height, true, alpha);
    for (int y = 0; y < height && !bitmap.IsEmpty(); ++y) {
        uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < 4 * width; ++x) {
            row[x] = static_cast<uint8_t>(x * 37 + y * 11);
        }
    }
    return bitmap;
}

void PreviewParsSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "preview_pars");
    LSuperPreviewPars changed;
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
        std::memcpy(bytes.GetBuffer(static_cast<int32_t>(images[i].size())), images[i].data(),
                    images[i].size());
        static_cast<void>(slots[i].LoadFile(names[i], &bytes, 1, 1, 0, 0, 1));
    }
    LSuperPreviewPars named;
    named.o_bg2 = 1;
    named.o_bg2_filename = "bg.png";
    named.o_graphics_size_x = 0.5F;
    const auto file = [&](int32_t version, const LSuperPreviewPars& pars,
                          std::initializer_list<int32_t> listed, bool sections) {
        MemoryArchive archive(0);
        archive.WriteVersion(version, 0);
        pars.Write(archive, LSuperPreviewPars::MainAndBackgrounds);
        for (const int32_t n : listed) {
            archive.WriteCount(n);
            slots[n % 2].Write(archive);
        }
        archive.WriteCount(-1);
        for (int32_t section = 1; section <= version; ++section) {
            archive.WriteBool(sections);
            if (!sections) {
                continue;
            }
            if (section == 1) {
                // A frame rate, empty codec options, a text and a byte block.
                archive.WriteFloat(25.0F);
                archive.WriteVersion(0, 0);
                archive.WriteCount(44);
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
        for (int32_t reserved = 0; reserved < 4; ++reserved) {
            archive.WriteCount(0);
        }
        corpus.Add(ToBytes(archive.GetString()));
    };
    file(3, LSuperPreviewPars(), {}, false);
    file(3, named, {2}, false);
    file(3, named, {0, 1, 2, 3, 4, 5, 6, 7}, false);
    file(3, named, {2, 8, 200}, true);
    file(0, named, {2}, false);
    file(1, named, {3}, true);
}

// The fog's cache files as the noise writes them, each behind the size byte that serves it
// (whole, or its first slice), and an empty volume.
void FogCacheSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "fog_cache");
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
    MemoryArchive empty(0);
    LPerlinNoiseUChar().Write(empty);
    corpus.Add({0x00}, ToBytes(empty.GetString()));
}

void BmpSeeds(const std::filesystem::path& top) {
    std::vector<Bytes> files = {WriteBytes(Indexed(13, 5)), WriteBytes(Rgb32(7, 3, false)),
                                WriteBytes(Rgb32(5, 4, true))};
    BmpSpec oneBit;
    oneBit.bitCount = 1;
    oneBit.width = 9;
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
    rle4.pixels = {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 2, 1, 1, 0, 1};
    files.push_back(rle4.Build());
    BmpSpec bitFields;
    bitFields.bitCount = 16;
    bitFields.compression = 3;
    bitFields.width = 2;
    bitFields.height = 1;
    bitFields.palette = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    bitFields.pixels = {0x1F, 0xF8, 0xE0, 0x07};
    files.push_back(bitFields.Build());
    BmpSpec core;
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
        dib.Add({0x01}, Bytes(file.begin() + 14, file.end()));
    }

    Corpus rle(top, "rle");
    const Bytes row = {1, 1, 1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 7, 7, 7, 7, 7, 7, 8};
    Bytes coded(RLE8EncodeBound(static_cast<int>(row.size())));
    coded.resize(EncodeRLE8(row.data(), static_cast<int>(row.size()), coded.data(), true));
    rle.Add({0x00, static_cast<uint8_t>(row.size()), 0, 1}, coded);
    rle.Add({0x01, 8, 0, 2}, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 2, 1, 1, 0, 1});
}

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
    jpeg.Add({0x01, 255, 255}, EncodeJpeg(33, 17, SolidRgb(33, 17, 1, 2, 3), 50));
    jpeg.Add({0x00, 2, 2},
             EncodeJpeg(40, 24, SolidRgb(40, 24, 9, 99, 199), 80, JpegProcess::kProgressive));
}

void TextSeeds(const std::filesystem::path& top) {
    Corpus cmap(top, "cmap");
    cmap.Add(cmap_fixtures::Cmap({{3, 1, cmap_fixtures::MainSubtable()}}));
    cmap.Add(cmap_fixtures::Cmap(
        {{1, 0, cmap_fixtures::OtherSubtable()}, {3, 0, cmap_fixtures::MainSubtable()}}));

    Corpus registry(top, "registry_text");
    win32_registry::RegistryTree tree;
    static_cast<void>(tree.Set("Software\\Ostravel\\DizoDI", "CryptKey", REG_SZ,
                               std::string_view("00112233445566778899aabbccddeeff\0", 33)));
    static_cast<void>(tree.Set("Software\\Ostravel\\DizoDI\\Sub", "Count", REG_DWORD,
                               std::string_view("\x2A\0\0\0", 4)));
    static_cast<void>(
        tree.Set("", "Bytes \"quoted\" %", REG_BINARY, std::string_view("\x01\xFF", 2)));
    static_cast<void>(tree.Set("Other", "Type", 77, ""));
    const std::string text = tree.ToText("HKEY_CURRENT_USER");
    registry.Add(std::string(1, '\0') + text);
    registry.Add(std::string(1, '\1') + text);

    Corpus parser(top, "simple_parser");
    parser.Add(std::string("\x00\x01\x00\x04\x00\x03\x00\x05\x06", 9) + std::string(1, '\0') +
               "  -12 42 ,5e-3 3000000000");
    parser.Add(std::string("\x04\x00\x04\x00\x02\x06", 6) + std::string(1, '\0') +
               "1.5E+308 -7e999 99");

    Corpus markup(top, "text_markup");
    const std::string marked = "$$c1Error$$c0 in _File\r\n  line $$C2two$$$ __x_\r_\x07\n\nend$$c";
    for (const char settings : {'\x00', '\x01', '\x02', '\x07', '\x08'}) {
        markup.Add(std::string(1, settings) + "\x10" + marked);
    }

    Corpus format(top, "format");
    for (uint8_t index = 0; index < 36; index += 5) {
        Bytes bytes = {index, 10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0};
        const double number = -1234.5678;
        const auto* n = reinterpret_cast<const uint8_t*>(&number);
        bytes.insert(bytes.end(), n, n + sizeof number);
        const std::string texts = std::string("  padded text  ") + '\0' + "earlier";
        bytes.insert(bytes.end(), texts.begin(), texts.end());
        format.Add(bytes);
    }

    Corpus ipv4(top, "ipv4");
    for (const char* address : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "1..2.3"}) {
        ipv4.Add(std::string(address));
    }
}

// Laser images: the settings byte, then the words big-endian (see LaserImageFuzz.cpp).
void LaserImageSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "laser_image");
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
    add(0x00, words, count - 1, 0);
    add(0x07, words, count, count);
    add(0x01, words, count - 1, 40000);
}

void StreamSeeds(const std::filesystem::path& top) {
    Corpus channel(top, "channel_pars");
    LLaserPreviewChannelPars changed;
    changed.gfx[0].graphicsIntensity = 0.5F;
    changed.gfx[1].enabled = true;
    changed.gfx[1].beamTabSymbolSet = 2;
    LLaserPreviewChannelPars noExtents;
    noExtents.useViewExtents = false;
    noExtents.referenceFrameRate = 60;
    LLaserPreviewChannelPars slower;
    slower.referenceFrameRate = 25;
    for (const LLaserPreviewChannelPars* record : {&changed, &noExtents, &slower}) {
        for (const bool compact : {true, false}) {
            MemoryArchive archive(0);
            record->Write(archive, compact);
            const Bytes bytes = ToBytes(archive.GetString());
            channel.Add({0x00}, bytes);
            channel.Add({0x01}, bytes);
        }
    }

    // Slots of each format in their archive form, and the images themselves.
    Corpus bitmap(top, "preview_bitmap");
    const Bytes images[] = {EncodePng(SmallRgbPng()),
                            EncodeJpeg(16, 8, SolidRgb(16, 8, 200, 100, 50)),
                            WriteBytes(Rgb32(5, 3, false))};
    const char* const names[] = {"back.png", "back.jpg", "back.bmp"};
    for (size_t i = 0; i < std::size(images); ++i) {
        const Bytes& image = images[i];
        XAString<char> bytes;
        std::memcpy(bytes.GetBuffer(static_cast<int32_t>(image.size())), image.data(),
                    image.size());
        LLaserPreviewBitmap slot;
        if (!slot.LoadFile(names[i], &bytes, 1, 1, 0, 0, 1).IsError()) {
            MemoryArchive archive(0);
            slot.Write(archive);
            bitmap.Add({0x00}, ToBytes(archive.GetString()));
        }
        bitmap.Add({static_cast<uint8_t>(1 | i << 1)}, image);
    }
    MemoryArchive empty(0);
    LLaserPreviewBitmap().Write(empty);
    bitmap.Add({0x00}, ToBytes(empty.GetString()));

    Corpus list(top, "index_list");
    HArray entries;
    for (int32_t i = 0; i < 12; ++i) {
        static_cast<void>(entries.Append(static_cast<uint32_t>(4096 + 700 * i), 33333 * i));
    }
    MemoryArchive plain(0);
    entries.WritePlain(plain);
    MemoryArchive coded(0);
    entries.WriteCoded(coded, 1000);
    for (const uint8_t settings : {0x00, 0x02}) {
        list.Add({settings}, ToBytes(plain.GetString()));
        list.Add({static_cast<uint8_t>(settings | 1)}, ToBytes(coded.GetString()));
    }

    // Nothing writes the video options: the sections are built from their form.
    Corpus avi(top, "avi_options");
    for (const int32_t recordBytes : {44, 40}) {
        MemoryArchive archive(0);
        archive.WriteVersion(0, 0);
        archive.WriteCount(recordBytes);
        for (int32_t i = 0; i < recordBytes; ++i) {
            archive.WriteU8(static_cast<uint8_t>(i));
        }
        archive.WriteBytes("parameters", 10);
        archive.WriteCount(0);
        archive.WriteCount(300);
        const Bytes bytes = ToBytes(archive.GetString());
        avi.Add({0x00}, bytes);
        avi.Add({0x01}, bytes);
    }
}

// Scene blocks as the parameter manager saves them (the defaults), built by hand in both layouts
// with changed records of the stored groups or of all groups, and settings files of both masks.
void CvtParManagerSeeds(const std::filesystem::path& top) {
    Corpus scene(top, "cvt_par_scene");
    const LCvtParManager manager;
    MemoryArchive saved(0);
    manager.Save(saved);
    scene.Add(ToBytes(saved.GetString()));

    LCvtPars changed;
    changed.o_zdv_addr_or_name = "192.168.1.20";
    changed.o_dest_dir = "Shows";
    changed.o_scp_additional = 7;
    changed.o_scale = 0.5;
    for (const int32_t version : {1, 0}) {
        for (const uint32_t mask : {LCvtPars::StoredGroups, LCvtPars::AllGroups}) {
            MemoryArchive archive(0);
            archive.WriteVersion(version, version);
            if (version >= 1) {
                archive.WriteCount(1);
            }
            changed.Write(archive, mask);
            if (version < 1) {
                archive.WriteCount(1);
            }
            archive.WriteCount(2);
            changed.Write(archive, mask);
            LCvtPars().Write(archive, mask);
            archive.WriteCount(0);
            scene.Add(ToBytes(archive.GetString()));
        }
    }

    Corpus settings(top, "cvt_settings_file");
    for (const uint32_t mask : {LCvtPars::StoredGroups, LCvtPars::AllGroups}) {
        for (const LCvtPars& pars : {changed, LCvtPars()}) {
            MemoryArchive archive(0);
            pars.Write(archive, mask);
            settings.Add(ToBytes(archive.GetString()));
        }
    }
}

// Scene files written with the host's chunk writer, and scene descriptions: the example the
// generator writes, and statements of every kind.
void SceneSeeds(const std::filesystem::path& top) {
    Corpus chunks(top, "chunk_file");
    ISave save;
    save.BeginChunk(host::kSourceChunk);
    save.WriteCString("/shows/example.vpscene");
    save.EndChunk();
    save.BeginChunk(host::kClassChunk);
    const uint8_t renderer[12] = {0x00, 0x0F, 0, 0, 0x6e, 0x35, 0xcc, 0x03, 0x6a, 0x41, 0xfa, 0x7b};
    ULONG written = 0;
    save.Write(renderer, sizeof renderer, &written);
    save.EndChunk();
    save.BeginChunk(host::kRendererChunk);
    for (USHORT id = 10; id <= 13; ++id) {
        save.BeginChunk(id);
        if (id == 13) {
            save.WriteCString("C:\\shows\\show.ani");
        } else {
            const uint32_t value = id;
            save.Write(&value, sizeof value, &written);
        }
        save.EndChunk();
    }
    save.EndChunk();
    chunks.Add(save.FileBytes());
    ISave empty;
    chunks.Add(empty.FileBytes());

    Corpus description(top, "scene_description");
    description.Add(host::ExampleDescription("primitives.glb"));
    description.Add(std::string(
        "fps 25\nrange 0 50\ntime 10\nambient 0.1 0.2 0.3\n"
        "material red diffuse 1 0 0 shininess 0.5\nmaterial both multi red red\n"
        "box Box 2 3 4 at 1 2 3 material both\nsphere Ball 1 segments 8 parent Box\n"
        "plane Floor 10 10 segments 2 3 hidden\ntorus Ring 2 0.5 rotate 90 0 0 renderable off\n"
        "rect Frame 4 3 thickness 0.5\n"
        "camera \"Eye Cam\" fov 60 clip 1 500 at 0 -10 5 target 0 0 0 up 0 0 1\n"
        "light Sun spot color 1 1 0.5 intensity 2 falloff 40 exclude Floor at 0 0 20\n"
        "node Group at 5 0 0 scale 1 2 3\nkey Box 10 at 0 0 3 visibility 0.5\n"
        "select Box faces 0-3 7\nclonefaces Box\ndeletefaces Box 0 1\nattach Box Floor\n"
        "env vorPaneMaxDest \"/tmp/out dir\"\n"
        "render size 320 200 type region region 10 20 100 120 nth 2 hidden on frames 2 8\n"
        "viewport layout 1\nviewport 2 camera \"Eye Cam\" active safeframe on size 400 300\n"
        "viewport 1 front zoom 2\nview camera \"Eye Cam\"\n"));
}

// Files of other programs for the import through the importer process, each behind the byte
// that names its extension: the example's box written by Assimp's exporter of each format the
// host reads, a few files by hand (polygons, a camera, lights and an animation), the glTF scenes
// of an independent tool (the shared scenes' small ones, copied into tests/host/scenes) and the
// files that break Assimp (tests/host/hostile). And for the host's side of the pipe, the byte
// form the importer makes of each of them.
void ImportSeeds(const std::filesystem::path& top) {
    Corpus files(top, "scene_import");
    Corpus pipe(top, "imported_scene");
    const std::filesystem::path work = top / "scene_import.work";
    std::filesystem::create_directories(work);
    const auto add = [&](const std::string& extension, const Bytes& bytes) {
        size_t index = 0;
        while (index < fuzz::kImportExtensionCount && extension != fuzz::kImportExtensions[index]) {
            ++index;
        }
        Bytes input{fuzz::ImportFormatByte(index)};
        input.insert(input.end(), bytes.begin(), bytes.end());
        files.Add(input);
        // What the importer hands over for it.
        const std::string path = (work / ("seed." + extension)).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return;
        }
        static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        host::ImportedScene scene;
        std::string error;
        if (host::RunImporter(host::ImporterProgram(), path, host::ImportLimits{5, 512}, scene,
                              error)) {
            pipe.Add(host::EncodeImportedScene(scene));
        }
    };
    const auto read = [](const std::filesystem::path& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        Bytes bytes;
        if (file != nullptr) {
            for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
                bytes.push_back(static_cast<uint8_t>(c));
            }
            std::fclose(file);
        }
        return bytes;
    };
    const std::pair<const char*, const char*> exports[] = {
        {"glb2", "glb"}, {"gltf2", "gltf"}, {"obj", "obj"},     {"plyb", "ply"}, {"ply", "ply"},
        {"stlb", "stl"}, {"stl", "stl"},    {"collada", "dae"}, {"3ds", "3ds"},  {"fbx", "fbx"}};
    for (const auto& [format, extension] : exports) {
        const std::filesystem::path path = work / (std::string("box.") + extension);
        std::string error;
        if (host::ExportExample(path.string(), format, host::ExampleParts::BoxAlone, error)) {
            add(extension, read(path));
        } else {
            std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        }
    }
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    add("obj", text("o Ell\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 3 0\nv 0 3 0\nf 1 2 3 4 5 6\n"
                    "o Arrow\nv 5 0 0\nv 7 1 0\nv 5 2 0\nv 5 1.5 0\nv 3 1.5 0\nv 3 0.5 0\n"
                    "v 5 0.5 0\nvn 0 0 1\nvt 0 0\nf 7/1/1 8/1/1 9/1/1 10/1/1 11/1/1 12/1/1 13/1/1\n"
                    "l 1 2\np 3\n"));
    add("ply", text("ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                    "property float z\nproperty uchar red\nproperty uchar green\n"
                    "property uchar blue\nelement face 1\nproperty list uchar int vertex_indices\n"
                    "end_header\n0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 9 9 9\n"
                    "4 0 1 2 3\n"));
    add("stl", text("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                    "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"));
    // A glTF scene of a triangle with an orthographic camera, a spot light and a moving node.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float times[2] = {0, 1};
    const float moves[6] = {0, 0, 0, 1, 2, 3};
    Bytes buffer(sizeof positions + sizeof times + sizeof moves);
    std::memcpy(buffer.data(), positions, sizeof positions);
    std::memcpy(buffer.data() + 36, times, sizeof times);
    std::memcpy(buffer.data() + 44, moves, sizeof moves);
    const std::string uri = Base64(buffer);
    add("gltf",
        text(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2]}],)"
             R"("extensionsUsed":["KHR_lights_punctual"],"extensions":{"KHR_lights_punctual":)"
             R"({"lights":[{"type":"spot","intensity":20,"spot":{"outerConeAngle":0.5}}]}},)"
             R"("nodes":[{"name":"Tri","mesh":0},{"name":"Eye","camera":0,)"
             R"("translation":[0,0,5]},{"name":"Lamp","translation":[0,0,3],)"
             R"("extensions":{"KHR_lights_punctual":{"light":0}}}],)"
             R"("cameras":[{"type":"orthographic","orthographic":{"xmag":2,"ymag":1,)"
             R"("znear":0.1,"zfar":100}}],)"
             R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
             R"("animations":[{"channels":[{"sampler":0,"target":{"node":0,)"
             R"("path":"translation"}}],"samplers":[{"input":1,"output":2}]}],)"
             R"("buffers":[{"byteLength":68,"uri":"data:application/octet-stream;base64,)" +
             uri +
             R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
             R"({"buffer":0,"byteOffset":36,"byteLength":8},{"buffer":0,)"
             R"("byteOffset":44,"byteLength":24}],"accessors":[{"bufferView":0,)"
             R"("componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],)"
             R"("max":[1,1,0]},{"bufferView":1,"componentType":5126,"count":2,)"
             R"("type":"SCALAR","min":[0],"max":[1]},{"bufferView":2,)"
             R"("componentType":5126,"count":2,"type":"VEC3"}]})"));
    const std::filesystem::path source(VP_SOURCE_DIR);
    for (const char* name : {"boxes_10k", "knot_10k", "planes_10k", "spheres_10k"}) {
        add("glb", read(source / "tests/host/scenes" / (std::string(name) + ".glb")));
    }
    for (const char* name : {"truncated.ply", "truncated_header.ply", "endless_vertices.ply"}) {
        add("ply", read(source / "tests/host/hostile" / name));
    }
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}

// A chunk file whose one top chunk holds what `save` writes into it, as the host hands the
// renderer's (and its descriptor's) chunks over.
template <class Save>
Bytes RendererChunkFile(Save save) {
    ISave file;
    file.BeginChunk(host::kRendererChunk);
    save(file);
    file.EndChunk();
    return file.FileBytes();
}

// The renderer's settings as it saves them, at the defaults and with every field changed; and
// the parameter sets as the class descriptor saves them (the defaults), a block of changed
// records built by hand, and one whose end count is damaged.
void RendererSeeds(const std::filesystem::path& top) {
    Corpus settings(top, "renderer_settings");
    LVorpaneRenderer renderer;
    settings.Add(RendererChunkFile([&renderer](ISave& save) { renderer.Save(&save); }));
    renderer.outputSettings = plugin_test::ChangedOutputSettings();
    settings.Add(RendererChunkFile([&renderer](ISave& save) { renderer.Save(&save); }));

    Corpus sets(top, "renderer_class_desc");
    const LCvtParManager manager;
    QXRendererClassDesc desc;
    sets.Add(RendererChunkFile([&desc](ISave& save) { desc.Save(&save); }));
    LCvtPars changed;
    changed.o_scp_additional = 7;
    changed.o_scale = 0.5;
    for (const int32_t end : {0, 7}) {
        MemoryArchive block(0);
        block.WriteVersion(0, 0);
        block.WriteCount(1);
        block.WriteVersion(1, 1);
        block.WriteCount(1);
        changed.Write(block, LCvtPars::StoredGroups);
        block.WriteCount(2);
        changed.Write(block, LCvtPars::StoredGroups);
        LCvtPars().Write(block, LCvtPars::StoredGroups);
        block.WriteCount(0);
        block.WriteCount(end);
        const Bytes bytes = ToBytes(block.GetString());
        sets.Add(RendererChunkFile([&bytes](ISave& save) {
            save.BeginChunk(QXRendererClassDesc::kParameterSetsChunk);
            ULONG written = 0;
            save.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
            save.EndChunk();
        }));
    }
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
        if (!pars.InitHistograms() || !encoded.EncodeCoded(pars, nullptr) ||
            !commands.EncodeCoded(pars, nullptr) || !pars.BuildTables()) {
            continue;
        }
        for (const LLaserPreviewImage* image : {&encoded, &commands}) {
            MemoryArchive archive(0);
            static_cast<void>(pars.Save(archive));
            {
                LBitLArchive bits(&archive);
                static_cast<void>(image->EncodeCoded(pars, &bits));
            }
            corpus.Add(ToBytes(archive.GetString()));
        }
    }
    MemoryArchive none(0);
    static_cast<void>(LLaserPreviewCodecPars().Save(none));
    corpus.Add(ToBytes(none.GetString()));
}

// One step of a target's script: an op byte and a 32-bit value, written little-endian.
struct ScriptStep {
    uint8_t op;
    uint32_t value;
};

// `head`, then the steps, then `payload`.
template <size_t N>
Bytes ScriptInput(Bytes head, const ScriptStep (&steps)[N], const Bytes& payload) {
    for (const ScriptStep& step : steps) {
        head.push_back(step.op);
        for (int32_t shift = 0; shift < 32; shift += 8) {
            head.push_back(static_cast<uint8_t>(step.value >> shift));
        }
    }
    head.insert(head.end(), payload.begin(), payload.end());
    return head;
}

// The sound-track script of the lpv_stream target before `payload`: reads of bytes and of 4-byte
// elements across a chunk's end, seeks from every origin and beyond the 64-bit range, a read of
// the largest count, and the close.
Bytes LpvStreamInput(const Bytes& payload) {
    const ScriptStep steps[] = {
        {0x00, 10'000},     // read 10,000 bytes
        {0x01, 8190},       // seek to 8,190 from the start
        {0x0C, 1000},       // read 1,000 elements of 4 bytes
        {0x09, 0xFFFFFF9C}, // seek -100 from the available bytes
        {0x80, 0},          // read the largest count of bytes
        {0x85, 0},          // seek the largest offset from the position
        {0xC1, 0},          // seek the smallest offset from the start
        {0x0D, 0},          // seek without an origin
        {0x02, 0},          // close
    };
    return ScriptInput({static_cast<uint8_t>(std::size(steps))}, steps, payload);
}

// The play-list script of the preview_playback target before `payload`: `list` (entries, paused),
// then frames across the stream's end, seeks of each kind, steps, file steps, a pause, a stop, a
// close and one more entry.
Bytes PlaybackInput(uint8_t list, const Bytes& payload) {
    const ScriptStep steps[] = {
        {0x00, 100'000},    // a frame 100 ms on
        {0x81, 150},        // to 150 ms, clamped
        {0x00, 400'000},    // a frame across the end
        {0x02, 400},        // 400 ms on, unclamped: the next entry
        {0x03, 0x02},       // near the end
        {0x00, 1'500'000},  // beyond the end
        {0x03, 0x08},       // half a second back
        {0x04, 0x18000},    // the middle
        {0x06, 1},          // the next entry
        {0x05, 0},          // pause
        {0x41, 0xFFFFFC18}, // an external seek 1 s before the start
        {0x00, 10'000},     // a frame
        {0x05, 0},          // play
        {0x00, 2'000'000},  // a frame
        {0x06, 2},          // the previous entry at its end
        {0x08, 0},          // stop
        {0x07, 0},          // close it
        {0x09, 0},          // add the file again
        {0x00, 50'000},     // a frame
    };
    return ScriptInput({list, static_cast<uint8_t>(std::size(steps))}, steps, payload);
}

// Streams recorded by the stream object, raw and coded, as their deciphered payloads behind the
// sound-track script; the raw one also rearranged index first as a streamable file, and one with
// an Ogg Vorbis sound track, as recorded and streamable. The edit job's seeds are the same
// payloads behind an options byte: every pass at quality 90 but the sound's, compression alone at
// quality 60, and every pass at quality 60 with the sound track removed. The play-list target's
// are the same payloads behind its script, and two streams at an end as they open.
void LpvStreamSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "lpv_stream");
    Corpus playback(top, "preview_playback");
    Corpus edits(top, "lpv_edit");
    const Bytes editOptions[] = {{0x1F}, {0x01}, {0x27}};
    // The default key: a registry store without a key setting.
    std::unique_ptr<RegistryBackend> previous = SetRegistryBackend(MakeMemoryRegistryBackend());
    const std::string path = (top / "lpv_stream.lpv").string();

    static LLaserPreviewImage frames[3];
    for (int32_t f = 0; f < 3; ++f) {
        LPic picture;
        for (int32_t i = 0; i < 12 + 5 * f; ++i) {
            LPicPoint point;
            const double t = i / 20.0;
            point.Init(t - 0.5, 0.3 * f - t * t, 0.0, 255 * (i % 2), 40 * f, 6 * i, i % 64,
                       i % 5 == 4, 0, false);
            static_cast<void>(picture.Append(point));
        }
        frames[f].EncodePicture(picture, 0, 30000.0F, 2, 0.0F, 0.0F, f, 0);
    }
    XRef<LLaserPreviewCodecPars> pars;
    LLaserPreviewCodecPars* set = pars.New();
    set->SetQuality(80);
    bool built = set->InitHistograms();
    for (const LLaserPreviewImage& frame : frames) {
        built = built && frame.EncodeCoded(*set, nullptr);
    }
    built = built && set->BuildTables();

    LLaserPreviewChannelPars record;
    record.referenceFrameRate = 60;
    const Bytes sound(9000, 0x4F);
    const ogg_fixtures::OggBytes track = ogg_fixtures::SineTrack();
    for (const int32_t form : {0, 1, 2}) {
        const bool coded = form == 1;
        const bool ogg = form == 2;
        LLaserPreviewStream stream;
        if ((coded && !built) || !stream.CreateFile(path.c_str())) {
            continue;
        }
        if (coded) {
            stream.SetImageCoder(pars);
        }
        constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;
        stream.SetTimeRange(kOrigin, kOrigin + 300'000);
        static_cast<void>(stream.AddProtections(1));
        static_cast<void>(stream.SetUserData(0, "user"));
        static_cast<void>(stream.SetChannelPars(1, 0, 2, record));
        if (ogg) {
            static_cast<void>(
                stream.WriteAudioData(0, track.data(), static_cast<int32_t>(track.size())));
        } else {
            static_cast<void>(stream.WriteAudioData(0, sound.data(), 9000));
        }
        for (int32_t i = 0; i < 6; ++i) {
            const int64_t time = kOrigin + int64_t{40'000} * i;
            static_cast<void>(stream.WriteImage(0, 0, time, &frames[i % 3], 0, 0));
            static_cast<void>(
                stream.WriteImage(1, 2, time + 1'500, i == 4 ? nullptr : &frames[2], 0, 0));
        }
        // Finished before it closes: the recording as it stands, not edited.
        static_cast<void>(stream.FinishRecording());
        static_cast<void>(stream.Close(false));
        const lpv_payload::LpvFile file = lpv_payload::Parse(lpv_payload::ReadFileBytes(path));
        corpus.Add(LpvStreamInput(file.payload));
        playback.Add(PlaybackInput(static_cast<uint8_t>(form), file.payload));
        for (const Bytes& options : editOptions) {
            edits.Add(options, file.payload);
        }
        if (!coded && file.problem.empty()) {
            corpus.Add(LpvStreamInput(lpv_payload::Streamable(file)));
        }
    }
    // Streams at an end as they open: their end before their start.
    constexpr int64_t kOrigin = LLaserPreviewStream::kTimeOrigin;
    const int64_t ranges[][2] = {{kOrigin, -1}, {int64_t{1} << 62, kOrigin + 300'000}};
    for (const auto& range : ranges) {
        LLaserPreviewStream ended;
        if (!ended.CreateFile(path.c_str())) {
            continue;
        }
        ended.SetTimeRange(range[0], range[1]);
        static_cast<void>(ended.WriteImage(0, 0, kOrigin, &frames[0], 0, 0));
        static_cast<void>(ended.FinishRecording());
        static_cast<void>(ended.Close(false));
        const Bytes payload = lpv_payload::Parse(lpv_payload::ReadFileBytes(path)).payload;
        playback.Add(PlaybackInput(0x00, payload));
        playback.Add(PlaybackInput(0x03, payload));
    }
    LLaserPreviewStream empty;
    if (empty.CreateFile(path.c_str()) && empty.FinishRecording() && empty.Close(false)) {
        const Bytes payload = lpv_payload::Parse(lpv_payload::ReadFileBytes(path)).payload;
        Bytes input{0}; // no steps
        input.insert(input.end(), payload.begin(), payload.end());
        corpus.Add(input);
        edits.Add(editOptions[0], payload);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    static_cast<void>(SetRegistryBackend(std::move(previous)));
}

// Scripts of the per-face store: every op on ten faces, partial stores past the 256-set limit,
// and edge and vertex selections. A script is its first face count and its steps, each an op and
// the op's bytes.
Bytes FaceScript(uint8_t faces, std::initializer_list<std::initializer_list<int>> steps) {
    Bytes bytes{faces};
    for (const auto& step : steps) {
        for (const int byte : step) {
            bytes.push_back(static_cast<uint8_t>(byte));
        }
    }
    return bytes;
}

void FaceParamSeeds(const std::filesystem::path& top) {
    constexpr int kAll = static_cast<int>(fuzz::FaceOp::kStoreAll);
    constexpr int kFaces = static_cast<int>(fuzz::FaceOp::kStoreFaces);
    constexpr int kEdges = static_cast<int>(fuzz::FaceOp::kStoreEdges);
    constexpr int kVerts = static_cast<int>(fuzz::FaceOp::kStoreVerts);
    constexpr int kCreated = static_cast<int>(fuzz::FaceOp::kCreated);
    constexpr int kCloned = static_cast<int>(fuzz::FaceOp::kCloned);
    constexpr int kDeletedSet = static_cast<int>(fuzz::FaceOp::kDeletedSet);
    constexpr int kDeletedRange = static_cast<int>(fuzz::FaceOp::kDeletedRange);
    constexpr int kAllDeleted = static_cast<int>(fuzz::FaceOp::kAllDeleted);
    constexpr int kCopied = static_cast<int>(fuzz::FaceOp::kCopied);
    constexpr int kInterpolated = static_cast<int>(fuzz::FaceOp::kInterpolated);
    constexpr int kAppend = static_cast<int>(fuzz::FaceOp::kAppend);
    Corpus corpus(top, "face_params");
    corpus.Add(FaceScript(10, {{kFaces, 0, 7, 10, 0x0C, 0x00},
                               {kAll, 2, 9},
                               {kCreated, 2, 1},
                               {kCreated, 10, 2},
                               {kCloned, 12, 0x21, 0x08},
                               {kDeletedSet, 16, 0x03, 0x80},
                               {kDeletedRange, 1, 2},
                               {kCopied, 3, 0},
                               {kInterpolated, 1, 4, 51, 7, 178, 0},
                               {kInterpolated, 0, 255, 255, 7},
                               {kAppend, 5, 0, 9, 1, 2},
                               {kAppend, 3, 4, 7, 0, 0},
                               {kAllDeleted},
                               {kCreated, 0, 4}}));
    Bytes limit = FaceScript(10, {});
    for (int i = 0; i < 300; ++i) {
        // Marks 1..200 fill the layer (with repeats); past it even stores repeat a mark and
        // odd ones bring marks the layer lacks.
        const int mark = i < 255 ? i % 200 + 1 : i % 2 == 0 ? i % 50 + 1 : 201 + i % 55;
        for (const int byte : {kFaces, 0, mark, 10, 1 << (i % 8), i % 3}) {
            limit.push_back(static_cast<uint8_t>(byte));
        }
    }
    for (const int byte : {kAppend, 20, 0, 77, 1, 5}) {
        limit.push_back(static_cast<uint8_t>(byte));
    }
    corpus.Add(limit);
    corpus.Add(
        FaceScript(4, {{kEdges, 1, 5, 12, 0x0B, 0x08},
                       {kVerts, 3, 6, 12, 0x03, 0x00, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 200},
                       {kEdges, 1, 5, 12, 0xFF, 0x0F},
                       {kDeletedSet, 4, 0x02}}));
}

// The flags byte and the sample to seek to, then the track.
Bytes OggSeed(uint8_t flags, int32_t sample, const ogg_fixtures::OggBytes& track) {
    const auto at = static_cast<uint32_t>(sample);
    Bytes bytes{flags, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 24)};
    bytes.insert(bytes.end(), track.begin(), track.end());
    return bytes;
}

void OggReaderSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "ogg_reader");
    const ogg_fixtures::OggBytes sine = ogg_fixtures::SineTrack();
    const ogg_fixtures::OggBytes chain = ogg_fixtures::ChainedTrack();
    const ogg_fixtures::OggBytes mono = ogg_fixtures::EncodeSine(0.25, 8000, 1, 7, 300.0);
    corpus.Add(OggSeed(0, 44100, sine));
    corpus.Add(OggSeed(1, 0, sine));      // cannot seek
    corpus.Add(OggSeed(2, 1000, sine));   // fails half-way
    corpus.Add(OggSeed(0, 80000, chain)); // a seek into the second bitstream
    corpus.Add(OggSeed(1, -1, chain));
    corpus.Add(OggSeed(0, 500, mono));
    // Cut short: the headers only, and half the pages.
    corpus.Add(OggSeed(0, 0, ogg_fixtures::OggBytes(sine.begin(), sine.begin() + 4000)));
    corpus.Add(
        OggSeed(0, 100, ogg_fixtures::OggBytes(sine.begin(), sine.begin() + sine.size() / 2)));
}

// The scenes of the extraction tests' descriptions, each mesh node with its evaluated mesh,
// seen through the scene's camera; and scenes made here that reach the rest of the form: a
// mirrored node with a store of every step kind, vertex colours, nodes that are hidden, faint
// or lights, a perspective camera with a clip range, and quads that pass through each other
// with contours of texture and world coordinates.
void ExtractionSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "extraction");
    for (const char* name : {"cube.vpscene", "plane_box.vpscene"}) {
        host::HostScene scene;
        GetCOREInterface()->ResetScene();
        GetCOREInterface()->SetRootNode(scene.Root());
        std::string error;
        if (!host::LoadSceneDescription(std::string(VP_SOURCE_DIR) + "/tests/scene/scenes/" + name,
                                        scene, host::DescriptionOptions(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        INode* camera = scene.FirstCamera();
        const Matrix3 tm = camera != nullptr ? camera->GetObjTMAfterWSM(0) : Matrix3();
        const Matrix3 worldToCamera =
            Inverse(Matrix3(Normalize(tm.GetRow(0)), Normalize(tm.GetRow(1)),
                            Normalize(tm.GetRow(2)), tm.GetTrans()));
        std::vector<std::pair<INode*, const Mesh*>> meshes;
        std::vector<ObjectState> states;
        for (int i = 0; i < scene.Root()->NumberOfChildren(); ++i) {
            INode* node = scene.Root()->GetChildNode(i);
            states.push_back(node->EvalWorldState(0));
            auto* object = dynamic_cast<TriObject*>(static_cast<Object*>(states.back().obj));
            if (object != nullptr) {
                meshes.emplace_back(node, &object->GetMesh());
            }
        }
        fuzz::ExtractionWriter writer;
        writer.Header(fuzz::kExtractOrtho, RENDTYPE_NORMAL, 400, 400, 0.785398f, 1.0f, 0.1f, 0.0f,
                      worldToCamera, static_cast<int>(meshes.size()));
        for (const auto& [node, mesh] : meshes) {
            writer.Node(0, node->GetObjTMAfterWSM(0), *mesh, 0);
        }
        corpus.Add(writer.bytes);
        GetCOREInterface()->ResetScene();
    }

    // A quad in camera space, 10 units in front.
    Mesh quad;
    quad.setNumVerts(4);
    const Point3 corners[4] = {Point3(-5, -5, -10), Point3(5, -5, -10), Point3(5, 5, -10),
                               Point3(-5, 5, -10)};
    for (int i = 0; i < 4; ++i) {
        quad.setVert(i, corners[i]);
    }
    quad.setNumFaces(2);
    quad.getFace(0).setVerts(0, 1, 2);
    quad.getFace(1).setVerts(0, 2, 3);
    quad.getFace(0).setEdgeVisFlags(1, 1, 0);
    quad.getFace(1).setEdgeVisFlags(0, 1, 1);
    quad.getFace(0).setSmGroup(1);
    quad.getFace(1).setSmGroup(2);
    LFaceLaserParams silhouettes;
    silhouettes.edgeKinds = 0x1F7FF;
    silhouettes.localSilhouette = 3;
    silhouettes.creaseRepeatOn = true;
    LFaceLaserParams contours = silhouettes;
    contours.edgeKinds |= LFaceLaserParams::kContour;
    contours.contour.axis = 5;
    contours.color.useVertexColor = true;

    fuzz::ExtractionWriter writer;
    writer.Header(fuzz::kExtractPreserveZ | fuzz::kExtractNoAutoDepth, RENDTYPE_NORMAL, 640, 480,
                  1.0f, 1.0f, 1.0f, 100.0f, Matrix3(), 5);
    // A mirrored quad whose mesh carries a store made by each kind of step.
    Matrix3 mirror;
    mirror.SetRow(0, Point3(-1, 0, 0));
    writer.Node(0, mirror, quad, 2);
    writer.U16(2);
    writer.U8(5);
    writer.U8(static_cast<int>(fuzz::StoreStep::kWhole));
    writer.U8(0);
    writer.Params(silhouettes);
    writer.U8(0);
    for (const fuzz::StoreStep step :
         {fuzz::StoreStep::kFaces, fuzz::StoreStep::kEdges, fuzz::StoreStep::kVertices}) {
        writer.U8(static_cast<int>(step));
        writer.U8(1);
        writer.Params(contours);
        writer.U8(0xA3);
    }
    writer.U8(static_cast<int>(fuzz::StoreStep::kCutSets));
    writer.U8(1);
    writer.U8(1);
    // The quad again, behind, with an object parameter set; then a faint, a hidden and a light.
    Matrix3 behind;
    behind.SetTrans(Point3(1, 1, -5));
    writer.Node(fuzz::kNodeSelected, behind, quad, 1);
    writer.Params(contours);
    writer.Node(fuzz::kNodeFaint, Matrix3(), quad, 0);
    writer.Node(fuzz::kNodeHidden, Matrix3(), quad, 0);
    writer.U8(fuzz::kNodeLight);
    writer.Matrix(Matrix3());
    corpus.Add(writer.bytes);

    // Two quads that pass through each other, seen along -z: contours of texture U on the flat
    // one, of world x with the step floor on the tilted one, and a third quad whose U lies near
    // 1e9 with a negative, infinite series; every set generates and receives intersections.
    const auto quadAt = [](const Point3(&c)[4], float uScale, float uOffset) {
        Mesh mesh;
        mesh.setNumVerts(4);
        for (int i = 0; i < 4; ++i) {
            mesh.setVert(i, c[i]);
        }
        mesh.setNumFaces(2);
        mesh.getFace(0).setVerts(0, 1, 2);
        mesh.getFace(1).setVerts(0, 2, 3);
        mesh.setMapSupport(1);
        mesh.setNumMapVerts(1, 4);
        const float u[4] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            mesh.mapVerts(1)[i] = Point3(u[i] * uScale + uOffset, 0, 0);
        }
        mesh.mapFaces(1)[0].setTVerts(0, 1, 2);
        mesh.mapFaces(1)[1].setTVerts(0, 2, 3);
        return mesh;
    };
    const Point3 flat[4] = {Point3(0, 0, -50), Point3(100, 0, -50), Point3(100, 100, -50),
                            Point3(0, 100, -50)};
    const Point3 tilted[4] = {Point3(20, 10, -20), Point3(80, 10, -80), Point3(80, 90, -80),
                              Point3(20, 90, -20)};
    const Point3 far[4] = {Point3(-100, -100, -60), Point3(-10, -100, -60), Point3(-10, -10, -30),
                           Point3(-100, -10, -30)};
    LFaceLaserParams uContours;
    uContours.edgeKinds |= LFaceLaserParams::kContour;
    uContours.contour.axis = 0;
    uContours.contour.channel = 1;
    LFaceLaserParams xContours = uContours;
    xContours.contour.axis = 6;
    xContours.contour.minAt = 0.0;
    xContours.contour.maxAt = 0.0;
    xContours.isectPriority = 5;
    LFaceLaserParams farContours = uContours;
    farContours.contour.minAt = 1.0;
    farContours.contour.maxAt = 0.0;
    farContours.contour.infinite = true;
    farContours.color.source = kColorShaded;
    fuzz::ExtractionWriter crossing;
    crossing.Header(fuzz::kExtractOrtho, RENDTYPE_NORMAL, 400, 400, 0.785398f, 1.0f, 0.1f, 0.0f,
                    Matrix3(), 3);
    crossing.Node(0, Matrix3(), quadAt(flat, 1.0f, 0.0f), 1);
    crossing.Params(uContours);
    crossing.Node(0, Matrix3(), quadAt(tilted, 1.0f, 0.0f), 1);
    crossing.Params(xContours);
    crossing.Node(0, Matrix3(), quadAt(far, 1e9f, 1e9f), 1);
    crossing.Params(farContours);
    corpus.Add(crossing.bytes);
}

// The discovery's datagrams as the system writes them: the quick and the slow request, an
// announcement with a full name and one with a short name, a leave message, time codes of every
// rate, and a checked message with its CRC.
void ZdvDatagramSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "zdv_datagram");
    const auto add = [&](uint32_t type, const uint8_t* payload, int32_t length) {
        uint8_t datagram[kZdvComDatagramMax];
        const int32_t size = BuildZdvComDatagram(datagram, type, payload, length);
        corpus.Add(Bytes(datagram, datagram + size));
    };
    uint8_t peer[kZdvComPeerPayload];
    const std::pair<uint32_t, const char*> peers[] = {
        {NetZdvComMessage::kQuickRequest, nullptr},
        {NetZdvComMessage::kRequest, nullptr},
        {NetZdvComMessage::kAnnounce, "ZDV 1234567890 1234567890 12345678"},
        {NetZdvComMessage::kAnnounce, "Stage"},
        {NetZdvComMessage::kLeave, "Stage"},
    };
    for (const auto& [subType, name] : peers) {
        BuildZdvComPeerPayload(peer, subType, name != nullptr ? 7 : 0,
                               name != nullptr ? 0xC0A80114 : 0, name);
        add(kZdvComPeer, peer, kZdvComPeerPayload);
    }
    for (const uint32_t rate : {0u, 1u, 24u, 25u, 30u, 50u, 60u, 100u}) {
        uint8_t time[kZdvComTimeCodePayload] = {};
        uint8_t* cursor = time;
        PutBE32(cursor, rate);
        PutBE32(cursor, 0);
        PutBE32(cursor, 90000);
        add(kZdvComTimeCode, time, kZdvComTimeCodePayload);
    }
    uint8_t checked[40] = {};
    uint8_t* cursor = checked;
    PutBE32(cursor, kZdvComCheckedMagic);
    PutBE32(cursor, 0);
    PutBE32(cursor, 36);
    PutBE32(cursor, 2);
    cursor = checked + 4;
    PutBE32(cursor, Crc32(checked + 8, 28));
    add(kZdvComChecked, checked, 40);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path top(argv[1]);
    ArchiveSeeds(top);
    CvtParsSeeds(top);
    HuffTableSeeds(top);
    PreviewParsSeeds(top);
    PreviewSettingsSeeds(top);
    FogCacheSeeds(top);
    BmpSeeds(top);
    ImageSeeds(top);
    TextSeeds(top);
    StreamSeeds(top);
    LaserImageSeeds(top);
    CvtParManagerSeeds(top);
    SceneSeeds(top);
    ImageCodecSeeds(top);
    LpvStreamSeeds(top);
    RendererSeeds(top);
    FaceParamSeeds(top);
    OggReaderSeeds(top);
    ZdvDatagramSeeds(top);
    ExtractionSeeds(top);
    ImportSeeds(top);
    return 0;
}
