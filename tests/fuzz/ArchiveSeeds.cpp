// The seeds of the archives' scripts and containers, the conversion parameters and their manager's
// files, the text readers and the discovery's datagrams (see FuzzSeeds.cpp).

#include "controller/NetZdvComDatagram.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/picture/LPic.h"
#include "conversion/record/LCvtPars.h"
#include "host/ImportedScene.h"
#include "platform/host/Chunks.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryTree.h"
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
#include "stream/LLaserPreviewStream.h"
#include "stream/LSymbolHistogram.h"
#include "system/base/BigEndian.h"
#include "system/bitmaps/BmpFile.h"
#include "system/crypt/LArchiveCrypt.h"
#include "system/files/Crc32.h"
#include "tests/fuzz/ArchiveScript.h"
#include "tests/fuzz/CryptKeys.h"
#include "tests/fuzz/ExtractionScript.h"
#include "tests/fuzz/FaceParamScript.h"
#include "tests/fuzz/SceneImportFormats.h"
#include "tests/fuzz/SeedCorpus.h"
#include "tests/stream/LpvPayload.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/CmapFixtures.h"
#include "tests/support/OggFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_seeds {

using fuzz::Step;

namespace {

// Writes one script of every step into `archive`.
void WriteScript(LArchiveBase& archive) {
    // Each selector is an enum value below kStepCount, so the modulo in RunScript leaves it
    // unchanged. The operands after it must come in the order in which RunStep reads them; one
    // byte too many or too few turns all later selectors into other steps.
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
    // The maximum of 3 is below the 12 characters of the text, so this is the case where RunStep
    // allows at most 3 to be kept.
    step(Step::kString);
    archive.WriteCount(3);
    archive.WriteString(XAString<char>("kept in part"));
    step(Step::kSkipString);
    archive.WriteCString("skipped");
    step(Step::kBytes);
    archive.WriteCount(5);
    archive.WriteRaw("bytes", 5);
    // The operands are available 6, minimum 2, maximum 4 as a single byte, then the complain flag.
    // The block holds 6 bytes while at most 4 may be stored, so it is larger than its room.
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
    // The version 70000 is far above the own version 3 and does not fit in 16 bits, unlike the 2
    // of the step before, which lies between oldest and own.
    step(Step::kSubVersion);
    archive.WriteCount(3);
    archive.WriteCount(1);
    archive.WriteVersion(70000, 1);
    step(Step::kError);
    archive.WriteCount(2);
    archive.WriteCount(17);
    archive.WriteCString("$$c1Controller$$c0 error\r\n  in _line two");
    step(Step::kError);
    // This record is a lone count of 0, without the second count and the text of the record before
    // it.
    archive.WriteCount(0);
    // Maximum and minimum are equal, so exactly the 3 bytes written here are skipped and the next
    // selector is met in place.
    step(Step::kSkip);
    archive.WriteCount(3);
    archive.WriteCount(3);
    archive.WriteRaw("xyz", 3);
    // The minimum comes first here, the reverse of kSkip.
    step(Step::kRaw);
    archive.WriteCount(2);
    archive.WriteCount(4);
    archive.WriteRaw("raw!", 4);
    // No payload follows, as the step only looks at buffered bytes. It asks for 8 while 5 are
    // left, the selector and the 32-bit position of the seek.
    step(Step::kFill);
    archive.WriteCount(8);
    // The seek stands last because it leaves the written order. In a seekable archive that holds
    // just the script, reading resumes at byte 1, the operand 0x81 of the first step: 129 modulo
    // 19 is 15, which is kSkip. The script is then read again, out of step.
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
    // The content is copied before the base class closes, so it can still be read from kept
    // afterwards. Each call overwrites kept.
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
    // The container has to be closed before kept is read, since kept stays empty until the
    // container closes the archive below it.
    static_cast<void>(container.Close(false));
    return ToBytes(raw.kept);
}

} // namespace

void ArchiveSeeds(const std::filesystem::path& top) {
    const Bytes script = ScriptBytes();
    Corpus(top, "archive_memory").Add(script);
    Corpus(top, "archive_file").Add(script);
    Corpus(top, "archive_socket").Add(script);
    Corpus stream(top, "archive_stream");
    // By the bit fields of the stream target, these give buffer, chunk and ceiling as 0, 1,
    // default; 1, 2, default; 2, 3, 0; 1024, unlimited, 16; and 1024, 1, 300. Together they reach
    // all four ceilings.
    for (const uint8_t settings : {0x00, 0x09, 0x52, 0xBF, 0xC7}) {
        stream.Add({settings}, script);
    }
    Corpus crypt(top, "archive_crypt");
    crypt.Add(ContainerBytes(script));
    crypt.Add(ContainerBytes(Bytes()));

    // Header fields: seed, length, the three format words, settings; then the plaintext.
    Corpus header(top, "crypt_header");
    // The four values are the combinations of bits 0 and 2.
    for (const uint8_t settings : {0x00, 0x01, 0x04, 0x05}) {
        Bytes fields(29, 0);
        fields[7] = 0x2A;
        // The length takes one byte here, so it matches the script only while the script stays
        // below 256 bytes. It counts the script without the padding added below.
        fields[15] = static_cast<uint8_t>(script.size());
        fields[28] = settings;
        Bytes payload = script;
        // The size is rounded up to a multiple of 8 with zero bytes: 171 becomes 178 / 8 * 8 =
        // 176, and 176 stays as it is.
        payload.resize((payload.size() + 7) / 8 * 8, 0);
        header.Add(fields, payload);
    }
}

void CvtParsSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "cvtpars");
    LCvtPars changed;
    changed.o_zdv_addr_or_name = "192.168.1.20";
    changed.o_scp_nbon = 4;
    // Two masks, two records and two settings bytes give 8 seeds.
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
    // The fields are written by hand because LCvtPars::Write chooses the version itself.
    archive.WriteVersion(1, 1);
    archive.WriteCount(0);
    for (int i = 0; i < 4; ++i) {
        archive.WriteU32(0);
    }
    corpus.Add({0x01}, ToBytes(archive.GetString()));
}

void TextSeeds(const std::filesystem::path& top) {
    Corpus cmap(top, "cmap");
    cmap.Add(cmap_fixtures::Cmap({{3, 1, cmap_fixtures::MainSubtable()}}));
    // The Macintosh entry comes first, so a reader has to go past it to reach the Windows symbol
    // entry with the main subtable.
    cmap.Add(cmap_fixtures::Cmap(
        {{1, 0, cmap_fixtures::OtherSubtable()}, {3, 0, cmap_fixtures::MainSubtable()}}));

    Corpus registry(top, "registry_text");
    win32_registry::RegistryTree tree;
    // The length 33 is given explicitly to keep the terminating zero after the 32 digits; without
    // it the view would end before the zero.
    static_cast<void>(tree.Set("Software\\Ostravel\\DizoDI", "CryptKey", REG_SZ,
                               std::string_view("00112233445566778899aabbccddeeff\0", 33)));
    static_cast<void>(tree.Set("Software\\Ostravel\\DizoDI\\Sub", "Count", REG_DWORD,
                               std::string_view("\x2A\0\0\0", 4)));
    static_cast<void>(
        tree.Set("", "Bytes \"quoted\" %", REG_BINARY, std::string_view("\x01\xFF", 2)));
    static_cast<void>(tree.Set("Other", "Type", 77, ""));
    const std::string text = tree.ToText("HKEY_CURRENT_USER");
    // The settings byte is built as a string of one character, since a literal holding just a zero
    // would add nothing.
    registry.Add(std::string(1, '\0') + text);
    registry.Add(std::string(1, '\1') + text);

    // The records of a frames' folder and of a catalogue, as renders write them.
    Corpus record(top, "replace_set_record");
    const std::string frames = "vorpane set record 2\nscene\tshow\npictures\tshow\t.png\t0\n"
                               "frames\t0\t3\t1\nframes\t10\t2\t10\npicture\tshow-0003.png\nend\n";
    const std::string catalogue = "vorpane set record 2\nscene\tshow\npictures\tSHOW\t.PIC\t14\n"
                                  "frames\t9998\t4\t1\npicture\tSHOW-0001.PIC\nend\n";
    for (const char settings : {'\0', '\1', '\4'}) {
        record.Add(std::string(1, settings) + frames);
        // Bit 1 is set for the catalogue and clear for the frames' folder, so the settings are 2,
        // 3 and 6 here against 0, 1 and 4 above.
        record.Add(std::string(1, static_cast<char>(settings | 2)) + catalogue);
    }
    record.Add(std::string(1, '\0') + "vorpane set record 1\nscene\tshow\nshow0000.png\nend\n");

    Corpus parser(top, "simple_parser");
    // The explicit length keeps the zero bytes of the literal. The last number of the text,
    // 3000000000, is beyond a signed 32-bit integer.
    parser.Add(std::string("\x00\x01\x00\x04\x00\x03\x00\x05\x06", 9) + std::string(1, '\0') +
               "  -12 42 ,5e-3 3000000000");
    // 1.5E+308 is just within the range of a double, while -7e999 is far outside it.
    parser.Add(std::string("\x04\x00\x04\x00\x02\x06", 6) + std::string(1, '\0') +
               "1.5E+308 -7e999 99");

    Corpus markup(top, "text_markup");
    // The text mixes codes in both letter cases with three dollars in a row, a lone carriage
    // return, a control byte and a code cut off at the end.
    const std::string marked = "$$c1Error$$c0 in _File\r\n  line $$C2two$$$ __x_\r_\x07\n\nend$$c";
    for (const char settings : {'\x00', '\x01', '\x02', '\x07', '\x08'}) {
        markup.Add(std::string(1, settings) + "\x10" + marked);
    }

    Corpus format(top, "format");
    for (uint8_t index = 0; index < 36; index += 5) {
        // After the index come three little-endian 32-bit values, 10, -2 and 3. The double follows
        // in the machine's own byte order, then two texts parted by a zero byte.
        Bytes bytes = {index, 10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0};
        const double number = -1234.5678;
        const auto* n = reinterpret_cast<const uint8_t*>(&number);
        bytes.insert(bytes.end(), n, n + sizeof number);
        const std::string texts = std::string("  padded text  ") + '\0' + "earlier";
        bytes.insert(bytes.end(), texts.begin(), texts.end());
        format.Add(bytes);
    }

    Corpus ipv4(top, "ipv4");
    // The last address is malformed, with an empty second part.
    for (const char* address : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "1..2.3"}) {
        ipv4.Add(std::string(address));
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
            // The layouts differ in where this count stands: version 1 has it before the first
            // record, version 0 after it. Either branch writes it once.
            if (version >= 1) {
                archive.WriteCount(1);
            }
            changed.Write(archive, mask);
            if (version < 1) {
                archive.WriteCount(1);
            }
            // The count must match the two records that follow it, one changed and one with the
            // defaults.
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

// The discovery's datagrams as the system writes them: the quick and the slow request, an
// announcement with a full name and one with a short name, a leave message, time codes of every
// rate, and a checked message with its CRC.
void ZdvDatagramSeeds(const std::filesystem::path& top) {
    Corpus corpus(top, "zdv_datagram");
    const auto add = [&](uint32_t type, const uint8_t* payload, int32_t length) {
        uint8_t datagram[kZdvComDatagramMax];
        // Only the size returned by the builder is stored, so the unset rest of the buffer never
        // reaches a seed.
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
        // A null name marks a request, which carries zeros; the others carry 7 and 0xC0A80114,
        // which is 192.168.1.20.
        BuildZdvComPeerPayload(peer, subType, name != nullptr ? 7 : 0,
                               name != nullptr ? 0xC0A80114 : 0, name);
        add(kZdvComPeer, peer, kZdvComPeerPayload);
    }
    for (const uint32_t rate : {0u, 1u, 24u, 25u, 30u, 50u, 60u, 100u}) {
        // PutBE32 moves the cursor on, so the three words fill bytes 0 to 11; the zeroing covers
        // whatever the payload has beyond them.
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
    // This holds the place of the CRC, which can be computed only once the words behind it are
    // written.
    PutBE32(cursor, 0);
    PutBE32(cursor, 36);
    PutBE32(cursor, 2);
    cursor = checked + 4;
    // The CRC covers bytes 8 to 35. Its own field at offset 4 lies outside that range, so storing
    // it does not change the sum; the last 4 bytes are not covered either.
    PutBE32(cursor, Crc32(checked + 8, 28));
    add(kZdvComChecked, checked, 40);
}

} // namespace fuzz_seeds
