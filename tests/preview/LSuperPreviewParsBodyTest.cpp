/*
 * Checks the binary body in which a Super Preview settings record is stored, both the exact bytes
 * written and what a reader does with good, odd and damaged ones. A body is a version pair, then
 * entries of kind, tag and value, then an end kind of 0 and four trailer words. Bodies come either
 * from the record's own Write, through Body, or from BodyBuilder, which can also form duplicates,
 * foreign tags and unknown kinds. The read tests start from a changed record and compare it row by
 * row with an expected copy, so a field that was wrongly touched shows up as well as one that was
 * missed.
 */
#include "preview/LSuperPreviewPars.h"
#include "system/archive/LArchiveXString.h"
#include "tests/preview/SuperPreviewParsTesting.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;

// The limit to which a finite or infinite double outside the float range is clamped on reading,
// with its sign kept.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Writes the groups selected by `mask` into a fresh archive and returns the bytes. An archive
// error fails the test but does not stop it, so the caller still compares what was written.
XAString<char> Body(const LSuperPreviewPars& pars, uint32_t mask) {
    MemoryArchive archive(0);
    pars.Write(archive, mask);
    EXPECT_FALSE(archive.HasError());
    return archive.GetString();
}

// Copies `count` bytes from offset `from`. A range past the end is reported as a failure and gives
// an empty result, because forming iterators beyond the vector would be undefined behaviour.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    if (from + count > bytes.size()) {
        ADD_FAILURE() << "body of " << bytes.size() << " bytes has no " << from << " + " << count;
        return {};
    }
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Writes bodies entry by entry, also such as the record never writes.
class BodyBuilder {
public:
    // `oldest` is the lowest reader version the body claims to need. The default pair 0, 0 is
    // readable here, while 1, 1 is refused as a newer format.
    explicit BodyBuilder(int32_t version = 0, int32_t oldest = 0) {
        m_archive.WriteVersion(version, oldest);
    }
    BodyBuilder& Bool(uint32_t tag, bool value) {
        Head(1, tag);
        m_archive.WriteBool(value);
        return *this;
    }
    // A negative value goes out as its two's complement pattern, since the archive call takes an
    // unsigned word.
    BodyBuilder& Int(uint32_t tag, int32_t value) {
        Head(2, tag);
        m_archive.WriteU32(static_cast<uint32_t>(value));
        return *this;
    }
    BodyBuilder& Double(uint32_t tag, double value) {
        Head(3, tag);
        m_archive.WriteDouble(value);
        return *this;
    }
    BodyBuilder& Text(uint32_t tag, const char* value) {
        Head(4, tag);
        m_archive.WriteCString(value);
        return *this;
    }
    // Writes the kind and tag that start an entry, without a value. The value methods call it
    // first; a test calls it directly to produce a kind that no field has, such as 5.
    BodyBuilder& Head(int32_t kind, uint32_t tag) {
        m_archive.WriteCount(kind);
        m_archive.WriteU32(tag);
        return *this;
    }
    // The end kind and the trailer words; the body.
    XAString<char> End(uint32_t trailer = 0) {
        m_archive.WriteCount(0);
        // Four words of four bytes each. With two version bytes and one byte for the end kind, a
        // body without entries is 2 + 1 + 16 = 19 bytes.
        for (int i = 0; i < 4; ++i) {
            m_archive.WriteU32(trailer);
        }
        return m_archive.GetString();
    }

private:
    MemoryArchive m_archive{0};
};

// ---------------------------------------------------------------------------------------------
// Writing

TEST(LSuperPreviewParsBodyTest, WritesGoldenBytes) {
    const LSuperPreviewPars defaults;
    // Mask 0 selects no field, so just the version pair, the end kind and the trailer remain, and
    // at version 0 all 19 bytes are zero.
    EXPECT_EQ(BytesOf(Body(defaults, 0)), Bytes(19, 0));

    // Sizes at the defaults: 28 Main entries; with the 32 background entries; all 132.
    EXPECT_EQ(Body(defaults, 0x10).GetLength(), 342);
    // Mask 0x1 brings the Main entries along with the background ones: 342 bytes as before plus
    // 344 for the 32 background entries.
    EXPECT_EQ(Body(defaults, 0x1).GetLength(), 686);
    EXPECT_EQ(Body(defaults, 0xffff).GetLength(), 1339);

    // The version pair, o_graphics_force = 2, o_graphics_intensity = 1.0 ... the end.
    const Bytes main = BytesOf(Body(defaults, 0x10));
    EXPECT_EQ(Slice(main, 0, 2), (Bytes{0x00, 0x00}));
    // An integer entry takes 9 bytes: kind 2, the tag 0x1100 with its high byte first, then the
    // value 2 in the same byte order.
    EXPECT_EQ(Slice(main, 2, 9), (Bytes{0x02, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x02}));
    // The next entry starts at 2 + 9 = 11 and takes 1 + 4 + 8 = 13 bytes. The float field is
    // stored as a double, and 1.0 is 3F F0 followed by six zero bytes.
    EXPECT_EQ(Slice(main, 11, 13), (Bytes{0x03, 0x00, 0x00, 0x11, 0x10, 0x3F, 0xF0, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Slice(main, main.size() - 17, 17), Bytes(17, 0));

    // o_bg0_filename follows the 28 Main entries (323 bytes), o_bg0 (9) and o_bg0_load (6).
    LSuperPreviewPars named;
    named.o_bg0_filename = "a.bmp";
    const Bytes withName = BytesOf(Body(named, 0x1));
    // An empty name already costs its kind, tag and length byte, so five characters add exactly
    // five bytes.
    EXPECT_EQ(withName.size(), 686u + 5u);
    EXPECT_EQ(Slice(withName, 2 + 323 + 9 + 6, 11),
              (Bytes{0x04, 0x00, 0x00, 0x71, 0x20, 0x05, 'a', '.', 'b', 'm', 'p'}));
}

// The entries stand in table order, one per selected field, each with the kind of its field.
TEST(LSuperPreviewParsBodyTest, WritesTheSelectedFieldsInTableOrder) {
    // The body is parsed by hand here instead of through Read, which accepts entries in any order
    // and so could not show a wrong one.
    for (const uint32_t mask : {0x1u, 0x10u, 0xffffu, 0x2ffffu}) {
        SCOPED_TRACE(mask);
        MemoryArchive archive(Body(MakeChangedPars(), mask), -1);
        EXPECT_EQ(archive.ReadCount(), 0);
        EXPECT_EQ(archive.ReadCount(), 0);
        std::vector<std::size_t> rows;
        // The loop ends at kind 0 or at the first archive error, so a damaged body cannot keep it
        // running.
        for (int32_t kind = archive.ReadCount(); kind != 0 && !archive.HasError();
             kind = archive.ReadCount()) {
            const int32_t row = FindSuperPreviewParByTag(archive.ReadU32());
            // A tag without a table row gives a negative index, which must stop the test before it
            // is converted to an unsigned index below.
            ASSERT_GE(row, 0);
            rows.push_back(static_cast<std::size_t>(row));
            // The kind in the body is the table's kind plus one, which leaves 0 free to mark the
            // end.
            EXPECT_EQ(kind, static_cast<int32_t>(SuperPreviewParsTable[rows.back()].kind) + 1);
            switch (kind) {
            case 1:
                static_cast<void>(archive.ReadBool());
                break;
            case 2:
                static_cast<void>(archive.ReadU32());
                break;
            case 3:
                static_cast<void>(archive.ReadDouble());
                break;
            default:
                archive.SkipString();
                break;
            }
        }
        // Comparing whole index lists catches a missing, repeated or misplaced entry in one check.
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
            if (IsSuperPreviewParSelected(SuperPreviewParsTable[i].group, mask)) {
                expected.push_back(i);
            }
        }
        EXPECT_EQ(rows, expected);
        EXPECT_FALSE(archive.HasError());
    }
}

// Written and read back, every selected field is the same bit for bit (a float survives as a
// double), and the others keep what the reader had.
TEST(LSuperPreviewParsBodyTest, RoundTripKeepsTheSelectedFields) {
    LSuperPreviewPars written = MakeChangedPars();
    written.o_fog_speed = 1e-7f;
    // A length of 300 does not fit in one byte, so this name also exercises a longer count than
    // the short names do.
    written.o_bg3_filename = XAString<char>(std::string(300, 'x').c_str());
    for (const uint32_t mask : {0x1u, 0x10u, 0xffffu}) {
        SCOPED_TRACE(mask);
        // The reader starts from a different variant than the writer, so that unselected fields
        // can be checked against `before` and not against the written record.
        LSuperPreviewPars read = MakeChangedPars(2);
        const LSuperPreviewPars before = read;
        MemoryArchive archive(Body(written, mask), -1);
        // Passing false keeps Read from resetting the record first; with true the unselected
        // fields would come back as defaults.
        read.Read(archive, false);
        EXPECT_FALSE(archive.HasError()) << archive.GetErrorText().CStr();
        for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
            SCOPED_TRACE(SuperPreviewParsTable[i].name);
            const bool selected = IsSuperPreviewParSelected(SuperPreviewParsTable[i].group, mask);
            EXPECT_TRUE(SameValue(read, selected ? written : before, i));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

constexpr uint32_t kGraphicsForce = 0x1100;
constexpr uint32_t kGraphicsIntensity = 0x1110;
constexpr uint32_t kSimulate = 0x6000;

// One body for Read and its outcome. `expect` turns a copy of the starting record into the
// expected one, so a row names just the fields that change.
struct ReadCase {
    const char* name;
    XAString<char> body;
    // Handed to Read: true resets the record before the entries are applied, so even a body
    // without entries leaves the defaults.
    bool defaultsFirst;
    // The error the archive records: null for none, "" for any.
    const char* error;
    // The record expected from the starting record (MakeChangedPars).
    std::function<void(LSuperPreviewPars&)> expect;
};

// The rows pin down Read's rules. Unknown tags are skipped, and an entry whose kind does not fit
// its field stores that type's zero value instead of converting. After an error the record holds
// the defaults even when `defaultsFirst` is false, and entries read before the error are lost:
// "kind 5" sets o_graphics_force to 1 first and still expects the defaults.
std::vector<ReadCase> ReadCases() {
    const auto unchanged = [](LSuperPreviewPars&) {};
    const auto defaults = [](LSuperPreviewPars& p) { p.SetDefaults(); };
    const XAString<char> good = BodyBuilder().Int(kGraphicsForce, 1).End();
    // The whole body is 2 + 9 + 1 + 16 = 28 bytes. Without the last 6 it ends inside the third
    // trailer word, so every entry is intact and the error comes from the trailer alone.
    const XAString<char> cut = good.SubString(0, good.GetLength() - 6);
    return {
        {"19 bytes", BodyBuilder().End(), false, nullptr, unchanged},
        {"19 bytes, defaults first", BodyBuilder().End(), true, nullptr, defaults},
        {"later duplicate wins", BodyBuilder().Int(kGraphicsForce, 1).Int(kGraphicsForce, 0).End(),
         false, nullptr, [](LSuperPreviewPars& p) { p.o_graphics_force = 0; }},
        {"any order",
         BodyBuilder()
             .Bool(kSimulate, true)
             .Double(kGraphicsIntensity, 2.5)
             .Int(kGraphicsForce, 1)
             .End(),
         false, nullptr,
         [](LSuperPreviewPars& p) {
             p.o_simulate = true;
             p.o_graphics_intensity = 2.5f;
             p.o_graphics_force = 1;
         }},
        {"unknown tag skipped", BodyBuilder().Int(0xdead, 5).Int(kGraphicsForce, 1).End(), false,
         nullptr, [](LSuperPreviewPars& p) { p.o_graphics_force = 1; }},
        {"kind 2 on a float", BodyBuilder().Int(kGraphicsIntensity, 7).End(), false, nullptr,
         [](LSuperPreviewPars& p) { p.o_graphics_intensity = 0.0f; }},
        {"kind 4 on a bool", BodyBuilder().Text(kSimulate, "1").End(), false, nullptr,
         [](LSuperPreviewPars& p) { p.o_simulate = false; }},
        {"kind 5", BodyBuilder().Int(kGraphicsForce, 1).Head(5, kGraphicsForce).End(), false,
         "Format error!", defaults},
        {"oldest reader version 1", BodyBuilder(1, 1).Int(kGraphicsForce, 1).End(), false,
         "Cannot handle incompatible (newer) format!", defaults},
        // The pair is judged after the entries: bytes that are no body say so, whatever their
        // first two name.
        {"oldest reader version 1 over a damaged body",
         BodyBuilder(1, 1).Head(5, kGraphicsForce).End(), false, "Format error!", defaults},
        {"cut body", cut, false, "", defaults},
        {"trailer words not zero", BodyBuilder().Int(kGraphicsForce, 1).End(0xffffffff), false,
         nullptr, [](LSuperPreviewPars& p) { p.o_graphics_force = 1; }},
        {"double beyond the float range",
         BodyBuilder()
             .Double(kGraphicsIntensity, 1e300)
             .Double(0x1120, -1e300)
             .Double(0x1130, std::numeric_limits<double>::infinity())
             .Double(0x1140, std::numeric_limits<double>::quiet_NaN())
             .End(),
         false, nullptr,
         [](LSuperPreviewPars& p) {
             // Infinity is clamped like any value that is too large, whereas NaN has no nearest
             // float and stays NaN.
             p.o_graphics_intensity = kFloatMax;
             p.o_graphics_size_x = -kFloatMax;
             p.o_graphics_size_y = kFloatMax;
             p.o_graphics_pos_x = std::numeric_limits<float>::quiet_NaN();
         }},
    };
}

TEST(LSuperPreviewParsBodyTest, ReadCases) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        LSuperPreviewPars pars = MakeChangedPars();
        // Copied before Read runs, so both records share the same starting values.
        LSuperPreviewPars expected = pars;
        c.expect(expected);
        MemoryArchive archive(c.body, -1);
        pars.Read(archive, c.defaultsFirst);
        if (c.error == nullptr) {
            EXPECT_FALSE(archive.HasError()) << archive.GetErrorText().CStr();
        } else {
            EXPECT_TRUE(archive.HasError());
            if (c.error[0] != '\0') {
                EXPECT_STREQ(archive.GetErrorText().CStr(), c.error);
            }
        }
        // In the last case both records hold a NaN, so this comparison has to treat two NaNs as
        // equal, which a plain == would not.
        EXPECT_TRUE(DifferingRows(pars, expected).empty());
        if (c.error == nullptr) {
            // A successful Read consumes the body to its last byte, the trailer included, whatever
            // the trailer words hold.
            EXPECT_EQ(archive.Tell(), c.body.GetLength());
        }
    }
}

// SetByTag receives one value of each type and stores the one that matches the field's type. The
// calls pass disagreeing values, so picking the wrong argument would show.
TEST(LSuperPreviewParsBodyTest, SetByTagStoresByTheFieldsType) {
    LSuperPreviewPars pars;
    // Neither 0 nor 0x1101 is the tag of a field: the call returns false and the record stays as
    // it was.
    EXPECT_FALSE(pars.SetByTag(0, true, 1, 1.0, "x"));
    EXPECT_FALSE(pars.SetByTag(0x1101, true, 1, 1.0, "x"));
    EXPECT_TRUE(DifferingRows(pars, LSuperPreviewPars()).empty());

    EXPECT_TRUE(pars.SetByTag(0x7120, true, 1, 1.0, "b.png"));
    EXPECT_TRUE(pars.SetByTag(0x7110, true, 0, 0.0, ""));
    // The integer field takes -5 and ignores the false and the 1.0 beside it.
    EXPECT_TRUE(pars.SetByTag(0x7100, false, -5, 1.0, ""));
    EXPECT_TRUE(pars.SetByTag(0x7130, false, 0, 0.1, ""));
    EXPECT_TRUE(pars.o_bg0_filename == "b.png");
    EXPECT_TRUE(pars.o_bg0_load);
    // No range is checked here: the published values clamp when the record is pushed.
    EXPECT_EQ(pars.o_bg0, -5);
    // The double 0.1 is narrowed to the nearest float, hence the comparison with 0.1f.
    EXPECT_EQ(pars.o_bg0_intensity, 0.1f);
    // Four successful calls changed four rows, so no call touched a neighbouring field.
    EXPECT_EQ(DifferingRows(pars, LSuperPreviewPars()).size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Reading from a string

TEST(LSuperPreviewParsBodyTest, ReadFromStringTakesTheMaskedGroupsOfAGoodBody) {
    const LSuperPreviewPars start = MakeChangedPars();
    const LSuperPreviewPars other = MakeChangedPars(2);

    // Failures leave the record as it was.
    const XAString<char> good = Body(other, 0xffff);
    // "cut" lacks just the last trailer byte and "kind 5" breaks after a good entry, so the record
    // must not change until the whole body has been read.
    const struct {
        const char* name;
        XAString<char> text;
    } failures[] = {
        {"empty", XAString<char>()},
        {"newer", BodyBuilder(1, 1).Int(kGraphicsForce, 0).End()},
        {"cut", good.SubString(0, good.GetLength() - 1)},
        {"kind 5", BodyBuilder().Int(kGraphicsForce, 0).Head(5, 0).End()},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        LSuperPreviewPars pars = start;
        // Unlike Read, which leaves the defaults after an error, ReadFromString returns false and
        // keeps the caller's values.
        EXPECT_FALSE(pars.ReadFromString(f.text, 0xffff));
        EXPECT_TRUE(DifferingRows(pars, start).empty());
    }

    // Mask 0x10 takes the Main fields of a body that has all.
    LSuperPreviewPars pars = start;
    // The mask filters on reading too: the body carries all groups, but the fields outside Main
    // keep their starting values.
    EXPECT_TRUE(pars.ReadFromString(good, 0x10));
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        SCOPED_TRACE(SuperPreviewParsTable[i].name);
        const bool main = SuperPreviewParsTable[i].group == LSuperPreviewPars::GroupMain;
        EXPECT_TRUE(SameValue(pars, main ? other : start, i));
    }

    // Fields of the selected groups that the body lacks keep the record's values.
    pars = start;
    EXPECT_TRUE(pars.ReadFromString(BodyBuilder().Int(kGraphicsForce, 0).End(), 0xffff));
    LSuperPreviewPars expected = start;
    expected.o_graphics_force = 0;
    EXPECT_TRUE(DifferingRows(pars, expected).empty());

    // Bytes after the trailer are not read.
    pars = start;
    // Surplus bytes do not make a body bad, while a single missing one does. Mask 0x1 covers the
    // background group, so the name checked next must come from the body.
    EXPECT_TRUE(pars.ReadFromString(good + "more", 0x1));
    EXPECT_TRUE(pars.o_bg1_filename == other.o_bg1_filename);
}

} // namespace
