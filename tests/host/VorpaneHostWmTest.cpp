// `vorpane open` under a window manager (openbox on the program's own Xvfb), driven from outside
// through the server's test extension as a user drives it:
// - File > Save Scene As by the keys (Alt+F, Down, Down, Enter); the dialog shows its folder in
//   the Linux form, the path typed in the Linux form goes into its name field, and Enter saves
//   the scene to that very file, which the host says in the Linux form;
// - closing the main window through the server ends the run with 0.
// The dialog's picture is kept (vorpane-host-save-scene-wm.png in the test's folder).

#include "tests/host/VorpaneProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XServerPng.h"
#include "tests/support/XServerWindows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ServerWindow;

// Loading the plug-in and the scene under the sanitizers.
constexpr std::chrono::seconds kRunWait{120};
constexpr std::chrono::seconds kInputWait{60};

// The keys a user presses, through the server's test extension.
class Keyboard {
public:
    explicit Keyboard(Display* display) : m_display(display) {}

    /// Presses `key` with `held` down around it.
    void Keys(std::initializer_list<KeySym> held, KeySym key) {
        for (const KeySym modifier : held) {
            Key(modifier, true);
        }
        Key(key, true);
        Key(key, false);
        for (auto it = std::rbegin(held); it != std::rend(held); ++it) {
            Key(*it, false);
        }
        XFlush(m_display);
    }
    /// Types printable ASCII text on a US keyboard: Shift for capitals and '_'.
    void Type(const std::string& text) {
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isupper(byte) != 0) {
                Keys({XK_Shift_L}, static_cast<KeySym>(std::tolower(byte)));
            } else if (c == '_') {
                Keys({XK_Shift_L}, XK_minus);
            } else {
                // The keysyms of printable ASCII are its codes.
                Keys({}, static_cast<KeySym>(byte));
            }
        }
    }

private:
    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), down ? True : False,
                          CurrentTime);
    }
    Display* m_display;
};

class VorpaneHostWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/scripts/with-xvfb.sh";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    Display* display = nullptr;
};

TEST_F(VorpaneHostWmTest, SaveSceneAsByTheKeysWritesTheTypedPath) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string config = folder.PathOf("config");
    const std::string shows = folder.PathOf("my shows");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(shows);
    setenv("VORPANE_CONFIG_DIR", config.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "1", 1);
    const std::string scene = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
    // The run works in the folder, where the dialog opens.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const pid_t run = host_test::StartVorpane(dir, {"open", scene, "--plugin", VP_PLUGIN_LIBRARY});
    std::filesystem::current_path(working);
    ASSERT_GT(run, 0);
    Keyboard keyboard(display);

    ServerWindow main;
    const bool shown = test_support::WaitForServer(
        display,
        [&] {
            main = test_support::ClientWindowNamed(display, "vorPane max host - " + scene);
            return main.id != 0 &&
                   host_test::ReadFile(dir + "/stderr.txt").find("close the main window to end") !=
                       std::string::npos;
        },
        kRunWait);
    ASSERT_TRUE(shown) << "no main window; stderr:\n" << host_test::ReadFile(dir + "/stderr.txt");

    // "File" by Alt+F opens on "Render"; two rows down is "Save Scene As...". Each key waits
    // for what the one before opened.
    XSetInputFocus(display, main.id, RevertToParent, CurrentTime);
    const std::vector<ServerWindow> before = test_support::MappedTopLevelWindows(display);
    keyboard.Keys({XK_Alt_L}, XK_f);
    ServerWindow menu;
    ASSERT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            menu = test_support::NewTopWindow(display, before);
            return menu.id != 0;
        },
        kInputWait))
        << "Alt+F opens no menu";
    keyboard.Keys({}, XK_Down);
    keyboard.Keys({}, XK_Down);
    keyboard.Keys({}, XK_Return);
    ServerWindow dialog;
    ASSERT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            dialog = test_support::ClientWindowNamed(display, "Save Scene As");
            return dialog.id != 0;
        },
        kInputWait))
        << "no \"Save Scene As\" dialog; stderr:\n"
        << host_test::ReadFile(dir + "/stderr.txt");

    // The name field has the focus: a Linux path, with a blank in it, typed whole.
    const std::string typed = shows + "/scene1.vpscene";
    keyboard.Type(typed);
    // The dialog's picture once the typing has landed: the same over five looks 100 ms apart.
    std::vector<uint8_t> last;
    int same = 0;
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] {
            std::vector<uint8_t> now = test_support::ServerPixels(display, dialog);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            usleep(100000);
            return same >= 5;
        },
        kInputWait));
    EXPECT_TRUE(test_support::WriteServerPng(display, dialog, "vorpane-host-save-scene-wm.png"));
    keyboard.Keys({}, XK_Return);
    const std::string said = "saved '" + typed + "'";
    EXPECT_TRUE(test_support::WaitForServer(
        display,
        [&] { return host_test::ReadFile(dir + "/stdout.txt").find(said) != std::string::npos; },
        kRunWait))
        << "stdout:\n"
        << host_test::ReadFile(dir + "/stdout.txt") << "stderr:\n"
        << host_test::ReadFile(dir + "/stderr.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(typed)) << typed;
    EXPECT_GT(std::filesystem::file_size(typed), 0u);
    // Nothing of a Windows form beside it in the working folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
    }

    test_support::SendCloseRequest(display, main.id);
    const host_test::Run ended = host_test::FinishVorpane(run, dir, kRunWait);
    EXPECT_EQ(ended.code, 0) << ended.err;
}

} // namespace
