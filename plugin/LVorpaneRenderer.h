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
#include "system/defines/XAString.h"
#include "system/defines/XArray.h"
#include "system/defines/XRef.h"

#include <cstdint>

class CError;
class GraphicsWindow;
class LConvertKicker;
class LCvtPars;
class LCvtWorker;
class LEnvironmentSourceInterface;
class QXRendererParamDlg;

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

    /// FIXME: rendering is not built yet: Open refuses every render (0), Render renders
    /// nothing (0) and Close does nothing.
    int Open(INode* scene, INode* viewNode, ViewParams* viewParams, RendParams& rp, HWND window,
             DefaultLight* defaultLights = nullptr, int numDefaultLights = 0,
             RendProgressCallback* progress = nullptr) override;
    int Render(TimeValue t, Bitmap* bitmap, FrameRendParams& frp, HWND window,
               RendProgressCallback* progress = nullptr, ViewParams* viewParams = nullptr) override;
    void Close(HWND window, RendProgressCallback* progress = nullptr) override;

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
    int32_t laserFrameCount = 0;  ///< laser frames counted for pacing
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

    // --- Frame buffer, file checks and message boxes (LVorpaneRendererOutput.cpp) ---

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

    /// MessageBox of "Writing '<path>'\n" "\nfailed with:\n\n" + `errorText`.
    int ReportWriteError(const XAString<char>& path, const XAString<char>& errorText, UINT buttons,
                         DWORD* extraResult);

    /// Reports a failed frame: nothing for a material-editor render (1); for a final render the
    /// box "Rendering failed:\n\n" + `errorText` with OK; for an interactive render the same with
    /// OK and Cancel, Cancel switching the laser display off (or, with the display off,
    /// interactive rendering) in the parameter manager's published record. The box's result.
    int ReportRenderFailure(const XAString<char>& errorText);

    /// The host's message box over its main window, captioned "vorPane max Renderer", with the
    /// buttons `buttons` (0 OK, 1 OK and Cancel), the exclamation icon, task-modal. The button
    /// pressed.
    int MessageBox(const char* text, UINT buttons, DWORD* extraResult);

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

    /// The second half of a laser frame, after line extraction left the picture in
    /// resultPictures[0]: converts it (the kicker's job record edited for the frame and put
    /// back afterwards, under the SystemLock), waits for the result (a final render retrying with
    /// the retry box), records the written frame, draws the result into the frame buffer, adds
    /// it to the SWF file and counts a sent frame. False when the frame failed or the render is
    /// to stop. `pictureName` is FramePictureName of the frame.
    bool OutputLaserFrame(bool sendLaser, bool writeSwf, const XAString<char>& pictureName);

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
    /// The check that the laser is reachable when a frame outputs nothing to it; null (the
    /// default) is EnsureLaserDeviceConnected.
    bool (*ensureDeviceConnected)(CError* r_error) = nullptr;
    /// The pause between two attempts of a failed final frame, ticks. 100.
    int32_t retryPauseTicks = 100;

private:
    // Renames the outputs whose names still are the default of the scene file at the last Save
    // or Load to the default of `sceneFileName` (the host's current one), keeping folder and
    // extension; other names stay.
    void RenameDefaultOutputs(const XAString<char>& sceneFileName) noexcept;

    // Where Load reads the environment (SetEnvironmentSource).
    LEnvironmentSourceInterface* environment = nullptr;
};
