#include "platform/user/Accelerators.h"

#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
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

// The commands of the translated keys, as the window heard them: "command/source".
class TranslateAcceleratorTest : public WindowTestBase {
protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        SetModuleAcceleratorTables(ModuleAt(0x5000), [](UINT id, int& count) -> const ACCEL* {
            static constexpr ACCEL kShortcuts[] = {
                {FVIRTKEY | FCONTROL | FALT, 'P', 40002},
                {FVIRTKEY | FSHIFT, 'X', 40013},
                {FVIRTKEY, VK_F4, 40016},
                {0, 'q', 7},
                {FALT, 'w', 8},
                {FVIRTKEY | FCONTROL | FALT, 'P', 99}, // a second entry for a key: never reached
            };
            count = id == 108 ? static_cast<int>(std::size(kShortcuts)) : 0;
            return id == 108 ? kShortcuts : nullptr;
        });
        table = LoadAcceleratorsA(ModuleAt(0x5000), MAKEINTRESOURCEA(108));
        window = Make("target", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
        WindowLog::Get().hook = [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
            if (message == WM_COMMAND) {
                commands.push_back(std::to_string(LOWORD(wParam)) + "/" +
                                   std::to_string(HIWORD(wParam)));
            }
            return false;
        };
        SetForegroundWindow(window);
        SetFocus(window);
        DriverPumpUntilIdle();
    }
    void TearDown() override {
        SetModuleAcceleratorTables(ModuleAt(0x5000), nullptr);
        WindowTestBase::TearDown();
    }

    /// Plays the keys (pressed in order, released in reverse) and runs each message the loop
    /// takes through the table first; the messages it took are counted in `taken`.
    void Play(const std::vector<int>& keys) {
        for (const int key : keys) {
            DriverKey(key, true);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            DriverKey(*it, false);
        }
        MSG message{};
        MessagePass pass;
        while (pass.Next(&message) != FALSE) {
            if (TranslateAcceleratorA(window, table, &message) != FALSE) {
                ++taken;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    HACCEL table = nullptr;
    HWND window = nullptr;
    std::vector<std::string> commands;
    int taken = 0;
};

// A key with exactly the modifiers of an entry becomes the entry's command (the first entry that
// names it), from an accelerator (high word 1); the same key with a modifier more or less, a
// release, or a character an entry does not name, goes on as it came.
TEST_F(TranslateAcceleratorTest, KeysWithTheirModifiersBecomeCommands) {
    struct Row {
        const char* name;
        std::vector<int> keys;
        std::vector<std::string> commands;
    };
    const Row rows[] = {
        {"Ctrl+Alt+P", {VK_CONTROL, VK_MENU, 'P'}, {"40002/1"}},
        {"P alone", {'P'}, {}},
        {"Ctrl+P", {VK_CONTROL, 'P'}, {}},
        {"Ctrl+Alt+Shift+P", {VK_CONTROL, VK_MENU, VK_SHIFT, 'P'}, {}},
        {"Shift+X", {VK_SHIFT, 'X'}, {"40013/1"}},
        {"F4", {VK_F4}, {"40016/1"}},
        {"the character q", {'Q'}, {"7/1"}},
        {"Q is another character", {VK_SHIFT, 'Q'}, {}},
        {"Alt+W as a system character", {VK_MENU, 'W'}, {"8/1"}},
        {"w without Alt", {'W'}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        commands.clear();
        taken = 0;
        Play(row.keys);
        EXPECT_EQ(commands, row.commands);
        EXPECT_EQ(taken, static_cast<int>(row.commands.size())) << "one message taken per command";
    }
}

TEST_F(TranslateAcceleratorTest, RefusesWhatNamesNothing) {
    MSG message{window, WM_KEYDOWN, 'P', 1, 0, {0, 0}};
    struct Row {
        const char* name;
        HWND window;
        HACCEL table;
        MSG* message;
        DWORD error;
    };
    const Row rows[] = {
        {"no window", reinterpret_cast<HWND>(uintptr_t{0x7777}), table, &message,
         ERROR_INVALID_WINDOW_HANDLE},
        {"no table", window, reinterpret_cast<HACCEL>(uintptr_t{0x7777}), &message,
         ERROR_INVALID_HANDLE},
        {"no message", window, table, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(TranslateAcceleratorA(row.window, row.table, row.message), FALSE);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

} // namespace
