#pragma once

// The host's `render` command (RenderCommand), also run by `preview --render` and the host's
// "File" menu: the output folder DIR taken for the render (RenderOutputSet), the scene's frames
// rendered into DIR/frames.partial, and the render's outputs, its frames with the renderer's
// files, put in place as one set or kept apart.

#include "host/CommandChecks.h"
#include "host/HostSession.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RenderOutputSet;
class TakenFolder;
struct ReplaceSetOwnEntries;

namespace host {

/// Renders the session's scene.
class RenderCommand {
public:
    /// Called after each rendered frame with its PNG's file name; false fails the render.
    using FrameHook = std::function<bool(const std::string& name)>;

    explicit RenderCommand(HostSession& session);

    /// Ends a set of outputs taken for a render that did not come (EndOutputSet).
    ~RenderCommand();

    RenderCommand(const RenderCommand&) = delete;
    RenderCommand& operator=(const RenderCommand&) = delete;

    /// Takes the output folder `folder` (made when missing) for the next render into it: its
    /// lock, and the outputs an earlier render that was killed while it put them in place
    /// completed there (said on the console; a refused journal as a warning). A run that renders
    /// into its --out takes it before it loads the scene; Render takes it again, which changes
    /// nothing for the same folder. Refuses a frames' folder or partial frames' folder that is a
    /// symbolic link. Returns kExitDone, or kExitOutput with the reason said (another render
    /// holds the folder, one it lies in or one inside it; a journal cannot be completed).
    int TakeOutputFolder(const std::string& folder);

    /// Takes into the set of the output folder taken (TakeOutputFolder) the folders the
    /// renderer writes the files of a render of the scene `scenePath` into (--out `dest`), as
    /// its settings give them before the scene is imported (HostSession::PlannedOutputFolders):
    /// made when missing, once the folders around them are held, and held to the end of the
    /// render, so that their names are judged when the run starts and a folder swapped during
    /// the import is not written through. Returns kExitDone, or kExitOutput with the reason said
    /// when another render holds one; a folder that cannot be taken otherwise is left to the
    /// renderer, which names the output it concerns.
    int TakeRendererFolders(const std::string& scenePath, const std::string& dest);

    /// Ends the set of outputs taken (its folders' locks go) and removes the folders the takes
    /// made when the set holds their locks and they hold nothing.
    void EndOutputSet();

    /// Adds `output`, which the run writes besides the render into the output folder taken (a
    /// screenshot), to the outputs the render judges together (MeetingOf), and judges them now,
    /// with the renderer's as its settings name them: one that meets another, or lies in a
    /// folder the render replaces, refuses the run before it writes anything. Returns
    /// kExitDone, or kExitOutput with the reason said.
    int JudgeWithOutputs(const RenderOutputPlace& output);

    /// Opens the folder `name` in the output folder taken (made when missing) once, through the
    /// output folder's descriptor and never through a link, and clears it of an earlier
    /// render's pictures (`own`) through its own: the partial frames' folder, the preview's
    /// pictures. Returns kExitDone, or kExitOutput with the reason said (no folder taken, a
    /// link or no folder there, a folder that cannot be made or cleared).
    int OpenOwnFolder(const std::string& name, const ReplaceSetOwnEntries& own);

    /// Takes the folder `name` in the output folder taken (TakeOutputFolder) into the next
    /// render's set as a folder it replaces as a whole, as it does its frames' folder: a link
    /// there (or at "<name>.partial") is refused, a journal an earlier render left there is
    /// completed, and a folder (or its partial folder) that holds anything but the render's
    /// own pictures `own` (and what killed writers left) is refused, naming the entry, as it
    /// would go with the folder. The render's pictures go into "<name>.partial" (OpenOwnFolder,
    /// cleared of an earlier render's), which takes the place of `name` with the frames when the
    /// render finished, and is kept apart with them when it did not. Returns kExitDone, or
    /// kExitOutput with the reason said.
    int TakeReplacedFolder(const std::string& name, const ReplaceSetOwnEntries& own);

    /// The pictures a render of the scene `scenePath` makes in the folders it replaces as a
    /// whole: the scene's name (its stem), a frame number and ".png".
    [[nodiscard]] static ReplaceSetOwnEntries OwnPictures(const std::string& scenePath);

    /// The name of the folder the render writes the pictures of the folder `name` it replaces as
    /// a whole into: "<name>.partial".
    [[nodiscard]] static std::string PartialFolderName(const std::string& name);

    /// The folder `path` names that the set holds open (the output folder, or one OpenOwnFolder
    /// opened), for writes that must land in that folder whatever its names have become: they
    /// make their files through it under plain names. Null when the set holds no such folder.
    [[nodiscard]] const TakenFolder* FolderTaken(const std::string& path) const;

    /// The folders in the output folder `folder` that a render replaces as a whole or clears:
    /// the frames' folder and the partial frames' folder.
    static std::vector<std::filesystem::path> FramesPlaces(const std::string& folder);

    /// Why the outputs `outputs` of one run may not all be written: two of them are one name,
    /// or one lies in a folder or a file another of them replaces (a folder the run only writes
    /// into, RenderOutputPlace::Kind::Into, may hold them but be none of them). Names are
    /// compared as the file system resolves them (relative to the current folder, through the
    /// links and ".." on their way). Empty when they are apart; else one line naming the first
    /// two that meet, as given.
    [[nodiscard]] static std::string MeetingOf(const std::vector<RenderOutputPlace>& outputs);

    /// Renders the scene `scenePath` (its name names the frames) into `folder`, calling
    /// `afterFrame` (when given) after each frame. A stop signal, or the progress' watcher
    /// (ConsoleProgress::StopAsked, asked before each frame), stops it before its next frame:
    /// the earlier outputs stay, what it made is kept apart. Returns the exit code (128 + the
    /// signal when stopped; SIGINT's for the watcher).
    int Render(const std::string& scenePath, const std::string& folder,
               const FrameHook* afterFrame = nullptr);

    /// Whether the last render was stopped by the user's cancel: Cancel in the host's windows,
    /// or "Cancel" in the renderer's Retry/Cancel box (Render's code is SIGINT's then).
    [[nodiscard]] bool Cancelled() const noexcept { return cancelled; }

    /// Where the last render put what it made, as it says so on the console, quiet or not
    /// ("rendered 3 frames into 'out/frames'", "wrote 'out/show.swf'", a line each), after the
    /// folders it moved aside at the user's word ("moved 'out/frames' to ..."); empty for a
    /// render that did neither.
    [[nodiscard]] const std::string& Made() const noexcept { return made; }

    /// Set while the render is the "File" menu's (its user chooses no --device).
    bool fromWindows = false;

    /// Where a folder the render replaces as a whole holds the set of another scene (by its
    /// record), asks its user `question`: whether to move that folder aside whole and render.
    /// True moves it (RenderOutputSet::MoveFolderAside) and the render goes on; false refuses
    /// the render as without it. Set for the "File" menu's render; without it (the console's)
    /// the refusal names that step.
    std::function<bool(const std::string& question)> askMoveAside;

private:
    /// Where a render stood when a signal asked it to stop: the signal (0: none), the host frame
    /// it was at and how many frames were done before it; `cancelled` when the user's Cancel in
    /// the host's windows or the renderer's box stopped it (it counts as SIGINT, as Ctrl+C).
    /// Where a render stopped: at `frame`, after `done` frames, the last of them `after`;
    /// `earlier` when outputs of an earlier render were there to be left as they were.
    struct Stop {
        int signal = 0;
        int frame = 0;
        int64_t done = 0;
        bool cancelled = false;
        int after = 0;
        bool earlier = true;
    };

    /// Refuses the render into `folder` whose outputs meet (MeetingOf): the
    /// host's (the output folder, the frames' folder and the partial frames' folder) with the
    /// renderer's `rendererOutputs`, said in one line. Returns kExitDone, or kExitOutput.
    int RefuseMeetingOutputs(const std::string& folder,
                             const std::vector<RenderOutputPlace>& rendererOutputs);

    /// When RefuseForeignEntries looks: before the render writes anything, or before its frames
    /// join the set (what was put there while the frames ran).
    enum class Look { BeforeRender, BeforeCommit };

    /// Refuses the render into `folder` whose frames' folder, partial frames' folder or another
    /// folder it replaces (with its partial folder) holds anything but the render's own pictures
    /// `own` (RenderOutputSet::FindForeign): a finished render replaces the one with the other
    /// as a whole, and would take it with it. Said in one line, naming the entry (`look` says
    /// what is left then). Returns kExitDone, or kExitOutput.
    int RefuseForeignEntries(const std::string& folder, const ReplaceSetOwnEntries& own, Look look);

    /// The names in the folder `folder` the run's outputs take (and their partial names): a
    /// folder moved aside never goes to one.
    [[nodiscard]] std::vector<std::string> OutputNamesIn(const std::string& folder) const;

    /// RefuseForeignEntries for the folder `name` in `folder` alone.
    int RefuseForeignIn(const std::string& folder, const std::string& name,
                        const ReplaceSetOwnEntries& own, Look look);

    /// After a renderer that did not start: the outputs it refused (a folder another render
    /// writes into, an output's name that is no file to replace), each on a line; whether there
    /// were any.
    bool ReportRefusedOutputs();

    /// Ends a render whose frames came to `result`, with the frame PNGs `written` in
    /// `partialFolder`: the renderer's files are asked for (a file it could not write fails a
    /// render that went well); in a render that went well the set of outputs put the PNGs'
    /// folder in the place of `pngFolder` as a whole, one that did not keeps them where they are
    /// and says what it kept; a set in place in part only says so; the laser device's answer,
    /// the outputs not offered and the renderer's warnings from log entry `logged` on follow.
    /// The files the renderer could not write are said once each, with the C library's reason,
    /// from `writeFailures` and the renderer's report; a render `stop`ped by a signal says so in
    /// one line. Returns the exit code.
    int FinishFiles(int result, const std::vector<std::string>& written,
                    const std::filesystem::path& pngFolder,
                    const std::filesystem::path& partialFolder, std::size_t logged,
                    OutputFailureBoxes& writeFailures, const Stop& stop);

    /// The one line of a render that a signal or the user's Cancel stopped: where, that the earlier
    /// outputs are as they were, and where what it made is `kept`.
    void SayStopped(const Stop& stop, const std::vector<std::string>& kept);

    /// After a set that was put in place in part only (a move failed after its journals were
    /// written), or in place but not known to be on the disk (a sync after the moves failed):
    /// says so, with the journals that stay; returns `result`.
    int SayInPart(const RenderOutputSet& set, int result, std::size_t logged);

    /// The laser device of the render and whether it answered: on stdout when it did; a warning
    /// when it did not and nothing of the render went to it; an error when the render sent its
    /// frames to it. Nothing for a renderer that names no device.
    void SayDevice();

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
    // The set of the next render's outputs, for `outputsFolder` (as the command names it), from
    // TakeOutputFolder until the render ends (EndOutputSet); `madeOutputFolder`: the take made
    // the folder.
    std::unique_ptr<RenderOutputSet> outputs;
    std::string outputsFolder;
    bool madeOutputFolder = false;
    // An earlier folder the set, or the roll forward of a folder it took, replaced held what
    // the render did not make, and was kept: the run ends with exit code 5.
    bool keptFolders = false;
    // The renderer's folders TakeRendererFolders made, in the order it made them.
    std::vector<std::string> madeFolders;
    // The folders in `outputsFolder` TakeReplacedFolder took, by name, to be put in place with
    // the frames' folder.
    std::vector<std::string> replacedFolders;
    // What the run writes besides the render (JudgeWithOutputs), judged with its outputs.
    std::vector<RenderOutputPlace> otherOutputs;
    // The last render was stopped by the user's cancel.
    bool cancelled = false;
    // Where the last render put what it made (Made).
    std::string made;
};

} // namespace host
