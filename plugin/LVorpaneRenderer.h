#pragma once

// The laser renderer: the host's renderer class, which the host creates through its class
// descriptor (QXRendererClassDesc), clones, saves and loads with the scene, and renders through
// Open, Render per frame and Close. The plug-in keeps one more renderer of its own for the
// interactive viewport.
//
//     Renderer (host)            class identity, scene chunks, Open / Render / Close
//     LLineExtractor (scene)     the frame's projection, view planes, geometry store, node
//                                records, the render's conversion record and the abort byte:
//                                what line extraction uses
//     LTimerCallbackInterface    OnTimer: the frame's time limit sets timeSliceExpired
//
// The output settings travel with the scene as chunks directly inside the renderer's chunk
// (Save, Load), each a 16-bit id and its content (little-endian):
//
//     id  form     field                     id  form     field
//     10  integer  reserved, 0               17  flag     loadIntoDeviceMemory (never loaded)
//     11  integer  reserved, 0               18  flag     customFrameRateOn
//     12  flag     controllerFileOutput      19  double   maxFps
//     13  text     controllerFile            20  double   customFrameRate
//     14  flag     displayWhileRendering     21  flag     maxFpsOn
//                  (never loaded)            22  flag     swfOutput
//     15  flag     quickRendering            23  text     swfFile
//     16  flag     dynamicRendering          24  flag     protectSwfLpv
//     25  flag     ildaOutput                28  text     ldsFile
//     26  text     ildaFile                  30  flag     lpvOutput
//     27  flag     ldsOutput                 31  text     lpvFile
//
// A flag is one byte (1 or 0; read as set when not 0), an integer four bytes, a double eight
// bytes (IEEE 754), a text the host's C string. Save writes 21 chunks in the order 10, 11, 12,
// 13, 22, 24, 23, 14, 15, 16, 17, 18, 19, 20, 21, 25, 26, 27, 28, 30, 31; there is no chunk 29.
// The other fields are not kept in the scene.
//
// Scene chunks are outside data. Load takes what it can read whole and leaves every other field
// as it was: a chunk too short for its form, an unknown id and a double that is not finite (a
// NaN would survive every later clamp) change nothing. Chunks 14 and 17 are read and ignored: a
// loaded scene never starts showing frames on the laser or loading files into the controller by
// itself. After the chunks, the environment's "vorPaneMax..." variables override the settings
// (ApplyEnvironmentOverrides).
//
// A render (LVorpaneRendererOpen.cpp). Open decides once, into a new LRenderState (see
// LRenderState.h): the kind (interactive or material-editor renders are previews: no device
// choice after the renderer's first Open, no set switch, no files), the pacing (dynamic unless a
// single frame; else the custom rate; else simple), the timeline (a custom range when a final
// render is given a duration), the parameter set (the real-time set for a quick render, else the
// render set, switched back at the end), the file names and the outputs; it disables the scene
// redraw and sends RenderBegin once to every reference of the scene (not for a preview). Close
// sends RenderEnd and ends the render (EndRender), which every Open does first to a render left
// open and the destructor does last.
//
// The animation file (WriteAnimationArchive, at renderControllerFile) is an archive (big-endian):
//     count 0, count 0          version pair
//     string                    catalogue name (DOS code page)
//     u16 0, u16 date, u16 time reserved; the local date (PackDate) and time (PackTime)
//     count n                   the frames written, then n times: the animation catalogue
//                               name and the frame's picture name (strings, DOS code page)
//     count 0                   end
//
// Pacing (LVorpaneRendererRender.cpp). Render maps a host frame [t, t + step) onto laser time
// (ticks of 1/4800 s), on the custom range's timeline into a part of the animation stretched to
// timeDuration seconds (timeScale), and renders the laser frames that fall into it, by the
// pacing:
//     Simple        one laser frame at t
//     FixedRate     a frame at laserTimeBase + round(k * 4800 / effectiveFrameRate)
//     Dynamic       the next frame when the laser has output the points sent so far
//                   (pointsOutput * 4800 / (o_scp_freq * 1000)); an SWF-only render on the
//                   host's timeline has no laser output to pace by and renders one frame at t
// The SWF file gets one frame per host frame in dynamic pacing. Every value is computed in double
// and clamped to 32 bits; laserTime never goes back, and every loop ends: a frame that displays
// no points ends its host frame, and the rate's frames are counted by pacingFrameCount, sent or
// not (laserFrameCount counts sent ones).
//
// One laser frame (LVorpaneRendererFrame.cpp): the abort and the time limit (a timer that sets
// timeSliceExpired; cancelled, and waited for, when the frame ends), the frame number and the
// file name (framePathStem + "0042" + ".AI"), the view (the camera node's at t), then for each
// stereo eye ExtractLaserFrame into resultPictures[0] (the anaglyph colours; two eyes in one
// picture, the left one first), the depth normalisation, and last the frame's outputs
// (OutputLaserFrame), given the frame as one LLaserFrameOutput.
//
// Invariants:
// - outputSettings holds the settings the next render uses; only Load, ResetParams, the Render
//   Setup page and Clone's copy change it.
// - The render's state changes only through Open, Render, the frame's steps and Close; what
//   outlives the render is the result (GetRenderResult) and deviceChecked.
// - paramDialogs holds the open Render Setup pages (0 normal, 1 progress); the pages set and
//   clear their slots themselves.
// - Used on the host's user-interface thread, except OnTimer (the timer task), which only
//   writes timeSliceExpired.

#include "conversion/picture/LPic.h"
#include "platform/host/Chunks.h"
#include "platform/host/Renderer.h"
#include "platform/outputs/RenderOutputSet.h"
#include "plugin/LErrorMsgBox.h"
#include "plugin/LRenderState.h"
#include "plugin/LRendererOutputSettings.h"
#include "scene/LLineExtractor.h"
#include "scene/MyRendererView.h"
#include "stream/LSwfOut.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "system/files/XAFsName.h"
#include "system/tasks/LTimerEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Bitmap;
class CError;
class GraphicsWindow;
class LArchiveBase;
class LConvertKicker;
class LTmpFile;
class LCvtPars;
class LCvtWorker;
class LEnvironmentSourceInterface;
class LVorpaneRenderer;
class QXRendererParamDlg;
class TakenFolder;

/// One laser frame as RenderLaserFrame hands it to the frame's outputs.
struct LLaserFrameOutput {
    /// The frame goes to the laser outputs and counts; false for a frame only for the SWF file.
    bool sendLaser = true;
    /// The converted picture is added to the SWF file.
    bool writeSwf = false;
    /// The laser time of the frame, ticks.
    TimeValue t = 0;
    /// The frame's number, as its file names carry it.
    int32_t number = 0;
    /// framePathStem, the frame number text and ".AI".
    XAString<char> frameFileName;
    /// The controller's name of the frame's picture (FramePictureName).
    XAString<char> pictureName;
    /// The frame's extracted lines (resultPictures[0]); null when memory was short.
    XRef<LPic> picture;
    /// The frame's size in pixels, and the host's bitmap it renders into (may be null).
    int32_t width = 0;
    int32_t height = 0;
    Bitmap* bitmap = nullptr;
    /// The host's window of the render (may be null).
    HWND window = nullptr;
    /// The frame's progress display (may be null).
    RendProgressCallback* progress = nullptr;
    /// A preview frame's time limit, ticks (-1: none), and how long its extraction took.
    int32_t timeLimitTicks = -1;
    int32_t extractionTicks = 0;
};

/// The outputs of a laser frame after its lines are extracted: they convert the frame's picture
/// and report the result (resultPictures[1], resultPointCount, displayedPointCount) in `result`.
/// The renderer counts a sent frame when they succeed.
class LLaserFrameOutputInterface {
public:
    virtual ~LLaserFrameOutputInterface() = default;
    /// False when the frame failed or was cancelled (the render stops).
    virtual bool OutputLaserFrame(const LVorpaneRenderer& renderer, const LLaserFrameOutput& frame,
                                  LRenderResult& result) = 0;
};

class LVorpaneRenderer : public Renderer, public LLineExtractor, public LTimerCallbackInterface {
public:
    /// The renderer's class id and its name's string resource.
    static constexpr ULONG kClassIdA = 0x03cc356e;
    static constexpr ULONG kClassIdB = 0x7bfa416a;
    static constexpr int kClassNameString = 2;

    /// The scene chunks of the output settings (see the file comment).
    enum ChunkId : USHORT {
        kChunkReserved10 = 10,
        kChunkReserved11 = 11,
        kChunkControllerFileOutput = 12,
        kChunkControllerFile = 13,
        kChunkDisplayWhileRendering = 14,
        kChunkQuickRendering = 15,
        kChunkDynamicRendering = 16,
        kChunkLoadIntoDeviceMemory = 17,
        kChunkCustomFrameRateOn = 18,
        kChunkMaxFps = 19,
        kChunkCustomFrameRate = 20,
        kChunkMaxFpsOn = 21,
        kChunkSwfOutput = 22,
        kChunkSwfFile = 23,
        kChunkProtectSwfLpv = 24,
        kChunkIldaOutput = 25,
        kChunkIldaFile = 26,
        kChunkLdsOutput = 27,
        kChunkLdsFile = 28,
        kChunkLpvOutput = 30,
        kChunkLpvFile = 31,
    };

    /// The laser check the renderer makes: true when the laser can be reached, else false with
    /// the error in `r_error` (when not null).
    using DeviceConnectionCheck = bool (*)(CError* r_error);

    /// Idle, with the output settings at their defaults.
    LVorpaneRenderer();
    ~LVorpaneRenderer() override;

    // Identity.
    Class_ID ClassID() override { return Class_ID(kClassIdA, kClassIdB); }
    SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
    /// String resource 2, "vorPane max Renderer"; empty when the string cannot be loaded.
    void GetClassName(MSTR& name) override;

    /// Writes the output settings as the 21 chunks of the file comment, after renaming the
    /// outputs that still carry the old scene's default name (below). Returns IO_OK, or
    /// IO_ERROR when a write fails.
    IOResult Save(ISave* isave) override;

    /// Reads the chunks of the file comment, taking each field whose chunk reads whole, then
    /// applies the environment overrides. lastSceneFileName becomes the host's current scene
    /// file first. Returns IO_OK: nothing in the chunks fails a load.
    IOResult Load(ILoad* iload) override;

    /// REF_SUCCEED: the renderer holds no references.
    RefResult NotifyRefChanged(const Interval& changeInterval, ReferenceTarget* target,
                               PartID& part, RefMessage message) override;

    /// A new renderer (on the host's heap) with a copy of the output settings, after the host's
    /// base clone step; null when memory runs out.
    ReferenceTarget* Clone(RemapDir& remap) override;

    // --- A render: Open, Render per host frame, Close ---

    /// Starts a render (see "A render" above): 1 when it may go on, 0 when it must not (no
    /// parameter manager, no laser device chosen); a refused Open leaves nothing open. Uses the
    /// first four arguments only; a null view keeps the host's default view.
    int Open(INode* scene, INode* viewNode, ViewParams* viewParams, RendParams& rp, HWND window,
             DefaultLight* defaultLights = nullptr, int numDefaultLights = 0,
             RendProgressCallback* progress = nullptr) override;
    /// Renders the host frame at t as zero or more laser frames (see "Pacing" above): 1 when
    /// rendered, 0 when a laser frame failed or was aborted (the interactive result is reset
    /// then; the pacing keeps its state).
    int Render(TimeValue t, Bitmap* bitmap, FrameRendParams& frp, HWND window,
               RendProgressCallback* progress = nullptr, ViewParams* viewParams = nullptr) override;
    /// Ends the render: RenderEnd to every reference that received RenderBegin, then EndRender.
    void Close(HWND window, RendProgressCallback* progress = nullptr) override;

    /// Ends the render: finishes the outputs (FinishOutputFiles: the SWF file, the animation
    /// file, the pictures, device memory) and gives back what Open changed (parameter set, scene
    /// redraw). Safe when no render is open: it then finishes nothing. Unless the renderer
    /// stands as a preview (interactive mode on, or the last render a material editor's
    /// sample), it holds the viewport's interactive rendering off for 300 ticks from now, also
    /// when no render was open: the first Open of a renderer and its destructor pause the
    /// viewport as the end of a final render does.
    void EndRender();

    /// What the files of the last render came to (see "The render's files" below): made anew by
    /// Open, which lists the outputs switched on that the renderer does not offer (ILDA, LDS,
    /// Lpv); the rest at the end of the render. Kept until the next Open.
    RenderFilesReport GetFilesReport() override { return filesReport; }

    /// What the last final render found of its laser device: the device its parameters name;
    /// whether the render's outputs go to it; whether the discovery lists a controller for it
    /// now (asked without waiting: the discovery runs from the plug-in's start, and a render
    /// that sends to the device connects to it), with that controller's name. NotAsked before
    /// the first final render.
    RenderDeviceReport GetDeviceReport() override;

    /// The host's set of the next render's outputs (see "The render's files" below), kept until
    /// Close. Nothing while a render is open.
    void UseOutputSet(RenderOutputSet* set) override;

    /// The host's part of the open render failed: the render counts as one that did not finish.
    void RenderFailed() override;

    /// The places (Linux paths) a final render of outputSettings replaces: the movie and the
    /// animation file with their ".partial" names, and the catalogue folder with its partial
    /// folder, each for an output switched on with a name. Asked by the host before Open; the
    /// places found so far when memory runs out.
    std::vector<std::string> GetOutputPlaces() override;

    /// GetOutputPlaces with what each place is: the files, and the catalogue folder with its
    /// partial folder as folders.
    std::vector<RenderOutputPlace> GetOutputs() override;

    /// The folders (Linux paths) a final render of outputSettings takes, as LockOutputFolders
    /// takes them: the movie's folder and the animation file's (made when missing), and the
    /// catalogue folder (taken when one is there), each for an output switched on with a name.
    /// Asked by the host before it imports the scene; those found so far when memory runs out.
    std::vector<RenderOutputFolder> GetOutputFolders() override;

    /// The title of the renderer's entries in the host's log.
    static constexpr const char* kLogTitle = "vorPane max Renderer";

    /// The current render (after Close, the last one), read-only.
    [[nodiscard]] const LRenderState& GetRenderState() const noexcept { return renderState; }
    /// The last laser frame's result, read-only.
    [[nodiscard]] const LRenderResult& GetRenderResult() const noexcept { return renderResult; }

    /// Whether the next Open renders for the interactive viewport (the viewport's rendering
    /// switches it on around its Open, Render and Close). Off.
    void SetInteractiveMode(bool on) noexcept { interactiveMode = on; }
    [[nodiscard]] bool IsInteractiveMode() const noexcept { return interactiveMode; }

    /// Asks the controller to load the frames of the render into its memory when the settings
    /// say so; false when it does nothing or fails (silently).
    bool LoadIntoDeviceMemory();

    /// Computes framePointBudget before a laser frame: 0 in dynamic pacing; otherwise the points
    /// that bring the output up to where it is due at the end of the frame.
    void UpdateFramePointBudget();

    /// Renders one laser frame of the open render at laser time t (see "One laser frame"
    /// above): true when it was rendered and output, false when it failed or was aborted.
    bool RenderLaserFrame(bool sendLaser, bool writeSwf, TimeValue t, Bitmap* bitmap,
                          const FrameRendParams& frp, HWND window, RendProgressCallback* progress,
                          const ViewParams* viewParams);

    /// The outputs of a frame whose lines are extracted: the installed frame outputs
    /// (SetFrameOutputs), else the renderer's own (ConvertAndOutputFrame). True when the frame
    /// was output; a sent frame counts in sentFrameCount.
    bool OutputLaserFrame(const LLaserFrameOutput& frame);

    /// Empties both result pictures (new empty ones) and sets the point counts to -1 and the
    /// display rate to 0, so that the viewport shows nothing stale.
    void ResetInteractiveResult();

    /// Shows "Writing '<path>'\n\nfailed with:\n\n<error text>" in the renderer's message
    /// box, the path in its Linux form (UserPathOf; as written on a drive that stands for no
    /// folder); returns the box's result.
    int ReportWriteError(const char* path, const char* errorText, UINT buttons = 0,
                         DWORD* extraResult = nullptr);

    /// The renderer's message box: over the host's main window, captioned "vorPane max
    /// Renderer", with `buttons` (0 OK, 1 OK and Cancel), the exclamation icon, task-modal.
    int MessageBox(const char* text, UINT buttons, DWORD* extraResult = nullptr);

    /// The outputs RenderLaserFrame runs after the extraction; null (the default) runs the
    /// renderer's own. Borrowed.
    void SetFrameOutputs(LLaserFrameOutputInterface* outputs) noexcept { frameOutputs = outputs; }

    /// Where the frames are converted: null (the default) is the program's kicker and worker.
    /// Both must outlive the render.
    void SetConversion(LConvertKicker* kicker, LCvtWorker* worker) noexcept {
        conversionKicker = kicker;
        conversionWorker = worker;
    }

    /// The laser check of the renderer's first Open and of a preview frame that outputs nothing
    /// to the laser; null (the default) is EnsureLaserDeviceConnected.
    void SetDeviceConnectionCheck(DeviceConnectionCheck check) noexcept {
        ensureDeviceConnected = check;
    }

    /// The pause between two attempts of a failed final frame, ticks. 100.
    void SetRetryPause(int32_t ticks) noexcept { retryPauseTicks = ticks; }

    /// False: the renderer applies no render effects.
    bool ApplyRenderEffects(TimeValue, Bitmap*, bool) override { return false; }

    /// The output settings back to their defaults (LRendererOutputSettings::SetDefaults).
    void ResetParams() override;

    /// The frame's time limit is reached: sets timeSliceExpired to 1 (the timer task calls it).
    void OnTimer() override;

    /// The renderer's page in the host's Render Setup window (QXRendererParamDlg: the read-only
    /// form when `progress`), added to `rendParams`; null without a rollup or when memory runs
    /// out. The host deletes it (DeleteThis).
    RendParamDlg* CreateParamDialog(IRendParams* rendParams, BOOL progress = FALSE) override;

    /// Stores `dialog` as the open page `index` (0 normal, 1 progress); other indices are
    /// ignored.
    void SetParamDialog(QXRendererParamDlg* dialog, int index) noexcept;

    /// Empties slot `index` when it still holds `dialog`; otherwise (another page took the slot)
    /// leaves it.
    void ClearParamDialog(QXRendererParamDlg* dialog, int index) noexcept;

    /// The open page `index`, or null.
    [[nodiscard]] QXRendererParamDlg* GetParamDialog(int index) const noexcept;

    /// Overrides the output settings from the environment ("set" means the variable exists, also
    /// with an empty value), in this order:
    ///   "vorPaneMaxDest"            the five output paths become this folder joined with the
    ///                               scene's default file names (SceneOutputFileName), for
    ///                               "ani", "ild", "lds", "swf", "lpv"; the flags stay
    ///   "vorPaneMaxZdv", "...Ild", "...Lds", "...Swf", "...Lpv", "...Load", "...ProtectSwf",
    ///   "...ProtectLpv", "...ProtectSwfLpv", "...DynamicRendering"
    ///                               the flag of the same name: off when the value starts with
    ///                               "0", on otherwise (an empty value too); the three protect
    ///                               variables set one flag, the last set one decides
    ///   "vorPaneMaxCustomFps"       a number above 0 switches customFrameRateOn on at that
    ///                               rate; anything else switches it off and keeps the rate
    ///   "vorPaneMaxSwfLineWidth"    a number of at least 0 becomes swfLineWidth
    ///   "vorPaneMaxTimeRelStart", "vorPaneMaxTimeRelEnd"
    ///                               a number becomes timeRelStart, timeRelEnd
    ///   "vorPaneMaxTimeDuration"    a number becomes timeDuration and switches durationGiven on
    ///   "vorPaneMaxColor"           the text becomes paletteName
    /// A number is the one at the start of the value, as LSimpleParser::ReadDouble reads it (no
    /// blanks before it; what follows it is not read: "50fps" is 50). A value that starts with
    /// no number, a number beyond the reader's range (+-1e308) and a number that is not finite
    /// are no number and leave their field unchanged. Reads `source`, or the process
    /// environment when it is null.
    void ApplyEnvironmentOverrides(LEnvironmentSourceInterface* source);

    /// Where Load reads the environment overrides, borrowed; null (the default) is the process
    /// environment.
    void SetEnvironmentSource(LEnvironmentSourceInterface* source) noexcept {
        environment = source;
    }

    /// What the renderer writes and how it paces; kept in the scene. Defaults.
    LRendererOutputSettings outputSettings;

    /// The host view handed to the scene objects: the host's view defaults, no extractor.
    MyRendererView view;

    // --- Frame buffer, file checks and the failure box (LVorpaneRendererOutput.cpp) ---

    /// Draws a converted picture into `bitmap`, a frame of `width` x `height` pixels, as glowing
    /// lines on black: fills the bitmap with black (alpha 0xffff), then draws each segment whose
    /// first point is not blanked, the picture's -1..1 spanning the longer side around the centre
    /// (y up), in the palette's colours when `paletteColors`, and refreshes the bitmap's window.
    /// Nothing without a picture. A segment with a coordinate that is not finite is skipped.
    static void DrawToFrameBuffer(Bitmap& bitmap, int32_t width, int32_t height,
                                  const LPic* picture, bool paletteColors);

    /// One line 1.5 pixels wide in bitmap coordinates (y up, 0 at the bottom), with fractional
    /// coverage at both edges, in the colour `rgb` (0x00BBGGRR); end points clamped to the
    /// bitmap. Nothing for a coordinate that is not finite.
    static void DrawSegmentToBitmap(Bitmap& bitmap, double x1, double y1, double x2, double y2,
                                    uint32_t rgb);

    /// Lightens pixel (x, y) (y from the top) towards `rgb` at `coverage` (0..1): each 16-bit
    /// channel becomes the larger of the old and the new value, alpha too. Nothing outside the
    /// bitmap.
    static void PlotPixel(Bitmap& bitmap, int32_t x, int32_t y, double coverage, uint32_t rgb);

    /// Whether the renderer draws with the 64-colour laser palette's colours (o_display_zdv_color
    /// on, o_color_hsv, o_ilda_palette and o_pangolin_palette off) instead of the points' own.
    [[nodiscard]] static bool UsesPaletteColors(const LCvtPars& pars) noexcept;

    /// Checks before a render that the file `path` can be written, leaving it as it is: a new
    /// file is made beside it and deleted again, never opening `path` itself (a folder there
    /// fails as an open for writing would). In a render whose set holds the file's folder the
    /// check goes through that folder's descriptor (CheckOutputFileIn); otherwise the missing
    /// folders of `path` are created first and the file's folder opened. On failure shows the
    /// error (ReportWriteError, OK button) and returns false.
    bool WriteOutputFile(const XAString<char>& path);

    /// The check of WriteOutputFile without the box, by the path: the error record (empty on
    /// success).
    [[nodiscard]] static CError CheckOutputFile(const XAString<char>& path);

    /// The check for the file `name` of the held folder `folder`: a folder at the name fails
    /// (ERROR_ACCESS_DENIED); else a new file made and deleted there through the folder's
    /// descriptor shows that the file can be written. The error record (empty on success).
    [[nodiscard]] static CError CheckOutputFileIn(const TakenFolder& folder, const char* name);

    /// Why the file `path` of a render is not written when the render's set holds no folder of
    /// it (the folder could not be made or opened when the render took its folders): the
    /// folder's reason now, or that it was not there then. Nothing is made by the path.
    [[nodiscard]] static CError FolderNotTakenError(const XAString<char>& path);

    /// Reports a failed frame of the current render: nothing for a material-editor render (1);
    /// for a final render the box "Rendering failed:\n\n" + `errorText` with OK; for an
    /// interactive render the same with OK and Cancel, Cancel switching the laser display off
    /// (or, with the display off, interactive rendering) in the parameter manager's published
    /// record. The box's result.
    int ReportRenderFailure(const XAString<char>& errorText);

    // --- The interactive viewport (LVorpaneRendererViewport.cpp) ---
    //
    // The viewport's rendering (InteractiveDisplay.h) renders one frame with this renderer in
    // interactive mode and draws its result over the viewport through the viewport's graphics
    // window (SetCurrentGraphicsWindow), in window pixels (y down): the picture's -1..1 span the
    // longer side of the frame around the window's centre, picture y up, as in the frame buffer.

    /// The graphics window the result is drawn in; null: none (nothing is drawn). Borrowed for
    /// the viewport's redraw.
    void SetCurrentGraphicsWindow(GraphicsWindow* window) noexcept {
        currentGraphicsWindow = window;
    }

    /// The rate at which the laser shows the result: o_scp_freq * 1000 / displayedPointCount
    /// frames per second, at most kMaxDisplayRate; unchanged while no point is displayed.
    void UpdateDisplayRate() noexcept;
    static constexpr double kMaxDisplayRate = 999.9;

    /// Draws `picture` over the viewport, when o_max_display_in_views is set and both the
    /// graphics window and the picture exist: with o_max_clear_bg the window cleared black first
    /// (the clear colour back to the host's user-interface colour 41); each segment whose first
    /// point is not blanked as a two-point line clamped into the window (a segment of one pixel
    /// one pixel long to the right), the colour set only when it changes; then, with
    /// o_max_repeat_in_views or o_max_all_points_in_views, a cross on the points that dwell (see
    /// the source). Points with a coordinate that is not finite draw nothing. Markers larger than
    /// the window shrink to fit it. A picture of fewer than two points draws no line.
    void DrawViewportResult(const LPic* picture);

    /// What the status text shows besides the renderer's own result, with the counters of its
    /// timing line, which it advances.
    struct ViewportStatus {
        /// The viewport is locked to one view (" locked" after the rate).
        bool locked = false;
        /// The tick stamp of the previous timing line, and the timing lines drawn.
        int32_t lastStatusTicks = 0;
        int32_t statusCount = 0;
    };

    /// Writes the status lines at x 10, from y 10 down 20 pixels a line: the rate and point
    /// counts ("I: " or, with the render set active, "R: "; grey, red while no result exists),
    /// "Display On <device>" while the laser displays interactively, and with
    /// o_max_display_timing the timing line. Nothing without a graphics window.
    void DrawStatusText(ViewportStatus& status);

    // --- Per-frame outputs (LVorpaneRendererFrameOutput.cpp) ---

    /// The outputs of a laser frame: the render's outputs but the SWF movie; none for a frame
    /// rendered only for the SWF file.
    [[nodiscard]] LRenderOutputs GetFrameOutputs(bool sendLaser) const noexcept;

    /// The longest picture name the controller takes.
    static constexpr int32_t kPictureNameLength = 14;

    /// The controller's name of a frame's picture: the file-name part of `stem` followed by
    /// `numberText`, cut to 14 characters by shortening the name part and keeping the number,
    /// made device compatible.
    [[nodiscard]] static XAString<char> FramePictureName(const XAString<char>& stem,
                                                         const XAString<char>& numberText);

    /// Sets the fields of `record` that steer the conversion of `frame` with `outputs` (display,
    /// picture file, memory names, Super Preview, minimum points from the frame-rate limit, the
    /// point budget, the palette, the time limit) and returns how long to wait for a preview
    /// frame's result, in ticks.
    int32_t SetFrameJobFields(LCvtPars& record, const LLaserFrameOutput& frame,
                              LRenderOutputs outputs) const;

    /// Switches the five palette fields by name ("none", "pangolin", "rainbow", "ilda", "hsv",
    /// "hsvr", "16", any case; another name leaves all five off). Nothing for an empty name.
    static void ApplyPaletteName(LCvtPars& record, const XAString<char>& name) noexcept;

    /// The renderer's own outputs of a laser frame (OutputLaserFrame without installed frame
    /// outputs): converts the frame's picture (the kicker's job record edited for the frame and
    /// put back afterwards, under the SystemLock), waits for the result (a final render retrying
    /// with the retry box), records the written frame, draws the result into the frame's bitmap,
    /// adds it to the SWF file and counts a sent frame. False when the frame failed or the render
    /// is to stop.
    bool ConvertAndOutputFrame(const LLaserFrameOutput& frame);

    /// Records a frame written for the controller (`pictureName` appended to
    /// writtenFrameNames); the first one checks first, when `outputs` hold the controller file,
    /// that the animation file can be written. False when that check failed.
    bool RecordWrittenFrame(const XAString<char>& pictureName, LRenderOutputs outputs);

    /// Adds resultPictures[1] to the SWF movie, opening the movie in memory at the first frame
    /// (after checking that swfFile can be written) at the frame's size. False when the check
    /// failed.
    bool AddSwfFrame(const LLaserFrameOutput& frame);

    /// When the frame's conversion ended with a notice (a picture without some of its passes, or
    /// none at all when the conversion met its time limit), writes "Frame <number>: <notice>"
    /// into the host's log and counts the frame among the render's noticed frames.
    void NoteFrameNotice(const CError& error, const LLaserFrameOutput& frame);

    /// The render's summary of its noticed frames in the host's log, "<n> frame(s) of the render
    /// came with a notice: <numbers>" (at most kNoticedFramesListed numbers, then "..."), when
    /// there are any; EndRender calls it for a final render.
    void LogNoticedFrames();
    static constexpr int32_t kNoticedFramesListed = 50;

    /// The SWF writer of the current render, read-only. Closed.
    [[nodiscard]] const LSwfOut& GetSwfOut() const noexcept { return swfOut; }

    // --- The render's files (LVorpaneRendererFiles.cpp) ---
    //
    // A render's files change together, and only when it ran to its end: until then the movie
    // is kept in memory and the pictures go into the partial catalogue folder beside the
    // animation file ("<NAME>.partial.CATL"), so that a render that fails or is stopped at any
    // frame never replaces the complete outputs of an earlier one. The render's outputs are one
    // set (RenderOutputSet): the host's, given before Open (UseOutputSet; its output folder taken
    // and its frames added once written), else the renderer's own. The renderer takes the
    // folders of its files through it and commits it, the host's frames with its files.
    //
    //     Open        BeginOutputFiles: the outputs switched on that the renderer does not
    //                 offer (the report's notOffered); the host frames a finished render has;
    //                 an output whose name is a link or a special file is refused; each folder
    //                 of the files is taken through the set (its lock, and the outputs of an
    //                 earlier render killed while it put them in place finished there:
    //                 TakeOutputFolder), then, where no journal stays, what killed writers left
    //                 goes; the partial catalogue folder is taken (made when missing) and held
    //                 for the conversion, which writes every picture through it, and the
    //                 pictures an earlier unfinished render left there go
    //     EndRender   FinishOutputFiles:
    //       finished    the movie and the animation file go to new files beside their targets,
    //                   to the disk; only when both are there do the pictures' folder (replacing
    //                   the catalogue folder "<NAME>.CATL" as a whole), the two files and the
    //                   host's frames take their places, as one replace set
    //                   (platform/win/ReplaceSet.h: journals first, so that a kill meanwhile is
    //                   finished by the next render into any of its folders); outputs of an
    //                   earlier unfinished render go; then the pictures are loaded into the
    //                   controller's memory when asked
    //       unfinished  the movie as "<name>.partial.swf", the animation file as
    //                   "<name>.partial.ani", the pictures stay in the partial catalogue folder
    //                   (which goes when it holds none); the set is kept apart: the earlier
    //                   outputs are left as they were, and so are the host's frames
    // Every file that cannot be written is shown (ReportWriteError) and listed in the report the
    // host asks for after Close (GetFilesReport).

    /// Where a render's pictures are: while it runs (and after it, when it did not finish), or
    /// once its files are in place.
    enum class PictureStage { Partial, InPlace };

    /// The folder the conversion writes a frame's picture into (the catalogue folder is this
    /// with ".CATL", MakePictureFolderPath): beside the animation file, named after it (device
    /// compatible), with ".partial" for PictureStage::Partial.
    [[nodiscard]] XAFsName<char> PictureFolder(PictureStage stage) const;
    /// The same for the frames' path stem `stem` (LRenderState::framePathStem).
    [[nodiscard]] static XAFsName<char> PictureFolderOf(const XAString<char>& stem,
                                                        PictureStage stage);
    /// The frames' path stem of the animation file `controllerFile`: its folder joined with its
    /// base name; empty for an empty name.
    [[nodiscard]] static XAString<char> FramePathStemOf(const XAString<char>& controllerFile);

    /// `path` with ".partial" before its extension ("out/show.swf" gives
    /// "out/show.partial.swf"; a name without extension gets ".partial" appended).
    [[nodiscard]] static XAFsName<char> PartialOutputName(const XAFsName<char>& path);

private:
    // One eye of the frame at t into resultPictures[0] (stereo shift, anaglyph colours); false
    // when aborted or failed.
    bool ExtractEye(int eye, int eyes, TimeValue t, const FrameRendParams& frp, Bitmap* bitmap,
                    RendProgressCallback* progress);
    // The outputs of the render Open decided (LRenderState::outputs).
    void SetRenderOutputs();
    // Whether a final render wrote frames for the controller, under the three names the
    // animation file and the controller's memory need.
    [[nodiscard]] bool HasWrittenFrames() const noexcept;
    // Whether the renderer stands as a preview for the end of a render: in interactive mode
    // (which the viewport's rendering switches on before its Open and off after its Close), or
    // after a material editor's sample until the next Open decides anew.
    [[nodiscard]] bool IsPreviewForHoldOff() const noexcept;

    // The render's files (see above). BeginOutputFiles runs in Open once the file names and
    // outputs are decided and before it sets the host's render time type; false (the outputs
    // switched off, the reasons in the report) when a folder of the outputs is another render's,
    // cannot be made ready, or an output's name is no file to replace: Open then fails.
    // FinishOutputFiles in EndRender, and shuts the movie writer down.
    [[nodiscard]] bool BeginOutputFiles();
    void FinishOutputFiles();
    // Writes the animation file (see "The animation file" above) into `archive`.
    void WriteAnimationArchive(LArchiveBase& archive) const;
    // The halves of FinishOutputFiles for a render that finished and for one that did not, for
    // the outputs it has (the movie, the animation file, the pictures). PutOutputFilesInPlace
    // is false when a file could not be written and nothing was replaced.
    bool PutOutputFilesInPlace(bool movie, bool animation, bool pictures);
    void KeepPartialOutputFiles(bool movie, bool animation, bool pictures);
    // Deletes, in the partial catalogue folder `folder` the set holds, what was put there while
    // the frames ran beside the render's own pictures: links (as names) and files of a picture's
    // form. Anything else stays and is named in the reason returned; empty when the folder holds
    // this render's pictures alone (or is not held).
    [[nodiscard]] XAString<char> DropForeignPictures(const RenderOutputSet& outputs,
                                                     const std::string& folder) const;
    // Refuses the outputs whose names are links or special files, and takes through the set
    // each folder the outputs go into (made when missing) and a catalogue folder that is there:
    // false with an error in the report when an output is refused, a folder is another
    // render's, or the outputs an earlier render left cannot be completed.
    [[nodiscard]] bool LockOutputFolders();
    // Takes `folder` through the set (RenderOutputSet::TakeFolder, made when missing as
    // `missing` says, only once the folders around it are held): a warning in the host's log
    // when it completed or refused an earlier render's journal; false with an error in the
    // report when the folder is another render's or cannot be taken. A folder that cannot be
    // made is left to the writes there to report.
    [[nodiscard]] bool TakeOutputFolder(const XAFsName<char>& folder,
                                        RenderOutputSet::MissingFolder missing);
    // The set of the current render's outputs: the host's, else the renderer's own; null when
    // the render has none (a preview, or before BeginOutputFiles).
    [[nodiscard]] RenderOutputSet* CurrentOutputs() noexcept {
        return hostOutputs != nullptr ? hostOutputs : ownOutputs.get();
    }
    // Refuses (RefuseOutput) the names of the outputs switched on whose drive stands for no
    // folder here (UnmappedDriveOf), naming the variable to set; true when none is refused
    // (LVorpaneRendererPlaces.cpp).
    [[nodiscard]] bool RefuseUnmappedDrives();
    // Lists `path` in the report as not written, for `reason`, and shows it (ReportWriteError).
    void RefuseOutput(const XAString<char>& path, const XAString<char>& reason);
    // Renames the whole new file `file` to the ".partial" name `name` through the folders the
    // set holds (a link there replaced as a name) and lists it as kept apart; an error in the
    // report when it cannot.
    void KeepAsPartial(RenderOutputSet& outputs, LTmpFile& file, const XAFsName<char>& name);
    // The movie closed into a new file beside its name, made in the folder the set holds for it
    // (LSwfOut::CloseToNewFileIn); false with the error in `r_error` (also when the set holds no
    // folder of it: nothing is written by its path).
    bool CloseMovieIn(const RenderOutputSet& outputs, LTmpFile& r_file, CError& r_error);
    // The animation file written into a new file beside its name, in the folder the set holds
    // for it (PrepareArchiveFileIn): the error record, empty on success.
    CError PrepareAnimationIn(const RenderOutputSet& outputs, LTmpFile& r_file);
    // Shows that `path` could not be written (ReportWriteError) and lists it in filesReport.
    void ReportFileError(const XAString<char>& path, const CError& error);

    // The laser frames of one host frame, by the pacing (LVorpaneRendererRender.cpp); each
    // returns Render's result.
    struct HostFrame;
    int RenderSimple(const HostFrame& frame);
    int RenderAtRate(const HostFrame& frame);
    int RenderDynamic(const HostFrame& frame);
    // One laser frame of Render at laser time `at`, sent as the host frame's are, into the SWF
    // movie when `writeSwf`; the interactive result is reset when it fails.
    bool RenderPacedFrame(const HostFrame& frame, bool writeSwf, TimeValue at);
    // The SWF movie's frame of a host frame alone, at the host frame's time: not sent.
    bool RenderSwfFrame(const HostFrame& frame);
    // Moves laserTime on to laserTimeBase + round(x), at least a tick.
    void AdvanceLaserTime(double x);

    // Hands out the conversion's result (waiting at most `wait` ticks while it is busy) into
    // resultPictures[1] and the point counts; true when the worker is idle.
    bool FetchFrameResult(int32_t wait, CError& error);
    // Waits for a final frame's conversion, retrying a failed one (five times silently, then
    // with the retry box); false when the user stopped the render.
    bool AwaitFinalConversion(LConvertKicker& kicker, const LLaserFrameOutput& frame);
    // Cancels the conversion and marks the render stopped (timeSliceExpired); false.
    bool StopRender(LConvertKicker& kicker);
    // The kicker the frames are converted on (SetConversion), or null.
    [[nodiscard]] LConvertKicker* GetKicker() const noexcept;

    // Renames the outputs whose names still are the default of the scene file at the last Save
    // or Load to the default of `sceneFileName` (the host's current one), keeping folder and
    // extension; other names stay.
    void RenameDefaultOutputs(const XAString<char>& sceneFileName) noexcept;

    // The current render: Open makes it anew, Close ends it.
    LRenderState renderState;
    // The last laser frame's result.
    LRenderResult renderResult;
    // What the files of the last render came to (GetFilesReport).
    RenderFilesReport filesReport;
    // The host's set of the render's outputs (UseOutputSet), borrowed until Close; null: none,
    // and BeginOutputFiles makes `ownOutputs` for the render, which FinishOutputFiles ends.
    RenderOutputSet* hostOutputs = nullptr;
    std::unique_ptr<RenderOutputSet> ownOutputs;
    // The SWF writer of the current render; EndRender finishes it.
    LSwfOut swfOut;
    // A laser device was asked for once by this renderer (cleared only by construction).
    bool deviceChecked = false;
    // The next Open renders for the interactive viewport.
    bool interactiveMode = false;
    // The open Render Setup pages: 0 the normal page, 1 the progress page.
    QXRendererParamDlg* paramDialogs[2] = {nullptr, nullptr};
    // The viewport's graphics window while an interactive result is drawn.
    GraphicsWindow* currentGraphicsWindow = nullptr;
    // The first eye's picture while the second is extracted.
    XRef<LPic> firstEyePicture;
    // The frame's time limit (OnTimer); cancelled when the frame ends.
    LTimerEvent frameTimer;
    // RenderLaserFrame's outputs (SetFrameOutputs); null: the renderer's own.
    LLaserFrameOutputInterface* frameOutputs = nullptr;
    // Where the frames are converted (SetConversion); null: the program's.
    LConvertKicker* conversionKicker = nullptr;
    LCvtWorker* conversionWorker = nullptr;
    // SetDeviceConnectionCheck; null: EnsureLaserDeviceConnected.
    DeviceConnectionCheck ensureDeviceConnected = nullptr;
    // SetRetryPause.
    int32_t retryPauseTicks = 100;
    // Where Load reads the environment (SetEnvironmentSource).
    LEnvironmentSourceInterface* environment = nullptr;
};

/// The number of a laser frame in its file name: "%d" beyond 9999 either way, else at least four
/// digits after a "-" for a negative number ("0042", "-0007", "12345").
[[nodiscard]] XAString<char> LaserFrameNumberText(int32_t number);

/// The depth of a frame's points for the laser (o_preserve_z with o_preserve_z_auto_center or
/// o_preserve_z_auto_scale_down): centred on 0, shifted by o_preserve_z_offset, scaled down into
/// [-1, 1] and by o_preserve_z_scale, then clamped to [-1, 1]. Nothing without a point or without
/// one of the automatic options.
void NormalizePictureDepth(LPic& picture, const LCvtPars& pars);
