#include "host/CommandChecks.h"
#include "host/RenderCommand.h"
#include "host/VorpaneProgram.h"
#include "platform/host/Chunks.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The record a render leaves beside its pictures (which of them are its own).
constexpr const char* kRecord = ".vorpane-set";

using host_test::ReadFile;
using host_test::Vorpane;
using host_test::WriteFile;

const std::string kExample = std::string(VP_SOURCE_DIR) + "/examples/primitives.vpscene";
const std::string kPlugin = VP_TEST_PLUGIN;

TEST(VorpaneCommandTest, RendersTheExample) {
    TempFolder folder;
    const std::string out = folder.PathOf("frames");
    const host_test::Run run =
        Vorpane(folder.Path().string(), {"render", kExample, "--out", out, "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.out.find("scene '" + kExample +
                           "': 6 nodes (4 meshes, 0 shapes, 1 cameras, "
                           "1 lights, 0 other), 1340 triangles"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("render: frames 0 to 30 (4), 640 x 480, 30 fps, view: camera 'Camera'"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n  Torus: mesh, 768 triangles, 1 modifier\n"), std::string::npos)
        << run.out;
    for (const char* frame : {"0000", "0010", "0020", "0030"}) {
        const std::string png = ReadFile(out + "/frames/primitives" + frame + ".png");
        EXPECT_EQ(png.substr(1, 3), "PNG") << frame;
    }
}

// The host hands its set of the render's outputs (its output folder taken) to the renderer
// before it opens the render, so that the renderer takes its own folders through it and commits
// the host's frames with its files.
TEST(VorpaneCommandTest, TheRendererGetsTheHostsSetBeforeOpen) {
    TempFolder folder;
    static_cast<void>(host_test::LoadTestPlugin());
    const test_plugin::State& state = host_test::PluginState();
    const int sets = state.outputSets;
    const std::string out = folder.PathOf("out");
    std::vector<std::string> words = {"vorpane", "render",   kExample, "--out",
                                      out,       "--plugin", kPlugin,  "--quiet"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    std::FILE* said = std::tmpfile();
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(host::RunVorpane(static_cast<int>(argv.size()), argv.data(), said, said),
              host::kExitDone);
    std::fclose(said);
    EXPECT_EQ(state.outputSets, sets + 1);
    EXPECT_EQ(state.opensAtOutputSet, state.opens - 1);
    EXPECT_EQ(ReadFile(out + "/frames/primitives0030.png").substr(1, 3), "PNG");
}

// Off a terminal the progress is one line per host frame, with the rate and the time left, and
// nothing of the renderer's steps.
TEST(VorpaneCommandTest, ProgressOffATerminalIsALinePerFrame) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const host_test::Run run =
        Vorpane(dir, {"render", kExample, "--out", dir + "/out", "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    const std::regex line(R"(frame (\d+) \((\d) of 4\) rendered in \d+\.\d\d s; )"
                          R"(\d+\.\d+ frames/s, \d+:\d\d:\d\d left)");
    std::vector<std::string> frames;
    std::istringstream lines(run.err);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        frames.push_back(match[1].str() + "/" + match[2].str());
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"0/1", "10/2", "20/3", "30/4"}));
}

// On a terminal one line is redrawn in place: the import says that it runs, and the render's
// bar fills with the frames done.
TEST(VorpaneCommandTest, ProgressOnATerminalFillsTheBar) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string glb = std::string(VP_SOURCE_DIR) + "/tests/host/scenes/boxes_10k.glb";
    const std::optional<host_test::Run> run = host_test::VorpaneOnTerminal(
        dir, {"render", glb, "--out", dir + "/out", "--plugin", kPlugin});
    if (!run) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    EXPECT_EQ(run->code, host::kExitDone) << run->err;
    EXPECT_NE(run->err.find("\r| importing 'boxes_10k.glb': reading the file, 0 s"),
              std::string::npos)
        << run->err;
    EXPECT_NE(run->err.find("\r[....................] 0/1 -- frames/s, --:--:-- left"),
              std::string::npos)
        << run->err;
    EXPECT_TRUE(std::regex_search(
        run->err, std::regex(R"(\r\[#{20}\] 1/1 \d+\.\d+ frames/s, 0:00:00 left  . frame 0: )")))
        << run->err;
    EXPECT_TRUE(run->err.ends_with("\x1b[K\n")) << "the line ends when the render does";
}

// Each exit code once, with what the command says.
TEST(VorpaneCommandTest, ExitCodes) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string failing = folder.PathOf("failing.vpscene");
    WriteFile(failing, "box A 1 1 1\nenv VP_TEST_RENDER_FAIL 1\n");
    const std::string broken = folder.PathOf("broken.vpscene");
    WriteFile(broken, "box A 1 1 1\nbox A 1 1 1\n");
    const std::string file = folder.PathOf("file");
    WriteFile(file, "not a folder");
    const std::string endless = folder.PathOf("endless.vpscene");
    WriteFile(endless, "fps 4800\nrange 0 2147483647\nrender frames range\nbox A 1 1 1\n");
    // A description known by its text (after a byte-order mark), and a text that is none.
    const std::string text = folder.PathOf("show.txt");
    WriteFile(text, "\xEF\xBB\xBF# the show\nbox A 1 1 1\n");
    const std::string notes = folder.PathOf("notes.txt");
    WriteFile(notes, "bx A 1 1 1\n");
    const std::string hostile = std::string(VP_SOURCE_DIR) + "/tests/host/hostile/";
    const std::string hanging = hostile + "truncated_header.ply";
    // A pipe nobody writes: opening it to read would wait for ever.
    const std::string pipe = folder.PathOf("pipe.obj");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Values outside the ranges of the modifier's controls and of the Render Setup page.
    const std::string layer = folder.PathOf("layer.vpscene");
    WriteFile(layer, "box A 1 1 1\nmodifier A vorPaneMax Layer 99\n");
    const std::string fps = folder.PathOf("fps.vpscene");
    WriteFile(fps, "box A 1 1 1\nrenderer maxFps=5\n");
    // Descriptions saved in wide encodings: by the byte-order mark, and by the NUL bytes of a
    // file whose name does not say what it is.
    const std::string utf16 = folder.PathOf("utf16.vpscene");
    WriteFile(utf16, std::string("\xFF\xFE"
                                 "b\0o\0x\0 \0A\0 \0"
                                 "1\0 \0"
                                 "1\0 \0"
                                 "1\0\n\0",
                                 24));
    const std::string utf16be = folder.PathOf("utf16be.txt");
    WriteFile(utf16be, std::string("\0b\0o\0x\0 \0A\0 \0"
                                   "1\0 \0"
                                   "1\0 \0"
                                   "1\0\n",
                                   22));
    const std::string utf32 = folder.PathOf("utf32.vpscene");
    WriteFile(utf32, std::string("\xFF\xFE\0\0"
                                 "b\0\0\0o\0\0\0x\0\0\0",
                                 16));
    // Files given as the Super Preview's settings file that are none.
    const std::string settings = folder.PathOf("look.txt");
    WriteFile(settings, "not settings");
    struct Row {
        std::initializer_list<std::string> args;
        int code;
        std::string says; ///< a part of what it writes to stderr
    };
    const Row rows[] = {
        {{"--help"}, host::kExitDone, ""},
        {{"render", failing, "--out", dir + "/f", "--device", "Laser 2", "--plugin", kPlugin},
         host::kExitRenderFailed,
         "vorpane: the renderer did not start the render"},
        {{"render", kExample, "--out", dir + "/d", "--device", ""},
         host::kExitUsage,
         "vorpane: --device needs a name: a controller's name or address (0.0.0.0 for any)"},
        {{}, host::kExitUsage, "vorpane: no command"},
        {{"paint", kExample}, host::kExitUsage, "vorpane: unknown command 'paint'"},
        {{"render", kExample}, host::kExitUsage, "vorpane: render needs --out DIR"},
        {{"setup"}, host::kExitUsage, "vorpane: setup takes one scene"},
        {{"save", kExample, dir + "/s.vpsc", "--save", dir + "/t.vpsc"},
         host::kExitUsage,
         "vorpane: --save is for setup"},
        {{"render", kExample, "--out"}, host::kExitUsage, "vorpane: --out needs a value"},
        {{"save", kExample, dir + "/s.vpsc", "--device", "Laser 2"},
         host::kExitUsage,
         "vorpane: --device is for render"},
        {{"save", kExample, dir + "/s.vpsc", "--render"},
         host::kExitUsage,
         "vorpane: --render is for preview"},
        {{"preview", kExample, "--render"},
         host::kExitUsage,
         "vorpane: preview --render needs --out DIR"},
        {{"interactive", kExample}, host::kExitUsage, "vorpane: interactive needs --out DIR"},
        {{"open"}, host::kExitUsage, "vorpane: open takes one scene"},
        {{"setup", kExample, "--show"},
         host::kExitUsage,
         "vorpane: --show is for render, preview and interactive"},
        // Headless the host's windows have nowhere to show.
        {{"open", kExample, "--plugin", kPlugin},
         host::kExitDone,
         "vorpane: no X server to show the host's windows on"},
        {{"interactive", kExample, "--out", dir + "/i", "--layout", "2"},
         host::kExitUsage,
         "vorpane: --layout takes 1 or 4"},
        {{"interactive", kExample, "--out", dir + "/i", "--active", "5"},
         host::kExitUsage,
         "vorpane: --active takes a viewport from 1 to 4"},
        {{"interactive", kExample, "--out", dir + "/i", "--redraws", "0"},
         host::kExitUsage,
         "vorpane: --redraws takes a whole number from 1 to 100000"},
        {{"render", kExample, "--out", dir + "/i", "--lock"},
         host::kExitUsage,
         "vorpane: --layout, --active, --lock and --redraws are for interactive"},
        {{"preview", kExample, "--out", dir + "/v"},
         host::kExitUsage,
         "vorpane: preview takes one scene"},
        {{"render", broken, "--out", dir + "/b", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: " + broken + ":2: a node named 'A' exists already"},
        {{"render", dir + "/none.vpscene", "--out", dir + "/n", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: cannot read '" + dir + "/none.vpscene'"},
        {{"render", kExample, "--out", dir + "/o", "--plugin", VP_TEST_PLUGIN_OLD},
         host::kExitPlugin,
         "is built for host version 0x36B01000; this host offers 0x36B02600"},
        {{"render", kExample, "--out", dir + "/p", "--plugin", dir + "/none.so"},
         host::kExitPlugin,
         "vorpane: cannot load plug-in '" + dir + "/none.so'"},
        {{"render", endless, "--out", dir + "/e", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: the render's frames 0 to 2147483647 are 2147483648: more than a render can "
         "count (2147483647 at most)"},
        {{"render", hanging, "--out", dir + "/h", "--plugin", kPlugin, "--import-seconds", "2"},
         host::kExitScene,
         "vorpane: cannot import '" + hanging + "': the importer did not finish within 2 s"},
        {{"render", hostile + "truncated.ply", "--out", dir + "/c", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: cannot import '" + hostile + "truncated.ply': the importer crashed (signal 6"},
        {{"render", hostile + "flipped.md5mesh", "--out", dir + "/m", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: cannot import '" + hostile +
             "flipped.md5mesh': it is not a file of a format the host reads"},
        {{"save", pipe, dir + "/pipe.vpsc", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '" + pipe + "' is a pipe, not a file"},
        {{"render", "/dev/zero", "--out", dir + "/z", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '/dev/zero' is a device, not a file"},
        {{"render", text, "--out", dir + "/t", "--plugin", kPlugin}, host::kExitDone, ""},
        {{"render", notes, "--out", dir + "/t", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: cannot import '" + notes +
             "': it is not a file of a format the host reads (glTF, FBX, OBJ, Collada, 3DS, PLY "
             "and STL); a scene description is read as one when its name ends in .vpscene or its "
             "first statement starts with a keyword of the format\n"},
        {{"render", kExample, "--out", dir + "/i", "--import-memory", "0"},
         host::kExitUsage,
         "vorpane: --import-memory takes a whole number from 1 to 1048576"},
        {{"render", kExample, "--out", file + "/frames", "--plugin", kPlugin},
         host::kExitOutput,
         "vorpane: cannot create the output folder '" + file + "/frames'"},
        {{"render", dir, "--out", dir + "/r", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '" + dir + "' is a folder, not a scene file\n"},
        // The render reads the scene's settings before its import: never from a pipe either.
        {{"render", pipe, "--out", dir + "/p", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '" + pipe + "' is a pipe, not a file"},
        {{"render", layer, "--out", dir + "/l", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: " + layer + ":2: expected Layer (a whole number from 1 to 8), not '99'\n"},
        {{"render", fps, "--out", dir + "/l", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: " + fps + ":2: maxFps 5 is outside its range 10 to 1000\n"},
        {{"render", utf16, "--out", dir + "/u", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: " + utf16 + ": the file is in UTF-16LE; scene descriptions are read in UTF-8"},
        {{"render", utf16be, "--out", dir + "/u", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: " + utf16be + ": the file is in UTF-16BE;"},
        {{"save", utf32, dir + "/u.vpsc", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: " + utf32 + ": the file is in UTF-32LE;"},
        {{"preview", "--play", dir + "/none.lpv", "--settings", "/dev/zero", "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '/dev/zero' is a device or a socket, not a settings file (.lpp)\n"},
        {{"preview", "--play", dir + "/none.lpv", "--settings", settings, "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '" + settings +
             "' is not a settings file: the Super Preview's settings files end in .lpp\n"},
        {{"preview", "--play", dir + "/none.lpv", "--settings", dir, "--plugin", kPlugin},
         host::kExitScene,
         "vorpane: '" + dir + "' is a folder, not a settings file (.lpp)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "exit " << row.code << ": " << row.says);
        const host_test::Run run = Vorpane(dir, row.args);
        EXPECT_EQ(run.code, row.code) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
    EXPECT_NE(Vorpane(dir, {"--help"}).out.find("usage: vorpane --help"), std::string::npos);
}

// A scene that does not open is said in the system's words whatever its name (a description, a
// file of another program, no extension), also when it is a saved scene's source or a
// description's import, before anything reads it.
TEST(VorpaneCommandTest, AMissingSceneIsSaidInTheSystemsWords) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    WriteFile(folder.PathOf("file"), "not a folder");
    const std::string gone = folder.PathOf("gone.vpscene");
    WriteFile(gone, "box A 1 1 1\n");
    const std::string saved = folder.PathOf("saved.vpsc");
    ASSERT_EQ(Vorpane(dir, {"save", gone, saved, "--plugin", kPlugin}).code, host::kExitDone);
    std::filesystem::remove(gone);
    const std::string importing = folder.PathOf("importing.vpscene");
    WriteFile(importing, "import \"none.glb\"\n");
    const std::string missing = ": No such file or directory\n";
    const std::string throughFile = ": Not a directory\n";
    const struct {
        std::string scene;
        std::string says;
    } rows[] = {
        {dir + "/nonexist", "cannot read '" + dir + "/nonexist'" + missing},
        {dir + "/nonexist.vpscene", "cannot read '" + dir + "/nonexist.vpscene'" + missing},
        {dir + "/nonexist.glb", "cannot read '" + dir + "/nonexist.glb'" + missing},
        {dir + "/file/x", "cannot read '" + dir + "/file/x'" + throughFile},
        {dir + "/file/x.vpscene", "cannot read '" + dir + "/file/x.vpscene'" + throughFile},
        {dir + "/file/x.obj", "cannot read '" + dir + "/file/x.obj'" + throughFile},
        {saved, saved + ": its source: cannot read '" + gone + "': No such file or directory"},
        {importing, importing + ":1: cannot import '" + dir + "/none.glb'" + missing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scene);
        const host_test::Run run =
            Vorpane(dir, {"save", row.scene, dir + "/out.vpsc", "--plugin", kPlugin});
        EXPECT_EQ(run.code, host::kExitScene);
        EXPECT_NE(run.err.find("vorpane: " + row.says), std::string::npos) << run.err;
    }
}

// A usage error is two lines: the error, and where the help is; the help itself is not printed.
TEST(VorpaneCommandTest, UsageErrorsAreTwoLines) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string hint = "run 'vorpane --help' for the commands and options\n";
    struct Row {
        std::initializer_list<std::string> args;
        std::string error;
    };
    const Row rows[] = {
        {{}, "no command"},
        {{"render", kExample}, "render needs --out DIR"},
        {{"render", kExample, "--out", dir, "--frames", "2"},
         "--frames and --screenshot are for preview"},
        {{"preview", "--play", "a.lpv", "--seek", "-1"}, "--seek takes seconds from 0 to 400000"},
        {{"render", kExample, "--out", dir, "--colour"}, "unknown option '--colour'"},
        // The options' own checks, and a command given options it does not take: the first
        // in the order of the options table is said.
        {{"preview", kExample, "--screenshot"}, "--screenshot needs a file"},
        {{"preview", kExample, "--settings", ""}, "--settings needs a file"},
        {{"preview", kExample, "--play", "--frames", "2"}, "--play needs stream files"},
        {{"render", kExample, "--out", dir, "--import-seconds", "0"},
         "--import-seconds takes a whole number from 1 to 86400"},
        {{"--help", "--frames", "0"}, "--frames takes a whole number from 1 to 100000"},
        {{"preview", kExample, "--seek", "1"}, "--seek needs --play"},
        {{"render", kExample, "--out", dir, "--settings", "a.lpp"}, "--settings is for preview"},
        {{"save", kExample, "f", "--show", "--render"}, "--render is for preview"},
        {{"open", kExample, "--device", "", "--lock"},
         "--layout, --active, --lock and --redraws are for interactive"},
        {{"open", kExample, "--device", "", "--show"},
         "--device needs a name: a controller's name or address (0.0.0.0 for any)"},
        {{"paint", "--play", "a.lpv"}, "--play and --seek are for preview"},
    };
    for (const Row& row : rows) {
        const host_test::Run run = Vorpane(dir, row.args);
        EXPECT_EQ(run.code, host::kExitUsage) << row.error;
        EXPECT_EQ(run.err, "vorpane: " + row.error + "\n" + hint);
    }
}

// SIGINT and SIGTERM stop a render at its next step: the progress line is ended, one line says
// where it stopped, that the earlier outputs are kept and where its own are, and the exit code
// is 128 + the signal; the frames of the render before are as they were.
TEST(VorpaneCommandTest, ASignalStopsARenderAndSaysSo) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string scene = folder.PathOf("show.vpscene");
    const std::string out = folder.PathOf("out");
    WriteFile(scene, "box A 1 1 1\nrange 0 3\nrender size 32 24 frames range\n");
    ASSERT_EQ(Vorpane(dir, {"render", scene, "--out", out, "--plugin", kPlugin}).code,
              host::kExitDone);
    const auto framesNow = [&out] {
        std::vector<std::pair<std::string, std::string>> frames;
        for (const auto& entry : std::filesystem::directory_iterator(out + "/frames")) {
            if (entry.path().filename() == kRecord) {
                continue;
            }
            frames.emplace_back(entry.path().filename().string(), ReadFile(entry.path().string()));
        }
        std::sort(frames.begin(), frames.end());
        return frames;
    };
    const auto earlier = framesNow();
    ASSERT_EQ(earlier.size(), 4u);
    // Far more frames than the test waits for.
    WriteFile(scene, "box A 1 1 1\nrange 0 1000000\nrender size 32 24 frames range\n");
    const std::regex said(
        R"(vorpane: stopped by (SIGINT|SIGTERM) after frame (\d+) \((\d+) frames done\): the )"
        R"(earlier outputs are left as they were; what it made is kept apart in )" +
        out + R"(/frames\.partial \((\d+) frames\)\n$)");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        // The partial frames of the render stopped before go, so that the wait below sees this
        // render's.
        std::filesystem::remove_all(out + "/frames.partial");
        const pid_t pid = host_test::StartVorpane(
            dir, {"render", scene, "--out", out, "--plugin", kPlugin, "--quiet"});
        ASSERT_GT(pid, 0);
        // Off a terminal even --quiet says nothing per frame: the partial frames tell how far
        // the render has come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string third = out + "/frames.partial/show0002.png";
        while (!std::filesystem::exists(third) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(kill(pid, signal), 0);
        const host_test::Run run = host_test::FinishVorpane(pid, dir, std::chrono::seconds(60));
        EXPECT_EQ(run.code, host::kExitStopped + signal) << run.err;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.err, match, said)) << run.err;
        EXPECT_EQ(match[1], signal == SIGINT ? "SIGINT" : "SIGTERM");
        // The frame it names is the last of those done, and they are what it kept.
        EXPECT_EQ(std::stol(match[2]) + 1, std::stol(match[3]));
        EXPECT_EQ(match[3], match[4]);
        EXPECT_GE(std::stol(match[3]), 3);
        EXPECT_EQ(framesNow(), earlier);
    }
}

// The renderer's words keep their sense, its system texts of Win32 errors in the C library's
// words; a folder whose place a file takes is "Not a directory", a file's place a folder takes
// "Is a directory".
TEST(VorpaneCommandTest, ReasonsInLinuxWords) {
    const struct {
        std::string said;
        std::string words;
    } texts[] = {
        {"There is not enough space on the disk.", "No space left on device"},
        {"There is not enough space on the disk.\r\n", "No space left on device\r\n"},
        {"the outputs an earlier render left cannot be completed (out/a.swf: Access is denied.); "
         "the folder is left as it was",
         "the outputs an earlier render left cannot be completed (out/a.swf: Permission denied); "
         "the folder is left as it was"},
        {"The media is write protected.", "Read-only file system"},
        {"another render is writing into this folder",
         "another render is writing into this folder"},
        {"", ""},
    };
    for (const auto& text : texts) {
        EXPECT_EQ(host::InLinuxWords(text.said), text.words);
    }
    TempFolder folder;
    folder.MakeFile("out/frames", "a file where the frames go");
    std::filesystem::create_directories(folder.PathOf("out/show.swf"));
    const struct {
        std::string path;
        host::OutputKind kind;
        std::string reason;
    } outputs[] = {
        {folder.PathOf("out/frames"), host::OutputKind::kFolder, "Not a directory"},
        {folder.PathOf("out/frames/show0000.png"), host::OutputKind::kFile, "Not a directory"},
        {folder.PathOf("out/show.swf"), host::OutputKind::kFile, "Is a directory"},
        {folder.PathOf("out/show.swf"), host::OutputKind::kFolder, ""},
        {folder.PathOf("none/show.swf"), host::OutputKind::kFile, "No such file or directory"},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.path);
        EXPECT_EQ(host::WriteFailureReason(output.path, output.kind), output.reason);
    }
}

// The listener of the renderer's boxes of files it cannot write lets the boxes show as windows
// where the responder it replaced does (a run on a screen), and still keeps the file of such a box
// shown there; every other box, answered or shown, reaches the responder it replaced.
TEST(VorpaneCommandTest, OutputFailureBoxesGiveWayAndStillHear) {
    class Recorder final : public MessageBoxResponder {
    public:
        explicit Recorder(bool givesWay) : givesWay(givesWay) {}
        int Answer(const char* text, const char* /*caption*/, UINT /*type*/) override {
            answered.emplace_back(text);
            return IDOK;
        }
        [[nodiscard]] bool GivesWayToWindows() const noexcept override { return givesWay; }
        void ShownOnScreen(const char* text, const char*, UINT, int) override {
            shown.emplace_back(text);
        }
        bool givesWay;
        std::vector<std::string> answered;
        std::vector<std::string> shown;
    };
    const std::string writing = "Writing 'out/show.swf'\nfailed with:\n\nAccess is denied.";
    for (const bool givesWay : {true, false}) {
        SCOPED_TRACE(givesWay ? "replacing one that gives way" : "replacing one that answers");
        Recorder before(givesWay);
        MessageBoxResponder* const restored = SetMessageBoxResponder(&before);
        {
            host::OutputFailureBoxes boxes;
            EXPECT_EQ(boxes.GivesWayToWindows(), givesWay);
            boxes.ShownOnScreen(writing.c_str(), "vorPane max Renderer", MB_OK, IDOK);
            boxes.ShownOnScreen("Another box", "vorPane max Renderer", MB_OK, IDOK);
            EXPECT_EQ(boxes.Answer("A question", "Render", MB_OK), IDOK);
            ASSERT_EQ(boxes.Files().size(), 1u);
            EXPECT_EQ(boxes.Files()[0].path, "out/show.swf");
            EXPECT_EQ(boxes.Files()[0].said, "Access is denied.");
        }
        SetMessageBoxResponder(restored);
        EXPECT_EQ(before.shown, std::vector<std::string>{"Another box"});
        EXPECT_EQ(before.answered, std::vector<std::string>{"A question"});
    }
}

// One stop, one story, each row in a process of its own: while a render listens the first stop
// signal is noted and another one within a second of it is the same stop (a signal to the
// process and one to its group); a later one, or one while no render listens, ends the program
// at once, by that signal.
TEST(VorpaneCommandTest, AStopIsOneStop) {
    struct Row {
        const char* what;
        bool listening;
        std::vector<std::pair<int, int>> signals; ///< each signal, after a pause (milliseconds)
        int killedBy;                             ///< 0: the process lives on
        int caught;                               ///< StopSignals::Caught() then
    };
    const Row rows[] = {
        {"one SIGINT", true, {{SIGINT, 0}}, 0, SIGINT},
        {"SIGINT, then SIGTERM", true, {{SIGINT, 0}, {SIGTERM, 0}}, 0, SIGINT},
        {"SIGTERM, then SIGINT", true, {{SIGTERM, 0}, {SIGINT, 0}}, 0, SIGTERM},
        {"SIGINT to the process and to its group", true, {{SIGINT, 0}, {SIGINT, 0}}, 0, SIGINT},
        {"SIGINT, and SIGTERM more than a second later",
         true,
         {{SIGINT, 0}, {SIGTERM, 1100}},
         SIGTERM,
         0},
        // A terminal closed stops a render as SIGTERM does.
        {"one SIGHUP", true, {{SIGHUP, 0}}, 0, SIGHUP},
        {"SIGTERM while no render listens", false, {{SIGTERM, 0}}, SIGTERM, 0},
        {"SIGINT while no render listens", false, {{SIGINT, 0}}, SIGINT, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto run = [&row] {
            const host::StopSignals signals;
            std::optional<host::StopSignals::Listening> listening;
            if (row.listening) {
                listening.emplace();
            }
            for (const auto& [signal, pause] : row.signals) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                raise(signal);
            }
            std::_Exit(host::StopSignals::Caught());
        };
        if (row.killedBy != 0) {
            EXPECT_EXIT(run(), testing::KilledBySignal(row.killedBy), "");
        } else {
            EXPECT_EXIT(run(), testing::ExitedWithCode(row.caught), "");
        }
    }
}

// Sets an environment variable for the scope (the programs the test starts inherit it).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A render that the renderer refuses (and an interactive run) while no laser device is remembered
// says that one is needed
// and how to name one; an empty name is refused and nothing is stored; a named device is
// remembered.
TEST(VorpaneCommandTest, ALaserDeviceIsNeeded) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const ScopedVariable config("VORPANE_CONFIG_DIR", dir + "/config");
    const std::string failing = folder.PathOf("failing.vpscene");
    WriteFile(failing, "box A 1 1 1\nenv VP_TEST_RENDER_FAIL 1\n");

    host_test::Run run =
        Vorpane(dir, {"render", failing, "--out", dir + "/a", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitRenderFailed);
    EXPECT_NE(run.err.find("vorpane: a render needs a laser device, and none is remembered: "
                           "name one with --device NAME, a controller's name or address (0.0.0.0 "
                           "for any); it is remembered for later renders"),
              std::string::npos)
        << run.err;
    run = Vorpane(dir, {"interactive", failing, "--out", dir + "/i", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitRenderFailed);
    EXPECT_NE(run.err.find("vorpane: the interactive rendering needs a laser device, and none is "
                           "remembered: name one with --device NAME"),
              std::string::npos)
        << run.err;

    run =
        Vorpane(dir, {"render", failing, "--out", dir + "/b", "--device", "", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitUsage);
    EXPECT_EQ(ReadFile(dir + "/config/HKEY_CURRENT_USER.txt").find("LaserDevice"),
              std::string::npos)
        << "nothing stored";

    run = Vorpane(
        dir, {"render", failing, "--out", dir + "/c", "--device", "Laser 2", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitRenderFailed);
    EXPECT_NE(run.err.find("vorpane: the renderer did not start the render"), std::string::npos)
        << run.err;
    EXPECT_NE(ReadFile(dir + "/config/HKEY_CURRENT_USER.txt")
                  .find("\"LaserDevice\" = sz "
                        "\"Laser 2\""),
              std::string::npos);
}

// A render that fails at a frame leaves the frames of an earlier render as they were, keeps its
// own in DIR/frames.partial and says so; the next render that finishes moves its frames into
// DIR/frames, and the partial folder goes.
TEST(VorpaneCommandTest, AFailedRenderKeepsTheEarlierFrames) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string out = dir + "/out";
    const std::string earlier = out + "/frames/primitives0000.png";
    host_test::Run run = Vorpane(dir, {"render", kExample, "--out", out, "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.out.find("rendered 4 frames into '" + out + "/frames'"), std::string::npos)
        << run.out;
    EXPECT_FALSE(std::filesystem::exists(out + "/frames.partial"));
    WriteFile(earlier, "the earlier frame");

    {
        const ScopedVariable fail("VP_TEST_FRAME_FAIL", "20");
        run = Vorpane(dir, {"render", kExample, "--out", out, "--plugin", kPlugin});
    }
    EXPECT_EQ(run.code, host::kExitRenderFailed);
    EXPECT_NE(run.err.find("vorpane: rendering frame 20 failed\n"
                           "vorpane: the render did not finish: the earlier outputs are left as "
                           "they were, and what it made is kept apart:\n"
                           "  " +
                           out + "/frames.partial (2 frames)\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(earlier), "the earlier frame");
    std::vector<std::string> partial;
    for (const auto& entry : std::filesystem::directory_iterator(out + "/frames.partial")) {
        if (entry.path().filename() == kRecord) {
            continue;
        }
        partial.push_back(entry.path().filename().string());
    }
    std::sort(partial.begin(), partial.end());
    EXPECT_EQ(partial, (std::vector<std::string>{"primitives0000.png", "primitives0010.png"}));

    run = Vorpane(dir, {"render", kExample, "--out", out, "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_EQ(ReadFile(earlier).substr(1, 3), "PNG");
    EXPECT_FALSE(std::filesystem::exists(out + "/frames.partial"));
}

// The names of the files in `folder`, sorted, but the render's record of its pictures; empty when
// there is no such folder.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
        if (entry.path().filename() == kRecord) {
            continue;
        }
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kExampleFrames = {"primitives0000.png", "primitives0010.png",
                                                 "primitives0020.png", "primitives0030.png"};

// A finished render's frames replace the frames folder as a whole: what an earlier render left
// there (a longer render's frames) goes. A render that fails, or does not start,
// leaves no folder of its own behind, and an output folder it did not make stays.
TEST(VorpaneCommandTest, TheFramesFolderHoldsOneRendersFrames) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string out = dir + "/out";
    folder.MakeFile("out/frames/primitives0040.png", "a longer render's");
    host_test::Run run = Vorpane(dir, {"render", kExample, "--out", out, "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_EQ(NamesIn(out + "/frames"), kExampleFrames);
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"frames"}));

    // Named as the example, whose frames DIR/frames holds: a render of another scene there is
    // refused before it starts, for frames it did not make.
    folder.MakeFile("refused/primitives.vpscene", "box A 1 1 1\nenv VP_TEST_RENDER_FAIL 1\n");
    const std::string refused = folder.PathOf("refused/primitives.vpscene");
    const struct {
        const char* what;
        std::string scene;
        const char* failAt;
        int code;
    } rows[] = {
        {"the first frame fails", kExample, "0", host::kExitRenderFailed},
        {"the renderer does not start", refused, "", host::kExitRenderFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ScopedVariable fail("VP_TEST_FRAME_FAIL", row.failAt);
        run = Vorpane(dir, {"render", row.scene, "--out", dir + "/fresh", "--device", "Laser 2",
                            "--plugin", kPlugin});
        EXPECT_EQ(run.code, row.code) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/fresh")) << "a folder it made stays";
        run = Vorpane(
            dir, {"render", row.scene, "--out", out, "--device", "Laser 2", "--plugin", kPlugin});
        EXPECT_EQ(run.code, row.code) << run.err;
        EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"frames"}));
        EXPECT_EQ(NamesIn(out + "/frames"), kExampleFrames);
    }
}

// Starts a render of the example into `out` that stops itself at the stop point `variable`
// (its first), and waits until it has stopped there; its process id, or -1.
pid_t StartStoppedRender(const std::string& dir, const std::string& out, const char* variable,
                         bool quiet = true) {
    const ScopedVariable stop(variable, "1");
    std::vector<std::string> arguments = {"render", kExample, "--out", out, "--plugin", kPlugin};
    if (quiet) {
        arguments.emplace_back("--quiet");
    }
    const pid_t pid = host_test::StartVorpane(dir, arguments);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
        return -1;
    }
    return pid;
}

// The entries below `folder` with their bytes ("/" for a folder, "-> target" for a link).
std::vector<std::pair<std::string, std::string>> BytesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    std::error_code failure;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, failure);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = std::filesystem::relative(it->path(), folder).string();
        if (it->path().filename() == kRecord) {
            continue;
        }
        found.emplace_back(name, it->is_symlink()
                                     ? "-> " + std::filesystem::read_symlink(it->path()).string()
                                 : it->is_directory() ? std::string("/")
                                                      : ReadFile(it->path().string()));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The folders a render writes into are taken once: a name in its output folder (the folder
// itself included) swapped for a link to an outside folder while the render holds them (once it
// took the folder, before the scene is read; or with its frames written, before they go in
// place) leads the render nowhere: the outside folder stays byte for byte as it was, and a render
// that finished put its frames into the folder it took.
TEST(VorpaneCommandTest, FoldersSwappedDuringARenderAreNeverWrittenThrough) {
    const struct {
        const char* swapped; // in DIR; "" for DIR itself
        const char* stopAt;
        int code;
    } rows[] = {
        {"", "VORPANE_TEST_STOP_AT_TAKE", host::kExitDone},
        {"frames.partial", "VORPANE_TEST_STOP_AT_TAKE", host::kExitOutput},
        {"frames", "VORPANE_TEST_STOP_AT_TAKE", host::kExitOutput},
        {"", "VORPANE_TEST_STOP_AT_REPLACE", host::kExitDone},
        // The link put at DIR/frames is kept (as a name) and said.
        {"frames", "VORPANE_TEST_STOP_AT_REPLACE", host::kExitOutput},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("'") + row.swapped + "' at " + row.stopAt);
        TempFolder folder;
        const std::string dir = folder.Path().string();
        const std::string out = dir + "/DIR";
        folder.MakeFile("DIR/frames/primitives0000.png", "earlier frame");
        folder.MakeFile("DIR/frames.partial/primitives0010.png", "earlier partial frame");
        folder.MakeFile("outside/holiday.png", "holiday");
        folder.MakeFile("outside/primitives0010.png", "the user's");
        folder.MakeFile("outside/frames/primitives0020.png", "the user's too");
        const auto before = BytesBelow(dir + "/outside");
        const pid_t pid = StartStoppedRender(dir, out, row.stopAt, false);
        ASSERT_GT(pid, 0);
        const std::string swapped = *row.swapped != '\0' ? out + "/" + row.swapped : out;
        std::filesystem::rename(swapped, dir + "/moved");
        std::filesystem::create_directory_symlink(dir + "/outside", swapped);
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        const host_test::Run run = host_test::FinishVorpane(pid, dir, std::chrono::seconds(120));
        EXPECT_EQ(run.code, row.code) << run.err;
        EXPECT_EQ(BytesBelow(dir + "/outside"), before);
        if (run.code == host::kExitDone && *row.swapped == '\0') {
            EXPECT_EQ(NamesIn(dir + "/moved/frames"), kExampleFrames);
            // The summary names where the frames are, not the folder DIR now leads to.
            EXPECT_NE(run.out.find("rendered 4 frames into '" +
                                   std::filesystem::canonical(dir + "/moved").string() +
                                   "/frames' ('" + out +
                                   "' no longer leads to the folder the render took)\n"),
                      std::string::npos)
                << run.out;
        }
    }
}

// A stop signal that comes while a render puts its set in place (stopped there by
// VORPANE_TEST_STOP_AT_REPLACE) lets it finish that: the frames are in place whole, one line says
// that the render was stopped after that, and the run ends with the signal's code.
TEST(VorpaneCommandTest, AStopAtTheCommitIsSaidOnceTheSetIsInPlace) {
    const struct {
        int signal;
        const char* name;
    } rows[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string dir = folder.Path().string();
        const pid_t pid = StartStoppedRender(dir, dir + "/out", "VORPANE_TEST_STOP_AT_REPLACE");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, row.signal), 0);
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        const host_test::Run run = host_test::FinishVorpane(pid, dir, std::chrono::seconds(120));
        EXPECT_EQ(run.code, host::kExitStopped + row.signal) << run.err;
        EXPECT_NE(run.err.find(std::string("vorpane: stopped by ") + row.name +
                               " after the render's outputs were put in place\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(NamesIn(dir + "/out/frames"), kExampleFrames);
    }
}

// A render refused a folder it made, because another render took it in between, removes
// nothing: the other render's frames go into the folder it holds, and a third render after it
// finds one render's frames there.
TEST(VorpaneCommandTest, ARefusedRenderRemovesNoFolder) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string out = dir + "/fresh";
    const pid_t maker = StartStoppedRender(dir, out, "VORPANE_TEST_STOP_BEFORE_TAKE");
    ASSERT_GT(maker, 0);
    ASSERT_TRUE(std::filesystem::is_directory(out));
    TempFolder winnerFiles;
    const pid_t winner =
        StartStoppedRender(winnerFiles.Path().string(), out, "VORPANE_TEST_STOP_AT_TAKE");
    ASSERT_GT(winner, 0);
    ASSERT_EQ(kill(maker, SIGCONT), 0);
    host_test::Run run = host_test::FinishVorpane(maker, dir, std::chrono::seconds(120));
    EXPECT_EQ(run.code, host::kExitOutput) << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(out)) << "the refused render removed it";
    ASSERT_EQ(kill(winner, SIGCONT), 0);
    run = host_test::FinishVorpane(winner, winnerFiles.Path().string(), std::chrono::seconds(120));
    EXPECT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_EQ(NamesIn(out + "/frames"), kExampleFrames);
    run = Vorpane(dir, {"render", kExample, "--out", out, "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"frames"}));
    EXPECT_EQ(NamesIn(out + "/frames"), kExampleFrames);
}

// Frames whose folder is on another file system (a tmpfs mounted there) are copied onto it and
// renamed within it: the render ends complete, and the folder holds its frames alone.
TEST(VorpaneCommandTest, FramesOnAnotherFileSystemEndComplete) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    if (host_test::FinishVorpane(host_test::StartProgram(dir, {"/usr/bin/unshare", "-m", "true"}),
                                 dir)
            .code != 0) {
        GTEST_SKIP() << "no mount namespace can be made here (it takes root)";
    }
    folder.MakeFile("out/frames/primitives0040.png", "a longer render's");
    const std::string script = R"(
mount -t tmpfs -o size=16m tmpfs "$1/frames" || exit 90
echo "an earlier frame" > "$1/frames/primitives0040.png"
"$2" render "$3" --out "$1" --plugin "$4" > "$1/../render.out" 2> "$1/../render.err"
code=$?
ls "$1/frames" > "$1/../listing.txt"
grep -q " $1/frames tmpfs " /proc/mounts || exit 91
exit $code
)";
    const host_test::Run run = host_test::FinishVorpane(
        host_test::StartProgram(dir, {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                                      dir + "/out", VP_VORPANE, kExample, kPlugin}),
        dir);
    EXPECT_EQ(run.code, host::kExitDone) << ReadFile(dir + "/render.err") << run.err;
    std::string expected;
    for (const std::string& frame : kExampleFrames) {
        expected += frame + "\n";
    }
    EXPECT_EQ(ReadFile(dir + "/listing.txt"), expected);
}

// A saved scene holds its source relative to itself: a folder holding both moves and still
// renders; the saved file alone moves and is read from where it was saved from; when neither
// place holds the source, the failure names the saved file and both places.
TEST(VorpaneCommandTest, SavedScenesTravel) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    folder.MakeFile("show/scene.vpscene", "box A 1 1 1\n");
    std::filesystem::create_directory(dir + "/show/saved");
    host_test::Run run = Vorpane(dir, {"save", dir + "/show/scene.vpscene",
                                       dir + "/show/saved/scene.vps", "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(ReadFile(dir + "/show/saved/scene.vps").find(std::string("../scene.vpscene") + '\0'),
              std::string::npos);

    std::filesystem::rename(dir + "/show", dir + "/moved");
    run = Vorpane(
        dir, {"render", dir + "/moved/saved/scene.vps", "--out", dir + "/a", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.out.find("scene '" + dir + "/moved/scene.vpscene'"), std::string::npos)
        << run.out;

    std::filesystem::rename(dir + "/moved", dir + "/show");
    std::filesystem::create_directory(dir + "/elsewhere");
    std::filesystem::rename(dir + "/show/saved/scene.vps", dir + "/elsewhere/scene.vps");
    run = Vorpane(
        dir, {"render", dir + "/elsewhere/scene.vps", "--out", dir + "/b", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.out.find("scene '" + dir + "/show/scene.vpscene'"), std::string::npos) << run.out;

    std::filesystem::remove(dir + "/show/scene.vpscene");
    run = Vorpane(
        dir, {"render", dir + "/elsewhere/scene.vps", "--out", dir + "/c", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitScene);
    EXPECT_NE(run.err.find("vorpane: " + dir + "/elsewhere/scene.vps: its source: cannot read '" +
                           dir + "/scene.vpscene'"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("(looked for at '" + dir + "/scene.vpscene' or '" + dir +
                           "/show/scene.vpscene')"),
              std::string::npos)
        << run.err;
}

// The renderer's warnings in the host's log follow the summary on stderr, also when quiet, and
// leave the exit code 0; its other entries are not shown.
TEST(VorpaneCommandTest, RendererWarningsFollowTheSummary) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string scene = folder.PathOf("noticed.vpscene");
    WriteFile(scene, "box A 1 1 1\nenv VP_TEST_RENDER_NOTICE 1\n");
    const host_test::Run runs[] = {
        Vorpane(dir, {"render", scene, "--out", dir + "/out", "--plugin", kPlugin}),
        Vorpane(dir, {"render", scene, "--out", dir + "/quiet", "--plugin", kPlugin, "--quiet"}),
    };
    for (const host_test::Run& run : runs) {
        EXPECT_EQ(run.code, host::kExitDone) << run.err;
        EXPECT_NE(run.err.find("vorpane: Test Renderer: Frame 0: no laser picture\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Test Renderer: rendered"), std::string::npos) << run.err;
    }
    EXPECT_NE(runs[0].out.find("rendered 1 frame into"), std::string::npos) << runs[0].out;
    EXPECT_EQ(runs[1].out.find("rendered"), std::string::npos) << runs[1].out;
}

// A saved scene holds its source and the chunks of the renderer and of the classes that keep
// data; rendering it reads the source again.
TEST(VorpaneCommandTest, SavesAndRendersASavedScene) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string saved = folder.PathOf("example.vps");
    host_test::Run run = Vorpane(dir, {"save", kExample, saved, "--plugin", kPlugin, "--quiet"});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_EQ(run.out, "") << "quiet";
    const std::string bytes = ReadFile(saved);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "VPSC");
    EXPECT_NE(bytes.find(kExample), std::string::npos) << "the source's path";
    EXPECT_NE(bytes.find("show.ani"), std::string::npos) << "the renderer's chunk";
    // The renderer reads the host's names of files in the system's form.
    EXPECT_NE(bytes.find(WindowsPath(saved) + '\0'), std::string::npos)
        << "the renderer saves with the scene named as the file it is saved to";

    run = Vorpane(dir, {"render", saved, "--out", dir + "/frames", "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.out.find("scene '" + kExample + "': 6 nodes"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/frames/frames/example0030.png"));

    // A saved scene whose source is gone cannot be read.
    const std::string moved = folder.PathOf("moved.vpscene");
    WriteFile(moved, "box A 1 1 1\n");
    ASSERT_EQ(Vorpane(dir, {"save", moved, saved, "--plugin", kPlugin}).code, host::kExitDone);
    std::filesystem::remove(moved);
    run = Vorpane(dir, {"render", saved, "--out", dir + "/gone", "--plugin", kPlugin});
    EXPECT_EQ(run.code, host::kExitScene);
    EXPECT_NE(run.err.find("cannot read '" + moved + "'"), std::string::npos) << run.err;
}

// No command loses what it reads, and no name goes elsewhere than it says: a render that would
// replace a folder holding its scene, a file the scene imports (through a link too), a file an
// import reads beside it (a glTF's buffer, an OBJ's materials), a texture an import's materials
// name or the program's settings, a save over the scene's source, a file it imports, one such
// companion, a texture or the program's settings, a name on a drive
// that stands for no folder, and a folder whose name the renderer would split at a backslash are
// refused before anything is written; the files stay byte for byte.
TEST(VorpaneCommandTest, NothingItReadsIsLost) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string box = "box A 1 1 1\n";
    const std::string triangle = "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::filesystem::create_directories(dir + "/inside/frames");
    std::filesystem::create_directories(dir + "/imports/out/frames");
    std::filesystem::create_directories(dir + "/linked/frames");
    std::filesystem::create_directories(dir + "/config/out/frames/settings");
    std::filesystem::create_directories(dir + "/beside");
    std::filesystem::create_directories(dir + "/mine");
    std::filesystem::create_directories(dir + "/through");
    std::filesystem::create_directories(dir + "/saves");
    std::filesystem::create_directories(dir + "/drive");
    std::filesystem::create_directories(dir + "/back\\slash");
    std::filesystem::create_directories(dir + "/companions/frames");
    std::filesystem::create_directories(dir + "/textures/frames");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"inside/frames/s.vpscene", box},
        {"imports/show.vpscene", "import out/frames/tri.obj\n"},
        {"imports/out/frames/tri.obj", triangle},
        {"linked/frames/s.vpscene", box},
        {"config/s.vpscene", box},
        {"config/out/frames/settings/HKEY_CURRENT_USER.txt", "[\\Software]\n"},
        {"beside/s.vpscene", box},
        {"mine/s.vpscene", box},
        {"saves/s.vpscene", box},
        {"saves/imp.vpscene", "import tri.obj\n"},
        {"saves/tri.obj", triangle},
        {"saves/p.glb", ReadFile(std::string(VP_SOURCE_DIR) + "/examples/primitives.glb")},
        {"drive/s.vpscene", box + "renderer swfOutput=on swfFile=\"Q:\\\\out\\\\x.swf\"\n"},
        {"back\\slash/s.vpscene", box + "renderer swfOutput=on swfFile=movie.swf\n"},
        // Imports whose companions lie in the frames' folder of the render into their folder.
        {"companions/tri.gltf", host_test::TriangleGltf("frames/tri.bin")},
        {"companions/frames/tri.bin", host_test::TriangleBuffer()},
        {"companions/obj.vpscene", "import tri.obj\n"},
        {"companions/tri.obj", "mtllib frames/tri.mtl\n" + triangle},
        {"companions/frames/tri.mtl", "newmtl red\nKd 1 0 0\n"},
        // A glTF whose material's texture lies in the frames' folder of the render into its
        // folder, and an OBJ whose materials name a texture.
        {"textures/wood.gltf", host_test::TriangleGltf("tri.bin", "frames/wood.png")},
        {"textures/tri.bin", host_test::TriangleBuffer()},
        {"textures/frames/wood.png", "the user's picture"},
        {"textures/obj.vpscene", "import tri.obj\n"},
        {"textures/tri.obj", "mtllib tri.mtl\nusemtl red\n" + triangle},
        {"textures/tri.mtl", "newmtl red\nKd 1 0 0\nmap_Kd bark.png\n"},
        {"textures/bark.png", "the user's bark"},
    };
    for (const auto& [name, text] : files) {
        WriteFile(dir + "/" + name, text);
    }
    ASSERT_EQ(symlink("linked/frames/s.vpscene", (dir + "/link.vpscene").c_str()), 0);
    ASSERT_EQ(symlink("s.vpscene", (dir + "/saves/link.vpscene").c_str()), 0);
    ASSERT_EQ(symlink("../mine", (dir + "/through/frames").c_str()), 0);
    unsetenv("VORPANE_DRIVE_Q");
    const char* config = std::getenv("VORPANE_CONFIG_DIR");
    const std::string ownConfig = config != nullptr ? config : "";
    struct Row {
        std::vector<std::string> args;
        int code;
        std::string says;                ///< a part of what it writes to stderr
        std::string configDir;           ///< VORPANE_CONFIG_DIR for the run; empty: as it is
        std::vector<std::string> absent; ///< what must not be there afterwards
    };
    const std::string wouldReplace = "vorpane: the render would replace '";
    const auto at = [&dir](const std::string& name) { return dir + "/" + name; };
    const Row rows[] = {
        {{"render", at("inside/frames/s.vpscene"), "--out", at("inside")},
         host::kExitOutput,
         wouldReplace + at("inside/frames") + "', which holds '" + at("inside/frames/s.vpscene") +
             "' (the scene): a render never deletes what it reads, and this one wrote nothing",
         "",
         {"inside/frames.partial"}},
        {{"render", at("imports/show.vpscene"), "--out", at("imports/out")},
         host::kExitOutput,
         wouldReplace + at("imports/out/frames") + "', which holds '" +
             at("imports/out/frames/tri.obj") + "' (a file the scene imports)",
         "",
         {"imports/out/frames.partial"}},
        {{"render", at("link.vpscene"), "--out", at("linked")},
         host::kExitOutput,
         wouldReplace + at("linked/frames") + "', which holds '" + at("link.vpscene") +
             "' (the scene)",
         "",
         {"linked/frames.partial"}},
        {{"render", at("config/s.vpscene"), "--out", at("config/out")},
         host::kExitOutput,
         wouldReplace + at("config/out/frames") + "', which holds '" +
             at("config/out/frames/settings") + "' (the program's settings",
         dir + "/config/out/frames/settings",
         {"config/out/frames.partial"}},
        // The frames' folder a link to the scene's: refused as a link before the scene is read.
        {{"render", at("mine/s.vpscene"), "--out", at("through")},
         host::kExitOutput,
         "vorpane: '" + at("through/frames") + "' is a symbolic link",
         "",
         {"through/frames.partial"}},
        // The scene beside the frames' folder is not in it.
        {{"render", at("beside/s.vpscene"), "--out", at("beside")}, host::kExitDone, "", "", {}},
        {{"save", at("saves/s.vpscene"), at("saves/s.vpscene")},
         host::kExitScene,
         "vorpane: '" + at("saves/s.vpscene") +
             "' is the scene's source (the file it is read from): saving over it would lose "
             "the scene, and nothing was written",
         "",
         {}},
        {{"save", at("saves/s.vpscene"), at("saves/./s.vpscene")},
         host::kExitScene,
         "'" + at("saves/./s.vpscene") + "' is the scene's source",
         "",
         {}},
        {{"save", at("saves/s.vpscene"), at("saves/link.vpscene")},
         host::kExitScene,
         "'" + at("saves/link.vpscene") + "' is the scene's source",
         "",
         {}},
        {{"setup", at("saves/s.vpscene"), "--save", at("saves/s.vpscene")},
         host::kExitScene,
         "'" + at("saves/s.vpscene") + "' is the scene's source",
         "",
         {}},
        {{"save", at("saves/p.glb"), at("saves/p.glb")},
         host::kExitScene,
         "'" + at("saves/p.glb") + "' is the scene's source",
         "",
         {}},
        {{"save", at("saves/imp.vpscene"), at("saves/tri.obj")},
         host::kExitScene,
         "'" + at("saves/tri.obj") + "' is a file the scene imports",
         "",
         {}},
        {{"render", at("companions/tri.gltf"), "--out", at("companions")},
         host::kExitOutput,
         wouldReplace + at("companions/frames") + "', which holds '" +
             at("companions/frames/tri.bin") + "' (a file the import of '" +
             at("companions/tri.gltf") + "' reads)",
         "",
         {"companions/frames.partial"}},
        {{"render", at("companions/obj.vpscene"), "--out", at("companions")},
         host::kExitOutput,
         wouldReplace + at("companions/frames") + "', which holds '" +
             at("companions/frames/tri.mtl") + "' (a file the import of '" +
             at("companions/tri.obj") + "' reads)",
         "",
         {"companions/frames.partial"}},
        {{"save", at("companions/tri.gltf"), at("companions/frames/tri.bin")},
         host::kExitScene,
         "vorpane: '" + at("companions/frames/tri.bin") + "' is a file the import of '" +
             at("companions/tri.gltf") +
             "' reads: saving over it would lose the scene, and nothing was written",
         "",
         {}},
        {{"setup", at("companions/obj.vpscene"), "--save", at("companions/frames/tri.mtl")},
         host::kExitScene,
         "'" + at("companions/frames/tri.mtl") + "' is a file the import of '" +
             at("companions/tri.obj") + "' reads",
         "",
         {}},
        {{"render", at("textures/wood.gltf"), "--out", at("textures")},
         host::kExitOutput,
         wouldReplace + at("textures/frames") + "', which holds '" +
             at("textures/frames/wood.png") + "' (a texture the materials of '" +
             at("textures/wood.gltf") + "' name)",
         "",
         {"textures/frames.partial"}},
        {{"save", at("textures/wood.gltf"), at("textures/frames/wood.png")},
         host::kExitScene,
         "vorpane: '" + at("textures/frames/wood.png") + "' is a texture the materials of '" +
             at("textures/wood.gltf") + "' name: saving over it would lose the scene",
         "",
         {}},
        {{"setup", at("textures/obj.vpscene"), "--save", at("textures/bark.png")},
         host::kExitScene,
         "'" + at("textures/bark.png") + "' is a texture the materials of '" +
             at("textures/tri.obj") + "' name",
         "",
         {}},
        {{"save", at("saves/s.vpscene"), at("config/out/frames/settings/HKEY_CURRENT_USER.txt")},
         host::kExitScene,
         "'" + at("config/out/frames/settings/HKEY_CURRENT_USER.txt") +
             "' is the program's settings",
         dir + "/config/out/frames/settings",
         {}},
        // A saved scene is not its own source: saved again over itself, it stays one.
        {{"save", at("saves/s.vpscene"), at("saves/s.vps")}, host::kExitDone, "", "", {}},
        {{"save", at("saves/s.vps"), at("saves/s.vps")}, host::kExitDone, "", "", {}},
        {{"render", at("drive/s.vpscene"), "--out", at("drive/out")},
         host::kExitScene,
         "vorpane: " + at("drive/s.vpscene") +
             ":2: swfFile 'Q:\\out\\x.swf': the drive Q: stands for no "
             "folder here, and the name would be written at the top of the file system in its "
             "place; set VORPANE_DRIVE_Q to the folder it stands for",
         "",
         {"drive/out"}},
        {{"render", at("beside/s.vpscene"), "--out", at("we\\ird")},
         host::kExitOutput,
         "vorpane: the output folder '" + at("we\\ird") +
             "' cannot be given to the renderer: it holds a '\\', "
             "which the renderer's file names take for a separator; nothing was written",
         "",
         {"we\\ird", "we"}},
        // `open` renders nothing until File > Render: it says what it did not do.
        {{"open", at("beside/s.vpscene"), "--out", at("we\\ird")},
         host::kExitOutput,
         "vorpane: the output folder '" + at("we\\ird") +
             "' cannot be given to the renderer: it holds a '\\', "
             "which the renderer's file names take for a separator; the scene was not opened, as "
             "File > Render would render into it (give --out another folder)",
         "",
         {"we\\ird", "we"}},
        {{"render", at("back\\slash/s.vpscene"), "--out", at("bs")},
         host::kExitScene,
         "vorpane: " + at("back\\slash/s.vpscene") +
             ": the output name 'movie.swf' is relative to the scene's folder '" +
             at("back\\slash") + "', which cannot be given to the renderer: it holds a '\\'",
         "",
         {"bs", "back"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.args[0] << " " << row.args[1] << " " << row.args[2]);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--plugin", kPlugin, "--quiet"});
        if (!row.configDir.empty()) {
            setenv("VORPANE_CONFIG_DIR", row.configDir.c_str(), 1);
        }
        const host_test::Run run =
            host_test::FinishVorpane(host_test::StartVorpane(dir, args), dir);
        if (config != nullptr) {
            setenv("VORPANE_CONFIG_DIR", ownConfig.c_str(), 1);
        } else {
            unsetenv("VORPANE_CONFIG_DIR");
        }
        EXPECT_EQ(run.code, row.code) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Render Setup window is shown"), std::string::npos)
            << "a refused setup opens no window";
        for (const auto& [name, text] : files) {
            EXPECT_EQ(ReadFile(dir + "/" + name), text) << name;
        }
        for (const std::string& name : row.absent) {
            EXPECT_FALSE(std::filesystem::exists(dir + "/" + name)) << name;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/beside/frames/s0000.png"));
}

// `setup` opens the Render Setup window over the host's; headless it closes as it is, and the
// scene is saved with the renderer's settings when asked.
TEST(VorpaneCommandTest, SetupOpensTheRenderSetupWindow) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string saved = folder.PathOf("setup.vps");
    const host_test::Run run =
        Vorpane(dir, {"setup", kExample, "--save", saved, "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.err.find("the renderer has no Render Setup page"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no input for the Render Setup window"), std::string::npos) << run.err;
    EXPECT_NE(ReadFile(saved).find("show.ani"), std::string::npos) << "the renderer's chunk";
}

TEST(VorpaneCommandTest, RendersTheScenesOfAnIndependentTool) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    for (const char* name : {"boxes_10k", "knot_10k", "planes_10k", "spheres_10k"}) {
        SCOPED_TRACE(name);
        const std::string scene =
            std::string(VP_SOURCE_DIR) + "/tests/host/scenes/" + name + ".glb";
        const host_test::Run run =
            Vorpane(dir, {"render", scene, "--out", dir + "/" + name, "--plugin", kPlugin});
        EXPECT_EQ(run.code, host::kExitDone) << run.err;
        EXPECT_NE(run.out.find("640 x 640, 30 fps, view: camera 'Camera'"), std::string::npos)
            << "the render takes the aspect of the file's camera, 1:1\n"
            << run.out;
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name + "/frames/" + name + "0000.png"));
    }
}

// A scene whose nodes hang in a chain 10,000 deep loads, lists, renders and saves: nothing walks
// the tree on the call stack, and the listing indents no further than 32 levels.
TEST(VorpaneCommandTest, ADeepChainOfNodesRendersAndSaves) {
    TempFolder folder;
    const std::string dir = folder.Path().string();
    const std::string scene = folder.PathOf("deep.vpscene");
    std::string text = "node N0\n";
    for (int i = 1; i < 10000; ++i) {
        text += "node N" + std::to_string(i) + " parent N" + std::to_string(i - 1) + "\n";
    }
    text += "box B 1 1 1 parent N9999\n";
    WriteFile(scene, text);
    host_test::Run run =
        Vorpane(dir, {"render", scene, "--out", dir + "/frames", "--plugin", kPlugin});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    EXPECT_NE(run.out.find("\n" + std::string(64, ' ') + "N31: group\n"), std::string::npos);
    EXPECT_NE(run.out.find("\n" + std::string(64, ' ') + "(level 33) N32: group\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("\n" + std::string(64, ' ') + "(level 10001) B: mesh, 12 triangles\n"),
              std::string::npos);
    EXPECT_LT(run.out.size(), 1000000u) << "the listing's lines grow with the depth";

    const std::string saved = folder.PathOf("deep.vps");
    run = Vorpane(dir, {"save", scene, saved, "--plugin", kPlugin, "--quiet"});
    ASSERT_EQ(run.code, host::kExitDone) << run.err;
    run = Vorpane(dir, {"render", saved, "--out", dir + "/saved", "--plugin", kPlugin, "--quiet"});
    EXPECT_EQ(run.code, host::kExitDone) << run.err;
}

// A run's outputs are judged together: two of one name, or one inside a folder or a file another
// replaces, meet (named both, as given), whatever path names them; outputs that lie only in the
// folder the run writes into, or beside each other, do not.
TEST(RenderCommandTest, OutputsThatMeetAreNamedTogether) {
    TempFolder temp;
    const std::filesystem::path dir = temp.Path() / "DIR";
    std::filesystem::create_directories(dir / "frames");
    std::filesystem::create_directory_symlink(dir, temp.Path() / "via");
    using Kind = RenderOutputPlace::Kind;
    const std::string out = dir.string();
    const std::vector<RenderOutputPlace> host = {
        {out, "output folder", Kind::Into},
        {out + "/frames", "frames' folder", Kind::Folder},
        {out + "/frames.partial", "partial frames' folder", Kind::Folder}};
    struct Case {
        const char* what;
        std::vector<RenderOutputPlace> renderer;
        std::string meeting; // empty: apart
    } const cases[] = {
        {"apart",
         {{out + "/show.swf", "movie", Kind::File}, {out + "/s.CATL", "pictures", Kind::Folder}},
         ""},
        {"beside the frames", {{out + "/frames.swf", "movie", Kind::File}}, ""},
        {"a file at the frames' name",
         {{out + "/frames", "movie", Kind::File}},
         "'" + out + "/frames' (the frames' folder) and '" + out +
             "/frames' (the movie) are one name"},
        {"a file in the frames",
         {{out + "/frames/m.swf", "movie", Kind::File}},
         "'" + out + "/frames/m.swf' (the movie) lies in '" + out +
             "/frames' (the frames' folder), which the render replaces as a whole"},
        {"a file in the partial frames, by a path through a link and '..'",
         {{temp.Path().string() + "/via/x/../frames.partial/m.swf", "movie", Kind::File}},
         "'" + temp.Path().string() + "/via/x/../frames.partial/m.swf' (the movie) lies in '" +
             out +
             "/frames.partial' (the partial frames' folder), which the render replaces as "
             "a whole"},
        {"a file at the output folder's name",
         {{out + "/", "movie", Kind::File}},
         "'" + out + "' (the output folder) and '" + out + "/' (the movie) are one name"},
        {"two files of one name",
         {{out + "/x", "movie", Kind::File}, {out + "/./x", "animation", Kind::File}},
         "'" + out + "/x' (the movie) and '" + out + "/./x' (the animation) are one name"},
        {"a file in the pictures' folder",
         {{out + "/s.CATL/m.swf", "movie", Kind::File},
          {out + "/s.CATL", "pictures", Kind::Folder}},
         "'" + out + "/s.CATL/m.swf' (the movie) lies in '" + out +
             "/s.CATL' (the pictures), which the render replaces as a whole"},
        {"a file in another file",
         {{out + "/m.swf/c.ani", "animation", Kind::File}, {out + "/m.swf", "movie", Kind::File}},
         "'" + out + "/m.swf/c.ani' (the animation) lies in '" + out +
             "/m.swf' (the movie), which the render replaces as a whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RenderOutputPlace> all = host;
        all.insert(all.end(), c.renderer.begin(), c.renderer.end());
        EXPECT_EQ(host::RenderCommand::MeetingOf(all), c.meeting);
    }

    // Through a bind mount of DIR (in a mount namespace of a child of its own, as root): the
    // strings differ, the folders are one.
    const std::filesystem::path view = temp.Path() / "view";
    std::filesystem::create_directory(view);
    const struct {
        std::string movie;
        std::string meeting;
    } mounted[] = {
        {view.string() + "/frames/m.swf",
         "'" + view.string() + "/frames/m.swf' (the movie) lies in '" + out +
             "/frames' (the frames' folder), which the render replaces as a whole"},
        {view.string() + "/frames.partial",
         "'" + out + "/frames.partial' (the partial frames' folder) and '" + view.string() +
             "/frames.partial' (the movie) are one name"},
        {view.string() + "/m.swf", ""},
    };
    for (const auto& c : mounted) {
        SCOPED_TRACE(c.movie);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(out.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                ::_exit(99);
            }
            std::vector<RenderOutputPlace> all = host;
            all.push_back({c.movie, "movie", Kind::File});
            ::_exit(host::RenderCommand::MeetingOf(all) == c.meeting ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 99) {
            GTEST_SKIP() << "no mount namespace can be made here (not root)";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace
