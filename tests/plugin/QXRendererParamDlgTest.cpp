// The renderer's Render Setup page on the headless window layer: what a new page shows, the
// default output paths (registry, scene folder, temporary folder), the file chooser with its
// scripted dialogs and message boxes, the registry's folders, what stays in the page until the
// host accepts it, the progress form, and the renderer's Save refreshing the open pages.

#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/user/Input.h"
#include "platform/user/UiDriver.h"
#include "platform/user/Window.h"
#include "platform/win/Path.h"
#include "resources/RenderSetupResources.h"
#include "tests/plugin/ParamDlgFixture.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A path as the page shows it: the Linux form.
std::string Shown(const std::string& path) {
    std::string shown;
    EXPECT_TRUE(UserPathOf(path.c_str(), PathText::kWindows1252, shown)) << path;
    return shown;
}

// Runs `action` with the file dialogs asking at a console that reads the lines of `typed`; what
// the console was told.
std::string AtConsole(const std::string& typed, const std::function<void()>& action) {
    FILE* in = std::tmpfile();
    EXPECT_NE(in, nullptr);
    if (in == nullptr) {
        return {};
    }
    std::fputs(typed.c_str(), in);
    std::rewind(in);
    char* written = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&written, &length);
    FileDialogConsoleResponder console(in, out);
    FileDialogResponder* previous = SetFileDialogResponder(&console);
    action();
    SetFileDialogResponder(previous);
    std::fclose(out);
    std::fclose(in);
    std::string said(written, length);
    std::free(written);
    return said;
}

using plugin_test::ParamDlgFixture;

class QXRendererParamDlgTest : public ParamDlgFixture {};

// A new renderer's page: "Render dynamic" and "Max fps:" at 30.0, the frame rate at 12.5, no
// output; the unused rows disabled, also after UpdateSettings switched their outputs on; the
// spinners' ranges and steps.
TEST_F(QXRendererParamDlgTest, ANewRenderersPage) {
    using namespace render_setup;
    QXRendererParamDlg* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Window(), nullptr);
    EXPECT_EQ(renderer.GetParamDialog(0), page);
    EXPECT_EQ(rollup.Pages(), std::vector<HWND>{page->Window()});
    EXPECT_EQ(
        reinterpret_cast<QXRendererParamDlg*>(GetWindowLongPtrA(page->Window(), GWLP_USERDATA)),
        page);
    struct Row {
        int id;
        bool checked;
    };
    const Row rows[] = {
        {kDynamicRadio, true},         {kMaxFpsCheck, true},
        {kHostRateRadio, false},       {kCustomRateRadio, false},
        {kControllerCheck, false},     {kSwfCheck, false},
        {kProtectCheck, false},        {kQuickRenderingCheck, false},
        {kLoadIntoMemoryCheck, false}, {kDisplayWhileRenderingCheck, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Checked(row.id), row.checked);
    }
    EXPECT_EQ(Text(kMaxFpsEdit), "30.0");
    EXPECT_EQ(Text(kCustomRateEdit), "12.5");
    EXPECT_EQ(Text(kControllerText), "");
    EXPECT_EQ(Text(kSwfText), "");

    const int unused[] = {kIldaCheck, kIldaButton, kIldaText,  kLdsCheck, kLdsButton,
                          kLdsText,   kLpvCheck,   kLpvButton, kLpvText};
    LRendererOutputSettings all;
    all.ildaOutput = all.ldsOutput = all.lpvOutput = 1;
    all.ildaFile = "a.ild";
    page->UpdateSettings(all);
    for (int id : unused) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(IsWindowEnabled(Item(id)));
    }
    EXPECT_TRUE(IsWindowEnabled(Item(kControllerCheck)));
    EXPECT_TRUE(IsWindowEnabled(Item(kSwfButton)));

    // Ranges 10 to 1000 and 0.1 to 1000, step 0.1.
    struct Range {
        ISpinnerControl* spinner;
        float set;
        float shown;
    };
    const Range ranges[] = {{page->MaxFpsSpinner(), 5.0f, 10.0f},
                            {page->MaxFpsSpinner(), 2000.0f, 1000.0f},
                            {page->FrameRateSpinner(), 0.0f, 0.1f},
                            {page->FrameRateSpinner(), 2000.0f, 1000.0f}};
    for (const Range& range : ranges) {
        ASSERT_NE(range.spinner, nullptr);
        range.spinner->SetValue(range.set, FALSE);
        EXPECT_NEAR(range.spinner->GetFVal(), range.shown, 1e-4f);
    }
    page->MaxFpsSpinner()->SetValue(30.0f, FALSE);
    RECT box{};
    ShowWindow(rollup.Window(), SW_SHOW);
    DriverPumpUntilIdle();
    GetWindowRect(Item(kMaxFpsSpinner), &box);
    DriverClick(VK_LBUTTON, (box.left + box.right) / 2, box.top + 2);
    DriverPumpUntilIdle();
    EXPECT_NEAR(page->Settings().maxFps, 30.1, 1e-4);
}

// The default path of an output switched on without one: the registry's folder for its type,
// else the scene's folder, else the temporary folder; the scene's name (device compatible for
// the controller file), "Default" for an unsaved scene. Registry folders that are empty, too
// long or missing are passed over.
TEST_F(QXRendererParamDlgTest, DefaultOutputPaths) {
    using namespace render_setup;
    const std::string saved = temp.PathOf("saved");
    std::filesystem::create_directories(saved);
    const std::string longFolder =
        temp.PathOf((std::string(200, 'a') + "/" + std::string(100, 'b')).c_str());
    std::filesystem::create_directories(longFolder);
    struct Case {
        const char* what;
        const char* scene;
        std::optional<std::string> registry; // SavePath.ani and SavePath.swf
        bool tmpUnset;
        int click;
        int textId;
        std::string expected;
    };
    const std::string tmp = TempFolderPath();
    const Case cases[] = {
        {"unsaved, ZDV", nullptr, std::nullopt, false, kControllerCheck, kControllerText,
         tmp + "Default.ani"},
        {"unsaved, load into memory alone", nullptr, std::nullopt, false, kLoadIntoMemoryCheck,
         kControllerText, tmp + "Default.ani"},
        {"unsaved, SWF", nullptr, std::nullopt, false, kSwfCheck, kSwfText, tmp + "Default.swf"},
        {"scene folder, ZDV", "/shows/My show.max", std::nullopt, false, kControllerCheck,
         kControllerText, "/shows/My-show.ani"},
        {"scene folder, SWF", "/shows/My show.max", std::nullopt, false, kSwfCheck, kSwfText,
         "/shows/My show.swf"},
        {"registry folder", "/shows/My show.max", saved, false, kControllerCheck, kControllerText,
         saved + "/My-show.ani"},
        {"registry folder, SWF", nullptr, saved, false, kSwfCheck, kSwfText,
         saved + "/Default.swf"},
        {"empty registry value", "/shows/x.max", std::string(), false, kSwfCheck, kSwfText,
         "/shows/x.swf"},
        {"missing registry folder", "/shows/x.max", temp.PathOf("gone"), false, kSwfCheck, kSwfText,
         "/shows/x.swf"},
        {"registry folder too long", "/shows/x.max", longFolder, false, kSwfCheck, kSwfText,
         "/shows/x.swf"},
        {"TMP unset: TMPDIR", nullptr, std::nullopt, true, kSwfCheck, kSwfText,
         WindowsPath(temp.PathOf("dir")) + "\\Default.swf"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetSceneFile(row.scene);
        if (row.registry) {
            SetSavedFolder("ani", *row.registry);
            SetSavedFolder("swf", *row.registry);
        }
        if (row.tmpUnset) {
            unsetenv("TMP");
            setenv("TMPDIR", temp.PathOf("dir").c_str(), 1);
        }
        renderer.ResetParams();
        Open();
        EXPECT_EQ(Text(row.textId), "") << "nothing before the output is on";
        Click(row.click);
        const LRendererOutputSettings& s = pages[0]->Settings();
        EXPECT_EQ(std::string((row.textId == kSwfText ? s.swfFile : s.controllerFile).CStr()),
                  row.expected);
        EXPECT_EQ(Text(row.textId), Shown(row.expected));
        EXPECT_TRUE(renderer.outputSettings.swfFile.IsEmpty() &&
                    renderer.outputSettings.controllerFile.IsEmpty())
            << "the renderer's settings change only when the page is accepted";
        pages[0]->DeleteThis();
        pages[0] = nullptr;
        EXPECT_EQ(renderer.GetParamDialog(0), nullptr);
        setenv("TMP", temp.Path().c_str(), 1);
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
    }
}

// The "File ..." buttons: the dialog as asked, the name as chosen (extension added, the
// controller's compatible name offered), the output switched on, the folder kept in the
// registry; a cancel and a name too long for the dialog change nothing.
TEST_F(QXRendererParamDlgTest, ChoosingFiles) {
    using namespace render_setup;
    const std::string dir = "/out/";
    const std::string name259 = dir + std::string(259 - dir.size(), 'n');
    const std::string name260 = dir + std::string(260 - dir.size(), 'n');
    struct Case {
        const char* what;
        int button;
        std::string chosen; // "" cancels
        int answer;         // the message box's button (0: no box expected)
        bool questionOn;
        std::string expected; // the path afterwards ("" none)
        std::string box;      // the text of the one box shown ("" none)
        std::string registry; // SavePath of the type afterwards
    };
    const Case cases[] = {
        {"show gives show.ani", kControllerButton, "/out/show", 0, true, "/out/show.ani", "",
         "/out"},
        {"show.txt gives show.txt.ani, compatible name declined", kControllerButton,
         "/out/show.txt", IDCANCEL, true, "/out/show.txt.ani",
         "The file name is not ZDV compatible!\n\nChange the name to 'show.ani'?", "/out"},
        {"my show.ani, OK takes my-show.ani", kControllerButton, "C:\\shows\\my show.ani", IDOK,
         true, "C:\\shows\\my-show.ani",
         "The file name is not ZDV compatible!\n\nChange the name to 'my-show.ani'?", "C:\\shows"},
        {"my show.ani, Cancel keeps it", kControllerButton, "C:\\shows\\my show.ani", IDCANCEL,
         true, "C:\\shows\\my show.ani",
         "The file name is not ZDV compatible!\n\nChange the name to 'my-show.ani'?", "C:\\shows"},
        {"the question switched off", kControllerButton, "/out/my show.ani", 0, false,
         "/out/my show.ani", "", "/out"},
        {"an extension differing in case only stays",
         kControllerButton,
         "/out/SHOW.ANI",
         {},
         true,
         "/out/SHOW.ANI",
         "",
         "/out"},
        {"clip gives clip.swf", kSwfButton, "/out/clip", 0, true, "/out/clip.swf", "", "/out"},
        {"an SWF name is never questioned", kSwfButton, "/out/my clip.SWF", 0, true,
         "/out/my clip.SWF", "", "/out"},
        {"a name in the root", kSwfButton, "/clip.swf", 0, true, "/clip.swf", "", "/"},
        {"259 characters", kSwfButton, name259, 0, true, name259 + ".swf", "", "/out"},
        {"260 characters do not fit", kSwfButton, name260, IDOK, true, "",
         "The chosen file name is too long: a name has at most 259 characters.\n\nThe file "
         "name stays ''.",
         "<none>"},
        {"cancel", kControllerButton, "", 0, true, "", "", "<none>"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        QXRendererParamDlg::SetFileNameQuestionOn(row.questionOn);
        renderer.ResetParams();
        QXRendererParamDlg* page = Open();
        const bool swf = row.button == kSwfButton;
        ScriptedFileDialogs chooser({row.chosen});
        ScriptedResponder responder(row.answer != 0 ? std::initializer_list<int>{row.answer}
                                                    : std::initializer_list<int>{});
        ScopedResponder installed(responder);
        Click(row.button);

        ASSERT_EQ(chooser.dialogs.size(), 1u);
        const ScriptedFileDialogs::Dialog& asked = chooser.dialogs[0];
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.filter,
                  swf ? (std::vector<std::string>{"Flash Animation (*.swf)", "*.swf"})
                      : (std::vector<std::string>{"Merovantis ZDV Animation (*.ani)", "*.ani"}));
        EXPECT_EQ(asked.filterIndex, 1u);
        EXPECT_EQ(asked.title, "Select Name of File to Write");
        EXPECT_EQ(asked.flags, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST);
        EXPECT_EQ(asked.defaultExtension, "");
        EXPECT_EQ(asked.owner, page->Window());
        // Starts at the default path of an unsaved scene.
        EXPECT_EQ(asked.file, swf ? "Default.swf" : "Default.ani");
        EXPECT_EQ(asked.folder + "\\", TempFolderPath());

        const LRendererOutputSettings& s = page->Settings();
        const std::string path = (swf ? s.swfFile : s.controllerFile).CStr();
        const bool chosen = !row.expected.empty();
        EXPECT_EQ(path, chosen ? row.expected : "");
        EXPECT_EQ(Text(swf ? kSwfText : kControllerText), Shown(path));
        EXPECT_EQ((swf ? s.swfOutput : s.controllerFileOutput) != 0, chosen);
        EXPECT_EQ(Checked(swf ? kSwfCheck : kControllerCheck), chosen);
        const std::vector<ScriptedResponder::Box> shown = responder.Boxes();
        if (row.box.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, row.box);
            EXPECT_EQ(shown[0].caption, "vorPane max Renderer Filename");
            EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
            EXPECT_NE(shown[0].type & MB_TASKMODAL, 0u);
        }
        EXPECT_EQ(SavedFolder(swf ? "swf" : "ani"), row.registry);
        EXPECT_EQ(SavedFolder(swf ? "ani" : "swf"), "<none>");
        pages[0]->DeleteThis();
        pages[0] = nullptr;
    }
}

// A chosen folder becomes the next default of its type; a second choice starts from the path the
// page holds.
TEST_F(QXRendererParamDlgTest, TheChosenFolderIsTheNextDefault) {
    using namespace render_setup;
    const std::string folder = temp.PathOf("shows");
    std::filesystem::create_directories(folder);
    QXRendererParamDlg* page = Open();
    ScriptedFileDialogs chooser({folder + "/first.ani", folder + "/second"});
    Click(kControllerButton);
    EXPECT_EQ(SavedFolder("ani"), folder);
    EXPECT_EQ(QXRendererParamDlg::GetSavePath("ani").CStr(), folder + "/Default.ani");
    Click(kControllerButton);
    ASSERT_EQ(chooser.dialogs.size(), 2u);
    EXPECT_EQ(chooser.dialogs[1].folder, folder);
    EXPECT_EQ(chooser.dialogs[1].file, "first.ani");
    EXPECT_STREQ(page->Settings().controllerFile.CStr(), (folder + "/second.ani").c_str());
}

// A name typed in the file chooser is a Linux path: one holding a backslash has no name of the
// system's (the backslash would split it, "we\ird" naming "ird" in "we"), so the chooser refuses
// it where it is typed and asks again; the page keeps the next name in the system's form and
// shows it in the Linux form.
TEST_F(QXRendererParamDlgTest, ANameHoldingABackslashIsRefusedWhereItIsTyped) {
    using namespace render_setup;
    std::filesystem::create_directories(temp.PathOf("we\\ird"));
    std::filesystem::create_directories(temp.PathOf("sw"));
    QXRendererParamDlg* page = Open();
    const std::string typed = temp.PathOf("we\\ird/normal.swf");
    const std::string said = AtConsole(typed + "\n" + temp.PathOf("sw/normal.swf") + "\n",
                                       [this] { Click(kSwfButton); });
    EXPECT_NE(said.find(typed + "\nThe file name is not valid.\n"), std::string::npos) << said;
    const std::string kept = page->Settings().swfFile.CStr();
    EXPECT_EQ(kept, WindowsPath(temp.PathOf("sw/normal.swf")));
    EXPECT_EQ(Text(kSwfText), temp.PathOf("sw/normal.swf"));
    EXPECT_TRUE(Checked(kSwfCheck));
}

// A folder that is missing, or a file where a folder should be, is refused in the chooser with
// its reason and asked again, as a save dialog does: the render would fail on it only later.
TEST_F(QXRendererParamDlgTest, AFolderThatIsNoneIsRefusedInTheChooser) {
    using namespace render_setup;
    std::ofstream(temp.PathOf("file")) << "not a folder";
    std::filesystem::create_directories(temp.PathOf("sw"));
    QXRendererParamDlg* page = Open();
    const std::string said =
        AtConsole(temp.PathOf("missing/show.swf") + "\n" + temp.PathOf("file/show.swf") + "\n" +
                      temp.PathOf("sw/show.swf") + "\n",
                  [this] { Click(kSwfButton); });
    EXPECT_NE(said.find(temp.PathOf("missing") + "\nPath does not exist.\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find(temp.PathOf("file") + "\nNot a directory.\n"), std::string::npos) << said;
    EXPECT_STREQ(page->Settings().swfFile.CStr(), WindowsPath(temp.PathOf("sw/show.swf")).c_str());
}

// Everything the page changes stays in its copy until the host accepts it.
TEST_F(QXRendererParamDlgTest, ChangesStayInThePageUntilAccepted) {
    using namespace render_setup;
    QXRendererParamDlg* page = Open();
    page->MaxFpsSpinner()->SetValue(40.0f, TRUE);
    page->FrameRateSpinner()->SetValue(25.0f, TRUE);
    for (int id : {kProtectCheck, kDisplayWhileRenderingCheck, kQuickRenderingCheck, kMaxFpsCheck,
                   kCustomRateRadio}) {
        Click(id);
    }
    const LRendererOutputSettings defaults;
    EXPECT_EQ(plugin_test::Describe(renderer.outputSettings), plugin_test::Describe(defaults));
    const LRendererOutputSettings& s = page->Settings();
    EXPECT_DOUBLE_EQ(s.maxFps, 40.0);
    EXPECT_DOUBLE_EQ(s.customFrameRate, 25.0);
    EXPECT_EQ(s.protectSwfLpv, 1);
    EXPECT_EQ(s.displayWhileRendering, 1);
    EXPECT_EQ(s.quickRendering, 1);
    EXPECT_EQ(s.maxFpsOn, 0);
    EXPECT_EQ(s.customFrameRateOn, 1);
    EXPECT_EQ(s.dynamicRendering, 0);
    EXPECT_FALSE(Checked(kDynamicRadio));
    Click(kHostRateRadio);
    EXPECT_EQ(s.customFrameRateOn, 0);
    EXPECT_EQ(s.dynamicRendering, 0);
    page->AcceptParams();
    EXPECT_EQ(plugin_test::Describe(renderer.outputSettings), plugin_test::Describe(s));
}

// The progress form lists the outputs that are on, nothing for one that is off.
TEST_F(QXRendererParamDlgTest, TheProgressForm) {
    using namespace render_setup;
    renderer.outputSettings.controllerFile = "/out/show.ani";
    renderer.outputSettings.swfFile = "/out/show.swf";
    renderer.outputSettings.swfOutput = 1;
    renderer.outputSettings.ildaFile = "/out/show.ild";
    renderer.outputSettings.ildaOutput = 1;
    QXRendererParamDlg* progress = Open(true);
    ASSERT_NE(progress->Window(), nullptr);
    EXPECT_TRUE(progress->IsProgressForm());
    EXPECT_EQ(renderer.GetParamDialog(1), progress);
    EXPECT_EQ(renderer.GetParamDialog(0), nullptr);
    EXPECT_EQ(progress->MaxFpsSpinner(), nullptr);
    EXPECT_EQ(Text(kControllerText, progress), "");
    EXPECT_EQ(Text(kSwfText, progress), "/out/show.swf");
    for (int id : {kIldaText, kLdsText, kLpvText}) {
        EXPECT_EQ(Text(id, progress), "");
    }
    LRendererOutputSettings changed = renderer.outputSettings;
    changed.controllerFileOutput = 1;
    changed.swfOutput = 0;
    progress->UpdateSettings(changed);
    EXPECT_EQ(Text(kControllerText, progress), "/out/show.ani");
    EXPECT_EQ(Text(kSwfText, progress), "");
}

// The renderer's Save renames the outputs named after the scene and both open pages show the
// new names; a page that is gone is no longer told.
TEST_F(QXRendererParamDlgTest, SaveRefreshesTheOpenPages) {
    using namespace render_setup;
    renderer.outputSettings.controllerFile = "/out/Default.ani";
    renderer.outputSettings.controllerFileOutput = 1;
    renderer.outputSettings.swfFile = "/out/custom.swf";
    QXRendererParamDlg* page = Open();
    QXRendererParamDlg* progress = Open(true);
    SetSceneFile("/shows/Finale.max");
    ISave save;
    EXPECT_EQ(renderer.Save(&save), IO_OK);
    EXPECT_STREQ(page->Settings().controllerFile.CStr(), "/out/Finale.ani");
    EXPECT_EQ(Text(kControllerText), "/out/Finale.ani");
    EXPECT_EQ(Text(kControllerText, progress), "/out/Finale.ani");
    EXPECT_STREQ(progress->Settings().swfFile.CStr(), "/out/custom.swf");

    page->DeleteThis();
    pages[0] = nullptr;
    EXPECT_EQ(renderer.GetParamDialog(0), nullptr);
    EXPECT_EQ(rollup.Pages(), std::vector<HWND>{progress->Window()});
    SetSceneFile("/shows/Encore.max");
    EXPECT_EQ(renderer.Save(&save), IO_OK);
    EXPECT_EQ(Text(kControllerText, progress), "/out/Encore.ani");
}

// A renderer destroyed before its page: the page keeps its copy, and accepting and deleting it
// reach no renderer.
TEST_F(QXRendererParamDlgTest, APageOutlivingItsRenderer) {
    using namespace render_setup;
    auto* owner = new LVorpaneRenderer();
    auto* page = static_cast<QXRendererParamDlg*>(owner->CreateParamDialog(&rollup, FALSE));
    ASSERT_NE(page, nullptr);
    SendMessageA(Item(kSwfCheck, page), BM_CLICK, 0, 0);
    delete owner;
    EXPECT_EQ(page->Settings().swfOutput, 1);
    page->AcceptParams();
    page->DeleteThis();
    EXPECT_TRUE(rollup.Pages().empty());
}

// The output types of the file chooser.
TEST(QXRendererParamDlgOutputTypes, IndexAndFilter) {
    struct Row {
        const char* extension;
        int index;
    };
    const Row rows[] = {{"ani", 1}, {"ANI", 1}, {"swf", 2},  {"Swf", 2},
                        {"lpv", 1}, {"", 1},    {nullptr, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension != nullptr ? row.extension : "null");
        EXPECT_EQ(OutputTypeIndex(row.extension), row.index);
        const char* filter = OutputTypeDescription(row.extension);
        const char* pattern = filter + std::strlen(filter) + 1;
        EXPECT_STREQ(filter, row.index == 1 ? "Merovantis ZDV Animation (*.ani)"
                                            : "Flash Animation (*.swf)");
        EXPECT_STREQ(pattern, row.index == 1 ? "*.ani" : "*.swf");
        EXPECT_EQ(pattern[std::strlen(pattern) + 1], '\0');
    }
}

} // namespace
