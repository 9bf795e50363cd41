#pragma once

// The arguments of `vorpane` (VorpaneOptions), read through one table of its options: each
// option's name, the form of its argument, the commands that take it and the check of a command
// given it that does not; the help text (kVorpaneHelp) says the same in words.

#include "host/ImportProcess.h"

#include <string>
#include <vector>

namespace host {

/// What the command line asks for.
struct VorpaneOptions {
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

/// The text of `vorpane --help`.
extern const char* const kVorpaneHelp;

/// What follows a usage error: the help is a command away, not printed after the error.
inline constexpr const char* kUsageHint = "run 'vorpane --help' for the commands and options";

/// Reads the arguments `argv[1..argc)` into `options`: each option as its row of the table
/// says, each at most once, then (unless --help is among them) whether the command takes each
/// option given and its operands; beside --help stands at most the name of a command. False with
/// `error` set (one line, without the program's name) when they do not fit.
bool ParseVorpaneArguments(int argc, char** argv, VorpaneOptions& options, std::string& error);

} // namespace host
