// The plug-in's commands: the action table with its texts and shortcuts, the product menu, what
// the commands do, their check marks and visibility, the parameter window with its callback
// object and the settings-file dialogs.

#include "plugin/PluginActions.h"

#include "controller/LSelectZdvDialog.h"
#include "controller/LZdvLinkContext.h"
#include "conversion/binding/ConversionCounters.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Menu.h"
#include "platform/user/Accelerators.h"
#include "platform/user/UiDriver.h"
#include "system/files/LRegKey.h"
#include "tests/controller/LinkFixtures.h"
#include "tests/plugin/PluginShellFixture.h"
#include "tests/support/DatagramListener.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace plugin_shell_test;

class PluginActionsTest : public PluginShellFixture {
protected:
    void SetUp() override {
        PluginShellFixture::SetUp();
        m_manager->EnsureRegistered();
    }

    /// A new action table, registered with the host as the host does.
    ActionTable* Table() {
        ActionTable* table = m_commands->CreateActionTable();
        EXPECT_NE(table, nullptr);
        EXPECT_TRUE(GetCOREInterface()->GetActionManager()->RegisterActionTable(table));
        return table;
    }

    /// The product menu in the main menu bar, or null.
    static IMenu* ProductMenu() {
        IMenu* bar = GetCOREInterface()->GetMenuManager()->GetMainMenuBar();
        for (int i = 0; bar != nullptr && i < bar->NumItems(); ++i) {
            IMenu* sub = bar->GetItem(i)->GetSubMenu();
            if (sub != nullptr && std::string(sub->GetTitle()) == kMenuTitle) {
                return sub;
            }
        }
        return nullptr;
    }

    /// The menu as text: the command ids, "-" for a separator.
    static std::string Items(const IMenu& menu) {
        std::string text;
        for (int i = 0; i < menu.NumItems(); ++i) {
            const IMenuItem* item = menu.GetItem(i);
            text += (text.empty() ? "" : " ") + (item->IsSeparator()
                                                     ? std::string("-")
                                                     : std::to_string(item->GetActionCommandId()));
        }
        return text;
    }

    /// The working record's value of a switch, as a check mark reads it.
    bool Switch(bool LCvtPars::*field) { return Working().*field; }
};

// The 21 commands in their order, each with its texts from the string table, its place in the
// menu and its shortcut from accelerator table 108.
TEST_F(PluginActionsTest, TheActionTable) {
    struct Row {
        int command;
        int string;
        const char* text;
        int menu; ///< its place among the menu's commands; 0 for none
        char key; ///< Ctrl+Alt+key; 0 for none
    };
    const Row rows[] = {
        {40002, 1031, "vorPane Parameters", 1, 'P'},
        {40005, 1035, "Enable Display in Viewport", 8, 'V'},
        {40006, 1036, "Load Default Real-time Parameters", 3, 0},
        {40007, 1037, "Load Default Render Parameters", 4, 0},
        {40008, 1038, "Render Parameters Active", 2, 'R'},
        {40009, 1039, "Interactive Rendering", 5, 'I'},
        {40010, 1040, "Clear Background", 9, 'B'},
        {40011, 1047, "Enable Display On Laser Device", 14, 'D'},
        {40019, 1107, "Disable Laser Output", 0, 'Z'},
        {40021, 1108, "Edit in Tavro", 15, 'E'},
        {40013, 1050, "Display Repeats in View", 10, 'X'},
        {40014, 1075, "Lock To Current View", 6, 'L'},
        {40015, 1090, "Display Timing", 12, 'T'},
        {40018, 1104, "Manual", 17, 0},
        {40016, 1099, "About", 18, 0},
        {40017, 1100, "Display All Points in View", 11, 'O'},
        {40022, 1109, "Select Laser Device", 16, 'S'},
        {40023, 1111, "Super Preview", 13, 'F'},
        {40024, 1112, "Super Peview Parameters", 0, 'G'},
        {40025, 1113, "Super Preview Kill", 0, 'K'},
        {40026, 1114, "Interactive Shading", 7, 'W'},
    };
    ActionTable* table = Table();
    ASSERT_EQ(table->Count(), 21);
    EXPECT_EQ(table->GetId(), 0x4336508Du);
    EXPECT_EQ(table->GetContextId(), 0x4336508Du);
    EXPECT_STREQ(table->GetName(), "vorPane Renderer");
    EXPECT_TRUE(GetCOREInterface()->GetActionManager()->IsContextRegistered(0x4336508D));
    EXPECT_EQ(m_commands->GetActionTable(), table);

    ACCEL keys[32];
    const int keyCount = CopyAcceleratorTableA(table->GetHAccel(), keys, 32);
    EXPECT_EQ(keyCount, 17);

    // The places of the commands in the menu list, separators not counted.
    std::vector<int> menuOrder;
    for (const int item : kMenuItems) {
        if (item > 0) {
            menuOrder.push_back(item);
        }
    }
    for (int i = 0; i < 21; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.command);
        ActionItem* item = table->GetActionByIndex(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetId(), row.command);
        EXPECT_EQ(item->GetDescriptionId(), row.string);
        EXPECT_EQ(item->GetShortNameId(), row.string);
        EXPECT_EQ(item->GetCategoryId(), 1033);
        MSTR text;
        item->GetButtonText(text);
        EXPECT_EQ(text, row.text);
        item->GetDescriptionText(text);
        EXPECT_EQ(text, row.text);

        const auto place = std::find(menuOrder.begin(), menuOrder.end(), row.command);
        EXPECT_EQ(place == menuOrder.end() ? 0 : place - menuOrder.begin() + 1, row.menu);

        const ACCEL* key = std::find_if(keys, keys + keyCount,
                                        [&row](const ACCEL& k) { return k.cmd == row.command; });
        if (row.key == 0) {
            EXPECT_EQ(key, keys + keyCount);
        } else {
            ASSERT_NE(key, keys + keyCount);
            EXPECT_EQ(key->key, row.key);
            EXPECT_EQ(key->fVirt, FVIRTKEY | FCONTROL | FALT);
        }
    }
}

// The menu: built once at the start-up, at the end of the main menu bar, with the items of the
// list; the host's next run, with the menu it saved, adds nothing.
TEST_F(PluginActionsTest, TheMenuAndTheNextRun) {
    Table();
    IMenuManager* menus = GetCOREInterface()->GetMenuManager();
    IMenu* bar = menus->GetMainMenuBar();
    const int barItems = bar->NumItems();
    m_commands->BuildMainMenu();
    ASSERT_NE(ProductMenu(), nullptr);
    EXPECT_EQ(Items(*ProductMenu()),
              "40002 - 40008 40006 40007 - 40009 40014 - 40026 - 40005 40010 40013 40017 40015 "
              "40023 - 40011 40021 - 40022 - 40018 40016");
    EXPECT_EQ(bar->NumItems(), barItems + 1);
    EXPECT_EQ(bar->GetItem(barItems)->GetSubMenu(), ProductMenu());
    EXPECT_EQ(menus->UpdateCount(), 1);
    m_commands->BuildMainMenu();
    EXPECT_EQ(bar->NumItems(), barItems + 1) << "once per process";

    // The menu's items run the commands.
    IMenuItem* interactive = ProductMenu()->GetItem(6);
    ASSERT_EQ(interactive->GetActionCommandId(), 40009);
    EXPECT_TRUE(interactive->GetActionItem()->ExecuteAction());
    EXPECT_TRUE(Working().o_max_interactive_rendering);

    // The host saves its menus; the next run reads them and the plug-in builds again.
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(menus->SaveMenuFile(folder.PathOf("menus.txt"), error)) << error;
    ASSERT_TRUE(menus->LoadMenuFile(folder.PathOf("menus.txt"), error)) << error;
    const int registered = menus->NumRegisteredMenus();
    LPluginCommands nextRun; // not installed; a menu flag of its own
    nextRun.BuildMainMenu();
    EXPECT_EQ(menus->NumRegisteredMenus(), registered);
    EXPECT_EQ(menus->GetMainMenuBar()->NumItems(), barItems + 1);
    ASSERT_NE(ProductMenu(), nullptr);
    EXPECT_EQ(ProductMenu()->NumItems(), 25);
}

// A menu that cannot be built says why in the log and stays empty; an empty leftover of an
// earlier run is replaced.
TEST_F(PluginActionsTest, AMenuThatCannotBeBuilt) {
    IMenuManager* menus = GetCOREInterface()->GetMenuManager();
    IMenu* leftover = menus->NewMenu();
    leftover->SetTitle(kMenuTitle);
    ASSERT_TRUE(menus->RegisterMenu(leftover));
    {
        PrintffCapture log;
        menus->SetMainMenuBar(nullptr);
        m_commands->BuildMainMenu();
        EXPECT_EQ(log.Text(), "vorPane max: can't get main menu bar\n");
    }
    EXPECT_TRUE(m_commands->IsMenuBuilt());
    ASSERT_EQ(menus->NumRegisteredMenus(), 1);
    EXPECT_NE(menus->GetRegisteredMenu(0), leftover) << "the empty leftover went";
    EXPECT_EQ(menus->GetRegisteredMenu(0)->NumItems(), 0);
    menus->Reset();

    PrintffCapture log;
    LPluginCommands withoutTable; // not installed; it made no table
    withoutTable.BuildMainMenu();
    EXPECT_EQ(log.Text(), "vorPane max: can't get action table\n");
}

// The switches each command flips, with the check mark following the working record.
TEST_F(PluginActionsTest, TogglesAndCheckMarks) {
    struct Row {
        int command;
        bool LCvtPars::*field;
    };
    const Row rows[] = {
        {40005, &LCvtPars::o_max_display_in_views},
        {40009, &LCvtPars::o_max_interactive_rendering},
        {40010, &LCvtPars::o_max_clear_bg},
        {40011, &LCvtPars::o_max_enable_zdv_display},
        {40013, &LCvtPars::o_max_repeat_in_views},
        {40015, &LCvtPars::o_max_display_timing},
        {40017, &LCvtPars::o_max_all_points_in_views},
        {40026, &LCvtPars::o_max_interactive_shading},
    };
    MyActionTable* table = static_cast<MyActionTable*>(Table());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const bool before = Switch(row.field);
        EXPECT_EQ(table->IsChecked(row.command), before ? TRUE : FALSE);
        EXPECT_TRUE(table->GetAction(row.command)->ExecuteAction());
        EXPECT_EQ(Switch(row.field), !before);
        EXPECT_EQ(table->IsChecked(row.command), before ? FALSE : TRUE);
        m_commands->ExecuteAction(row.command);
        EXPECT_EQ(Switch(row.field), before);
    }
    EXPECT_EQ(m_selector.calls, 0) << "with one of the two off, no device is needed";

    // "Display Timing" is not shown, but its shortcut works and its mark follows the field.
    EXPECT_FALSE(table->IsItemVisible(40015));
    EXPECT_TRUE(table->IsItemVisible(40009));
}

// A command outside the table does nothing; 40008 twice comes back to the set it started with;
// 40006 and 40007 load the default sets.
TEST_F(PluginActionsTest, SetsAndUnknownCommands) {
    Publish([](LCvtPars& r) { r.o_scale = 0.5; });
    const LCvtPars before = Working();
    m_display.calls.clear();
    EXPECT_EQ(m_commands->ExecuteAction(40003), TRUE);
    EXPECT_EQ(m_commands->IsChecked(40003), FALSE);
    EXPECT_EQ(m_commands->IsItemVisible(40003), TRUE);
    EXPECT_TRUE(Working().Equals(before, LCvtPars::AllGroups));
    EXPECT_TRUE(m_display.calls.empty());

    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    m_commands->ExecuteAction(40008);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
    EXPECT_EQ(m_commands->IsChecked(40008), TRUE);
    m_commands->ExecuteAction(40008);
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 0);
    EXPECT_EQ(m_commands->IsChecked(40008), FALSE);
    EXPECT_EQ(Working().o_scale, 0.5) << "the set's values came back with it";

    m_commands->ExecuteAction(40006);
    EXPECT_EQ(Working().o_scale, m_manager->GetDefaultSet(0).o_scale);
}

// Interactive rendering and laser display on together need a device: without one the device
// dialog runs, and a cancel leaves the switch off; switching off never asks.
TEST_F(PluginActionsTest, SwitchingOnNeedsADevice) {
    struct Row {
        const char* name;
        int command;
        bool LCvtPars::*field;
        bool LCvtPars::*other;
        bool confirm;
        bool on;
    };
    const Row rows[] = {
        {"interactive, cancelled", 40009, &LCvtPars::o_max_interactive_rendering,
         &LCvtPars::o_max_enable_zdv_display, false, false},
        {"interactive, chosen", 40009, &LCvtPars::o_max_interactive_rendering,
         &LCvtPars::o_max_enable_zdv_display, true, true},
        {"laser display, cancelled", 40011, &LCvtPars::o_max_enable_zdv_display,
         &LCvtPars::o_max_interactive_rendering, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Publish([&row](LCvtPars& r) {
            r.o_zdv_addr_or_name = "";
            r.*row.field = false;
            r.*row.other = true;
        });
        m_selector.calls = 0;
        m_selector.confirm = row.confirm;
        m_selector.answerName = "Laser 2";
        m_commands->ExecuteAction(row.command);
        EXPECT_EQ(m_selector.calls, 1);
        EXPECT_EQ(Working().*row.field, row.on);
        if (row.on) {
            EXPECT_STREQ(Working().o_zdv_addr_or_name.CStr(), "Laser 2");
            m_selector.calls = 0;
            m_commands->ExecuteAction(row.command);
            EXPECT_FALSE(Working().*row.field);
            EXPECT_EQ(m_selector.calls, 0) << "switching off asks nothing";
        }
    }
}

// "Edit in Tavro" is hidden for the LD2000 output, in any case of its name; the manual only
// with a manual.
TEST_F(PluginActionsTest, Visibility) {
    struct Row {
        const char* device;
        BOOL tavro;
    };
    const Row rows[] = {{"ld2000", FALSE}, {"LD2000", FALSE}, {"Laser 1", TRUE}, {"", TRUE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        Publish([&row](LCvtPars& r) { r.o_zdv_addr_or_name = row.device; });
        EXPECT_EQ(m_commands->IsItemVisible(40021), row.tavro);
    }
    EXPECT_EQ(m_commands->IsItemVisible(40018), FindManualPath().IsEmpty() ? FALSE : TRUE);
    EXPECT_EQ(m_commands->IsItemVisible(40015), FALSE);
}

// 40021 publishes the picture-editor output and interactive rendering on, redraws when the
// rendering was on already, and puts both back; without a device it does nothing.
TEST_F(PluginActionsTest, EditInTavro) {
    struct Row {
        const char* device;
        bool interactive;
        int redraws;
        int published; ///< committed transactions that touched o_zdv_tavro
    };
    const Row rows[] = {{"Laser 1", true, 1, 2}, {"Laser 1", false, 0, 2}, {"", false, 0, 0}};
    Listen("Converter.zdv.tavro", "T");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + (row.interactive ? " interactive" : ""));
        Publish([&row](LCvtPars& r) {
            r.o_zdv_addr_or_name = row.device;
            r.o_max_interactive_rendering = row.interactive;
            r.o_zdv_tavro = false;
        });
        m_trace.text.clear();
        const int redraws = GetCOREInterface()->RedrawCount();
        m_selector.confirm = false;
        m_commands->ExecuteAction(40021);
        EXPECT_EQ(GetCOREInterface()->RedrawCount() - redraws, row.redraws);
        size_t committed = 0;
        for (size_t at = m_trace.text.find("T:committed"); at != std::string::npos;
             at = m_trace.text.find("T:committed", at + 1)) {
            ++committed;
        }
        EXPECT_EQ(committed, static_cast<size_t>(row.published)) << m_trace.text;
        EXPECT_FALSE(Working().o_zdv_tavro);
        EXPECT_EQ(Working().o_max_interactive_rendering, row.interactive);
    }
}

// 40019 sends an empty picture to the laser only, without history, and leaves the kicker's job
// record and flag exactly as they were, also when the result never comes.
TEST_F(PluginActionsTest, DisableLaserOutputRestoresTheJob) {
    for (const bool keepNoHistory : {false, true}) {
        SCOPED_TRACE(keepNoHistory);
        LCvtJob& job = m_kicker->GetJob();
        job.keepNoHistory = keepNoHistory;
        job.context.o_local_write = true;
        job.context.o_zdv_cat_name = "SHOW";
        job.context.o_zdv_pic_name = "PIC";
        const LCvtPars before(job.context);
        bool waited = false;
        const size_t calls = m_conversion.Calls().size();
        m_conversion.Hold();
        m_commands->SetConversionFetch([&](int ticks) {
            waited = true;
            EXPECT_EQ(ticks, 300);
            // While the blank frame converts, the job sends to the laser only.
            EXPECT_TRUE(job.keepNoHistory);
            EXPECT_TRUE(job.context.o_zdv_display);
            EXPECT_FALSE(job.context.o_local_write);
            EXPECT_FALSE(job.context.o_ilda_write);
            EXPECT_FALSE(job.context.o_zdv_memory);
            EXPECT_STREQ(job.context.o_zdv_cat_name.CStr(), "");
            EXPECT_STREQ(job.context.o_zdv_pic_name.CStr(), "");
            m_conversion.WaitForCalls(calls + 1);
            return false; // the time-out
        });
        m_commands->ExecuteAction(40019);
        EXPECT_TRUE(waited);
        EXPECT_EQ(m_conversion.Calls().back().points, 0) << "an empty picture";
        EXPECT_TRUE(before.Equals(job.context, LCvtPars::AllGroups));
        EXPECT_EQ(job.keepNoHistory, keepNoHistory);
        m_conversion.ReleaseAll();
        ASSERT_TRUE(FetchAll(*m_worker, kResultWait).idle);
    }
}

// The parameter window: made once, given the callback object, built with the renderer's pages,
// titled and brought to the front each time; its check mark follows its visibility; a window
// that cannot be built is not kept.
TEST_F(PluginActionsTest, TheParameterWindow) {
    EXPECT_EQ(m_commands->IsChecked(40002), FALSE);
    m_ui.failCreate = true;
    m_commands->ExecuteAction(40002);
    EXPECT_FALSE(m_commands->GetParametersDialog());
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"parameters created, pages 1", "parameters destroyed"}));
    m_ui.failCreate = false;
    m_ui.log.Clear();
    m_commands->ExecuteAction(40002);
    m_commands->ExecuteAction(40002);
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"parameters created, pages 1", "parameters to front",
                                        "parameters to front"}));
    ASSERT_NE(m_ui.parameters, nullptr);
    EXPECT_EQ(m_ui.parameters->title, "vorPane max Parameters");
    EXPECT_EQ(m_ui.parameters->callback, &m_commands->GetParametersCallback());
    EXPECT_EQ(m_commands->IsChecked(40002), TRUE);
    m_ui.parameters->visible = false; // its close box hides it
    EXPECT_EQ(m_commands->IsChecked(40002), FALSE);
    m_commands->CloseParametersDialog();
    EXPECT_FALSE(m_commands->GetParametersDialog());
    EXPECT_EQ(m_ui.log.Events().back(), "parameters destroyed");

    // Without the window library nothing opens.
    LPluginUiInterface* ui = SetPluginUi(nullptr);
    m_commands->ExecuteAction(40002);
    EXPECT_FALSE(m_commands->GetParametersDialog());
    SetPluginUi(ui);
}

// The parameter window's callback object: typing in a control holds the host's shortcuts, the
// window is registered with the host while it lives, and the defaults each kind loads.
TEST_F(PluginActionsTest, TheParameterWindowsCallbacks) {
    LCvtParsDialogManagerCallbackInterface& callback = m_commands->GetParametersCallback();
    callback.OnControlFocused(false);
    EXPECT_TRUE(AcceleratorsEnabled());
    callback.OnControlFocused(true);
    EXPECT_FALSE(AcceleratorsEnabled());
    callback.OnControlLostFocus(true);
    EXPECT_TRUE(AcceleratorsEnabled());

    Interface* core = GetCOREInterface();
    const int windows = core->NumRegisteredDlgWnds();
    int anyWindow;
    const auto window = reinterpret_cast<HWND>(&anyWindow);
    callback.OnWindowOpened(window);
    EXPECT_EQ(core->NumRegisteredDlgWnds(), windows + 1);
    callback.OnWindowDestroyed(window);
    EXPECT_EQ(core->NumRegisteredDlgWnds(), windows);

    // The two default sets differ in the picture reshuffling.
    ASSERT_NE(m_manager->GetDefaultSet(0).o_reshuffle_pic,
              m_manager->GetDefaultSet(1).o_reshuffle_pic);
    struct Row {
        int kind;
        int32_t activeSet;
        int32_t loaded; ///< the default set that comes back
    };
    const Row rows[] = {{1, 1, 0}, {2, 0, 1}, {0, 1, 1}, {7, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        static_cast<void>(m_manager->SelectSet(row.activeSet));
        const bool loaded = m_manager->GetDefaultSet(row.loaded).o_reshuffle_pic;
        Publish([loaded](LCvtPars& r) { r.o_reshuffle_pic = !loaded; });
        callback.LoadDefaults(row.kind);
        EXPECT_EQ(Working().o_reshuffle_pic, loaded);
        EXPECT_EQ(m_manager->GetActiveSetIndex(), row.activeSet);
    }
}

// The settings-file dialogs (through the file-dialog script): "Save As" asks before it replaces
// a file and writes the working record; "Open" loads it back; a cancel changes nothing.
TEST_F(PluginActionsTest, SettingsFileDialogs) {
    TempFolder folder;
    std::string windowsName = folder.PathOf("show");
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    ScriptedResponder boxes({IDYES});
    ScopedResponder scopedBoxes(boxes);
    ScriptedFileDialogs dialogs({windowsName, windowsName, "", windowsName + ".kfx"});
    LCvtParsDialogManagerCallbackInterface& callback = m_commands->GetParametersCallback();

    Publish([](LCvtPars& r) { r.o_scale = 0.5; });
    callback.OnSave();
    EXPECT_TRUE(std::filesystem::exists(folder.PathOf("show.kfx"))) << "the extension added";
    Publish([](LCvtPars& r) { r.o_scale = 0.75; });
    callback.OnSave();
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "asked before replacing";
    EXPECT_NE(boxes.Boxes()[0].text.find("already exists"), std::string::npos);

    Publish([](LCvtPars& r) { r.o_scale = 0.125; });
    callback.OnOpen();
    EXPECT_EQ(Working().o_scale, 0.125) << "cancelled";
    callback.OnOpen();
    EXPECT_EQ(Working().o_scale, 0.75);

    ASSERT_EQ(dialogs.dialogs.size(), 4u);
    const std::vector<std::string> filter = {"vorPane max Settings (*.kfx)", "*.kfx",
                                             "All Files (*.*)", "*.*"};
    const DWORD flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLESIZING;
    for (size_t i = 0; i < dialogs.dialogs.size(); ++i) {
        SCOPED_TRACE(i);
        const ScriptedFileDialogs::Dialog& dialog = dialogs.dialogs[i];
        EXPECT_EQ(dialog.save, i < 2);
        EXPECT_EQ(dialog.filter, filter);
        // Save refuses a folder that is missing or is none in the dialog, which asks again.
        EXPECT_EQ(dialog.flags, flags | (i < 2 ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : 0));
        EXPECT_EQ(dialog.defaultExtension, "kfx");
    }
}

// The About box and the Super Preview commands reach their windows.
TEST_F(PluginActionsTest, WindowsOfOtherParts) {
    m_commands->ExecuteAction(40016);
    m_commands->ExecuteAction(40023);
    m_commands->ExecuteAction(40024);
    m_commands->ExecuteAction(40025);
    EXPECT_EQ(m_ui.log.Events(),
              (std::vector<std::string>{"about", "preview made", "preview open",
                                        "preview parameters shown", "preview destroyed"}));
}

// "Select Laser Device" runs the controller link's dialog, which the start-up gave the manager:
// with no device set it offers the first controller heard, OK takes it into the working record
// and, with "&Remember" ticked (nothing was stored), into the registry. The discovery the dialog
// starts listens on 127.0.0.1 and asks 127.0.0.2, where nothing answers.
TEST_F(PluginActionsTest, SelectLaserDeviceRunsTheControllersDialog) {
    DatagramListener requests;
    ASSERT_NE(requests.GetPort(), 0) << requests.GetSetupError();
    HandClock clock{1000};
    CountedServices services;
    LZdvLinkContext::Settings settings = TestLinkSettings(0);
    settings.discoveryAddress = FakeZdvController::kLoopback;
    settings.discoveryPort = 0;
    settings.requestAddress = kLaser2;
    settings.requestPort = requests.GetPort();
    settings.tickSource = &clock;
    settings.services = &services;
    ScopedSocketModule module{SocketPollTasks::Run};
    ScopedZdvLinkContext context{settings};
    context.Get().GetPeerTable().AddOrRefresh("Laser 5", Loopback(5), 1, Loopback(5));
    context.Get().GetPeerTable().AddOrRefresh("Laser 6", Loopback(6), 1, Loopback(6));
    Publish([](LCvtPars& r) { r.o_zdv_addr_or_name = ""; });
    m_manager->SetDeviceSelector(nullptr);
    ConversionSuppressCount = 0;
    ConversionDeferCount = 0;
    m_shell->OnSystemStartup();

    struct Seen {
        std::string edit;
        bool remember = false;
        bool clicked = false;
    } seen;
    SetModalIdleHook(
        [](HWND dialog, void* data) {
            auto* state = static_cast<Seen*>(data);
            if (state->clicked) {
                return false;
            }
            char text[64] = {};
            GetDlgItemTextA(dialog, LSelectZdvDialog::kNameId, text, sizeof(text));
            state->edit = text;
            state->remember =
                IsDlgButtonChecked(dialog, LSelectZdvDialog::kRememberId) == BST_CHECKED;
            RECT ok{};
            GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
            DriverClick(VK_LBUTTON, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
            state->clicked = true;
            return true;
        },
        &seen);
    m_commands->ExecuteAction(PluginCommand::SelectLaserDevice);
    SetModalIdleHook(nullptr, nullptr);
    EXPECT_TRUE(seen.clicked);
    EXPECT_EQ(seen.edit, "Laser 5 (127.0.0.5)");
    EXPECT_TRUE(seen.remember);
    EXPECT_STREQ(Working().o_zdv_addr_or_name.CStr(), "Laser 5 (127.0.0.5)");
    LRegKey key(LCvtParManager::kDeviceKey, false);
    XAString<char> stored;
    ASSERT_TRUE(key.ReadString(LCvtParManager::kDeviceValue, &stored));
    EXPECT_STREQ(stored.CStr(), "Laser 5 (127.0.0.5)");
    EXPECT_TRUE(context.Get().GetComHandler().IsStarted());
}

} // namespace
