/*
 * Drives the host's core interface the way a plug-in does and checks what comes back. The recorder
 * classes and the two notification procedures append a short text to the shared vector heard, and
 * a test compares the whole vector, so the order of the calls is checked along with their content.
 * The fixture empties heard and resets the scene around a test, because the core interface
 * outlives it. Callbacks that a test registers live on its stack or as free functions, so the
 * tests take them off again before they end.
 */
#include "platform/host/Interface.h"

#include "platform/classlib/Wnd.h"
#include "platform/controls/FileDialog.h"
#include "platform/host/Camera.h"
#include "platform/host/ColorManager.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Node.h"
#include "platform/host/Notify.h"
#include "platform/user/Window.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

/// Everything the callbacks of a test heard, in order.
std::vector<std::string> heard;

// Resetting on both sides keeps a test independent of what ran before it and leaves nothing behind
// for the next. The reset does not reach the log: LogKeepsAndTellsEntries relies on entries
// surviving it and clears the log itself.
class InterfaceTest : public testing::Test {
protected:
    void SetUp() override {
        heard.clear();
        core->ResetScene();
    }
    void TearDown() override { core->ResetScene(); }

    // Fetched once per test object. DisplayRecorder calls GetCOREInterface() on its own and has to
    // reach the same core for its nested redraws to count.
    Interface* core = GetCOREInterface();
};

// --- Notifications ---

void ProcA(void* param, NotifyInfo* info);
// Declared ahead because ProcA names ProcB, which is defined after it.
void ProcB(void* param, NotifyInfo* info);

// Writes the letter, the code and a "+" when a parameter came along, so "A9+" means ProcA was
// called for code 9 with a non-null parameter. The mark tells two registrations of the same
// procedure apart.
void ProcA(void* param, NotifyInfo* info) {
    heard.push_back("A" + std::to_string(info->intcode) + (param ? "+" : ""));
    if (info->intcode == NOTIFY_SYSTEM_SHUTDOWN) {
        // As a plug-in's shut-down procedure does: off for every code, with the other one.
        UnRegisterNotification(ProcA, param);
        // The parameter is part of what identifies a registration, so it must be the nullptr that
        // ProcB was registered with.
        UnRegisterNotification(ProcB, nullptr);
        // Registers under another code than the one being broadcast. The test can then tell this
        // new entry, heard as "B80", from the removed one, which would be "B73".
        RegisterNotification(ProcB, nullptr, NOTIFY_SYSTEM_STARTUP);
    }
}

void ProcB(void*, NotifyInfo* info) {
    heard.push_back("B" + std::to_string(info->intcode));
}

TEST_F(InterfaceTest, NotificationsInTheOrderOfRegistration) {
    // Only the address matters: it gives ProcA a second, distinct parameter.
    int tag = 0;
    EXPECT_TRUE(RegisterNotification(ProcB, nullptr, NOTIFY_FILE_PRE_OPEN));
    EXPECT_TRUE(RegisterNotification(ProcA, &tag, NOTIFY_FILE_PRE_OPEN));
    EXPECT_TRUE(RegisterNotification(ProcA, nullptr, NOTIFY_FILE_PRE_OPEN));
    // Procedure, parameter and code together form the key. The same procedure with another
    // parameter was accepted one line up, while an exact repeat is refused and leaves the count at
    // 3.
    EXPECT_FALSE(RegisterNotification(ProcA, &tag, NOTIFY_FILE_PRE_OPEN)) << "registered already";
    EXPECT_FALSE(RegisterNotification(nullptr, nullptr, NOTIFY_FILE_PRE_OPEN));
    EXPECT_EQ(NumNotifications(NOTIFY_FILE_PRE_OPEN), 3);
    BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
    // Nobody is registered for this code, so it must add nothing to heard.
    BroadcastNotification(NOTIFY_FILE_POST_OPEN);
    EXPECT_EQ(heard, (std::vector<std::string>{"B9", "A9+", "A9"}));

    EXPECT_TRUE(UnRegisterNotification(ProcA, &tag, NOTIFY_FILE_PRE_OPEN));
    EXPECT_FALSE(UnRegisterNotification(ProcA, &tag, NOTIFY_FILE_PRE_OPEN));
    // Without a code, the procedure and parameter are removed for every code they were registered
    // under.
    EXPECT_TRUE(UnRegisterNotification(ProcA, nullptr));
    EXPECT_TRUE(UnRegisterNotification(ProcB, nullptr));
    EXPECT_EQ(NumNotifications(NOTIFY_FILE_PRE_OPEN), 0);
}

// A procedure that unregisters itself and a later one in the same broadcast: the later one is
// not called; one it registers meanwhile hears only the next broadcast.
TEST_F(InterfaceTest, UnregisteringDuringABroadcast) {
    int tag = 0;
    // ProcA is entered under two codes so that its own call without a code has two entries to
    // remove; the startup broadcast below shows that the second one is gone as well.
    RegisterNotification(ProcA, &tag, NOTIFY_SYSTEM_SHUTDOWN);
    RegisterNotification(ProcA, &tag, NOTIFY_SYSTEM_STARTUP);
    RegisterNotification(ProcB, nullptr, NOTIFY_SYSTEM_SHUTDOWN);
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    // ProcB was registered for the same code but is missing here: ProcA removed it before its turn
    // came. The broadcast must therefore look at the current registrations and not at a copy taken
    // when it began.
    EXPECT_EQ(heard, (std::vector<std::string>{"A73+"}));
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    // The second shutdown finds nobody left, and the startup reaches only the ProcB entry that
    // ProcA added.
    EXPECT_EQ(heard, (std::vector<std::string>{"A73+", "B80"}));
    // Removes the entry made inside the broadcast, so that no later test hears it.
    EXPECT_TRUE(UnRegisterNotification(ProcB, nullptr));
}

// --- Time, exits, dialogs, accelerators, boxes, colours ---

class TimeRecorder final : public TimeChangeCallback {
public:
    void TimeChanged(TimeValue t) override { heard.push_back("time " + std::to_string(t)); }
};

class ExitRecorder final : public ExitMAXCallback {
public:
    // The answer is fixed at construction, and the text recorded in Exit tells the two recorders
    // apart.
    explicit ExitRecorder(BOOL agree) : agree(agree) {}
    BOOL Exit(HWND) override {
        heard.push_back(agree ? "exit yes" : "exit no");
        return agree;
    }

private:
    BOOL agree;
};

TEST_F(InterfaceTest, TimeChangesAndExits) {
    TimeRecorder recorder;
    core->RegisterTimeChangeCallback(&recorder);
    core->SetTime(160, FALSE);
    // The time is 160 already, so no second "time 160" may appear.
    core->SetTime(160, FALSE);
    core->UnRegisterTimeChangeCallback(&recorder);
    // The recorder is off by now: the time moves on to 320 but heard stays as it was.
    core->SetTime(320, FALSE);
    EXPECT_EQ(core->GetTime(), 320);
    EXPECT_EQ(heard, (std::vector<std::string>{"time 160"})) << "only changes are told";

    heard.clear();
    ExitRecorder refuse(FALSE);
    ExitRecorder agree(TRUE);
    core->RegisterExitMAXCallback(&refuse);
    core->RegisterExitMAXCallback(&agree);
    // A repeated registration is dropped, so the count is 2 and "exit yes" is heard once.
    core->RegisterExitMAXCallback(&agree);
    EXPECT_EQ(core->NumExitCallbacks(), 2);
    // One refusal makes the whole answer false, yet it does not end the round: the recorder that
    // agrees comes second and is still asked.
    EXPECT_FALSE(core->RunExitCallbacks());
    EXPECT_EQ(heard, (std::vector<std::string>{"exit no", "exit yes"})) << "each asked once";
    core->UnRegisterExitMAXCallback(&refuse);
    EXPECT_TRUE(core->RunExitCallbacks());
    core->UnRegisterExitMAXCallback(&agree);
    EXPECT_EQ(core->NumExitCallbacks(), 0);
}

TEST_F(InterfaceTest, SceneFilesDialogsAndAccelerators) {
    // With no scene file set the folder is an empty string, not null.
    EXPECT_STREQ(core->GetDir(APP_SCENE_DIR), "");
    core->SetCurFilePath("/shows/2026/finale.vpscene");
    EXPECT_STREQ(core->GetDir(APP_SCENE_DIR), "/shows/2026");
    EXPECT_EQ(core->GetCurFileName(), "finale.vpscene");
    EXPECT_EQ(core->GetCurFilePath(), "/shows/2026/finale.vpscene");
    // A directory number the host does not know also reads as empty, so a caller need not check
    // for null.
    EXPECT_STREQ(core->GetDir(99), "");
    core->SetCurFilePath(nullptr);
    EXPECT_EQ(core->GetCurFileName(), "");

    // The file dialogs that name no folder start in the scene's folder, not the current one.
    TempFolder folder;
    const std::string shows = folder.PathOf("shows");
    std::filesystem::create_directories(shows);
    // Runs an open dialog against a console made of memory streams and returns the "folder: " line
    // it printed. The dialog sets no start folder, which leaves the choice to the host.
    const auto folderShown = [] {
        char answer[] = "\n";
        char* said = nullptr;
        size_t length = 0;
        // The length of 1 leaves out the terminating zero, so the console reads one empty line and
        // then the end of its input.
        FILE* in = fmemopen(answer, 1, "r");
        FILE* out = open_memstream(&said, &length);
        FileDialogConsoleResponder console(in, out);
        FileDialogResponder* const previous = SetFileDialogResponder(&console);
        char file[512] = {};
        OPENFILENAMEA dialog;
        // Name and pattern are each ended by a zero and the list by one more, which the string
        // literal supplies.
        dialog.lpstrFilter = "Scenes of the test (*.vpscene)\0*.vpscene\0";
        dialog.lpstrFile = file;
        dialog.nMaxFile = sizeof file;
        // The result does not matter here; only the text printed on the way is examined.
        static_cast<void>(GetOpenFileNameA(&dialog));
        // The responder goes back before the streams close, because the console works on them and
        // is itself a local of this lambda.
        SetFileDialogResponder(previous);
        std::fclose(in);
        // open_memstream sets the buffer and its length for good on a flush or close, so said may
        // be read only after this line. The buffer then belongs to the caller, hence the free.
        std::fclose(out);
        const std::string text(said, length);
        std::free(said);
        const size_t at = text.find("folder: ");
        // Cuts the line out without its line break. If the marker is missing the whole output is
        // returned, so a failing comparison shows what was printed.
        return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
    };
    // The scene path goes in as WindowsPathOf spells it, while the dialog has to show the folder
    // as PathOf spells it.
    core->SetCurFilePath(folder.WindowsPathOf("shows/finale.vpscene").c_str());
    EXPECT_EQ(folderShown(), "folder: " + shows);
    core->SetCurFilePath(nullptr);
    EXPECT_EQ(folderShown(), "folder: " + std::filesystem::current_path().string());

    int a = 0;
    int b = 0;
    // Addresses of two locals serve as handles. They are distinct and not null, which is all the
    // register of dialogs is asked to tell apart here.
    const HWND first = reinterpret_cast<HWND>(&a);
    const HWND second = reinterpret_cast<HWND>(&b);
    EXPECT_TRUE(core->RegisterDlgWnd(first));
    EXPECT_FALSE(core->RegisterDlgWnd(first));
    EXPECT_FALSE(core->RegisterDlgWnd(nullptr));
    EXPECT_TRUE(core->RegisterDlgWnd(second));
    EXPECT_TRUE(core->UnRegisterDlgWnd(first));
    EXPECT_FALSE(core->UnRegisterDlgWnd(first));
    // Two went in and one came out; the refused calls in between must not change the count.
    EXPECT_EQ(core->NumRegisteredDlgWnds(), 1);

    EXPECT_TRUE(AcceleratorsEnabled());
    DisableAccelerators();
    DisableAccelerators();
    EnableAccelerators();
    // Two disables against one enable leave one still open, so the accelerators stay off until the
    // second enable.
    EXPECT_FALSE(AcceleratorsEnabled()) << "disables nest";
    EnableAccelerators();
    EnableAccelerators();
    EXPECT_TRUE(AcceleratorsEnabled());
    DisableAccelerators();
    EnableAccelerators();
    EXPECT_TRUE(AcceleratorsEnabled()) << "a surplus enable is not banked";
}

TEST_F(InterfaceTest, MessageBoxesAndColours) {
    // The answers are used in order: the first box gets IDCANCEL and the second IDOK.
    ScriptedResponder responder({IDCANCEL, IDOK});
    ScopedResponder scoped(responder);
    // Starts at 77 so that the 0 expected below can only come from the call.
    DWORD extra = 77;
    EXPECT_EQ(MaxMsgBox(core->GetMAXHWnd(), "Change the name?", "vorPane max Renderer",
                        MB_OKCANCEL | MB_ICONEXCLAMATION, 2, &extra),
              IDCANCEL);
    EXPECT_EQ(extra, 0u) << "nobody ticks the box's extra";
    EXPECT_EQ(MaxMsgBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
    const auto boxes = responder.Boxes();
    // Stops the test here if a box is missing, since the lines below index both.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Change the name?");
    EXPECT_EQ(boxes[0].caption, "vorPane max Renderer");
    EXPECT_EQ(boxes[1].text, "") << "a null text is empty";

    for (int id = 0; id < kUiColorCount; ++id) {
        EXPECT_EQ(GetColorManager()->GetColor(id), GetUIColor(id)) << id;
    }
    // The loop would also pass if both functions gave one constant, so two ids are shown to
    // differ.
    EXPECT_NE(GetUIColor(41), GetUIColor(0));
    // Ids just outside either end of the range give 0 and do not read past the table.
    EXPECT_EQ(GetUIColor(-1), 0u);
    EXPECT_EQ(GetUIColor(kUiColorCount), 0u);
}

// --- Viewports and redraws ---

class DisplayRecorder final : public ViewportDisplayCallback {
public:
    explicit DisplayRecorder(const char* name) : name(name) {}
    void Display(TimeValue t, ViewExp* viewport, int) override {
        heard.push_back(std::string(name) + " " + std::to_string(viewport->Index()) + " at " +
                        std::to_string(t));
        // The colour applies to the text drawn next. It makes no record of its own: the test finds
        // one call per text, with the colour stored in it.
        viewport->getGW()->setColor(TEXT_COLOR, 1, 0, 0);
        IPoint3 at(10, 10, 0);
        viewport->getGW()->hText(&at, name);
        // Asks for two more redraws from inside one. The counter goes down before the calls, so
        // the redraw that follows does not ask again and the chain ends.
        if (redrawAgain > 0) {
            --redrawAgain;
            GetCOREInterface()->RedrawViews(t + 1);
            GetCOREInterface()->RedrawViews(t + 2);
        }
    }
    // The far corner is the last pixel, one less than the size: a width of 100 gives 0 to 99.
    void GetViewportRect(TimeValue, ViewExp* viewport, Rect* rect) override {
        *rect =
            Rect(0, 0, viewport->getGW()->getWinSizeX() - 1, viewport->getGW()->getWinSizeY() - 1);
    }
    BOOL Foreground() override { return TRUE; }

    const char* name;
    // How many Display calls are still to ask for further redraws.
    int redrawAgain = 0;
};

class RedrawRecorder final : public RedrawViewsCallback {
public:
    void proc(Interface*) override { heard.push_back("after"); }
};

TEST_F(InterfaceTest, ARedrawVisitsTheViewportsInLayoutOrder) {
    DisplayRecorder scene("scene");
    DisplayRecorder under("under");
    RedrawRecorder after;
    // Registered in the opposite order to the one expected, so it is the flag that puts "under"
    // before "scene" and not the order of registration.
    core->RegisterViewportDisplayCallback(FALSE, &scene);
    core->RegisterViewportDisplayCallback(TRUE, &under);
    core->RegisterRedrawViewsCallback(&after);
    // The core's count runs on from earlier redraws, so the test compares against this start
    // value.
    const int before = core->RedrawCount();

    core->RedrawViews(5);
    EXPECT_EQ(heard, (std::vector<std::string>{"under 0 at 5", "scene 0 at 5", "under 1 at 5",
                                               "scene 1 at 5", "under 2 at 5", "scene 2 at 5",
                                               "under 3 at 5", "scene 3 at 5", "after"}));
    // Each redraw starts the viewport's record afresh.
    core->RedrawViews(5);
    const auto& calls = core->GetViewExp(2)->getGW()->Calls();
    // One text from "under" and one from "scene". Two redraws have run by now, so a record that
    // was not restarted would hold four.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, "scene");
    EXPECT_EQ(calls[1].colour, Point3(1, 0, 0));
    EXPECT_EQ(calls[1].points[0], IPoint3(10, 10, 0));

    // A redraw asked for during a redraw follows it, once however often it was asked.
    heard.clear();
    core->UnRegisterViewportDisplayCallback(TRUE, &under);
    core->SetViewportLayout(VP_LAYOUT_1);
    core->SetActiveViewport(1);
    // Display at 10 asks for 11 and 12. Only the later request is kept, so one more pass runs at
    // 12, and it starts after the first pass has told its "after".
    scene.redrawAgain = 1;
    core->RedrawViews(10);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"scene 1 at 10", "after", "scene 1 at 12", "after"}));
    // Two redraws at time 5, then those at 10 and 12.
    EXPECT_EQ(core->RedrawCount(), before + 4);

    // None while the scene redraw is disabled.
    heard.clear();
    core->DisableSceneRedraw();
    core->ForceCompleteRedraw();
    core->DisableSceneRedraw();
    // One of the two disables is still open, so the redraws asked for on either side of this line
    // are dropped.
    core->EnableSceneRedraw();
    core->RedrawViews(0);
    EXPECT_TRUE(core->IsSceneRedrawDisabled());
    EXPECT_TRUE(heard.empty());
    core->EnableSceneRedraw();
    core->ForceCompleteRedraw();
    // A single pass: enabling again does not make up for the requests dropped before.
    EXPECT_EQ(heard, (std::vector<std::string>{"scene 1 at 0", "after"}));

    core->NotifyViewportDisplayCallbackChanged(FALSE, &scene);
    EXPECT_GE(core->DisplayCallbackChanges(), 1);
    // The recorders are destroyed when the test body ends, which is before TearDown resets the
    // scene, so they must be off the core's lists by then.
    core->UnRegisterViewportDisplayCallback(FALSE, &scene);
    core->UnRegisterRedrawViewsCallback(&after);
}

TEST_F(InterfaceTest, ViewportsLookThroughTheirViews) {
    EXPECT_EQ(core->GetViewportLayout() & 0xF, 4);
    // A layout the host does not know is refused.
    EXPECT_FALSE(core->SetViewportLayout(2));
    // The reference is kept while the host windows come and go; only the window handle behind it
    // changes.
    ViewExp& active = core->GetActiveViewExp();
    EXPECT_TRUE(active.IsActive());
    EXPECT_EQ(active.GetViewType(), VIEW_PERSP_USER);
    // Without the host's windows a viewport has none; with them each has its own. The main
    // window is the class library's main window while it exists.
    EXPECT_EQ(active.GetHWnd(), nullptr);
    EXPECT_EQ(core->GetMAXHWnd(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    ASSERT_TRUE(CreateHostWindows("host"));
    EXPECT_NE(core->GetViewExp(0)->GetHWnd(), active.GetHWnd());
    EXPECT_TRUE(IsWindow(active.GetHWnd()));
    // The viewport windows are direct children of the main window.
    EXPECT_EQ(GetParent(active.GetHWnd()), core->GetMAXHWnd());
    ASSERT_NE(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(AfxGetMainWnd()->m_hWnd, core->GetMAXHWnd());
    DestroyHostWindows();
    EXPECT_EQ(active.GetHWnd(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_FALSE(core->GetViewExp(0)->IsPerspView());
    EXPECT_EQ(core->GetViewExp(0)->GetViewType(), VIEW_TOP);
    EXPECT_TRUE(core->GetViewExp(0)->SetWidth(800.0f));
    // In this view without perspective the factor is the width itself; the camera view below
    // derives it from the distance.
    EXPECT_EQ(core->GetViewExp(0)->GetScreenScaleFactor(Point3(5, 5, 5)), 800.0f);
    EXPECT_FALSE(core->GetViewExp(0)->SetWidth(0.0f));
    EXPECT_FALSE(active.SetFOV(0.0f));
    // An angle of 3.2 lies just above pi, about 3.1416, and is refused like 0.
    EXPECT_FALSE(active.SetFOV(3.2f));

    // A camera at (0, 0, 10) looking down, with a 90 degree field of view.
    INode node;
    auto* camera = new StdCamera();
    // A quarter turn in radians, so half the angle is 45 degrees with a tangent of 1.
    camera->settings.fov = 1.5707964f;
    ASSERT_TRUE(node.SetObjectRef(camera));
    // The axes are scaled by 2 on purpose, so that the view has a scale to leave out.
    ASSERT_TRUE(node.SetTransformKey(
        0, Matrix3(Point3(2, 0, 0), Point3(0, 2, 0), Point3(0, 0, 2), Point3(0, 0, 10))));
    // A camera view needs a node to look through.
    EXPECT_FALSE(active.SetView(VIEW_CAMERA, nullptr));
    ASSERT_TRUE(active.SetView(VIEW_CAMERA, &node));
    EXPECT_EQ(active.GetViewCamera(), &node);
    EXPECT_EQ(active.GetViewSpot(), nullptr);
    EXPECT_TRUE(active.IsPerspView());
    EXPECT_FLOAT_EQ(active.GetFOV(), 1.5707964f);
    Matrix3 tm;
    active.GetAffineTM(tm);
    // The view matrix takes world to camera space: (1, 2, 4) less the camera's (0, 0, 10) is (1,
    // 2, -6). With the node's scale left in it would be (0.5, 1, -3). Points in front of the
    // camera have a negative z.
    const Point3 seen = Point3(1, 2, 4) * tm;
    EXPECT_NEAR(seen.x, 1.0f, 1e-5f) << "the node's scale is left out";
    EXPECT_NEAR(seen.z, -6.0f, 1e-5f);
    // The visible width at the point's distance: 2 * 10 * tan(45 degrees) = 20.
    EXPECT_NEAR(active.GetScreenScaleFactor(Point3(0, 0, 0)), 20.0f, 1e-3f);
    EXPECT_EQ(active.GetScreenScaleFactor(Point3(0, 0, 11)), 0.0f) << "behind the camera";
    // The view must let go of the camera before the node, a local, loses its object and goes out
    // of scope.
    active.SetView(VIEW_PERSP_USER);
    node.SetObjectRef(nullptr);
}

} // namespace

namespace {

// The log keeps its entries in order with their texts formatted; the listener hears each as it
// is written; the entries stay until the host clears them.
TEST_F(InterfaceTest, LogKeepsAndTellsEntries) {
    LogSys& log = *core->Log();
    // The log is shared through the core, so entries of earlier tests are dropped first.
    log.Clear();
    std::vector<std::string> told;
    log.SetListener([&told](const LogSys::Entry& entry) { told.push_back(entry.text); });
    log.LogEntry(SYSLOG_WARN, FALSE, "vorPane max", "Frame %d: %s", 7, "no laser picture");
    // The percent sign sits in an argument and not in the format, so it must come out unchanged.
    // The null title is stored as an empty one.
    log.LogEntry(SYSLOG_INFO, TRUE, nullptr, "%s", "100% done");
    // The listener holds a reference to the local told, so it is removed before that goes away.
    log.SetListener(nullptr);
    core->ResetScene();
    const std::vector<LogSys::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, SYSLOG_WARN);
    EXPECT_EQ(entries[0].title, "vorPane max");
    EXPECT_EQ(entries[0].text, "Frame 7: no laser picture");
    EXPECT_EQ(entries[1].title, "");
    EXPECT_EQ(entries[1].text, "100% done");
    EXPECT_EQ(told, (std::vector<std::string>{"Frame 7: no laser picture", "100% done"}));
    log.Clear();
    EXPECT_TRUE(log.Entries().empty());
}

} // namespace
