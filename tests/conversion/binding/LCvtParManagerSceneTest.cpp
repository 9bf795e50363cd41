// The parameter manager's scene block: its bytes, save and load, a load that fails anywhere
// changing nothing, a block that cannot reach the session's unstored parameters, the older
// layouts, and the environment's overrides of what a scene brings.

#include "conversion/binding/LCvtParManager.h"
#include "system/archive/LArchiveXString.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using archive_bytes::StringOf;

// The stored form of one record at any values (StoredGroups has no text), and the block's size.
constexpr std::size_t kRecordBytes = 2789;
constexpr std::size_t kBlockBytes = 3 + 3 * kRecordBytes + 2;

// Where the block's parts start.
constexpr std::size_t kMainAt = 3;
constexpr std::size_t kCountAt = kMainAt + kRecordBytes;
constexpr std::size_t kUserSet0At = kCountAt + 1;
constexpr std::size_t kUserSet1At = kUserSet0At + kRecordBytes;
constexpr std::size_t kTrailerAt = kUserSet1At + kRecordBytes;

// The names of the rows in which the records differ, among the rows StoredGroups selects
// (`stored`) or among the others: the 56 that no scene, settings file or user set stores.
std::string Differences(const LCvtPars& a, const LCvtPars& b, bool stored) {
    std::vector<std::size_t> rows;
    for (const std::size_t i : DifferingRows(a, b)) {
        if (IsCvtParSelected(CvtParsTable[i].group, LCvtPars::StoredGroups) == stored) {
            rows.push_back(i);
        }
    }
    return NamesOf(rows);
}

std::string StoredDifferences(const LCvtPars& a, const LCvtPars& b) {
    return Differences(a, b, true);
}

std::string UnstoredDifferences(const LCvtPars& a, const LCvtPars& b) {
    return Differences(a, b, false);
}

class LCvtParManagerSceneTest : public CvtParManagerFixture {
protected:
    /// The state a scene is made of: set 0 holds one changed record, set 1 (active) another;
    /// every parameter differs from its default, the session's too.
    void MakeScene() {
        m_manager->EnsureRegistered();
        m_manager->PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
        m_manager->SelectSet(1);
        m_manager->PublishRecord(MakeChangedPars(2, CvtParChange::InRange));
        ASSERT_EQ(m_manager->GetActiveSetIndex(), 1);
    }

    /// The manager's records, as they stand.
    struct State {
        int32_t index;
        LCvtPars working;
        std::array<LCvtPars, 2> userSets;
    };
    State Capture() const {
        return {m_manager->GetActiveSetIndex(),
                m_manager->GetWorkingRecord(),
                {m_manager->GetUserSet(0), m_manager->GetUserSet(1)}};
    }

    Bytes SaveBlock() const {
        MemoryArchive archive(0);
        m_manager->Save(archive);
        EXPECT_FALSE(archive.HasError());
        return BytesOf(archive.GetString());
    }

    /// Loads `bytes` as a scene block; returns the archive's error record.
    CError LoadBlock(const Bytes& bytes) {
        MemoryArchive archive(StringOf(bytes), -1);
        m_manager->Load(archive);
        return archive.GetError();
    }

    /// Another session than the scene's: the defaults, another device, output folder and
    /// viewport switch.
    void MakeOtherSession() {
        m_manager->ResetAllSets(true);
        LCvtPars session(m_manager->GetWorkingRecord());
        session.o_zdv_addr_or_name = "Laser9";
        session.o_dest_dir = "Shows";
        session.o_max_clear_bg = true;
        m_manager->PublishRecord(session);
        m_display.calls.clear();
    }
};

// A block of the default sets has 8372 bytes: the version pair 1, 1 and index 0, the working
// record, the count 2, both user sets and the trailing count 0; with set 1 active its index is 1.
TEST_F(LCvtParManagerSceneTest, DefaultBlockHasItsBytes) {
    EXPECT_FALSE(m_manager->NeedsToSave());
    const Bytes block = SaveBlock();
    ASSERT_EQ(block.size(), kBlockBytes);
    EXPECT_EQ(block.size(), 8372u);
    const Bytes start = {
        0x01, 0x01, 0x00,                               // version 1, 1; index 0
        0x02, 0x01,                                     // the record's version 2, 1
        0x01, 0x00, 0x01, 0x41, 0x00, 0x00,             // o_max_3d_enabled: bool, off
        0x03, 0x00, 0x01, 0x41, 0x10,                   // o_max_3d_eye_dist: double,
        0x40, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, //   10.0
        0x03, 0x00, 0x01, 0x41, 0x20,                   // o_max_3d_plane_dist: double,
        0x40, 0x72, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, //   300.0
    };
    EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(start.size())),
              start);
    // The count between the working record and user set 0, each record's version pair, and
    // the end markers and trailing count at the end.
    EXPECT_EQ(block[kCountAt], 0x02);
    for (const std::size_t at : {kUserSet0At, kUserSet1At}) {
        EXPECT_EQ(block[at], 0x02);
        EXPECT_EQ(block[at + 1], 0x01);
    }
    const Bytes end = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(block.end() - static_cast<std::ptrdiff_t>(end.size()), block.end()), end);

    // Each record is the record's own stored form of its set.
    const auto recordAt = [&](std::size_t at) {
        return Bytes(block.begin() + static_cast<std::ptrdiff_t>(at),
                     block.begin() + static_cast<std::ptrdiff_t>(at + kRecordBytes));
    };
    for (const auto& [at, set] :
         {std::pair{kMainAt, 0}, std::pair{kUserSet0At, 0}, std::pair{kUserSet1At, 1}}) {
        MemoryArchive archive(0);
        m_manager->GetDefaultSet(set).Write(archive, LCvtPars::StoredGroups);
        EXPECT_EQ(recordAt(at), BytesOf(archive.GetString())) << "record at " << at;
    }
    EXPECT_EQ(block[kTrailerAt], 0x00);

    m_manager->SelectSet(1);
    EXPECT_TRUE(m_manager->NeedsToSave());
    EXPECT_EQ(SaveBlock()[2], 0x01);
}

// NeedsToSave: true when set 1 is active or any record differs from its default set in any
// group (the device name too).
TEST_F(LCvtParManagerSceneTest, NeedsToSaveWhenAnythingDiffersFromTheDefaults) {
    m_manager->EnsureRegistered();
    EXPECT_FALSE(m_manager->NeedsToSave());

    LCvtPars device(m_manager->GetWorkingRecord());
    device.o_zdv_addr_or_name = "Laser1";
    m_manager->PublishRecord(device);
    EXPECT_TRUE(m_manager->NeedsToSave());

    m_manager->ResetAllSets(false);
    EXPECT_EQ(m_manager->GetWorkingRecord().o_zdv_addr_or_name, "Laser1");
    m_manager->ResetAllSets(true);
    LCvtPars none(m_manager->GetWorkingRecord());
    none.o_zdv_addr_or_name = "";
    m_manager->PublishRecord(none);
    EXPECT_FALSE(m_manager->NeedsToSave());

    // A changed set that is not active: its user set differs.
    m_manager->SelectSet(1);
    LCvtPars render(m_manager->GetWorkingRecord());
    render.o_scale = 0.5;
    m_manager->PublishRecord(render);
    m_manager->SelectSet(0);
    EXPECT_TRUE(m_manager->NeedsToSave());
}

// Save then load, in another session: the index, the user sets and the working record come back
// in the stored groups; the device, the viewport switches, the output folder, o_display_zdv_color
// and the other unstored parameters keep the session's values. The index goes in before it is
// published, so that publishing it switches no set (which would save the session's values over
// the user set just loaded). One redraw at the end.
TEST_F(LCvtParManagerSceneTest, SaveThenLoadBringsTheSetsBack) {
    MakeScene();
    const State scene = Capture();
    const Bytes block = SaveBlock();
    ASSERT_EQ(block.size(), kBlockBytes);
    MakeOtherSession();
    const State session = Capture();
    ASSERT_EQ(session.index, 0);

    const CError error = LoadBlock(block);
    EXPECT_FALSE(error.IsError()) << error.Text().CStr();
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
    for (const int32_t i : {0, 1}) {
        SCOPED_TRACE(i);
        const auto& now = m_manager->GetUserSet(i);
        EXPECT_EQ(StoredDifferences(now, scene.userSets[static_cast<std::size_t>(i)]), "");
        EXPECT_EQ(UnstoredDifferences(now, session.userSets[static_cast<std::size_t>(i)]), "");
    }
    LCvtPars expected(session.working);
    expected.Assign(scene.working, LCvtPars::StoredGroups);
    expected.o_display_zdv_color = session.working.o_display_zdv_color;
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), expected)), "");
    EXPECT_EQ(NamesOf(DifferingRows(Published(), expected)), "");
    EXPECT_EQ(m_manager->GetWorkingRecord().o_zdv_addr_or_name, "Laser9");
    EXPECT_EQ(m_manager->GetWorkingRecord().o_dest_dir, "Shows");
    EXPECT_EQ(NamesOf(DifferingRows(*m_reference, m_manager->GetDefaultSet(1))), "");
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,0,0"});

    // The same block again, now with set 1 active: nothing moves.
    EXPECT_FALSE(LoadBlock(block).IsError());
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), expected)), "");
}

// A block that fails anywhere, its last byte included, loads nothing: not the user set read
// before the failure, not the index, not the working record, and nothing is published.
TEST_F(LCvtParManagerSceneTest, BlockThatFailsAnywhereLoadsNothing) {
    MakeScene();
    const Bytes block = SaveBlock();
    MakeOtherSession();
    // Set 1 changed too, so that a half-read block would show.
    const State session = Capture();

    struct Case {
        const char* name;
        std::size_t cut;                   // the bytes kept; the whole block when 0
        std::size_t changeAt = 0;          // a byte replaced, when the value is set
        std::optional<uint8_t> changeTo{}; //
    };
    const Case cases[] = {
        {"empty", 1},
        {"the version pair alone", 2},
        {"no working record", kMainAt},
        {"inside the working record", kMainAt + 1000},
        {"no count", kCountAt},
        {"inside user set 0", kUserSet0At + 500},
        {"user set 0 whole, inside user set 1", kUserSet1At + 1000},
        {"user set 1 whole, no trailing count", kTrailerAt},
        {"a type code no item has in user set 1", 0, kUserSet1At + 2, 9},
        {"a newer version", 0, 1, 2},
    };
    Listen("Converter", "C");
    Listen(LCvtParManager::kSetPath, "S");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = block;
        if (c.cut != 0) {
            bytes.resize(c.cut);
        }
        if (c.changeTo) {
            bytes[c.changeAt] = *c.changeTo;
        }
        EXPECT_TRUE(LoadBlock(bytes).IsError());
        EXPECT_EQ(m_manager->GetActiveSetIndex(), session.index);
        EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), session.working)), "");
        for (const int32_t i : {0, 1}) {
            EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetUserSet(i),
                                            session.userSets[static_cast<std::size_t>(i)])),
                      "");
        }
        EXPECT_EQ(m_trace.text, "");
        EXPECT_TRUE(m_display.calls.empty());
    }
}

// A block from outside whose records carry every parameter (written with all groups) at values
// out of their ranges cannot change the session's unstored parameters (device, viewport
// switches, output paths) in the working record or in a user set; what it stores is cleaned
// into the published ranges before it is kept.
TEST_F(LCvtParManagerSceneTest, HostileBlockReachesNoUnstoredParameter) {
    MakeOtherSession();
    const State session = Capture();
    LCvtPars hostile = MakeChangedPars(3);
    hostile.o_zdv_addr_or_name = "10.6.6.6";
    hostile.o_dest_dir = "..\\..\\etc";
    hostile.o_ld2000_filename = "/etc/passwd";
    hostile.o_max_enable_zdv_display = true;
    hostile.o_scp_additional = -5;
    hostile.o_scale = 1e300;

    MemoryArchive archive(0);
    archive.WriteVersion(1, 1);
    archive.WriteCount(1);
    hostile.Write(archive, LCvtPars::AllGroups);
    archive.WriteCount(2);
    hostile.Write(archive, LCvtPars::AllGroups);
    hostile.Write(archive, LCvtPars::AllGroups);
    archive.WriteCount(0);
    ASSERT_FALSE(LoadBlock(BytesOf(archive.GetString())).IsError());

    std::size_t unstored = 0;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        unstored += IsCvtParSelected(CvtParsTable[i].group, LCvtPars::StoredGroups) ? 0 : 1;
    }
    EXPECT_EQ(unstored, 56u);
    EXPECT_EQ(UnstoredDifferences(m_manager->GetWorkingRecord(), session.working), "");
    EXPECT_EQ(UnstoredDifferences(Published(), session.working), "");
    EXPECT_EQ(m_manager->GetWorkingRecord().o_zdv_addr_or_name, "Laser9");
    EXPECT_EQ(m_manager->GetWorkingRecord().o_dest_dir, "Shows");
    for (const int32_t i : {0, 1}) {
        SCOPED_TRACE(i);
        LCvtPars kept(m_manager->GetUserSet(i));
        EXPECT_EQ(UnstoredDifferences(kept, session.userSets[static_cast<std::size_t>(i)]), "");
        EXPECT_EQ(kept.o_scp_additional, 0);
        EXPECT_EQ(kept.o_scale, CvtParsTable[RowOf("o_scale")].maximum);
        EXPECT_EQ(kept.CleanToTable(LCvtPars::AllGroups), 0);
    }
    EXPECT_EQ(m_manager->GetWorkingRecord().o_scp_additional, 0);
}

// The older layout and odd counts: version 0 has the index after the working record; an index
// outside 0 .. 1 selects set 0; a set the block lacks stays; a third record is read and dropped;
// a record without items takes the default set of its index, not the record defaults.
TEST_F(LCvtParManagerSceneTest, OlderLayoutsAndOddCountsLoad) {
    MakeScene();
    const State scene = Capture();
    MakeOtherSession();
    const State session = Capture();
    const LCvtPars empty;
    enum class From { Scene, Session, Default0, Default1 };
    struct Case {
        const char* name;
        int32_t version;
        int32_t index;
        int32_t count;
        bool emptyRecords;
        int32_t expectedIndex;
        From working, user0, user1;
    };
    const Case cases[] = {
        {"version 0", 0, 1, 2, false, 1, From::Scene, From::Scene, From::Scene},
        {"index 5", 1, 5, 2, false, 0, From::Scene, From::Scene, From::Scene},
        {"one user set", 1, 1, 1, false, 1, From::Scene, From::Scene, From::Session},
        {"no user set", 1, 1, 0, false, 1, From::Scene, From::Session, From::Session},
        {"a third record", 1, 1, 3, false, 1, From::Scene, From::Scene, From::Scene},
        {"records without items", 1, 1, 2, true, 1, From::Default1, From::Default0, From::Default1},
        {"version 0 without items", 0, 1, 2, true, 1, From::Default0, From::Default0,
         From::Default1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session back as it was.
        ASSERT_FALSE(LoadBlock([&] {
                         MemoryArchive archive(0);
                         archive.WriteVersion(1, 1);
                         archive.WriteCount(session.index);
                         session.working.Write(archive, LCvtPars::StoredGroups);
                         archive.WriteCount(2);
                         for (const LCvtPars& set : session.userSets) {
                             set.Write(archive, LCvtPars::StoredGroups);
                         }
                         archive.WriteCount(0);
                         return BytesOf(archive.GetString());
                     }())
                         .IsError());

        const auto record = [&](const LCvtPars& pars) -> const LCvtPars& {
            return c.emptyRecords ? empty : pars;
        };
        MemoryArchive archive(0);
        archive.WriteVersion(c.version, c.version);
        if (c.version >= 1) {
            archive.WriteCount(c.index);
        }
        // An empty record is the version pair and the end marker alone.
        const auto write = [&](const LCvtPars& pars) {
            if (c.emptyRecords) {
                pars.Write(archive, 0);
            } else {
                pars.Write(archive, LCvtPars::StoredGroups);
            }
        };
        write(record(scene.working));
        if (c.version < 1) {
            archive.WriteCount(c.index);
        }
        archive.WriteCount(c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            write(i < 2 ? scene.userSets[static_cast<std::size_t>(i)] : MakeChangedPars(5));
        }
        archive.WriteCount(0);
        const CError error = LoadBlock(BytesOf(archive.GetString()));
        ASSERT_FALSE(error.IsError()) << error.Text().CStr();

        const auto expected = [&](From from, const LCvtPars& fromScene,
                                  const LCvtPars& fromSession) -> const LCvtPars& {
            switch (from) {
            case From::Scene:
                return fromScene;
            case From::Session:
                return fromSession;
            case From::Default0:
                return m_manager->GetDefaultSet(0);
            case From::Default1:
                return m_manager->GetDefaultSet(1);
            }
            return fromScene;
        };
        EXPECT_EQ(m_manager->GetActiveSetIndex(), c.expectedIndex);
        LCvtPars working(expected(c.working, scene.working, session.working));
        working.o_display_zdv_color = session.working.o_display_zdv_color;
        EXPECT_EQ(StoredDifferences(m_manager->GetWorkingRecord(), working), "");
        EXPECT_EQ(StoredDifferences(m_manager->GetUserSet(0),
                                    expected(c.user0, scene.userSets[0], session.userSets[0])),
                  "");
        EXPECT_EQ(StoredDifferences(m_manager->GetUserSet(1),
                                    expected(c.user1, scene.userSets[1], session.userSets[1])),
                  "");
    }
}

// One environment and what a scene then loads as: the index, where each of the working record
// and the two user sets comes from, and the single parameters every one of them gets.
struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> variables;
    int32_t index;
    // Where the working record, user set 0 and user set 1 come from, in this order: 's' the
    // scene, '0' or '1' that default set.
    const char* from = "sss";
    std::optional<bool> colorHsv{};
    std::optional<bool> ildaPalette{};
    std::optional<bool> pangolinPalette{};
    std::optional<int32_t> scpAdditional{};
};

// gtest names a row by its name.
void PrintTo(const EnvironmentCase& c, std::ostream* out) {
    *out << c.name;
}

class LCvtParManagerEnvironmentTest : public LCvtParManagerSceneTest,
                                      public ::testing::WithParamInterface<EnvironmentCase> {};

// The scene: set 0 active, both sets changed, o_color_hsv on, o_ilda_palette and
// o_pangolin_palette off and o_scp_additional 3 in every record.
TEST_P(LCvtParManagerEnvironmentTest, OverridesWhatTheSceneBrings) {
    const EnvironmentCase& c = GetParam();
    m_manager->EnsureRegistered();
    for (const int32_t set : {1, 0}) {
        m_manager->SelectSet(set);
        LCvtPars pars = MakeChangedPars(set + 1, CvtParChange::InRange);
        pars.o_color_hsv = true;
        pars.o_ilda_palette = false;
        pars.o_pangolin_palette = false;
        pars.o_scp_additional = 3;
        m_manager->PublishRecord(pars);
    }
    const State scene = Capture();
    ASSERT_EQ(scene.index, 0);
    const Bytes block = SaveBlock();

    m_environment.variables = c.variables;
    ASSERT_FALSE(LoadBlock(block).IsError());
    EXPECT_EQ(m_manager->GetActiveSetIndex(), c.index);
    const auto expected = [&](int slot, const LCvtPars& fromScene) {
        const char from = c.from[slot];
        LCvtPars pars(from == 's' ? fromScene : m_manager->GetDefaultSet(from - '0'));
        pars.o_color_hsv = c.colorHsv.value_or(pars.o_color_hsv);
        pars.o_ilda_palette = c.ildaPalette.value_or(pars.o_ilda_palette);
        pars.o_pangolin_palette = c.pangolinPalette.value_or(pars.o_pangolin_palette);
        pars.o_scp_additional = c.scpAdditional.value_or(pars.o_scp_additional);
        return pars;
    };
    LCvtPars working = expected(0, scene.working);
    working.o_display_zdv_color = scene.working.o_display_zdv_color;
    EXPECT_EQ(StoredDifferences(m_manager->GetWorkingRecord(), working), "");
    EXPECT_EQ(StoredDifferences(Published(), working), "");
    EXPECT_EQ(StoredDifferences(m_manager->GetUserSet(0), expected(1, scene.userSets[0])), "");
    EXPECT_EQ(StoredDifferences(m_manager->GetUserSet(1), expected(2, scene.userSets[1])), "");
}

const EnvironmentCase kEnvironmentCases[] = {
    {"none", {}, 0},
    // The reset.
    {"reset_N", {{"vorPaneMaxReset", "N"}}, 0},
    {"reset_no", {{"vorPaneMaxReset", "no"}}, 0},
    {"reset_0", {{"vorPaneMaxReset", "0"}}, 0},
    {"reset_I", {{"vorPaneMaxReset", "I"}}, 0, "000"},
    {"reset_i", {{"vorPaneMaxReset", "i"}}, 0, "000"},
    {"reset_R", {{"vorPaneMaxReset", "R"}}, 1, "101"},
    {"reset_render", {{"vorPaneMaxReset", "render"}}, 1, "101"},
    {"reset_empty", {{"vorPaneMaxReset", ""}}, 0, "001"},
    {"reset_yes", {{"vorPaneMaxReset", "yes"}}, 0, "001"},
    {"reset_other", {{"vorPaneMaxReset", "x"}}, 0, "001"},
    // The switches: Y, N or a whole integer.
    {"hsv_n", {{"vorPaneMaxColorHsv", "n"}}, 0, "sss", false},
    {"hsv_0", {{"vorPaneMaxColorHsv", "0"}}, 0, "sss", false},
    {"hsv_maybe", {{"vorPaneMaxColorHsv", "maybe"}}, 0},
    {"hsv_7abc", {{"vorPaneMaxColorHsv", "7abc"}}, 0},
    {"hsv_empty", {{"vorPaneMaxColorHsv", ""}}, 0},
    {"ilda_y", {{"vorPaneMaxIldaPalette", "y"}}, 0, "sss", {}, true},
    {"ilda_1", {{"vorPaneMaxIldaPalette", "1"}}, 0, "sss", {}, true},
    {"ilda_minus3", {{"vorPaneMaxIldaPalette", "-3"}}, 0, "sss", {}, true},
    {"ilda_blanks", {{"vorPaneMaxIldaPalette", " 2\t"}}, 0, "sss", {}, true},
    {"ilda_maybe", {{"vorPaneMaxIldaPalette", "maybe"}}, 0},
    {"pangolin_y", {{"vorPaneMaxPangolinPalette", "Y"}}, 0, "sss", {}, {}, true},
    {"rainbow_1", {{"vorPaneMaxRainbowPalette", "1"}}, 0, "sss", {}, {}, true},
    {"pangolin_Y_rainbow_N",
     {{"vorPaneMaxPangolinPalette", "Y"}, {"vorPaneMaxRainbowPalette", "N"}},
     0,
     "sss",
     {},
     {},
     false},
    // The additional repeats: a whole integer, clamped to 0 .. 4096.
    {"scp_7", {{"vorPaneMaxScpAdditional", "7"}}, 0, "sss", {}, {}, {}, 7},
    {"scp_7abc", {{"vorPaneMaxScpAdditional", "7abc"}}, 0},
    {"scp_abc", {{"vorPaneMaxScpAdditional", "abc"}}, 0},
    {"scp_empty", {{"vorPaneMaxScpAdditional", ""}}, 0},
    {"scp_beyond_32_bits", {{"vorPaneMaxScpAdditional", "99999999999"}}, 0},
    {"scp_above_range", {{"vorPaneMaxScpAdditional", "99999"}}, 0, "sss", {}, {}, {}, 4096},
    {"scp_below_range", {{"vorPaneMaxScpAdditional", "-5"}}, 0, "sss", {}, {}, {}, 0},
    // A reset and a parameter: the parameter is set on the defaults.
    {"reset_I_scp_7",
     {{"vorPaneMaxReset", "I"}, {"vorPaneMaxScpAdditional", "7"}},
     0,
     "000",
     {},
     {},
     {},
     7},
};

INSTANTIATE_TEST_SUITE_P(Variables, LCvtParManagerEnvironmentTest,
                         ::testing::ValuesIn(kEnvironmentCases),
                         [](const ::testing::TestParamInfo<EnvironmentCase>& info) {
                             return std::string(info.param.name);
                         });

// The environment is read by the first load only: a variable set afterwards has no effect.
TEST_F(LCvtParManagerSceneTest, EnvironmentIsReadOnce) {
    m_manager->EnsureRegistered();
    const Bytes block = SaveBlock();
    EXPECT_FALSE(m_manager->GetOverrides().IsRead());
    ASSERT_FALSE(LoadBlock(block).IsError());
    EXPECT_TRUE(m_manager->GetOverrides().IsRead());
    EXPECT_EQ(m_environment.lookups, 6);

    m_environment.variables = {{"vorPaneMaxScpAdditional", "7"}, {"vorPaneMaxReset", "R"}};
    ASSERT_FALSE(LoadBlock(block).IsError());
    EXPECT_EQ(m_environment.lookups, 6);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    EXPECT_EQ(m_manager->GetWorkingRecord().o_scp_additional, 0);
}

} // namespace
