#include "platform/ui/Accelerators.h"

#include "platform/win/LastError.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr ACCEL kTable[] = {
    {FVIRTKEY | FCONTROL | FALT, 'P', 40002},
    {FVIRTKEY | FSHIFT, 'X', 40013},
};

const ACCEL* Tables(UINT id, int& count) {
    if (id != 108) {
        return nullptr;
    }
    count = static_cast<int>(std::size(kTable));
    return kTable;
}

const ACCEL* Empty(UINT, int&) {
    return nullptr;
}

// A module's table loads by number, once per module and table; its entries copy out whole or
// cut; names it does not have, text names and other modules give null with the error.
TEST(AcceleratorsTest, TablesLoadFromTheirModule) {
    const HINSTANCE module = ModuleAt(0x3000);
    SetModuleAcceleratorTables(module, Tables);
    const HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCEA(108));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(LoadAcceleratorsA(module, MAKEINTRESOURCEA(108)), table) << "the same handle";
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 2);
    ACCEL entries[4] = {};
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 4), 2);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL | FALT);
    EXPECT_EQ(entries[0].key, 'P');
    EXPECT_EQ(entries[0].cmd, 40002);
    EXPECT_EQ(entries[1].cmd, 40013);
    ACCEL one[1] = {};
    EXPECT_EQ(CopyAcceleratorTableA(table, one, 1), 1) << "cut to the room given";
    EXPECT_EQ(one[0].cmd, 40002);
    EXPECT_EQ(CopyAcceleratorTableA(table, one, -3), 0);

    struct Row {
        HINSTANCE module;
        LPCSTR name;
    };
    const Row rows[] = {
        {module, MAKEINTRESOURCEA(109)},
        {module, "ACCELERATORS"},
        {ModuleAt(0x4000), MAKEINTRESOURCEA(108)},
        {nullptr, MAKEINTRESOURCEA(108)},
    };
    for (const Row& row : rows) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadAcceleratorsA(row.module, row.name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    }

    // A new look-up drops the tables of the old one; a handle of a removed look-up names nothing.
    SetModuleAcceleratorTables(module, Empty);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CopyAcceleratorTableA(table, entries, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadAcceleratorsA(module, MAKEINTRESOURCEA(108)), nullptr);
    SetModuleAcceleratorTables(module, Tables);
    const HACCEL again = LoadAcceleratorsA(module, MAKEINTRESOURCEA(108));
    ASSERT_NE(again, nullptr);
    SetModuleAcceleratorTables(module, nullptr);
    EXPECT_EQ(CopyAcceleratorTableA(again, entries, 4), 0);
    EXPECT_EQ(LoadAcceleratorsA(module, MAKEINTRESOURCEA(108)), nullptr);
}

} // namespace
