// The device selection dialog and its list of controllers, run modally on the headless window
// layer: the list's order and texts, its poll on the manual millisecond clock, the dialog's
// choice rules, the discovery it starts, and hostile tables.

#include "controller/LSelectZdvDialog.h"

#include "controller/CZdvListBox.h"
#include "controller/NetZdvComSchedule.h"
#include "platform/controls/Controls.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/UiDriver.h"
#include "tests/controller/DeviceDialogFixture.h"
#include "tests/support/ManualMilliseconds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

NetPeerEntry Entry(const char* name, uint32_t address, uint32_t number = 1, int32_t lastSeen = 0) {
    NetPeerEntry entry;
    entry.name = XAString<char>(name);
    entry.address = address;
    entry.number = number;
    entry.lastSeen = lastSeen;
    entry.sender = address;
    return entry;
}

// The entry text: the name from the controller's code page, its address dotted.
TEST(CZdvListBoxTest, EntryTexts) {
    struct Row {
        const char* name;
        uint32_t address;
        const char* text;
    };
    const Row rows[] = {
        {"Laser 2", Loopback(2), "Laser 2 (127.0.0.2)"},
        {"", 0, " (0.0.0.0)"},
        {"Top", 0xFFFFFFFFu, "Top (255.255.255.255)"},
        // DOS 0x81 (u with diaeresis) and 0xE1 (sharp s) become Windows 0xFC and 0xDF.
        {"M\x81nchen Stra\xE1"
         "e",
         0xC0A80114u,
         "M\xFCnchen Stra\xDF"
         "e (192.168.1.20)"},
        // Control characters stay as they came; a raw run passes unchanged.
        {"A\tB\x1F", Loopback(3), "A\tB\x1F (127.0.0.3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(std::string(CZdvListBox::EntryText(Entry(row.name, row.address)).CStr()),
                  row.text);
    }
    // A name of 255 characters keeps its address whole: no entry is cut.
    const std::string longName(255, 'x');
    const std::string text = CZdvListBox::EntryText(Entry(longName.c_str(), Loopback(9))).CStr();
    EXPECT_EQ(text, longName + " (127.0.0.9)");
}

// Names in natural order, case-folded; equal names by address as an unsigned number.
TEST(CZdvListBoxTest, ControllerOrder) {
    struct Row {
        NetPeerEntry a;
        NetPeerEntry b;
        int sign;
    };
    const Row rows[] = {
        {Entry("Laser 9", 9), Entry("Laser 10", 1), -1},
        {Entry("laser 9", 2), Entry("LASER 9", 1), 1},
        {Entry("Beam", 0x0A000005u), Entry("Beam", 0xC8000001u), -1},
        {Entry("Beam", 7), Entry("Beam", 7), 0},
        {Entry("Alpha", 0xFFFFFFFFu), Entry("beta", 0), -1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const int result = CZdvListBox::CompareControllerEntries(rows[i].a, rows[i].b);
        EXPECT_EQ((result > 0) - (result < 0), rows[i].sign);
        const int back = CZdvListBox::CompareControllerEntries(rows[i].b, rows[i].a);
        EXPECT_EQ((back > 0) - (back < 0), -rows[i].sign);
    }
}

// A snapshot differs by count, or position by position by name (exactly), address or number;
// a refresh alone (its tick) is no change.
TEST(CZdvListBoxTest, SnapshotComparison) {
    XArray<NetPeerEntry> last;
    ASSERT_TRUE(last.Append(Entry("Laser 2", 2, 5, 100)));
    ASSERT_TRUE(last.Append(Entry("Laser 3", 3, 5, 100)));
    struct Row {
        const char* what;
        NetPeerEntry second;
        bool changed;
    };
    const Row rows[] = {
        {"same", Entry("Laser 3", 3, 5, 100), false},
        {"refreshed", Entry("Laser 3", 3, 5, 900), false},
        {"name's case", Entry("LASER 3", 3, 5, 100), true},
        {"address", Entry("Laser 3", 4, 5, 100), true},
        {"number", Entry("Laser 3", 3, 6, 100), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        XArray<NetPeerEntry> snapshot;
        ASSERT_TRUE(snapshot.Append(last[0]));
        ASSERT_TRUE(snapshot.Append(row.second));
        EXPECT_EQ(CZdvListBox::SnapshotChanged(last, snapshot), row.changed);
    }
    XArray<NetPeerEntry> shorter;
    ASSERT_TRUE(shorter.Append(last[0]));
    EXPECT_TRUE(CZdvListBox::SnapshotChanged(last, shorter));
    EXPECT_TRUE(CZdvListBox::SnapshotChanged(XArray<NetPeerEntry>(), last));
    EXPECT_FALSE(CZdvListBox::SnapshotChanged(XArray<NetPeerEntry>(), XArray<NetPeerEntry>()));
}

// With no controller heard the list is empty: OK returns what was typed, or the caller's name
// unchanged; Cancel (button or Esc) and a run nobody answers leave name and flag as they were.
TEST_F(DeviceDialogTest, NoControllerHeard) {
    struct Row {
        const char* what;
        std::vector<Step> steps;
        bool confirmed;
        const char* name;
    };
    Entries shown{"unread"};
    const Step read = [&](LSelectZdvDialog& dialog) { shown = ListEntries(dialog); };
    const Row rows[] = {
        {"OK as it is", {read, ClickControl(IDOK)}, true, "Laser 7"},
        {"typed, then OK", {read, Type("10.0.0.7"), ClickControl(IDOK)}, true, "10.0.0.7"},
        {"typed, then Enter",
         {Type("Other"), [](LSelectZdvDialog&) { DriverKeyStroke(VK_RETURN); }},
         true,
         "Other"},
        {"typed, then Cancel", {Type("Other"), ClickControl(IDCANCEL)}, false, "Laser 7"},
        {"typed, then Esc",
         {Type("Other"), [](LSelectZdvDialog&) { DriverKeyStroke(VK_ESCAPE); }},
         false,
         "Laser 7"},
        {"nobody answers", {Type("Other")}, false, "Laser 7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing::internal::CaptureStderr();
        const Outcome outcome = Run("Laser 7", false, row.steps);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.confirmed, row.confirmed);
        EXPECT_EQ(outcome.name, row.name);
        EXPECT_FALSE(outcome.remember);
        EXPECT_EQ(outcome.steps, row.steps.size());
        EXPECT_EQ(err.find("no input") != std::string::npos,
                  std::string(row.what) == "nobody answers")
            << err;
    }
    EXPECT_EQ(shown, Entries{});
}

// The list is ordered by name in natural order (9 before 10), equal names by address, whatever
// the table's order; the texts carry the addresses; the list has the focus.
TEST_F(DeviceDialogTest, TheListsOrder) {
    Add("Laser 10", Loopback(10));
    Add("Beam", 0xC8000001u);
    Add("Laser 9", Loopback(9));
    Add("beam", 0x0A000005u);
    Entries shown;
    bool listFocused = false;
    const Outcome outcome = Run("x", false,
                                {[&](LSelectZdvDialog& dialog) {
                                     shown = ListEntries(dialog);
                                     listFocused = GetFocus() == dialog.GetListBox().m_hWnd;
                                 },
                                 ClickControl(IDCANCEL)});
    EXPECT_FALSE(outcome.confirmed);
    EXPECT_EQ(shown, (Entries{"beam (10.0.0.5)", "Beam (200.0.0.1)", "Laser 9 (127.0.0.9)",
                              "Laser 10 (127.0.0.10)"}));
    EXPECT_TRUE(listFocused);
}

// What is selected and what OK returns: an empty name takes the first entry into the edit box; a
// typed prefix in either case selects the first entry that begins with it; text that matches
// nothing (or none) clears the selection and OK returns the text; a click on an entry puts it into
// the edit box; a double click acts as OK.
TEST_F(DeviceDialogTest, SelectionAndChoice) {
    Add("Laser 10", Loopback(10));
    Add("Laser 9", Loopback(9));
    Add("Beam", Loopback(5));
    struct Seen {
        int selection = -2;
        std::string edit;
    };
    struct Row {
        const char* what;
        const char* name;
        std::vector<std::string> typed; // Typed one after the other, each read back.
        std::vector<Seen> seen;
        const char* chosen;
    };
    const Row rows[] = {
        {"empty name", "", {}, {}, "Beam (127.0.0.5)"},
        {"prefix",
         "",
         {"laser", "LASER 1", "laser 9 (127", "Zeta", ""},
         {{1, "laser"}, {2, "LASER 1"}, {1, "laser 9 (127"}, {-1, "Zeta"}, {-1, ""}},
         ""},
        {"no match, OK", "Laser 7", {"Other"}, {{-1, "Other"}}, "Other"},
        {"caller's name matches", "laser 1", {}, {}, "Laser 10 (127.0.0.10)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Seen> seen;
        Seen first;
        std::vector<Step> steps{[&](LSelectZdvDialog& dialog) {
            first = Seen{Selection(dialog), EditText(dialog)};
        }};
        for (const std::string& typed : row.typed) {
            steps.push_back(Type(typed));
            steps.push_back([&](LSelectZdvDialog& dialog) {
                seen.push_back(Seen{Selection(dialog), EditText(dialog)});
            });
        }
        steps.push_back(ClickControl(IDOK));
        const Outcome outcome = Run(row.name, false, steps);
        EXPECT_TRUE(outcome.confirmed);
        EXPECT_EQ(outcome.name, row.chosen);
        ASSERT_EQ(seen.size(), row.seen.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].selection, row.seen[i].selection);
            EXPECT_EQ(seen[i].edit, row.seen[i].edit);
        }
        if (std::string(row.name).empty()) {
            EXPECT_EQ(first.selection, 0);
            EXPECT_EQ(first.edit, "Beam (127.0.0.5)");
        } else {
            EXPECT_EQ(first.edit, row.name);
        }
    }

    // A click on an entry puts its text into the edit box; a double click ends with it.
    Seen clicked;
    const auto clickItem = [](int index, bool twice) {
        return [index, twice](LSelectZdvDialog& dialog) {
            RECT item{};
            dialog.GetListBox().SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(&item));
            POINT point{item.left + 10, (item.top + item.bottom) / 2};
            ClientToScreen(dialog.GetListBox().m_hWnd, &point);
            DriverClick(VK_LBUTTON, point.x, point.y);
            if (twice) {
                DriverClick(VK_LBUTTON, point.x, point.y);
            }
        };
    };
    // Two clicks at one time make a double click.
    const Outcome outcome = Run("Laser 7", false,
                                {clickItem(2, false),
                                 [&](LSelectZdvDialog& dialog) {
                                     clicked = Seen{Selection(dialog), EditText(dialog)};
                                     ManualMilliseconds::Advance(1000);
                                 },
                                 clickItem(1, true)});
    EXPECT_EQ(clicked.selection, 2);
    EXPECT_EQ(clicked.edit, "Laser 10 (127.0.0.10)");
    EXPECT_TRUE(outcome.confirmed);
    EXPECT_EQ(outcome.name, "Laser 9 (127.0.0.9)");
    EXPECT_EQ(outcome.steps, 3u);
}

// "&Remember" starts as the caller's flag; a click flips what OK returns; Cancel returns neither.
TEST_F(DeviceDialogTest, RememberRoundTrip) {
    struct Row {
        bool start;
        int clicks;
        bool ok;
        bool confirmed;
        bool remember;
    };
    const Row rows[] = {
        {false, 0, true, true, false},   {false, 1, true, true, true},
        {true, 1, true, true, false},    {true, 2, true, true, true},
        {false, 1, false, false, false}, {true, 1, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << row.clicks << row.ok);
        bool ticked = !row.start;
        std::vector<Step> steps{[&](LSelectZdvDialog& dialog) {
            ticked =
                IsDlgButtonChecked(dialog.m_hWnd, LSelectZdvDialog::kRememberId) == BST_CHECKED;
        }};
        for (int i = 0; i < row.clicks; ++i) {
            steps.push_back(ClickControl(LSelectZdvDialog::kRememberId));
        }
        steps.push_back(ClickControl(row.ok ? IDOK : IDCANCEL));
        const Outcome outcome = Run("Laser 2", row.start, steps);
        EXPECT_EQ(ticked, row.start);
        EXPECT_EQ(outcome.confirmed, row.confirmed);
        EXPECT_EQ(outcome.remember, row.remember);
    }
}

// Opening the dialog starts the discovery with reset (its first quick request goes to 127.0.0.2);
// a controller on 127.0.0.x that answers it appears with the next poll. An unchanged table does not
// rebuild the list: the selection and the scroll position stay; a refresh alone changes nothing
// either; a new number, a new controller or one gone rebuild it.
TEST_F(DeviceDialogTest, DiscoveryAndPolling) {
    for (int i = 1; i <= 20; ++i) {
        Add(("Laser " + std::to_string(i)).c_str(), Loopback(100 + i));
    }
    const auto poll = [](LSelectZdvDialog&) { ManualMilliseconds::Advance(100); };
    bool startedBefore = context.Get().GetComHandler().IsStarted();
    bool startedDuring = false;
    int rebuildsAtStart = 0;
    int rebuildsUnchanged = 0;
    int selectionUnchanged = -2;
    int topUnchanged = -2;
    int rebuildsRefreshed = 0;
    Entries announced;
    int rebuildsNumbered = 0;
    int rebuildsGone = 0;
    Entries gone;
    const Outcome outcome =
        Run("Laser 15", false,
            {[&](LSelectZdvDialog& dialog) {
                 startedDuring = context.Get().GetComHandler().IsStarted();
                 rebuildsAtStart = dialog.GetListBox().GetRebuildCount();
                 dialog.GetListBox().SendMessage(LB_SETTOPINDEX, 3);
             },
             poll, poll, poll,
             [&](LSelectZdvDialog& dialog) {
                 rebuildsUnchanged = dialog.GetListBox().GetRebuildCount();
                 selectionUnchanged = Selection(dialog);
                 topUnchanged = static_cast<int>(dialog.GetListBox().SendMessage(LB_GETTOPINDEX));
                 clock.Advance(50);
                 Add("Laser 3", Loopback(103));
             },
             poll,
             [&](LSelectZdvDialog& dialog) {
                 rebuildsRefreshed = dialog.GetListBox().GetRebuildCount();
                 // The discovery the dialog started asks 127.0.0.2 for its first quick request.
                 // The receiver waits on the hand clock: once it handled a datagram its first
                 // step is scheduled; the clock moves to it and a second datagram wakes it.
                 NetZdvComHandler& discovery = context.Get().GetComHandler();
                 uint32_t address = 0;
                 uint16_t port = 0;
                 ASSERT_TRUE(discovery.GetLocalAddress(address, port));
                 const auto wake = [&] {
                     return FakeZdvController::SendDatagram(
                         Loopback(50), FakeZdvController::kLoopback, port, {0});
                 };
                 ASSERT_TRUE(wake());
                 ASSERT_TRUE(Eventually([&] { return discovery.GetCounts().refused == 1; }));
                 clock.Advance(NetZdvComSchedule::kQuickWait);
                 ASSERT_TRUE(wake());
                 std::vector<uint8_t> request;
                 uint32_t to = 0;
                 ASSERT_TRUE(requests.Receive(request, to, std::chrono::seconds(10)));
                 EXPECT_EQ(to, kLaser2);
                 // A controller on 127.0.0.3 answers it.
                 ASSERT_TRUE(FakeZdvController::SendDatagram(
                     Loopback(3), FakeZdvController::kLoopback, port,
                     FakeZdvController::EncodePeerMessage(FakeZdvController::kAnnounce, 1,
                                                          Loopback(3), "Aurora")));
                 ASSERT_TRUE(Eventually([&] { return Table().Snapshot().GetCount() == 21; }));
             },
             poll,
             [&](LSelectZdvDialog& dialog) {
                 announced = ListEntries(dialog);
                 Add("Laser 4", Loopback(104), 2);
             },
             poll,
             [&](LSelectZdvDialog& dialog) {
                 rebuildsNumbered = dialog.GetListBox().GetRebuildCount();
                 Table().Remove(Loopback(3), Loopback(3));
             },
             poll,
             [&](LSelectZdvDialog& dialog) {
                 rebuildsGone = dialog.GetListBox().GetRebuildCount();
                 gone = ListEntries(dialog);
             },
             ClickControl(IDOK)});
    EXPECT_FALSE(startedBefore);
    EXPECT_TRUE(startedDuring);
    EXPECT_TRUE(context.Get().GetComHandler().IsStarted()) << "the discovery keeps running";
    EXPECT_EQ(rebuildsAtStart, 1);
    EXPECT_EQ(rebuildsUnchanged, 1);
    EXPECT_EQ(selectionUnchanged, 14) << "Laser 15, in natural order";
    EXPECT_EQ(topUnchanged, 3);
    EXPECT_EQ(rebuildsRefreshed, 1);
    ASSERT_EQ(announced.size(), 21u);
    EXPECT_EQ(announced[0], "Aurora (127.0.0.3)");
    EXPECT_EQ(rebuildsNumbered, 3);
    EXPECT_EQ(rebuildsGone, 4);
    EXPECT_EQ(gone.size(), 20u);
    EXPECT_TRUE(outcome.confirmed);
    EXPECT_EQ(outcome.name, "Laser 15 (127.0.0.115)");
}

// Hostile tables: names with control characters, of 255 characters or of every byte of the
// controller's code page, and 1,000 controllers, are listed whole and in order; a list that
// refuses entries leaves those out and keeps the rest.
TEST_F(DeviceDialogTest, HostileTables) {
    std::string everyByte;
    for (int c = 1; c < 256; ++c) {
        everyByte.push_back(static_cast<char>(c));
    }
    const std::string longName(255, 'L');
    Add(everyByte.c_str(), Loopback(250));
    Add(longName.c_str(), Loopback(251));
    Add("Ctl\x01\x01raw\x01\x02\x7F", Loopback(252));
    for (int i = 0; i < 1000; ++i) {
        Add(("Z" + std::to_string(999 - i)).c_str(), 0x7F010000u + static_cast<uint32_t>(i));
    }
    Entries shown;
    const Outcome outcome = Run(
        "", false,
        {[&](LSelectZdvDialog& dialog) { shown = ListEntries(dialog); }, ClickControl(IDCANCEL)});
    EXPECT_FALSE(outcome.confirmed);
    ASSERT_EQ(shown.size(), 1003u);
    EXPECT_EQ(shown[0],
              std::string(CZdvListBox::EntryText(Entry(everyByte.c_str(), Loopback(250))).CStr()));
    EXPECT_EQ(shown[0].size(), everyByte.size() + std::string(" (127.0.0.250)").size());
    EXPECT_EQ(shown[1], "Ctl\x01\x01raw\x01\x02\x7F (127.0.0.252)");
    EXPECT_EQ(shown[2], longName + " (127.0.0.251)");
    for (int i = 0; i < 1000; ++i) {
        const uint32_t address = 0x7F010000u + static_cast<uint32_t>(999 - i);
        ASSERT_EQ(shown[static_cast<size_t>(3 + i)], "Z" + std::to_string(i) + " (127.1." +
                                                         std::to_string(address >> 8 & 0xFF) + "." +
                                                         std::to_string(address & 0xFF) + ")");
    }

    DriverRefuseItemsAfter(2);
    const Outcome refused =
        Run("", false,
            {[&](LSelectZdvDialog& dialog) { shown = ListEntries(dialog); }, ClickControl(IDOK)});
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(refused.confirmed);
    EXPECT_EQ(refused.name, std::string(CZdvListBox::EntryText(Entry(everyByte.c_str(), 0)).CStr())
                                    .substr(0, everyByte.size()) +
                                " (127.0.0.250)");
}

// The table changing between two polls, and while a poll reads it: every entry shown is one the
// snapshot held, never a torn one.
TEST_F(DeviceDialogTest, TableChangingBetweenPolls) {
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (uint32_t round = 0; !stop.load(); ++round) {
            const uint32_t n = round % 64;
            Table().AddOrRefresh(XAString<char>(("Writer " + std::to_string(n)).c_str()),
                                 0x7F020000u + n, round, 0x7F020000u + n);
            if (round % 3 == 0) {
                Table().Remove(0x7F020000u + (round * 7) % 64, 0x7F020000u + (round * 7) % 64);
            }
            written.fetch_add(1);
        }
    });
    const std::regex pattern(R"(Writer (\d+) \(127\.2\.0\.(\d+)\))");
    int checked = 0;
    bool whole = true;
    std::vector<Step> steps;
    for (int i = 0; i < 30; ++i) {
        // The writer changes the table between two polls (and goes on during the next one).
        steps.push_back([&](LSelectZdvDialog&) {
            const int before = written.load();
            ASSERT_TRUE(Eventually([&] { return written.load() >= before + 5; }));
            ManualMilliseconds::Advance(100);
        });
        steps.push_back([&](LSelectZdvDialog& dialog) {
            for (const std::string& entry : ListEntries(dialog)) {
                std::smatch match;
                whole = whole && std::regex_match(entry, match, pattern) &&
                        match[1].str() == match[2].str();
                ++checked;
            }
        });
    }
    steps.push_back(ClickControl(IDCANCEL));
    static_cast<void>(Run("", false, steps));
    stop.store(true);
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_GT(checked, 0);
    EXPECT_GT(written.load(), 0);
}

} // namespace
