/*
 * Checks the table of announced controllers by calling it directly, without sockets, on a clock
 * the tests move by hand. The rules for ageing, refreshing, leaving and closing are written as
 * rows of steps, which one loop plays against a fresh context per row, comparing whole snapshots
 * with their order and ticks. Further tests fill the table to its limit, set that limit through
 * the context's settings, and let one thread write while another takes snapshots. The contexts are
 * given a pointer to the fixture's clock, so the clock has to be made before them and outlive
 * them.
 */
#include "controller/NetPeerTable.h"

#include "controller/LZdvLinkContext.h"
#include "system/tasks/SysTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The context's clock, moved by hand.
class ManualClock final : public LZdvTickSourceInterface {
public:
    [[nodiscard]] int32_t GetTicks() const noexcept override {
        return m_now.load(std::memory_order_acquire);
    }
    void Set(int32_t now) { m_now.store(now, std::memory_order_release); }
    // A load followed by a store, not one atomic step, so a single thread may move the clock at a
    // time. TickAdd carries the sum past INT32_MAX to the negative ticks, which the row on the
    // signed wrap needs.
    void Advance(int32_t ticks) { Set(TickAdd(GetTicks(), ticks)); }

private:
    // Atomic because the threaded test advances it in the writer while the main thread takes
    // snapshots.
    std::atomic<int32_t> m_now{0};
};

constexpr uint32_t kA = 0x7F000001;
constexpr uint32_t kB = 0x7F000002;
// A station that sends what it likes.
constexpr uint32_t kForger = 0x7F000063;

// An entry as a snapshot must show it.
struct Seen {
    std::string name;
    uint32_t address;
    uint32_t number;
    int32_t lastSeen;

    // Compares all four members, so an expected entry also pins the tick of its last announcement.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by its name and argument type and prints a failed comparison with it, for
// example "Laser" 7f000001 #1 @1000. The switch to hex would stick to the stream, hence the return
// to decimal before the number.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << '"' << seen.name << "\" " << std::hex << seen.address << std::dec << " #" << seen.number
         << " @" << seen.lastSeen;
}

// `prefix` followed by the decimal digits of `n`.
XAString<char> Name(const char* prefix, uint32_t n) {
    return XAString<char>((prefix + std::to_string(n)).c_str());
}

// Keeps the snapshot's order, so comparing two lists checks the places of the entries too.
std::vector<Seen> Listed(NetPeerTable& table) {
    std::vector<Seen> listed;
    for (const NetPeerEntry& entry : table.Snapshot()) {
        listed.push_back({entry.name.CStr(), entry.address, entry.number, entry.lastSeen});
    }
    return listed;
}

class PeerTableTest : public testing::Test {
protected:
    LZdvLinkContext::Settings Settings() {
        LZdvLinkContext::Settings settings;
        settings.tickSource = &clock;
        return settings;
    }

    // Declared before the context, whose settings take its address; the reverse order of
    // destruction then ends the context first.
    ManualClock clock;
    LZdvLinkContext context{Settings()};
    NetPeerTable& table = context.GetPeerTable();
};

// One step of a row: announce, leave (each sent from `sender`), close, move the clock, or check
// the snapshot.
struct Step {
    enum class Kind { Add, Remove, Close, Move, Expect };
    Kind kind;
    const char* name = nullptr;
    uint32_t address = 0;
    uint32_t number = 0;
    int32_t ticks = 0;
    std::vector<Seen> listed = {};
    uint32_t sender = 0;
};

// An announcement, from the announced address unless `sender` says otherwise.
Step Add(const char* name, uint32_t address, uint32_t number, uint32_t sender = 0) {
    // A sender of 0 stands for the announced address, so a row cannot express a message sent from
    // address 0.
    return {Step::Kind::Add, name, address, number, 0, {}, sender != 0 ? sender : address};
}
// A leave message, from the address it names unless `sender` says otherwise.
Step Leave(uint32_t address, uint32_t sender = 0) {
    return {Step::Kind::Remove, nullptr, address, 0, 0, {}, sender != 0 ? sender : address};
}
Step Close() {
    return {Step::Kind::Close};
}
Step Move(int32_t ticks) {
    return {Step::Kind::Move, nullptr, 0, 0, ticks};
}
Step Expect(std::vector<Seen> listed) {
    return {Step::Kind::Expect, nullptr, 0, 0, 0, std::move(listed)};
}

struct TableRow {
    const char* name;
    int32_t start; // The clock's first tick.
    std::vector<Step> steps;
};

TEST_F(PeerTableTest, EntriesLiveOnTheContextClock) {
    constexpr int32_t kWrap = INT32_MAX - 9; // 10 ticks before the signed wrap.
    constexpr int32_t kZero = -5;            // 5 ticks before the counter passes 0.
    // Two rows worked through: A, B and C are announced at ticks 0, 10 and 20 and D at 30005,
    // where A is 30005 old and goes, while B at 29995 and C at 29985 stay. In the row on leaves,
    // Old is exactly 30000 old when the leave comes, so the leave must take New; had it taken Old,
    // New would still be listed.
    const TableRow rows[] = {
        {"age 29999 is listed, age 30000 is dropped",
         1000,
         {Add("Laser", kA, 1), Move(29999), Expect({{"Laser", kA, 1, 1000}}), Move(1), Expect({})}},
        {"a refresh starts the age afresh",
         1000,
         {Add("Laser", kA, 1), Move(20000), Add("Laser", kA, 2), Move(20000),
          Expect({{"Laser", kA, 2, 21000}})}},
        {"names that differ in case are one entry, keeping the first name",
         0,
         {Add("Laser", kA, 1), Move(5), Add("LASER", kA, 2), Expect({{"Laser", kA, 2, 5}})}},
        {"one address under two names makes two entries; a leave takes the first",
         0,
         {Add("Laser", kA, 1), Add("Other", kA, 2), Add("Third", kB, 3),
          Expect({{"Laser", kA, 1, 0}, {"Other", kA, 2, 0}, {"Third", kB, 3, 0}}), Leave(kA),
          Expect({{"Other", kA, 2, 0}, {"Third", kB, 3, 0}}), Leave(kB),
          Expect({{"Other", kA, 2, 0}})}},
        {"expired entries go, the live ones keep their order",
         0,
         {Add("A", kA, 1), Move(10), Add("B", kB, 2), Move(10), Add("C", kA, 3), Move(29985),
          Add("D", kB, 4), Expect({{"B", kB, 2, 10}, {"C", kA, 3, 20}, {"D", kB, 4, 30005}})}},
        {"only a leave from where the entry was announced removes it; a refresh keeps the sender",
         0,
         {Add("Laser", kA, 1, kB), Leave(kA), Leave(kA, kForger), Expect({{"Laser", kA, 1, 0}}),
          Add("Laser", kA, 2, kForger), Leave(kA, kForger), Expect({{"Laser", kA, 2, 0}}),
          Leave(kA, kB), Expect({})}},
        {"a leave passes expired entries by",
         0,
         {Add("Old", kA, 1), Move(29000), Add("New", kA, 2), Move(1000), Leave(kA), Expect({})}},
        {"after Close adds and leaves are ignored",
         0,
         {Add("Laser", kA, 1), Close(), Expect({}), Add("Laser", kA, 1), Add("Other", kB, 2),
          Leave(kA), Expect({})}},
        {"ages across the signed wrap",
         kWrap,
         {Add("Laser", kA, 1), Move(29999), Expect({{"Laser", kA, 1, kWrap}}), Move(1),
          Expect({})}},
        {"ages across zero",
         kZero,
         {Add("Laser", kA, 1), Move(29999), Expect({{"Laser", kA, 1, kZero}}), Move(1),
          Expect({})}},
    };
    for (const TableRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the row's context is made, so that the context lives on the row's ticks from
        // its start.
        clock.Set(row.start);
        // A context per row, because a closed table stays closed and would ignore the
        // announcements of later rows.
        LZdvLinkContext own(Settings());
        NetPeerTable& peers = own.GetPeerTable();
        for (size_t i = 0; i < row.steps.size(); ++i) {
            // Adds the step's index to a failure, since a row may hold several Expect steps.
            SCOPED_TRACE(i);
            const Step& step = row.steps[i];
            switch (step.kind) {
            case Step::Kind::Add:
                peers.AddOrRefresh(XAString<char>(step.name), step.address, step.number,
                                   step.sender);
                break;
            case Step::Kind::Remove:
                peers.Remove(step.address, step.sender);
                break;
            case Step::Kind::Close:
                peers.Close();
                break;
            case Step::Kind::Move:
                clock.Advance(step.ticks);
                break;
            case Step::Kind::Expect:
                EXPECT_EQ(Listed(peers), step.listed);
                break;
            }
        }
    }
}

// A flood of announcements from forged names and addresses fills the table to its limit and no
// further; each new one evicts the entry seen longest ago.
TEST_F(PeerTableTest, TheEntryBeyondTheLimitEvictsTheOldest) {
    constexpr auto kMax = static_cast<uint32_t>(LZdvLinkContext::kDefaultPeerTableMax);
    // Entry i is seen at tick i, which leaves no tie for the oldest, and the clock ends at kMax.
    for (uint32_t i = 0; i < kMax; ++i) {
        table.AddOrRefresh(Name("P", i), kA + i, i, kA + i);
        clock.Advance(1);
    }
    // The first is refreshed, so the second is now the oldest; a refresh of a full table
    // evicts nothing.
    table.AddOrRefresh(XAString<char>("P0"), kA, 100, kA);
    ASSERT_EQ(table.Snapshot().GetCount(), LZdvLinkContext::kDefaultPeerTableMax);

    // P0 now carries tick kMax but has kept its place at the front, so P1 from tick 1 is evicted
    // and P2 moves up to second.
    table.AddOrRefresh(XAString<char>("New"), kA + kMax, 7, kA + kMax);
    std::vector<Seen> listed = Listed(table);
    ASSERT_EQ(listed.size(), kMax);
    EXPECT_EQ(listed.front(), (Seen{"P0", kA, 100, static_cast<int32_t>(kMax)}));
    EXPECT_EQ(listed[1].name, "P2");
    EXPECT_EQ(listed.back(), (Seen{"New", kA + kMax, 7, static_cast<int32_t>(kMax)}));

    // The clock stands still here, so the forged entries share one tick and age cannot rank them
    // among themselves; the newcomer must still end up last in the list.
    for (uint32_t i = 0; i < 10000; ++i) {
        table.AddOrRefresh(Name("F", i), 0x0A000000 + i, i, 0x0A000000 + i);
    }
    listed = Listed(table);
    ASSERT_EQ(listed.size(), kMax);
    EXPECT_EQ(listed.back().name, "F9999");
}

TEST_F(PeerTableTest, TheLimitIsAContextSetting) {
    LZdvLinkContext::Settings settings = Settings();
    settings.peerTableMax = 2;
    LZdvLinkContext small(settings);
    NetPeerTable& peers = small.GetPeerTable();
    peers.AddOrRefresh(XAString<char>("A"), kA, 1, kA);
    clock.Advance(1);
    peers.AddOrRefresh(XAString<char>("B"), kB, 2, kB);
    clock.Advance(1);
    // C comes from A's address but under another name, so it is a new entry and not a refresh; A,
    // seen at tick 0, makes room for it.
    peers.AddOrRefresh(XAString<char>("C"), kA, 3, kA);
    EXPECT_EQ(Listed(peers), (std::vector<Seen>{{"B", kB, 2, 1}, {"C", kA, 3, 2}}));

    // With a limit of 0 there is no entry to evict, and the announcement must simply be dropped.
    settings.peerTableMax = 0;
    LZdvLinkContext none(settings);
    none.GetPeerTable().AddOrRefresh(XAString<char>("A"), kA, 1, kA);
    EXPECT_TRUE(Listed(none.GetPeerTable()).empty());
}

// The discovery's receiver writes while readers take snapshots.
TEST_F(PeerTableTest, WritersAndReadersMeetUnderTheLock) {
    constexpr uint32_t kAnnouncements = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < kAnnouncements; ++i) {
            // The names and addresses repeat after 300 announcements, so later passes mix
            // refreshes with new entries.
            table.AddOrRefresh(Name("C", i % 300), kA + i % 300, i, kA + i % 300);
            if (i % 7 == 0) {
                // Walks the addresses in another order than the announcements: i = 301 asks for kA
                // + 13, the address of C13. Sender and address agree, as they did in the
                // announcement, or the leave would be ignored.
                table.Remove(kA + (i * 13) % 300, kA + (i * 13) % 300);
            }
            // 300 announcements move the clock by 3 * 4950 = 14850 ticks, so a name comes round
            // again before it reaches the age of 30000.
            clock.Advance(i % 100);
        }
        done = true;
    });
    int32_t largest = 0;
    while (!done) {
        const XArray<NetPeerEntry> snapshot = table.Snapshot();
        largest = std::max(largest, snapshot.GetCount());
        for (const NetPeerEntry& entry : snapshot) {
            // The writer's names all start with C, so an empty one would mean that a reader saw an
            // entry half written.
            ASSERT_FALSE(entry.name.IsEmpty());
        }
    }
    // The writer uses this function's locals and the fixture's table by reference, so it has to
    // end before they go; joining first also means that no announcement can run alongside Close.
    writer.join();
    EXPECT_LE(largest, LZdvLinkContext::kDefaultPeerTableMax);
    table.Close();
    EXPECT_TRUE(table.IsClosed());
    EXPECT_TRUE(Listed(table).empty());
}

} // namespace
