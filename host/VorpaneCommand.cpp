#include "host/VorpaneCommand.h"

#include "host/CommandChecks.h"
#include "host/HostCommands.h"
#include "host/HostModifiers.h"
#include "host/HostScene.h"
#include "host/ImportedScene.h"
#include "host/PluginLoader.h"
#include "host/RenderSetupWindow.h"
#include "host/RendererSettings.h"
#include "host/SceneDescription.h"
#include "host/SceneFile.h"
#include "host/SceneImport.h"
#include "host/ViewportPicture.h"
#include "platform/classlib/Wnd.h"
#include "platform/controls/FileDialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Action.h"
#include "platform/host/Camera.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "platform/host/Time.h"
#include "platform/host/TriObject.h"
#include "platform/host/ViewportScene.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/UiDriver.h"
#include "platform/win/FolderLock.h"
#include "platform/win/Path.h"
#include "platform/win/Registry.h"
#include "platform/win/ReplaceSet.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

constexpr const char* kUsage =
    "usage: vorpane --help\n"
    "       vorpane save SCENE FILE [--plugin P] [--quiet]\n"
    "       vorpane render SCENE --out DIR [--device NAME] [--plugin P] [--show] [--quiet]\n"
    "       vorpane setup SCENE [--save FILE] [--plugin P] [--quiet]\n"
    "       vorpane preview SCENE [--device NAME] [--frames N] [--screenshot FILE] [--show]\n"
    "               [--plugin P] [--quiet]\n"
    "       vorpane preview SCENE --render --out DIR [--device NAME] [--frames N]\n"
    "               [--screenshot FILE] [--show] [--plugin P] [--quiet]\n"
    "       vorpane preview [SCENE] --play FILE.lpv... [--seek T] [--settings FILE.lpp]\n"
    "               [--frames N] [--screenshot FILE] [--plugin P] [--quiet]\n"
    "       vorpane interactive SCENE --out DIR [--layout 1|4] [--active N] [--lock]\n"
    "               [--redraws N] [--device NAME] [--plugin P] [--show] [--quiet]\n"
    "       vorpane open SCENE [--out DIR] [--device NAME] [--plugin P] [--quiet]\n"
    "       (all also take [--import-seconds S] [--import-memory MIB])\n"
    "\n"
    "SCENE is a scene description (.vpscene, or any text whose first statement is one of its\n"
    "keywords), a scene that `vorpane save` wrote, or a file of another 3-D program (glTF, FBX,\n"
    "OBJ, Collada, 3DS, PLY or STL).\n"
    "\n"
    "  save     loads the plug-in and the scene and writes the scene's chunks to FILE, with\n"
    "           its source and the output names the scene gave relative to itself written\n"
    "           relative to FILE, so that a folder holding both can move; a saved scene is\n"
    "           read from its source there, else from where it was saved from\n"
    "  render   loads the plug-in and the scene, prints what the scene holds and renders its\n"
    "           frames: the frame buffer of each into DIR/frames as a PNG file, and the\n"
    "           renderer's output files where the scene (or the Render Setup page) names\n"
    "           them, a relative name relative to the scene, the others into DIR under the\n"
    "           scene's name (vorPaneMaxDest, when it is set, puts them all into its folder).\n"
    "           A render that finished replaces DIR/frames as a whole (it holds this\n"
    "           render's frames alone), and its frames and the renderer's files change as\n"
    "           one: a render killed while it puts them in place is completed by the next\n"
    "           render into DIR. A render that does not finish leaves the earlier outputs as\n"
    "           they were and keeps its own under names with \".partial\" (DIR/frames.partial,\n"
    "           ...). One render at a time writes into DIR and into each folder of the\n"
    "           renderer's files: it holds their locks until its outputs are in place, and a\n"
    "           render started meanwhile into one of them writes nothing there and ends at\n"
    "           once with exit code 5, naming the folder. The renderer does not write the\n"
    "           ILDA, LDS and Lpv outputs: one that the scene or a vorPaneMax... variable\n"
    "           switches on is named as the render starts, and the render, complete\n"
    "           otherwise, ends with exit code 5. The summary names the laser device\n"
    "           and whether it answered: no answer is a warning, and an error when the\n"
    "           render sends its frames to the device.\n"
    "           The render keeps one frame buffer, as a 3-D host does: each PNG shows the\n"
    "           last laser frame drawn, so a frame in which no laser frame falls (the laser's\n"
    "           pace has passed it) shows the one before. Without a size of its own the\n"
    "           render takes the aspect of the file's camera, 640 pixels wide.\n"
    "  setup    loads the plug-in and the scene and opens the Render Setup window with the\n"
    "           renderer's page, where its output settings are edited (the outputs and their\n"
    "           files, the laser while rendering, the frame rates); OK or closing the window\n"
    "           keeps what the page holds, and --save FILE then writes the scene with it (as\n"
    "           save does). Without an X server (VORPANE_UI=x11) the window has no input and\n"
    "           closes as it is.\n"
    "  preview  loads the plug-in and the scene, opens the plug-in's Super Preview window\n"
    "           (its \"Super Preview\" action), converts the scene's current frame for it as a\n"
    "           render of that frame does (it needs a laser device as a render does, and writes\n"
    "           no output file), draws N frames in it (1 unless --frames) and writes the\n"
    "           window's picture to FILE as a PNG file when --screenshot is given;\n"
    "           with --render it renders the scene into DIR instead, as render does, with the\n"
    "           window showing each converted picture, and writes the window's picture after\n"
    "           each frame to DIR/preview (named as the frame buffer's PNG files);\n"
    "           with --play it plays the laser-preview stream files (dropped on the window,\n"
    "           in natural order, as one play-list) and, with --seek T, moves the host's time\n"
    "           slider to T seconds, which pauses the playback there; the scene may then be\n"
    "           left out. On a screen (VORPANE_UI=x11) the window plays on until it is closed,\n"
    "           and with --show it stays open after the render or the frames until it is\n"
    "           closed.\n"
    "           With --settings it first loads the window's settings file (.lpp: its look\n"
    "           and background images), as a file dropped on the window\n"
    "  interactive  loads the plug-in and the scene, switches the plug-in's interactive\n"
    "           rendering on (its \"Interactive Rendering\" action), redraws the viewports N\n"
    "           times (1 unless --redraws) and writes what the plug-in drew over each\n"
    "           viewport to DIR/viewport<1-4>.png: the laser picture over the viewport it\n"
    "           follows, its status text (printed, not drawn into the PNG); the viewports the\n"
    "           layout does not show are left out. A rendering that fails (a laser device\n"
    "           that does not answer) ends it with its error and code 1\n"
    "  open     loads the plug-in and the scene and keeps the host's windows open until the\n"
    "           main window is closed (on an X server, VORPANE_UI=x11): the viewports show\n"
    "           the scene, and the menu bar holds the host's \"File\" menu (Render into DIR,\n"
    "           \"out\" unless --out; Render Setup; Save Scene As; Exit) and the plug-in's\n"
    "           menus; the plug-in's shortcuts work wherever the host's windows have the\n"
    "           focus. Without an X server there is nothing to show, and it ends\n"
    "\n"
    "  --plugin P   the plug-in library (default: $VORPANE_PLUGIN, else libvorpanemax.so\n"
    "               beside the program)\n"
    "  --device N   the laser device the plug-in renders for (a controller's name or address;\n"
    "               0.0.0.0 for any), remembered as the device dialog remembers a choice; a\n"
    "               render (also a preview of a scene) needs one: without it the plug-in's\n"
    "               device dialog asks, which headless nobody can answer (the render then\n"
    "               stops)\n"
    "  --save FILE  after setup, write the scene with the settings of the page to FILE\n"
    "  --layout 1|4 interactive: one viewport (the active one) or four\n"
    "  --active N   interactive: viewport N (1 to 4) becomes the active one\n"
    "  --lock       interactive: \"Lock To Current View\" on the scene's active viewport first,\n"
    "               so that the rendering stays with it after --active\n"
    "  --show       render and interactive: afterwards keep the host's windows (its main\n"
    "               window with the menu bar and the four viewports) open until the main\n"
    "               window is closed, as open does; preview: keep the Super Preview window\n"
    "               open until it is closed (on an X server)\n"
    "  --quiet      print nothing but errors\n"
    "  --import-seconds S, --import-memory MIB\n"
    "               what the importer of other programs' files may take (60 s, 4096 MiB);\n"
    "               past that the file is refused\n"
    "\n"
    "The host's windows are shown on an X server when VORPANE_UI=x11 (the display of\n"
    "$DISPLAY), else they stay in the process.\n"
    "\n"
    "On the network the plug-in looks for laser controllers with UDP requests to port 8201: to\n"
    "the device's address alone when the device names one (10.0.0.7, \"Laser (10.0.0.7)\"),\n"
    "else by broadcast to 255.255.255.255; vorPaneMaxDiscoveryAddress and\n"
    "vorPaneMaxDiscoveryPort (or the registry values DiscoveryAddress and DiscoveryPort beside\n"
    "LaserDevice) send them elsewhere, and vorPaneMaxDiscoveryWindow (DiscoveryWindow) is how\n"
    "long, in seconds, a search waits for a controller that does not answer (1.5; one that\n"
    "answers ends it at once). A render waits for the device only when it sends it frames (the\n"
    "controller file, its memory, the laser while rendering). The controller that answers for\n"
    "the device is reached over TCP (port 8204, then the data port it names). With --device\n"
    "127.0.0.1 nothing leaves the machine.\n"
    "\n"
    "The renderer's warnings (frames whose conversion ended with a notice) follow the summary\n"
    "on stderr, also with --quiet.\n"
    "\n"
    "Exit codes: 0 done, 1 render failed, 2 usage, 3 scene (or a value or file given for it that\n"
    "is refused), 4 plug-in, 5 output files (one that cannot be written, or an output switched on\n"
    "that the renderer does not offer), 130 and 143 a render stopped by SIGINT (Ctrl+C) or\n"
    "SIGTERM: it says where, and leaves the earlier outputs as they were.\n";

/// What follows a usage error: the help is a command away, not printed after the error.
constexpr const char* kUsageHint = "run 'vorpane --help' for the commands and options";

/// The most frames a render takes: its frames are counted in 32 bits.
constexpr int kMaxFrames = INT_MAX;

/// The most frames `preview` draws.
constexpr int kMaxPreviewFrames = 100000;

/// The latest host time `preview --seek` goes to, in seconds (the slider's ticks fit 32 bits).
constexpr int kMaxSeekSeconds = 400000;

/// The most redraws `interactive` asks for.
constexpr int kMaxRedraws = 100000;

/// Where the host's "Render" writes for `open` without --out.
constexpr const char* kDefaultOpenOut = "out";

/// The deepest level of the scene's listing that is indented further; a node below it names its
/// level instead, so that a chain thousands deep lists in lines of a few dozen characters.
constexpr int kDeepestIndent = 32;

/// The plug-in's action table and its "Super Preview" command; the caption of the window it
/// opens. Its "Interactive Rendering" and "Lock To Current View" commands.
constexpr ActionTableId kPluginActionTable = 0x4336508D;
constexpr int kSuperPreviewAction = 40023;
constexpr int kInteractiveRenderingAction = 40009;
constexpr int kLockToViewAction = 40014;
constexpr const char* kSuperPreviewCaption = "SuperPreview";

/// The renderer's variable that names the folder of its output files.
constexpr const char* kDestVariable = "vorPaneMaxDest";

/// The renderer's variables that switch its output files (and the controller's memory) on and
/// off.
constexpr const char* kOutputFileVariables[] = {"vorPaneMaxZdv", "vorPaneMaxIld", "vorPaneMaxLds",
                                                "vorPaneMaxSwf", "vorPaneMaxLpv", "vorPaneMaxLoad"};

/// Whether a run writes the renderer's output files as the scene sets them, or none.
enum class OutputFiles {
    kScene,
    kOff,
};

/// How a laser device is named.
constexpr const char* kDeviceHint = "a controller's name or address (0.0.0.0 for any)";

/// Where the plug-in keeps the laser device the user chose and asked to remember.
constexpr const char* kDeviceKey = "Software\\Ostravel\\DizoDI\\vorPane max ZDV";
constexpr const char* kDeviceValue = "LaserDevice";

/// The folders of a render's frame PNGs in DIR: where they go while it runs and where they are
/// when it finished.
constexpr const char* kPartialFramesFolder = "frames.partial";
constexpr const char* kFramesFolder = "frames";

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::string out;
    std::string plugin;
    std::string device;
    std::string save;
    bool hasDevice = false;
    bool quiet = false;
    bool help = false;
    bool show = false;
    // preview: render the scene's frames into the open Super Preview
    bool render = false;
    int frames = 1;
    bool hasFrames = false;
    std::string screenshot;
    // preview: the stream files to play and the host time to seek to (seconds)
    std::vector<std::string> play;
    bool hasPlay = false;
    double seek = 0.0;
    bool hasSeek = false;
    // preview: the window's settings file to load first
    std::string settings;
    // interactive: the layout (0: the scene's), the active viewport (0: the scene's), the lock,
    // the redraws
    int layout = 0;
    int active = 0;
    bool lock = false;
    int redraws = 1;
    bool hasInteractiveOptions = false;
    ImportLimits limits;
};

/// A positive whole number of at most `most`, or 0.
int PositiveNumber(const std::string& text, int most) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > most) {
        return 0;
    }
    return static_cast<int>(value);
}

bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = word + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (word == "--quiet" || word == "-q") {
            options.quiet = true;
        } else if (word == "--show") {
            options.show = true;
        } else if (word == "--render") {
            options.render = true;
        } else if (word == "--lock") {
            options.lock = true;
            options.hasInteractiveOptions = true;
        } else if (word == "--layout" || word == "--active" || word == "--redraws") {
            std::string text;
            if (!value(text)) {
                return false;
            }
            options.hasInteractiveOptions = true;
            if (word == "--layout") {
                options.layout = PositiveNumber(text, 4);
                if (options.layout != 1 && options.layout != 4) {
                    error = "--layout takes 1 or 4";
                    return false;
                }
            } else if (word == "--active") {
                options.active = PositiveNumber(text, 4);
                if (options.active == 0) {
                    error = "--active takes a viewport from 1 to 4";
                    return false;
                }
            } else {
                options.redraws = PositiveNumber(text, kMaxRedraws);
                if (options.redraws == 0) {
                    error =
                        "--redraws takes a whole number from 1 to " + std::to_string(kMaxRedraws);
                    return false;
                }
            }
        } else if (word == "--out") {
            if (!value(options.out)) {
                return false;
            }
        } else if (word == "--save") {
            if (!value(options.save)) {
                return false;
            }
        } else if (word == "--plugin") {
            if (!value(options.plugin)) {
                return false;
            }
        } else if (word == "--import-seconds" || word == "--import-memory") {
            std::string text;
            if (!value(text)) {
                return false;
            }
            const bool seconds = word == "--import-seconds";
            const int limit = PositiveNumber(text, seconds ? 86400 : 1 << 20);
            if (limit == 0) {
                error = word + " takes a whole number from 1 to " +
                        std::to_string(seconds ? 86400 : 1 << 20);
                return false;
            }
            (seconds ? options.limits.seconds : options.limits.mebibytes) = limit;
        } else if (word == "--frames") {
            std::string text;
            if (!value(text)) {
                return false;
            }
            options.frames = PositiveNumber(text, kMaxPreviewFrames);
            if (options.frames == 0) {
                error =
                    "--frames takes a whole number from 1 to " + std::to_string(kMaxPreviewFrames);
                return false;
            }
            options.hasFrames = true;
        } else if (word == "--screenshot") {
            if (!value(options.screenshot) || options.screenshot.empty()) {
                error = "--screenshot needs a file";
                return false;
            }
        } else if (word == "--play") {
            options.hasPlay = true;
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                options.play.push_back(argv[++i]);
            }
            if (options.play.empty()) {
                error = "--play needs stream files";
                return false;
            }
        } else if (word == "--seek") {
            std::string text;
            if (!value(text)) {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            options.seek = std::strtod(text.c_str(), &end);
            // The host's time slider counts 4800 ticks a second in 32 bits.
            if (text.empty() || *end != '\0' || errno != 0 || !(options.seek >= 0.0) ||
                options.seek > kMaxSeekSeconds) {
                error = "--seek takes seconds from 0 to " + std::to_string(kMaxSeekSeconds);
                return false;
            }
            options.hasSeek = true;
        } else if (word == "--settings") {
            if (!value(options.settings) || options.settings.empty()) {
                error = "--settings needs a file";
                return false;
            }
        } else if (word == "--device") {
            if (!value(options.device)) {
                return false;
            }
            options.hasDevice = true;
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option '" + word + "'";
            return false;
        } else if (options.command.empty()) {
            options.command = word;
        } else {
            options.operands.push_back(word);
        }
    }
    if (options.help) {
        return true;
    }
    if (options.render && options.command != "preview") {
        error = "--render is for preview";
        return false;
    }
    if (options.hasDevice && options.command != "render" && options.command != "preview" &&
        options.command != "interactive" && options.command != "open") {
        error = "--device is for render, preview, interactive and open";
        return false;
    }
    if (options.hasInteractiveOptions && options.command != "interactive") {
        error = "--layout, --active, --lock and --redraws are for interactive";
        return false;
    }
    if (options.hasDevice && options.device.empty()) {
        error = "--device needs a name: " + std::string(kDeviceHint);
        return false;
    }
    if (options.show && options.command != "render" && options.command != "preview" &&
        options.command != "interactive") {
        error = "--show is for render, preview and interactive";
        return false;
    }
    if (!options.save.empty() && options.command != "setup") {
        error = "--save is for setup";
        return false;
    }
    if ((options.hasFrames || !options.screenshot.empty()) && options.command != "preview") {
        error = "--frames and --screenshot are for preview";
        return false;
    }
    if ((options.hasPlay || options.hasSeek) && options.command != "preview") {
        error = "--play and --seek are for preview";
        return false;
    }
    if (!options.settings.empty() && options.command != "preview") {
        error = "--settings is for preview";
        return false;
    }
    if (options.hasSeek && !options.hasPlay) {
        error = "--seek needs --play";
        return false;
    }
    if (options.command == "preview") {
        const size_t scenes = options.hasPlay && !options.render ? options.operands.size() : 1;
        if (options.operands.size() != scenes || scenes > 1 ||
            (!options.out.empty() && !options.render)) {
            error = "preview takes one scene";
            return false;
        }
        if (options.render && options.out.empty()) {
            error = "preview --render needs --out DIR";
            return false;
        }
    } else if (options.command == "save") {
        if (options.operands.size() != 2 || !options.out.empty()) {
            error = "save takes a scene and a file";
            return false;
        }
    } else if (options.command == "render" || options.command == "interactive") {
        if (options.operands.size() != 1) {
            error = options.command + " takes one scene";
            return false;
        }
        if (options.out.empty()) {
            error = options.command + " needs --out DIR";
            return false;
        }
    } else if (options.command == "setup") {
        if (options.operands.size() != 1 || !options.out.empty()) {
            error = "setup takes one scene";
            return false;
        }
    } else if (options.command == "open") {
        if (options.operands.size() != 1) {
            error = "open takes one scene";
            return false;
        }
    } else if (options.command.empty()) {
        error = "no command";
        return false;
    } else {
        error = "unknown command '" + options.command + "'";
        return false;
    }
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) {
        return false;
    }
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

/// Stores `device` as the laser device the user chose and asked to remember: the value
/// "LaserDevice" of the plug-in's key "vorPane max ZDV" in the program's store, which the plug-in
/// reads as it starts. False with `error` set when the store cannot be written.
bool RememberLaserDevice(const std::string& device, std::string& error) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, kDeviceKey, 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, kDeviceValue, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(device.c_str()),
                                static_cast<DWORD>(device.size() + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        error = "cannot remember the laser device '" + device + "' (error " +
                std::to_string(result) + ")";
        return false;
    }
    return true;
}

/// The laser device the user chose and asked to remember (RememberLaserDevice, or the plug-in's
/// device dialog); empty when none is.
std::string RememberedLaserDevice() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDeviceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    char text[256] = {};
    DWORD type = 0;
    DWORD size = sizeof text - 1;
    const LONG result =
        RegQueryValueExA(key, kDeviceValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
}

/// Takes the lock of the output folder `folder` for the render, so that no other render writes
/// into it until this one's set is in place. False with `error` set when another render holds
/// it (the render then writes nothing) or it cannot be locked.
bool LockOutputFolder(const std::filesystem::path& folder, FolderLock& lock, std::string& error) {
    const int code = lock.TryLock(folder.string());
    if (code == EWOULDBLOCK) {
        error = "another render is writing into '" + folder.string() +
                "' (it holds the folder's lock): this render writes nothing there; render again "
                "when that one has finished";
    } else if (code != 0) {
        error = "cannot lock the output folder '" + folder.string() + "': " + std::strerror(code);
    }
    return code == 0;
}

/// Finishes in `folder` (and its frames folder) the outputs of an earlier render that was
/// killed while it put them in place, before the render touches anything there; says so when it
/// did, and names the journals it refused (they touch nothing). False with `error` set when a
/// journal cannot be finished: the folder is left as it was.
bool RollForwardOutputs(const std::filesystem::path& folder, std::FILE* err, std::string& error) {
    for (const std::filesystem::path& place : {folder, folder / kFramesFolder}) {
        const ReplaceSetRollForward rolled = RollForwardReplaceSets(place.string());
        for (const std::string& refused : rolled.refused) {
            std::fprintf(err,
                         "vorpane: warning: refused the journal %s; it is left as it is, and "
                         "nothing it names was touched\n",
                         refused.c_str());
        }
        if (rolled.error != 0 && !rolled.unrestored.empty()) {
            error = "cannot complete the outputs an earlier render left in '" + place.string() +
                    "': the new files of";
            for (const std::string& target : rolled.unrestored) {
                error += (target == rolled.unrestored.front() ? " '" : ", '") + target + "'";
            }
            error += " are gone; the folder is left as it was (delete the journal '" +
                     rolled.failedPath + "' to render into it again)";
            return false;
        }
        if (rolled.error != 0) {
            error = "cannot complete the outputs an earlier render left in '" + place.string() +
                    "' (" + rolled.failedPath + ": " + std::strerror(rolled.error) +
                    "); the folder is left as it was";
            return false;
        }
        if (rolled.sets > 0) {
            std::fprintf(err,
                         "vorpane: completed the outputs in '%s' of an earlier render that was "
                         "stopped while it put them in place\n",
                         place.c_str());
        }
    }
    return true;
}

/// Deletes the PNG files in `folder` (the partial frames of an earlier render that did not
/// finish) and what writers that were killed left there.
void ClearPartialFrames(const std::filesystem::path& folder) {
    static_cast<void>(RemoveStaleSaveFiles(folder.string()));
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
        std::error_code ignored;
        if (entry.path().extension() == ".png" && entry.is_regular_file(ignored)) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

/// What the host calls a class of the super class `kind`.
std::string KindName(SClass_ID kind) {
    switch (kind) {
    case GEOMOBJECT_CLASS_ID:
        return "object";
    case CAMERA_CLASS_ID:
        return "camera";
    case LIGHT_CLASS_ID:
        return "light";
    case SHAPE_CLASS_ID:
        return "shape";
    case OSM_CLASS_ID:
        return "modifier";
    case RENDERER_CLASS_ID:
        return "renderer";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "class 0x%X", static_cast<unsigned>(kind));
        return text;
    }
    }
}

/// The host's progress display. On a terminal one line redrawn in place: while a file is
/// imported, what the import does and for how long; while a render runs, a bar of the frames
/// done with the rate and the time left, and the renderer's step. Off a terminal (a pipe, a log
/// file) one line per rendered host frame, and the renderer's warnings (the steps that say that
/// something failed, such as a retry) as they come; the renderer's other steps, which repeat
/// for every laser frame, are not written there.
class ConsoleProgress final : public RendProgressCallback {
public:
    ConsoleProgress(std::FILE* err, bool quiet)
        : err(err), quiet(quiet), terminal(isatty(fileno(err)) != 0) {}

    ~ConsoleProgress() override { Finish(); }

    /// The import of `file` is at `stage`: redrawn on a terminal, a few times a second.
    void Importing(const std::string& file, ImportStage stage) {
        if (quiet || !terminal) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (importStart == Clock::time_point()) {
            importStart = now;
        }
        if (drawn && now - lastDrawn < kRedrawEvery && stage == importStage) {
            return;
        }
        importStage = stage;
        std::fprintf(err, "\r%c importing '%s': %s, %.0f s\x1b[K", Spinner(),
                     std::filesystem::path(file).filename().c_str(),
                     stage == ImportStage::kReading ? "reading the file" : "building the scene",
                     Seconds(now - importStart));
        Drawn(now);
    }

    /// A render of `count` host frames starts.
    void Start(int64_t count) {
        Finish();
        this->count = count;
        done = 0;
        renderStart = Clock::now();
    }

    /// Host frame `frame`, the `index`-th of the render (from 0), starts.
    void Frame(int64_t index, int frame) {
        this->index = index;
        this->frame = frame;
        frameStart = Clock::now();
        title.clear();
        Draw(true);
    }

    /// The current host frame is rendered and written.
    void FrameDone() {
        done = index + 1;
        if (quiet) {
            return;
        }
        if (terminal) {
            Draw(true);
            return;
        }
        std::fprintf(err, "frame %d (%lld of %lld) rendered in %.2f s; %s\n", frame,
                     static_cast<long long>(index + 1), static_cast<long long>(count),
                     Seconds(Clock::now() - frameStart), RateAndTimeLeft().c_str());
        std::fflush(err);
    }

    void SetTitle(const char* text) override {
        title = text != nullptr ? text : "";
        if (quiet) {
            return;
        }
        if (terminal) {
            Draw(false);
        } else if (title.find("failed") != std::string::npos) {
            std::fprintf(err, "frame %d (%lld of %lld): %s\n", frame,
                         static_cast<long long>(index + 1), static_cast<long long>(count),
                         title.c_str());
            std::fflush(err);
        }
    }

    int Progress(int, int) override {
        Draw(false);
        // A stop signal ends the render at the renderer's next step.
        return StopSignals::Caught() != 0 ? RENDPROG_ABORT : RENDPROG_CONTINUE;
    }

    void SetSceneStats(int, int, int, int, int) override {}

    /// Ends the line drawn on a terminal, and with it the import's or the render's display.
    void Finish() {
        if (drawn) {
            std::fputc('\n', err);
            std::fflush(err);
            drawn = false;
        }
        importStart = Clock::time_point();
        count = 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    /// How often the line on a terminal is redrawn at most, between frames.
    static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(100);
    /// The width of the bar, in characters.
    static constexpr int kBarWidth = 20;

    static double Seconds(Clock::duration span) {
        return std::chrono::duration<double>(span).count();
    }

    /// The render's rate in host frames a second of wall time, and the time its frames left
    /// take at that rate; dashes before a frame is done.
    std::string RateAndTimeLeft() const {
        const double elapsed = Seconds(Clock::now() - renderStart);
        if (done <= 0 || elapsed <= 0.0) {
            return "-- frames/s, --:--:-- left";
        }
        const double rate = static_cast<double>(done) / elapsed;
        const double left = static_cast<double>(count - done) / rate;
        const auto whole = static_cast<long long>(std::min(left, 359999.0) + 0.5);
        char text[64];
        std::snprintf(text, sizeof text, "%.*f frames/s, %lld:%02lld:%02lld left",
                      rate < 10.0 ? 2 : 1, rate, whole / 3600, whole / 60 % 60, whole % 60);
        return text;
    }

    char Spinner() { return "|/-\\"[spin++ % 4]; }

    void Drawn(Clock::time_point now) {
        std::fflush(err);
        drawn = true;
        lastDrawn = now;
    }

    /// Redraws the render's line on a terminal: at once when `now`, else a few times a second.
    void Draw(bool now) {
        if (quiet || !terminal || count <= 0) {
            return;
        }
        const Clock::time_point at = Clock::now();
        if (!now && drawn && at - lastDrawn < kRedrawEvery) {
            return;
        }
        const int filled =
            static_cast<int>(std::clamp<int64_t>(done * kBarWidth / count, 0, kBarWidth));
        std::fprintf(err, "\r[%s%s] %lld/%lld %s  %c frame %d: %.40s\x1b[K",
                     std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                     static_cast<long long>(done), static_cast<long long>(count),
                     RateAndTimeLeft().c_str(), Spinner(), frame, title.c_str());
        Drawn(at);
    }

    std::FILE* err;
    bool quiet;
    bool terminal;
    bool drawn = false;
    Clock::time_point lastDrawn;
    unsigned spin = 0;
    // The import
    Clock::time_point importStart;
    ImportStage importStage = ImportStage::kReading;
    // The render
    Clock::time_point renderStart;
    Clock::time_point frameStart;
    int64_t count = 0;
    int64_t done = 0;
    int64_t index = 0;
    int frame = 0;
    std::string title;
};

/// One run of the host: the plug-in, the scene and the renderer, shut down in order when it
/// ends. It runs the commands of the host's own menu.
class Session final : public HostCommandTarget {
public:
    Session(std::FILE* out, std::FILE* err, bool quiet)
        : out(out), err(err), quiet(quiet), progress(err, quiet) {
        if (isatty(fileno(stdin)) && isatty(fileno(err))) {
            console = std::make_unique<MessageBoxConsoleResponder>(stdin, err);
            previousResponder = SetMessageBoxResponder(console.get());
            // File dialogs ask there too, unless the windows show on a screen.
            fileConsole = std::make_unique<FileDialogConsoleResponder>(stdin, err);
            previousFileResponder = SetFileDialogResponder(fileConsole.get());
        }
    }

    ~Session() {
        Interface* core = GetCOREInterface();
        if (started) {
            core->RunExitCallbacks();
            BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
            std::string error;
            if (!core->GetMenuManager()->SaveMenuFile(IMenuManager::DefaultMenuFile(), error)) {
                Say(err, "vorpane: %s\n", error.c_str());
            }
        }
        if (renderer != nullptr) {
            renderer->DeleteThis();
        }
        scene.reset();
        core->ResetScene();
        core->GetActionManager()->Reset();
        core->GetMenuManager()->Reset();
        if (console) {
            SetMessageBoxResponder(previousResponder);
            SetFileDialogResponder(previousFileResponder);
        }
    }

    int LoadPlugin(const std::string& option) {
        const std::string path = PluginPath(option);
        std::string error;
        if (!host::LoadPlugin(path, plugin, error)) {
            std::fprintf(err, "vorpane: %s\n", error.c_str());
            return kExitPlugin;
        }
        Say(out, "plug-in '%s': %s (%zu classes)\n", path.c_str(), plugin.description.c_str(),
            plugin.classes.size());
        for (ClassDesc* desc : plugin.classes) {
            Say(out, "  %s '%s' (%s)\n", KindName(desc->SuperClassID()).c_str(),
                ClassDescName(desc->ClassName()), ClassDescName(desc->InternalName()));
        }
        Interface* core = GetCOREInterface();
        if (!core->GetMenuManager()->LoadMenuFile(IMenuManager::DefaultMenuFile(), error)) {
            Say(err, "vorpane: the menu bar is not restored: %s\n", error.c_str());
        }
        if (!InstallHostMenu(*this)) {
            Say(err, "vorpane: the host's menu cannot be made\n");
        }
        started = true;
        BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
        return kExitDone;
    }

    /// Loads the scene, importing files of other programs within `limits`; `dest`, when not
    /// empty, is the folder of the renderer's output files that the scene does not name (unless
    /// vorPaneMaxDest, from the environment or the scene, places them all).
    /// With OutputFiles::kOff the renderer's output files are switched off, whatever the scene
    /// says.
    int LoadScene(const std::string& path, const ImportLimits& limits,
                  const std::string& dest = std::string(),
                  OutputFiles files = OutputFiles::kScene) {
        Interface* core = GetCOREInterface();
        core->ResetScene();
        SetFrameRate(30);
        scene = std::make_unique<HostScene>();
        core->SetRootNode(scene->Root());
        std::error_code failure;
        const std::string absolute = std::filesystem::absolute(path, failure).string();
        core->SetCurFilePath(failure ? path.c_str() : absolute.c_str());
        BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
        std::string error;
        const bool loaded = ReadScene(path, limits, error);
        BroadcastNotification(NOTIFY_FILE_POST_OPEN);
        if (!loaded && saved && !saved->Source().empty() && error.rfind(path, 0) != 0) {
            // The saved file was read; its source was not: both are named.
            error = path + ": its source: " + error;
            if (!saved->SourceFound()) {
                error += " (looked for at " + saved->SourcePlaces() + ")";
            }
        }
        if (!loaded) {
            std::fprintf(err, "vorpane: %s\n", error.c_str());
            return kExitScene;
        }
        scenePath = path;
        menuRenderFolder = dest;
        FrameAxisViews();
        for (const auto& [name, value] : scene->environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        if (files == OutputFiles::kOff) {
            for (const char* variable : kOutputFileVariables) {
                setenv(variable, "0", 1);
            }
        }
        renderer = NewRenderer();
        if (renderer != nullptr) {
            // The settings of the saved file, else of the description; the output names they
            // give relative to themselves are relative to the file that holds them.
            RendererChunks chunks;
            std::string folder = std::filesystem::path(path).parent_path().string();
            if (saved && !saved->RendererChunksFor(renderer, chunks)) {
                chunks = scene->rendererChunks;
                folder = std::filesystem::path(saved->Source()).parent_path().string();
            } else if (!saved) {
                chunks = scene->rendererChunks;
            }
            relativeOutputNames = PlaceOutputNames(chunks, folder);
            if (!dest.empty() && std::getenv(kDestVariable) == nullptr) {
                FillOutputNames(chunks, DefaultOutputNames(dest));
            }
            if (!LoadRendererSettings(renderer, chunks)) {
                std::fprintf(err, "vorpane: the renderer cannot load the settings of '%s'\n",
                             path.c_str());
                return kExitScene;
            }
        }
        return kExitDone;
    }

    /// A renderer of the plug-in's first renderer class; null without one.
    Renderer* NewRenderer() {
        ClassDesc* desc = plugin.FindKind(RENDERER_CLASS_ID);
        auto* object = desc != nullptr ? static_cast<Animatable*>(desc->Create(TRUE)) : nullptr;
        auto* made = object != nullptr ? dynamic_cast<Renderer*>(object) : nullptr;
        if (made == nullptr && object != nullptr) {
            object->DeleteThis();
        }
        return made;
    }

    /// The renderer's own names of its output files in the folder `dest` (its default names for
    /// the scene, as vorPaneMaxDest gives them): a renderer that loads no settings but the
    /// variable, asked for the chunks it saves.
    RendererChunks DefaultOutputNames(const std::string& dest) {
        // As the user wrote it, with the separator the renderer's names then follow, so that its
        // messages name its files as the user would ("out/show.swf").
        const std::string folder = dest.back() == '/' ? dest : dest + "/";
        setenv(kDestVariable, folder.c_str(), 1);
        RendererChunks names;
        if (Renderer* probe = NewRenderer()) {
            if (LoadRendererSettings(probe, {})) {
                static_cast<void>(GetSavedRendererChunks(probe, names));
            }
            probe->DeleteThis();
        }
        unsetenv(kDestVariable);
        return names;
    }

    int Save(const std::string& file) {
        // The scene takes the file's name as it is saved, so that the renderer's outputs named
        // after the scene follow it.
        std::error_code failure;
        const std::string absolute = std::filesystem::absolute(file, failure).string();
        GetCOREInterface()->SetCurFilePath(failure ? file.c_str() : absolute.c_str());
        bool failedClass = false;
        std::string error;
        if (!SaveSceneFile(file, scene->source, plugin, renderer, failedClass, error,
                           relativeOutputNames)) {
            std::fprintf(err, "vorpane: %s\n", error.c_str());
            return failedClass ? kExitRenderFailed : kExitOutput;
        }
        Say(out, "saved '%s'\n", file.c_str());
        return kExitDone;
    }

    /// Opens the Render Setup window with the renderer's page and runs it until it is closed;
    /// the renderer then takes the page's settings, and `file` (when not empty) gets the scene.
    int Setup(const std::string& file) {
        if (renderer == nullptr) {
            std::fprintf(err, "vorpane: the plug-in '%s' has no renderer\n", plugin.path.c_str());
            return kExitPlugin;
        }
        if (!RunRenderSetup()) {
            return kExitUsage;
        }
        return file.empty() ? kExitDone : Save(file);
    }

    /// The Render Setup window with the renderer's page, run until it is closed; the renderer
    /// then takes the page's settings. False when the window cannot be made.
    bool RunRenderSetup() {
        RenderSetupWindow setup;
        if (!setup.Open(*renderer, HostMainWindow())) {
            std::fprintf(err, "vorpane: the Render Setup window cannot be made\n");
            return false;
        }
        if (setup.Page() == nullptr) {
            Say(err, "vorpane: the renderer has no Render Setup page\n");
        }
        Say(err, "vorpane: the Render Setup window is shown; close it to go on\n");
        std::fflush(err);
        if (!setup.RunUntilClosed()) {
            Say(err, "vorpane: no input for the Render Setup window (headless): it is closed as "
                     "it is\n");
        }
        setup.Accept();
        return true;
    }

    /// Shows the host's windows, the viewports drawn afresh, until the main window is closed; the
    /// host's "Render" writes into the scene's output folder. Without an X server there is
    /// nothing to show.
    int Open() {
        GetCOREInterface()->ForceCompleteRedraw();
        return ShowUntilClosed();
    }

    /// Keeps the host's windows on the screen until the main window is closed; headless it says
    /// there is nothing to show.
    int ShowUntilClosed() {
        if (std::strcmp(UiBackendName(), "x11") != 0) {
            Say(err, "vorpane: no X server to show the host's windows on (VORPANE_UI=x11 shows "
                     "them on $DISPLAY): nothing to show\n");
            return kExitDone;
        }
        PumpHostWindows();
        std::fprintf(err, "vorpane: the host's windows are shown; close the main window to end\n");
        std::fflush(err);
        RunHostWindowsUntilClosed();
        return kExitDone;
    }

    bool CanRunHostCommand(HostCommand command) override {
        switch (command) {
        case HostCommand::Render:
        case HostCommand::RenderSetup:
            return !busy && renderer != nullptr && scene != nullptr;
        case HostCommand::SaveScene:
            return !busy && scene != nullptr;
        case HostCommand::Exit:
            return true;
        }
        return false;
    }

    void RunHostCommand(HostCommand command) override {
        struct Busy {
            explicit Busy(bool& running) : flag(running) { flag = true; }
            ~Busy() { flag = false; }
            bool& flag;
        } busyNow(busy);
        switch (command) {
        case HostCommand::Render: {
            // The render says what it made, or what went wrong, as the command does; the host
            // goes on either way.
            const int code =
                Render(scenePath, menuRenderFolder.empty() ? kDefaultOpenOut : menuRenderFolder);
            if (code != kExitDone) {
                std::fprintf(err, "vorpane: the render of the \"File\" menu ended with code %d\n",
                             code);
            }
            GetCOREInterface()->ForceCompleteRedraw();
            break;
        }
        case HostCommand::RenderSetup:
            static_cast<void>(RunRenderSetup());
            break;
        case HostCommand::SaveScene: {
            char file[1024] = {};
            OPENFILENAMEA dialog;
            dialog.hwndOwner = HostMainWindow();
            dialog.lpstrFilter = "All Files (*.*)\0*.*\0";
            dialog.lpstrFile = file;
            dialog.nMaxFile = sizeof file;
            dialog.lpstrTitle = "Save Scene As";
            dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
            // The dialog answers with the system's name; the scene is saved under the Linux
            // path it stands for. Save says what it saved, or what went wrong.
            std::string path;
            if (GetSaveFileNameA(&dialog) == FALSE) {
                break;
            }
            if (!TranslatePath(file, path)) {
                // A network name ("//server/share/..."): no share stands behind it here.
                std::string shown = file;
                static_cast<void>(UserPathOf(file, PathText::kUtf8, shown));
                std::fprintf(err, "vorpane: cannot save the scene as '%s': no file stands for it\n",
                             shown.c_str());
            } else {
                static_cast<void>(Save(path));
            }
            break;
        }
        case HostCommand::Exit:
            PostMessageA(HostMainWindow(), WM_CLOSE, 0, 0);
            break;
        }
        // What the command printed shows now, also through a pipe or into a file: the host
        // runs on.
        std::fflush(out);
        std::fflush(err);
    }

    /// Runs the plug-in's "Super Preview" action; loads the window's `settings` file when one is
    /// named; with a `renderFolder` renders the scene into
    /// it as Render does, the window showing each frame's pictures, and writes the window's
    /// picture after each frame to renderFolder/preview/<scene><frame>.png; then draws `frames`
    /// frames in the window and writes its picture to `screenshot` (a PNG file) when that is not
    /// empty.
    int Preview(int frames, const std::string& screenshot, const std::string& scenePath,
                const std::string& renderFolder, const std::vector<std::string>& play, double seek,
                const std::string& settings, bool show) {
        ActionItem* action = GetCOREInterface()->GetActionManager()->FindAction(
            kPluginActionTable, kSuperPreviewAction);
        if (action == nullptr || action->ExecuteAction() == FALSE) {
            Say(err, "vorpane: the plug-in has no \"Super Preview\" action\n");
            return kExitRenderFailed;
        }
        PumpHostWindows();
        HWND window = GetTopWindow(nullptr);
        for (; window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
            char caption[64] = {};
            GetWindowTextA(window, caption, sizeof(caption));
            if (IsWindowVisible(window) != FALSE && std::string(caption) == kSuperPreviewCaption) {
                break;
            }
        }
        if (window == nullptr) {
            Say(err, "vorpane: the Super Preview window did not open\n");
            return kExitRenderFailed;
        }
        if (!settings.empty()) {
            if (const int code = LoadSettings(window, settings); code != kExitDone) {
                return code;
            }
        }
        if (!renderFolder.empty()) {
            const std::filesystem::path shots = std::filesystem::path(renderFolder) / "preview";
            std::error_code failure;
            std::filesystem::create_directories(shots, failure);
            if (failure || !std::filesystem::is_directory(shots, failure)) {
                std::fprintf(err, "vorpane: cannot create the output folder '%s'\n", shots.c_str());
                return kExitOutput;
            }
            // The conversion hands each picture to the window, which draws it at the redraw
            // message it posts.
            const FrameHook shoot = [&](const std::string& name) {
                PumpHostWindows();
                InvalidateRect(window, nullptr, FALSE);
                UpdateWindow(window);
                PumpHostWindows();
                const std::string file = (shots / name).string();
                if (CaptureWindowToPng(window, file.c_str()) == FALSE) {
                    std::fprintf(err, "vorpane: cannot write the screenshot '%s'\n", file.c_str());
                    return false;
                }
                return true;
            };
            if (const int code = Render(scenePath, renderFolder, &shoot); code != kExitDone) {
                return code;
            }
        }
        if (!play.empty()) {
            if (const int code = Play(window, play, seek); code != kExitDone) {
                return code;
            }
        } else if (renderFolder.empty() && !scenePath.empty()) {
            if (const int code = ConvertCurrentFrame(); code != kExitDone) {
                return code;
            }
        }
        for (int i = 0; i < frames; ++i) {
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
            PumpHostWindows();
        }
        RECT client{};
        GetClientRect(window, &client);
        Say(out, "Super Preview: %d frame%s at %ld x %ld\n", frames, frames == 1 ? "" : "s",
            static_cast<long>(client.right), static_cast<long>(client.bottom));
        if (!screenshot.empty()) {
            if (CaptureWindowToPng(window, screenshot.c_str()) == FALSE) {
                Say(err, "vorpane: cannot write the screenshot '%s'\n", screenshot.c_str());
                return kExitOutput;
            }
            Say(out, "screenshot: %s\n", screenshot.c_str());
        }
        if ((!play.empty() || show) && std::strcmp(UiBackendName(), "x11") == 0) {
            // On a screen the streams play on, and with --show the window stays, until the
            // window is closed (closing hides it). Full screen and back make the window anew, so
            // it is looked for by its caption each time.
            Say(err, !play.empty() ? "vorpane: the Super Preview window plays; close it to end\n"
                                   : "vorpane: the Super Preview window is shown; close it to "
                                     "end\n");
            std::fflush(err);
            RunHostWindowsWhile([] { return ShownSuperPreview() != nullptr; });
        }
        return kExitDone;
    }

    /// The shown top-level window whose caption starts with the Super Preview's; null for none.
    static HWND ShownSuperPreview() {
        for (HWND window = GetTopWindow(nullptr); window != nullptr;
             window = GetWindow(window, GW_HWNDNEXT)) {
            char caption[256] = {};
            GetWindowTextA(window, caption, sizeof(caption));
            if (IsWindowVisible(window) != FALSE &&
                std::string_view(caption).starts_with(kSuperPreviewCaption)) {
                return window;
            }
        }
        return nullptr;
    }

    /// Converts the scene's frame at the host's current time through the renderer, as a render
    /// of that frame alone does, so that the open Super Preview gets its picture (LoadScene has
    /// switched the renderer's output files off: nothing is written). Returns the exit code.
    int ConvertCurrentFrame() {
        if (renderer == nullptr) {
            std::fprintf(err, "vorpane: the plug-in '%s' has no renderer\n", plugin.path.c_str());
            return kExitPlugin;
        }
        Interface* core = GetCOREInterface();
        core->SetRendTimeType(REND_TIMESINGLE);
        const FrameWalk frames = Frames();
        const TimeValue t = frames.At(0);
        const int frame = t / GetTicksPerFrame();
        INode* camera = ViewCamera();
        TakeCameraAspect(camera);
        RenderParams params = MakeRenderParams(frames, camera);
        BitmapInfo info;
        info.SetWidth(params.rp.width);
        info.SetHeight(params.rp.height);
        std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                          [](Bitmap* b) { b->DeleteThis(); });
        if (!bitmap) {
            std::fprintf(err, "vorpane: out of memory for a %d x %d frame\n", params.rp.width,
                         params.rp.height);
            return kExitRenderFailed;
        }
        const std::size_t logged = core->Log()->Entries().size();
        progress.Start(1);
        if (!OpenRenderer(params, camera)) {
            progress.Finish();
            renderer->Close(nullptr, &progress);
            std::fprintf(err, "vorpane: the renderer did not convert the scene's picture%s\n",
                         RememberedLaserDevice().empty()
                             ? ": it needs a laser device, and none is remembered (name one with "
                               "--device NAME)"
                             : "");
            PrintRendererWarnings(logged);
            return kExitRenderFailed;
        }
        progress.Frame(0, frame);
        const bool rendered =
            renderer->Render(t, bitmap.get(), params.frp, nullptr, &progress, &params.view) != 0;
        if (rendered) {
            progress.FrameDone();
        }
        progress.Finish();
        renderer->Close(nullptr, &progress);
        PumpHostWindows();
        if (!rendered) {
            std::fprintf(err, "vorpane: converting frame %d failed\n", frame);
            PrintRendererWarnings(logged);
            return kExitRenderFailed;
        }
        Say(out, "picture: frame %d, %d x %d, view: %s\n", frame, params.rp.width, params.rp.height,
            camera != nullptr ? camera->GetName() : "viewport");
        PrintRendererWarnings(logged);
        return kExitDone;
    }

    /// Drops the settings file `settings` on the Super Preview `window`, which loads it; a load
    /// that fails shows its box ("Load failed!"), which ends the run with the scene's code.
    int LoadSettings(HWND window, const std::string& settings) {
        // Hears the boxes of the drop and passes them on to the responder that was in place.
        class SettingsBoxes final : public MessageBoxResponder {
        public:
            explicit SettingsBoxes(std::FILE* err) : m_err(err) {}
            int Answer(const char* text, const char* caption, UINT type) override {
                failed = failed || std::strcmp(caption, "Load failed!") == 0;
                if (next != nullptr) {
                    return next->Answer(text, caption, type);
                }
                // As the default responder: the box on stderr, its default button.
                std::fprintf(m_err, "%s: %s\n", caption, text);
                return DefaultMessageBoxAnswer(type);
            }
            MessageBoxResponder* next = nullptr;
            bool failed = false;

        private:
            std::FILE* m_err;
        };
        std::error_code failure;
        const std::filesystem::path path = std::filesystem::absolute(settings, failure);
        const std::string full = failure ? settings : path.string();
        const char* names[] = {full.c_str()};
        SettingsBoxes boxes(err);
        boxes.next = SetMessageBoxResponder(&boxes);
        const BOOL dropped = DriverDropFiles(window, names, 1, POINT{1, 1});
        PumpHostWindows();
        SetMessageBoxResponder(boxes.next);
        if (dropped == FALSE) {
            Say(err, "vorpane: the Super Preview window takes no files\n");
            return kExitRenderFailed;
        }
        if (boxes.failed) {
            Say(err, "vorpane: cannot load the settings file '%s'\n", settings.c_str());
            return kExitScene;
        }
        Say(out, "settings: %s\n", settings.c_str());
        return kExitDone;
    }

    /// Drops the stream files `play` on the Super Preview `window` (a user's drop, which makes
    /// them its play-list) and, for a `seek` of 0 or more, moves the host's time slider to that
    /// many seconds: the time-change callback pauses the playback and moves it there.
    int Play(HWND window, const std::vector<std::string>& play, double seek) {
        std::vector<std::string> full;
        for (const std::string& file : play) {
            std::error_code failure;
            const std::filesystem::path path = std::filesystem::absolute(file, failure);
            full.push_back(failure ? file : path.string());
        }
        std::vector<const char*> names;
        for (const std::string& file : full) {
            names.push_back(file.c_str());
        }
        if (DriverDropFiles(window, names.data(), static_cast<int>(names.size()), POINT{1, 1}) ==
            FALSE) {
            Say(err, "vorpane: the Super Preview window takes no files\n");
            return kExitRenderFailed;
        }
        PumpHostWindows();
        char caption[256] = {};
        GetWindowTextA(window, caption, sizeof(caption));
        if (std::string(caption) == kSuperPreviewCaption) {
            Say(err, "vorpane: no stream file could be played\n");
            return kExitScene;
        }
        Say(out, "playing: %s\n", caption);
        if (seek >= 0.0) {
            const auto ticks = static_cast<TimeValue>(std::llround(seek * TIME_TICKSPERSEC));
            Interface* core = GetCOREInterface();
            // The slider reports only a change: from where it stands, a step aside first.
            if (core->GetTime() == ticks) {
                core->SetTime(ticks + 1, FALSE);
            }
            core->SetTime(ticks, FALSE);
            PumpHostWindows();
            Say(out, "seek: %.3f s\n", seek);
        }
        return kExitDone;
    }

    /// Switches the plug-in's interactive rendering on (its action), with `layout` (1 or 4; 0
    /// keeps the scene's), locked to the scene's active viewport when `lock`, then viewport
    /// `active` (1 to 4; 0 keeps the scene's) active; redraws the viewports `redraws` times and
    /// writes each shown viewport's record to folder/viewport<N>.png.
    int Interactive(const std::string& folder, int layout, int active, bool lock, int redraws) {
        if (RememberedLaserDevice().empty()) {
            // The viewport's rendering asks for the device in a dialog nobody answers here.
            std::fprintf(err,
                         "vorpane: the interactive rendering needs a laser device, and none is "
                         "remembered: name one with --device NAME\n");
            return kExitRenderFailed;
        }
        Interface* core = GetCOREInterface();
        IActionManager* actions = core->GetActionManager();
        ActionItem* interactive =
            actions->FindAction(kPluginActionTable, kInteractiveRenderingAction);
        ActionItem* lockToView = actions->FindAction(kPluginActionTable, kLockToViewAction);
        if (interactive == nullptr || lockToView == nullptr) {
            Say(err, "vorpane: the plug-in has no \"Interactive Rendering\" or \"Lock To Current "
                     "View\" action\n");
            return kExitRenderFailed;
        }
        const std::filesystem::path outFolder(folder);
        std::error_code failure;
        std::filesystem::create_directories(outFolder, failure);
        if (failure || !std::filesystem::is_directory(outFolder, failure)) {
            std::fprintf(err, "vorpane: cannot create the output folder '%s'\n", folder.c_str());
            return kExitOutput;
        }
        if (layout != 0) {
            static_cast<void>(core->SetViewportLayout(layout == 1 ? VP_LAYOUT_1 : VP_LAYOUT_4));
        }
        const std::size_t logged = core->Log()->Entries().size();
        // A failed rendering offers to switch interactive rendering off: the command takes the
        // offer (so the rendering asks once) and fails with the error.
        RenderFailureBoxes failures;
        failures.next = SetMessageBoxResponder(&failures);
        struct RestoreResponder {
            ~RestoreResponder() { SetMessageBoxResponder(boxes.next); }
            RenderFailureBoxes& boxes;
        } restore{failures};
        // Switching on redraws the viewports, so the plug-in sees the active one.
        if (interactive->IsChecked() == FALSE) {
            static_cast<void>(interactive->ExecuteAction());
        }
        if (failures.text.empty() && interactive->IsChecked() == FALSE) {
            Say(err, "vorpane: the plug-in's interactive rendering did not switch on\n");
            return kExitRenderFailed;
        }
        if (failures.text.empty() && lock && lockToView->IsChecked() == FALSE) {
            static_cast<void>(lockToView->ExecuteAction());
        }
        if (failures.text.empty() && active != 0) {
            static_cast<void>(core->SetActiveViewport(active - 1));
        }
        for (int i = 0; i < redraws && failures.text.empty(); ++i) {
            core->RedrawViews(core->GetTime());
        }
        if (!failures.text.empty()) {
            std::fprintf(err, "vorpane: %s\n", failures.text.c_str());
            PrintRendererWarnings(logged);
            return kExitRenderFailed;
        }
        Say(out, "interactive: %d redraw%s, layout %d, viewport %d active%s\n", redraws,
            redraws == 1 ? "" : "s", core->GetViewportLayout() & 0xF,
            core->GetActiveViewportIndex() + 1, lockToView->IsChecked() != FALSE ? ", locked" : "");
        const bool single = (core->GetViewportLayout() & 0xF) <= 1;
        for (int i = 0; i < core->NumViewports(); ++i) {
            if (single && i != core->GetActiveViewportIndex()) {
                continue;
            }
            const GraphicsWindow& gw = *core->GetViewExp(i)->getGW();
            const std::string name = "viewport" + std::to_string(i + 1) + ".png";
            ViewportRecordCounts counts;
            std::string error;
            if (!WriteViewportPicture(gw, (outFolder / name).string(), counts, error)) {
                std::fprintf(err, "vorpane: %s\n", error.c_str());
                return kExitOutput;
            }
            Say(out, "viewport %d: %d line%s\n", i + 1, counts.lines, counts.lines == 1 ? "" : "s");
            for (const GraphicsWindow::Call& call : gw.Calls()) {
                if (call.kind == GraphicsWindow::Call::Kind::Text) {
                    Say(out, "  %s\n", call.text.c_str());
                }
            }
        }
        PrintRendererWarnings(logged);
        return kExitDone;
    }

    /// Hears the renderer's boxes during interactive redraws: the box of a failed rendering is
    /// answered "Cancel" (interactive rendering goes off) and its error kept, the first one; any
    /// other box goes on to the responder that was in place.
    class RenderFailureBoxes final : public MessageBoxResponder {
    public:
        int Answer(const char* text, const char* caption, UINT type) override {
            const std::string box = text;
            constexpr std::string_view kFailed = "Rendering failed:";
            if (std::strcmp(caption, "vorPane max Renderer") == 0 && box.starts_with(kFailed) &&
                (type & MB_TYPEMASK) == MB_OKCANCEL) {
                if (this->text.empty()) {
                    // "Rendering failed:\n\nERROR\n\nSelect 'Cancel' ..." as one line.
                    const std::string failed = box.substr(0, box.find("\n\nSelect "));
                    for (const char c : failed) {
                        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
                        if (!blank) {
                            this->text += c;
                        } else if (!this->text.empty() && this->text.back() != ' ') {
                            this->text += ' ';
                        }
                    }
                    while (!this->text.empty() && this->text.back() == ' ') {
                        this->text.pop_back();
                    }
                }
                return IDCANCEL;
            }
            if (next != nullptr) {
                return next->Answer(text, caption, type);
            }
            std::fprintf(stderr, "%s: %s\n", caption, text);
            return DefaultMessageBoxAnswer(type);
        }
        MessageBoxResponder* next = nullptr;
        /// The failed rendering's error, as one line; empty while none failed.
        std::string text;
    };

    /// Called after each rendered frame with its PNG's file name; false fails the render.
    using FrameHook = std::function<bool(const std::string& name)>;

    int Render(const std::string& scenePath, const std::string& folder,
               const FrameHook* afterFrame = nullptr) {
        if (renderer == nullptr) {
            std::fprintf(err, "vorpane: the plug-in '%s' has no renderer\n", plugin.path.c_str());
            return kExitPlugin;
        }
        Interface* core = GetCOREInterface();
        const FrameWalk frames = Frames();
        if (frames.count > kMaxFrames) {
            const int tpf = GetTicksPerFrame();
            std::fprintf(err,
                         "vorpane: the render's frames %lld to %lld are %lld: more than a render "
                         "can count (%d at most)\n",
                         static_cast<long long>(frames.first / tpf),
                         static_cast<long long>(frames.Last() / tpf),
                         static_cast<long long>(frames.count), kMaxFrames);
            return kExitScene;
        }
        INode* camera = ViewCamera();
        TakeCameraAspect(camera);
        Describe(frames, camera);
        std::fflush(out);
        // The frames go into the partial folder, which takes the frames folder's place as a
        // whole when the render finished (with the renderer's files, as one); a render that does
        // not finish leaves the frames of an earlier one as they were. An earlier render killed
        // while it put its outputs in place is finished first.
        const std::filesystem::path outFolder(folder);
        const std::filesystem::path pngFolder = outFolder / kFramesFolder;
        const std::filesystem::path partialFolder = outFolder / kPartialFramesFolder;
        std::error_code failure;
        const bool madeOutFolder = !std::filesystem::exists(outFolder, failure);
        FolderLock outLock;
        for (const std::filesystem::path& made : {outFolder, partialFolder}) {
            std::filesystem::create_directories(made, failure);
            if (failure || !std::filesystem::is_directory(made, failure)) {
                std::fprintf(err, "vorpane: cannot create the output folder '%s'%s%s\n",
                             made.c_str(), failure ? ": " : "",
                             failure ? failure.message().c_str() : "");
                return kExitOutput;
            }
            if (made == outFolder) {
                std::string error;
                if (!LockOutputFolder(outFolder, outLock, error) ||
                    !RollForwardOutputs(outFolder, err, error)) {
                    std::fprintf(err, "vorpane: %s\n", error.c_str());
                    return kExitOutput;
                }
            }
        }
        static_cast<void>(RemoveStaleSaveFiles(pngFolder.string()));
        ClearPartialFrames(partialFolder);
        const std::string stem = std::filesystem::path(scenePath).stem().string();

        RenderParams params = MakeRenderParams(frames, camera);
        RendParams& rp = params.rp;
        FrameRendParams& frp = params.frp;
        ViewParams& view = params.view;
        // What the renderer writes into the host's log from here on goes into the summary.
        const std::size_t logged = core->Log()->Entries().size();
        // From here on a signal stops the render (its outputs kept apart, as a failed render's),
        // and a file the renderer cannot write is said in this program's words.
        const StopSignals stopSignals;
        OutputFailureBoxes writeFailures;
        progress.Start(frames.count);
        if (!OpenRenderer(params, camera)) {
            progress.Finish();
            if (RememberedLaserDevice().empty()) {
                std::fprintf(err,
                             "vorpane: a render needs a laser device, and none is remembered: "
                             "name one with --device NAME, %s; it is remembered for later "
                             "renders\n",
                             kDeviceHint);
            } else if (!ReportRefusedOutputs()) {
                std::fprintf(err, "vorpane: the renderer did not start the render\n");
            }
            renderer->Close(nullptr, &progress);
            RemoveEmptyFolders(partialFolder, madeOutFolder);
            return renderer->GetFilesReport().errors.empty() ? kExitRenderFailed : kExitOutput;
        }
        const std::vector<std::string> notOffered = renderer->GetFilesReport().notOffered;
        for (const std::string& output : notOffered) {
            std::fprintf(err,
                         "vorpane: the %s is not written: the renderer does not offer it (the "
                         "render goes on and ends with exit code %d)\n",
                         output.c_str(), kExitOutput);
        }
        int result = kExitDone;
        std::vector<std::string> written;
        // One frame buffer for the whole render, as a 3-D host keeps: a frame in which no laser
        // frame falls shows the last one drawn.
        BitmapInfo info;
        info.SetWidth(rp.width);
        info.SetHeight(rp.height);
        std::unique_ptr<Bitmap, void (*)(Bitmap*)> bitmap(Bitmap::Create(info),
                                                          [](Bitmap* b) { b->DeleteThis(); });
        if (bitmap) {
            bitmap->Fill(0, 0, 0, 0xffff);
        } else {
            progress.Finish();
            std::fprintf(err, "vorpane: out of memory for a %d x %d frame\n", rp.width, rp.height);
            result = kExitRenderFailed;
        }
        Stop stop;
        for (int64_t i = 0; i < frames.count && result == kExitDone; ++i) {
            const TimeValue t = frames.At(i);
            const int frame = t / GetTicksPerFrame();
            stop = {0, frame, i};
            if (StopSignals::Caught() != 0) {
                break;
            }
            progress.Frame(i, frame);
            view = ViewAt(camera, t);
            if (!renderer->Render(t, bitmap.get(), frp, nullptr, &progress, &view)) {
                progress.Finish();
                if (StopSignals::Caught() == 0 && writeFailures.Files().empty()) {
                    std::fprintf(err, "vorpane: rendering frame %d failed\n", frame);
                }
                result = writeFailures.Files().empty() ? kExitRenderFailed : kExitOutput;
                break;
            }
            char name[32];
            std::snprintf(name, sizeof name, frame < 0 ? "-%04d.png" : "%04d.png",
                          frame < 0 ? -frame : frame);
            const std::string file = (partialFolder / (stem + name)).string();
            std::string error;
            if (!bitmap->WritePng(file, error)) {
                progress.Finish();
                std::fprintf(err, "vorpane: %s\n", error.c_str());
                result = kExitOutput;
                break;
            }
            written.push_back(stem + name);
            if (afterFrame != nullptr && !(*afterFrame)(stem + name)) {
                result = kExitOutput;
                break;
            }
            progress.FrameDone();
        }
        progress.Finish();
        stop.signal = StopSignals::Caught();
        if (stop.signal != 0 && static_cast<int64_t>(written.size()) < frames.count) {
            // Stopped before its frames were all there: the render did not finish.
            result = kExitStopped + stop.signal;
        }
        // Frames that are all there change with the renderer's files, as one.
        const bool joined = result == kExitDone &&
                            renderer->AddOutputFolder(partialFolder.string(), pngFolder.string());
        renderer->Close(nullptr, &progress);
        const int code = FinishFiles(result, written, pngFolder, partialFolder, logged, joined,
                                     writeFailures, stop);
        if (code != kExitDone) {
            RemoveEmptyFolders(partialFolder, madeOutFolder);
        }
        return code;
    }

private:
    /// Where a render stood when a signal asked it to stop: the signal (0: none), the host frame
    /// it was at and how many frames were done before it.
    struct Stop {
        int signal = 0;
        int frame = 0;
        int64_t done = 0;
    };

    /// After a renderer that did not start: the outputs it refused (a folder another render
    /// writes into, an output's name that is no file to replace), each on a line; whether there
    /// were any.
    bool ReportRefusedOutputs() {
        const std::vector<std::string> errors = renderer->GetFilesReport().errors;
        for (const std::string& error : errors) {
            std::fprintf(err, "vorpane: cannot write %s\n", error.c_str());
        }
        return !errors.empty();
    }

    /// Ends a render whose frames came to `result`, with the frame PNGs `written` in
    /// `partialFolder`: the renderer's files are asked for (a file it could not write fails a
    /// render that went well); in a render that went well the PNGs' folder takes the place of
    /// `pngFolder` as a whole (the renderer did it with its files when `joined`), one that did
    /// not keeps them where they are and says what it kept; the laser device's answer, the
    /// outputs not offered and the renderer's warnings from log entry `logged` on follow.
    /// The files the renderer could not write are said once each, with the C library's reason,
    /// from `writeFailures` and the renderer's report; a render `stop`ped by a signal says so in
    /// one line. Returns the exit code.
    int FinishFiles(int result, const std::vector<std::string>& written,
                    const std::filesystem::path& pngFolder,
                    const std::filesystem::path& partialFolder, std::size_t logged, bool joined,
                    OutputFailureBoxes& writeFailures, const Stop& stop) {
        const RenderFilesReport files = renderer->GetFilesReport();
        for (const std::string& error : files.errors) {
            // "<path>: <what the renderer said>"
            const size_t split = error.rfind(": ");
            writeFailures.Add(error.substr(0, split),
                              split == std::string::npos ? std::string() : error.substr(split + 2));
        }
        for (const std::string& line : writeFailures.Lines()) {
            std::fprintf(err, "vorpane: %s\n", line.c_str());
        }
        if ((result == kExitDone || result == kExitRenderFailed) &&
            !writeFailures.Files().empty()) {
            result = kExitOutput;
        }
        if (result == kExitDone && !files.partial.empty()) {
            // The renderer counted the render unfinished: its frames and files stay apart too.
            result = kExitRenderFailed;
        }
        const auto listed = [&files](const std::filesystem::path& path) {
            return std::find(files.written.begin(), files.written.end(), path.string()) !=
                   files.written.end();
        };
        if (result == kExitDone && joined && !listed(pngFolder)) {
            std::fprintf(err, "vorpane: the renderer did not put the frames in place\n");
            result = kExitOutput;
        } else if (result == kExitDone && !joined) {
            ReplaceSet set;
            int error = set.AddFolder(partialFolder.string(), pngFolder.string());
            if (error == 0) {
                error = set.Commit();
            }
            if (error != 0) {
                std::fprintf(err, "vorpane: cannot put the frames in place: %s: %s\n",
                             set.FailedPath().c_str(), std::strerror(error));
                result = kExitOutput;
            }
            if (error != 0 && set.JournalWritten()) {
                return SayInPart(set.Journals(), result, logged);
            }
        }
        if (result != kExitDone && !files.inPart.empty()) {
            return SayInPart(files.inPart, result, logged);
        }
        std::vector<std::string> kept;
        if (result != kExitDone && !written.empty() &&
            std::filesystem::exists(partialFolder / written.front())) {
            kept.push_back(partialFolder.string() + " (" + std::to_string(written.size()) +
                           " frame" + (written.size() == 1 ? "" : "s") + ")");
        }
        kept.insert(kept.end(), files.partial.begin(), files.partial.end());
        if (result == kExitStopped + stop.signal && stop.signal != 0) {
            SayStopped(stop, kept);
            PrintRendererWarnings(logged);
            return result;
        }
        if (result != kExitDone) {
            std::fprintf(err, "vorpane: the render did not finish: the earlier outputs are left "
                              "as they were");
            if (kept.empty()) {
                std::fprintf(err, ", and it kept nothing of its own\n");
            } else {
                std::fprintf(err, ", and what it made is kept apart:\n");
                for (const std::string& what : kept) {
                    std::fprintf(err, "  %s\n", what.c_str());
                }
            }
            SayDevice();
            PrintRendererWarnings(logged);
            return result;
        }
        Say(out, "rendered %zu frame%s into '%s'\n", written.size(), written.size() == 1 ? "" : "s",
            pngFolder.c_str());
        for (const std::string& file : files.written) {
            if (file != pngFolder.string()) {
                Say(out, "wrote '%s'\n", file.c_str());
            }
        }
        SayDevice();
        for (const std::string& output : files.notOffered) {
            std::fprintf(err, "vorpane: not written, as the renderer does not offer it: the %s\n",
                         output.c_str());
            result = kExitOutput;
        }
        PrintRendererWarnings(logged);
        return result;
    }

    /// The one line of a render that a signal stopped: where, that the earlier outputs are as they
    /// were, and where what it made is `kept`.
    void SayStopped(const Stop& stop, const std::vector<std::string>& kept) {
        std::string line = "vorpane: stopped by " + std::string(StopSignals::Name(stop.signal)) +
                           " at frame " + std::to_string(stop.frame) + " (" +
                           std::to_string(stop.done) + " frame" + (stop.done == 1 ? "" : "s") +
                           " done): the earlier outputs are left as they were; ";
        if (kept.empty()) {
            line += "it kept nothing of its own";
        } else {
            line += "what it made is kept apart in ";
            for (size_t i = 0; i < kept.size(); ++i) {
                line += (i == 0 ? "" : ", ") + kept[i];
            }
        }
        std::fprintf(err, "%s\n", line.c_str());
        std::fflush(err);
    }

    /// After a set that was put in place in part only (a move failed after its journals were
    /// written): says so, with the journals that stay; returns `result`.
    int SayInPart(const std::vector<std::string>& journals, int result, std::size_t logged) {
        std::fprintf(err, "vorpane: the render's outputs are in place in part only: a move failed "
                          "after their journal was written; the journal stays with the new "
                          "files, and the next render into the folder completes them:\n");
        for (const std::string& journal : journals) {
            std::fprintf(err, "  %s\n", journal.c_str());
        }
        SayDevice();
        PrintRendererWarnings(logged);
        return result;
    }

    /// The laser device of the render and whether it answered: on stdout when it did; a warning
    /// when it did not and nothing of the render went to it; an error when the render sent its
    /// frames to it. Nothing for a renderer that names no device.
    void SayDevice() {
        const RenderDeviceReport device = renderer->GetDeviceReport();
        if (device.device.empty()) {
            return;
        }
        switch (device.answer) {
        case RenderDeviceReport::Answer::Answered:
            Say(out, "laser device '%s': answered as %s\n", device.device.c_str(),
                device.controller.c_str());
            break;
        case RenderDeviceReport::Answer::NoAnswer:
            if (device.needed) {
                std::fprintf(err,
                             "vorpane: error: the laser device '%s' did not answer, and the "
                             "render sends its frames to it\n",
                             device.device.c_str());
            } else {
                std::fprintf(err,
                             "vorpane: warning: the laser device '%s' did not answer (nothing "
                             "of this render went to it)\n",
                             device.device.c_str());
            }
            break;
        case RenderDeviceReport::Answer::NotAsked:
            Say(out, "laser device '%s': not asked\n", device.device.c_str());
            break;
        }
    }

    /// After a render that did not finish: the partial frames' folder when it holds nothing,
    /// and the output folder when the render made it and it holds nothing either.
    static void RemoveEmptyFolders(const std::filesystem::path& partialFolder, bool madeOutFolder) {
        std::error_code ignored;
        if (std::filesystem::is_empty(partialFolder, ignored)) {
            std::filesystem::remove(partialFolder, ignored);
        }
        const std::filesystem::path outFolder = partialFolder.parent_path();
        if (madeOutFolder && std::filesystem::is_empty(outFolder, ignored)) {
            std::filesystem::remove(outFolder, ignored);
        }
    }

    /// The renderer's warnings in the host's log from entry `logged` on (a frame without its
    /// laser picture, a pass left out), even when quiet: the exit code does not tell them.
    void PrintRendererWarnings(std::size_t logged) {
        const std::vector<LogSys::Entry> entries = GetCOREInterface()->Log()->Entries();
        for (std::size_t i = logged; i < entries.size(); ++i) {
            if ((entries[i].type & (SYSLOG_ERROR | SYSLOG_WARN)) != 0) {
                std::fprintf(err, "vorpane: %s: %s\n", entries[i].title.c_str(),
                             entries[i].text.c_str());
            }
        }
    }

    bool ReadScene(const std::string& path, const ImportLimits& limits, std::string& error) {
        std::string source = path;
        // A folder, a pipe or a device is refused before anything reads it: the importer's time
        // limit would only apply once it runs.
        if (IsNoSceneFile(path, error)) {
            return false;
        }
        if (IsSceneFile(path)) {
            saved = std::make_unique<SceneFile>();
            if (!saved->Read(path, error)) {
                return false;
            }
            source = saved->Source();
        }
        std::error_code failure;
        const std::filesystem::path absolute = std::filesystem::absolute(source, failure);
        scene->source = failure ? source : absolute.string();
        if (IsNoSceneFile(source, error)) {
            return false;
        }
        if (IsSceneFile(source)) {
            error = path + ": its source '" + source + "' is a saved scene itself";
            return false;
        }
        const auto importing = [this](const std::string& file, ImportStage stage) {
            progress.Importing(file, stage);
        };
        if (EndsWithNoCase(source, ".vpscene") || LooksLikeSceneDescription(source)) {
            DescriptionOptions options;
            options.classes = [this](const std::string& name) { return plugin.FindClass(name); };
            options.import.limits = limits;
            options.import.progress = importing;
            const bool loaded = LoadSceneDescription(source, *scene, options, error);
            progress.Finish();
            if (!loaded) {
                return false;
            }
        } else {
            ImportSummary summary;
            ImportOptions options;
            options.limits = limits;
            options.progress = importing;
            const bool imported = ImportScene(source, scene->Root(), summary, error, options);
            progress.Finish();
            if (!imported) {
                if (!IsImportFileName(source)) {
                    error += "; a scene description is read as one when its name ends in "
                             ".vpscene or its first statement starts with a keyword of the "
                             "format";
                }
                return false;
            }
            if (!scene->NoteNames() || !scene->NoteCameraAspects(summary.cameraAspects)) {
                error = "cannot import '" + source + "': out of memory";
                return false;
            }
            if (!summary.animation.Empty()) {
                GetCOREInterface()->SetAnimRange(summary.animation);
            }
        }
        if (saved) {
            std::vector<std::string> warnings;
            saved->LoadDescriptors(plugin, warnings);
            for (const std::string& warning : warnings) {
                Say(err, "vorpane: %s\n", warning.c_str());
            }
        }
        return true;
    }

    /// The times to render, as the host's render settings say: walked, never listed.
    struct FrameWalk {
        int64_t first = 0;
        int64_t step = 1;
        int64_t count = 1;

        TimeValue At(int64_t i) const { return static_cast<TimeValue>(first + i * step); }
        TimeValue Last() const { return At(count - 1); }
    };

    static FrameWalk Frames() {
        Interface* core = GetCOREInterface();
        int64_t first = core->GetTime();
        int64_t last = first;
        if (core->GetRendTimeType() == REND_TIMESEGMENT) {
            first = core->GetAnimRange().Start();
            last = core->GetAnimRange().End();
        } else if (core->GetRendTimeType() == REND_TIMERANGE) {
            first = core->GetRendStart();
            last = core->GetRendEnd();
        }
        FrameWalk walk;
        walk.first = first;
        walk.step = std::max<int64_t>(1, int64_t{GetTicksPerFrame()} * core->GetRendNThFrame());
        walk.count = last >= first ? (last - first) / walk.step + 1 : 1;
        return walk;
    }

    /// What the renderer's Open and Render take, from the scene's render settings.
    struct RenderParams {
        RendParams rp;
        FrameRendParams frp;
        ViewParams view;
        DefaultLight light;
        bool lightless = false; ///< the scene has no light: the default light goes with Open
    };

    /// The parameters of a render of `frames` through `camera` (null: the viewport).
    RenderParams MakeRenderParams(const FrameWalk& frames, INode* camera) const {
        Interface* core = GetCOREInterface();
        RenderParams params;
        params.rp.rendType = scene->render.type;
        params.rp.width = core->GetRendWidth();
        params.rp.height = core->GetRendHeight();
        params.rp.rendHidden = scene->render.hidden ? TRUE : FALSE;
        params.rp.firstFrame = frames.first;
        params.frp.regxmin = scene->render.region[0];
        params.frp.regymin = scene->render.region[1];
        params.frp.regxmax = scene->render.region[2];
        params.frp.regymax = scene->render.region[3];
        params.frp.blowupCenter = scene->render.blowupCenter;
        params.frp.blowupFactor = scene->render.blowupFactor;
        params.view = ViewAt(camera, frames.At(0));
        params.light.tm = Inverse(params.view.affineTM);
        params.lightless = CountScene(*scene, frames.At(0)).lights == 0;
        return params;
    }

    /// The renderer's Open with `params`; false when it refused the render.
    bool OpenRenderer(RenderParams& params, INode* camera) {
        return renderer->Open(GetCOREInterface()->GetRootNode(), camera, &params.view, params.rp,
                              nullptr, params.lightless ? &params.light : nullptr,
                              params.lightless ? 1 : 0, &progress) != 0;
    }

    /// Without a render size of the scene's own, the render takes the aspect of the file's
    /// `camera` (when it gives one); the width stays.
    void TakeCameraAspect(INode* camera) const {
        if (scene->render.sizeGiven || camera == nullptr) {
            return;
        }
        const float aspect = scene->CameraAspect(camera);
        if (aspect > 0.0f) {
            Interface* core = GetCOREInterface();
            const int width = core->GetRendWidth();
            const double height = std::round(width / static_cast<double>(aspect));
            core->SetRendSize(width, static_cast<int>(std::clamp(height, 1.0, 16384.0)));
        }
    }

    /// The camera node the render looks through, or null for a viewport.
    INode* ViewCamera() const {
        if (!scene->render.camera.empty()) {
            return scene->FindNode(scene->render.camera);
        }
        if (scene->render.viewport >= 0) {
            return nullptr;
        }
        return scene->FirstCamera();
    }

    ViewExp* ViewViewport() const {
        Interface* core = GetCOREInterface();
        if (scene->render.viewport >= 0) {
            return core->GetViewExp(scene->render.viewport);
        }
        return &core->GetActiveViewExp();
    }

    /// The view at t: through the camera node, else through the viewport.
    ViewParams ViewAt(INode* camera, TimeValue t) const {
        ViewParams view;
        view.hither = 0.1f;
        view.yon = 0.0f;
        if (camera != nullptr) {
            const Matrix3 tm = camera->GetObjTMAfterWSM(t);
            view.affineTM = Inverse(Matrix3(Normalize(tm.GetRow(0)), Normalize(tm.GetRow(1)),
                                            Normalize(tm.GetRow(2)), tm.GetTrans()));
            const ObjectState os = camera->EvalWorldState(t);
            Object* object = os.obj;
            if (object != nullptr && object->SuperClassID() == CAMERA_CLASS_ID) {
                CameraState state;
                Interval valid = FOREVER;
                static_cast<CameraObject*>(object)->EvalCameraState(t, valid, &state);
                view.projType = state.isOrtho ? PROJ_PARALLEL : PROJ_PERSPECTIVE;
                if (state.isOrtho) {
                    Interface* core = GetCOREInterface();
                    view.zoom = OrthoZoom(state, core->GetRendWidth(), core->GetRendHeight());
                }
                view.fov = state.fov;
                view.nearRange = state.nearRange;
                view.farRange = state.farRange;
                if (state.manualClip) {
                    view.hither = state.hither;
                    view.yon = state.yon;
                }
            }
            return view;
        }
        const ViewExp* viewport = ViewViewport();
        viewport->GetAffineTM(view.affineTM);
        view.projType = viewport->IsPerspView() ? PROJ_PERSPECTIVE : PROJ_PARALLEL;
        view.fov = viewport->GetFOV();
        const float scale = viewport->GetScreenScaleFactor(Point3());
        view.zoom = scale > 0.0f ? scale / 400.0f : 1.0f;
        return view;
    }

    /// Frames the scene's meshes in the parallel views of the viewports the scene does not
    /// describe, as a 3-D host shows a scene it opens.
    void FrameAxisViews() const {
        Interface* core = GetCOREInterface();
        const Box3 box = SceneMeshBox(scene->Root(), core->GetTime());
        for (int i = 0; i < core->NumViewports(); ++i) {
            ViewExp* view = core->GetViewExp(i);
            if (scene->viewportsDescribed[static_cast<size_t>(i)] || view->IsPerspView() != FALSE) {
                continue;
            }
            const GraphicsWindow& gw = *view->getGW();
            static_cast<void>(ZoomViewToBox(*view, box, gw.getWinSizeX(), gw.getWinSizeY()));
        }
    }

    void Describe(const FrameWalk& frames, INode* camera) const {
        Interface* core = GetCOREInterface();
        const SceneCounts counts = CountScene(*scene, frames.At(0));
        Say(out,
            "scene '%s': %d nodes (%d meshes, %d shapes, %d cameras, %d lights, %d other), "
            "%lld triangles, %d modifiers, %d host steps\n",
            scene->source.c_str(), counts.nodes, counts.meshes, counts.shapes, counts.cameras,
            counts.lights, counts.others, static_cast<long long>(counts.faces), counts.modifiers,
            counts.steps);
        const int tpf = GetTicksPerFrame();
        Say(out, "render: frames %d to %d (%lld), %d x %d, %d fps, view: %s%s%s\n",
            frames.At(0) / tpf, frames.Last() / tpf, static_cast<long long>(frames.count),
            core->GetRendWidth(), core->GetRendHeight(), GetFrameRate(),
            camera ? "camera '" : "viewport ",
            camera ? camera->GetName() : std::to_string(ViewViewport()->Index() + 1).c_str(),
            camera ? "'" : "");
        std::vector<std::pair<INode*, int>> pending;
        for (int i = scene->Root()->NumberOfChildren(); i-- > 0;) {
            pending.emplace_back(scene->Root()->GetChildNode(i), 1);
        }
        while (!pending.empty()) {
            const auto [node, depth] = pending.back();
            pending.pop_back();
            if (depth <= kDeepestIndent) {
                Say(out, "%*s%s: %s\n", 2 * depth, "", node->GetName(),
                    NodeText(node, frames.At(0)).c_str());
            } else {
                Say(out, "%*s(level %d) %s: %s\n", 2 * kDeepestIndent, "", depth, node->GetName(),
                    NodeText(node, frames.At(0)).c_str());
            }
            for (int i = node->NumberOfChildren(); i-- > 0;) {
                pending.emplace_back(node->GetChildNode(i), depth + 1);
            }
        }
    }

    static std::string NodeText(INode* node, TimeValue t) {
        Object* object = node->GetObjectRef();
        std::string text;
        if (object == nullptr) {
            text = "group";
        } else if (object->IsSubClassOf(triObjectClassID)) {
            const ObjectState os = node->EvalWorldState(t);
            Object* result = os.obj;
            const int faces = result && result->IsSubClassOf(triObjectClassID)
                                  ? static_cast<TriObject*>(result)->GetMesh().getNumFaces()
                                  : 0;
            text = "mesh, " + std::to_string(faces) + " triangles";
        } else {
            switch (object->SuperClassID()) {
            case SHAPE_CLASS_ID:
                text = "shape";
                break;
            case CAMERA_CLASS_ID:
                text = "camera";
                break;
            case LIGHT_CLASS_ID:
                text = "light";
                break;
            default:
                text = "object";
                break;
            }
        }
        text += StackText(node);
        if (node->IsNodeHidden()) {
            text += ", hidden";
        }
        return text;
    }

    /// The node's stack for the summary: its modifiers, and the host's steps apart, by name
    /// (", 1 modifier, 2 host steps (Select, Delete Faces)"); empty for none.
    static std::string StackText(INode* node) {
        int modifiers = 0;
        std::string steps;
        int stepCount = 0;
        // The stack from the bottom up, as the steps apply.
        for (int i = 0; i < node->NumModifiers(); ++i) {
            ::Modifier* modifier = node->GetModifier(i);
            if (!IsHostStep(modifier)) {
                ++modifiers;
                continue;
            }
            steps += (stepCount++ == 0 ? "" : ", ") + std::string(modifier->GetObjectName());
        }
        std::string text;
        if (modifiers > 0) {
            text += ", " + std::to_string(modifiers) + " modifier" + (modifiers == 1 ? "" : "s");
        }
        if (stepCount > 0) {
            text += ", " + std::to_string(stepCount) + " host step" + (stepCount == 1 ? "" : "s") +
                    " (" + steps + ")";
        }
        return text;
    }

    /// Prints to `to`; only errors when quiet.
    [[gnu::format(printf, 3, 4)]] void Say(std::FILE* to, const char* format, ...) const {
        if (quiet && to != err) {
            return;
        }
        va_list args;
        va_start(args, format);
        std::vfprintf(to, format, args);
        va_end(args);
    }

    std::FILE* out;
    std::FILE* err;
    bool quiet;
    bool started = false;
    Plugin plugin;
    std::unique_ptr<HostScene> scene;
    std::unique_ptr<SceneFile> saved;
    Renderer* renderer = nullptr;
    // The renderer's output names that the scene gave relative to itself (a saved scene writes
    // them relative to itself).
    std::vector<USHORT> relativeOutputNames;
    ConsoleProgress progress;
    std::unique_ptr<MessageBoxConsoleResponder> console;
    MessageBoxResponder* previousResponder = nullptr;
    /// The scene as the command named it, and where the host's "Render" writes.
    std::string scenePath;
    std::string menuRenderFolder;
    /// A command of the host's menu runs.
    bool busy = false;
    std::unique_ptr<FileDialogConsoleResponder> fileConsole;
    FileDialogResponder* previousFileResponder = nullptr;
};

} // namespace

int RunVorpane(int argc, char** argv, std::FILE* out, std::FILE* err) {
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(err, "vorpane: %s\n%s\n", error.c_str(), kUsageHint);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, out);
        return kExitDone;
    }
    const std::string scenePath = options.operands.empty() ? std::string() : options.operands[0];
    if (!options.settings.empty() && !IsSettingsFile(options.settings, error)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitScene;
    }
    if (options.hasDevice && !RememberLaserDevice(options.device, error)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitOutput;
    }
    // The host's windows exist before the plug-in starts (it takes the main window as owner).
    if (UiBackendFailed()) {
        std::fprintf(err,
                     "vorpane: VORPANE_UI=x11 asks for an X server, but the display \"%s\" "
                     "cannot be opened\n",
                     std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
        return kExitUsage;
    }
    const std::string title =
        "vorPane max host - " + (scenePath.empty() ? std::string("(no scene)") : scenePath);
    if (!CreateHostWindows(title.c_str())) {
        return kExitUsage;
    }
    ShowHostWindows();
    struct WindowsGuard {
        ~WindowsGuard() { DestroyHostWindows(); }
    } windows;
    Session session(out, err, options.quiet);
    if (const int code = session.LoadPlugin(options.plugin); code != kExitDone) {
        return code;
    }
    if (scenePath.empty()) {
        // preview --play alone: an empty scene.
        GetCOREInterface()->ResetScene();
    } else if (const int code = session.LoadScene(
                   scenePath, options.limits,
                   options.command == "open" && options.out.empty() ? kDefaultOpenOut : options.out,
                   options.command == "preview" && !options.render ? OutputFiles::kOff
                                                                   : OutputFiles::kScene);
               code != kExitDone) {
        return code;
    }
    if (options.command == "save") {
        return session.Save(options.operands[1]);
    }
    if (options.command == "setup") {
        return session.Setup(options.save);
    }
    if (options.command == "interactive") {
        const int result = session.Interactive(options.out, options.layout, options.active,
                                               options.lock, options.redraws);
        return result == kExitDone && options.show ? session.ShowUntilClosed() : result;
    }
    if (options.command == "open") {
        return session.Open();
    }
    if (options.command == "preview") {
        return session.Preview(options.frames, options.screenshot, scenePath,
                               options.render ? options.out : std::string(), options.play,
                               options.hasSeek ? options.seek : -1.0, options.settings,
                               options.show);
    }
    const int result = session.Render(scenePath, options.out);
    // The viewports show the scene's last state.
    GetCOREInterface()->ForceCompleteRedraw();
    PumpHostWindows();
    if (options.show) {
        static_cast<void>(session.ShowUntilClosed());
    }
    return result;
}

} // namespace host
