/*
 * Checks that a handle value names just the object it was given out for, first on HandleTable
 * itself and then through the Win32-style calls for events, mutexes, files, searches and
 * processes. The table tests insert pointers to local ints under a kind tag, then look them up
 * with altered, foreign or closed values. The layer tests run rows of callables that make, use or
 * misuse handles. Those calls report failure through the last error, so a row sets it to
 * ERROR_SUCCESS before the call and reads it straight afterwards.
 */
#include "platform/win/HandleTable.h"

#include "platform/win/File.h"
#include "platform/win/Find.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "tests/support/StaleHandles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Tags for the table tests alone. Find and Remove must be given the tag that Insert was given, or
// they return null.
constexpr uint8_t kKindA = 1;
constexpr uint8_t kKindB = 2;

// How many objects each stress row makes and deletes one after the other.
constexpr int kRounds = 100000;

// Two tables are filled side by side so that a handle of one can be tried on the other. The object
// pointer is the identity being tested: Find and Remove must give back the address that went in.
TEST(HandleTableTest, HandlesNameTheirObjectOnly) {
    HandleTable table(HandleSpace::Kernel);
    HandleTable other(HandleSpace::Gdi);
    int a = 0;
    int b = 0;
    HANDLE first = table.Insert(&a, kKindA);
    HANDLE second = table.Insert(&b, kKindB);
    HANDLE foreign = other.Insert(&a, kKindA);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(foreign, nullptr);
    for (HANDLE handle : {first, second, foreign}) {
        const auto value = reinterpret_cast<uintptr_t>(handle);
        // The low two bits stay clear in each handle, which is what lets the row below build a bad
        // value by adding 2.
        EXPECT_EQ(value % 4, 0u);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    }
    EXPECT_NE(first, foreign);
    EXPECT_EQ(table.Find(first, kKindA), &a);
    EXPECT_EQ(table.Find(second, kKindB), &b);
    uint8_t kind = 0;
    // KindOf reports through its second argument and returns whether the handle is live; after the
    // Remove further down it must return false for `first`.
    ASSERT_TRUE(table.KindOf(second, kind));
    EXPECT_EQ(kind, kKindB);

    struct Row {
        const char* name;
        HANDLE handle;
        uint8_t kind;
    };
    // Most rows bend `first` in one way. Adding 0x1000 moves 1024 steps of 4 further on, far past
    // the two inserts made here. Adding 1 << 32 leaves the low 32 bits, which pick the slot, as
    // they are and changes only the upper half, the generation; that shift needs a uintptr_t of 64
    // bits.
    const Row refused[] = {
        {"null", nullptr, kKindA},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, kKindA},
        {"another kind", first, kKindB},
        {"another table's handle", foreign, kKindA},
        {"not a multiple of 4", reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(first) + 2),
         kKindA},
        {"a slot never used", reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(first) + 0x1000),
         kKindA},
        {"another generation",
         reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(first) + (uintptr_t{1} << 32)),
         kKindA},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(table.Find(row.handle, row.kind), nullptr);
        // Remove is tried with the same bad value because it must refuse as strictly as Find. If
        // it let one through, the live count of 2 checked after the loop would drop.
        EXPECT_EQ(table.Remove(row.handle, row.kind), nullptr);
    }
    EXPECT_EQ(table.GetLiveCount(), 2u);
    EXPECT_EQ(table.Remove(first, kKindA), &a);
    EXPECT_EQ(table.Find(first, kKindA), nullptr);
    EXPECT_FALSE(table.KindOf(first, kind));
    // Removing a second time gives null and must not count down again: the live count goes from 2
    // to 1, not to 0.
    EXPECT_EQ(table.Remove(first, kKindA), nullptr);
    EXPECT_EQ(table.GetLiveCount(), 1u);
}

// A closed handle stays refused however often its slot is used again, and no value is handed out
// twice.
TEST(HandleTableTest, ClosedHandlesStayRefused) {
    HandleTable table(HandleSpace::Kernel);
    int live = 0;
    int object = 0;
    HANDLE kept = table.Insert(&live, kKindA);
    std::vector<HANDLE> closed;
    // The set starts with the handle that stays open, so a round that handed out that value again
    // would fail as well.
    std::set<HANDLE> seen{kept};
    for (int i = 0; i < kRounds; ++i) {
        HANDLE handle = table.Insert(&object, kKindA);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(seen.insert(handle).second) << "handed out twice, round " << i;
        ASSERT_EQ(table.Remove(handle, kKindA), &object);
        closed.push_back(handle);
    }
    // Lookups wait until all rounds are over, since an early handle could only come back to life
    // after its slot had been used many times more. Hits are counted so that a fault gives one
    // failed check and not up to 100000.
    int named = 0;
    for (HANDLE handle : closed) {
        named += table.Find(handle, kKindA) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(named, 0);
    EXPECT_EQ(table.Find(kept, kKindA), &live);
}

// A slot whose generations are used up is never used again; the table goes on with new slots.
TEST(HandleTableTest, ASlotIsRetiredAfterItsLastGeneration) {
    HandleTable table(HandleSpace::Kernel);
    // Set before the first Insert. Starting one short of the last generation leaves the slot two
    // uses, `before` and `last`, so the third Insert has to go elsewhere without running through
    // all generations.
    table.SetGenerationsForTest(HandleTable::kLastGeneration - 1);
    int object = 0;
    HANDLE before = table.Insert(&object, kKindA);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(table.Remove(before, kKindA), &object);
    HANDLE last = table.Insert(&object, kKindA);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last, before);
    // The same slot, at its last generation.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(last) & 0xFFFFFFFFu,
              reinterpret_cast<uintptr_t>(before) & 0xFFFFFFFFu);
    ASSERT_EQ(table.Remove(last, kKindA), &object);
    HANDLE next = table.Insert(&object, kKindA);
    ASSERT_NE(next, nullptr);
    // The low 32 bits differ, so this is another slot. With the same slot the generation would
    // have to start over, and a value closed long ago could name the new object.
    EXPECT_NE(reinterpret_cast<uintptr_t>(next) & 0xFFFFFFFFu,
              reinterpret_cast<uintptr_t>(last) & 0xFFFFFFFFu);
    EXPECT_EQ(table.Find(last, kKindA), nullptr);
    EXPECT_EQ(table.Find(before, kKindA), nullptr);
}

// Each kind of handle of the Win32 layer: made and closed kRounds times while one object of the
// kind stays open; afterwards every closed handle is refused by the calls of its kind and the
// open one still works.
class LayerHandleTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder.
        ASSERT_FALSE(m_temp.Path().empty());
        // The stream is a temporary and closes at the end of this statement, so the one byte is in
        // the file before a test opens it.
        std::ofstream(m_temp.PathOf("file.bin")) << "x";
    }

    TempFolder m_temp;
};

TEST_F(LayerHandleTest, ClosedHandlesStayRefused) {
    const std::string file = m_temp.PathOf("file.bin");
    const std::string pattern = m_temp.PathOf("*");
    // The search calls overwrite this on each use, for the open search and the closed ones alike.
    // Only their return values are checked, so sharing it does no harm.
    WIN32_FIND_DATAA data;
    struct Row {
        const char* name;
        std::function<HANDLE()> make;
        std::function<BOOL(HANDLE)> close;
        // Uses the handle; false with the last error set when it is refused.
        std::function<BOOL(HANDLE)> use;
    };
    // The mutex row takes and releases in one go, which leaves the open mutex unowned; on a
    // refused handle the && stops after the wait, so the last error is the wait's. The search row
    // moves its search forward on each use, so it succeeds only while entries are left, and the
    // test uses the open search just once.
    const Row rows[] = {
        {"event", [] { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }, CloseHandle,
         [](HANDLE h) { return SetEvent(h); }},
        {"mutex", [] { return CreateMutexA(nullptr, FALSE, nullptr); }, CloseHandle,
         [](HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0 && ReleaseMutex(h); }},
        {"file",
         [&] {
             return CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         },
         CloseHandle, [](HANDLE h) { return GetFileSize(h, nullptr) != INVALID_FILE_SIZE; }},
        {"search", [&] { return FindFirstFileA(pattern.c_str(), &data); }, FindClose,
         [&](HANDLE h) { return FindNextFileA(h, &data); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HANDLE open = row.make();
        // Both failure values are ruled out because the makers differ: CreateEventA and
        // CreateMutexA fail with null, CreateFileA and FindFirstFileA with INVALID_HANDLE_VALUE.
        ASSERT_NE(open, nullptr);
        ASSERT_NE(open, INVALID_HANDLE_VALUE);
        const std::vector<HANDLE> closed = MakeAndCloseMany(
            kRounds, row.make, [&](HANDLE handle) { return row.close(handle) != FALSE; });
        int accepted = 0;
        for (HANDLE handle : closed) {
            SetLastError(ERROR_SUCCESS);
            // Failing is not enough: a use that fails for another reason, such as a search with no
            // more files, means the handle was still recognised. Clearing the last error first
            // keeps the previous handle's ERROR_INVALID_HANDLE from passing for this one's.
            if (row.use(handle) != FALSE || GetLastError() != ERROR_INVALID_HANDLE) {
                ++accepted;
            }
            // A second close that succeeded could have closed a newer object in the same slot.
            if (row.close(handle) != FALSE) {
                ++accepted;
            }
        }
        EXPECT_EQ(accepted, 0);
        EXPECT_TRUE(row.use(open));
        EXPECT_TRUE(row.close(open));
    }
}

// A handle of one kind is refused by the calls of every other kind.
TEST_F(LayerHandleTest, HandlesOfAnotherKindAreRefused) {
    const std::string file = m_temp.PathOf("file.bin");
    WIN32_FIND_DATAA data;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE opened = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE search = FindFirstFileA(m_temp.PathOf("*").c_str(), &data);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(event, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    ASSERT_NE(process, nullptr);
    char byte;
    DWORD read = 0;
    struct Row {
        const char* name;
        std::function<bool()> refused;
        DWORD error;
    };
    // The process row differs in its error: the handle is known, but it was opened with the query
    // right alone, and waiting on a process needs SYNCHRONIZE, so access is denied.
    const Row rows[] = {
        {"SetEvent(file)", [&] { return SetEvent(opened) == FALSE; }, ERROR_INVALID_HANDLE},
        {"ReadFile(event)", [&] { return ReadFile(event, &byte, 1, &read, nullptr) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"ReadFile(search)", [&] { return ReadFile(search, &byte, 1, &read, nullptr) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"FindNextFileA(file)", [&] { return FindNextFileA(opened, &data) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"FindClose(event)", [&] { return FindClose(event) == FALSE; }, ERROR_INVALID_HANDLE},
        {"CloseHandle(search)", [&] { return CloseHandle(search) == FALSE; }, ERROR_INVALID_HANDLE},
        {"WaitForSingleObject(file)", [&] { return WaitForSingleObject(opened, 0) == WAIT_FAILED; },
         ERROR_INVALID_HANDLE},
        {"WaitForSingleObject(process)",
         [&] { return WaitForSingleObject(process, 0) == WAIT_FAILED; }, ERROR_ACCESS_DENIED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_TRUE(row.refused());
        EXPECT_EQ(GetLastError(), row.error);
    }
    // These closes also show that the wrong closing calls above, FindClose on the event and
    // CloseHandle on the search, left both handles open.
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(FindClose(search));
    EXPECT_TRUE(CloseHandle(process));
}

// Each row expects either a handle with the last error untouched or null with the given error,
// never a mixture.
TEST(OpenProcessTest, TellsWhetherAProcessRuns) {
    struct Row {
        const char* name;
        DWORD access;
        BOOL inherit;
        DWORD id;
        DWORD error; // ERROR_SUCCESS: a handle
    };
    // The two large ids fail differently as a signed 32-bit pid_t: 0x7FFFFFF0 stays positive and
    // is merely unused, while 0xFFFFFFF0 becomes -16. To kill(), negative numbers and 0 mean
    // process groups, so neither may be taken for a running process.
    const Row rows[] = {
        {"this process", PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId(),
         ERROR_SUCCESS},
        {"process 1, another user's", PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 1, ERROR_SUCCESS},
        {"id 0", PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0, ERROR_INVALID_PARAMETER},
        {"no such process", PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0x7FFFFFF0,
         ERROR_INVALID_PARAMETER},
        {"beyond every process id", PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0xFFFFFFF0,
         ERROR_INVALID_PARAMETER},
        {"other rights", 0x1F0FFF, FALSE, GetCurrentProcessId(), ERROR_NOT_SUPPORTED},
        {"inherited", PROCESS_QUERY_LIMITED_INFORMATION, TRUE, GetCurrentProcessId(),
         ERROR_NOT_SUPPORTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        HANDLE process = OpenProcess(row.access, row.inherit, row.id);
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(process != nullptr, row.error == ERROR_SUCCESS);
        if (process != nullptr) {
            EXPECT_TRUE(CloseHandle(process));
        }
    }
}

} // namespace
