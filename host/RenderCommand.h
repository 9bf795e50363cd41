#pragma once

// The host's `render` command (RenderCommand), also run by `preview --render` and the host's
// "File" menu: the scene's frames rendered into DIR/frames.partial, and the render's outputs put
// in place or kept apart as the renderer's report of its files says.

#include "host/CommandChecks.h"
#include "host/HostSession.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace host {

/// Renders the session's scene.
class RenderCommand {
public:
    /// Called after each rendered frame with its PNG's file name; false fails the render.
    using FrameHook = std::function<bool(const std::string& name)>;

    explicit RenderCommand(HostSession& session)
        : session(session), out(session.out), err(session.err) {}

    /// Renders the scene `scenePath` (its name names the frames) into `folder`, calling
    /// `afterFrame` (when given) after each frame. Returns the exit code.
    int Render(const std::string& scenePath, const std::string& folder,
               const FrameHook* afterFrame = nullptr);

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
    bool ReportRefusedOutputs();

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
                    OutputFailureBoxes& writeFailures, const Stop& stop);

    /// The one line of a render that a signal stopped: where, that the earlier outputs are as they
    /// were, and where what it made is `kept`.
    void SayStopped(const Stop& stop, const std::vector<std::string>& kept);

    /// After a set that was put in place in part only (a move failed after its journals were
    /// written): says so, with the journals that stay; returns `result`.
    int SayInPart(const std::vector<std::string>& journals, int result, std::size_t logged);

    /// The laser device of the render and whether it answered: on stdout when it did; a warning
    /// when it did not and nothing of the render went to it; an error when the render sent its
    /// frames to it. Nothing for a renderer that names no device.
    void SayDevice();

    /// After a render that did not finish: the partial frames' folder when it holds nothing,
    /// and the output folder when the render made it and it holds nothing either.
    static void RemoveEmptyFolders(const std::filesystem::path& partialFolder, bool madeOutFolder);

    /// Prints what the scene holds and what the render of `frames` through `camera` is: the
    /// counts, the render's frames, size and view, and the tree of nodes.
    void Describe(const FrameWalk& frames, INode* camera) const;

    /// What the node is at t for the scene's listing: its object, stack and whether hidden.
    static std::string NodeText(INode* node, TimeValue t);

    /// The node's stack for the summary: its modifiers, and the host's steps apart, by name
    /// (", 1 modifier, 2 host steps (Select, Delete Faces)"); empty for none.
    static std::string StackText(INode* node);

    HostSession& session;
    std::FILE* out;
    std::FILE* err;
};

} // namespace host
