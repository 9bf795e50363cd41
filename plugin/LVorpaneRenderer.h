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
// A render (LVorpaneRendererOpen.cpp). Open decides once: the laser device (asked for once per
// renderer object), preview or not (interactive or material editor: no device choice, no set
// switch, no files), the pacing (dynamic unless a single frame; else the custom rate; else the
// host's), the parameter set (0 for a quick render, else 1, switched back at the end), the file
// names and the six output flags; it disables the scene redraw and sends RenderBegin once to
// every reference of the scene (not for a preview). Close sends RenderEnd and runs EndRender,
// which every Open runs first and the destructor runs last.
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
// (ticks of 1/4800 s) and renders the laser frames that fall into it:
//     simple        one laser frame at t (no dynamic pacing, no custom rate, no custom range)
//     fixed rate    a frame at laserTimeBase + round(k * 4800 / effectiveFrameRate)
//     dynamic       the next frame when the laser has output the points sent so far
//                   (pointsOutput * 4800 / (o_scp_freq * 1000))
//     custom range  the host frame maps into a part of the animation stretched to
//                   timeDuration seconds (timeScale)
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
// (OutputLaserFrame).
//
// Invariants:
// - outputSettings holds the settings the next render uses; only Load, ResetParams, the Render
//   Setup page and Clone's copy change it.
// - paramDialogs holds the open Render Setup pages (0 normal, 1 progress); the pages set and
//   clear their slots themselves.
// - Used on the host's user-interface thread, except OnTimer (the timer task), which only
//   writes timeSliceExpired.

#include "conversion/picture/LPic.h"
#include "platform/host/Chunks.h"
#include "platform/host/Renderer.h"
#include "plugin/LErrorMsgBox.h"
#include "plugin/LRendererOutputSettings.h"
#include "scene/LLineExtractor.h"
#include "scene/MyRendererView.h"
#include "stream/LSwfOut.h"
#include "system/defines/LTimerEvent.h"
#include "system/defines/XAFsName.h"
#include "system/defines/XAString.h"
#include "system/defines/XArray.h"
#include "system/defines/XRef.h"

#include <cstdint>

class CError;
class GraphicsWindow;
class LArchiveBase;
class LConvertKicker;
class LCvtPars;
class LCvtWorker;
class LEnvironmentSourceInterface;
class LVorpaneRenderer;
class QXRendererParamDlg;

/// What the outputs of one laser frame are given (the picture is resultPictures[0]).
struct LLaserFrameOutput {
    /// The frame goes to the laser outputs and counts; false for a frame only for the SWF file.
    bool sendLaser = true;
    /// The converted picture is added to the SWF file.
    bool writeSwf = false;
    /// The laser time of the frame, ticks.
    TimeValue t = 0;
    /// framePathStem, the frame number text and ".AI".
    XAString<char> frameFileName;
    /// The host's window of the render (may be null).
    HWND window = nullptr;
};

/// The outputs of a laser frame after its lines are extracted: they convert resultPictures[0],
/// set resultPictures[1], resultPointCount and displayedPointCount from the result, and count the
/// frame in sentFrameCount when it was sent.
class LLaserFrameOutputInterface {
public:
    virtual ~LLaserFrameOutputInterface() = default;
    /// False when the frame failed or was cancelled (the render stops).
    virtual bool OutputLaserFrame(LVorpaneRenderer& renderer, const LLaserFrameOutput& frame) = 0;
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

    /// Every member at its construction value (the table of members below).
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

    /// Starts a render (see "A render" above): 1 when it may go on, 0 when it must not (no laser
    /// device chosen); a refused Open leaves nothing open (EndRender). Uses the first four
    /// arguments only.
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

    /// Finishes the outputs (FinishOutputFiles: the SWF file, the animation file, the pictures,
    /// device memory) and gives back what Open changed (parameter set, scene redraw), holding the
    /// viewport's interactive rendering off for 300 ticks after a render that was not a preview.
    /// Safe when nothing is open.
    void EndRender();

    /// What the files of the last render came to (see "The render's files" below): kept from
    /// EndRender until the next Open.
    RenderFilesReport GetFilesReport() override { return filesReport; }

    /// Asks the controller to load the frames of the render into its memory when the settings
    /// say so; false when it does nothing or fails (silently).
    bool LoadIntoDeviceMemory();

    /// Computes framePointBudget before a laser frame: 0 in dynamic pacing; otherwise the points
    /// that bring the output up to where it is due at the end of the frame.
    void UpdateFramePointBudget();

    /// Renders one laser frame at laser time t (see "One laser frame" above): true when it was
    /// rendered and output, false when it failed or was aborted.
    bool RenderLaserFrame(bool sendLaser, bool writeSwf, TimeValue t, Bitmap* bitmap,
                          const FrameRendParams& frp, HWND window, RendProgressCallback* progress,
                          const ViewParams* viewParams);

    /// The outputs of a frame whose lines are in resultPictures[0]: the installed frame outputs
    /// (SetFrameOutputs), else the renderer's own (ConvertAndOutputFrame with the frame's
    /// picture name). True when the frame was output.
    bool OutputLaserFrame(const LLaserFrameOutput& frame);

    /// Empties both result pictures (new empty ones) and sets the point counts to -1 and the
    /// display rate to 0, so that the viewport shows nothing stale.
    void ResetInteractiveResult();

    /// Shows "Writing '<path>'\n\nfailed with:\n\n<error text>" in the renderer's message
    /// box; returns the box's result.
    int ReportWriteError(const char* path, const char* errorText, UINT buttons = 0,
                         DWORD* extraResult = nullptr);

    /// The renderer's message box: over the host's main window, captioned "vorPane max
    /// Renderer", with `buttons` (0 OK, 1 OK and Cancel), the exclamation icon, task-modal.
    int MessageBox(const char* text, UINT buttons, DWORD* extraResult = nullptr);

    /// The outputs RenderLaserFrame runs after the extraction; null (the default) runs the
    /// renderer's own. Borrowed.
    void SetFrameOutputs(LLaserFrameOutputInterface* outputs) noexcept { frameOutputs = outputs; }

    /// False: the renderer applies no render effects.
    bool ApplyRenderEffects(TimeValue, Bitmap*, bool) override { return false; }

    /// The output settings back to their defaults (LRendererOutputSettings::SetDefaults).
    void ResetParams() override;

    /// The frame's time limit is reached: sets timeSliceExpired to 1 (the timer task calls it).
    void OnTimer() override;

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

    // Members in their documented order, with their construction values. The members line
    // extraction uses (projection, view planes, aspect factors, frame size, geometry store,
    // conversion record, abort byte, node records, statistics and render instances) live in
    // LLineExtractor; the current line colour lives in the emission context of each stream of
    // emission (LEmissionContext).

    /// What the renderer writes and how it paces; kept in the scene. Defaults.
    LRendererOutputSettings outputSettings;
    /// The open Render Setup pages: 0 the normal page, 1 the progress page. Null.
    QXRendererParamDlg* paramDialogs[2] = {nullptr, nullptr};
    /// The camera and the render parameters of the current render, copied by Open. Host
    /// defaults.
    ViewParams viewParams;
    RendParams rendParams;

    // The current render's files: the controller file, its path without extension, the
    // controller catalogue's name (and its copy for the animation file), and the frames
    // written for the controller. Empty.
    XAString<char> renderControllerFile;
    XAString<char> framePathStem;
    XAString<char> catalogueName;
    XAString<char> animationCatalogueName;
    XArray<XAString<char>> writtenFrameNames;

    /// 1 while the renderer runs for the interactive viewport. 0.
    uint8_t interactiveMode = 0;
    /// The host renders for the material editor. 0.
    uint8_t materialEditorRender = 0;
    /// interactiveMode or materialEditorRender: a render that needs no laser device. 0.
    uint8_t previewRender = 0;

    // Flags and counters of the current render: 0 (null).
    uint8_t deviceChecked = 0;     ///< a laser device was asked for once by this renderer
    uint8_t singleFrameRender = 0; ///< previewRender, or the host renders one frame
    uint8_t dynamicActive = 0;     ///< laser frames are paced by the real output time
    uint8_t fixedRateActive = 0;   ///< laser frames run at the custom frame rate
    uint8_t customRangeActive = 0; ///< the host frame maps into a part of the animation
    uint8_t controllerFileActive = 0;
    uint8_t laserDisplayActive = 0;
    uint8_t deviceMemoryActive = 0;
    uint8_t swfActive = 0;
    uint8_t swfOnly = 0;
    uint8_t sceneRedrawDisabled = 0; ///< Open disabled the host's scene redraw
    uint8_t renderBegun = 0;         ///< the scene received RenderBegin and awaits RenderEnd
    INode* sceneRoot = nullptr;
    INode* viewNode = nullptr;    ///< null for a viewport's view
    TimeValue laserTime = 0;      ///< time of the next laser frame, ticks
    TimeValue laserTimeBase = 0;  ///< laser time at the start of the render
    int32_t laserFrameCount = 0;  ///< laser frames sent by the pacing loops
    int32_t pacingFrameCount = 0; ///< laser frames of the pacing loops, sent or not
    int64_t pointsOutput = 0;     ///< points output (or budgeted) so far
    int32_t framePointBudget = 0; ///< points the next laser frame should carry
    int32_t frameNumber = 0;      ///< number of the laser frame in file names
    int32_t hostFrameCount = 0;   ///< host frames rendered
    int32_t sentFrameCount = 0;   ///< laser frames sent
    int32_t timeLimitTicks = 0;   ///< a preview frame's time limit (-1 while a frame has none)
    RendProgressCallback* progress = nullptr; ///< the current frame's progress display
    Bitmap* frameBitmap = nullptr;            ///< the bitmap the current frame renders into
    XRef<LPic> firstEyePicture; ///< the first eye's picture while the second is extracted

    /// Laser frames per second of the current render. 25.0.
    double effectiveFrameRate = 25.0;
    /// Laser seconds per host second. 1.0.
    double timeScale = 1.0;
    /// Open switched the parameter manager's active set for this render. 0.
    uint8_t setSwitched = 0;
    /// The set active before Open switched it. 1.
    int32_t previousSetIndex = 1;

    /// The host view handed to the scene objects: the host's view defaults, no extractor.
    MyRendererView view;

    /// The viewport's graphics window while an interactive result is drawn. Null.
    GraphicsWindow* currentGraphicsWindow = nullptr;

    /// The last converted pictures; the second is the one drawn in the viewport. Empty.
    XRef<LPic> resultPictures[2];
    /// Point counts of the last result. -1: none.
    int32_t resultPointCount = -1;
    int32_t displayedPointCount = -1;
    /// Frames per second the laser shows the last result. 0.0.
    double displayRate = 0.0;
    /// The device named in the viewport's status when the record names none. Empty.
    XAString<char> connectedDeviceName;
    /// Start of the frame, end of its line extraction, end of its outputs, ticks. 0.
    int32_t frameStartTicks = 0;
    int32_t extractionEndTicks = 0;
    int32_t frameEndTicks = 0;

    /// The SWF writer of the current render. Closed.
    LSwfOut swfOut;

    // --- The render's files (LVorpaneRendererFiles.cpp) ---
    //
    // A render's files change together, and only when it ran to its end: until then the movie
    // is kept in memory and the pictures go into the partial catalogue folder beside the
    // animation file ("<NAME>.partial.CATL"), so that a render that fails or is stopped at any
    // frame never replaces the complete outputs of an earlier one.
    //
    //     Open        BeginOutputFiles: the host frames a finished render has; what killed
    //                 writers left in the output folders goes, and the pictures an earlier
    //                 unfinished render left in the partial catalogue folder
    //     EndRender   FinishOutputFiles:
    //       finished    the movie and the animation file go to new files beside their targets,
    //                   to the disk; only when both are there the pictures move into the
    //                   catalogue folder ("<NAME>.CATL") and the two new files take their
    //                   targets' places (outputs of an earlier unfinished render go), then the
    //                   pictures are loaded into the controller's memory when asked
    //       unfinished  the movie as "<name>.partial.swf", the animation file as
    //                   "<name>.partial.ani", the pictures stay in the partial catalogue folder;
    //                   the earlier outputs are left as they were
    // Every file that cannot be written is shown (ReportWriteError) and listed in filesReport,
    // which the host asks for after Close.

    /// Host frames of the render when it runs to its end, from the host's render settings at
    /// Open (1 for a single frame, the frames of the range otherwise; 0 for a preview). 0.
    int64_t expectedHostFrames = 0;
    /// A frame of the render failed or was stopped (Render returned 0). 0.
    uint8_t renderFailed = 0;
    /// What the files of the last render came to. Empty.
    RenderFilesReport filesReport;

    /// Readies the render's files, called by Open once the file names and outputs are decided
    /// and before it sets the host's render time type: counts expectedHostFrames, clears
    /// renderFailed and filesReport, and clears the output folders of what writers that were
    /// killed left there and of the pictures of an earlier unfinished render.
    void BeginOutputFiles();

    /// Finishes the render's files as described above; the movie writer is shut down after.
    /// Nothing when the render wrote no file.
    void FinishOutputFiles();

    /// Where a render's pictures are: while it runs (and after it, when it did not finish), or
    /// once its files are in place.
    enum class PictureStage { Partial, InPlace };

    /// The folder the conversion writes a frame's picture into (the catalogue folder is this
    /// with ".CATL", MakePictureFolderPath): beside the animation file, named after it (device
    /// compatible), with ".partial" for PictureStage::Partial.
    [[nodiscard]] XAFsName<char> PictureFolder(PictureStage stage) const;

    /// `path` with ".partial" before its extension ("out/show.swf" gives
    /// "out/show.partial.swf"; a name without extension gets ".partial" appended).
    [[nodiscard]] static XAFsName<char> PartialOutputName(const XAFsName<char>& path);

    /// Whether the render has an animation file to write: not a preview, controllerFileOutput
    /// on, frames written and the names of the file and its catalogues not empty.
    [[nodiscard]] bool AnimationFileDue() const noexcept;

    /// Writes the animation file (see "The animation file" above) into `archive`.
    void WriteAnimationArchive(LArchiveBase& archive) const;

    // --- Frame buffer, file checks and the failure box (LVorpaneRendererOutput.cpp) ---

    /// Draws a converted picture into frameBitmap as glowing lines on black: fills the bitmap
    /// with black (alpha 0xffff), then draws each segment whose first point is not blanked, the
    /// picture's -1..1 spanning the longer side around the centre (y up), and refreshes the
    /// bitmap's window. Nothing without a bitmap or a picture. A segment with a coordinate that
    /// is not finite is skipped.
    void DrawToFrameBuffer(const LPic* picture);

    /// One line 1.5 pixels wide in bitmap coordinates (y up, 0 at the bottom), with fractional
    /// coverage at both edges, in the colour `rgb` (0x00BBGGRR); end points clamped to the
    /// bitmap. Nothing without a bitmap or for a coordinate that is not finite.
    void DrawSegmentToBitmap(double x1, double y1, double x2, double y2, uint32_t rgb);

    /// Lightens pixel (x, y) (y from the top) towards `rgb` at `coverage` (0..1): each 16-bit
    /// channel becomes the larger of the old and the new value, alpha too. Nothing outside the
    /// bitmap.
    void PlotPixel(int32_t x, int32_t y, double coverage, uint32_t rgb);

    /// Whether the renderer draws with the 64-colour laser palette's colours (o_display_zdv_color
    /// on, o_color_hsv, o_ilda_palette and o_pangolin_palette off) instead of the points' own.
    [[nodiscard]] static bool UsesPaletteColors(const LCvtPars& pars) noexcept;

    /// Checks before a render that the file `path` can be written, leaving it as it is: an
    /// existing file must open for writing (not truncated, nothing written); for a missing one
    /// its folders are created and a new file made beside it and deleted again. On failure shows
    /// the error (ReportWriteError, OK button) and returns false.
    bool WriteOutputFile(const XAString<char>& path);

    /// The check of WriteOutputFile without the box: the error record (empty on success).
    [[nodiscard]] static CError CheckOutputFile(const XAString<char>& path);

    /// Reports a failed frame: nothing for a material-editor render (1); for a final render the
    /// box "Rendering failed:\n\n" + `errorText` with OK; for an interactive render the same with
    /// OK and Cancel, Cancel switching the laser display off (or, with the display off,
    /// interactive rendering) in the parameter manager's published record. The box's result.
    int ReportRenderFailure(const XAString<char>& errorText);

    // --- Per-frame outputs (LVorpaneRendererFrameOutput.cpp) ---

    /// What a laser frame does besides the frame buffer and the SWF file.
    struct FrameOutputs {
        bool fileOut = false; ///< a picture file for the controller
        bool display = false; ///< shown on the laser
        bool memory = false;  ///< stored in the controller's memory catalogue
    };

    /// The outputs of a laser frame: none for a frame rendered only for the SWF file.
    [[nodiscard]] FrameOutputs GetFrameOutputs(bool sendLaser) const noexcept;

    /// The controller's name of a frame's picture: the file-name part of `stem` followed by
    /// `numberText`, cut to 14 characters by shortening the name part and keeping the number,
    /// made device compatible.
    [[nodiscard]] static XAString<char> FramePictureName(const XAString<char>& stem,
                                                         const XAString<char>& numberText);

    /// Sets the fields of `record` that steer this frame's conversion (display, picture file,
    /// memory names, Super Preview, minimum points from the frame-rate limit, the point budget,
    /// the palette, the time limit) and returns how long to wait for a preview frame's result,
    /// in ticks.
    int32_t SetFrameJobFields(LCvtPars& record, const FrameOutputs& outputs,
                              const XAString<char>& pictureName) const;

    /// Switches the five palette fields by name ("none", "pangolin", "rainbow", "ilda", "hsv",
    /// "hsvr", "16", any case; another name leaves all five off). Nothing for an empty name.
    static void ApplyPaletteName(LCvtPars& record, const XAString<char>& name) noexcept;

    /// The renderer's own outputs of a laser frame (OutputLaserFrame without installed frame
    /// outputs), after line extraction left the picture in resultPictures[0]: converts it (the
    /// kicker's job record edited for the frame and put back afterwards, under the SystemLock),
    /// waits for the result (a final render retrying with the retry box), records the written
    /// frame, draws the result into the frame buffer, adds it to the SWF file and counts a sent
    /// frame. False when the frame failed or the render is to stop. `pictureName` is
    /// FramePictureName of the frame.
    bool ConvertAndOutputFrame(bool sendLaser, bool writeSwf, const XAString<char>& pictureName);

    /// Records a frame written for the controller (`pictureName` appended to
    /// writtenFrameNames); the first one checks first that the animation file can be written.
    /// False when that check failed.
    bool RecordWrittenFrame(const XAString<char>& pictureName, const FrameOutputs& outputs);

    /// Adds resultPictures[1] to the SWF movie, opening the movie in memory at the first frame
    /// (after checking that swfFile can be written). False when the check failed.
    bool AddSwfFrame();

    /// Where the frames are converted: null (the default) is the program's kicker and worker;
    /// tests give their own. Both must outlive the render.
    LConvertKicker* conversionKicker = nullptr;
    LCvtWorker* conversionWorker = nullptr;
    /// The check that the laser is reachable when a preview frame outputs nothing to it; null (the
    /// default) is EnsureLaserDeviceConnected.
    bool (*ensureDeviceConnected)(CError* r_error) = nullptr;
    /// The pause between two attempts of a failed final frame, ticks. 100.
    int32_t retryPauseTicks = 100;

private:
    // One eye of the frame at t into resultPictures[0] (stereo shift, anaglyph colours); false
    // when aborted or failed.
    bool ExtractEye(int eye, int eyes, TimeValue t, const FrameRendParams& frp);
    // Depth normalisation of resultPictures[0] (o_preserve_z and its automatic options).
    void NormalizeDepth();

    // Hands out the conversion's result (waiting at most `wait` ticks while it is busy) into
    // resultPictures[1] and the point counts; true when the worker is idle.
    bool FetchFrameResult(int32_t wait, CError& error);
    // Waits for a final frame's conversion, retrying a failed one (five times silently, then
    // with the retry box); false when the user stopped the render.
    bool AwaitFinalConversion(LConvertKicker& kicker);
    // Cancels the conversion and marks the render stopped (timeSliceExpired); false.
    bool StopRender(LConvertKicker& kicker);

    // The frame's time limit (OnTimer); cancelled when the frame ends.
    LTimerEvent frameTimer;
    // RenderLaserFrame's outputs (SetFrameOutputs); null: the renderer's own.
    LLaserFrameOutputInterface* frameOutputs = nullptr;

    // The halves of FinishOutputFiles for a render that finished and for one that did not, for
    // the outputs it has (the movie, the animation file, the pictures). PutOutputFilesInPlace
    // is false when a file could not be written and nothing was replaced.
    bool PutOutputFilesInPlace(bool movie, bool animation, bool pictures);
    void KeepPartialOutputFiles(bool movie, bool animation, bool pictures);
    // Moves the render's pictures from the partial catalogue folder into the catalogue folder.
    void MovePicturesInPlace();
    // Shows that `path` could not be written (ReportWriteError) and lists it in filesReport.
    void ReportFileError(const XAString<char>& path, const CError& error);

    // Renames the outputs whose names still are the default of the scene file at the last Save
    // or Load to the default of `sceneFileName` (the host's current one), keeping folder and
    // extension; other names stay.
    void RenameDefaultOutputs(const XAString<char>& sceneFileName) noexcept;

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
