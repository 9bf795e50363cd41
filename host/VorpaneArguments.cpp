/*
 * Turns the words of a command line into a VorpaneOptions and refuses combinations that do not
 * fit, with a one-line error. ParseVorpaneArguments works in two stages. First it walks the words,
 * where FindOption looks up a row of kOptions and TakeOption hands the row's `take` function its
 * argument. Only when every word is read does it judge the whole: the `used` tests of the same
 * table in table order, then the operand check of the command's row in kCommands. Because the
 * judging comes last, options may stand before or after the command. The `has...` fields carry
 * what the second stage needs to know, that an option was given even if its value equals the
 * default.
 */
#include "host/VorpaneArguments.h"

#include "host/LaserDeviceMemory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace host {

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// defined without it would be local to this file. The text repeats in words what the tables below
// decide, such as which command takes an option, the ranges of --layout and --active and the
// default of one frame or redraw, so a changed row needs its sentence here changed as well.
const char* const kVorpaneHelp =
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
    "           render started meanwhile into one of them, or into a folder inside or around\n"
    "           one, writes nothing there and ends at once with exit code 5, naming the\n"
    "           folder. An output named by a symbolic link is refused (exit code 5): a\n"
    "           render never writes through one. So are, before anything is written,\n"
    "           outputs that meet (two of one name, or one inside a folder another\n"
    "           replaces) and a folder replaced as a whole (DIR/frames, the catalogue\n"
    "           folder) that holds anything but frames or pictures. The renderer does not\n"
    "           write the ILDA, LDS and Lpv outputs: one that the scene or a\n"
    "           vorPaneMax... variable switches on is named as the render starts, and the\n"
    "           render, complete otherwise, ends with exit code 5. The summary names the\n"
    "           laser device and whether it answered: no answer is a warning, and an error\n"
    "           when the render sends its frames to the device.\n"
    "           The render keeps one frame buffer, as a 3-D host does: each PNG shows the\n"
    "           last laser frame drawn, so a frame in which no laser frame falls (the laser's\n"
    "           pace has passed it) shows the one before. Without a size of its own the\n"
    "           render takes the aspect of the file's camera, 640 pixels wide. A scene's\n"
    "           'render type crop' writes images of its region's size holding the pixels\n"
    "           'type region' draws there. The path optimiser orders the strokes within a\n"
    "           time budget on the wall clock, so the SWF movie's and the controller's bytes\n"
    "           may differ from run to run (the same lines in another order).\n"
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
    "           viewport to DIR/viewport<1-4>.png, on the viewport's background (not the\n"
    "           scene's wireframe): the laser picture over the viewport it follows, its\n"
    "           status text (printed, not drawn into the PNG); the viewports the layout does\n"
    "           not show are left out. A rendering that fails (a laser device\n"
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
    "  --quiet      print nothing but errors and warnings\n"
    "  --import-seconds S, --import-memory MIB\n"
    "               what the importer of other programs' files may take (60 s, 4096 MiB);\n"
    "               past that the file is refused\n"
    "Each option is given once; beside --help stands at most the name of a command.\n"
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
    "on stderr, also with --quiet. The vorPaneMax... flag variables (vorPaneMaxSwf, ...) are\n"
    "read by their first character: a value starting with 0 is off, any other on (off, no and\n"
    "an empty value too); a value other than 0 or 1, and a number outside its variable's range,\n"
    "is said on stderr with the variable as the plug-in starts or the scene loads.\n"
    "\n"
    "Exit codes: 0 done, 1 render failed, 2 usage, 3 scene (or a value or file given for it that\n"
    "is refused, such as an output name on a drive without its VORPANE_DRIVE_<letter>, or a save\n"
    "over the file the scene is read from or imports), 4 plug-in, 5 output files (one that\n"
    "cannot be written, an output switched on that the renderer does not offer, or outputs that\n"
    "would replace what the render reads: its scene, an imported file, the plug-in, its\n"
    "settings), 6 the connection to the X server lost while the windows showed (once a render\n"
    "of the \"File\" menu in progress finished), 130, 143 and 129 a render stopped by SIGINT\n"
    "(Ctrl+C), SIGTERM or SIGHUP: it says where and by which, and leaves the earlier outputs as\n"
    "they were; another stop signal within a second is the same stop, a later one ends the\n"
    "program at once.\n";

namespace {

/// The most frames `preview` draws.
constexpr int kMaxPreviewFrames = 100000;

/// The latest host time `preview --seek` goes to, in seconds (the slider's ticks fit 32 bits).
constexpr int kMaxSeekSeconds = 400000;

/// The most redraws `interactive` asks for.
constexpr int kMaxRedraws = 100000;

/// The most an import may take: seconds, and mebibytes of memory.
constexpr int kMostImportSeconds = 86400;
// 1 << 20 MiB is 1048576 MiB, or 1 TiB. Like the other limits it must fit an int, since
// OptionRow::most and PositiveNumber carry limits as int.
constexpr int kMostImportMebibytes = 1 << 20;

/// A positive whole number of at most `most`, or 0.
int PositiveNumber(const std::string& text, int most) {
    // strtol reports overflow only through errno and leaves errno alone on success, so it is
    // cleared first; a value left by an earlier call would otherwise refuse a good number. `end`
    // shows where reading stopped: for "12x" it points at the x, so the text is refused instead of
    // being read as 12.
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Zero can stand for "refused" because no accepted value is below 1. With `most` 4, "4" gives
    // 4, while "5", "0", "-1", "2.5" and an empty text all give 0. strtol itself skips leading
    // blanks and takes a plus sign, so "+3" gives 3.
    if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > most) {
        return 0;
    }
    // The cast loses nothing: the value is at least 1 and at most `most`, itself an int.
    return static_cast<int>(value);
}

/// The commands, as bits of a set.
enum Commands : unsigned {
    // One bit each, so a row can name several commands in one number: kRender | kPreview is 2 + 8
    // = 10, and ANDing it with the bit of the command given tells whether that command is among
    // them.
    kSave = 1u << 0,
    kRender = 1u << 1,
    kSetup = 1u << 2,
    kPreview = 1u << 3,
    kInteractive = 1u << 4,
    kOpen = 1u << 5,
    // A new command has to be added to this union too, or the rows that use it would no longer
    // name the full set.
    kEveryCommand = kSave | kRender | kSetup | kPreview | kInteractive | kOpen,
};

/// The form of an option's argument.
enum class OptionForm {
    kFlag,   ///< none
    kValue,  ///< the next word
    kValues, ///< the next words up to the next option (at least one)
};

/// One row of the options table. A row without a name is a rule: `used` tells when the
/// options break it, `misuse` what is said then.
struct OptionRow {
    // Null marks a rule row. FindOption passes over such a row, so its `form` and `take` are not
    // used, and its `commands` of 0 lets `used` alone decide whether the rule is broken.
    const char* name;
    // A second spelling of the same row, or null. Both spellings count as one option, so "-q
    // --quiet" is refused as given twice.
    const char* alias;
    OptionForm form;
    /// Takes the option's argument (each one, for kValues; nothing, for kFlag) into the options;
    /// false with `error` set when it is refused.
    bool (*take)(const OptionRow& row, VorpaneOptions& options, const std::string& value,
                 std::string& error);
    /// A number's largest value (TakeWhole, TakeLimit).
    int most;
    /// The error when the argument is missing (or, for a file, empty); null: "<name> needs a
    /// value".
    const char* missing;
    /// The commands that take it; another command given it is refused with `misuse` (and
    /// `hint` after ": ", when not null), checked in the order of the table.
    unsigned commands;
    // Asked after all words are read, and only when the command is not in `commands`. It is null
    // for the options that every command takes. A row that sets it must set `misuse` as well,
    // because that text is copied into the error without a null test.
    bool (*used)(const VorpaneOptions& options);
    const char* misuse;
    const char* hint;
};

// The member to set is a template argument, so each instance is an ordinary function with the
// signature of OptionRow::take and its address can stand in the constexpr table. The templates
// below that take a member pointer work in the same way.
template <bool VorpaneOptions::*field>
bool TakeFlag(const OptionRow&, VorpaneOptions& options, const std::string&, std::string&) {
    options.*field = true;
    return true;
}

/// A text; one the row says must name a file (`missing`) is refused empty.
template <std::string VorpaneOptions::*field>
bool TakeText(const OptionRow& row, VorpaneOptions& options, const std::string& value,
              std::string& error) {
    // The text is stored before the test, so a refused option leaves an empty field behind; the
    // parse ends there with an error. Rows without `missing` accept an empty text, and the later
    // checks treat an empty `save` or `out` as not given.
    options.*field = value;
    if (row.missing != nullptr && value.empty()) {
        error = row.missing;
        return false;
    }
    return true;
}

/// A whole number from 1 to the row's `most` into `into`, else "<name> takes a whole number
/// from 1 to <most>".
bool TakeWholeInto(int& into, const OptionRow& row, const std::string& value, std::string& error) {
    // A refused value leaves 0 in the field, overwriting its default, so the options are not to be
    // used after a failure. For --redraws 0 the error reads "--redraws takes a whole number from 1
    // to 100000".
    into = PositiveNumber(value, row.most);
    if (into == 0) {
        error =
            std::string(row.name) + " takes a whole number from 1 to " + std::to_string(row.most);
        return false;
    }
    return true;
}

// For the numbers held directly in VorpaneOptions. The range comes from the row's `most`, so a row
// that uses this function needs a `most` of at least 1; with 0 no number would be accepted.
template <int VorpaneOptions::*field>
bool TakeWhole(const OptionRow& row, VorpaneOptions& options, const std::string& value,
               std::string& error) {
    return TakeWholeInto(options.*field, row, value, error);
}

// Same as TakeWhole, but the member belongs to the nested ImportLimits, which a pointer to a
// VorpaneOptions member cannot reach.
template <int ImportLimits::*field>
bool TakeLimit(const OptionRow& row, VorpaneOptions& options, const std::string& value,
               std::string& error) {
    return TakeWholeInto(options.limits.*field, row, value, error);
}

// An empty name is accepted here and refused by a rule row further down the table. That order lets
// a command that takes no device say so first: save with --device "" is told which commands the
// option is for, not that a name is needed. `hasDevice` is what keeps an empty name apart from no
// option at all.
bool TakeDevice(const OptionRow&, VorpaneOptions& options, const std::string& value, std::string&) {
    options.device = value;
    options.hasDevice = true;
    return true;
}

// The limit of 4 is passed here directly; the row's `most` stays 0 and is not read. PositiveNumber
// lets 2 and 3 through, so the two permitted layouts are tested by value, which also catches the 0
// of an unreadable text.
bool TakeLayout(const OptionRow&, VorpaneOptions& options, const std::string& value,
                std::string& error) {
    options.hasInteractiveOptions = true;
    options.layout = PositiveNumber(value, 4);
    if (options.layout != 1 && options.layout != 4) {
        error = "--layout takes 1 or 4";
        return false;
    }
    return true;
}

// A value of 0 must be refused and not passed on, since 0 in `active` already means that the
// scene's own active viewport stays.
bool TakeActive(const OptionRow&, VorpaneOptions& options, const std::string& value,
                std::string& error) {
    options.hasInteractiveOptions = true;
    options.active = PositiveNumber(value, 4);
    if (options.active == 0) {
        error = "--active takes a viewport from 1 to 4";
        return false;
    }
    return true;
}

// Sets the shared mark besides its own field, because InteractiveUsed looks at that mark alone. An
// option for interactive that did not set it would be accepted silently by the other commands.
bool TakeLock(const OptionRow&, VorpaneOptions& options, const std::string&, std::string&) {
    options.hasInteractiveOptions = true;
    options.lock = true;
    return true;
}

// The mark is needed because `redraws` is 1 by default: render with --redraws 1 leaves the number
// as it was and must still be refused.
bool TakeRedraws(const OptionRow& row, VorpaneOptions& options, const std::string& value,
                 std::string& error) {
    options.hasInteractiveOptions = true;
    return TakeWhole<&VorpaneOptions::redraws>(row, options, value, error);
}

// Marks the option as given for the same reason as TakeRedraws: --frames 1 cannot be told from the
// default by its number.
bool TakeFrames(const OptionRow& row, VorpaneOptions& options, const std::string& value,
                std::string& error) {
    options.hasFrames = true;
    return TakeWhole<&VorpaneOptions::frames>(row, options, value, error);
}

// Called once for each file after --play, so the list keeps the order of the command line.
bool TakePlay(const OptionRow&, VorpaneOptions& options, const std::string& value, std::string&) {
    options.play.push_back(value);
    options.hasPlay = true;
    return true;
}

// Reads a decimal number, so "2.5" is accepted, unlike with the whole-number options. The test is
// written as !(seek >= 0.0) because strtod also reads "nan", for which every ordering comparison
// is false; seek < 0.0 would let it pass. An infinity fails the upper limit. At that limit the
// slider stands at 400000 * 4800 = 1920000000 ticks, below the 2147483647 that a signed 32-bit
// count can hold.
bool TakeSeek(const OptionRow&, VorpaneOptions& options, const std::string& text,
              std::string& error) {
    char* end = nullptr;
    errno = 0;
    options.seek = std::strtod(text.c_str(), &end);
    options.hasSeek = true;
    // The host's time slider counts 4800 ticks a second in 32 bits.
    if (text.empty() || *end != '\0' || errno != 0 || !(options.seek >= 0.0) ||
        options.seek > kMaxSeekSeconds) {
        error = "--seek takes seconds from 0 to " + std::to_string(kMaxSeekSeconds);
        return false;
    }
    return true;
}

// Shared by the rows of --layout, --active, --lock and --redraws. Since it cannot tell which of
// them was given, the first of those rows reports for them all.
bool InteractiveUsed(const VorpaneOptions& o) {
    return o.hasInteractiveOptions;
}
// --screenshot needs no mark of its own: TakeText refuses an empty file name for it, so a
// non-empty field means that it was given.
bool FramesUsed(const VorpaneOptions& o) {
    return o.hasFrames || !o.screenshot.empty();
}
// Also true for --seek alone, so that a command other than preview is told about the command
// first; that --seek needs --play is a later rule in the table.
bool PlayUsed(const VorpaneOptions& o) {
    return o.hasPlay || o.hasSeek;
}

// Names all four options because the row that reports it need not be the one given: for render
// with --lock, the row of --layout comes first and its test is already true. The two messages
// below name their pairs for the same reason.
constexpr const char* kInteractiveOnly =
    "--layout, --active, --lock and --redraws are for interactive";
constexpr const char* kFramesOnly = "--frames and --screenshot are for preview";
constexpr const char* kPlayOnly = "--play and --seek are for preview";

using Form = OptionForm;

// The options, and the rules between them, in the order of their checks.
constexpr OptionRow kOptions[] = {
    // name, alias, form, take, most, missing, commands, used, misuse, hint
    {"--help", "-h", Form::kFlag, TakeFlag<&VorpaneOptions::help>, 0, nullptr, kEveryCommand,
     nullptr, nullptr, nullptr},
    {"--quiet", "-q", Form::kFlag, TakeFlag<&VorpaneOptions::quiet>, 0, nullptr, kEveryCommand,
     nullptr, nullptr, nullptr},
    {"--render", nullptr, Form::kFlag, TakeFlag<&VorpaneOptions::render>, 0, nullptr, kPreview,
     [](const VorpaneOptions& o) { return o.render; }, "--render is for preview", nullptr},
    {"--device", nullptr, Form::kValue, TakeDevice, 0, nullptr,
     kRender | kPreview | kInteractive | kOpen, [](const VorpaneOptions& o) { return o.hasDevice; },
     "--device is for render, preview, interactive and open", nullptr},
    {"--layout", nullptr, Form::kValue, TakeLayout, 0, nullptr, kInteractive, InteractiveUsed,
     kInteractiveOnly, nullptr},
    {"--active", nullptr, Form::kValue, TakeActive, 0, nullptr, kInteractive, InteractiveUsed,
     kInteractiveOnly, nullptr},
    {"--lock", nullptr, Form::kFlag, TakeLock, 0, nullptr, kInteractive, InteractiveUsed,
     kInteractiveOnly, nullptr},
    {"--redraws", nullptr, Form::kValue, TakeRedraws, kMaxRedraws, nullptr, kInteractive,
     InteractiveUsed, kInteractiveOnly, nullptr},
    {nullptr, nullptr, Form::kFlag, nullptr, 0, nullptr, 0,
     [](const VorpaneOptions& o) { return o.hasDevice && o.device.empty(); },
     "--device needs a name", kDeviceHint},
    {"--show", nullptr, Form::kFlag, TakeFlag<&VorpaneOptions::show>, 0, nullptr,
     kRender | kPreview | kInteractive, [](const VorpaneOptions& o) { return o.show; },
     "--show is for render, preview and interactive", nullptr},
    {"--save", nullptr, Form::kValue, TakeText<&VorpaneOptions::save>, 0, nullptr, kSetup,
     [](const VorpaneOptions& o) { return !o.save.empty(); }, "--save is for setup", nullptr},
    {"--frames", nullptr, Form::kValue, TakeFrames, kMaxPreviewFrames, nullptr, kPreview,
     FramesUsed, kFramesOnly, nullptr},
    {"--screenshot", nullptr, Form::kValue, TakeText<&VorpaneOptions::screenshot>, 0,
     "--screenshot needs a file", kPreview, FramesUsed, kFramesOnly, nullptr},
    {"--play", nullptr, Form::kValues, TakePlay, 0, "--play needs stream files", kPreview, PlayUsed,
     kPlayOnly, nullptr},
    {"--seek", nullptr, Form::kValue, TakeSeek, 0, nullptr, kPreview, PlayUsed, kPlayOnly, nullptr},
    {"--settings", nullptr, Form::kValue, TakeText<&VorpaneOptions::settings>, 0,
     "--settings needs a file", kPreview,
     [](const VorpaneOptions& o) { return !o.settings.empty(); }, "--settings is for preview",
     nullptr},
    {nullptr, nullptr, Form::kFlag, nullptr, 0, nullptr, 0,
     [](const VorpaneOptions& o) { return o.hasSeek && !o.hasPlay; }, "--seek needs --play",
     nullptr},
    // Taken by every command (--out is checked with the command's operands).
    {"--out", nullptr, Form::kValue, TakeText<&VorpaneOptions::out>, 0, nullptr, kEveryCommand,
     nullptr, nullptr, nullptr},
    {"--plugin", nullptr, Form::kValue, TakeText<&VorpaneOptions::plugin>, 0, nullptr,
     kEveryCommand, nullptr, nullptr, nullptr},
    {"--import-seconds", nullptr, Form::kValue, TakeLimit<&ImportLimits::seconds>,
     kMostImportSeconds, nullptr, kEveryCommand, nullptr, nullptr, nullptr},
    {"--import-memory", nullptr, Form::kValue, TakeLimit<&ImportLimits::mebibytes>,
     kMostImportMebibytes, nullptr, kEveryCommand, nullptr, nullptr, nullptr},
};

/// The commands, each with the check of its operands (and of --out, which names their folder).
struct CommandRow {
    // Compared with the command word exactly, without abbreviations or a change of case.
    const char* name;
    Commands command;
    // Called last, when the table has found no option that is foreign to the command, so it looks
    // at the operands and --out alone. It returns false with `error` set.
    bool (*check)(const VorpaneOptions& options, std::string& error);
};

// Shared by render and interactive; the message takes the command's name from the options, so it
// fits whichever was typed. Operands are counted before --out is looked at, so a bare "render"
// hears about the scene first. An empty --out counts as a missing one.
bool OneSceneAndOut(const VorpaneOptions& o, std::string& error) {
    if (o.operands.size() != 1) {
        error = o.command + " takes one scene";
        return false;
    }
    if (o.out.empty()) {
        error = o.command + " needs --out DIR";
        return false;
    }
    return true;
}

constexpr CommandRow kCommands[] = {
    {"save", kSave,
     [](const VorpaneOptions& o, std::string& error) {
         // The table lets every command take --out, so a command that has no use for it must
         // refuse it here. The two operands are the scene and the file to write, in that order.
         if (o.operands.size() != 2 || !o.out.empty()) {
             error = "save takes a scene and a file";
             return false;
         }
         return true;
     }},
    {"render", kRender, OneSceneAndOut},
    {"setup", kSetup,
     [](const VorpaneOptions& o, std::string& error) {
         // Refuses --out as save does; the file that setup may write is named by --save, not by a
         // second operand.
         if (o.operands.size() != 1 || !o.out.empty()) {
             error = "setup takes one scene";
             return false;
         }
         return true;
     }},
    {"preview", kPreview,
     [](const VorpaneOptions& o, std::string& error) {
         // The number of operands wanted. With --play and no --render the scene may be left out,
         // so the count given is taken as the count wanted and only the test for more than one can
         // fail: 0 and 1 pass, 2 is refused. In every other case exactly one scene is wanted, also
         // for --play together with --render.
         const size_t scenes = o.hasPlay && !o.render ? o.operands.size() : 1;
         if (o.operands.size() != scenes || scenes > 1 || (!o.out.empty() && !o.render)) {
             error = "preview takes one scene";
             return false;
         }
         // Reached with exactly one scene when --render is given. The line above has already
         // refused --out without --render, so from here on the two options stand together or not
         // at all.
         if (o.render && o.out.empty()) {
             error = "preview --render needs --out DIR";
             return false;
         }
         return true;
     }},
    {"interactive", kInteractive, OneSceneAndOut},
    {"open", kOpen,
     [](const VorpaneOptions& o, std::string& error) {
         // --out is left unchecked here because it is optional for open, which needs it only as
         // the folder for renders started from the menu.
         if (o.operands.size() != 1) {
             error = "open takes one scene";
             return false;
         }
         return true;
     }},
};

// Returns a pointer into kOptions itself, not to a copy, because the parser computes the row's
// index from it. The whole word must match, so "--out=DIR" finds no row and ends as an unknown
// option.
const OptionRow* FindOption(std::string_view word) {
    for (const OptionRow& row : kOptions) {
        // The null test must come first: comparing a string_view with a null pointer is undefined
        // behaviour, and the rule rows have no name.
        if (row.name != nullptr &&
            (word == row.name || (row.alias != nullptr && word == row.alias))) {
            return &row;
        }
    }
    return nullptr;
}

/// Takes the option `row` at argv[i] with its arguments, moving `i` past them.
bool TakeOption(const OptionRow& row, int argc, char** argv, int& i, VorpaneOptions& options,
                std::string& error) {
    const std::string word = argv[i];
    switch (row.form) {
    case OptionForm::kFlag:
        return row.take(row, options, std::string(), error);
    case OptionForm::kValue:
        // Only the end of the command line counts as a missing value. The next word is otherwise
        // taken whatever it looks like, so "--seek -1" reaches TakeSeek and is refused for its
        // range, and "--out --quiet" names a folder called --quiet.
        if (i + 1 >= argc) {
            error = row.missing != nullptr ? row.missing : word + " needs a value";
            return false;
        }
        return row.take(row, options, argv[++i], error);
    case OptionForm::kValues: {
        bool any = false;
        // Stops at the first word that starts with a dash, leaving `i` on the last file so that
        // the caller's ++i moves to that word. Bare words before it all count as files: in
        // "preview --play a.lpv scene" the scene would join the play-list, so it has to stand
        // before --play or after a later option.
        while (i + 1 < argc && argv[i + 1][0] != '-') {
            any = true;
            if (!row.take(row, options, argv[++i], error)) {
                return false;
            }
        }
        if (!any) {
            // There is no fallback text here as there is for a single value, so a kValues row must
            // set `missing`; assigning a null pointer to a std::string is undefined.
            error = row.missing;
            return false;
        }
        return true;
    }
    }
    // Reached only by a form outside the enumeration, since each case above returns.
    return false;
}

} // namespace

// `options` is filled in place and not reset first, so the caller passes a fresh one. After a
// false return it may be partly filled and only `error` is of use.
bool ParseVorpaneArguments(int argc, char** argv, VorpaneOptions& options, std::string& error) {
    // The rows of the options given so far: each option is given once.
    bool taken[std::size(kOptions)] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (const OptionRow* row = FindOption(word)) {
            // The row's position in the table is its index in `taken`, which has one entry for
            // each row. The reference lets the mark be tested and then set before the argument is
            // read.
            bool& before = taken[row - kOptions];
            if (before) {
                error = std::string(row->name) + " is given twice";
                return false;
            }
            before = true;
            if (!TakeOption(*row, argc, argv, i, options, error)) {
                return false;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            // A dash alone is not an option: with a size of 1 it goes on to the branches below and
            // counts as a plain word.
            error = "unknown option '" + word + "'";
            return false;
        } else if (options.command.empty()) {
            // The first plain word is the command wherever it stands, so "--quiet render S" and
            // "render --quiet S" read alike. Whether it is a known one is looked up only after the
            // loop.
            options.command = word;
        } else {
            options.operands.push_back(word);
        }
    }
    const CommandRow* command = nullptr;
    for (const CommandRow& row : kCommands) {
        if (options.command == row.name) {
            command = &row;
        }
    }
    // Decided before the commands' own rules, so "render --help" succeeds without a scene or
    // --out.
    if (options.help) {
        // The help is the same for every command: a command may stand beside it, nothing else.
        if ((!options.command.empty() && command == nullptr) || !options.operands.empty()) {
            // One of the two texts exists whenever this is reached: either the command is not a
            // known one and is named itself, or there is an operand. For "--help render S" the
            // message names S.
            error = "--help takes at most a command, not '" +
                    (command == nullptr ? options.command : options.operands[0]) + "'";
            return false;
        }
        return true;
    }
    // An unknown or absent command has no bits, so every option limited to certain commands is
    // foreign to it. "bogus S --show" is therefore answered with the message about --show, before
    // the unknown command is mentioned.
    const unsigned given = command != nullptr ? command->command : 0u;
    // The first broken row ends the check, so the order of the table decides which of several
    // errors is told. Rows are visited whether or not their option was given; `used` finds that
    // out from the options.
    for (const OptionRow& row : kOptions) {
        if (row.used != nullptr && (row.commands & given) == 0 && row.used(options)) {
            error = row.misuse;
            if (row.hint != nullptr) {
                error += std::string(": ") + row.hint;
            }
            return false;
        }
    }
    if (command != nullptr) {
        return command->check(options, error);
    }
    // Reached only when no option limited to certain commands was given, for example by "--quiet"
    // alone or by a mistyped command with its operands.
    error = options.command.empty() ? "no command" : "unknown command '" + options.command + "'";
    return false;
}

} // namespace host
