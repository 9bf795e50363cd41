/*
 * Checks how LCvtPars turns its parameters into tagged binary data and back, first in memory and
 * then through settings files. Written and ReadInto carry a record through a memory archive, while
 * Items assembles by hand data that a current record would not write, such as old versions, wrong
 * types and damaged heads. Records start from MakeChangedPars wherever a reset must be told apart
 * from values that were left alone. The settings file tests share a temporary folder, a drive
 * variable and a limit on the bytes that can be written, and the fixture puts the last two back
 * after each test.
 */
#include "conversion/record/LCvtPars.h"
#include "platform/win/File.h"
#include "platform/win/LastError.h"
#include "system/archive/LArchiveXString.h"
#include "tests/conversion/record/CvtParsTesting.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/NonFinite.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;

// Returns the exact bytes that Write produces under the mask, version pair and end marker
// included, so a saved file can be compared with them directly.
XAString<char> Written(const LCvtPars& pars, uint32_t mask) {
    MemoryArchive out(0);
    pars.Write(out, mask);
    return out.GetString();
}

// Reads `data` into `pars`; returns the archive's error text.
std::string ReadInto(LCvtPars& pars, const XAString<char>& data, bool reset) {
    MemoryArchive in(data, -1);
    pars.Read(in, reset);
    return in.GetErrorText().CStr();
}

// A name that the table lacks fails the test inside RowOf, and the tag of row 0 is then used so
// that the test can go on.
uint32_t TagOf(const char* name) {
    return CvtParsTable[RowOf(name)].tag;
}

// Builds tagged data item by item: the version pair first, the end marker last.
class Items {
public:
    // The pair is the version of the data and the oldest reader version that can still read it.
    // The defaults 2 and 1 give the bytes 02 01 with which a written record starts.
    explicit Items(int32_t version = 2, int32_t oldest = 1) { m_out.WriteVersion(version, oldest); }

    // The typed adders write a head and then the value, so a flag takes 1 + 4 + 1 = 6 bytes, an
    // integer 9 and a double 13. Returning the object lets a case chain its items in the order in
    // which they are read.
    Items& Bool(uint32_t tag, bool value) {
        Head(1, tag);
        m_out.WriteBool(value);
        return *this;
    }
    Items& Int(uint32_t tag, int32_t value) {
        Head(2, tag);
        m_out.WriteU32(static_cast<uint32_t>(value));
        return *this;
    }
    Items& Double(uint32_t tag, double value) {
        Head(3, tag);
        m_out.WriteDouble(value);
        return *this;
    }
    // A text has no fixed size. Its value starts with its own length, which lets a reader step
    // over it without knowing the tag.
    Items& String(uint32_t tag, const XAString<char>& value) {
        Head(4, tag);
        m_out.WriteString(value);
        return *this;
    }
    // An item head with any type code and no value.
    Items& Head(int32_t code, uint32_t tag) {
        // The code uses the count encoding, one byte for the small codes here, and the tag follows
        // as four bytes with the high byte first.
        m_out.WriteCount(code);
        m_out.WriteU32(tag);
        return *this;
    }
    XAString<char> End() {
        // A code of 0 stands where the next item would begin, followed by four zero words: 1 + 16
        // = 17 bytes, the tail that the byte-for-byte test expects. Nothing may be added after it.
        m_out.WriteCount(0);
        for (int i = 0; i < 4; ++i) {
            m_out.WriteU32(0);
        }
        return m_out.GetString();
    }

private:
    MemoryArchive m_out{0};
};

// A record at its defaults written with the stored mask: the version pair, 300 items in record
// order, the end marker; 2789 bytes with the items at the offsets their predecessors give.
TEST(LCvtParsFileTest, StoredDefaultsByteForByte) {
    const Bytes data = BytesOf(Written(LCvtPars(), LCvtPars::StoredGroups));
    // A wrong size ends the test here, because the slices below rely on at least that many bytes.
    ASSERT_EQ(data.size(), 2789u);
    // After the pair 02 01 comes the first item: type code 1, the tag 00 01 41 00 and the flag's
    // value 0.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 8),
              (Bytes{0x02, 0x01, 0x01, 0x00, 0x01, 0x41, 0x00, 0x00}));
    EXPECT_EQ(Bytes(data.end() - 17, data.end()), Bytes(17, 0x00));

    struct Item {
        const char* name;
        std::size_t offset;
        Bytes bytes;
    };
    // The offsets follow from the item sizes: the flag at 2 takes 6 bytes, so the next item is at
    // 8, and that double takes 13, so the third is at 21. The last integer at 2763 ends at 2772,
    // and the 17 bytes of the marker make 2789. Values have the high byte first: 40 24 and six
    // zero bytes are 10.0, 00 00 02 58 is 600, and four FF bytes are -1.
    const Item items[] = {
        {"o_max_3d_enabled", 2, {0x01, 0x00, 0x01, 0x41, 0x00, 0x00}},
        {"o_max_3d_eye_dist",
         8,
         {0x03, 0x00, 0x01, 0x41, 0x10, 0x40, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"o_max_3d_plane_dist",
         21,
         {0x03, 0x00, 0x01, 0x41, 0x20, 0x40, 0x72, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"o_max_epsilon_same",
         115,
         {0x03, 0x00, 0x01, 0x42, 0x10, 0x3E, 0xB0, 0xC6, 0xF7, 0xA0, 0xB5, 0xED, 0x8D}},
        {"o_stop_after_bs", 318, {0x02, 0x00, 0x01, 0x01, 0x99, 0x00, 0x00, 0x00, 0x00}},
        {"o_gaussian",
         638,
         {0x03, 0x00, 0x01, 0x04, 0x10, 0x3F, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"o_fgnoise", 678, {0x02, 0x00, 0x01, 0x04, 0x60, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"o_reshuffle_cc_ref_x",
         2006,
         {0x03, 0x00, 0x01, 0x14, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"o_point_limit_min_pts", 2618, {0x02, 0x00, 0x01, 0x1C, 0x10, 0x00, 0x00, 0x02, 0x58}},
        {"o_soft_nbon_rep", 2763, {0x02, 0x00, 0x01, 0x30, 0xC0, 0x00, 0x00, 0x00, 0x04}},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        ASSERT_LE(item.offset + item.bytes.size(), data.size());
        EXPECT_EQ(
            Bytes(data.begin() + static_cast<std::ptrdiff_t>(item.offset),
                  data.begin() + static_cast<std::ptrdiff_t>(item.offset + item.bytes.size())),
            item.bytes);
    }
}

// With all groups every parameter appears once, in record order, strings included.
TEST(LCvtParsFileTest, AllGroupsWriteEveryParameterOnce) {
    const XAString<char> data = Written(LCvtPars(), LCvtPars::AllGroups);
    // These are 390 bytes more than in the stored form, for the 56 parameters that the stored
    // groups leave out.
    EXPECT_EQ(data.GetLength(), 3179);
    MemoryArchive in(data, -1);
    EXPECT_TRUE(in.ReadVersion(2, 2));
    std::vector<uint32_t> tags;
    for (;;) {
        // Code 0 is the end marker. The error check is needed as well, since data that ends early
        // might never deliver that 0 and the loop has no other exit.
        const int32_t code = in.ReadCount();
        if (code == 0 || in.HasError()) {
            break;
        }
        tags.push_back(in.ReadU32());
        // The value must be consumed according to its type even though it is not looked at,
        // otherwise the next code would be read from the middle of it.
        switch (code) {
        case 1:
            static_cast<void>(in.ReadBool());
            break;
        case 2:
            static_cast<void>(in.ReadU32());
            break;
        case 3:
            static_cast<void>(in.ReadDouble());
            break;
        default:
            in.SkipString();
            break;
        }
    }
    std::vector<uint32_t> expected;
    for (const CvtParInfo& par : CvtParsTable) {
        expected.push_back(par.tag);
    }
    // Comparing the whole lists catches a missing, a doubled and a misplaced parameter at once.
    EXPECT_EQ(tags, expected);
    EXPECT_FALSE(in.HasError());
}

// The masks range from all parameters (0xffff) to none (0x10000). Even the empty selection must
// give data that reads back without an error.
TEST(LCvtParsFileTest, WriteReadRoundTripUnderEachMask) {
    static const uint32_t masks[] = {0xffff, 0x2ffff, 0x0010, 0x0001, 0x1000, 0x10000};
    LCvtPars source = MakeChangedPars();
    source.o_ilda_info = XAString<char>(std::string(300, 'i').c_str()); // a three-byte count
    for (const uint32_t mask : masks) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << mask);
        // Salt 2 gives the target other numbers and texts than the source: an integer whose
        // default is 0 holds 14 here and 7 there. A flag has just one value besides its default,
        // so for flags it is the reset that makes the comparison meaningful.
        LCvtPars target = MakeChangedPars(2);
        EXPECT_EQ(ReadInto(target, Written(source, mask), true), "");
        EXPECT_TRUE(target.Equals(source, mask));
        // The others hold their defaults from the reset.
        EXPECT_EQ(DifferingRows(target, LCvtPars()).size(),
                  static_cast<std::size_t>(CountCvtParsSelected(mask)));
    }
}

TEST(LCvtParsFileTest, ResetDecidesWhatTheUnstoredParametersHold) {
    // The data holds the stored parameters at their defaults, so whatever still differs after
    // reading was not in the data.
    const XAString<char> data = Written(LCvtPars(), LCvtPars::StoredGroups);
    LCvtPars reset = MakeChangedPars();
    EXPECT_EQ(ReadInto(reset, data, true), "");
    EXPECT_TRUE(DifferingRows(reset, LCvtPars()).empty());

    // Without the reset, the 356 - 300 = 56 parameters that the data leaves out keep their changed
    // values, and none of them may belong to the stored groups.
    LCvtPars kept = MakeChangedPars();
    EXPECT_EQ(ReadInto(kept, data, false), "");
    const std::vector<std::size_t> rows = DifferingRows(kept, LCvtPars());
    EXPECT_EQ(rows.size(), 56u);
    EXPECT_EQ(CountSelected(rows, LCvtPars::StoredGroups), 0u);
    EXPECT_TRUE(kept.o_zdv_addr_or_name.GetLength() > 0);
}

// One read of hand-made data. `data` builds the bytes when the case runs, `error` is the expected
// archive text, empty for success, and `check` inspects the record afterwards.
struct ReadCase {
    const char* name;
    XAString<char> (*data)();
    bool startChanged; // read into MakeChangedPars() instead of the defaults, without reset
    const char* error;
    void (*check)(const LCvtPars&);
};

// The cases also fix the version rule for a reader of version 2. The pair (3, 2) is accepted
// because its second number still admits version 2, (3, 3) is refused as newer and (0, 0) as old.
// A refusal leaves the whole record at its defaults, including parameters whose items came before
// the error.
const ReadCase kReadCases[] = {
    {"unknown tags are skipped by their type",
     [] {
         // One unknown tag of each type comes before a known one. If any of them were skipped by
         // the wrong number of bytes, o_thresh would not arrive as 99.
         return Items()
             .Bool(0x99999, true)
             .Int(0x1, 5)
             .Double(0x10101, 1.5)
             .String(0x60000, "skipped")
             .Int(TagOf("o_thresh"), 99)
             .End();
     },
     false, "",
     [](const LCvtPars& p) {
         EXPECT_EQ(DifferingRows(p, LCvtPars()), std::vector<std::size_t>{RowOf("o_thresh")});
         EXPECT_EQ(p.o_thresh, 99);
     }},
    {"an item of another type gives the prepared value",
     [] {
         return Items()
             .Int(TagOf("o_gaussian"), 7)
             .Bool(TagOf("o_thresh"), true)
             .String(TagOf("o_hidden_line"), "1")
             .Double(TagOf("o_dest_dir"), 2.0)
             .End();
     },
     false, "",
     [](const LCvtPars& p) {
         // The results are zero, false and empty, not the defaults: o_gaussian would otherwise be
         // 0.5, o_hidden_line true and o_dest_dir "vorPane". A mismatched item therefore still
         // overwrites its parameter.
         EXPECT_EQ(p.o_gaussian, 0.0);
         EXPECT_EQ(p.o_thresh, 0);
         EXPECT_FALSE(p.o_hidden_line);
         EXPECT_TRUE(p.o_dest_dir.IsEmpty());
     }},
    {"the later of two items wins",
     [] { return Items().Int(TagOf("o_thresh"), 1).Int(TagOf("o_thresh"), 2).End(); }, false, "",
     [](const LCvtPars& p) { EXPECT_EQ(p.o_thresh, 2); }},
    {"non-finite doubles are ignored",
     [] {
         // The NaN for the integer o_thresh leaves the default too, so a non-finite value is
         // dropped even where the item's type does not match. The finite item at the end shows
         // that the dropped ones were still consumed.
         return Items()
             .Double(TagOf("o_scale"), kNaN)
             .Double(TagOf("o_gaussian"), kInf)
             .Double(TagOf("o_aspect_x"), -kInf)
             .Double(TagOf("o_thresh"), kNaN)
             .Double(TagOf("o_time_limit"), 5.0)
             .End();
     },
     false, "",
     [](const LCvtPars& p) {
         EXPECT_EQ(DifferingRows(p, LCvtPars()), std::vector<std::size_t>{RowOf("o_time_limit")});
         EXPECT_EQ(p.o_time_limit, 5.0);
     }},
    {"a string longer than 65535 bytes is read whole",
     [] { return Items().String(TagOf("o_ilda_info"), std::string(70000, 'x').c_str()).End(); },
     false, "", [](const LCvtPars& p) { EXPECT_EQ(p.o_ilda_info.GetLength(), 70000); }},
    {"an unknown type code",
     [] { return Items().Int(TagOf("o_thresh"), 99).Head(5, TagOf("o_scale")).End(); }, true,
     "Format error!", [](const LCvtPars& p) { EXPECT_TRUE(DifferingRows(p, LCvtPars()).empty()); }},
    {"a negative type code", [] { return Items().Head(-1, 0).End(); }, true, "Format error!",
     [](const LCvtPars& p) { EXPECT_TRUE(DifferingRows(p, LCvtPars()).empty()); }},
    {"a newer version that readers of version 2 still read",
     [] { return Items(3, 2).Int(TagOf("o_thresh"), 99).End(); }, false, "",
     [](const LCvtPars& p) { EXPECT_EQ(p.o_thresh, 99); }},
    {"a version too new", [] { return Items(3, 3).Int(TagOf("o_thresh"), 99).End(); }, true,
     "Cannot handle incompatible (newer) format!",
     [](const LCvtPars& p) { EXPECT_TRUE(DifferingRows(p, LCvtPars()).empty()); }},
    {"a version too old", [] { return Items(0, 0).Int(TagOf("o_thresh"), 99).End(); }, true,
     "Cannot handle incompatible (old) format!",
     [](const LCvtPars& p) { EXPECT_TRUE(DifferingRows(p, LCvtPars()).empty()); }},
    // The pair is judged after the items: bytes that are no record say so, whatever their first
    // two name.
    {"a version too new over a damaged item",
     [] { return Items(3, 3).Head(5, TagOf("o_scale")).End(); }, true, "Format error!",
     [](const LCvtPars& p) { EXPECT_TRUE(DifferingRows(p, LCvtPars()).empty()); }},
    // Data of version 1 has no colour delay of its own.
    {"version 1, a blanking delay above 1",
     [] { return Items(1, 1).Int(TagOf("o_scp_nbon"), 2).Int(TagOf("o_scp_nboff"), 0).End(); },
     false, "", [](const LCvtPars& p) { EXPECT_EQ(p.o_scp_color_delay, 3); }},
    {"version 1, the other blanking delay above 1",
     [] { return Items(1, 1).Int(TagOf("o_scp_nboff"), 2).End(); }, false, "",
     [](const LCvtPars& p) { EXPECT_EQ(p.o_scp_color_delay, 3); }},
    {"version 1, both delays at most 1",
     [] {
         // The colour delay of 7 in the data does not survive: for version 1 it is derived from
         // the two blanking delays, and with both at 1 it becomes 0. If either of them is 2 it
         // becomes 3.
         return Items(1, 1)
             .Int(TagOf("o_scp_color_delay"), 7)
             .Int(TagOf("o_scp_nbon"), 1)
             .Int(TagOf("o_scp_nboff"), 1)
             .End();
     },
     false, "", [](const LCvtPars& p) { EXPECT_EQ(p.o_scp_color_delay, 0); }},
    {"version 2 keeps its colour delay",
     [] {
         // A blanking delay of 2 would turn the colour delay into 3 under version 1. Here the
         // stored 7 must win.
         return Items(2, 1).Int(TagOf("o_scp_color_delay"), 7).Int(TagOf("o_scp_nbon"), 2).End();
     },
     false, "", [](const LCvtPars& p) { EXPECT_EQ(p.o_scp_color_delay, 7); }},
};

TEST(LCvtParsFileTest, ReadingTaggedData) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        LCvtPars pars = c.startChanged ? MakeChangedPars() : LCvtPars();
        // Reset stays off for all cases, so the defaults found after an error come from the
        // handling of the error itself. The error cases start from a changed record to make that
        // visible.
        EXPECT_EQ(ReadInto(pars, c.data(), false), c.error);
        c.check(pars);
    }
}

// Data cut at any byte gives an error and the defaults; only the whole data gives the record.
TEST(LCvtParsFileTest, DataCutAtEveryOffset) {
    LCvtPars source = MakeChangedPars();
    // The long text adds cuts inside a count of several bytes and inside a long value.
    source.o_ilda_info = XAString<char>(std::string(300, 'i').c_str());
    const XAString<char> data = Written(source, LCvtPars::AllGroups);
    const LCvtPars defaults;
    // The range includes both ends: 0 is empty data, which must also be an error, and the full
    // length is the one read that succeeds. Cuts within the last 16 bytes must fail as well, so
    // the zero words after the final code are part of what Read requires.
    for (int32_t n = 0; n <= data.GetLength(); ++n) {
        // A fresh changed record for each cut keeps the defaults left by one failed read from
        // hiding a missing reset in the next.
        LCvtPars pars = MakeChangedPars(2);
        const std::string error = ReadInto(pars, data.SubString(0, n), false);
        if (n < data.GetLength()) {
            EXPECT_NE(error, "") << "cut at " << n;
            EXPECT_TRUE(DifferingRows(pars, defaults).empty()) << "cut at " << n;
        } else {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(DifferingRows(pars, source).empty());
        }
    }
}

// Settings files in a fresh folder, reached through the drive letter Q as well.
class LCvtParsSettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        // An empty path means that there is no folder. The fatal failure in SetUp keeps the test
        // body from running with paths outside it.
        ASSERT_FALSE(m_temp.Path().empty());
        setenv("VORPANE_DRIVE_Q", m_temp.Path().c_str(), 1);
    }
    void TearDown() override {
        // The limit and the variable outlive the test object, so they are undone here, where a
        // test that stopped at a failed assertion also passes. A negative room means no limit.
        static_cast<void>(SetWriteFileRoom(-1));
        unsetenv("VORPANE_DRIVE_Q");
    }

    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    // A file that cannot be opened gives no bytes, the same as an empty file, so callers compare
    // with expected contents that are not empty.
    static Bytes FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        // Directory iteration has no defined order, hence the sort. Listing everything also
        // reveals temporary files that a save left behind.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_temp.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_temp;
};

TEST_F(LCvtParsSettingsFileTest, SaveAndLoad) {
    const LCvtPars source = MakeChangedPars();
    // The folders sets and shows do not exist yet in the fresh folder, so the save has to create
    // them as well as resolve the drive letter and the backslashes.
    const CError saved = source.SaveToFile("Q:\\sets\\shows\\a.kfx", LCvtPars::StoredGroups);
    EXPECT_FALSE(saved.IsError()) << saved.GetErrorText().CStr();
    const std::string path = PathOf("sets/shows/a.kfx");
    EXPECT_EQ(FileBytes(path), BytesOf(Written(source, LCvtPars::StoredGroups)));
    EXPECT_EQ(fs::file_size(path), 2789u);
    // Just the saved file may be there, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("sets/shows")), {}), 1);

    LCvtPars loaded = MakeChangedPars(2);
    const CError read = loaded.LoadFromFile(path.c_str(), true);
    EXPECT_FALSE(read.IsError()) << read.GetErrorText().CStr();
    EXPECT_TRUE(loaded.Equals(source, LCvtPars::StoredGroups));
    // All 300 stored parameters differ from their defaults, and the reset has returned the other
    // 56 to theirs.
    EXPECT_EQ(DifferingRows(loaded, LCvtPars()).size(), 300u);

    // Saving again replaces the file.
    EXPECT_FALSE(LCvtPars().SaveToFile(path.c_str(), LCvtPars::StoredGroups).IsError());
    EXPECT_EQ(FileBytes(path), BytesOf(Written(LCvtPars(), LCvtPars::StoredGroups)));
}

TEST_F(LCvtParsSettingsFileTest, LoadFailures) {
    // A missing file changes nothing, also with reset.
    LCvtPars pars = MakeChangedPars();
    const CError missing = pars.LoadFromFile(PathOf("none.kfx").c_str(), true);
    // The system's reason in the C library's words.
    CError notFound("No such file or directory\r\n", 0);
    EXPECT_TRUE(missing.IsError());
    EXPECT_STREQ(missing.GetErrorText().CStr(), notFound.GetErrorText().CStr());
    // The record is untouched although a reset was asked for, so the file must be opened before
    // anything is reset.
    EXPECT_TRUE(DifferingRows(pars, MakeChangedPars()).empty());

    // A file cut short gives the end of the file and the defaults.
    const XAString<char> data = Written(MakeChangedPars(), LCvtPars::StoredGroups);
    // The file gets the first 2000 of 2789 bytes. The temporary stream closes at the end of the
    // statement, so the bytes are on file before the load.
    std::ofstream(PathOf("cut.kfx"), std::ios::binary).write(data.CStr(), 2000);
    const CError cut = pars.LoadFromFile(PathOf("cut.kfx").c_str(), false);
    EXPECT_STREQ(cut.GetErrorText().CStr(), "End of file!");
    EXPECT_TRUE(DifferingRows(pars, LCvtPars()).empty());
}

TEST_F(LCvtParsSettingsFileTest, NoPath) {
    // The cast gives both list elements the type const char*; a bare nullptr beside a literal
    // would leave the list without a common type.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(path == nullptr ? "null" : "empty");
        LCvtPars pars = MakeChangedPars();
        EXPECT_TRUE(pars.SaveToFile(path, LCvtPars::StoredGroups).IsError());
        EXPECT_TRUE(pars.LoadFromFile(path, true).IsError());
        EXPECT_TRUE(DifferingRows(pars, MakeChangedPars()).empty());
    }
}

// A save that fails anywhere (a full disk at any point, the close writing the last buffered
// bytes included, or a target that cannot be replaced) reports the error, leaves the earlier
// file as it was and leaves no other file behind.
TEST_F(LCvtParsSettingsFileTest, FailedSavesKeepTheEarlierFile) {
    CError diskFull;
    diskFull.SetWin32Error(ERROR_DISK_FULL);
    CError accessDenied;
    accessDenied.SetWin32Error(ERROR_ACCESS_DENIED);
    struct Case {
        const char* name;
        int64_t room; // bytes the disk still takes; negative for no limit
        const char* target;
        const CError& error;
    };
    // A save needs 2789 bytes, so 2788 fails on the very last one. The rooms below that make the
    // save fail at different stages of writing, and the folder case has no limit but a target that
    // a file cannot replace.
    const Case cases[] = {
        {"a full disk", 0, "s.kfx", diskFull},
        {"a disk full in the first block", 100, "s.kfx", diskFull},
        {"a disk full in the second block", 1500, "s.kfx", diskFull},
        {"a disk full for the bytes the close writes", 2048, "s.kfx", diskFull},
        {"a disk full one byte short", 2788, "s.kfx", diskFull},
        {"a folder as the target", -1, "folder", accessDenied},
    };
    // The earlier file holds changed values and the later saves write defaults. Both have the same
    // size, so the bytes have to be compared to see that the file was kept.
    const LCvtPars earlier = MakeChangedPars();
    ASSERT_FALSE(earlier.SaveToFile(PathOf("s.kfx").c_str(), LCvtPars::StoredGroups).IsError());
    const Bytes earlierBytes = FileBytes(PathOf("s.kfx"));
    fs::create_directory(PathOf("folder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit applies to the save alone and is lifted before the checks.
        static_cast<void>(SetWriteFileRoom(c.room));
        const CError result =
            LCvtPars().SaveToFile(PathOf(c.target).c_str(), LCvtPars::StoredGroups);
        static_cast<void>(SetWriteFileRoom(-1));
        EXPECT_TRUE(result.IsError());
        EXPECT_STREQ(result.GetErrorText().CStr(), c.error.GetErrorText().CStr());
        EXPECT_EQ(FileBytes(PathOf("s.kfx")), earlierBytes);
        EXPECT_TRUE(fs::is_directory(PathOf("folder")));
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "s.kfx"}));
    }
    // With room for every byte the same save succeeds.
    static_cast<void>(SetWriteFileRoom(2789));
    EXPECT_FALSE(LCvtPars().SaveToFile(PathOf("s.kfx").c_str(), LCvtPars::StoredGroups).IsError());
    EXPECT_EQ(FileBytes(PathOf("s.kfx")), BytesOf(Written(LCvtPars(), LCvtPars::StoredGroups)));
}

// A save replaces the file in place: a link to it stays a link, the file keeps its permission
// bits, and what a writer that did not finish left beside it goes.
TEST_F(LCvtParsSettingsFileTest, SavesReplaceInPlace) {
    fs::create_directory(PathOf("real"));
    const fs::path real = PathOf("real/s.kfx");
    ASSERT_FALSE(MakeChangedPars().SaveToFile(real.c_str(), LCvtPars::StoredGroups).IsError());
    // The mode 0604 is one that a newly created file would hardly get by itself, so finding it
    // afterwards shows that the bits were carried over.
    fs::permissions(real, fs::perms(0604));
    // The leftover carries the name of a save by a process that has ended, and it lies beside the
    // real file, not beside the link. The cleanup must therefore work in the folder that the link
    // leads to.
    const std::string left = SaveFileName("s.kfx", EndedProcessId(), 1);
    std::ofstream(PathOf("real/") + left) << "left by a crash";
    fs::create_symlink(real, PathOf("s.kfx"));

    EXPECT_FALSE(LCvtPars().SaveToFile(PathOf("s.kfx").c_str(), LCvtPars::StoredGroups).IsError());
    EXPECT_TRUE(fs::is_symlink(PathOf("s.kfx")));
    EXPECT_EQ(FileBytes(real), BytesOf(Written(LCvtPars(), LCvtPars::StoredGroups)));
    EXPECT_EQ(ModeOf(real), 0604u);
    EXPECT_EQ(std::distance(fs::directory_iterator(PathOf("real")), {}), 1);

    // A new file gets the user's permissions.
    const ScopedUmask umask(022);
    ASSERT_FALSE(
        LCvtPars().SaveToFile(PathOf("new.kfx").c_str(), LCvtPars::StoredGroups).IsError());
    EXPECT_EQ(ModeOf(PathOf("new.kfx")), 0644u);
}

// A path too long for the file system is refused with the reason, not a cut path.
TEST_F(LCvtParsSettingsFileTest, ALongPathKeepsTheReason) {
    // The two folder names of 200 characters are acceptable by themselves; the file name of more
    // than 5000 is not. The expected text is the system's reason for exactly that.
    const std::string path = PathOf((std::string(200, 'd') + "/").c_str()) + std::string(200, 'd') +
                             "/" + std::string(5000, 'n') + ".kfx";
    const CError result = LCvtPars().SaveToFile(path.c_str(), LCvtPars::StoredGroups);
    CError tooLong("File name too long\r\n", 0);
    EXPECT_STREQ(result.GetErrorText().CStr(), tooLong.GetErrorText().CStr());
}

TEST_F(LCvtParsSettingsFileTest, ReadOnlyFolder) {
    // Permission bits do not stop the superuser, so the save would succeed and the test would
    // prove nothing.
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into read-only folders";
    }
    const std::string folder = PathOf("ro");
    fs::create_directory(folder);
    const std::string path = folder + "/s.kfx";
    ASSERT_FALSE(MakeChangedPars().SaveToFile(path.c_str(), LCvtPars::StoredGroups).IsError());
    const Bytes before = FileBytes(path);
    // Mode 0555 forbids creating or renaming entries in the folder, while the file itself stays
    // writable. The save must fail and not fall back to writing over the file directly.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const CError result = LCvtPars().SaveToFile(path.c_str(), LCvtPars::StoredGroups);
    // The mode is restored before the checks so that the temporary folder can be emptied again.
    static_cast<void>(chmod(folder.c_str(), 0755));
    EXPECT_TRUE(result.IsError());
    EXPECT_EQ(FileBytes(path), before);
}

} // namespace
