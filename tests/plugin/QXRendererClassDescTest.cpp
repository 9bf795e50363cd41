// The renderer's class descriptor and the parameter sets in the scene: the block's layout and
// round trip, what it asks of the manager, a damaged block that changes nothing, conversions
// held back for the whole load, and a chunk whose stated length the file cannot hold.

#include "plugin/QXRendererClassDesc.h"

#include "system/archive/LArchiveXString.h"
#include "system/base/XRef.h"
#include "tests/conversion/CvtParsCompare.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/LargestBlockWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using archive_bytes::BytesOf;
using archive_bytes::MemoryArchive;
using plugin_test::Chunk;
using plugin_test::OpenedChunk;

class QXRendererClassDescTest : public CvtParManagerFixture {
protected:
    void SetUp() override {
        CvtParManagerFixture::SetUp();
        m_manager->EnsureRegistered();
        m_display.calls.clear();
    }

    /// The chunk file the descriptor's Save writes (one top chunk holding its chunks).
    Bytes Saved() {
        ISave save;
        save.BeginChunk(plugin_test::kRendererChunk);
        EXPECT_EQ(m_desc.Save(&save), IO_OK);
        save.EndChunk();
        EXPECT_TRUE(save.Good());
        return save.FileBytes();
    }

    void Load(const Bytes& file) {
        OpenedChunk opened(file);
        EXPECT_EQ(m_desc.Load(opened.Get()), IO_OK);
    }

    /// The content of chunk 1 of a file Saved made.
    static Bytes BlockOf(const Bytes& file) {
        // Header (8), the top chunk's header (6), chunk 1's header (6).
        return Bytes(file.begin() + 20, file.end());
    }

    QXRendererClassDesc m_desc;
};

// The block: version pair (0, 0), count 1, the manager's own block, count 0; saved and loaded it
// brings the sets back.
TEST_F(QXRendererClassDescTest, BlockLayoutAndRoundTrip) {
    EXPECT_FALSE(m_desc.NeedsToSave());
    // The default block reads back cleanly and leaves the default sets.
    const LCvtPars defaults = m_manager->GetWorkingRecord();
    Load(Saved());
    EXPECT_FALSE(m_desc.GetLastLoadError().IsError());
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), defaults)), "");
    EXPECT_FALSE(m_desc.NeedsToSave());

    m_manager->PublishRecord(MakeChangedPars(3, CvtParChange::InRange));
    EXPECT_TRUE(m_desc.NeedsToSave());
    const LCvtPars saved = m_manager->GetWorkingRecord();

    const Bytes file = Saved();
    ASSERT_GE(file.size(), 20u);
    EXPECT_EQ(file[14], QXRendererClassDesc::kParameterSetsChunk);
    EXPECT_EQ(file[15], 0);
    MemoryArchive managerBlock(0);
    m_manager->Save(managerBlock);
    Bytes expected = {0x00, 0x00, 0x01};
    const Bytes own = BytesOf(managerBlock.GetString());
    expected.insert(expected.end(), own.begin(), own.end());
    expected.push_back(0x00);
    EXPECT_EQ(BlockOf(file), expected);

    m_manager->ResetAllSets(true);
    ASSERT_NE(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), saved)), "");
    // The scene brings the stored groups; the session keeps the rest.
    LCvtPars expectedRecord = m_manager->GetWorkingRecord();
    const auto zdvColor = expectedRecord.o_display_zdv_color;
    expectedRecord.Assign(saved, LCvtPars::StoredGroups);
    expectedRecord.o_display_zdv_color = zdvColor;
    Load(file);
    EXPECT_FALSE(m_desc.GetLastLoadError().IsError())
        << m_desc.GetLastLoadError().GetErrorText().CStr();
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), expectedRecord)), "");
}

// A scene saved with the default sets still gets its block when the render set is active.
TEST_F(QXRendererClassDescTest, NeedsToSaveWithTheRenderSetActive) {
    EXPECT_FALSE(m_desc.NeedsToSave());
    m_manager->SelectSet(LCvtParManager::kRenderSet);
    EXPECT_TRUE(m_desc.NeedsToSave());
}

// Blocks that the descriptor cannot use leave the sets as they were and still load (IO_OK):
// an unknown count, a version too new, a block cut short, chunks of other ids and empty chunks.
TEST_F(QXRendererClassDescTest, DamagedBlocksChangeNothing) {
    m_manager->PublishRecord(MakeChangedPars(4, CvtParChange::InRange));
    const Bytes good = BlockOf(Saved());
    m_manager->ResetAllSets(true);
    const LCvtPars before = m_manager->GetWorkingRecord();
    const LCvtPars user1 = m_manager->GetUserSet(1);
    m_display.calls.clear();

    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes sevenAfterBlock = good;
    sevenAfterBlock.back() = 7;
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        const char* error; // the text the block records; null: none
    };
    const Case cases[] = {
        {"count 7 after the version pair",
         {{1, {0x00, 0x00, 0x07}}},
         QXRendererClassDesc::kFormatError},
        {"a version the reader does not know", {{1, {0x01, 0x01, 0x00}}}, "any"},
        {"a block cut short", {{1, cut}}, "any"},
        {"no count after the version pair", {{1, {0x00, 0x00}}}, "any"},
        {"an empty chunk 1", {{1, {}}}, nullptr},
        {"other chunks", {{2, good}, {0, good}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(plugin_test::ChunkFile(c.chunks));
        const CError& error = m_desc.GetLastLoadError();
        if (c.error == nullptr) {
            EXPECT_FALSE(error.IsError());
        } else if (std::string(c.error) != "any") {
            EXPECT_STREQ(error.GetErrorText().CStr(), c.error);
        } else {
            EXPECT_TRUE(error.IsError());
        }
        EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), before)), "");
        EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetUserSet(1), user1)), "");
        EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    }
    EXPECT_TRUE(m_display.calls.empty()) << "nothing was published";

    // A good block followed by a count 7: the sets come from the block, and the error stands.
    Load(plugin_test::ChunkFile({{1, sevenAfterBlock}}));
    EXPECT_STREQ(m_desc.GetLastLoadError().GetErrorText().CStr(),
                 QXRendererClassDesc::kFormatError);
    EXPECT_NE(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), before)), "");
}

// The load runs deferred: the manager's redraw request comes once, when the load ends, and the
// defer counter is back where it was, also when the counter stood above 0 before.
TEST_F(QXRendererClassDescTest, DeferCounterIsBalanced) {
    m_manager->PublishRecord(MakeChangedPars(5, CvtParChange::InRange));
    const Bytes file = Saved();
    const Bytes twice = plugin_test::ChunkFile({{1, BlockOf(file)}, {1, BlockOf(file)}});
    m_display.calls.clear();

    Load(twice);
    EXPECT_EQ(ConversionDeferCount, 0);
    EXPECT_EQ(m_display.calls.size(), 1u) << "two blocks, one redraw at the end";
    EXPECT_FALSE(m_manager->IsRequestPending());

    m_display.calls.clear();
    ConversionDeferCount = 2;
    Load(file);
    EXPECT_EQ(ConversionDeferCount, 2);
    EXPECT_TRUE(m_display.calls.empty()) << "still deferred by the caller";
    EXPECT_TRUE(m_manager->IsRequestPending());
    ConversionDeferCount = 0;

    EXPECT_EQ(m_desc.Load(nullptr), IO_OK);
    EXPECT_EQ(ConversionDeferCount, 0);
}

// A chunk 1 that states more bytes than the file holds is never opened, so nothing is allocated
// for it: no shared block comes near its stated length, and the sets stay.
TEST_F(QXRendererClassDescTest, ChunkLongerThanTheFileAllocatesNothing) {
    const LCvtPars before = m_manager->GetWorkingRecord();
    Bytes file = plugin_test::ChunkFile({{1, {0x00, 0x00, 0x00}}});
    // Chunk 1's length (after the file header, the top chunk's header and chunk 1's id).
    const std::size_t at = 8 + 6 + 2;
    ASSERT_EQ(file[at], 3);
    file[at] = 0x00;
    file[at + 1] = 0x00;
    file[at + 2] = 0x00;
    file[at + 3] = 0x40; // 1 GiB
    {
        const LargestBlockWatch largest;
        Load(file);
        EXPECT_LT(LargestBlockWatch::Largest(), 4096u);
    }
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), before)), "");
}

// Without an installed manager the descriptor saves an empty block and reads none.
TEST(QXRendererClassDescWithoutManagerTest, SavesAndLoadsNothing) {
    ASSERT_EQ(GetCvtParManager(), nullptr);
    QXRendererClassDesc desc;
    EXPECT_FALSE(desc.NeedsToSave());
    ISave save;
    save.BeginChunk(plugin_test::kRendererChunk);
    EXPECT_EQ(desc.Save(&save), IO_OK);
    save.EndChunk();
    const Bytes file = save.FileBytes();
    ASSERT_EQ(file.size(), 8u + 6 + 6 + 3);
    EXPECT_EQ(Bytes(file.begin() + 20, file.end()), (Bytes{0x00, 0x00, 0x00}));

    OpenedChunk opened(plugin_test::ChunkFile({{1, {0x00, 0x00, 0x01, 0x01, 0x01}}}));
    EXPECT_EQ(desc.Load(opened.Get()), IO_OK);
    EXPECT_TRUE(desc.GetLastLoadError().IsError());
}

} // namespace
